// Native text-table model "NATIVE-TXT".
#include "udbtxt.h"

#include <QDir>
#include <QFile>

#include "rtl.h"
#include "txtformat.h"
#include "uscreen.h"

namespace
{

// Serves database requests from a directory of text tables. Reads and inserts find their table
// through existingTable, which takes it from TableList, loads its definition and aborts when there
// is none. A select makes that table CurrentTable and wraps it in a TTxtCursor; the base model
// then steps the cursor while FillField turns the current line into a record. Cursor and FillField
// share the table's Position, so moving it elsewhere during a fetch would shift the rows.
// InTransaction decides whether an insert is saved at once or waits for CommitWork.
const QString NotSupported = QStringLiteral("Not Suported SQL commands");

// Scope guard: the destructor hides the cursor on each way out, also when Abort throws.
struct BusyCursor {
    BusyCursor() { TbCursor.Show(); }
    ~BusyCursor() { TbCursor.Hide(); }
};

// Rows of the current table for the fetch loop and pacer of the base model: the table's
// Position is the cursor, FillField of the model reads the line.
class TTxtCursor : public TDataSet
{
public:
    explicit TTxtCursor(TTxtTable *table) : m_table(table) { SetState(dsBrowse); }
    void First() override { m_table->Position = 0; }
    // May leave Position equal to Count(), which Eof and FillField both treat as past the end.
    void Next() override { ++m_table->Position; }
    bool Eof() const override { return m_table->Position >= m_table->Count(); }
    int RecordCount() const override { return m_table->Count(); }

protected:
    // Values are not served through the dataset, since FillField parses the line itself; any index
    // yields an invalid QVariant.
    QVariant GetFieldValue(int) const override { return {}; }

private:
    // Borrowed from the model's TableList, so the cursor must not be used once the table has left
    // the list.
    TTxtTable *m_table;
};

// Keeps what follows the last dot: "a.b.orders" gives "orders", and a name without a dot comes
// back unchanged.
QString strippedName(const QString &aTable)
{
    const int dot = aTable.lastIndexOf(u'.');
    return dot >= 0 ? aTable.mid(dot + 1) : aTable;
}

const TMavModelRegistrar txtRegistrar(
    QStringLiteral("NATIVE-TXT"), [](void *owner) { return std::make_unique<TMavTXTModel>(owner); },
    [](TMavDBModel *model) { return std::make_unique<TMavTXTProperties>(model); });

} // namespace

TMavTXTModel::TMavTXTModel(void *aOwner)
    : TMavDBModel(aOwner), TableList(std::make_unique<TTxtTableList>(this))
{
}

TMavTXTModel::~TMavTXTModel()
{
    DetachSelector(nullptr);
    // Reset here rather than left to member destruction: the list was given this model, and its
    // tables may still write rows while the model's other members exist.
    TableList.reset();
}

bool TMavTXTModel::GetTransaction()
{
    return InTransaction;
}

QString TMavTXTModel::GetAlias()
{
    return Alias;
}

void TMavTXTModel::Open()
{
    // Either separator counts, so "data/" stays as it is, "data" becomes "data\", and a second
    // call adds nothing.
    if (!Alias.endsWith(u'\\') && !Alias.endsWith(u'/'))
        Alias += u'\\';
}

TTxtTable *TMavTXTModel::existingTable(const QString &aTable)
{
    // GetTable also serves names that have no definition yet, as CreateTable needs, so the Exists
    // check below is what turns an unknown name into an abort.
    TTxtTable *table = TableList->GetTable(aTable);
    table->LoadDef();
    if (!table->Exists())
        Abort(QStringLiteral("Table %1 does not exist in %2").arg(aTable, GetAlias()));
    return table;
}

