// Data-access models: the one abstraction through which every deliverable reaches a database
// (TMavDBModel), the registry of engines by name (ModelList) and OpenDbModel, which creates and
// opens a registered model. This header is the one include callers need: it also brings the
// select builder and result rows (udbselect.h), the table DDL generators (udbddl.h), the base of
// the connection-backed models (udbsqlconn.h) and the SQLite model (udbsqlite.h).
//
// Registry and engines. ModelList() holds, in this order, the entries "BDE", "BDE-PDX", "ADO",
// "ADO-MSSQL", "ADO-MSACCESS", "NATIVE-INTERBASE", "NATIVE-MYSQL", "NATIVE-DBF", "NATIVE-TXT",
// "NATIVE-XML" and then "NATIVE-SQLITE". Each entry has a factory of its model class and one of its DDL
// class. An engine fills the factories of its entry with RegisterModelClass, usually from a static
// TMavModelRegistrar in its own source file:
//
//     static const TMavModelRegistrar dbfRegistrar(QStringLiteral("NATIVE-DBF"),
//         [](void *owner) { return std::make_unique<TMavDBFModel>(owner); },
//         [](TMavDBModel *model) { return std::make_unique<TMavDBFProperties>(model); });
//
// A name that is not yet listed is appended with RegisterModel. The native MySQL model
// (models/mysql, library kelmysql) fills "NATIVE-MYSQL" when its library loads. An entry whose engine is not
// in the build keeps empty factories: OpenDbModel then fails with "Can not exists %s model!" and
// GetPropertiesClass returns an empty factory.
//
// Failures: every engine failure inside a model operation is an EAbort whose text carries the
// engine's message. Values reach SQL as bound parameters; the literal texts of the records
// (GetWhere, GetSQLValue) are for logs and error texts only. Everything runs on the main thread.
#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "rtlexceptions.h"
#include "rtlstream.h"
#include "sqldataset.h"
#include "udbddl.h"
#include "udbselect.h"
#include "utbfields.h"

class TKelThread;
class TMavDBModel;
class TMavLog;
class TMavRows;
class TMavSelector;
class TMavSQL;
class TMavTableProperties;

using TMavRowEvent = std::function<void(void *Sender, TMavFields *aRow)>;
using TMavSelRow = std::function<void(TMavFields *Fields, bool &Accept)>;
using TMavSelHeader = std::function<void(TMavFields *Fields)>;
using TMavModelEvent = std::function<void(TMavDBModel *aModel, const QString &aMessage)>;
using TMavModelCommand = std::function<void(TMavDBModel *aModel, TStringList *aSQL)>;
using TMavSelectorEvent = std::function<void(TMavSelector *aSelector)>;
using TMavSelRecordCount = std::function<void(int aCount)>;
using TMavIdentEvent =
    std::function<void(TMavDBModel *aModel, const QString &aTable, const QString &aColumn, int &aRowId)>;
using TMavModelNotify = std::function<void(TMavDBModel *Sender)>;

// A row written by its key that the engine did not find: changed or deleted meanwhile.
KEL_DECLARE_EXCEPTION(ERowVanished, EAbort)

enum TAliasEditor { aeBDE, aeDir, aeADO };
enum TDBModelType { mtNone, mtSQL, mtTable };
enum TTransIsolation { tiDirtyRead, tiReadCommitted, tiRepeatableRead };

// Stored-procedure object of an engine (the native InterBase model derives its own): input
// values go in by name through Params, and after ExecProc Params holds every parameter of the
// procedure with its value as text.
class TTbStoreProc
{
public:
    explicit TTbStoreProc(TMavDBModel *aModel);
    virtual ~TTbStoreProc();
    TTbStoreProc(const TTbStoreProc &) = delete;
    TTbStoreProc &operator=(const TTbStoreProc &) = delete;

    TMavDBModel *Model = nullptr; // not owned
    std::unique_ptr<TMavFields> Params;

    // Runs the procedure; the base has no engine and raises EAbort.
    virtual void ExecProc(const QString &aProcName);
};

