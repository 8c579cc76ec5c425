// The page of the dialect list.
#include "kelfwldialect.h"

#include "kelcreatefrmlite.h"
#include "kellitetypes.h"
#include "keluobject.h"
#include "keluservices.h"

// Implements the one-column list page that the dialect pages build on, the dialect list itself,
// and the lookup from a dialect to the child list of one named part. The page factory calls
// SetData first and CreateHeader afterwards, so the column is added once the list is attached.
TFrmDialectNameList::TFrmDialectNameList(QWidget *aOwner, const QString &aObjectName, const QString &aTitle,
                                         const QString &aColumnCaption)
    : TKelFListViewer(aOwner), m_columnCaption(aColumnCaption)
{
    setObjectName(aObjectName);
    setWindowTitle(aTitle);
}

void TFrmDialectNameList::CreateHeader()
{
    TKelFListViewer::CreateHeader();
    AddHeader(QStringLiteral("name"), m_columnCaption, kft_string, 80, wsSpace);
}

TFrmDialectList::TFrmDialectList(QWidget *aOwner)
    : TFrmDialectNameList(
          aOwner, QStringLiteral("FrmDialectList"), QStringLiteral("Dialects"),
          KelTextOr(QStringLiteral("kelfwldialect.dialect_name"), QStringLiteral("Dialect Name")))
{
    TranslateForm();
}

TKelVDialectList::TKelVDialectList()
    : TKelVDialectPage(QStringLiteral("DialectList"), KelLiteType::DialectList)
{
}

TKelListObject *KelDialectPartList(TKelItemObject *aDialect, const QString &aPart)
{
    // Each step passes nullptr on, so a null dialect, one without a child list and an unknown part
    // name end the same way.
    TKelListObject *parts = aDialect ? aDialect->GetChild() : nullptr;
    TKelItemObject *part = parts ? parts->Find(QStringLiteral("name"), aPart) : nullptr;
    return part ? part->GetChild() : nullptr;
}

void KelRegisterDialectList(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVDialectList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(600, KelRegisterDialectList);
