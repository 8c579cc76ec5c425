// Tests of unit TbEdit: field-bound controls offscreen, message boxes through the hook.
#include <gtest/gtest.h>

#include "keltest.h"
#include "tbedit.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace
{

// The call runs during static initialisation, before main starts the tests, and the variable
// exists just to give it a place to run. GoogleTest takes ownership of the environment object, so
// it must not be deleted here.
const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new KelApplicationEnvironment);

// An active window whose controls the test moves the focus between, with the messages shown.
class EditFixture : public ::testing::Test
{
protected:
    // Puts up the parts the tests share. The window is built anew for each test, so no binding or
    // focus carries over from one to the next.
    void SetUp() override
    {
        // The expected texts below depend on the formats: decimal commas as in "2,5" and dates as
        // in "31.12.2023".
        ResetFormatSettings();
        // The hook captures this fixture, so it must not stay set after the test; TearDown clears
        // it. Messages collects the texts in the order they are shown.
        TbEditShowMessage = [this](const QString &Text) { Messages << Text; };
        Window = std::make_unique<QWidget>();
        Layout = new QVBoxLayout(Window.get());
        // A plain edit with no field. It is where the focus goes when a test leaves a control
        // without naming the next one.
        Other = add<QLineEdit>();
    }
    void TearDown() override
    {
        // Deleting the window deletes the controls made by add(), and the hook is still set while
        // that happens. Fields held by a test body are already gone by now, so bound controls have
        // to outlive their fields.
        Window.reset();
        TbEditShowMessage = nullptr;
    }
    // Makes a control that the window owns, so the returned pointer is valid until TearDown and
    // must not be deleted. The explicit show() matters because tests often activate the window
    // first: a child added to a visible window starts hidden, and a hidden control would not get
    // the focus.
    template <class T> T *add()
    {
        auto *w = new T(Window.get());
        Layout->addWidget(w);
        w->show();
        return w;
    }
    // Has to come before any step that relies on focus, since QApplication::focusWidget() and real
    // focus events need an active window. ASSERT_TRUE requires a void function and, when it fails,
    // returns from this helper, not from the test that called it.
    void activate()
    {
        Window->show();
        QApplication::setActiveWindow(Window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get(), 2000));
    }
    // The user types Text into W (replacing what it shows) and tabs on to Next.
    void typeAndLeave(QWidget *W, const QString &Text, QWidget *Next = nullptr)
    {
        // The tab reason makes the later loss of focus count as an exit. Window and popup reasons
        // do not, as Exit_isNoWindowOrPopupFocusChange checks.
        W->setFocus(Qt::TabFocusReason);
        if (auto *line = qobject_cast<QLineEdit *>(W))
            line->selectAll();
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(W))
            memo->selectAll();
        // keyClicks with an empty text sends no key and would leave the selected text standing, so
        // Delete is what blanks the control.
        if (Text.isEmpty())
            QTest::keyClick(W, Qt::Key_Delete);
        else
            QTest::keyClicks(W, Text);
        (Next ? Next : Other)->setFocus(Qt::TabFocusReason);
    }

    std::unique_ptr<QWidget> Window;
    QVBoxLayout *Layout = nullptr;
    QLineEdit *Other = nullptr;
    QStringList Messages;
};

