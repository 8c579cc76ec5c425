// The log of a connection's first insert, with the shipped dialects read back from the layout
// database: the rows of the dialect's DDL list are logged by their names, their script texts only
// under "Loged detail".
#include "dialecttest.h"
#include "keldconnect.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "kelsqlite.h"
#include "tablefixture.h"

namespace
{

class ConnectionLog : public DialectTest
{
};

TEST_F(ConnectionLog, firstInsert_logsTheDialectsScriptsByName_theirTextOnlyUnderLogedDetail)
{
    // The dialects made on a first start, read back on the next one.
    start();
    startLite();
    stop();
    const struct {
        const char *bits; // log_detailed
        bool names, texts;
    } cases[] = {{"1", true, false}, {"9", true, true}, {"0", false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bits);
        start();
        TKelListObject *connections = startLite();
        Properties->SetSetting("log_detailed", c.bits);
        QString log;
        Properties->OnAddToLog = [&](const QString &aText) { log += aText; };
        const QString db = app + "shop" + c.bits + ".sqlite";
        sqliteExec(db, {"CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT)"});
        TKelItemObject *connection = addTestConnection(connections, "NATIVE-SQLITE", db, "SQLite");
        TMavFields record;
        record.AddField("id", kft_autoinc);
        record.AddField("name", kft_string, "x");
        KelConnectOf(connection)->Insert(&record, "t", true);
        EXPECT_EQ(sqliteRows(db, "SELECT name FROM t"), QStringList{"x"});
        EXPECT_EQ(log.contains("name = 'Create Index'"), c.names) << log.toStdString();
        EXPECT_EQ(log.contains("function QuoteName"), c.texts) << log.left(2000).toStdString();
        Properties->OnAddToLog = nullptr;
        stop();
    }
}

} // namespace
