// Values bound to statements on every ODBC driver here (MariaDB's, PostgreSQL's, SQLite's): a text
// is stored with its own bytes, no terminator after it, and found again by a condition; the other
// kinds of values reach the engine as they did through Qt's driver. The stored bytes are read by
// the engine's own functions (HEX, octet_length, length).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <functional>

#include "kelsql.h"
#include "mariadbserver.h"
#include "postgresserver.h"
#include "sqltesthelp.h"

namespace
{

// Whether a file exists at this path decides if the tests of its driver run.
const QString mariaOdbcLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so");
const QString sqliteOdbcLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");

// What the tests share for the whole run. When PostgreSQL does not start, postgres is null and
// postgresProblem holds the reason.
struct Servers {
    QTemporaryDir dir;
    PostgresServer *postgres = nullptr;
    QString postgresProblem;
};
Servers *servers = nullptr;

class OdbcBindEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        ensureCoreApplication();
        servers = new Servers;
        // The server is needed only through its ODBC driver, so without the driver it is not
        // started.
        if (QFile::exists(mariaOdbcLibrary))
            SharedMariaDB::Start(QStringLiteral("CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY 'kel-secret'; "
                                                "GRANT ALL ON *.* TO 'kel'@'127.0.0.1'; "
                                                "CREATE DATABASE kelodbc CHARACTER SET utf8mb4"));
        servers->postgres = new PostgresServer;
        if (!servers->postgres->Start(servers->postgresProblem)) {
            // The null pointer is the sign that the driver list uses to report postgresProblem.
            delete servers->postgres;
            servers->postgres = nullptr;
        }
    }
    void TearDown() override
    {
        // The servers stop before the shared structure is deleted, which also removes the
        // directory with the SQLite files.
        SharedMariaDB::Stop();
        if (servers->postgres)
            servers->postgres->Stop();
        delete servers->postgres;
        delete servers;
        servers = nullptr;
    }
};

// Registered while static objects are initialized, before the tests run. GoogleTest takes
// ownership of the environment and deletes it.
const auto *const environment = ::testing::AddGlobalTestEnvironment(new OdbcBindEnvironment);

// A driver: why it cannot run here (empty when it can), its connection string, and the engine's
// expressions for a column's bytes in hexadecimal and its length in characters.
struct Driver {
    const char *name;
    // Both are functions, not strings, because the list is first built while test names are made,
    // before the environment has started the servers. They are called when a test is set up.
    std::function<QString()> problem;
    std::function<QString()> connectString;
    QString hexOf;    // "%1" is the column
    QString lengthOf; // characters
    QString bytesType;
    QString timestampType;
};

QString braced(const QString &value)
{
    // Braces let an ODBC connection string carry a value with special characters such as a
    // semicolon. A closing brace inside is doubled so it does not end the value: a}b becomes
    // {a}}b}.
    return u'{' + QString(value).replace(u"}"_qs, u"}}"_qs) + u'}';
}

const std::vector<Driver> &drivers()
{
    static const std::vector<Driver> list = {
        {"MariaDB",
         [] {
             // The checks go from the driver to the server's binaries to its start, so the message
             // names the first obstacle.
             if (!QFile::exists(mariaOdbcLibrary))
                 return QStringLiteral("MariaDB's ODBC driver (odbc-mariadb) is not installed");
             if (!MariaDBServer::Available())
                 return QStringLiteral("MariaDB server binaries are missing");
             return SharedMariaDB::Server ? QString() : SharedMariaDB::StartError;
         },
         [] {
             return QStringLiteral(
                        "DRIVER=%1;Server=127.0.0.1;Port=%2;Database=kelodbc;UID=kel;PWD=kel-secret")
                 .arg(mariaOdbcLibrary)
                 .arg(SharedMariaDB::Server->Port);
         },
         QStringLiteral("HEX(%1)"), QStringLiteral("CHAR_LENGTH(%1)"), QStringLiteral("LONGBLOB"),
         QStringLiteral("DATETIME(3)")},
        {"PostgreSQL", [] { return servers->postgres ? QString() : servers->postgresProblem; },
         [] {
             return servers->postgres->ConnectString(QStringLiteral(";UID=kel;PWD=") +
                                                     braced(serverPassword));
         },
         QStringLiteral("encode(convert_to(%1, 'UTF8'), 'hex')"), QStringLiteral("length(%1)"),
         QStringLiteral("BYTEA"), QStringLiteral("TIMESTAMP(3)")},
        {"SQLite",
         [] {
             return QFile::exists(sqliteOdbcLibrary)
                        ? QString()
                        : QStringLiteral("the SQLite3 ODBC driver (libsqliteodbc) is not installed");
         },
         [] {
             // Each call gives a new file name, bind1.sqlite, then bind2.sqlite, so each SQLite
             // test starts with an empty database.
             static int files = 0;
             return QStringLiteral("DRIVER=%1;Database=%2")
                 .arg(sqliteOdbcLibrary, servers->dir.filePath(QStringLiteral("bind%1.sqlite").arg(++files)));
         },
         QStringLiteral("hex(CAST(%1 AS BLOB))"), QStringLiteral("length(%1)"), QStringLiteral("BLOB"),
         QStringLiteral("TIMESTAMP")},
    };
    return list;
}

