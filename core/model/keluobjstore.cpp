// Storage of object trees in the layout database, generic scheme: every item one row of
// "kelitems", every attribute one row of "keldata", the long texts of memo attributes rows of
// "kelmemo"; and the layout transaction shared with the lists kept in tables of their own.
#include "keluobject.h"

#include "keludbcommon.h"
#include "keluservices.h"
#include "rtlexceptions.h"
#include "rtlformat.h"
#include "udbtools.h"

#include <QHash>
#include <algorithm>

namespace
{

// Bits of this setting read here: bit 0 lets a save open a transaction, bit 1 is switched off
// while a list loads, bit 2 logs objects, and bit 3 logs their fields, but only together with bit
// 2.
const QString kSaveProperty = QStringLiteral("save_property");

// The arguments are formatted only when there are some, so a text without arguments may hold a
// percent sign. The English wording must fit aArgs: it is the last resort, and a mismatch there is
// not caught.
void logText(const QString &aKey, const QString &aEnglish, const QList<QVariant> &aArgs = {})
{
    const QString text = KelTextOr(aKey, aEnglish);
    try {
        KelProperties().WriteToLog(aArgs.isEmpty() ? text : Format(text, aArgs));
    } catch (const EConvertError &) {
        // A language text whose placeholders do not fit: the English wording still says it.
        KelProperties().WriteToLog(Format(aEnglish, aArgs));
    }
}

// Throws EAbort instead of returning null, so callers use the result unchecked. Save and Delete of
// an item catch it and report it; the two Load methods let it pass to their caller.
TMavDBModel *requireDb(const TKelObject *aObject)
{
    TMavDBModel *db = aObject->GetDb();
    if (!db)
        throw EAbort(QStringLiteral("No layout database for the object of type %1").arg(aObject->TypeObject));
    return db;
}

// Clears bit 1 of save_property for its lifetime (loaded items are applied, not saved).
class NoSaveOnApply
{
public:
    // The earlier value is kept, not assumed to be on, so that loads can nest. If the bit was on,
    // the outer guard remembers true and an inner one false; the inner one then restores false,
    // and the bit comes back on only when the outer one ends.
    NoSaveOnApply() : m_was(KelSettingBit(kSaveProperty, 1)) { KelSetSettingBit(kSaveProperty, 1, false); }
    ~NoSaveOnApply() { KelSetSettingBit(kSaveProperty, 1, m_was); }

private:
    bool m_was;
};

// The state that a rolled-back save gives back to the objects it wrote.
struct Journal {
    // Set by Fail and read by Finish. Nothing resets it, so one failure anywhere inside dooms the
    // whole transaction.
    bool failed = false;
    // One action for each Remember call, run from last to first by rollBack and dropped unrun
    // after a commit.
    std::vector<std::function<void()>> undo;
};

// Non-null only while an opened transaction is under way. The guard that opened it owns it and
// frees it in Finish or rollBack.
Journal *journal = nullptr;

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelSaveTransaction

TKelSaveTransaction::TKelSaveTransaction(TKelObject *aObject, bool aForce)
{
    // Only the outermost guard opens a transaction. One made inside it returns here without
    // setting m_opened and leaves the commit to the outer one. aForce opens a transaction even
    // with bit 0 off.
    if (KelProperties().InTransaction() || !(aForce || KelSettingBit(kSaveProperty, 0)))
        return;
    // A tree kept in files of its own (XML files) has no layout database to wrap: its objects
    // veto their layout save, and a write that does reach the layout still asks for the database.
    if (!aObject || !aObject->GetDb())
        return;
    m_db = aObject->GetDb();
    logText(QStringLiteral("keluobject.application_begin_work"), QStringLiteral("Application begin work"));
    // BeginWork comes before the flag and the journal: if it throws, neither is set and later
    // saves do not take themselves for nested ones.
    m_db->BeginWork();
    KelProperties().SetInTransaction(true);
    journal = new Journal;
    m_opened = true;
}

// Reached with m_opened still set when an exception or an early return skipped Finish: the work is
// then undone. After Finish or rollBack the flag is clear and nothing happens here.
TKelSaveTransaction::~TKelSaveTransaction()
{
    if (m_opened)
        rollBack();
}

bool TKelSaveTransaction::Finish()
{
    // A nested guard commits nothing and tells only whether the surrounding transaction has failed
    // so far. With no transaction open at all Failed() is false, so the result is true.
    if (!m_opened)
        return !Failed();
    // The failure may come from an object deep in the tree whose exception was already caught
    // there; the mark in the journal is how it reaches this point.
    if (journal->failed) {
        rollBack();
        return false;
    }
    logText(QStringLiteral("keluobject.application_commit_work"), QStringLiteral("Application commit work"));
    try {
        // m_opened stays set until the commit has succeeded, so an exception that leaves the
        // handler below still ends in the roll back of the destructor.
        m_db->CommitWork();
    } catch (const std::exception &e) {
        KelError().ErrRaise(0, QStringLiteral("ItemObject"), QStringLiteral("cannot_save_application_data"),
                            QString::fromUtf8(e.what()), kelRaiseError);
        rollBack();
        return false;
    }
    m_opened = false;
    // The undo actions are dropped without being run: after a commit the objects keep the numbers
    // and flags the save gave them.
    delete journal;
    journal = nullptr;
    KelProperties().SetInTransaction(false);
    return true;
}

void TKelSaveTransaction::rollBack()
{
    // Cleared first, so that the destructor does not roll back a second time.
    m_opened = false;
    try {
        // A roll back that fails is only logged, since the objects must get their old state back
        // in either case.
        m_db->RollBackWork();
    } catch (const std::exception &e) {
        KelProperties().WriteToLog(QString::fromUtf8(e.what()));
    }
    // The journal is detached before the undo actions run. Whatever they set off finds no open
    // transaction, and Remember cannot add to the list being walked.
    std::unique_ptr<Journal> done(journal);
    journal = nullptr;
    KelProperties().SetInTransaction(false);
    // Backwards, so that an object remembered twice ends with its oldest state. If its ID was 0 at
    // the first call and 57 at the second, the actions set 57 first and then 0.
    for (auto it = done->undo.rbegin(); it != done->undo.rend(); ++it)
        (*it)();
}

// Must be called before the object's ID or flags are changed, since it records them as they stand.
// The journal keeps the bare pointer, so the object has to live until the transaction ends.
// Without an open transaction nothing is recorded.
void TKelSaveTransaction::Remember(TKelObject *aObject)
{
    if (!journal || !aObject)
        return;
    const qint32 id = aObject->ID;
    const bool changed = aObject->Changed;
    // Items have more to restore than other objects: the insert flag, the order's change flag and
    // the row numbers of their attributes.
    if (auto *item = dynamic_cast<TKelItemObject *>(aObject)) {
        const bool inserted = item->Inserted;
        const bool orderChanged = item->Order->Changed();
        const QList<qint32> ids = item->IDs;
        // Captured by value: the action holds copies of the old values, not references to locals
        // that are gone by the time it runs.
        journal->undo.push_back([=] {
            item->ID = id;
            item->Changed = changed;
            // Without this a rolled-back new item would pass for a stored one, and its next save
            // would update rows that no longer exist.
            item->Inserted = inserted;
            item->Order->SetChanged(orderChanged);
            item->IDs = ids;
            // Save copies the item's ID to its child list, so the old ID has to go back there too.
            if (item->Child)
                item->Child->ID = id;
        });
    } else {
        journal->undo.push_back([=] {
            aObject->ID = id;
            aObject->Changed = changed;
        });
    }
}

// Only marks the transaction. The save goes on with the remaining objects, and the roll back comes
// when the outermost guard finishes. Outside a transaction the call does nothing.
void TKelSaveTransaction::Fail()
{
    if (journal)
        journal->failed = true;
}

bool TKelSaveTransaction::Failed()
{
    return journal && journal->failed;
}

// ---------------------------------------------------------------------------------------------
// Generic tables

void KelCheckGenericTables(TMavDBModel *aDb)
{
    // Databases whose tables were already checked in this run. A weak pointer does not keep a
    // database alive, but it does keep its control block, so a new database can't be mistaken for
    // an old one that had the same address.
    static QList<std::weak_ptr<void>> checked;
    const std::weak_ptr<void> token = aDb->LifeToken();
    // Two weak pointers share an owner when neither sorts before the other. An expired entry never
    // counts as a match.
    for (const auto &t : checked)
        if (!t.owner_before(token) && !token.owner_before(t) && !t.expired())
            return;

    aDb->InfoTables();
    auto exists = [aDb](const QString &name) {
        // Compared without regard to case, as databases differ in how they report names: KELITEMS
        // counts as kelitems.
        for (int i = 0; aDb->Tables && i < aDb->Tables->Count(); ++i)
            if ((*aDb->Tables)[i].compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    struct Column {
        const char *name;
        TMavFieldType type;
        int length;
    };
    struct Table {
        const char *name;
        std::vector<Column> columns;
        // The column the rows are looked up by, and the only one given an index here.
        const char *indexColumn;
    };
    const Table tables[] = {
        {"kelitems",
         {{"ident", kft_autoinc, 0},
          {"parent", kft_integer, 0},
          {"typobj", kft_integer, 0},
          {"itmord", kft_integer, 0}},
         "parent"},
        {"keldata",
         {{"ident", kft_autoinc, 0},
          {"parent", kft_integer, 0},
          {"fldname", kft_string, 80},
          {"fldtype", kft_integer, 0},
          {"fldvalue", kft_string, 255}},
         "parent"},
        {"kelmemo", {{"keldata", kft_integer, 0}, {"kelmemo", kft_memo, 0}}, "keldata"},
    };
    // Only missing tables are created. One that exists is taken as it is; its columns are not
    // compared with the list above.
    for (const Table &table : tables) {
        const QString name = QString::fromLatin1(table.name);
        if (exists(name))
            continue;
        TMavTablePropertiesClass propertiesClass = GetPropertiesClass(aDb->ModelName);
        if (!propertiesClass)
            throw EAbort(QStringLiteral("Cannot create table %1: model %2 has no table generator")
                             .arg(name, aDb->ModelName));
        std::unique_ptr<TMavTableProperties> properties = propertiesClass(aDb);
        properties->Fields->Clear();
        properties->SetTableName(name);
        for (const Column &c : table.columns)
            properties->Fields->AddField(QString::fromLatin1(c.name), c.type, c.length, 0);
        properties->CreateTable();
        // The index name joins table and column, for example kelitems_parent or kelmemo_keldata.
        properties->Indexes
            ->AddIndex(name + QStringLiteral("_") + QString::fromLatin1(table.indexColumn), name, {})
            ->Add(QString::fromLatin1(table.indexColumn));
        properties->CreateSecondaryIndex();
    }
    aDb->InfoTables();
    // Tokens of databases that are gone are dropped here, so the list does not grow with each one
    // opened. The new token is added last: if creating a table throws, the check runs again at the
    // next call.
    checked.removeIf([](const std::weak_ptr<void> &t) { return t.expired(); });
    checked.append(token);
}

// ---------------------------------------------------------------------------------------------
// Item

namespace
{

// A column of the rows of one result, read without making their field objects; its position is
// looked up on the first row (every row of a result has the same columns).
class Column
{
public:
    explicit Column(const QString &aName) : m_name(aName) {}
    QString Text(const TMavFields *aRow)
    {
        // The position is kept after the first row, so one Column object must serve one result
        // only. A column that is not found reads as an empty text.
        if (m_at == unknown)
            m_at = aRow->IndexOfName(m_name);
        return m_at < 0 ? QString() : aRow->Value(m_at);
    }
    qint32 Integer(const TMavFields *aRow)
    {
        // An empty text, which is also what a missing column gives, counts as 0 and is not passed
        // to the conversion.
        const QString text = Text(aRow);
        return text.isEmpty() ? 0 : qint32(StrToInt64(text));
    }

private:
    // Means "not looked up yet". Any other negative index means looked up and absent, and is not
    // looked up again.
    static constexpr int unknown = -2;
    QString m_name;
    int m_at = unknown;
};

// The attribute rows of one item, with the text of each memo row.
QList<TKelStoredAttribute> readAttributes(TMavDBModel *aDb, qint32 aID)
{
    // Used when an item loads by itself; a loading list hands its items rows from
    // readListAttributes instead.
    QList<TKelStoredAttribute> result;
    TMavSelector select(aDb);
    select.Select->AddField(QStringLiteral("ident"), kft_integer);
    select.Select->AddField(QStringLiteral("fldname"), kft_string);
    select.Select->AddField(QStringLiteral("fldtype"), kft_integer);
    select.Select->AddField(QStringLiteral("parent"), kft_integer);
    select.Select->AddField(QStringLiteral("fldvalue"), kft_string);
    select.From->AddField(QStringLiteral("keldata"), kft_table);
    select.Where->AddField(QStringLiteral("parent"), kft_integer, QString::number(aID));
    select.Execute();
    Column ident(QStringLiteral("ident")), name(QStringLiteral("fldname")), value(QStringLiteral("fldvalue"));
    for (TMavFields *row : *select.Rows) {
        TKelStoredAttribute a;
        a.Ident = ident.Integer(row);
        a.Name = name.Text(row);
        a.Value = value.Text(row);
        a.MemoRows = -1; // not read yet: only memo attributes need it
        result << a;
    }
    return result;
}

// Sets MemoRows to the number of rows found and takes the text only when there is exactly one.
// With none or several, Load leaves the attribute's value alone.
void readMemo(TMavDBModel *aDb, TKelStoredAttribute &aAttribute)
{
    TMavSelector memo(aDb);
    memo.Select->AddField(QStringLiteral("kelmemo"), kft_memo);
    memo.Select->AddField(QStringLiteral("keldata"), kft_integer);
    memo.From->AddField(QStringLiteral("kelmemo"), kft_table);
    memo.Where->AddField(QStringLiteral("keldata"), kft_integer, QString::number(aAttribute.Ident));
    memo.Execute();
    aAttribute.MemoRows = memo.Rows->Count();
    if (aAttribute.MemoRows == 1)
        aAttribute.Memo = memo.Rows->GetRow(0)->Value(0);
}

// The attribute rows of every item of the list aListID, with their memos: two statements for the
// whole list instead of one or more per item. The rows of one item stand together, in the order
// of their identifiers.
struct ListAttributes {
    QList<TKelStoredAttribute> Rows;
    QHash<qint32, QPair<int, int>> ByItem; // item -> first row, row count
};

ListAttributes readListAttributes(TMavDBModel *aDb, qint32 aListID)
{
    ListAttributes result;
    TMavSelector data(aDb);
    // The inner select names the items of the list, so the attributes come in one pass however
    // many items there are.
    data.SQL->Add(QStringLiteral("SELECT ident, parent, fldname, fldvalue FROM keldata WHERE parent IN "
                                 "(SELECT ident FROM kelitems WHERE parent = %1) ORDER BY parent, ident")
                      .arg(aListID));
    data.Execute();
    Column ident(QStringLiteral("ident")), name(QStringLiteral("fldname")), value(QStringLiteral("fldvalue")),
        parent(QStringLiteral("parent"));
    QList<TKelStoredAttribute> &rows = result.Rows;
    rows.reserve(data.Rows->Count());
    for (TMavFields *row : *data.Rows) {
        TKelStoredAttribute &a = rows.emplace_back();
        a.Ident = ident.Integer(row);
        a.Parent = parent.Integer(row);
        a.Name = name.Text(row);
        a.Value = value.Text(row);
    }
    // The statement orders by item already; a stable sort keeps that order and makes sure of it.
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const TKelStoredAttribute &x, const TKelStoredAttribute &y) { return x.Parent < y.Parent; });
    // Filled after the sort, because it stores positions in rows and sorting would move them.
    QHash<qint32, int> byIdent; // keldata ident -> row
    byIdent.reserve(rows.size());
    for (int i = 0, first = 0; i < rows.size(); ++i) {
        byIdent.insert(rows[i].Ident, i);
        // True at the last row of an item. With the parents 5, 5, 7 the run of item 5 closes at i
        // = 1 as (0, 2), first becomes 2, and item 7 closes at i = 2 as (2, 1).
        if (i + 1 == rows.size() || rows[i + 1].Parent != rows[i].Parent) {
            result.ByItem.insert(rows[i].Parent, qMakePair(first, i + 1 - first));
            first = i + 1;
        }
    }
    TMavSelector memos(aDb);
    memos.SQL->Add(
        QStringLiteral("SELECT keldata, kelmemo FROM kelmemo WHERE keldata IN (SELECT ident FROM keldata "
                       "WHERE parent IN (SELECT ident FROM kelitems WHERE parent = %1))")
            .arg(aListID));
    memos.Execute();
    Column owner(QStringLiteral("keldata")), text(QStringLiteral("kelmemo"));
    for (TMavFields *row : *memos.Rows) {
        // A memo whose attribute row is not among those read is passed over, for instance one
        // written between the two statements.
        const auto it = byIdent.constFind(owner.Integer(row));
        if (it == byIdent.constEnd())
            continue;
        TKelStoredAttribute &a = rows[*it];
        // The first memo row supplies the text and further ones only raise the count. An attribute
        // with two memo rows thus ends with MemoRows at 2, and Load does not use its text.
        if (++a.MemoRows == 1)
            a.Memo = text.Text(row);
    }
    return result;
}

} // namespace

void TKelItemObject::Load()
{
    // A false answer to the message before loading skips the whole load; the message after it is
    // sent all the same.
    if (SendMessage(nullptr, QStringLiteral("Load"), atBefore)) {
        TMavDBModel *db = requireDb(this);
        QList<TKelStoredAttribute> own;
        if (!m_preloaded) {
            KelCheckGenericTables(db);
            own = readAttributes(db, ID);
        }
        // Rows handed over by the list win over a query of the item's own. The test is on the
        // pointer and not on the count, so an item known to have no rows does not go to the
        // database either.
        const TKelStoredAttribute *first = m_preloaded ? m_preloaded : own.constData();
        const qsizetype count = m_preloaded ? m_preloadedCount : own.size();
        for (qsizetype n = 0; n < count; ++n) {
            // A copy, because readMemo writes into it while the rows lent by the list are
            // read-only.
            TKelStoredAttribute stored = first[n];
            TMavField *attribute = GetFBN(stored.Name);
            if (!attribute)
                continue; // an attribute this item no longer has
            // The row number is noted before the value is tried, so an attribute whose stored text
            // is refused still counts as stored. Save takes the number 0 as "no row yet" and would
            // insert a second one.
            SetIDs(Fields->IndexOf(attribute), stored.Ident);
            QString value = stored.Value;
            if (attribute->FieldType() == kft_memo) {
                // Negative only for rows read by readAttributes; the rows of a list arrive with
                // their memos already counted.
                if (stored.MemoRows < 0)
                    readMemo(db, stored);
                if (stored.MemoRows != 1)
                    continue;
                value = stored.Memo;
            }
            try {
                attribute->SetString(value);
            } catch (const std::exception &e) {
                // A stored text the attribute's type does not take: the attribute keeps its value.
                KelProperties().WriteToLog(QStringLiteral("keldata row %1 (%2 = \"%3\") skipped: %4")
                                               .arg(stored.Ident)
                                               .arg(stored.Name, value, QString::fromUtf8(e.what())));
            }
        }
    }
    SendMessage(nullptr, QStringLiteral("Load"), atAfter);
}

namespace
{

// The rows a save inserts, made once per thread and refilled for each insert: a save writes many
// alike rows. Every value is set again before each insert (a model may write the new identity
// back into the row); a save inside another save's insert gets rows of its own.
enum RecordKind { rkItem, rkData, rkMemoData, rkMemo, rkKinds };

// The rows stay allocated between saves. lent is true while some RecordLoan on this thread is
// using them.
struct SavedRecords {
    std::unique_ptr<TMavFields> rows[rkKinds];
    bool lent = false;
};

thread_local SavedRecords savedRecords;

// The order of the AddField calls is a contract: Row fills the fields by position, so its callers
// must list their values in this same order.
std::unique_ptr<TMavFields> makeRecord(RecordKind aKind)
{
    auto r = std::make_unique<TMavFields>();
    if (aKind == rkMemo) {
        r->AddField(QStringLiteral("keldata"), kft_integer);
        r->AddField(QStringLiteral("kelmemo"), kft_memo);
        return r;
    }
    // The database assigns this number. Callers pass an empty text for it and read the result from
    // LastIdent after the insert.
    r->AddField(QStringLiteral("ident"), kft_autoinc);
    r->AddField(QStringLiteral("parent"), kft_integer);
    if (aKind == rkItem) {
        r->AddField(QStringLiteral("typobj"), kft_integer);
        r->AddField(QStringLiteral("itmord"), kft_integer);
        return r;
    }
    r->AddField(QStringLiteral("fldname"), kft_string);
    r->AddField(QStringLiteral("fldtype"), kft_integer);
    // The attribute row of a memo has no fldvalue, as its text goes to kelmemo. That is why
    // rkMemoData has four fields and rkData five.
    if (aKind == rkData)
        r->AddField(QStringLiteral("fldvalue"), kft_string);
    return r;
}

class RecordLoan
{
public:
    // The first loan on a thread takes the shared rows. One made while it lives finds lent set and
    // uses m_own, so it can't overwrite a row that is still being inserted. Only the first one
    // clears the flag.
    RecordLoan() : m_shared(!savedRecords.lent) { savedRecords.lent = true; }
    ~RecordLoan()
    {
        if (m_shared)
            savedRecords.lent = false;
    }
    RecordLoan(const RecordLoan &) = delete;
    RecordLoan &operator=(const RecordLoan &) = delete;

