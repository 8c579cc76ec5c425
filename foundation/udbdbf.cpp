// Native dBase model "NATIVE-DBF".
#include "udbdbf.h"

#include <QDir>

#include "dbf.h"
#include "rtl.h"
#include "uscreen.h"

namespace
{

// Maps the model's table, field and row operations onto dBase files in the alias directory.
// Metadata reads, inserts, updates and deletes each open the file afresh through openTable and let
// it go on return, while Select hands its open dataset to DataSet so that rows can be fetched from
// it. Update and Delete walk the table from the first record and test each one with matches.
// Library exceptions caught on the way are passed on through Abort with their message. The
// properties class goes the other way and turns a field list into a new file.
const QString CrLf = QStringLiteral("\r\n");

// Tied to scope so that Hide follows Show on early returns and when Abort leaves the method by an
// exception.
struct BusyCursor {
    BusyCursor() { TbCursor.Show(); }
    ~BusyCursor() { TbCursor.Hide(); }
};

// Constructed during static initialisation, which enters the model and its properties class under
// this name with one factory for each.
const TMavModelRegistrar dbfRegistrar(
    QStringLiteral("NATIVE-DBF"), [](void *owner) { return std::make_unique<TMavDBFModel>(owner); },
    [](TMavDBModel *model) { return std::make_unique<TMavDBFProperties>(model); });

// The record type of a dataset column; false for kinds the model leaves out.
bool columnType(TFieldType type, TMavFieldType &out)
{
    // On false, out is left untouched, so a caller must either test the result or set a value
    // first. Several column types share one kind: a 16-bit ftWord and a 64-bit ftLargeint both
    // become kft_integer.
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
        out = kft_string;
        return true;
    case ftSmallint:
        out = kft_smallint;
        return true;
    case ftInteger:
    case ftWord:
    case ftLargeint:
        out = kft_integer;
        return true;
    case ftBoolean:
        out = kft_boolean;
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        out = kft_float;
        return true;
    case ftDate:
        out = kft_date;
        return true;
    case ftDateTime:
        out = kft_datetime;
        return true;
    case ftAutoInc:
        out = kft_autoinc;
        return true;
    case ftBlob:
        out = kft_stream;
        return true;
    case ftMemo:
    case ftFmtMemo:
        out = kft_memo;
        return true;
    default:
        return false;
    }
}

// Whether every where field equals the dataset column of its name, compared as text.
bool matches(TDbf &dbf, TMavFields *aWhere)
{
    // No where list matches every record, and so does an empty one, so an Update or Delete called
    // that way reaches the whole table.
    if (!aWhere)
        return true;
    // The comparison is on exact text, not value: a where text of "07" does not match a column
    // that reads "7".
    for (TMavField *w : *aWhere)
        if (dbf.FieldByName(w->Name())->AsString() != w->GetString())
            return false;
    return true;
}

// A record field into the dataset column of its name.
void writeField(TDbf &dbf, TMavField *f)
{
    TField *column = dbf.FieldByName(f->Name());
    // Null is settled before the kind is looked at, so the column is cleared instead of receiving
    // whatever value the getter would give for a null field.
    if (f->GetIsNull()) {
        column->Clear();
        return;
    }
    switch (f->FieldType()) {
    case kft_integer:
    case kft_smallint:
    case kft_autoinc:
        column->SetAsInteger(f->GetInteger());
        break;
    case kft_float:
        column->SetAsFloat(f->GetFloat());
        break;
    case kft_date:
    case kft_datetime:
        column->SetAsDateTime(f->GetDate());
        break;
    case kft_boolean:
        // A boolean kind held by another field class has no GetBoolean, so its text is handed over
        // for the column to convert.
        if (auto *b = dynamic_cast<TMavBooleanField *>(f))
            column->SetAsBoolean(b->GetBoolean());
        else
            column->SetAsString(f->GetString());
        break;
    // Strings, memos and streams all travel as text.
    default:
        column->SetAsString(f->GetString());
        break;
    }
}

} // namespace

TMavDBFModel::TMavDBFModel(void *aOwner) : TMavDBModel(aOwner) {}

TMavDBFModel::~TMavDBFModel()
{
    DetachSelector(nullptr);
}

QString TMavDBFModel::TableFile(const QString &aTable)
{
    // A rejected name ends in Abort before a path is built from it.
    try {
        CheckTableName(aTable);
    } catch (const Exception &e) {
        Abort(e.Message());
    }
    const QString path =
        IncludeTrailingPathDelimiter(ToLocalPath(GetAlias())) + aTable + QStringLiteral(".dbf");
    // The lookup ignores case, so table "orders" finds an existing ORDERS.DBF. When nothing is
    // found the plain path is returned, which CreateTable needs for a file that is still to be
    // made.
    const QString found = FindPathNoCase(path);
    return found.isEmpty() ? path : found;
}

std::unique_ptr<TDbf> TMavDBFModel::openTable(const QString &aTable, bool readOnly, const QString &failure)
{
    auto dbf = std::make_unique<TDbf>();
    // Outside the try, so a bad table name aborts with its own message and without the failure
    // prefix.
    dbf->FileName = TableFile(aTable);
    dbf->ReadOnly = readOnly;
    try {
        dbf->Open();
    } catch (const Exception &e) {
        Abort(failure + e.Message());
    }
    return dbf;
}

