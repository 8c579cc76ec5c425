// The page of the list of XML files.
#include "kelfwlxml.h"

#include "kelcreatefrmxml.h"
#include "keluservices.h"
#include "kelxmltypes.h"
#include "ovusgrid.h"

// Shows the XML files in a grid, adding a sorted "name" column to those of the base list viewer.
// The factory creates the page, binds the list through SetData and then has the columns made. Rows
// and cell texts are left to the base class, since no cell handler is set here.
TKelFrmXMLList::TKelFrmXMLList(QWidget *aOwner) : TKelFListAvdViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmXMLList"));
    setWindowTitle(QStringLiteral("XML"));
    TranslateForm();
}

void TKelFrmXMLList::CreateHeader()
{
    TKelFListAvdViewer::CreateHeader();
    AddHeader(QStringLiteral("name"),
              KelTextOr(QStringLiteral("kelfrmxmllist.filename"), QStringLiteral("File")), kft_string, 80,
              wsSpace)
        ->SetSorted(true);
}

TKelVFrmXMLList::TKelVFrmXMLList()
{
    SetName(QStringLiteral("XMLList"));
    TypeObject = KelXmlType::XMLList;
    Bitmap = KelFrmXMLIcon(QStringLiteral("XMLFILE"));
}

TKelFViewer *TKelVFrmXMLList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TKelFrmXMLList(aOwner); // owned by aOwner
    form->SetData(aObject);
    form->CreateHeader();
    return form;
}
