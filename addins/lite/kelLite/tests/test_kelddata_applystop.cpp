// The Apply of three edited rows on a server that stalls (a path that stops forwarding at a row's
// statement, or a server stopped with SIGSTOP), ended by the user (the data page's Stop, the
// progress window's Cancel): the Apply returns at once with one message saying how many rows were
// written, the rows not written keep their marks, and nothing connects again meanwhile. Once the
// server answers, the next Apply writes the rest. The engine's own driver reads what was written.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <csignal>

#include "dialecttest.h"
#include "firebirdserver.h"
#include "kelddata.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "kelsql.h"
#include "rtlwait.h"
#include "serverenvironment.h"
#include "tablefixture.h"
#include "tcpproxy.h"

namespace
{

const auto *const environment = ::testing::AddGlobalTestEnvironment(new ServerEnvironment(
    "CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY 'pw'; GRANT ALL ON *.* TO 'kel'@'127.0.0.1'; "
    "CREATE DATABASE applystop"));

// A Firebird server for the whole program, started when a case first needs it.
FirebirdServer *firebird()
{
    static std::unique_ptr<FirebirdServer> server;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto made = std::make_unique<FirebirdServer>();
        if (FirebirdServer::Available() && made->Start())
            server = std::move(made);
    }
    return server.get();
}

enum class Engine { MariaDB, PostgreSQLODBC, Firebird };

enum class Stall {
    SecondRowHeld, // the path stops forwarding as the second row's statement goes
    ServerStopped, // SIGSTOP on the server before the Apply
    PathStalled,   // the path stops forwarding before the Apply
};

enum class Ender {
    PageStop,       // the data page's Stop: the data list's Stop
    ProgressCancel, // the progress window's Cancel: the wait is ended
};

struct Case {
    const char *name;
    Engine engine;
    Stall stall;
    Ender ender;
};

const Case cases[] = {
    {"MariaDB_secondRowHeld_pageStop", Engine::MariaDB, Stall::SecondRowHeld, Ender::PageStop},
    {"MariaDB_serverStopped_progressCancel", Engine::MariaDB, Stall::ServerStopped, Ender::ProgressCancel},
    {"PostgreSQLODBC_secondRowHeld_progressCancel", Engine::PostgreSQLODBC, Stall::SecondRowHeld,
     Ender::ProgressCancel},
    {"PostgreSQLODBC_pathStalled_pageStop", Engine::PostgreSQLODBC, Stall::PathStalled, Ender::PageStop},
    {"Firebird_serverStopped_pageStop", Engine::Firebird, Stall::ServerStopped, Ender::PageStop},
    {"Firebird_pathStalled_progressCancel", Engine::Firebird, Stall::PathStalled, Ender::ProgressCancel},
};

class StoppedApply : public DialectTest, public ::testing::WithParamInterface<Case>
{
protected:
    const Case &param() const { return GetParam(); }

