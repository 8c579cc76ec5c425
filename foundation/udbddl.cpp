// Table DDL generators: per-server type templates and the DDL texts built from them.
#include <QRegularExpression>

#include "rtlformat.h"
#include "udbtools.h"

// Turns server-neutral table descriptions into DDL text and runs it on a model. A description's
// constructor makes one empty template field per name in this list, and the dialect constructors
// then overwrite those fields through SetType. AddField copies the template of a column's type
// into the column, so templates must be set before columns are added; a later SetType does not
// reach them. GetString fills length and scale into that copy, GetSQLCreateField puts the name
// before it, and GetSQLCreateTable joins the columns and the primary key. The running methods
// strip the script form with statementOf and hand each statement to the model on its own.
const QString MavTypeNames[10] = {QStringLiteral("string"),   QStringLiteral("memo"),
                                  QStringLiteral("integer"),  QStringLiteral("autoinc"),
                                  QStringLiteral("date"),     QStringLiteral("float"),
                                  QStringLiteral("smallint"), QStringLiteral("datetime"),
                                  QStringLiteral("boolean"),  QStringLiteral("stream")};

QString MavTypeName(TMavFieldType FieldType)
{
    // Indexed by the type code, so the order must follow the values of TMavFieldType. It is not
    // the order of MavTypeNames: code 0 gives "integer" here, while MavTypeNames[0] is "string".
    static const char *const byCode[10] = {"integer", "string", "date",   "datetime", "float",
                                           "autoinc", "memo",   "stream", "boolean",  "smallint"};
    // Codes from 10 up give an empty name, which TMavTableFields::AddField takes as "no template".
    if (FieldType < 10)
        return QString::fromLatin1(byCode[FieldType]);
    return {};
}

namespace
{

QString columnTemplate(const QString &typeText)
{
    // "CHAR(%LENGTH%)" becomes "%FIELDNAME% CHAR(%LENGTH%) %NULL%". fillTemplate empties both
    // outer words, so a blank stays at either end; the real name and NOT NULL are written by
    // GetSQLCreateField.
    return QStringLiteral("%FIELDNAME% ") + typeText + QStringLiteral(" %NULL%");
}

// Fills the %WORD% placeholders of a template: LENGTH and SCALE by the column, any other word
// by the empty text.
QString fillTemplate(const QString &text, int length, int scale)
{
    // The word may be empty, so "%%" is taken out as well; a percent sign without a partner stays
    // in the text.
    static const QRegularExpression placeholder(QStringLiteral("%([^%]*)%"));
    QString out;
    qsizetype pos = 0;
    auto it = placeholder.globalMatch(text);
    // Each round copies the literal text before the match, then the value. For "CHAR(%LENGTH%)"
    // with length 30 that gives "CHAR(" and "30", and the ")" is added after the loop.
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(pos, m.capturedStart() - pos);
        const QString word = m.captured(1);
        // The comparison minds case, which is why GetString upper-cases the template before it
        // calls this function.
        if (word == u"LENGTH")
            out += QString::number(length);
        else if (word == u"SCALE")
            out += QString::number(scale);
        pos = m.capturedEnd();
    }
    // The text behind the last placeholder; for a template without placeholders, pos is still 0
    // and this is the whole text.
    out += text.mid(pos);
    return out;
}

} // namespace

QString UnsizedFloatTemplate(const QString &aTemplate)
{
    // The parentheses with %LENGTH% are required and the scale is optional. "NUMERIC(%LENGTH%,
    // %SCALE%)" and "NUMBER(%LENGTH%)" are replaced, while a plain "NUMBER" or a fixed
    // "NUMERIC(10, 2)" stays.
    static const QRegularExpression sized(
        QStringLiteral("\\b(DECIMAL|NUMERIC|DEC|NUMBER)\\s*\\(\\s*%LENGTH%\\s*(,\\s*%SCALE%\\s*)?\\)"),
        QRegularExpression::CaseInsensitiveOption);
    // replace changes the string it is called on, hence the copy of the constant argument.
    return QString(aTemplate).replace(sized, QStringLiteral("DOUBLE PRECISION"));
}

// ---- TMavTableField

TMavTableField::TMavTableField(const QString &Name, TMavFieldType FieldType)
    : TMavField(Name, FieldType, TMavKeepCase())
{
}

