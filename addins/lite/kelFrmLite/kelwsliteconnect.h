// Unit kelwsliteconnect of kelFrmLite: the page "Databases" of the library settings, where the
// Lite layout database of the connections is (setting item type 100).
#pragma once

#include "kelfconnectsetting.h"

class TFrmLiteConnectSetting : public TFrmConnectSetting
{
    Q_OBJECT
public:
    explicit TFrmLiteConnectSetting(QWidget *aOwner = nullptr);
};

// "DatabaseConnectSetting": the page of type 100.
class TKelVSLiteConnectSetting : public TKelView
{
public:
    TKelVSLiteConnectSetting();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterLiteConnectSetting(TKelHandle aHandle, const QString &aName);
