// Unit kelfwiconnect of kelFrmLite: the page that edits one stored connection (type 102): its
// name, model, dialect, alias, login and password, options, parameters and description, with
// "Generate", which opens the alias editor that suits the model, and a button that connects or
// disconnects.
#pragma once

#include "kelfviewitem.h"
#include "keludllreg.h"

class QCheckBox;
class QLabel;
class TKelComboBox;
class TKelDConnect;
class TTbBitCheckBox;
class TTbEdit;
class TTbSynMemoEdit;

class TFrmConnectItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmConnectItem(QWidget *aOwner = nullptr);
    // Unbinds the pickers from the connection's fields before the children go.
    ~TFrmConnectItem() override;

    QLabel *lConnection = nullptr;
    TTbEdit *eConnection = nullptr; // "coname"
    QLabel *lModel = nullptr;
    TKelComboBox *eModel = nullptr; // "model"; disabled once a model is set
    QLabel *lDialect = nullptr;
    TKelComboBox *eDialect = nullptr; // "dialect"; the root list of the project "dialects"
    QLabel *lAlias = nullptr;
    TTbEdit *eAlias = nullptr;      // "alias"
    QPushButton *BitBtn1 = nullptr; // runs actGenAlias
    QLabel *lLogin = nullptr;
    TTbEdit *eLogin = nullptr; // "login"
    QLabel *lPasswd = nullptr;
    TTbEdit *ePasswd = nullptr;                // "passwd", shown as "*"
    QPushButton *butConnect = nullptr;         // runs actTestConnection: Connect or Disconnect
    TTbBitCheckBox *eConopn = nullptr;         // "conopn" bit 0
    TTbBitCheckBox *eConLoginPrompt = nullptr; // "conopn" bit 1
    QLabel *lParams = nullptr;
    TTbSynMemoEdit *eParams = nullptr;    // "params"
    QLabel *lDesc = nullptr;              // the "Description" bar
    TTbSynMemoEdit *eDesc = nullptr;      // "descpt"
    QAction *actGenAlias = nullptr;       // "Generate"
    QAction *actTestConnection = nullptr; // "Test" until SetConnectButton names it

    // Binds the controls to the connection's fields; the model can be chosen only while empty.
    void SetData(TKelObject *aObject) override;
    // Unbinds the pickers, then detaches.
    void MyCloseForm() override;

    // "Generate": the alias editor that the model's editor kind names; nothing for a model
    // that is not registered.
    void actGenAliasExecute();
    void actTestConnectionExecute() {}
    // Each alias editor writes the alias only when the user confirms.
    void bADOClick();
    void bBDEClick();
    void bDIRClick();
    void bFileClick();
    void bMySQLClick();
    // The button connects when the connection is closed and disconnects when it is open.
    void SetConnectButton();
    // Connects (a failure is reported by the connection; the page stays as it was).
    void bConnect();
    void bDisconnect();

private:
    TKelDConnect *connectOf() const;
    TKelItemObject *modelEntry() const;
    QString fieldText(const QString &aName) const;
    void setAlias(const QString &aAlias);
    void unbindPickers();
    bool m_connected = false;
};

class TKelVConnectItem : public TKelView
{
public:
    TKelVConnectItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterConnectItem(TKelHandle aHandle, const QString &aName);
