// The print service: filling the engine from a report's bands or script, and the CSV and
// clipboard exports.
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <sys/stat.h>

#include "fulldisk.h"
#include "kellitetypes.h"
#include "proftest.h"
#include "rtlexceptions.h"

namespace
{

// Runs the print service against an engine held by the fixture. makeRows() builds a list, takes
// its "Print" object and points it at the engine; a fill by report name then leaves its bands in
// engine.Output, which output() turns into short texts to compare. Tests call startProf()
// themselves before they add reports.
class PrintTest : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        // The clipboard and the PDF output need a running Qt GUI application.
        ensureApplication();
        // These settings are global. The texts in makeRows() and the expected results, such as
        // "2,5" and "2.3.2024", are written for them, and TearDown resets them so that other tests
        // are not affected.
        FormatSettings().DecimalSeparator = u',';
        FormatSettings().ShortDateFormat = QStringLiteral("d.M.yyyy");
    }
    void TearDown() override
    {
        // The rows go while the base fixture is still set up, and before the engine member is
        // destroyed.
        rows.reset();
        ProfTest::TearDown();
        ResetFormatSettings();
    }
    // A list of rows with a text, an integer, a float, a date and a memo.
    TKelDPrint *makeRows(const QStringList &aNames)
    {
        // A second call destroys the former list with its rows, so tests must go on with the newly
        // returned service.
        rows = std::make_unique<TKelListObject>(nullptr);
        rows->TypeObject = 9000;
        int n = 0;
        for (const QString &name : aNames) {
            // The list takes ownership and hands back a plain pointer; AddItem follows only once
            // the row has all its fields.
            TKelItemObject *row = rows->AdoptItem(std::make_unique<TKelItemObject>(rows.get()));
            row->Fields->AddField(QStringLiteral("name"), kft_string, name);
            // The counter is raised here and used by the next two fields, so the third row holds
            // 3, "3,5" and "3.3.2024". It is also the day in March: more than 31 rows would give a
            // date that does not exist.
            row->Fields->AddField(QStringLiteral("n"), kft_integer, QString::number(++n));
            row->Fields->AddField(QStringLiteral("f"), kft_float, QString::number(n) + QStringLiteral(",5"));
            row->Fields->AddField(QStringLiteral("d"), kft_date, QStringLiteral("%1.3.2024").arg(n));
            row->Fields->AddField(QStringLiteral("note"), kft_memo, QStringLiteral("line\r\nnext"));
            rows->AddItem(row);
        }
        auto *print = dynamic_cast<TKelDPrint *>(rows->GetCBN(QStringLiteral("Print")));
        // ASSERT_NE cannot be used in a function that returns a value, so a missing service is
        // recorded here and null is returned.
        EXPECT_NE(print, nullptr);
        if (print)
            print->Report = &engine;
        return print;
    }
    // The band names of the engine's output, and the text of the first cell of each.
    QStringList output() const
    {
        QStringList result;
        // A negative band number is a page break and has to be sorted out before the number is
        // used as an index. A band with cells gives "Row:a", one without cells just its name.
        for (const TBqOutBand &out : engine.Output)
            if (out.Band < 0)
                result << QStringLiteral("(break)");
            else
                result << engine.Bands[size_t(out.Band)].Name +
                              (out.Cells.empty() ? QString() : u':' + out.Cells[0].Text);
        return result;
    }
    std::unique_ptr<TKelListObject> rows;
    TBqUserRep engine;
};

TEST_F(PrintTest, EveryListCarriesThePrintServiceButDataRowsDoNot)
{
    startProf();
    // Rows of a data list stay with their one behaviour object, so they are made directly.
    auto list = std::make_unique<TKelTblListObject>(nullptr);
    list->TypeObject = KelLiteType::DataList;
    EXPECT_NE(list->GetCBN(QStringLiteral("Print")), nullptr);
    TKelItemObject *row = list->AdoptItem(std::make_unique<TKelItemObject>(list.get()));
    row->TypeObject = KelLiteType::Data;
    // A data row keeps a single behaviour object; a print service on it would be a second one for
    // every row of the data.
    EXPECT_EQ(row->GetCommon()->Count(), 1);
    EXPECT_EQ(row->GetCBN(QStringLiteral("Print")), nullptr);
    EXPECT_NE(reports()->GetCBN(QStringLiteral("Print")), nullptr);
}

