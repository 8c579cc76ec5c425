// Native XML model "NATIVE-XML".
#include "udbxml.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "rtl.h"
#include "uscreen.h"

namespace
{

// Runs record operations on a directory where each table is one XML file. Select, Delete and
// Update go through openFiltered, which opens a table object of its own and installs the filter
// from whereFilter, so stepping through it shows matching rows only. Select hands that object to
// DataSet for fetching, while Delete and Update walk it themselves and write the file by closing
// it. Insert works on the shared TmpTable from GetTmpTable and discards it on failure. Errors of
// the table layer leave these methods as Abort with their message.
const QString NotSupported = QStringLiteral("Not Suported SQL commands");

// Tied to a scope, so the busy cursor goes away on an early Abort too.
struct BusyCursor {
    BusyCursor() { TbCursor.Show(); }
    ~BusyCursor() { TbCursor.Hide(); }
};

// Kinds that carry no column value. Where terms, updates and inserts all skip them, so such fields
// may stand in a record without a matching column.
bool isStructural(TMavFieldType type)
{
    return type == kft_none || type == kft_table || type == kft_field || type == kft_index;
}

// For these kinds an empty stored string counts as equal to an empty where value; for the others
// only null does.
bool isTextKind(TFieldType type)
{
    return type == ftString || type == ftWideString || type == ftFixedChar || type == ftMemo ||
           type == ftFmtMemo;
}

// Whether a column's value equals the where field's text, compared as the column's kind.
bool matches(const TField *column, TMavField *where)
{
    const QString text = where->GetValue();
    // An empty where text asks for a missing value. Once past this test the text is not empty, so
    // a null column can no longer match.
    if (text.isEmpty())
        return column->IsNull() || (isTextKind(column->DataType()) && column->AsString().isEmpty());
    if (column->IsNull())
        return false;
    switch (column->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint: {
        qint64 n = 0;
        // Text that is not a whole number, such as "12a", matches no row and raises nothing.
        return TryStrToInt64(text.trimmed(), n) && column->AsLargeInt() == n;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd: {
        double x = 0;
        bool ok = TryStrToFloat(text, x);
        // Second try in the C locale, so "12.5" is understood even where TryStrToFloat refuses it.
        if (!ok)
            x = text.trimmed().toDouble(&ok);
        // The tolerance is relative above 1 and absolute below: for x = 2000000 it is 0.002, for x
        // = 0.5 it is 1e-9. An exact comparison would miss values that were rounded on their way
        // through text.
        return ok && qAbs(column->AsFloat() - x) <= 1e-9 * qMax(1.0, qAbs(x));
    }
    case ftBoolean: {
        const QString s = text.trimmed().toUpper();
        if (s == u"1" || s == u"TRUE")
            return column->AsBoolean();
        if (s == u"0" || s == u"FALSE")
            return !column->AsBoolean();
        // Any other text matches neither true nor false rows.
        return false;
    }
    case ftDate:
    case ftDateTime:
    case ftTimeStamp:
    case ftTime: {
        TDateTime d = 0;
        if (!TryStrToDateTime(text, d)) {
            // ISO text is the fallback when TryStrToDateTime cannot read the value; if both fail,
            // the row does not match.
            const QDateTime iso = QDateTime::fromString(text.trimmed(), Qt::ISODate);
            if (!iso.isValid())
                return false;
            d = QDateTimeToDateTime(iso);
        }
        // TDateTime counts days, so 1e-6 is about 0.09 seconds: rounding is forgiven, but two
        // neighbouring seconds stay different.
        return qAbs(column->AsDateTime() - d) < 1e-6;
    }
    default:
        // Text columns arrive here as well: the comparison is exact, including case and blanks.
        return column->AsString() == text;
    }
}

// The record filter of a where record: every field equal to the column of its name. Only plain
// equality joined by AND is understood; anything else is refused rather than guessed.
std::function<void(TDataSet *, bool &)> whereFilter(TXmlTable &table, TMavFields *aWhere,
                                                    const QString &aTable)
{
    // Each term pairs a where field with its column index, so names are looked up once and not for
    // each row. The field pointers are borrowed: aWhere must live as long as the filter is in use,
    // which for a select means until fetching ends.
    std::vector<std::pair<TMavField *, int>> terms;
    if (aWhere) {
        // Index of the last field with a value. Its operator joins nothing and is ignored: with
        // value fields 0, 1 and 2, only the operators of 0 and 1 must be empty or AND. If there is
        // no such field, last stays -1 and no term is added.
        int last = -1;
        for (int i = 0; i < aWhere->Count(); ++i)
            if (!isStructural(aWhere->GetField(i)->FieldType()))
                last = i;
        for (int i = 0; i <= last; ++i) {
            TMavField *f = aWhere->GetField(i);
            if (isStructural(f->FieldType()))
                continue;
            const QString symbol = f->Symbol().trimmed().toUpper();
            const QString op = f->Operator().trimmed().toUpper();
            // IS is accepted only with an empty value, where it means "is null" and matches
            // handles it; IS with a value is refused.
            const bool equality =
                symbol.isEmpty() || symbol == u"=" || (symbol == u"IS" && f->GetValue().isEmpty());
            if (!equality || (i < last && !op.isEmpty() && op != u"AND") || !f->BPar().isEmpty() ||
                !f->APar().isEmpty())
                Abort(
                    QStringLiteral(
                        "The XML model matches where fields by equality joined with AND only (%1 %2 ... %3)")
                        .arg(f->Name(), f->Symbol(), f->Operator()));
            const TField *column = table.FindField(f->Name());
            if (!column)
                Abort(QStringLiteral("Field '%1' not found in table %2").arg(f->Name(), aTable));
            terms.emplace_back(f, column->Index());
        }
    }
    // Captured by value, because the filter outlives this call in OnFilterRecord. Without terms it
    // accepts each row, so a Delete or Update with a null or empty where record reaches the whole
    // table.
    return [terms](TDataSet *ds, bool &accept) {
        accept = true;
        for (const auto &term : terms) {
            if (!matches(ds->Fields(term.second), term.first)) {
                accept = false;
                return;
            }
        }
    };
}

// The record kind of a column for GetTableFields; false for a kind the model does not know.
bool fieldKindOf(TFieldType type, TMavFieldType &kind)
{
    switch (type) {
    // A column without a type is known but has no kind: GetTableFields lists it,
    // GetTableProperties leaves it out.
    case ftUnknown:
        kind = kft_none;
        return true;
    case ftString:
        kind = kft_string;
        return true;
    case ftSmallint:
        kind = kft_smallint;
        return true;
    case ftInteger:
    case ftWord:
    case ftLargeint:
        kind = kft_integer;
        return true;
    case ftBoolean:
        kind = kft_boolean;
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        kind = kft_float;
        return true;
    case ftDate:
        kind = kft_date;
        return true;
    case ftDateTime:
        kind = kft_datetime;
        return true;
    case ftAutoInc:
        kind = kft_autoinc;
        return true;
    case ftBlob:
        kind = kft_stream;
        return true;
    case ftMemo:
    case ftFmtMemo:
        kind = kft_memo;
        return true;
    default:
        // kind is left unset here, so callers must test the result before using it. GetTableFields
        // aborts on false, GetTableProperties skips the column.
        return false;
    }
}

// Writes a changed record field into the dataset's edit buffer by the field's type.
void writeField(TField *column, TMavField *f)
{
    // An empty value means null for numbers, dates and booleans, which are cleared; converting the
    // empty text would store a made-up value. Text kinds pass their string on unchanged.
    const bool null = f->GetValue().isEmpty();
    switch (f->FieldType()) {
    case kft_integer:
    case kft_smallint:
        null ? column->Clear() : column->SetAsInteger(f->GetInteger());
        break;
    case kft_string:
    case kft_memo:
        column->SetAsString(f->GetString());
        break;
    case kft_date:
    case kft_datetime:
        null ? column->Clear() : column->SetAsDateTime(f->GetDate());
        break;
    case kft_float:
        null ? column->Clear() : column->SetAsFloat(f->GetFloat());
        break;
    case kft_stream:
        if (auto *stream = dynamic_cast<TMavStreamField *>(f))
            column->SetAsBytes(stream->Stream()->Data());
        break;
    case kft_boolean:
        // Only "1" and "TRUE" in any case store true; any other text that is not empty stores
        // false.
        null ? column->Clear()
             : column->SetAsBoolean(f->GetValue().trimmed() == u"1" ||
                                    f->GetValue().trimmed().toUpper() == u"TRUE");
        break;
    default:
        break;
    }
}

// Built during static initialisation, it hands the registry one factory for the model and one for
// its properties object.
const TMavModelRegistrar xmlRegistrar(
    QStringLiteral("NATIVE-XML"), [](void *owner) { return std::make_unique<TMavXMLModel>(owner); },
    [](TMavDBModel *model) { return std::make_unique<TMavXMLProperties>(model); });

} // namespace

TMavXMLModel::TMavXMLModel(void *aOwner) : TMavDBModel(aOwner) {}

TMavXMLModel::~TMavXMLModel()
{
    DetachSelector(nullptr);
    // Closing may write the file and throw, and an exception leaving a destructor would end the
    // program, so it is only logged.
    try {
        closeTmpTable();
    } catch (const Exception &e) {
        qWarning("XML table not written: %s", e.what());
    }
}

void TMavXMLModel::closeTmpTable()
{
    // Close is what writes the table; reset alone drops it unwritten, which Insert relies on after
    // a failure.
    if (TmpTable && TmpTable->Active())
        TmpTable->Close();
    TmpTable.reset();
}

void TMavXMLModel::Open()
{
    // Creates missing parent directories as well and changes nothing when the path exists.
    QDir().mkpath(ToLocalPath(Alias));
}

QString TMavXMLModel::TableFile(const QString &aTable)
{
    CheckTableName(aTable);
    QString dir = ToLocalPath(Alias);
    // An empty directory gets no slash, otherwise the relative path "orders.xml" would turn into
    // "/orders.xml" at the root.
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    const QString exact = dir + aTable + QStringLiteral(".xml");
    const QString found = FindPathNoCase(exact);
    // An existing file wins whatever its case, so "orders" finds "Orders.xml". With no match the
    // exact path is returned, which CreateTable uses for the new file.
    return found.isEmpty() ? exact : found;
}

void TMavXMLModel::InfoTables()
{
    Tables->Clear();
    const QDir dir(ToLocalPath(Alias));
    const QStringList files =
        dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files)
        Tables->Add(file.left(file.size() - 4));
}

