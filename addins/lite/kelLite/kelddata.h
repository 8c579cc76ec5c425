// Data lists: a result set held as a list object (type 113) whose items are rows (type 114).
// "DataList" owns a select builder on the connection's open model, fills the list in one loop or
// paced on the main thread, and writes the user's edits back to one table by its primary key;
// "Data" remembers whether its row was added, deleted or edited.
#pragma once

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

#include "kellitetypes.h"
#include "keludbcon.h"
#include "keludllreg.h"
#include "kelustdobj.h"
#include "udbtools.h"

class TKelFreeWatch;

using TKelDataSelectRowEvent = std::function<void(TMavFields *Fields, bool &Accept)>;
using TKelDataNotify = std::function<void(void *Sender)>;
using TKelDataHeaderEvent = std::function<void(TMavFields *aHead)>;

class TKelDDataList : public TKelDConOpenList
{
public:
    TKelDDataList(TKelObject *aObject, const QString &aName);
    // Stops a running fetch first, so that no step reaches a freed list. Freed from an event that
    // a wait of its own fetch, save or Apply let run (a script, a timer), it cuts that wait; the
    // call then ends as cancelled, and the selector it still uses goes once no wait runs.
    ~TKelDDataList() override;

    QString GetCaption() override { return QStringLiteral("Result"); }

    std::unique_ptr<TMavFields> Head;   // the result's columns
    bool Threaded = false;              // fetch paced on the main thread
    TKelDataHeaderEvent OnHeader;       // the result's columns are known
    TKelDataSelectRowEvent OnSelectRow; // each fetched record, before it becomes a row
    TKelDataNotify OnLastRow;           // the fetch ended (last record or Stop)
    int MaxRows = 0;                    // rows to keep; 0 or less: all
    std::unique_ptr<TMavFields> Keys;   // the key fields of TableName
    // Decimals of the fixed-point columns of TableName (declared with a length), by field name.
    QHash<QString, int> Scales;
    // The characters a text column of TableName takes, by field name, where the engine refuses
    // a longer text (the fixed fields of a folder's tables): the grid's editor takes no more.
    QHash<QString, int> TextLengths;
    // The declared decimals of a fixed-point column of TableName (by name, in any case); -1 when
    // the table declares none.
    int DeclaredScale(const QString &aField) const;
    // The time-of-day columns of TableName (lower case): what is typed there is written as
    // "HH:MM:SS".
    QSet<QString> TimeFields;
    // A row inserted into TableName holds what the insert sent and nothing more (the engine's
    // catalog says so: no default, generated column or trigger): an added row is not read back.
    bool InsertKeepsRow = false;
    TKelDataNotify OnTableChange;
    quint8 Status = 0; // bit 0: changes not yet applied
    TKelDataNotify OnStatus;
    QString SaveTableName; // the text table OpenToSave writes
    int RecordCount = -1;  // as the model reports it; -1 while unknown
    // Why the rows ended before the result's last one (a failure or a Stop); empty for a whole
    // result and while the fetch runs. Reported as it is set.
    QString Incomplete;
    // "<rows> rows of an incomplete result: <reason>"; empty for a whole result.
    QString IncompleteText() const;
    TKelDataNotify OnOpenRS;
    TMavSelRecordCount OnRecordCount;

    TKelItemObject *Connect();
    TMavSelector *Selector() const { return m_selector.get(); }
    // The table that receives the changes; setting it prepares the select and finds the keys.
    TMavField *TableName() const { return m_tableName.get(); }
    QString GetTableName() const;
    void SetTableName(const QString &aName);

    // False to "Changed" (edits of rows never mark the objects above), True to all else.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

    TMavFields *GetSQLHead() const;
    void SetSQLHead(std::unique_ptr<TMavFields> aRecord);
    TMavFields *GetSQLWhere() const;
    void SetSQLWhere(std::unique_ptr<TMavFields> aRecord);
    TStringList *SQL() const;
    void SetHeader(TMavFields *aRecord);
    bool GetStatus(int aBit) const;
    void SetStatus(int aBit, bool aOn);
    bool CheckChanged();