TEST_F(PrintTest, PrintByNameOutputsTheHeaderOnceAndTheBandsPerRow)
{
    startProf();
    // "[NAME]" meets the field "name", and "list" below finds the report "List": both lookups
    // ignore case.
    addReport(QStringLiteral("List"), {{QStringLiteral("Header"), {"Title"}},
                                       {QStringLiteral("Row"), {"[NAME]", "[n]", "[f]", "[d]"}},
                                       {QStringLiteral("Footer"), {"end"}}});
    TKelDPrint *print = makeRows({"a", "b", "c"});
    print->PrintByName(QStringLiteral("list"));
    // Header comes out once by itself and then again with each row, as it is also one of the
    // report's bands; Footer is not put out. Three rows make 1 + 3 * 2 = 7 bands, so index 6 below
    // is the row "c".
    ASSERT_EQ(output(), (QStringList{"Header:Title", "Header:Title", "Row:a", "Header:Title", "Row:b",
                                     "Header:Title", "Row:c"}));
    const TBqOutBand &row = engine.Output[6];
    EXPECT_EQ(row.Cells[1].Type, TBqValue::Integer);
    EXPECT_EQ(row.Cells[2].Text, QStringLiteral("3,5"));
    EXPECT_EQ(row.Cells[3].Type, TBqValue::Date);
    EXPECT_EQ(row.Cells[3].Text, QStringLiteral("3.3.2024"));
    EXPECT_EQ(engine.Title, QStringLiteral("Kelbase"));
    EXPECT_EQ(engine.Value(QStringLiteral("page"))->Text, QStringLiteral("1"));
    // An unknown report fills nothing and says nothing.
    engine.DeleteBands();
    // The error code keeps its last value until it is cleared, so it is emptied before each check
    // of what a call reports.
    kelError->Code.clear();
    print->PrintByName(QStringLiteral("nothing"));
    EXPECT_TRUE(engine.Output.empty());
    EXPECT_TRUE(kelError->Code.isEmpty());
}

TEST_F(PrintTest, BandsOfAChildListTypeRepeatPerChildRow)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    // The rows are reports; a band of the band-list type repeats per band of each report, and a
    // band whose type names items (not a list) is added once.
    addReport(QStringLiteral("Data"), {{QStringLiteral("b1"), {}}, {QStringLiteral("b2"), {}}});
    TKelItemObject *report = addReport(QStringLiteral("Print"), {{QStringLiteral("Row"), {"[name]"}}});
    TKelListObject *bands = report->GetChild();
    // addReport() already made "Row" as item 0, so the bands added here are items 1, 2 and 3. The
    // GetItem() calls depend on that order.
    add(bands, kelReportBandType, {{"name", QStringLiteral("Bands")}, {"type", QStringLiteral("139")}});
    add(bands->GetItem(1)->GetChild(), kelReportFieldType, {{"repval", QStringLiteral("[name]")}});
    add(bands, kelReportBandType, {{"name", QStringLiteral("Again")}, {"type", QStringLiteral("139")}});
    add(bands->GetItem(2)->GetChild(), kelReportFieldType, {{"repval", QStringLiteral("[name]")}});
    add(bands, kelReportBandType, {{"name", QStringLiteral("Item")}, {"type", QStringLiteral("140")}});
    add(bands->GetItem(3)->GetChild(), kelReportFieldType, {{"repval", QStringLiteral("[name]")}});
    // Generate() runs after the last band and field are in place and before the fill.
    behaviour(report)->Generate();
    // The service is taken from the report list itself, so its rows are the two reports, "Data"
    // and "Print", and the second one prints itself too.
    auto *print = dynamic_cast<TKelDPrint *>(root->GetCBN(QStringLiteral("Print")));
    ASSERT_NE(print, nullptr);
    print->Report = &engine;
    print->PrintByName(QStringLiteral("Print"));
    // "Data" has two bands: one Row, two Bands, two Again and one Item make 6. "Print" has four,
    // which makes 1 + 4 + 4 + 1 = 10. Item is added once and still shows the name of the last
    // child row, "b2" or "Item", because the repeated bands before it left that value in the
    // engine.
    EXPECT_EQ(output(), (QStringList{"Row:Data", "Bands:b1", "Bands:b2", "Again:b1", "Again:b2", "Item:b2",
                                     "Row:Print", "Bands:Row", "Bands:Bands", "Bands:Again", "Bands:Item",
                                     "Again:Row", "Again:Bands", "Again:Again", "Again:Item", "Item:Item"}));
}

