// Unit TbEdit of tb_visual: the field-bound edit controls.
#include "tbedit.h"

#include <limits>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <Qsci/qscicommandset.h>

#include "codes.h"
#include "rtlformat.h"
#include "tbmodal.h"

// Every message of these controls goes through this replaceable function, so a program can report
// in another way without touching them. The default blocks in a modal box, which itself takes the
// focus away while a refusal is still in progress.
std::function<void(const QString &Text)> TbEditShowMessage = [](const QString &Text) {
    QMessageBox::warning(TbDialogOwner(), QApplication::applicationDisplayName(), Text);
};

namespace
{

const QString invalidValueText = QStringLiteral("Nesprávný formát zápisu položky!");

// The control taking the focus back for a value it refused; other controls' focus-outs meanwhile
// are no exits (else two refusing controls would pull the focus from each other for ever).
QPointer<QWidget> refusingControl;

QString toLf(const QString &Text)
{
    // The pairs have to go first: replacing lone carriage returns before them would turn one
    // "\r\n" into two line breaks.
    QString t = Text;
    return t.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// A memo's text equal to the field's apart from line ends is no change: writing it back would
// only mark the owning object changed.
bool sameApartFromLineEnds(const QString &A, const QString &B)
{
    return A == B || toLf(A) == toLf(B);
}

} // namespace

bool IsEditExit(const QWidget *Control, const QFocusEvent *Event)
{
    // For these reasons the focus leaves only for a while (another window, a popup, the menu bar),
    // so the edit is not finished and nothing is written to the field.
    switch (Event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return false;
    default:
        return !refusingControl || refusingControl.data() == Control;
    }
}

void RefuseEditExit(QWidget *Control, const QString &Msg)
{
    // The mark is set before setFocus, because that call sends a focus-out to the control the user
    // has just entered, and IsEditExit must already ignore it. A refusal that arrives while
    // another control holds the mark shows its message but does not take the focus.
    if (!refusingControl) {
        refusingControl = Control;
        Control->setFocus(Qt::OtherFocusReason);
    }
    TbEditShowMessage(Msg);
    // Only the control that holds the mark clears it. If that control is destroyed while the
    // message is open, the QPointer has become null by itself, so later exits are not blocked.
    if (refusingControl == Control)
        refusingControl = nullptr;
}

QString TrimText(const QString &Text)
{
    // Everything up to code 32 is cut at both ends: spaces, tabs, line breaks and other control
    // characters, but not a no-break space. "\t 12 \r\n" gives "12"; in a blank text the first
    // loop reaches the end and the result is empty.
    qsizetype from = 0;
    qsizetype to = Text.size();
    while (from < to && Text.at(from).unicode() <= 32)
        ++from;
    while (to > from && Text.at(to - 1).unicode() <= 32)
        --to;
    return Text.mid(from, to - from);
}

void RaiseEditExit(QWidget *Control, const QFocusEvent *Event, const TNotifyEvent &OnExit)
{
    if (OnExit && IsEditExit(Control, Event))
        OnExit(Control);
}

void CheckFloatText(const QString &Text, const QString &Shown, double RangeLo, double RangeHi)
{
    if (Text.isEmpty())
        return;
    double value = 0;
    // This check reports and changes nothing. A limit of 0 means no limit on that side: with 0 and
    // 100, the value -5 passes and 150 is reported.
    if (!TryStrToFloat(Text, value))
        TbEditShowMessage(Format(QStringLiteral("%s is not valid float format!"), {Shown}));
    else if ((RangeLo != 0 && value < RangeLo) || (RangeHi != 0 && value > RangeHi))
        TbEditShowMessage(
            Format(QStringLiteral("Hodnota čísla není v povoleném rozsahu %f - %f"), {RangeLo, RangeHi}));
}

void WriteEditText(QWidget *Control, const TTbFieldLink &Link, const QString &Text)
{
    TMavField *f = Link.Field();
    if (!f)
        return;
    // SetString may run change handlers that destroy the control or bind it to another field. The
    // control is therefore checked first, as Link may live inside it, and the field is asked for
    // its validity only if it is still the bound one.
    QPointer<QWidget> self = Control;
    f->SetString(Text);
    if (self && Link.Field() == f && !f->IsValid())
        RefuseEditExit(Control, invalidValueText);
}

// ---------------------------------------------------------------------------------------------
// TTbFieldLink

struct TTbFieldLink::State {
    // A plain pointer that may outlive its field; read it through TTbFieldLink::Field(), which
    // checks Alive first.
    TMavField *Field = nullptr;
    std::weak_ptr<const void> Alive;
};

// The handler a link installs in a field. It reaches the control only while the link exists and
// is still bound to that field; a chained handler always runs first.
struct TTbFieldLink::Hook {
    // Weak, so a hook left behind in a field neither keeps the state of a destroyed link alive nor
    // calls into its control.
    std::weak_ptr<State> Link;
    // Serves only for comparison, to tell this link's hooks from those of other links; it is never
    // dereferenced.
    const State *Id = nullptr;
    std::function<void(TMavField *)> Call;
    TMavFieldEvent Previous;

