// Visual standard classes of the Pascal-script engine: TControl, TForm, TPanel, TButton, TLabel,
// TEdit, TMemo, TComboBox, TListBox, TCheckBox, TImage, TAction, TActionList and TApplication as
// thin script classes over Qt widgets, with Delphi's property names. Kept apart from the engine
// so that the engine itself needs only QtCore.
//
//   engine.addLibrary(kelscriptui::StandardControls());   // after the engine's own classes
//
// TForm, TButton... are bound to the Qt classes (QDialog, QPushButton...), so the host's own
// widgets reach scripts as those classes; widgets a script creates are the Script* classes
// below, which carry the events scripts assign. A control's owner is its parent widget.
// Freeing a control from a script takes effect at once for scripts (later use is a run-time
// error) and for Qt when control returns to the event loop, so a handler may free the form
// it runs in.
#pragma once

#include "kelscript.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kelscriptui
{

// Delphi's TCloseAction values.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// Delphi's modal results.
enum TModalResult { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo };

class ScriptForm : public QDialog
{
    Q_OBJECT
public:
    explicit ScriptForm(QWidget *parent = nullptr);
    std::function<void(QObject *, int &)> OnClose; // var Action: TCloseAction
    std::function<void(QObject *)> OnShow;
    int ModalResult() const { return m_modalResult; }
    // A result other than mrNone ends a modal showing with it, unless OnClose answers caNone.
    void SetModalResult(int result);
    // Shows the form modally through the modal hook and answers its ModalResult (mrCancel when
    // it was closed without one). Exception when the form is already visible.
    int ShowModal();
    bool isModal() const { return m_modal; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Runs OnClose; answers the action it chose.
    int closeAction();
    int m_modalResult = mrNone;
    bool m_modal = false;
};

class ScriptPanel : public QFrame
{
    Q_OBJECT
public:
    explicit ScriptPanel(QWidget *parent = nullptr);
    std::function<void(QObject *)> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class ScriptButton : public QPushButton
{
    Q_OBJECT
public:
    explicit ScriptButton(QWidget *parent = nullptr);
    std::function<void(QObject *)> OnClick;
    int ModalResult = mrNone; // given to the form when clicked
};

class ScriptLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ScriptLabel(QWidget *parent = nullptr);
    std::function<void(QObject *)> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class ScriptEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ScriptEdit(QWidget *parent = nullptr);
    std::function<void(QObject *)> OnChange;
};

class ScriptMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit ScriptMemo(QWidget *parent = nullptr);
    std::function<void(QObject *)> OnChange;
};

class ScriptComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ScriptComboBox(QWidget *parent = nullptr);
    std::function<void(QObject *)> OnChange;
};

class ScriptListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit ScriptListBox(QWidget *parent = nullptr);
    std::function<void(QObject *)> OnClick;
};

class ScriptCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit ScriptCheckBox(QWidget *parent = nullptr);
    std::function<void(QObject *)> OnClick;
};

class ScriptImage : public QLabel
{
    Q_OBJECT
public:
    explicit ScriptImage(QWidget *parent = nullptr);
    std::function<void(QObject *)> OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// TImage.Picture: the picture a script loads into an image.
class ImagePicture : public QObject
{
    Q_OBJECT
public:
    explicit ImagePicture(QLabel *owner);
    void LoadFromFile(const QString &fileName); // EInOutError when no picture loads
    int Width() const;
    int Height() const;
    static ImagePicture *of(QLabel *image); // made on first use, owned by the image

private:
    QLabel *image() const;
};

class ScriptAction : public QAction
{
    Q_OBJECT
public:
    explicit ScriptAction(QObject *parent = nullptr);
    std::function<void(QObject *)> OnExecute;
};

class ScriptActionList : public QObject
{
    Q_OBJECT
public:
    explicit ScriptActionList(QObject *parent = nullptr);
    QList<QAction *> actions() const;
};

// The items of a combo box or list box as scripts see them (the TStrings members).
class WidgetItems : public QObject
{
    Q_OBJECT
public:
    explicit WidgetItems(QWidget *owner);
    int Count() const;
    QString Get(qint64 i) const; // EListError out of bounds
    void Set(qint64 i, const QString &s);
    int Add(const QString &s);
    void Insert(qint64 i, const QString &s);
    void Delete(qint64 i);
    void Clear();
    int IndexOf(const QString &s) const; // case-insensitive, -1 when absent
    // All items at once (members the widgets have no call for go through a line list).
    QStringList lines() const;
    void setLines(const QStringList &lines);
    static WidgetItems *of(QWidget *w); // made on first use, owned by the widget

private:
    void check(qint64 i) const;
    QComboBox *combo() const;
    QListWidget *list() const;
};

// Shows a form modally and answers the result of the showing; the default runs the form's
// event loop. Tests replace it so that nothing blocks: the form is shown (not modally) while
// the hook runs, and its ModalResult, when set, is what ShowModal answers.
using ModalHook = std::function<int(ScriptForm &)>;
void SetModalHook(ModalHook hook);
const ModalHook &GetModalHook();

// The library of the visual classes (made once, shared).
std::shared_ptr<const kelscript::ScriptLibrary> StandardControls();

} // namespace kelscriptui
