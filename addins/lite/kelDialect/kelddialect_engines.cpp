// The dialects Kelbase ships. Their DDL templates are Pascal scripts run with the table or index
// as Self; each builds its statement from the object's fields, quoting every identifier in the
// server's way (a quote inside a name is doubled), and runs it through the connection.
#include "kelddialect_engines.h"

#include "kelddialect.h"
#include "kellitetypes.h"
#include "keluglobal.h"

namespace
{

// How a server writes identifiers and index statements.
struct EngineStyle {
    QChar Quote;            // '"' or '`'
    bool IndexInSchema;     // SQLite: the schema goes with the index name, the table is bare
    bool DropIndexOnTable;  // MySQL: DROP INDEX name ON table
    bool DropIndexInSchema; // SQLite, PostgreSQL: DROP INDEX schema.name
    bool DescendingKeyword; // Firebird: CREATE DESCENDING INDEX instead of DESC per column
    bool FoldPlainNames;    // Firebird: a plain table name in one case is the upper-case name
};

// Returns the functions that each of the four scripts starts with. Their order matters, as Pascal
// declares a function before its use: QuoteName, then QuoteCatalogName, SchemaPrefix and
// TableName, which build on it, and last Connect, which climbs from the object to its connection
// (type 102).
QString prelude(const EngineStyle &aStyle)
{
    // With FoldPlainNames, customers becomes "CUSTOMERS", since Firebird keeps unquoted names in
    // upper case; "customers", already in quotes, stays as it is; Customers has mixed case and my
    // table holds a space, so both are quoted unchanged. QuoteName runs first in each case, so a
    // name taken over as it stands is checked for line breaks too.
    const QString q = aStyle.Quote;
    // Column names are kept as the engine has them: QuoteName writes them quoted as they stand.
    // Firebird's table list shows a table kept in upper case in lower case, one kept in lower
    // case (or holding quotes) in double quotes: QuoteCatalogName takes such a table (or index)
    // name back, as the model does.
    const QString tables =
        aStyle.FoldPlainNames
            ? QStringLiteral(
                  "function IsPlainName(aName: String): Boolean;\n"
                  "var\n"
                  "  I: Integer;\n"
                  "  C: String;\n"
                  "begin\n"
                  "  Result := (Length(aName) > 0) and\n"
                  "    ((aName = LowerCase(aName)) or (aName = UpperCase(aName)));\n"
                  "  for I := 1 to Length(aName) do\n"
                  "  begin\n"
                  "    C := UpperCase(Copy(aName, I, 1));\n"
                  "    if I = 1 then\n"
                  "      Result := Result and (Pos(C, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ') > 0)\n"
                  "    else\n"
                  "      Result := Result and (Pos(C, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$') > 0);\n"
                  "  end;\n"
                  "end;\n"
                  "\n"
                  "function QuoteCatalogName(aName: String): String;\n"
                  "begin\n"
                  "  Result := QuoteName(aName);\n"
                  "  if (Length(aName) > 2) and (Copy(aName, 1, 1) = '\"') and\n"
                  "    (Copy(aName, Length(aName), 1) = '\"') and\n"
                  "    (Pos('\"', ChangeString(Copy(aName, 2, Length(aName) - 2), '\"\"', '')) = 0) then\n"
                  "    Result := aName\n"
                  "  else if IsPlainName(aName) then\n"
                  "    Result := QuoteName(UpperCase(aName));\n"
                  "end;\n"
                  "\n")
            : QStringLiteral("function QuoteCatalogName(aName: String): String;\n"
                             "begin\n"
                             "  Result := QuoteName(aName);\n"
                             "end;\n"
                             "\n");
    // The call to arg belongs to the first literal alone: its %1 marks become the quote character,
    // and the parts joined on after it are not scanned. With a backquote, a`b comes out as `a``b`.
    // A name with CR, LF or NUL raises an error, which ends the script before it runs its
    // statement. SchemaPrefix adds the owner when "prefix" is 1: on SQLite, owner main and table t
    // give "main"."t", otherwise just "t".
    return QStringLiteral("function QuoteName(aName: String): String;\n"
                          "begin\n"
                          "  if (Pos(#0, aName) > 0) or (Pos(#13, aName) > 0) or (Pos(#10, aName) > 0) then\n"
                          "    RaiseException(erCustomError, 'The name \"' + aName +\n"
                          "      '\" holds a line break or a NUL character: such names are not used in "
                          "statements');\n"
                          "  Result := '%1' + ChangeString(aName, '%1', '%1%1') + '%1';\n"
                          "end;\n"
                          "\n")
               .arg(q) +
           tables +
           QStringLiteral("function SchemaPrefix(aTable: TKelItemObject): String;\n"
                          "begin\n"
                          "  Result := '';\n"
                          "  if aTable['prefix'].AsInteger = 1 then\n"
                          "    Result := QuoteName(aTable['owner'].AsString) + '.';\n"
                          "end;\n"
                          "\n"
                          "function TableName(aTable: TKelItemObject): String;\n"
                          "begin\n"
                          "  Result := SchemaPrefix(aTable) + QuoteCatalogName(aTable['name'].AsString);\n"
                          "end;\n"
                          "\n"
                          "function Connect(aObject: TKelObject): TKelDConnect;\n"
                          "var\n"
                          "  Connection: TKelObject;\n"
                          "begin\n"
                          "  Connection := aObject.GetObjectByType(102, owUp);\n"
                          "  if Connection = nil then\n"
                          "    RaiseException(erCustomError, 'The object lies below no connection');\n"
                          "  Result := TKelDConnect(Connection.CBN['Connect']);\n"
                          "end;\n"
                          "\n");
}

// The script joins the DDL lines of the table's fields with commas and appends one PRIMARY KEY
// clause for the fields whose state bit 1 is set. The statement runs as the last step, so an empty
// field list or an unknown data type stops the script before the server sees anything of it.
QString createTable(const EngineStyle &aStyle)
{
    // Two key fields a and b on PostgreSQL end in PRIMARY KEY ("a", "b"). On SQLite a column whose
    // type template holds PRIMARY KEY sets OwnKey, and the clause is then left out for the whole
    // table, as a table can have just one primary key. The data type is looked up for this test
    // and to reject unknown types; the column text itself comes from the field's GetDDL.
    return QStringLiteral("{ Create Table: runs with the table as Self. }\n") + prelude(aStyle) +
           QStringLiteral(
               "function DataTypeOf(aField: TKelItemObject; aTypes: TKelListObject): TKelItemObject;\n"
               "begin\n"
               "  Result := nil;\n"
               "  if aTypes <> nil then\n"
               "    Result := aTypes.Find('name', aField['type'].AsString);\n"
               "  if Result = nil then\n"
               "    RaiseException(erCustomError, 'The dialect has no data type \"' + "
               "aField['type'].AsString +\n"
               "      '\" for the field ' + aField['name'].AsString);\n"
               "end;\n"
               "\n"
               "{ the field's DDL line, as the field page shows it }\n"
               "function ColumnText(aField: TKelItemObject): String;\n"
               "begin\n"
               "  Result := Trim(TKelDField(aField.CBN['Field']).GetDDL);\n"
               "end;\n"
               "\n"
               "var\n"
               "  Fields: TKelListObject;\n"
               "  Field, DataType: TKelItemObject;\n"
               "  Columns, Keys: String;\n"
               "  OwnKey: Boolean;\n"
               "  I: Integer;\n"
               "begin\n"
               "  Fields := TKelListObject(Self.GetObjectByType(111, owDown));\n"
               "  if (Fields = nil) or (Fields.Count = 0) then\n"
               "    RaiseException(erCustomError, 'The table ' + Self['name'].AsString + ' has no fields');\n"
               "  Columns := '';\n"
               "  Keys := '';\n"
               "  OwnKey := False;\n"
               "  for I := 0 to Fields.Count - 1 do\n"
               "  begin\n"
               "    Field := Fields.Item[I];\n"
               "    DataType := DataTypeOf(Field, Connect(Self).DataTypes);\n"
               "    if Columns <> '' then\n"
               "      Columns := Columns + ',' + #13#10;\n"
               "    Columns := Columns + ColumnText(Field);\n"
               "    { a type that makes its column the key (SQLite's autoincrement) needs no key clause }\n"
               "    if Pos('PRIMARY KEY', UpperCase(DataType['ddl'].AsString)) > 0 then\n"
               "      OwnKey := True\n"
               "    else if GetBit(Field['state'].AsInteger, 1) then\n"
               "    begin\n"
               "      if Keys <> '' then\n"
               "        Keys := Keys + ', ';\n"
               "      Keys := Keys + QuoteName(Field['name'].AsString);\n"
               "    end;\n"
               "  end;\n"
               "  if (Keys <> '') and not OwnKey then\n"
               "    Columns := Columns + ',' + #13#10 + 'PRIMARY KEY (' + Keys + ')';\n"
               "  Connect(Self).ExecuteStatement('CREATE TABLE ' + TableName(Self) + ' (' + #13#10 + Columns "
               "+ #13#10 "
               "+ ')');\n"
               "end.\n");
}

QString dropTable(const EngineStyle &aStyle)
{
    // TableName is the function Create Table uses too, so the same name, owner and prefix lead to
    // the same table.
    return QStringLiteral("{ Drop Table: runs with the table as Self. }\n") + prelude(aStyle) +
           QStringLiteral("begin\n"
                          "  Connect(Self).ExecuteStatement('DROP TABLE ' + TableName(Self));\n"
                          "end.\n");
}

QString tableOfIndex()
{
    // Goes into both index scripts, where Self is the index: TableOf climbs to the owning table
    // (type 107) and raises an error when there is none.
    return QStringLiteral("function TableOf(aIndex: TKelObject): TKelItemObject;\n"
                          "begin\n"
                          "  Result := TKelItemObject(aIndex.GetObjectByType(107, owUp));\n"
                          "  if Result = nil then\n"
                          "    RaiseException(erCustomError, 'The index lies below no table');\n"
                          "end;\n"
                          "\n");
}

// A column of an existing table as its statements write it: on Firebird the model resolves the
// name against the table's columns (v is the column v where there is one, else V).
QString columnOfTable(const EngineStyle &aStyle)
{
    // Both versions call functions of the prelude, so this text has to come after it in the
    // script. The Firebird version needs the table as well as the column, because the name alone
    // does not tell whether v or V is meant.
    const QString quoting =
        aStyle.FoldPlainNames
            ? QStringLiteral("  Result := Connect(aTable).QuoteColumn(aTable['name'].AsString, "
                             "aColumn);\n")
            : QStringLiteral("  Result := QuoteName(aColumn);\n");
    return QStringLiteral("function QuoteColumnOf(aTable: TKelItemObject; aColumn: String): String;\n"
                          "begin\n") +
           quoting + QStringLiteral("end;\n\n");
}

QString createIndex(const EngineStyle &aStyle)
{
    // With owner main and prefix 1, SQLite gets CREATE INDEX "main"."ix" ON "t", while the ODBC
    // dialect gets CREATE INDEX "ix" ON "main"."t". SQLite takes no schema in front of the table
    // here, so tableName below must leave the prefix out whenever indexName carries it.
    const QString indexName =
        aStyle.IndexInSchema ? QStringLiteral("SchemaPrefix(Table) + QuoteCatalogName(Self['name'].AsString)")
                             : QStringLiteral("QuoteCatalogName(Self['name'].AsString)");
    const QString tableName = aStyle.IndexInSchema
                                  ? QStringLiteral("QuoteCatalogName(Table['name'].AsString)")
                                  : QStringLiteral("TableName(Table)");
    // State bit 3 asks for descending order. Firebird sets the direction for the whole index in
    // front of the word INDEX, as in CREATE UNIQUE DESCENDING INDEX, so this step is placed after
    // the one that adds UNIQUE.
    const QString descending = aStyle.DescendingKeyword
                                   ? QStringLiteral("  if GetBit(Self['state'].AsInteger, 3) then\n"
                                                    "    Sql := Sql + 'DESCENDING ';\n")
                                   : QString();
    // Goes into the script as a Pascal expression. The constant False keeps ColumnList from adding
    // DESC where the DESCENDING keyword already gives the direction.
    const QString perColumn = aStyle.DescendingKeyword ? QStringLiteral("False")
                                                       : QStringLiteral("GetBit(Self['state'].AsInteger, 3)");
    // ColumnList cuts "fields" at the commas, trims the parts and skips empty ones: "a, ,b" in
    // descending order gives "a" DESC, "b" DESC on PostgreSQL, while "," alone leaves nothing and
    // raises the error for an index without fields. The arg at the end fills its three marks in
    // one pass and touches just the last literal.
    return QStringLiteral("{ Create Index: runs with the index as Self. }\n") + prelude(aStyle) +
           tableOfIndex() + columnOfTable(aStyle) +
           QStringLiteral("function ColumnList(aTable: TKelItemObject; aColumns: String; aDescending: "
                          "Boolean): String;\n"
                          "var\n"
                          "  Rest, Column: String;\n"
                          "  P: Integer;\n"
                          "begin\n"
                          "  Result := '';\n"
                          "  Rest := aColumns;\n"
                          "  while Rest <> '' do\n"
                          "  begin\n"
                          "    P := Pos(',', Rest);\n"
                          "    if P > 0 then\n"
                          "    begin\n"
                          "      Column := Trim(Copy(Rest, 1, P - 1));\n"
                          "      Delete(Rest, 1, P);\n"
                          "    end\n"
                          "    else\n"
                          "    begin\n"
                          "      Column := Trim(Rest);\n"
                          "      Rest := '';\n"
                          "    end;\n"
                          "    if Column <> '' then\n"
                          "    begin\n"
                          "      if Result <> '' then\n"
                          "        Result := Result + ', ';\n"
                          "      Result := Result + QuoteColumnOf(aTable, Column);\n"
                          "      if aDescending then\n"
                          "        Result := Result + ' DESC';\n"
                          "    end;\n"
                          "  end;\n"
                          "  if Result = '' then\n"
                          "    RaiseException(erCustomError, 'The index has no fields');\n"
                          "end;\n"
                          "\n"
                          "var\n"
                          "  Table: TKelItemObject;\n"
                          "  Sql: String;\n"
                          "begin\n"
                          "  Table := TableOf(Self);\n"
                          "  Sql := 'CREATE ';\n"
                          "  if GetBit(Self['state'].AsInteger, 1) then\n"
                          "    Sql := Sql + 'UNIQUE ';\n") +
           descending +
           QStringLiteral("  Sql := Sql + 'INDEX ' + %1 + ' ON ' + %2 +\n"
                          "    ' (' + ColumnList(Table, Self['fields'].AsString, %3) + ')';\n"
                          "  Connect(Self).ExecuteStatement(Sql);\n"
                          "end.\n")
               .arg(indexName, tableName, perColumn);
}

// The statement takes one of three forms. For index ix on table t with owner shop and prefix 1,
// MySQL gets DROP INDEX `ix` ON `shop`.`t`, PostgreSQL gets DROP INDEX "shop"."ix", and ODBC gets
// DROP INDEX "ix".
QString dropIndex(const EngineStyle &aStyle)
{
    QString statement;
    // MySQL keeps index names unique per table, not per schema, so the table has to be named.
    if (aStyle.DropIndexOnTable)
        statement = QStringLiteral(
            "'DROP INDEX ' + QuoteCatalogName(Self['name'].AsString) + ' ON ' + TableName(TableOf(Self))");
    else if (aStyle.DropIndexInSchema)
        statement = QStringLiteral(
            "'DROP INDEX ' + SchemaPrefix(TableOf(Self)) + QuoteCatalogName(Self['name'].AsString)");
    else
        statement = QStringLiteral("'DROP INDEX ' + QuoteCatalogName(Self['name'].AsString)");
    // The chosen text is a Pascal expression, not finished SQL: the names are read and quoted when
    // the script runs, not when the dialect is built.
    return QStringLiteral("{ Drop Index: runs with the index as Self. }\n") + prelude(aStyle) +
           tableOfIndex() +
           QStringLiteral("begin\n"
                          "  Connect(Self).ExecuteStatement(%1);\n"
                          "end.\n")
               .arg(statement);
}

QList<QPair<QString, QString>> templates(const EngineStyle &aStyle)
{
    // The names must match KelDefaultDDLNames, because fillDialect finds by them the empty rows
    // that loading a template list creates.
    return {{QStringLiteral("Create Table"), createTable(aStyle)},
            {QStringLiteral("Drop Table"), dropTable(aStyle)},
            {QStringLiteral("Create Index"), createIndex(aStyle)},
            {QStringLiteral("Drop Index"), dropIndex(aStyle)}};
}

// The ten data types in the order of the defaults: string, autoinc, smallint, integer, float,
// memo, boolean, date, datetime, stream.
QList<TKelDataTypeDefault> dataTypes(const QStringList &aTemplates, const QString &aNullText)
{
    // This is a copy, so the shared defaults keep their own templates. Matching goes by position
    // alone: index 4 is float, which takes the server's text, such as DECIMAL(%LENGTH%, %SCALE%),
    // and keeps its name, length 9, scale 2 and NOT NULL text. A shorter template list would leave
    // the last types with the default DDL.
    QList<TKelDataTypeDefault> types = KelDefaultDataTypes();
    for (int i = 0; i < types.size() && i < aTemplates.size(); ++i) {
        types[i].DDL = aTemplates[i];
        types[i].DDLNull = aNullText;
    }
    return types;
}

// Puts one entry on a line, with CR LF after the last one too, so that entries of two words such
// as GROUP BY stay whole.
QString keyWords(const QStringList &aWords)
{
    QString text;
    for (const QString &word : aWords)
        text += word + QStringLiteral("\r\n");
    return text;
}

// Filled during static initialisation and read when KelEngineDialects first builds its list, so
// that first call must not come from another static initialiser that may run earlier.
const QStringList commonWords = {
    QStringLiteral("SELECT"),  QStringLiteral("INSERT"),   QStringLiteral("UPDATE"),
    QStringLiteral("DELETE"),  QStringLiteral("CREATE"),   QStringLiteral("DROP"),
    QStringLiteral("ALTER"),   QStringLiteral("FROM"),     QStringLiteral("WHERE"),
    QStringLiteral("AND"),     QStringLiteral("OR"),       QStringLiteral("NOT"),
    QStringLiteral("NULL"),    QStringLiteral("IS"),       QStringLiteral("LIKE"),
    QStringLiteral("BETWEEN"), QStringLiteral("GROUP BY"), QStringLiteral("ORDER BY"),
    QStringLiteral("HAVING"),  QStringLiteral("DISTINCT"), QStringLiteral("LEFT"),
    QStringLiteral("RIGHT"),   QStringLiteral("INNER"),    QStringLiteral("JOIN"),
    QStringLiteral("ON"),      QStringLiteral("IN"),       QStringLiteral("EXISTS"),
    QStringLiteral("UNION"),   QStringLiteral("AS"),       QStringLiteral("INDEX"),
    QStringLiteral("TABLE"),   QStringLiteral("VIEW"),     QStringLiteral("INTO"),
    QStringLiteral("VALUES"),  QStringLiteral("SET"),      QStringLiteral("PRIMARY KEY"),
    QStringLiteral("COUNT"),   QStringLiteral("MAX"),      QStringLiteral("MIN"),
    QStringLiteral("SUM"),     QStringLiteral("AVG"),      QStringLiteral("CASE"),
    QStringLiteral("WHEN"),    QStringLiteral("THEN"),     QStringLiteral("ELSE"),
    QStringLiteral("END"),     QStringLiteral("COMMIT"),   QStringLiteral("ROLLBACK")};

QStringList withWords(std::initializer_list<const char *> aWords)
{
    // The extra words go into a copy; the common list stays as it is for the next dialect.
    QStringList words = commonWords;
    for (const char *word : aWords)
        words << QString::fromLatin1(word);
    return words;
}

} // namespace

