// Unit kelfform: the dockable window base and what its two hosts share.
#include "kelfform.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "kelfjoinhost.h"
#include "kelfpagehost.h"
#include "tbaction.h"
#include "tbmenuitem.h"

// Lets a window dock into another one, float again and ask about unsaved changes before it is
// freed. A drop goes through CMDockClient, which picks a side with ComputeDockingRect and hands
// the windows to a host or a plain main window; there each sits in a dock widget of its own.
// Whether a window is docked is read from its parent widget, so wrap and release change that state
// by reparenting. A window moved or dragged out of a host goes through DoFloat first and
// FormUnDock second, because the host counts its remaining clients in FormUnDock.
std::function<void(QWidget *aForm)> RemoveFromWinsHook;

// Escape counts as Cancel, so leaving the box without a choice keeps the window.
std::function<TSaveAnswer(TFrm1Object *aForm)> SaveQuestionHook = [](TFrm1Object *aForm) {
    const auto answer =
        QMessageBox::question(aForm, aForm->windowTitle(), aForm->SaveQuestionText(),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes)
        return TSaveAnswer::Yes;
    return answer == QMessageBox::No ? TSaveAnswer::No : TSaveAnswer::Cancel;
};

namespace
{

// A rectangle given by its left, top, right and bottom edges (right and bottom exclusive).
QRect edges(int aLeft, int aTop, int aRight, int aBottom)
{
    return QRect(aLeft, aTop, aRight - aLeft, aBottom - aTop);
}

bool inside(QPoint aPoint, const QRect &aZone)
{
    // The far edges come from width and height because QRect::right() and bottom() lie one pixel
    // inside; a point on the far edge belongs to the next zone.
    return aPoint.x() >= aZone.left() && aPoint.x() < aZone.left() + aZone.width() &&
           aPoint.y() >= aZone.top() && aPoint.y() < aZone.top() + aZone.height();
}

// Puts the dock on a side of the dock already there (tabbed with it for alClient).
void placeBeside(QMainWindow *aWindow, QDockWidget *aDock, QDockWidget *aBeside, TAlign aSide)
{
    if (aSide == alClient) {
        aWindow->tabifyDockWidget(aBeside, aDock);
        aDock->show();
        aDock->raise();
        return;
    }
    const Qt::Orientation orientation = (aSide == alTop || aSide == alBottom) ? Qt::Vertical : Qt::Horizontal;
    if (aSide == alLeft || aSide == alTop) {
        // Qt splits only after a dock: the new one takes the old one's place, the old one follows.
        const Qt::DockWidgetArea area = aWindow->dockWidgetArea(aBeside);
        // Removing the dock hides it and makes the window forget its area, hence the area read
        // before and the show() after the split.
        aWindow->removeDockWidget(aBeside);
        aWindow->addDockWidget(area, aDock);
        aWindow->splitDockWidget(aDock, aBeside, orientation);
        aBeside->show();
    } else {
        aWindow->splitDockWidget(aBeside, aDock, orientation);
    }
    aDock->show();
}

Qt::DockWidgetArea areaOf(TAlign aSide)
{
    switch (aSide) {
    case alTop:
        return Qt::TopDockWidgetArea;
    case alBottom:
        return Qt::BottomDockWidgetArea;
    case alRight:
        return Qt::RightDockWidgetArea;
    default:
        return Qt::LeftDockWidgetArea;
    }
}

// A window docked in a host leaves it before it docks elsewhere.
void leaveHost(TFrm1Object *aClient, QWidget *aNewHost)
{
    QDockWidget *dock = aClient->HostDock();
    if (!dock)
        return;
    auto *host = qobject_cast<KelDockHost *>(dock->parentWidget());
    // A move within the same host is left to wrap; a plain main window is no KelDockHost and is
    // not told.
    if (host && host != aNewHost) {
        host->DoFloat(aClient);
        host->FormUnDock(aClient);
    }
}

} // namespace

