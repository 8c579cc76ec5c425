// Key words of a dialect (plug-in kelDialect): the lists offered by the SQL editor's completion,
// one word per line, kept in table "ddlwrd" of the static layout database.
#pragma once

#include "kelddialect.h"

// The 25 default key words, each followed by CR LF.
QString KelDefaultKeyWords();

// The key-word lists of one dialect (type 58): rows of "ddlwrd" of that dialect.
class TKelDKeyWordList : public TKelCdbList
{
public:
    explicit TKelDKeyWordList(TKelObject *aData);
    QString GetCaption() override { return QStringLiteral("Words"); }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

// One key-word list (type 59): "name", "words".
class TKelDKeyWord : public TKelCdbItem
{
public:
    explicit TKelDKeyWord(TKelObject *aData);
    // "Define Key Words" with the default key words.
    void New() override;
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

class TKelMDKeyWordList : public TKelMDialectMethod<TKelDKeyWordList>
{
public:
    TKelMDKeyWordList() : TKelMDialectMethod(QStringLiteral("KeyWordList"), KelLiteType::KeyWordList) {}
};

class TKelMDKeyWord : public TKelMDialectMethod<TKelDKeyWord>
{
public:
    TKelMDKeyWord() : TKelMDialectMethod(QStringLiteral("KeyWordItem"), KelLiteType::KeyWord) {}
};

// Registers the key-word factories and declares "ddlwrd".
void RegisterKelddialect_keywords(TKelHandle aHandle);
