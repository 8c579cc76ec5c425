// Word documents made, filled, saved and read back: every file is a real package, checked in
// its XML and, for paragraphs and tables, by python-docx as an independent reader.
#include "keltestpaths.h"
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "fulldisk.h"
#include "officedoc.h"
#include "officefixture.h"

using namespace office;
using namespace officetest;

namespace
{

// As Word writes them: a named text field whose result spans two runs, a PAGE field, a text
// field known only by its bookmark holding a single blank, a check box on by default, a
// drop-down with its third entry chosen.
const std::string fieldsBody =
    R"(<w:p><w:r><w:t xml:space="preserve">Name: </w:t></w:r><w:bookmarkStart w:id="0" w:name="CONAME"/>)"
    R"(<w:r><w:rPr><w:b/></w:rPr><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="CONAME"/><w:enabled/>)"
    R"(<w:calcOnExit w:val="0"/><w:textInput/></w:ffData></w:fldChar></w:r>)"
    R"(<w:r><w:instrText xml:space="preserve"> FORMTEXT </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>)"
    R"(<w:r><w:rPr><w:b/></w:rPr><w:t>old</w:t></w:r><w:r><w:t xml:space="preserve"> value</w:t></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="end"/></w:r><w:bookmarkEnd w:id="0"/></w:p>)"
    R"(<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>1</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"
    R"(<w:bookmarkStart w:id="1" w:name="Notes"/><w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val=""/>)"
    R"(<w:textInput/></w:ffData></w:fldChar></w:r><w:r><w:instrText xml:space="preserve"> FORMTEXT </w:instrText></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="end"/></w:r><w:bookmarkEnd w:id="1"/></w:p>)"
    R"(<w:p><w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="Active"/><w:checkBox><w:sizeAuto/>)"
    R"(<w:default w:val="1"/></w:checkBox></w:ffData></w:fldChar></w:r><w:r><w:instrText> FORMCHECKBOX </w:instrText></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)"
    R"(<w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="Kind"/><w:ddList><w:result w:val="2"/>)"
    R"(<w:listEntry w:val="a"/><w:listEntry w:val="b"/><w:listEntry w:val="Ccc"/></w:ddList></w:ffData></w:fldChar></w:r>)"
    R"(<w:r><w:instrText> FORMDROPDOWN </w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>)";

// A two-column table: the first row's second cell has two paragraphs; the second row has row
// and cell properties, a centred paragraph and italic text.
const std::string tableBody =
    R"(<w:p><w:r><w:t>before</w:t></w:r></w:p><w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="2000"/></w:tblGrid>)"
    R"(<w:tr><w:tc><w:p><w:r><w:t>h1</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>h2</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:t>second</w:t></w:r></w:p></w:tc></w:tr>)"
    R"(<w:tr><w:trPr><w:trHeight w:val="400"/></w:trPr><w:tc><w:tcPr><w:tcW w:w="2000" w:type="dxa"/></w:tcPr>)"
    R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:i/></w:rPr><w:t>x</w:t></w:r></w:p></w:tc>)"
    R"(<w:tc><w:p><w:r><w:t>y</w:t></w:r></w:p></w:tc></w:tr></w:tbl><w:p/>)";