void TMavTXTModel::InfoTables()
{
    Tables->Clear();
    QDir dir(ToLocalPath(GetAlias()));
    // The name filter ignores case, as QDir::CaseSensitive is not given: "Orders.DEF" is found,
    // loses its last four characters and is listed as "orders".
    const QStringList files =
        dir.entryList({QStringLiteral("*.def")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files)
        Tables->Add(file.left(file.size() - 4).toLower());
}

std::unique_ptr<TMavFields> TMavTXTModel::GetTableFields(const QString &aTable)
{
    TTxtTable *table = existingTable(aTable);
    // A new record owned by the caller, with names and types only; lengths and scales come from
    // GetTableProperties.
    auto fields = std::make_unique<TMavFields>();
    for (TMavField *column : *table->Fields)
        fields->AddField(column->Name(), column->FieldType());
    return fields;
}

void TMavTXTModel::GetTableProperties(const QString &aTable, TMavTableProperties *aProperties)
{
    // Looked up before anything is cleared, so an unknown table aborts with aProperties untouched.
    TTxtTable *table = existingTable(aTable);
    aProperties->SetTableName(aTable);
    aProperties->Indexes->Clear();
    TMavIndexRows *indexes = table->GetIndexDefs();
    for (int i = 0; i < indexes->Count(); ++i) {
        TMavIndexFields *source = indexes->GetIndex(i);
        TMavIndexFields *index = aProperties->Indexes->AddIndex(source->IndexName, aTable, source->Options);
        for (TMavField *column : *source)
            index->Add(column->GetValue());
    }
    aProperties->Fields->Clear();
    for (TMavField *f : *table->Fields) {
        auto *column = static_cast<TMavTableField *>(f);
        // SetNull takes the not-null flag: true marks the column as required.
        aProperties->Fields->AddField(column->Name(), column->FieldType(), column->Length, column->Scale)
            ->SetNull(column->NotNull);
    }
}

void TMavTXTModel::Insert(TMavFields *aFields, const QString &aTable)
{
    BusyCursor busy;
    TTxtTable *table = existingTable(aTable);
    table->Insert(aFields);
    if (!InTransaction)
        table->SaveData();
}

void TMavTXTModel::Delete(TMavFields *, const QString &aTable)
{
    Abort(QStringLiteral(
              "Rows of text table %1 cannot be deleted: the text-table model only reads and appends rows")
              .arg(aTable));
}

void TMavTXTModel::Update(TMavFields *, TMavFields *, const QString &aTable)
{
    Abort(QStringLiteral(
              "Rows of text table %1 cannot be changed: the text-table model only reads and appends rows")
              .arg(aTable));
}

void TMavTXTModel::DropTable(const QString &aTable)
{
    // Checked before anything else, because the name becomes part of the paths of the files to
    // delete.
    CheckTableName(aTable);
    const QString name = strippedName(aTable);
    if (TTxtTable *open = TableList->FindTable(name)) {
        // The last select's cursor reads this table, so it is detached and CurrentTable cleared
        // before the table leaves the list; otherwise thrNext and FillField would work on a
        // removed table.
        if (open == CurrentTable) {
            DetachSelector(nullptr);
            CurrentTable = nullptr;
        }
        open->Saved = true; // its rows go with its files
        TableList->Remove(open);
    }
    QString dir = ToLocalPath(GetAlias());
    if (!dir.endsWith(u'/'))
        dir += u'/';
    for (const QString &ext : {QStringLiteral(".def"), QStringLiteral(".txt"), QStringLiteral(".big")}) {
        const QString exact = dir + name + ext;
        // Finds a file whose name differs only in case. With no match the exact path is kept and
        // the exists test skips it, so a table without a .txt or .big file still drops.
        const QString found = FindPathNoCase(exact);
        const QString path = found.isEmpty() ? exact : found;
        if (QFile::exists(path) && !QFile::remove(path))
            Abort(QStringLiteral("Cannot delete file %1").arg(path));
    }
    // Runs downwards so that Delete(i) does not shift entries still to be visited.
    for (int i = Tables->Count() - 1; i >= 0; --i) {
        if ((*Tables)[i].compare(name, Qt::CaseInsensitive) == 0)
            Tables->Delete(i);
    }
    InfoTables();
}

void TMavTXTModel::Select(TMavSelector *aSelector)
{
    TMavDBModel::Select(aSelector);
    // Emptied before the checks, so a refused select leaves no rows of an earlier one behind.
    aSelector->Rows->Clear();
    if (aSelector->GetIsText())
        Abort(QStringLiteral("Can not using SQL for TXT tables!"));
    if (!aSelector->From || aSelector->From->Count() == 0)
        Abort(QStringLiteral("Select without a table"));
    BusyCursor busy;
    CurrentTable = existingTable(aSelector->From->GetField(0)->Name());
    // Rows inserted in an open transaction are not saved yet: keep them rather than read the
    // file over them.
    if (CurrentTable->Saved)
        CurrentTable->LoadData();
    // The table object stays open between selects and may still stand at the end of the last read.
    CurrentTable->Position = 0;
    aSelector->SetRecordCount(CurrentTable->Count());
    DataSet = std::make_unique<TTxtCursor>(CurrentTable);
    FetchRows(aSelector);
}

void TMavTXTModel::thrNext(bool &aNext)
{
    // Ends the fetch at the last row, and also when table, cursor or selector is gone, for
    // instance after DropTable detached them.
    if (!CurrentTable || !DataSet || DataSet->Eof() || !Selector) {
        aNext = false;
        return;
    }
    TMavDBModel::thrNext(aNext);
}

void TMavTXTModel::FillField(TMavFields *aFields)
{
    if (!CurrentTable || CurrentTable->Position >= CurrentTable->Count())
        return;
    const QString line = (*CurrentTable)[CurrentTable->Position];
    const QStringList cells = TxtSplitRow(line);
    const TMavTableFields *columns = CurrentTable->Fields.get();
    for (TMavField *f : *aFields) {
        int column = -1;
        for (int i = 0; i < columns->Count(); ++i) {
            if (columns->GetField(i)->Name().compare(f->Name(), Qt::CaseInsensitive) == 0) {
                column = i;
                break;
            }
        }
        QString cell;
        TMavFieldType columnType = kft_none;
        if (column >= 0) {
            columnType = columns->GetField(column)->FieldType();
            // With three columns and a line of two cells, column 2 fails the test 2 < 2 and
            // becomes an empty string.
            cell = column < cells.size() ? cells[column] : QString(); // a short row reads as empty
            if (TTxtTable::IsEscapedType(columnType))
                cell = TxtUnescape(cell);
        } else {
            // An unknown name is no error: TxtPiece is asked for number 4 in a table of three
            // columns, and columnType stays kft_none, so no date or float conversion follows.
            TxtPiece(line, columns->Count() + 1, cell);
        }
        // Chosen by the kind the record asks for, while the conversions in the default branch go
        // by the column's stored type.
        switch (f->FieldType()) {
        case kft_memo:
            // The cell holds only a reference that ReadMemo resolves to the text; an empty cell
            // means no memo and is not looked up.
            f->SetString(cell.isEmpty() ? QString() : CurrentTable->ReadMemo(cell));
            break;
        case kft_stream:
            if (auto *stream = dynamic_cast<TMavStreamField *>(f)) {
                TMemoryStream *s = stream->Stream();
                // Cleared first, so an empty cell or a missing file gives an empty value and not
                // the bytes of the previous row. A cell "17" names the file "17.fis" in the
                // table's directory.
                s->Clear();
                const QString path = CurrentTable->Directory() + cell + QStringLiteral(".fis");
                QFile file(path);
                if (!cell.isEmpty() && file.open(QIODevice::ReadOnly))
                    s->Data() = file.readAll();
                s->SetPosition(0);
            }
            break;
        default: {
            // Fixed-form dates and floats become texts of the current settings.
            double value = 0;
            // A cell that does not parse falls through both tests and is stored as it stands.
            if ((columnType == kft_date || columnType == kft_datetime) && TxtReadDateCell(cell, value))
                cell = columnType == kft_date ? DateToStr(value) : DateTimeToStr(value);
            else if (columnType == kft_float && TxtReadFloatCell(cell, value))
                cell = FloatToStr(value);
            f->SetString(cell);
        }
        }
    }
}

void TMavTXTModel::CommitWork()
{
    // Cleared before saving, so later inserts are saved at once again even if SaveData throws.
    InTransaction = false;
    TableList->SaveData();
}

void TMavTXTModel::RollBackWork()
{
    InTransaction = false;
    TableList->RollbackData();
}

// ---------------------------------------------------------------------------------------------

TMavTXTProperties::TMavTXTProperties(TMavDBModel *aModel) : TMavTableProperties(aModel)
{
    for (const char *type : {"string", "memo", "integer", "autoinc", "date", "float", "stream"})
        SetType(QString::fromLatin1(type), NotSupported);
}

void TMavTXTProperties::CreateTable()
{
    auto *model = dynamic_cast<TMavTXTModel *>(Model);
    // The cast gives null both for a missing model and for one of another kind.
    if (!model)
        Abort(QStringLiteral("Text tables need the NATIVE-TXT model"));
    TTxtTable *table = model->TableList->GetTable(TableName);
    if (table->Exists())
        Abort(QStringLiteral("Table %1 exists already").arg(TableName));
    table->Fields->Clear();
    for (TMavField *f : *Fields) {
        // Fields may also hold plain fields; those get length 0, scale 0 and no not-null mark.
        auto *column = dynamic_cast<TMavTableField *>(f);
        table->Fields
            ->AddField(f->Name(), f->FieldType(), column ? column->Length : 0, column ? column->Scale : 0)
            ->SetNull(column && column->NotNull);
    }
    TMavIndexRows *indexes = table->GetIndexDefs();
    indexes->Clear();
    for (int i = 0; i < Indexes->Count(); ++i) {
        TMavIndexFields *source = Indexes->GetIndex(i);
        TMavIndexFields *index = indexes->AddIndex(source->IndexName, table->Name, source->Options);
        for (TMavField *column : *source)
            index->Add(column->GetValue());
    }
    // Called last, since columns and indexes must be complete when the definition is written.
    table->SaveDef();
    model->CurrentTable = table;
}

void TMavTXTProperties::DropTable()
{
    if (!Model)
        Abort(QStringLiteral("Text tables need the NATIVE-TXT model"));
    Model->DropTable(TableName);
}