TMavTableField::TMavTableField(const QString &Name, TMavFieldType FieldType, int Length, int Scale,
                               bool NotNull)
    : TMavField(Name, FieldType, TMavKeepCase()), Length(Length), Scale(Scale)
{
    // Goes through SetNull so that the flag and NullText are set together.
    SetNull(NotNull);
}

QString TMavTableField::FTS() const
{
    return QStringLiteral("Table");
}

QString TMavTableField::GetString()
{
    // The sized type must be swapped while the placeholders are still there. After filling, a
    // float of length 0 would read NUMERIC(0, 0) and the pattern would no longer match.
    const QString text =
        FieldType() == kft_float && Length <= 0 ? UnsizedFloatTemplate(TypeTemplate) : TypeTemplate;
    // Upper-casing also turns placeholders written in lower case into the words fillTemplate
    // knows.
    return fillTemplate(text.toUpper(), Length, Scale);
}

void TMavTableField::CopyFrom(TMavField *aField)
{
    TMavField::CopyFrom(aField);
    if (aField->FieldType() == kft_field)
        if (auto *source = dynamic_cast<TMavTableField *>(aField)) {
            Length = source->Length;
            Scale = source->Scale;
            TypeTemplate = source->TypeTemplate;
            // NullText is rebuilt from the flag instead of being copied, so it ends as either "NOT
            // NULL" or empty.
            SetNull(source->NotNull);
            setFieldType(kft_field);
        }
}

// NotNull and NullText say the same thing twice; change them through this method or SetNullStr,
// since GetSQLCreateField reads the flag alone.
void TMavTableField::SetNull(bool Value)
{
    NotNull = Value;
    NullText = Value ? QStringLiteral("NOT NULL") : QString();
}

void TMavTableField::SetNullStr(const QString &Text)
{
    // The text is kept in upper case whatever it says, but only exactly "NOT NULL" sets the flag:
    // "not null" gives true, "NULL" and the empty text give false.
    NullText = Text.toUpper();
    NotNull = NullText == u"NOT NULL";
}

// ---- TMavTableFields

void TMavTableFields::CopyFields(TMavFields *aFields)
{
    // The own columns go first, so aFields must be a different list from this one.
    Clear();
    for (TMavField *source : *aFields) {
        TMavField *f = Add(std::make_unique<TMavTableField>(source->Name(), source->FieldType()));
        f->CopyFrom(source);
        // Set last, so that the flag ends as the source's whatever the copying did to it.
        f->SetChanged(source->Changed());
    }
}

// The new column allows nulls; a caller that wants NOT NULL calls SetNull on the result, as the
// InterBase model's GetTableProperties does.
TMavTableField *TMavTableFields::AddField(const QString &Name, TMavFieldType FieldType, int Length, int Scale)
{
    auto field = std::make_unique<TMavTableField>(Name, FieldType);
    field->Length = Length;
    field->Scale = Scale;
    // Without an owning description, or for a type code without a name, TypeTemplate stays empty
    // and GetString later yields empty text.
    if (Properties && Properties->Types) {
        const QString typeName = MavTypeName(FieldType);
        if (!typeName.isEmpty())
            if (TMavField *t = Properties->Types->FieldByName(typeName))
                field->TypeTemplate = t->GetValue();
    }
    // The cast holds because the object handed to Add is the TMavTableField made above.
    return static_cast<TMavTableField *>(Add(std::move(field)));
}

// ---- TMavIndexFields, TMavIndexRows

void TMavIndexFields::Add(const QString &aColumn)
{
    // The statement generators read the column from the value, not from the field's name.
    TMavFields::Add(std::make_unique<TMavIndexField>(aColumn, kft_index))->SetValue(aColumn);
}

QString TMavIndexFields::GetIndexFields()
{
    // The names are joined as they stand, unquoted. The SQL generators quote and join the columns
    // themselves instead of using this text.
    QStringList columns;
    for (TMavField *f : *this)
        columns << f->GetValue();
    return columns.join(QStringLiteral(", "));
}

TMavIndexFields *TMavIndexRows::GetIndex(int Index) const
{
    // The cast is unchecked: it relies on the rows being TMavIndexFields, as AddIndex makes them.
    return static_cast<TMavIndexFields *>(GetRow(Index));
}