void TMavDBFModel::InfoTables()
{
    Tables->Clear();
    const QDir dir(ToLocalPath(GetAlias()));
    // Name filters of QDir ignore case by default, so ORDERS.DBF is listed too; dropping four
    // characters, the length of ".dbf", leaves ORDERS.
    const QStringList files =
        dir.entryList({QStringLiteral("*.dbf")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files)
        Tables->Add(file.left(file.size() - 4));
}

std::unique_ptr<TMavFields> TMavDBFModel::GetTableFields(const QString &aTable)
{
    auto dbf = openTable(aTable, true, QStringLiteral("nelze otevřít tabulku ") + aTable + CrLf);
    auto fields = std::make_unique<TMavFields>();
    for (int i = 0; i < dbf->FieldCount(); ++i) {
        TField *f = dbf->Fields(i);
        TMavFieldType type = kft_none;
        // An ftUnknown column is still listed, with kind kft_none, because the first test skips
        // columnType. Other kinds that columnType refuses are left out.
        if (f->DataType() == ftUnknown || columnType(f->DataType(), type))
            fields->AddField(f->FieldName(), type);
    }
    return fields;
}

void TMavDBFModel::GetTableProperties(const QString &aTable, TMavTableProperties *aProperties)
{
    // Cleared before the file is opened, so a failed open leaves empty lists and not those of an
    // earlier table.
    aProperties->Fields->Clear();
    aProperties->Indexes->Clear();
    aProperties->SetTableName(aTable);
    auto dbf = openTable(aTable, true, QString());
    for (int i = 0; i < dbf->FieldCount(); ++i) {
        TMavFieldType type;
        if (!columnType(dbf->Fields(i)->DataType(), type))
            continue;
        // Fields and FieldDefs are read with the same index, so skipped columns must still advance
        // i. A Float of size 10 and precision 2 gives length 10 and scale 2; an integer gives 0
        // and 0.
        const TDbfFieldDef &def = dbf->FieldDefs[i];
        // strings keep their length, numbers with decimals their width and decimals
        int length = 0;
        int scale = 0;
        if (def.DataType == TDbfDataType::String) {
            length = def.Size;
        } else if (def.DataType == TDbfDataType::Float) {
            length = def.Size;
            scale = def.Precision;
        }
        aProperties->Fields->AddField(def.Name, type, length, scale)->SetNull(def.Required);
    }
}

void TMavDBFModel::Insert(TMavFields *aFields, const QString &aTable)
{
    BusyCursor busy;
    auto dbf = openTable(aTable, false, QString());
    try {
        dbf->Append();
        // Reset so that a number left from an earlier insert is not taken for one supplied by
        // BeforeIdent.
        LastIdent = 0;
        QStringList identColumns;
        for (TMavField *f : *aFields) {
            if (f->FieldType() != kft_autoinc)
                continue;
            BeforeIdent(aTable, f->Name());
            // BeforeIdent may set LastIdent itself; GetDBIdent is asked only when it is still
            // below 1. If the result is 0, the field keeps the value the caller gave it.
            if (LastIdent < 1)
                LastIdent = GetDBIdent(aTable);
            if (LastIdent != 0)
                f->SetInteger(LastIdent);
            identColumns << f->Name();
        }
        // Must follow the loop above, since that one puts the new numbers into aFields. The caller
        // sees them there as well.
        for (TMavField *f : *aFields)
            writeField(*dbf, f);
        dbf->Post();
        // AfterIdent runs only once the record has been posted.
        for (const QString &column : identColumns)
            AfterIdent(aTable, column);
        // EAbort is caught first below so that an abort from one of the hooks passes on as it is,
        // not wrapped in a second Abort.
        dbf->Close();
    } catch (const EAbort &) {
        throw;
    } catch (const Exception &e) {
        Abort(e.Message());
    }
}

void TMavDBFModel::Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable)
{
    QList<TMavField *> changed;
    // Only changed fields whose kind sorts before kft_none are written; with none left, the file
    // is not even opened.
    for (TMavField *f : *aFields)
        if (f->Changed() && f->FieldType() < kft_none)
            changed << f;
    if (changed.isEmpty())
        return;
    BusyCursor busy;
    auto dbf = openTable(aTable, false, QString());
    int reached = 0;
    try {
        for (dbf->First(); !dbf->Eof(); dbf->Next()) {
            if (!matches(*dbf, aWhere))
                continue;
            dbf->Edit();
            for (TMavField *f : changed)
                writeField(*dbf, f);
            dbf->Post();
            ++reached;
        }
        dbf->Close();
    } catch (const Exception &e) {
        Abort(e.Message());
    }
    // Set only after the whole pass and the Close succeed; an Abort leaves the former count in
    // place.
    RowsAffected = reached;
}

