// The page of an element list (type 953): name, value and the attribute values of each element.
#pragma once

#include "kelfwladvviewer.h"
#include "keludllreg.h"

class TTbGrdHdr;

class TKelFrmXMLNodeList : public TKelFListAvdViewer
{
    Q_OBJECT
public:
    explicit TKelFrmXMLNodeList(QWidget *aOwner = nullptr);
    // The inherited columns, then "name", "value" and "params".
    void CreateHeader() override;
    // The list viewer's SetData; the grid's cells then come from grdGetCellData here.
    void SetData(TKelObject *aObject) override;
    // The inherited cell; "params" shows the element's attribute values as quoted literals.
    void grdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);
};

class TKelVFrmXMLNodeList : public TKelView
{
public:
    TKelVFrmXMLNodeList();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};
