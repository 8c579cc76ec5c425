// FTP transfers and listings through the FTP add-in against curl's command line, on the same
// loopback server (pyftpdlib), median of 5 runs each: a 100 MB file down and up through a
// connection's Download2/Upload2 (passive, and the download also active), the Refresh of a
// 10,000-entry listing (fetched and parsed into items), and that listing's page painting all its
// rows (offscreen). Targets: transfers within 1.2x curl; the listing within 1.5x curl's LIST; the
// page within 10x curl's LIST; resident memory grows by less than 20 MB during a transfer.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "ftpclient.h"
#include "ftpserver.h"
#include "kelcreateftp.h"
#include "keldftpdir.h"
#include "kelfwlftpdir.h"
#include "keluerror.h"
#include "keluftpmain.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "kelutbllist.h"
#include "rtl.h"

namespace
{

// Takes its argument by value, so the sort leaves the caller's list alone. The element at size / 2
// is the middle one for an odd count: five runs give index 2, the third smallest. The list must
// not be empty.
double median(std::vector<double> aValues)
{
    std::sort(aValues.begin(), aValues.end());
    return aValues[aValues.size() / 2];
}

// Wall-clock time of one call, so waiting for the server or a child process counts as well as the
// CPU work.
double seconds(const std::function<void()> &aWork)
{
    QElapsedTimer timer;
    timer.start();
    aWork();
    return timer.nsecsElapsed() / 1e9;
}

// The work is run five times in a row, so it has to be repeatable: it may overwrite its own
// output, but must not depend on a first run. The two slowest and two fastest runs have no
// influence on the result.
double medianOf5(const std::function<void()> &aWork)
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i)
        runs.push_back(seconds(aWork));
    return median(runs);
}

// The key has to include the colon. For a line such as "VmRSS:   20480 kB" the key is cut off, the
// rest trimmed and split at the space, which gives 20480. The result is 0 when the file cannot be
// opened or no line starts with the key.
long statusKb(const char *aKey)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(aKey))
            return line.mid(int(qstrlen(aKey))).trimmed().split(' ').first().toLong();
    return 0;
}

// Blocks without a time limit until curl ends. A failed run is reported on stderr but does not
// stop the benchmark, and its time still goes into the median.
void curl(const QStringList &aArgs)
{
    QProcess p;
    // -s turns off the progress meter and -S keeps the error messages, which are what gets printed
    // below on a non-zero exit code.
    p.start(QStringLiteral("curl"), QStringList{QStringLiteral("-s"), QStringLiteral("-S")} + aArgs);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "curl failed: %s\n", p.readAllStandardError().constData());
}

// Each target with "met" or "MISSED", for the last line.
QStringList targets;