const QList<TKelEngineDialect> &KelEngineDialects()
{
    // Built once, on the first call. KelSeedEngineDialects keeps pointers to the entries, so they
    // must stay in place afterwards.
    static const QList<TKelEngineDialect> dialects = [] {
        // The values follow the member order of EngineStyle, so a new flag in the middle of the
        // struct would shift their meaning here and in the mysql line. The other three styles are
        // copies of this one with single flags switched on.
        const EngineStyle ansi{u'"', false, false, false, false, false};
        EngineStyle sqlite = ansi;
        sqlite.IndexInSchema = true;
        sqlite.DropIndexInSchema = true;
        EngineStyle firebird = ansi;
        firebird.DescendingKeyword = true;
        firebird.FoldPlainNames = true;
        const EngineStyle mysql{u'`', false, true, false, false, false};
        // Just the drop takes a schema: PostgreSQL creates an index in the schema of its table and
        // accepts no schema before the name in CREATE INDEX, yet DROP INDEX needs it when that
        // schema is outside the search path.
        EngineStyle postgres = ansi;
        postgres.DropIndexInSchema = true;

        QList<TKelEngineDialect> list;
        // The autoinc template holds the words PRIMARY KEY, which the Create Table script looks
        // for: SQLite allows AUTOINCREMENT only in this form, so no separate key clause may
        // follow. The empty text at the end is the NULL text, so nullable columns carry no
        // keyword.
        list.append(
            {QStringLiteral("SQLite"), QStringLiteral("SQLite 3 database files"),
             keyWords(withWords({"LIMIT", "OFFSET", "AUTOINCREMENT", "PRAGMA", "VACUUM", "ATTACH", "GLOB"})),
             templates(sqlite),
             dataTypes({QStringLiteral("%NAME% VARCHAR(%LENGTH%) %NULL%"),
                        QStringLiteral("%NAME% INTEGER PRIMARY KEY AUTOINCREMENT"),
                        QStringLiteral("%NAME% SMALLINT %NULL%"), QStringLiteral("%NAME% INTEGER %NULL%"),
                        QStringLiteral("%NAME% DECIMAL(%LENGTH%, %SCALE%) %NULL%"),
                        QStringLiteral("%NAME% TEXT %NULL%"), QStringLiteral("%NAME% BOOLEAN %NULL%"),
                        QStringLiteral("%NAME% DATE %NULL%"), QStringLiteral("%NAME% DATETIME %NULL%"),
                        QStringLiteral("%NAME% BLOB %NULL%")},
                       QString())});
        // An identity column is not a key by itself. Its template lacks PRIMARY KEY, so the Create
        // Table script adds the clause when the field's key bit is set. Position picks the type:
        // TIMESTAMP stands ninth and so belongs to datetime.
        list.append(
            {QStringLiteral("Firebird"), QStringLiteral("Firebird 3 and InterBase databases"),
             keyWords(withWords({"FIRST", "SKIP", "ROWS", "GENERATOR", "SEQUENCE", "TRIGGER", "PROCEDURE",
                                 "EXECUTE BLOCK", "RETURNING", "GEN_ID"})),
             templates(firebird),
             dataTypes({QStringLiteral("%NAME% VARCHAR(%LENGTH%) %NULL%"),
                        QStringLiteral("%NAME% INTEGER GENERATED BY DEFAULT AS IDENTITY"),
                        QStringLiteral("%NAME% SMALLINT %NULL%"), QStringLiteral("%NAME% INTEGER %NULL%"),
                        QStringLiteral("%NAME% DECIMAL(%LENGTH%, %SCALE%) %NULL%"),
                        QStringLiteral("%NAME% BLOB SUB_TYPE TEXT %NULL%"),
                        QStringLiteral("%NAME% BOOLEAN %NULL%"), QStringLiteral("%NAME% DATE %NULL%"),
                        QStringLiteral("%NAME% TIMESTAMP %NULL%"),
                        QStringLiteral("%NAME% BLOB SUB_TYPE BINARY %NULL%")},
                       QString())});
        // MySQL accepts AUTO_INCREMENT only on a column that is a key, so an autoinc field needs
        // its key bit set; the Create Table script then adds the clause. The template states NOT
        // NULL itself and has no %NULL% mark.
        list.append(
            {QStringLiteral("MySQL"), QStringLiteral("MySQL and MariaDB servers"),
             keyWords(withWords(
                 {"LIMIT", "OFFSET", "AUTO_INCREMENT", "SHOW", "DESCRIBE", "USE", "ENGINE", "REPLACE"})),
             templates(mysql),
             dataTypes({QStringLiteral("%NAME% VARCHAR(%LENGTH%) %NULL%"),
                        QStringLiteral("%NAME% INTEGER NOT NULL AUTO_INCREMENT"),
                        QStringLiteral("%NAME% SMALLINT %NULL%"), QStringLiteral("%NAME% INTEGER %NULL%"),
                        QStringLiteral("%NAME% DECIMAL(%LENGTH%, %SCALE%) %NULL%"),
                        QStringLiteral("%NAME% LONGTEXT %NULL%"), QStringLiteral("%NAME% BOOLEAN %NULL%"),
                        QStringLiteral("%NAME% DATE %NULL%"), QStringLiteral("%NAME% DATETIME %NULL%"),
                        QStringLiteral("%NAME% LONGBLOB %NULL%")},
                       QStringLiteral("NULL"))});
        // SERIAL is an integer column filled from a sequence and already NOT NULL, so its template
        // has no %NULL% mark. It makes no key; the field's key bit brings in the PRIMARY KEY
        // clause.
        list.append(
            {QStringLiteral("PostgreSQL"), QStringLiteral("PostgreSQL servers"),
             keyWords(withWords(
                 {"LIMIT", "OFFSET", "RETURNING", "SERIAL", "SEQUENCE", "SCHEMA", "ILIKE", "ANALYZE"})),
             templates(postgres),
             dataTypes({QStringLiteral("%NAME% VARCHAR(%LENGTH%) %NULL%"), QStringLiteral("%NAME% SERIAL"),
                        QStringLiteral("%NAME% SMALLINT %NULL%"), QStringLiteral("%NAME% INTEGER %NULL%"),
                        QStringLiteral("%NAME% NUMERIC(%LENGTH%, %SCALE%) %NULL%"),
                        QStringLiteral("%NAME% TEXT %NULL%"), QStringLiteral("%NAME% BOOLEAN %NULL%"),
                        QStringLiteral("%NAME% DATE %NULL%"), QStringLiteral("%NAME% TIMESTAMP %NULL%"),
                        QStringLiteral("%NAME% BYTEA %NULL%")},
                       QStringLiteral("NULL"))});
        // Keeps to plain types, as the server behind the data source can be any: autoinc is an
        // ordinary INTEGER that numbers nothing by itself, boolean a SMALLINT and memo a VARCHAR
        // of up to 4000 characters.
        list.append(
            {QStringLiteral("ODBC"), QStringLiteral("Other ODBC data sources (SQL-92)"),
             keyWords(withWords({"GRANT", "REVOKE", "CHECK", "FOREIGN KEY", "REFERENCES"})), templates(ansi),
             dataTypes({QStringLiteral("%NAME% VARCHAR(%LENGTH%) %NULL%"),
                        QStringLiteral("%NAME% INTEGER %NULL%"), QStringLiteral("%NAME% SMALLINT %NULL%"),
                        QStringLiteral("%NAME% INTEGER %NULL%"),
                        QStringLiteral("%NAME% DECIMAL(%LENGTH%, %SCALE%) %NULL%"),
                        QStringLiteral("%NAME% VARCHAR(4000) %NULL%"),
                        QStringLiteral("%NAME% SMALLINT %NULL%"), QStringLiteral("%NAME% DATE %NULL%"),
                        QStringLiteral("%NAME% TIMESTAMP %NULL%"), QStringLiteral("%NAME% BLOB %NULL%")},
                       QString())});
        // dBase and XML table directories: the file models make and drop tables themselves; a
        // BDE alias of a folder takes the plain SQL statements. The data types are the ten the
        // file models store; a date is a date field (a dBase file has no date-and-time field).
        QList<TKelDataTypeDefault> files = KelDefaultDataTypes();
        // Finds the type by name, so its place in the list does not matter here. The other nine
        // keep the default templates.
        for (TKelDataTypeDefault &type : files)
            if (type.Name == QLatin1String("date"))
                type.DDL = QStringLiteral("%NAME% DATE %NULL%");
        list.append({QStringLiteral("File Systems"), QStringLiteral("dBase and XML table directories"),
                     keyWords(commonWords), templates(ansi), files});
        return list;
    }();
    return dialects;
}

