// Unit kelfwlconnectdir of kelFrmLite: the page of an open connection's folders (type 103) and
// the icons of its two folders, the tables (104) and the stored SQL (105).
#pragma once

#include "kelfviewlist.h"
#include "keludllreg.h"

class TFrmConnectDirList : public TKelFListViewer
{
    Q_OBJECT
public:
    explicit TFrmConnectDirList(QWidget *aOwner = nullptr);
    // The columns "name" and "descpt".
    void CreateHeader() override;
};

class TKelVConnectDirList : public TKelView
{
public:
    TKelVConnectDirList();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

// Icons only: folders open into their child lists and have no page of their own (asked for
// one, the factory aborts as every factory without a page does).
class TKelVConnectDirTableItem : public TKelView
{
public:
    TKelVConnectDirTableItem();
};

class TKelVConnectDirSQLItem : public TKelView
{
public:
    TKelVConnectDirSQLItem();
};

void KelRegisterConnectDirList(TKelHandle aHandle, const QString &aName);
