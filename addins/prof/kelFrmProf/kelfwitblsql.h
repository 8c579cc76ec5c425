// Statement dialog of a table's SQL list: the Lite SQL editor with the moment the statement runs
// (on create table, on drop table, never) and whether its failure is shown.
#pragma once

#include "kelfwisql.h"

class QLabel;
class TTbBitCheckBox;
class TTbComboBoxNoS;

class TFrmTblSqlItem : public TFrmSqlItem
{
    Q_OBJECT
public:
    explicit TFrmTblSqlItem(QWidget *aOwner = nullptr);

    QLabel *lTblAct = nullptr;         // "Execute"
    TTbComboBoxNoS *etblact = nullptr; // "tblact": 1, 2, 3
    TTbBitCheckBox *esqlexp = nullptr; // "sqlexp" bit 0: "Show execute error"

    // The Lite editor's set-up, then the moment and the error box bound.
    void SetData(TKelObject *aObject) override;
};

// The captions of "tblact" 1, 2 and 3.
QStringList KelTableSQLWhenTexts();

// "TblSqlItem": the viewer factory of type 161, which no object carries: the table's SQL page
// opens it for a statement.
class TKelVTblSqlItem : public TKelView
{
public:
    TKelVTblSqlItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};