// One open database connection. Engines derive from it; operations without base behaviour
// raise EAbort naming the operation and the model.
class TMavDBModel
{
public:
    explicit TMavDBModel(void *aOwner = nullptr);
    virtual ~TMavDBModel();
    TMavDBModel(const TMavDBModel &) = delete;
    TMavDBModel &operator=(const TMavDBModel &) = delete;

    QString User;
    QString Password;
    QString Alias;
    TMavSelRow OnSelectRow; // every fetched row, before the selector's own hook
    TMavLog *Log = nullptr; // not owned
    std::unique_ptr<TStringList> Tables;
    QString Directory;
    QString ModelName;           // registry name, upper case
    TMavSelectorEvent OnLastRow; // called with nullptr when a paced fetch ends
    TMavModelCommand OnCommand;  // each script statement, before it runs
    TMavModelNotify OnConnectionLost;
    TTransIsolation TransIsolation = tiReadCommitted;
    std::unique_ptr<TTbStoreProc> StoreProc;
    TMavIdentEvent OnBeforeIdent;
    TMavIdentEvent OnAfterIdent;
    void *Owner = nullptr; // not owned
    int LastIdent = 0;
    // Columns the next insert leaves empty whose stored values the caller wants (a key a trigger
    // fills). A model whose engine returns the row it wrote (INSERT ... RETURNING) takes them
    // for that insert alone and gives the inserted record these fields with the engine's
    // values; others leave the record as it was.
    QStringList InsertReturns;
    // The rows the last Update or Delete reached as the engine counts them; -1 when it cannot
    // tell or no statement ran. An UPDATE on MySQL and MariaDB counts the rows it matched, also
    // those whose values stayed the same.
    int RowsAffected = -1;
    bool InTransaction = false;
    TMavSelector *Selector = nullptr; // the select that runs or ran last (not owned)
    // The open result of a select fetched step by step; freed when the fetch ends.
    std::unique_ptr<TDataSet> DataSet;

