// The dBase table dataset: opening and closing, navigation, filters, posting, deleting,
// memo text, index files.
#include "dbf.h"

#include <QtDebug>

#include "rtlcodec.h"
#include "rtlpaths.h"
#include "rtlsavefile.h"

// Presents one dBase table, with its memo file and index files, as a dataset with a single current
// record. Open builds the fields from the table's descriptors; First, Next, Last, Prior and Delete
// move through seek, which reads candidates into m_record and lets accept decide whether they are
// shown. m_record and m_recNo describe the same record, and an active index must stand on it too,
// hence the Resync calls. DoPost writes memos first, then the record, then the index entries.
// Close rewrites the table's header if something changed. The two type maps link engine field
// types to framework ones.
TFieldType DbfFieldType(TDbfDataType type)
{
    switch (type) {
    case TDbfDataType::String:
        return ftString;
    case TDbfDataType::SmallInt:
        return ftSmallint;
    case TDbfDataType::Integer:
        return ftInteger;
    case TDbfDataType::LargeInt:
        return ftLargeint;
    case TDbfDataType::Float:
        return ftFloat;
    case TDbfDataType::Boolean:
        return ftBoolean;
    case TDbfDataType::Date:
        return ftDate;
    case TDbfDataType::Memo:
        return ftMemo;
    case TDbfDataType::DateTime:
        return ftDateTime;
    case TDbfDataType::AutoInc:
        return ftAutoInc;
    case TDbfDataType::Blob:
        return ftBlob;
    default:
        return ftUnknown;
    }
}

// Not an exact inverse of DbfFieldType: several framework kinds fold into one engine type, so
// ftFixedChar comes back as ftString and ftCurrency as ftFloat. Having an engine type does not
// make a kind storable: TDbfFile::NewTable throws for DateTime, AutoInc and Blob just as it does
// for Unknown.
TDbfDataType DbfDataTypeOf(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        return TDbfDataType::String;
    case ftSmallint:
        return TDbfDataType::SmallInt;
    case ftInteger:
    // A word reaches 65535, which has five digits, and the SmallInt column NewTable makes is four
    // wide; Integer gives it nine.
    case ftWord:
        return TDbfDataType::Integer;
    case ftLargeint:
        return TDbfDataType::LargeInt;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return TDbfDataType::Float;
    case ftBoolean:
        return TDbfDataType::Boolean;
    case ftDate:
        return TDbfDataType::Date;
    case ftMemo:
    case ftFmtMemo:
        return TDbfDataType::Memo;
    case ftDateTime:
    case ftTimeStamp:
        return TDbfDataType::DateTime;
    case ftAutoInc:
        return TDbfDataType::AutoInc;
    case ftBlob:
    case ftGraphic:
        return TDbfDataType::Blob;
    default:
        return TDbfDataType::Unknown;
    }
}

TDbf::TDbf() = default;