    void SetUp() override
    {
        ensureApplication(); // the waits on the server run off the main thread of an application
        DialectTest::SetUp();
        ASSERT_NE(start(), nullptr);
        connections = startLite();
        ASSERT_NE(connections, nullptr);
        kelError->OnError = [this](const QString &aText, TSetKelRaiseType) {
            codes << kelError->Code;
            texts << aText;
        };
        saved = GetSqlTimeouts();
        const QString why = makeTable();
        if (!why.isEmpty()) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << param().name << " cannot run: " << why.toStdString();
            GTEST_SKIP() << param().name << " cannot run: " << why.toStdString();
        }
    }
    void TearDown() override
    {
        if (stoppedPid)
            ::kill(pid_t(stoppedPid), SIGCONT);
        data.reset();
        proxy.reset();
        SetSqlTimeouts(saved);
        QSqlDatabase::removeDatabase(checkName);
        DialectTest::TearDown();
    }

    // Table t (id, name) with rows 1 one, 2 two, 3 three, made through the engine's own driver;
    // why the case cannot run here, empty when it can.
    QString makeTable()
    {
        const char *create = "CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))";
        switch (param().engine) {
        case Engine::MariaDB:
            if (!SharedMariaDB::Server)
                return MariaDBServer::Available() ? SharedMariaDB::StartError : QString("no MariaDB server");
            serverPort = SharedMariaDB::Server->Port;
            return exec({"DROP TABLE IF EXISTS t", create,
                         "INSERT INTO t VALUES (1, 'one'), (2, 'two'), "
                         "(3, 'three')"});
        case Engine::PostgreSQLODBC:
            if (!postgres)
                return postgresProblem;
            serverPort = postgres->Port;
            return exec({"DROP TABLE IF EXISTS t", create,
                         "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three')"});
        case Engine::Firebird: {
            if (!firebird())
                return QStringLiteral("no Firebird server");
            static int made = 0;
            file = firebird()->MakeDatabase(
                QStringLiteral("stop%1").arg(++made),
                QString::fromLatin1(create) +
                    "^\nINSERT INTO t VALUES (1, 'one')^\nINSERT INTO t VALUES (2, 'two')^\n"
                    "INSERT INTO t VALUES (3, 'three')");
            serverPort = firebird()->Port;
            return file.isEmpty() ? firebird()->Error : QString();
        }
        }
        return {};
    }
    // The engine's own connection, opened afresh for each look (it sees what was committed).
    QSqlDatabase checkDatabase()
    {
        static const char *const drivers[] = {"QMYSQL", "QPSQL", "QIBASE"};
        const QString driver = QString::fromLatin1(drivers[int(param().engine)]);
        QSqlDatabase db = QSqlDatabase::contains(checkName) ? QSqlDatabase::database(checkName, false)
                                                            : QSqlDatabase::addDatabase(driver, checkName);
        db.close();
        switch (param().engine) {
        case Engine::MariaDB:
            db.setHostName("127.0.0.1");
            db.setPort(serverPort);
            db.setDatabaseName("applystop");
            db.setUserName("kel");
            db.setPassword("pw");
            break;
        case Engine::PostgreSQLODBC:
            db.setHostName("127.0.0.1");
            db.setPort(serverPort);
            db.setDatabaseName("postgres");
            db.setUserName("kel");
            db.setPassword(serverPassword);
            break;
        case Engine::Firebird:
            db.setDatabaseName(firebird()->Locator(file));
            db.setUserName("SYSDBA");
            db.setPassword(firebird()->Password);
            break;
        }
        db.open();
        return db;
    }
    QString exec(const QStringList &aStatements)
    {
        QSqlDatabase db = checkDatabase();
        if (!db.isOpen())
            return db.lastError().text();
        for (const QString &statement : aStatements) {
            QSqlQuery q(db);
            if (!q.exec(statement))
                return statement + ": " + q.lastError().text();
        }
        db.close();
        return {};
    }
    // "id|name" of every row of t, through the engine's own driver.
    QStringList engineRows()
    {
        QSqlDatabase db = checkDatabase();
        QStringList result;
        {
            QSqlQuery q(db);
            if (!q.exec("SELECT id, name FROM t ORDER BY id"))
                return {"ERROR " + q.lastError().text()};
            while (q.next())
                result << q.value(0).toString() + '|' + q.value(1).toString().trimmed();
        }
        db.close();
        return result;
    }

    // The connection of the program, to the server or to the path in front of it.
    TKelItemObject *connect(int aPort)
    {
        QString model = "NATIVE-MYSQL", dialect = "MySQL", alias, login = "kel", password = "pw";
        switch (param().engine) {
        case Engine::MariaDB:
            alias = QString("127.0.0.1;%1;applystop;").arg(aPort);
            break;
        case Engine::PostgreSQLODBC:
            model = "ADO";
            dialect = "PostgreSQL";
            alias =
                QString("DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;Database=postgres").arg(aPort);
            password = serverPassword;
            break;
        case Engine::Firebird:
            model = "NATIVE-INTERBASE";
            dialect = "Firebird";
            alias = firebird()->Locator(file, aPort);
            login = "SYSDBA";
            password = firebird()->Password;
            break;
        }
        return addTestConnection(connections, model, alias, dialect, login, password);
    }
    // The data list of t, its rows fetched, as "View data" makes it.
    TKelDDataList *open(TKelItemObject *aConnection)
    {
        // Its table list comes once it is connected.
        EXPECT_NE(KelConnectionModel(aConnection), nullptr) << texts.join('\n').toStdString();
        TKelListObject *tables = listOf(aConnection, KelLiteType::TableList);
        TKelItemObject *table = tables ? tables->GetIBN("name", "t") : nullptr;
        if (!table) {
            ADD_FAILURE() << "no table t: " << texts.join('\n').toStdString();
            return nullptr;
        }
        data = std::make_unique<TKelListObject>(table);
        data->TypeObject = KelLiteType::DataList;
        auto *list = dynamic_cast<TKelDDataList *>(data->GetCBN("DataList"));
        list->SetTableName("t");
        list->FillSQLForAllFields();
        list->OpenRS();
        return list;
    }
    QString id(int aRow) const { return data->GetItem(aRow)->GetFBN("id")->GetValue(); }
    void edit(int aRow, const QString &aValue)
    {
        TKelItemObject *row = data->GetItem(aRow);
        row->BeginEdit();
        row->GetFBN("name")->SetString(aValue);
        row->ApplyEdit();
    }

    TKelListObject *connections = nullptr;
    std::unique_ptr<TKelListObject> data;
    std::unique_ptr<TcpProxyProcess> proxy;
    QStringList codes;
    QStringList texts;
    SqlTimeouts saved;
    int serverPort = 0;
    QString file; // Firebird's database
    qint64 stoppedPid = 0;
    const QString checkName = QStringLiteral("applystop-check");
};

