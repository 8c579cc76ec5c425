// The report engine: template text, values, pages, PDF, HTML and spreadsheet files.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/stat.h>
#include <zip.h>

#include "bqreport.h"
#include "fulldisk.h"
#include "keltest.h"
#include "rtlconvert.h"
#include "rtlexceptions.h"

namespace
{

// join puts breaks between the lines and the last one is added here, so {"a", "b"} gives
// "a\r\nb\r\n".
QString crlf(const QStringList &aLines)
{
    return aLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// aExtra goes in before ENDCELL, so its keys belong to the cell. The empty last entry leaves a
// blank line after the block, which the reader has to accept and Save has to keep. Without extras
// a cell takes seven lines; the test of refused sizes counts on FONTSIZE being the third and WIDTH
// the fifth.
QStringList cellText(const QString &aValue, int aWidth = 200, const QStringList &aExtra = {})
{
    QStringList l{QStringLiteral("  CELL"), QStringLiteral("    FONTNAME=Arial"),
                  QStringLiteral("    FONTSIZE=10"), QStringLiteral("    VALUE=") + aValue,
                  QStringLiteral("    WIDTH=%1").arg(aWidth)};
    l << aExtra << QStringLiteral("  ENDCELL") << QString();
    return l;
}

// aAfter = 1 sets bit 0 of AFTERBAND, a new page after the band. HEIGHT stands third in the block,
// a position the test of refused sizes relies on.
QStringList bandText(const QString &aName, int aHeight, const QStringList &aCells, int aAfter = 0)
{
    QStringList l{QStringLiteral("BAND"), QStringLiteral("  NAME=") + aName,
                  QStringLiteral("  HEIGHT=%1").arg(aHeight), QStringLiteral("  AFTERBAND=%1").arg(aAfter),
                  QStringLiteral("  TYPE=0")};
    return l << aCells << QStringLiteral("ENDBAND");
}

QStringList header()
{
    return {QStringLiteral("ORIENTATION=PORTRAIT"),
            QStringLiteral("LEFTMARGIN=100"),
            QStringLiteral("TOPMARGIN=100"),
            QStringLiteral("RIGHTMARGIN=100"),
            QStringLiteral("BOTTOMMARGIN=100"),
            QStringLiteral("PAPERSIZE=9"),
            QStringLiteral("PAGESIZE"),
            QStringLiteral("  NAME=A4"),
            QStringLiteral("  WIDTH=2100"),
            QStringLiteral("  HEIGHT=2970"),
            QStringLiteral("ENDPAGESIZE"),
            QStringLiteral("FONTNAME=ARIAL")};
}

// "Header" with a caption, "Row" with an integer, a text, a float and a date.
QString rowTemplate()
{
    // Background, font and frame colour are set on three different cells, with one pure channel
    // each, so that swapped bytes or mixed-up attributes show in the exports.
    return crlf(header() + bandText(QStringLiteral("Header"), 19, cellText(QStringLiteral("Title [who]"))) +
                bandText(QStringLiteral("Row"), 19,
                         cellText(QStringLiteral("[n]"), 100, {QStringLiteral("    COLOR=255")}) +
                             cellText(QStringLiteral("[t]"), 200, {QStringLiteral("    FONTCOLOR=65280")}) +
                             cellText(QStringLiteral("[f]"), 100,
                                      {QStringLiteral("    FRAMECOLOR=16711680"),
                                       QStringLiteral("    FRAMEWIDTH=1")}) +
                             cellText(QStringLiteral("[d]"), 100)));
}

// Gives empty bytes when the archive doesn't open or lacks the entry; the callers then fail where
// they load the bytes as XML or search them.
QByteArray zipEntry(const QString &aFile, const char *aEntry)
{
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(aFile).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray data;
    zip_stat_t st;
    // st.size is the unpacked size, so one read into a buffer of that length takes the whole
    // entry.
    if (zip_stat(z, aEntry, 0, &st) == 0) {
        zip_file_t *f = zip_fopen(z, aEntry, 0);
        data.resize(qsizetype(st.size));
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
    }
    zip_close(z);
    return data;
}

// A program that is not installed or doesn't start gives an empty text, so the caller's search in
// the output fails instead of passing unnoticed.
QString run(const QString &aProgram, const QStringList &aArgs)
{
    QProcess p;
    p.start(aProgram, aArgs);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class BqReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because laying out and painting text needs fonts, which Qt provides only
        // with an application object.
        ensureApplication();
        // The format settings are shared by the whole process, so they are reset before the two
        // values the tests rely on are set: the comma in "2,5" and the day order in "29.2.2024".
        ResetFormatSettings();
        FormatSettings().DecimalSeparator = u',';
        FormatSettings().ShortDateFormat = QStringLiteral("d.M.yyyy");
        ASSERT_TRUE(dir.isValid());
    }
    // A report of three rows.
    void fill(TBqUserRep &rep)
    {
        rep.LoadFromText(rowTemplate());
        // Set as WHO but named [who] in the template, and "header" below is named Header there:
        // both lookups have to ignore case. The brackets, ampersand and quotes give the HTML
        // export something to escape.
        rep.SetS(QStringLiteral("WHO"), QStringLiteral("Ann <&> \"B\""));
        rep.AddBands(QStringLiteral("header"));
        // AddBands copies the values as they are at that moment, so row i keeps i, "text i", i +
        // 0.5 and day i of March 2024. The output is then the header at index 0 and the rows at 1
        // to 3; the last values stay set for tests that add more rows.
        for (int i = 1; i <= 3; ++i) {
            rep.SetI(QStringLiteral("n"), i);
            rep.SetS(QStringLiteral("t"), QStringLiteral("text %1").arg(i));
            rep.SetF(QStringLiteral("f"), i + 0.5);
            rep.SetD(QStringLiteral("d"), EncodeDate(2024, 3, i));
            rep.AddBands(QStringLiteral("Row"));
        }
    }
    QString path(const char *aName) const { return dir.filePath(QLatin1String(aName)); }
    // Exports the report to the file, of the kind its extension names (pdf, html or xlsx).
    // "…printed.pdf": the print dialog printing to that file; "…previewed.pdf": the same from the
    // preview window's print; any other PDF through SaveToPdf.
    static void exportTo(TBqUserRep &aRep, const QString &aFile)
    {
        // The two longer endings have to be tested before plain "pdf", which would match them as
        // well and send them straight to SaveToPdf.
        if (aFile.endsWith(u"printed.pdf")) {
            // The hook runs in place of the dialog's exec(), so it does what a user would do and
            // returns; Print then goes on with the printer as the hook left it.
            BqShowModalHook = [&](QWidget *aDialog) {
                auto *dialog = qobject_cast<QPrintDialog *>(aDialog);
                ASSERT_NE(dialog, nullptr);
                dialog->accept(); // takes the choices of the dialog; then "Print to File"
                dialog->printer()->setOutputFileName(aFile);
            };
            // The hook holds references to local variables, so it has to go even when Print
            // throws, as it does in the full-disk test.
            const auto unhook = qScopeGuard([] { BqShowModalHook = nullptr; });
            aRep.Print();
        } else if (aFile.endsWith(u"previewed.pdf")) {
            BqShowModalHook = [&](QWidget *aDialog) {
                auto *view = aDialog->findChild<QPrintPreviewWidget *>();
                ASSERT_NE(view, nullptr);
                view->updatePreview(); // the preview's own drawing writes no file
                ASSERT_GT(view->pageCount(), 0);
                auto *dialog = qobject_cast<QPrintPreviewDialog *>(aDialog);
                ASSERT_NE(dialog, nullptr);
                // Set after the preview has drawn its pages, so that the file belongs to the
                // print() that follows.
                dialog->printer()->setOutputFileName(aFile);
                view->print();
            };
            const auto unhook = qScopeGuard([] { BqShowModalHook = nullptr; });
            aRep.Preview();
        } else if (aFile.endsWith(u"pdf")) {
            aRep.SaveToPdf(aFile);
        } else if (aFile.endsWith(u"html")) {
            TBqHTMLExport e;
            e.Report = &aRep;
            e.SetFileName(aFile);
            e.Execute();
        } else {
            // Any other extension ends up here, so a mistyped name in a test would produce a
            // spreadsheet.
            TBqExcelExport e;
            e.Report = &aRep;
            e.SetFileName(aFile);
            e.Execute();
        }
    }
    // Google Test builds a new fixture for each test, so each has its own directory, removed with
    // its contents at the end.
    QTemporaryDir dir;
};

TEST_F(BqReportTest, TextReadAndWrittenBackKeepsEveryLine)
{
    // Unknown keys, a comment, odd case and lines after a band stay where they stand.
    QStringList lines = header();
    // None of these keys has a field in TBqPage; they have to survive among the lines kept before
    // the first band.
    lines << QStringLiteral("SOMETHING=else") << QStringLiteral("OBJECTLIST")
          << QStringLiteral("  OBJECT 1=0") << QStringLiteral("ENDOBJECTLIST");
    // The blanks around the value are part of it. BOLD stands without "=" and still switches bold
    // on, and the lower-case wordwrap is recognised as a key.
    lines << bandText(QStringLiteral("Row"), 30,
                      cellText(QStringLiteral("  [a] and [b]  "), 80,
                               {QStringLiteral("    BOLD"), QStringLiteral("    MYKEY=1"),
                                QStringLiteral("    wordwrap=0")}));
    lines << QStringLiteral("; trailing note");
    const QString text = crlf(lines);
    TBqUserRep rep;
    TMemFileSystem fs;
    // The whole template is one entry with line breaks inside it, a form that Lines allows.
    fs.Lines << text;
    rep.SetFileSystem(&fs);
    rep.Load(QString());
    ASSERT_EQ(rep.Bands.size(), 1u);
    ASSERT_EQ(rep.Bands[0].Cells.size(), 1u);
    EXPECT_EQ(rep.Bands[0].Height, 30);
    EXPECT_EQ(rep.Bands[0].Cells[0].Value, QStringLiteral("  [a] and [b]  "));
    EXPECT_TRUE(rep.Bands[0].Cells[0].Bold);
    EXPECT_FALSE(rep.Bands[0].Cells[0].WordWrap);
    // Emptied first, so that the comparison below sees what Save wrote and not the text put in
    // above.
    fs.Lines.clear();
    rep.Save(QString());
    EXPECT_EQ(fs.Text(), text);
    // A changed value is written in its own line, the rest stays.
    rep.Bands[0].Height = 40;
    const QString changed = rep.SaveToText();
    EXPECT_TRUE(changed.contains(QStringLiteral("\r\n  HEIGHT=40\r\n")));
    // 30 and 40 have the same number of digits, so an equal size means that nothing else grew or
    // shrank. The line found above also kept its two blanks of indentation.
    EXPECT_EQ(changed.size(), text.size());
}

// Zero, unreadable or unfitting values give way to the defaults of the structs: height 19, width
// 80, A4, margins of 100. Negative or huge sizes are another matter and are refused with an error,
// as the next test checks.
TEST_F(BqReportTest, HandTypedTemplatesFallBackToDefaults)
{
    struct Case {
        const char *name;
        QStringList lines;
        int bands;
        int height;
        // 0 for a case whose last band has no cell to look at.
        int width;
    };
    const std::vector<Case> cases = {
        {"no ENDBAND",
         {QStringLiteral("BAND"), QStringLiteral("NAME=Row"), QStringLiteral("CELL"),
          QStringLiteral("VALUE=x")},
         1,
         19,
         80},
        {"letters for numbers",
         bandText(QStringLiteral("Row"), 0, cellText(QStringLiteral("x"), 0)) +
             QStringList{QStringLiteral("HEIGHT=abc")},
         1, 19, 80},
        {"sizes of zero",
         {QStringLiteral("BAND"), QStringLiteral("NAME=Row"), QStringLiteral("HEIGHT=0"),
          QStringLiteral("CELL"), QStringLiteral("WIDTH=0"), QStringLiteral("FONTSIZE=0"),
          QStringLiteral("ENDCELL"), QStringLiteral("ENDBAND")},
         1,
         19,
         80},
        {"two bands, the first left open",
         {QStringLiteral("BAND"), QStringLiteral("NAME=A"), QStringLiteral("BAND"),
          QStringLiteral("NAME=Row"), QStringLiteral("ENDBAND")},
         2,
         19,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBqUserRep rep;
        // Bare line feeds and no break at the end, unlike the CR LF of the other templates; both
        // forms have to be read.
        rep.LoadFromText(c.lines.join(u'\n'));
        ASSERT_EQ(int(rep.Bands.size()), c.bands);
        // The last band is the one called Row in each case. In the case with two bands it shows
        // that a BAND line closes a band left open before it.
        const TBqBand &band = rep.Bands.back();
        EXPECT_EQ(band.Height, c.height);
        if (c.width) {
            ASSERT_FALSE(band.Cells.empty());
            EXPECT_EQ(band.Cells[0].Width, c.width);
            EXPECT_GT(band.Cells[0].FontSize, 0);
        }
        // What was read from a damaged text also has to be usable: a band found by name, one page
        // laid out and painted.
        rep.AddBands(QStringLiteral("row"));
        EXPECT_EQ(rep.PageCount(), 1);
        QPdfWriter writer(path("x.pdf"));
        EXPECT_TRUE(rep.Paint(&writer));
    }
    // Page set-up: margins wider than the page, a page of no size, colours out of range.
    TBqUserRep rep;
    // A left margin of 3000 is 300 mm on a page 210 mm wide. 16777216 is 0x1000000, one more than
    // the largest colour number.
    rep.LoadFromText(crlf(QStringList{QStringLiteral("LEFTMARGIN=3000"), QStringLiteral("RIGHTMARGIN=100"),
                                      QStringLiteral("PAGESIZE"), QStringLiteral("  WIDTH=0"),
                                      QStringLiteral("  HEIGHT=x"), QStringLiteral("ENDPAGESIZE")} +
                          bandText(QStringLiteral("Row"), 19,
                                   cellText(QStringLiteral("v"), 80,
                                            {QStringLiteral("COLOR=16777216"), QStringLiteral("FONTCOLOR=-1"),
                                             QStringLiteral("FRAMECOLOR=99999999")}))));
    EXPECT_EQ(rep.Page.PageWidth, 2100);
    EXPECT_EQ(rep.Page.PageHeight, 2970);
    EXPECT_EQ(rep.Page.LeftMargin, 100);
    EXPECT_GT(rep.BodyRectPx().width(), 0);
    const TBqCell &cell = rep.Bands[0].Cells[0];
    // The fallback differs by use: white for the background, black for font and frame, the
    // defaults of TBqCell.
    EXPECT_EQ(cell.Color, 0xFFFFFF);
    EXPECT_EQ(cell.FontColor, 0);
    EXPECT_EQ(cell.FrameColor, 0);
}

// A size out of range must not be replaced quietly, since the printed layout would differ from
// what the template says; the error has to lead the user to the line.
TEST_F(BqReportTest, SizesOutsideTheirRangeAreRefusedNamingTheLineAndTheFile)
{
    struct Case {
        const char *line;
        int at; // the line, counted from 1, of the refused value
    };
    // Each replaces the line of the same key in a good template.
    const std::vector<Case> cases = {
        {"LEFTMARGIN=2147483647", 2},
        {"RIGHTMARGIN=-1", 4},
        {"BOTTOMMARGIN=20001", 5},
        {"  WIDTH=-1", 9},
        {"  HEIGHT=1000000000", 10},
        {"  HEIGHT=-5", 15},
        {"    WIDTH=99999999999999999999", 22},
        {"    FONTSIZE=-3", 20},
    };
    const QStringList good = header() + bandText(QStringLiteral("Row"), 19, cellText(QStringLiteral("[s]")));
    ASSERT_EQ(good[14], QStringLiteral("  HEIGHT=19"));
    ASSERT_EQ(good[19], QStringLiteral("    FONTSIZE=10"));
    ASSERT_EQ(good[21], QStringLiteral("    WIDTH=200"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        QStringList lines = good;
        lines[c.at - 1] = QLatin1String(c.line);
        TBqUserRep rep;
        // A good template is loaded first, so that the empty Bands further down show that a
        // refused text also clears what was there before.
        rep.LoadFromText(crlf(good));
        ASSERT_EQ(rep.Bands.size(), 1u);
        try {
            rep.LoadFromText(crlf(lines));
            ADD_FAILURE() << "read";
        } catch (const EConvertError &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Line %1: ").arg(c.at)))
                << qPrintable(e.Message());
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.line).trimmed())) << qPrintable(e.Message());
        }
        EXPECT_TRUE(rep.Bands.empty()); // nothing of the refused text is kept
        // The page set-up is back at its default as well, not half taken over from the refused
        // text.
        EXPECT_EQ(rep.Page.LeftMargin, 100);
    }
    // Read from a file, the error names the file.
    const QString file = path("margins.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(crlf(QStringList{QStringLiteral("ORIENTATION=PORTRAIT"), QStringLiteral("LEFTMARGIN=2147483647")})
                .toUtf8());
    f.close();
    TBqUserRep rep;
    try {
        rep.Load(file);
        ADD_FAILURE() << "read";
    } catch (const EConvertError &e) {
        // Load puts the file name in front of the message that reading the text gave.
        EXPECT_TRUE(e.Message().startsWith(file + QStringLiteral(": Line 2: "))) << qPrintable(e.Message());
    }
    // The largest sizes are read and laid out.
    rep.LoadFromText(crlf(QStringList{QStringLiteral("LEFTMARGIN=20000"), QStringLiteral("RIGHTMARGIN=20000"),
                                      QStringLiteral("PAGESIZE"), QStringLiteral("  WIDTH=20000"),
                                      QStringLiteral("  HEIGHT=20000"), QStringLiteral("ENDPAGESIZE")} +
                          bandText(QStringLiteral("Row"), 20000, cellText(QStringLiteral("v"), 20000))));
    EXPECT_EQ(rep.Bands[0].Height, 20000);
    EXPECT_EQ(rep.Page.PageHeight, 20000);
    EXPECT_GT(rep.BodyRectPx().width(), 0);
}