TEST_F(PrintTest, ReportScriptsRunOncePerRowAndAFailingRowDoesNotStopTheFill)
{
    startProf();
    TKelItemObject *report =
        addReport(QStringLiteral("Scripted"),
                  {{QStringLiteral("Header"), {"Title"}}, {QStringLiteral("Row"), {"[name]-[extra]"}}});
    report->BeginEdit();
    // For the row "bad" the division by zero fails before ReportAddBand is reached, so that row
    // leaves no band behind. The page break comes after the band of "b" and so stands between "b"
    // and "c".
    report->GetFBN(QStringLiteral("repscr"))
        ->SetValue(QStringLiteral("var z: Integer;\r\n"
                                  "begin\r\n"
                                  "  ReportItemToRep(Self);\r\n"
                                  "  ReportStrToRep('extra', 'x');\r\n"
                                  "  z := 0;\r\n"
                                  "  if Self['name'].AsString = 'bad' then z := 1 div z;\r\n"
                                  "  ReportAddBand('Row');\r\n"
                                  "  if Self['name'].AsString = 'b' then ReportPageBreak;\r\n"
                                  "end."));
    report->ApplyEdit();
    TKelDPrint *print = makeRows({"a", "bad", "b", "c"});
    print->PrintScriptByName(QStringLiteral("Scripted"));
    EXPECT_EQ(output().mid(0, 3), (QStringList{"Header:Title", "Row:a-x", "Row:b-x"}));
    // Header, "a", "b", the break and "c" make five; the failed row adds nothing, and the rows
    // after it are still run.
    ASSERT_EQ(engine.Output.size(), 5u);
    EXPECT_EQ(engine.Output[3].Band, -1); // the page break
    EXPECT_EQ(engine.Output[4].Cells[0].Text, QStringLiteral("c-x"));
    // The report stays current, in its edit, until the next fill applies it.
    EXPECT_EQ(print->CurrentReport(), report);
    // RevertFields is set while an item is being edited, which is how the test sees that the fill
    // left the edit open.
    EXPECT_NE(report->RevertFields, nullptr);

    // An empty script still prepares the engine and outputs "Header".
    report->BeginEdit();
    report->GetFBN(QStringLiteral("repscr"))->SetValue(QString());
    report->ApplyEdit();
    print->PrintScriptByName(QStringLiteral("Scripted"));
    // The bands of the first fill are gone, so each fill starts from an empty output.
    EXPECT_EQ(output(), QStringList{"Header:Title"});
    EXPECT_EQ(report->RevertFields != nullptr, true);
}

TEST_F(PrintTest, ReportItemToRep_keepsNumbersAndDatesTyped_soThatExportsKeepThem)
{
    startProf();
    TKelItemObject *report =
        addReport(QStringLiteral("Typed"), {{QStringLiteral("Row"), {"[n]", "[f]", "[d]", "[name]"}}});
    report->BeginEdit();
    report->GetFBN(QStringLiteral("repscr"))
        ->SetValue(QStringLiteral("begin\r\n  ReportItemToRep(Self);\r\n  ReportAddBand('Row');\r\nend."));
    report->ApplyEdit();
    TKelDPrint *print = makeRows({"a"});
    print->PrintScriptByName(QStringLiteral("Typed"));
    ASSERT_EQ(engine.Output.size(), 1u);
    // This refers into the engine's output and holds only until the engine is filled again.
    const std::vector<TBqOutCell> &cells = engine.Output[0].Cells;
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0].Type, TBqValue::Integer);
    // Number carries the value itself, apart from the formatted text: "1,5" has become 1.5, and
    // "1.3.2024" is the day number of 1 March, not of 3 January.
    EXPECT_EQ(cells[0].Number, 1);
    EXPECT_EQ(cells[1].Type, TBqValue::Float);
    EXPECT_EQ(cells[1].Number, 1.5);
    EXPECT_EQ(cells[2].Type, TBqValue::Date);
    EXPECT_EQ(cells[2].Number, EncodeDate(2024, 3, 1));
    EXPECT_EQ(cells[3].Type, TBqValue::String);
    EXPECT_EQ(cells[3].Text, QStringLiteral("a"));
}

