// The log window: lines from the settings object's log, the log file at start-up, clearing and
// saving.
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "codes.h"
#include "kelflog.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "rtl.h"
#include "shelltest.h"

namespace
{

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    EXPECT_EQ(log.Log->textCursor().blockNumber(), log.Log->document()->blockCount() - 1);
}

TEST_F(LogTest, showsLinesWrittenThroughSettings)
{
    GetProperties();
    TFrmLog log;
    const QString file = ToLocalPath(Properties->GetSetting("log_filename"));
    ASSERT_TRUE(log.LoadLogFile(file));
    const int before = log.Lines().size();
    ASSERT_GT(before, 0); // the start banner
    Properties->OnAddToLog = [&](const QString &aText) { log.AddToLog(aText); };
    Properties->WriteToLog("first\rsecond");
    Properties->OnAddToLog = nullptr;
    const QStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_TRUE(lines[before].endsWith("first"));
    EXPECT_EQ(lines[before].size(), 21 + 5);
    EXPECT_TRUE(lines[before + 1].endsWith("second"));
}

TEST_F(LogTest, loadingMissingFileKeepsDesignText)
{
    TFrmLog log;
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
    SetFileDialogHook([&](const TFileDialogRequest &aRequest) {
        asked = aRequest;
        return target;
    });
    log.actSaveLog->trigger();
    EXPECT_EQ(asked.kind, TFileDialogRequest::SaveFile);
    EXPECT_EQ(asked.fileName, "kelbase.log");
    EXPECT_TRUE(asked.promptOverwrite);
    EXPECT_EQ(readAll(target), QString::fromUtf8("Log\r\none\r\ndvě\r\n").toUtf8());

    // A cancelled dialog writes nothing.
    QFile::remove(target);
    SetFileDialogHook([](const TFileDialogRequest &) { return QString(); });
    log.actSaveLog->trigger();
    EXPECT_FALSE(QFileInfo::exists(target));
}
