// Field page of the Lite add-in: edits one field of a table (type 112): name, data type from the
// connection's dialect, length, scale, default value, the NULL and primary-key bits and the
// description, with the field's DDL line shown as it follows each edit.
#pragma once

#include "kelfviewitem.h"
#include "keludllreg.h"

class QLabel;
class TKelComboBox;
class TTbBitCheckBox;
class TTbEdit;
class TTbSynMemoEdit;

class TFrmFieldItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmFieldItem(QWidget *aOwner = nullptr);

    QWidget *pClient = nullptr;
    TTbEdit *eName = nullptr;
    TKelComboBox *eType = nullptr; // the connection's data types, by "name"
    TTbEdit *eLength = nullptr;
    TTbEdit *eScale = nullptr;
    TTbEdit *eDefval = nullptr;
    TTbEdit *eReserved1 = nullptr;
    TTbEdit *eReserved2 = nullptr;
    TTbBitCheckBox *eNull = nullptr;    // bit 0 of "state"
    TTbBitCheckBox *ePrimary = nullptr; // bit 1 of "state"
    QLabel *eDDL = nullptr;             // the field's DDL line
    TTbSynMemoEdit *eDesc = nullptr;

    // The item viewer's SetData, then the data types of the field's connection as eType's
    // list, the bindings and the DDL line.
    void SetData(TKelObject *aObject) override;
    // Every change of the field shows the DDL line again; a change of "state" also shows
    // both of its check boxes again (the field tells only the last bound control).
    void ChangeField(TMavField *aField) override;
    // A length or scale that is no number keeps the page open with a message saying which,
    // and nothing is applied; otherwise the item viewer's OK.
    void ClickOK() override;

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    void showDDL();
};

// "Field": the viewer factory of type 112.
class TKelVFieldItem : public TKelView
{
public:
    TKelVFieldItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterFieldItemView(TKelHandle aHandle, const QString &aName);
