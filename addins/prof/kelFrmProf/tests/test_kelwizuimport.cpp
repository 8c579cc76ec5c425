// The text import wizard model: reading rows and columns, the generated script, and import runs
// into a SQLite table's data list (added and updated rows, limits, failures).
#include "litefixture.h"

#include <QRegularExpression>

#include "kelddata.h"
#include "kellitetypes.h"
#include "keluprocesor.h"
#include "kelwizuimport.h"
#include "kelwizuimportrows.h"
#include "rtlexceptions.h"
#include "rtlstream.h"

namespace
{

// One row of the table for readAll(): the input text with its page settings, and what the reader
// must make of it. An empty qualifier means quotes are plain data, and an empty separator means
// tab. With several characters in the separator, each of them separates.
struct ReadCase {
    const char *name;
    QString text;
    QString separator;
    QString qualifier;
    // 0 takes the column names from the first row. 1 names the columns col1, col2 and so on, and
    // the first row stays data.
    int firstHead;
    QStringList columns;
    // No cell in the table may contain "|", or two different splits would look the same.
    QStringList rows; // cells joined by "|"
};

// Every row the reader yields, header included when it names the columns.
QStringList readAll(TKelImportWizard &aWizard)
{
    QStringList rows;
    aWizard.GoToBegin();
    // With "firsthead" 0 the first row has to be consumed as the header before the loop, which
    // then yields data only: "a;b\r\n1;2" gives "1|2". With 1 the loop also yields "a|b".
    if (aWizard.PageInt("Format", "firsthead") == 0)
        aWizard.ReadRow(true);
    while (!aWizard.Eof) {
        // False means that this line gave no row, as an empty line does, not that the text has
        // ended. Only Eof ends the loop, so "a;b\r\n\r\n5;\r\n" still reaches "5|".
        if (!aWizard.ReadRow())
            continue;
        QStringList cells;
        // The reader puts a row's cells into the column fields, and the next row uses the same
        // fields, so they are copied out before reading on. A blank last cell still has its field,
        // which is why "5;" becomes "5|".
        for (TMavField *f : *aWizard.Columns)
            cells << f->GetString();
        rows << cells.join(u'|');
    }
    return rows;
}

// The columns come into being while the text is read, so this tells something only after a header
// or row has been read.
QStringList names(TMavFields *aFields)
{
    QStringList result;
    for (TMavField *f : *aFields)
        result << f->Name();
    return result;
}

} // namespace

