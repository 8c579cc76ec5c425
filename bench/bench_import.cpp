// Text import speed: a generated file of delimited rows (integer, text, Czech text, decimal,
// date; ";", CR LF, a header) imported by the import wizard's model into the data list of an
// empty SQLite table with a primary key, with the script the wizard generates, then Apply; against
// the sqlite3 shell's ".import" of the same file into the same table.
//
//   bench_import [rows]    (100,000 by default)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "benchplugins.h"
#include "benchproc.h"
#include "kelcreatelite.h"
#include "kelddata.h"
#include "kellitetypes.h"
#include "kelsql.h"
#include "keluprocesor.h"
#include "kelutbllist.h"
#include "kelwizuimport.h"
#include "rtlconvert.h"
#include "rtlheap.h"

namespace
{

const char *const tableSql =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, city TEXT, price NUMERIC(10, 2), born DATE)";

QByteArray generate(int aRows)
{
    static const char *const cities[] = {"Plzeň",          "České Budějovice", "Ústí nad Labem",
                                         "Hradec Králové", "Žďár nad Sázavou", "Třeboň",
                                         "Brno",           "Olomouc"};
    QByteArray text = "id;name;city;price;born\r\n";
    text.reserve(aRows * 64);
    // numbers and dates as the program reads them (its decimal separator and short date format)
    const QByteArray comma = QString(FormatSettings().DecimalSeparator).toUtf8();
    const QString dateFormat = FormatSettings().ShortDateFormat;
    const QDate base(1950, 1, 1);
    for (int i = 1; i <= aRows; ++i) {
        text += QByteArray::number(i) + ";name " + QByteArray::number(i * 7919 % 100003) + ";" +
                cities[i % 8] + ";" +
                QByteArray::number((i % 100000) / 100.0 + 0.25, 'f', 2).replace('.', comma) + ";" +
                base.addDays(i % 25000).toString(dateFormat).toUtf8() + "\r\n";
    }
    return text;
}

void createTable(const QString &aFile)
{
    SqlConnection c(QStringLiteral("QSQLITE"));
    c.SetDatabaseName(aFile);
    c.Open();
    c.Execute(QString::fromLatin1(tableSql));
}

int countRows(const QString &aFile)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {aFile, QStringLiteral("SELECT COUNT(*) FROM t")});
    p.waitForFinished(-1);
    return p.readAllStandardOutput().trimmed().toInt();
}

} // namespace

int main(int argc, char **argv)
{
    RtlHugePageHeap(argv); // as the program does
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 ? std::max(1, args[1].toInt()) : 100000;

    QTemporaryDir dir;
    BenchPlugins env;
    if (!env.Load(dir, {"kelLite.so", "kelProf.so", "kelFrmProf.so"}))
        return 1;
    const QString csv = dir.filePath(QStringLiteral("rows.csv"));
    {
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        f.write(generate(rows));
    }
    std::printf("file: %d rows (integer, text, Czech text, decimal, date; \";\", CR LF, header)\n", rows);

    // the reference: the sqlite3 shell's import of the same file
    const QString reference = dir.filePath(QStringLiteral("reference.sqlite"));
    createTable(reference);
    QElapsedTimer timer;
    timer.start();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
                {reference, QStringLiteral(".mode csv"), QStringLiteral(".separator ;"),
                 QStringLiteral(".import --skip 1 %1 t").arg(csv)});
    shell.waitForFinished(-1);
    const double shellSeconds = timer.nsecsElapsed() / 1e9;
    std::printf("sqlite3 .import: %.3f s, %d rows\n", shellSeconds, countRows(reference));

    const QString file = dir.filePath(QStringLiteral("bench.sqlite"));
    createTable(file);
    TKelItemObject *connection = BenchSqliteConnection(file);
    TKelListObject *tables = connection->GetChild()->FindType(KelLiteType::ConnectDirTableItem)->GetChild();
    TKelItemObject *table = tables->Find(QStringLiteral("name"), QStringLiteral("t"));
    if (!table) {
        std::fprintf(stderr, "the table list does not hold t\n");
        return 1;
    }

    timer.restart();
    // the data list of the empty table, as the view-data command opens it
    TKelListObject list(table);
    list.TypeObject = KelLiteType::DataList;
    auto *data = dynamic_cast<TKelDDataList *>(list.GetCBN(QStringLiteral("DataList")));
    data->SetTableName(QStringLiteral("t"));
    data->FillSQLForAllFields();
    data->OpenRS();
    // the wizard's pages as the user leaves them: the file's text, ";", the first row the header
    TKelImportWizard wizard(&list);
    wizard.CreatePages();
    QFile in(csv);
    in.open(QIODevice::ReadOnly);
    wizard.SetPageValue(QStringLiteral("Source"), QStringLiteral("text"), QString::fromUtf8(in.readAll()));
    wizard.SetPageValue(QStringLiteral("Separators"), QStringLiteral("separator"), QStringLiteral(";"));
    wizard.SetPageValue(QStringLiteral("Format"), QStringLiteral("firsthead"), QStringLiteral("0"));
    wizard.GoToBegin();
    wizard.Columns->Clear();
    wizard.Cols();
    wizard.CreateAssign();
    wizard.AssignGeneratedScript();
    const double prepareSeconds = timer.nsecsElapsed() / 1e9;

    const qint64 rssBefore = statusKb("VmRSS:");
    timer.restart();
    wizard.Execute();
    const double runSeconds = timer.nsecsElapsed() / 1e9;
    const int listed = list.Count();
    const qint64 rssAfterRun = statusKb("VmRSS:");

    timer.restart();
    data->Apply();
    const double applySeconds = timer.nsecsElapsed() / 1e9;
    const qint64 rssAfterApply = statusKb("VmRSS:");
    const int stored = countRows(file);
    const double total = prepareSeconds + runSeconds + applySeconds;

    std::printf("wizard: %d rows in the data list, %d in the table\n", listed, stored);
    std::printf("open and prepare: %.3f s\n", prepareSeconds);
    std::printf("wizard run: %.3f s (script and row %.1f us per row)\n", runSeconds, runSeconds * 1e6 / rows);
    std::printf("Apply: %.3f s (%.1f us per row)\n", applySeconds, applySeconds * 1e6 / rows);
    std::printf("total: %.3f s, %.1fx the sqlite3 shell (target: within 15x)\n", total, total / shellSeconds);
    std::printf("peak RSS: %lld MiB; the rows in the list: %.0f bytes each after the run, %.0f after Apply\n",
                statusKb("VmHWM:") / 1024, (rssAfterRun - rssBefore) * 1024.0 / rows,
                (rssAfterApply - rssBefore) * 1024.0 / rows);
    std::printf("load average: %s\n", qPrintable(loadAverage()));
    std::printf("target: total within 15x the sqlite3 shell (%.1fx: %s)\n", total / shellSeconds,
                total <= 15 * shellSeconds ? "met" : "MISSED");
    return stored == rows ? 0 : 2;
}
