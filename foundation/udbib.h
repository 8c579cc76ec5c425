// The model "NATIVE-INTERBASE": InterBase and Firebird databases reached directly through the
// Firebird client, with its stored-procedure object TTbIbStoreProc. Every write runs inside a
// server transaction: the caller's, or one the write starts and commits itself.
//
// Alias is the database: "host:path" (or "host/port:path", "inet://host/path") goes to a
// server; a plain path opens the file through Firebird's embedded engine, no server needed.
// Identities come from the generator GEN_ plus the upper-cased table name, which
// TMavInterbaseProperties creates with the table.
#pragma once

#include <QHash>
#include <QString>
#include <memory>

#include "udbsqlconn.h"

class TMavNativeInterbase : public TMavSqlConnModel
{
public:
    explicit TMavNativeInterbase(void *aOwner = nullptr);
    ~TMavNativeInterbase() override;

    // Character set the connection attaches with; set before Open. The engine transliterates
    // between it and the columns' own character sets; the texts of columns of character set NONE
    // are taken as written in it. CHAR values come without the engine's padding blanks.
    QString CharacterSet = QStringLiteral("WIN1250");

    // Whether a server transaction is open (BeginWork's or a write's own).
    bool GetTransaction() override;
    // Runs one statement in the open transaction, or committed on its own when none is open.
    void ExecSQL_(TStringList *aSQL) override;
    using TMavDBModel::ExecSQL;
    // The model's TTbIbStoreProc, made on first use and freed with the model.
    TTbStoreProc *GetStoreProc() override;
    // EAbort with a clear text for an empty, malformed or missing database, and with the engine's
    // message when it refuses the connection.
    void Open() override;
    void Close() override;
    // The next value of generator GEN_ plus the upper-cased table name (each call advances it);
    // 0 when the engine returns no row.
    int GetDBIdent(const QString &aTable) override;
    // A failure while the rows are read ends the fetch: a looped fetch raises EAbort with the
    // statement and the engine's message, a paced one keeps the message in FetchError.
    void Select(TMavSelector *aSelector) override;
    void thrNext(bool &aNext) override;
    QString FetchError() const { return m_fetchError; }
    void Delete(TMavFields *aWhere, const QString &aTable) override;
    void Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable) override;
    // Auto-increment fields get their value before the row is written: from OnBeforeIdent, else
    // from the table's generator; LastIdent holds it. A table without that generator (an
    // identity column) gets the value the engine gives the row.
    void Insert(TMavFields *aFields, const QString &aTable) override;
    std::unique_ptr<TMavFields> GetTableFields(const QString &aTable) override;
    // Columns with kinds, lengths, scales and not-null; indexes with their options. The integer
    // key column of a table that has its generator GEN_ plus the table name is its
    // auto-increment column, as is an identity column.
    void GetTableProperties(const QString &aTable, TMavTableProperties *aProperties) override;
    // Starts the server transaction; inside an open one it only marks a savepoint, so that the
    // matching CommitWork or RollBackWork ends the inner work and leaves the caller's open.
    // "Error begin_work : %s", "Error commit_work : %s", "Error rollback_work : %s".
    void BeginWork() override;
    void RollBackWork() override;
    void CommitWork() override;
    // Table names without system tables and views, sorted; regular names kept in upper case
    // lower-cased, those kept in lower case in double quotes ("orders" beside ORDERS).
    void InfoTables() override;
    // Column names are kept as the engine has them (ID, v, order: the result columns,
    // GetTableFields and GetTableProperties give them so). Within a statement on one table
    // (Select, Insert, Update, Delete) a name that is one of its columns is that column; any other
    // name, and any name outside such a statement, is read as the engine reads a name: a regular
    // identifier in one case is its upper-case form, a name in double quotes the one they enclose.
    // Always quoted, inner quotes doubled, so that reserved words serve as names. EAbort for a
    // name holding NUL, CR or LF.
    QString QuoteName(const QString &aName) override;
    // Table names as InfoTables shows them, read as QuoteName reads a name outside a statement.
    QString QuoteTableName(const QString &aTable) override;
    // A column of aTable: itself when the table has a column of that very name, else as
    // QuoteName reads it outside a statement.
    QString QuoteColumnName(const QString &aTable, const QString &aColumn) override;

private:
    friend class TTbIbStoreProc;
    [[noreturn]] void raise(const QStringList &lines, const QString &separator, const QString &message);
    bool generatorExists(const QString &aName);
    // The stored column names of a table (stored name), read once; forgotten when a statement
    // of the user or the system may have changed the schema.
    const QStringList &columnsOf(const QString &aStoredTable);
    // Names the table of the statement built while it lives.
    class StatementTable;

    // The table of the statement being built (as the caller names it), empty outside one.
    QString m_statementTable;
    QHash<QString, QStringList> m_columns;

    // Savepoints of the nested BeginWork calls, innermost last.
    QStringList m_savepoints;
    int m_savepointCounter = 0;
    QString m_fetchError;
};

class TTbIbStoreProc : public TTbStoreProc
{
public:
    explicit TTbIbStoreProc(TMavDBModel *aModel);
    // Passes each field of Params, as text, to the procedure parameter of the same name (others
    // get null), runs the procedure and refills Params with every parameter of the procedure:
    // the inputs as given, the outputs as the procedure returned them. EAbort when the
    // procedure does not exist or fails.
    void ExecProc(const QString &aProcName) override;
};
