// The page that edits one FTP connection (type 702): name, host, port, user, password, remote
// directory, passive transfers, and the proxy and firewall fields the connection keeps.
#pragma once

#include "kelfviewitem.h"
#include "keludllreg.h"

class QLabel;
class TTbBitCheckBox;
class TTbEdit;

class TFrmFtpItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmFtpItem(QWidget *aOwner = nullptr);

    TTbEdit *eConnection = nullptr;    // "coname"
    TTbEdit *eHost = nullptr;          // "host"
    TTbEdit *ePort = nullptr;          // "port"
    TTbEdit *eUserid = nullptr;        // "userid"
    TTbEdit *ePassword = nullptr;      // "password", shown as "*"
    TTbEdit *eDirectory = nullptr;     // "directory"
    TTbBitCheckBox *ePasive = nullptr; // "option" bit 0
    TTbEdit *eProxy = nullptr;         // "proxy"
    TTbEdit *eProxyPort = nullptr;     // "proxyport"
    TTbEdit *eFWuserID = nullptr;      // "fwuserid"
    TTbEdit *eFWPassword = nullptr;    // "fwpassword", shown as "*"

    // Binds the editors to the connection's fields.
    void SetData(TKelObject *aObject) override;
};

class TKelVFTPItem : public TKelView
{
public:
    TKelVFTPItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterFtpItemView(TKelHandle aHandle, const QString &aName);
