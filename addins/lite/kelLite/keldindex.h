// Indexes of a table: the index list (type 120) below a table's "Indexes" folder merges the rows
// of the layout table "tblidx" with the secondary indexes the database reports; an index "Index"
// (type 121) keeps its name, its columns as text and four flags, and is created or dropped on
// the server by the dialect's "Create Index" and "Drop Index" templates, run with the index as
// Self.
#pragma once

#include "kellitetypes.h"
#include "keludbcon.h"
#include "keludllreg.h"

class TIndexOptions;

// "state" bits of an index.
enum TKelIndexBit { kelIndexPrimary = 0, kelIndexUnique = 1, kelIndexCase = 2, kelIndexDescending = 3 };

// The "state" value of a database index's options, bit by bit.
int KelIndexState(const TIndexOptions &aOptions);

class TKelDIndexList : public TKelCdbConList
{
public:
    TKelDIndexList(TKelObject *aObject, const QString &aName);
    QString GetCaption() override { return QStringLiteral("Indexes"); }
    TKelItemObject *Connect() { return Connection(); }
    // The table object above (type 107); nullptr when none.
    TKelItemObject *Table();
    // Adds an item, not yet stored and not counted as a change, for every secondary index the
    // database reports over columns no item has yet. A failing database ends the merge quietly.
    void LoadIndexes();
    // CreateIndex / DropIndex of every index not flagged primary, in list order.
    void CreateAllIndex();
    void DropAllIndex();
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

class TKelDIndex : public TKelCdbConItem
{
public:
    TKelDIndex(TKelObject *aObject, const QString &aName);

    void New() override;
    QString GetCaption() override;
    // "primary", "unique", "case" (the word when the bit is set, else empty) and "columns" (the
    // text of "fields") are computed on every read.
    TMavField *GetVariable(const QString &aName) override;
    void CreateVariables() override;
    // Setting the primary bit sets the unique bit; "-" in a name becomes "_".
    void ChangeField(TMavField *aField) override;
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    TKelItemObject *GetConnect() { return Connection(); }
    // Run the dialect's template with the index as Self (the template issues the statement) and
    // give an empty text. An empty template runs nothing; a missing dialect, DDL part or
    // template, and a template that fails, raise with the reason.
    QString GetDDLCreate();
    QString GetDDLDrop();
    // The template's work, then the (empty) text through the connection's model; a failure is
    // reported as "cannot_create_index" / "cannot_drop_index" with its message.
    void CreateIndex();
    void DropIndex();

private:
    TKelItemObject *item() const { return dynamic_cast<TKelItemObject *>(Data); }
    QString runTemplate(const QString &aTemplate);
    void execute(bool aCreate);
    bool state(int aBit);
};

class TKelMIndexList : public TKelLiteMethod<TKelDIndexList>
{
public:
    TKelMIndexList() : TKelLiteMethod(QStringLiteral("IndexList"), KelLiteType::IndexList) {}
};

class TKelMIndex : public TKelLiteMethod<TKelDIndex>
{
public:
    TKelMIndex() : TKelLiteMethod(QStringLiteral("Index"), KelLiteType::Index) {}
};

void KelDeclareIndexTable();
void KelRegisterIndex(TKelHandle aHandle, const QString &aName);
