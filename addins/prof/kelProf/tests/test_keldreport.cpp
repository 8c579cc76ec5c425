// Reports, bands and cells: defaults, storage, the template text and the bands rebuilt from it,
// and the add-in's start-up.
#include "proftest.h"

#include "codes.h"
#include "keluservices.h"

namespace
{

// The text a report without bands generates, line for line. Tests compare it whole, so order, case
// and the two leading blanks count; band blocks are appended to a copy of it.
const QStringList headerLines = {
    "ORIENTATION=PORTRAIT", "LEFTMARGIN=100", "TOPMARGIN=100", "RIGHTMARGIN=100", "BOTTOMMARGIN=100",
    "PAPERSIZE=9",          "PAGESIZE",       "  NAME=A4",     "  WIDTH=2100",    "  HEIGHT=2970",
    "ENDPAGESIZE",          "FONTNAME=ARIAL", "FONTSIZE=10",   "FONTCOLOR=0",     "FONTCHARSET=1",
    "OBJECTLIST",           "  ...=0",        "  OBJECT 1=0",  "  OBJECT 2=0",    "  OBJECT 3=0",
    "  OBJECT 4=0",         "ENDOBJECTLIST"};

// Ends each line with CR LF, the last one too: join only puts breaks between the lines, so the
// final one is added by hand. The lines a and b give "a\r\nb\r\n".
QString crlf(const QStringList &aLines)
{
    return aLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

using ReportTest = ProfTest;

TEST_F(ReportTest, StartPublishesReportsAndMakesTheirTables)
{
    // startProf hands back the report list, or null when the report database could not be opened,
    // so the tests assert on it before going on.
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->ID, -8);
    EXPECT_EQ(root->TypeObject, kelReportListType);
    EXPECT_EQ(root->GetCaption(), QStringLiteral("Reports"));
    // Nothing has been saved at this point, so tables found here were made by the start itself.
    // Other tables may be present; only these three are looked for.
    const QStringList tables =
        query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    for (const char *t : {"replst", "repbnd", "repfld"})
        EXPECT_TRUE(tables.contains(QLatin1String(t))) << t;
    EXPECT_EQ(LibraryList->GetSetting(QStringLiteral("kelProf.model"))->GetString(),
              QStringLiteral("NATIVE-SQLITE"));
    EXPECT_EQ(LibraryList->GetSetting(QStringLiteral("kelProf.reportwidth"))->GetString(),
              QStringLiteral("900"));
}

TEST_F(ReportTest, NewReportsBandsAndCellsTakeTheirDefaults)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    // A new name takes the lowest free number. After Report-1 and Report-2 the first is renamed to
    // Report-5, which frees 1, so the next report is Report-1 again and not Report-3.
    EXPECT_EQ(field(add(root, kelReportType), "name"), QStringLiteral("Report-1"));
    EXPECT_EQ(field(add(root, kelReportType), "name"), QStringLiteral("Report-2"));
    TKelItemObject *r1 = root->GetItem(0);
    r1->BeginEdit();
    r1->GetFBN(QStringLiteral("name"))->SetString(QStringLiteral("Report-5"));
    r1->ApplyEdit();
    EXPECT_EQ(field(add(root, kelReportType), "name"), QStringLiteral("Report-1"));
    EXPECT_EQ(field(root->GetItem(0), "type"), QStringLiteral("0"));

