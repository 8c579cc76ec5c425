// Unit kelwslitedialect of kelFrmLite: the page "Dialect" of the library settings, where the
// static layout database of the dialects is (setting item type 50).
#pragma once

#include "kelfconnectsetting.h"

class TFrmLiteDialectSetting : public TFrmConnectSetting
{
    Q_OBJECT
public:
    explicit TFrmLiteDialectSetting(QWidget *aOwner = nullptr);
};

// "ConnectSetting": the page of type 50.
class TKelVSLiteDialectSetting : public TKelView
{
public:
    TKelVSLiteDialectSetting();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterLiteDialectSetting(TKelHandle aHandle, const QString &aName);
