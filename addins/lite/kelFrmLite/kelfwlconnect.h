// Unit kelfwlconnect of kelFrmLite: the page of the stored connections (type 101), a list with a
// find panel whose columns show each connection's name, model, alias (passwords hidden),
// dialect, login and its connection status.
#pragma once

#include <QIcon>
#include <QStyle>
#include <memory>

#include "kelfwladvviewer.h"
#include "keludllreg.h"

class TFrmConnectList : public TKelFListAvdViewer
{
    Q_OBJECT
public:
    explicit TFrmConnectList(QWidget *aOwner = nullptr);

    // The columns "coname", "model", "alias", "dialect", "login" and "status".
    void CreateHeader() override;
    // The row's field named like the column; the alias with its passwords hidden; for "status"
    // the status text of the row's connection (empty while it was never opened).
    void grdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);
};

class TKelVConnectList : public TKelView
{
public:
    TKelVConnectList();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

// A page icon of kelFrmLite: the style's standard icon, read when it is first drawn; a null icon
// without a widget application (a process without a GUI registers the factories without their
// pictures).
QIcon KelFrmLiteIcon(QStyle::StandardPixmap aIcon);

void KelRegisterConnectList(TKelHandle aHandle, const QString &aName);