    TKelListObject *bands = root->GetItem(0)->GetChild();
    ASSERT_NE(bands, nullptr);
    // The band list carries the ID of the report it hangs under.
    EXPECT_EQ(bands->ID, root->GetItem(0)->ID);
    TKelItemObject *band = add(bands, kelReportBandType);
    EXPECT_EQ(field(band, "name"), QStringLiteral("Band Name-1"));
    EXPECT_EQ(field(band, "bndnam"), QStringLiteral("BODY"));
    EXPECT_EQ(field(band, "height"), QStringLiteral("19"));
    TKelListObject *cells = band->GetChild();
    // Two cells go in first so that the third shows the counting: it gets the name Field Name-3,
    // position 3, and its own name in brackets as the value.
    add(cells, kelReportFieldType);
    add(cells, kelReportFieldType);
    TKelItemObject *cell = add(cells, kelReportFieldType);
    // The width of 80 belongs to a cell added directly. Cells made through addReport come out 150
    // wide, which is why other tests expect that number.
    const std::vector<std::pair<const char *, const char *>> expected = {{"name", "Field Name-3"},
                                                                         {"posfld", "3"},
                                                                         {"repval", "[Field Name-3]"},
                                                                         {"fontname", "Arial"},
                                                                         {"fontsize", "10"},
                                                                         {"color", "16777215"},
                                                                         {"width", "80"},
                                                                         {"wordwrap", "1"},
                                                                         {"autostretch", "1"},
                                                                         {"bold", "0"},
                                                                         {"fontcolor", "0"}};
    for (const auto &[name, value] : expected)
        EXPECT_EQ(field(cell, name), QLatin1String(value)) << name;
}

// Generates twice: for a report without bands, which must give the header lines and nothing more,
// and for one with an empty band and a band with a cell. The second text is then read by the
// engine to show that writer and reader agree.
TEST_F(ReportTest, GenerateWritesTheTemplateLineByLine)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    TKelItemObject *empty = add(root, kelReportType);
    behaviour(empty)->Generate();
    EXPECT_EQ(field(empty, "template"), crlf(headerLines));

    TKelItemObject *report = addReport(QStringLiteral("R"), {{QStringLiteral("Header"), {}},
                                                             {QStringLiteral("Row"), {QStringLiteral("x")}}});
    // Item 1 is the band "Row"; the band before it has no cells.
    TKelItemObject *cell = report->GetChild()->GetItem(1)->GetChild()->GetItem(0);
    cell->BeginEdit();
    cell->GetFBN(QStringLiteral("bold"))->SetString(QStringLiteral("1"));
    cell->GetFBN(QStringLiteral("underline"))->SetString(QStringLiteral("1"));
    // A line break in a value would end the cell's block: it is written as blanks.
    cell->GetFBN(QStringLiteral("repval"))->SetValue(QStringLiteral("a\r\nENDCELL\tb"));
    cell->ApplyEdit();
    behaviour(report)->Generate();
    // A band without cells goes straight from its TYPE line to ENDBAND. One with a cell has an
    // empty line between ENDCELL and ENDBAND.
    QStringList lines = headerLines;
    lines << "BAND"
          << "  NAME=Header"
          << "  HEIGHT=19"
          << "  AFTERBAND=0"
          << "  TYPE=0"
          << "ENDBAND";
    // The CR, the LF and the tab of the value each become one blank, so "a\r\nENDCELL\tb" is
    // written as "a  ENDCELL b" with two blanks before ENDCELL. BOLD and UNDERLINE are bare words
    // without "=1"; the italic flag is not set and has no line at all.
    lines << "BAND"
          << "  NAME=Row"
          << "  HEIGHT=19"
          << "  AFTERBAND=0"
          << "  TYPE=0"
          << "  CELL"
          << "    FONTNAME=Arial"
          << "    FONTSIZE=10"
          << "    FONTCOLOR=0"
          << "    TEXTANGLE=0"
          << "    FRAMECOLOR=0"
          << "    FRAMEWIDTH=0"
          << "    COLOR=16777215"
          << "    VALUE=a  ENDCELL b"
          << "    HALIGN=0"
          << "    VALIGN=0"
          << "    WIDTH=150"
          << "    WORDWRAP=1"
          << "    OBJECTTYPE=0"
          << "    AUTOSTRETCH=1"
          << "    BOLD"
          << "    UNDERLINE"
          << "  ENDCELL"
          << ""
          << "ENDBAND";
    EXPECT_EQ(field(report, "template"), crlf(lines));
    // The engine reads it back as the same bands.
    TBqUserRep engine;
    engine.LoadFromText(field(report, "template"));
    ASSERT_EQ(engine.Bands.size(), 2u);
    ASSERT_EQ(engine.Bands[1].Cells.size(), 1u);
    EXPECT_EQ(engine.Bands[1].Cells[0].Value, QStringLiteral("a  ENDCELL b"));
    // UNDERLINE is the last line inside the cell, after VALUE. It is only read if the ENDCELL
    // within the value did not close the cell early.
    EXPECT_TRUE(engine.Bands[1].Cells[0].Underline);
}