class OfficeDocTest : public ::testing::Test
{
protected:
    QString path(const QString &aName) const { return dir.filePath(aName); }
    // Saves, reads the file back and answers the new document.
    std::unique_ptr<WordDocument> roundTrip(const WordDocument &aDoc, const QString &aName = "out.docx")
    {
        aDoc.SaveAs(path(aName));
        return WordDocument::Open(path(aName));
    }
    QString pyDump(const QString &aFile)
    {
        QString error;
        const QString out = pythonDocx(QString::fromLatin1(docxDump), aFile, &error);
        EXPECT_FALSE(out.isEmpty()) << error.toStdString();
        return out;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(OfficeDocTest, TextEndsParagraphsAtEveryLineEndAndKeepsBlanks)
{
    WordDocument doc;
    doc.AppendText(QStringLiteral("Jméno:  a\r\nb\rc\nd"));
    doc.AppendText(QStringLiteral(" e"));
    doc.AppendText(QStringLiteral("\r\n \r\n"));
    const QString expected = QStringLiteral("Jméno:  a\rb\rc\rd e\r \r");
    EXPECT_EQ(doc.Text(), expected);
    auto back = roundTrip(doc);
    EXPECT_EQ(back->Text(), expected);
    // A paragraph of one blank stays a blank, not an empty element.
    const auto parts = unzip(readFile(path("out.docx")));
    EXPECT_NE(parts.at("word/document.xml").find(R"(<w:t xml:space="preserve"> </w:t>)"), std::string::npos);
    EXPECT_EQ(pyDump(path("out.docx")), QStringLiteral("P:Jméno:  a\nP:b\nP:c\nP:d e\nP: \nP:\n"));
}

TEST_F(OfficeDocTest, FieldsAddedAreReadSetAndSavedByName)
{
    WordDocument doc;
    doc.AppendText(QStringLiteral("coname: "));
    doc.AddFormField(FieldKind::Text, QStringLiteral("coname"));
    doc.AppendText(QStringLiteral("\r\n"));
    doc.AddFormField(FieldKind::CheckBox, QStringLiteral("active"));
    doc.AddFormField(FieldKind::DropDown, QStringLiteral("kind"),
                     {QStringLiteral("one"), QStringLiteral("two")});
    ASSERT_EQ(doc.FieldCount(), 3);
    EXPECT_EQ(doc.FieldName(1), QStringLiteral("coname"));
    EXPECT_EQ(doc.FieldType(2), FieldKind::CheckBox);
    EXPECT_EQ(doc.FieldEntries(3), (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    EXPECT_EQ(doc.FieldResult(1), QString()); // Word's five en spaces read as empty
    EXPECT_EQ(doc.FieldResult(2), QStringLiteral("0"));
    EXPECT_EQ(doc.FieldResult(3), QStringLiteral("one"));
    EXPECT_EQ(doc.FindField(QStringLiteral("CONAME")), 1);
    EXPECT_EQ(doc.FindField(QStringLiteral("missing")), 0);

    doc.SetFieldResult(1, QStringLiteral("db  one"));
    doc.SetFieldResult(2, QStringLiteral("1"));
    doc.SetFieldResult(3, QStringLiteral("TWO"));
    auto back = roundTrip(doc);
    EXPECT_EQ(back->FieldResult(1), QStringLiteral("db  one"));
    EXPECT_EQ(back->FieldResult(2), QStringLiteral("1"));
    EXPECT_EQ(back->FieldResult(3), QStringLiteral("two"));
    EXPECT_EQ(back->Text(), QStringLiteral("coname: db  one\r"));
    // Legacy form fields as Word writes them, each inside a bookmark of its name.
    const std::string xml = unzip(readFile(path("out.docx"))).at("word/document.xml");
    for (const char *part : {R"(<w:bookmarkStart w:id="0" w:name="coname"/>)", R"(<w:name w:val="active"/>)",
                             R"( FORMCHECKBOX )", R"(<w:listEntry w:val="two"/>)", R"(<w:result w:val="1"/>)",
                             R"(<w:checked w:val="1"/>)"})
        EXPECT_NE(xml.find(part), std::string::npos) << part;
    EXPECT_EQ(pyDump(path("out.docx")), QStringLiteral("P:coname: db  one\nP:\n"));
}

TEST_F(OfficeDocTest, FieldsAsWordWritesThemAreFoundInDocumentOrder)
{
    auto doc = WordDocument::FromBytes(zipBytes(docxParts(fieldsBody)), "form.docx");
    ASSERT_EQ(doc->FieldCount(), 4); // the PAGE field is no form field
    const QStringList names{doc->FieldName(1), doc->FieldName(2), doc->FieldName(3), doc->FieldName(4)};
    EXPECT_EQ(names, (QStringList{"CONAME", "Notes", "Active", "Kind"}));
    EXPECT_EQ(doc->FieldResult(1), QStringLiteral("old value"));
    EXPECT_EQ(doc->FieldResult(2), QStringLiteral(" "));
    EXPECT_EQ(doc->FieldResult(3), QStringLiteral("1"));
    EXPECT_EQ(doc->FieldResult(4), QStringLiteral("Ccc"));

    // A new result replaces the old runs and keeps the first one's formatting.
    doc->SetFieldResult(doc->FindField(QStringLiteral("notes")), QStringLiteral("two\r\nlines"));
    doc->SetFieldResult(1, QStringLiteral("new"));
    doc->SetFieldResult(3, QStringLiteral("0"));
    auto back = roundTrip(*doc);
    EXPECT_EQ(back->FieldResult(1), QStringLiteral("new"));
    EXPECT_EQ(back->FieldResult(2), QStringLiteral("two\vlines"));
    EXPECT_EQ(back->FieldResult(3), QStringLiteral("0"));
    EXPECT_EQ(back->Text().section(u'\r', 0, 0), QStringLiteral("Name: new"));
    const std::string xml = unzip(readFile(path("out.docx"))).at("word/document.xml");
    EXPECT_NE(xml.find(R"(<w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">new</w:t></w:r>)"),
              std::string::npos);
}

TEST_F(OfficeDocTest, FieldErrorsNameTheFieldAndChangeNothing)
{
    auto doc = WordDocument::FromBytes(zipBytes(docxParts(fieldsBody)), "form.docx");
    struct Case {
        int index;
        QString value;
        QString says;
    } cases[] = {
        {3, "yes", "check box Active takes 1 or 0"},
        {4, "d", "\"d\" is not an entry of the drop-down Kind"},
        {5, "x", "form field 5 does not exist"},
        {0, "x", "form field 0 does not exist"},
    };
    for (const Case &c : cases) {
        try {
            doc->SetFieldResult(c.index, c.value);
            ADD_FAILURE() << "accepted " << c.value.toStdString();
        } catch (const EOfficeError &e) {
            EXPECT_TRUE(e.Message().contains(c.says)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("form.docx: ")));
        }
    }
    EXPECT_EQ(doc->FieldResult(3), QStringLiteral("1"));
    EXPECT_EQ(doc->FieldResult(4), QStringLiteral("Ccc"));
    EXPECT_THROW(doc->FieldName(9), EOfficeError);
}

TEST_F(OfficeDocTest, TemplateWithMacrosBecomesDocumentWithout)
{
    Parts parts = docxParts(fieldsBody);
    parts[0].second = contentTypes(
        "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
        R"(<Default Extension="bin" ContentType="application/vnd.ms-office.vbaProject"/>)"
        R"(<Override PartName="/word/vbaData.xml" ContentType="application/vnd.ms-word.vbaData+xml"/>)");
    parts.push_back(
        {"word/_rels/document.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId9" Type="http://schemas.microsoft.com/office/2006/relationships/vbaProject" Target="vbaProject.bin"/>)"
         R"(</Relationships>)"});
    parts.push_back({"word/vbaProject.bin", "macro bytes"});
    parts.push_back(
        {"word/_rels/vbaProject.bin.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://schemas.microsoft.com/office/2006/relationships/wordVbaData" Target="vbaData.xml"/>)"
         R"(</Relationships>)"});
    parts.push_back({"word/vbaData.xml", "<wne:vbaSuppData xmlns:wne=\"x\"/>"});
    const QByteArray original = zipBytes(parts);
    writeFile(path("order.dotm"), original);

    auto doc = WordDocument::Open(path("order.dotm"));
    doc->SetFieldResult(1, QStringLiteral("filled"));
    doc->SaveAs(path("order.docx"));
    EXPECT_EQ(readFile(path("order.dotm")), original); // the template itself is never changed
    const auto saved = unzip(readFile(path("order.docx")));
    for (const char *gone : {"word/vbaProject.bin", "word/_rels/vbaProject.bin.rels", "word/vbaData.xml"})
        EXPECT_EQ(saved.count(gone), 0u) << gone;
    EXPECT_EQ(saved.at("word/_rels/document.xml.rels").find("vbaProject"), std::string::npos);
    const std::string types = saved.at("[Content_Types].xml");
    EXPECT_NE(types.find("wordprocessingml.document.main+xml"), std::string::npos);
    EXPECT_EQ(types.find("vba"), std::string::npos);
    EXPECT_NE(pyDump(path("order.docx")).indexOf(QStringLiteral("P:Name: filled")), -1);
}

TEST_F(OfficeDocTest, BadPackagesAreRefusedNamingTheFile)
{
    Parts noMain = docxParts("<w:p/>");
    noMain.pop_back();
    Parts broken = docxParts("<w:p><w:r><w:t>open</w:p>");
    Parts strict = docxParts("<w:p/>");
    strict[1].second = packageRels("http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument");
    Parts sheet = docxParts("<w:p/>");
    sheet[0].second =
        contentTypes("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml");
    struct Case {
        const char *what;
        QByteArray bytes;
        QString says;
    } cases[] = {
        {"text file", "just some text", "not a zip package"},
        {"compound file", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'), "compound file"},
        {"no main part", zipBytes(noMain), "no main document part"},
        {"not well-formed", zipBytes(broken), "word/document.xml is not well-formed"},
        {"strict", zipBytes(strict), "Strict Office Open XML"},
        {"spreadsheet", zipBytes(sheet), "not a Word document"},
    };
    for (const Case &c : cases) {
        writeFile(path("bad.docx"), c.bytes);
        try {
            WordDocument::Open(path("bad.docx"));
            ADD_FAILURE() << c.what << " accepted";
        } catch (const EOfficeError &e) {
            EXPECT_TRUE(e.Message().startsWith(path("bad.docx") + ": ")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.says)) << c.what << ": " << e.Message().toStdString();
        }
    }
    EXPECT_THROW(WordDocument::Open(path("missing.docx")), EOfficeError);

    // A part over the limit is refused before it is read.
    Limits small;
    small.maxPartBytes = 300;
    EXPECT_THROW(WordDocument::FromBytes(zipBytes(docxParts(fieldsBody)), "big.docx", small), EOfficeError);
}

namespace
{

// Files a probe made to break the reader; they are the fuzz target's seeds as well.
QString hostileFile(const char *aName)
{
    return QStringLiteral(KEL_TEST_SOURCE_DIR "/../fuzz/corpus/fuzz_officedoc/") + QLatin1String(aName);
}

// The most memory the process has held since the last reset, in bytes.
qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

void resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace

TEST_F(OfficeDocTest, HostileFilesEndInAnErrorNamingTheFileInBoundedMemory)
{
    struct Case {
        const char *file;
        QString says;
        qint64 megabytes = 64; // the most memory it may take
    } cases[] = {
        // 20,000 elements deep: refused as it is parsed, before anything walks it.
        {"docx-deep-nesting-stack-overflow.docx",
         "the part word/document.xml is nested deeper than 1000 levels"},
        // 1.5 MB of zip inflating to 1.5 GB in parts each under the part limit.
        {"docx-parts-bomb-1.5GB.docx", "the parts of the package come to more than 536870912 bytes"},
        // 150 KB of zip whose main part, 100 MB of empty paragraphs under the part limit, would
        // take 1.3 GB as parsed elements: refused once the part is read, before it is parsed.
        {"docx-part-100mb-memory.docx",
         "the document would take more than 1024 MB of memory (at the part word/document.xml)", 160},
    };
    for (const Case &c : cases) {
        const QString file = hostileFile(c.file);
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        resetPeakResident();
        const qint64 before = peakResident();
        try {
            auto doc = WordDocument::Open(file);
            ADD_FAILURE() << c.file << " opened with " << doc->FieldCount() << " fields";
        } catch (const EOfficeError &e) {
            EXPECT_TRUE(e.Message().startsWith(file + ": ")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.says)) << c.file << ": " << e.Message().toStdString();
        }
        EXPECT_LT(peakResident() - before, c.megabytes * 1024 * 1024) << c.file;
    }

