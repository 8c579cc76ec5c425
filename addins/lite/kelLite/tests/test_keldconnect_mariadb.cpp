// A stored connection to a MariaDB server that goes away under it (restarted, or behind a path that
// stalls): the connection shows as lost, the data list keeps its edits, and the next command
// connects again once, with the credentials it had.
#include "litefixture.h"

#include <QTimer>

#include "kelddata.h"
#include "keldsql.h"
#include "kellitetypes.h"
#include "kelsql.h"
#include "keluprogress.h"
#include "mariadbserver.h"
#include "rtlwait.h"
#include "tcpproxy.h"

namespace
{

class LostConnection : public WithSharedMariaDB<LiteTest>
{
protected:
    void SetUp() override
    {
        LiteTest::SetUp();
        SharedMariaDB::Require();
        if (IsSkipped() || HasFatalFailure())
            return;
        server = SharedMariaDB::Server;
        ASSERT_TRUE(
            server->Sql(QStringLiteral("DROP DATABASE IF EXISTS keltest; CREATE DATABASE keltest; "
                                       "CREATE TABLE keltest.t (id INT PRIMARY KEY, name VARCHAR(20)); "
                                       "INSERT INTO keltest.t VALUES (1, 'a'), (2, 'b')")))
            << server->Error.toStdString();
        start();
    }
    // The connection through the given port, and a data list of table t under it.
    TKelDDataList *open(int aPort)
    {
        connection = addConnection("Maria", "NATIVE-MYSQL",
                                   QStringLiteral("127.0.0.1;%1;keltest;").arg(aPort), "kel", "kel-secret");
        TKelListObject *tables =
            connection->GetChild()->FindType(KelLiteType::ConnectDirTableItem)->GetChild();
        TKelItemObject *table = tables->Find("name", "t");
        EXPECT_NE(table, nullptr);
        list = std::make_unique<TKelListObject>(table);
        list->TypeObject = KelLiteType::DataList;
        auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN("DataList"));
        data->SetTableName("t");
        data->Threaded = false;
        data->FillSQLForAllFields();
        data->OpenRS();
        EXPECT_EQ(list->Count(), 2);
        return data;
    }
    void edit(int aRow, const QString &aValue)
    {
        TKelItemObject *row = list->GetItem(aRow);
        row->BeginEdit();
        row->GetFBN("name")->SetString(aValue);
        row->ApplyEdit();
    }
    // The names on the server, read by a connection of their own.
    QStringList stored()
    {
        auto model = OpenDbModel(QStringLiteral("NATIVE-MYSQL"),
                                 QStringLiteral("127.0.0.1;%1;keltest;").arg(server->Port),
                                 QStringLiteral("kel"), QStringLiteral("kel-secret"));
        TMavSelector s(model.get());
        s.SQL->Add(QStringLiteral("SELECT name FROM t ORDER BY id"));
        s.Execute();
        QStringList names;
        for (TMavFields *r : *s.Rows)
            names << r->GetField(0)->GetValue();
        return names;
    }
    // Applies the edits; true when no error was reported.
    bool apply(TKelDDataList *aData)
    {
        codes.clear();
        texts.clear();
        aData->Apply();
        return codes.isEmpty();
    }

    MariaDBServer *server = nullptr;
    TKelItemObject *connection = nullptr;
    std::unique_ptr<TKelListObject> list;
};

