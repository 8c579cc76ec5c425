// Viewer base form of Kelbase: a form that shows one object of the tree inside a page of a
// project window (or a dialog), with the action stock of that object and the callbacks by which
// it asks its host to show another object or to put a text on the status bar; and the list of
// the viewers a window has open.
#pragma once

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "kelflangform.h"
#include "keluobject.h"

class QCloseEvent;
class TKelActionStock;

// Asked to put a text on status bar number aBar.
using TEvntKelStatusBar = std::function<void(quint8 aBar, const QString &aText)>;

// How a dialog or an item viewer ended.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Shows a text in a plain message box. Tests and hosts replace the box through KelShowMessageHook.
void KelShowMessage(const QString &aText);
extern std::function<void(const QString &aText)> KelShowMessageHook;

// Asks a confirmation with the buttons Yes and No (and Cancel with aCancel); answers mrYes, mrNo
// or mrCancel (closing the box without a button is No, or Cancel when offered). Tests and hosts
// replace the box through KelConfirmHook.
TModalResult KelConfirm(const QString &aText, bool aCancel = false);
extern std::function<TModalResult(const QString &aText, bool aCancel)> KelConfirmHook;

// What to do with a file that another program changed since it was read into an editor here.
enum class TChangedFileAnswer { Overwrite, Reload, Cancel };
// Asks it through KelConfirm with Cancel: Yes overwrites the file with the edit, No reads the
// file again (the edit is dropped), Cancel writes nothing and keeps the edit.
TChangedFileAnswer KelAskChangedFile(const QString &aFileName);

// Shows a form modally until it is hidden or freed, and answers the result the form left in
// aResult (mrCancel when the form went away without one). A form without a parent is placed
// over the window the user works in (TbDialogOwner), centred on it and in front of it; Esc that
// no control takes closes it. Tests and hosts replace the showing
// through KelShowModalHook: it is given the form and may drive it (type, click); the result the
// form then holds is answered. A form that frees itself on close is freed only after the caller
// has returned to the event loop, so the caller can still read it.
TModalResult KelShowModal(QWidget *aForm, TModalResult &aResult);
extern std::function<void(QWidget *aForm)> KelShowModalHook;
// Shows the form application-modal and runs its event loop until it is hidden or freed (the
// showing of KelShowModal without a hook).
void KelRunModalLoop(QWidget *aForm);

// The text of "status.rowofrows" (row N of M) formatted with aRow and aCount.
QString KelRowOfRows(int aRow, int aCount);

// Any viewer. The host creates it (through its viewer factory), sets its status-bar callback
// (SetOnStatusBar), its navigation callback (OnChangeForm) and its stock's OnRefresh, then calls
// SetData and Refresh(nullptr). Before the shown object goes away the host detaches the viewer
// (MyCloseForm, or TKelUViewList::ClosedAll); a viewer destroyed while still attached releases
// what it installed on its object.
//
// Made with an owner, the viewer is a borderless child that fills its owner's client area (unless
// a layout of the owner places it); made without one it is a window of its own. The base forms
// do not translate themselves: the form a factory makes calls TranslateForm() at the end of its
// constructor.
class TKelFViewer : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TKelFViewer(QWidget *aOwner = nullptr);
    // Clears the host's callbacks, then frees the stock; the children go last.
    ~TKelFViewer() override;

    QObject *Actions = nullptr;  // owner of the form's own QActions (a child of the form)
    QList<QIcon> ImgActions;     // images of those actions
    TEChangeObject OnChangeForm; // the host shows another object instead
    std::unique_ptr<TKelActionStock> ActionStock;
    bool FreeOnClose = true; // a close frees the form only while set; otherwise it is refused
    TEvntKelStatusBar OnStatusBar;
    TKelObject *Data = nullptr; // the shown object; not owned; nil when detached

    // Shows aObject. Descendants call the base first and then fill their controls.
    virtual void SetData(TKelObject *aObject);
    // Detaches the viewer from its host and object (callbacks and Data nil); the form stays.
    virtual void MyCloseForm();
    virtual void SetOnStatusBar(TEvntKelStatusBar aEvent);
    // Redraws what shows aItem, everything when nil; nothing in the base.
    virtual void Refresh(TKelItemObject *aItem);
    // Whether the viewer may be closed now; True in the base.
    virtual bool HasClose();
    // Before its project is saved: the edit still open on the page is applied as its OK does.
    // False when the page refused (and said why); True in the base, which holds no edit.
    virtual bool ApplyPendingEdit() { return true; }

    // OnChangeForm with aObject, when assigned.
    void ChangeForm(TKelObject *aObject);
    // OnStatusBar, when assigned.
    void StatusBar(quint8 aBar, const QString &aText);

protected:
    // FormClose: frees the form while FreeOnClose is set, else refuses the close.
    void closeEvent(QCloseEvent *aEvent) override;
};

// The viewers one window has open, in the order added; not owned. A viewer freed elsewhere drops
// out of the list's walks.
class TKelUViewList
{
public:
    void AddView(TKelFViewer *aViewer);
    // Nil for a bad index or a viewer freed meanwhile.
    TKelFViewer *GetView(int i) const;
    int Count() const { return int(m_items.size()); }
    int IndexOf(const TKelFViewer *aViewer) const;
    void Remove(TKelFViewer *aViewer);
    // Asks the viewers in order; False at the first that refuses, True otherwise (and when empty).
    bool HasClose() const;
    // Refresh(nullptr) on every viewer, last first.
    void RefreshAll() const;
    // Every viewer, last first, detaches (MyCloseForm) and leaves the list.
    void ClosedAll();

private:
    QList<QPointer<TKelFViewer>> m_items;
};