// Runs the wizard model without its form. Tests that only read text or make scripts pass no parent
// list. Those that import call openTable() or use the connection list, and openTable() leaves its
// results in db, list and data for the later steps.
class ImportWizard : public LiteTest
{
protected:
    void SetUp() override
    {
        LiteTest::SetUp();
        start();
    }
    // The caller owns the wizard and must let go of it before the list it was made on is replaced.
    // By default the cells are separated by ";" and the first row names the columns.
    std::unique_ptr<TKelImportWizard> wizard(TKelListObject *aParent, const QString &aText,
                                             const QString &aSeparator = ";", int aFirstHead = 0)
    {
        auto w = std::make_unique<TKelImportWizard>(aParent);
        // The pages have to exist before SetPageValue() can address their records by name.
        w->CreatePages();
        w->SetPageValue("Source", "text", aText);
        w->SetPageValue("Separators", "separator", aSeparator);
        w->SetPageValue("Format", "firsthead", QString::number(aFirstHead));
        return w;
    }
    // A data list on table t of a new SQLite database, as the view-data command makes it.
    TKelListObject *openTable(const QStringList &aStatements, const QString &aFile = "d.sqlite")
    {
        // The path is kept because tableRows() opens the same file again by itself.
        db = database(aFile, aStatements);
        TKelItemObject *connection = addConnection("Local", "NATIVE-SQLITE", db);
        TKelListObject *tables =
            connection->GetChild()->FindType(KelLiteType::ConnectDirTableItem)->GetChild();
        // A second call deletes the list of the first, so a pointer returned earlier must not be
        // used after it. The loop over the failure cases relies on this: its wizard goes out of
        // scope before the next table is opened.
        list = std::make_unique<TKelListObject>(tables->Find("name", "t"));
        list->TypeObject = KelLiteType::DataList;
        data = dynamic_cast<TKelDDataList *>(list->GetCBN("DataList"));
        // The order matters: the statement for all fields is made for the table named here, and
        // OpenRS() then runs it.
        data->SetTableName("t");
        data->FillSQLForAllFields();
        data->OpenRS();
        return list.get();
    }
    // Builds the assignment and the script as the wizard's pages do, then runs the import.
    void import(TKelImportWizard &aWizard)
    {
        // Each step feeds the next. The text is rewound and the old columns dropped so that Cols()
        // reads them afresh, CreateAssign() pairs them with the target's fields, the script is
        // made from those pairs, and Execute() runs the script. A test that changes a pair, such
        // as setting the key, must do so before the script is made and so cannot use this helper.
        aWizard.GoToBegin();
        aWizard.Columns->Clear();
        aWizard.Cols();
        aWizard.CreateAssign();
        aWizard.AssignGeneratedScript();
        aWizard.Execute();
    }
    // Reads the file through a connection of its own, so it shows what has reached the database,
    // not what the list still holds. Call data->Apply() first. NULL and an empty text look alike
    // here: both give an empty part, as in "2|b|".
    QStringList tableRows()
    {
        QStringList rows;
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "check");
        {
            c.setDatabaseName(db);
            c.open();
            // The query lives in this inner block so that it is gone before the connection is
            // removed.
            QSqlQuery q("SELECT id, name, note FROM t ORDER BY id", c);
            while (q.next())
                rows << QString("%1|%2|%3")
                            .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
            c.close();
        }
        // Qt wants no handle left on a connection when it is removed, so the variable is emptied
        // first. The name "check" is then free for the next call.
        c = QSqlDatabase();
        QSqlDatabase::removeDatabase("check");
        return rows;
    }
    QString db;
    std::unique_ptr<TKelListObject> list;
    // Not owned here. It belongs to the current list and must not be used once openTable() has
    // replaced that.
    TKelDDataList *data = nullptr;
};

TEST_F(ImportWizard, ReadRow_splitsRowsAndCells)
{
    // Two cases worth tracing: with ";," as separator, "a;b,c" gives the three names a, b and c.
    // In "\t2\r\n3\t4" the leading tab closes an empty first cell, so the first row is "|2";
    // trimming the text would shift the 2 into col1.
    const QList<ReadCase> cases{
        {"header, CR LF", "a;b\r\n1;2\r\n3;4\r\n", ";", "\"", 0, {"a", "b"}, {"1|2", "3|4"}},
        {"no final break", "a;b\r\n1;2\r\n3;4", ";", "\"", 0, {"a", "b"}, {"1|2", "3|4"}},
        {"LF alone ends a row", "a;b\n1;2\n3;4\n", ";", "\"", 0, {"a", "b"}, {"1|2", "3|4"}},
        {"CR alone ends a row", "a;b\r1;2\r", ";", "\"", 0, {"a", "b"}, {"1|2"}},
        {"numbered columns", "a;b\r\n1;2\r\n", ";", "\"", 1, {"col1", "col2"}, {"a|b", "1|2"}},
        {"empty line skipped, blank last cell", "a;b\r\n\r\n5;\r\n", ";", "\"", 0, {"a", "b"}, {"5|"}},
        {"qualified separator and break",
         "a;b\r\n\"x;y\";\"l1\r\nl2\"\r\n",
         ";",
         "\"",
         0,
         {"a", "b"},
         {"x;y|l1\r\nl2"}},
        {"doubled qualifier is one", "a\r\n\"a\"\"b\"\r\n", ";", "\"", 0, {"a"}, {"a\"b"}},
        {"no qualifier keeps quotes", "a\r\n\"q\"\r\n", ";", "", 0, {"a"}, {"\"q\""}},
        {"several separators", "a;b,c\r\n1,2;3\r\n", ";,", "\"", 0, {"a", "b", "c"}, {"1|2|3"}},
        {"empty separator is tab", "a\tb\r\n1\t2\r\n", "", "\"", 0, {"a", "b"}, {"1|2"}},
        {"empty text", "", ";", "\"", 0, {}, {}},
        {"a blank separates", "a b\r\n1 2\r\n", " ", "\"", 0, {"a", "b"}, {"1|2"}},
        {"text beginning with an empty cell",
         "\t2\r\n3\t4\r\n",
         "\t",
         "\"",
         1,
         {"col1", "col2"},
         {"|2", "3|4"}},
        {"cells keep their blanks", "a;b\r\n x ;y  \r\n", ";", "\"", 0, {"a", "b"}, {" x |y  "}},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = wizard(nullptr, c.text, c.separator, c.firstHead);
        w->SetPageValue("Separators", "textkval", c.qualifier);
        EXPECT_EQ(readAll(*w), c.rows);
        // Must follow readAll(), which fills the columns. For the empty text both lists stay
        // empty.
        EXPECT_EQ(names(w->Columns.get()), c.columns);
    }
}

