// The log window of the running program with a log file grown over many starts: the window shows
// while the old lines still go in, and its pop-up saves and clears the whole log.
#include <QDockWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextBlock>

#include "kelflog.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "programtest.h"

namespace
{

class LogScenario : public ProgramTest
{
protected:
    // A log file of earlier starts: many lines, one of them long, one reading NULL.
    QStringList WriteOldLog()
    {
        QStringList lines;
        QFile f(home.filePath(QStringLiteral("Kelbase.log")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 30000; ++i) {
            lines << (i == 100   ? QStringLiteral("15.12.2026 10:00:00  ") + QString(5000, u'x')
                      : i == 200 ? QStringLiteral("NULL")
                                 : QStringLiteral("15.12.2026 10:00:00  old line %1").arg(i));
            f.write(lines.last().toUtf8() + "\r\n");
        }
        return lines;
    }
    static QStringList FileLines(const QString &aPath)
    {
        QFile f(aPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The old lines end in CR LF, the program's in LF.
        QStringList lines =
            QString::fromUtf8(f.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Right-click into the log and choose the entry of its pop-up.
    static bool LogCommand(const QString &aEntry)
    {
        QWidget *view = FrmLog->Log->viewport();
        RightClick(view, view->rect().center());
        return ClickMenuEntry(aEntry);
    }
    static QString ShownErrors()
    {
        return FrmError && FrmError->isVisible() ? FrmError->eError->toPlainText() : QString();
    }
};

} // namespace

TEST_F(LogScenario, aLongLogFile_showsWhole_isSavedWhole_andClearedWithoutALeftover)
{
    const QStringList old = WriteOldLog();
    Start();
    ASSERT_TRUE(FrmLog && FrmLog->isVisible());
    // This start's own lines follow the old ones in the file.
    const QString logFile = home.filePath(QStringLiteral("Kelbase.log"));
    const QStringList started = FileLines(logFile);
    ASSERT_GT(started.size(), old.size());
    ASSERT_EQ(started.mid(0, old.size()), old);

    // Saved at once, while old lines may still wait to go in: the copy holds every line.
    const QString copy = home.filePath(QStringLiteral("copy.log"));
    AnswerFile(copy);
    ASSERT_TRUE(LogCommand(QStringLiteral("Save Log As...")));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(copy) && answers.Done(); }));
    const QStringList saved = FileLines(copy);
    ASSERT_GE(saved.size(), started.size());
    EXPECT_EQ(saved.mid(0, started.size()), started);

    // The editor holds the whole file in the end, the caret on the last line.
    QPlainTextEdit *log = FrmLog->Log;
    ASSERT_TRUE(waitFor([&] { return log->document()->blockCount() >= started.size(); }));
    EXPECT_EQ(log->document()->findBlockByNumber(100).text(), old[100]);
    EXPECT_EQ(log->document()->findBlockByNumber(200).text(), QStringLiteral("NULL"));
    EXPECT_EQ(log->textCursor().blockNumber(), log->document()->blockCount() - 1);

    // The pop-up closed with Esc does nothing; a file dialog cancelled writes nothing; a folder
    // that cannot be written into is said in the error window.
    QWidget *view = log->viewport();
    RightClick(view, view->rect().center());
    QMenu *menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }));
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([] { return !QApplication::activePopupWidget(); }));
    const QString cancelled = home.filePath(QStringLiteral("cancelled.log"));
    answers.Add([](QWidget *aDialog) { QTest::keyClick(aDialog, Qt::Key_Escape); });
    ASSERT_TRUE(LogCommand(QStringLiteral("Save Log As...")));
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    EXPECT_FALSE(QFileInfo::exists(cancelled));
    const QString nowhere = QStringLiteral("/proc/kelbase.log"); // a folder nobody writes into
    AnswerFile(nowhere);
    ASSERT_TRUE(LogCommand(QStringLiteral("Save Log As...")));
    ASSERT_TRUE(waitFor([] { return !ShownErrors().isEmpty(); }))
        << "no error shown: " << answers.unexpected.join(u'\n').toStdString();
    EXPECT_TRUE(ShownErrors().contains(nowhere)) << ShownErrors().toStdString();
    FrmError->close();
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("kelbase.log"))));

    // Clear Log empties the file and the window; the next line is the only one shown.
    ASSERT_TRUE(LogCommand(QStringLiteral("Clear Log")));
    ASSERT_TRUE(waitFor([&] { return QFileInfo(logFile).size() == 0; }));
    Properties->WriteToLog(QStringLiteral("after the clear"));
    ASSERT_TRUE(waitFor([&] { return log->toPlainText().contains(QStringLiteral("after the clear")); }));
    EXPECT_EQ(log->document()->blockCount(), 1) << log->toPlainText().left(200).toStdString();
    EXPECT_EQ(FrmLog->Lines().size(), 1);
    const QStringList afterClear = FileLines(logFile);
    ASSERT_EQ(afterClear.size(), 1);
    EXPECT_TRUE(afterClear[0].endsWith(QStringLiteral("after the clear"))) << afterClear[0].toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

TEST_F(LogScenario, theLogWindowClosed_leavesNoEmptyBand_andTheSystemMenuBringsItBack)
{
    TFrmMain *main = Start();
    ASSERT_TRUE(FrmLog && FrmLog->isVisible());
    auto *dock = qobject_cast<QDockWidget *>(FrmLog->parentWidget());
    ASSERT_TRUE(dock);
    const int logHeight = main->pLog->height();
    ASSERT_GT(logHeight, 0);
    const int pagesHeight = main->PC->height();

    // The close button of the log's title bar.
    auto *close = dock->findChild<QAbstractButton *>(QStringLiteral("qt_dockwidget_closebutton"));
    ASSERT_TRUE(close && close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !FrmLog->isVisible(); }));
    // No band stays where the log was: the pages take the height.
    EXPECT_TRUE(waitFor([&] { return !main->pLog->isVisible() && main->PC->height() > pagesHeight; }))
        << "band " << main->pLog->isVisible() << " pages " << main->PC->height() << " / " << pagesHeight;

    // System → the log's entry brings it back, without a restart, with its lines.
    Properties->WriteToLog(QStringLiteral("written while closed"));
    QMenuBar *bar = main->MainMenu1;
    QAction *system = main->mSystem->menuAction();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(system).center());
    ASSERT_TRUE(ClickMenuEntry(FrmLog->windowTitle())) << MenuEntries().join(u',').toStdString();
    ASSERT_TRUE(waitFor([&] { return FrmLog->isVisible() && main->pLog->isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return main->pLog->height() > 20; })) << main->pLog->height();
    EXPECT_TRUE(
        waitFor([&] { return FrmLog->Log->toPlainText().contains(QStringLiteral("written while closed")); }));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
