// Item viewer of Kelbase: a viewer that edits one item of the tree and ends with OK (the edit is
// applied, the host shows the item's list) or Cancel (the edit is reverted).
#pragma once

#include "kelfview.h"
#include "keluerror.h"
#include "utbfields.h"

class QAction;
class QPushButton;
class QResizeEvent;
class QShowEvent;
class TMavField;

// A 75 x 25 button that runs the action and shows its caption and enabled state.
QPushButton *KelActionButton(QWidget *aParent, const QString &aName, QAction *aAction, bool aBold);

// Told how an item viewer ended.
using TEvntCloseClick = std::function<void(TModalResult aResult)>;

// The shown item's field changes come to ChangeField while it is shown. Descendants put their
// edits on the form above Panel1, the bottom strip that holds OK and Cancel.
class TKelFItemViewer : public TKelFViewer
{
    Q_OBJECT
public:
    explicit TKelFItemViewer(QWidget *aOwner = nullptr);
    // Releases the item's change event when the viewer is still attached.
    ~TKelFItemViewer() override;

    QWidget *Panel1 = nullptr;
    QPushButton *bOk = nullptr;
    QPushButton *bCancel = nullptr;
    QAction *actOk = nullptr;     // "OK"; bOk runs it
    QAction *ActCancel = nullptr; // "Cancel"; bCancel runs it
    TEvntCloseClick OnCloseClick;

    // The shown item; nil when detached or when the object is no item.
    TKelItemObject *ItemData() const { return m_item; }

    // Shows aObject: its field changes come to ChangeField; Refresh(nullptr).
    void SetData(TKelObject *aObject) override;
    // Releases the item's change event, then detaches.
    void MyCloseForm() override;

    // Shows an error notification of the object in a message box (KelShowMessage).
    virtual void hndlRaise(const QString &aMessage, TSetKelRaiseType aFlags);
    // Called for every changed field of the shown item; nothing here.
    virtual void ChangeField(TMavField *aField);
    // Applies the edit (a new item that joins its list by it marks itself changed). Success: the
    // host is asked to show the item's parent, OnCloseClick(mrOk), a stand-alone viewer (no
    // OnChangeForm) closes itself, and the viewer detaches. Failure (a behaviour object vetoed and
    // reported why): the viewer stays open with the item in edit and FreeOnClose False, so the
    // user can correct it and press OK again.
    virtual void ClickOK();
    // Reverts the edit; then as a successful OK, with mrCancel.
    virtual void ClickCancel();
    // The shown item still in edit (a new one, or one being edited): ClickOK. False when the
    // edit stays open (refused).
    bool ApplyPendingEdit() override;

    void actOkExecute();
    void ActCancelExecute();
    void FormShow() {}

protected:
    void resizeEvent(QResizeEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;

private:
    void routeChangeField();
    void releaseItem();
    // Ends the viewer after OK or Cancel: parent shown, result told, closed when stand-alone.
    void finish(TKelObject *aParent, TModalResult aResult);
    TWatchedPtr<TKelItemObject> m_item; // nil once the item is freed (a wait may let it go)
};
