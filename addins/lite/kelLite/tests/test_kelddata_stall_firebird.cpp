// A data list of a long table on a Firebird server that stops answering in the middle of the
// fetch (a path that stops forwarding, a server stopped with SIGSTOP): the fetch says that its
// rows are an incomplete result, the event loop goes on meanwhile, and Stop ends the wait. A
// list, a table or a connection freed while the server is asked ends the question.
#include "stalledlist.h"

#include <QElapsedTimer>
#include <QTimer>
#include <iostream>

#include "firebirdserver.h"
#include "rtlwait.h"
#include "tcpproxy.h"

namespace
{

constexpr int kBigRows = 100000;

class FirebirdStalledFetch : public StalledList
{
protected:
    FirebirdStalledFetch() { bigRows = kBigRows; }
    static void SetUpTestSuite()
    {
        ensureApplication();
        if (!FirebirdServer::Available())
            return;
        auto server = std::make_unique<FirebirdServer>();
        if (server->Start()) {
            file = server->MakeDatabase(
                QStringLiteral("big"),
                QStringLiteral("CREATE TABLE big (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(120))^\n"
                               "EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
                               "INSERT INTO big VALUES (:i, 'row ' || :i || ' ' || LPAD('', 100, 'x')); "
                               "i = i + 1; END END")
                    .arg(kBigRows));
            if (!file.isEmpty())
                Server = server.release();
            else
                startError = server->Error;
        } else {
            startError = server->Error;
        }
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override
    {
        LiteTest::SetUp();
        requireFirebirdServer();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NE(Server, nullptr) << startError.toStdString();
        saved = GetSqlTimeouts();
        start();
    }
    void TearDown() override { endStall(Server ? Server->Pid() : 0); }
    // A data list of table big through the given port; aStall runs once the list holds some rows.
    TKelDDataList *prepare(int aPort, bool aPaced, std::function<void()> aStall)
    {
        connection = addConnection(QStringLiteral("Firebird%1").arg(++connections), "NATIVE-INTERBASE",
                                   Server->Locator(file, aPort), "SYSDBA", Server->Password);
        return bigData(aPaced, std::move(aStall));
    }

    inline static FirebirdServer *Server = nullptr;
    inline static QString file;
    inline static QString startError;
};

// Events of the main thread while the fetch waits, and a hook run at each.
struct Ticks {
    Ticks()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (KelWaiting())
                ++Waiting;
            if (OnTick)
                OnTick();
        });
        timer.start();
    }
    QTimer timer;
    int Waiting = 0;
    std::function<void()> OnTick;
};

struct Case {
    const char *name;
    bool paced;
    bool stopServer; // SIGSTOP on the server instead of a stalled path
};

class FirebirdStalledFetchCases : public FirebirdStalledFetch, public ::testing::WithParamInterface<Case>
{
};

TEST_P(FirebirdStalledFetchCases, EndsSayingHowManyRowsOfAnIncompleteResultItKept_whileEventsGoOn)
{
    const Case c = GetParam();
    SetSqlTimeouts({5, 3, 3});
    TcpProxyProcess proxy(Server->Port);
    TKelDDataList *data = prepare(c.stopServer ? Server->Port : proxy.Port, c.paced, [&] {
        if (c.stopServer)
            ::kill(pid_t(Server->Pid()), SIGSTOP);
        else
            proxy.Stall();
    });
    ASSERT_NE(data, nullptr);
    Ticks ticks;
    data->OpenRS();
    ASSERT_TRUE(waitFor([&] { return lastRows > 0; }));
    expectIncomplete(data, QStringLiteral("Lost connection"));
    EXPECT_GT(ticks.Waiting, 0);
}

