// Unit TbGrdEdits of tb_visual: the borderless in-cell editors of the event grid's column
// headers. They hand the navigation keys to their header and tell it when the focus leaves.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>

class QAction;
class QKeyEvent;

// Called with every key press the editor does not keep for itself (see GridCellEdit). The key
// reaches the editor's own handling only when the handler leaves aInherited True.
using TTbKeyDownEvent = std::function<void(QWidget *Sender, QKeyEvent *aMessage, bool &aInherited)>;

// Hands an exception caught inside the platform's own machinery (a focus change, a paint) to
// the application's event handling, which reports it, once the current event is over.
void RaiseLater(std::exception_ptr aError);

// Common base of the in-cell editors: a frameless line edit whose key presses go to its header.
// Left stays with the editor while the caret is not at the start or text is selected (more than
// KeptSelection() characters), Right while the caret is before the end; Tab and Backtab reach
// OnMsgKeyDown instead of moving the focus. Ctrl+A selects the editor's text, whatever the
// window binds to it.
//
// The editor has no length limit: a value is never cut. A value with line breaks or longer
// than InCellLength is not edited in the cell (the line would show its breaks as blanks and
// grow slow): the cell shows its start read-only, the memo view edits it (its button, or a key
// that would change the text), and ValueText() answers the whole value.
class GridCellEdit : public QLineEdit
{
public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;

    explicit GridCellEdit(QWidget *aParent = nullptr);

    static constexpr int InCellLength = 32767;
    // Whether a value is edited in the cell itself.
    static bool FitsInCell(const QString &aText);
    // Shows aText for editing (read-only with its start when it does not fit in the cell); the
    // editor is then unmodified.
    void SetValueText(const QString &aText);
    // The value being edited: the text, or the whole value the cell shows the start of.
    QString ValueText() const;
    // The value does not fit in the cell and is edited in the memo view only.
    bool HoldsLongValue() const { return FLong; }

    // Opens the memo view with the value unless one is open; closed with a changed text, the
    // text becomes the editor's value (modified). The value reaches the header on the editor's
    // next exit.
    void OpenFrm();
    // The memo view closed with aText.
    void CloseFrm(const QString &aText);
    QWidget *Frm() const { return FFrm; }

    // The editor's value was refused: aMessage shows as a tip under the editor until the text
    // changes. Refusal() answers it meanwhile (empty otherwise).
    void ShowRefusal(const QString &aMessage);
    const QString &Refusal() const { return FRefusal; }

    TTbKeyDownEvent OnMsgKeyDown;
    // Raised when the focus leaves for another control; a change of the active window or a
    // pop-up is no exit. An exception from the handler leaves the focus in the editor (once,
    // see the guard in the source) and is reported afterwards.
    TNotifyEvent OnExit;

protected:
    bool event(QEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;
    void focusOutEvent(QFocusEvent *aEvent) override;
    // Selected characters up to which Left still counts as "nothing selected".
    virtual int KeptSelection() const { return 0; }
    // The editor's own memo button; nullptr when it has none (one is shown for long values).
    virtual QAction *memoButton() const { return nullptr; }

private:
    QPointer<QWidget> FFrm;
    bool FLong = false;
    QString FLongText;
    QString FPreview;
    QString FRefusal;
    QAction *FLongButton = nullptr; // owned by the editor (Qt parent); made at the first long value
};

// Editor of the string and date headers, and base of the number editors.
class TTBGrdEdit : public GridCellEdit
{
public:
    explicit TTBGrdEdit(QWidget *aParent = nullptr);
};

class TTbGrdIntEdit : public TTBGrdEdit
{
public:
    using TTBGrdEdit::TTBGrdEdit;
};

class TTbGrdFloatEdit : public TTBGrdEdit
{
public:
    using TTBGrdEdit::TTBGrdEdit;
};

// Opens the memo view form for a memo editor: the form shows aText, is not modal, and calls
// aClosed with its memo text once when it closes. Answers the form, nullptr when none opened.
using TMemoViewOpener = std::function<QWidget *(QWidget *aOwner, const QString &aText,
                                                std::function<void(const QString &aText)> aClosed)>;
// Without an opener of its own (nullptr) the editor opens the memo view form TFrmMemoView.
void SetMemoViewOpener(TMemoViewOpener aOpener);
TMemoViewOpener MemoViewOpener();

// Button edit of the memo header: the button (glyph PCX_MEMO) opens the memo view form.
class TTBGrdMemoEdit : public GridCellEdit
{
public:
    explicit TTBGrdMemoEdit(QWidget *aParent = nullptr);
    QAction *Button() const { return FButton; }

protected:
    QAction *memoButton() const override { return FButton; }

private:
    QAction *FButton = nullptr; // owned by the editor (Qt parent)
};

// Date edit with a calendar button; no header uses it. Left stays with the editor unless the
// caret is at the start with at most one character selected.
class TTBGrdDateEdit : public GridCellEdit
{
public:
    explicit TTBGrdDateEdit(QWidget *aParent = nullptr);
    // Shows the calendar under the editor, starting at the editor's date (today when none).
    void PopupCalendar();
    QAction *Button() const { return FButton; }

protected:
    int KeptSelection() const override { return 1; }

private:
    QAction *FButton = nullptr; // owned by the editor (Qt parent)
};