    // the memory limit is the document's, not only its parts': a small document within the
    // default, refused where its parsed parts would not fit
    Limits tight;
    tight.maxMemoryBytes = 8 * 1024;
    const QByteArray small = zipBytes(docxParts(fieldsBody));
    EXPECT_NO_THROW(WordDocument::FromBytes(small, "small.docx"));
    EXPECT_THROW(WordDocument::FromBytes(small, "small.docx", tight), EOfficeError);
}

TEST_F(OfficeDocTest, DeepNestingTheLimitAllowsIsWalkedWithoutRecursion)
{
    // A paragraph whose field lies 100,000 elements deep: far past what a recursive walk of the
    // tree survives on the stack.
    const int depth = 100000;
    std::string body = "<w:p>";
    for (int i = 0; i < depth; ++i)
        body += "<x>";
    body +=
        R"(<w:r><w:t>deep </w:t></w:r><w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="Deep"/>)"
        R"(<w:textInput/></w:ffData></w:fldChar></w:r><w:r><w:instrText> FORMTEXT </w:instrText></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>old</w:t></w:r>)"
        R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)";
    for (int i = 0; i < depth; ++i)
        body += "</x>";
    body += "</w:p>";
    Limits deep;
    deep.maxDepth = depth + 10;
    EXPECT_THROW(WordDocument::FromBytes(zipBytes(docxParts(body)), "deep.docx"), EOfficeError);
    auto doc = WordDocument::FromBytes(zipBytes(docxParts(body)), "deep.docx", deep);
    EXPECT_EQ(doc->Text(), QStringLiteral("deep old"));
    ASSERT_EQ(doc->FieldCount(), 1);
    EXPECT_EQ(doc->FieldName(1), QStringLiteral("Deep"));
    doc->SetFieldResult(1, QStringLiteral("new"));
    auto back = WordDocument::FromBytes(doc->ToBytes(), "deep.docx", deep);
    EXPECT_EQ(back->FieldResult(1), QStringLiteral("new"));
}