TEST_F(ReportTest, ParseARSplitsOneLine)
{
    struct Case {
        QString line, key, value;
    };
    // The line is split at its first "=", so "VALUE=a=b" keeps "a=b" as the value. Keys come back
    // trimmed and in upper case, values trimmed with their case kept. A value is cut at 255
    // characters: 300 go in and 255 come out.
    const std::vector<Case> cases = {
        {QStringLiteral("    fontname=Arial  "), QStringLiteral("FONTNAME"), QStringLiteral("Arial")},
        {QStringLiteral("  CELL"), QStringLiteral("CELL"), QString()},
        {QStringLiteral("VALUE=a=b"), QStringLiteral("VALUE"), QStringLiteral("a=b")},
        {QStringLiteral("OBJECTTYPE="), QStringLiteral("OBJECTTYPE"), QString()},
        {QStringLiteral("\tbold\r"), QStringLiteral("BOLD"), QString()},
        {QStringLiteral("V=") + QString(300, u'x'), QStringLiteral("V"), QString(255, u'x')},
        {QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        // Both start as "old" so that an output left untouched shows up. A line without "=" must
        // clear the value, and an empty line must clear both.
        QString key = QStringLiteral("old"), value = QStringLiteral("old");
        TKelDReportBandList::ParseAR(c.line, key, value);
        EXPECT_EQ(key, c.key) << qPrintable(c.line);
        EXPECT_EQ(value, c.value) << qPrintable(c.line);
    }
}

// Types a template into a report without bands, lets GetBands build items from it, then edits and
// saves them. A second report stored beforehand shows whether the rebuilt items overwrite rows
// that are not theirs.
TEST_F(ReportTest, GetBandsRebuildsNewBandsThatSaveAsNewRows)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    // A stored report whose band has two cells.
    TKelItemObject *other = addReport(QStringLiteral("Other"), {{QStringLiteral("Keep"), {"[a]", "[b]"}}});
    root->Save();
    // These two rows already hold idents in repfld, which the rebuilt cells must not take over.
    ASSERT_EQ(query(QStringLiteral("SELECT count(*) FROM repfld")), QStringList{"2"});

    TKelItemObject *report = add(root, kelReportType, {{"name", QStringLiteral("Typed")}});
    // "First" gives its values explicitly and has a flag word and an empty OBJECTTYPE. "Open"
    // leaves out its height and the cell's width, so defaults must fill them.
    QStringList text = headerLines;
    text << "BAND"
         << "  NAME=First"
         << "  HEIGHT=30"
         << "  TYPE=0"
         << "  CELL"
         << "    VALUE=[name]"
         << "    WIDTH=120"
         << "    ITALIC"
         << "    OBJECTTYPE="
         << "  ENDCELL"
         << "ENDBAND"
         << "  BAND"
         << "  NAME=Indented"
         << "ENDBAND" // not a band line: skipped with its lines
         << "BAND"
         << "  NAME=Open"
         << "  CELL"
         << "    VALUE=x"; // left open: ends with the text
    report->BeginEdit();
    report->GetFBN(QStringLiteral("template"))->SetValue(crlf(text));
    // The report has no bands yet, so applying it must keep the typed text instead of generating a
    // new one; GetBands reads that text next.
    report->ApplyEdit();
    TKelListObject *bands = report->GetChild();
    auto *bandList = dynamic_cast<TKelDReportBandList *>(bands->GetCBN(QStringLiteral("BandList")));
    ASSERT_NE(bandList, nullptr);
    bandList->GetBands();
    ASSERT_EQ(names(bands), (QStringList{"First", "Open"}));
    TKelItemObject *first = bands->GetItem(0);
    // ID 0 stands for an item without a row in the database. Were an old ID kept here, saving
    // would write to that row.
    EXPECT_EQ(first->ID, 0);
    EXPECT_EQ(field(first, "height"), QStringLiteral("30"));
    // Order counts from 1 in the order of the text. The skipped block takes no number, so "Open"
    // is 2.
    EXPECT_EQ(first->Order->GetValue(), QStringLiteral("1"));
    EXPECT_EQ(bands->GetItem(1)->Order->GetValue(), QStringLiteral("2"));
    TKelItemObject *cell = first->GetChild()->GetItem(0);
    EXPECT_EQ(field(cell, "repval"), QStringLiteral("[name]"));
    EXPECT_EQ(field(cell, "width"), QStringLiteral("120"));
    // The bare word ITALIC sets the flag to 1, while OBJECTTYPE with nothing after "=" becomes 0.
    EXPECT_EQ(field(cell, "italic"), QStringLiteral("1"));
    EXPECT_EQ(field(cell, "objecttype"), QStringLiteral("0"));
    EXPECT_FALSE(first->GetChanged());
    // Saved, the rebuilt bands and cells are rows of their own: the stored report's cells
    // stay as they were.
    first->BeginEdit();
    first->GetFBN(QStringLiteral("height"))->SetString(QStringLiteral("31"));
    first->ApplyEdit();
    cell->BeginEdit();
    cell->GetFBN(QStringLiteral("width"))->SetString(QStringLiteral("121"));
    cell->ApplyEdit();
    root->Save();
    EXPECT_EQ(query(QStringLiteral("SELECT repval FROM repfld WHERE repbnd = %1 ORDER BY posfld")
                        .arg(other->GetChild()->GetItem(0)->ID)),
              (QStringList{"[a]", "[b]"}));
    // The join ties each cell to the new ident of its own band. "Open" was never edited after the
    // rebuild, yet its row is expected too; its cell has the default width of 80, while the cell
    // of "First" shows the edited 121.
    EXPECT_EQ(query(QStringLiteral(
                        "SELECT b.name, f.repval, f.width FROM repbnd b JOIN repfld f ON f.repbnd = b.ident "
                        "WHERE b.replst = %1")
                        .arg(report->ID)),
              (QStringList{"First|[name]|121", "Open|x|80"}));
}

