// The "Special" page of every data list (type 113): defines a new table of the connection from
// the columns and rows the list shows, lets the user complete it in the table pages, then creates
// it in the database, drops it, or shows its data in a new window.
#pragma once

#include <memory>

#include "kelfviewitem.h"
#include "kellitetypes.h"
#include "keludllreg.h"
#include "utbfields.h"

class QAction;
class QPlainTextEdit;
class QPushButton;
class TFrmSimpleForm;
class TKelItemObject;
class TKelListObject;

class TFrmSQLListProf : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmSQLListProf(QWidget *aOwner = nullptr);
    ~TFrmSQLListProf() override;

    QAction *actDefTbl = nullptr;      // "Define table..."
    QAction *actCreateTable = nullptr; // "Create Table"
    QAction *actDropTable = nullptr;   // "Drop Table"
    QAction *actViewData = nullptr;    // "View Data"
    QPushButton *bDefTbl = nullptr;
    QPushButton *bCreateTable = nullptr;
    QPushButton *bDropTable = nullptr;
    QPushButton *bViewData = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
    QPlainTextEdit *Memo3 = nullptr;
    QPlainTextEdit *Memo4 = nullptr;

    // The table defined by "Define table..." (nil before); in the connection's table list once
    // its edit was applied.
    TKelItemObject *DefinedTable() const;

    // A definition belongs to the data it was made from: another object starts without one.
    void SetData(TKelObject *aObject) override;

    // Defines the table from the list's columns (first use), then shows the table pages for it
    // in a modal host form.
    void actDefTblExecute();
    void actCreateTableExecute();
    // Asks first: the typed name may be a table the database already has.
    void actDropTableExecute();
    // The defined table's rows in a new window of the data list pages.
    void actViewDataExecute();
    void RefreshButtons();

    // The connection's table list for a data list object; nil when there is none.
    static TKelListObject *TableListOf(TKelObject *aDataList);
    // A host form with one page per viewer factory that takes the object (library order).
    static TFrmSimpleForm *HostPages(QWidget *aOwner, TKelObject *aObject);

private:
    void defineColumns(TKelItemObject *aTable);
    TWatchedPtr<TKelItemObject> m_table;     // the defined table, once it joined a list
    std::unique_ptr<TKelItemObject> m_alone; // the defined table when there is no table list
};

// "DataList": the second page of type 113.
class TKelVSQLListProf : public TKelView
{
public:
    TKelVSQLListProf() { TypeObject = KelLiteType::DataList; }
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterSQLListProfView(TKelHandle aHandle, const QString &aName);