TEST_F(OfficeDocTest, PartsTogetherAreLimitedAsWellAsEachPart)
{
    const Parts parts = docxParts(fieldsBody);
    qint64 total = 0;
    for (const auto &part : parts)
        total += qint64(part.second.size());
    const QByteArray bytes = zipBytes(parts);
    Limits limits;
    limits.maxTotalBytes = total;
    EXPECT_EQ(WordDocument::FromBytes(bytes, "fields.docx", limits)->FieldCount(), 4);
    limits.maxTotalBytes = total - 1;
    try {
        WordDocument::FromBytes(bytes, "fields.docx", limits);
        ADD_FAILURE() << "a package over the total accepted";
    } catch (const EOfficeError &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("fields.docx: the parts of the package come to more than %1 bytes")
                      .arg(total - 1));
    }
}

TEST_F(OfficeDocTest, EntitiesOfADoctypeAreNeitherExpandedNorFetched)
{
    Parts parts = docxParts("<w:p><w:r><w:t>&xxe;&amp;</w:t></w:r></w:p>");
    const std::string body = documentXml("<w:p><w:r><w:t>&xxe;&amp;</w:t></w:r></w:p>");
    parts[2].second = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]>" +
                      body.substr(body.find("?>") + 2);
    auto doc = WordDocument::FromBytes(zipBytes(parts), "doctype.docx");
    EXPECT_EQ(doc->Text(), QStringLiteral("&xxe;&"));
}