TMavIndexFields *TMavIndexRows::AddIndex(const QString &IndexName, const QString &TableName,
                                         TIndexOptions Options)
{
    // The index starts without columns. The list takes ownership, and the caller adds the columns
    // through the returned pointer.
    auto index = std::make_unique<TMavIndexFields>();
    index->IndexName = IndexName;
    index->TableName = TableName;
    index->Options = Options;
    return static_cast<TMavIndexFields *>(TMavRows::Add(std::move(index)));
}

TMavIndexFields *TMavIndexRows::FindPrimaryIndex()
{
    for (TMavFields *row : *this)
        if (auto *index = dynamic_cast<TMavIndexFields *>(row))
            if (index->Options.Contains(ixPrimary))
                return index;
    return nullptr;
}

// ---- TMavTableProperties

TMavTableProperties::TMavTableProperties(TMavDBModel *aModel)
    : Model(aModel), Types(std::make_unique<TMavFields>()), Indexes(std::make_unique<TMavIndexRows>()),
      Fields(std::make_unique<TMavTableFields>())
{
    // The fields must exist before the derived constructors run, because SetType only fills names
    // it finds.
    for (const QString &name : MavTypeNames)
        Types->AddField(name, kft_string, QString());
    // The lists point back to their owner; Fields->AddField reaches the templates in Types this
    // way.
    Indexes->Properties = this;
    Fields->Properties = this;
}

TMavTableProperties::~TMavTableProperties() = default;

void TMavTableProperties::SetTableName(const QString &aName)
{
    TableName = aName;
}

void TMavTableProperties::SetType(const QString &aTypeName, const QString &aTemplate)
{
    // A type name outside MavTypeNames finds no field, and the call then does nothing.
    if (TMavField *t = Types->FieldByName(aTypeName))
        t->SetValue(aTemplate);
}

// ---- TMavDefaultProperties

TMavDefaultProperties::TMavDefaultProperties(TMavDBModel *aModel) : TMavTableProperties(aModel)
{
    // This runs before the dialect's own constructor, so a type the dialect leaves out keeps the
    // template given here. smallint, datetime and boolean get none here and stay empty unless the
    // dialect sets them.
    SetType(QStringLiteral("string"), columnTemplate(QStringLiteral("CHAR(%LENGTH%)")));
    SetType(QStringLiteral("memo"), columnTemplate(QStringLiteral("BLOB(1, 1)")));
    SetType(QStringLiteral("integer"), columnTemplate(QStringLiteral("INTEGER")));
    SetType(QStringLiteral("autoinc"), columnTemplate(QStringLiteral("INTEGER")));
    SetType(QStringLiteral("date"), columnTemplate(QStringLiteral("DATE")));
    SetType(QStringLiteral("float"), columnTemplate(QStringLiteral("NUMERIC(%LENGTH%, %SCALE%)")));
    SetType(QStringLiteral("stream"), columnTemplate(QStringLiteral("BLOB(1, 2)")));
}

QString TMavDefaultProperties::quote(const QString &aName) const
{
    // The DDL texts can thus be built without a model; only the methods that run them insist on
    // one.
    if (Model)
        return Model->QuoteName(aName);
    CheckIdentifier(aName);
    return aName;
}

QString TMavDefaultProperties::quoteTable(const QString &aTable) const
{
    if (Model)
        return Model->QuoteTableName(aTable);
    CheckIdentifier(aTable);
    return aTable;
}

namespace
{

// A generated statement as one text: its lines trimmed and joined, without the closing ";" of
// the script form.
QString statementOf(const TStringList &aLines)
{
    // Blank lines are dropped, so they cannot leave empty lines inside the statement.
    QStringList lines;
    for (const QString &line : aLines.toQStringList())
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    QString text = lines.join(QLatin1Char('\n'));
    // Only one semicolon at the very end goes. Those inside the text stay, since a procedure body
    // such as "suspend; end" needs them.
    if (text.endsWith(u';'))
        text.chop(1);
    return text;
}

} // namespace

QString TMavDefaultProperties::GetSQLCreateIndex(TMavIndexFields *aIndex)
{
    QStringList columns;
    for (TMavField *f : *aIndex)
        columns << (Model ? Model->QuoteColumnName(aIndex->TableName, f->GetValue()) : quote(f->GetValue()));
    return Format(
        QStringLiteral("CREATE INDEX %s ON %s(%s);"),
        {quote(aIndex->IndexName), quoteTable(aIndex->TableName), columns.join(QStringLiteral(", "))});
}