std::unique_ptr<TXmlTable> TMavXMLModel::openFiltered(const QString &aTable, TMavFields *aWhere)
{
    auto table = std::make_unique<TXmlTable>();
    table->FileName = TableFile(aTable);
    try {
        table->Open();
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    // Needs the open table, since whereFilter resolves column names against it.
    table->OnFilterRecord = whereFilter(*table, aWhere, aTable);
    table->Filtered = true;
    // Moves to the first matching row; the cursor was placed before the filter was switched on.
    table->First();
    return table;
}

void TMavXMLModel::Select(TMavSelector *aSelector)
{
    BusyCursor busy;
    TMavDBModel::Select(aSelector);
    // Done before the checks, so a refused select ends with no rows.
    aSelector->Rows->Clear();
    if (aSelector->GetIsText())
        Abort(QStringLiteral("Cannot using SQL for XML model!"));
    if (!aSelector->From || aSelector->From->Count() == 0)
        Abort(QStringLiteral("Select without a table"));
    std::unique_ptr<TXmlTable> table;
    try {
        table = openFiltered(aSelector->From->GetField(0)->Name(), aSelector->Where.get());
    } catch (const Exception &e) {
        Abort(QStringLiteral("\r\n") + e.Message());
    }
    // Read before the move below, after which table is null.
    aSelector->SetRecordCount(table->RecordCount());
    DataSet = std::move(table);
    try {
        FetchRows(aSelector);
    } catch (const EDatabaseError &e) {
        // The half-read dataset is detached before the error goes on.
        DetachSelector(aSelector);
        Abort(e.Message());
    }
}

void TMavXMLModel::Delete(TMavFields *aWhere, const QString &aTable)
{
    BusyCursor busy;
    std::unique_ptr<TXmlTable> table = openFiltered(aTable, aWhere);
    int reached = 0;
    try {
        // There is no Next in this loop: Delete leaves the cursor on the following matching row,
        // and a further step would skip it.
        while (!table->Eof()) {
            table->Delete();
            ++reached;
        }
        // Writes the file once, after the last row. An exception before this point leaves it as it
        // was, and RowsAffected is not touched.
        table->Close();
    } catch (const EDatabaseError &e) {
        Abort(e.Message());
    }
    RowsAffected = reached;
}

void TMavXMLModel::Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable)
{
    BusyCursor busy;
    std::unique_ptr<TXmlTable> table = openFiltered(aTable, aWhere);
    // All matching rows or none: the file is written only when every row took the change.
    int reached = 0;
    try {
        while (!table->Eof()) {
            table->Edit();
            for (TMavField *f : *aFields) {
                // Only fields marked as changed are written, and an auto-increment column keeps
                // its number even if the record carries another one.
                if (!f->Changed() || f->FieldType() == kft_autoinc || isStructural(f->FieldType()))
                    continue;
                TField *column = table->FindField(f->Name());
                if (!column)
                    Abort(QStringLiteral("Field '%1' not found in table %2").arg(f->Name(), aTable));
                writeField(column, f);
            }
            table->Post();
            table->Next();
            ++reached;
        }
        table->Close();
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &e) {
        Abort(e.Message());
    }
    RowsAffected = reached;
}

