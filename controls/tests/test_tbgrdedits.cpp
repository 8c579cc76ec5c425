// Tests of unit TbGrdEdits: which keys the in-cell editors keep and which they hand to their
// header, when the focus leaving counts as an exit, and the date editor's calendar.
#include <gtest/gtest.h>

#include "keltest.h"
#include "tbgrdedits.h"

#include "fviewmemo.h"
#include "rtlconvert.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

namespace
{

const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new KelApplicationEnvironment);

} // namespace

TEST(GridCellEdit, keysKeptOrHandedToTheHeader)
{
    struct Case {
        bool date;
        const char *text;
        int cursor;
        int selStart; // -1: no selection
        int selLength;
        Qt::Key key;
        bool handed;
    } cases[] = {
        {false, "abc", 1, -1, 0, Qt::Key_Left, false},  // caret inside: caret movement
        {false, "abc", 0, -1, 0, Qt::Key_Left, true},   // caret at the start: previous cell
        {false, "abc", 0, 0, 1, Qt::Key_Left, false},   // selected text stays with the editor
        {true, "abc", 0, 0, 1, Qt::Key_Left, true},     // the date editor allows one character
        {true, "abc", 0, 0, 2, Qt::Key_Left, false},    // but not two
        {false, "abc", 1, -1, 0, Qt::Key_Right, false}, // caret before the end
        {false, "abc", 3, -1, 0, Qt::Key_Right, true},  // caret at the end: next cell
        {false, "", 0, -1, 0, Qt::Key_Right, true},      {false, "abc", 1, -1, 0, Qt::Key_Up, true},
        {false, "abc", 1, -1, 0, Qt::Key_Return, true},  {false, "abc", 1, -1, 0, Qt::Key_Tab, true},
        {false, "abc", 1, -1, 0, Qt::Key_Backtab, true}, {false, "abc", 1, -1, 0, Qt::Key_X, true},
    };
    for (const Case &c : cases) {
        std::unique_ptr<GridCellEdit> editor;
        if (c.date)
            editor = std::make_unique<TTBGrdDateEdit>();
        else
            editor = std::make_unique<TTBGrdEdit>();
        editor->setText(QString::fromLatin1(c.text));
        editor->setCursorPosition(c.cursor);
        if (c.selStart >= 0) // selected backwards: the caret stays at the selection's start
            editor->setSelection(c.selStart + c.selLength, -c.selLength);
        int handed = 0;
        editor->OnMsgKeyDown = [&](QWidget *aSender, QKeyEvent *aMessage, bool &aInherited) {
            EXPECT_EQ(aSender, editor.get());
            EXPECT_EQ(aMessage->key(), c.key);
            ++handed;
            aInherited = false;
        };
        QTest::keyClick(editor.get(), c.key);
        EXPECT_EQ(handed, c.handed ? 1 : 0) << c.text << " cursor " << c.cursor << " key " << c.key;
        if (c.handed) {
            EXPECT_EQ(editor->text(), QString::fromLatin1(c.text)); // the editor did nothing with it
        }
    }
}

TEST(GridCellEdit, handlerLeavingInheritedLetsTheEditorType)
{
    TTBGrdEdit editor;
    QStringList seen;
    editor.OnMsgKeyDown = [&](QWidget *, QKeyEvent *aMessage, bool &) { seen << aMessage->text(); };
    QTest::keyClicks(&editor, QStringLiteral("ab"));
    EXPECT_EQ(editor.text(), QStringLiteral("ab"));
    EXPECT_EQ(seen, QStringList({"a", "b"}));
    // Without a handler Tab still moves no focus out of the cell.
    TTBGrdEdit plain;
    QTest::keyClick(&plain, Qt::Key_Tab);
    EXPECT_EQ(plain.text(), QString());
}

TEST(GridCellEdit, focusLeavingIsAnExitExceptForWindowAndPopupChanges)
{
    struct Case {
        Qt::FocusReason reason;
        bool exit;
    } cases[] = {
        {Qt::MouseFocusReason, true},    {Qt::TabFocusReason, true},           {Qt::OtherFocusReason, true},
        {Qt::ShortcutFocusReason, true}, {Qt::ActiveWindowFocusReason, false}, {Qt::PopupFocusReason, false},
    };
    for (const Case &c : cases) {
        TTBGrdEdit editor;
        int exits = 0;
        editor.OnExit = [&](QObject *aSender) {
            EXPECT_EQ(aSender, &editor);
            ++exits;
        };
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QApplication::sendEvent(&editor, &out);
        EXPECT_EQ(exits, c.exit ? 1 : 0) << c.reason;
    }
}

TEST(TTBGrdDateEdit, calendarStartsAtTheDateAndWritesTheChosenOne)
{
    TTBGrdDateEdit editor;
    editor.setText(QStringLiteral("3.4.2021"));
    editor.show();
    editor.PopupCalendar();
    auto *calendar = editor.findChild<QCalendarWidget *>();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2021, 4, 3));
    emit calendar->clicked(QDate(2024, 2, 29));
    EXPECT_EQ(editor.text(), QStringLiteral("29.2.2024"));
    EXPECT_EQ(StrToDate(editor.text()), EncodeDate(2024, 2, 29));

    editor.setText(QStringLiteral("not a date"));
    editor.PopupCalendar();
    auto calendars = editor.findChildren<QCalendarWidget *>();
    ASSERT_FALSE(calendars.isEmpty());
    EXPECT_EQ(calendars.last()->selectedDate(), QDate::currentDate());
}

TEST(TTBGrdMemoEdit, buttonOpensTheMemoViewAndItsTextComesBack)
{
    struct Case {
        const char *what;
        QString text;
        QString typed; // empty: the user changes nothing
        QString back;
    } cases[] = {
        {"unchanged text keeps its line breaks", QStringLiteral("a\r\nb"), QString(),
         QStringLiteral("a\r\nb")},
        {"CR LF text", QStringLiteral("a\r\nb"), QStringLiteral("x\ny"), QStringLiteral("x\r\ny")},
        {"LF text", QStringLiteral("a\nb"), QStringLiteral("x\ny"), QStringLiteral("x\ny")},
        {"one line", QStringLiteral("a"), QStringLiteral("x\ny"), QStringLiteral("x\r\ny")},
    };
    SetMemoViewOpener(nullptr);
    for (const Case &c : cases) {
        TTBGrdMemoEdit editor;
        editor.setText(c.text);
        editor.show();
        ASSERT_NE(editor.Button(), nullptr);
        EXPECT_FALSE(editor.Button()->icon().isNull());
        editor.Button()->trigger();
        QPointer<TFrmMemoView> form = qobject_cast<TFrmMemoView *>(editor.Frm());
        ASSERT_NE(form, nullptr) << c.what;
        EXPECT_EQ(form->eMemo->toPlainText(),
                  QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        editor.Button()->trigger(); // one pop-up at a time
        EXPECT_EQ(editor.Frm(), form.data());
        if (!c.typed.isEmpty())
            form->eMemo->setPlainText(c.typed);
        form->close();
        EXPECT_EQ(editor.Frm(), nullptr);
        EXPECT_EQ(editor.text(), c.back) << c.what;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull()); // the form frees itself
    }
}
