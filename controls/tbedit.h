// Unit TbEdit of tb_visual: the edit controls bound to one typed value cell (TMavField). A
// control shows the field's value, writes the user's input back when the user leaves it (edits
// and memos), chooses an entry (lists) or clicks (check boxes), and follows later changes of the
// field while it is the field's change handler (the last control bound wins).
//
// Controls react to what the user does only: a value the program sets is never written back.
// The exit of an edit is a focus-out to another control of the window; focus moving to another
// window or a popup is no exit.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QStringList>
#include <Qsci/qsciscintilla.h>
#include <functional>
#include <memory>

#include "tbmemo.h"
#include "utbfields.h"
#include "utbobj.h"

using TNotifyEvent = std::function<void(QObject *Sender)>;

// Every message box of the field-bound controls goes through here: a warning box by default,
// tests put their own in.
extern std::function<void(const QString &Text)> TbEditShowMessage;

// Whether a focus-out is the control's exit: not when the focus goes to another window or a
// popup, nor while another control takes the focus back for a value it refused.
bool IsEditExit(const QWidget *Control, const QFocusEvent *Event);
// For a refused value: the control takes the focus back (once: a control that is already doing
// so is not fought over), then Msg is shown.
void RefuseEditExit(QWidget *Control, const QString &Msg);
// The platform's Trim: blanks and control characters off both ends.
QString TrimText(const QString &Text);
// The focus-out of a field-bound edit, after the platform's own: OnExit runs when it is the
// control's exit (IsEditExit).
void RaiseEditExit(QWidget *Control, const QFocusEvent *Event, const TNotifyEvent &OnExit);
// Reports a float edit's value that is no number ("%s is not valid float format!" with Shown)
// or a number outside RangeLo..RangeHi (0 = no bound); an empty text is fine.
void CheckFloatText(const QString &Text, const QString &Shown, double RangeLo, double RangeHi);

// The link of a control to its field. The field is not owned: once it is destroyed, Field()
// answers nullptr; once the control is destroyed (or bound elsewhere) the field no longer calls
// it, and a handler the control had chained after is put back.
class TTbFieldLink
{
public:
    TTbFieldLink();
    ~TTbFieldLink();
    TTbFieldLink(const TTbFieldLink &) = delete;
    TTbFieldLink &operator=(const TTbFieldLink &) = delete;

    TMavField *Field() const;
    // Binds to F (nullptr unbinds), dropping the handlers installed in the previous field.
    void Bind(TMavField *F);
    // Installs Handler as the bound field's change handler (OnChange), replacing the one there.
    void Subscribe(std::function<void(TMavField *)> Handler);
    // Installs Handler in the bound field's second slot (OnChangeField), after the handler that
    // the owning object keeps there, which still runs first.
    void SubscribeAfterOwner(std::function<void(TMavField *)> Handler);

private:
    struct State;
    struct Hook;
    void unhook();
    std::shared_ptr<State> FState;
};

// Writes Text to the edit's field. When the field finds the value invalid (it stays stored), the
// control takes the focus back with "Nesprávný formát zápisu položky!". The field's handlers may
// delete the control: nothing more is asked of it then.
void WriteEditText(QWidget *Control, const TTbFieldLink &Link, const QString &Text);

// Single-line edit of text.
class TTbEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TTbEdit(QWidget *Parent = nullptr);
    ~TTbEdit() override;

    TMavField *Field() const { return FLink.Field(); }
    // Shows F's value (nullptr leaves the text), makes ExitEdit the exit event and, with F,
    // becomes F's change handler.
    void SetField(TMavField *F);
    // The change handler: shows F's text.
    virtual void ChangeField(TMavField *F);
    // Writes the trimmed text to the field; a value the field finds invalid stays stored, and
    // the edit takes the focus back with "Nesprávný formát zápisu položky!".
    virtual void ExitEdit(QObject *Sender);

    TNotifyEvent OnExit;

protected:
    void focusOutEvent(QFocusEvent *E) override;
    TTbFieldLink FLink;
};

