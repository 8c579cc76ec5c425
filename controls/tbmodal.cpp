// Where modal dialogs appear.
#include "tbmodal.h"

#include <QApplication>
#include <QDockWidget>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "tbcaptions.h"

namespace
{

const char *const noOwnerProperty = "kelNoDialogOwner";

bool usable(const QWidget *aWindow)
{
    return aWindow && aWindow->isVisible() && !aWindow->property(noOwnerProperty).toBool();
}

// The window itself, or for a marked window the one it stands over.
QWidget *ownerFrom(QWidget *aWindow)
{
    while (aWindow && aWindow->property(noOwnerProperty).toBool()) {
        QWidget *parent = aWindow->parentWidget();
        aWindow = parent ? parent->window() : nullptr;
    }
    return aWindow && aWindow->isVisible() ? aWindow : nullptr;
}

// Whether aWindow is aOpener or was opened from it (its parent, at any distance).
bool opensFrom(const QWidget *aWindow, const QWidget *aOpener)
{
    for (const QWidget *w = aWindow; w; w = w->parentWidget())
        if (w == aOpener)
            return true;
    return false;
}

// Takes a window lent to a modal dialog back to its home window when the dialog goes.
class LentWindow : public QObject
{
public:
    LentWindow(QWidget *aWindow, QWidget *aDialog, QWidget *aHome)
        : QObject(aWindow), m_window(aWindow), m_dialog(aDialog), m_home(aHome)
    {
        aDialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override
    {
        if (aWatched == m_dialog && aEvent->type() == QEvent::Hide) {
            m_dialog->removeEventFilter(this);
            if (m_window && m_window->parentWidget() == m_dialog) {
                const bool shown = m_window->isVisible();
                m_window->setParent(m_home, m_window->windowFlags());
                if (shown)
                    TbShowInFront(m_window, m_home);
            }
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_dialog;
    QPointer<QWidget> m_home;
};

// Places every window at its first show.
class WindowPlacer : public QObject
{
public:
    WindowPlacer(QWidget *aMain) : QObject(qApp), m_main(aMain) {}

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override
    {
        if (aEvent->type() != QEvent::Show || !aWatched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(aWatched);
        if (w->isWindow() && w->isModal())
            takeMarkedWindowsOver(w);
        if (!w->isWindow() || w == m_main || w->property(placedProperty).toBool())
            return false;
        const Qt::WindowType type = w->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop ||
            qobject_cast<QMenu *>(w) || qobject_cast<QDockWidget *>(w))
            return false;
        w->setProperty(placedProperty, true);
        TbFitTitle(w);
        TbFitCaptions(w);
        QWidget *owner = w->parentWidget() ? w->parentWidget()->window() : TbDialogOwner();
        if (owner == w || (owner && !owner->isVisible()))
            owner = nullptr;
        if (owner && !w->parentWidget() && w->windowHandle() && owner->windowHandle() &&
            !w->windowHandle()->transientParent())
            w->windowHandle()->setTransientParent(owner->windowHandle());
        const bool placed = w->testAttribute(Qt::WA_Moved); // a stored place, or the program's own
        TbKeepOnScreen(w);
        if (!placed && owner)
            TbCentreOn(w, owner);
        // A message box takes its final width in its own show handler, after Qt centred it.
        if (owner && qobject_cast<QMessageBox *>(w) && w->parentWidget()) {
            const QPointer<QWidget> box(w), on(owner);
            QMetaObject::invokeMethod(
                w,
                [box, on] {
                    if (box && on)
                        TbCentreOn(box, on);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    // A modal dialog that comes up while a marked window (the error window) shows would hide it
    // and block it: the window stands over the dialog instead, once the dialog is the modal one.
    static void takeMarkedWindowsOver(QWidget *aDialog)
    {
        const QPointer<QWidget> dialog(aDialog);
        QMetaObject::invokeMethod(
            aDialog,
            [dialog] {
                if (!dialog || !dialog->isVisible() || QApplication::activeModalWidget() != dialog)
                    return;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->property(noOwnerProperty).toBool() && !opensFrom(dialog, w) &&
                        w->parentWidget() != dialog)
                        TbShowInFront(w, w->parentWidget() ? w->parentWidget()->window() : nullptr);
                dialog->activateWindow(); // the keys stay with the dialog's question
            },
            Qt::QueuedConnection);
    }

    static constexpr const char *placedProperty = "kelPlacedWindow";
    QPointer<QWidget> m_main;
};

} // namespace

// A message box is as wide as its texts: a spacer gives it the width of its title as well.
void TbFitTitle(QWidget *aWindow)
{
    auto *box = qobject_cast<QMessageBox *>(aWindow);
    auto *grid = box ? qobject_cast<QGridLayout *>(box->layout()) : nullptr;
    // Once: before a modal box is centred (its size then is the one it shows with), else at its show.
    if (!grid || box->property("kelTitleFitted").toBool())
        return;
    box->setProperty("kelTitleFitted", true);
    grid->addItem(new QSpacerItem(TbTitleWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

void TbPlaceNewWindows(QWidget *aMain)
{
    static QPointer<WindowPlacer> placer;
    if (!placer) {
        placer = new WindowPlacer(aMain);
        qApp->installEventFilter(placer);
    }
}

void TbKeepOnScreen(QWidget *aWindow)
{
    if (!aWindow || !aWindow->isWindow())
        return;
    QScreen *screen = aWindow->screen() ? aWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = aWindow->frameGeometry();
    const QSize margins = frame.size() - aWindow->size();
    const QSize most = area.size() - margins;
    if (aWindow->width() > most.width() || aWindow->height() > most.height())
        aWindow->resize(aWindow->size().boundedTo(most).expandedTo(aWindow->minimumSize()));
    const QSize size = aWindow->frameGeometry().size();
    QPoint topLeft = aWindow->frameGeometry().topLeft();
    topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() + 1 - size.width())));
    topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
    if (topLeft != aWindow->frameGeometry().topLeft())
        aWindow->move(topLeft);
}

void TbShowInFront(QWidget *aWindow, QWidget *aHome)
{
    if (!aWindow)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (modal == aWindow || (modal && !modal->isVisible()))
        modal = nullptr;
    QWidget *owner = modal ? modal : aHome;
    if (owner && aWindow->parentWidget() != owner) {
        const QPoint place = aWindow->pos();
        const bool placed = aWindow->isVisible();
        aWindow->setParent(owner, aWindow->windowFlags());
        if (placed)
            aWindow->move(place);
        if (modal)
            new LentWindow(aWindow, modal, aHome); // freed with the window or when the dialog goes
    }
    aWindow->show();
    aWindow->raise();
    aWindow->activateWindow();
}

void TbMarkNoDialogOwner(QWidget *aWindow)
{
    if (aWindow)
        aWindow->setProperty(noOwnerProperty, true);
}

QWidget *TbDialogOwner()
{
    if (QWidget *modal = ownerFrom(QApplication::activeModalWidget()))
        return modal;
    if (QWidget *active = ownerFrom(QApplication::activeWindow()))
        return active;
    QWidget *best = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!usable(w) || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            continue;
        if (!best || w->width() * w->height() > best->width() * best->height())
            best = w;
    }
    return best;
}

void TbCentreOn(QWidget *aWindow, QWidget *aOwner)
{
    if (!aWindow)
        return;
    QWidget *owner = aOwner ? aOwner->window() : nullptr;
    QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QRect target = owner && owner->isVisible() ? owner->frameGeometry() : area;
    // Before the first show the frame is not known: the size the window will take stands for it.
    QSize size = aWindow->frameGeometry().size();
    if (!aWindow->isVisible() && !aWindow->testAttribute(Qt::WA_Resized))
        size = aWindow->sizeHint().expandedTo(aWindow->minimumSize());
    QPoint topLeft(target.center().x() - size.width() / 2, target.center().y() - size.height() / 2);
    topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() + 1 - size.width())));
    topLeft.setY(qBound(area.top(), topLeft.y(), qMax(area.top(), area.bottom() + 1 - size.height())));
    aWindow->move(topLeft);
}

void TbPlaceModal(QWidget *aWindow, QWidget *aOwner)
{
    if (!aWindow)
        return;
    QWidget *owner = aOwner ? aOwner->window() : TbDialogOwner();
    if (owner == aWindow)
        owner = nullptr;
    if (aWindow->isWindow() && !aWindow->parentWidget() && owner) {
        // A child keeps its own window flags; it only stacks above its parent and goes with it.
        const Qt::WindowFlags flags = aWindow->windowFlags();
        aWindow->setParent(owner, flags | Qt::Dialog);
    }
    if (aWindow->isWindow()) {
        // The size showing would give it, so that the centre is right.
        if (!aWindow->isVisible() && !aWindow->testAttribute(Qt::WA_Resized)) {
            TbFitTitle(aWindow);
            aWindow->adjustSize();
        }
        TbCentreOn(aWindow, owner);
    }
}

namespace
{

// Watches the form for an Enter that reached it (no control took it).
class EnterWatch : public QObject
{
public:
    EnterWatch(QWidget *aForm, QPushButton *aButton) : QObject(aForm), m_button(aButton)
    {
        aForm->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *aEvent) override
    {
        if (aEvent->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(aEvent);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || modifiers != Qt::NoModifier ||
            !m_button || !m_button->isEnabled())
            return false;
        m_button->click();
        return true;
    }

private:
    QPointer<QPushButton> m_button;
};

} // namespace

void TbEnterClicks(QWidget *aForm, QPushButton *aButton)
{
    if (aForm && aButton)
        new EnterWatch(aForm, aButton); // owned by the form
}