TEST_F(BqReportTest, ValuesAreFilledInOnePassByNameWithoutCase)
{
    TBqUserRep rep;
    // The value looks like a name itself. If Fill searched its own result again, [NAME] would come
    // out as "X", and a text typed by a user could pull in other values.
    rep.SetS(QStringLiteral("Name"), QStringLiteral("[other]"));
    rep.SetS(QStringLiteral("other"), QStringLiteral("X"));
    rep.SetI(QStringLiteral("n"), -42);
    rep.SetF(QStringLiteral("f"), 2.5);
    rep.SetD(QStringLiteral("d"), EncodeDate(2024, 2, 29));
    // An unknown name gives nothing, but a bracket without its partner is ordinary text and stays,
    // as does a closing bracket before an opening one.
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("[NAME]"), QStringLiteral("[other]")}, // a value is not filled again
        {QStringLiteral("a[n]b[f]c"), QStringLiteral("a-42b2,5c")},
        {QStringLiteral("[d]"), QStringLiteral("29.2.2024")},
        {QStringLiteral("[missing]!"), QStringLiteral("!")},
        {QStringLiteral("[unclosed"), QStringLiteral("[unclosed")},
        {QStringLiteral("]["), QStringLiteral("][")},
        {QString(), QString()},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(rep.Fill(in), out) << qPrintable(in);
    rep.ClearValues();
    // After clearing, n is as unknown as a name that was never set.
    EXPECT_EQ(rep.Fill(QStringLiteral("[n]")), QString());
}