    // One paced fetch step: offers one row to the hooks and moves on; aNext := False at the end.
    virtual void thrNext(bool &aNext);
    // End of a paced fetch: frees DataSet, calls OnLastRow (nullptr), the selector's OnLastRow,
    // and clears the selector's Threaded flag. Runs once per fetch.
    virtual void thrLastRow(void *Sender);
    // Copies DataSet's current record into the row by the row fields' types. EDatabaseError
    // "Field '%s' not found" when the dataset has no field of a row field's name.
    virtual void FillField(TMavFields *aFields);
    virtual bool GetTransaction();
    // Executes one statement given as lines (joined with line breaks).
    virtual void ExecSQL_(TStringList *aSQL);
    virtual void SetTransIsolation(TTransIsolation Value);
    virtual QString GetAlias();
    virtual TTbStoreProc *GetStoreProc();
    virtual void Open();
    virtual void Close();
    virtual int GetDBIdent(const QString &aTable);
    virtual void DropTable(const QString &aTable);
    // Base: Selector := aSelector. Engines open the result and fetch (udbselect.h).
    virtual void Select(TMavSelector *aSelector);
    // A new, empty row list owned by the caller.
    virtual std::unique_ptr<TMavRows> QuerySelect(const QString &aSQL);
    // Runs a script: statements end at a line whose trimmed text ends with ";". A failure
    // raises EAbort with the failing statement's lines (each followed by CR LF) and the
    // engine's message; later statements do not run. Normalises the list in place.
    virtual void ExecSQL(TStringList *aSQL);
    virtual void ExecSQL(const QString &aSQL);
    // Runs one statement the system generated, exactly as given: never split, never normalised.
    // A failure raises EAbort with the statement, CR LF and the engine's message.
    void ExecStatement(const QString &aSQL);
    // Every row aWhere matches (every row of the table without conditions); RowsAffected tells
    // how many the engine reached.
    virtual void Delete(TMavFields *aWhere, const QString &aTable);
    virtual void Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable);
    virtual void Insert(TMavFields *aFields, const QString &aTable);
    // Delete and Update of a row the caller holds, named by aWhere (its key): when the engine
    // says the statement reached no row, the row was changed or deleted meanwhile and
    // ERowVanished names the table and the key. Nothing is checked without conditions or where
    // the engine cannot count.
    void DeleteRow(TMavFields *aWhere, const QString &aTable);
    void UpdateRow(TMavFields *aFields, TMavFields *aWhere, const QString &aTable);
    // One empty field per column; nullptr when the engine cannot tell.
    virtual std::unique_ptr<TMavFields> GetTableFields(const QString &aTable);
    virtual void GetTableProperties(const QString &aTable, TMavTableProperties *aProperties);
    // "Dalsi BEGINWORK" (after rolling the open one back), "COMMITWORK bez transakce",
    // "ROLLBACKWORK bez transakce".
    virtual void BeginWork();
    virtual void RollBackWork();
    virtual void CommitWork();
    virtual void ChangeFieldType(TMavFields *aFields, const QString &aTable);
    virtual void InfoTables();
    // An identifier as generated SQL writes it: plain names ("kelitems", "SYSDBA.CUSTOMER") stay
    // as written, others are quoted. The SQL engines quote every name themselves, in the engine's
    // quote character with inner ones doubled. EAbort for a name holding NUL, CR or LF.
    virtual QString QuoteName(const QString &aName);
    // A table name as generated SQL writes it: QuoteName, unless the engine reaches the table
    // by another name.
    virtual QString QuoteTableName(const QString &aTable) { return QuoteName(aTable); }
    // A column of an existing table as generated SQL writes it: QuoteName, unless the engine
    // tells its columns' names apart by more than QuoteName sees.
    virtual QString QuoteColumnName(const QString &, const QString &aColumn) { return QuoteName(aColumn); }

    int AfterIdent(const QString &aTable, const QString &aColumn);
    int BeforeIdent(const QString &aTable, const QString &aColumn);
    // A pacing thread whose steps are thrNext and whose end is thrLastRow; it starts on the
    // next turn of the event loop and deletes itself when it ends.
    TKelThread *CreateThread();
    QString GetFullTableName(const QString &aTable);
    static QString ShortName(const QString &aTable);

    // Whether a paced fetch is under way.
    bool Fetching() const;
    // Ends a paced fetch of aSelector (or of any selector) at once without calling any hook.
    // Selectors call it when they are freed.
    void DetachSelector(TMavSelector *aSelector);
    // Lets selectors tell whether the model still exists.
    std::weak_ptr<void> LifeToken() const { return m_life; }
    // Whether a call of the model waits on its server now (the main thread handles events meanwhile).
    virtual bool CallWaiting() const { return false; }
    // Given up by its owner while a call of its own waits: that call ends as cancelled, and so
    // does every later one, at once.
    virtual void Abandon() {}
    // Whether the model writes a changed table whole at the transaction's commit (the tables of
    // a folder of Paradox files): then every change of an Apply belongs in one transaction.
    virtual bool WritesTablesAtCommit() const { return false; }

protected:
    // Fetches the result now in DataSet for aSelector, paced or in one loop, as the selector
    // asks. Engines call it after opening the result and building the header.
    void FetchRows(TMavSelector *aSelector);
    // The running fetch ends before its last row for aReason (engines call it when reading the
    // next row failed): the selector says so to its last-row hooks. The first reason stays.
    void FetchCut(const QString &aReason);
    // Builds one row from DataSet's current record and offers it to the hooks.
    void fetchOneRow(TMavSelector *aSelector, bool counted);
    // Whether fetched rows may come packed (TMavRowShape): models whose FillField reads the
    // values in their own way say no.
    virtual bool CanPackRows() const { return true; }
    [[noreturn]] void notSupported(const char *operation) const;

private:
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    QPointer<TKelThread> m_thread;
    bool m_lastRowDone = true;
    // Dataset field of each row field, valid while DataSet and the header stay the same.
    QList<int> m_fillMap;
    const TDataSet *m_fillMapFor = nullptr;
    // Packs the current record into aRow (a new record when aRow is empty) as FillField would
    // fill a copy of the header; false when this row or this result is not packed.
    bool packRow(TMavSelector *aSelector, std::unique_ptr<TMavFields> &aRow);
    void forgetShape();
    // The shape of the packed rows and the dataset field of each, valid for m_shapeFor and
    // m_shapeHeader; m_shapeFor set with no shape means the result is not packed.
    TMavRowShape::Ptr m_rowShape;
    const TDataSet *m_shapeFor = nullptr;
    const TMavFields *m_shapeHeader = nullptr;
    int m_shapeHeaderCount = 0;
    std::vector<int> m_packMap;
    std::vector<TMavRowShape::Cell> m_cells;
};

