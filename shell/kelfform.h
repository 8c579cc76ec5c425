// Unit kelfform: TFrm1Object, the dockable window of the shell (project trees, log, settings).
// A window docks into another one: dropped in its centre both become pages of a page host,
// dropped on an edge both stand side by side in a join host.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "kelflangform.h"

class QAction;
class QCloseEvent;
class QEvent;
class QDockWidget;
class QShowEvent;
class TKelItemObject;
class TTbAction;
class TTbActionList;
class TFrmJoinHost;
class TFrm1Object;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Where a window dropped at mousePos (client coordinates) on a client area of clientSize docks,
// with the preview rectangle in client coordinates. A form that is no dock site, or a point
// outside every zone, gives alNone and leaves dockRect as it was.
TAlign ComputeDockingRect(QRect &dockRect, QPoint mousePos, QSize clientSize, bool dockSite = true);

// The caption of a join host: the clients' captions in dock order, joined by "|".
QString JoinDockCaptions(const QStringList &captions);

// The answer to the question whether a window's unsaved changes are saved before it goes away.
enum class TSaveAnswer { Yes, No, Cancel };
// Asks the user about the window's unsaved changes (a Yes/No/Cancel message box); tests replace it.
extern std::function<TSaveAnswer(TFrm1Object *aForm)> SaveQuestionHook;

// Takes a closed window off the main window's window list; set by the main window.
extern std::function<void(QWidget *aForm)> RemoveFromWinsHook;

// What the two dock hosts share: a main window whose dock widgets each hold one TFrm1Object,
// listed in dock order.
class KelDockHost : public QMainWindow
{
    Q_OBJECT
public:
    explicit KelDockHost(QWidget *aOwner);
    ~KelDockHost() override;

    // The docked windows in dock order.
    QList<TFrm1Object *> Clients() const;
    int DockClientCount() const { return int(Clients().size()); }
    // Docks the window: beside the one given (on the given side), else on the side of the host.
    virtual void DockClient(TFrm1Object *aClient, TAlign aSide, TFrm1Object *aBeside = nullptr);
    // The window leaves the host and floats at its place on the screen with its size.
    void DoFloat(TFrm1Object *aClient);
    // Called when a window has left the host for another place; the hosts react to it.
    virtual void FormUnDock(TFrm1Object *aClient) = 0;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    QDockWidget *wrap(TFrm1Object *aClient);
    // Takes the window out of its dock widget and makes it a window of its own again.
    void release(TFrm1Object *aClient);

private:
    void dockFloated(QDockWidget *aDock);
    QList<QPointer<TFrm1Object>> m_clients;
};

// Docks a window into a main window that is not one of the hosts (the main window's log panel):
// beside the window given, split on the side, or tabbed with it for alClient.
void KelDockBeside(QMainWindow *aWindow, TFrm1Object *aClient, TAlign aSide, TFrm1Object *aBeside);

class TFrm1Object : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrm1Object(QWidget *aOwner = nullptr);
    ~TFrm1Object() override;

    TKelItemObject *Controler = nullptr; // not owned
    QPointer<QWidget> MainForm;
    bool EnableActions = false;
    QWidget *MainPanel = nullptr; // descendants place their controls here
    bool DockSite = true;         // accepts dropped windows

    virtual void SetControler(TKelItemObject *aItem);
    virtual void SetMainForm(QWidget *aForm);
    virtual void SetViewForm(QWidget *aForm);
    virtual void ChangeAction(TTbAction *aAction);
    // Binds a form action to a command: its caption (or the command's), enabled state, handler and
    // shortcut; without both only drops the form action's handler.
    virtual void AssignedAction(TTbAction *aAction, QAction *aVclAction, const QString &aCaption);
    virtual void CreateForm();
    // Frees the window after its pending events.
    virtual void ClearForm();
    virtual void ShowForm();
    virtual void SetActions(TTbActionList *aList);
    virtual void SetFocused();
    virtual void SetCommands();
    virtual void SetStatusText(const QString &aText);

    // A window with unsaved changes answers True; it is asked before it is freed.
    virtual bool IsModified() const { return false; }
    // Saves the changes; False when that failed.
    virtual bool SaveChanges() { return true; }
    // The text of the save question.
    virtual QString SaveQuestionText() const;
    // The save question before the window is freed: False (Cancel, or a failed save) keeps it.
    bool CanFree();
    // Whether the window may close now, its questions asked (the save question here). The main
    // window asks every window before its shutdown; a page host asks its pages.
    Q_INVOKABLE virtual bool FormCloseQuery() { return CanFree(); }
    // Every window agreed to the shutdown: closing the window asks nothing again.
    bool CloseAgreed = false;

    void SetEnableActions(bool aValue);
    // The docking rectangle in screen coordinates for a drop at a client position.
    TAlign ComputeDockingRect(QRect &dockRect, QPoint mousePos) const;

    // Only a TFrm1Object may dock into a dock site of the shell.
    static bool CanDock(const QObject *aControl);
    // Dragging a control over this window: accepted only for a TFrm1Object; the preview rectangle
    // (screen coordinates) becomes the zone under the mouse.
    bool FormDockOver(QObject *aSource, QPoint aMousePos, QRect &aPreview) const;
    // Docks a window dropped at a client position: beside this window in the panel it sits in,
    // or with it into a new page host (centre) or join host (edge). Returns the host made, if any.
    QWidget *CMDockClient(TFrm1Object *aDropped, QPoint aMousePos);

    // The dock widget of the host this window is docked in; nil while it stands alone.
    QDockWidget *HostDock() const;
    TFrmJoinHost *JoinHost() const;

protected:
    void closeEvent(QCloseEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;

public:
    // Showing a docked window shows its dock too.
    void setVisible(bool aVisible) override;

private:
    std::unique_ptr<TTbActionList> m_commands; // none is ever set in this system
};
