// A data list of a long MariaDB table whose server stops answering in the middle of the fetch (a
// path that stops forwarding, a server stopped with SIGSTOP): the fetch says that its rows are
// an incomplete result, the event loop goes on meanwhile, and Stop ends the wait; the next fetch
// connects again. A list, or the object it hangs from, freed while a call of the list waits ends
// that call.
#include "stalledlist.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <iostream>

#include "keldsql.h"
#include "mariadbserver.h"
#include "rtlwait.h"
#include "tcpproxy.h"

namespace
{

constexpr int kBigRows = 300000;

// The longest time the main thread went without an event while it runs.
class GapMeter
{
public:
    GapMeter()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_clock.isValid())
                Longest = std::max(Longest, m_clock.restart());
            else
                m_clock.start();
            ++Ticks;
            if (OnTick)
                OnTick();
        });
        m_timer.start();
    }
    qint64 Longest = 0;
    int Ticks = 0;
    std::function<void()> OnTick;

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
};

class StalledFetch : public WithSharedMariaDB<StalledList>
{
protected:
    StalledFetch() { bigRows = kBigRows; }
    void SetUp() override
    {
        LiteTest::SetUp();
        SharedMariaDB::Require();
        if (IsSkipped() || HasFatalFailure())
            return;
        server = SharedMariaDB::Server;
        saved = GetSqlTimeouts();
        ASSERT_TRUE(SharedMariaDB::BigTable(kBigRows)) << server->Error.toStdString();
        start();
    }
    void TearDown() override { endStall(server ? server->Pid() : 0); }
    // A data list of table big through the given port; aStall runs once the list holds some rows.
    TKelDDataList *prepare(int aPort, bool aPaced, std::function<void()> aStall)
    {
        connection = addConnection(QStringLiteral("Maria%1").arg(++connections), "NATIVE-MYSQL",
                                   QStringLiteral("127.0.0.1;%1;kelbig;").arg(aPort), "kel", "kel-secret");
        return bigData(aPaced, std::move(aStall));
    }

    MariaDBServer *server = nullptr;
};

struct Case {
    const char *name;
    bool paced;
    bool stopServer; // SIGSTOP on the server instead of a stalled path
};

class StalledFetchCases : public StalledFetch, public ::testing::WithParamInterface<Case>
{
};

TEST_P(StalledFetchCases, EndsSayingHowManyRowsOfAnIncompleteResultItKept_whileEventsGoOn)
{
    const Case c = GetParam();
    SetSqlTimeouts({5, 3, 3});
    TcpProxy proxy(server->Port);
    const int port = c.stopServer ? server->Port : proxy.Port;
    TKelDDataList *data = prepare(port, c.paced, [&] {
        if (c.stopServer)
            ::kill(pid_t(server->Pid()), SIGSTOP);
        else
            proxy.Stall();
    });
    GapMeter meter;
    data->OpenRS();
    ASSERT_TRUE(waitFor([&] { return lastRows > 0; }));
    std::cout << "[ " << c.name << " ] rows kept: " << list->Count()
              << ", longest gap between events: " << meter.Longest << " ms" << std::endl;
    expectIncomplete(data, QStringLiteral("Lost connection"));
    // The event loop ran while the fetch waited on the server.
    EXPECT_GT(meter.Ticks, 0);
}