TXmlTable *TMavXMLModel::GetTmpTable(const QString &aTable)
{
    const QString file = TableFile(aTable);
    if (!TmpTable)
        TmpTable = std::make_unique<TXmlTable>();
    // One table object serves all inserts. When the file differs, the old table is closed under
    // its old name first, so that its contents cannot end up in the new file.
    if (TmpTable->FileName != file) {
        if (TmpTable->Active())
            TmpTable->Close();
        TmpTable->FileName = file;
    }
    // Insert closes the table after each row, so the next call finds it inactive and reads the
    // file again.
    if (!TmpTable->Active()) {
        try {
            TmpTable->Open();
        } catch (const Exception &e) {
            Abort(e.Message());
        }
    }
    // Still owned by TmpTable; the pointer is dead after the next reset.
    return TmpTable.get();
}

void TMavXMLModel::Insert(TMavFields *aFields, const QString &aTable)
{
    BusyCursor busy;
    TXmlTable *table = GetTmpTable(aTable);
    // Cleared so that the number of an earlier insert is not reported, and so that the test after
    // AfterIdent can tell whether a number was set.
    LastIdent = 0;
    try {
        table->Append();
        QString identity;
        for (TMavField *f : *aFields) {
            // The record's own value for this column is not written. Its name is kept, and the
            // number is read back once Post has stored the row.
            if (f->FieldType() == kft_autoinc) {
                identity = f->Name();
                BeforeIdent(aTable, identity);
                continue;
            }
            if (isStructural(f->FieldType()))
                continue;
            TField *column = table->FindField(f->Name());
            if (!column)
                Abort(QStringLiteral("Field '%1' not found in table %2").arg(f->Name(), aTable));
            // Binary values must go in as bytes; the rest is passed as text for the column to
            // convert.
            if (f->FieldType() == kft_stream)
                writeField(column, f);
            else
                column->SetAsString(f->GetString());
        }
        table->Post();
        if (!identity.isEmpty()) {
            AfterIdent(aTable, identity);
            if (LastIdent < 1)
                LastIdent = int(table->FieldByName(identity)->AsLargeInt());
        }
        table->Close();
    } catch (const Exception &e) {
        // Nothing of a failed insert reaches the file.
        TmpTable.reset();
        LastIdent = 0;
        // An Abort is rethrown unchanged; other exceptions are turned into one.
        if (dynamic_cast<const EAbort *>(&e))
            throw;
        Abort(e.Message());
    }
}