TEST_F(ImportWizard, ReadRow_moreCellsThanHeaderNamesTheRow)
{
    auto w = wizard(nullptr, "a;b\r\n1;2\r\n1;2;3\r\n");
    // Reads the header, which fixes the number of columns at two.
    w->ReadRow(true);
    EXPECT_TRUE(w->ReadRow());
    try {
        w->ReadRow();
        FAIL() << "no error";
    } catch (const Exception &e) {
        // Rows are counted from 1 without the header: "1;2" is row 1, and "1;2;3", whose third
        // cell has no column, is row 2.
        EXPECT_TRUE(e.Message().contains("Row 2")) << e.Message().toStdString();
    }
}

TEST_F(ImportWizard, GenerateScript_keyAssignmentAndFixedValues)
{
    auto w = wizard(nullptr, "id;name\r\n");
    TKelListObject *assign = w->AssignList();
    // Appends one assignment row. aType 0 copies the source column, 1 assigns aFix; aPrimary 1
    // makes the row the key by which existing records are looked up.
    auto add = [assign](const QString &aSource, const QString &aTarget, int aPrimary, int aType,
                        const QString &aFix) {
        TKelItemObject *row = assign->GetChild();
        row->BeginEdit();
        row->New();
        row->GetFBN("source")->SetString(aSource);
        row->GetFBN("target")->SetString(aTarget);
        row->GetFBN("primary")->SetString(QString::number(aPrimary));
        row->GetFBN("type")->SetString(QString::number(aType));
        row->GetFBN("fixval")->SetString(aFix);
        row->ApplyEdit();
    };
    // As the key this row appears twice in the script: as an assignment, and in the Find() that
    // decides between updating a record and adding one.
    add("id", "id", 1, 0, {});
    add("", "name", 0, 0, {}); // no source: no line
    // The apostrophe is doubled and the line break leaves the quotes as character codes, so the
    // value becomes 'it''s'#13#10'ok' and stays on one script line.
    add("", "note", 0, 1, "it's\r\nok");
    TStringList lines;
    w->GenerateScript(&lines);
    // Splitting at either kind of line break keeps the comparison independent of which one the
    // list uses. The last empty entry stands for the break after "End.".
    EXPECT_EQ(lines.Text().split(QRegularExpression("\r?\n")),
              (QStringList{"Procedure AssignFields(aSource, aTarget : TKelItemObject);",
                           "Begin",
                           "  aTarget.FBN['id'].AsString := aSource.FBN['id'].AsString;",
                           "  aTarget.FBN['note'].AsString := 'it''s'#13#10'ok';",
                           "end;",
                           "",
                           "var",
                           "  obj : TKelItemObject;",
                           "  ",
                           "Begin",
                           "  obj := TKelListObject(Data).Find('id', Source.FBN['id'].AsString);",
                           "  if Assigned(obj) then begin",
                           "    obj.BeginEdit;",
                           "    AssignFields(Source, obj);",
                           "    obj.ApplyEdit;",
                           "  end else begin",
                           "    Target.BeginEdit;",
                           "    AssignFields(Source, Target);",
                           "    Target.ApplyEdit;",
                           "  end;",
                           "End.",
                           ""}));
    // An empty text still needs its pair of quotes to be a value in the script, while a control
    // character alone is written as its code without quotes.
    EXPECT_EQ(KelScriptString(""), "''");
    EXPECT_EQ(KelScriptString("\t"), "#9");
}