    // The row of that kind with these values, in the order the row's fields were added.
    TMavFields *Row(RecordKind aKind, std::initializer_list<QString> aValues)
    {
        // The row returned is refilled by the next call for the same kind, so it has to be
        // inserted before that.
        std::unique_ptr<TMavFields> &row = m_shared ? savedRecords.rows[aKind] : m_own[aKind];
        // Made on first use, and again when the number of fields no longer matches the number of
        // values.
        if (!row || row->Count() != int(aValues.size()))
            row = makeRecord(aKind);
        int i = 0;
        for (const QString &value : aValues)
            row->GetField(i++)->SetValue(value);
        return row.get();
    }

private:
    bool m_shared;
    std::unique_ptr<TMavFields> m_own[rkKinds];
};

// Inserts the "keldata" row (and for a memo the "kelmemo" row) of attribute aIndex.
void insertAttribute(TKelItemObject *aItem, TMavDBModel *aDb, int aIndex, bool aLogFields, RecordLoan &aRows)
{
    TMavField *attribute = aItem->Fields->GetField(aIndex);
    const bool memo = attribute->FieldType() == kft_memo;
    // The item must already have its ID, so its own row in kelitems is inserted before any
    // attribute.
    const QString parent = QString::number(aItem->ID);
    const QString type = QStringLiteral("1");
    TMavFields *values =
        memo ? aRows.Row(rkMemoData, {QString(), parent, attribute->Name(), type})
             : aRows.Row(rkData, {QString(), parent, attribute->Name(), type, attribute->GetString()});
    aDb->Insert(values, QStringLiteral("keldata"));
    if (aLogFields)
        logText(QStringLiteral("keluobject.field_name___s__s"), QStringLiteral("Field name: %s=%s"),
                {attribute->Name(), attribute->GetString()});
    // Read right after the insert of the attribute row and before that of the memo. The number
    // serves twice: as the attribute's entry in IDs and as the key of its kelmemo row.
    const qint32 row = aDb->LastIdent;
    aItem->SetIDs(aIndex, row);
    if (memo) {
        aDb->Insert(aRows.Row(rkMemo, {QString::number(row), attribute->GetString()}),
                    QStringLiteral("kelmemo"));
        if (aLogFields)
            logText(QStringLiteral("keluobject.insert_memo_field__id__d___s"),
                    QStringLiteral("Insert Memo Field: ID:%d, %s"), {row, attribute->GetString()});
    }
}

} // namespace

void TKelItemObject::Save()
{
    KelError().ErrTry();
    try {
        // Nested when a list or a parent item is already saving; the commit is then left to the
        // outermost guard.
        TKelSaveTransaction transaction(this);
        if (SendMessage(nullptr, QStringLiteral("Save"), atBefore)) {
            bool unstored = false;
            // An item that is stored but has an attribute without a row must be written even if
            // nothing was changed. The loop stops at the first such attribute and is skipped for
            // new items, which insert everything anyway.
            for (int i = 0; i < Fields->Count() && !Inserted && !unstored; ++i)
                unstored = GetIDs(i) == 0;
            if (GetChanged() || Order->Changed() || unstored) {
                TMavDBModel *db = requireDb(this);
                KelCheckGenericTables(db);
                // Before the first write, while ID, IDs and the flags still hold what a roll back
                // has to restore.
                TKelSaveTransaction::Remember(this);
                const bool logObject = KelSettingBit(kSaveProperty, 2);
                const bool logFields = logObject && KelSettingBit(kSaveProperty, 3);
                RecordLoan rows;
                if (Inserted) {
                    // An item without a list is stored under parent 0.
                    TKelListObject *list = ParentList();
                    db->Insert(
                        rows.Row(rkItem, {QString(), QString::number(list ? list->ID : 0),
                                          QString::number(TypeObject), QString::number(Order->GetInteger())}),
                        QStringLiteral("kelitems"));
                    // Needed before the attributes are written, since their rows carry this number
                    // as parent.
                    ID = db->LastIdent;
                    if (logObject)
                        logText(QStringLiteral("keluobject.insert_object_id_d"),
                                QStringLiteral("Insert object Id%d"), {ID});
                    // Numbers from earlier rows would be wrong for the new ones; insertAttribute
                    // sets them afresh.
                    IDs.clear();
                    for (int i = 0; i < Fields->Count(); ++i)
                        insertAttribute(this, db, i, logFields, rows);
                    Inserted = false;
                } else {
                    if (logObject)
                        logText(QStringLiteral("keluobject.update_object_id_d"),
                                QStringLiteral("Update object Id%d"), {ID});
                    for (int i = 0; i < Fields->Count(); ++i) {
                        TMavField *attribute = Fields->GetField(i);
                        // An attribute added after the item was first stored has no row yet.
                        if (GetIDs(i) == 0) {
                            insertAttribute(this, db, i, logFields, rows);
                            continue;
                        }
                        if (!attribute->Changed())
                            continue;
                        // For a memo the keldata row is updated without fldvalue, and the text
                        // goes to kelmemo in a second statement below.
                        const bool memo = attribute->FieldType() == kft_memo;
                        TMavFields values;
                        values.AddField(QStringLiteral("parent"), kft_integer, QString::number(ID));
                        values.AddField(QStringLiteral("fldname"), kft_string, attribute->Name());
                        values.AddField(QStringLiteral("fldtype"), kft_integer, QStringLiteral("1"));
                        if (!memo)
                            values.AddField(QStringLiteral("fldvalue"), kft_string, attribute->GetString());
                        // The row is found by item and attribute name, while the memo further down
                        // is found by the row number kept in IDs.
                        TMavFields where;
                        where.AddField(QStringLiteral("parent"), kft_integer, QString::number(ID));
                        where.AddField(QStringLiteral("fldname"), kft_string, attribute->Name());
                        values.SetChanged(true); // the model writes changed fields only
                        db->Update(&values, &where, QStringLiteral("keldata"));
                        if (logFields)
                            logText(QStringLiteral("keluobject.update_field_name___s__s"),
                                    QStringLiteral("Update Field Name: %s=%s"),
                                    {attribute->Name(), attribute->GetString()});
                        if (memo) {
                            TMavFields memoValues;
                            memoValues.AddField(QStringLiteral("kelmemo"), kft_memo, attribute->GetString());
                            TMavFields memoWhere;
                            memoWhere.AddField(QStringLiteral("keldata"), kft_integer,
                                               QString::number(GetIDs(i)));
                            memoValues.SetChanged(true);
                            db->Update(&memoValues, &memoWhere, QStringLiteral("kelmemo"));
                        }
                    }
                    // The position lives in kelitems and not in keldata, so an item that was only
                    // moved updates just this one column.
                    if (Order->Changed()) {
                        TMavFields values;
                        values.AddField(QStringLiteral("itmord"), kft_integer,
                                        QString::number(Order->GetInteger()));
                        TMavFields where;
                        where.AddField(QStringLiteral("ident"), kft_integer, QString::number(ID));
                        values.SetChanged(true);
                        db->Update(&values, &where, QStringLiteral("kelitems"));
                    }
                }
                // The flags are cleared after the writes: an exception on the way leaves them set,
                // and a later roll back sets them again through the journal.
                Order->SetChanged(false);
                SetChanged(false);
            }
        }
        // The child list bears the number of its item, which its own items store as their parent.
        // A new item has its number only now, so this must come before the child is saved.
        if (Child)
            Child->ID = ID;
        SendMessage(nullptr, QStringLiteral("Save"), atAfter);
        if (Child)
            Child->Save();
        transaction.Finish();
    } catch (const std::exception &e) {
        // The guard inside the try block is already gone here. If it had opened the transaction,
        // its destructor has rolled back and Fail does nothing; if it was nested, Fail makes the
        // outer transaction roll back.
        KelError().ErrRaise(TypeObject, QStringLiteral("ItemObject"),
                            QStringLiteral("cannot_save_application_data"), QString::fromUtf8(e.what()),
                            kelRaiseError);
        TKelSaveTransaction::Fail();
    }
}

namespace
{

// Deletes the item's rows of the generic tables, then its child list's.
void deleteGeneric(TKelItemObject *aItem)
{
    TKelSaveTransaction transaction(aItem);
    const qint32 id = aItem->ID;
    // With number 0 there are no rows to look for, and the child list is left alone as well.
    if (id != 0) {
        TMavDBModel *db = requireDb(aItem);
        KelCheckGenericTables(db);
        if (KelSettingBit(kSaveProperty, 2))
            logText(QStringLiteral("keluobject.delete_object_id_d"), QStringLiteral("Delete object Id%d"),
                    {id});
        // The long texts go with their attribute rows.
        db->ExecSQL(QStringLiteral("DELETE FROM kelmemo WHERE keldata IN "
                                   "(SELECT ident FROM keldata WHERE parent = %1)")
                        .arg(id));
        // Only after the memos, because the statement above finds them through the keldata rows,
        // which must still be there.
        TMavFields dataWhere;
        dataWhere.AddField(QStringLiteral("parent"), kft_integer, QString::number(id));
        db->Delete(&dataWhere, QStringLiteral("keldata"));
        TMavFields itemWhere;
        itemWhere.AddField(QStringLiteral("ident"), kft_integer, QString::number(id));
        db->Delete(&itemWhere, QStringLiteral("kelitems"));
        KelError().ErrTry();
        // Fetched after the item's own rows are deleted, and skipped if the error state reports a
        // failure in getting it. Its items then delete their rows inside this same transaction.
        TKelListObject *child = aItem->GetChild();
        if (!KelError().ErrExcept() && child)
            child->Delete();
    }
    transaction.Finish();
}

// How many deletes of items kept in tables of their own run on this thread: the folders below
// such an item (never stored) pass the delete on to the lists they hold.
thread_local int ownTableDeletes = 0;

// A count rather than a flag, since such deletes can nest: when an inner one ends the count falls
// from 2 to 1, and the outer one is still seen as running. The destructor lowers it after an
// exception too.
struct OwnTableDelete {
    OwnTableDelete() { ++ownTableDeletes; }
    ~OwnTableDelete() { --ownTableDeletes; }
    OwnTableDelete(const OwnTableDelete &) = delete;
    OwnTableDelete &operator=(const OwnTableDelete &) = delete;
};

} // namespace

void TKelItemObject::Delete()
{
    if (SendMessage(nullptr, QStringLiteral("Delete"), atBefore)) {
        try {
            // An item of a list kept in a table of its own has no rows in the generic tables: the
            // generic rows of its number are another object's.
            if (TKelCdbItem *row = KelOwnTableItem(this)) {
                // Forced, so the delete of the row and what it sets off below are undone together
                // even when bit 0 is off.
                TKelSaveTransaction transaction(this, true);
                // Must live while DeleteRow runs: folders reached from there pass the delete on
                // only when the count is above 0.
                OwnTableDelete cascade;
                row->DeleteRow();
                transaction.Finish();
            } else if (KelNeverStored(this)) {
                // Outside such a delete an item that was never stored has nothing to remove, and
                // its child is not even asked for.
                TKelListObject *child = ownTableDeletes > 0 ? GetChild() : nullptr;
                // A child list that belongs to the generic tables is not touched from here.
                if (child && (KelOwnTableList(child) || KelNeverStored(child)))
                    child->Delete();
            } else {
                deleteGeneric(this);
            }
        } catch (const std::exception &e) {
            // As in Save, the guards of the try block have ended by now, so Fail matters only when
            // an outer transaction is open.
            KelError().ErrRaise(TypeObject, QStringLiteral("ItemObject"),
                                QStringLiteral("cannot_save_application_data"), QString::fromUtf8(e.what()),
                                kelRaiseError);
            TKelSaveTransaction::Fail();
        }
    }
    SendMessage(nullptr, QStringLiteral("Delete"), atAfter);
}

// ---------------------------------------------------------------------------------------------
// List

void TKelListObject::Load()
{
    // Lives until the function returns, so the bit is also off for the message after loading and
    // comes back if a load throws.
    NoSaveOnApply noSave;
    if (SendMessage(nullptr, QStringLiteral("Load"), atBefore)) {
        TMavDBModel *db = requireDb(this);
        KelCheckGenericTables(db);
        TMavSelector select(db);
        for (const char *column : {"ident", "typobj", "itmord", "parent"})
            select.Select->AddField(QString::fromLatin1(column), kft_integer);
        select.From->AddField(QStringLiteral("kelitems"), kft_table);
        select.Where->AddField(QStringLiteral("parent"), kft_integer, QString::number(ID));
        select.Order->AddField(QStringLiteral("itmord"), kft_integer, QStringLiteral("-1"));
        select.Execute();
        // Must outlive the loop below, as the items borrow pointers into its rows while they load.
        const ListAttributes attributes = readListAttributes(db, ID);
        // Stands in for the rows of an item that has none: a non-null pointer with count 0 tells
        // the item's Load not to query by itself.
        const TKelStoredAttribute none;
        Column identColumn(QStringLiteral("ident")), typeColumn(QStringLiteral("typobj")),
            orderColumn(QStringLiteral("itmord"));
        for (TMavFields *row : *select.Rows) {
            const qint32 ident = identColumn.Integer(row);
            // Example: the list of item 30, itself somewhere below item 12, finds a row 12 whose
            // parent is 30. Adopting it would put item 12 beneath itself.
            if (AncestorHasId(ident)) {
                KelProperties().WriteToLog(
                    QStringLiteral("kelitems row %1 is its own ancestor (a cycle of parents); skipped")
                        .arg(ident));
                continue;
            }
            // The list takes ownership; item is only a borrowed pointer from here on.
            TKelItemObject *item = AdoptItem(std::make_unique<TKelItemObject>(this));
            item->TypeObject = quint16(typeColumn.Integer(row));
            item->ID = ident;
            item->Order->SetInteger(orderColumn.Integer(row));
            // The position just read is not a change, and would otherwise make the next save write
            // it back.
            item->Order->SetChanged(false);
            item->CanChanging = false;
            item->BeginEdit();
            item->New();
            const auto stored = attributes.ByItem.constFind(ident);
            // Takes the borrowed pointer back at the end of the round, also when Load throws. Left
            // in place it would dangle once attributes is gone; cleared, a later Load of the item
            // reads from the database again.
            struct Preloaded {
                TKelItemObject *item;
                ~Preloaded()
                {
                    item->m_preloaded = nullptr;
                    item->m_preloadedCount = 0;
                }
            } preloaded{item};
            if (stored == attributes.ByItem.constEnd()) {
                item->m_preloaded = &none;
                item->m_preloadedCount = 0;
            } else {
                item->m_preloaded = attributes.Rows.constData() + stored->first;
                item->m_preloadedCount = stored->second;
            }
            item->Load();
            item->ApplyEdit();
            item->CanChanging = true;
            // The row exists already, so the next save has to update it and not insert another.
            // Both flags are set last, after the steps above that fill the item.
            item->Inserted = false;
            item->SetChanged(false);
        }
    }
    SendMessage(nullptr, QStringLiteral("Load"), atAfter);
}

void TKelListObject::Save()
{
    // Opened here, it spans the whole list: the guards of the items are nested in it, and one
    // item's failure rolls back its siblings as well.
    TKelSaveTransaction transaction(this);
    if (SendMessage(nullptr, QStringLiteral("Save"), atBefore)) {
        // By index, with the size read again each round, so the loop holds no iterator that a
        // change to the vector during Save would invalidate.
        for (size_t i = 0; i < m_items.size(); ++i)
            m_items[i]->Save();
        for (size_t i = 0; i < m_deleted.size(); ++i)
            m_deleted[i]->Delete();
    }
    SendMessage(nullptr, QStringLiteral("Save"), atAfter);
    // Remembered before the flag is cleared, so that after a roll back the list counts as changed
    // again and its next save is not taken for needless.
    TKelSaveTransaction::Remember(this);
    SetChanged(false);
    transaction.Finish();
}

void TKelListObject::Delete()
{
    TKelSaveTransaction transaction(this);
    // Walks backwards and checks the index again, since removing one item may shorten the list by
    // more than that one. With 5 items, if a removal leaves 2, the indexes 3 and 2 are passed
    // over.
    for (int i = Count() - 1; i >= 0; --i)
        if (i < Count())
            m_items[size_t(i)]->Remove();
    // DeletedCount is read only now, so items that the first loop moved to the deleted ones are
    // covered too.
    for (int i = DeletedCount() - 1; i >= 0; --i)
        if (i < DeletedCount())
            m_deleted[size_t(i)]->Delete();
    transaction.Finish();
}