// Runs each test once per driver; the parameter is an index into drivers().
class OdbcBind : public ::testing::TestWithParam<size_t>
{
protected:
    void SetUp() override
    {
        const QString problem = driver().problem();
        if (!problem.isEmpty()) {
            // On a CI machine a driver that cannot run is a failure, so a broken setup does not
            // pass unnoticed as a skip. Either way the test body does not run.
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << problem.toStdString();
            GTEST_SKIP() << problem.toStdString();
        }
        conn = std::make_unique<SqlConnection>(QStringLiteral("QODBC"));
        conn->SetDatabaseName(driver().connectString());
        conn->Open();
        // The MariaDB and PostgreSQL databases last for the whole run, so the table of an earlier
        // test may still be there.
        conn->Execute(QStringLiteral("DROP TABLE IF EXISTS t"));
    }
    const Driver &driver() const { return drivers()[GetParam()]; }
    // The first row of a statement, each column as text.
    QStringList row(const QString &sql, const QList<QVariant> &params = {})
    {
        QSqlQuery q(conn->Database());
        conn->Exec(q, sql, params, true);
        QStringList values;
        // Gives an empty list if there is no row. Nulls are written as "<null>", which keeps them
        // apart from empty texts.
        if (q.next())
            for (int i = 0; i < q.record().count(); ++i)
                values << (q.isNull(i) ? QStringLiteral("<null>") : q.value(i).toString());
        return values;
    }
    // The bytes the engine holds for the row's note (hexadecimal, upper case) and its length in
    // characters.
    QStringList stored(int id)
    {
        // The column name goes into the engine's expressions first, and those then go into the
        // statement. For MariaDB this gives SELECT HEX(note), CHAR_LENGTH(note) FROM t WHERE id =
        // ?.
        const QStringList r = row(QStringLiteral("SELECT %1, %2 FROM t WHERE id = ?")
                                      .arg(driver().hexOf.arg(QStringLiteral("note")),
                                           driver().lengthOf.arg(QStringLiteral("note"))),
                                  {id});
        // PostgreSQL's encode writes hexadecimal digits in lower case, so the case is evened out
        // before comparing.
        return r.isEmpty() ? r : QStringList{r[0].toUpper(), r[1]};
    }
    static QStringList expected(const QString &text)
    {
        // For "é" this gives "C3A9" and "1". size() counts UTF-16 units, which equals the number
        // of characters for the texts used here; a character outside the basic plane, such as an
        // emoji, would count as two.
        return {QString::fromLatin1(text.toUtf8().toHex().toUpper()), QString::number(text.size())};
    }
    std::unique_ptr<SqlConnection> conn;
};