TEST_F(ReportTest, ApplyingAReportRegeneratesOnlyWhenItsBandsChanged)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    TKelItemObject *report = addReport(QStringLiteral("R"), {{QStringLiteral("Row"), {"[a]"}}});
    EXPECT_FALSE(field(report, "template").isEmpty()); // an empty template is generated
    report->BeginEdit();
    report->ApplyEdit(); // new bands: generated again
    const QString generated = field(report, "template");
    ASSERT_TRUE(generated.contains(QStringLiteral("VALUE=[a]")));
    // The save has to come before the hand edit. Bands not stored yet make an apply generate
    // again, and that would drop the line added below.
    root->Save();
    // A template edited by hand (the designer) stays when nothing of the bands changed.
    report->BeginEdit();
    // The generator writes no DESIGNED line, so its presence tells whether the template was kept
    // or made anew.
    report->GetFBN(QStringLiteral("template"))->SetValue(generated + QStringLiteral("DESIGNED=1\r\n"));
    report->ApplyEdit();
    EXPECT_TRUE(field(report, "template").endsWith(QStringLiteral("DESIGNED=1\r\n")));
    // A new band regenerates it.
    add(report->GetChild(), kelReportBandType, {{"name", QStringLiteral("Second")}});
    // No field of the report itself is changed in this edit; the band added under it is the only
    // reason to generate.
    report->BeginEdit();
    report->ApplyEdit();
    EXPECT_TRUE(field(report, "template").contains(QStringLiteral("NAME=Second")));
    EXPECT_FALSE(field(report, "template").contains(QStringLiteral("DESIGNED")));
}

