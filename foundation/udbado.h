// The ADO models "ADO", "ADO-MSSQL" and "ADO-MSACCESS": databases reached through a connection
// string. Here the string goes to an ODBC driver (Qt's QODBC on unixODBC): ODBC strings pass
// through, SQL Server providers open through FreeTDS, Jet files open read-only through mdbtools.
#pragma once

#include <memory>

#include "udbsqlconn.h"

// What the ODBC driver is given for an ADO connection string. The credentials stay apart from
// the string, which is the one that errors and logs may show.
struct AdoOdbcTarget {
    QString ConnectString; // ODBC attributes (DSN=... or DRIVER=...), never a password
    QString User;          // from "User ID" of a provider string
    QString Password;      // from "Password" of a provider string
    bool ReadOnly = false; // Jet files: mdbtools only reads
};

// Translates an ADO connection string:
//   DSN=..., DRIVER=... (with or without Provider=MSDASQL): the attributes as they stand;
//   Provider=SQLOLEDB or SQLNCLI*: FreeTDS with SERVER, PORT and DATABASE from "Data Source"
//     ("host", "host,port", "host\instance") and "Initial Catalog";
//   Provider=Microsoft.Jet.OLEDB.* or Microsoft.ACE.OLEDB.*: mdbtools on the "Data Source" file,
//     read-only (EAbort when the file does not exist).
// EAbort with a clear text for a malformed string and for any other provider. Pure but for the
// file check of Jet strings.
AdoOdbcTarget TranslateAdoConnectionString(const QString &aConnectionString);

// The value of an attribute of a connection string (key without case); empty when absent.
// EAbort for a malformed string.
QString AdoStringAttribute(const QString &aConnectionString, const QString &aKey);
// The string with the attribute set to the value (replacing every attribute of that key), or
// removed for an empty value; the other attributes keep their order. EAbort for a malformed string.
QString AdoSetStringAttribute(const QString &aConnectionString, const QString &aKey, const QString &aValue);

// Alias is the ADO connection string. Transactions are the engine's own wherever the driver
// has them; otherwise BeginWork only sets the flag, and RollBackWork refuses to report success
// after statements have run since BeginWork.
class TMavAdoModel : public TMavSqlConnModel
{
public:
    explicit TMavAdoModel(void *aOwner = nullptr);

    // Opens the translated string; credentials go to the driver: User and Password when User is
    // given, else those of the provider string.
    void Open() override;
    void Close() override;
    void ExecSQL_(TStringList *aSQL) override;
    using TMavDBModel::ExecSQL;
    int GetDBIdent(const QString &aTable) override; // 0: the ADO models ask the engine elsewhere
    void Select(TMavSelector *aSelector) override;
    void Delete(TMavFields *aWhere, const QString &aTable) override;
    void Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable) override;
    // A non-null autoincrement field is written and names the identity: OnBeforeIdent and
    // OnAfterIdent run for it, and LastIdent falls back to the value written. One left null is
    // numbered by the engine: OnAfterIdent runs for it, and LastIdent falls back to the identity
    // the engine reports (0 when it reports none).
    void Insert(TMavFields *aFields, const QString &aTable) override;
    std::unique_ptr<TMavFields> GetTableFields(const QString &aTable) override;
    void GetTableProperties(const QString &aTable, TMavTableProperties *aProperties) override;
    void BeginWork() override;
    void RollBackWork() override;
    void CommitWork() override;
    void InfoTables() override;
    QString QuoteName(const QString &aName) override;
    // A fetch step that fails ends the paced fetch (a lost connection reaches OnConnectionLost).
    void thrNext(bool &aNext) override;

    // Whether the open database only reads (Jet files).
    bool ReadOnly() const { return m_readOnly; }
    // Whether BeginWork starts a transaction of the engine: the driver has transactions.
    virtual bool ServerTransactions() const;
    // Why the last paced fetch ended early; empty when it read its whole result.
    QString FetchError() const { return m_fetchError; }

protected:
    // "Database is not open" when closed: the alias may hold a password.
    SqlConnection &connection() override;
    QString engineMessage(const QString &aMessage) const override;
    // Jet files' columns in lower case, as they have always shown; other engines' as spelt.
    QString shownName(const QString &aName) const override { return m_readOnly ? aName.toLower() : aName; }
    // The identity the engine gave the row this connection inserted last; 0 when it cannot
    // tell. Never fails: the row is written by then.
    int readIdentity(const QString &aTable);

private:
    [[noreturn]] void raise(const QString &statement, const QString &message);
    void refuseWrite(const QString &statement);
    void noteWrite();
    // The rows of the table aWhere matches; EDatabaseError as the engine raises it.
    int matchingRows(TMavFields *aWhere, const QString &aTable);

    bool m_readOnly = false;
    bool m_serverTransaction = false; // the open transaction is the engine's
    bool m_wroteInTransaction = false;
    // The engine counts only the rows an UPDATE changed (MySQL or MariaDB whose driver was not
    // told to count the rows it matched).
    bool m_countsChangedRows = false;
    QString m_fetchError;
};

class TMavAdoMSSQLModel : public TMavAdoModel
{
public:
    using TMavAdoModel::TMavAdoModel;
    void Insert(TMavFields *aFields, const QString &aTable) override;
};

class TMavAdoMSAccessModel : public TMavAdoModel
{
public:
    using TMavAdoModel::TMavAdoModel;
    void Insert(TMavFields *aFields, const QString &aTable) override;
};
