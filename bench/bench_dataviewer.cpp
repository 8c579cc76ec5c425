// The data viewer on a 1,000,000-row SQLite table (offscreen): the time until the first rows are
// shown, the longest stall of the event loop while the rows arrive (a repeating 2 ms timer that
// records how late it comes), the total fetch time, and its ratio to the bare fetch of the same
// table through the SQLite model and a selector alone (one loop into TMavRows), in this program.
// The same figures for "Result" of "SELECT * FROM t" shown in the result pages of the SQL editor.
//
//   bench_dataviewer [rows] [runs]     defaults: 1000000 rows, 3 runs after a warm-up round; medians
#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

#include "benchplugins.h"
#include "benchtable.h"
#include "kelatable.h"
#include "kelcreatelite.h"
#include "kelddata.h"
#include "keldsql.h"
#include "keldtable.h"
#include "kelfwisql.h"
#include "kelfwldata.h"
#include "kellitetypes.h"
#include "kelsql.h"
#include "keluaction.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "kelutbllist.h"
#include "rtl.h"
#include "udbtools.h"

namespace
{

// id, a 30-character text, a number, a date and a 100-character text per row.
void buildTable(const QString &aFile, int aRows)
{
    SqlConnection c(QStringLiteral("QSQLITE"));
    c.SetDatabaseName(aFile);
    c.Open();
    c.Execute(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(30), price NUMERIC(10, 2), "
                       "born DATE, note VARCHAR(100))"));
    c.Execute(QStringLiteral(
                  "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                  "INSERT INTO t SELECT x, substr(hex(randomblob(15)), 1, 30), (x %% 100000) / 100.0 + 0.25, "
                  "date('1950-01-01', '+' || (x %% 25000) || ' days'), hex(randomblob(50)) FROM n")
                  .arg(aRows)
                  .replace(QStringLiteral("%%"), QStringLiteral("%")));
}

double bareFetch(const QString &aFile, int &aRows)
{
    QElapsedTimer timer;
    timer.start();
    auto model = OpenDbModel(QStringLiteral("NATIVE-SQLITE"), aFile, QString(), QString());
    TMavSelector s(model.get());
    SelectBenchTable(s, kft_table);
    s.Execute();
    aRows = s.Rows->Count();
    return timer.nsecsElapsed() / 1e9;
}

// The same data list paced to its last row with no page showing it: what the data list's rows
// cost apart from the page.
double dataListFetch(TKelItemObject *aTable)
{
    QElapsedTimer timer;
    timer.start();
    TKelListObject list(aTable);
    list.TypeObject = KelLiteType::DataList;
    auto *data = dynamic_cast<TKelDDataList *>(list.GetCBN(QStringLiteral("DataList")));
    bool done = false;
    data->OnLastRow = [&](void *) { done = true; };
    data->SetTableName(QStringLiteral("t"));
    data->Threaded = true;
    data->FillSQLForAllFields();
    data->OpenRS();
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    data->OnLastRow = nullptr;
    return timer.nsecsElapsed() / 1e9;
}

struct ViewerRun {
    double firstRows = -1, longestStall = 0, total = 0;
    int rows = 0;
};

// The view-data command on the table, shown by the data viewer as a page of an open (offscreen)
// project window.
ViewerRun viewerFetch(QWidget *aWindow, TKelItemObject *aTable, TKelListObject *aTables)
{
    ViewerRun run;
    std::unique_ptr<TKelFViewer> page;
    aTables->SetActiveObject(aTable);
    TKelActionStock stock;
    stock.Data = aTables;
    stock.FillItems(aTables);
    stock.CreateActions();
    TKelATableList *actions = nullptr;
    for (int i = 0; i < stock.Count() && !actions; ++i)
        actions = dynamic_cast<TKelATableList *>(stock.GetAction(i));
    QElapsedTimer clock;
    TFrmDataList *viewer = nullptr;
    auto show = [&](TKelObject *aObject) {
        TKelVDataList factory;
        viewer = dynamic_cast<TFrmDataList *>(factory.CreateView(aWindow, aObject));
        aWindow->layout()->addWidget(viewer);
        viewer->show();
        page.reset(viewer);
    };
    aTable->OnChangeObject = show;
    // The event loop's lateness: a 2 ms timer that should come every 2 ms.
    QTimer probe;
    probe.setInterval(2);
    qint64 last = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        run.longestStall = std::max(run.longestStall, (now - last) / 1e6 - 2);
        last = now;
        if (run.firstRows < 0 && viewer && viewer->grd->RowLimit() > 1) {
            viewer->grd->viewport()->repaint();
            run.firstRows = clock.nsecsElapsed() / 1e6;
        }
    });
    clock.start();
    actions->actViewData(nullptr);
    last = clock.nsecsElapsed();
    probe.start();
    while (!viewer || viewer->Loading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    run.total = clock.nsecsElapsed() / 1e9;
    probe.stop();
    run.rows = viewer->ListData()->Count();
    aTable->OnChangeObject = nullptr;
    page.reset();
    return run;
}

