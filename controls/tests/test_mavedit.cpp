// Tests of unit MavEdit: the older field-bound edits offscreen, message boxes through the hook.
#include <gtest/gtest.h>

#include "keltest.h"
#include "mavedit.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

namespace
{

// Tests edits that are bound to a field in both directions: leaving an edit stores its text in the
// field, and a change of the field shows in the edits bound to it. Storing hangs on the focus, so
// the fixture shows an active window with a plain line edit that serves only to take the focus
// away. Messages are collected in a list instead of opening boxes. The message hook and the format
// settings are global, so they are reset around each test.
const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new KelApplicationEnvironment);

class MavEditFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetFormatSettings();
        // Captures this, so TearDown has to clear the hook before the fixture is destroyed.
        TbEditShowMessage = [this](const QString &Text) { Messages << Text; };
        Window = std::make_unique<QWidget>();
        Layout = new QVBoxLayout(Window.get());
        Other = add<QLineEdit>();
        Window->show();
        QApplication::setActiveWindow(Window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get(), 2000));
    }
    void TearDown() override
    {
        // The edits are destroyed while the hook still stands, so a message raised on the way out
        // is still collected.
        Window.reset();
        TbEditShowMessage = nullptr;
        ResetFormatSettings();
    }
    template <class T> T *add()
    {
        auto *w = new T(Window.get());
        Layout->addWidget(w);
        // An edit added to a window already on the screen stays hidden until it is shown, and a
        // hidden widget takes no focus.
        w->show();
        return w;
    }
    // Enters and leaves without typing, which shows what an edit writes back when its text was not
    // touched.
    void pass(QWidget *W)
    {
        W->setFocus(Qt::TabFocusReason);
        Other->setFocus(Qt::TabFocusReason);
    }
    void typeAndLeave(QLineEdit *W, const QString &Text)
    {
        W->setFocus(Qt::TabFocusReason);
        // Typed text has to replace the old value, not extend it.
        W->selectAll();
        QTest::keyClicks(W, Text);
        Other->setFocus(Qt::TabFocusReason);
    }

    std::unique_ptr<QWidget> Window;
    QVBoxLayout *Layout = nullptr;
    QLineEdit *Other = nullptr;
    QStringList Messages;
};

std::unique_ptr<TMavField> makeField(TMavFieldType Type, const QString &Value = {})
{
    auto f = CreateMavField(QStringLiteral("f"), Type);
    f->SetValue(Value);
    return f;
}

} // namespace

TEST_F(MavEditFixture, MavEdit_followsAfterTheOwnersHandlerWhichKeepsRunning)
{
    TTbSimpleObject owner(nullptr);
    TMavFields source;
    source.AddField(QStringLiteral("name"), kft_string, QStringLiteral("a"));
    owner.SetFields(&source);
    TMavField *field = owner.GetFBN(QStringLiteral("name"));
    int ownerCalls = 0;
    owner.OnChangeField = [&](TMavField *) { ++ownerCalls; };

    auto *tbEdit = add<TTbEdit>();
    auto *mavEdit = add<TMavEdit>();
    tbEdit->SetField(field);
    mavEdit->SetField(field);
    mavEdit->SetField(field); // bound twice: still one follower
    typeAndLeave(mavEdit, QStringLiteral("b"));
    EXPECT_EQ(field->GetString(), QStringLiteral("b"));
    EXPECT_EQ(tbEdit->text(), QStringLiteral("b"));
    // Two edits follow the field, yet one change calls the owner's handler once.
    EXPECT_EQ(ownerCalls, 1);

    field->SetString(QStringLiteral("c"));
    EXPECT_EQ(tbEdit->text(), QStringLiteral("c"));
    EXPECT_EQ(mavEdit->text(), QStringLiteral("c"));
    EXPECT_EQ(ownerCalls, 2);

    // Gone: the owner's handler is back in its place.
    delete mavEdit;
    field->SetString(QStringLiteral("d"));
    // Deleting a bound edit must neither cut the owner's handler off nor leave a call into the
    // deleted edit.
    EXPECT_EQ(ownerCalls, 3);
}

