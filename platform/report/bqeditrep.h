// The visual report editor: the template's bands as strips one below another, each cell drawn as
// it prints at one report pixel (1/120 inch) per screen pixel, a grid the edges snap to and the
// right margin line. Dragging a cell's right edge sets its width, dragging a band's lower edge
// its height; a double click on a cell edits its value. Lines of the template it does not know
// are kept by Save.
#pragma once

#include <QWidget>
#include <functional>

#include "bqreport.h"

// Asks for a cell's new value; answers whether the user accepted. A QInputDialog when unset.
extern std::function<bool(QWidget *aEditor, QString &aValue)> BqEditValueHook;

class TBqEditRep : public QWidget
{
public:
    explicit TBqEditRep(QWidget *aParent = nullptr);

    int GridX = 4; // the grid, in report pixels
    int GridY = 4;
    bool ShowRightMargin = true;
    static constexpr int captionHeight = 16; // the band's name above its strip

    // The template edited (owned by the editor).
    TBqGridRep &Report() { return m_rep; }
    const TBqGridRep &Report() const { return m_rep; }
    void DeleteBands();
    void SetFileSystem(TMemFileSystem *aFileSystem) { m_rep.SetFileSystem(aFileSystem); }
    // Reads the template (the file system's when aFileName is empty) and shows it.
    void Load(const QString &aFileName);
    // Writes the template back, its unknown lines as they were read.
    void Save(const QString &aFileName);
    // Something was changed since the last Load or Save.
    bool Modified = false;
    // Told after every change (a width, a height, a value).
    std::function<void()> OnChange;
    // Told when the editor loses the focus.
    std::function<void()> OnExit;

    // Where band aBand's strip and cell aCell stand in the widget.
    QRect BandRect(int aBand) const;
    QRect CellRect(int aBand, int aCell) const;
    int RightMarginX() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    void mousePressEvent(QMouseEvent *aEvent) override;
    void mouseMoveEvent(QMouseEvent *aEvent) override;
    void mouseReleaseEvent(QMouseEvent *aEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *aEvent) override;
    void focusOutEvent(QFocusEvent *aEvent) override;

private:
    enum class Drag { None, Width, Height };
    int left() const;
    int snap(int aValue, int aGrid) const;
    void changed();
    void relayout();
    TBqGridRep m_rep;
    Drag m_drag = Drag::None;
    int m_band = -1;
    int m_cell = -1;
};