// Class references: a factory of a model class and of a DDL class.
using TMavDBModelClass = std::function<std::unique_ptr<TMavDBModel>(void *aOwner)>;
using TMavTablePropertiesClass = std::function<std::unique_ptr<TMavTableProperties>(TMavDBModel *aModel)>;

// A registry entry.
class TMavModelCaption
{
public:
    TMavModelCaption(const QString &Name, TMavDBModelClass ModelClass, const QString &Caption,
                     TMavTablePropertiesClass PropertiesClass, const QString &Editor);
    QString Name;
    QString Caption;
    TMavDBModelClass ModelClass;
    TMavTablePropertiesClass PropertiesClass;
    QString Editor;
};

// The registry: entries in registration order, looked up by name without case.
class TMavModelCaptionList
{
public:
    int Count() const { return int(m_items.size()); }
    TMavModelCaption *GetItem(int Index) const; // EListError for a bad index
    int IndexOf(const QString &Name) const;     // without case; -1 when absent
    QString Strings(int Index) const { return GetItem(Index)->Name; }
    TMavModelCaption *Add(std::unique_ptr<TMavModelCaption> Item);

private:
    std::vector<std::unique_ptr<TMavModelCaption>> m_items;
};

// The one registry, filled with the built-in entries on first use.
TMavModelCaptionList &ModelList();

// Fills the factories of an entry (empty factories are left as they were).
void RegisterModelClass(const QString &Name, TMavDBModelClass ModelClass,
                        TMavTablePropertiesClass PropertiesClass = {});
// Appends an entry, or replaces the one of that name.
void RegisterModel(const QString &Name, TMavDBModelClass ModelClass, const QString &Caption,
                   TMavTablePropertiesClass PropertiesClass, const QString &Editor);

struct TMavModelRegistrar {
    TMavModelRegistrar(const QString &Name, TMavDBModelClass ModelClass,
                       TMavTablePropertiesClass PropertiesClass = {})
    {
        RegisterModelClass(Name, std::move(ModelClass), std::move(PropertiesClass));
    }
};

// Creates and opens a registered model, owned by the caller. EAbort "Can not exists %s model!"
// (name as written) for a name not registered or an engine not in the build; "Cannot open
// database" when the model cannot be created; "Cannot open database %s. %s" when Open fails.
// No model is left behind on failure.
std::unique_ptr<TMavDBModel> OpenDbModel(const QString &Model, const QString &Database, const QString &User,
                                         const QString &Password);
// The DDL class of the entry named exactly so (case-sensitive); empty when none.
TMavTablePropertiesClass GetPropertiesClass(const QString &Model);
// Frees a model its owner gives up. Freed from an event that a wait of the model's own call let
// run (a script, a timer), the model is abandoned (that call ends as cancelled, nothing of it
// reaches the owner's hooks) and goes once no wait runs any more.
void KelFreeModel(std::unique_ptr<TMavDBModel> aModel);

// BDE network-file directory; empty by default.
extern QString GNetFileDir;
extern int AliasID;
int GetAliasID();
// The record type that a dataset column of a kind becomes in a result header; false for kinds
// that have none (such columns are left out of the header).
bool MavFieldTypeOf(TFieldType aDataType, TMavFieldType &aFieldType);
// Script lines as models run them: each CR, LF or CR LF inside a line starts a new line, a tab
// becomes a blank, other characters below a blank are dropped, and "//" comments outside quotes
// are cut (the quote state carries over from line to line).
void NormaliseSqlLines(TStringList *aLines);
// EAbort naming the name when it holds a NUL, CR or LF: no statement is built with such a name.
void CheckIdentifier(const QString &aName);
// aName between aOpen and aClose (by default aOpen, or "]" for "["), every aClose inside doubled,
// after CheckIdentifier.
QString QuoteIdentifier(const QString &aName, QChar aOpen, QChar aClose = {});
// "name=value;" for every field, for error texts.
QString FieldsText(TMavFields *aFields);

#include "udbsqlconn.h" // and through it the SQLite model (udbsqlite.h)
