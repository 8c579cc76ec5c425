// Tests of unit TbGrdEdits: which keys the in-cell editors keep and which they hand to their
// header, when the focus leaving counts as an exit, and the date editor's calendar.
#include <gtest/gtest.h>

#include "keltest.h"
#include "tbgrdedits.h"

#include "fviewmemo.h"
#include "rtlconvert.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

namespace
{

// The call runs as an initialiser, before main, so the environment is registered when gtest
// starts; gtest sets it up before the first test and takes ownership of the object.
const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new KelApplicationEnvironment);

} // namespace

// Each row builds a fresh editor, brings text, caret and selection into place and clicks one key.
// The number of OnMsgKeyDown calls tells whether the editor kept the key or offered it to the
// handler.
TEST(GridCellEdit, keysKeptOrHandedToTheHeader)
{
    struct Case {
        bool date;
        const char *text;
        int cursor;
        int selStart; // -1: no selection
        int selLength;
        Qt::Key key;
        // True if OnMsgKeyDown must be called once for the key, false if it must stay silent.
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
        // Setting the text of a line edit moves the caret to the end, so the caret has to be
        // placed after the text.
        editor->setText(QString::fromLatin1(c.text));
        editor->setCursorPosition(c.cursor);
        // For selStart 0 and selLength 2 the call is setSelection(2, -2). The caret ends at 0,
        // where Left would be handed over, so the selection alone decides the result.
        if (c.selStart >= 0) // selected backwards: the caret stays at the selection's start
            editor->setSelection(c.selStart + c.selLength, -c.selLength);
        int handed = 0;
        // Clearing aInherited tells the editor to leave the key alone. Without that, the X row
        // would type a letter and the text check below would fail.
        editor->OnMsgKeyDown = [&](QWidget *aSender, QKeyEvent *aMessage, bool &aInherited) {
            EXPECT_EQ(aSender, editor.get());
            EXPECT_EQ(aMessage->key(), c.key);
            ++handed;
            aInherited = false;
        };
        // The click is a press and a release. A count of exactly one therefore also means that the
        // release is not reported to the handler.
        QTest::keyClick(editor.get(), c.key);
        EXPECT_EQ(handed, c.handed ? 1 : 0) << c.text << " cursor " << c.cursor << " key " << c.key;
        if (c.handed) {
            EXPECT_EQ(editor->text(), QString::fromLatin1(c.text)); // the editor did nothing with it
        }
    }
}

// The handler here never touches aInherited, so the flag must arrive in the state that lets the
// editor go on with the key itself.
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
    // The Tab must not end up as a character in the text either.
    EXPECT_EQ(plain.text(), QString());
}

// The focus events are made by hand and sent straight to the editor, so the result depends on the
// reason in the event alone and not on a shown window or on real focus.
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
        // sendEvent delivers before it returns, so the event may live on the stack and the counter
        // can be read on the next line.
        QApplication::sendEvent(&editor, &out);
        EXPECT_EQ(exits, c.exit ? 1 : 0) << c.reason;
    }
}

TEST(TTBGrdDateEdit, calendarStartsAtTheDateAndWritesTheChosenOne)
{
    TTBGrdDateEdit editor;
    // Day, month, year: the text stands for 3 April, which is the date the calendar must open on.
    editor.setText(QStringLiteral("3.4.2021"));
    editor.show();
    editor.PopupCalendar();
    // The calendar is found as a descendant of the editor, so PopupCalendar has to parent it,
    // directly or through a container, under the editor.
    auto *calendar = editor.findChild<QCalendarWidget *>();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2021, 4, 3));
    // Raising the signal stands for the user's click on a day. The date is written without leading
    // zeros and, as the StrToDate check shows, in a form that can be read back.
    emit calendar->clicked(QDate(2024, 2, 29));
    EXPECT_EQ(editor.text(), QStringLiteral("29.2.2024"));
    EXPECT_EQ(StrToDate(editor.text()), EncodeDate(2024, 2, 29));

    editor.setText(QStringLiteral("not a date"));
    editor.PopupCalendar();
    // The first calendar may still be among the children, so the last one in the list is taken as
    // the newest.
    auto calendars = editor.findChildren<QCalendarWidget *>();
    ASSERT_FALSE(calendars.isEmpty());
    // A text that is no date is not an error: the calendar falls back to today.
    EXPECT_EQ(calendars.last()->selectedDate(), QDate::currentDate());
}