INSTANTIATE_TEST_SUITE_P(Stalls, StalledFetchCases,
                         ::testing::Values(Case{"paced_path", true, false}, Case{"plain_path", false, false},
                                           Case{"paced_sigstop", true, true},
                                           Case{"plain_sigstop", false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

class StoppedFetch : public StalledFetch, public ::testing::WithParamInterface<bool>
{
};

TEST_P(StoppedFetch, StopDuringTheWait_endsIt_theListSaysItWasStopped_andTheNextFetchSucceeds)
{
    const bool paced = GetParam();
    // Only the Stop can end this wait: the limits are far beyond the test's bound.
    SetSqlTimeouts({5, 600, 600});
    TcpProxy proxy(server->Port);
    TKelDDataList *data = prepare(proxy.Port, paced, [&] { proxy.Stall(); });
    GapMeter meter;
    int ticksWaiting = 0;
    bool stopped = false;
    meter.OnTick = [&] {
        if (!KelWaiting() || stopped || offered < 2000)
            return;
        // Events come while the call waits: the user presses Stop after a few of them.
        if (++ticksWaiting == 5) {
            stopped = true;
            data->Stop();
        }
    };
    data->OpenRS();
    ASSERT_TRUE(waitFor([&] { return lastRows > 0; }));
    std::cout << "[ stop " << (paced ? "paced" : "plain") << " ] rows kept: " << list->Count()
              << ", longest gap between events: " << meter.Longest << " ms" << std::endl;
    EXPECT_TRUE(stopped);
    EXPECT_GE(ticksWaiting, 5);
    expectIncomplete(data, QStringLiteral("stopped by the user"));
    EXPECT_FALSE(codes.contains("cannot_open_data")) << codes.join(',').toStdString();
    // The path forwards again: the next fetch on the connection the Stop cut connects again
    // first, and succeeds at once.
    proxy.Resume();
    codes.clear();
    texts.clear();
    lastRows = 0;
    offered = 0;
    KelError().ErrTry();
    TKelDDataList *next = bigData(paced, [] {});
    ASSERT_NE(next, nullptr);
    next->MaxRows = 10;
    next->OpenRS();
    ASSERT_TRUE(waitFor([&] { return lastRows > 0; }, 30000)) << texts.join('\n').toStdString();
    EXPECT_EQ(list->Count(), 10) << texts.join('\n').toStdString();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_FALSE(connectOf(connection)->GetLost());
}

INSTANTIATE_TEST_SUITE_P(Fetches, StoppedFetch, ::testing::Values(true, false),
                         [](const auto &info) { return std::string(info.param ? "paced" : "plain"); });

using FreedFetch = StoppedFetch;

// The data list freed (a script, a timer) while its own fetch waits on the server: the wait ends,
// the fetch ends without reaching the freed list, and a next list fetches as before.
TEST_P(FreedFetch, AListFreedWhileItsFetchWaits_endsTheFetch)
{
    const bool paced = GetParam();
    SetSqlTimeouts({5, 600, 600}); // only the free ends this wait
    TcpProxy proxy(server->Port);
    TKelDDataList *data = prepare(proxy.Port, paced, [&] { proxy.Stall(); });
    GapMeter meter;
    int ticksWaiting = 0;
    meter.OnTick = [&] {
        if (list && KelWaiting() && offered >= 2000 && ++ticksWaiting == 5)
            list.reset();
    };
    data->OpenRS();
    ASSERT_TRUE(waitFor([&] { return !list && !KelWaiting(); }));
    EXPECT_EQ(lastRows, 0); // nobody is left to tell
    // What the fetch still used goes once no wait runs.
    proxy.Resume();
    QTest::qWait(100);
    offered = 0;
    KelError().ErrTry(); // a new command: the cancel reported above does not stop it
    TKelDDataList *next = prepare(server->Port, false, [] {});
    ASSERT_TRUE(list->Owner) << texts.join('\n').toStdString();
    next->MaxRows = 10;
    next->OpenRS();
    ASSERT_TRUE(waitFor([&] { return lastRows > 0; }, 30000)) << texts.join('\n').toStdString();
    EXPECT_EQ(list->Count(), 10);
}

INSTANTIATE_TEST_SUITE_P(Fetches, FreedFetch, ::testing::Values(true, false),
                         [](const auto &info) { return std::string(info.param ? "paced" : "plain"); });

// The object a data list hangs from, freed (a script, a timer) while the list's own call waits on
// the server: View data's open of a table's rows, the Table box's question for a table's columns,
// a stored statement's result. The wait ends, the call ends as freed while waiting, and nothing of
// the freed object is touched, not even by rows that come once the path forwards again.
struct OwnerCase {
    const char *name;
    enum { Open, TableName, Statement } call;
    bool paced;
};

class OwnerFreedWhileWaiting : public StalledFetch, public ::testing::WithParamInterface<OwnerCase>
{
};

TEST_P(OwnerFreedWhileWaiting, endsTheCallAsFreed_andTouchesNothingOfTheOwner)
{
    const OwnerCase c = GetParam();
    SetSqlTimeouts({5, 600, 600}); // only the cut ends this wait
    TcpProxy proxy(server->Port);
    TKelDDataList *data = prepare(proxy.Port, c.paced, [] {});
    ASSERT_NE(data, nullptr);
    auto *owner = dynamic_cast<TKelItemObject *>(list->Owner);
    ASSERT_NE(owner, nullptr);
    TKelDSQL *statement = nullptr;
    if (c.call == OwnerCase::Statement) {
        // The list of the command is the statement's own: the one made above goes.
        list.reset();
        owner = NewStoredStatement(connection, QStringLiteral("s"));
        ASSERT_NE(owner, nullptr);
        statement = dynamic_cast<TKelDSQL *>(owner->GetCBN(QStringLiteral("SQL")));
        ASSERT_NE(statement, nullptr);
        statement->ActSQL()->SetString(QStringLiteral("SELECT * FROM big"));
    }
    TKelListObject *siblings = owner->ParentList();
    ASSERT_NE(siblings, nullptr);
    // A few events into the wait the owner is freed; a few more and the path forwards again.
    GapMeter meter;
    int ticksWaiting = 0;
    int ticksFreed = 0;
    bool freed = false;
    meter.OnTick = [&] {
        if (!freed && KelWaiting() && ++ticksWaiting == 5) {
            freed = true;
            siblings->DelItem(siblings->IndexOf(owner));
            siblings->ClearDeleted();
        } else if (freed && ++ticksFreed == 5) {
            proxy.Resume();
        }
    };
    codes.clear();
    texts.clear();
    KelError().ErrTry();
    proxy.Stall();
    std::unique_ptr<TKelListObject> result;
    switch (c.call) {
    case OwnerCase::Open:
        data->OpenRS();
        break;
    case OwnerCase::TableName:
        data->SetTableName(QStringLiteral("kelbig.big"));
        break;
    case OwnerCase::Statement:
        result = statement->OpenSQL();
        break;
    }
    EXPECT_TRUE(freed);
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(codes.contains("cannot_open_data")) << codes.join(',').toStdString();
    EXPECT_TRUE(texts.join('\n').contains("the data list was closed while the call ran"))
        << texts.join('\n').toStdString();
    // Rows that still come are not made under the freed owner.
    ASSERT_TRUE(waitFor([&] { return ticksFreed >= 5 && !KelWaiting(); }));
    if (TKelListObject *rows = result ? result.get() : list.get()) {
        auto *fetch = dynamic_cast<TKelDDataList *>(rows->GetCBN(QStringLiteral("DataList")));
        EXPECT_TRUE(waitFor([&] { return !fetch->Selector()->Thread; }));
        EXPECT_EQ(rows->Count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, OwnerFreedWhileWaiting,
                         ::testing::Values(OwnerCase{"open_paced", OwnerCase::Open, true},
                                           OwnerCase{"open_plain", OwnerCase::Open, false},
                                           OwnerCase{"table_name", OwnerCase::TableName, false},
                                           OwnerCase{"statement", OwnerCase::Statement, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
