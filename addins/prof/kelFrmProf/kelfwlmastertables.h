// Master tables page: the master tables a table names, each with its linked fields in one line;
// New and Edit open the definition as a modal dialog.
#pragma once

#include "kelfviewitemlist.h"
#include "keludllreg.h"

class TFrmMasterTableList : public TKelFItemListViewer
{
    Q_OBJECT
public:
    explicit TFrmMasterTableList(QWidget *aOwner = nullptr);
    ~TFrmMasterTableList() override;

    // The list (146) below the table's "Masters" folder; nil without a table.
    TKelListObject *GetChild() override;
    void SetData(TKelObject *aObject) override;
    void Refresh(TKelItemObject *aItem) override;
    void RefreshBtn() override;
    // "fields": the definition's linked fields; the other columns their field's text.
    void GrdTblFieldsGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);

    virtual void actNewExecute();
    virtual void actEditExecute();
    virtual void actDeleteExecute();
};

// The page work shared by the two list pages: New (an item of aType applied through the dialog of
// aType), Edit and Delete of the active item, the grid row following the list.
void KelListPageNew(TKelFItemListViewer *aPage, TKelListObject *aList, quint16 aType);
void KelListPageEdit(TKelFItemListViewer *aPage, TKelListObject *aList, quint16 aType);
// Removes the active item (deleted from its table on the next save).
void KelListPageDelete(TKelFItemListViewer *aPage, TKelListObject *aList);
// The grid row following the list's active item, the row of aItem (or all) redrawn, RefreshBtn.
void KelListPageRefresh(TKelFItemListViewer *aPage, TKelListObject *aList, TKelItemObject *aItem);
// Edit and Delete enabled while the list holds an item.
void KelListPageButtons(TKelFItemListViewer *aPage, TKelListObject *aList);

class TKelVMasterTableList : public TKelView
{
public:
    TKelVMasterTableList();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterMasterViews(TKelHandle aHandle, const QString &aName);
