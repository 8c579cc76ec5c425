// Paced fetch of a 1,000,000-row x 5-column server table (int, text(30), decimal, date, text(100))
// through the program's models, on MariaDB (NATIVE-MYSQL) and PostgreSQL (ADO over psqlODBC)
// started on loopback and on Firebird embedded (NATIVE-INTERBASE), against the command-line
// clients writing the same SELECT to /dev/null.
// Each fetch runs in a child process of its own: first-row time, total, the bytes each kept cell
// takes (the rows kept over rows x 5) and the peak memory above the rows the fetch keeps (what
// the driver and the fetch hold on the way).
//
//   bench_server_fetch [rows]
//   bench_server_fetch --fetch MODEL ALIAS USER PASSWORD   one paced fetch of table t
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <malloc.h>

#include "benchproc.h"
#include "benchtable.h"
#include "firebirdtest.h"
#include "kelsql.h"
#include "mariadbserver.h"
#include "postgresserver.h"
#include "udbmysql.h"
#include "udbtools.h"

namespace
{

// One paced fetch of every row; prints rows, connect, first-row and total seconds, peak RSS, RSS
// before, and the RSS kept once the fetch is done and the heap's free pages are handed back (the
// rows kept), in KiB.
int fetch(const QStringList &a)
{
    // Taken before the model is opened, so memory used by the driver and the connection counts as
    // part of the fetch.
    const qint64 rssBefore = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    // The arguments are the model, alias, user and password, in the order of the --fetch command
    // line.
    auto model = OpenDbModel(a[0], a[1], a[2], a[3]);
    const double connect = timer.nsecsElapsed() / 1e9;
    // Restarted after connecting, so the first-row and total times leave the connection out.
    timer.restart();
    // Declared after the model, so the selector is destroyed before the model it points to.
    TMavSelector s(model.get());
    SelectBenchTable(s);
    bool done = false;
    double first = -1;
    // Set before Execute, so that an end reached during that call is noticed too. The callback
    // only raises a flag; leaving the event loop is left to the timer below.
    s.OnLastRow = [&](TMavSelector *) { done = true; };
    s.Threaded = true;
    s.Execute();
    // Rows may already be present when Execute returns; otherwise the timer finds the first one.
    if (s.Rows->Count() > 0)
        first = timer.nsecsElapsed() / 1e9;
    QEventLoop loop;
    QTimer check;
    // Looks every millisecond for the first row and for the end, so both times are exact to about
    // one timer tick. The event loop keeps running between the looks, which leaves the main thread
    // free to handle events.
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (first < 0 && s.Rows->Count() > 0)
            first = timer.nsecsElapsed() / 1e9;
        if (done)
            loop.quit();
    });
    check.start(1);
    // If the end was reached inside Execute there is nothing to wait for.
    if (!done)
        loop.exec();
    // Read before the heap is trimmed, so that the trimming does not count as fetch time.
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Freed blocks that glibc still holds would otherwise be counted as kept rows. The selector
    // must still be alive here, since its rows are what the next reading measures.
    malloc_trim(0);
    // Seven fields separated by spaces; runChild reads them back in exactly this order, so the two
    // must change together.
    std::printf("%d %.6f %.6f %.6f %lld %lld %lld\n", s.Rows->Count(), connect, first, seconds,
                statusKb("VmHWM:"), rssBefore, statusKb("VmRSS:") - rssBefore);
    std::fflush(stdout);
    return 0;
}

// What one child reported, with times in seconds and sizes in KiB. The zero defaults double as the
// mark of a failed fetch: report lets no target pass while rows is 0.
struct Result {
    int rows = 0;
    double connect = 0, first = 0, seconds = 0;
    qint64 peakKb = 0, beforeKb = 0, keptKb = 0;
};

// Starts this executable again in --fetch mode, so that heap and driver memory of earlier work
// cannot blur the figures. It waits without a limit and then parses the single output line.
Result runChild(const QStringList &args)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--fetch")} + args);
    p.waitForFinished(-1);
    Result r;
    QTextStream in(p.readAllStandardOutput());
    in >> r.rows >> r.connect >> r.first >> r.seconds >> r.peakKb >> r.beforeKb >> r.keptKb;
    // No rows means that the child failed or the table was empty; its error output is shown and
    // the zeros are passed on.
    if (r.rows == 0)
        std::printf("fetch failed: %s\n", p.readAllStandardError().constData());
    return r;
}

