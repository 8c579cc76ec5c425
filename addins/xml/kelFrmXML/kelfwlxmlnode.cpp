// The page of an element list.
#include "kelfwlxmlnode.h"

#include "kelcreatefrmxml.h"
#include "keldxml.h"
#include "keluservices.h"
#include "kelxmltypes.h"
#include "ovusgrid.h"

// Shows the elements of a list in a grid with sorted name, value and attribute columns. SetData
// puts this page's own cell handler on the grid; it lets the base viewer fill each cell first and
// then replaces the text of the "params" column. That column needs the element object itself,
// whose attributes are held in a separate record.
TKelFrmXMLNodeList::TKelFrmXMLNodeList(QWidget *aOwner) : TKelFListAvdViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmXMLNodeList"));
    setWindowTitle(QStringLiteral("XML Nodes"));
    TranslateForm();
}

void TKelFrmXMLNodeList::SetData(TKelObject *aObject)
{
    TKelFListAvdViewer::SetData(aObject);
    // Set after the base SetData, so that a handler assigned there cannot replace this one.
    grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        grdGetCellData(aCol, aRow, aHeader);
    };
}

void TKelFrmXMLNodeList::CreateHeader()
{
    TKelFListAvdViewer::CreateHeader();
    AddHeader(QStringLiteral("name"),
              KelTextOr(QStringLiteral("kelfrmxmlnodelist.nodename"), QStringLiteral("Node name")),
              kft_string, 80, wsFixed)
        ->SetSorted(true);
    AddHeader(QStringLiteral("value"),
              KelTextOr(QStringLiteral("kelfrmxmlnodelist.value"), QStringLiteral("Value")), kft_string, 120,
              wsFixed)
        ->SetSorted(true);
    AddHeader(QStringLiteral("params"),
              KelTextOr(QStringLiteral("kelfrmxmlnodelist.params"), QStringLiteral("Params")), kft_string, 60,
              wsSpace)
        ->SetSorted(true);
}

void TKelFrmXMLNodeList::grdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader)
{
    TKelFListAvdViewer::grdGetCellData(aCol, aRow, aHeader);
    TKelListObject *list = ListData();
    // Row 0 is the heading, so row n shows item n - 1. With 2 elements, rows 1 and 2 pass and row
    // 3 is refused before GetItem is reached.
    if (!list || !aHeader || aRow <= 0 || aRow > list->Count() || aHeader->FieldName() != u"params")
        return;
    auto *node = dynamic_cast<TKelDXMLNode *>(list->GetItem(aRow - 1)->GetCBN(QStringLiteral("XMLNode")));
    auto *header = dynamic_cast<TTbGrdStrHdr *>(aHeader);
    if (!node || !header)
        return;
    // For x="1" y="two" the cell lists '1' and 'two' without the names. An element without
    // attributes gives an empty text, which is also marked null.
    header->Value = node->GetParams()->Count() ? node->GetParams()->GetValues() : QString();
    header->IsNull = header->Value.isEmpty();
}

TKelVFrmXMLNodeList::TKelVFrmXMLNodeList()
{
    SetName(QStringLiteral("XMLNodeList"));
    TypeObject = KelXmlType::XMLNodeList;
    Bitmap = KelFrmXMLIcon(QStringLiteral("XMLNODE"));
}

TKelFViewer *TKelVFrmXMLNodeList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TKelFrmXMLNodeList(aOwner); // owned by aOwner
    form->SetData(aObject);
    form->CreateHeader();
    return form;
}