TEST_F(PrintTest, AFillWithoutAnEngineReportOrAfterTheReportWentSaysSoAndDoesNotCrash)
{
    TKelListObject *root = startProf();
    TKelItemObject *report = addReport(QStringLiteral("R"), {{QStringLiteral("Row"), {"[name]"}}});
    TKelDPrint *print = makeRows({"a"});
    print->Report = nullptr;
    kelError->Code.clear();
    print->PrintByName(QStringLiteral("R"));
    // A missing engine is reported through the error code; the call returns without an exception.
    EXPECT_EQ(kelError->Code, QStringLiteral("no_engine_report"));
    // The engine report goes (the dialog freed it): the service forgets it.
    {
        // The engine dies at the end of this block while the service still points at it. Report
        // has to turn null by itself, as nobody resets it.
        auto gone = std::make_unique<TBqUserRep>();
        print->Report = gone.get();
    }
    EXPECT_TRUE(print->Report.isNull());
    // Report stays null after that, so the lasting engine has to be set again before the next
    // fill.
    print->Report = &engine;
    print->PrintScriptByName(QStringLiteral("R"));
    // A script fill keeps its report as the current one, which is the pointer that must not dangle
    // once the report is removed.
    ASSERT_EQ(print->CurrentReport(), report);
    // The current report is deleted: the next fill neither applies nor touches it.
    report->Remove();
    EXPECT_EQ(print->CurrentReport(), nullptr);
    // Two things are tried at once: the former current report is gone, and the name "R" no longer
    // finds any report.
    EXPECT_NO_THROW(print->PrintScriptByName(QStringLiteral("R")));
    EXPECT_NO_THROW(print->GetTemplate(QStringLiteral("R")));
    EXPECT_EQ(root->Count(), 0);
}

TEST_F(PrintTest, ReportListAndLookupsWithoutTheProject)
{
    startProf();
    addReport(QStringLiteral("First"), {});
    addReport(QStringLiteral("Second"), {});
    TKelDPrint *print = makeRows({"a"});
    // The caller owns the returned list. Its items are separate from the reports and carry a
    // single field, the name.
    std::unique_ptr<TKelListObject> list = print->GetReportList();
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->GetItem(1)->Fields->Count(), 1);
    EXPECT_EQ(list->GetItem(1)->GetFBN(QStringLiteral("name"))->GetString(), QStringLiteral("Second"));
    EXPECT_NE(print->ReportByName(QStringLiteral("FIRST")), nullptr);
    kelError->Code.clear();
    EXPECT_EQ(print->ReportByName(QStringLiteral("none")), nullptr);
    // Asking for a report by name sets an error code when there is none, whereas PrintByName with
    // an unknown name stays silent.
    EXPECT_EQ(kelError->Code, QStringLiteral("cannot_exists_module"));
    LibraryList->Projects.Clear();
    kelError->Code.clear();
    // Without the project the result is an empty list, not null, so it can be counted directly.
    // The code was cleared just before because the previous lookup had set the same one.
    EXPECT_EQ(print->GetReportList()->Count(), 0);
    EXPECT_EQ(kelError->Code, QStringLiteral("cannot_exists_module"));
}

TEST_F(PrintTest, CsvQuotesTextsAndKeepsSelectedRows)
{
    struct Case {
        QString text;
        TMavFieldType type;
        QString csv;
    };
    // Strings and memos are quoted whatever they hold, so "42" is bare as an integer and quoted as
    // a string. Other types are quoted only when the text needs it, as "1;2" does. Quotes inside
    // are doubled, line breaks stay, and an empty date gives an empty field without quotes.
    const std::vector<Case> cases = {
        {QStringLiteral("a \"b\"; c"), kft_string, QStringLiteral("\"a \"\"b\"\"; c\"")},
        {QStringLiteral("42"), kft_integer, QStringLiteral("42")},
        {QStringLiteral("42"), kft_string, QStringLiteral("\"42\"")},
        {QStringLiteral("1;2"), kft_float, QStringLiteral("\"1;2\"")},
        {QStringLiteral("x\r\ny"), kft_memo, QStringLiteral("\"x\r\ny\"")},
        {QString(), kft_date, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TKelDPrint::ConvertToCSV(c.text, c.type), c.csv) << qPrintable(c.text);

    startProf();
    TKelDPrint *print = makeRows({"a", "b;\"c\"", "d", "e", "f"});
    // Items 1 and 3 are the rows numbered 2 and 4, and only these two are written.
    rows->GetItem(1)->SetSelected(true);
    rows->GetItem(3)->SetSelected(true);
    const QString file = app + QStringLiteral("rows.csv");
    print->SaveCSV(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Column names are quoted by the type of their field, so "name" and "note" are and n, f and d
    // are not. Every line ends with a separator before its line break, the heading included.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("\"name\";n;f;d;\"note\";\r\n"
                             "\"b;\"\"c\"\"\";2;2,5;2.3.2024;\"line\r\nnext\";\r\n"
                             "\"e\";4;4,5;4.3.2024;\"line\r\nnext\";\r\n"));
    // An empty list: an empty file.
    rows->Clear();
    print->SaveCSV(file);
    // With no rows not even the heading is written, and the content of the earlier file is gone.
    EXPECT_EQ(QFileInfo(file).size(), 0);
}

