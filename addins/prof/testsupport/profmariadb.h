// Fixture of the Professional add-in's tests on a MariaDB server that the suite shares: database
// keltest made anew for each test, the add-ins started, the stall limits put back afterwards.
#pragma once

#include "mariadbserver.h"
#include "proftest.h"
#include "sqlstallwatch.h"

class ProfOnMariaDB : public WithSharedMariaDB<ProfTest>
{
protected:
    // Database keltest made anew by aStatements (names qualified with keltest.), the add-ins
    // started; skips or fails as SharedMariaDB::Require does.
    void startOn(const QString &aStatements)
    {
        SharedMariaDB::Require();
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        server = SharedMariaDB::Server;
        ASSERT_TRUE(server->Sql(QStringLiteral("DROP DATABASE IF EXISTS keltest; CREATE DATABASE keltest; ") +
                                aStatements))
            << server->Error.toStdString();
        saved = GetSqlTimeouts();
        startProf();
        connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        ASSERT_NE(connections, nullptr);
    }
    void TearDown() override
    {
        if (server)
            SetSqlTimeouts(saved);
        ProfTest::TearDown();
    }
    // The alias of database keltest through the given port.
    static QString alias(int aPort) { return QStringLiteral("127.0.0.1;%1;keltest;").arg(aPort); }

    MariaDBServer *server = nullptr;
    SqlTimeouts saved;
    TKelListObject *connections = nullptr;
};