namespace
{

void setText(TKelItemObject *aItem, const char *aField, const QString &aValue)
{
    // A field the item lacks is skipped without an error.
    if (TMavField *field = aItem->GetFBN(QLatin1String(aField)))
        field->SetString(aValue);
}

// The list of the given type below the dialect (its part list and the part are loaded first).
TKelListObject *listOf(TKelItemObject *aDialect, quint16 aType)
{
    // Gives null when there is no such part or it is not a list; the callers test for this and
    // leave that part out.
    return dynamic_cast<TKelListObject *>(aDialect->GetObjectByType(aType, owDown));
}

// Expects a dialect that is already saved, since its parts carry its identifier. It writes over
// what the parts hold, so KelSeedEngineDialects calls it for newly added dialects only; on a
// user's dialect it would replace their texts.
void fillDialect(TKelItemObject *aDialect, const TKelEngineDialect &aEngine)
{
    // The key words are one text in the first item. With an empty list nothing is written, as no
    // item is added here.
    if (TKelListObject *words = listOf(aDialect, KelLiteType::KeyWordList); words && words->Count() > 0) {
        TKelItemObject *item = words->GetItem(0);
        item->BeginEdit();
        // the key words keep their line ends, which SetString would trim
        if (TMavField *text = item->GetFBN(QStringLiteral("words")))
            text->SetValue(aEngine.KeyWords);
        item->ApplyEdit();
    }
    if (TKelListObject *ddls = listOf(aDialect, KelLiteType::DDLList)) {
        for (const auto &[name, script] : aEngine.DDLs) {
            // Loading the list creates the four standard rows with empty text, so they are
            // normally found here and reused. Adding without this look-up would leave two rows of
            // the same name.
            TKelItemObject *item = ddls->Find(QStringLiteral("name"), name);
            if (!item)
                item = ddls->AddItemType(KelLiteType::DDLItem);
            item->BeginEdit();
            setText(item, "name", name);
            setText(item, "ddl", script);
            item->ApplyEdit();
        }
        KelDialectSortByName(ddls);
    }
    if (TKelListObject *types = listOf(aDialect, KelLiteType::DataTypeList)) {
        // Rows made on load hold the general defaults and now get the engine's values: on SQLite
        // "stream" goes from IMAGE to BLOB.
        for (const TKelDataTypeDefault &type : aEngine.DataTypes) {
            TKelItemObject *item = types->Find(QStringLiteral("name"), type.Name);
            if (!item)
                item = types->AddItemType(KelLiteType::DataType);
            item->BeginEdit();
            setText(item, "name", type.Name);
            setText(item, "ddl", type.DDL);
            setText(item, "deflength", QString::number(type.DefLength));
            setText(item, "defscale", QString::number(type.DefScale));
            setText(item, "ddlnull", type.DDLNull);
            setText(item, "ddlnotnull", type.DDLNotNull);
            item->ApplyEdit();
        }
        KelDialectSortByName(types);
    }
}

// A shipped template left empty in a stored dialect (one an older version shipped so) takes the
// shipped text; a template the user wrote stays.
bool fillEmptyTemplates(TKelItemObject *aDialect, const TKelEngineDialect &aEngine)
{
    TKelListObject *ddls = listOf(aDialect, KelLiteType::DDLList);
    if (!ddls)
        return false;
    bool filled = false;
    for (const auto &[name, script] : aEngine.DDLs) {
        TKelItemObject *item = ddls->Find(QStringLiteral("name"), name);
        TMavField *text = item ? item->GetFBN(QStringLiteral("ddl")) : nullptr;
        // Text of blanks or line breaks alone counts as empty. With "Drop Table" empty and the
        // other three written, one row changes and the result is true, which tells the caller to
        // save.
        if (!text || !text->GetValue().trimmed().isEmpty() || script.isEmpty())
            continue;
        item->BeginEdit();
        text->SetValue(script);
        item->ApplyEdit();
        filled = true;
    }
    return filled;
}

} // namespace

