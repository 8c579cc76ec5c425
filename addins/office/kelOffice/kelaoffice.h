// Unit kelaoffice of kelOffice: the "Word" folder of every list's commands — a Word form made
// from the current row, a template filled from the selected rows, a filled form read back into
// a new row.
#pragma once

#include "keluaction.h"
#include "keludllreg.h"

class TFileWord;

class TKelAOfficeList : public TKelActionList
{
public:
    explicit TKelAOfficeList(TKelActionStock *aStock);

    // A new document with one labelled text field per field of the current row; shown.
    virtual void CreateWordForm(QObject *Sender);
    // A template chosen by the user filled from each object of the stock: one shown document each.
    virtual void CreateSendToWordForm(QObject *Sender);
    // A filled form chosen by the user read into one new row of the shown list. A field text the
    // row cannot take reverts the row and names the field.
    virtual void AddFormToDb(QObject *Sender);

    // Form-field callbacks: the exchanged object's field of that name (letter case ignored)
    // gives its text to the form, or takes the form's.
    void hndlFillForm(TFileWord *Sender, const QString &aName, QString &aValue);
    void hndlAddDataFromDB(TFileWord *Sender, const QString &aName, QString &aValue);

    TKelItemObject *Current = nullptr; // the object being exchanged; not owned

private:
    // Without a current item: the warning "Office.RowIsnotexists"; answers whether there is one.
    bool hasCurrentItem();
};

// Serves every list, of any type.
class TKelTAOfficeList : public TKelTempAction
{
public:
    void CreateActions(TKelActionStock *aStock) override;
    bool CanCreateTo(TKelObject *aObject) override;
};

void KelRegisterOfficeActions(TKelHandle aHandle, const QString &aName);