INSTANTIATE_TEST_SUITE_P(Stalls, FirebirdStalledFetchCases,
                         ::testing::Values(Case{"paced_path", true, false}, Case{"plain_path", false, false},
                                           Case{"paced_sigstop", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(FirebirdStalledFetch, StopDuringTheWait_endsIt_andTheListSaysItWasStopped)
{
    // Only the Stop can end this wait: the limits are far beyond the test's bound.
    SetSqlTimeouts({5, 600, 600});
    TcpProxyProcess proxy(Server->Port);
    TKelDDataList *data = prepare(proxy.Port, true, [&] { proxy.Stall(); });
    ASSERT_NE(data, nullptr);
    Ticks ticks;
    bool stopped = false;
    ticks.OnTick = [&] {
        // Events come while the call waits: the user presses Stop after a few of them.
        if (!stopped && offered >= 2000 && ticks.Waiting >= 5 && KelWaiting()) {
            stopped = true;
            data->Stop();
        }
    };
    data->OpenRS();
    ASSERT_TRUE(waitFor([&] { return lastRows > 0; }));
    EXPECT_TRUE(stopped);
    expectIncomplete(data, QStringLiteral("stopped by the user"));
    EXPECT_FALSE(codes.contains("cannot_open_data")) << codes.join(',').toStdString();
}

class FreedWhileAsking : public FirebirdStalledFetch, public ::testing::WithParamInterface<bool>
{
};

// A data list given its table while the server is asked for the table's columns and keys: the
// list, or its connection, freed meanwhile (a script, a timer) ends the question as cancelled.
TEST_P(FreedWhileAsking, AListOrItsConnectionFreedWhileItsTableIsAskedFor_endsItAsCanceled)
{
    const bool freeList = GetParam();
    SetSqlTimeouts({20, 20, 20}); // the free ends the wait long before
    TcpProxyProcess proxy(Server->Port);
    TKelDDataList *data = prepare(proxy.Port, false, {});
    ASSERT_NE(data, nullptr);
    data->SetTableName("");
    proxy.Stall();
    Ticks ticks;
    ticks.OnTick = [&] {
        if (ticks.Waiting != 5)
            return;
        if (freeList) {
            list.reset();
        } else {
            root->DelItem(root->IndexOf(connection));
            root->ClearDeleted();
            connection = nullptr;
        }
    };
    codes.clear();
    texts.clear();
    data->SetTableName("big");
    EXPECT_GE(ticks.Waiting, 5);
    EXPECT_TRUE(codes.contains("cannot_open_data")) << codes.join(',').toStdString();
    EXPECT_TRUE(texts.join('\n').contains(freeList ? "the data list was closed while the call ran"
                                                   : "the connection was closed while the call ran"))
        << texts.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Frees, FreedWhileAsking, ::testing::Values(true, false),
                         [](const auto &info) { return std::string(info.param ? "list" : "connection"); });

// A table's folder whose list is loaded from the server as it opens, and what goes meanwhile.
struct LoadCase {
    const char *name;
    quint16 folder;      // the fields or the indexes folder
    bool freeConnection; // the connection goes, else the table alone
};

class FreedWhileLoading : public FirebirdStalledFetch, public ::testing::WithParamInterface<LoadCase>
{
};

// A table's fields or indexes are asked of the server as its folder opens: the table, or its
// connection, freed meanwhile (a script, a timer) ends the load without touching either.
TEST_P(FreedWhileLoading, ATableOrItsConnectionFreedWhileItsListLoads_endsTheLoadQuietly)
{
    const LoadCase c = GetParam();
    SetSqlTimeouts({20, 3, 3}); // a table freed alone: the stall limit ends the question
    TcpProxyProcess proxy(Server->Port);
    connection = addConnection(QStringLiteral("Firebird1"), "NATIVE-INTERBASE",
                               Server->Locator(file, proxy.Port), "SYSDBA", Server->Password);
    TKelListObject *tables = connection->GetChild()->FindType(KelLiteType::ConnectDirTableItem)->GetChild();
    TKelItemObject *table = tables->Find("name", "big");
    ASSERT_NE(table, nullptr) << texts.join('\n').toStdString();
    TKelItemObject *folder = table->GetChild()->FindType(c.folder);
    ASSERT_NE(folder, nullptr);
    proxy.Stall();
    Ticks ticks;
    bool freed = false;
    ticks.OnTick = [&] {
        if (freed || ticks.Waiting < 5)
            return;
        freed = true;
        if (c.freeConnection) {
            root->DelItem(root->IndexOf(connection));
            root->ClearDeleted();
            connection = nullptr;
        } else {
            tables->DelItem(tables->IndexOf(table));
            tables->ClearDeleted();
        }
    };
    EXPECT_EQ(folder->GetChild(), nullptr); // the folder went with the table
    EXPECT_TRUE(freed);
    if (!c.freeConnection) {
        EXPECT_EQ(tables->Find("name", "big"), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Frees, FreedWhileLoading,
                         ::testing::Values(LoadCase{"fields_table", KelLiteType::TableDirFieldsItem, false},
                                           LoadCase{"fields_connection", KelLiteType::TableDirFieldsItem,
                                                    true},
                                           LoadCase{"indexes_table", KelLiteType::TableDirIndexItem, false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
