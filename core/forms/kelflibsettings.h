// Library-settings dialog of Kelbase: one page per setting item of the loaded add-ins, each made
// by the viewer factories registered for the item's type number.
#pragma once

#include "kelflangform.h"
#include "kelfview.h"

class QPushButton;
class QTabWidget;
class TKelListObject;

class TFrmLibrarySettings : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrmLibrarySettings(QWidget *aOwner = nullptr);
    // Detaches every page from its item; FrmLibrarySettings forgets the form.
    ~TFrmLibrarySettings() override;

    QTabWidget *pcSettings = nullptr;
    QWidget *Panel1 = nullptr;             // bottom strip with the buttons
    QPushButton *bOk = nullptr;            // default, result mrOk
    QPushButton *bCancel = nullptr;        // result mrCancel
    TKelListObject *SettingList = nullptr; // the items shown; not owned
    TKelUViewList Pages;                   // the page of every tab, in tab order
    TModalResult ModalResult = mrNone;

    // For every item in order, every library in load order and every viewer factory of it whose
    // type number is the item's: a tab with the factory's form for the item, captioned as the
    // form. An item no factory serves gets no page.
    void SetSettingList(TKelListObject *aList);
    // Shows the dialog modally (KelShowModal): mrOk or mrCancel. The dialog frees itself on close.
    TModalResult ShowModal();
};

// The library-settings dialog while it exists; nil otherwise.
extern TFrmLibrarySettings *FrmLibrarySettings;
