// Navigation button of list viewers.
#include "KelNavigButton.h"

#include <QPainter>
#include <QPainterPath>

#include "keluobject.h"

namespace
{

// The glyphs are drawn rather than shipped: simple shapes in the style's colour. Qt derives the
// disabled look from them.
QPixmap glyphOf(TKelNavigButtonStyle aStyle)
{
    QPixmap pixmap(16, 16);
    // A new QPixmap holds undefined pixels, so it is cleared first; what the glyph does not cover
    // stays transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    switch (aStyle) {
    case bsPrev:
        path.moveTo(11, 3);
        path.lineTo(4, 8);
        path.lineTo(11, 13);
        path.closeSubpath();
        p.fillPath(path, QColor(0, 0, 128));
        break;
    case bsNext:
        path.moveTo(5, 3);
        path.lineTo(12, 8);
        path.lineTo(5, 13);
        path.closeSubpath();
        p.fillPath(path, QColor(0, 0, 128));
        break;
    case bsAdd:
        p.fillRect(7, 3, 3, 11, QColor(0, 128, 0));
        p.fillRect(3, 7, 11, 3, QColor(0, 128, 0));
        break;
    case bsDel:
        p.fillRect(3, 7, 11, 3, QColor(192, 0, 0));
        break;
    case bsEdit:
        p.setPen(QPen(QColor(128, 64, 0), 2));
        p.drawLine(4, 12, 12, 4);
        p.drawLine(3, 13, 5, 13);
        break;
    case bsOk:
        p.setPen(QPen(QColor(0, 128, 0), 2));
        p.drawPolyline(QPolygon({QPoint(3, 8), QPoint(7, 12), QPoint(13, 4)}));
        break;
    case bsCancel:
        p.setPen(QPen(QColor(192, 0, 0), 2));
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
    case bsFind:
        p.setPen(QPen(QColor(0, 0, 0), 2));
        p.drawEllipse(QRect(3, 3, 7, 7));
        p.drawLine(9, 9, 13, 13);
        break;
    }
    return pixmap;
}

} // namespace

TKelNavigButton::TKelNavigButton(QWidget *aOwner) : QToolButton(aOwner), m_owner(aOwner)
{
    setAutoRaise(true);
    setEnabled(false);
    // The lambda calls the virtual Click, so an override in a derived button runs on a mouse click
    // too.
    connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

QString TKelNavigButton::ResourceName(TKelNavigButtonStyle aStyle)
{
    static const char *const names[] = {"BTN_PREV", "BTN_NEXT", "BTN_ADD",    "BTN_DEL",
                                        "BTN_EDIT", "BTN_OK",   "BTN_CANCEL", "BTN_FIND"};
    // The style is the index: the names must keep the order of TKelNavigButtonStyle, so bsAdd (2)
    // gives "BTN_ADD".
    return QLatin1String(names[aStyle]);
}

void TKelNavigButton::SetButtonStyle(TKelNavigButtonStyle aStyle)
{
    m_style = aStyle;
    setIcon(QIcon(glyphOf(aStyle)));
    RefreshEnabled();
}

void TKelNavigButton::SetList(TKelListObject *aList)
{
    m_list = aList;
    RefreshEnabled();
}

void TKelNavigButton::RefreshEnabled()
{
    if (!m_list) {
        setEnabled(false);
        return;
    }
    switch (m_style) {
    case bsPrev:
        // At 0 there is nothing before the active item; a negative index disables the button as
        // well.
        setEnabled(m_list->ActiveNum >= 1);
        break;
    case bsNext:
        // With 3 items the button is enabled at 0 and 1 and disabled at 2. With no items, an index
        // of -1 gives -1 < -1, so it stays disabled.
        setEnabled(m_list->ActiveNum < m_list->Count() - 1);
        break;
    case bsAdd:
        setEnabled(true);
        break;
    case bsDel:
    case bsEdit:
    case bsFind:
        setEnabled(m_list->Count() > 0);
        break;
    case bsOk:
    case bsCancel:
        // Unbinding disables these two and binding again leaves them so: the form has to enable
        // them after SetList.
        break;
    }
}

void TKelNavigButton::Click()
{
    // The click event may unbind or free buttons of the form: keep a guard on this one.
    QPointer<TKelNavigButton> self(this);
    // Runs before the move, so the handler still sees the old ActiveNum; list and style are read
    // afterwards and reflect what it changed.
    if (OnClick)
        OnClick(this);
    // A null guard means the handler deleted this button, so no member may be touched from here
    // on.
    if (!self)
        return;
    if (m_list && m_style == bsPrev)
        m_list->SetActiveNum(m_list->ActiveNum - 1);
    else if (m_list && m_style == bsNext)
        m_list->SetActiveNum(m_list->ActiveNum + 1);
    // Either no owner was given or it has been destroyed, so there are no siblings to find.
    if (!m_owner) {
        RefreshEnabled();
        return;
    }
    // findChildren searches at every depth, so the Owner comparison leaves out buttons that sit in
    // a nested widget but were created with another owner.
    const QList<TKelNavigButton *> buttons = m_owner->findChildren<TKelNavigButton *>();
    for (TKelNavigButton *b : buttons)
        if (b->Owner() == m_owner)
            b->RefreshEnabled();
}

TKelNavigButton *TKelNavigButton::OtherButton(TKelNavigButtonStyle aStyle) const
{
    if (!m_owner)
        return nullptr;
    const QList<TKelNavigButton *> buttons = m_owner->findChildren<TKelNavigButton *>();
    for (TKelNavigButton *b : buttons)
        if (b->Owner() == m_owner && b->ButtonStyle() == aStyle)
            return b;
    return nullptr;
}