QString TMavDefaultProperties::GetSQLCreateField(TMavTableField *aField)
{
    // GetString brings its own outer blanks, so a NOT NULL string A of length 30 reads "A
    // CHAR(30)  NOT NULL"; the doubled blanks mean nothing to SQL.
    QString text = quote(aField->Name()) + QLatin1Char(' ') + aField->GetString();
    if (aField->NotNull)
        text += QStringLiteral(" NOT NULL");
    return text;
}

std::unique_ptr<TStringList> TMavDefaultProperties::GetSQLCreateTable()
{
    auto lines = std::make_unique<TStringList>();
    lines->Add(Format(QStringLiteral("CREATE TABLE %s ("), {quoteTable(TableName)}));
    // Each column line ends with a comma; the branches below either follow it with the key line or
    // cut the last one.
    for (TMavField *f : *Fields)
        if (auto *column = dynamic_cast<TMavTableField *>(f))
            lines->Add(GetSQLCreateField(column) + QLatin1Char(','));
    if (TMavIndexFields *primary = Indexes->FindPrimaryIndex()) {
        QStringList columns;
        for (TMavField *f : *primary)
            columns << quote(f->GetValue());
        lines->Add(Format(QStringLiteral("PRIMARY KEY (%s)"), {columns.join(QStringLiteral(", "))}));
    } else {
        // No key line follows, so the last column's comma must go. Whatever character ends the
        // last line is cut, so the description needs at least one column.
        const int last = lines->Count() - 1;
        const QString s = (*lines)[last];
        lines->SetStrings(last, s.left(s.size() - 1));
    }
    const int last = lines->Count() - 1;
    // Closes the list on either path: "B INTEGER," has lost its comma by now and becomes "B
    // INTEGER);".
    lines->SetStrings(last, (*lines)[last] + QStringLiteral(");"));
    return lines;
}

std::unique_ptr<TStringList> TMavDefaultProperties::GetSQLDropTable()
{
    auto lines = std::make_unique<TStringList>();
    lines->Add(Format(QStringLiteral("DROP TABLE %s"), {quoteTable(TableName)}));
    return lines;
}

std::unique_ptr<TStringList> TMavDefaultProperties::GetSQLDropIndex(TMavIndexFields *aIndex)
{
    auto lines = std::make_unique<TStringList>();
    lines->Add(Format(QStringLiteral("DROP INDEX %s"), {quote(aIndex->IndexName)}));
    return lines;
}

void TMavDefaultProperties::CreateTable()
{
    if (!Model)
        Abort(QStringLiteral("Table description has no model"));
    // The call is virtual, so a dialect's own text is run. Secondary indexes are not part of it;
    // CreateSecondaryIndex makes them once the table exists.
    std::unique_ptr<TStringList> lines = GetSQLCreateTable();
    Model->ExecStatement(statementOf(*lines));
}

void TMavDefaultProperties::CreateSecondaryIndex()
{
    if (!Model)
        Abort(QStringLiteral("Table description has no model"));
    // All texts are built before the first one runs, so an error while building leaves no index
    // created.
    QStringList statements;
    // Primary indexes are passed over because GetSQLCreateTable writes them as the PRIMARY KEY
    // line.
    for (TMavFields *row : *Indexes)
        if (auto *index = dynamic_cast<TMavIndexFields *>(row))
            if (!index->Options.Contains(ixPrimary)) {
                TStringList lines;
                lines.Add(GetSQLCreateIndex(index));
                statements << statementOf(lines);
            }
    for (const QString &statement : statements)
        Model->ExecStatement(statement);
}

void TMavDefaultProperties::DropTable()
{
    if (!Model)
        Abort(QStringLiteral("Table description has no model"));
    std::unique_ptr<TStringList> lines = GetSQLDropTable();
    Model->ExecStatement(statementOf(*lines));
}

// ---- Server dialects

