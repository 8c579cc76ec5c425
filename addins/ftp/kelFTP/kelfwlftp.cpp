// The page of the FTP connections.
#include "kelfwlftp.h"

#include "kelftptypes.h"
#include "keluftpmain.h"
#include "keluservices.h"

// Shows the connections as a grid with one row each; the "status" text is worked out from the live
// client when the grid asks for the cell. The constructor routes the grid's cell callback to this
// class, where the base handler runs first and the status is put over its result. CreateView keeps
// the order of data first, then headers, then the window title.
TFrmFtpList::TFrmFtpList(QWidget *aOwner) : TKelFListAvdViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmFtpList"));
    setWindowTitle(QStringLiteral("FTP Connections"));
    grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        grdGetCellData(aCol, aRow, aHeader);
    };
    TranslateForm();
}

void TFrmFtpList::CreateHeader()
{
    TKelFListAvdViewer::CreateHeader();
    struct Column {
        const char *field, *key, *english;
        TMavFieldType type;
        quint16 width;
        TCellWidthStyle style;
    };
    static const Column columns[] = {
        {"coname", "kelfwlftp.connection_name", "Connection Name", kft_string, 80, wsSpace},
        {"host", "kelfwlftp.host", "Host", kft_string, 150, wsFixed},
        {"port", "kelfwlftp.port", "Port", kft_integer, 40, wsFixed},
        {"userid", "kelfwlftp.user_id", "User ID", kft_string, 80, wsFixed},
        {"status", "kelfwlftp.status", "Status", kft_string, 80, wsFixed},
    };
    for (const Column &c : columns)
        AddHeader(QString::fromLatin1(c.field),
                  KelTextOr(QString::fromLatin1(c.key), QString::fromLatin1(c.english)), c.type, c.width,
                  c.style);
}

void TFrmFtpList::grdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader)
{
    TKelFListAvdViewer::grdGetCellData(aCol, aRow, aHeader);
    TKelListObject *list = ListData();
    auto *cell = dynamic_cast<TTbGrdStrHdr *>(aHeader);
    // Row 0 is the header, so row n shows item n - 1: with 3 connections rows 1 to 3 pass, and row
    // 4 keeps what the base put there.
    if (!list || !cell || aRow <= 0 || aRow > list->Count() ||
        aHeader->FieldName() != QStringLiteral("status"))
        return;
    // The cast gives nullptr when the item has no connection object, and the cell is then empty,
    // as for a connection that is closed.
    auto *ftp = dynamic_cast<TKelDFtp *>(list->GetItem(aRow - 1)->GetCBN(QStringLiteral("FTP")));
    cell->Value = ftp && ftp->GetConnected() ? QStringLiteral("Connected") : QString();
}

TKelVFTPListView::TKelVFTPListView()
{
    TypeObject = KelFtpType::FTPList;
}

TKelFViewer *TKelVFTPListView::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmFtpList(aOwner); // owned by aOwner
    form->SetData(aObject);
    form->CreateHeader();
    // Replaces the title the constructor gave the form.
    form->setWindowTitle(KelTextOr(QStringLiteral("kelfwlftp.ftp"), QStringLiteral("FTP")));
    return form;
}

void KelRegisterFtpListView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVFTPListView>(aHandle, aName);
}