std::unique_ptr<TMavFields> TMavXMLModel::GetTableFields(const QString &aTable)
{
    // A separate object, so reading the definition does not disturb a TmpTable that is open on the
    // same file.
    TXmlTable table;
    table.FileName = TableFile(aTable);
    try {
        table.Open();
    } catch (const Exception &e) {
        Abort(QStringLiteral("Cannot open table ") + aTable + QStringLiteral("\r\n") + e.Message());
    }
    auto fields = std::make_unique<TMavFields>();
    for (const TXmlFieldDef &def : table.FieldDefs) {
        TMavFieldType kind;
        if (!fieldKindOf(def.DataType, kind))
            Abort(QStringLiteral("**** Unknown data type ") + def.Name +
                  QStringLiteral(" (column \"%1\" of %2)").arg(def.Name, table.FileName));
        fields->AddField(def.Name, kind);
    }
    return fields;
}

void TMavXMLModel::GetTableProperties(const QString &aTable, TMavTableProperties *aProperties)
{
    aProperties->Fields->Clear();
    aProperties->Indexes->Clear();
    aProperties->SetTableName(aTable);
    TXmlTable table;
    table.FileName = TableFile(aTable);
    try {
        table.Open();
    } catch (const Exception &e) {
        Abort(QStringLiteral("Cannot open table ") + aTable + QStringLiteral("\r\n") + e.Message());
    }
    TMavIndexFields *primary = nullptr;
    for (const TXmlIndexDef &def : table.IndexDefs) {
        TIndexOptions options;
        if (def.Primary)
            options.Include(ixPrimary);
        if (def.Unique)
            options.Include(ixUnique);
        TMavIndexFields *index = aProperties->Indexes->AddIndex(def.Name, aProperties->TableName, options);
        // Splits the key list at any character that is not a letter, digit or underscore. The
        // appended blank ends the last name: "Id;Line_No" yields "id" and "line_no", and doubled
        // separators add no empty name.
        QString column;
        for (const QChar c : def.Fields.toLower() + u' ') {
            if (c.isLetterOrNumber() || c == u'_') {
                column += c;
            } else if (!column.isEmpty()) {
                index->Add(column);
                column.clear();
            }
        }
        // Only the first index marked primary is kept for the key columns below.
        if (def.Primary && !primary)
            primary = index;
    }
    for (const TXmlFieldDef &def : table.FieldDefs) {
        TMavFieldType kind;
        if (!fieldKindOf(def.DataType, kind) || kind == kft_none)
            continue;
        // Precision above 0 means digits and decimals: Precision 10 with Size 2 gives length 10,
        // scale 2. Otherwise Size is the length: Size 40 gives length 40, scale 0.
        const bool decimals = def.Precision > 0;
        TMavTableField *column = aProperties->Fields->AddField(
            def.Name, kind, decimals ? def.Precision : def.Size, decimals ? def.Size : 0);
        column->SetNull(def.Required);
    }
    // Key columns are made required even if their own definition does not say so. This waits until
    // the columns above exist; a key name without a column is passed over.
    if (primary) {
        for (TMavField *key : *primary) {
            if (auto *column =
                    dynamic_cast<TMavTableField *>(aProperties->Fields->FieldByName(key->GetValue())))
                column->SetNull(true);
        }
    }
}