TDbf::~TDbf()
{
    // An exception leaving a destructor would end the program, so a failed header write is only
    // logged here. A caller who has to know about it must call Close itself.
    try {
        Close();
    } catch (const std::exception &e) {
        qWarning() << "Closing" << FileName << "failed:" << e.what();
    }
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

QString TDbf::resolvedTable() const
{
    // Without a match on disk the name is returned as given, so that CreateTable can use it for a
    // new file and Open can report it as missing.
    const QString local = ToLocalPath(FileName);
    const QString found = FindPathNoCase(local);
    return found.isEmpty() ? local : found;
}

void TDbf::Open()
{
    if (Active())
        return;
    const QString path = resolvedTable();
    if (!FileExists(path))
        throw EBinaryDataSetError(QStringLiteral("Open: Table file not found : ") + FileName);
    m_file = std::make_unique<TDbfFile>(path, ReadOnly ? TPagedFile::pfmReadOnly : TPagedFile::pfmReadWrite);
    m_memoName = ChangeFileExt(path, QStringLiteral(".dbt"));
    const QString memo = FindPathNoCase(m_memoName);
    if (!memo.isEmpty()) {
        m_memoName = memo;
        try {
            m_memo = std::make_unique<TDbtFile>(
                memo, ReadOnly ? TPagedFile::pfmReadOnly : TPagedFile::pfmReadWrite, m_file->Version);
        } catch (...) {
            // The table was opened just before; closing it again releases its lock and leaves no
            // dataset that is open without its memos.
            closeFiles();
            throw;
        }
    }
    ClearFields();
    FieldDefs.clear();
    for (const TMyFieldInfo &f : m_file->FieldInfos()) {
        TDbfFieldDef def;
        def.Name = f.Name;
        def.DataType = f.DataType;
        def.Size = f.Size;
        def.Precision = f.Decimals;
        FieldDefs << def;
        const bool sized = f.DataType == TDbfDataType::String || f.DataType == TDbfDataType::Float;
        AddField(f.Name, DbfFieldType(f.DataType), sized ? f.Size : 0);
    }
    // Gives the buffer its full record length. seek, GotoBookmark and Find let ReadRecord write
    // straight into m_record.data(), which must therefore hold RecordSize bytes before the first
    // move.
    m_record = m_file->BlankRecord();
    m_modified = false;
    SetState(dsBrowse);
    First();
}

void TDbf::closeFiles()
{
    // The order matters: m_activeIndex and m_indexes are plain pointers to objects of the index
    // files, and those files were given a pointer to m_file, so the table goes last.
    m_activeIndex = nullptr;
    m_indexes.clear();
    m_indexFiles.clear();
    m_memo.reset();
    m_file.reset();
}

void TDbf::Close()
{
    if (!m_file) {
        TDataSet::Close();
        return;
    }
    // The header can only be written while m_file is open. If that fails, the files are closed all
    // the same, so the lock is not kept, and the caller then gets the error.
    try {
        if (m_modified && !ReadOnly)
            m_file->WriteHeader();
    } catch (...) {
        closeFiles();
        TDataSet::Close();
        throw;
    }
    closeFiles();
    m_modified = false;
    m_recNo = -1;
    m_eof = m_bof = true;
    TDataSet::Close();
}

void TDbf::CreateTable()
{
    if (Active())
        throw EBinaryDataSetError(QStringLiteral("CreateTable: the table %1 is open").arg(FileName));
    if (FieldDefs.isEmpty())
        throw EBinaryDataSetError(QStringLiteral("CreateTable: no field definitions for %1").arg(FileName));
    const QString path = resolvedTable();
    bool memo = false;
    // Checks all definitions and builds the whole table image in memory, so a bad definition
    // throws before a file is touched.
    const QByteArray table = TDbfFile::NewTable(FieldDefs, &memo, LanguageDriver);
    const QString foundMemo = FindPathNoCase(ChangeFileExt(path, QStringLiteral(".dbt")));
    const QString memoPath = foundMemo.isEmpty() ? ChangeFileExt(path, QStringLiteral(".dbt")) : foundMemo;
    // The files replaced are held as a writer holds them: one that another program writes is
    // refused, and nobody writes into them while they are replaced.
    std::vector<std::unique_ptr<TPagedFile>> held;
    for (const QString &file : memo ? QStringList{path, memoPath} : QStringList{path})
        if (FileExists(file))
            held.push_back(std::make_unique<TPagedFile>(file, TPagedFile::pfmReadWrite));
    // Both new files are whole before either replaces the old one: a full disk leaves the old
    // table and its memos as they were.
    SaveFileStream tableOut(path);
    tableOut.Write(table);
    std::unique_ptr<SaveFileStream> memoOut;
    if (memo) {
        memoOut = std::make_unique<SaveFileStream>(memoPath);
        // NewTable writes a dBase III header, and Open passes the version found there to TDbtFile,
        // so the memo file has to be of the same kind.
        memoOut->Write(TDbtFile::NewFile(xBaseIII));
    }
    // Both streams are asked before the first Commit. Otherwise a memo file that could not be
    // written would show up only after the new table had replaced the old one.
    for (SaveFileStream *out : {&tableOut, memoOut.get()})
        if (out && out->Failed())
            out->Commit(); // throws the failure
    tableOut.Commit();
    if (memoOut)
        memoOut->Commit();
}

// ---------------------------------------------------------------------------------------------
// Navigation

bool TDbf::accept()
{
    // The first byte of a record is its deletion flag. All tests here work on m_record, so the
    // caller must have read the candidate and set m_recNo first; the filter handler then sees it
    // as the current record.
    if (!m_showDeleted && m_record.startsWith('*'))
        return false;
    // The record is searched as one text, so a filter can also match across the border of two
    // adjacent fields. Only the record is lowered here, as SetRecordFilter has already lowered the
    // filter.
    if (!m_recordFilter.isEmpty() &&
        !m_file->TextFromFile(m_record.constData(), int(m_record.size())).toLower().contains(m_recordFilter))
        return false;
    if (Filtered && OnFilterRecord) {
        bool ok = true;
        OnFilterRecord(this, ok);
        return ok;
    }
    return true;
}

// Moves to the next record shown in the direction, from the current one or from the end
// (first or last); stays put and returns False when there is none.
bool TDbf::seek(int direction, bool fromEnd)
{
    if (!m_file)
        return false;
    const qint64 count = m_file->RecordCount();
    const qint64 keep = m_recNo;
    // This copy shares its bytes with m_record until m_record.data() below detaches, so the old
    // record survives the reads and can be put back when no candidate is accepted.
    const QByteArray keepRecord = m_record;
    if (m_activeIndex) {
        bool ok = fromEnd ? (direction > 0 ? m_activeIndex->First() : m_activeIndex->Last())
                          : (direction > 0 ? m_activeIndex->Next() : m_activeIndex->Prev());
        for (; ok; ok = direction > 0 ? m_activeIndex->Next() : m_activeIndex->Prev()) {
            const qint64 r = m_activeIndex->GetRealRecNo();
            if (r < 0 || r >= count)
                continue; // an entry for a record the table does not hold
            m_file->ReadRecord(r, m_record.data());
            m_recNo = r;
            if (accept())
                return true;
        }
    } else {
        // With three records a walk from the end starts at 0 going forward and at 2 going back;
        // otherwise it starts beside the current record. A start outside the table skips the loop
        // and ends in the restore below.
        qint64 r = fromEnd ? (direction > 0 ? 0 : count - 1) : m_recNo + direction;
        for (; r >= 0 && r < count; r += direction) {
            m_file->ReadRecord(r, m_record.data());
            m_recNo = r;
            if (accept())
                return true;
        }
    }
    m_recNo = keep;
    m_record = keepRecord;
    return false;
}

void TDbf::First()
{
    m_bof = true;
    m_eof = false; // filter handlers read the candidate record
    m_eof = !seek(1, true);
    // With no record shown, the -1 makes GetFieldValue and RecordText answer empty values and
    // DoPost refuse an edit.
    if (m_eof)
        m_recNo = -1;
}

void TDbf::Next()
{
    if (m_eof || !m_file)
        return;
    m_bof = false;
    // A negative m_recNo means that no record is current, so the walk begins at the first one.
    // When nothing follows, the last record stays current and only m_eof changes.
    if (!seek(1, m_recNo < 0))
        m_eof = true;
}

void TDbf::Last()
{
    m_eof = m_bof = false;
    // A failure from this end means that no record is shown at all, so both ends are reported
    // together.
    m_bof = !seek(-1, true);
    m_eof = m_bof;
}

void TDbf::Prior()
{
    if (m_bof || !m_file)
        return;
    m_eof = false;
    if (!seek(-1, false))
        m_bof = true;
}

void TDbf::refresh()
{
    // Outside browsing nothing moves, so a new filter or index does not pull the record away from
    // an edit in progress.
    if (Active() && State() == dsBrowse)
        First();
}

int TDbf::RecordCount() const
{
    return m_file ? int(std::min<qint64>(m_file->RecordCount(), INT_MAX)) : 0;
}

qint64 TDbf::RecNo() const
{
    if (m_activeIndex)
        return m_activeIndex->GetRecNo();
    return m_recNo + 1;
}

void TDbf::GotoBookmark(qint64 bookmark)
{
    if (!m_file || bookmark < 0 || bookmark >= m_file->RecordCount())
        throw EBinaryDataSetError(QStringLiteral("Bookmark %1 not found").arg(bookmark));
    // accept is not asked, so a bookmark also reaches deleted records and those a filter hides.
    m_file->ReadRecord(bookmark, m_record.data());
    m_recNo = bookmark;
    m_eof = m_bof = false;
    if (m_activeIndex)
        m_activeIndex->Resync(m_record.constData(), bookmark);
}

void TDbf::SetShowDeleted(bool value)
{
    if (value == m_showDeleted)
        return;
    m_showDeleted = value;
    refresh();
}

void TDbf::SetRecordFilter(const QString &filter)
{
    m_recordFilter = filter.toLower();
    refresh();
}

// ---------------------------------------------------------------------------------------------
// Values and changes

QByteArray TDbf::RecordText(int fieldNo) const
{
    if (!m_file || m_recNo < 0)
        return {};
    return m_file->GetFieldText(fieldNo, m_record.constData());
}

TDbtFile *TDbf::memoFile(bool create)
{
    // A table without a memo file gets one when the first non-empty memo is posted, not at Open.
    if (!m_memo && create) {
        // made whole before it is opened: a full disk leaves no memo file without its first block
        if (!FileExists(m_memoName))
            SaveFileBytes(m_memoName, TDbtFile::NewFile(m_file->Version));
        m_memo = std::make_unique<TDbtFile>(m_memoName, TPagedFile::pfmReadWrite, m_file->Version);
    }
    return m_memo.get();
}

QVariant TDbf::GetFieldValue(int index) const
{
    if (!m_file || m_recNo < 0)
        return {};
    const QVariant v = m_file->GetFieldData(index, m_record.constData());
    if (m_file->FieldInfos().at(index).DataType != TDbfDataType::Memo)
        return v;
    // For a memo field the record holds only a block number. A blank field gives 0, and the result
    // is then a null value.
    const qint64 block = v.toLongLong();
    if (block <= 0 || !m_memo)
        return {};
    return m_file->MemoFromFile(m_memo->ReadMemo(block));
}

void TDbf::DoPost(bool insert, const QList<QVariant> &values, const QList<QVariant> &oldValues)
{
    if (ReadOnly || !m_file)
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (!insert && m_recNo < 0)
        throw EBinaryDataSetError(QStringLiteral("GetRecord: Invalid record"));
    const QByteArray before = m_record;
    // Changes go into a copy, so a value that SetFieldData refuses leaves the current record as it
    // was.
    QByteArray rec = insert ? m_file->BlankRecord() : m_record;
    QList<int> memos;
    for (int i = 0; i < m_file->FieldCount() && i < values.size(); ++i) {
        if (!insert && i < oldValues.size() && values[i] == oldValues[i])
            continue; // untouched fields keep their bytes
        if (insert && values[i].isNull())
            continue;
        if (m_file->FieldInfos()[i].DataType == TDbfDataType::Memo) {
            memos << i;
            continue;
        }
        m_file->SetFieldData(i, rec.data(), values[i]);
    }
    // memos last, so that a refused value leaves no memo behind
    for (int i : memos) {
        const QVariant &value = values[i];
        // A byte array is stored as it comes, while text is first encoded in the code page of the
        // table's memos.
        const QByteArray data = value.typeId() == QMetaType::QByteArray
                                    ? value.toByteArray()
                                    : m_file->MemoToFile(value.toString());
        qint64 block = insert ? 0 : m_file->GetFieldData(i, rec.constData()).toLongLong();
        // WriteMemo compares this length with the new one to decide whether the old blocks can be
        // used again.
        const qint64 oldLength = block > 0 && m_memo ? m_memo->ReadMemo(block).size() : 0;
        // Block 0 makes SetFieldData blank the reference. Otherwise WriteMemo changes block when
        // it has to append, so the field is set only afterwards.
        if (data.isEmpty())
            block = 0;
        else
            memoFile(true)->WriteMemo(block, oldLength, data);
        m_file->SetFieldData(i, rec.data(), qlonglong(block));
    }

    qint64 recNo = m_recNo;
    if (insert) {
        // Records count from 0, so the present count is the number of the new record; it has to be
        // read before AppendRecord raises it.
        recNo = m_file->RecordCount();
        m_file->AppendRecord(rec.constData());
    } else {
        m_file->WriteRecord(recNo, rec.constData());
    }
    m_modified = true;
    // All opened indexes are updated, not just the active one. The old key must come from the
    // bytes before the change. DeleteKey is given the record number counted from 1, Insert the one
    // counted from 0.
    for (TIndex *index : m_indexes) {
        if (!insert)
            index->DeleteKey(index->KeyFromRecord(before.constData()), recNo + 1);
        index->Insert(rec.constData(), recNo);
    }
    m_record = rec;
    m_recNo = recNo;
    m_eof = m_bof = false;
    if (m_activeIndex)
        m_activeIndex->Resync(m_record.constData(), m_recNo);
}

void TDbf::Delete()
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    if (!CanModify())
        throw EDatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    if (m_recNo < 0 || m_eof)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    // Deleting only sets the flag byte: the record keeps its place and number, and no index entry
    // is removed. From then on accept hides it unless deleted records are shown.
    m_record[0] = '*';
    m_file->WriteRecord(m_recNo, m_record.constData());
    m_modified = true;
    if (m_showDeleted)
        return;
    // seek steps from the index's own position, not from m_recNo, so the index has to stand on
    // this record first.
    if (m_activeIndex)
        m_activeIndex->Resync(m_record.constData(), m_recNo);
    if (seek(1, false))
        return;
    // With nothing shown after the record, the one before it becomes current: deleting record 2 of
    // 0, 1 and 2 leads to record 1.
    if (seek(-1, false)) {
        m_eof = false;
        return;
    }
    m_eof = m_bof = true;
    m_recNo = -1;
}

