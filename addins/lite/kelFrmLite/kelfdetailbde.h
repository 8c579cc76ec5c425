// Unit dbfbde of kelFrmLite: the "BDE Alias" dialog of the connection editor, a combo box of the
// BDE aliases (here the data source names of unixODBC) in which the user picks or types one.
#pragma once

#include "kelflangform.h"
#include "kelfview.h"

class QComboBox;
class QLabel;
class QPushButton;

class TFrmDetailBDE : public TFrmLanguage
{
    Q_OBJECT
public:
    // FormCreate: the combo box lists the aliases. FrmDetailBDE holds the dialog while it exists.
    explicit TFrmDetailBDE(QWidget *aOwner = nullptr);
    ~TFrmDetailBDE() override;

    QLabel *Label1 = nullptr;       // "Alias Name:"
    QComboBox *eAlias = nullptr;    // editable: an alias not listed may be typed
    QPushButton *bOk = nullptr;     // default, mrOk
    QPushButton *bCancel = nullptr; // mrCancel
    TModalResult ModalResult = mrNone;

    // Fills eAlias's items with the alias names.
    void FormCreate();
    // Shows the dialog modally (KelShowModal). It frees itself on close, once the caller has
    // returned to the event loop: read eAlias before that.
    TModalResult ShowModal();
    void bOkClick();
    void bCancelClick();
};

// The BDE alias dialog while it exists; nil otherwise.
extern TFrmDetailBDE *FrmDetailBDE;
