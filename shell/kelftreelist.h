// Unit kelftreelist: TFrmTreeList, the project window. It shows the object tree of one project
// on the left with the commands of the shown object below it, and on the right one viewer page
// per viewer factory that accepts the shown object. The window owns its root object. Its controls
// are made when it is first shown or asked to show something (a project behind another tab of the
// main window costs nothing until then).
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "kelfform.h"
#include "utbfields.h"

class QKeyEvent;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TKelActionStock;
class TKelFreeWatch;
class TKelItemObject;
class TKelListObject;
class TKelObject;
class TKelRollButton;
class TKelUViewList;
class TTbAction;
class TTbActionList;

// Tells the user something about the window's work (a failed save); tests replace it.
extern std::function<void(QWidget *aParent, const QString &aText)> TreeListMessageHook;

class TFrmTreeList : public TFrm1Object
{
    Q_OBJECT
public:
    // The window without its controls: its commands, stocks and timer; EnsureForm makes the rest.
    explicit TFrmTreeList(QWidget *aOwner = nullptr);
    // Detaches and frees the viewers, then the stocks, the commands and the root object.
    ~TFrmTreeList() override;

    // The controls: nil until the form is built (EnsureForm).
    QWidget *Panel1 = nullptr;      // the tree and the action panel, on the left
    QSplitter *Splitter1 = nullptr; // between Panel1 and the pages
    QWidget *pNavigate = nullptr;
    QTreeWidget *eTree = nullptr;   // the object tree; each node a TKelTreeNode of its object
    QSplitter *Splitter2 = nullptr; // between the tree and the action panel
    QWidget *pAction = nullptr;
    QLabel *sAction = nullptr;       // caption bar of the action panel
    QTreeWidget *eActions = nullptr; // the commands; a node's data is its command
    TKelRollButton *rActions = nullptr;
    QLabel *Label1 = nullptr;
    QStatusBar *eStatus = nullptr;
    QTabWidget *PC = nullptr; // one page per viewer
    QMenu *pm = nullptr;
    QTimer *ChangeFormTimer = nullptr; // made with the window

    // Makes the window's controls when they are not made yet and shows the root handed to it
    // before: done when the window is first shown or asked to show an object.
    void EnsureForm();
    bool FormBuilt() const { return m_formBuilt; }

    // Makes the list the window's root (the window owns it from now on) and installs the window
    // as its change-object handler; then, at once when the form is built, else when it is, shows
    // it and builds the tree and the commands; the tree panel takes the width stored for the
    // root's type.
    void SetTreeCtrl(TKelListObject *aList);
    // Shows an object: its pages (rebuilt when the type changes, else handed the object) and
    // its commands. Nothing changes when an open viewer refuses to close. A window not built yet
    // is built first.
    void SetListCtrl(TKelObject *aObject);

    // The root's change-object handler: shows the object.
    virtual void ChangeObject(TKelObject *aObject);
    // The node of the applied object takes its caption again.
    virtual void hndlApplyEdit(TKelObject *aObject);
    // The tree follows the item's list: at once for the first item, for the items that follow in
    // the same work once it is done.
    virtual void hndlAddItem(TKelItemObject *aItem);
    // The item's node goes away, the tree follows its lists and the pages refresh.
    virtual void hndlDelItem(TKelItemObject *aItem);

    // A viewer's request to show another object: done from ChangeFormTimer, after the viewer's
    // handler has returned.
    void ChangeFormFromForm(TKelObject *aObject);
    // The refresh callback of every stock: the tree follows its lists, and every viewer refreshes
    // what shows the item (all when nil).
    void hndlRefresh(TKelItemObject *aItem);
    // The shown object's refresh event.
    void hndlRefreshObject(TKelObject *aSender);
    // A viewer's status text into status panel aBar (0 or 1).
    void hndlStatusBar(QWidget *aPage, quint8 aBar, const QString &aText);
    void showPageStatus();

    void FillTree();
    // Adds one child node per item of the list under the node.
    void _FillTree(QTreeWidgetItem *aNode, TKelListObject *aList);
    // Every loaded node's children become those of its list as it is now, in its order: a
    // refreshed list replaces the nodes below it.
    void SyncTree();
    // What a click on the node does: the root is shown; an item with visual children runs its
    // default command (which normally shows its child list); any other item is shown and edited.
    void ListFromMode(QTreeWidgetItem *aNode);
    void eTreeExpanding(QTreeWidgetItem *aNode);
    // Drops the collapsed item's loaded children (after the save question) unless something
    // shown still lies in them.
    void eTreeCollapsed(QTreeWidgetItem *aNode);
    void eTreeClick();

    // The command machinery and the window's own commands.
    void FillActions();
    void ChangeCommands();
    void GenTreePopup(TKelObject *aObject);
    // Runs the chosen command once the double click's event is over.
    void eActionsClick();
    void rActionsClick();
    void pmPopup();
    // Applies the pending edits of the open pages as their OK does (a page that refuses ends
    // the save with False), then saves the root (in a transaction when setting save_property
    // bit 0 asks for it; any error reported during the save rolls it back and the user is told)
    // and stores the tree width. True when everything was saved.
    bool ExecSave(QObject *Sender = nullptr);
    void ExecCopy(QObject *Sender = nullptr);
    void ExecPaste(QObject *Sender = nullptr);
    void ExecCopyToFile(QObject *Sender = nullptr);
    void ExecPasteFromFile(QObject *Sender = nullptr);

