// Base of the models that reach their engine through one SqlConnection (SQLite, InterBase, ADO,
// the native MySQL model and the BDE models): the connection and its open check, the
// lost-connection hook, the result and header of a select, the engine's own transactions and
// the catalog's table list.
#pragma once

#include <QStringList>
#include <memory>

#include "udbtools.h"

class QSqlQuery;
class SqlConnection;
class SqlCursor;

class TMavSqlConnModel : public TMavDBModel
{
public:
    explicit TMavSqlConnModel(void *aOwner = nullptr);
    // The result goes before its connection, which rolls back what is open.
    ~TMavSqlConnModel() override;

    // The connection while one is held, else nullptr.
    SqlConnection *Connection() const { return m_connection.get(); }

    // Frees the result and the connection (an open transaction is rolled back).
    void Close() override;
    // A paced result whose rows were counted as read reports its count first (the rows not yet
    // read passed over and counted), then the fetch ends as in every model.
    void thrLastRow(void *Sender) override;
    // Tables := the catalog's tables, in the catalog's order.
    void InfoTables() override;
    // The engine's transaction: "Dalsi BEGINWORK" (after rolling the open one back),
    // "COMMITWORK bez transakce", "ROLLBACKWORK bez transakce"; the engine's message when it
    // refuses. A refused commit is rolled back, so no transaction stays open.
    void BeginWork() override;
    void RollBackWork() override;
    void CommitWork() override;
    bool CallWaiting() const override;
    void Abandon() override;

protected:
    // The open connection; EAbort "Database %s is not open" (with the alias) otherwise.
    virtual SqlConnection &connection();
    // Takes a connection just opened: its lost-connection hook calls OnConnectionLost, and no
    // transaction is open.
    void adoptConnection(std::unique_ptr<SqlConnection> aConnection);
    // An engine's message as the model passes it on (ADO hides the passwords in it).
    virtual QString engineMessage(const QString &aMessage) const { return aMessage; }
    // A column or table name as the engine reports it, as lists and headers show it: the name
    // that QuoteName takes back to the same one.
    virtual QString shownName(const QString &aName) const { return aName; }
    // The catalog's table names; EAbort with the engine's message.
    QStringList catalogTables();
    void setTables(const QStringList &aTables);
    // Makes the cursor the result of the select: its columns renamed to their shown names, its
    // record count, and for a select with its own text the header of the columns that aKindOf
    // gives a record type.
    void takeResult(TMavSelector *aSelector, std::unique_ptr<SqlCursor> aCursor,
                    bool (*aKindOf)(TFieldType, TMavFieldType &));
    // The columns of InsertReturns that an insert of aFields leaves empty; none where the
    // engine cannot return the row it writes. InsertReturns is emptied: it was for this insert.
    QStringList returnedColumns(TMavFields *aFields);
    // aFields takes aNames' values from aQuery's record (columns aFirst on), fields added where
    // missing. A value other than a number or a text is left out: it would not find the row again
    // in the program's form.
    static void takeReturned(TMavFields *aFields, const QStringList &aNames, const QSqlQuery &aQuery,
                             int aFirst);

    std::unique_ptr<SqlConnection> m_connection;

private:
    // The paced result whose record count is reported when its fetch ends, or null.
    const SqlCursor *m_countAtEnd = nullptr;
};

#include "udbsqlite.h"
