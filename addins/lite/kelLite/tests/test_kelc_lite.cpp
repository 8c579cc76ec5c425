// Script import of the Lite add-in: what scripts see of connections, dialect templates, fields
// and new objects.
#include "dialecttest.h"
#include "kellitetypes.h"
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

} // namespace
