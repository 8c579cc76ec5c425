// Stored SQL of a connection: the scratch statement, the history text (exact, as stored rows
// hold it), stepping through it, running a statement and opening its result, with failures and
// the log lines.
#include "dialecttest.h"
#include "keldconnect.h"
#include "kelddata.h"
#include "keldsql.h"
#include "kellitetypes.h"
#include "kelsqlite.h"
#include "tablefixture.h"

class StoredSQL : public DialectTest
{
protected:
    void SetUp() override
    {
        ensureCoreApplication(); // the paced fetch runs on the event loop
        DialectTest::SetUp();
        ASSERT_NE(start(), nullptr);
        connections = startLite();
        ASSERT_NE(connections, nullptr);
        db = app + "shop.sqlite";
        sqliteExec(db, {"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)",
                        "INSERT INTO t (name) VALUES ('one'), ('two'), ('three')"});
        connection = addTestConnection(connections, "NATIVE-SQLITE", db, "SQLite");
        connections->Save();
    }
    TKelListObject *statements() { return listOf(connection, 117); }
    // A new statement with the given history entries, applied (not saved).
    TKelItemObject *addStatement(const QString &aName, const QStringList &aEntries = {})
    {
        TKelItemObject *item = statements()->GetChild();
        item->TypeObject = KelLiteType::SQL;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        item->GetFBN("name")->SetString(aName);
        EXPECT_TRUE(item->ApplyEdit());
        for (const QString &entry : aEntries) {
            sqlOf(item)->ActSQL()->SetString(entry);
            sqlOf(item)->AddTmp();
        }
        return item;
    }
    static TKelDSQL *sqlOf(TKelItemObject *aItem) { return dynamic_cast<TKelDSQL *>(aItem->GetCBN("SQL")); }
    QString layoutFile() const { return app + "Layout/KelbaseLayout.sqlite"; }
    void reload()
    {
        stop();
        ASSERT_NE(start(), nullptr);
        connections = startLite();
        connection = connections->GetItem(0);
    }

    TKelListObject *connections = nullptr;
    TKelItemObject *connection = nullptr;
    QString db;
};

TEST_F(StoredSQL, theScratchStatement_isMadeOnEveryLoad_andNeverStored)
{
    EXPECT_EQ(names(statements()), QStringList{"Temporaly SQL"});
    EXPECT_FALSE(statements()->GetItem(0)->Inserted);
    EXPECT_FALSE(statements()->GetChanged());
    addStatement("totals", {"select 1"});
    connections->Save();
    reload();
    EXPECT_EQ(names(statements()), (QStringList{"totals", "Temporaly SQL"}));
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT name, conlst > 0, tbllst, tblact, sqlexp, sorkey FROM sqllst"),
              QStringList{"totals|1|0|0|0|2"});
    // A second load does not add a second one.
    dynamic_cast<TKelListObject *>(statements())->Load();
    EXPECT_EQ(names(statements()).count("Temporaly SQL"), 1);
}

// Texts filed in the scratch statement's history are kept for the session but change nothing
// that is stored: neither it nor its connection counts as changed until the user renames it.
TEST_F(StoredSQL, textsFiledInTheScratchStatement_markNothingChanged_untilItIsRenamed)
{
    TKelItemObject *scratch = statements()->Find("name", "Temporaly SQL");
    ASSERT_NE(scratch, nullptr);
    ASSERT_FALSE(connections->GetChanged());
    for (const char *text : {"select 1", "select 2"}) {
        sqlOf(scratch)->ActSQL()->SetString(text);
        sqlOf(scratch)->AddTmp();
    }
    EXPECT_EQ(sqlOf(scratch)->GetTmpCount(), 2);
    EXPECT_FALSE(scratch->GetChanged());
    EXPECT_FALSE(connection->GetChanged());
    EXPECT_FALSE(connections->GetChanged());

    scratch->GetFBN("name")->SetString("Orders");
    EXPECT_TRUE(scratch->GetChanged());
    EXPECT_TRUE(connection->GetChanged());
    EXPECT_TRUE(connections->GetChanged());
}

// The user names the scratch statement and files a text in it: that is a statement of the folder
// now, stored as a new row, and the next load makes a fresh scratch.
TEST_F(StoredSQL, theScratchStatementRenamed_isStoredAsANewStatement_andAFreshScratchComes)
{
    TKelItemObject *scratch = statements()->Find("name", "Temporaly SQL");
    ASSERT_NE(scratch, nullptr);
    scratch->BeginEdit();
    scratch->GetFBN("name")->SetString("Orders with names");
    sqlOf(scratch)->ActSQL()->SetString("select * from t");
    sqlOf(scratch)->AddTmp();
    ASSERT_TRUE(scratch->ApplyEdit());
    connections->Save();
    reload();
    EXPECT_EQ(names(statements()), (QStringList{"Orders with names", "Temporaly SQL"}));
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT name, conlst > 0, tbllst, tblact, sqlexp FROM sqllst"),
              QStringList{"Orders with names|1|0|0|0"});
    TKelItemObject *stored = statements()->Find("name", "Orders with names");
    ASSERT_NE(stored, nullptr);
    sqlOf(stored)->SetActiveSQL(sqlOf(stored)->GetTmpCount());
    EXPECT_EQ(sqlOf(stored)->ActSQL()->GetValue().trimmed(), "select * from t");
}