TEST_F(ImportWizard, Execute_addsAndUpdatesRowsOfATable)
{
    TKelListObject *rows = openTable({"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, note TEXT)",
                                      "INSERT INTO t VALUES (1, 'old', 'x')"});
    // The name holds an apostrophe and a Czech letter; the note column is not in the file.
    auto w = wizard(rows, "ID;name\r\n1;first\r\n2;O'Brien\r\n3;\"Žluť; kůň\"\r\n");
    // The steps of import() are written out because the key has to be set between CreateAssign()
    // and the making of the script.
    w->GoToBegin();
    w->Columns->Clear();
    w->Cols();
    w->CreateAssign();
    TKelListObject *assign = w->AssignList();
    // One row for each field of the table, not for each column of the text, which has two.
    ASSERT_EQ(assign->Count(), 3);
    // Found without regard to case.
    EXPECT_EQ(assign->GetItem(0)->GetFBN("source")->GetString().toLower(), "id");
    EXPECT_EQ(assign->GetItem(2)->GetFBN("source")->GetString(), "");
    // With id as the key, the text's row 1 finds the stored record and updates it, while 2 and 3
    // find none and are added. The note "x" survives because note has no source and so gets no
    // line in the script.
    assign->GetItem(0)->GetFBN("primary")->SetString("1");
    w->AssignGeneratedScript();
    w->Execute();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    // The list holds the new rows already; the database gets them with Apply() below.
    EXPECT_EQ(rows->Count(), 3);
    data->Apply();
    EXPECT_EQ(tableRows(), (QStringList{"1|first|x", "2|O'Brien|", "3|Žluť; kůň|"}));
}

// A value that does not convert to its field is named by its row and column; the other rows'
// values convert.
TEST_F(ImportWizard, Execute_aValueThatDoesNotConvert_isNamedByItsRowAndColumn)
{
    TKelListObject *rows =
        openTable({"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, note TEXT, price NUMERIC(10, 2))"});
    auto w = wizard(rows, "id;Price\r\n1;5\r\n2;many\r\n3;7\r\n");
    import(*w);
    ASSERT_EQ(codes, QStringList{"import_error"}) << texts.join('\n').toStdString();
    const QString said = texts.join('\n');
    EXPECT_TRUE(said.contains("1 imported values do not convert")) << said.toStdString();
    // The row number leaves out the header, so "2;many" is row 2. Case is ignored since the header
    // writes "Price" and the table "price".
    EXPECT_TRUE(said.contains("row 2, column \"price\": \"many\" is not a number", Qt::CaseInsensitive))
        << said.toStdString();
}

TEST_F(ImportWizard, Execute_fromAndToLimitTheDataRows)
{
    TKelListObject *rows = openTable({"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, note TEXT)"});
    auto w = wizard(rows, "id;name\r\n1;a\r\n2;b\r\n3;c\r\n4;d\r\n");
    // Both bounds count data rows from 1 and are inclusive: 2 to 3 takes "2;b" and "3;c" out of
    // four rows.
    w->SetPageValue("Format", "from", "2");
    w->SetPageValue("Format", "to", "3");
    import(*w);
    data->Apply();
    EXPECT_EQ(tableRows(), (QStringList{"2|b|", "3|c|"}));
}