// Uses SetValue, not SetString, to load the start value: the memo test counts on a field made here
// reporting Changed() as false until someone edits it.
std::unique_ptr<TMavField> makeField(TMavFieldType Type, const QString &Value = {})
{
    auto f = CreateMavField(QStringLiteral("f"), Type);
    f->SetValue(Value);
    return f;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Single-line edits

TEST_F(EditFixture, TbEdit_showsFieldFollowsItAndWritesOnExitOnly)
{
    activate();
    auto field = makeField(kft_string, QStringLiteral("first"));
    auto *edit = add<TTbEdit>();
    edit->SetField(field.get());
    EXPECT_EQ(edit->text(), QStringLiteral("first"));

    // SetString runs the field's change handler, which the edit installed in SetField; that is how
    // the new text gets to the control.
    field->SetString(QStringLiteral("second"));
    EXPECT_EQ(edit->text(), QStringLiteral("second"));

    // The program's text reaches the field only through an exit.
    edit->setText(QStringLiteral("set by code"));
    EXPECT_EQ(field->GetString(), QStringLiteral("second"));

    // The blanks at both ends are cut on exit, and the control then shows the stored text: "
    // typed  " becomes "typed" in the field and in the edit.
    typeAndLeave(edit, QStringLiteral("  typed  "));
    EXPECT_EQ(field->GetString(), QStringLiteral("typed"));
    EXPECT_EQ(edit->text(), QStringLiteral("typed"));
    EXPECT_TRUE(Messages.isEmpty());
}

// A field holds a single change handler, so the second SetField replaces the first edit's. The
// first edit still writes on exit, which the second then shows, but it no longer hears of changes:
// after "c" it stays at the "b" typed into it.
TEST_F(EditFixture, TbEdit_twoOnOneField_onlyTheLastBoundFollows)
{
    activate();
    auto field = makeField(kft_string, QStringLiteral("a"));
    auto *first = add<TTbEdit>();
    auto *second = add<TTbEdit>();
    first->SetField(field.get());
    second->SetField(field.get());
    typeAndLeave(first, QStringLiteral("b"));
    EXPECT_EQ(field->GetString(), QStringLiteral("b"));
    EXPECT_EQ(second->text(), QStringLiteral("b"));
    field->SetString(QStringLiteral("c"));
    EXPECT_EQ(first->text(), QStringLiteral("b"));
    EXPECT_EQ(second->text(), QStringLiteral("c"));
}

TEST_F(EditFixture, TbEdit_integerField_trimsAndRefusesNonNumbersKeepingThem)
{
    activate();
    auto field = makeField(kft_integer);
    auto *edit = add<TTbEdit>();
    edit->SetField(field.get());
    typeAndLeave(edit, QStringLiteral(" 42 "));
    EXPECT_EQ(field->GetString(), QStringLiteral("42"));
    EXPECT_EQ(edit->text(), QStringLiteral("42"));
    EXPECT_TRUE(Messages.isEmpty());

    typeAndLeave(edit, QStringLiteral("4x"));
    // An integer field takes the refused text all the same, and the user is told and put back into
    // the control. Float and date edits differ here: they leave the field at its former value.
    EXPECT_EQ(field->GetString(), QStringLiteral("4x"));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Nesprávný formát zápisu položky!")});
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST_F(EditFixture, Exit_isNoWindowOrPopupFocusChange)
{
    activate();
    auto field = makeField(kft_string, QStringLiteral("old"));
    auto *edit = add<TTbEdit>();
    edit->SetField(field.get());
    edit->setFocus(Qt::TabFocusReason);
    // Arriving by tab selects the whole text of a line edit. End drops the selection, so that "x"
    // is appended to give "oldx" and does not replace "old".
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, QStringLiteral("x"));
    // The events are sent by hand, so the edit keeps the real focus and the reason is all that
    // tells these losses from an exit. The real move to Other afterwards writes the pending text.
    QFocusEvent toWindow(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(edit, &toWindow);
    QFocusEvent toPopup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(edit, &toPopup);
    EXPECT_EQ(field->GetString(), QStringLiteral("old"));
    Other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(field->GetString(), QStringLiteral("oldx"));
}

TEST_F(EditFixture, FloatEdit_rangeWarnsAndNeverRefuses)
{
    activate();
    auto field = makeField(kft_float);
    auto *edit = add<TTbFloatEdit>();
    // The lower bound keeps its default, which the message prints as 0,00. The value 12 lies above
    // 10, so the user is warned, yet the field still receives it.
    edit->RangeHi = 10;
    edit->SetField(field.get());
    typeAndLeave(edit, QStringLiteral("12"));
    EXPECT_EQ(field->GetString(), QStringLiteral("12"));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Hodnota čísla není v povoleném rozsahu 0,00 - 10,00")});

    Messages.clear();
    // With the upper bound back at 0, even 1E300 brings no message.
    edit->RangeHi = 0;
    field->SetString(QStringLiteral("1E300"));
    EXPECT_TRUE(Messages.isEmpty());
}

// Runs both edits through the same sequence: a bad text, a good one, then a blank. The bad text
// leaves the field at its start value and returns the focus, the good one is stored as typed, and
// the blank empties the field.
TEST_F(EditFixture, FloatAndDateEdits_refuseBadTextClearWithBlankAndReportBadFieldText)
{
    activate();
    struct Case {
        TMavFieldType type;
        const char *start;
        const char *good;
        const char *bad;
        const char *message;
    } cases[] = {
        {kft_float, "2,5", "3,75", "x1", "x1 is not valid float format!"},
        {kft_date, "1.2.2024", "31.12.2023", "32.1.2024", "32.1.2024 is not valid date format!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Messages.clear();
        auto field = makeField(c.type, QString::fromUtf8(c.start));
        // The two branches have unrelated pointer types, so one is cast to the common base for the
        // conditional expression to compile.
        TTbEdit *edit =
            c.type == kft_float ? static_cast<TTbEdit *>(add<TTbFloatEdit>()) : add<TTbDateEdit>();
        edit->SetField(field.get());

        typeAndLeave(edit, QString::fromUtf8(c.bad));
        EXPECT_EQ(field->GetString(), QString::fromUtf8(c.start));
        EXPECT_EQ(Messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(QApplication::focusWidget(), edit);

        typeAndLeave(edit, QString::fromUtf8(c.good));
        EXPECT_EQ(field->GetString(), QString::fromUtf8(c.good));

        typeAndLeave(edit, QString());
        EXPECT_EQ(field->GetString(), QString());
        // Messages is not cleared within a turn, so a count of 1 shows that neither the good text
        // nor the blank added a message to the one from the bad text.
        EXPECT_EQ(Messages.size(), 1);
    }

    // Text in the field that is no number is reported, not thrown out of the change.
    Messages.clear();
    auto field = makeField(kft_float);
    auto *edit = add<TTbFloatEdit>();
    edit->SetField(field.get());
    // The edit's change handler runs inside SetString, so an exception from reading "abc" as a
    // number would reach whoever set the field. The edit shows the text and reports it through the
    // hook.
    EXPECT_NO_THROW(field->SetString(QStringLiteral("abc")));
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("abc is not valid float format!")});
}

TEST_F(EditFixture, RefusedValues_twoControlsDoNotPullTheFocusFromEachOther)
{
    activate();
    auto f1 = makeField(kft_float);
    auto f2 = makeField(kft_float);
    auto *a = add<TTbFloatEdit>();
    auto *b = add<TTbFloatEdit>();
    a->SetField(f1.get());
    b->SetField(f2.get());
    // Set from code, so b holds a bad text before it ever has the focus, and nothing is reported
    // yet.
    b->setText(QStringLiteral("bad b"));
    // Leaving a gives b the focus, a refuses and takes it back, and b thereby loses it while
    // holding a bad text of its own. If b refused as well, the two would go on pulling; the single
    // message and the focus on a show that it does not.
    typeAndLeave(a, QStringLiteral("bad a"), b);
    EXPECT_EQ(Messages, QStringList{QStringLiteral("bad a is not valid float format!")});
    EXPECT_EQ(QApplication::focusWidget(), a);
    EXPECT_TRUE(f1->GetString().isEmpty());
    EXPECT_TRUE(f2->GetString().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Binding lifetime

TEST_F(EditFixture, Binding_controlGoneLeavesTheFieldWithoutItsHandler)
{
    auto field = makeField(kft_string, QStringLiteral("a"));
    {
        // The edit lives in an inner block so that it is destroyed while the field is still there.
        // A handler left behind would call into a dead control at the next SetString.
        TTbEdit edit;
        edit.SetField(field.get());
        EXPECT_TRUE(bool(field->OnChange()));
    }
    EXPECT_FALSE(bool(field->OnChange()));
    EXPECT_NO_THROW(field->SetString(QStringLiteral("b")));

    // A control that is not the field's handler any more leaves the newer one alone.
    TTbEdit first;
    first.SetField(field.get());
    {
        TTbEdit second;
        second.SetField(field.get());
    }
    // The second edit took over the handler and has been destroyed. The first is not made the
    // handler again, so it keeps the "b" it showed when it was bound.
    field->SetString(QStringLiteral("c"));
    EXPECT_EQ(first.text(), QStringLiteral("b"));
}

TEST_F(EditFixture, Binding_fieldGoneUnbindsTheControl)
{
    activate();
    TTbSimpleObject owner(nullptr);
    TMavFields source;
    source.AddField(QStringLiteral("name"), kft_string, QStringLiteral("x"));
    owner.SetFields(&source);
    auto *edit = add<TTbEdit>();
    auto *box = add<TTBCheckBox>();
    // Both controls are bound to one field, and the box, bound last, holds its change handler. The
    // edit must be unbound too when the field goes, so unbinding cannot depend on being the
    // handler.
    edit->SetField(owner.GetFBN(QStringLiteral("name")));
    box->SetField(owner.GetFBN(QStringLiteral("name")));
    owner.SetFields(&source); // the old fields are freed
    EXPECT_EQ(edit->Field(), nullptr);
    EXPECT_EQ(box->Field(), nullptr);
    // Typing and clicking in unbound controls must reach no field. The field is looked up again by
    // name because the pointer from before SetFields is no longer valid.
    typeAndLeave(edit, QStringLiteral("y"));
    box->click();
    EXPECT_EQ(owner.GetFBN(QStringLiteral("name"))->GetString(), QStringLiteral("x"));
}

TEST_F(EditFixture, Binding_toAnotherFieldStopsFollowingTheOldOne)
{
    auto a = makeField(kft_string, QStringLiteral("a"));
    auto b = makeField(kft_string, QStringLiteral("b"));
    TTbEdit edit;
    edit.SetField(a.get());
    edit.SetField(b.get());
    // The old field is still alive, so SetField has to have taken the edit's handler off it;
    // otherwise "changed" would replace "b".
    a->SetString(QStringLiteral("changed"));
    EXPECT_EQ(edit.text(), QStringLiteral("b"));
}

// ---------------------------------------------------------------------------------------------
// Multi-line editors

TEST_F(EditFixture, Memos_keepCrLfAndWriteOnlyWhatChanged)
{
    activate();
    auto *plain = add<TTbMemoEdit>();
    auto *adv = add<TTbAdvMemoEdit>();
    auto *syn = add<TTbSynMemoEdit>();
    // The three editors differ in how their text is read, so each entry carries its own lambdas
    // for binding and reading, and one loop can put them through the same steps.
    struct Editor {
        const char *name;
        QWidget *widget;
        std::function<void(TMavField *)> bind;
        std::function<QString()> text;
    } editors[] = {
        {"TTbMemoEdit", plain, [&](TMavField *f) { plain->SetField(f); },
         [&] { return plain->toPlainText(); }},
        {"TTbAdvMemoEdit", adv, [&](TMavField *f) { adv->SetField(f); }, [&] { return adv->GetText(); }},
        {"TTbSynMemoEdit", syn, [&](TMavField *f) { syn->SetField(f); }, [&] { return syn->text(); }},
    };
    for (const Editor &e : editors) {
        SCOPED_TRACE(e.name);
        // Stored with bare LF: passing through the editor changes nothing.
        auto field = makeField(kft_memo, QStringLiteral("one\ntwo"));
        e.bind(field.get());
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("one")));
        e.widget->setFocus(Qt::TabFocusReason);
        Other->setFocus(Qt::TabFocusReason);
        // The focus came and went without typing. Writing back at that point would turn LF into CR
        // LF and mark the field as changed although the user did nothing.
        EXPECT_FALSE(field->Changed());
        EXPECT_EQ(field->GetString(), QStringLiteral("one\ntwo"));

        // Later changes of the field are shown, the user's text goes back with CR LF.
        field->SetString(QStringLiteral("three"));
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("three")));
        e.widget->setFocus(Qt::TabFocusReason);
        // Ctrl+Home puts the caret before "three", so "x" and Return make a first line of their
        // own: "x", CR LF, "three".
        QTest::keyClick(e.widget, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClicks(e.widget, QStringLiteral("x"));
        QTest::keyClick(e.widget, Qt::Key_Return);
        Other->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(field->GetString(), QStringLiteral("x\r\nthree"));

        // Another window or a popup taking the focus is no exit.
        e.widget->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(e.widget, QStringLiteral("y"));
        for (Qt::FocusReason reason : {Qt::ActiveWindowFocusReason, Qt::PopupFocusReason}) {
            QFocusEvent out(QEvent::FocusOut, reason);
            QApplication::sendEvent(e.widget, &out);
        }
        EXPECT_EQ(field->GetString(), QStringLiteral("x\r\nthree"));
        Other->setFocus(Qt::TabFocusReason);
        // Asks just that the "y" got to the field, not where in the text it landed.
        EXPECT_NE(field->GetString(), QStringLiteral("x\r\nthree"));
    }
}

// Leaving the syntax editor writes its text back. The caret, the undo steps and blanks at the
// ends stay as the user left them; a value changed elsewhere is still shown.
TEST_F(EditFixture, SynMemo_anExitKeepsTheCaretAndTheUndoSteps)
{
    activate();
    auto *syn = add<TTbSynMemoEdit>();
    auto field = makeField(kft_memo, QStringLiteral("SELECT id\r\nFROM t"));
    syn->SetField(field.get());
    syn->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(syn, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(syn, QStringLiteral(" x  "));
    // Index 7 on the first line is right after "SELECT ", away from the typing at the end, so a
    // reload that moved the caret would show.
    syn->setCursorPosition(0, 7);
    Other->setFocus(Qt::MouseFocusReason);
    // The field gets the text without the two blanks at the end while the editor keeps them. The
    // two therefore differ after an exit, and this difference alone must not make the editor load
    // the field's text again.
    EXPECT_EQ(field->GetString(), QStringLiteral("SELECT id\r\nFROM t x"));

    int line = -1, index = -1;
    syn->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(index, 7);
    EXPECT_EQ(syn->text(), QStringLiteral("SELECT id\r\nFROM t x  "));
    syn->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(syn, QStringLiteral("name, "));
    EXPECT_EQ(syn->text(), QStringLiteral("SELECT name, id\r\nFROM t x  "));
    // Undo takes back the typing before the exit, not a reload of the whole text.
    syn->undo();
    syn->undo();
    EXPECT_EQ(syn->text(), QStringLiteral("SELECT id\r\nFROM t"));

    field->SetString(QStringLiteral("SELECT 1"));
    EXPECT_EQ(syn->text(), QStringLiteral("SELECT 1"));
}

// ---------------------------------------------------------------------------------------------
// List controls

namespace
{

// Adds nothing to its base; it exists so that a class filter has a type to tell apart.
class Kind : public TTbSimpleObject
{
public:
    using TTbSimpleObject::TTbSimpleObject;
};

// Objects with a caption and a code; the third is of class Kind, the fourth has no caption.
struct Objects {
    Objects()
    {
        add(new TTbSimpleObject(&List), "Alpha", "A");
        add(new TTbSimpleObject(&List), "Beta", "B");
        add(new Kind(&List), "Gamma", "G");
        auto *bare = new TTbSimpleObject(&List);
        // Having a code but no caption, this object is left out of the lists below: they show
        // three entries for four objects.
        bare->Fields->AddField(QStringLiteral("code"), kft_string, QStringLiteral("Z"));
        List.AddItem(std::unique_ptr<TTbSimpleObject>(bare));
    }
    // The list takes ownership through the unique_ptr, so the raw pointer is not to be deleted by
    // the caller. The order of the calls gives the entries their positions: Alpha 0, Beta 1, Gamma
    // 2.
    void add(TTbSimpleObject *o, const char *caption, const char *code)
    {
        o->Fields->AddField(QStringLiteral("caption"), kft_string, QString::fromUtf8(caption));
        o->Fields->AddField(QStringLiteral("code"), kft_string, QString::fromUtf8(code));
        List.AddItem(std::unique_ptr<TTbSimpleObject>(o));
    }
    TTbListObject List{nullptr};
};

QStringList itemsOf(const QComboBox *C)
{
    QStringList r;
    for (int i = 0; i < C->count(); ++i)
        r << C->itemText(i);
    return r;
}

} // namespace

TEST_F(EditFixture, ComboBox_listsSelectsAndStoresWhatTheUserChooses)
{
    activate();
    Objects objects;
    auto field = makeField(kft_string, QStringLiteral("B"));
    auto *combo = add<TTbComboBox>();
    QStringList events;
    // Records the field's value at the moment of the event, which proves that the choice is stored
    // before the event is raised.
    combo->OnChangeItem = [&](QObject *) { events << field->GetString(); };
    combo->SetListSource(&objects.List);
    combo->SetListFieldName(QStringLiteral("CAPTION")); // names match without case
    combo->SetListFieldValue(QStringLiteral("code"));
    combo->SetField(field.get());
    EXPECT_EQ(itemsOf(combo), (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(combo->currentIndex(), 1);

    field->SetString(QStringLiteral("G"));
    EXPECT_EQ(combo->currentIndex(), 2);
    // No object has this code, so the combo box shows no selection and leaves the field's text as
    // it is.
    field->SetString(QStringLiteral("none"));
    EXPECT_EQ(combo->currentIndex(), -1);

    // The program's choice is not stored; the user's is, and the event follows.
    combo->setCurrentIndex(0);
    EXPECT_EQ(field->GetString(), QStringLiteral("none"));
    EXPECT_TRUE(events.isEmpty());
    combo->setFocus();
    // Down moves from Alpha at 0 to Beta at 1, as a user's choice, so its code "B" is stored.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(field->GetString(), QStringLiteral("B"));
    EXPECT_EQ(events, QStringList{"B"});

    // An empty first entry stores the null value; the class filter lists Kind objects only.
    combo->UseNull = true;
    combo->NullValue = QStringLiteral("-1");
    combo->FilterClass = TbIsClass<Kind>();
    // The settings above are plain members, so the list is rebuilt here. The field still holds
    // "B", but Beta is not a Kind; with no match left, the empty entry at 0 is selected.
    combo->RefreshFields();
    EXPECT_EQ(itemsOf(combo), (QStringList{"", "Gamma"}));
    EXPECT_EQ(combo->currentIndex(), 0);
    // ChangeItem acts like a choice by the user and stores the value: entry 1 gives Gamma's "G",
    // entry 0 the null value "-1".
    combo->ChangeItem(1);
    EXPECT_EQ(field->GetString(), QStringLiteral("G"));
    combo->ChangeItem(0);
    EXPECT_EQ(field->GetString(), QStringLiteral("-1"));
}

TEST_F(EditFixture, ListBox_filledByCallerStoresTheUsersSelection)
{
    activate();
    Objects objects;
    auto field = makeField(kft_string, QStringLiteral("B"));
    auto *box = add<TTbListBox>();
    int events = 0;
    box->OnChangeItem = [&](QObject *) { ++events; };
    box->SetListSource(&objects.List);
    box->SetListFieldName(QStringLiteral("caption"));
    box->SetListFieldValue(QStringLiteral("code"));
    box->SetField(field.get());
    // Unlike the combo box, the list box stays empty after SetField; RefreshFields fills it and
    // selects the row of the field's value, here "B" in row 1.
    EXPECT_EQ(box->count(), 0);
    box->RefreshFields();
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->currentRow(), 1);

    box->setCurrentRow(0);
    EXPECT_EQ(field->GetString(), QStringLiteral("B"));
    box->setFocus();
    // End goes from row 0 to the last row, Gamma, and stores "G". The count of 1 shows that
    // setCurrentRow from code raised no event.
    QTest::keyClick(box, Qt::Key_End);
    EXPECT_EQ(field->GetString(), QStringLiteral("G"));
    EXPECT_EQ(events, 1);
}

TEST_F(EditFixture, ComboBoxNoS_mapsCaptionsToValues)
{
    activate();
    auto field = makeField(kft_string, QStringLiteral("2"));
    auto *combo = add<TTbComboBoxNoS>();
    combo->SetListCaptions({"Left", "Center", "Right", "Extra"});
    // Values pair with captions by position, not by number: "2" stands second and so belongs to
    // "Center". "Extra" has no partner.
    combo->SetListValues({"0", "2", "1"});
    int events = 0;
    combo->OnChangeItem = [&](QObject *) { ++events; };
    combo->SetField(field.get());
    EXPECT_EQ(combo->currentText(), QStringLiteral("Center"));
    // Not followed: the box shows what it showed.
    field->SetString(QStringLiteral("1"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Center"));

    combo->setFocus();
    // The first Down goes from Center at 1 to Right at 2 and stores "1"; the next reaches Extra at
    // 3, which still raises the event.
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(field->GetString(), QStringLiteral("1"));
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(field->GetString(), QString()); // past the values: the empty text
    EXPECT_EQ(events, 2);
}

// ---------------------------------------------------------------------------------------------
// Check boxes

TEST_F(EditFixture, CheckBox_greyForOtherTextsClicksStoreTheValues)
{
    activate();
    auto field = makeField(kft_string);
    auto *box = add<TTBCheckBox>();
    box->SetField(field.get());
    // The new field is empty, which is neither "1" nor "0", so binding shows the grey state. A
    // click from there checks the box, the next one unchecks it.
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    box->click();
    EXPECT_EQ(field->GetString(), QStringLiteral("1"));
    box->click();
    EXPECT_EQ(field->GetString(), QStringLiteral("0"));

    // The program's changes are not stored; texts other than the two leave the box alone.
    box->setCheckState(Qt::Checked);
    EXPECT_EQ(field->GetString(), QStringLiteral("0"));
    field->SetString(QStringLiteral("maybe"));
    // A later change to another text does not bring the grey state back, as binding did; the box
    // keeps the check set from code.
    EXPECT_EQ(box->checkState(), Qt::Checked);
    field->SetString(QStringLiteral("0"));
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
}

// In binary 5 is 101: bit 2 is set and clearing it leaves 1, bit 1 is clear and setting it gives
// 7. In -1 all 32 bits are set, so clearing bit 31, the sign, leaves 2147483647.
TEST_F(EditFixture, BitCheckBox_readsAndSetsOneBit)
{
    struct Case {
        int bit;
        const char *value;
        bool checked;
        const char *afterClick;
    } cases[] = {
        {2, "5", true, "1"},
        {1, "5", false, "7"},
        {31, "-1", true, "2147483647"},
        {33, "2", true, "2"}, // bit 33 reads bit 1; no bit past 31 can be set
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bit);
        auto field = makeField(kft_integer, QString::fromUtf8(c.value));
        TTbBitCheckBox box;
        // The bit is chosen before the field is bound, so the state shown on binding is already
        // that of the right bit.
        box.SetBit(c.bit);
        box.SetField(field.get());
        EXPECT_EQ(box.isChecked(), c.checked);
        box.click();
        EXPECT_EQ(field->GetString(), QString::fromUtf8(c.afterClick));
    }
}