TEST_F(LostConnection, ServerRestarted_showsTheConnectionLost_keepsTheEdits_andTheNextApplyConnectsAgain)
{
    TKelDDataList *data = open(server->Port);
    TKelDConnect *connect = connectOf(connection);
    EXPECT_EQ(connect->Status, "Connected");
    server->Stop();
    ASSERT_TRUE(server->Start()) << server->Error.toStdString();

    edit(0, "first");
    EXPECT_FALSE(apply(data));
    EXPECT_TRUE(connect->GetLost());
    EXPECT_EQ(connect->Status, "Connection lost");
    EXPECT_TRUE(list->GetItem(0)->GetChanged());
    EXPECT_EQ(list->GetItem(0)->GetFBN("name")->GetValue(), "first");
    EXPECT_EQ(stored(), (QStringList{"a", "b"}));

    // The same model opens again: the password it was given serves without a prompt.
    edit(1, "second");
    EXPECT_TRUE(apply(data)) << texts.join('\n').toStdString();
    EXPECT_FALSE(connect->GetLost());
    EXPECT_EQ(connect->Status, "Connected");
    EXPECT_FALSE(list->GetItem(0)->GetChanged());
    EXPECT_FALSE(list->GetItem(1)->GetChanged());
    EXPECT_EQ(stored(), (QStringList{"first", "second"}));
}

TEST_F(LostConnection, StalledPath_endsTheApplyAsALostConnection_andAfterwardsTheConnectionWorksAgain)
{
    const SqlTimeouts saved = GetSqlTimeouts();
    SetSqlTimeouts({5, 2, 2});
    {
        TcpProxy proxy(server->Port);
        TKelDDataList *data = open(proxy.Port);
        TKelDConnect *connect = connectOf(connection);
        proxy.Stall();
        edit(0, "stalled");
        EXPECT_FALSE(apply(data));
        EXPECT_TRUE(texts.join(' ').contains("Lost connection", Qt::CaseInsensitive))
            << texts.join('\n').toStdString();
        EXPECT_EQ(connect->Status, "Connection lost");
        EXPECT_TRUE(list->GetItem(0)->GetChanged());

        proxy.Resume();
        EXPECT_TRUE(apply(data)) << texts.join('\n').toStdString();
        EXPECT_EQ(connect->Status, "Connected");
        EXPECT_EQ(stored(), (QStringList{"stalled", "b"}));
        list.reset();
        connect->SetConnected(false);
    }
    SetSqlTimeouts(saved);
}

// The data list freed (a script, a timer) while its Apply waits on the server (a row another
// session holds locked): the Apply ends as cancelled without touching the freed list, and what
// it sent is taken back.
TEST_F(LostConnection, AListFreedWhileItsApplyWaits_endsItAsCanceled)
{
    const SqlTimeouts saved = GetSqlTimeouts();
    SetSqlTimeouts({5, 600, 600}); // only the free ends this wait
    {
        QSqlDatabase locker = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("locker"));
        locker.setHostName(QStringLiteral("127.0.0.1"));
        locker.setPort(server->Port);
        locker.setUserName(QStringLiteral("kel"));
        locker.setPassword(QStringLiteral("kel-secret"));
        locker.setDatabaseName(QStringLiteral("keltest"));
        ASSERT_TRUE(locker.open()) << locker.lastError().text().toStdString();
        ASSERT_TRUE(locker.transaction());
        QSqlQuery lock(locker);
        ASSERT_TRUE(lock.exec(QStringLiteral("SELECT name FROM t WHERE id = 2 FOR UPDATE")));

        TKelDDataList *data = open(server->Port);
        edit(1, "second");
        int ticksWaiting = 0;
        QTimer script;
        script.setInterval(10);
        QObject::connect(&script, &QTimer::timeout, [&] {
            if (list && KelWaiting() && ++ticksWaiting == 5)
                list.reset();
        });
        script.start();
        codes.clear();
        texts.clear();
        data->Apply();
        script.stop();
        EXPECT_EQ(list, nullptr);
        EXPECT_TRUE(codes.contains("cannot_update_data")) << codes.join(',').toStdString();
        EXPECT_TRUE(texts.join('\n').contains("the data list was closed while the call ran"))
            << texts.join('\n').toStdString();
        EXPECT_EQ(Properties->Progress->Count(), 0);
        connectOf(connection)->SetConnected(false);
        lock.finish();
        locker.rollback();
        locker.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("locker"));
    EXPECT_EQ(stored(), (QStringList{"a", "b"}));
    SetSqlTimeouts(saved);
}