// Adds the shipped dialects that the list lacks in two rounds, first the rows, then their parts. A
// second call finds them by name and saves nothing. A shipped dialect that was deleted or renamed
// since is added again.
void KelSeedEngineDialects(TKelListObject *aDialects)
{
    // Remembers which rows are new, so that the second round leaves the user's dialects alone. The
    // engine pointers stay valid because they point into the static list of KelEngineDialects, not
    // to copies made by the loop.
    QList<QPair<TKelItemObject *, const TKelEngineDialect *>> added;
    for (const TKelEngineDialect &engine : KelEngineDialects()) {
        if (aDialects->Find(QStringLiteral("name"), engine.Name))
            continue; // the user's dialect of that name wins
        TKelItemObject *dialect = aDialects->AddItemType(KelLiteType::Dialect);
        dialect->BeginEdit();
        setText(dialect, "name", engine.Name);
        setText(dialect, "descpt", engine.Description);
        dialect->ApplyEdit();
        added.append({dialect, &engine});
    }
    if (added.isEmpty())
        return;
    // The dialect rows first: their children carry the dialect's identifier.
    aDialects->Save();
    for (const auto &[dialect, engine] : added)
        fillDialect(dialect, *engine);
    // Stores the parts, which were filled after the first save.
    aDialects->Save();
}

// Serves lists that already hold a "File Systems" dialect; where it is missing nothing is added,
// as that is the task of KelSeedEngineDialects.
void KelFillEmptyEngineTemplates(TKelListObject *aDialects)
{
    // Turns true once a template is filled. In the loop fillEmptyTemplates stands to the left of
    // ||, so it is called even when the flag is already set.
    bool filled = false;
    // Only "File Systems" was shipped with empty templates; an empty template of another dialect
    // is the user's own doing and stays.
    for (const TKelEngineDialect &engine : KelEngineDialects())
        if (engine.Name == QLatin1String("File Systems"))
            if (TKelItemObject *stored = aDialects->Find(QStringLiteral("name"), engine.Name))
                filled = fillEmptyTemplates(stored, engine) || filled;
    // Without a change there is no write to the database.
    if (filled)
        aDialects->Save();
}