TEST_F(OfficeDocTest, TablesReadAsWordGivesThemAndChangeRowByRow)
{
    auto doc = WordDocument::FromBytes(zipBytes(docxParts(tableBody)), "table.docx");
    ASSERT_EQ(doc->TableCount(), 1);
    EXPECT_EQ(doc->RowCount(1), 2);
    EXPECT_EQ(doc->ColumnCount(1), 2);
    EXPECT_EQ(doc->CellText(1, 1, 2), QStringLiteral("h2\rsecond\r\a"));
    EXPECT_EQ(doc->CellText(1, 2, 1), QStringLiteral("x\r\a"));

    doc->AddRow(1);
    EXPECT_EQ(doc->RowCount(1), 3);
    EXPECT_EQ(doc->CellText(1, 3, 1), QStringLiteral("\r\a"));
    doc->SetCellText(1, 3, 1, QStringLiteral("new\r\nrow"));
    doc->SetCellText(1, 3, 2, doc->CellText(1, 2, 2)); // a text read back keeps its cell
    doc->SetCellText(1, 1, 1, QStringLiteral("H1"));
    doc->SetCellVisible(1, 2, 2, false);
    EXPECT_FALSE(doc->CellVisible(1, 2, 2));
    EXPECT_TRUE(doc->CellVisible(1, 2, 1));
    doc->DeleteRow(1, 1);
    auto back = roundTrip(*doc);
    EXPECT_EQ(back->RowCount(1), 2);
    EXPECT_EQ(back->CellText(1, 2, 1), QStringLiteral("new\rrow\r\a"));
    EXPECT_EQ(back->CellText(1, 2, 2), QStringLiteral("y\r\a"));
    EXPECT_FALSE(back->CellVisible(1, 1, 2));
    back->SetCellVisible(1, 1, 2, true);
    EXPECT_TRUE(back->CellVisible(1, 1, 2));
    // The new row took the last row's properties: height, cell width, centred paragraph.
    const std::string xml = unzip(readFile(path("out.docx"))).at("word/document.xml");
    EXPECT_EQ(QString::fromStdString(xml).count(QStringLiteral("<w:trHeight w:val=\"400\"/>")), 2);
    EXPECT_EQ(QString::fromStdString(xml).count(QStringLiteral("<w:jc w:val=\"center\"/>")), 3);
    EXPECT_NE(xml.find(R"(<w:r><w:rPr><w:vanish/></w:rPr><w:t>y</w:t></w:r>)"), std::string::npos);
    EXPECT_EQ(pyDump(path("out.docx")), QStringLiteral("P:before\nP:\nT:x|y\nT:new\nrow|y\n"));

    struct Case {
        int table, row, column;
        QString says;
    } cases[] = {{2, 1, 1, "table 2 does not exist (the document has 1)"},
                 {1, 3, 1, "row 3 of table 1 does not exist (it has 2)"},
                 {1, 1, 3, "cell (1, 3) of table 1 does not exist"},
                 {0, 1, 1, "table 0 does not exist"}};
    for (const Case &c : cases) {
        try {
            back->CellText(c.table, c.row, c.column);
            ADD_FAILURE() << c.says.toStdString();
        } catch (const EOfficeError &e) {
            EXPECT_TRUE(e.Message().contains(c.says)) << e.Message().toStdString();
        }
    }
    EXPECT_THROW(back->DeleteRow(1, 5), EOfficeError);
    EXPECT_THROW(back->AddRow(3), EOfficeError);
}

