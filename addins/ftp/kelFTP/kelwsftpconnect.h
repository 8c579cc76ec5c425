// The add-in's setting page (type 700): the core's connection setting page on the FTP store.
#pragma once

#include "kelfconnectsetting.h"

class TKelVSFTPConnectSetting : public TKelView
{
public:
    TKelVSFTPConnectSetting();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterFtpSettingView(TKelHandle aHandle, const QString &aName);