TEST_F(BqReportTest, OutputKeepsTypesOfLoneNamesAndUnknownBandsAddNothing)
{
    TBqUserRep rep;
    fill(rep);
    rep.AddBands(QStringLiteral("Footer")); // not in the template
    // The header and three rows; asking for Footer neither adds a band nor throws.
    ASSERT_EQ(rep.Output.size(), 4u);
    // This cell mixes words with a name, so it has just a text; a type is kept where the name
    // stands alone in the cell.
    EXPECT_EQ(rep.Output[0].Cells[0].Text, QStringLiteral("Title Ann <&> \"B\""));
    const TBqOutBand &row = rep.Output[1];
    EXPECT_EQ(row.Cells[0].Type, TBqValue::Integer);
    EXPECT_EQ(row.Cells[0].Number, 1);
    EXPECT_EQ(row.Cells[1].Type, TBqValue::String);
    EXPECT_EQ(row.Cells[2].Type, TBqValue::Float);
    // The text follows the decimal comma of the settings, while Type and the number beside it let
    // an export write a real number.
    EXPECT_EQ(row.Cells[2].Text, QStringLiteral("1,5"));
    EXPECT_EQ(row.Cells[3].Type, TBqValue::Date);
    EXPECT_EQ(row.Cells[3].Text, QStringLiteral("1.3.2024"));
}