TEST_P(StoppedApply, EndsAtOnce_saysHowManyRowsWereWritten_andKeepsTheRestMarked)
{
    const Case c = param();
    // Only the user ends these waits: the limits are far beyond the test's bound (a connect that
    // still came would be ended by the test, and said).
    SetSqlTimeouts({60, 600, 600});
    const bool throughPath = c.stall != Stall::ServerStopped;
    if (throughPath)
        proxy = std::make_unique<TcpProxyProcess>(serverPort);
    TKelItemObject *connection = connect(throughPath ? proxy->Port : serverPort);
    // (The new item of the connection list is refused once, while it has no dialect yet.)
    codes.clear();
    texts.clear();
    TKelDDataList *list = open(connection);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(data->Count(), 3) << texts.join('\n').toStdString();
    ASSERT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    for (int i = 0; i < 3; ++i)
        edit(i, "new-" + id(i));
    ASSERT_TRUE(list->GetStatus(0));

    // Rows are written last first: the last row alone, then the others in one transaction.
    const QString firstWritten = id(2);
    switch (c.stall) {
    case Stall::SecondRowHeld:
        proxy->StallOnClientText(("new-" + id(1)).toLatin1());
        break;
    case Stall::PathStalled:
        proxy->Stall();
        break;
    case Stall::ServerStopped:
        stoppedPid = c.engine == Engine::MariaDB ? SharedMariaDB::Server->Pid() : firebird()->Pid();
        ASSERT_NE(stoppedPid, 0);
        ::kill(pid_t(stoppedPid), SIGSTOP);
        break;
    }
    const auto stallCame = [&] { return c.stall != Stall::SecondRowHeld || proxy->HeldYet(); };

    // The user ends the wait after a few events of it; a wait that begins after that one ended
    // (connecting again) is noted and ended too.
    bool ended = false;
    bool cutWaitOver = false;
    bool waitedAgain = false;
    int ticksWaiting = 0;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (ended) {
            if (!KelWaiting())
                cutWaitOver = true;
            else if (cutWaitOver && !waitedAgain)
                waitedAgain = KelCancelWait();
            return;
        }
        if (!KelWaiting() || !stallCame() || ++ticksWaiting < 5)
            return;
        ended = true;
        if (c.ender == Ender::PageStop)
            list->Stop();
        else
            KelCancelWait();
    });
    user.start();
    list->Apply();
    user.stop();

    EXPECT_TRUE(ended);
    EXPECT_FALSE(waitedAgain) << "the Apply waited on the server again after the user ended it";
    const int written = c.stall == Stall::SecondRowHeld ? 1 : 0;
    ASSERT_EQ(codes, QStringList{"apply_stopped"}) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("%1 of 3 rows written").arg(written)))
        << texts[0].toStdString();
    EXPECT_TRUE(list->GetStatus(0));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(data->GetItem(i)->GetChanged(), i < 3 - written) << i;

    if (c.stall == Stall::SecondRowHeld) {
        // The first row is in the database, the held one and the one after it are not.
        QStringList expected;
        for (int i = 0; i < 3; ++i)
            expected << id(i);
        std::sort(expected.begin(), expected.end());
        const QStringList names{"one", "two", "three"};
        for (QString &row : expected)
            row += '|' + (row == firstWritten ? "new-" + row : names[row.toInt() - 1]);
        EXPECT_EQ(engineRows(), expected);
    }

    // The server answers again: the next Apply connects anew and writes what was left.
    if (stoppedPid)
        ::kill(pid_t(stoppedPid), SIGCONT);
    stoppedPid = 0;
    if (proxy)
        proxy->Resume();
    codes.clear();
    texts.clear();
    list->Apply();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_FALSE(list->GetStatus(0));
    EXPECT_EQ(engineRows(), (QStringList{"1|new-1", "2|new-2", "3|new-3"}));
}

INSTANTIATE_TEST_SUITE_P(Stalls, StoppedApply, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
