// An XML file of 200,000 elements (50,000 rows of four, with attributes; about 6.9 MB, made by
// makeFile below) added to the XML project: the time until the file's element list page shows
// (offscreen) and the growth of resident memory, against the document read alone
// (THvXML::LoadFromFile). Also the time until the page of the top element's 50,000 rows shows.
//
//   bench_xmlfile [rows] [runs]     defaults: 50000 rows, 3 runs; medians
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

#include "benchplugins.h"
#include "codes.h"
#include "hvxml.h"
#include "kelaxml.h"
#include "kelcreatexml.h"
#include "keldxml.h"
#include "kelfview.h"
#include "keluaction.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "kelutbllist.h"
#include "rtl.h"

namespace
{

// The generator: a "rows" element holding aRows rows; each row has two attributes and three
// children (name, price with an attribute, note).
void makeFile(const QString &aPath, int aRows)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n";
    for (int i = 1; i <= aRows; ++i)
        out += QStringLiteral("  <row id=\"%1\" state=\"%2\">\n"
                              "    <name>Firm %1 &amp; co</name>\n"
                              "    <price currency=\"CZK\">%3.%4</price>\n"
                              "    <note>ring twice</note>\n"
                              "  </row>\n")
                   .arg(i)
                   .arg(i % 3 ? QStringLiteral("open") : QStringLiteral("closed"))
                   .arg(i % 997)
                   .arg(i % 100, 2, 10, QLatin1Char('0'))
                   .toUtf8();
    out += "</rows>\n";
    QFile f(aPath);
    f.open(QIODevice::WriteOnly);
    f.write(out);
}

double residentMB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> words = f.readAll().split(' ');
    return words.size() > 1 ? words[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Figures {
    double seconds = 0;
    double memory = 0;
};

Figures loadAlone(const QString &aFile)
{
    malloc_trim(0);
    const double before = residentMB();
    QElapsedTimer timer;
    timer.start();
    auto doc = std::make_unique<THvXML>();
    doc->LoadFromFile(aFile);
    Figures f{timer.nsecsElapsed() / 1e9, residentMB() - before};
    doc.reset();
    malloc_trim(0);
    return f;
}

// Shows aObject's first page offscreen, as the project window does, and processes the events
// until it has painted.
std::unique_ptr<TKelFViewer> showPage(TKelObject *aObject)
{
    for (int l = 0; l < LibraryList->Count(); ++l) {
        TKelLibrary *lib = LibraryList->GetLibrary(l);
        for (int v = 0; v < lib->ViewCount(); ++v)
            if (lib->GetView(v)->CanCreateTo(aObject)) {
                std::unique_ptr<TKelFViewer> page(lib->GetView(v)->CreateView(nullptr, aObject));
                page->resize(800, 600);
                page->show();
                QApplication::processEvents();
                return page;
            }
    }
    return nullptr;
}

// Adds the file through the list's add command and shows its element list page; then the page of
// the top element's rows. aRowsPage gets that second time.
Figures addAndShow(TKelTblListObject *aRoot, const QString &aFile, double &aRowsPage)
{
    malloc_trim(0);
    const double before = residentMB();
    QElapsedTimer timer;
    timer.start();
    SetFileDialogHook([&](const TFileDialogRequest &) { return aFile; });
    TKelActionStock stock;
    stock.Data = aRoot;
    stock.CreateActions();
    stock.FillItems(aRoot);
    for (int i = 0; i < stock.Count(); ++i)
        if (auto *list = dynamic_cast<TKelAXMLList *>(stock.GetAction(i)))
            list->actAdd(nullptr);
    TKelItemObject *item = aRoot->GetItem(aRoot->Count() - 1);
    auto page = showPage(item->GetChild());
    Figures f{timer.nsecsElapsed() / 1e9, residentMB() - before};
    QElapsedTimer rows;
    rows.start();
    auto rowsPage = showPage(item->GetChild()->GetItem(0)->GetChild());
    aRowsPage = rows.nsecsElapsed() / 1e9;
    rowsPage.reset();
    page.reset();
    stock.Clear();
    item->Remove();
    aRoot->ClearDeleted();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 ? args[1].toInt() : 50000;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 3;

    QTemporaryDir dir;
    BenchPlugins env;
    if (!env.Load(dir, {"kelXML.so", "kelFrmXML.so"}))
        return 1;
    TKelTblListObject *root = KelXMLLibrary()->Root();

    const QString file = dir.filePath(QStringLiteral("bench.xml"));
    makeFile(file, rows);
    std::printf("file: %d rows, %d elements, %.1f MB\n", rows, rows * 4,
                QFile(file).size() / (1024.0 * 1024.0));

    std::vector<double> aloneT, aloneM, addT, addM, rowsT;
    loadAlone(file); // warm-up
    for (int r = 0; r < runs; ++r) {
        const Figures a = loadAlone(file);
        aloneT.push_back(a.seconds);
        aloneM.push_back(a.memory);
        double rowsPage = 0;
        const Figures b = addAndShow(root, file, rowsPage);
        addT.push_back(b.seconds);
        addM.push_back(b.memory);
        rowsT.push_back(rowsPage);
    }
    const double t0 = median(aloneT), m0 = median(aloneM), t1 = median(addT), m1 = median(addM);
    std::printf("THvXML::LoadFromFile alone:      %7.0f ms  +%5.0f MB\n", t0 * 1000, m0);
    std::printf("added, element list page shown:  %7.0f ms  +%5.0f MB   (%.1fx time, %.1fx memory; "
                "targets 10x, 8x)\n",
                t1 * 1000, m1, t1 / t0, m0 > 0 ? m1 / m0 : 0.0);
    std::printf("page of the top element's %d rows shown: %.0f ms\n", rows, median(rowsT) * 1000);
    std::printf("targets: time within 10x %s, memory within 8x %s\n", t1 <= 10 * t0 ? "met" : "MISSED",
                m0 > 0 && m1 <= 8 * m0 ? "met" : "MISSED");
    return 0;
}
