// Unit kelrollbutton of tb_visual: TKelRollButton, a small two-state picture button. Each click
// flips it between rolled up and rolled down and raises OnClick; it draws the library's picture
// "ROLLUP" or "ROLLDOWN" for its state.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>

enum TKelRollState { rsUp, rsDown };

class TKelRollButton : public QWidget
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;

    // 15 x 15, rolled up.
    explicit TKelRollButton(QWidget *Parent = nullptr);
    ~TKelRollButton() override;

    TKelRollState RollState() const { return FRollState; }
    // Stores the state and repaints at once.
    void SetRollState(TKelRollState Value);
    // Raised after the state flipped, so the handler sees the new state.
    TNotifyEvent OnClick;
    // Flips the state, then raises OnClick.
    virtual void Click();

    // The picture shown for a state (":/tbvisual/ROLLUP" or ":/tbvisual/ROLLDOWN").
    static QString PictureName(TKelRollState State);

protected:
    void paintEvent(QPaintEvent *E) override;
    void mousePressEvent(QMouseEvent *E) override;
    void mouseReleaseEvent(QMouseEvent *E) override;

private:
    TKelRollState FRollState = rsUp;
    QPixmap FPicture;
    bool FPressed = false;
};