// The zones together cover the whole client area; the corners go to left and right, whose strips
// run the full height. For 500 x 300 the strips are 100 wide and 60 high: (450, 10) gives alRight
// with the preview at (250, 0), sized 250 x 300. An edge previews half the window, not just the
// strip that was hit.
TAlign ComputeDockingRect(QRect &dockRect, QPoint mousePos, QSize clientSize, bool dockSite)
{
    if (!dockSite)
        return alNone;
    const int w = clientSize.width();
    const int h = clientSize.height();
    QRect zone = edges(0, 0, w / 5, h);
    if (inside(mousePos, zone)) {
        dockRect = edges(0, 0, w / 2, h);
        return alLeft;
    }
    zone = edges(w / 5, 0, (w / 5) * 4, h / 5);
    if (inside(mousePos, zone)) {
        dockRect = edges(0, 0, w, h / 2);
        return alTop;
    }
    // This strip ends at w, so the pixels lost by the integer division stay covered: at width 503
    // it runs from 400 to 502.
    zone = edges((w / 5) * 4, 0, w, h);
    if (inside(mousePos, zone)) {
        dockRect = edges(w / 2, 0, w, h);
        return alRight;
    }
    zone = edges(w / 5, (h / 5) * 4, (w / 5) * 4, h);
    if (inside(mousePos, zone)) {
        dockRect = edges(0, h / 2, w, h);
        return alBottom;
    }
    zone = edges(w / 5, h / 5, (w / 5) * 4, (h / 5) * 4);
    if (inside(mousePos, zone)) {
        dockRect = zone;
        return alClient;
    }
    return alNone;
}

QString JoinDockCaptions(const QStringList &captions)
{
    return captions.join(u'|');
}

void KelDockBeside(QMainWindow *aWindow, TFrm1Object *aClient, TAlign aSide, TFrm1Object *aBeside)
{
    leaveHost(aClient, aWindow);
    auto *dock = new QDockWidget(aClient->windowTitle(), aWindow);
    dock->setWidget(aClient);
    QObject::connect(aClient, &QWidget::windowTitleChanged, dock, &QDockWidget::setWindowTitle);
    // Without this a freed client would leave an empty dock in the window.
    QObject::connect(aClient, &QObject::destroyed, dock, &QObject::deleteLater);
    aClient->show();
    if (QDockWidget *beside = aBeside ? aBeside->HostDock() : nullptr)
        placeBeside(aWindow, dock, beside, aSide);
    else
        aWindow->addDockWidget(areaOf(aSide), dock);
}

// KelDockHost ------------------------------------------------------------------------------------

KelDockHost::KelDockHost(QWidget *aOwner) : QMainWindow(aOwner, Qt::Window)
{
    setDockNestingEnabled(true);
}

KelDockHost::~KelDockHost() = default;

// m_clients may still name windows that were freed or now sit elsewhere, so each entry is checked
// against its actual parent. A closed window stays docked and still counts; it is only hidden.
QList<TFrm1Object *> KelDockHost::Clients() const
{
    QList<TFrm1Object *> result;
    for (const QPointer<TFrm1Object> &client : m_clients)
        if (client && client->HostDock() && client->HostDock()->parentWidget() == this)
            result.append(client);
    return result;
}

QDockWidget *KelDockHost::wrap(TFrm1Object *aClient)
{
    leaveHost(aClient, this);
    // Docked here already: it moves to its new place in a dock of its own.
    if (aClient->HostDock())
        release(aClient);
    auto *dock = new QDockWidget(aClient->windowTitle(), this);
    // The name is derived from the client's, so the window FrmLog sits in a dock named FrmLogDock.
    dock->setObjectName(aClient->objectName() + QStringLiteral("Dock"));
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    dock->setWidget(aClient);
    connect(aClient, &QWidget::windowTitleChanged, dock, &QDockWidget::setWindowTitle);
    connect(aClient, &QObject::destroyed, dock, &QObject::deleteLater);
    connect(dock, &QDockWidget::topLevelChanged, this, [this, dock](bool aFloating) {
        if (aFloating)
            dockFloated(dock);
    });
    dock->installEventFilter(this);
    // Taking out an old entry first keeps the list free of duplicates; a window docked here again
    // moves to the end of the dock order.
    m_clients.removeAll(aClient);
    m_clients.append(aClient);
    aClient->show();
    return dock;
}

void KelDockHost::DockClient(TFrm1Object *aClient, TAlign aSide, TFrm1Object *aBeside)
{
    QDockWidget *dock = wrap(aClient);
    QDockWidget *beside = aBeside ? aBeside->HostDock() : nullptr;
    if (beside && beside->parentWidget() == this)
        placeBeside(this, dock, beside, aSide);
    else
        addDockWidget(areaOf(aSide), dock);
}

void KelDockHost::release(TFrm1Object *aClient)
{
    QDockWidget *dock = aClient->HostDock();
    m_clients.removeAll(aClient);
    if (!dock)
        return;
    // The old dock lives on until deleteLater runs, so it must no longer follow the client's title
    // or lifetime.
    disconnect(aClient, nullptr, dock, nullptr);
    // The client has to leave the dock before the dock is deleted, since a widget deletes its
    // children. setParent also hides the client, so the caller shows it again.
    aClient->setParent(nullptr, Qt::Window);
    removeDockWidget(dock);
    dock->deleteLater();
}

