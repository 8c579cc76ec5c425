// Master tables: a table of a Lite connection names its master tables and, for each, the pairs of
// its own fields linked to fields of the master. Below each table the folder "Masters" (type 145)
// holds the definitions (list 146, items 147, rows of "tblmst"); each definition's child list
// (148) holds its field pairs (items 149, rows of "mstfld").
#pragma once

#include "kelproftypes.h"
#include "keludbcon.h"
#include "keludllreg.h"

class TKelDTableDirMasterItem : public TKelCNotSaveItem
{
public:
    TKelDTableDirMasterItem(TKelObject *aObject, const QString &aName);
    void New() override;
};

class TKelDMasterList : public TKelCdbConList
{
public:
    TKelDMasterList(TKelObject *aObject, const QString &aName);
    QString GetCaption() override { return QStringLiteral("MasterTables"); }
    // "LoadSelect" before: this table's definitions on this connection; "Paste" before: a pasted
    // definition of a master already named replaces that definition's content.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    TKelItemObject *Table();
};

class TKelDMasterItem : public TKelCdbConItem
{
public:
    TKelDMasterItem(TKelObject *aObject, const QString &aName);
    QString GetCaption() override;
    // "Save" before: the owner identifiers; a table not stored yet is stored first.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    // The field list (111) of the table named by "msttbl" in the connection's table list; nullptr
    // when no such table is listed.
    TKelListObject *GetMstField();
    // The field list (111) of the table that owns the definition.
    TKelListObject *GetSelField();
    // The pairs as one line: "sel->mst, sel->mst"; empty without pairs.
    QString LinkedFields();
    TKelItemObject *Table();
};

class TKelDMasterFieldList : public TKelCdbConList
{
public:
    TKelDMasterFieldList(TKelObject *aObject, const QString &aName);
    QString GetCaption() override { return QString(); }
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    TKelItemObject *Master();
    TKelItemObject *Table();
};

class TKelDMasterFieldItem : public TKelCdbConItem
{
public:
    TKelDMasterFieldItem(TKelObject *aObject, const QString &aName);
    QString GetCaption() override;
    // "Save" before: the owner identifiers; a definition (or table) not stored yet is stored first.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    // The "MasterItem" behaviour object of the definition above.
    TKelDMasterItem *MasterItem();
};

class TKelMTableDirMasterItem : public TKelLiteMethod<TKelDTableDirMasterItem>
{
public:
    TKelMTableDirMasterItem()
        : TKelLiteMethod(QStringLiteral("TableDirMasterItem"), KelProfType::TableDirMasterItem)
    {
    }
};
class TKelMMasterList : public TKelLiteMethod<TKelDMasterList>
{
public:
    TKelMMasterList() : TKelLiteMethod(QStringLiteral("MasterList"), KelProfType::MasterList) {}
};
class TKelMMasterItem : public TKelLiteMethod<TKelDMasterItem>
{
public:
    TKelMMasterItem() : TKelLiteMethod(QStringLiteral("MasterItem"), KelProfType::MasterItem) {}
};
class TKelMMasterFieldList : public TKelLiteMethod<TKelDMasterFieldList>
{
public:
    TKelMMasterFieldList() : TKelLiteMethod(QStringLiteral("MasterFieldList"), KelProfType::MasterFieldList)
    {
    }
};
class TKelMMasterFieldItem : public TKelLiteMethod<TKelDMasterFieldItem>
{
public:
    TKelMMasterFieldItem() : TKelLiteMethod(QStringLiteral("MasterFieldItem"), KelProfType::MasterFieldItem)
    {
    }
};

// Declares "tblmst" and "mstfld" with the settings object's table definitions.
void KelDeclareMasterTables();
// Makes both tables in the Lite layout database when missing.
void KelCreateMasterTables();
void KelRegisterMaster(TKelHandle aHandle, const QString &aName);