// Edit of a floating-point number; RangeLo and RangeHi (0 = no bound) only warn.
class TTbFloatEdit : public TTbEdit
{
    Q_OBJECT
public:
    explicit TTbFloatEdit(QWidget *Parent = nullptr);
    double RangeLo = 0;
    double RangeHi = 0;
    // Shows F's text; a number out of range, or text that is no number, is reported.
    void ChangeField(TMavField *F) override;
    // Blank text clears the field; text that is no number is refused with "%s is not valid
    // float format!" and nothing is written.
    void ExitEdit(QObject *Sender) override;
};

// Edit of a date.
class TTbDateEdit : public TTbEdit
{
    Q_OBJECT
public:
    explicit TTbDateEdit(QWidget *Parent = nullptr);
    // Blank text clears the field; text that is no date is refused with "%s is not valid date
    // format!" and nothing is written.
    void ExitEdit(QObject *Sender) override;
};

// The platform memo. Line ends are CR LF in the field; text equal to the field's apart from
// line ends is not written back.
class TTbMemoEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TTbMemoEdit(QWidget *Parent = nullptr);
    ~TTbMemoEdit() override;

    TMavField *Field() const { return FLink.Field(); }
    void SetField(TMavField *F);
    virtual void ChangeField(TMavField *F);
    virtual void ExitEdit(QObject *Sender);
    TNotifyEvent OnExit;

protected:
    void focusOutEvent(QFocusEvent *E) override;

private:
    TTbFieldLink FLink;
};

// The system's own text editor bound to a field.
class TTbAdvMemoEdit : public TTbMemo
{
    Q_OBJECT
public:
    explicit TTbAdvMemoEdit(QWidget *Parent = nullptr);
    ~TTbAdvMemoEdit() override;

    TMavField *Field() const { return FLink.Field(); }
    void SetField(TMavField *F);
    virtual void ChangeField(TMavField *F);
    virtual void ExitEdit(QObject *Sender);

protected:
    void focusOutEvent(QFocusEvent *E) override;

private:
    bool FExitIgnored = false;
    TTbFieldLink FLink;
};

// The syntax-highlighting editor bound to a field.
class TTbSynMemoEdit : public QsciScintilla
{
    Q_OBJECT
public:
    explicit TTbSynMemoEdit(QWidget *Parent = nullptr);
    ~TTbSynMemoEdit() override;

    TMavField *Field() const { return FLink.Field(); }
    void SetField(TMavField *F);
    // Shows F's text, as the other editors do.
    virtual void ChangeField(TMavField *F);
    virtual void ExitEdit(QObject *Sender);
    TNotifyEvent OnExit;

protected:
    void focusOutEvent(QFocusEvent *E) override;
    // A Ctrl key the editor has no command for goes on to the window (Ctrl+S saves).
    void keyPressEvent(QKeyEvent *E) override;

private:
    TTbFieldLink FLink;
};

// Drop-down list of the objects of a list: shows their ListFieldName field, stores their
// ListFieldValue field into the bound field. The list source is not owned.
class TTbComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TTbComboBox(QWidget *Parent = nullptr);
    ~TTbComboBox() override;

    TMavField *Field() const { return FLink.Field(); }
    void SetField(TMavField *F);
    TTbListObject *ListSource() const { return FListSource.get(); }
    void SetListSource(TTbListObject *L);
    const QString &ListFieldName() const { return FListFieldName; }
    void SetListFieldName(const QString &Name);
    const QString &ListFieldValue() const { return FListFieldValue; }
    void SetListFieldValue(const QString &Name);
    // Raised after every choice of the user.
    TNotifyEvent OnChangeItem;
    // An empty first entry that stores NullValue.
    bool UseNull = false;
    QString NullValue;
    // Only objects of this class are listed; empty lists every object.
    TTbClassTest FilterClass;
    // The class of the listed objects, by name; stored for scripts, not read by the control.
    QString ItemClass;

    virtual void ChangeField(TMavField *F);
    // Refills the entries and selects the one whose value the field holds.
    void RefreshFields();
    // The user chose entry Index.
    void ChangeItem(int Index);

