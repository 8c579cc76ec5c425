// Stored SQL list page of the Lite add-in: the statements of a connection's SQL folder (type 117)
// with their names and texts.
#pragma once

#include "kelfwladvviewer.h"
#include "keludllreg.h"

class TFrmSqlList : public TKelFListAvdViewer
{
    Q_OBJECT
public:
    explicit TFrmSqlList(QWidget *aOwner = nullptr);
    // The base columns, then "name" and "sqlval".
    void CreateHeader() override;
};

// "SQLList": the viewer factory of type 117.
class TKelVSqlList : public TKelView
{
public:
    TKelVSqlList();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterSqlListView(TKelHandle aHandle, const QString &aName);
