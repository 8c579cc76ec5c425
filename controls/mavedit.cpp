// Unit MavEdit of tb_visual: the older field-bound edits.
#include "mavedit.h"

#include <limits>

#include <QFocusEvent>

#include "rtlformat.h"

namespace
{

// A decimal point or comma becomes the separator of the format settings.
QString withDecimalSeparator(const QString &Text)
{
    // Works on a copy and swaps characters one for one: with a comma as separator, 3.5 becomes 3,5
    // and the length stays the same.
    QString t = Text;
    const QChar separator = FormatSettings().DecimalSeparator;
    for (QChar &c : t)
        if (c == u'.' || c == u',')
            c = separator;
    return t;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TMavEdit

TMavEdit::TMavEdit(QWidget *Parent) : QLineEdit(Parent)
{
    // No length limit of its own: the field's value is never cut, and the exit writes it back.
    setMaxLength(std::numeric_limits<int>::max());
}

TMavEdit::~TMavEdit() = default;

void TMavEdit::SetField(TMavField *F)
{
    FLink.Bind(F);
    if (!F) {
        // Returns before OnExit is touched, so a handler set earlier stays in place.
        clear();
        return;
    }
    ChangeField(F);
    // Replaces whatever OnExit held, so a handler of the caller's own has to be assigned after
    // SetField.
    OnExit = [this](QObject *Sender) { ExitEdit(Sender); };
    FLink.SubscribeAfterOwner([this](TMavField *f) { ChangeField(f); });
}

void TMavEdit::ChangeField(TMavField *F)
{
    // A null field leaves the text as it is; emptying the edit is done by SetField.
    if (F)
        setText(F->GetString());
}

void TMavEdit::ExitEdit(QObject *)
{
    WriteEditText(this, FLink, TrimText(text()));
}

void TMavEdit::focusOutEvent(QFocusEvent *E)
{
    // The line edit finishes its own focus handling first, since the exit handler may put the
    // focus back into the edit.
    QLineEdit::focusOutEvent(E);
    RaiseEditExit(this, E, OnExit);
}

// ---------------------------------------------------------------------------------------------
// TMavFloatEdit

TMavFloatEdit::TMavFloatEdit(QWidget *Parent) : TMavEdit(Parent) {}

void TMavFloatEdit::SetField(TMavField *F)
{
    FLink.Bind(F);
    ChangeField(F);
    // Set for a null field too, unlike in the base class; only the subscription below needs a
    // field.
    OnExit = [this](QObject *Sender) { ExitEdit(Sender); };
    if (F)
        FLink.Subscribe([this](TMavField *f) { ChangeField(f); });
}

void TMavFloatEdit::ChangeField(TMavField *F)
{
    if (!F) {
        clear();
        return;
    }
    const QString text = withDecimalSeparator(F->GetString());
    // The edit shows the text before it is checked, so a value that gets reported is already
    // visible. The field itself is not rewritten here.
    setText(text);
    CheckFloatText(text, F->GetString(), RangeLo, RangeHi);
}

void TMavFloatEdit::ExitEdit(QObject *)
{
    // Either decimal sign may be typed: with a comma as separator, " 3.5 " goes to the field as
    // 3,5.
    WriteEditText(this, FLink, withDecimalSeparator(TrimText(text())));
}

// ---------------------------------------------------------------------------------------------
// TMavDateEdit

TMavDateEdit::TMavDateEdit(QWidget *Parent) : TMavEdit(Parent) {}

void TMavDateEdit::SetField(TMavField *F)
{
    FLink.Bind(F);
    ChangeField(F);
    OnExit = [this](QObject *Sender) { ExitEdit(Sender); };
    if (F)
        FLink.Subscribe([this](TMavField *f) { ChangeField(f); });
}

void TMavDateEdit::ChangeField(TMavField *F)
{
    if (F)
        setText(F->GetString());
}

void TMavDateEdit::ExitEdit(QObject *)
{
    // Writes straight to the field, without the WriteEditText step of the other edits; with no
    // field bound the typed text goes nowhere.
    if (TMavField *f = Field())
        f->SetString(TrimText(text()));
}