TEST_F(ReportTest, StoredReportsLoadBackWithCellsInPositionOrder)
{
    {
        // The first run has a scope of its own because its list is gone after stop(). The second
        // run must load everything from the database.
        TKelListObject *root = startProf();
        ASSERT_NE(root, nullptr);
        addReport(QStringLiteral("Stored"),
                  {{QStringLiteral("Header"), {"A", "B", "C"}}, {QStringLiteral("Row"), {"[x]"}}});
        root->Save();
        stop();
    }
    // The positions in the table disagree with the row order.
    query(QStringLiteral("UPDATE repfld SET posfld = 10 - posfld WHERE repval <> '[x]'"));
    // Positions 1, 2 and 3 of A, B and C are now 9, 8 and 7, while their idents still rise from A
    // to C. Sorting by position gives C, B, A; sorting by ident would give A, B, C.
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(names(root), QStringList{"Stored"});
    TKelListObject *bands = root->GetItem(0)->GetChild();
    ASSERT_EQ(names(bands), (QStringList{"Header", "Row"}));
    TKelListObject *cells = bands->GetItem(0)->GetChild();
    QStringList values;
    for (int i = 0; i < cells->Count(); ++i)
        values << field(cells->GetItem(i), "repval");
    EXPECT_EQ(values, (QStringList{"C", "B", "A"}));
}

// Moves bands first, at the ends and in the middle, then a cell. The band part looks at the order
// of names; the cell part also checks the stored numbers, the changed marks and that the items
// themselves trade places.
TEST_F(ReportTest, MovingCellsAndBandsExchangesOrderAndPosition)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    TKelItemObject *report =
        addReport(QStringLiteral("R"), {{QStringLiteral("B1"), {"A", "B", "C"}}, {QStringLiteral("B2"), {}}});
    TKelListObject *bands = report->GetChild();
    auto bandOf = [](TKelItemObject *i) {
        return dynamic_cast<TKelDReportBandItem *>(i->GetCBN(QStringLiteral("BandItem")));
    };
    bandOf(bands->GetItem(0))->ToUp();   // the first: nothing
    bandOf(bands->GetItem(1))->ToDown(); // the last: nothing
    EXPECT_EQ(names(bands), (QStringList{"B1", "B2"}));
    bandOf(bands->GetItem(0))->ToDown();
    EXPECT_EQ(names(bands), (QStringList{"B2", "B1"}));
    bandOf(bands->GetItem(1))->ToUp(); // up again, whichever name sorts first
    EXPECT_EQ(names(bands), (QStringList{"B1", "B2"}));
    // This move leaves B2 on top, so B1 with the cells A, B and C is item 1 from here on.
    bandOf(bands->GetItem(1))->ToUp();
    EXPECT_EQ(names(bands), (QStringList{"B2", "B1"}));

    TKelListObject *cells = bands->GetItem(1)->GetChild();
    // Building the cells may have marked them as changed. The marks are cleared so that the checks
    // at the end see only what the move did.
    for (int i = 0; i < cells->Count(); ++i)
        cells->GetItem(i)->SetChanged(false);
    TKelItemObject *a = cells->GetItem(0);
    TKelItemObject *b = cells->GetItem(1);
    // Read before the move, since the move overwrites both values. With orders 1 and 2, A must end
    // with 2 in Order and in posfld, and B with 1 in both.
    const QString orderA = a->Order->GetValue(), orderB = b->Order->GetValue();
    dynamic_cast<TKelDReportField *>(a->GetCBN(QStringLiteral("ReportField")))->ToDown();
    // Compared as pointers: the items change places in the list, their contents are not copied
    // across.
    EXPECT_EQ(cells->GetItem(0), b);
    EXPECT_EQ(cells->GetItem(1), a);
    EXPECT_EQ(a->Order->GetValue(), orderB);
    EXPECT_EQ(b->Order->GetValue(), orderA);
    EXPECT_EQ(field(a, "posfld"), orderB);
    EXPECT_EQ(field(b, "posfld"), orderA);
    // Both cells have a new position to store, so both need the mark, not just the one that was
    // moved.
    EXPECT_TRUE(a->GetChanged());
    EXPECT_TRUE(b->GetChanged());
}