    // Runs the select; rows arrive now or over the next steps of the event loop. Failures are
    // reported ("cannot_open_data"); the rows fetched so far stay.
    void OpenRS();
    // Writes the result into the text table SaveTableName in aDir instead of keeping rows.
    void OpenToSave(const QString &aDir);
    // Ends a running fetch at once; the last-row event runs in every case. While a call waits on
    // the server the wait is cut instead, and the fetch ends (with its last-row event) as the
    // call returns. While Apply runs it stops the Apply instead (see there).
    void Stop();
    // Writes the marked rows (last first): inserts, and updates and deletes by the table's primary
    // key; without one the edited and deleted rows are refused (said once) and stay marked.
    // A Stop, or any other end the user gives one of its waits (the progress window's Cancel),
    // stops it: no further row is sent and nothing connects again; the rows not written (those
    // of the transaction the cut connection took back too) keep their marks, and one message
    // ("apply_stopped") says how many rows were written.
    void Apply();
    // Whether Apply runs.
    bool Applying() const { return m_applying; }
    // Whether the running Apply was stopped by the user.
    bool ApplyStopped() const;
    // Drops added rows and gives edited and deleted ones their fetched values back.
    void Revert();
    // Selects every stored field of the table (falls back to the database's columns).
    void FillSQLForAllFields();
    void GetTableFields();
    void TableNameChange(TMavField *aField);

    // Handlers of the select builder.
    void SelectRow(TMavFields *aRecord, bool &Accept);
    void LastRow(TMavSelector *aSelector);
    void SetHeaderFields(TMavFields *aRecord);
    void hndlRecordCount(int aCount);
    void hndlSaveSelectRow(TMavFields *aRecord, bool &Accept);
    void hndlSaveHeader(TMavFields *aRecord);

private:
    TKelListObject *list() const { return dynamic_cast<TKelListObject *>(Data); }
    TMavDBModel *model() const;
    void report(const QString &aCode, const QString &aMessage);
    // Reports that the table's columns could not be read, unless this command reported that very
    // failure already (the table name's change asks for them, and so does the select made then).
    void reportColumns(const QString &aMessage);
    // Asks the model for the table's columns and makes them the select; true when they came. A
    // list freed meanwhile is reported as freed (and nothing of it touched), an owner that went
    // alone with its connection still there is left to the caller, any other failure is reported.
    bool selectColumns(TMavDBModel *aModel, const QString &aTable, const std::weak_ptr<int> &aLife,
                       const TWatchedPtr<TKelItemObject> &aConnection);
    // Marks the list incomplete for a failure and reports how many rows it holds.
    void cutShort(const QString &aReason);
    void installFetchHandlers();
    void selectRow(TMavFields *aRecord, bool &Accept, bool aTake);
    // A fetched record as a row: made the way every object is made (New, messages to its
    // behaviour objects and event scripts), or, when nothing but the row's own "Data" could
    // hear that, put together directly into the same state. aTake moves the record's fields
    // into the row (the selector drops the record afterwards).
    void appendRow(TKelListObject *aRows, TMavFields *aRecord, bool aTake);
    TKelItemObject *appendRowAsNew(TKelListObject *aRows, TMavFields *aRecord);
    bool rowsNeedFullMaking(TKelItemObject *aRow);
    // The primary key, and the scales of the columns, as the database describes the table.
    bool keysFromDatabase();
    // TimeFields from the engine's catalog of TableName (none when it cannot tell). A list freed
    // while the catalog is asked (aLife expired) is not touched.
    void findTimeFields(const std::weak_ptr<int> &aLife);
    // InsertKeepsRow from the engine's catalog; false when it cannot tell.
    void findInsertKeepsRow(const std::weak_ptr<int> &aLife);
    void keysFromStoredFields();
    // Reports a call that ended because this list, or the object it hangs from, was freed while
    // it waited.
    static void raiseFreed(const QString &aCode);
    // The object this list hangs from (the table or statement whose result it holds) was freed.
    bool ownerGone() const { return m_owned && !m_owner; }
    // A call of this list waits while its owner was freed: the wait is cut.
    void cutForGoneOwner();
    std::unique_ptr<TMavSelector> m_selector;
    std::unique_ptr<TMavField> m_tableName;
    std::unique_ptr<TMavDBModel> m_saveModel;
    // How the rows of the running fetch are made; decided at its first row.
    enum class RowMaking { Undecided, Full, Direct };
    RowMaking m_rowMaking = RowMaking::Undecided;
    bool m_stopAsked = false; // Stop cut a wait of the running fetch
    bool m_applying = false;
    bool m_applyStopAsked = false; // Stop came while Apply ran
    quint64 m_applyCancels = 0;    // KelWaitCancels as the running Apply began
    QString m_columnsFailed;       // the table and the failure reportColumns told last
    int m_calls = 0;               // OpenRS, OpenToSave or Apply runs
    // Expires with this list: a call that waited learns from it whether it may go on.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    // A script or timer may free the owner while a call of this list waits: the call ends as
    // freed and touches nothing of it, and no fetched row is made under it any more.
    TWatchedPtr<TKelObject> m_owner;
    bool m_owned = false;
    std::unique_ptr<TKelFreeWatch> m_ownerWatch;
};

