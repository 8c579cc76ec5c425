// Stored SQL list page of the Lite add-in.
#include "kelfwlsql.h"

#include "kelcreatefrmlite.h"
#include "kellitetypes.h"
#include "keluservices.h"

// Provides the page that lists stored SQL statements and the factory that opens it: CreateView
// builds the form under its owner, hands it the object through SetData and only then calls
// CreateHeader, which puts the name and text columns after those of the base class.
TFrmSqlList::TFrmSqlList(QWidget *aOwner) : TKelFListAvdViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmSqlList"));
    setWindowTitle(QStringLiteral("SQL list"));
    TranslateForm();
}

void TFrmSqlList::CreateHeader()
{
    TKelFListAvdViewer::CreateHeader();
    AddHeader(QStringLiteral("name"),
              KelTextOr(QStringLiteral("kelfwlsql.sql_name"), QStringLiteral("SQL Name")), kft_string, 120,
              wsFixed);
    AddHeader(QStringLiteral("sqlval"), KelTextOr(QStringLiteral("kelfwlsql.sql"), QStringLiteral("SQL")),
              kft_string, 60, wsSpace);
}

TKelVSqlList::TKelVSqlList()
{
    SetName(QStringLiteral("SQLList"));
    TypeObject = KelLiteType::SQLList;
}

TKelFViewer *TKelVSqlList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmSqlList(aOwner); // owned by aOwner
    form->SetData(aObject);
    // The form's constructor adds no columns, so code that creates the form directly must make
    // this call too.
    form->CreateHeader();
    return form;
}

void KelRegisterSqlListView(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVSqlList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(370, KelRegisterSqlListView);
