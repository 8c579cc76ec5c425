// The log window: lines from the settings object's log, the log file at start-up, clearing and
// saving.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <gtest/gtest.h>

#include "codes.h"
#include "kelflog.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "rtl.h"
#include "shelltest.h"

namespace
{

// Gives an empty array both for an empty file and for one that cannot be opened, so a test that
// must tell them apart also asks whether the file exists.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test gets a temporary application directory of its own and an empty command line, so
// neither settings nor log lines pass from one test to the next.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        SetAppDir(dir.path() + u'/');
        KelParametersHook = [] { return QStringList(); };
    }
    void TearDown() override
    {
        DoneProperties();
        SetFileDialogHook(nullptr);
        KelParametersHook = nullptr;
        SetAppDir(QString());
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(LogTest, addToLogDropsControlCharacters)
{
    TFrmLog log;
    // Breaks inside the text do not split it: "a\r\nb\tc\r" loses CR, LF, TAB and CR and becomes
    // the one line "abc". Text made only of such characters still adds an empty line.
    struct Case {
        QString text;
        QString line;
    } cases[] = {
        {"plain", "plain"},
        {"a\r\nb\tc\r", "abc"},
        {QString::fromUtf8("Žluťoučký kůň\x01"), QString::fromUtf8("Žluťoučký kůň")},
        {"\r", ""},
    };
    QStringList expected{"Log"}; // the design text
    for (const Case &c : cases) {
        log.AddToLog(c.text);
        expected.append(c.line);
    }
    EXPECT_EQ(log.Lines(), expected);
    // Block numbers count from zero, so this says that the cursor sits in the last line and the
    // view follows the newest text.
    EXPECT_EQ(log.Log->textCursor().blockNumber(), log.Log->document()->blockCount() - 1);
}

TEST_F(LogTest, showsLinesWrittenThroughSettings)
{
    GetProperties();
    TFrmLog log;
    const QString file = ToLocalPath(Properties->GetSetting("log_filename"));
    ASSERT_TRUE(log.LoadLogFile(file));
    // Counted after loading, so the lines the settings wrote at their start do not disturb the
    // count of the two added below.
    const int before = log.Lines().size();
    ASSERT_GT(before, 0); // the start banner
    Properties->OnAddToLog = [&](const QString &aText) { log.AddToLog(aText); };
    // WriteToLog splits at the CR and reports two lines, whereas AddToLog would have dropped it
    // and joined the words.
    Properties->WriteToLog("first\rsecond");
    // The handler captures the local log window. The settings live on until TearDown, so it must
    // be unhooked before the window goes.
    Properties->OnAddToLog = nullptr;
    const QStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_TRUE(lines[before].endsWith("first"));
    // 21 characters stand before the 5 of "first". The stamped lines in the long-file test have
    // the same lead: 10 for the day, a blank, 8 for the time and two blanks.
    EXPECT_EQ(lines[before].size(), 21 + 5);
    EXPECT_TRUE(lines[before + 1].endsWith("second"));
}

TEST_F(LogTest, linesWrittenWhileHiddenGoIntoTheEditorWhenItShows)
{
    const QString file = dir.path() + "/kelbase.log";
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old one\r\nold two\r\n");
    }
    TFrmLog log;
    ASSERT_TRUE(log.LoadLogFile(file));
    log.AddToLog("first");
    log.AddToLog("second\r");
    const QStringList expected{"old one", "old two", "first", "second"};
    // Lines() must already be complete while the window is hidden; the editor's own text is
    // compared only after show().
    EXPECT_EQ(log.Lines(), expected);

    log.show();
    ASSERT_TRUE(log.isVisible());
    EXPECT_EQ(log.Log->toPlainText().split(u'\n'), expected);
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_EQ(log.Log->textCursor().blockNumber(), 3);

    // Shown, a line goes in at once.
    log.AddToLog("third");
    EXPECT_EQ(log.Log->document()->lastBlock().text(), "third");
    EXPECT_EQ(log.Log->textCursor().blockNumber(), 4);
}

