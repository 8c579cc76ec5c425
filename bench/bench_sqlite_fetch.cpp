// Fetch speed and memory of the SQLite model: every row of a 1,000,000-row table through
// OpenDbModel("NATIVE-SQLITE") and a TMavSelector into TMavRows, in one loop and paced, against
// the sqlite3 shell reading the same file. Each fetch runs in a child process of its own so that
// its peak memory is its own.
//
//   bench_sqlite_fetch [rows]            builds the table, runs both fetches and the shell
//   bench_sqlite_fetch --fetch MODE FILE  one fetch (loop or paced); prints seconds, peak RSS
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <malloc.h>
#include <vector>

#include "benchproc.h"
#include "benchtable.h"
#include "kelsql.h"
#include "udbtools.h"

namespace
{

constexpr int columns = 5;

QString text(int n, int seed)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    QString s(n, Qt::Uninitialized);
    unsigned x = unsigned(seed) * 2654435761u + 1;
    for (int i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = QLatin1Char(letters[(x >> 16) % (sizeof letters - 1)]);
    }
    return s;
}

void buildTable(const QString &file, int rows)
{
    SqlConnection c(QStringLiteral("QSQLITE"));
    c.SetDatabaseName(file);
    c.Open();
    c.Execute(QStringLiteral("CREATE TABLE t (id INTEGER, name VARCHAR(30), price NUMERIC(10, 2), born DATE, "
                             "note VARCHAR(100))"));
    c.BeginTransaction();
    QSqlQuery q(c.Database());
    q.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?)"));
    const QDate base(1950, 1, 1);
    for (int i = 0; i < rows; ++i) {
        q.bindValue(0, i + 1);
        q.bindValue(1, text(30, i));
        q.bindValue(2, (i % 100000) / 100.0 + 0.25);
        q.bindValue(3, base.addDays(i % 25000).toString(Qt::ISODate));
        q.bindValue(4, text(100, i + 7));
        q.exec();
    }
    c.Commit();
}

// One fetch of every row; prints rows, seconds, peak RSS and the RSS before it (KiB).
void fetchOnce(const QString &mode, const QString &file)
{
    const qint64 rssBefore = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    auto model = OpenDbModel(QStringLiteral("NATIVE-SQLITE"), file, QString(), QString());
    TMavSelector s(model.get());
    SelectBenchTable(s);
    bool done = false;
    s.OnLastRow = [&](TMavSelector *) { done = true; };
    s.Threaded = mode == u"paced";
    s.Execute();
    if (s.Threaded) {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (done)
                loop.quit();
        });
        check.start(1);
        loop.exec();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%d %.6f %lld %lld\n", s.Rows->Count(), seconds, statusKb("VmHWM:"), rssBefore);
    std::fflush(stdout);
}

// The first fetch pays for the memory the process touches for the first time; the second reuses
// that memory (kept in the heap) and shows the cost of the fetch itself.
int fetch(const QString &mode, const QString &file)
{
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    fetchOnce(mode, file);
    fetchOnce(mode, file);
    return 0;
}

struct Result {
    int rows = 0;
    double seconds = 0, warmSeconds = 0;
    qint64 peakKb = 0, beforeKb = 0;
};

Result runChild(const QString &mode, const QString &file)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fetch"), mode, file});
    p.waitForFinished(-1);
    Result r;
    qint64 ignored;
    int rows;
    QTextStream in(p.readAllStandardOutput());
    in >> r.rows >> r.seconds >> r.peakKb >> r.beforeKb >> rows >> r.warmSeconds >> ignored >> ignored;
    return r;
}

// Seconds to write to fresh memory of that size for the first time (page faults of this machine).
double firstTouchSeconds(qint64 bytes)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<char> block(size_t(bytes), 1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    return block[size_t(bytes) / 2] == 1 ? seconds : 0;
}

double shellSeconds(const QString &file)
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        return 0;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(sqlite3, {QStringLiteral("-batch"), file, QStringLiteral("SELECT * FROM t")});
    p.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == u"--fetch")
        return fetch(args[2], args[3]);
    const int rows = args.size() > 1 ? args[1].toInt() : 1000000;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.sqlite"));
    QElapsedTimer build;
    build.start();
    buildTable(file, rows);
    std::printf("table: %d rows (int, text(30), float, date, text(100)) built in %.2f s\n", rows,
                build.nsecsElapsed() / 1e9);
    shellSeconds(file); // warms the page cache for every reader alike
    const double shell = shellSeconds(file);
    std::printf("sqlite3 shell:     %.3f s  %12.0f rows/s\n", shell, rows / shell);
    double worstRatio = 0, worstBytes = 0;
    for (const QString &mode : {QStringLiteral("loop"), QStringLiteral("paced")}) {
        const Result r = runChild(mode, file);
        const double cells = double(r.rows) * columns;
        worstRatio = std::max(worstRatio, shell > 0 ? r.seconds / shell : 0.0);
        worstBytes = std::max(worstBytes, r.peakKb * 1024.0 / cells);
        std::printf("%-6s fetch:      %.3f s  %12.0f rows/s  %.2fx shell  rows kept %d\n", qPrintable(mode),
                    r.seconds, r.rows / r.seconds, shell > 0 ? r.seconds / shell : 0.0, r.rows);
        std::printf(
            "%-6s warm fetch: %.3f s  %12.0f rows/s  %.2fx shell  (same process again, memory reused)\n",
            qPrintable(mode), r.warmSeconds, r.rows / r.warmSeconds, shell > 0 ? r.warmSeconds / shell : 0.0);
        std::printf(
            "       memory:     peak RSS %.1f MB, %.1f bytes per cell (%.1f over the RSS before the fetch)\n",
            r.peakKb / 1024.0, r.peakKb * 1024.0 / cells, (r.peakKb - r.beforeKb) * 1024.0 / cells);
        if (mode == u"loop")
            std::printf("       this machine needs %.3f s to touch that much fresh memory once\n",
                        firstTouchSeconds((r.peakKb - r.beforeKb) * 1024));
    }
    std::printf(
        "targets: first fetch within 3x of the shell (%.2fx: %s), at most 80 bytes per cell (%.1f: %s)\n",
        worstRatio, worstRatio <= 3 ? "met" : "MISSED", worstBytes, worstBytes <= 80 ? "met" : "MISSED");
    return 0;
}
