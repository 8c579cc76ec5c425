// Fixture of the tests of the connection pages, the login prompt and the connection commands:
// kelLite and kelFrmLite loaded and started, and every message box, confirmation, modal dialog
// and file dialog answered by the test instead of a user.
#pragma once

#include <optional>

#include "keldialoganswers.h"
#include "litefixture.h"
#include "mariadbserver.h"

class ConnTest : public LiteTest
{
protected:
    void SetUp() override
    {
        LiteTest::SetUp();
        ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelFrmLite.so")));
        // A modal dialog nobody answers is closed: Cancel (a failed connection asks for the login again).
        dialogs.emplace();
        start();
    }
    void TearDown() override
    {
        dialogs.reset();
        LiteTest::TearDown();
    }
    // As a restart of the program with both plug-ins.
    TKelTblListObject *restartWithViewer()
    {
        loadLite();
        EXPECT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelFrmLite.so")));
        return start();
    }
    // A SQLite database of the test with one table.
    QString sqliteFile(const QString &aName = QStringLiteral("shop.sqlite"))
    {
        return database(aName,
                        {QStringLiteral("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, name TEXT)")});
    }
    // A loopback port nobody listens on: a server that is down.
    static int closedPort() { return MariaDBServer::FreePort(); }

    std::optional<ScopedDialogAnswers> dialogs;
};