// Lower is better, and the ratio has to be strictly below the target: 1.1 s against 1.0 s for curl
// is 1.10 and meets 1.2, while exactly 1.2 is a miss. The verdict is printed at once and also
// collected for the summary at the end of main.
void report(const char *aWhat, double aOurs, double aCurl, double aTarget)
{
    targets.append(QStringLiteral("%1 < %2x curl %3")
                       .arg(QLatin1String(aWhat))
                       .arg(aTarget)
                       .arg(QLatin1String(aOurs / aCurl < aTarget ? "met" : "MISSED")));
    std::printf("%-34s %8.3f s   curl %8.3f s   ratio %5.2f (target < %.1f) %s\n", aWhat, aOurs, aCurl,
                aOurs / aCurl, aTarget, aOurs / aCurl < aTarget ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin when the application object is built, so this has to come
    // first. It lets the page be painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QString app = dir.path() + QStringLiteral("/app/");
    const QString local = dir.path() + QStringLiteral("/local/");
    QDir().mkpath(app);
    QDir().mkpath(local);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Points the configuration directory into the temporary one before GetProperties runs, so the
    // user's own settings directory is not the one in the environment.
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    SetAppDir(app);
    KelParametersHook = [] { return QStringList(); };
    GetProperties();
    TKelErrorObject error;
    // The global points at a local object, so it is cleared again before main returns. The handler
    // only prints, so a reported error does not end the run by itself.
    kelError = &error;
    error.OnError = [](const QString &aText, TSetKelRaiseType) {
        std::fprintf(stderr, "error: %s\n", qPrintable(aText));
    };
    LibraryList->Directory = QStringLiteral(KEL_BIN_DIR "/");
    if (!LibraryList->AddLibrary(QStringLiteral("kelFTP.so"))) {
        std::fprintf(stderr, "kelFTP.so does not load\n");
        return 1;
    }
    LibraryList->InitPackages();
    TKelTblListObject *root = KelFTPLibrary()->Root();

    FtpServer server;
    QString why;
    if (!server.Start(why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    {
        // The inner block closes the file before it is copied below, so buffered data is on disk
        // by then. The size is 100 blocks of 1,048,576 bytes.
        QFile big(server.Path(QStringLiteral("big.bin")));
        big.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, 'k');
        for (int i = 0; i < 100; ++i)
            big.write(block);
        // The numbers are padded to five digits, from "file 00000.txt" to "file 09999.txt", so the
        // names have equal length. Each file holds one byte, since just the listing of this
        // directory is measured.
        for (int i = 0; i < 10000; ++i)
            server.Put(QStringLiteral("many/file %1.txt").arg(i, 5, 10, QLatin1Char('0')), "x");
    }
    // The upload source is a copy of the download file, so both directions move the same number of
    // bytes.
    QFile::copy(server.Path(QStringLiteral("big.bin")), local + QStringLiteral("up.bin"));

    TKelItemObject *item = root->GetChild();
    // The type is set before New, and the connection's fields are filled between BeginEdit and
    // ApplyEdit. The connection is opened only after the values have been applied.
    item->TypeObject = 702;
    item->Inserted = true;
    item->BeginEdit();
    item->New();
    item->GetFBN("host")->SetString(QStringLiteral("127.0.0.1"));
    item->GetFBN("port")->SetInteger(server.Port);
    item->GetFBN("userid")->SetString(server.User);
    item->GetFBN("password")->SetValue(server.Password);
    item->ApplyEdit();
    auto *ftp = dynamic_cast<TKelDFtp *>(item->GetCBN(QStringLiteral("FTP")));
    ftp->SetConnected(true);

    const QString url = QStringLiteral("ftp://127.0.0.1:%1/").arg(server.Port);
    const QString user = server.User + u':' + server.Password;
    std::printf("bench_ftp: 100 MB file, 10,000-entry listing, loopback pyftpdlib, median of 5\n");

    // The baseline is the current resident size, while the samples below read VmHWM, the kernel's
    // high-water mark. That mark still shows a peak reached in the middle of a transfer after the
    // memory has been released.
    const long rssBefore = statusKb("VmRSS:");
    long rssPeak = 0;
    const double down = medianOf5([&] {
        ftp->Download2(local, QStringLiteral("/"), QStringLiteral("big.bin"));
        rssPeak = std::max(rssPeak, statusKb("VmHWM:"));
    });
    // Each curl run starts a new process and logs in again, and both count in its time. The
    // add-in's side reuses the connection opened above.
    const double curlDown = medianOf5([&] {
        curl({QStringLiteral("-u"), user, QStringLiteral("-o"), local + QStringLiteral("curl.bin"),
              url + QStringLiteral("big.bin")});
    });
    report("download (passive)", down, curlDown, 1.2);

    // The option is changed while disconnected and the connection opened anew, so the new session
    // starts with it. Value 0 goes with the active run and 1 is put back afterwards for the
    // upload.
    ftp->SetConnected(false);
    item->GetFBN("option")->SetInteger(0);
    ftp->SetConnected(true);
    const double downActive =
        medianOf5([&] { ftp->Download2(local, QStringLiteral("/"), QStringLiteral("big.bin")); });
    const double curlDownActive = medianOf5([&] {
        curl({QStringLiteral("-P"), QStringLiteral("127.0.0.1"), QStringLiteral("-u"), user,
              QStringLiteral("-o"), local + QStringLiteral("curl.bin"), url + QStringLiteral("big.bin")});
    });
    report("download (active)", downActive, curlDownActive, 1.2);
    ftp->SetConnected(false);
    item->GetFBN("option")->SetInteger(1);
    ftp->SetConnected(true);

    // The five runs write the same remote name, so later ones replace the file of the first. curl
    // uploads under another name and does not touch it.
    const double up = medianOf5([&] {
        ftp->Upload2(local + QStringLiteral("up.bin"), QStringLiteral("/up.bin"));
        rssPeak = std::max(rssPeak, statusKb("VmHWM:"));
    });
    const double curlUp = medianOf5([&] {
        curl({QStringLiteral("-u"), user, QStringLiteral("-T"), local + QStringLiteral("up.bin"),
              url + QStringLiteral("curlup.bin")});
    });
    report("upload (passive)", up, curlUp, 1.2);
    // Both values are in kB, so a rise of 15360 gives 15.0 MB. The samples come from the passive
    // download and the upload, not from the active download.
    const double grown = (rssPeak - rssBefore) / 1024.0;
    std::printf("%-34s %8.1f MB (target < 20) %s\n", "resident memory growth, transfers", grown,
                grown < 20 ? "ok" : "MISSED");
    targets.append(
        QStringLiteral("memory growth < 20 MB %1").arg(QLatin1String(grown < 20 ? "met" : "MISSED")));

    // The listing of /many/: the item of the directory "many" and its listing.
    TKelListObject *top = item->GetChild();
    TKelItemObject *many = nullptr;
    for (int i = 0; i < top->Count(); ++i)
        if (top->GetItem(i)->GetFBN(QStringLiteral("name"))->GetValue() == u"many")
            many = top->GetItem(i);
    TKelListObject *listing = many ? many->GetChild() : nullptr;
    auto *dirList =
        listing ? dynamic_cast<TKelDFtpDirList *>(listing->GetCBN(QStringLiteral("FtpDirList"))) : nullptr;
    // A listing of the wrong size would make the timings below meaningless, so the run stops here.
    // The printed count is -1 when the directory "many" was not found.
    if (!dirList || listing->Count() != 10000) {
        std::fprintf(stderr, "the listing has %d entries\n", listing ? listing->Count() : -1);
        return 1;
    }
    const double refresh = medianOf5([&] { dirList->Refresh(); });
    // The slash at the end of the URL makes curl list the directory instead of fetching a file.
    const double curlList = medianOf5([&] {
        curl({QStringLiteral("-u"), user, QStringLiteral("-o"), local + QStringLiteral("list.txt"),
              url + QStringLiteral("many/")});
    });
    report("listing fetched and parsed", refresh, curlList, 1.5);
    // The callback ignores its argument and returns true, so no items are built. The difference
    // from the Refresh time shows what parsing costs; this figure has no target.
    const double fetchOnly = medianOf5(
        [&] { ftp->GetFTP()->List(QStringLiteral("/many/"), [](const QString &) { return true; }); });
    std::printf("%-34s %8.3f s\n", "client LIST alone (no parsing)", fetchOnly);

    // A new view is made in each run, so its construction, first show and destruction are part of
    // the time.
    const double page = medianOf5([&] {
        auto view = std::make_unique<TFrmFtpDirList>();
        view->resize(900, 600);
        view->SetData(listing);
        view->CreateHeader();
        view->show();
        QCoreApplication::processEvents();
        int painted = 0;
        // Every row drawn: the grid scrolled page by page to its end.
        view->grd->OnGetCellData = [&, inner = view->grd->OnGetCellData](int aCol, int aRow,
                                                                         TTbGrdHdr *aHeader) {
            inner(aCol, aRow, aHeader);
            painted = std::max(painted, aRow);
        };
        // One row less than fits, so neighbouring screens overlap and no row is skipped. A
        // viewport 570 pixels high with rows of 30 gives 19 - 1 = 18. The inner max prevents a
        // division by zero and the outer one a step of 0, which would loop forever.
        const int step =
            std::max(1, view->grd->viewport()->height() / std::max(1, view->grd->rowHeight(0)) - 1);
        for (int row = 0; row < listing->Count(); row += step) {
            view->grd->scrollTo(view->grd->model()->index(std::min(row, listing->Count() - 1), 0));
            // Grabbing renders the viewport at once into a pixmap, so the painting happens inside
            // the timed work instead of waiting for the event loop.
            view->grd->viewport()->grab();
        }
        view->grd->scrollToBottom();
        view->grd->viewport()->grab();
        // Passing needs a highest painted row equal to the count, so the callback's rows are taken
        // as counted from 1, whereas the model indexes above start at 0.
        if (painted < listing->Count())
            std::fprintf(stderr, "painted up to row %d of %d\n", painted, listing->Count());
    });
    // The page was timed on a listing already in memory, so the fetch is added before comparing:
    // 0.6 s of painting and 0.4 s of Refresh count as 1.0 s.
    report("listing page, all rows painted", page + refresh, curlList, 10.0);

    server.Stop();
    ftp->SetConnected(false);
    DoneLibrary();
    LibraryList = new TKelLibraryList();
    kelError = nullptr;
    DoneProperties();
    std::printf("targets: %s\n", qPrintable(targets.join(QStringLiteral(", "))));
    return 0;
}