// Times a command-line client from start to exit, so its start and login are included. Its output
// goes to the null device, which leaves out the cost of a terminal or pipe. A non-zero exit code
// gives 0, which report treats as no reference time.
double clientSeconds(const QString &program, const QStringList &args, const QProcessEnvironment &env = {})
{
    QProcess p;
    // With no environment given the client inherits the one of this process.
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    p.waitForFinished(-1);
    return p.exitCode() == 0 ? timer.nsecsElapsed() / 1e9 : 0;
}

// Columns of the table every engine reads.
constexpr int kColumns = 5;

// Prints one server's figures; returns whether its four targets are met, naming misses in why.
bool report(const char *name, const Result &r, double client, QStringList &why)
{
    // A ratio of 0 stands for a missing client time and fails its check below, as the check asks
    // for more than 0.
    const double ratio = client > 0 ? r.seconds / client : 0;
    // What was needed beyond the start size and the rows that remain. A peak of 200,000 KiB with
    // 40,000 before and 150,000 kept leaves 10,000 KiB, or 9.8 MB.
    const double heldMb = (r.peakKb - r.beforeKb - r.keptKb) / 1024.0;
    // Bytes kept over rows times five columns. For 1,000,000 rows, 390,625 KiB kept is 400,000,000
    // bytes or 80 per cell, exactly the limit.
    const double perCell = r.rows > 0 ? r.keptKb * 1024.0 / (double(r.rows) * kColumns) : 0;
    std::printf("%-10s client:  %.3f s (load %s)\n", name, client, qPrintable(loadAverage()));
    std::printf("%-10s fetch:   connect %.0f ms, then first row %.0f ms, total %.3f s = %.2fx the client, "
                "%d rows\n",
                name, r.connect * 1000, r.first * 1000, r.seconds, ratio, r.rows);
    std::printf("%-10s memory:  peak RSS %.1f MB, %.1f MB above the RSS before, rows kept %.1f MB, "
                "held on the way %.1f MB, %.1f bytes per cell kept\n",
                name, r.peakKb / 1024.0, (r.peakKb - r.beforeKb) / 1024.0, r.keptKb / 1024.0, heldMb,
                perCell);
    bool met = true;
    // Adds a line to why whether the target is met or missed. The four calls are separate
    // statements, so one miss does not stop the later ones from being listed.
    const auto check = [&](bool ok, const QString &text) {
        why << QStringLiteral("%1 %2: %3")
                   .arg(QString::fromLatin1(name), text, ok ? u"met"_qs : u"MISSED"_qs);
        met = met && ok;
    };
    // The row count is tested because a failed fetch has a first-row time of 0, which would
    // otherwise pass. A negative time means that no row was ever seen.
    check(r.rows > 0 && r.first >= 0 && r.first < 0.2,
          QStringLiteral("first row < 200 ms (%1 ms)").arg(r.first * 1000, 0, 'f', 0));
    check(ratio > 0 && ratio <= 3, QStringLiteral("total <= 3x client (%1x)").arg(ratio, 0, 'f', 2));
    // Here too the row count keeps the zeros of a failed fetch from counting as a good result.
    check(r.rows > 0 && heldMb <= 64, QStringLiteral("<= 64 MB held (%1 MB)").arg(heldMb, 0, 'f', 1));
    check(r.rows > 0 && perCell <= 80, QStringLiteral("<= 80 bytes per cell (%1)").arg(perCell, 0, 'f', 1));
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Links the MariaDB model, which registers itself when loaded.
    volatile auto parseAlias = &ParseMySQLAlias;
    (void)parseAlias;
    // Child mode: the program name, --fetch and four values make six arguments, and mid(2) passes
    // on the last four. It returns before any server is started.
    if (args.size() == 6 && args[1] == u"--fetch")
        return fetch(args.mid(2));
    // An optional first argument sets the row count for all the engines.
    const int rows = args.size() > 1 ? args[1].toInt() : 1000000;
    QStringList verdicts;
    // Five columns, matching kColumns, and the same statement for every command-line client.
    const QString select = QStringLiteral("SELECT id, name, price, born, note FROM t");
    // Text columns from the row number, so that every row differs.
    const QString name30 = QStringLiteral("LEFT(MD5(%1), 30)");
    // An MD5 text has 32 characters, so four of them make 128, cut here to 100. One arg call
    // replaces every %1, so the column name is given once.
    const QString note100 =
        QStringLiteral("LEFT(CONCAT(MD5(%1), MD5(%1 + 1), MD5(%1 + 2), MD5(%1 + 3)), 100)");

    if (MariaDBServer::Available()) {
        MariaDBServer server;
        QElapsedTimer build;
        build.start();
        // The column name of MariaDB's sequence tables; seq_1_to_1000 yields the numbers 1 to 1000
        // without a loop.
        const QString col = QStringLiteral("seq");
        // The table is built only if the server started, and a failure of either step is reported
        // through server.Error. QString::arg does not turn a doubled percent sign into a single
        // one, so the modulo signs are restored by replace once all values are in. Prices run from
        // 0.25 to 1000.24 and dates over 25,000 days.
        if (!server.Start() ||
            !server.Sql(
                QStringLiteral(
                    "CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY 'kel-secret'; GRANT ALL ON *.* TO "
                    "'kel'@'127.0.0.1'; CREATE DATABASE bench; CREATE TABLE bench.t (id INT PRIMARY KEY, "
                    "name VARCHAR(30), price DECIMAL(10,2), born DATE, note VARCHAR(100)); USE bench; "
                    "INSERT INTO t SELECT seq, %1, (seq %% 100000) / 100 + 0.25, "
                    "DATE_ADD('1950-01-01', INTERVAL seq %% 25000 DAY), %2 FROM seq_1_to_%3")
                    .arg(name30.arg(col), note100.arg(col))
                    .arg(rows)
                    .replace(u"%%"_qs, u"%"_qs))) {
            std::printf("MariaDB: %s\n", qPrintable(server.Error));
        } else {
            std::printf("MariaDB table: %d rows built in %.2f s\n", rows, build.nsecsElapsed() / 1e9);
            // The option that skips configuration files must come first. The quick option makes
            // the client print rows as they arrive instead of storing the whole result first.
            const QStringList clientArgs = {QStringLiteral("--no-defaults"),
                                            QStringLiteral("--quick"),
                                            QStringLiteral("-h127.0.0.1"),
                                            QStringLiteral("-P%1").arg(server.Port),
                                            QStringLiteral("-ukel"),
                                            QStringLiteral("-pkel-secret"),
                                            QStringLiteral("bench"),
                                            QStringLiteral("-e"),
                                            select};
            const QString mariadb = MariaDBServer::Tool(QStringLiteral("mariadb"));
            clientSeconds(mariadb, clientArgs); // warms the server's cache for every reader alike
            // Only this second run counts as the reference time.
            const double client = clientSeconds(mariadb, clientArgs);
            const Result r = runChild({QStringLiteral("NATIVE-MYSQL"),
                                       QStringLiteral("127.0.0.1;%1;bench;").arg(server.Port),
                                       QStringLiteral("kel"), QStringLiteral("kel-secret")});
            report("MariaDB", r, client, verdicts);
        }
        // Reached after a failed start or build as well.
        server.Stop();
    } else {
        std::printf("MariaDB: server binaries missing\n");
    }

    {
        PostgresServer server;
        QString why;
        QElapsedTimer build;
        build.start();
        // No separate test for installed binaries here: a failed start gives its reason in why.
        if (!server.Start(why)) {
            std::printf("PostgreSQL: %s\n", qPrintable(why));
        } else {
            try {
                // Lives only inside the try block, so this connection is gone before the clients
                // and the child are timed.
                SqlConnection c(QStringLiteral("QODBC"));
                // The password in braces, its closing braces doubled (it holds ';').
                c.SetDatabaseName(
                    server.ConnectString(QStringLiteral(";UID=kel;PWD={%1}")
                                             .arg(QString(serverPassword).replace(u"}"_qs, u"}}"_qs))));
                c.Open();
                c.Execute(QStringLiteral(
                    "CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(30), price NUMERIC(10,2), "
                    "born DATE, note VARCHAR(100))"));
                // The rows come from generate_series, with the same price and date formulas as the
                // MariaDB table; the doubled percent signs are reduced after arg in the same way.
                c.Execute(
                    QStringLiteral("INSERT INTO t SELECT g, LEFT(MD5(g::text), 30), (g %% 100000) / 100.0 + "
                                   "0.25, DATE '1950-01-01' + (g %% 25000), LEFT(MD5(g::text) || "
                                   "MD5((g + 1)::text) || MD5((g + 2)::text) || MD5((g + 3)::text), 100) "
                                   "FROM generate_series(1, %1) g")
                        .arg(rows)
                        .replace(u"%%"_qs, u"%"_qs));
            } catch (const Exception &e) {
                std::printf("PostgreSQL table: %s\n", qPrintable(e.Message()));
            }
            std::printf("PostgreSQL table: %d rows built in %.2f s\n", rows, build.nsecsElapsed() / 1e9);
            QString psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // psql has no option that takes a password, so it is handed over in the environment of
            // the client process only.
            env.insert(QStringLiteral("PGPASSWORD"), serverPassword);
            const QStringList clientArgs = {QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                            QStringLiteral("-p"), QString::number(server.Port),
                                            QStringLiteral("-U"), QStringLiteral("kel"),
                                            QStringLiteral("-d"), QStringLiteral("postgres"),
                                            QStringLiteral("-c"), select};
            // An untimed run first, so that the server's cache is warm for the timed client and
            // the fetch.
            clientSeconds(psql, clientArgs, env);
            const double client = clientSeconds(psql, clientArgs, env);
            // The connect string carries no login here; user and password travel as arguments of
            // their own.
            const Result r = runChild(
                {QStringLiteral("ADO"), server.ConnectString(), QStringLiteral("kel"), serverPassword});
            report("PostgreSQL", r, client, verdicts);
            server.Stop();
        }
    }
    if (firebirdAvailable()) {
        // Embedded: the database file is opened by one process at a time (the bench, isql-fb,
        // the fetch).
        QTemporaryDir dir;
        QString why;
        QElapsedTimer build;
        build.start();
        // An empty path means failure, with the reason in why; the steps below test for it.
        const QString file = makeFirebirdDatabase(dir.path(), why);
        const QString isqlPath = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
        // Shared by the build and the timed runs, so both open the same file as the same user.
        const QStringList isqlArgs = {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                      file};
        // Declared outside the if because its exit code and error output are read afterwards.
        QProcess isql;
        if (!file.isEmpty()) {
            isql.start(isqlPath, isqlArgs);
            // The script goes in through standard input. SET TERM changes the statement end to ^
            // so that the semicolons inside the block do not cut it short, and the block inserts
            // rows 1 to %1 in a loop.
            isql.write(
                QStringLiteral(
                    "CREATE TABLE t (id INT NOT NULL PRIMARY KEY, name VARCHAR(30), price NUMERIC(10,2), "
                    "born DATE, note VARCHAR(100));\nCOMMIT;\nSET TERM ^ ;\n"
                    "EXECUTE BLOCK AS DECLARE i INT = 1; BEGIN WHILE (i <= %1) DO BEGIN "
                    "INSERT INTO t VALUES (:i, LEFT('name ' || :i || ' ' || (:i * 7919), 30), "
                    "MOD(:i, 100000) / 100.0 + 0.25, DATEADD(MOD(:i, 25000) DAY TO DATE '1950-01-01'), "
                    "RPAD('note ' || :i || ' ', 100, 'abcdefghij')); i = i + 1; END END^\n"
                    "SET TERM ; ^\nCOMMIT;\n")
                    .arg(rows)
                    .toUtf8());
            // Closing the input tells isql that the script is over; without it isql would wait for
            // more and the unlimited wait below would not end.
            isql.closeWriteChannel();
            isql.waitForFinished(-1);
        }
        // The path is tested first: without it isql was never started and its exit code says
        // nothing.
        if (file.isEmpty() || isql.exitCode() != 0) {
            std::printf("Firebird: %s%s\n", qPrintable(why), isql.readAllStandardError().constData());
        } else {
            std::printf("Firebird table: %d rows built in %.2f s\n", rows, build.nsecsElapsed() / 1e9);
            // The timed runs read the statement from a file, and isql needs the closing semicolon
            // to execute it.
            const QString script = dir.filePath(QStringLiteral("select.sql"));
            QFile out(script);
            if (out.open(QIODevice::WriteOnly))
                out.write((select + QStringLiteral(";\n")).toUtf8());
            // Closed before the clients start, so the text is on disk when they read it.
            out.close();
            const QStringList clientArgs = QStringList{QStringLiteral("-i"), script} + isqlArgs;
            // The warming run; each client has exited before the next process opens the database
            // file.
            clientSeconds(isqlPath, clientArgs);
            const double client = clientSeconds(isqlPath, clientArgs);
            const Result r = runChild(
                {QStringLiteral("NATIVE-INTERBASE"), file, QStringLiteral("SYSDBA"), QStringLiteral("x")});
            report("Firebird", r, client, verdicts);
        }
    } else {
        std::printf("Firebird: isql-fb missing\n");
    }
    // Holds four entries for each engine that got as far as its fetch; an engine that was missing
    // or could not be set up adds none. The exit status stays 0 for misses as well.
    std::printf("targets: %s\n", qPrintable(verdicts.join(QStringLiteral("; "))));
    return 0;
}