TEST_F(BqReportTest, PagesBreakWhereBandsNoLongerFit)
{
    TBqUserRep rep;
    rep.LoadFromText(crlf(header() + bandText(QStringLiteral("Row"), 100, cellText(QStringLiteral("[n]"))) +
                          bandText(QStringLiteral("Last"), 19, cellText(QStringLiteral("end")), 1) +
                          bandText(QStringLiteral("Huge"), 5000, cellText(QStringLiteral("huge")))));
    // A4 less 20 mm: 277 mm = 1308.7 units, so 13 bands of 100 fit a page.
    for (int i = 0; i < 30; ++i) {
        rep.SetI(QStringLiteral("n"), i);
        rep.AddBands(QStringLiteral("Row"));
    }
    // Thirteen bands take 1300 units and a fourteenth would need 1400. The pages hold bands 0 to
    // 12, 13 to 25 and 26 to 29.
    EXPECT_EQ(rep.PageStarts(), (std::vector<int>{0, 13, 26}));
    // This band is index 30 and still fits the third page; its AFTERBAND bit makes index 31 start
    // the fourth.
    rep.AddBands(QStringLiteral("Last")); // a new page after it
    rep.AddBands(QStringLiteral("Row"));
    EXPECT_EQ(rep.PageStarts(), (std::vector<int>{0, 13, 26, 31}));
    rep.PageBreak();
    rep.PageBreak(); // two breaks make one page
    rep.AddBands(QStringLiteral("Huge"));
    rep.AddBands(QStringLiteral("Huge"));
    rep.PageBreak(); // a break at the end opens nothing
    // Page breaks are entries of the output too: 32 and 33 are the double break, 34 and 35 the
    // tall bands, 36 the closing break. The starts skip the breaks and point at the bands after
    // them.
    EXPECT_EQ(rep.PageStarts(), (std::vector<int>{0, 13, 26, 31, 34, 35}));
    // A band taller than the page takes one page, clipped.
    EXPECT_DOUBLE_EQ(rep.BandHeight(rep.Output[34]), rep.BodyRectPx().height());
    const QString pdf = path("pages.pdf");
    rep.SaveToPdf(pdf);
    // The PDF is counted by another program, so the pages painted are compared with the pages
    // computed.
    EXPECT_TRUE(
        run(QStringLiteral("pdfinfo"), {pdf}).contains(QRegularExpression(QStringLiteral("Pages:\\s+6\\n"))));
}

