// The page of an open connection's folders.
#include "kelfwlconnectdir.h"

#include "kelcreatefrmlite.h"
#include "kelfwlconnect.h"
#include "kellitetypes.h"
#include "keluservices.h"

// Builds the list page for a connection's folders and supplies the factories for it and for the
// two folder kinds. Each factory's constructor sets its name and the object type it stands for.
// The page factory creates the form, gives it the object and then has it make its columns; the two
// folder factories only add an icon and override no page creation.
TFrmConnectDirList::TFrmConnectDirList(QWidget *aOwner) : TKelFListViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmConnectDirList"));
    setWindowTitle(QStringLiteral("Connect Folders"));
    TranslateForm();
}

void TFrmConnectDirList::CreateHeader()
{
    // The base header is made first, so both columns are added after whatever it sets up.
    TKelFListViewer::CreateHeader();
    AddHeader(QStringLiteral("name"),
              KelTextOr(QStringLiteral("frmconnectdirlist.item_name"), QStringLiteral("Name")), kft_string,
              100, wsFixed);
    AddHeader(QStringLiteral("descpt"),
              KelTextOr(QStringLiteral("frmconnectdirlist.description"), QStringLiteral("Description")),
              kft_string, 80, wsSpace);
}

TKelVConnectDirList::TKelVConnectDirList()
{
    SetName(QStringLiteral("ConnectDirList"));
    TypeObject = KelLiteType::ConnectDirList;
}

TKelFViewer *TKelVConnectDirList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmConnectDirList(aOwner); // owned by aOwner
    form->SetData(aObject);
    form->CreateHeader();
    return form;
}

TKelVConnectDirTableItem::TKelVConnectDirTableItem()
{
    SetName(QStringLiteral("ConnectDirTableItem"));
    TypeObject = KelLiteType::ConnectDirTableItem;
    Icon = KelFrmLiteIcon(QStyle::SP_DirIcon);
}

TKelVConnectDirSQLItem::TKelVConnectDirSQLItem()
{
    SetName(QStringLiteral("ConnectDirSQLItem"));
    TypeObject = KelLiteType::ConnectDirSQLItem;
    Icon = KelFrmLiteIcon(QStyle::SP_FileDialogDetailedView);
}

void KelRegisterConnectDirList(TKelHandle aHandle, const QString &aName)
{
    // All three get the same handle and name, so only the name and type set in each constructor
    // tell them apart.
    RegisterViewClass<TKelVConnectDirList>(aHandle, aName);
    RegisterViewClass<TKelVConnectDirTableItem>(aHandle, aName);
    RegisterViewClass<TKelVConnectDirSQLItem>(aHandle, aName);
}

KEL_FRMLITE_UNIT(220, KelRegisterConnectDirList);
