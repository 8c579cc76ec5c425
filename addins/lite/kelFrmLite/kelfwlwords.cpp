// The page of a dialect's key-word lists.
#include "kelfwlwords.h"

#include "kelcreatefrmlite.h"
#include "kellitetypes.h"
#include "keluservices.h"

// Gives the shared dialect name-list page its object name, its column and a caption, and ties it
// to the key-word list type through a factory that is registered under the name the loader passes
// in.
TFrmDialectWordsList::TFrmDialectWordsList(QWidget *aOwner)
    : TFrmDialectNameList(aOwner, QStringLiteral("FrmDialectWordsList"), QStringLiteral("Words"),
                          KelTextOr(QStringLiteral("kelfwlwords.key_words"), QStringLiteral("Key Words")))
{
    TranslateForm();
}

// Only the name and type are set here; the page class is the template argument of the base.
TKelVDialectWordsList::TKelVDialectWordsList()
    : TKelVDialectPage(QStringLiteral("DialectWordsList"), KelLiteType::KeyWordList)
{
}

void KelRegisterDialectWordsList(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVDialectWordsList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(630, KelRegisterDialectWordsList);
