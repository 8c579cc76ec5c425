// Unit kelfwidatatype of kelFrmLite: the data-type page of a dialect (type 52): the data types in
// a list box and the chosen one's column template, default length and scale, and the texts for
// NULL and NOT NULL.
#pragma once

#include "kelfwiddl.h"

class TTbEdit;

class TFrmDialectDataTypeItem : public TFrmDialectEntryItem
{
    Q_OBJECT
public:
    explicit TFrmDialectDataTypeItem(QWidget *aOwner = nullptr);

    TTbEdit *eDDL = nullptr;        // "ddl"
    TTbEdit *eLength = nullptr;     // "deflength"
    TTbEdit *eScale = nullptr;      // "defscale"
    TTbEdit *edefnull = nullptr;    // "ddlnull"
    TTbEdit *edefnotnull = nullptr; // "ddlnotnull"

protected:
    // nil also clears the texts.
    void bindEntry(TKelItemObject *aItem) override;
    // A default length or scale that is no whole number is told with the conversion message
    // (unless its edit has just refused it and said so) and keeps its edit focused.
    bool entryValid() override;
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    QWidget *pClient = nullptr;
};

// "DialectDataType": the fourth page of type 52.
class TKelVDialectDataTypeItem : public TKelView
{
public:
    TKelVDialectDataTypeItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterDialectDataTypeItem(TKelHandle aHandle, const QString &aName);
