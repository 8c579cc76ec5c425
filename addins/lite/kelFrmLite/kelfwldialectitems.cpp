// The page of a dialect's part list.
#include "kelfwldialectitems.h"

#include "kelcreatefrmlite.h"
#include "kellitetypes.h"

// Builds the page that lists the parts of a dialect from the shared one-column name list, giving
// it its own title and column caption, and registers the viewer factory that creates it.
TFrmDialectItemsList::TFrmDialectItemsList(QWidget *aOwner)
    : TFrmDialectNameList(aOwner, QStringLiteral("FrmDialectItemsList"), QStringLiteral("Dialect Items"),
                          QStringLiteral("Item"))
{
    TranslateForm();
}

TKelVDialectItemsList::TKelVDialectItemsList()
    : TKelVDialectPage(QStringLiteral("DialectItemsList"), KelLiteType::DialectItemList)
{
}

void KelRegisterDialectItemsList(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVDialectItemsList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(620, KelRegisterDialectItemsList);
