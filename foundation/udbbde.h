// BDE models: "BDE" (TMavBdeModel), "BDE-PDX" (TMavBdePdxModel, never writes auto-increment
// columns) and the unregistered TMavBdeDBFModel (directories through the dBase driver).
//
// What stands in for the BDE here: an alias is an ODBC data source name (BdeAliasNames lists
// them), opened through Qt's QODBC driver with User and Password handed to the driver. A
// directory alias ("/data/shop", or a stored Windows path "C:\data\shop\" whose drive letter the
// configuration maps) opens an in-memory SQLite database in which every dBase table (".dbf", any
// case) of the directory is a virtual table over the engine's TDbf: selects, joins, inserts,
// updates and deletes of the BDE's local SQL read and write the dBase files. Paradox tables
// (".db", STANDARD driver only) are virtual tables over pxlib (udbpdxvtab): read, and written
// anew with their memo and primary index files when a transaction that changed them commits.
// CREATE TABLE makes a table of the folder's kind (udbbdeddl) and DROP TABLE removes its files;
// tables are not altered or indexed through SQL on a directory alias.
//
// Failures are EAbort with the engine's message (statement texts as the operations say).
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "udbsqlconn.h"

struct BdeDbfDirectory;

class TMavBdeModel : public TMavSqlConnModel
{
public:
    explicit TMavBdeModel(void *aOwner = nullptr);
    ~TMavBdeModel() override;

    // The unique name of this opening: the alias (or folder name + "_") and a new GetAliasID.
    QString DatabaseName;
    // The identity column named by the last insert that had one.
    QString IdentColumn;
    // GNetFileDir as the first Open found it (nothing here uses a network-file directory).
    QString NetFileDir;

    // Calls OnConnectionLost with the model. Operations call it when they find the connection
    // closed, and go on (they then fail with the engine's message).
    void ConnectionLost();

    void ExecSQL_(TStringList *aSQL) override;
    using TMavDBModel::ExecSQL;
    // A directory alias runs a script outside a transaction in one, so that each table it
    // changes is written once: the statements before a failing one stay done, as they would
    // each in its own. A script that names a transaction itself runs as written.
    void ExecSQL(TStringList *aSQL) override;
    void SetTransIsolation(TTransIsolation Value) override;
    // Does nothing when open. A directory alias: Directory := the local directory, Alias := its
    // last folder name. EAbort with the reason (unmapped drive letter, missing directory, a table
    // that cannot be attached, the ODBC driver's message).
    void Open() override;
    void Close() override;
    // 0 when no identity column is known; else SELECT MAX of IdentColumn from the table.
    int GetDBIdent(const QString &aTable) override;
    void Select(TMavSelector *aSelector) override;
    void Delete(TMavFields *aWhere, const QString &aTable) override;
    void Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable) override;
    // An auto-increment field whose value is 0 names IdentColumn and is removed from aFields;
    // LastIdent comes from OnAfterIdent or, failing that, GetDBIdent.
    void Insert(TMavFields *aFields, const QString &aTable) override;
    std::unique_ptr<TMavFields> GetTableFields(const QString &aTable) override;
    // "**** Neznamy typ " + the column name for a column of a type the model cannot describe.
    void GetTableProperties(const QString &aTable, TMavTableProperties *aProperties) override;
    // Transactions are the engine's. On a directory alias, changes to dBase tables made in the
    // transaction are undone by a rollback: rewritten records get their old bytes back, appended
    // records are marked deleted.
    // Fails with the engine's field-not-found message for a field the table does not have.
    void ChangeFieldType(TMavFields *aFields, const QString &aTable) override;
    // Tables := the database's tables (a directory: its dBase and Paradox tables, each by its
    // own name, twins in letter case too), sorted.
    void InfoTables() override;
    QString QuoteName(const QString &aName) override;
    // A table of a directory alias by the name SQL reaches it by (a case twin's "Stock~2").
    QString QuoteTableName(const QString &aTable) override;

    bool IsDirectoryAlias() const { return bool(m_directory); }
    bool WritesTablesAtCommit() const override { return IsDirectoryAlias(); }
    // Why aOperation ("Create Index", "Drop Index") cannot be done to aTable of a directory
    // alias: "<operation> is not supported for dBase tables" (Paradox tables for a Paradox table
    // of the directory, or a table it does not hold in a Paradox folder). Empty for "Create
    // Table" and "Drop Table", which a directory does, and for a data source, whose server does it.
    QString DirectoryRefusal(const QString &aOperation, const QString &aTable) const;
    // A directory whose new tables are Paradox tables: the BDE-PDX model's, or one the STANDARD
    // driver sees that holds Paradox tables and no dBase tables. Else new tables are dBase tables.
    bool ParadoxFolder() const;

protected:
    // The open connection; a closed one first calls ConnectionLost, then EAbort.
    SqlConnection &connection() override;
    // Result columns in lower case, as the directory's dBase tables have always shown them.
    QString shownName(const QString &aName) const override { return aName.toLower(); }
    // Open with the driver a path alias gets: "STANDARD" sees dBase and Paradox tables, "DBASE"
    // dBase tables only.
    void OpenAlias(const QString &aDriver);
    // Whether auto-increment fields are written (Paradox fills them itself).
    virtual bool WritesAutoInc() const { return true; }
    // Whether a directory of the STANDARD driver gets Paradox tables whatever it holds.
    virtual bool MakesParadoxTables() const { return false; }

private:
    void openDirectory(const QString &aPath, const QString &aDriver);
    void openDataSource(const QString &aDsn);
    void applyIsolation();

    std::shared_ptr<BdeDbfDirectory> m_directory;
    // The directory and folder name of a path alias once opened: Alias then holds the folder
    // name, and the next Open goes back to the same directory.
    QString m_openedPath;
    QString m_openedFolder;
};

class TMavBdePdxModel : public TMavBdeModel
{
public:
    using TMavBdeModel::TMavBdeModel;

protected:
    bool WritesAutoInc() const override { return false; }
    bool MakesParadoxTables() const override { return true; }
};

class TMavBdeDBFModel : public TMavBdeModel
{
public:
    using TMavBdeModel::TMavBdeModel;
    void Open() override;
};

// The BDE aliases: the data source names of unixODBC (user and system), sorted, each once.
QStringList BdeAliasNames();
// The ODBC drivers of unixODBC, sorted, each once.
QStringList OdbcDriverNames();

// Stored Windows paths: the configuration's section "BDE-DRIVES" maps a drive letter to a
// directory ("C=/srv/data"). The file is GBdeConfigFile, or ConfigDir() + "Kelbase.ini" when empty;
// the host sets it when it uses another configuration file.
extern QString GBdeConfigFile;
// The local directory of a path with a drive letter; empty when the letter is not mapped.
QString BdeMapDrive(const QString &aPath);