TEST_F(OfficeDocTest, ProtectionIsEnforcedWithWordsNumbers)
{
    struct Case {
        Protection protection;
        const char *edit;
    } cases[] = {{Protection::TrackedChanges, "trackedChanges"},
                 {Protection::Comments, "comments"},
                 {Protection::Forms, "forms"}};
    for (const Case &c : cases) {
        WordDocument doc;
        doc.Protect(Protection::Comments);
        doc.Protect(c.protection); // replaces, never adds a second one
        doc.SaveAs(path("locked.docx"));
        const std::string settings = unzip(readFile(path("locked.docx"))).at("word/settings.xml");
        EXPECT_NE(settings.find(std::string(R"(<w:documentProtection w:edit=")") + c.edit +
                                R"(" w:enforcement="1"/><w:defaultTabStop)"),
                  std::string::npos)
            << settings;
        EXPECT_EQ(QString::fromStdString(settings).count(QStringLiteral("documentProtection")), 1);
    }
    // A package without settings gets them.
    auto doc = WordDocument::FromBytes(zipBytes(docxParts("<w:p/>")), "plain.docx");
    doc->Protect(Protection::Forms);
    doc->SaveAs(path("plain.docx"));
    const auto parts = unzip(readFile(path("plain.docx")));
    EXPECT_NE(parts.at("word/settings.xml").find(R"(w:edit="forms")"), std::string::npos);
    EXPECT_NE(parts.at("word/_rels/document.xml.rels").find("settings.xml"), std::string::npos);
    EXPECT_NE(parts.at("[Content_Types].xml").find("/word/settings.xml"), std::string::npos);
    EXPECT_FALSE(pyDump(path("plain.docx")).isEmpty());
}

TEST_F(OfficeDocTest, SavingReplacesTheFileWholeOrLeavesIt)
{
    WordDocument doc;
    doc.AppendText(QStringLiteral("first"));
    doc.SaveAs(path("a.docx"));
    doc.AppendText(QStringLiteral(" second"));
    doc.SaveAs(path("a.docx"));
    EXPECT_EQ(WordDocument::Open(path("a.docx"))->Text(), QStringLiteral("first second"));
    EXPECT_THROW(doc.SaveAs(path("no/such/dir/a.docx")), EOfficeError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.docx")});
}

// LibreOffice converts a binary .doc made from a .docx of ours. The fields and their results
// survive; LibreOffice renames a field that has a bookmark of its own name ("HOST_Copy_1", with
// "HOST" kept as a bookmark inside the field), so the bookmark names it again.
TEST_F(OfficeDocTest, BinaryDocIsReadThroughLibreOffice)
{
    WordDocument doc;
    doc.AppendText(QStringLiteral("host: "));
    doc.AddFormField(FieldKind::Text, QStringLiteral("HOST"));
    doc.AppendText(QStringLiteral("\r\nport: "));
    doc.AddFormField(FieldKind::Text, QStringLiteral("port"));
    doc.AppendText(QStringLiteral("\r\nend"));
    doc.SetFieldResult(1, QStringLiteral("db.example"));
    doc.SetFieldResult(2, QStringLiteral("3050"));
    doc.SaveAs(path("form.docx"));
    QDir().mkpath(path("bin"));
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"),
                  {"--headless", "--norestore", "-env:UserInstallation=file://" + path("profile"),
                   "--convert-to", "doc", "--outdir", path("bin"), path("form.docx")});
    ASSERT_TRUE(soffice.waitForFinished(180000));
    ASSERT_TRUE(QFileInfo::exists(path("bin/form.doc"))) << soffice.readAllStandardError().toStdString();

    Limits limits;
    limits.convertSeconds = 180;
    auto back = WordDocument::Open(path("bin/form.doc"), limits);
    EXPECT_EQ(back->Text(), QStringLiteral("host: db.example\rport: 3050\rend"));
    ASSERT_EQ(back->FieldCount(), 2);
    EXPECT_EQ(back->FieldType(1), FieldKind::Text);
    EXPECT_EQ(back->FieldName(1), QStringLiteral("HOST"));
    EXPECT_EQ(back->FindField(QStringLiteral("host")), 1);
    EXPECT_EQ(back->FindField(QStringLiteral("port")), 2);
    EXPECT_EQ(back->FieldResult(back->FindField(QStringLiteral("port"))), QStringLiteral("3050"));
}