void KelDockHost::DoFloat(TFrm1Object *aClient)
{
    QDockWidget *dock = aClient->HostDock();
    if (!dock)
        return;
    // Read before release, while the dock still tells where the window is on the screen.
    const QRect place(dock->isFloating() ? dock->pos() : dock->mapToGlobal(QPoint(0, 0)), aClient->size());
    release(aClient);
    aClient->setGeometry(place);
    aClient->show();
}

void KelDockHost::dockFloated(QDockWidget *aDock)
{
    // A drag of the dock ends with the mouse released; a float button floats it at once.
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    // Deferred because the call comes from inside the dock's own signal or event. By the time it
    // runs the dock may be gone or docked again, so both are checked.
    QTimer::singleShot(0, this, [this, dock = QPointer<QDockWidget>(aDock)] {
        if (!dock || !dock->isFloating())
            return;
        if (auto *client = qobject_cast<TFrm1Object *>(dock->widget())) {
            DoFloat(client);
            FormUnDock(client);
        }
    });
}

bool KelDockHost::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    auto *dock = qobject_cast<QDockWidget *>(aWatched);
    if (!dock)
        return QMainWindow::eventFilter(aWatched, aEvent);
    if (aEvent->type() == QEvent::Close) {
        // The dock's close button closes the window it holds, which hides the dock.
        if (auto *client = qobject_cast<TFrm1Object *>(dock->widget())) {
            // The event is ignored and swallowed so that the dock does not close by itself; a
            // client that refuses to close keeps its dock.
            aEvent->ignore();
            client->close();
            return true;
        }
    } else if ((aEvent->type() == QEvent::MouseButtonRelease ||
                aEvent->type() == QEvent::NonClientAreaMouseButtonRelease) &&
               dock->isFloating()) {
        // Ends a drag that dockFloated passed over while the button was held. A floating dock with
        // a native title bar reports the release as a non-client event.
        dockFloated(dock);
    }
    return QMainWindow::eventFilter(aWatched, aEvent);
}

// TFrm1Object ------------------------------------------------------------------------------------

