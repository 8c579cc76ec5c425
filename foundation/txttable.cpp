// Text-table files: definition, rows, long texts and binary values of one table.
#include "txttable.h"

#include <QFile>
#include <QStringDecoder>
#include <QtDebug>

#include "rtl.h"
#include "rtlsavefile.h"
#include "txtformat.h"
#include "udbtools.h"

namespace
{

// Sections of the .def file. SaveDef rewrites all four; LoadDef reads back the columns, properties
// and indexes but not the table info.
const QString SecInfo = QStringLiteral("TABLE INFO");
const QString SecTable = QStringLiteral("DEFINE TABLE");
const QString SecProps = QStringLiteral("TABLE PROPERTIES");
const QString SecIndex = QStringLiteral("DEFINE INDEX");

// The type of a definition's type name: one of the first twelve names, without case.
TMavFieldType typeOfName(const QString &name)
{
    // FieldTypeStr and FieldTypeStrT are read in step: the position of the name gives the type. A
    // name that is not found gives kft_none, and cellOf leaves such a column's cells empty.
    for (int i = 0; i < 12; ++i) {
        if (FieldTypeStr[i].compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return FieldTypeStrT[i];
    }
    return kft_none;
}

// Whether a line appended to the file starts a line of its own as it stands: the file is empty,
// holds only its byte-order mark, or its last byte ends a line.
bool endsInLineBreak(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened counts as ending a line; no break is added, and the append that
    // follows reports its own error.
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return true;
    // A lone byte-order mark does not end in a line break, but a break after it would put an empty
    // first line into the file.
    if (file.size() == 3 && file.peek(3) == "\xEF\xBB\xBF")
        return true;
    char last = 0;
    return file.seek(file.size() - 1) && file.getChar(&last) && (last == '\n' || last == '\r');
}

// Must stay in the same order as TxtIndexOptionWords, because both conversions go from word to
// value by position.
const TIndexOption OptionOrder[] = {ixPrimary,         ixUnique,     ixDescending,
                                    ixCaseInsensitive, ixExpression, ixNonMaintained};

} // namespace

TTxtTable::TTxtTable(TTxtTableList *aList) : Fields(std::make_unique<TMavTableFields>()), List(aList) {}

// Writes rows not yet saved. An exception leaving a destructor would end the program, so a failed
// save is only logged and those rows are lost; callers that need to know must call SaveData
// themselves.
TTxtTable::~TTxtTable()
{
    try {
        SaveData();
    } catch (const Exception &e) {
        qWarning("Text table %s: rows not saved: %s", qUtf8Printable(Name), e.what());
    }
}

// Without a list or a model the result is empty, and the table's files are then looked for
// relative to the current directory.
QString TTxtTable::Directory() const
{
    QString dir = List && List->Model ? ToLocalPath(List->Model->GetAlias()) : QString();
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

// An existing file is found whatever the case of its name; if there is none, the exact name is
// returned, so the path can also be used to create the file.
QString TTxtTable::FilePath(const QString &aExt) const
{
    const QString exact = Directory() + Name + aExt;
    const QString found = FindPathNoCase(exact);
    return found.isEmpty() ? exact : found;
}

bool TTxtTable::Exists() const
{
    return QFile::exists(FilePath(QStringLiteral(".def")));
}

// The types left out have cells in a form of their own. Reading "3.5" or "2024-03-12 10:15:00.250"
// as escaped text would turn the dots into blanks.
bool TTxtTable::IsEscapedType(TMavFieldType aType)
{
    return aType == kft_string || aType == kft_integer || aType == kft_autoinc || aType == kft_boolean ||
           aType == kft_smallint;
}

// A prefix up to the last dot is dropped, so "db.people" becomes "people". Name has to be set
// before any FilePath call. The open .big handle belongs to the former name and is let go;
// LoadData then replaces the rows, while the columns need a separate LoadDef.
void TTxtTable::SetName(const QString &aName)
{
    const int dot = aName.lastIndexOf(u'.');
    Name = dot >= 0 ? aName.mid(dot + 1) : aName;
    m_bigHandle.reset();
    BigIni = std::make_unique<TIniFile>(FilePath(QStringLiteral(".big")));
    m_bigStale = false;
    LoadData();
}

void TTxtTable::LoadData()
{
    const QString path = FilePath(QStringLiteral(".txt"));
    if (QFile::exists(path)) {
        LoadFromFile(path);
        rememberFile();
    } else {
        Clear();
        // -1 means that no file matches the rows, so the next save writes the whole file.
        m_fileLines = -1;
    }
    Saved = true;
}

// Only the rows return to the state of the file. Long texts and binary files that Insert has
// already written stay on disk, and BlobID keeps its advanced value.
void TTxtTable::RollbackData()
{
    if (!Saved)
        LoadData();
}

void TTxtTable::SaveData()
{
    if (Saved)
        return;
    m_bigHandle.reset();
    const QString path = FilePath(QStringLiteral(".txt"));
    // Appending is allowed only if the rows known to be in the file are still the first rows in
    // memory. With 10 remembered and 12 present, rows 11 and 12 are appended if the hash of the
    // first 10 is unchanged; a changed or removed row leads to a full rewrite.
    const bool canAppend = m_fileLines >= 0 && m_fileLines <= Count() && QFile::exists(path) &&
                           hashOfRows(m_fileLines) == m_fileHash;
    if (canAppend) {
        // Rows are only ever added: append them instead of writing the whole file again. The
        // first starts on a line of its own even where the file's last row has no line break.
        QString text;
        if (!endsInLineBreak(path))
            text += QStringLiteral("\r\n");
        for (int i = m_fileLines; i < Count(); ++i)
            text += (*this)[i] + QStringLiteral("\r\n");
        const QByteArray bytes = EncodeText(text, Encoding());
        QString error;
        if (!AppendFileBytes(path, bytes, 0666, &error))
            throw EInOutError(error);
    } else {
        SaveToFile(path);
    }
    // Remembered before saveBlobId, which can throw: a repeated save then finds no new rows and
    // does not append the same ones twice. Saved is set last, so a failure at any step leaves the
    // table marked as unsaved.
    rememberFile();
    saveBlobId();
    Saved = true;
}

// Each row is mixed into the hash of those before it, so a change in their order counts as well as
// a change in their text.
size_t TTxtTable::hashOfRows(int count) const
{
    size_t h = 0;
    for (int i = 0; i < count; ++i)
        h = qHashMulti(h, (*this)[i]);
    return h;
}

// Call it only when the rows in memory equal those in the file, that is right after loading or
// writing; SaveData relies on it to decide whether it may append.
void TTxtTable::rememberFile()
{
    m_fileLines = Count();
    m_fileHash = hashOfRows(m_fileLines);
}

// Writes only the counter, leaving the rest of the definition alone. The error has to be asked
// for, as it is kept in LastError.
void TTxtTable::saveBlobId()
{
    TIniFile def(FilePath(QStringLiteral(".def")));
    def.WriteInteger(SecProps, QStringLiteral("BLOB_ID"), BlobID);
    if (!def.LastError().isEmpty())
        throw EInOutError(def.LastError());
}

void TTxtTable::LoadDef()
{
    TIniFile def(FilePath(QStringLiteral(".def")));
    def.Reload();
    Fields->Clear();
    // Columns are taken in the order of the section's keys, and that order decides which cell of a
    // row belongs to which column; the key names themselves are not used.
    for (const QString &key : def.ReadSection(SecTable)) {
        const TTxtColumnDef column = TxtReadColumn(def.ReadString(SecTable, key, QString()));
        TMavTableField *field =
            Fields->AddField(column.Name, typeOfName(column.TypeName), column.Length, column.Scale);
        field->SetNull(column.NotNull);
    }
    BlobID = def.ReadInteger(SecProps, QStringLiteral("BLOB_ID"), 0);
    TMavIndexRows *indexes = GetIndexDefs();
    indexes->Clear();
    for (const QString &key : def.ReadSection(SecIndex)) {
        const bool primary = key.compare(QStringLiteral("PRIMARY"), Qt::CaseInsensitive) == 0;
        // Keys other than PRIMARY and those starting with INDEX are skipped.
        if (!primary && !key.startsWith(QStringLiteral("INDEX"), Qt::CaseInsensitive))
            continue;
        const TTxtIndexDef index = TxtReadIndex(def.ReadString(SecIndex, key, QString()), primary);
        TIndexOptions options = StrToPrimOrd(index.Options.join(u','));
        // The key alone makes the index primary, even if its options text does not say so.
        if (primary)
            options.Include(ixPrimary);
        TMavIndexFields *fields = indexes->AddIndex(index.Name, Name, options);
        for (const QString &column : index.Columns)
            fields->Add(column);
    }
}

void TTxtTable::SaveDef()
{
    TIniFile def(FilePath(QStringLiteral(".def")));
    def.BeginUpdate();
    // Erased first so that nothing is left of a longer definition: going from five columns to
    // three would otherwise keep COLUMN4 and COLUMN5.
    for (const QString &section : {SecInfo, SecTable, SecProps, SecIndex})
        def.EraseSection(section);
    def.WriteString(SecInfo, QStringLiteral("CREATE"), DateToStr(Date()));
    for (int i = 0; i < Fields->Count(); ++i) {
        auto *column = static_cast<TMavTableField *>(Fields->GetField(i));
        TTxtColumnDef c;
        c.Name = column->Name();
        c.TypeName = FieldTypeStr[column->FieldType()];
        c.Length = column->Length;
        c.Scale = column->Scale;
        c.NotNull = column->NotNull;
        def.WriteString(SecTable, QStringLiteral("COLUMN%1").arg(i + 1), TxtWriteColumn(c));
    }
    def.WriteInteger(SecProps, QStringLiteral("BLOB_ID"), BlobID);
    TMavIndexRows *indexes = GetIndexDefs();
    TMavIndexFields *primary = indexes->FindPrimaryIndex();
    // Counts only the other indexes, so their keys run INDEX1, INDEX2 without a gap wherever the
    // primary one stands.
    int number = 0;
    for (int i = 0; i < indexes->Count(); ++i) {
        TMavIndexFields *index = indexes->GetIndex(i);
        TTxtIndexDef d;
        d.Name = index->IndexName;
        // SkipEmptyParts matters for an index without options: the list is then empty instead of
        // holding one empty word.
        d.Options = OrdPrimToStr(index->Options).split(QStringLiteral(", "), Qt::SkipEmptyParts);
        for (int k = 0; k < index->Count(); ++k)
            d.Columns << index->GetField(k)->GetValue();
        if (index == primary)
            def.WriteString(SecIndex, QStringLiteral("PRIMARY"), TxtWriteIndex(d, true));
        else
            def.WriteString(SecIndex, QStringLiteral("INDEX%1").arg(++number), TxtWriteIndex(d, false));
    }
    def.EndUpdate();
    if (!def.LastError().isEmpty())
        throw EInOutError(def.LastError());
}

// Takes the next number in memory only; cellOf calls saveBlobId straight after it to store the
// counter.
int TTxtTable::GetBlobID()
{
    return ++BlobID;
}

// Zero does not reset the counter but moves it on by one.
void TTxtTable::SetBlobID(int Value)
{
    BlobID = Value == 0 ? BlobID + 1 : Value;
}

// Passes on the result of TxtPiece, and unescapes only when the line is cut at "|" and aIndex,
// counted from 1, is a column of an escaped type. With another separator or an index beyond the
// columns, the text is returned as it stands.
int TTxtTable::GetValue(const QString &aLine, int aIndex, QString &aValue, QChar aSeparator)
{
    const int result = TxtPiece(aLine, aIndex, aValue, aSeparator);
    if (aSeparator == u'|' && aIndex >= 1 && aIndex <= Fields->Count() &&
        IsEscapedType(Fields->GetField(aIndex - 1)->FieldType()))
        aValue = TxtUnescape(aValue);
    return result;
}

QString TTxtTable::OrdPrimToStr(TIndexOptions Options)
{
    QStringList words;
    for (int i = 0; i < 6; ++i) {
        if (Options.Contains(OptionOrder[i]))
            words << TxtIndexOptionWords()[i];
    }
    return words.join(QStringLiteral(", "));
}

TIndexOptions TTxtTable::StrToPrimOrd(const QString &Text)
{
    TIndexOptions options;
    // indexOf cannot fail here, since TxtReadOptions lets through only words from that same list.
    for (const QString &word : TxtReadOptions(Text))
        options.Include(OptionOrder[TxtIndexOptionWords().indexOf(word)]);
    return options;
}

void TTxtTable::ToBig(const QStringList &aLines)
{
    const QString path = FilePath(QStringLiteral(".big"));
    QByteArray lineBreak;
    // The file is examined only while no handle is open; later appends reuse the encoding found
    // then and, as each text ends in a line break, need no extra one.
    if (!m_bigHandle) {
        // Appended text keeps the encoding the file has, and starts on a line of its own.
        QByteArray existing;
        QFile in(path);
        if (in.open(QIODevice::ReadOnly))
            existing = in.readAll();
        // The whole file is decoded as a test: one invalid sequence makes it Windows-1250. A
        // missing, empty or pure ASCII file counts as UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8);
        (void)utf8.decode(existing);
        m_bigEncoding = utf8.hasError() ? TTextEncoding::Windows1250 : TTextEncoding::Utf8;
        if (!existing.isEmpty() && !existing.endsWith('\n') && !existing.endsWith('\r'))
            lineBreak = "\r\n";
    }
    // The whole text in one append: a failed one leaves the file as it was.
    QString text;
    for (const QString &line : aLines)
        text += line + QStringLiteral("\r\n");
    // A new handle is kept only after its first append has succeeded; after a failure the next
    // call examines the file afresh.
    std::unique_ptr<AppendingFile> opened = m_bigHandle ? nullptr : std::make_unique<AppendingFile>();
    AppendingFile &file = m_bigHandle ? *m_bigHandle : *opened;
    QString error;
    if (!file.Append(path, lineBreak + EncodeText(text, m_bigEncoding), 0666, &error))
        throw EInOutError(error);
    if (opened)
        m_bigHandle = std::move(opened);
    m_bigStale = true;
}

QString TTxtTable::ReadMemo(const QString &aSection)
{
    if (!BigIni)
        BigIni = std::make_unique<TIniFile>(FilePath(QStringLiteral(".big")));
    // ToBig only marks the parsed file as outdated, so many inserts in a row cost one reload, at
    // the next read.
    if (m_bigStale) {
        BigIni->Reload();
        m_bigStale = false;
    }
    QStringList values;
    for (const QString &key : BigIni->ReadSection(aSection))
        values << BigIni->ReadString(aSection, key, QString());
    return TxtDecodeMemo(values);
}

TMavIndexRows *TTxtTable::GetIndexDefs()
{
    if (!m_indexDefs)
        m_indexDefs = std::make_unique<TMavIndexRows>();
    return m_indexDefs.get();
}

// Gives the text of one cell without its separator. For long texts and streams it also writes the
// value to disk at once and returns only a reference, so those files change before the row itself
// is saved.
QString TTxtTable::cellOf(TMavTableField *aColumn, TMavField *aField)
{
    if (!aField)
        return {};
    const QString value = aField->GetValue();
    const TMavFieldType type = aColumn->FieldType();
    if (IsEscapedType(type))
        return TxtEscape(value);
    switch (type) {
    case kft_date:
    case kft_datetime:
    case kft_float: {
        if (value.isEmpty())
            return {};
        double number = 0;
        const bool isFloat = type == kft_float;
        // The fixed form is tried first, so such a text reads the same whatever the format
        // settings; only other texts go through the field's own conversion. Either way the cell is
        // written anew, so a date column drops the time.
        if (isFloat ? TxtReadFloatCell(value, number) : TxtReadDateCell(value, number))
            return isFloat ? TxtFloatCell(number) : TxtDateCell(number, type == kft_datetime);
        try {
            number = isFloat ? aField->GetFloat() : aField->GetDate();
        } catch (const Exception &e) {
            Abort(QStringLiteral("Column %1 of table %2: %3").arg(aColumn->Name(), Name, e.Message()));
        }
        return isFloat ? TxtFloatCell(number) : TxtDateCell(number, type == kft_datetime);
    }
    case kft_memo: {
        if (value.isEmpty())
            return {};
        const QString section = QStringLiteral("MEMO_ID-%1").arg(GetBlobID());
        // The counter is stored before the text, so a failure in between wastes a number but does
        // not let it be given to two values. Streams draw on the same counter: after MEMO_ID-7 the
        // next stream gets 8.
        saveBlobId();
        QStringList lines{QLatin1Char('[') + section + QLatin1Char(']')};
        const QStringList chunks = TxtEncodeMemo(value);
        // ReadMemo joins the chunks in key order, so they have to be written in sequence: LINE0,
        // LINE1 and so on.
        for (int k = 0; k < chunks.size(); ++k)
            lines << QStringLiteral("LINE%1=%2").arg(k).arg(chunks[k]);
        ToBig(lines);
        return section;
    }
    case kft_stream: {
        auto *stream = dynamic_cast<TMavStreamField *>(aField);
        if (!stream || !stream->Stream() || stream->Stream()->Size() == 0)
            return {};
        const QString name = QStringLiteral("BLOB_%1_ID-%2").arg(Name).arg(GetBlobID());
        saveBlobId();
        const QString path = Directory() + name + QStringLiteral(".fis");
        SaveFileBytes(path, stream->Stream()->Data());
        // The cell holds the name without ".fis"; a reader has to add the extension and the
        // table's directory.
        return name;
    }
    default:
        return {};
    }
}

void TTxtTable::Insert(TMavFields *aFields)
{
    if (Fields->Count() == 0)
        Abort(QStringLiteral("Table %1 has no columns (missing or empty %2)")
                  .arg(Name, FilePath(QStringLiteral(".def"))));
    QString line;
    for (int i = 0; i < Fields->Count(); ++i) {
        auto *column = static_cast<TMavTableField *>(Fields->GetField(i));
        // A column with no matching field still gets an empty cell, so each row has as many cells
        // as the table has columns and positions do not shift.
        line += cellOf(column, aFields ? aFields->FieldByName(column->Name()) : nullptr) + u'|';
    }
    Add(line);
    // The row is only in memory until SaveData, which does nothing unless this flag is cleared.
    Saved = false;
}

// ---------------------------------------------------------------------------------------------

TTxtTableList::TTxtTableList(TMavDBModel *aModel) : Model(aModel) {}

// Tables are destroyed from the last to the first, and each may still save its rows, for which it
// asks Model for the directory. The model must therefore outlive the list.
TTxtTableList::~TTxtTableList()
{
    while (!m_items.empty())
        m_items.pop_back();
}

// Drops the prefix just as SetName does, so "db.people" finds "people". The comparison respects
// case.
TTxtTable *TTxtTableList::FindTable(const QString &aName) const
{
    const int dot = aName.lastIndexOf(u'.');
    const QString name = dot >= 0 ? aName.mid(dot + 1) : aName;
    for (const auto &table : m_items) {
        if (table->Name == name)
            return table.get();
    }
    return nullptr;
}

TTxtTable *TTxtTableList::GetTable(const QString &aName)
{
    CheckTableName(aName);
    if (TTxtTable *table = FindTable(aName))
        return table;
    auto table = std::make_unique<TTxtTable>(this);
    table->SetName(aName);
    // A name ending in a dot, such as "db.", leaves nothing after the prefix is dropped.
    if (table->Name.isEmpty())
        Abort(QStringLiteral("Invalid table name \"%1\"").arg(aName));
    table->LoadDef();
    // Added only once its definition has loaded, so an exception before this leaves the list
    // unchanged. The list owns the table; the returned pointer stays valid as the list grows,
    // until the table is removed.
    m_items.push_back(std::move(table));
    return m_items.back().get();
}

void TTxtTableList::Remove(TTxtTable *aTable)
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->get() == aTable) {
            // Erasing destroys the table, whose destructor saves rows still pending. The iterator
            // is invalid afterwards, hence the immediate return.
            m_items.erase(it);
            return;
        }
    }
}

// An exception from one table ends the loop, so tables with a lower index are then not saved; they
// keep their unsaved mark and a later call takes them up.
void TTxtTableList::SaveData()
{
    for (int i = Count() - 1; i >= 0; --i)
        Items(i)->SaveData();
}

void TTxtTableList::RollbackData()
{
    for (int i = Count() - 1; i >= 0; --i)
        Items(i)->RollbackData();
}
