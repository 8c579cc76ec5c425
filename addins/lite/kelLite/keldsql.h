// Stored SQL of a connection: the statement list (type 117) below a connection's "SQL" folder,
// kept in the layout table "sqllst", and a statement "SQL" (type 118) with the history of its
// texts in "sqlval" (each filed text under a numbered header line), the text being edited in the
// variable "actsql", and running it (Exec) or opening it as a result set (OpenSQL). Every list
// also holds the scratch statement "Temporaly SQL", which is never stored. The table SQL lists
// of the Professional add-in derive from the list.
#pragma once

#include <memory>

#include "kellitetypes.h"
#include "keludbcon.h"
#include "keludllreg.h"

class TKelListObject;
class TStringList;

// The name of the scratch statement.
extern const QString KelTemporalySQL;
// The header line of history entry aNumber (from 1).
QString KelSQLHistoryHeader(int aNumber);

class TKelDSQLList : public TKelCdbConList
{
public:
    TKelDSQLList(TKelObject *aObject, const QString &aName);
    QString GetCaption() override { return QStringLiteral("SQLList"); }
    virtual TKelItemObject *Connect() { return Connection(); }
    // "LoadSelect" before: the connection's statements with "tblact" 0; "Load" after: the
    // scratch statement when the list has none.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
};

class TKelDSQL : public TKelCdbConItem
{
public:
    TKelDSQL(TKelObject *aObject, const QString &aName);
    ~TKelDSQL() override;

    int ActiveSQL = 0; // the history number last selected by SetActiveSQL

    void New() override;
    QString GetCaption() override;
    void CreateVariables() override;
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    TKelItemObject *GetConnect() { return Connection(); }
    TMavDBModel *Model();
    // The variable "actsql": the text being edited.
    TMavField *ActSQL();

    // The number of history entries (headers in sequence).
    virtual int GetTmpCount();
    // Files "actsql" as the next history entry and selects it.
    virtual void AddTmp();
    // Loads history block aValue + 1 (the newest for a value at or past the count, block 0 for a
    // negative one) into "actsql", each line followed by a line break; "actsql" is unchanged.
    virtual void SetActiveSQL(int aValue);
    // Runs the statement's text (textToRun) on the connection; an empty text runs nothing. A
    // failure is reported as "sql_execute" with the server's message. Timed and logged as
    // setting log_detailed asks.
    virtual void Exec();
    // The statement's text (textToRun) opened as a data list (type 113) under the statement,
    // fetched paced; nullptr for an empty text and after a reported error. The caller owns the
    // list.
    virtual std::unique_ptr<TKelListObject> OpenSQL();
    // What Exec and OpenSQL run: "actsql"; while no entry was ever loaded into it, the newest
    // entry (a statement run from its list unopened). A text emptied in the editor stays empty.
    QString textToRun();

private:
    TKelItemObject *item() const { return dynamic_cast<TKelItemObject *>(Data); }
    bool isScratch() const;
    QString history() const;
    bool m_loaded = false; // SetActiveSQL has run: "actsql" holds the text to run, empty too
};

class TKelMSQLList : public TKelLiteMethod<TKelDSQLList>
{
public:
    TKelMSQLList() : TKelLiteMethod(QStringLiteral("SQLList"), KelLiteType::SQLList) {}
};

class TKelMSQL : public TKelLiteMethod<TKelDSQL>
{
public:
    TKelMSQL() : TKelLiteMethod(QStringLiteral("SQL"), KelLiteType::SQL) {}
};

void KelDeclareSQLTable();
void KelRegisterSQL(TKelHandle aHandle, const QString &aName);
