// Settings page of the Lite add-in's table list (setting item type 116), one tab of the library
// settings dialog: the three option bits of "load_tables".
#pragma once

#include "kelfsettingpage.h"
#include "keludllreg.h"

class QPlainTextEdit;
class TTbBitCheckBox;

class TFrmTableListSetting : public TFrmSettingPage
{
    Q_OBJECT
public:
    explicit TFrmTableListSetting(QWidget *aOwner = nullptr);

    TTbBitCheckBox *eLoad_new_tables = nullptr;      // bit 0
    TTbBitCheckBox *eDelete_droped_tables = nullptr; // bit 1
    TTbBitCheckBox *eSave_tables = nullptr;          // bit 2
    QPlainTextEdit *Captions = nullptr;

    // The setting page's SetData, then the check boxes are bound to "load_tables".
    void SetData(TKelObject *aObject) override;
};

// "TableListSetting": the viewer factory of setting type 116.
class TKelVSTableDirItem : public TKelView
{
public:
    TKelVSTableDirItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterTableSettingView(TKelHandle aHandle, const QString &aName);
