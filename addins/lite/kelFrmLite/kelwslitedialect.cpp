// The library-settings page of the dialects' static layout database.
#include "kelwslitedialect.h"

#include "kelcoretypes.h"
#include "kelcreatefrmlite.h"

// Names and titles the shared connection-setting page for the dialects' layout database, and
// registers a factory for it under the core library's setting type, not a Lite one.
TFrmLiteDialectSetting::TFrmLiteDialectSetting(QWidget *aOwner) : TFrmConnectSetting(aOwner)
{
    setObjectName(QStringLiteral("FrmLiteDialectSetting"));
    setWindowTitle(QStringLiteral("Dialect"));
    TranslateForm();
}

TKelVSLiteDialectSetting::TKelVSLiteDialectSetting()
{
    SetName(QStringLiteral("ConnectSetting"));
    TypeObject = KelCoreType::ConnectSetting;
}

TKelFViewer *TKelVSLiteDialectSetting::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // Until release the unique_ptr owns the page too, so a throwing SetData leaks nothing;
    // afterwards only aOwner deletes it.
    auto page = std::make_unique<TFrmLiteDialectSetting>(aOwner);
    page->SetData(aObject);
    return page.release(); // aOwner's child from now on
}

void KelRegisterLiteDialectSetting(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVSLiteDialectSetting>(aHandle, aName);
}

KEL_FRMLITE_UNIT(700, KelRegisterLiteDialectSetting);
