// Tests of unit fviewmemo: the memo view form offscreen, file dialogs through the hook.
#include <gtest/gtest.h>

#include "fviewmemo.h"
#include "keltest.h"

#include "rtlexceptions.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace
{

// Tests a memo form that frees itself when it is closed or loses the activation, and its load and
// save commands with real files in temporary directories. A QPointer watches the form, and the
// tests carry out pending deferred deletes before they ask whether it is gone. File dialogs are
// replaced by a hook object that records each request, may run code while the dialog would be
// open, and answers with queued names in order. That object has to live as long as the form may
// ask for a file.
const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new KelApplicationEnvironment);

void activate(QWidget *w)
{
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    // An ASSERT in a helper leaves only the helper; the calling test goes on with a failure
    // recorded.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 2000)) << w->metaObject()->className();
}

void flushDeletes()
{
    // No event loop runs in these tests, so deleteLater() would have no effect until this call
    // delivers the delete events explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // EXPECT and not ASSERT, because an ASSERT may stand only in a function that returns void.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is flushed and closed by the destructor of f, so its content is complete when the
    // function returns.
    f.write(bytes);
}

// Records the dialogs asked for and answers the next queued name (empty: cancelled).
struct DialogHook {
    DialogHook()
    {
        // The hook is global and captures this, so the destructor has to remove it before the
        // members go.
        SetFileDialogHook([this](const TFileDialogRequest &r) {
            Requests.push_back(r);
            // Runs while the form still waits for the answer, the moment when a real dialog would
            // hold the activation.
            if (During)
                During();
            return Answers.isEmpty() ? QString() : Answers.takeFirst();
        });
    }
    ~DialogHook() { SetFileDialogHook({}); }
    std::vector<TFileDialogRequest> Requests;
    QStringList Answers;
    std::function<void()> During;
};

} // namespace

TEST(FrmMemoView, losingActivationClosesAndFreesItOnce)
{
    QWidget other;
    QPointer<TFrmMemoView> form = new TFrmMemoView;
    int closes = 0;
    QObject *sender = nullptr;
    form->OnCloseView = [&](QObject *s) {
        ++closes;
        sender = s;
    };
    activate(form);
    activate(&other);
    flushDeletes();
    // Losing the activation and the closing that follows must together report only one close.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(form.isNull());
    EXPECT_NE(sender, nullptr);
}

TEST(FrmMemoView, closeButtonClosesAndFrees)
{
    QPointer<TFrmMemoView> form = new TFrmMemoView;
    int closes = 0;
    form->OnCloseView = [&](QObject *) { ++closes; };
    form->show();
    form->BtnOK->click();
    flushDeletes();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(form.isNull());
}

TEST(FrmMemoView, ownFileDialogsDoNotCloseIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.txt"));
    writeAll(path, "one\r\ntwo\r\n");
    QWidget dialogStandIn;
    DialogHook hook;
    hook.Answers << path;
    // The real dialog is a window of its own: it takes the activation while it is open.
    hook.During = [&] { activate(&dialogStandIn); };

    QPointer<TFrmMemoView> form = new TFrmMemoView;
    int closes = 0;
    form->OnCloseView = [&](QObject *) { ++closes; };
    activate(form);
    form->actLoad->trigger();
    flushDeletes();
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(closes, 0);
    // The line end after the last line opens no empty line: "one\r\ntwo\r\n" shows as two lines.
    EXPECT_EQ(form->eMemo->toPlainText(), QStringLiteral("one\ntwo"));

    // Once back, losing the activation closes it as before.
    activate(form);
    activate(&dialogStandIn);
    flushDeletes();
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(closes, 1);
}

TEST(FrmMemoView, loadAndSaveKeepEncodingAndLineEnds)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray in;
        QString shown;
    } cases[] = {
        {"crlf-1250.txt", QByteArray("P\xF8\xEDli\x9A\r\n\x9Elu\x9Dou\xE8k\xFD\r\n"),
         QStringLiteral("Příliš\nžluťoučký")},
        {"lf-utf8.txt", QByteArray("a\nčb\n"), QStringLiteral("a\nčb")},
        {"no-end.txt", QByteArray("x\r\ny"), QStringLiteral("x\ny")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = dir.filePath(QString::fromLatin1(c.name));
        const QString out = in + QStringLiteral(".out");
        writeAll(in, c.in);
        DialogHook hook;
        // One queue serves both dialogs: the load takes the first name and the save the second.
        hook.Answers << in << out;
        TFrmMemoView form;
        // Called directly on a form that is not shown, so no change of activation can close it
        // between loading and saving.
        form.actLoadExecute();
        EXPECT_EQ(form.eMemo->toPlainText(), c.shown);
        form.actSaveExecute();
        QByteArray expected = c.in;
        // Saving ends the last line even when the loaded file did not: "x\r\ny" comes back as
        // "x\r\ny\r\n". The other files must return byte for byte, in their own encoding and line
        // ends.
        if (!expected.endsWith('\n'))
            expected += "\r\n";
        EXPECT_EQ(readAll(out), expected);
    }
}

TEST(FrmMemoView, dialogsAskWithTheFormsFilterAndOverwritePrompt)
{
    DialogHook hook;
    TFrmMemoView form;
    form.eMemo->setPlainText(QStringLiteral("keep"));
    // The key shortcuts below reach the form's actions only while its window is active.
    activate(&form);
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(hook.Requests.size(), 2u);
    EXPECT_EQ(hook.Requests[0].kind, TFileDialogRequest::OpenFile);
    EXPECT_EQ(hook.Requests[0].filter, QStringLiteral("All Files (*.*)|*.*|Txt Files (*.txt)|*.txt"));
    EXPECT_EQ(hook.Requests[1].kind, TFileDialogRequest::SaveFile);
    EXPECT_TRUE(hook.Requests[1].promptOverwrite);
    EXPECT_EQ(hook.Requests[1].defaultExt, QStringLiteral("txt"));
    // Both cancelled: nothing changed.
    EXPECT_EQ(form.eMemo->toPlainText(), QStringLiteral("keep"));
    form.hide();
}

TEST(FrmMemoView, readOnlyTextCanStillBeSaved)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    DialogHook hook;
    hook.Answers << out;
    TFrmMemoView form;
    form.eMemo->setPlainText(QStringLiteral("line"));
    form.SetReadOnly(true);
    EXPECT_TRUE(form.eMemo->isReadOnly());
    form.actSaveExecute();
    // Text that came from no file is written with CRLF, and its last line is ended too.
    EXPECT_EQ(readAll(out), QByteArray("line\r\n"));
}

TEST(FrmMemoView, missingFileRaisesAndKeepsTheText)
{
    QTemporaryDir dir;
    DialogHook hook;
    hook.Answers << dir.filePath(QStringLiteral("missing.txt"));
    TFrmMemoView form;
    form.eMemo->setPlainText(QStringLiteral("keep"));
    // The exception has to leave before the memo is touched, so the text shown survives a failed
    // load.
    EXPECT_THROW(form.actLoadExecute(), EInOutError);
    EXPECT_EQ(form.eMemo->toPlainText(), QStringLiteral("keep"));
}