TEST_F(BqReportTest, LongTextStretchesItsBand)
{
    TBqUserRep rep;
    rep.LoadFromText(crlf(header() +
                          bandText(QStringLiteral("Row"), 19, cellText(QStringLiteral("[t]"), 100)) +
                          bandText(QStringLiteral("Fixed"), 19,
                                   cellText(QStringLiteral("[t]"), 100, {QStringLiteral("AUTOSTRETCH=0")}))));
    rep.SetS(QStringLiteral("t"), QStringLiteral("short"));
    rep.AddBands(QStringLiteral("Row"));
    // Six words of 40 letters, each far wider than a cell of 100 units, so wrapping has to break
    // inside words as well as between them.
    rep.SetS(QStringLiteral("t"), QString(40, u'w').append(u' ').repeated(6));
    rep.AddBands(QStringLiteral("Row"));
    rep.AddBands(QStringLiteral("Fixed"));
    EXPECT_EQ(rep.BandHeight(rep.Output[0]), 19);
    // A lower bound, since the exact number of lines depends on the fonts installed.
    EXPECT_GT(rep.BandHeight(rep.Output[1]), 19 * 3);
    // The same long text as in the band before, but with AUTOSTRETCH=0 the cell asks for no extra
    // height and the band stays at 19.
    EXPECT_EQ(rep.BandHeight(rep.Output[2]), 19);
}

TEST_F(BqReportTest, PdfHoldsTheFilledTexts)
{
    TBqUserRep rep;
    fill(rep);
    const QString pdf = path("r.pdf");
    rep.SaveToPdf(pdf);
    // -layout keeps the cells of a row on one line, and the last "-" sends the text to standard
    // output, where run picks it up.
    const QString text =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("Title Ann <&> \"B\""))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("text 3")));
    EXPECT_TRUE(text.contains(QStringLiteral("3,5")));
    EXPECT_TRUE(text.contains(QStringLiteral("3.3.2024")));
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    // A4 in points is 210 / 25.4 * 72 = 595.28 by 297 / 25.4 * 72 = 841.89; the pattern allows for
    // rounding to 842.
    EXPECT_TRUE(
        info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595[.0-9]* x 84[12][.0-9]* pts"))))
        << qPrintable(info);
}

TEST_F(BqReportTest, HtmlIsEscapedUtf8WithAStylePerCell)
{
    TBqUserRep rep;
    fill(rep);
    // Two control characters, a line break and a letter outside ASCII. A control character becomes
    // a blank, so these two and the real blank make the three blanks expected below.
    rep.SetS(QStringLiteral("t"), QStringLiteral("a\x01\x1f b\nč"));
    rep.AddBands(QStringLiteral("Row"));
    TBqHTMLExport html;
    html.Report = &rep;
    html.SetFileName(path("r.html"));
    html.Execute();
    QFile f(path("r.html"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<meta charset=\"utf-8\">")));
    // The quotes are escaped as well as the brackets and the ampersand, which keeps a value
    // harmless to the markup around it.
    EXPECT_TRUE(text.contains(QStringLiteral("Title Ann &lt;&amp;&gt; &quot;B&quot;")));
    EXPECT_TRUE(text.contains(QStringLiteral("a   b<br>č")));
    // The colour table: 255 is red, 65280 green, 16711680 blue.
    EXPECT_TRUE(text.contains(QStringLiteral(".b1c0{")) &&
                text.contains(QStringLiteral("background:#ff0000")));
    EXPECT_TRUE(text.contains(QStringLiteral("color:#00ff00")));
    EXPECT_TRUE(text.contains(QStringLiteral("solid #0000ff")));
    // The line feed is the one control character allowed in the document; a tab or carriage return
    // would fail here too.
    for (QChar c : text)
        EXPECT_FALSE(c.unicode() < 0x20 && c != u'\n') << int(c.unicode());
}

