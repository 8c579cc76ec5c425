// Unit FloatingWindow of tb_visual: TFloatingWindow, a panel that looks and behaves like a small
// floating tool window inside its parent. It draws its own border and a 16-pixel title bar
// (along the top or the left edge) with the caption and two buttons, hide and expand/collapse;
// its title bar moves it, its edges resize it, it collapses to its title bar and shows itself
// active while it or one of its controls holds the focus.
//
// Move and resize follow the system's hit-test rules through FloatingHitTest, a pure function
// of the window's geometry.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPoint>
#include <QRect>
#include <functional>

class QPainter;

enum TTitleBarPosition { tbTop, tbLeft };

// Answers of the hit test: where a point of the window lies.
enum class TNcHit {
    Nowhere,
    Client,
    Border,
    Caption,
    Close,     // the hide button
    MaxButton, // the expand/collapse button
    Left,
    Right,
    Top,
    TopLeft,
    TopRight,
    Bottom,
    BottomLeft,
    BottomRight
};

// The measures of a floating window; rectangles are in window coordinates unless said so.
struct TFloatingGeometry {
    static constexpr int TitleBarSize = 16;
    int Width = 0;
    int Height = 0;
    bool Ctl3D = true;
    TTitleBarPosition TitleBarPosition = tbTop;
    bool ShowButtons = true;

    int Border() const { return Ctl3D ? 2 : 1; }
    // The smallest thickness across the title bar: the bar and two borders.
    int MinThickness() const { return TitleBarSize + 2 * Border(); }
    QRect TitleBar() const;
    // Window to client coordinates: client = window + ClientOffset().
    QPoint ClientOffset() const;
    int ClientWidth() const;
    int ClientHeight() const;
    // Empty when no buttons are shown.
    QRect HideButton() const;
    QRect ExpandButton() const;
};

// The hit test of a point P in client coordinates (the title bar lies at negative y with the
// bar at the top, at negative x with the bar at the left).
TNcHit FloatingHitTest(const TFloatingGeometry &G, bool Sizeable, QPoint P);

class TFloatingWindow : public QFrame
{
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;

    // 185 x 105, expanded, sizeable, with buttons, title bar at the top.
    explicit TFloatingWindow(QWidget *Parent = nullptr);
    ~TFloatingWindow() override;

    bool Ctl3D() const { return FCtl3D; }
    // A double 3-D border (2 pixels) instead of a single dark line.
    void SetCtl3D(bool Value);
    bool Expanded() const { return FExpanded; }
    // Collapsing keeps only the title bar and the borders; expanding returns to the size the
    // window had. OnExpand follows.
    void SetExpanded(bool Value);
    bool Sizeable = true;
    bool ShowButtons() const { return FShowButtons; }
    void SetShowButtons(bool Value);
    TTitleBarPosition TitleBarPosition() const { return FTitleBarPosition; }
    // Moving the bar makes the window at least 105 wide and 33 high.
    void SetTitleBarPosition(TTitleBarPosition Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Value);
    // The client area's colour (the button face when not set).
    QColor Color() const;
    void SetColor(const QColor &Value);

    TNotifyEvent OnExpand;
    TNotifyEvent OnHide;
    TNotifyEvent OnShow;
    // After every repaint of the border and title bar, and after every move.
    TNotifyEvent OnMove;

    // Hide and show the window, then raise OnHide / OnShow.
    void Hide();
    void Show();

    TFloatingGeometry Geometry() const;
    // The buttons in client coordinates; empty when no buttons are shown.
    QRect HideButtonRect() const;
    QRect ExpandButtonRect() const;
    int SavedSize() const { return FSavedSize; }
    bool Active() const { return FActive; }
    bool HideButtonHot() const { return FHideButtonHot; }
    bool ExpandButtonHot() const { return FExpandButtonHot; }

protected:
    void paintEvent(QPaintEvent *E) override;
    void mousePressEvent(QMouseEvent *E) override;
    void mouseMoveEvent(QMouseEvent *E) override;
    void mouseReleaseEvent(QMouseEvent *E) override;
    void mouseDoubleClickEvent(QMouseEvent *E) override;
    void leaveEvent(QEvent *E) override;
    void moveEvent(QMoveEvent *E) override;

private:
    void DrawNonClient(QPainter &P);
    void DrawClient(QPainter &P);
    // Margins and size bounds after a change of the border or the bar's place.
    void recreate();
    void setHot(bool HideHot, bool ExpandHot);
    void setActive(bool Value);
    QPoint toClient(QPoint WindowPos) const;

    bool FCtl3D = true;
    bool FExpanded = true;
    bool FShowButtons = true;
    TTitleBarPosition FTitleBarPosition = tbTop;
    QString FCaption;
    QColor FColor;
    int FSavedSize = 0;
    bool FActive = false;
    bool FHideButtonHot = false;
    bool FExpandButtonHot = false;
    // A move or resize under way: what the press hit, where and on what geometry.
    TNcHit FDragHit = TNcHit::Nowhere;
    QPoint FDragStart;
    QRect FDragGeometry;
};
