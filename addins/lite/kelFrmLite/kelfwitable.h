// Table page of the Lite add-in: edits one table of a connection (type 107): its name, owner,
// whether SQL names it with the owner prefix, whether backups take it, and its description;
// creates and drops the database table.
#pragma once

#include "kelfviewitem.h"
#include "keludllreg.h"

class QAction;
class QLabel;
class QPushButton;
class TTBCheckBox;
class TTbEdit;
class TTbSynMemoEdit;

class TFrmTableItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmTableItem(QWidget *aOwner = nullptr);

    QWidget *pClient = nullptr;        // the edits, above Panel1
    TTbEdit *eName = nullptr;          // "name"
    TTbEdit *eOwner = nullptr;         // "owner"
    TTBCheckBox *ePrefix = nullptr;    // "prefix", "1"/"0"
    TTBCheckBox *eBackup = nullptr;    // "tblbck", "1"/"0"
    TTbSynMemoEdit *eDesc = nullptr;   // "descpt"
    QAction *actCreateTable = nullptr; // "Create table"
    QAction *actDropTable = nullptr;   // "Drop table"
    QPushButton *bCreateTable = nullptr;
    QPushButton *bDropTable = nullptr;

    // The item viewer's SetData, then the edits are bound to the table's fields.
    void SetData(TKelObject *aObject) override;
    // CreateTable of the table's "Table" behaviour; what fails is reported by the work itself.
    void actCreateTableExecute();
    // Asks the table list's DROP question first; a mis-click must not lose a table.
    void actDropTableExecute();

protected:
    void resizeEvent(QResizeEvent *aEvent) override;
};

// "TableItem": the first viewer factory of type 107.
class TKelVTableItem : public TKelView
{
public:
    TKelVTableItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

// CreateTable of the table's "Table" behaviour; an exception is reported ("cannot_create_table").
// Then the table's list is read again (KelRereadTablesLater): the tree lists what was made.
void KelCreateTableReported(TKelItemObject *aTable);
// The connection's tables read again into the table list (KelRereadTableList) once the command
// running now has returned; nothing when the list is gone by then.
void KelRereadTablesLater(TKelListObject *aTables);
// DropTable after the user agreed: a mis-click must not lose a table ("cannot_drop_table").
void KelDropTableAsked(TKelItemObject *aTable);
// A table just dropped from the program leaves its list, and so the tree and the pages that show
// it, at once (a reload of the list would keep a table the layout stores); a twin whose name
// differs in case only stays. A table that only a page holds takes the list's item of its very
// name. Done once the command has returned.
void KelLeaveTreeWhenDropped(TKelItemObject *aTable);

// The text of a label for a page's edit: aText with its "&" mnemonic, aBuddy taking the focus.
QLabel *KelEditLabel(QWidget *aParent, const QString &aName, const QString &aText, QWidget *aBuddy);

void KelRegisterTableItemView(TKelHandle aHandle, const QString &aName);