void TMavXMLModel::CommitWork()
{
    TMavDBModel::CommitWork();
    // Insert, Update and Delete close their table themselves, so at most a TmpTable opened through
    // GetTmpTable is still active here.
    closeTmpTable();
}

void TMavXMLModel::RollBackWork()
{
    TMavDBModel::RollBackWork();
    closeTmpTable();
}

// ---------------------------------------------------------------------------------------------

TMavXMLProperties::TMavXMLProperties(TMavDBModel *aModel) : TMavTableProperties(aModel)
{
    for (const char *type : {"string", "memo", "integer", "autoinc", "date", "float", "stream"})
        SetType(QString::fromLatin1(type), NotSupported);
}

// Translates one column into a definition entry. It goes the opposite way to GetTableProperties,
// so a change to how length and scale are stored must be made in both.
void TMavXMLProperties::AddField(TXmlTable *aDataSet, TMavTableField *aField)
{
    TXmlFieldDef def;
    def.Name = aField->Name();
    def.Required = aField->NotNull;
    switch (aField->FieldType()) {
    case kft_integer:
        def.DataType = ftInteger;
        def.Size = aField->Length;
        break;
    case kft_string:
        def.DataType = ftString;
        def.Size = aField->Length;
        break;
    case kft_date:
        def.DataType = ftDate;
        break;
    case kft_datetime:
        def.DataType = ftDateTime;
        break;
    // Digits and decimals as the platform keeps them, so that they read back as length and scale.
    case kft_float:
        def.DataType = ftFloat;
        def.Precision = aField->Length;
        def.Size = aField->Scale;
        break;
    case kft_autoinc:
        def.DataType = ftAutoInc;
        def.Size = aField->Length;
        break;
    case kft_memo:
        def.DataType = ftMemo;
        def.Size = aField->Length;
        break;
    // Binary values as a blob: a memo would read them back as text.
    case kft_stream:
        def.DataType = ftBlob;
        def.Size = aField->Length;
        break;
    case kft_boolean:
        def.DataType = ftBoolean;
        break;
    case kft_smallint:
        def.DataType = ftSmallint;
        break;
    default:
        // Aborts before push_back, and CreateTable writes only after its loop, so an unsupported
        // column leaves no file behind.
        Abort(QStringLiteral("Column %1 has no type an XML table can store").arg(aField->Name()));
    }
    aDataSet->FieldDefs.push_back(def);
}