private:
    // The listed objects in order; F returns false to stop.
    void forListed(const std::function<bool(TTbSimpleObject *)> &F) const;
    TWatchedPtr<TTbListObject> FListSource; // forgotten once the list is freed
    QString FListFieldName;
    QString FListFieldValue;
    TTbFieldLink FLink;
};

// List box of the objects of a list; the caller fills it with RefreshFields.
class TTbListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit TTbListBox(QWidget *Parent = nullptr);
    ~TTbListBox() override;

    TMavField *Field() const { return FLink.Field(); }
    void SetField(TMavField *F);
    TTbListObject *ListSource() const { return FListSource.get(); }
    void SetListSource(TTbListObject *L) { FListSource.reset(L); }
    const QString &ListFieldName() const { return FListFieldName; }
    void SetListFieldName(const QString &Name) { FListFieldName = Name; }
    const QString &ListFieldValue() const { return FListFieldValue; }
    void SetListFieldValue(const QString &Name) { FListFieldValue = Name; }
    TNotifyEvent OnChangeItem;

    virtual void ChangeField(TMavField *F);
    void RefreshFields();
    // The user selected an entry (click or keys).
    void ChangeItem();

protected:
    void mousePressEvent(QMouseEvent *E) override;
    void keyPressEvent(QKeyEvent *E) override;

private:
    void forListed(const std::function<bool(TTbSimpleObject *)> &F) const;
    TWatchedPtr<TTbListObject> FListSource; // forgotten once the list is freed
    QString FListFieldName;
    QString FListFieldValue;
    int FUserInput = 0;
    TTbFieldLink FLink;
};

// Drop-down list of fixed captions, each storing the value at its index.
class TTbComboBoxNoS : public QComboBox
{
    Q_OBJECT
public:
    explicit TTbComboBoxNoS(QWidget *Parent = nullptr);
    ~TTbComboBoxNoS() override;

    TMavField *Field() const { return FLink.Field(); }
    // Binds and fills; the control does not follow later changes of the field.
    void SetField(TMavField *F);
    const QStringList &ListCaptions() const { return FListCaptions; }
    void SetListCaptions(const QStringList &S) { FListCaptions = S; }
    const QStringList &ListValues() const { return FListValues; }
    void SetListValues(const QStringList &S) { FListValues = S; }
    // Stored with the form; the control does not consult it.
    bool UseNull = false;
    // Raised after every choice of the user.
    TNotifyEvent OnChangeItem;

    void RefreshFields();
    void ChangeItem(int Index);

private:
    QStringList FListCaptions;
    QStringList FListValues;
    TTbFieldLink FLink;
};

// Check box storing ValueTrue or ValueFalse; any other text shows the greyed state.
class TTBCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TTBCheckBox(QWidget *Parent = nullptr);
    ~TTBCheckBox() override;

    QString ValueTrue = QStringLiteral("1");
    QString ValueFalse = QStringLiteral("0");
    TMavField *Field() const { return FLink.Field(); }
    virtual void SetField(TMavField *F);
    virtual void ChangeField(TMavField *F);
    // The user clicked: a checked box stores ValueTrue, any other state ValueFalse.
    virtual void ChangeItem();

protected:
    TTbFieldLink FLink;
};

// Check box showing and setting bit Bit of an integer field.
class TTbBitCheckBox : public TTBCheckBox
{
    Q_OBJECT
public:
    explicit TTbBitCheckBox(QWidget *Parent = nullptr);
    int Bit = 0;
    // Stores N; the box is not refreshed.
    void SetBit(int N) { Bit = N; }
    // Checked exactly when bit (Bit mod 32) of the field's integer value is set.
    void SetChecked();
    void SetField(TMavField *F) override;
    void ChangeField(TMavField *F) override;
    void ChangeItem() override;
};