    void operator()(TMavField *F) const
    {
        // The link is looked at only after the chained handler has run, since that handler may
        // destroy the control or bind it elsewhere. The comparison with F then stops a call for a
        // field the link has left.
        if (Previous)
            Previous(F);
        if (std::shared_ptr<State> s = Link.lock(); s && s->Field == F)
            Call(F);
    }
};

TTbFieldLink::TTbFieldLink() : FState(std::make_shared<State>()) {}

TTbFieldLink::~TTbFieldLink()
{
    unhook();
}

TMavField *TTbFieldLink::Field() const
{
    // Once the field's liveness token has expired the link acts as unbound, so callers need only a
    // null test.
    return FState->Alive.expired() ? nullptr : FState->Field;
}

void TTbFieldLink::Bind(TMavField *F)
{
    // The old field has to be released first, because unhook finds it through the members that the
    // next lines overwrite. Binding installs no handler; that takes a subscription afterwards.
    unhook();
    FState->Field = F;
    FState->Alive = F ? F->Liveness() : std::weak_ptr<const void>();
}

void TTbFieldLink::Subscribe(std::function<void(TMavField *)> Handler)
{
    // The hook goes in with an empty Previous, so a handler already set as OnChange is not
    // chained. Without a bound field nothing happens, hence SetField binds before it subscribes.
    if (TMavField *f = Field())
        f->SetOnChange(Hook{FState, FState.get(), std::move(Handler), {}});
}

void TTbFieldLink::SubscribeAfterOwner(std::function<void(TMavField *)> Handler)
{
    TMavField *f = Field();
    if (!f)
        return;
    // This uses the field's other event, OnChangeField, and keeps the handler found there, so the
    // owner's reaction comes before the control's.
    TMavFieldEvent previous = f->OnChangeField();
    // On a repeated subscription the handler found is this link's own hook. Taking over what that
    // hook had chained replaces it instead of stacking a second one, which would call the control
    // twice. The value is copied through a temporary because it lies inside the very object being
    // assigned.
    if (const Hook *ours = previous.target<Hook>(); ours && ours->Id == FState.get())
        previous = TMavFieldEvent(ours->Previous);
    f->SetOnChangeField(Hook{FState, FState.get(), std::move(Handler), std::move(previous)});
}

void TTbFieldLink::unhook()
{
    TMavField *f = Field();
    if (!f)
        return;
    // When another link has since installed its hook in the same field, the Id differs and that
    // hook stays.
    if (const Hook *h = f->OnChange().target<Hook>(); h && h->Id == FState.get())
        f->SetOnChange(nullptr);
    if (const Hook *h = f->OnChangeField().target<Hook>(); h && h->Id == FState.get()) {
        // The chained handler is copied out before the hook that holds it is replaced, so the
        // owner's handler is back in place once the control lets go.
        const TMavFieldEvent previous = h->Previous;
        f->SetOnChangeField(previous);
    }
}

// ---------------------------------------------------------------------------------------------
// TTbEdit

TTbEdit::TTbEdit(QWidget *Parent) : QLineEdit(Parent)
{
    // No length limit of its own: the field's value is never cut, and the exit writes it back.
    setMaxLength(std::numeric_limits<int>::max());
}

TTbEdit::~TTbEdit() = default;

void TTbEdit::SetField(TMavField *F)
{
    // OnExit is set even for a null field; the exit then ends in WriteEditText, which does nothing
    // without a bound field. A null field also leaves the text shown as it was.
    FLink.Bind(F);
    ChangeField(F);
    OnExit = [this](QObject *Sender) { ExitEdit(Sender); };
    if (F)
        FLink.Subscribe([this](TMavField *f) { ChangeField(f); });
}

void TTbEdit::ChangeField(TMavField *F)
{
    if (F)
        setText(F->GetString());
}

void TTbEdit::ExitEdit(QObject *)
{
    WriteEditText(this, FLink, TrimText(text()));
}

void TTbEdit::focusOutEvent(QFocusEvent *E)
{
    // The line edit finishes losing the focus before the exit is raised, as the exit may refuse
    // the value and call setFocus on this same control.
    QLineEdit::focusOutEvent(E);
    RaiseEditExit(this, E, OnExit);
}

// ---------------------------------------------------------------------------------------------
// TTbFloatEdit

TTbFloatEdit::TTbFloatEdit(QWidget *Parent) : TTbEdit(Parent) {}

void TTbFloatEdit::ChangeField(TMavField *F)
{
    if (!F)
        return;
    // The field's text is shown even when it is no number or out of range; the check only reports.
    // The range is tested here, whereas ExitEdit tests only that the text reads as a number.
    const QString text = F->GetString();
    setText(text);
    CheckFloatText(text, text, RangeLo, RangeHi);
}

void TTbFloatEdit::ExitEdit(QObject *Sender)
{
    if (!Field())
        return;
    const QString t = text();
    double value = 0;
    // Blank text clears the field; it is no number to check.
    if (!TrimText(t).isEmpty() && !TryStrToFloat(t, value)) {
        // Returning here leaves the field with its former value, while the refused text stays in
        // the control to be corrected.
        RefuseEditExit(this, Format(QStringLiteral("%s is not valid float format!"), {t}));
        return;
    }
    TTbEdit::ExitEdit(Sender);
}

// ---------------------------------------------------------------------------------------------
// TTbDateEdit

TTbDateEdit::TTbDateEdit(QWidget *Parent) : TTbEdit(Parent) {}

void TTbDateEdit::ExitEdit(QObject *)
{
    TMavField *f = Field();
    if (!f)
        return;
    const QString t = text();
    // The parsed date serves only as a test and is then dropped; the field receives the trimmed
    // text itself. Blank text skips the test and clears the field.
    TDateTime value = 0;
    if (!TrimText(t).isEmpty() && !TryStrToDate(t, value)) {
        RefuseEditExit(this, Format(QStringLiteral("%s is not valid date format!"), {t}));
        return;
    }
    f->SetString(TrimText(t));
}

// ---------------------------------------------------------------------------------------------
// TTbMemoEdit

TTbMemoEdit::TTbMemoEdit(QWidget *Parent) : QPlainTextEdit(Parent) {}

TTbMemoEdit::~TTbMemoEdit() = default;

void TTbMemoEdit::SetField(TMavField *F)
{
    FLink.Bind(F);
    OnExit = [this](QObject *Sender) { ExitEdit(Sender); };
    if (F) {
        // The text is filled in before subscribing. With a null field the memo keeps what it
        // shows, and ExitEdit returns early.
        ChangeField(F);
        FLink.Subscribe([this](TMavField *f) { ChangeField(f); });
    }
}

void TTbMemoEdit::ChangeField(TMavField *F)
{
    if (F)
        setPlainText(toLf(F->GetString()));
}

void TTbMemoEdit::ExitEdit(QObject *)
{
    TMavField *f = Field();
    if (!f)
        return;
    QString t = TrimText(toPlainText());
    // The memo works with bare line feeds, while the field gets Windows line ends: "a\nb" is
    // written as "a\r\nb". ChangeField makes the opposite conversion when it shows the value.
    t.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    if (!sameApartFromLineEnds(t, f->GetString()))
        f->SetString(t);
}

void TTbMemoEdit::focusOutEvent(QFocusEvent *E)
{
    QPlainTextEdit::focusOutEvent(E);
    RaiseEditExit(this, E, OnExit);
}

// ---------------------------------------------------------------------------------------------
// TTbAdvMemoEdit

TTbAdvMemoEdit::TTbAdvMemoEdit(QWidget *Parent) : TTbMemo(Parent) {}

TTbAdvMemoEdit::~TTbAdvMemoEdit() = default;

void TTbAdvMemoEdit::SetField(TMavField *F)
{
    FLink.Bind(F);
    ChangeField(F);
    // TTbMemo calls this handler by itself, so unlike the other edits the decision about a real
    // exit can't be made at the call; focusOutEvent passes it in through FExitIgnored.
    OnExit = [this](QObject *Sender) {
        if (!FExitIgnored)
            ExitEdit(Sender);
    };
    if (F)
        FLink.Subscribe([this](TMavField *f) { ChangeField(f); });
}

void TTbAdvMemoEdit::ChangeField(TMavField *F)
{
    if (F)
        SetText(F->GetString());
}

void TTbAdvMemoEdit::ExitEdit(QObject *)
{
    TMavField *f = Field();
    if (!f)
        return;
    const QString t = TrimText(GetText());
    if (!sameApartFromLineEnds(t, f->GetString()))
        f->SetString(t);
}

void TTbAdvMemoEdit::focusOutEvent(QFocusEvent *E)
{
    // The editor raises its exit event on every focus-out; only a real exit writes back.
    FExitIgnored = !IsEditExit(this, E);
    // The flag holds only during this call, in which the editor raises its exit event. It is
    // cleared afterwards so that OnExit raised at another time still writes back.
    TTbMemo::focusOutEvent(E);
    FExitIgnored = false;
}

// ---------------------------------------------------------------------------------------------
// TTbSynMemoEdit

TTbSynMemoEdit::TTbSynMemoEdit(QWidget *Parent) : QsciScintilla(Parent)
{
    setUtf8(true);
    // New lines typed here already get Windows line ends, so ExitEdit hands the text over without
    // the conversion TTbMemoEdit makes.
    setEolMode(QsciScintilla::EolWindows);
}

TTbSynMemoEdit::~TTbSynMemoEdit() = default;

void TTbSynMemoEdit::SetField(TMavField *F)
{
    FLink.Bind(F);
    OnExit = [this](QObject *Sender) { ExitEdit(Sender); };
    if (F) {
        FLink.Subscribe([this](TMavField *f) { ChangeField(f); });
        ChangeField(F);
    }
}

void TTbSynMemoEdit::ChangeField(TMavField *F)
{
    // The editor's own write-back comes back here. Its text already stands for the value, and
    // setting it again would move the caret to the start: a name inserted at the caret after a
    // click elsewhere would land there.
    if (F && !sameApartFromLineEnds(TrimText(text()), F->GetString()))
        setText(F->GetString());
}

void TTbSynMemoEdit::ExitEdit(QObject *)
{
    TMavField *f = Field();
    if (!f)
        return;
    const QString t = TrimText(text());
    if (!sameApartFromLineEnds(t, f->GetString()))
        f->SetString(t);
}

void TTbSynMemoEdit::focusOutEvent(QFocusEvent *E)
{
    QsciScintilla::focusOutEvent(E);
    RaiseEditExit(this, E, OnExit);
}

void TTbSynMemoEdit::keyPressEvent(QKeyEvent *E)
{
    // Key bindings carry no keypad flag, so it is dropped before the lookup.
    const Qt::KeyboardModifiers mods = E->modifiers() & ~Qt::KeypadModifier;
    // Unbound Ctrl combinations with a character key are ignored, so they travel on to the parent
    // widget instead of entering the text as control characters. Ctrl with Alt is let through
    // because AltGr can arrive that way when typing characters. Qt's non-character keys start at
    // Key_Escape, so Ctrl+Left goes straight to the editor.
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && E->key() < Qt::Key_Escape &&
        !standardCommands()->boundTo(E->key() | int(mods))) {
        E->ignore();
        return;
    }
    QsciScintilla::keyPressEvent(E);
}