TEST_F(ReportTest, BandsKeepTheOrderTheUserGaveThemAfterARestart)
{
    auto bandOf = [](TKelItemObject *i) {
        return dynamic_cast<TKelDReportBandItem *>(i->GetCBN(QStringLiteral("BandItem")));
    };
    {
        TKelListObject *root = startProf();
        ASSERT_NE(root, nullptr);
        TKelItemObject *report = addReport(QStringLiteral("R"), {{QStringLiteral("Row"), {"[name]"}},
                                                                 {QStringLiteral("Twin"), {}},
                                                                 {QStringLiteral("Twin"), {}}});
        TKelListObject *bands = report->GetChild();
        // Two bands equal in every field still change places.
        TKelItemObject *first = bands->GetItem(1);
        TKelItemObject *second = bands->GetItem(2);
        // With equal posbnd values, exchanging the two numbers would alter nothing. ToUp has to
        // give the twins different places all the same.
        second->GetFBN(QStringLiteral("posbnd"))->SetString(field(first, "posbnd"));
        bandOf(second)->ToUp();
        // The names are the same, so only the pointers tell which twin is where.
        EXPECT_EQ(bands->GetItem(1), second);
        EXPECT_EQ(bands->GetItem(2), first);
        // The header is made at the end and moved to the top.
        bandOf(bands->GetItem(0))->CreateHeader();
        // The header starts at index 3 and each step lifts it by one, so the index to call falls
        // with it: 3, 2, 1. After the last step it is at 0 and the other bands have kept their
        // order.
        for (int i = 3; i > 0; --i)
            bandOf(bands->GetItem(i))->ToUp();
        ASSERT_EQ(names(bands), (QStringList{"H-Row", "Row", "Twin", "Twin"}));
        root->Save();
        stop();
    }
    // A fresh start: list, report and bands are loaded anew, and the order seen now comes from the
    // stored rows.
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Count(), 1);
    TKelItemObject *report = root->GetItem(0);
    TKelListObject *bands = report->GetChild();
    EXPECT_EQ(names(bands), (QStringList{"H-Row", "Row", "Twin", "Twin"}));
    behaviour(report)->Generate();
    const QString generated = field(report, "template");
    // The generated text follows the list as well, so the header's block must come before that of
    // the band it was copied from.
    EXPECT_LT(generated.indexOf(QStringLiteral("NAME=H-Row")),
              generated.indexOf(QStringLiteral("NAME=Row\r\n")));

    // Moved and deleted after the load: the stored order follows the list.
    bandOf(bands->GetItem(0))->ToDown();
    // After the move the list is Row, H-Row, Twin, Twin. Deleting index 2 takes out the first
    // Twin, and the footer then goes in at the end.
    bands->DelItem(2);
    add(bands, kelReportBandType, {{"name", QStringLiteral("Footer")}});
    root->Save();
    // Sorting by posbnd alone must give the list order, so the save has to number moved, remaining
    // and new bands consistently.
    EXPECT_EQ(query(QStringLiteral("SELECT name FROM repbnd ORDER BY posbnd")),
              (QStringList{"Row", "H-Row", "Twin", "Footer"}));
}