// What the connection did when a script or timer freed it, or disconnected it, during the wait.
// A stored statement below the connection runs its text: it goes with the connection.
enum class ConnectCall { Open, Statement, Commit, StoredStatement };

struct FreeCase {
    const char *name;
    ConnectCall call;
    bool disconnect; // SetConnected(false) instead of freeing the connection
};

class FreedConnection : public LostConnection, public ::testing::WithParamInterface<FreeCase>
{
};

// The connection freed or disconnected while its own open, statement or commit waits on the
// server: the call ends as cancelled without touching what went, and the change is not kept.
TEST_P(FreedConnection, FreedWhileItsCallWaits_endsTheCallAsCanceled_andKeepsNothingOfIt)
{
    const FreeCase c = GetParam();
    const SqlTimeouts saved = GetSqlTimeouts();
    SetSqlTimeouts({20, 20, 20}); // the free ends these waits long before
    {
        TcpProxy proxy(server->Port);
        connection =
            addConnection("Maria", "NATIVE-MYSQL", QStringLiteral("127.0.0.1;%1;keltest;").arg(proxy.Port),
                          "kel", "kel-secret");
        TKelDConnect *connect = connectOf(connection);
        const QString change = QStringLiteral("UPDATE t SET name = 'freed' WHERE id = 1");
        if (c.call != ConnectCall::Open) {
            ASSERT_NE(connect->GetConnect(), nullptr) << texts.join('\n').toStdString();
        }
        if (c.call == ConnectCall::Commit) {
            connect->BeginWork();
            connect->Execute(change);
        }
        TKelDSQL *stored = nullptr;
        if (c.call == ConnectCall::StoredStatement) {
            TKelItemObject *item = NewStoredStatement(connection, QStringLiteral("s"));
            ASSERT_NE(item, nullptr);
            stored = dynamic_cast<TKelDSQL *>(item->GetCBN("SQL"));
            stored->ActSQL()->SetString(change);
        }
        proxy.Stall();
        int ticksWaiting = 0;
        QTimer script;
        script.setInterval(10);
        QObject::connect(&script, &QTimer::timeout, [&] {
            if (!KelWaiting() || ++ticksWaiting != 5)
                return;
            if (c.disconnect) {
                connect->SetConnected(false);
            } else {
                root->DelItem(root->IndexOf(connection));
                root->ClearDeleted();
                connection = nullptr;
            }
        });
        script.start();
        codes.clear();
        texts.clear();
        QString failure;
        try {
            switch (c.call) {
            case ConnectCall::Open:
                EXPECT_EQ(connect->GetConnect(), nullptr);
                break;
            case ConnectCall::Statement:
                connect->Execute(change);
                break;
            case ConnectCall::Commit:
                connect->CommitWork();
                break;
            case ConnectCall::StoredStatement:
                stored->Exec();
                break;
            }
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        script.stop();
        EXPECT_GE(ticksWaiting, 5);
        const QString said = failure + u'\n' + texts.join(u'\n');
        EXPECT_TRUE(said.contains("Canceled: the connection was closed while the call ran."))
            << said.toStdString();
        if (c.disconnect)
            EXPECT_FALSE(connect->GetConnected());
        else
            EXPECT_EQ(root->Count(), 0);
    }
    SetSqlTimeouts(saved);
    EXPECT_EQ(stored(), (QStringList{"a", "b"}));
}

INSTANTIATE_TEST_SUITE_P(Calls, FreedConnection,
                         ::testing::Values(FreeCase{"open_freed", ConnectCall::Open, false},
                                           FreeCase{"statement_freed", ConnectCall::Statement, false},
                                           FreeCase{"statement_disconnected", ConnectCall::Statement, true},
                                           FreeCase{"commit_freed", ConnectCall::Commit, false},
                                           FreeCase{"commit_disconnected", ConnectCall::Commit, true},
                                           FreeCase{"stored_statement_freed", ConnectCall::StoredStatement,
                                                    false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