void TMavDBFModel::Delete(TMavFields *aWhere, const QString &aTable)
{
    BusyCursor busy;
    auto dbf = openTable(aTable, false, QString());
    int reached = 0;
    try {
        dbf->First();
        while (!dbf->Eof()) {
            // Next belongs in the other branch only. With records A, B and C, deleting A already
            // shows B, and a further Next would pass B untested.
            if (matches(*dbf, aWhere)) {
                dbf->Delete(); // moves on to the next record shown
                ++reached;
            } else {
                dbf->Next();
            }
        }
        dbf->Close();
    } catch (const Exception &e) {
        Abort(e.Message());
    }
    RowsAffected = reached;
}

void TMavDBFModel::Select(TMavSelector *aSelector)
{
    TMavDBModel::Select(aSelector);
    aSelector->Rows->Clear();
    if (aSelector->GetIsText())
        Abort(QStringLiteral("Cannot using SQL for DBF model!"));
    if (!aSelector->From || aSelector->From->Count() == 0)
        Abort(CrLf + QStringLiteral("Select without a table"));
    BusyCursor busy;
    auto dbf = std::make_unique<TDbf>();
    // The first entry of From names the table; further entries are not read here.
    dbf->FileName = TableFile(aSelector->From->GetField(0)->Name());
    dbf->ReadOnly = true; // a select never rewrites the table
    if (aSelector->Where && aSelector->Where->Count() > 0) {
        dbf->Filtered = true;
        // The filter is installed before Open and holds the bare aSelector pointer. The dataset
        // outlives this call in DataSet, so the selector must stay alive as long as records are
        // read from it.
        dbf->OnFilterRecord = [aSelector](TDbf *ds, bool &accept) { aSelector->FilterRecord(ds, accept); };
    }
    try {
        dbf->Open();
        aSelector->SetRecordCount(dbf->RecordCount());
    } catch (const Exception &e) {
        Abort(CrLf + e.Message());
    }
    // Ownership moves to the model before FetchRows runs; the local dbf is null from here on.
    DataSet = std::move(dbf);
    FetchRows(aSelector);
}

void TMavDBFModel::thrNext(bool &aNext)
{
    TMavDBModel::thrNext(aNext);
}

// ---------------------------------------------------------------------------------------------
// TMavDBFProperties

TMavDBFProperties::TMavDBFProperties(TMavDBModel *aModel) : TMavTableProperties(aModel) {}

void TMavDBFProperties::AddField(TDbf *aDbf, TMavTableField *aField)
{
    TDbfFieldDef def;
    def.Name = aField->Name();
    def.Required = aField->NotNull;
    // Kinds that set no Size keep the default of TDbfFieldDef. A kft_integer of length 9 becomes
    // Integer, one of length 10 LargeInt.
    switch (aField->FieldType()) {
    case kft_integer:
        // wider than nine digits: a 64-bit number of that width
        def.DataType = aField->Length >= 10 ? TDbfDataType::LargeInt : TDbfDataType::Integer;
        def.Size = aField->Length;
        break;
    case kft_smallint:
        def.DataType = TDbfDataType::SmallInt;
        break;
    case kft_string:
        def.DataType = TDbfDataType::String;
        def.Size = aField->Length;
        break;
    // Both kinds end in the same Date column type.
    case kft_date:
    case kft_datetime:
        def.DataType = TDbfDataType::Date;
        break;
    case kft_boolean:
        def.DataType = TDbfDataType::Boolean;
        break;
    case kft_float:
        def.DataType = TDbfDataType::Float;
        def.Size = aField->Length;
        def.Precision = aField->Scale;
        break;
    case kft_autoinc:
        def.DataType = TDbfDataType::AutoInc;
        def.Size = aField->Length;
        break;
    case kft_memo:
    case kft_stream:
        def.DataType = TDbfDataType::Memo;
        def.Size = aField->Length;
        break;
    default:
        def.DataType = TDbfDataType::Unknown;
        break;
    }
    aDbf->FieldDefs << def;
}

void TMavDBFProperties::CreateTable()
{
    // TableFile belongs to the dBase model, so properties attached to another model cannot create
    // a table.
    auto *model = dynamic_cast<TMavDBFModel *>(Model);
    if (!model)
        Abort(QStringLiteral("Can not create table!") + CrLf + QStringLiteral("no dBase model"));
    const QString file = model->TableFile(TableName);
    try {
        // TableFile has already looked for the name in any case, so an existing ORDERS.DBF also
        // blocks a new "orders". Thrown inside the try, the error gets the same prefix as a
        // failure of TDbf.
        if (FileExists(file))
            throw EBinaryDataSetError(QStringLiteral("Table %1 already exists").arg(TableName));
        TDbf dbf;
        dbf.FileName = file;
        dbf.FieldDefs.clear();
        for (TMavField *f : *Fields)
            if (auto *column = dynamic_cast<TMavTableField *>(f))
                AddField(&dbf, column);
        dbf.CreateTable();
    } catch (const Exception &e) {
        Abort(QStringLiteral("Can not create table!") + CrLf + e.Message());
    }
}

void TMavDBFProperties::DropTable()
{
    // Ends in Abort before any file is touched.
    Abort(QStringLiteral("Drop Table is not supported for dBase tables"));
}
