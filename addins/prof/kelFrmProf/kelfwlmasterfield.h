// Master definition page or dialog: the master table picked from the tables of the same
// connection, the linked field pairs, and a description.
#pragma once

#include "kelfviewitemlist.h"
#include "keludllreg.h"

class QLabel;
class TKelComboBox;
class TTbSynMemoEdit;

class TFrmMasterFieldItem : public TKelFItemListViewer
{
    Q_OBJECT
public:
    explicit TFrmMasterFieldItem(QWidget *aOwner = nullptr);
    ~TFrmMasterFieldItem() override;

    TKelComboBox *emsttbl = nullptr; // "msttbl" from the connection's tables
    TTbSynMemoEdit *eDescpt = nullptr;
    QLabel *lRelation = nullptr; // "Relation Fields"
    QLabel *lDescpt = nullptr;   // "Description"

    TKelListObject *GetChild() override;
    void SetData(TKelObject *aObject) override;
    void Refresh(TKelItemObject *aItem) override;
    void RefreshBtn() override;
    void GrdTblFieldsGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);

    virtual void actNewExecute();
    virtual void actEditExecute();
    virtual void actDeleteExecute();

protected:
    void resizeEvent(QResizeEvent *aEvent) override;
};

class TKelVMasterFieldList : public TKelView
{
public:
    TKelVMasterFieldList();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};