class TKelDData : public TKelDConItem
{
public:
    TKelDData(TKelObject *aObject, const QString &aName);
    ~TKelDData() override;

    quint8 Status = 0; // 0 as fetched or written, 1 added, 2 marked deleted

    void New() override;
    void ChangeField(TMavField *aField) override;
    // Rows belong to the database, not to the layout: they are never stored there.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;
    void Delete();
    void RevertDeleted();
    // An added row none of whose fields was given a value (the autoincrement aside): it is
    // never inserted.
    bool Untouched() const;
    // Writes the row when it is marked changed; a failure is reported and the row keeps its mark.
    void Apply();
    // Apply's statement alone: true when it went to the database. The row keeps its marks until
    // Settle, as a transaction not yet committed may still take the statement back. A failure
    // that the user's stop of the list's Apply caused is left for the Apply to tell.
    bool Send();
    // The row's statement is in the database: its marks go, an added row takes the key the
    // database gave it and is read back by its key (the values the database gave it), a deleted
    // row leaves the list (freeing this object). An added row whose key the database did not
    // tell needs a reload.
    void Settle();
    // An added row that cannot be found in the database again until the data is reloaded: the
    // database did not tell the key it gave the row. It is not written again (edit or delete).
    bool NeedsReload() const { return m_needsReload; }
    // What the user is told of such a row.
    QString NeedsReloadText() const;
    TKelItemObject *GetConnect();
    TMavDBModel *Model();
    // The values the row had in the database (before the user's edits).
    TMavFields *Original() const { return m_original.get(); }
    void SetOriginal();

private:
    // Asked many times for each row written: the cast is made again only for another owner.
    TKelItemObject *row() const
    {
        if (Data != m_rowOf) {
            m_rowOf = Data;
            m_row = dynamic_cast<TKelItemObject *>(Data);
        }
        return m_row;
    }
    mutable const TKelObject *m_rowOf = nullptr;
    mutable TKelItemObject *m_row = nullptr;
    TKelDDataList *dataList() const;
    void report(const QString &aCode, const QString &aMessage);
    // The key record with the row's database values; nullptr (reported) when a key is missing.
    std::unique_ptr<TMavFields> keyValues(TKelDDataList *aList);
    // An auto-increment column of the row whose value an edit changed; nullptr when none.
    const TMavField *editedAutoInc();
    std::unique_ptr<TMavFields> m_original;
    // Reads an added row back by its key; false when no single row answers.
    bool readBack(TKelDDataList *aList);
    // The key columns the row leaves empty that the engine fills (a trigger), the autoincrement
    // aside: the insert asks the engine to return them.
    QStringList emptyKeys(TKelDDataList *aList);
    // Keeps the values the insert's record came back with for aNames.
    void keepReturnedKeys(TMavFields *aRecord, const QStringList &aNames);
    // The row takes the kept keys (its change events do not run).
    void showReturnedKeys();
    std::optional<QString> m_givenKey;             // the autoincrement value of the insert Send made
    QList<QPair<QString, QString>> m_returnedKeys; // keys the insert returned, by name
    bool m_readBack = false;   // the inserted row may differ from what was sent: it is read back
    bool m_keyUnknown = false; // that insert's autoincrement value was not told
    bool m_needsReload = false;
};

// A table name as a statement text may hold it ("SELECT * FROM %s"): quoted by the model's
// driver, the owner and the name each on its own ("sales"."customers").
QString KelQuotedTableName(TMavDBModel *aModel, const QString &aName);

class TKelMDataList : public TKelLiteMethod<TKelDDataList>
{
public:
    TKelMDataList() : TKelLiteMethod(QStringLiteral("DataList"), KelLiteType::DataList) {}
};

class TKelMData : public TKelLiteMethod<TKelDData>
{
public:
    TKelMData() : TKelLiteMethod(QStringLiteral("Data"), KelLiteType::Data) {}
};

void KelRegisterData(TKelHandle aHandle, const QString &aName);

// The text of an exception: the message of ours, what() of any other.
QString KelExceptionText(const std::exception &e);