TMavInterbaseProperties::TMavInterbaseProperties(TMavDBModel *aModel) : TMavDefaultProperties(aModel)
{
    SetType(QStringLiteral("string"), columnTemplate(QStringLiteral("CHAR(%LENGTH%)")));
    SetType(QStringLiteral("memo"), columnTemplate(QStringLiteral("BLOB(1, 1)")));
    SetType(QStringLiteral("integer"), columnTemplate(QStringLiteral("INTEGER")));
    SetType(QStringLiteral("autoinc"), columnTemplate(QStringLiteral("INTEGER")));
    SetType(QStringLiteral("date"), columnTemplate(QStringLiteral("DATE")));
    SetType(QStringLiteral("float"), columnTemplate(QStringLiteral("NUMERIC(%LENGTH%, %SCALE%)")));
    // Binary blobs: Firebird keeps sub-type 2 (BLR) for itself and refuses it in a column.
    SetType(QStringLiteral("stream"), columnTemplate(QStringLiteral("BLOB(1, 0)")));
    // smallint and boolean share INTEGER, which fits the InterBase model binding booleans as 1 and
    // 0.
    SetType(QStringLiteral("smallint"), columnTemplate(QStringLiteral("INTEGER")));
    SetType(QStringLiteral("boolean"), columnTemplate(QStringLiteral("INTEGER")));
}