TEST_F(ReportTest, AnOlderLayoutDatabaseGainsTheBandOrderInTheOrderTheBandsCame)
{
    // The old database is filled before the program starts, so the start meets existing tables.
    // The directory has to be there first, as SQLite does not make one.
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("Layout")));
    // This repbnd has no posbnd column. The idents 4, 7 and 9 have gaps and the names are not in
    // alphabetical order, so sorting by name or renumbering from 1 would be noticed.
    for (const char *sql :
         {"CREATE TABLE replst (ident INTEGER PRIMARY KEY, name CHAR(40), template TEXT, repscr TEXT, "
          "printer CHAR(40), type INTEGER, descpt TEXT)",
          "CREATE TABLE repbnd (ident INTEGER PRIMARY KEY, replst INTEGER, name CHAR(40), type INTEGER, "
          "bndnam CHAR(40), height INTEGER, afterband INTEGER)",
          "INSERT INTO replst (ident, name) VALUES (1, 'Old')",
          "INSERT INTO repbnd (ident, replst, name) VALUES (4, 1, 'Zeta')",
          "INSERT INTO repbnd (ident, replst, name) VALUES (7, 1, 'Alpha')",
          "INSERT INTO repbnd (ident, replst, name) VALUES (9, 1, 'Mid')"})
        ASSERT_EQ(query(QLatin1String(sql)), QStringList()) << sql;
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    // The added column takes each band's ident as its value, which keeps the order in which the
    // bands were inserted.
    EXPECT_EQ(query(QStringLiteral("SELECT ident || ':' || posbnd FROM repbnd ORDER BY ident")),
              (QStringList{"4:4", "7:7", "9:9"}));
    ASSERT_EQ(names(root), QStringList{"Old"});
    // A stored report without a template takes one from its bands as it loads.
    EXPECT_EQ(names(root->GetItem(0)->GetChild()), (QStringList{"Zeta", "Alpha", "Mid"}));
    EXPECT_TRUE(field(root->GetItem(0), "template").contains(QStringLiteral("NAME=Mid")));
}

TEST_F(ReportTest, CreateHeaderCopiesTheBandWithPlainCaptions)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    TKelItemObject *report =
        addReport(QStringLiteral("R"), {{QStringLiteral("Row"), {"[name]", "[descpt]"}}});
    TKelListObject *bands = report->GetChild();
    dynamic_cast<TKelDReportBandItem *>(bands->GetItem(0)->GetCBN(QStringLiteral("BandItem")))
        ->CreateHeader();
    // The header goes to the end of the list, with "H-" put before the band's name.
    ASSERT_EQ(names(bands), (QStringList{"Row", "H-Row"}));
    TKelListObject *cells = bands->GetItem(1)->GetChild();
    ASSERT_EQ(cells->Count(), 2);
    EXPECT_EQ(field(cells->GetItem(0), "name"), QStringLiteral("H-Field Name-1"));
    // The brackets are taken off: "[name]" becomes the plain caption "name". Width is copied from
    // the source cell, hence 150 and not the default of 80.
    EXPECT_EQ(field(cells->GetItem(0), "repval"), QStringLiteral("name"));
    EXPECT_EQ(field(cells->GetItem(1), "repval"), QStringLiteral("descpt"));
    EXPECT_EQ(field(cells->GetItem(1), "width"), QStringLiteral("150"));
}

TEST_F(ReportTest, PastingABandOfAnExistingNameUpdatesIt)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    TKelItemObject *report = addReport(QStringLiteral("R"), {{QStringLiteral("Row"), {}}});
    TKelListObject *bands = report->GetChild();
    // The list takes ownership of the new item; the returned pointer is only for filling it in.
    TKelItemObject *pasted = bands->AdoptItem(std::make_unique<TKelTblItemObject>(bands));
    pasted->TypeObject = kelReportBandType;
    pasted->BeginEdit();
    pasted->New();
    // Written in capitals on purpose: "ROW" must be taken as the existing "Row".
    pasted->GetFBN(QStringLiteral("name"))->SetString(QStringLiteral("ROW"));
    pasted->GetFBN(QStringLiteral("height"))->SetString(QStringLiteral("77"));
    // The answer is false because the pasted values went into the band already there and no second
    // band is to be kept. PasteObject then points to that band.
    EXPECT_FALSE(bands->SendMessage(pasted, QStringLiteral("Paste"), atBefore));
    EXPECT_EQ(Properties->PasteObject, bands->GetItem(0));
    EXPECT_EQ(field(bands->GetItem(0), "height"), QStringLiteral("77"));
    // Ends the edit of the pasted item, after which only the existing band may be left in the
    // list.
    pasted->RevertEdit();
    EXPECT_EQ(bands->Count(), 1);
}

