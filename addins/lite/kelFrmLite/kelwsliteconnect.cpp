// The library-settings page of the connections' layout database.
#include "kelwsliteconnect.h"

#include "kelcreatefrmlite.h"
#include "kellitetypes.h"

// Names and titles the shared connection-setting page for the connections' layout database, and
// registers a factory that creates it for the Lite setting type; all other behaviour is inherited.
TFrmLiteConnectSetting::TFrmLiteConnectSetting(QWidget *aOwner) : TFrmConnectSetting(aOwner)
{
    setObjectName(QStringLiteral("FrmLiteConnectSetting"));
    setWindowTitle(QStringLiteral("Databases"));
    TranslateForm();
}

TKelVSLiteConnectSetting::TKelVSLiteConnectSetting()
{
    SetName(QStringLiteral("DatabaseConnectSetting"));
    TypeObject = KelLiteType::ConnectSetting;
}

TKelFViewer *TKelVSLiteConnectSetting::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // The unique_ptr frees the page if SetData throws; release then leaves it to aOwner alone,
    // avoiding a double delete.
    auto page = std::make_unique<TFrmLiteConnectSetting>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterLiteConnectSetting(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVSLiteConnectSetting>(aHandle, aName);
}

KEL_FRMLITE_UNIT(710, KelRegisterLiteConnectSetting);