TFrm1Object::TFrm1Object(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Window)
{
    // Closing hides the window; its owner frees it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("Frm1Object"));
    setWindowTitle(QStringLiteral("DEFEAULT FORM"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    MainPanel = new QWidget(this);
    MainPanel->setObjectName(QStringLiteral("MainPanel"));
    layout->addWidget(MainPanel);
}

// Defined here because unique_ptr needs the complete TTbActionList to delete it, and the header
// only forward-declares that type.
TFrm1Object::~TFrm1Object() = default;

void TFrm1Object::SetControler(TKelItemObject *aItem)
{
    Controler = aItem;
}

void TFrm1Object::SetMainForm(QWidget *aForm)
{
    MainForm = aForm;
}

void TFrm1Object::SetViewForm(QWidget *) {}

void TFrm1Object::ChangeAction(TTbAction *) {}

void TFrm1Object::AssignedAction(TTbAction *aAction, QAction *aVclAction, const QString &aCaption)
{
    if (!aVclAction)
        return;
    // Drops the earlier handlers, so binding the same form action twice does not execute two
    // commands on one click.
    disconnect(aVclAction, &QAction::triggered, nullptr, nullptr);
    if (!aAction)
        return;
    aVclAction->setText(aCaption.isEmpty() ? aAction->Caption : aCaption);
    aVclAction->setEnabled(aAction->Enabled);
    aVclAction->setShortcut(ShortCutToKeySequence(aAction->ShortCut));
    // With aAction as the context object the connection ends when the command is destroyed, so the
    // lambda cannot call a dead one.
    connect(aVclAction, &QAction::triggered, aAction, [aAction] { aAction->Execute(); });
}

void TFrm1Object::CreateForm() {}

void TFrm1Object::ClearForm()
{
    deleteLater();
}

void TFrm1Object::ShowForm() {}

void TFrm1Object::SetActions(TTbActionList *aList)
{
    if (!aList)
        return;
    for (int i = 0; i < aList->Count(); ++i)
        ChangeAction(aList->GetItem(i));
}

void TFrm1Object::SetFocused() {}

void TFrm1Object::SetCommands() {}

void TFrm1Object::SetStatusText(const QString &) {}

QString TFrm1Object::SaveQuestionText() const
{
    return tr("Save changes in \"%1\"?").arg(windowTitle());
}

bool TFrm1Object::CanFree()
{
    if (!IsModified())
        return true;
    // An unset hook counts as Cancel, so changes are not lost without a question. Yes frees the
    // window only if SaveChanges succeeds.
    switch (SaveQuestionHook ? SaveQuestionHook(this) : TSaveAnswer::Cancel) {
    case TSaveAnswer::Yes:
        return SaveChanges();
    case TSaveAnswer::No:
        return true;
    case TSaveAnswer::Cancel:
        break;
    }
    return false;
}

void TFrm1Object::SetEnableActions(bool aValue)
{
    // Set before SetCommands, so an override already sees the new value.
    EnableActions = aValue;
    if (aValue)
        SetCommands();
    else
        m_commands.reset();
}

TAlign TFrm1Object::ComputeDockingRect(QRect &dockRect, QPoint mousePos) const
{
    QRect local = dockRect;
    const TAlign side = ::ComputeDockingRect(local, mousePos, size(), DockSite);
    // Only the corner needs mapping. With the client origin at (200, 100) on the screen, a preview
    // at (250, 0) becomes (450, 100) with its size unchanged.
    if (side != alNone)
        dockRect = QRect(mapToGlobal(local.topLeft()), local.size());
    return side;
}

bool TFrm1Object::CanDock(const QObject *aControl)
{
    return qobject_cast<const TFrm1Object *>(aControl) != nullptr;
}

bool TFrm1Object::FormDockOver(QObject *aSource, QPoint aMousePos, QRect &aPreview) const
{
    if (!CanDock(aSource))
        return false;
    QRect rect = aPreview;
    // A point outside the zones leaves the preview as it was, yet the drag is still accepted: the
    // answer depends on the source's type alone.
    if (ComputeDockingRect(rect, aMousePos) != alNone)
        aPreview = rect;
    return true;
}

// A null result does not mean that nothing happened: it stands for a refused drop and also for
// docking into a plain main window, where no host is involved.
QWidget *TFrm1Object::CMDockClient(TFrm1Object *aDropped, QPoint aMousePos)
{
    if (!DockSite || !aDropped || aDropped == this)
        return nullptr;
    QRect preview;
    const TAlign side = ::ComputeDockingRect(preview, aMousePos, size(), DockSite);
    if (QDockWidget *dock = HostDock()) {
        auto *window = qobject_cast<QMainWindow *>(dock->parentWidget());
        if (auto *host = qobject_cast<KelDockHost *>(window)) {
            host->DockClient(aDropped, side, this);
            return host;
        }
        if (window) {
            KelDockBeside(window, aDropped, side, this);
            return nullptr;
        }
    }
    // Taken before docking, because afterwards geometry() is relative to the dock. The new host
    // opens exactly where this window stood.
    const QRect bounds = geometry();
    if (side == alClient) {
        auto *host = new TFrmPageHost(MainForm.data());
        host->setGeometry(bounds);
        host->DockClient(this, alClient);
        host->DockClient(aDropped, alClient, this);
        host->show();
        return host;
    }
    auto *host = new TFrmJoinHost(MainForm.data());
    host->setGeometry(bounds);
    // This window comes first so that the dropped one has a dock to be split against; alNone puts
    // it in the left area.
    host->DockClient(this, alNone);
    DockSite = false;
    host->DockClient(aDropped, side, this);
    // Must follow DockClient: if the window came from another join host, that host's FormUnDock
    // has just set DockSite to true. While it is False, drops on the window are refused.
    aDropped->DockSite = false;
    host->show();
    return host;
}

// A docked window is the direct child of its dock widget, so the parent alone tells the state and
// there is no flag to keep in step.
QDockWidget *TFrm1Object::HostDock() const
{
    return qobject_cast<QDockWidget *>(parentWidget());
}

TFrmJoinHost *TFrm1Object::JoinHost() const
{
    QDockWidget *dock = HostDock();
    return dock ? qobject_cast<TFrmJoinHost *>(dock->parentWidget()) : nullptr;
}

void TFrm1Object::closeEvent(QCloseEvent *aEvent)
{
    // The window is not hidden yet at this point, so it must be excluded by hand for its caption
    // to disappear.
    if (TFrmJoinHost *host = JoinHost())
        host->UpdateCaption(this);
    if (QDockWidget *dock = HostDock())
        dock->hide();
    if (RemoveFromWinsHook)
        RemoveFromWinsHook(this);
    aEvent->accept();
}

void TFrm1Object::showEvent(QShowEvent *aEvent)
{
    TFrmLanguage::showEvent(aEvent);
    if (TFrmJoinHost *host = JoinHost())
        host->UpdateCaption(nullptr);
}

void TFrm1Object::setVisible(bool aVisible)
{
    TFrmLanguage::setVisible(aVisible);
    QDockWidget *dock = HostDock();
    // A window closed earlier left its dock hidden, and inside a hidden dock it would stay
    // invisible however often it is shown.
    if (aVisible && dock && dock->isHidden()) {
        dock->show();
        if (TFrmJoinHost *host = JoinHost())
            host->UpdateCaption(nullptr);
    }
}