TEST_P(OdbcBind, ATextIsStoredWithItsOwnBytes_onInsertAndUpdate_andFoundByACondition)
{
    conn->Execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, note VARCHAR(400))"));
    // A short text, Czech diacritics, an empty text, and one past 254 bytes (bound as a long text).
    const QStringList texts = {QStringLiteral("xyz"),
                               QStringLiteral("Příliš žluťoučký kůň úpěl ďábelské ódy"), QString(u""_qs),
                               QString(300, u'a') + QStringLiteral("é")};
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].left(20).toStdString());
        conn->Execute(QStringLiteral("INSERT INTO t (id, note) VALUES (?, ?)"), {i + 1, texts[i]});
        // A terminator stored with the text would show up as extra zeros at the end of the
        // hexadecimal bytes.
        EXPECT_EQ(stored(i + 1), expected(texts[i]));
    }
    // Each row changed to the next row's text, found by its own text.
    for (int i = 0; i < texts.size(); ++i) {
        // The added "upd" makes each new text differ from all the inserted ones. The index wraps
        // around, so the last row gets "xyzupd", and row 2 gets plain "upd" because the text after
        // it is empty.
        const QString next = texts[(i + 1) % texts.size()] + QStringLiteral("upd");
        SCOPED_TRACE(next.left(20).toStdString());
        // The condition compares the stored note with a bound text, so a count of 1 shows that the
        // two match, for the empty and the long text as well.
        EXPECT_EQ(conn->ExecuteCount(QStringLiteral("UPDATE t SET note = ? WHERE id = ? AND note = ?"),
                                     {next, i + 1, texts[i]}),
                  1);
        EXPECT_EQ(stored(i + 1), expected(next));
    }
    // Only the row that took over the empty text holds exactly "upd"; the others have something
    // before it.
    EXPECT_EQ(row(QStringLiteral("SELECT COUNT(*) FROM t WHERE note = ?"), {QStringLiteral("upd")}),
              QStringList{QStringLiteral("1")});
}

TEST_P(OdbcBind, OtherValues_reachTheEngineAsBound_andTypedNullsAsNull)
{
    conn->Execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, b BIGINT, c DOUBLE "
                                 "PRECISION, d DATE, e %1, f %2, g VARCHAR(10))")
                      .arg(driver().timestampType, driver().bytesType));
    const QString insert =
        QStringLiteral("INSERT INTO t (id, a, b, c, d, e, f, g) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // The values are picked to show losses: 2^40 does not fit in 32 bits, the time has
    // milliseconds, and the bytes include a zero, which is why their length is given.
    conn->Execute(insert, {1, 5, qint64(1) << 40, 2.5, QDate(2024, 2, 29),
                           QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 678)), QByteArray("\0\1\xff", 3),
                           QStringLiteral("ok")});
    // Each null but the last carries the type of its column, as a typed null does when bound; the
    // last is a QVariant with no type at all.
    conn->Execute(insert, {2, QVariant(QMetaType::fromType<int>()), QVariant(QMetaType::fromType<qint64>()),
                           QVariant(QMetaType::fromType<double>()), QVariant(QMetaType::fromType<QDate>()),
                           QVariant(QMetaType::fromType<QDateTime>()),
                           QVariant(QMetaType::fromType<QByteArray>()), QVariant()});
    QSqlQuery q(conn->Database());
    conn->Exec(q, QStringLiteral("SELECT a, b, c, d, e, f, g FROM t WHERE id = 1"), {}, true);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 5);
    EXPECT_EQ(q.value(1).toLongLong(), qint64(1) << 40);
    EXPECT_DOUBLE_EQ(q.value(2).toDouble(), 2.5);
    // Only the start is compared, so a driver that returns the date with a time after it passes
    // too.
    EXPECT_TRUE(q.value(3).toString().startsWith(QStringLiteral("2024-02-29")))
        << q.value(3).toString().toStdString();
    EXPECT_EQ(q.value(4).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15, 678)))
        << q.value(4).toString().toStdString();
    EXPECT_EQ(q.value(5).toByteArray(), QByteArray("\0\1\xff", 3));
    EXPECT_EQ(q.value(6).toString(), QStringLiteral("ok"));
    // Ends the open result before the next statement runs on the same connection.
    q.finish();
    EXPECT_EQ(row(QStringLiteral("SELECT a, b, c, d, e, f, g FROM t WHERE id = 2")),
              QStringList(7, u"<null>"_qs));
}

// The range gives 0, 1 and 2, and must stay in step with the number of entries in drivers(), since
// the index is not checked there.
INSTANTIATE_TEST_SUITE_P(Drivers, OdbcBind, ::testing::Range<size_t>(0, 3),
                         [](const ::testing::TestParamInfo<size_t> &info) {
                             // Used as part of the test name, where GoogleTest accepts only
                             // letters, digits and underscores, so a driver's name must keep to
                             // these.
                             return std::string(drivers()[info.param].name);
                         });

} // namespace