// A name ending in .doc or .dot is written as a binary Word file through LibreOffice, which
// reads it back with its fields and their values; any other name keeps the .docx package.
TEST_F(OfficeDocTest, SavedUnderADocNameItIsABinaryWordFile)
{
    WordDocument doc;
    doc.AppendText(QStringLiteral("name: "));
    doc.AddFormField(FieldKind::Text, QStringLiteral("name"));
    doc.AppendText(QStringLiteral("\r\nok: "));
    doc.AddFormField(FieldKind::CheckBox, QStringLiteral("ok"));
    doc.SetFieldResult(1, QString::fromUtf8("Žluťoučký kůň"));
    doc.SetFieldResult(2, QStringLiteral("1"));
    Limits limits;
    limits.convertSeconds = 180;
    for (const char *name : {"letter.doc", "letter.DOT"}) {
        SCOPED_TRACE(name);
        doc.SaveAs(path(name));
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(8), QByteArray::fromHex("d0cf11e0a1b11ae1")) << "not a compound file";
        file.close();
        auto back = WordDocument::Open(path(name), limits);
        ASSERT_EQ(back->FieldCount(), 2);
        EXPECT_EQ(back->FieldResult(back->FindField(QStringLiteral("name"))),
                  QString::fromUtf8("Žluťoučký kůň"));
        // LibreOffice keeps a check box's state but not its name.
        EXPECT_EQ(back->FieldType(2), FieldKind::CheckBox);
        EXPECT_EQ(back->FieldResult(2), QStringLiteral("1"));
        // Read from a .doc and saved as one again, the fields keep their names.
        back->SetFieldResult(back->FindField(QStringLiteral("name")), QStringLiteral("again"));
        back->SaveAs(path("again.doc"));
        auto again = WordDocument::Open(path("again.doc"), limits);
        EXPECT_EQ(again->FieldResult(again->FindField(QStringLiteral("name"))), QStringLiteral("again"));
    }
    doc.SaveAs(path("letter.docx"));
    QFile docx(path("letter.docx"));
    ASSERT_TRUE(docx.open(QIODevice::ReadOnly));
    EXPECT_TRUE(docx.read(2) == "PK");
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.tmp"), QStringLiteral("*~")}, QDir::Files),
              QStringList());
}

TEST_F(OfficeDocTest, ConversionFailsClearlyWithoutOrWithAHangingLibreOffice)
{
    writeFile(path("old.doc"), QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'));
    const QByteArray oldPath = qgetenv("PATH");
    QDir().mkpath(path("empty"));
    qputenv("PATH", QFile::encodeName(path("empty")));
    try {
        WordDocument::Open(path("old.doc"));
        ADD_FAILURE() << "opened without LibreOffice";
    } catch (const EOfficeError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("libreoffice-writer-nogui")))
            << e.Message().toStdString();
        EXPECT_TRUE(e.Message().startsWith(path("old.doc")));
    }
    // A soffice that never ends is killed after the limit.
    QDir().mkpath(path("hang"));
    writeFile(path("hang/soffice"), "#!/bin/sh\nexec /bin/sleep 600\n");
    QFile::setPermissions(path("hang/soffice"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(path("hang")));
    Limits limits;
    limits.convertSeconds = 1;
    try {
        WordDocument::Open(path("old.doc"), limits);
        ADD_FAILURE() << "a hanging conversion succeeded";
    } catch (const EOfficeError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("did not finish"))) << e.Message().toStdString();
    }
    qputenv("PATH", oldPath);
}