TEST_F(ImportWizard, Execute_failuresAreReported)
{
    struct Case {
        const char *name;
        QString text;
        int datatype;
        QString script; // replaces the generated one when set
        // What the table holds after the failure. A row that cannot be read ends the import but
        // keeps the rows before it: "1;a" is stored, "3;d" after the faulty row is not.
        QStringList stored;
        QString message;
    };
    const QList<Case> cases{
        {"more cells than the header", "id;name\r\n1;a\r\n2;b;c\r\n3;d\r\n", 0, {}, {"1|a|"}, "Row 2"},
        {"a header name twice", "id;ID\r\n1;a\r\n", 0, {}, {}, "twice"},
        {"fixed columns", "id;name\r\n1;a\r\n", 1, {}, {}, "Fixed columns"},
        {"script does not compile",
         "id;name\r\n1;a\r\n",
         0,
         "Begin\r\n  Target.Nonsense;\r\nEnd.",
         {},
         "compile"},
        {"row fails in the script",
         "id;name\r\n1;a\r\n",
         0,
         "Begin\r\n  Target.BeginEdit;\r\n  Target.FBN['missing'].AsString := '1';\r\nEnd.",
         {},
         "1 rows"},
    };
    // Gives each case a database file of its own, so that no table or row of an earlier case is
    // found in it.
    int file = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        codes.clear();
        texts.clear();
        // each case is a command of its own, as the program starts every command: the error of
        // the case before is no failure of this one (a table list loaded now would stay empty)
        KelError().ErrTry();
        TKelListObject *rows = openTable({"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, note TEXT)"},
                                         QString("d%1.sqlite").arg(file++));
        auto w = wizard(rows, c.text);
        w->SetPageValue("Format", "datatype", QString::number(c.datatype));
        w->GoToBegin();
        w->Columns->Clear();
        // For fixed columns and the doubled header name the columns are not read beforehand, so
        // that it is Execute() that meets the failure and reports it.
        if (c.datatype == 0 && !QString(c.name).contains("twice"))
            w->Cols();
        w->CreateAssign();
        w->AssignGeneratedScript();
        // Has to come after AssignGeneratedScript(), which writes the same page value.
        if (!c.script.isEmpty()) // as an edit in the script editor leaves it
            w->SetPageValue("Source", "script", c.script);
        w->Execute();
        ASSERT_EQ(codes, QStringList{"import_error"}) << texts.join('\n').toStdString();
        EXPECT_TRUE(texts.join('\n').contains(c.message)) << texts.join('\n').toStdString();
        // Applied despite the error, to show which rows the failed import had already put into the
        // list.
        data->Apply();
        EXPECT_EQ(tableRows(), c.stored);
    }
}

TEST_F(ImportWizard, Execute_intoTheConnectionList_aRowTheListRefusesIsCountedAsFailed)
{
    TKelListObject *connections = root;
    // the second row names no dialect: the list refuses it
    auto w = wizard(connections, "coname;model;dialect;alias\r\n"
                                 "imported one;NATIVE-SQLITE;SQLite;\"/tmp/x;y.sqlite\"\r\n"
                                 "no dialect;NATIVE-SQLITE;;/tmp/n.sqlite\r\n"
                                 "O'Neil;NATIVE-SQLITE;SQLite;/tmp/o.sqlite\r\n");
    import(*w);
    // A refused row is reported once, at the end, and does not stop the import: the third row is
    // still added. This differs from a row that cannot be read, after which nothing more is
    // imported.
    EXPECT_EQ(codes.count("import_error"), 1) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts.join('\n').contains("1 rows were not imported")) << texts.join('\n').toStdString();
    QStringList names;
    for (int i = 0; i < connections->Count(); ++i)
        names << connections->GetItem(i)->GetFBN("coname")->GetString() + "|" +
                     connections->GetItem(i)->GetFBN("dialect")->GetString() + "|" +
                     connections->GetItem(i)->GetFBN("alias")->GetString();
    EXPECT_EQ(names, (QStringList{"imported one|SQLite|/tmp/x;y.sqlite", "O'Neil|SQLite|/tmp/o.sqlite"}));
    // The message on screen gives the number of failed rows, and the log tells which one it was.
    EXPECT_TRUE(logText().contains("row 2")) << logText().toStdString();

    // the imported rows are new rows of the list: saved, they are there after a restart
    w.reset();
    connections->Save();
    // From here on the rows are read through the list that restart() returns, so what is compared
    // has come from storage.
    TKelListObject *again = restart();
    ASSERT_NE(again, nullptr);
    QStringList stored;
    for (int i = 0; i < again->Count(); ++i)
        stored << again->GetItem(i)->GetFBN("coname")->GetString();
    EXPECT_EQ(stored, (QStringList{"imported one", "O'Neil"}));
}

