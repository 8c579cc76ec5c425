// Where modal dialogs appear.
#include "tbmodal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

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

} // namespace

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
        if (!aWindow->isVisible() && !aWindow->testAttribute(Qt::WA_Resized))
            aWindow->adjustSize();
        TbCentreOn(aWindow, owner);
    }
}