// "Result" of "SELECT * FROM t" on a stored statement: the rows shown by the data page among the
// result pages below the SQL editor, itself a page of an open (offscreen) project window.
ViewerRun sqlResultFetch(QWidget *aWindow, TKelItemObject *aConnection)
{
    ViewerRun run;
    auto *statements =
        dynamic_cast<TKelListObject *>(aConnection->GetObjectByType(KelLiteType::SQLList, owDown));
    TKelItemObject *statement = statements->AddItemType(KelLiteType::SQL);
    statement->BeginEdit();
    statement->GetFBN(QStringLiteral("name"))->SetString(QStringLiteral("all of t"));
    statement->ApplyEdit();
    auto *sql = dynamic_cast<TKelDSQL *>(statement->GetCBN(QStringLiteral("SQL")));
    sql->ActSQL()->SetString(QStringLiteral("SELECT * FROM t"));
    sql->AddTmp();
    TKelVSqlItem factory;
    std::unique_ptr<TFrmSqlItem> editor(dynamic_cast<TFrmSqlItem *>(factory.CreateView(aWindow, statement)));
    aWindow->layout()->addWidget(editor.get());
    editor->show();
    QCoreApplication::processEvents();
    TFrmDataList *viewer = nullptr;
    const auto findViewer = [&] {
        if (!viewer) {
            const auto pages = editor->PCSQL->findChildren<TFrmDataList *>();
            viewer = pages.isEmpty() ? nullptr : pages.first();
        }
        return viewer;
    };
    QElapsedTimer clock;
    QTimer probe;
    probe.setInterval(2);
    qint64 last = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        run.longestStall = std::max(run.longestStall, (now - last) / 1e6 - 2);
        last = now;
        if (run.firstRows < 0 && findViewer() && viewer->grd->RowLimit() > 1) {
            viewer->grd->viewport()->repaint();
            run.firstRows = clock.nsecsElapsed() / 1e6;
        }
    });
    clock.start();
    last = clock.nsecsElapsed();
    probe.start();
    editor->actOpenRS->trigger();
    while (!findViewer() || viewer->Loading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    run.total = clock.nsecsElapsed() / 1e9;
    probe.stop();
    run.rows = viewer->ListData()->Count();
    aWindow->layout()->removeWidget(editor.get());
    editor->MyCloseForm();
    editor.reset();
    return run;
}