void TMavXMLProperties::CreateTable()
{
    auto *model = dynamic_cast<TMavXMLModel *>(Model);
    if (!model)
        Abort(QStringLiteral("XML tables need the NATIVE-XML model"));
    TXmlTable table;
    table.FileName = model->TableFile(TableName);
    // TableFile ignores case, so creating "orders" is refused when "Orders.xml" exists.
    if (QFile::exists(table.FileName))
        Abort(QStringLiteral("Table %1 exists already").arg(TableName));
    table.FieldDefs.clear();
    for (TMavField *f : *Fields) {
        if (auto *column = dynamic_cast<TMavTableField *>(f)) {
            AddField(&table, column);
        } else {
            // A plain field has no length or scale of its own, so it is wrapped in a column with
            // default ones.
            TMavTableField plain(f->Name(), f->FieldType());
            AddField(&table, &plain);
        }
    }
    try {
        // Builds the empty table from FieldDefs, which must be complete by now; the next call
        // writes it.
        table.CreateDataSet();
        table.SaveToFile();
    } catch (const Exception &e) {
        Abort(e.Message());
    }
}

void TMavXMLProperties::DropTable()
{
    auto *model = dynamic_cast<TMavXMLModel *>(Model);
    if (!model)
        Abort(QStringLiteral("XML tables need the NATIVE-XML model"));
    const QString file = model->TableFile(TableName);
    if (model->TmpTable && model->TmpTable->FileName == file)
        model->TmpTable.reset();
    // a table whose file is gone was not dropped here: said, not answered as done
    if (!QFile::exists(file))
        Abort(QStringLiteral("Cannot delete file %1: it does not exist").arg(file));
    if (!QFile::remove(file))
        Abort(QStringLiteral("Cannot delete file %1").arg(file));
}
