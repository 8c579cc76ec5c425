// The splash of the running program while its plug-ins load, and the about box of its Help menu:
// each plug-in's line is shown whole with nothing left of the line before, and the about box
// stays open to a right-click and closes at a click.
#include "keltestpaths.h"
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "kelfabout.h"
#include "kelfmain.h"
#include "programtest.h"

namespace
{

class SplashScenario : public ProgramTest
{
};

} // namespace

TEST_F(SplashScenario, eachPlugInsLineIsShownWhole_andTheAboutBoxClosesAtAClick)
{
#ifndef KELBASE_MONOLITHIC
    // The plug-ins named in the configuration, as after a first start: the splash draws a line for
    // each (a first start loads the directory's plug-ins without lines, and the monolithic
    // program loads none).
    {
        QFile ini(home.filePath(QStringLiteral("Kelbase.ini")));
        ASSERT_TRUE(ini.open(QIODevice::Append));
        ini.write("[Library]\r\n");
        int key = 0;
        for (const char *name : {"kelLite.so", "kelDialect.so", "kelFrmLite.so", "kelProf.so",
                                 "kelFrmProf.so", "kelOffice.so", "kelFTP.so", "kelXML.so", "kelFrmXML.so"})
            if (QFile::exists(QStringLiteral(KEL_BIN_DIR "/") + QLatin1String(name)))
                ini.write(
                    QStringLiteral("App-%1=%2\r\n").arg(++key, 2, 10, QLatin1Char('0')).arg(name).toUtf8());
    }
#endif
    // The loading lets events run after each line: the splash on the screen is then compared with
    // the splash drawn whole.
    QStringList lines, differing;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TFrmAbout *splash = FrmAbout.data();
        if (!splash || !splash->isVisible() || !splash->windowHandle() ||
            !splash->windowHandle()->isExposed())
            return;
        const QString line = splash->LoadingLine();
        if (line.isEmpty() || (!lines.isEmpty() && lines.last() == line))
            return;
        lines << line;
        const QImage shown =
            splash->screen()->grabWindow(splash->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (shown != whole)
            differing << line;
    });
    watch.start();
    Start();
    watch.stop();
#ifndef KELBASE_MONOLITHIC
    EXPECT_GE(lines.size(), 2) << lines.join(u'\n').toStdString();
#endif
    for (const QString &line : lines)
        EXPECT_TRUE(line.startsWith(QStringLiteral("Loading package "))) << line.toStdString();
    EXPECT_TRUE(differing.isEmpty()) << differing.join(u'\n').toStdString();
    EXPECT_EQ(FrmAbout, nullptr) << "the splash outlived the start";

    // Help -> About...: a right-click leaves the box open, a click closes it.
    bool rightClickKept = false;
    QString banner;
    answers.Add([&](QWidget *aBox) {
        auto *about = qobject_cast<TFrmAbout *>(aBox);
        ASSERT_NE(about, nullptr) << "not the about box";
        banner = about->Banner();
        QTest::mouseClick(about, Qt::RightButton, {}, about->rect().center());
        rightClickKept = about->isVisible();
        QTest::mouseClick(about, Qt::LeftButton, {}, about->rect().center());
    });
    QMenuBar *bar = FrmMain->MainMenu1;
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(FrmMain->mHelp->menuAction()).center());
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("About..."))) << MenuEntries().join(u'|').toStdString();
    EXPECT_TRUE(waitFor([&] { return answers.Done(); })) << "no about box";
    EXPECT_TRUE(rightClickKept);
    EXPECT_TRUE(banner.startsWith(QStringLiteral("Kelbase version "))) << banner.toStdString();
    EXPECT_TRUE(waitFor([] { return FrmAbout.isNull(); })) << "the about box stayed";
    // The version the box wrote is in the registry.
    QFile registry(home.filePath(QStringLiteral("registry.ini")));
    ASSERT_TRUE(registry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(registry.readAll().contains("Version=s:1.")) << "no version in the registry";
}
