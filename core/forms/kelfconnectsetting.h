// Connection setting page of Kelbase: the page of the library-settings dialog that edits an
// add-in's TKelSConnectSetting (the data-access model, alias and login of its layout database),
// and TKelVSConnectSetting, the viewer factory that add-ins register for type 50 to offer it.
#pragma once

#include <memory>

#include "kelfsettingpage.h"
#include "keludllreg.h"

class QLabel;
class TKelComboBox;
class TKelListObject;
class TTbBitCheckBox;
class TTbEdit;

// Makes a TFrmConnectSetting for a setting item of type 50; no bitmap.
class TKelVSConnectSetting : public TKelView
{
public:
    TKelVSConnectSetting();
    // The page, owned by aOwner, already showing aObject.
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

// The page "Connection": the model chosen from the registered data-access models, the alias, the
// login, the password (shown as "*") and "Prompt password" (bit 0 of "status"). The controls write
// into the item's fields as the user leaves them; the item keeps its password in the secret store.
class TFrmConnectSetting : public TFrmSettingPage
{
    Q_OBJECT
public:
    explicit TFrmConnectSetting(QWidget *aOwner = nullptr);
    // Unbinds the controls before the model list goes.
    ~TFrmConnectSetting() override;

    QLabel *lModel = nullptr;
    QLabel *lAlias = nullptr;
    QLabel *lLogin = nullptr;
    QLabel *lPasswd = nullptr;
    TKelComboBox *eModel = nullptr; // bound to "model", entries from Models() by "name"
    TTbEdit *eAlias = nullptr;
    TTbEdit *eLogin = nullptr;
    TTbEdit *ePasswd = nullptr;
    TTbBitCheckBox *ePromptPasswd = nullptr; // bit 0 of "status"

    // The base's SetData, then binds the controls to the item's fields (a missing field leaves
    // its control unbound).
    void SetData(TKelObject *aObject) override;
    // Unbinds the controls, then detaches as every viewer does.
    void MyCloseForm() override;
    // One item per registered data-access model, in registry order, with the string fields
    // "name", "descpt" (caption) and "editor" (alias editor); built on first use, owned.
    TKelListObject *Models();

private:
    void unbind();
    std::unique_ptr<TKelListObject> m_models;
};