namespace
{

// Generator, procedure and parameter names are built from the upper-cased table name and always
// quoted, so that any table name makes valid names.
QString interbaseName(const QString &prefix, const QString &table)
{
    // Prefix and table are joined before quoting, so the result is one name: GEN_ and my"t give
    // "GEN_MY""T". The InterBase model builds the same GEN_ name to find a table's generator, so
    // the two must change together.
    return QLatin1Char('"') +
           QString(prefix + table.toUpper()).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

} // namespace

void TMavInterbaseProperties::CreateTable()
{
    // The inherited method also refuses a null Model, so the lines below can use it unchecked. The
    // generator must precede the procedure, whose body refers to it. A failure part way is not
    // undone here.
    TMavDefaultProperties::CreateTable();
    const QString generator = interbaseName(QStringLiteral("GEN_"), TableName);
    const QString id = interbaseName(QStringLiteral("ID_"), TableName);
    Model->ExecStatement(QStringLiteral("CREATE GENERATOR ") + generator);
    // For table T the body reads: begin "ID_T" = gen_id("GEN_T",1); suspend; end. Each call raises
    // the generator by one and returns the new value.
    TStringList procedure;
    procedure.Add(QStringLiteral("CREATE PROCEDURE ") + interbaseName(QStringLiteral("SERIAL_"), TableName) +
                  QStringLiteral("  RETURNS ("));
    procedure.Add(QStringLiteral("  ") + id + QStringLiteral(" INTEGER"));
    procedure.Add(QStringLiteral(") AS"));
    procedure.Add(QStringLiteral("begin ") + id + QStringLiteral(" = gen_id(") + generator +
                  QStringLiteral(",1); suspend; end"));
    Model->ExecStatement(statementOf(procedure));
}

void TMavInterbaseProperties::DropTable()
{
    TMavDefaultProperties::DropTable();
    // The procedure goes before the generator, because the engine refuses to drop a generator that
    // a procedure still uses. Only the procedure's failure is swallowed; one from dropping the
    // generator reaches the caller.
    try {
        Model->ExecStatement(QStringLiteral("DROP PROCEDURE ") +
                             interbaseName(QStringLiteral("SERIAL_"), TableName));
    } catch (const Exception &) {
        // A table created elsewhere may have no procedure.
    }
    // The engine owns its system tables: the generator goes through DDL.
    Model->ExecStatement(QStringLiteral("DROP GENERATOR ") +
                         interbaseName(QStringLiteral("GEN_"), TableName));
}

TMavSybaseProperties::TMavSybaseProperties(TMavDBModel *aModel) : TMavDefaultProperties(aModel)
{
    SetType(QStringLiteral("string"), columnTemplate(QStringLiteral("CHAR(%LENGTH%)")));
    SetType(QStringLiteral("memo"), columnTemplate(QStringLiteral("TEXT")));
    SetType(QStringLiteral("integer"), columnTemplate(QStringLiteral("INTEGER")));
    // The identity takes its size from the column: length 10 and scale 0 give NUMERIC(10, 0)
    // IDENTITY. GetString swaps in DOUBLE PRECISION for floats only, so this column needs a length
    // above 0.
    SetType(QStringLiteral("autoinc"), columnTemplate(QStringLiteral("NUMERIC(%LENGTH%, %SCALE%) IDENTITY")));
    SetType(QStringLiteral("date"), columnTemplate(QStringLiteral("DATETIME")));
    SetType(QStringLiteral("float"), columnTemplate(QStringLiteral("NUMERIC(%LENGTH%, %SCALE%)")));
    SetType(QStringLiteral("stream"), columnTemplate(QStringLiteral("BINARY(%LENGTH%)")));
}

TMavSQLProperties::TMavSQLProperties(TMavDBModel *aModel) : TMavDefaultProperties(aModel)
{
    SetType(QStringLiteral("string"), columnTemplate(QStringLiteral("CHAR(%LENGTH%)")));
    SetType(QStringLiteral("memo"), columnTemplate(QStringLiteral("TEXT")));
    SetType(QStringLiteral("integer"), columnTemplate(QStringLiteral("INTEGER")));
    SetType(QStringLiteral("autoinc"), columnTemplate(QStringLiteral("INTEGER IDENTITY")));
    SetType(QStringLiteral("date"), columnTemplate(QStringLiteral("DATETIME")));
    SetType(QStringLiteral("float"), columnTemplate(QStringLiteral("NUMERIC(%LENGTH%, %SCALE%)")));
    SetType(QStringLiteral("stream"), columnTemplate(QStringLiteral("IMAGE")));
}

QString TMavSQLProperties::GetSQLCreateField(TMavTableField *aField)
{
    // The nullable case is spelled out because SQL Server otherwise decides it by session and
    // database settings.
    return quote(aField->Name()) + QLatin1Char(' ') + aField->GetString() +
           (aField->NotNull ? QStringLiteral(" NOT NULL") : QStringLiteral(" NULL"));
}

TMavOracleProperties::TMavOracleProperties(TMavDBModel *aModel) : TMavDefaultProperties(aModel)
{
    SetType(QStringLiteral("string"), columnTemplate(QStringLiteral("CHAR(%LENGTH%)")));
    // Oracle allows a single LONG or LONG RAW column per table, so memo and stream columns compete
    // for that one place.
    SetType(QStringLiteral("memo"), columnTemplate(QStringLiteral("LONG")));
    // Integer and autoinc columns need a length above 0 here, since the unsized fallback in
    // GetString serves float columns alone.
    SetType(QStringLiteral("integer"), columnTemplate(QStringLiteral("NUMBER(%LENGTH%)")));
    SetType(QStringLiteral("autoinc"), columnTemplate(QStringLiteral("NUMBER(%LENGTH%)")));
    SetType(QStringLiteral("date"), columnTemplate(QStringLiteral("DATE")));
    SetType(QStringLiteral("float"), columnTemplate(QStringLiteral("NUMERIC(%LENGTH%, %SCALE%)")));
    SetType(QStringLiteral("stream"), columnTemplate(QStringLiteral("LONG RAW")));
}

TMavParadoxProperties::TMavParadoxProperties(TMavDBModel *aModel) : TMavDefaultProperties(aModel)
{
    SetType(QStringLiteral("string"), columnTemplate(QStringLiteral("CHAR(%LENGTH%)")));
    SetType(QStringLiteral("memo"), columnTemplate(QStringLiteral("BLOB(1, 1)")));
    SetType(QStringLiteral("integer"), columnTemplate(QStringLiteral("INTEGER")));
    SetType(QStringLiteral("autoinc"), columnTemplate(QStringLiteral("AUTOINC")));
    SetType(QStringLiteral("date"), columnTemplate(QStringLiteral("DATE")));
    SetType(QStringLiteral("float"), columnTemplate(QStringLiteral("DECIMAL(%LENGTH%, %SCALE%)")));
    SetType(QStringLiteral("stream"), columnTemplate(QStringLiteral("BLOB(1, 2)")));
}

TMavAccessProperties::TMavAccessProperties(TMavDBModel *aModel) : TMavDefaultProperties(aModel)
{
    SetType(QStringLiteral("string"), columnTemplate(QStringLiteral("TEXT")));
    SetType(QStringLiteral("memo"), columnTemplate(QStringLiteral("MEMO")));
    SetType(QStringLiteral("integer"), columnTemplate(QStringLiteral("NUMBER")));
    SetType(QStringLiteral("autoinc"), columnTemplate(QStringLiteral("AUTONUMBER")));
    SetType(QStringLiteral("date"), columnTemplate(QStringLiteral("DATE")));
    // There is no %LENGTH% in this text, so UnsizedFloatTemplate leaves it alone and the column's
    // length and scale have no effect.
    SetType(QStringLiteral("float"), columnTemplate(QStringLiteral("NUMBER")));
    SetType(QStringLiteral("stream"), columnTemplate(QStringLiteral("VARIANT")));
}

TMavMySQLProperties::TMavMySQLProperties(TMavDBModel *aModel) : TMavDefaultProperties(aModel)
{
    SetType(QStringLiteral("string"), columnTemplate(QStringLiteral("CHAR(%LENGTH%)")));
    SetType(QStringLiteral("memo"), columnTemplate(QStringLiteral("BLOB(1, 1)")));
    SetType(QStringLiteral("integer"), columnTemplate(QStringLiteral("INTEGER")));
    SetType(QStringLiteral("autoinc"), columnTemplate(QStringLiteral("INTEGER")));
    SetType(QStringLiteral("date"), columnTemplate(QStringLiteral("DATE")));
    SetType(QStringLiteral("float"), columnTemplate(QStringLiteral("NUMERIC(%LENGTH%, %SCALE%)")));
    SetType(QStringLiteral("stream"), columnTemplate(QStringLiteral("BLOB(1, 2)")));
}

// ---- SQLite

TMavSQLiteProperties::TMavSQLiteProperties(TMavDBModel *aModel) : TMavDefaultProperties(aModel)
{
    SetType(QStringLiteral("string"), columnTemplate(QStringLiteral("VARCHAR(%LENGTH%) COLLATE NOCASE")));
    SetType(QStringLiteral("memo"), columnTemplate(QStringLiteral("TEXT COLLATE NOCASE")));
    SetType(QStringLiteral("integer"), columnTemplate(QStringLiteral("INTEGER")));
    // SQLite accepts AUTOINCREMENT only on a column declared exactly INTEGER PRIMARY KEY, so the
    // key is part of the type text and no length may be added.
    SetType(QStringLiteral("autoinc"), columnTemplate(QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")));
    SetType(QStringLiteral("date"), columnTemplate(QStringLiteral("DATE")));
    SetType(QStringLiteral("float"), columnTemplate(QStringLiteral("NUMERIC(%LENGTH%, %SCALE%)")));
    SetType(QStringLiteral("smallint"), columnTemplate(QStringLiteral("SMALLINT")));
    SetType(QStringLiteral("datetime"), columnTemplate(QStringLiteral("DATETIME")));
    SetType(QStringLiteral("boolean"), columnTemplate(QStringLiteral("BOOLEAN")));
    SetType(QStringLiteral("stream"), columnTemplate(QStringLiteral("BLOB")));
}

std::unique_ptr<TStringList> TMavSQLiteProperties::GetSQLCreateTable()
{
    // The autoincrement column is the primary key itself: a second PRIMARY KEY line would be
    // refused, so the primary index is left out when it names that column alone.
    TMavIndexFields *primary = Indexes->FindPrimaryIndex();
    TMavTableField *autoinc = nullptr;
    // With several autoincrement columns the last one counts.
    for (TMavField *f : *Fields)
        if (f->FieldType() == kft_autoinc)
            autoinc = dynamic_cast<TMavTableField *>(f);
    // Without both there is no clash: a lone primary index gets its usual line, and a lone
    // autoincrement column already carries the key in its type.
    if (!primary || !autoinc)
        return TMavDefaultProperties::GetSQLCreateTable();
    // Key (ID) with autoincrement column id passes, as case is ignored; key (ID, LANG) is refused,
    // because the column's own key could not cover LANG.
    if (primary->Count() != 1 ||
        primary->GetField(0)->GetValue().compare(autoinc->Name(), Qt::CaseInsensitive) != 0)
        Abort(Format(QStringLiteral("Table %s: an autoincrement column must be the whole primary key"),
                     {TableName}));
    // With the option off, FindPrimaryIndex passes this index over in the inherited method, so its
    // key line is not written.
    primary->Options.Exclude(ixPrimary);
    std::unique_ptr<TStringList> lines;
    try {
        lines = TMavDefaultProperties::GetSQLCreateTable();
    } catch (...) {
        // The option must come back on the error path too; otherwise CreateSecondaryIndex would
        // later create the key as an ordinary index.
        primary->Options.Include(ixPrimary);
        throw;
    }
    primary->Options.Include(ixPrimary);
    return lines;
}
