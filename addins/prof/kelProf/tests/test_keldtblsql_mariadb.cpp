// A table's statements run one after another on a MariaDB server: the connection freed (a script,
// a timer) while one of them waits on the server ends the run as cancelled; the statements after
// it do not run and nothing reaches the server.
#include <QTimer>

#include "keldsql.h"
#include "keldtable.h"
#include "keldtblsql.h"
#include "kellitetypes.h"
#include "kelproftypes.h"
#include "profmariadb.h"
#include "rtlwait.h"
#include "tablefixture.h"
#include "tcpproxy.h"

namespace
{

// How the run of the statements starts.
enum class Run { ExecuteAll, CreateTable };

struct RunCase {
    const char *name;
    Run run;
};

class FreedWhileStatementsRun : public ProfOnMariaDB, public ::testing::WithParamInterface<RunCase>
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        startOn(QStringLiteral("CREATE TABLE keltest.log (what VARCHAR(20))"));
    }
    QStringList logged()
    {
        QStringList rows;
        auto model = OpenDbModel(QStringLiteral("NATIVE-MYSQL"), alias(server->Port), QStringLiteral("kel"),
                                 QStringLiteral("kel-secret"));
        TMavSelector s(model.get());
        s.SQL->Add(QStringLiteral("SELECT what FROM log"));
        s.Execute();
        for (TMavFields *r : *s.Rows)
            rows << r->GetField(0)->GetValue();
        return rows;
    }
};

TEST_P(FreedWhileStatementsRun, ConnectionFreedWhileAStatementWaits_endsTheRunAsCanceled_andRunsNoMore)
{
    const RunCase c = GetParam();
    SetSqlTimeouts({20, 20, 20}); // the free ends the wait long before
    TcpProxyProcess proxy(server->Port);
    TKelItemObject *connection =
        addTestConnection(connections, "NATIVE-MYSQL", alias(proxy.Port), "MySQL", "kel", "kel-secret");
    TKelItemObject *table = addTestTable(connection, "made", {{"id", "integer", 0, 2}});
    ASSERT_NE(table, nullptr);
    auto *statements =
        dynamic_cast<TKelListObject *>(table->GetObjectByType(KelProfType::SQLTblCreateList, owDown));
    ASSERT_NE(statements, nullptr);
    for (const char *what : {"first", "second"}) {
        TKelItemObject *item = statements->GetChild();
        item->TypeObject = KelLiteType::SQL;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        item->GetFBN("name")->SetString(what);
        item->GetFBN("tblact")->SetString("1");
        ASSERT_TRUE(item->ApplyEdit());
        auto *sql = dynamic_cast<TKelDSQL *>(item->GetCBN("SQL"));
        sql->ActSQL()->SetString(QStringLiteral("INSERT INTO log VALUES ('%1')").arg(what));
        sql->AddTmp();
    }
    TKelDSQLTblCreateList *runner = TKelDTableSQLExec::ListOf(table);
    auto *tableBehaviour = dynamic_cast<TKelDTable *>(table->GetCBN("Table"));
    ASSERT_TRUE(runner && tableBehaviour);
    // The create itself goes through; the first statement is held on its way to the server.
    proxy.StallOnClientText("INSERT INTO log");
    int ticksWaiting = 0;
    QTimer script;
    script.setInterval(10);
    QObject::connect(&script, &QTimer::timeout, [&] {
        // Opening the connection and the create wait too: the free comes in the statement's wait.
        if (!KelWaiting() || !proxy.HeldYet() || ++ticksWaiting != 5)
            return;
        connections->DelItem(connections->IndexOf(connection));
        connections->ClearDeleted();
    });
    script.start();
    ErrTry();
    if (c.run == Run::ExecuteAll)
        runner->ExecuteAll(0);
    else
        tableBehaviour->CreateTable();
    script.stop();
    EXPECT_GE(ticksWaiting, 5);
    EXPECT_EQ(connections->Count(), 0);
    EXPECT_TRUE(kelError->Message.contains("Canceled: the connection was closed while the call ran."))
        << kelError->Message.toStdString();
    // Read past the proxy: the held statement never reached the server.
    EXPECT_EQ(logged(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Runs, FreedWhileStatementsRun,
                         ::testing::Values(RunCase{"execute_all", Run::ExecuteAll},
                                           RunCase{"create_table", Run::CreateTable}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
