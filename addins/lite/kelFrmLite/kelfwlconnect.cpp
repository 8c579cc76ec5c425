// The page of the stored connections.
#include "kelfwlconnect.h"

#include <QApplication>

#include "kelcreatefrmlite.h"
#include "keldconnect.h"
#include "kellitetypes.h"
#include "keluservices.h"
#include "olog.h"
#include "tbicon.h"

// Lists the stored connections in a grid, one row for each, with passwords hidden in the alias and
// status columns. The factory creates the form, gives it the list and then has it build its
// columns. While the grid asks for cells, the base class fills each one first and this page then
// adjusts the two special columns.
QIcon KelFrmLiteIcon(QStyle::StandardPixmap aIcon)
{
    // Without a QApplication, for example under a plain QCoreApplication, there are no widget
    // styles to take an icon from, so an empty icon is returned. A missing application instance
    // ends the same way.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return QIcon();
    return TbStyleIcon(aIcon);
}

TFrmConnectList::TFrmConnectList(QWidget *aOwner) : TKelFListAvdViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmConnectList"));
    setWindowTitle(QStringLiteral("Connect List"));
    grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        grdGetCellData(aCol, aRow, aHeader);
    };
    TranslateForm();
}

void TFrmConnectList::CreateHeader()
{
    TKelFListAvdViewer::CreateHeader();
    struct Column {
        const char *field, *key, *english;
        quint16 width;
        TCellWidthStyle style;
    };
    static const Column columns[] = {
        {"coname", "frmconnectlist.connection_name", "Connection Name", 120, wsFixed},
        {"model", "frmconnectlist.model", "Model", 80, wsFixed},
        {"alias", "frmconnectlist.alias", "Alias", 80, wsSpace},
        {"dialect", "frmconnectlist.dialect", "Dialect", 80, wsFixed},
        {"login", "frmconnectlist.login", "Login", 50, wsFixed},
        {"status", "frmconnectlist.status", "Status", 60, wsSpace},
    };
    for (const Column &c : columns)
        AddHeader(QString::fromLatin1(c.field),
                  KelTextOr(QString::fromLatin1(c.key), QString::fromLatin1(c.english)), kft_string, c.width,
                  c.style);
}

void TFrmConnectList::grdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader)
{
    TKelFListAvdViewer::grdGetCellData(aCol, aRow, aHeader);
    TKelListObject *list = ListData();
    auto *cell = dynamic_cast<TTbGrdStrHdr *>(aHeader);
    // Row 0 is the header and data rows count from 1, so row 1 shows item 0. With three
    // connections rows 1 to 3 pass and row 4 is left as the base filled it.
    if (!list || !cell || aRow <= 0 || aRow > list->Count())
        return;
    const QString field = aHeader->FieldName();
    if (field.compare(QStringLiteral("alias"), Qt::CaseInsensitive) == 0) {
        // This works on the text the base call has just put into the cell, so it must stay after
        // that call.
        cell->Value = HidePasswords(cell->Value);
    } else if (field.compare(QStringLiteral("status"), Qt::CaseInsensitive) == 0) {
        auto *connect =
            dynamic_cast<TKelDConnect *>(list->GetItem(aRow - 1)->GetCBN(QStringLiteral("Connect")));
        // The status comes from the connection's behaviour object and replaces what the base
        // wrote; without such an object the cell is empty.
        cell->Value = connect ? HidePasswords(connect->Status) : QString();
    }
}

TKelVConnectList::TKelVConnectList()
{
    SetName(QStringLiteral("ConnectList"));
    TypeObject = KelLiteType::ConnectList;
    Icon = KelFrmLiteIcon(QStyle::SP_DriveNetIcon);
}

TKelFViewer *TKelVConnectList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmConnectList(aOwner); // owned by aOwner
    form->SetData(aObject);
    form->CreateHeader();
    return form;
}

void KelRegisterConnectList(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVConnectList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(200, KelRegisterConnectList);
