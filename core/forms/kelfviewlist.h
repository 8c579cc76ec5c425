// List viewer of Kelbase: shows a list object in an event grid with typed columns, marked rows
// in red, and the commands of the list's action stock on a pop-up menu, shortcut keys and the
// double click.
#pragma once

#include "kelfview.h"
#include "ovusgrid.h"
#include "utbfields.h"

class QKeyEvent;
class QMenu;
class TMavField;

// A column header for a field type: its class and, for a width of 0, its default width and
// width style, as both grid viewers make them (aItemList: the item-list viewer's variant, whose
// small numbers and flags are text columns). Named "gh_" + aName, bound to field aName; owned
// by aList, which gets it appended.
TTbGrdHdr *KelAddViewerHeader(TTbGrdHdrList *aList, const QString &aName, const QString &aCaption,
                              TMavFieldType aType, quint16 aWidth, TCellWidthStyle aStyle, bool aItemList);
// Puts the field's value into the header's Value, by the header's class; a number column shows 0
// for a text that is no number. A null value marks the header IsNull (the cell shows nothing).
void KelHeaderValue(TTbGrdHdr *aHeader, TMavField *aField);

class TKelFListViewer : public TKelFViewer
{
    Q_OBJECT
public:
    explicit TKelFListViewer(QWidget *aOwner = nullptr);
    // Empties the grid and takes every handler off it (and off the list) before the children go.
    ~TKelFListViewer() override;

    TTbEventGrid *grd = nullptr;
    TTbGrdHdrList *TbHeader = nullptr; // the grid's columns; owns the headers AddHeader makes
    QMenu *pmList = nullptr;           // rebuilt from the stock each time it opens

    // The shown list; nil when detached or when the object is no list.
    TKelListObject *ListData() const { return m_list; }

    // Shows the list: the stock is built anew for it (earlier action lists are freed), the
    // list's active-item event comes to hndlChangeActive, then Refresh(nullptr); the status bar
    // shows the active row.
    void SetData(TKelObject *aObject) override;
    // Releases the list's active-item event, then detaches.
    void MyCloseForm() override;
    // Stores the callback and tells it "status.rowofrows" of the shown list.
    void SetOnStatusBar(TEvntKelStatusBar aEvent) override;
    // Row count and active row from the list; redraws everything (nil) or aItem's row. A row
    // count other than the one the status bar shows is shown there anew.
    void Refresh(TKelItemObject *aItem) override;
    bool HasClose() override;

    // A column for field aName; a width of 0 takes the type's default. Owned by TbHeader.
    virtual TTbGrdHdr *AddHeader(const QString &aName, const QString &aCaption, TMavFieldType aType,
                                 quint16 aWidth, TCellWidthStyle aStyle);
    // The list's active item changed: the status bar shows its row.
    virtual void hndlChangeActive(TKelItemObject *aItem, int aIndex);
    // Empties the columns; descendants add theirs with AddHeader. The host calls it after
    // SetData when it reuses the viewer.
    virtual void CreateHeader();

    // Grid handlers.
    void grdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);
    void grdGetCellProp(int aCol, int aRow, TTbGrdHdr *aHeader, QBrush &aBrush, QFont &aFont,
                        QColor &aFontColor, TCellAlignment &aAlignment);
    virtual void grdChangeRow(int aOldRow, int aNewRow);
    // Runs the stock's default command with the marked items (or the active one), once the
    // double click's event is over: the command may replace this page.
    void grdDblClick();
    // Runs the command whose shortcut is the pressed key (the last action list that has one
    // wins), once the key's event is over. True when there is one: the key is then taken.
    bool grdKeyDown(const QKeyEvent *aEvent);
    void pmListPopup();
    // Fills pmList with the commands for the list's active item.
    void GenListPopup();

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    // The status bar shows the list's active row of its rows.
    void ShowRowOfRows(int aRow);

private:
    void releaseList();
    void detachGrid();
    TKelListObject *m_list = nullptr;
    int m_shownCount = -1; // the row count the status bar shows; -1 before the first report
};