// ---------------------------------------------------------------------------------------------
// TTbComboBox

TTbComboBox::TTbComboBox(QWidget *Parent) : QComboBox(Parent)
{
    setEditable(false);
    // Qt emits activated only for a choice by the user, so selecting a row from code never writes
    // to the field.
    connect(this, &QComboBox::activated, this, [this](int Index) { ChangeItem(Index); });
}

TTbComboBox::~TTbComboBox() = default;

void TTbComboBox::SetField(TMavField *F)
{
    FLink.Bind(F);
    if (F)
        FLink.Subscribe([this](TMavField *f) { ChangeField(f); });
    // The field, the list source and the two field names may be set in any order: each setter
    // tries a refresh, and the rows appear once the last of the four is there.
    RefreshFields();
}

void TTbComboBox::SetListSource(TTbListObject *L)
{
    FListSource = L;
    RefreshFields();
}

void TTbComboBox::SetListFieldName(const QString &Name)
{
    FListFieldName = Name;
    RefreshFields();
}

void TTbComboBox::SetListFieldValue(const QString &Name)
{
    FListFieldValue = Name;
    RefreshFields();
}

void TTbComboBox::ChangeField(TMavField *)
{
    RefreshFields();
}

void TTbComboBox::forListed(const std::function<bool(TTbSimpleObject *)> &F) const
{
    if (!FListSource)
        return;
    for (int i = 0; i < FListSource->Count(); ++i) {
        TTbSimpleObject *item = FListSource->GetItem(i);
        // RefreshFields and ChangeItem both walk the list through here, so they skip the same
        // items and a row number means the same item in both. With the second of three items
        // filtered out, row 1 is the third item. FilterClass must therefore not change its answers
        // without a refresh.
        if (FilterClass && !FilterClass(item))
            continue;
        if (!item->GetFBN(FListFieldName))
            continue;
        if (!F(item))
            return;
    }
}

