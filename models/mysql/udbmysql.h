// The model "NATIVE-MYSQL": a MySQL or MariaDB server reached directly (Qt's QMYSQL driver).
// Loading this library fills the registry entry "NATIVE-MYSQL" (after "NATIVE-INTERBASE");
// callers reach the model through OpenDbModel.
//
// Alias: host, port and database, each followed by ";" ("localhost;3306;shop;"); semicolons
// or blanks separate the words and empty words are skipped. Values always reach the server as
// bound parameters and identifiers are quoted with backticks. Transactions are the server's
// own (InnoDB tables roll back; a rollback that cannot undo the rows of a non-transactional
// table says so). Dropping a table goes through the DDL class, not through the model.
#pragma once

#include <QString>
#include <memory>

#include "udbsqlconn.h"

class TMavNativeMySQL : public TMavSqlConnModel
{
public:
    // EAbort "Cannot find MySQL Database" + the reason when Qt has no MySQL driver.
    explicit TMavNativeMySQL(void *aOwner = nullptr);
    ~TMavNativeMySQL() override;

    // Seconds a connection attempt may take before it fails.
    int ConnectTimeout = 15;

    void ExecSQL_(TStringList *aSQL) override;
    using TMavDBModel::ExecSQL;
    // Connects; EAbort for a bad alias (empty or non-numeric port) and every connection error.
    void Open() override;
    void Close() override;
    // 0: the server assigns autoincrement values; Insert reads the new row's id afterwards.
    int GetDBIdent(const QString &aTable) override;
    void Select(TMavSelector *aSelector) override;
    void Delete(TMavFields *aWhere, const QString &aTable) override;
    void Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable) override;
    // Inserts the non-null fields and sets LastIdent to the id the server gave the row (0 for
    // a table without an auto_increment column).
    void Insert(TMavFields *aFields, const QString &aTable) override;
    std::unique_ptr<TMavFields> GetTableFields(const QString &aTable) override;
    void GetTableProperties(const QString &aTable, TMavTableProperties *aProperties) override;
    // The server's transaction; a rollback that could not undo every row says so.
    void RollBackWork() override;
    // `name` with backticks doubled inside.
    QString QuoteName(const QString &aName) override;

private:
    // Runs a statement with values bound; EDatabaseError as the connection raises it.
    // Returns the rows the statement reached (matched, for an UPDATE), -1 when the driver cannot tell.
    int execute(const QString &sql, const QList<QVariant> &params, qint64 *insertId = nullptr);
    // Runs a statement as text (statements the server cannot prepare); EDatabaseError.
    void executeText(const QString &sql);
    void checkRolledBack();
};

// The words of an alias: host, port, database.
struct TMySQLAlias {
    QString Host;
    int Port = 0;
    QString Database;
};
// EAbort "Invalid port \"%s\" in alias %s" for an empty or non-numeric port word.
TMySQLAlias ParseMySQLAlias(const QString &aAlias);

// The field type of a column as SHOW COLUMNS states its type ("decimal(10,2)") and extra
// ("auto_increment"): by the first word of the type, autoincrement when extra says so;
// kft_none for types the model leaves out ("longtext", "set", "bit").
TMavFieldType MySQLColumnFieldType(const QString &aType, const QString &aExtra);

// The field type of a result column of a data set: for GetTableFields (aOwnText false) and
// for selects with their own SQL text (aOwnText true, where an unknown column is a string).
// False for kinds the model leaves out (time, bytes, graphic, ...).
bool MySQLDataSetFieldType(TFieldType aDataType, bool aOwnText, TMavFieldType &aFieldType);