// A conversion into a binary Word file that fails on the way (LibreOffice ends with an error, is
// killed, hangs past the limit, or ends well but makes nothing) after writing part of its file:
// the save fails naming the file, and the .doc saved there before stays as it was with nothing
// left beside it.
TEST_F(OfficeDocTest, FailedConversionKeepsTheEarlierDoc)
{
    const QByteArray oldPath = qgetenv("PATH");
    const QString earlier = path("out/earlier.doc");
    QDir().mkpath(path("out"));
    const QByteArray before = QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray("an earlier document");
    writeFile(earlier, before);
    // The converted file goes to the folder after --outdir; a part of it is written first.
    const QByteArray start =
        "#!/bin/sh\nout=; prev=\nfor a in \"$@\"; do [ \"$prev\" = --outdir ] && out=$a; prev=$a; "
        "done\nprintf 'half a document' > \"$out/document.doc\"\n";
    const struct {
        const char *what;
        const char *then;
        const char *says;
        int seconds; // the limit: ample but where the hang is to be cut short
    } cases[] = {
        {"fails", "echo 'Error: source file could not be loaded'\nexit 1\n", "could not convert", 120},
        {"is killed", "kill -9 $$\n", "could not convert", 120},
        {"hangs", "exec /bin/sleep 600\n", "did not finish", 1},
        {"makes nothing", "rm -f \"$out/document.doc\"\nexit 0\n", "could not convert", 120},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(path("bin")).removeRecursively();
        QDir().mkpath(path("bin"));
        writeFile(path("bin/soffice"), start + c.then);
        QFile::setPermissions(path("bin/soffice"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(path("bin")) + ":/usr/bin:/bin");
        Limits limits;
        limits.convertSeconds = c.seconds;
        WordDocument again(limits);
        again.AppendText(QStringLiteral("a new document"));
        try {
            again.SaveAs(earlier);
            ADD_FAILURE() << "saved through a LibreOffice that failed";
        } catch (const EOfficeError &e) {
            EXPECT_TRUE(e.Message().startsWith(earlier + ": ")) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.says))) << e.Message().toStdString();
        }
        EXPECT_EQ(fileBytes(earlier), before);
        EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), QStringList{"earlier.doc"});
    }
    qputenv("PATH", oldPath);
}

// Saved onto a full disk, as a .docx package or through LibreOffice as a binary .doc, a small or a
// large document fails naming the file and the reason, and the document saved there before stays
// as it was.
TEST_F(OfficeDocTest, SavedOntoAFullDisk_failsNamingTheFile_andKeepsTheEarlierFile)
{
    FullDisk disk(256);
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    Limits limits;
    limits.convertSeconds = 180;
    // Random letters: the package keeps their size, so the large one is large on disk too.
    QRandomGenerator random(7);
    const auto document = [&random, &limits](int aLetters) {
        auto doc = std::make_unique<WordDocument>(limits);
        QString text;
        for (int i = 0; i < aLetters; ++i)
            text += QChar(u'a' + random.bounded(26));
        doc->AppendText(text);
        return doc;
    };
    for (const char *name : {"letter.docx", "letter.doc"}) {
        const QString file = disk.path() + QString::fromLatin1(name);
        document(20)->SaveAs(file);
        ASSERT_TRUE(QFile::exists(file));
    }
    disk.fill();
    for (const char *name : {"letter.docx", "letter.doc"}) {
        const QString file = disk.path() + QString::fromLatin1(name);
        const QByteArray before = fileBytes(file);
        for (const int letters : {2000, 60000}) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(letters) + " letters");
            const auto doc = document(letters);
            if (letters > 2000)
                ASSERT_GT(doc->ToBytes().size(), 16 * 1024);
            try {
                doc->SaveAs(file);
                ADD_FAILURE() << "no error on a full disk";
            } catch (const EOfficeError &e) {
                EXPECT_EQ(e.Message(), "Cannot write file \"" + file + "\": No space left on device");
            }
            EXPECT_EQ(fileBytes(file), before);
        }
    }
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".filler", "letter.doc", "letter.docx"}));
}
