// Script import of the Lite add-in: what scripts see of connections, dialect templates, fields
// and new objects.
#include "dialecttest.h"
#include "kellitetypes.h"
#include "kelsqlite.h"
#include "keluprocesor.h"

namespace
{

class LiteScripts : public DialectTest
{
protected:
    void SetUp() override
    {
        DialectTest::SetUp();
        ASSERT_NE(start(), nullptr);
        connections = startLite();
        ASSERT_NE(connections, nullptr);
        const QString file = app + "data.sqlite";
        QFile(file).open(QIODevice::WriteOnly);
        connection = connections->AddItemType(KelLiteType::Connect);
        connection->BeginEdit();
        connection->GetFBN("coname")->SetString("data");
        connection->GetFBN("model")->SetString("NATIVE-SQLITE");
        connection->GetFBN("alias")->SetString(file);
        connection->GetFBN("dialect")->SetString("SQLite");
        connection->ApplyEdit();
    }
    // Runs the script with Self and gives the lines it wrote, or the log's end on failure.
    QStringList output(TKelObject *aSelf, const QString &aBody)
    {
        auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
        macro->GetSource()->SetText(aBody);
        TKelProcesor *procesor = macro->GetProcesor();
        procesor->Data = aSelf;
        QStringList lines;
        procesor->OnOutPutLine = [&lines](const QString &aTxt) { lines << aTxt; };
        if (!macro->Execute() || !macro->GetProcesor()->Compiled) // a compile error answers True
            lines << QStringLiteral("FAILED");
        return lines;
    }
    TKelListObject *connections = nullptr;
    TKelItemObject *connection = nullptr;
};

TEST_F(LiteScripts, theFunctionsAndClasses_reachTheModel)
{
    TKelItemObject *table = listOf(connection, 106)->AddItemType(KelLiteType::Table);
    set(table, "name", "orders");
    TKelItemObject *field = listOf(table, 111)->AddItemType(KelLiteType::Field);
    set(field, "name", "id");
    set(field, "type", "integer");
    struct Case {
        TKelObject *self;
        const char *body;
        const char *out;
    } cases[] = {
        {table,
         "if Pos('CREATE INDEX', UpperCase(KelLite_GetDDL(Self, 'create index'))) > 0 then Writeln('found');",
         "found"},
        {nullptr, "Writeln('[' + KelLite_GetDDL(nil, 'Create Index') + ']');", "[]"},
        {table, "Writeln(KelLite_Connection(Self)['coname'].AsString);", "data"},
        {table,
         "Writeln(TKelDConnect(KelLite_Connection(Self).CBN['Connect']).DataTypes.Find('name', "
         "'autoinc')['ddl'].AsString);",
         "%NAME% INTEGER PRIMARY KEY AUTOINCREMENT"},
        {field,
         "TKelDField(Self.CBN['Field']).IsPrimary := True;"
         "Writeln(IntToStr(Self['state'].AsInteger) + ' ' + Trim(TKelDField(Self.CBN['Field']).GetDDL));",
         // the column line of the dialect's data type
         "2 \"id\" INTEGER NOT NULL"},
        {table,
         "var c: TKelItemObject; begin c := KelLite_CreateConnection('ADO', 'ODBC', 'DSN=x', '', '');"
         " Writeln(IntToStr(c.TypeObject) + ' ' + c['model'].AsString + ' ' + c['dialect'].AsString + ' [' + "
         "c['login'].AsString + ']');"
         " c.Free; end.",
         "102 ADO ODBC []"},
    };
    for (const Case &c : cases) {
        QString body = QString::fromUtf8(c.body);
        if (!body.startsWith("var"))
            body = "begin " + body + " end.";
        const QStringList lines = output(c.self, body);
        EXPECT_EQ(lines.join('|'), QString::fromUtf8(c.out)) << c.body;
    }
    EXPECT_EQ(connections->Count(), 1); // the script's connection joined no list
}

// A script that updates or deletes a row by its key after another connection deleted it gets the
// error the data page reports, naming the table and the key; a row that is there is written.
TEST_F(LiteScripts, updateAndDeleteOfARowThatIsGone_raiseNamingTheTableAndTheKey)
{
    const QString file = app + "data.sqlite";
    sqliteExec(file, {"CREATE TABLE goods (id INTEGER PRIMARY KEY, name TEXT)",
                      "INSERT INTO goods VALUES (1, 'apple'), (2, 'pear')"});
    const QString body = QStringLiteral(
        "var c: TKelDConnect; v, w: TMavFields;\n"
        "begin\n"
        "  c := TKelDConnect(Self.CBN['Connect']);\n"
        "  v := TMavFields.Create; w := TMavFields.Create;\n"
        "  v.AddField('name', kft_string, 'pearl'); v.Changed := True;\n"
        "  w.AddField('id', kft_integer, '%1');\n"
        "  try c.Update(v, w, 'goods'); Writeln('updated'); except Writeln(ExceptionParam); end;\n"
        "  try c.Delete(w, 'goods'); Writeln('deleted'); except Writeln(ExceptionParam); end;\n"
        "  w.Free; v.Free;\n"
        "end.");
    EXPECT_EQ(output(connection, body.arg(1)), (QStringList{"updated", "deleted"}));
    EXPECT_EQ(sqliteRows(file, "SELECT id, name FROM goods"), QStringList{"2|pear"});
    sqliteExec(file, {"DELETE FROM goods WHERE id = 2"});
    EXPECT_EQ(
        output(connection, body.arg(2)),
        (QStringList{"The row of goods where id = 2 was not updated: it was changed or deleted meanwhile",
                     "The row of goods where id = 2 was not deleted: it was changed or deleted meanwhile"}));
    EXPECT_EQ(sqliteRows(file, "SELECT COUNT(*) FROM goods"), QStringList{"0"});
}

} // namespace
