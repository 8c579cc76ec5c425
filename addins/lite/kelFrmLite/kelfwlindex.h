// Indexes page of the Lite add-in: the indexes of one table (type 107) as the index list below
// its "Indexes" folder keeps them, with name, kind and columns; New and Edit open the index's page
// as a modal dialog; "Create Index" and "Drop Index" run the active index's DDL on the server.
#pragma once

#include "kelfviewitemlist.h"
#include "keludllreg.h"

class TFrmTableIndexList : public TKelFItemListViewer
{
    Q_OBJECT
public:
    explicit TFrmTableIndexList(QWidget *aOwner = nullptr);
    ~TFrmTableIndexList() override;

    QAction *actCreateIndex = nullptr; // "Create Index"
    QAction *actDropIndex = nullptr;   // "Drop Index"
    QPushButton *bCreateIndex = nullptr;
    QPushButton *bDropIndex = nullptr;

    // The first object of type 120 below the shown table; nil when none.
    TKelListObject *GetIndexList();
    TKelListObject *GetChild() override { return GetIndexList(); }

    void SetData(TKelObject *aObject) override;
    void Refresh(TKelItemObject *aItem) override;
    // Delete, Edit, Create Index and Drop Index act on the active index: enabled only with one.
    void RefreshBtn() override;
    // "name" and "fields" as text; "state" the words of its bits ("Primary, Unique, Case").
    void GrdTblFieldsGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);

    virtual void actNewExecute();
    virtual void actEditExecute();
    virtual void actDeleteExecute();
    virtual void actCreateIndexExecute();
    virtual void actDropIndexExecute();

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    TKelItemObject *activeIndex();
};

// The words of an index's "state": "Primary", "Unique", "Case" joined by ", ".
QString KelIndexKindText(int aState);

// "IndexList": the third viewer factory of type 107.
class TKelVTableIndexList : public TKelView
{
public:
    TKelVTableIndexList();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterTableIndexListView(TKelHandle aHandle, const QString &aName);