// ---------------------------------------------------------------------------------------------
// Indexes

int TDbf::OpenIndex(const QString &fileName)
{
    if (!m_file)
        throw EBinaryDataSetError(QStringLiteral("OpenIndex: the table %1 is not open").arg(FileName));
    const QString local = ToLocalPath(fileName);
    const QString found = FindPathNoCase(local);
    const QString path = found.isEmpty() ? local : found;
    // An index listed twice would also be updated twice by DoPost, so a file already open just
    // gives back its position.
    for (int i = 0; i < int(m_indexFiles.size()); ++i)
        if (m_indexFiles[i]->FileName().compare(path, Qt::CaseInsensitive) == 0)
            return i;
    auto file = std::make_unique<TIndexFile>(
        path, ReadOnly ? TPagedFile::pfmReadOnly : TPagedFile::pfmReadWrite, m_file.get());
    if (file->Index())
        m_indexes.push_back(file->Index());
    m_indexFiles.push_back(std::move(file));
    return int(m_indexFiles.size()) - 1;
}

void TDbf::UseIndex(int n)
{
    if (n < 0 || n >= int(m_indexes.size()))
        return;
    m_activeIndex = m_indexes[n];
    refresh();
}

void TDbf::Find(const QString &key)
{
    if (!m_activeIndex || !m_file)
        return;
    m_eof = false;
    // The nearest key is only a starting point. Entries for records the table lacks and records
    // that accept refuses are passed over, so the result can have a larger key than the first
    // entry found.
    bool ok = m_activeIndex->FindNearest(m_activeIndex->KeyFromText(key));
    const qint64 count = m_file->RecordCount();
    for (; ok; ok = m_activeIndex->Next()) {
        const qint64 r = m_activeIndex->GetRealRecNo();
        if (r < 0 || r >= count)
            continue;
        m_file->ReadRecord(r, m_record.data());
        m_recNo = r;
        if (accept()) {
            m_eof = m_bof = false;
            return;
        }
    }
    m_eof = true;
}
