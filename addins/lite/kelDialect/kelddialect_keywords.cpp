// Key words of a dialect.
#include "kelddialect_keywords.h"

#include "keluglobal.h"
#include "udbtools.h"

namespace
{

// Supplies the key words a dialect offers and declares the table that stores them. Registration
// adds the two factories and the columns of "ddlwrd"; after that the list and item classes work
// through messages. Once a list has loaded, it makes sure that it holds at least one key-word
// item, and a new item fills itself with the default words. Other list messages go to the helper
// shared by the dialect parts.
bool isMessage(const QString &aMessage, const char *aName)
{
    return aMessage.compare(QLatin1String(aName), Qt::CaseInsensitive) == 0;
}

} // namespace

QString KelDefaultKeyWords()
{
    static const char *const words[] = {
        "SELECT", "INSERT",   "UPDATE",   "DELETE",   "CREATE", "DROP", "FROM", "WHERE", "AND",
        "OR",     "GROUP BY", "ORDER BY", "LEFT",     "RIGHT",  "JOIN", "ON",   "IN",    "TOP",
        "INDEX",  "TABLE",    "VIEW",     "DATABASE", "MAX",    "SUM",  "INTO"};
    QString text;
    for (const char *word : words)
        text += QLatin1String(word) + QStringLiteral("\r\n");
    return text;
}

// ---------------------------------------------------------------------------------------------
// TKelDKeyWordList

TKelDKeyWordList::TKelDKeyWordList(TKelObject *aData) : TKelCdbList(aData, QStringLiteral("KeyWordList"))
{
    TypeObject = KelLiteType::KeyWordList;
    ChildType = KelLiteType::KeyWord;
    TblClass = std::type_index(typeid(TKelDKeyWord));
}

bool TKelDKeyWordList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // Acts after the rows are read, so a stored list is kept as it is. Only when no key-word item
    // was loaded is one added, so a dialect without rows still offers a list.
    if (aTime == atAfter && isMessage(aMessage, "Load")) {
        if (auto *list = dynamic_cast<TKelListObject *>(Data); list && !list->FindType(KelLiteType::KeyWord))
            list->AddItemType(KelLiteType::KeyWord);
        return false;
    }
    return KelDialectPartListMessage(this, aSender, aMessage, aTime);
}

// ---------------------------------------------------------------------------------------------
// TKelDKeyWord

TKelDKeyWord::TKelDKeyWord(TKelObject *aData) : TKelCdbItem(aData, QStringLiteral("KeyWordItem"))
{
    TypeObject = KelLiteType::KeyWord;
}

void TKelDKeyWord::New()
{
    TKelCdbItem::New();
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (!item)
        return;
    if (TMavField *name = item->GetFBN(QStringLiteral("name")))
        name->SetValue(QStringLiteral("Define Key Words"));
    if (TMavField *words = item->GetFBN(QStringLiteral("words")))
        words->SetValue(KelDefaultKeyWords());
}

bool TKelDKeyWord::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // The helper sees the message before the base class does; the result returned is that of the
    // base class alone.
    KelDialectPartItemMessage(Data, aMessage, aTime);
    return TKelCdbItem::SendMessage(aSender, aMessage, aTime);
}

void RegisterKelddialect_keywords(TKelHandle aHandle)
{
    RegisterMethodClass<TKelMDKeyWord>(aHandle, kelDialectLibraryName);
    RegisterMethodClass<TKelMDKeyWordList>(aHandle, kelDialectLibraryName);
    // The table is declared once: a second registration finds the class and leaves the columns
    // alone. Without Properties the factories are still registered.
    if (Properties && !Properties->TblClass->FindByClass(typeid(TKelDKeyWord))) {
        TMavTableFields *columns =
            Properties->TblClass->CreateTblDef<TKelDKeyWord>(QStringLiteral("ddlwrd"))->TableFields();
        columns->AddField(QStringLiteral("ident"), kft_autoinc, 0, 0);
        // Holds the "ident" of the owning "ddlsrv" row, which ties the words to their dialect.
        columns->AddField(QStringLiteral("ddlsrv"), kft_integer, 0, 0);
        columns->AddField(QStringLiteral("name"), kft_string, 40, 0);
        columns->AddField(QStringLiteral("words"), kft_memo, 0, 0);
    }
}
