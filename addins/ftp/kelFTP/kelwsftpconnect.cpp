// The add-in's setting page.
#include "kelwsftpconnect.h"
#include "kelftptypes.h"

// Binds the FTP connection setting type to a view that builds a form filled from the given object,
// and registers that view class.
TKelVSFTPConnectSetting::TKelVSFTPConnectSetting()
{
    TypeObject = KelFtpType::ConnectSetting;
}

TKelFViewer *TKelVSFTPConnectSetting::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *page = new TFrmConnectSetting(aOwner); // owned by aOwner
    page->setWindowTitle(QStringLiteral("FTP"));
    page->SetData(aObject);
    // Valid only while aOwner lives, since a Qt parent deletes its children.
    return page;
}

void KelRegisterFtpSettingView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVSFTPConnectSetting>(aHandle, aName);
}
