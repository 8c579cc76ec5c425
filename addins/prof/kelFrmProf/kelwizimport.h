// The text import wizard's form (seven pages, the page flow that skips pages the choices make
// pointless, the assignment editor) and the action "Action.DataImport" (Ctrl+I) of every window.
#pragma once

#include <memory>

#include "kelfwizard.h"
#include "kelproftypes.h"
#include "keluaction_adv.h"
#include "keludllreg.h"
#include "kelwizuimport.h"

class QButtonGroup;
class QComboBox;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TTbBitCheckBox;
class TTbEdit;
class TTbEventGrid;
class TTbFloatEdit;
class TTbGrdHdr;
class TTbGrdHdrList;
class TTbGrdStrHdr;
class TTbSynMemoEdit;

class TKelWImport : public TKelWizard
{
    Q_OBJECT
public:
    explicit TKelWImport(QWidget *aOwner = nullptr);
    ~TKelWImport() override;

    QStackedWidget *Notebook = nullptr; // one page per wizard page, by name
    QRadioButton *eThisList = nullptr;
    QRadioButton *eResultList = nullptr;
    QPushButton *Button1 = nullptr; // From File...
    QPushButton *Button2 = nullptr; // From Clipboard
    TTbSynMemoEdit *eText = nullptr;
    QRadioButton *eTyp = nullptr; // the one data type that is read
    TTbBitCheckBox *eFirst = nullptr;
    TTbFloatEdit *eFrom = nullptr;
    TTbFloatEdit *eTo = nullptr;
    QButtonGroup *eSeparator = nullptr;
    TTbEdit *eOtherSeparator = nullptr;
    TTbEdit *eKval = nullptr;
    TTbSynMemoEdit *eFixedCols = nullptr;
    TTbEventGrid *Grd = nullptr; // the assignment rows, one per grid row
    TTbGrdHdrList *hdr = nullptr;
    TTbGrdStrHdr *hPrimary = nullptr;
    TTbGrdStrHdr *hsource = nullptr;
    TTbGrdStrHdr *hassign = nullptr;
    TTbGrdStrHdr *htarget = nullptr;
    TTbGrdStrHdr *htype = nullptr;
    TTbEdit *eTarget = nullptr;
    QRadioButton *rb1 = nullptr;
    QComboBox *eSource = nullptr;
    QRadioButton *rb2 = nullptr;
    TTbEdit *eFixVal = nullptr;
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
    void GrdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);
    void GrdChangeRow(int aOldRow, int aNewRow);
    // True (the script is made anew) unless a script exists, a new one differs and the user
    // answers Yes to keeping their own ("change the import script" to the edited one).
    bool CheckScriptChanged();

    void actFileExecute();
    void actClipExecute();
    void eSeparatorClick();
    void actPrimExecute();
    void actAddColExecute();
    void actDelColExecute();
    void actAdvExecute();

private:
    // The text to import and where it came from (a file's name, the clipboard).
    void setText(const QString &aText, const QString &aSource);
    // Leaving the assignment: the script made from it replaces the one there unless the user
    // keeps that (edited, loaded); the one kept is the one that runs.
    void replaceScript();
    void setOtherSep();
    void setEnabled();
    // The edit holding the focus writes its text to its field, as its exit would.
    void exitFocusedEdit();
    // Makes row n the grid's active row without its row-change event.
    void showGrdRow(int aRow);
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
    TKelTAImport() { TypeObject = KelProfType::Print; }
    void CreateActions(TKelActionStock *aStock) override;
    bool CanCreateTo(TKelObject *) override { return true; }
};