TEST_F(StoredSQL, theHistory_isAppendedExactly_andSteppedThrough)
{
    TKelItemObject *item = addStatement("s");
    TKelDSQL *sql = sqlOf(item);
    EXPECT_EQ(item->GetFBN("name")->GetValue(), "s");
    sql->ActSQL()->SetString("select 1");
    sql->AddTmp();
    EXPECT_EQ(item->GetFBN("sqlval")->GetValue(), "\r\n// **** OLDER SQL NO.1 **** //\r\nselect 1\r\n");
    EXPECT_EQ(sql->GetTmpCount(), 1);
    EXPECT_EQ(sql->ActSQL()->GetValue(), "select 1\r\n");
    EXPECT_FALSE(sql->ActSQL()->Changed());

    for (const char *text : {"select 2", "select 3\r\nfrom t"}) {
        sql->ActSQL()->SetString(text);
        sql->AddTmp();
    }
    const struct {
        int active;
        QString text;
    } cases[] = {{0, "select 1\r\n\r\n"},
                 {1, "select 2\r\n\r\n"},
                 {2, "select 3\r\nfrom t\r\n"},
                 {3, "select 3\r\nfrom t\r\n"},
                 {-1, "\r\n"}};
    for (const auto &c : cases) {
        sql->SetActiveSQL(c.active);
        EXPECT_EQ(sql->ActSQL()->GetValue(), c.text) << c.active;
        EXPECT_EQ(sql->ActiveSQL, c.active);
    }
    // A header out of sequence is no entry.
    item->GetFBN("sqlval")->SetValue("\r\n// **** OLDER SQL NO.2 **** //\r\nx\r\n");
    EXPECT_EQ(sql->GetTmpCount(), 0);
}

TEST_F(StoredSQL, Exec_runsTheText_theNewestEntryOfAStatementNotOpened_andReportsTheServersMessage)
{
    addStatement("s", {"INSERT INTO t (name) VALUES ('four')"});
    connections->Save();
    reload();
    TKelItemObject *item = statements()->Find("name", "s");
    ASSERT_NE(item, nullptr);
    TKelDSQL *sql = sqlOf(item);
    // Run from its list, never opened: the newest entry runs.
    ErrTry();
    sql->Exec();
    EXPECT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT COUNT(*) FROM t"), QStringList{"4"});

    // A text filed and the editor left empty (as Next leaves it): neither Execute nor Result
    // runs anything, and nothing is said.
    sql->ActSQL()->SetString("DELETE FROM t");
    sql->AddTmp();
    sql->ActSQL()->SetValue(QString());
    ErrTry();
    sql->Exec();
    EXPECT_EQ(sql->OpenSQL(), nullptr);
    EXPECT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT COUNT(*) FROM t"), QStringList{"4"});

    // A script whose third statement fails names that statement; bad SQL gives the server's text.
    const struct {
        QString sql, message;
    } cases[] = {
        {"UPDATE t SET name = 'x' WHERE id = 1;\r\nUPDATE t SET name = 'y' WHERE id = 2;\r\n"
         "UPDATE nowhere SET a = 1;",
         "nowhere"},
        {"SELEC 1", "syntax error"},
    };
    for (const auto &c : cases) {
        sql->ActSQL()->SetString(c.sql);
        ErrTry();
        sql->Exec();
        EXPECT_EQ(kelError->Code, "sql_execute");
        EXPECT_TRUE(kelError->Message.contains(c.message)) << kelError->Message.toStdString();
    }
}

TEST_F(StoredSQL, theLogLines_hidePasswords)
{
    KelProperties().SetSettingInt(QStringLiteral("log_detailed"), 2 | 8);
    TKelItemObject *item = addStatement("s");
    TKelDSQL *sql = sqlOf(item);
    sql->ActSQL()->SetString("SELECT 'DRIVER={x};PWD=secret1;' FROM nowhere");
    ErrTry();
    sql->Exec();
    EXPECT_EQ(kelError->Code, "sql_execute");
    EXPECT_FALSE(kelError->Message.contains("secret1")) << kelError->Message.toStdString();
    QFile file(app + "Kelbase.log");
    file.open(QIODevice::ReadOnly);
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.contains("FROM nowhere")) << log.toStdString();
    EXPECT_FALSE(log.contains("secret1"));
    EXPECT_TRUE(log.contains("milliseconds")) << log.toStdString();
}

TEST_F(StoredSQL, OpenSQL_givesTheResult_orNothingAfterAnError)
{
    addStatement("s", {"SELECT name FROM t ORDER BY id"});
    connections->Save();
    reload();
    // Never opened: the newest entry opens.
    TKelDSQL *sql = sqlOf(statements()->Find("name", "s"));
    ASSERT_NE(sql, nullptr);
    // An error reported before does not cost the result.
    KelError().ErrRaise(0, "test", "earlier", "", kelRaiseError);
    std::unique_ptr<TKelListObject> list = sql->OpenSQL();
    ASSERT_NE(list, nullptr) << kelError->Message.toStdString();
    auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN("DataList"));
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(waitFor([&] { return list->Count() == 3; }));
    EXPECT_EQ(list->GetItem(2)->GetFBN("name")->GetValue(), "three");
    list.reset();

    sql->ActSQL()->SetString("SELECT nothing FROM nowhere");
    EXPECT_EQ(sql->OpenSQL(), nullptr);
    EXPECT_EQ(kelError->Code, "cannot_open_data");
}