TEST_F(BqReportTest, SpreadsheetHoldsTypedCellsAndColours)
{
    TBqUserRep rep;
    fill(rep);
    // 40001 characters with the control character, beyond the 32767 that a spreadsheet cell can
    // hold.
    rep.SetS(QStringLiteral("t"), QString(40000, u'x') + QStringLiteral("\x02"));
    rep.AddBands(QStringLiteral("Row"));
    QStringList logged;
    BqLogHook = [&logged](const QString &t) { logged << t; };
    TBqExcelExport xlsx;
    xlsx.Report = &rep;
    xlsx.SetFileName(path("r.xlsx"));
    xlsx.Execute();
    // Removed before the first ASSERT, which would leave the function while the hook still refers
    // to the local list.
    BqLogHook = nullptr;
    // One message for the one text that was cut; the other cells are written without a word.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("32767")));
    pugi::xml_document sheet;
    const QByteArray sheetXml = zipEntry(path("r.xlsx"), "xl/worksheets/sheet1.xml");
    ASSERT_TRUE(sheet.load_buffer(sheetXml.constData(), size_t(sheetXml.size())));
    // Finds a cell by its reference. pugixml takes element names literally, so the sheet's default
    // namespace needs no prefix in the query.
    auto cell = [&](const char *ref) {
        return sheet.select_node((std::string("//c[@r='") + ref + "']").c_str()).node();
    };
    // Row 1 is the header band, so A2 is the first cell of the first Row band.
    EXPECT_STREQ(cell("A2").child_value("v"), "1");
    EXPECT_STREQ(cell("A2").attribute("t").value(), ""); // a number
    // The file holds a decimal point although the cell's text in the report reads "1,5": the
    // number is written, not its text.
    EXPECT_STREQ(cell("C2").child_value("v"), "1.5");
    // A date is stored as its day number, counted from 30.12.1899 in the report as in the
    // spreadsheet; the format in the styles makes it show as a date.
    EXPECT_DOUBLE_EQ(QString::fromUtf8(cell("D2").child_value("v")).toDouble(), EncodeDate(2024, 3, 1));
    EXPECT_STREQ(cell("B4").attribute("t").value(), "inlineStr");
    // Row 5 is the band added after fill, behind the header and three rows.
    EXPECT_EQ(QString::fromUtf8(cell("B5").child("is").child_value("t")).size(), 32767);
    const QByteArray styles = zipEntry(path("r.xlsx"), "xl/styles.xml");
    EXPECT_TRUE(styles.contains("FFFF0000")); // background 255
    EXPECT_TRUE(styles.contains("FF00FF00")); // font colour 65280
    EXPECT_TRUE(styles.contains("FF0000FF")); // frame 16711680
    EXPECT_TRUE(styles.contains("d.m.yyyy"));
}

// A number with decimals keeps them as its cell's number format (a total of 7.00 shows 7.00, not
// 7), by the text the value was given; one without decimals stays in the general format.
TEST_F(BqReportTest, SpreadsheetNumbersKeepTheDecimalsOfTheirText)
{
    TBqUserRep rep;
    rep.LoadFromText(rowTemplate());
    // Value and text are given separately, since 7 alone can't say that it should show two
    // decimals; the digits after the comma in "7,00" do.
    const struct {
        double value;
        const char *text;
        const char *format; // "" for the general format
    } cases[] = {{7, "7,00", "0.00"}, {1234.5, "1234,50", "0.00"}, {2.125, "2,125", "0.000"}, {-3, "-3", ""}};
    for (const auto &c : cases) {
        // No header is added here, so case i is in row i + 1, and [f] is the third cell, column C.
        rep.SetF(QStringLiteral("f"), c.value, QLatin1String(c.text));
        rep.AddBands(QStringLiteral("Row"));
    }
    exportTo(rep, path("d.xlsx"));
    pugi::xml_document sheet, styles;
    const QByteArray sheetXml = zipEntry(path("d.xlsx"), "xl/worksheets/sheet1.xml");
    const QByteArray stylesXml = zipEntry(path("d.xlsx"), "xl/styles.xml");
    ASSERT_TRUE(sheet.load_buffer(sheetXml.constData(), size_t(sheetXml.size())));
    ASSERT_TRUE(styles.load_buffer(stylesXml.constData(), size_t(stylesXml.size())));
    // The format code of a cell's style ("" for a built-in format such as the general one).
    const auto formatOf = [&](const pugi::xml_node &aCell) {
        // A cell's s attribute counts from 0 into the children of cellXfs, so s = 2 takes two
        // steps from the first child. That style's numFmtId is then looked up in numFmts, which
        // lists custom formats; an id not listed gives "".
        pugi::xml_node style = styles.select_node("//cellXfs").node().first_child();
        for (int n = aCell.attribute("s").as_int(); n > 0 && style; --n)
            style = style.next_sibling();
        const std::string id = style.attribute("numFmtId").value();
        return std::string(styles.select_node(("//numFmts/numFmt[@numFmtId='" + id + "']").c_str())
                               .node()
                               .attribute("formatCode")
                               .value());
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const pugi::xml_node cell =
            sheet.select_node(("//c[@r='C" + std::to_string(i + 1) + "']").c_str()).node();
        // The format changes what is shown, not the value stored: it stays as given, without
        // rounding to the shown decimals.
        EXPECT_DOUBLE_EQ(QString::fromUtf8(cell.child_value("v")).toDouble(), cases[i].value)
            << cases[i].text;
        EXPECT_EQ(formatOf(cell), cases[i].format) << cases[i].text;
    }
}

