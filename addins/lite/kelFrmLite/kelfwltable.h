// Table list page of the Lite add-in: the tables of a connection (type 106) in a grid with
// navigation and find; a click on a column header sorts the tables and makes the shown order
// their order in the list.
#pragma once

#include <QPixmap>
#include <memory>

#include "kelfwladvviewer.h"
#include "keludllreg.h"

// The images of the table pages, 16 x 16: "ITEMTABLE", "TABLE", "FIELD" and "PRIMARY_KEY".
// A null pixmap for any other name, and while no GUI application exists.
QPixmap KelTableBitmap(const QString &aName);
// The same for a viewer factory's Bitmap: nil instead of a null pixmap.
std::unique_ptr<QPixmap> KelTableImage(const QString &aName);

class TFrmTableList : public TKelFListAvdViewer
{
    Q_OBJECT
public:
    explicit TFrmTableList(QWidget *aOwner = nullptr);
    ~TFrmTableList() override;

    // The base columns, then "name" and "descpt", both sortable.
    void CreateHeader() override;
    // A click on a header cell (after the grid moved that column's sort state): the list is
    // sorted by every column that has a sort state, and each table's "order" becomes ten times
    // its new position.
    void grdFixedCellClick(int aCol, int aRow, TTbGrdHdr *aHeader);
};

// "TableList": the viewer factory of type 106.
class TKelVTableList : public TKelView
{
public:
    TKelVTableList();
    // The page, shown with aObject and its columns made; owned by aOwner.
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterTableListView(TKelHandle aHandle, const QString &aName);