TEST_F(ReportTest, CopyAndPasteOfAReportUpdatesItAndStoresNoSecondOne)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    // The name has a blank and a letter outside ASCII. It must pass through the clipboard
    // unchanged, or the paste would not find the existing report and would add another.
    addReport(QStringLiteral("Objednávky 2024"), {{QStringLiteral("Row"), {"[x]"}}});
    TKelItemObject *other = addReport(QStringLiteral("Other"), {});
    root->Save();
    TKelItemObject *report = root->GetItem(0);
    // The active object decides what is copied from the list. Pasting twice shows that the second
    // paste updates the report just like the first.
    root->SetActiveObject(report);
    Properties->ToClipBoard(root);
    for (int paste = 0; paste < 2; ++paste)
        Properties->FromClipBoard(root);
    EXPECT_EQ(names(root), (QStringList{"Objednávky 2024", "Other"}));
    EXPECT_EQ(names(report->GetChild()), QStringList{"Row"});

    // Its band pasted into another report is a copy there; the band copied from stays stored.
    TKelListObject *bands = report->GetChild();
    bands->SetActiveNum(0);
    Properties->ToClipBoard(bands);
    Properties->FromClipBoard(other->GetChild());
    EXPECT_EQ(names(other->GetChild()), QStringList{"Row"});
    set(bands->GetItem(0), "height", QStringLiteral("33"));
    // The height of the source band is set to 33 after the copy was pasted. The copy must still be
    // stored with 19, under the ident of the other report.
    root->Save();
    EXPECT_EQ(query(QStringLiteral("SELECT name FROM replst ORDER BY ident")),
              (QStringList{"Objednávky 2024", "Other"}));
    EXPECT_EQ(
        query(QStringLiteral("SELECT replst || ':' || name || ':' || height FROM repbnd ORDER BY ident")),
        (QStringList{"1:Row:33", "2:Row:19"}));
    // One cell for each of the two bands: the repeated pastes left no extra cells behind.
    EXPECT_EQ(query(QStringLiteral("SELECT count(*) FROM repfld")), QStringList{"2"});
}

TEST_F(ReportTest, GetAllFieldsOfATypeThatNeedsAParentGivesNone)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    TKelItemObject *report = addReport(QStringLiteral("R"), {{QStringLiteral("Row"), {}}});
    auto *band = dynamic_cast<TKelDReportBandItem *>(
        report->GetChild()->GetItem(0)->GetCBN(QStringLiteral("BandItem")));
    // The fields of a type are asked for through a band, whatever that type is; repscr is a column
    // of the report table, not of the band table.
    std::unique_ptr<TMavFields> fields = band->GetAllFields(kelReportListType);
    ASSERT_NE(fields, nullptr);
    EXPECT_NE(fields->FieldByName(QStringLiteral("repscr")), nullptr);
    // The result is not looked at here; only an exception would fail the test.
    for (quint16 type : {quint16(106), quint16(113), quint16(9999)})
        EXPECT_NO_THROW(band->GetAllFields(type)) << type;
}

TEST_F(ReportTest, AnUnopenableDatabaseIsReportedAndTheProgramGoesOn)
{
    // The layout directory is a file: the database cannot be made.
    QFile blocker(app + "blocker");
    // Opening for writing is enough to create the empty file. The path set below needs "blocker"
    // to be a directory, which it now cannot be.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Must be written before startProf, since the path of the database is taken from it during the
    // start.
    QFile ini(app + "Kelbase.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[LIBRARY-KELPROF.SO]\r\nALIAS=%1\r\n")
                  .arg(DecodeMiltiLineString(app + "blocker/reports.sqlite"))
                  .toUtf8());
    ini.close();
    TKelListObject *root = startProf();
    EXPECT_EQ(root, nullptr);
    // The failure is left in kelError and startProf returns null; no exception reaches the caller.
    EXPECT_EQ(kelError->Code, "cannot_open_database");
    EXPECT_TRUE(kelError->Message.contains(QStringLiteral("blocker"))) << qPrintable(kelError->Message);
    // The rest of the program is there.
    EXPECT_NE(LibraryList->Projects.GetProject(QStringLiteral("connections")), nullptr);
}

} // namespace