TEST_F(BqReportTest, ExportsToAnUnwritablePlaceFailNamingTheFileAndLeaveNothing)
{
    TBqUserRep rep;
    fill(rep);
    // A directory without write rights (not for root) and a "directory" that is a file.
    const QString locked = path("locked");
    ASSERT_TRUE(QDir().mkdir(locked));
    ::chmod(QFile::encodeName(locked).constData(), 0500);
    // A path below a plain file can't be opened by anyone, so this place works for root as well.
    QFile plain(path("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    QStringList places{path("plain")};
    // Root may write in spite of the directory's mode, so the export would succeed there and the
    // test would fail for no reason.
    if (geteuid() != 0)
        places << locked;
    for (const QString &place : places)
        for (const char *name : {"r.pdf", "r.html", "r.xlsx"}) {
            const QString file = place + u'/' + QLatin1String(name);
            try {
                exportTo(rep, file);
                ADD_FAILURE() << name;
            } catch (const EInOutError &e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(file)) << e.what();
            }
        }
    // Hidden entries are listed too, so a temporary file left behind by a failed export would be
    // noticed.
    EXPECT_TRUE(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(BqReportTest, ExportsToAFullDisk_failNamingTheFileAndTheReason)
{
    FullDisk disk;
    // Setting up the disk may not be possible on every machine; the test is then skipped with the
    // reason and not counted as failed.
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    TBqUserRep rep;
    fill(rep);
    // Many long rows, so that the output is far larger than the three rows of fill.
    for (int i = 0; i < 500; ++i) {
        rep.SetS(QStringLiteral("t"), QStringLiteral("row %1 ").arg(i).repeated(20));
        rep.AddBands(QStringLiteral("Row"));
    }
    // Filled after the report is built, so that the export is what runs out of space.
    disk.fill();
    for (const char *name : {"r.html", "r.xlsx"}) {
        const QString file = disk.path() + QLatin1String(name);
        try {
            exportTo(rep, file);
            ADD_FAILURE() << name << ": no error on a full disk";
        } catch (const EInOutError &e) {
            const QString text = QString::fromUtf8(e.what());
            EXPECT_TRUE(text.contains(file) && text.contains("No space left on device")) << e.what();
        }
        // There was no file before, so none may remain: a cut-off one could be taken for a
        // finished export.
        EXPECT_FALSE(QFile::exists(file)) << name;
    }
}

// An export or a template saved over an earlier file on a full disk, of a few rows and of many: the
// user is told the file and the reason, and the earlier file stays byte for byte.
TEST_F(BqReportTest, overAnEarlierFileOnAFullDisk_everyExportAndTheTemplate_sayWhyAndKeepIt)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    TBqUserRep few; // three rows
    fill(few);
    // many rows of a template of many bands
    TBqUserRep many;
    QStringList extra;
    // The 200 extra bands are not added to the output; they make the template itself long, because
    // Save writes the template and not the rows.
    for (int i = 0; i < 200; ++i)
        extra << bandText(QStringLiteral("Extra%1").arg(i), 19, cellText(QStringLiteral("[t]")));
    many.LoadFromText(rowTemplate() + crlf(extra));
    many.AddBands(QStringLiteral("header"));
    for (int i = 0; i < 500; ++i) {
        many.SetS(QStringLiteral("t"), QStringLiteral("row %1 ").arg(i).repeated(20));
        many.AddBands(QStringLiteral("Row"));
    }
    // One template on each side of 16 KiB. A short text can stay in a write buffer until the end,
    // so the error may show only when it is flushed, while a long one fails during writing; both
    // have to be reported.
    ASSERT_LT(few.SaveToText().toUtf8().size(), 16 * 1024);
    ASSERT_GT(many.SaveToText().toUtf8().size(), 16 * 1024);
    // The endings choose the way the file is written: through exportTo for the exports, with the
    // print dialog and the preview among them, and through Save for "r.rep".
    const QStringList names{"r.html", "r.pdf", "r-printed.pdf", "r-previewed.pdf", "r.xlsx", "r.rep"};
    QByteArray earlier;
    for (int i = 0; i < 100; ++i)
        earlier += "earlier file, line " + QByteArray::number(i) + "\n";
    // Written while there is still room; once the disk is full, these files could not be made.
    for (const QString &name : names)
        putFile(disk.path() + name, earlier);
    disk.fill();
    for (TBqUserRep *rep : {&few, &many})
        for (const QString &name : names) {
            const QString file = disk.path() + name;
            const std::string what = name.toStdString() + (rep == &few ? ", few rows" : ", many rows");
            try {
                if (name.endsWith(u"rep"))
                    rep->Save(file);
                else
                    exportTo(*rep, file);
                ADD_FAILURE() << what << ": no error on a full disk";
            } catch (const EInOutError &e) {
                // The same wording is asked of each way of writing, so a user reads the file and
                // the system's reason in the same form whether exporting, printing or saving.
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot write file \"%1\": ").arg(file)) &&
                            e.Message().contains("No space left on device"))
                    << what << ": " << e.what();
            }
            // Compared after each attempt, which rules out writing into the old file directly:
            // that would empty it before the lack of space is noticed.
            EXPECT_EQ(fileBytes(file), earlier) << what;
        }
    // .filler is the file that uses up the disk. The list is sorted because entryList returns its
    // names in order.
    QStringList left = QStringList{".filler"} + names;
    left.sort();
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden), left); // nothing beside them
}