TEST_F(PrintTest, CsvToAPlaceThatCannotBeWrittenFailsNamingTheFile)
{
    startProf();
    TKelDPrint *print = makeRows({"a"});
    // A plain file stands where the path needs a directory. Opening then fails for every user,
    // which missing write permission would not ensure for root.
    QFile plain(app + QStringLiteral("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString file = app + QStringLiteral("plain/rows.csv");
    try {
        print->SaveCSV(file);
        // Reached only when no exception came, which would mean the export was lost without a
        // word.
        ADD_FAILURE();
    } catch (const EInOutError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(file)) << e.what();
    }
}

// The rows saved as CSV and the filled report printed to a PDF, over earlier files on a full disk,
// of a few rows and of many: the user is told the file and the reason, the earlier files stay.
TEST_F(PrintTest, CsvAndPrintToFile_overEarlierFilesOnAFullDisk_sayWhyAndKeepThem)
{
    FullDisk disk;
    // Where such a disk cannot be set up the test is skipped with the reason, not failed.
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    startProf();
    addReport(QStringLiteral("List"),
              {{QStringLiteral("Header"), {"Names"}}, {QStringLiteral("Row"), {"[name] [n] [note]"}}});
    const QByteArray earlier = QByteArray("earlier;file;\r\n").repeated(50);
    const QString csv = disk.path() + QStringLiteral("rows.csv");
    const QString pdf = disk.path() + QStringLiteral("rows.pdf");
    // Both files have to be written before the disk is filled, as there is no room for them
    // afterwards.
    putFile(csv, earlier);
    putFile(pdf, earlier);
    disk.fill();
    // a few bytes and some 30 kB
    for (const int count : {3, 30}) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("name %1 ").arg(i).repeated(count == 3 ? 1 : 100);
        // The list is replaced on each pass, so the service is taken anew. The larger count stays
        // within the 31 days that makeRows() can turn into dates.
        TKelDPrint *print = makeRows(names);
        print->PrintByName(QStringLiteral("List"));
        // The functions refer to this pass's variables and are called before it ends.
        const std::pair<QString, std::function<void()>> writers[] = {
            {csv, [&] { print->SaveCSV(csv); }},
            {pdf, [&] { engine.SaveToPdf(pdf); }},
        };
        for (const auto &[file, write] : writers) {
            try {
                write();
                ADD_FAILURE() << file.toStdString() << ", " << count << " rows: no error on a full disk";
            } catch (const EInOutError &e) {
                // The whole message is compared, so the system's reason has to survive up to the
                // exception, not just the file name.
                EXPECT_EQ(e.Message(),
                          QStringLiteral("Cannot write file \"%1\": No space left on device").arg(file))
                    << count;
            }
            // The earlier bytes can only be intact if a writer does not empty the target before
            // the new content is complete.
            EXPECT_EQ(fileBytes(file), earlier) << file.toStdString() << ", " << count << " rows";
        }
    }
    // No half-written temporary file may stay behind. Hidden files are listed too, or a leftover
    // starting with a dot would go unseen.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".filler", "rows.csv", "rows.pdf"}));
}

TEST_F(PrintTest, ClipboardHoldsTabSeparatedRows)
{
    startProf();
    TKelDPrint *print = makeRows({"a", "b"});
    // No row is selected here, and all of them are copied.
    print->CopyToClipBoard();
    // A tab follows every cell, the last one too. Texts are not quoted, so the line break of the
    // memo goes in as it is and one row takes two lines.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("name\tn\tf\td\tnote\t\r\n"
                             "a\t1\t1,5\t1.3.2024\tline\r\nnext\t\r\n"
                             "b\t2\t2,5\t2.3.2024\tline\r\nnext\t\r\n"));
}

TEST_F(PrintTest, AFilledReportPrintsToPdf)
{
    startProf();
    addReport(QStringLiteral("List"),
              {{QStringLiteral("Header"), {"Names"}}, {QStringLiteral("Row"), {"[name] [n]"}}});
    // The "ž" lies outside Latin-1, so it comes back from the PDF only if the text was stored with
    // a proper character mapping.
    TKelDPrint *print = makeRows({"Adam", "Božena", "Cyril"});
    print->PrintByName(QStringLiteral("List"));
    const QString pdf = app + QStringLiteral("list.pdf");
    engine.SaveToPdf(pdf);
    QProcess p;
    // "-" sends the text to standard output. The program has to be installed: if it cannot be
    // started, the wait returns false and the test fails. The wait is limited to 60 seconds.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Only the text of each band is looked for, since line breaks and spacing between them depend
    // on how the tool reads the page.
    for (const char *t : {"Names", "Adam 1", "Božena 2", "Cyril 3"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(t))) << t << "\n" << qPrintable(text);
}

} // namespace