void TTbComboBox::RefreshFields()
{
    TMavField *field = Field();
    if (FListFieldName.isEmpty() || FListFieldValue.isEmpty() || !FListSource || !field)
        return;
    // Clearing and refilling move the current index; blocked signals keep listeners from taking
    // that for a choice.
    const QSignalBlocker quiet(this);
    clear();
    // Without a match nothing is selected, or the empty row when UseNull is set. That row takes
    // index 0, so the first item is then counted from 1. If several items carry the field's value,
    // the last one is selected, as the walk does not stop at a match.
    int selected = -1;
    int k = 0;
    if (UseNull) {
        addItem(QString());
        selected = 0;
        k = 1;
    }
    const QString value = field->GetString();
    forListed([&](TTbSimpleObject *item) {
        addItem(item->GetFBN(FListFieldName)->GetString());
        if (TMavField *v = item->GetFBN(FListFieldValue); v && v->GetString() == value)
            selected = k;
        ++k;
        return true;
    });
    setCurrentIndex(selected);
}

void TTbComboBox::ChangeItem(int Index)
{
    // Writing the field can run handlers that destroy this combo box, so its own OnChangeItem is
    // called only if it still exists.
    QPointer<TTbComboBox> self = this;
    if (TMavField *field = Field()) {
        if (UseNull && Index == 0) {
            field->SetString(NullValue);
        } else if (Index >= 0) {
            // The empty row is not in the list source: with UseNull, row 3 stands for the listed
            // item numbered 2 from zero.
            const int wanted = Index - (UseNull ? 1 : 0);
            TTbSimpleObject *chosen = nullptr;
            int k = 0;
            forListed([&](TTbSimpleObject *item) {
                if (k++ != wanted)
                    return true;
                chosen = item;
                return false;
            });
            // The write waits until the walk is over, because a field change can come back through
            // the subscription and refresh the rows. An item without the value field leaves the
            // bound field alone.
            if (chosen)
                if (TMavField *v = chosen->GetFBN(FListFieldValue))
                    field->SetString(v->GetString());
        }
    }
    if (self && OnChangeItem)
        OnChangeItem(this);
}

