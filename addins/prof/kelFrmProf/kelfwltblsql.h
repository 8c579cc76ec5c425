// Table SQL page: the statements a table keeps, with the moment each runs (on create table, on
// drop table, never); New and Edit open the statement dialog, Execute runs the active statement,
// Execute All every statement in list order, Up and Down move the active one.
#pragma once

#include "kelfviewitemlist.h"
#include "keludllreg.h"

class TFrmTblSqlExecList : public TKelFItemListViewer
{
    Q_OBJECT
public:
    explicit TFrmTblSqlExecList(QWidget *aOwner = nullptr);
    ~TFrmTblSqlExecList() override;

    QAction *actExec = nullptr;    // "Execute"
    QAction *actExecAll = nullptr; // "Execute All"
    QAction *actUp = nullptr;      // "Up"
    QAction *actDown = nullptr;    // "Down"
    QPushButton *bExec = nullptr;
    QPushButton *bExecAll = nullptr;
    QPushButton *bUp = nullptr;
    QPushButton *bDown = nullptr;

    // The list (160) below the table's "ExecSQL" folder (158); nil without a table.
    TKelListObject *GetSQL();
    TKelListObject *GetChild() override { return GetSQL(); }

    void SetData(TKelObject *aObject) override;
    void Refresh(TKelItemObject *aItem) override;
    void RefreshBtn() override;
    // "when": the words of "tblact"; the other columns their field's text.
    void GrdTblFieldsGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);

    virtual void actNewExecute();
    virtual void actEditExecute();
    virtual void actDeleteExecute();
    virtual void actExecExecute();
    virtual void actExecAllExecute();
    virtual void actUpExecute();
    virtual void actDownExecute();

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    TKelItemObject *activeStatement();
    void move(bool aUp);
};

// "TblSqlExecList": the viewer factory of type 107 (the table's SQL page).
class TKelVTblSqlExecList : public TKelView
{
public:
    TKelVTblSqlExecList();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterTableSQLViews(TKelHandle aHandle, const QString &aName);