TEST_F(ImportWizard, SavedWizardFile_loadsIntoANewWizardAndImportsTheSame_aHandEditedOneDoesNoHarm)
{
    TKelListObject *rows = openTable({"CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, note TEXT)",
                                      "INSERT INTO t VALUES (1, 'old', 'x')"});
    // a text with the separator inside a qualifier, an apostrophe, Czech letters and a line break
    const QString text = "id;name\r\n1;\"a;b\"\r\n2;O'Brien\r\n3;\"Žluť\r\nkůň\"\r\n";
    auto w = wizard(rows, text);
    w->SetPageValue("Format", "from", "1");
    w->GoToBegin();
    w->Columns->Clear();
    w->Cols();
    w->CreateAssign();
    w->AssignList()->GetItem(0)->GetFBN("primary")->SetString("1");
    w->AssignGeneratedScript();
    const QString file = app + "import.wiz";
    // Saved after the script was made, so that the file carries the script along with the text,
    // settings and assignment.
    w->SaveWizard(file);
    const QString script = w->PageValue("Source", "script");

    auto loaded = std::make_unique<TKelImportWizard>(rows);
    loaded->CreatePages();
    loaded->LoadWizard(file);
    // the text comes back without its last line break, which ends no further row
    EXPECT_EQ(loaded->PageValue("Source", "text").remove('\r').trimmed(),
              QString(text).remove('\r').trimmed());
    EXPECT_EQ(loaded->PageValue("Separators", "separator"), ";");
    EXPECT_EQ(loaded->PageValue("Source", "script"), script);
    ASSERT_EQ(loaded->AssignList()->Count(), w->AssignList()->Count());
    EXPECT_EQ(loaded->GetPrimary().toLower(), "id");
    // Runs without Cols(), CreateAssign() or a new script: what the file gave back has to be
    // enough.
    loaded->Execute(); // the loaded script runs

    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    data->Apply();
    // The rows are joined with the same "|" as their fields, hence "||" after the second row: its
    // empty note, then the start of row 3. Row 1 was updated by its key and keeps its note "x".
    EXPECT_EQ(tableRows().join('|').remove('\r'), "1|a;b|x|2|O'Brien||3|Žluť\nkůň|");

    // files edited by hand: a number that is none is refused naming it; odd values do no harm
    const auto write = [this](const QString &aName, const QByteArray &aText) {
        // The file is closed when this local object goes, so its content is complete before
        // LoadWizard() opens it.
        QFile edited(app + aName);
        EXPECT_TRUE(edited.open(QIODevice::WriteOnly));
        edited.write(aText);
    };
    write("bad.wiz", "[Format]\r\nfirsthead=abc\r\n");
    auto handEdited = std::make_unique<TKelImportWizard>(rows);
    handEdited->CreatePages();
    try {
        handEdited->LoadWizard(app + "bad.wiz");
        ADD_FAILURE() << "a text where a number belongs was taken";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.Message().contains("abc")) << e.Message().toStdString();
    }
    write("odd.wiz", "[Format]\r\nfrom=-5\r\nto=0\r\n[Nonsense]\r\na=b\r\n[Separators]\r\nseparator=\r\n");
    // A new wizard, since the refused load may have left the former one partly filled.
    handEdited = std::make_unique<TKelImportWizard>(rows);
    handEdited->CreatePages();
    EXPECT_NO_THROW(handEdited->LoadWizard(app + "odd.wiz"));
    codes.clear();
    handEdited->Execute(); // no text: nothing imported, nothing broken
    // Still the three rows of the import above.
    EXPECT_EQ(rows->Count(), 3);
    EXPECT_THROW(handEdited->LoadWizard(app + "missing.wiz"), EInOutError);
}

