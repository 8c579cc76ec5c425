// The page of a dialect's DDL templates as a list.
#include "kelfwlddl.h"

#include "kelcreatefrmlite.h"
#include "kellitetypes.h"

// Builds the DDL template list page from the shared one-column name list, supplying only its
// object name, title and column caption, and registers the viewer factory that creates the page
// for its object type.
TFrmDialectDDLList::TFrmDialectDDLList(QWidget *aOwner)
    : TFrmDialectNameList(aOwner, QStringLiteral("FrmDialectDDLList"), QStringLiteral("DDL Settings"),
                          QStringLiteral("Key Words"))
{
    TranslateForm();
}

TKelVDialectDDLList::TKelVDialectDDLList()
    : TKelVDialectPage(QStringLiteral("DialectDDLList"), KelLiteType::DDLList)
{
}

void KelRegisterDialectDDLList(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVDialectDDLList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(650, KelRegisterDialectDDLList);
