// Unit kelrollbutton of tb_visual: the roll button.
#include "kelrollbutton.h"

#include <QMouseEvent>
#include <QPainter>

TKelRollButton::TKelRollButton(QWidget *Parent) : QWidget(Parent)
{
    resize(15, 15);
    // Goes through the setter because the picture is loaded there; the field's initial value alone
    // would leave FPicture empty.
    SetRollState(rsUp);
}

TKelRollButton::~TKelRollButton() = default;

QString TKelRollButton::PictureName(TKelRollState State)
{
    return State == rsDown ? QStringLiteral(":/tbvisual/ROLLDOWN") : QStringLiteral(":/tbvisual/ROLLUP");
}

void TKelRollButton::SetRollState(TKelRollState Value)
{
    FRollState = Value;
    FPicture.load(PictureName(Value));
    repaint();
}

void TKelRollButton::Click()
{
    SetRollState(FRollState == rsDown ? rsUp : rsDown);
    if (OnClick)
        OnClick(this);
}

void TKelRollButton::paintEvent(QPaintEvent *)
{
    // The picture alone at (0, 0), clipped to the control: no bevel, no caption.
    QPainter p(this);
    p.drawPixmap(0, 0, FPicture);
}

void TKelRollButton::mousePressEvent(QMouseEvent *E)
{
    if (E->button() == Qt::LeftButton)
        FPressed = true;
    E->accept();
}

void TKelRollButton::mouseReleaseEvent(QMouseEvent *E)
{
    // A click needs both the press and the release of the left button, with the release inside the
    // control; dragging off before letting go cancels it.
    const bool click = FPressed && E->button() == Qt::LeftButton && rect().contains(E->position().toPoint());
    if (E->button() == Qt::LeftButton)
        FPressed = false;
    // The press is over and the event accepted before Click runs, so a handler finds the button in
    // its resting state.
    E->accept();
    if (click)
        Click();
}
