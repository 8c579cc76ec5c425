// The page that edits one FTP connection.
#include "kelfwiftp.h"

#include <QGroupBox>
#include <QLabel>

#include "kelftptypes.h"
#include "tbedit.h"

// Builds a form of labelled editors and ties each to a field of one connection item, so that no
// code here copies values between them. The constructor lays the widgets out from top to bottom,
// and SetData binds them afterwards, as it needs the editors the constructor made. The view class
// at the end joins the page to its object type: its CreateView hands back a form that is already
// bound.
TFrmFtpItem::TFrmFtpItem(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmFtpItem"));
    setWindowTitle(QStringLiteral("FTP Connection"));
    setMinimumSize(400, 376);
    int y = 8;
    // The lambda holds y by reference and moves it down by 28, so the order of the calls is the
    // order on the page. The label takes the editor's name with the first letter replaced: "eHost"
    // gives "lHost".
    const auto row = [this, &y](QWidget *aParent, const char *aName, const char *aLabel, int aX = 8) {
        auto *l = new QLabel(QString::fromUtf8(aLabel), aParent);
        l->setObjectName(QStringLiteral("l") + QString::fromLatin1(aName).mid(1));
        l->setGeometry(aX, y + 3, 120, 17);
        auto *e = new TTbEdit(aParent);
        e->setObjectName(QString::fromLatin1(aName));
        e->setGeometry(aX + 124, y, 220, 22);
        y += 28;
        return e;
    };
    eConnection = row(this, "eConnection", "Connection Name:");
    eHost = row(this, "eHost", "Host:");
    ePort = row(this, "ePort", "Port:");
    eUserid = row(this, "eUserid", "User ID:");
    ePassword = row(this, "ePassword", "Password:");
    ePassword->setEchoMode(QLineEdit::Password);
    eDirectory = row(this, "eDirectory", "Remote Directory:");
    ePasive = new TTbBitCheckBox(this);
    ePasive->setObjectName(QStringLiteral("ePasive"));
    ePasive->setText(QStringLiteral("Pasive"));
    // The connect tests the same bit of "option" to choose passive transfers.
    ePasive->SetBit(0);
    ePasive->ValueTrue = QStringLiteral("1");
    ePasive->ValueFalse = QStringLiteral("0");
    ePasive->setGeometry(132, y, 200, 20);
    y += 28;
    auto *group = new QGroupBox(QStringLiteral(" Proxy "), this);
    group->setObjectName(QStringLiteral("gProxy"));
    group->setGeometry(8, y, 370, 4 * 28 + 28);
    // The rows of the group are placed relative to the group, so y starts again just below its
    // title.
    y = 22;
    eProxy = row(group, "eProxy", "Proxy:");
    eProxyPort = row(group, "eProxyPort", "Port:");
    eFWuserID = row(group, "eFWuserID", "User ID:");
    eFWPassword = row(group, "eFWPassword", "Password:");
    eFWPassword->setEchoMode(QLineEdit::Password);
    TranslateForm();
}

void TFrmFtpItem::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *item = ItemData();
    const auto bind = [item](TTbEdit *aEdit, const char *aField) {
        // Without an item the editors are handed nullptr, so none is left with a field of the item
        // shown before.
        aEdit->SetField(item ? item->GetFBN(QLatin1String(aField)) : nullptr);
    };
    bind(eConnection, "coname");
    bind(eHost, "host");
    bind(ePort, "port");
    bind(eUserid, "userid");
    bind(ePassword, "password");
    bind(eDirectory, "directory");
    bind(eProxy, "proxy");
    bind(eProxyPort, "proxyport");
    bind(eFWuserID, "fwuserid");
    bind(eFWPassword, "fwpassword");
    ePasive->SetField(item ? item->GetFBN(QStringLiteral("option")) : nullptr);
}

TKelVFTPItem::TKelVFTPItem()
{
    TypeObject = KelFtpType::FTP;
}

TKelFViewer *TKelVFTPItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmFtpItem(aOwner); // owned by aOwner
    form->SetData(aObject);
    return form;
}

void KelRegisterFtpItemView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVFTPItem>(aHandle, aName);
}
