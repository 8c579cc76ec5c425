// The properties of one macro of the macro library (type 81): its library file, name, caption,
// type number, state bits, script file, description and author data; "Vytvořit..." makes a new
// script file for it.
#pragma once

#include <memory>

#include "kelfviewitem.h"
#include "keludllreg.h"

class QTabWidget;
class QPushButton;
class TMavField;
class TTbBitCheckBox;
class TTbComboBoxNoS;
class TTbEdit;
class TTbSynMemoEdit;

// The type number of a macro of the library.
constexpr quint16 kelMacroType = 81;

class TFrmKelMacroItem1 : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmKelMacroItem1(QWidget *aOwner = nullptr);
    ~TFrmKelMacroItem1() override;

    QTabWidget *PageControl1 = nullptr;
    TTbComboBoxNoS *eXMLFile = nullptr;
    TTbEdit *eName = nullptr;
    TTbEdit *eCaption = nullptr;
    TTbEdit *eTypeObject = nullptr;
    TTbEdit *eScriptFileName = nullptr;
    QPushButton *Button1 = nullptr;
    TTbBitCheckBox *eStatus0 = nullptr;
    TTbBitCheckBox *eStatus1 = nullptr;
    TTbBitCheckBox *estatus2 = nullptr;
    TTbBitCheckBox *estatus3 = nullptr;
    TTbSynMemoEdit *eDescription = nullptr;
    TTbEdit *eCreator = nullptr;
    TTbEdit *eEmail = nullptr;
    TTbEdit *eWeb = nullptr;
    TTbEdit *eDatadd = nullptr;
    QPushButton *Button2 = nullptr;
    QAction *actSave = nullptr;
    QAction *actIcon = nullptr;

    // The library file of the macro (without directory) in the private field "xml", then every
    // control bound to its field of the macro.
    void SetData(TKelObject *aObject) override;
    // Applies the edit; only when it went through, the macro lists of the old and the new type
    // number are filled anew and the library file is written.
    void ClickOK() override;
    // "Vytvořit...": a new script file of three lines for the macro.
    void actSaveExecute();

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    std::unique_ptr<TMavField> m_xml;
};

// "MacroItem": the properties dialog of type 81.
class TKelVKelMacroItem1 : public TKelView
{
public:
    TKelVKelMacroItem1();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterMacroItem(TKelHandle aHandle, const QString &aName);