// Each row opens the memo view with the button, perhaps types, closes the form and looks at the
// value that comes back. The memo works with LF, so CR LF must be restored: "x\ny" returns as
// "x\r\ny" unless the old value had bare LF breaks.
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
    // The opener is shared by all editors, so one left by another test must go first. With none
    // set, the button opens a TFrmMemoView, which the cast below relies on.
    SetMemoViewOpener(nullptr);
    for (const Case &c : cases) {
        TTBGrdMemoEdit editor;
        editor.SetValueText(c.text);
        editor.show();
        ASSERT_NE(editor.Button(), nullptr);
        EXPECT_FALSE(editor.Button()->icon().isNull());
        editor.Button()->trigger();
        // A QPointer turns null when the form is deleted, which the last check of the loop needs;
        // a plain pointer would dangle there.
        QPointer<TFrmMemoView> form = qobject_cast<TFrmMemoView *>(editor.Frm());
        ASSERT_NE(form, nullptr) << c.what;
        EXPECT_EQ(form->eMemo->toPlainText(),
                  QString(c.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        editor.Button()->trigger(); // one pop-up at a time
        EXPECT_EQ(editor.Frm(), form.data());
        if (!c.typed.isEmpty())
            form->eMemo->setPlainText(c.typed);
        // The text is written back during close(), not later: Frm() is already null and
        // ValueText() already new on the next lines.
        form->close();
        EXPECT_EQ(editor.Frm(), nullptr);
        EXPECT_EQ(editor.ValueText(), c.back) << c.what;
        EXPECT_EQ(editor.isModified(), !c.typed.isEmpty()) << c.what; // a changed text is an edit
        // A deferred deletion waits for an event loop, and none runs here, so the pending
        // deletions are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(form.isNull()); // the form frees itself
    }
}

// Both windows must be exposed before they are measured, because their frame geometry is not
// settled until the platform has shown them.
TEST(TTBGrdMemoEdit, theMemoViewOpensCentredOverTheWindowOfTheCell)
{
    SetMemoViewOpener(nullptr);
    QWidget window;
    window.setGeometry(150, 120, 600, 420);
    // The window owns the editor and deletes it when it goes out of scope.
    auto *editor = new TTBGrdMemoEdit(&window);
    editor->SetValueText(QStringLiteral("a\r\nb"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    editor->Button()->trigger();
    QPointer<QWidget> form = editor->Frm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    const QPoint off = form->frameGeometry().center() - window.frameGeometry().center();
    // The sum of the horizontal and vertical distance may be 4 pixels, which leaves room for
    // rounding: an offset of (2, 2) passes, (3, 2) does not.
    EXPECT_LE(off.manhattanLength(), 4)
        << "memo view at " << form->frameGeometry().x() << "," << form->frameGeometry().y();
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A value counts as long for its length or for a line break, and both editor kinds must treat it
// alike: read-only in the cell, whole in ValueText, changed through the memo view.
TEST(GridCellEdit, aValueIsNeverCut_longOrMultiLineValuesAreEditedInTheMemoViewOnly)
{
    QStringList opened;
    std::function<void(const QString &)> close;
    // This opener shows no form. It keeps the text it was given and the callback, and the test
    // plays the user closing the view by calling close with a text of its choice.
    SetMemoViewOpener([&](QWidget *, const QString &aText, std::function<void(const QString &)> aClosed) {
        opened << aText;
        close = aClosed;
        return nullptr;
    });
    const QString longLine(240000, u'x');
    const QString lines = QStringLiteral("first\r\nsecond");
    for (const QString &value : {longLine, lines}) {
        for (bool memoKind : {false, true}) {
            SCOPED_TRACE(testing::Message() << value.size() << (memoKind ? " memo" : " string"));
            std::unique_ptr<GridCellEdit> editor;
            if (memoKind)
                editor = std::make_unique<TTBGrdMemoEdit>();
            else
                editor = std::make_unique<TTBGrdEdit>();
            editor->show();
            editor->SetValueText(value);
            EXPECT_TRUE(editor->HoldsLongValue());
            EXPECT_TRUE(editor->isReadOnly());
            EXPECT_LT(editor->text().size(), 1100); // the cell shows the start only
            EXPECT_FALSE(editor->text().contains(u'\n'));
            opened.clear();
            // End, Backspace: the key that would change the value opens the memo view with all of it.
            QTest::keyClick(editor.get(), Qt::Key_End);
            // End merely moves the caret, so a single opening for the two keys shows that
            // Backspace caused it.
            QTest::keyClick(editor.get(), Qt::Key_Backspace);
            ASSERT_EQ(opened.size(), 1);
            EXPECT_EQ(opened[0], value);
            close(value); // left unchanged
            EXPECT_EQ(editor->ValueText(), value);
            EXPECT_FALSE(editor->isModified());
            // A memo-view edit becomes the value, whole.
            opened.clear();
            QTest::keyClick(editor.get(), Qt::Key_A);
            ASSERT_EQ(opened.size(), 1);
            // One character less is still a long value: "first\r\nsecon" keeps its break, and the
            // long line keeps 239999 characters.
            const QString edited = value.left(value.size() - 1);
            close(edited);
            EXPECT_EQ(editor->ValueText(), edited);
            EXPECT_TRUE(editor->isModified());
            // A short value is edited in the cell again.
            editor->SetValueText(QStringLiteral("short"));
            EXPECT_FALSE(editor->HoldsLongValue());
            EXPECT_FALSE(editor->isReadOnly());
            EXPECT_EQ(editor->ValueText(), "short");
        }
    }
    // A value at the in-cell length grows past it as the user types: nothing is cut.
    TTBGrdEdit editor;
    editor.show();
    // The limit is inclusive: a value of exactly InCellLength characters is still edited in the
    // cell.
    editor.SetValueText(QString(GridCellEdit::InCellLength, u'y'));
    EXPECT_FALSE(editor.HoldsLongValue());
    QTest::keyClick(&editor, Qt::Key_End);
    QTest::keyClicks(&editor, QStringLiteral("zz"));
    EXPECT_EQ(editor.ValueText().size(), GridCellEdit::InCellLength + 2);
    // The opener refers to local variables of this test, so it must be taken out before they go
    // out of scope.
    SetMemoViewOpener(nullptr);
}

TEST(GridCellEdit, aStringEditorShowsTheMemoButtonForALongValueOnly)
{
    SetMemoViewOpener(nullptr);
    TTBGrdEdit editor;
    editor.show();
    // Three characters are enough here: the line break makes the value a long one.
    editor.SetValueText(QStringLiteral("a\nb"));
    const auto visibleButtons = [&] {
        int n = 0;
        for (QAction *a : editor.actions())
            n += a->isVisible() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(visibleButtons(), 1);
    // The same editor must hide its button again once it is given a short value.
    editor.SetValueText(QStringLiteral("ab"));
    EXPECT_EQ(visibleButtons(), 0);
}