// ---------------------------------------------------------------------------------------------
// TTbListBox

TTbListBox::TTbListBox(QWidget *Parent) : QListWidget(Parent)
{
    // The current row also changes from code, so a change counts as a choice only while a mouse or
    // key press is being handled.
    connect(this, &QListWidget::currentRowChanged, this, [this] {
        if (FUserInput > 0)
            ChangeItem();
    });
}

TTbListBox::~TTbListBox() = default;

void TTbListBox::SetField(TMavField *F)
{
    // Only the binding happens here, with no subscription and no filling; the rows come with a
    // call to RefreshFields.
    FLink.Bind(F);
}

void TTbListBox::ChangeField(TMavField *)
{
    RefreshFields();
}

void TTbListBox::forListed(const std::function<bool(TTbSimpleObject *)> &F) const
{
    if (!FListSource)
        return;
    for (int i = 0; i < FListSource->Count(); ++i) {
        TTbSimpleObject *item = FListSource->GetItem(i);
        // An item without the name field gets no row and is passed over in both walks, which keeps
        // currentRow in step with the count in ChangeItem.
        if (item->GetFBN(FListFieldName) && !F(item))
            return;
    }
}

void TTbListBox::RefreshFields()
{
    TMavField *field = Field();
    if (FListFieldName.isEmpty() || FListFieldValue.isEmpty() || !FListSource || !field)
        return;
    const QSignalBlocker quiet(this);
    clear();
    int selected = -1;
    int k = 0;
    const QString value = field->GetString();
    forListed([&](TTbSimpleObject *item) {
        addItem(item->GetFBN(FListFieldName)->GetString());
        if (TMavField *v = item->GetFBN(FListFieldValue); v && v->GetString() == value)
            selected = k;
        ++k;
        return true;
    });
    // A value that no item carries gives -1, which leaves the list without a current row.
    setCurrentRow(selected);
}

