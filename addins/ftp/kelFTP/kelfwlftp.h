// The page of the FTP connections (type 701): name, host, port, user and whether each is
// connected now.
#pragma once

#include "kelfwladvviewer.h"
#include "keludllreg.h"

class TFrmFtpList : public TKelFListAvdViewer
{
    Q_OBJECT
public:
    explicit TFrmFtpList(QWidget *aOwner = nullptr);
    // The columns "coname", "host", "port", "userid" and "status".
    void CreateHeader() override;
    // "status": "Connected" while the row's connection is connected, else empty.
    void grdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);
};

class TKelVFTPListView : public TKelView
{
public:
    TKelVFTPListView();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterFtpListView(TKelHandle aHandle, const QString &aName);