TEST_F(MavEditFixture, MavEdit_unboundEmptiesAndExitTouchesNothing)
{
    auto field = makeField(kft_integer, QStringLiteral("1"));
    auto *edit = add<TMavEdit>();
    edit->SetField(field.get());
    edit->SetField(nullptr);
    EXPECT_TRUE(edit->text().isEmpty());
    // The edit is unbound here, so leaving it must not write to the field it showed before.
    typeAndLeave(edit, QStringLiteral("2"));
    EXPECT_EQ(field->GetString(), QStringLiteral("1"));

    edit->SetField(field.get());
    typeAndLeave(edit, QStringLiteral("x"));
    // A text that is no integer is still stored. The refusal consists of the message and of the
    // focus, which returns to the edit.
    EXPECT_EQ(field->GetString(), QStringLiteral("x"));
    EXPECT_EQ(Messages, QStringList{QStringLiteral("Nesprávný formát zápisu položky!")});
    EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST_F(MavEditFixture, MavFloatEdit_showsAndStoresWithTheSettingsSeparator)
{
    // Each stored and typed value uses the separator that is not set, so every step has to convert
    // it.
    struct Case {
        char separator;
        const char *stored;
        const char *shown;
        const char *typed;
        const char *written;
    } cases[] = {
        {',', "2.5", "2,5", "3.25", "3,25"},
        {'.', "2,5", "2.5", "3,25", "3.25"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.separator);
        FormatSettings().DecimalSeparator = QLatin1Char(c.separator);
        auto field = makeField(kft_float, QString::fromUtf8(c.stored));
        auto *edit = add<TMavFloatEdit>();
        edit->SetField(field.get());
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
        // Leaving without typing already rewrites the field: "2.5" is stored as "2,5" when the
        // separator is a comma.
        pass(edit);
        EXPECT_EQ(field->GetString(), QString::fromUtf8(c.shown));
        typeAndLeave(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(field->GetString(), QString::fromUtf8(c.written));
        EXPECT_TRUE(field->IsValid());
    }
    EXPECT_TRUE(Messages.isEmpty());
}

TEST_F(MavEditFixture, MavFloatEdit_reportsRangeAndTextThatIsNoNumber)
{
    auto field = makeField(kft_float);
    auto *edit = add<TMavFloatEdit>();
    // Only the lower bound is set; the message prints the upper one as 0,00. The value 0,5 lies
    // below 1 and is reported as soon as the field changes, without a focus change.
    edit->RangeLo = 1;
    edit->SetField(field.get());
    field->SetString(QStringLiteral("0,5"));
    // The text that is no number is reported through the hook and still shown; no exception may
    // reach the code that sets the field.
    EXPECT_NO_THROW(field->SetString(QStringLiteral("abc")));
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    EXPECT_EQ(Messages, (QStringList{QStringLiteral("Hodnota čísla není v povoleném rozsahu 1,00 - 0,00"),
                                     QStringLiteral("abc is not valid float format!")}));
    edit->SetField(nullptr);
    EXPECT_TRUE(edit->text().isEmpty());
}

TEST_F(MavEditFixture, MavDateEdit_storesAnyTextWithoutAMessage)
{
    auto field = makeField(kft_date, QStringLiteral("1.1.2024"));
    auto *edit = add<TMavDateEdit>();
    edit->SetField(field.get());
    EXPECT_EQ(edit->text(), QStringLiteral("1.1.2024"));
    // The text is trimmed before it is stored, but not checked as a date.
    typeAndLeave(edit, QStringLiteral(" not a date "));
    EXPECT_EQ(field->GetString(), QStringLiteral("not a date"));
    EXPECT_TRUE(Messages.isEmpty());
    edit->SetField(nullptr);
    // Unbinding leaves the text in this edit, whereas TMavEdit and TMavFloatEdit empty themselves.
    EXPECT_EQ(edit->text(), QStringLiteral("not a date"));
}