void TTbListBox::ChangeItem()
{
    QPointer<TTbListBox> self = this;
    // The row is read before anything is written, since the write may cause a refill that moves
    // it.
    const int row = currentRow();
    if (TMavField *field = Field(); field && row >= 0) {
        TTbSimpleObject *chosen = nullptr;
        int k = 0;
        forListed([&](TTbSimpleObject *item) {
            if (k++ != row)
                return true;
            chosen = item;
            return false;
        });
        if (chosen)
            if (TMavField *v = chosen->GetFBN(FListFieldValue))
                field->SetString(v->GetString());
    }
    if (self && OnChangeItem)
        OnChangeItem(this);
}

void TTbListBox::mousePressEvent(QMouseEvent *E)
{
    // The base class changes the current row inside this call, so the signal arrives while the
    // counter is raised. A counter, unlike a flag, survives nested input handling.
    ++FUserInput;
    QListWidget::mousePressEvent(E);
    --FUserInput;
}

void TTbListBox::keyPressEvent(QKeyEvent *E)
{
    ++FUserInput;
    QListWidget::keyPressEvent(E);
    --FUserInput;
}

// ---------------------------------------------------------------------------------------------
// TTbComboBoxNoS

TTbComboBoxNoS::TTbComboBoxNoS(QWidget *Parent) : QComboBox(Parent)
{
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this](int Index) { ChangeItem(Index); });
}

TTbComboBoxNoS::~TTbComboBoxNoS() = default;

