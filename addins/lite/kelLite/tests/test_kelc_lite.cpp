// Script import of the Lite add-in: what scripts see of connections, dialect templates, fields
// and new objects.
#include "dialecttest.h"
#include "kellitetypes.h"
#include "kelsqlite.h"
#include "keluprocesor.h"
#include "tablefixture.h"

namespace
{

// kelDialect and kelLite started as the program starts them.
class LiteStarted : public DialectTest
{
protected:
    void SetUp() override
    {
        DialectTest::SetUp();
        startBoth();
    }
    // An assertion that fails here leaves this helper, not the test that called it. The list is
    // taken again at each start, so pointers to it or its items from before a restart must not be
    // used afterwards.
    void startBoth()
    {
        ASSERT_NE(start(), nullptr);
        connections = startLite();
        ASSERT_NE(connections, nullptr);
    }
    // As a restart of the program, on the same application directory.
    void restart()
    {
        stop();
        startBoth();
    }

    // The list that startLite() gave at the latest start; the fixture does not delete it.
    TKelListObject *connections = nullptr;
};

// Adds one connection named "data" on an empty SQLite file, and runs scripts with any model object
// as their Self. Tables a test adds to the model are not created in that file; a test that needs
// real rows makes them with sqliteExec().
class LiteScripts : public LiteStarted
{
protected:
    void SetUp() override
    {
        LiteStarted::SetUp();
        const QString file = app + "data.sqlite";
        // Opening for writing creates the file, and the temporary QFile closes it again at the end
        // of the statement. SQLite takes an empty file as an empty database.
        QFile(file).open(QIODevice::WriteOnly);
        connection = connections->AddItemType(KelLiteType::Connect);
        // The fields are set between BeginEdit() and ApplyEdit(). Name and dialect both have to be
        // filled, because ApplyEdit() refuses a connection that lacks them.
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
        // Data is what the script sees as Self, so it is set before the run; nullptr is allowed
        // for scripts that do not use Self.
        procesor->Data = aSelf;
        QStringList lines;
        procesor->OnOutPutLine = [&lines](const QString &aTxt) { lines << aTxt; };
        // On failure the bare word FAILED follows the lines already written, without the reason.
        if (!macro->Execute() || !macro->GetProcesor()->Compiled) // a compile error answers True
            lines << QStringLiteral("FAILED");
        return lines;
    }
    TKelItemObject *connection = nullptr;
};

TEST_F(LiteScripts, theFunctionsAndClasses_reachTheModel)
{
    // 106 is the type of a table list and 111 that of a field list. Both objects live in the model
    // alone, so the DDL asked for below comes from the dialect's templates and not from a table in
    // the database.
    TKelItemObject *table = listOf(connection, 106)->AddItemType(KelLiteType::Table);
    set(table, "name", "orders");
    TKelItemObject *field = listOf(table, 111)->AddItemType(KelLiteType::Field);
    set(field, "name", "id");
    set(field, "type", "integer");
    // The cases run in order on the same objects, so a change such as IsPrimary on the field stays
    // for those after it. Brackets around a value make an empty answer visible: "[]" is an empty
    // text, while no output at all would be "". The data type's template is expected with its
    // %NAME% marker still unfilled.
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
        // A body that begins with "var" brings its own begin and end; any other is a list of
        // statements and gets them here, so "Writeln('x');" becomes "begin Writeln('x'); end.".
        QString body = QString::fromUtf8(c.body);
        if (!body.startsWith("var"))
            body = "begin " + body + " end.";
        const QStringList lines = output(c.self, body);
        // Joined, so that an extra line or a FAILED shows up in the comparison: "found|FAILED" is
        // not "found".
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
    // v holds the new values and w the key; %1 is the id to look for. Each call has its own try
    // block, so the delete still runs after the update has raised, and both messages come out of
    // one script.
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
    // With key 1 the row is renamed and then deleted, which leaves row 2 as it was.
    EXPECT_EQ(output(connection, body.arg(1)), (QStringList{"updated", "deleted"}));
    EXPECT_EQ(sqliteRows(file, "SELECT id, name FROM goods"), QStringList{"2|pear"});
    // Row 2 goes away behind the back of the script's connection, so the next run with key 2 finds
    // nothing to update and nothing to delete.
    sqliteExec(file, {"DELETE FROM goods WHERE id = 2"});
    EXPECT_EQ(
        output(connection, body.arg(2)),
        (QStringList{"The row of goods where id = 2 was not updated: it was changed or deleted meanwhile",
                     "The row of goods where id = 2 was not deleted: it was changed or deleted meanwhile"}));
    // An update that met no row must not have put one in its place.
    EXPECT_EQ(sqliteRows(file, "SELECT COUNT(*) FROM goods"), QStringList{"0"});
}

} // namespace