TEST_F(LogTest, longLogFileGoesInPieceByPieceAfterTheWindowShows)
{
    // A log grown over many starts: the window shows at once with its first piece, the rest
    // follows while events run, and a line written meanwhile comes after the file's last line.
    const QString file = dir.path() + "/kelbase.log";
    QStringList fileLines;
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Writes 20000 lines. Number 7000 has 100000 characters and number 19999 is empty, so the
        // file ends in two breaks and that last empty line must not get lost.
        for (int i = 0; i < 20000; ++i) {
            // One line longer than a piece, and an empty line at the end.
            fileLines.append(i == 7000 ? QString(100000, u'x')
                             : i == 19999
                                 ? QString()
                                 : QStringLiteral("16.12.2026 10:00:00  line %1 of an old start").arg(i));
            f.write(fileLines.last().toUtf8() + "\r\n");
        }
    }
    TFrmLog log;
    ASSERT_TRUE(log.LoadLogFile(file));
    log.show();
    // No events have run since show(), so fewer blocks than lines proves that the file did not go
    // in at one stroke.
    EXPECT_LT(log.Log->document()->blockCount(), fileLines.size());
    log.AddToLog("new");
    const QStringList expected = fileLines + QStringList{"new"};
    // Lines() already includes what still waits for the editor, with "new" behind it.
    EXPECT_EQ(log.Lines(), expected);

    QElapsedTimer deadline;
    deadline.start();
    // Runs events until all 20001 lines are in or 60 seconds have passed. After a timeout the
    // comparison below fails, so the loop needs no check of its own.
    while (log.Log->document()->blockCount() < expected.size() && deadline.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(log.Log->toPlainText().split(u'\n'), expected);
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_EQ(log.Log->textCursor().blockNumber(), expected.size() - 1);

    // Cleared while pieces still wait (loaded again into the shown window): none comes back.
    ASSERT_TRUE(log.LoadLogFile(file));
    // Has to drop the waiting pieces as well as the text already in the editor.
    log.actClearLogExecute();
    log.AddToLog("after the clear");
    ASSERT_TRUE(waitFor([&] { return log.Log->toPlainText().contains("after the clear"); }));
    // One more turn of the event loop, in which a forgotten piece would still arrive.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Lines(), QStringList{"after the clear"});
    EXPECT_EQ(log.Log->toPlainText(), "after the clear");
}

TEST_F(LogTest, logFileLinesEndWithAnyBreak)
{
    // A break ends a line and does not separate two: "b\n\n" is "b" and one empty line, a last
    // line without a break still counts, and an empty file gives no line at all. CR LF counts as
    // one break. Loading also replaces the design text.
    struct Case {
        QByteArray content;
        QStringList lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb\n\n", {"a", "", "b", ""}},
        {"", {}},
    };
    const QString file = dir.path() + "/kelbase.log";
    for (const Case &c : cases) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        TFrmLog log;
        ASSERT_TRUE(log.LoadLogFile(file));
        EXPECT_EQ(log.Lines(), c.lines) << c.content.constData();
    }
}

TEST_F(LogTest, loadingMissingFileKeepsDesignText)
{
    TFrmLog log;
    // A missing file is no failure: the result is true and the window keeps its text.
    EXPECT_TRUE(log.LoadLogFile(dir.path() + "/none.log"));
    EXPECT_EQ(log.Lines(), QStringList{"Log"});
}

TEST_F(LogTest, clearEmptiesFileAndWindow)
{
    GetProperties();
    const QString file = ToLocalPath(Properties->GetSetting("log_filename"));
    Properties->WriteToLog("something");
    ASSERT_FALSE(readAll(file).isEmpty());
    TFrmLog log;
    log.LoadLogFile(file);
    log.actClearLog->trigger();
    // Clearing empties the file but keeps it. The existence check is needed because readAll gives
    // the same result for a missing file.
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(readAll(file).isEmpty());
    EXPECT_TRUE(log.Lines().isEmpty());
}

TEST_F(LogTest, saveWritesExactlyTheLinesShown)
{
    TFrmLog log;
    log.AddToLog("one");
    log.AddToLog(QString::fromUtf8("dvě"));
    const QString target = dir.path() + "/saved.log";
    TFileDialogRequest asked;
    // Stands in for the user, keeping the request for the checks below and answering with the
    // target path.
    SetFileDialogHook([&](const TFileDialogRequest &aRequest) {
        asked = aRequest;
        return target;
    });
    log.actSaveLog->trigger();
    EXPECT_EQ(asked.kind, TFileDialogRequest::SaveFile);
    EXPECT_EQ(asked.fileName, "kelbase.log");
    EXPECT_TRUE(asked.promptOverwrite);
    // The design text "Log" counts as a line like the others. Each line, the last one included,
    // ends with CR LF, and the text is UTF-8.
    EXPECT_EQ(readAll(target), QString::fromUtf8("Log\r\none\r\ndvě\r\n").toUtf8());

    // A cancelled dialog writes nothing.
    QFile::remove(target);
    // An empty name is what a cancelled dialog returns.
    SetFileDialogHook([](const TFileDialogRequest &) { return QString(); });
    log.actSaveLog->trigger();
    EXPECT_FALSE(QFileInfo::exists(target));
}