TEST_F(BqReportTest, ExportsGetTheModeTheUmaskGives_andAReplacedFileKeepsItsMode)
{
    TBqUserRep rep;
    fill(rep);
    // With a mask of 022 a new file gets 0666 less 022, which is 0644. The mask belongs to the
    // whole process, so the old one is put back at the end.
    const mode_t old = ::umask(022);
    for (const char *name : {"m.pdf", "m.html", "m.xlsx"}) {
        const QString file = path(name);
        // The first pass creates the file, whose mode is then set to 0640; the second replaces it.
        // A file made anew would be 0644 again, so 0640 shows that the mode was carried over.
        for (int pass = 0; pass < 2; ++pass) {
            if (file.endsWith(u"pdf")) {
                rep.SaveToPdf(file);
            } else if (file.endsWith(u"html")) {
                TBqHTMLExport e;
                e.Report = &rep;
                e.SetFileName(file);
                e.Execute();
            } else {
                TBqExcelExport e;
                e.Report = &rep;
                e.SetFileName(file);
                e.Execute();
            }
            struct stat st {
            };
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, pass == 0 ? 0644u : 0640u) << name;
            ::chmod(QFile::encodeName(file).constData(), 0640);
        }
    }
    ::umask(old);
    // Names with a leading dot would be temporary files that a finished export should have renamed
    // or removed.
    EXPECT_EQ(QDir(dir.path()).entryList(QStringList{QStringLiteral(".*")}, QDir::Hidden | QDir::Files),
              QStringList());
}

// Printed to a file from the print dialog or from the preview: a whole PDF replaces the earlier file.
TEST_F(BqReportTest, PrintedToAFile_fromTheDialogOrThePreview_theFileIsAWholePdf)
{
    TBqUserRep rep;
    fill(rep);
    for (const char *name : {"r-printed.pdf", "r-previewed.pdf"}) {
        const QString file = path(name);
        // The old content is no PDF, so the checks below can pass only if the file was really
        // replaced.
        putFile(file, "earlier");
        exportTo(rep, file);
        const QByteArray pdf = fileBytes(file);
        // The header and the end marker together show that the file was written through to its
        // end.
        EXPECT_TRUE(pdf.startsWith("%PDF-") && pdf.trimmed().endsWith("%%EOF")) << name;
        EXPECT_TRUE(pdf.contains("/Type /Page")) << name;
    }
}

TEST_F(BqReportTest, PreviewOpensLargeEnoughToReadAWholePage)
{
    TBqUserRep rep;
    fill(rep);
    QSize size;
    // -1 is no zoom mode, so the last check fails if the dialog holds no preview widget.
    int zoomMode = -1;
    BqShowModalHook = [&](QWidget *aDialog) {
        // Read at the moment the dialog would open, so it is the size the engine chose and not one
        // a user dragged.
        size = aDialog->size();
        if (auto *view = aDialog->findChild<QPrintPreviewWidget *>())
            zoomMode = int(view->zoomMode());
    };
    rep.Preview();
    BqShowModalHook = nullptr;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Multiplied before dividing to keep whole numbers: an area 800 wide asks for at least 480.
    // The height has an upper bound as well, so that the window doesn't reach past the screen.
    EXPECT_GE(size.width(), area.width() * 6 / 10) << size.width();
    EXPECT_GE(size.height(), area.height() * 6 / 10) << size.height();
    EXPECT_LE(size.height(), area.height());
    EXPECT_EQ(zoomMode, int(QPrintPreviewWidget::FitInView));
}

TEST(BqColorTest, ColourNumbersAreBlueGreenRed)
{
    ensureApplication();
    // Red is the lowest byte: 255 is 0x0000FF, 65280 is 0x00FF00 and 16711680 is 0xFF0000. Black
    // and white would pass with the bytes swapped; red and blue would not.
    const std::vector<std::pair<qint64, QColor>> cases = {{255, QColor(255, 0, 0)},
                                                          {65280, QColor(0, 255, 0)},
                                                          {16711680, QColor(0, 0, 255)},
                                                          {0, QColor(0, 0, 0)},
                                                          {0xFFFFFF, QColor(255, 255, 255)}};
    for (const auto &[number, colour] : cases) {
        EXPECT_EQ(BqColor(number), colour) << number;
        // Checked in both directions, since a template's colours are read as numbers and written
        // back as numbers.
        EXPECT_EQ(BqColorNumber(colour), number);
    }
    // One below and one above the range; 0x1000000 must not be cut to its lower bytes or taken for
    // an alpha value.
    EXPECT_EQ(BqColor(-1), QColor(Qt::black));
    EXPECT_EQ(BqColor(0x1000000), QColor(Qt::black));
}

} // namespace