double median(std::vector<double> aValues)
{
    std::sort(aValues.begin(), aValues.end());
    return aValues[aValues.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // As the SQLite fetch benchmark: freed memory stays with the process, so every fetch after
    // the first reuses it and both fetches are measured without the first touch of fresh pages.
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 ? args[1].toInt() : 1000000;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 3;

    QTemporaryDir dir;
    BenchPlugins env;
    if (!env.Load(dir, {"kelLite.so", "kelFrmLite.so"}))
        return 1;

    const QString file = dir.filePath(QStringLiteral("bench.sqlite"));
    QElapsedTimer build;
    build.start();
    buildTable(file, rows);
    std::printf("table: %d rows (int, text(30), number, date, text(100)) built in %.2f s\n", rows,
                build.nsecsElapsed() / 1e9);

    TKelItemObject *connection = BenchSqliteConnection(file);
    TKelListObject *tables = connection->GetChild()->FindType(KelLiteType::ConnectDirTableItem)->GetChild();
    TKelItemObject *table = tables->Find(QStringLiteral("name"), QStringLiteral("t"));
    if (!table) {
        std::fprintf(stderr, "the table list does not hold t\n");
        return 1;
    }

    QWidget window; // stands for the project window whose page shows the data
    window.setLayout(new QVBoxLayout);
    window.resize(1000, 700);
    window.show();
    QCoreApplication::processEvents();

    std::vector<double> bare, alone, first, stall, total;
    int bareRows = 0;
    int viewerRows = 0;
    // Round 0 is the first in a fresh process (fonts, styles and memory touched for the first
    // time); it is shown but left out of the medians, which stand for a workbench already running.
    for (int i = 0; i <= runs; ++i) {
        const double bareSeconds = bareFetch(file, bareRows);
        const double listSeconds = dataListFetch(table);
        const ViewerRun run = viewerFetch(&window, table, tables);
        if (i == 0) {
            std::printf(
                "warm-up round: bare %.3f s, viewer: first rows %.1f ms, longest stall %.1f ms, total %.3f s "
                "(%.2fx)\n",
                bareSeconds, run.firstRows, run.longestStall, run.total, run.total / bareSeconds);
            std::fflush(stdout);
            continue;
        }
        bare.push_back(bareSeconds);
        alone.push_back(listSeconds);
        first.push_back(run.firstRows);
        stall.push_back(run.longestStall);
        total.push_back(run.total);
        viewerRows = run.rows;
        std::printf(
            "run %d: bare %.3f s, viewer: first rows %.1f ms, longest stall %.1f ms, total %.3f s (%.2fx)\n",
            i, bare.back(), run.firstRows, run.longestStall, run.total, run.total / bare.back());
        std::fflush(stdout);
    }
    const double bareMedian = median(bare);
    std::printf("bare model fetch:     %.3f s  (%d rows)\n", bareMedian, bareRows);
    std::printf(
        "data list alone:      %.3f s  (%.2fx the bare fetch; paced, one row object per record, no page)\n",
        median(alone), median(alone) / bareMedian);
    std::printf("data viewer (median of %d): first rows shown %.1f ms, longest stall %.1f ms, total %.3f s, "
                "%.2fx the bare fetch  (%d rows)\n",
                runs, median(first), median(stall), median(total), median(total) / bareMedian, viewerRows);
    const auto met = [](bool aMet) { return aMet ? "met" : "MISSED"; };
    const bool viewerFirst = median(first) < 100, viewerStall = median(stall) <= 50,
               viewerTotal = median(total) <= 1.5 * bareMedian;
    std::printf("targets: first rows < 100 ms %s, no stall > 50 ms %s, total <= 1.5x the bare fetch %s\n",
                met(viewerFirst), met(viewerStall), met(viewerTotal));

    // The same rows as the result of a stored statement, in the SQL editor's result pages.
    std::vector<double> sqlBare, sqlFirst, sqlStall, sqlTotal;
    int sqlRows = 0;
    for (int i = 0; i <= runs; ++i) {
        const double bareSeconds = bareFetch(file, bareRows);
        const ViewerRun run = sqlResultFetch(&window, connection);
        std::printf(
            "SQL Result %s: bare %.3f s, first rows %.1f ms, longest stall %.1f ms, total %.3f s (%.2fx)\n",
            i == 0 ? "warm-up round" : qPrintable(QStringLiteral("run %1").arg(i)), bareSeconds,
            run.firstRows, run.longestStall, run.total, run.total / bareSeconds);
        std::fflush(stdout);
        if (i == 0)
            continue;
        sqlBare.push_back(bareSeconds);
        sqlFirst.push_back(run.firstRows);
        sqlStall.push_back(run.longestStall);
        sqlTotal.push_back(run.total);
        sqlRows = run.rows;
    }
    const double sqlBareMedian = median(sqlBare);
    std::printf(
        "\"Result\" of \"SELECT * FROM t\" in the SQL editor (median of %d): first rows shown %.1f ms, "
        "longest stall %.1f ms, total %.3f s, %.2fx the bare fetch (%.3f s)  (%d rows)\n",
        runs, median(sqlFirst), median(sqlStall), median(sqlTotal), median(sqlTotal) / sqlBareMedian,
        sqlBareMedian, sqlRows);
    // The last line: the targets of both, the data viewer's first.
    std::printf(
        "targets: data viewer: first rows < 100 ms %s, no stall > 50 ms %s, total <= 1.5x the bare fetch "
        "%s; SQL Result: first rows < 100 ms %s, no stall > 50 ms %s, total <= 1.5x the bare fetch %s\n",
        met(viewerFirst), met(viewerStall), met(viewerTotal), met(median(sqlFirst) < 100),
        met(median(sqlStall) <= 50), met(median(sqlTotal) <= 1.5 * sqlBareMedian));
    kelError = nullptr;
    return 0;
}