namespace
{

// A layout database that holds generic objects numbered 1 to 3 beside connections, tables (with a
// field each) and statements numbered 1 to 3; scripts delete the stored objects after a restart.
class StoredObjectScripts : public LiteStarted
{
protected:
    QString layoutFile() const { return app + "Layout/KelbaseLayout.sqlite"; }
    // Generic objects (when asked), then c1..c3 each with a table t<i> (field f<i>) and a
    // statement s<i>, saved; then the program starts again.
    void makeLayout(bool aGeneric)
    {
        // The generic objects share the layout database with the Lite tables and get the same
        // numbers 1 to 3. A delete that went by the number alone would therefore hit a generic row
        // as well, and genericRows() would show it.
        if (aGeneric) {
            TKelListObject generic(nullptr);
            generic.Db = connections->GetDb();
            for (int i = 1; i <= 3; ++i) {
                // AdoptItem() takes the ownership and gives back the plain pointer, through which
                // the item is filled before AddItem() puts it in the list.
                TKelItemObject *item = generic.AdoptItem(std::make_unique<TKelItemObject>(&generic));
                // New and changed are flagged by hand, as these plain objects do not go through
                // BeginEdit() and ApplyEdit().
                item->Inserted = true;
                item->Fields->AddField("name", kft_string, QStringLiteral("g%1").arg(i));
                // A memo beside the short string, so that both kinds of stored value are at stake
                // when something is deleted.
                item->Fields->AddField("note", kft_memo, QStringLiteral("the long text of g%1").arg(i));
                item->SetChanged(true);
                generic.AddItem(item);
            }
            generic.Save();
        }
        QFile(app + "data.sqlite").open(QIODevice::WriteOnly); // the connections' database, empty
        for (int i = 1; i <= 3; ++i) {
            TKelItemObject *connection =
                addTestConnection(connections, "NATIVE-SQLITE", app + "data.sqlite", "SQLite");
            set(connection, "coname", QStringLiteral("c%1").arg(i));
            TKelItemObject *table =
                listOf(connection, KelLiteType::TableList)->AddItemType(KelLiteType::Table);
            set(table, "name", QStringLiteral("t%1").arg(i));
            TKelItemObject *field = listOf(table, KelLiteType::FieldList)->AddItemType(KelLiteType::Field);
            set(field, "name", QStringLiteral("f%1").arg(i));
            set(field, "type", "integer");
            // The item from GetChild() gets its type and its new mark before New(), the same order
            // the tests use for a connection made by hand.
            TKelItemObject *statement = listOf(connection, KelLiteType::SQLList)->GetChild();
            statement->TypeObject = KelLiteType::SQL;
            statement->Inserted = true;
            statement->BeginEdit();
            statement->New();
            statement->GetFBN("name")->SetString(QStringLiteral("s%1").arg(i));
            // A failure here leaves makeLayout() alone; the caller notices through its comparison
            // of ownRows() with the full set.
            ASSERT_TRUE(statement->ApplyEdit());
            // Saved once in each pass, so that number i stands for c<i>, t<i>, f<i> and s<i> in
            // their four tables. The rows each case expects to be left rest on that.
            connections->Save();
        }
        // The scripts are to meet objects loaded from the database, not the ones built here.
        restart();
    }
    // The identifiers left in each own table: "conlst:1,2 tbllst:... tblfld:... sqllst:...".
    QString ownRows() const
    {
        // A table without rows still gives its name and colon, so an emptied layout reads "conlst:
        // tbllst: tblfld: sqllst:".
        QStringList parts;
        for (const char *table : {"conlst", "tbllst", "tblfld", "sqllst"})
            parts << QString::fromLatin1(table) + u':' +
                         sqliteRows(layoutFile(), QStringLiteral("SELECT ident FROM %1 ORDER BY ident")
                                                      .arg(QString::fromLatin1(table)))
                             .join(u',');
        return parts.join(u' ');
    }
    // Every row of the generic tables; none when there are no such tables.
    QStringList genericRows() const
    {
        // The names of the tables that exist open the result, so a table that appears or vanishes
        // changes it too. When the list is empty the selects below are skipped, as they would name
        // missing tables.
        QStringList rows =
            sqliteRows(layoutFile(), "SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                     "name IN ('kelitems', 'keldata', 'kelmemo') ORDER BY name");
        for (const char *sql :
             {"SELECT * FROM kelitems ORDER BY ident", "SELECT * FROM keldata ORDER BY ident",
              "SELECT * FROM kelmemo ORDER BY keldata"})
            if (!rows.isEmpty())
                rows << sqliteRows(layoutFile(), QString::fromLatin1(sql));
        return rows;
    }
    // True when the script both compiled and ran. No Self is set, so a script has to reach the
    // objects through Projects.
    bool run(const QString &aBody)
    {
        auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
        macro->GetSource()->SetText(aBody);
        return macro->Execute() && macro->GetProcesor()->Compiled;
    }
};

TEST_F(StoredObjectScripts, deleteOfAStoredObject_removesItsOwnRowsOnly_andNoGenericRowOfItsNumber)
{
    const QString all = "conlst:1,2,3 tbllst:1,2,3 tblfld:1,2,3 sqllst:1,2,3";
    // Put before each case's body: L is the connection list and C the connection c2, whether the
    // body uses them or not.
    const QString find = "L := Projects.Project['connections']; C := L.Find('coname', 'c2');\n";
    // left is what ownRows() gives after the script. Deleting t2 takes f2 along and leaves the
    // statements, hence tbllst:1,3 tblfld:1,3 sqllst:1,2,3; deleting c1 takes number 1 out of all
    // four tables. The cases that also call Save check that the save neither removes more nor
    // writes the deleted objects back.
    struct Case {
        const char *what;
        bool generic;
        QString body;
        QString left;
    } cases[] = {
        {"a connection", true, "L.Find('coname', 'c1').Delete;",
         "conlst:2,3 tbllst:2,3 tblfld:2,3 sqllst:2,3"},
        {"a connection, then the list's Save", true, "L.Find('coname', 'c1').Delete; L.Save;",
         "conlst:2,3 tbllst:2,3 tblfld:2,3 sqllst:2,3"},
        {"a connection, no generic tables", false, "L.Find('coname', 'c1').Delete;",
         "conlst:2,3 tbllst:2,3 tblfld:2,3 sqllst:2,3"},
        {"a table", true, "TKelListObject(C.GetObjectByType(106, owDown)).Find('name', 't2').Delete;",
         "conlst:1,2,3 tbllst:1,3 tblfld:1,3 sqllst:1,2,3"},
        {"a statement, then the list's Save", true,
         "TKelListObject(C.GetObjectByType(117, owDown)).Find('name', 's2').Delete; L.Save;",
         "conlst:1,2,3 tbllst:1,2,3 tblfld:1,2,3 sqllst:1,3"},
        {"the table list's Delete", true, "TKelListObject(C.GetObjectByType(106, owDown)).Delete;",
         "conlst:1,2,3 tbllst:1,3 tblfld:1,3 sqllst:1,2,3"},
        {"the connection list's Delete", true, "L.Delete;", "conlst: tbllst: tblfld: sqllst:"},
        {"the connection list's Delete, then its Save", true, "L.Delete; L.Save;",
         "conlst: tbllst: tblfld: sqllst:"},
        // made in this run: an item of the list's own class, not one the load made
        {"a connection made in this run", true,
         "N := L.GetChild; N.TypeObject := 102; N.Inserted := True; N.BeginEdit; N.New;\n"
         "N['coname'].AsString := 'c4'; N['dialect'].AsString := 'SQLite'; N.ApplyEdit; L.Save;\n"
         "N.Delete;",
         all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts on a fresh layout, so its numbers begin at 1 again. The program is
        // stopped before its folder is removed and started afterwards, which creates the database
        // anew.
        stop();
        QDir(app + "Layout").removeRecursively();
        startBoth();
        makeLayout(c.generic);
        ASSERT_EQ(ownRows(), all);
        // Taken after the restart inside makeLayout() and before the script, so a difference later
        // on is the script's doing.
        const QStringList generic = genericRows();
        if (c.generic) {
            // Confirms that the numbers really overlap; without that the comparison of the generic
            // rows would prove nothing.
            ASSERT_EQ(sqliteRows(layoutFile(), "SELECT ident FROM kelitems"), QStringList({"1", "2", "3"}));
        }

        ASSERT_TRUE(run("var L: TKelListObject; C, N: TKelItemObject;\nbegin\n" + find + c.body + "\nend."));

        EXPECT_EQ(ownRows(), c.left);
        // In the case without generic tables this also says that the delete did not create them.
        EXPECT_EQ(genericRows(), generic);
        // and so after a restart
        restart();
        // What loads must agree with what is stored: after c1 is deleted, both sides are "2".
        // Should the query give no row, value(0) is an empty text and the comparison fails.
        EXPECT_EQ(QString::number(connections->Count()),
                  sqliteRows(layoutFile(), "SELECT COUNT(*) FROM conlst").value(0));
    }
}

} // namespace
