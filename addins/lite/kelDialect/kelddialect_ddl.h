// DDL templates of a dialect (plug-in kelDialect): named scripts ("Create Table", "Drop Table",
// "Create Index", "Drop Index" and the user's own) that the Lite model runs with the table,
// index or connection as Self; kept in table "ddlddl" of the static layout database.
#pragma once

#include "kelddialect.h"

// The templates every dialect has, in the order they are made.
extern const QStringList KelDefaultDDLNames;

// The DDL templates of one dialect (type 60): rows of "ddlddl" of that dialect.
class TKelDDDLList : public TKelCdbList
{
public:
    explicit TKelDDDLList(TKelObject *aData);
    QString GetCaption() override { return QStringLiteral("DDLs"); }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

// One DDL template (type 61): "name", "ddl".
class TKelDDDLItem : public TKelCdbItem
{
public:
    explicit TKelDDDLItem(TKelObject *aData);
    // "name" := the first free "DDL-<n>" (its creator names it at once), "ddl" empty.
    void New() override;
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

class TKelMDDDLList : public TKelMDialectMethod<TKelDDDLList>
{
public:
    TKelMDDDLList() : TKelMDialectMethod(QStringLiteral("DDLList"), KelLiteType::DDLList) {}
};

class TKelMDDDLItem : public TKelMDialectMethod<TKelDDDLItem>
{
public:
    TKelMDDDLItem() : TKelMDialectMethod(QStringLiteral("DDLItem"), KelLiteType::DDLItem) {}
};

// Registers the DDL factories and declares "ddlddl".
void RegisterKelddialect_ddl(TKelHandle aHandle);
