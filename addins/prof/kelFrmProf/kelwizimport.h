// The text import wizard's form (seven pages, the page flow that skips pages the choices make
// pointless, the assignment editor) and the action "Action.DataImport" (Ctrl+I) of every window.
#pragma once

#include <memory>

#include "kelfwizard.h"
#include "keluaction_adv.h"
#include "keludllreg.h"
#include "kelwizuimport.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

class TKelWImport : public TKelWizard
{
    Q_OBJECT
public:
    explicit TKelWImport(QWidget *aOwner = nullptr);

    QStackedWidget *Notebook = nullptr; // one page per wizard page, by name
    QRadioButton *eThisList = nullptr;
    QRadioButton *eResultList = nullptr;
    QPushButton *Button1 = nullptr; // From File...
    QPushButton *Button2 = nullptr; // From Clipboard
    QPlainTextEdit *eText = nullptr;
    QRadioButton *eTyp = nullptr; // the one data type that is read
    QCheckBox *eFirst = nullptr;
    QLineEdit *eFrom = nullptr;
    QLineEdit *eTo = nullptr;
    QButtonGroup *eSeparator = nullptr;
    QLineEdit *eOtherSeparator = nullptr;
    QLineEdit *eKval = nullptr;
    QPlainTextEdit *eFixedCols = nullptr;
    QTableWidget *Grd = nullptr;
    QLineEdit *eTarget = nullptr;
    QRadioButton *rb1 = nullptr;
    QComboBox *eSource = nullptr;
    QRadioButton *rb2 = nullptr;
    QLineEdit *eFixVal = nullptr;
    QPushButton *Button7 = nullptr; // Primary Field
    QPushButton *Button4 = nullptr; // Add
    QPushButton *Button5 = nullptr; // Delete
    QPushButton *Button6 = nullptr; // Advanced...

    TKelImportWizard *Wizard() const { return dynamic_cast<TKelImportWizard *>(WizardList()); }
    void SetWizardList(TKelSimpleWizard *aWizard) override;
    void hndlOnChangePage(TKelPageWizard *aOldPage, TKelPageWizard *&aNewPage) override;
    void hndlCreateForm(TKelPageWizard *aPage);
    // Assignment row n (from 1) into the editor, and back; rows outside do nothing.
    void ToForm(int aRow);
    void FromForm(int aRow);
    void RefreshGrd();
    // True unless a script exists, a new one differs and the user keeps the old one.
    bool CheckScriptChanged();

    void actFileExecute();
    void actClipExecute();
    void eSeparatorClick();
    void actPrimExecute();
    void actAddColExecute();
    void actDelColExecute();
    void actAdvExecute();

private:
    void setText(const QString &aText);
    void setOtherSep();
    void setEnabled();
    TKelItemObject *row(int aRow) const;
    int m_row = 0;          // the assignment row in the editor, from 1
    bool m_filling = false; // controls are being filled from the data
};

// Runs the wizard on the list; answers the grid destination it made (the caller owns it).
std::unique_ptr<TKelListObject> WizImportList(TKelListObject *aList);

class TKelAImport : public TKelActionList
{
public:
    explicit TKelAImport(TKelActionStock *aStock);
    virtual void actDataImport(QObject *Sender);
};

class TKelTAImport : public TKelTempAction
{
public:
    TKelTAImport() { TypeObject = 141; }
    void CreateActions(TKelActionStock *aStock) override;
    bool CanCreateTo(TKelObject *) override { return true; }
};
