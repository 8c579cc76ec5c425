// Item-list viewer of Kelbase: edits one item (OK, Cancel) and shows its child list in a grid
// with New, Edit and Delete buttons that descendants give their work.
#pragma once

#include "kelfviewitem.h"
#include "ovusgrid.h"
#include "utbfields.h"

class TKelFItemListViewer : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TKelFItemListViewer(QWidget *aOwner = nullptr);
    // Takes every handler off the grid and off the child list before the children go.
    ~TKelFItemListViewer() override;

    TTbEventGrid *Grd = nullptr;
    TTbGrdHdrList *HdrTblFields = nullptr; // the grid's columns; owns the headers AddHeader makes
    QAction *actNew = nullptr;             // "New"; no work here
    QAction *actEdit = nullptr;            // "Edit"; no work here
    QAction *actDelete = nullptr;          // "Delete"; no work here
    QPushButton *Button4 = nullptr;        // runs actNew
    QPushButton *Button5 = nullptr;        // runs actEdit
    QPushButton *Button3 = nullptr;        // runs actDelete

    // The shown item's child list (made and loaded on first use); nil without an item.
    virtual TKelListObject *GetChild();
    // The child list's active item changed: status "status.rowofrows", then RefreshBtn.
    virtual void hndlChangeActive(TKelItemObject *aItem, int aIndex);
    // A column for field aName of the children; a width of 0 takes the type's default. Owned by
    // HdrTblFields.
    virtual TTbGrdHdr *AddHeader(const QString &aName, const QString &aCaption, TMavFieldType aType,
                                 quint16 aWidth, TCellWidthStyle aStyle);
    // Descendants enable their buttons here; nothing in the base.
    virtual void RefreshBtn();

    // Shows the item: the columns are emptied (descendants add theirs after this), the child
    // list's active-item event comes to hndlChangeActive, and the status bar shows row 1.
    void SetData(TKelObject *aObject) override;
    // Row count from the child list, then the column widths are laid out again.
    void Refresh(TKelItemObject *aItem) override;
    // The rows of aList (the list the grid shows) after a change: a row for every item, the
    // list's active item as the active row, aItem's row redrawn (every row when aItem is nil or
    // not in the list). The rows are counted here: a refresh while the page takes another item
    // comes before the base counted them, and the active item may lie beyond the rows before.
    void RefreshRows(TKelListObject *aList, TKelItemObject *aItem);
    // Releases the child list's event, then the item viewer's MyCloseForm.
    void MyCloseForm() override;

    void GrdChangeRow(int aOldRow, int aNewRow);
    void GrdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    void releaseChild();
    TKelListObject *m_child = nullptr; // the child list whose event comes here
};