void TTbComboBoxNoS::SetField(TMavField *F)
{
    // There is no subscription here: a later change of the field shows only after another
    // RefreshFields.
    FLink.Bind(F);
    RefreshFields();
}

void TTbComboBoxNoS::RefreshFields()
{
    const QSignalBlocker quiet(this);
    clear();
    int selected = -1;
    if (TMavField *field = Field()) {
        const QString value = field->GetString();
        for (int i = 0; i < FListCaptions.size(); ++i) {
            addItem(FListCaptions.at(i));
            // Captions and values are paired by position. A caption beyond the end of the values
            // is still listed, but can't be matched to the field.
            if (i < FListValues.size() && FListValues.at(i) == value)
                selected = i;
        }
    }
    setCurrentIndex(selected);
}

void TTbComboBoxNoS::ChangeItem(int Index)
{
    QPointer<TTbComboBoxNoS> self = this;
    // With three captions and two values, choosing row 2 finds no value and writes an empty
    // string.
    if (TMavField *field = Field())
        field->SetString(Index >= 0 && Index < FListValues.size() ? FListValues.at(Index) : QString());
    if (self && OnChangeItem)
        OnChangeItem(this);
}

// ---------------------------------------------------------------------------------------------
// TTBCheckBox

TTBCheckBox::TTBCheckBox(QWidget *Parent) : QCheckBox(Parent)
{
    // Qt emits clicked for the user's action but not for setCheckState, so showing a field's value
    // does not write it back.
    connect(this, &QCheckBox::clicked, this, [this] { ChangeItem(); });
}

TTBCheckBox::~TTBCheckBox() = default;

void TTBCheckBox::SetField(TMavField *F)
{
    FLink.Bind(F);
    if (!F)
        return;
    FLink.Subscribe([this](TMavField *f) { ChangeField(f); });
    const QString text = F->GetString();
    if (text == ValueTrue) {
        setCheckState(Qt::Checked);
    } else if (text == ValueFalse) {
        setCheckState(Qt::Unchecked);
    } else {
        // A value that is neither ValueTrue nor ValueFalse is shown as the third state rather than
        // as a plain "no". ChangeField, in contrast, leaves the box as it is for such a value.
        setTristate(true);
        setCheckState(Qt::PartiallyChecked);
    }
}

void TTBCheckBox::ChangeField(TMavField *F)
{
    if (!F)
        return;
    const QString text = F->GetString();
    if (text == ValueTrue)
        setCheckState(Qt::Checked);
    else if (text == ValueFalse)
        setCheckState(Qt::Unchecked);
}

void TTBCheckBox::ChangeItem()
{
    // Only a full check gives ValueTrue; the partial state is written as ValueFalse.
    if (TMavField *field = Field())
        field->SetString(checkState() == Qt::Checked ? ValueTrue : ValueFalse);
}

// ---------------------------------------------------------------------------------------------
// TTbBitCheckBox

TTbBitCheckBox::TTbBitCheckBox(QWidget *Parent) : TTBCheckBox(Parent) {}

void TTbBitCheckBox::SetChecked()
{
    if (TMavField *field = Field())
        setChecked(GetBit(int(field->GetInteger()), Bit % 32));
}

void TTbBitCheckBox::SetField(TMavField *F)
{
    // The link is bound directly, without TTBCheckBox::SetField, because the field holds a number
    // here and comparing its text with ValueTrue and ValueFalse would say nothing about the bit.
    FLink.Bind(F);
    if (F)
        FLink.Subscribe([this](TMavField *f) { ChangeField(f); });
    SetChecked();
}

void TTbBitCheckBox::ChangeField(TMavField *)
{
    SetChecked();
}

void TTbBitCheckBox::ChangeItem()
{
    // The number is read afresh at each click, not remembered, so bits changed meanwhile by other
    // boxes on the same field are carried along.
    if (TMavField *field = Field())
        field->SetInteger(::SetBit(int(field->GetInteger()), Bit, isChecked()));
}