    TKelListObject *Root() const { return m_root.get(); }
    TKelObject *CurrentObject() const { return m_current; }
    TKelObject *PendingObject() const { return m_pending; }
    TKelActionStock *Stock() const { return m_stock.get(); }
    TKelActionStock *PopupStock() const { return m_popupStock.get(); }
    // The open viewers; the form and the pages of a window not shown yet are made first.
    TKelUViewList *Views();
    // Makes the pages of the shown object when the window has not made them yet (it makes them
    // when it is first shown).
    void EnsurePages();
    bool PagesPending() const { return m_pagesPending; }
    TTbActionList *Commands() const { return m_commands.get(); }
    TTbAction *CommandsNodeAction() const { return m_commandsNode; }
    bool CommandsExpanded() const { return m_commandsExpanded; }
    // The first node (depth first) whose data is the object; nil when none (or no form yet).
    QTreeWidgetItem *FindNode(const TKelObject *aObject) const;
    static TKelObject *NodeObject(const QTreeWidgetItem *aNode);
    // The first node of the action tree whose data is the command; nil when none.
    QTreeWidgetItem *FindActionNode(const TTbAction *aAction) const;
    static TTbAction *NodeAction(const QTreeWidgetItem *aNode);
    int TreeWidth() const;

    // The root has unsaved changes and the layout databases are in use.
    bool IsModified() const override;
    bool SaveChanges() override;
    QString SaveQuestionText() const override;
    // The open pages agree to close (the data page asks about its unsaved data), then the save
    // question.
    bool FormCloseQuery() override;

protected:
    // Refused while a viewer refuses to close or the save question is cancelled.
    void closeEvent(QCloseEvent *aEvent) override;
    // The form and the pages not made yet are made now.
    void showEvent(QShowEvent *aEvent) override;
    // The window's own commands run on their shortcuts when no control before took the key.
    void keyPressEvent(QKeyEvent *aEvent) override;
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    // The controls of the form.
    void buildForm();
    // The root's part of SetTreeCtrl: shown, its tree and commands built.
    void showRoot();
    void changeFormTimerTimer();
    // The keyboard focus to the shown page's first control that takes it (the tree without one).
    void focusPage();
    // Every open page applies its pending edit; False when one refused.
    bool applyPendingEdits();
    // Runs the window's own command bound to the key; False when none is.
    bool runShortCut(QKeyEvent *aEvent);
    void setTreeWidth(int aWidth);
    // Whether the object is the given one or lies below it.
    static bool inside(const TKelObject *aObject, const TKelObject *aTop);
    // The outermost item that holds aObject (or is it) and that its list keeps among its deleted
    // items: a table dropped or deleted while shown. nullptr when none.
    static TKelItemObject *removedHolder(TKelObject *aObject);
    // Forgets every reference the window and the clipboard keep into a subtree about to be freed.
    void forgetSubtree(const TKelObject *aTop);
    // A node for the item, not in the tree yet.
    QTreeWidgetItem *makeNode(TKelItemObject *aItem);
    void syncNode(QTreeWidgetItem *aNode, TKelListObject *aList);
    void scheduleSync();
    // The tree's current node back on the shown object (or the nearest object above it with a
    // node), after a page refused to let it go.
    void showCurrentNode();
    void setNodeImage(QTreeWidgetItem *aNode, TKelObject *aObject);
    // The pages: rebuilt for the object, or the open viewers handed it.
    void buildPages(TKelObject *aObject, int aSavedPage);
    void reusePages(TKelObject *aObject);
    void closePages();
    // The list the copy and paste commands work on.
    TKelListObject *clipboardList() const;

    TWatchedPtr<TKelObject> m_pending; // not owned
    TWatchedPtr<TKelObject> m_current; // not owned
    std::unique_ptr<TKelListObject> m_root;
    std::unique_ptr<TTbActionList> m_commands;
    TTbAction *m_commandsNode = nullptr; // "Action.Commands"; owned by m_commands
    bool m_commandsExpanded = true;
    int m_actionPanelHeight = 222;
    std::unique_ptr<TKelActionStock> m_stock;
    std::unique_ptr<TKelActionStock> m_popupStock;
    std::unique_ptr<TKelUViewList> m_views;
    bool m_formBuilt = false;    // the controls are made
    bool m_rootPending = false;  // the root waits for the form to be built to be shown
    bool m_pagesPending = false; // the shown object's pages wait for the window to be shown
    int m_pendingPage = 0;       // the page to make active then
    int m_busy = 0;              // pages are being built or refreshed; navigation waits for the timer
    bool m_filling = false;      // the tree is being filled; expansion signals are ours
    bool m_syncPending = false;
    int m_closeRefusals = 0; // how often the pages refused to let the shown object go
    // The nodes of objects freed behind the window's back (a script cleared their list) go.
    std::unique_ptr<TKelFreeWatch> m_freeWatch;
};

extern QPointer<TFrmTreeList> FrmTreeList;