// A text saved in a wizard file comes back as it was, whatever its line breaks.
TEST_F(ImportWizard, SavedWizardFile_givesTheTextBackExactly)
{
    // The last text mixes break styles and also holds backslashes followed by letters. Those are
    // plain characters and must not come back as line breaks.
    const QString texts[] = {"id;name\n1;LF only\n2;x", "id;name\r\n1;CR LF\r\n2;x", "a\rb\rc",
                             "mixed\r\nline\nbreaks\r\r\nand \\N\\n back\\slashes"};
    for (const QString &text : texts) {
        auto w = wizard(nullptr, text);
        const QString script = "Begin\n  Target.BeginEdit;\r\nEnd.";
        w->SetPageValue("Source", "script", script);
        const QString file = app + "exact.wiz";
        w->SaveWizard(file);
        // Starts with an empty text, so that what is compared below can only have come from the
        // file.
        auto loaded = wizard(nullptr, QString());
        loaded->LoadWizard(file);
        EXPECT_EQ(loaded->PageValue("Source", "text"), text);
        EXPECT_EQ(loaded->PageValue("Source", "script"), script);
    }
}

// Rows beyond the bounds of a row (its length, its cells) are refused with an error naming where
// the text came from, before they take time and memory; the memo is never given such a line.
TEST_F(ImportWizard, RowsBeyondTheBounds_areRefusedNamingTheirSource)
{
    // n separators make n + 1 cells, so this first row has 4107 cells against a limit of 4096.
    const QString wide = QString(kelImportMaxCells + 10, u';') + "\r\n1\r\n";
    // Each of the two lines stays below the limit, but the qualifier joins them into one cell:
    // 524288 + 2 for the break + 524298 = 1048588 characters, above 1048576. A check of single
    // lines would not notice it.
    const QString quotedLong = "a\r\n\"" + QString(kelImportMaxRowLength / 2, u'x') + "\r\n" +
                               QString(kelImportMaxRowLength / 2 + 10, u'y') + "\"\r\n";
    const struct {
        const char *name;
        QString text;
        const char *message;
    } cases[] = {
        {"more cells than a table has columns", wide, "more than 4096 cells"},
        {"a qualified cell longer than a row", quotedLong, "Row 1 is longer than 1048576 characters"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = wizard(nullptr, c.text);
        w->SourceName = "/data/hostile.csv";
        try {
            // Inside the try because the wide text breaks the bound in its very first row, the
            // header. The other text has a good header and fails in the row after it.
            w->Cols();
            while (!w->Eof)
                w->ReadRow();
            ADD_FAILURE() << "read";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().startsWith("/data/hostile.csv: ")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.message)) << e.Message().toStdString();
        }
        // A refused row also ends the reading, so a caller looping until Eof does not go on into
        // the rest of the text.
        EXPECT_TRUE(w->Eof); // not read on
    }

    // A line the memo could not lay out is refused before it is shown, from a file or a wizard file.
    const QString longLine = "id;name\r\n" + QString(kelImportMaxRowLength + 1, u';');
    try {
        TKelImportWizard::CheckSourceText("/data/long.csv", longLine);
        ADD_FAILURE() << "taken";
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.Message().startsWith("/data/long.csv: a line of 1048577 characters"))
            << e.Message().toStdString();
    }
    // The bound applies to a single line, not to the whole text: three times as many characters
    // pass when they are all line breaks.
    EXPECT_NO_THROW(TKelImportWizard::CheckSourceText("many.csv", QString(3 * kelImportMaxRowLength, u'\n')));
    auto w = wizard(nullptr, longLine);
    const QString file = app + "long.wiz";
    // Saving does not check the length, so a wizard file can hold such a line and loading has to
    // check it again.
    w->SaveWizard(file);
    auto loaded = wizard(nullptr, "kept");
    EXPECT_THROW(loaded->LoadWizard(file), EInOutError);
    // The refused load leaves the page with an empty text: neither the long line nor the "kept"
    // that was there before.
    EXPECT_EQ(loaded->PageValue("Source", "text"), QString());
}
