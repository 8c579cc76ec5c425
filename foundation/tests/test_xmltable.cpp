// Tests of the XML table: stores in the client dataset's data-packet layout, read as the
// original program left them and written back.
#include "keltestpaths.h"
#include "xmltable.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "rtl.h"

namespace
{

// KEL_TEST_SOURCE_DIR must expand to a string literal, since it is joined to the subdirectory as
// adjacent literals. A test that lets the table save works on a copy of the fixture, so the stored
// one stays as it is.
QString fixture(const QString &name)
{
    return QStringLiteral(KEL_TEST_SOURCE_DIR "/xmltable/") + name;
}

// The numbers in each row are Size and then Precision, followed by Required: PRICE is 2 and 10,
// which the round trip reads back as Size 2 and Precision 10. NAME is the only required field, so
// a row posted without it must be refused. Tests address these entries by position, so the order
// matters.
std::vector<TXmlFieldDef> sampleDefs()
{
    std::vector<TXmlFieldDef> defs(7);
    defs[0] = {"ID", ftAutoInc, 0, 0, false, {}};
    defs[1] = {"NAME", ftString, 30, 0, true, {}};
    defs[2] = {"PRICE", ftFloat, 2, 10, false, {}};
    defs[3] = {"DAY", ftDate, 0, 0, false, {}};
    defs[4] = {"STAMP", ftDateTime, 0, 0, false, {}};
    defs[5] = {"NOTE", ftMemo, 0, 0, false, {}};
    defs[6] = {"DATA", ftBlob, 0, 0, false, {}};
    return defs;
}

// Each test gets its own object and so its own empty directory, which QTemporaryDir removes
// afterwards. As a member it outlives the tables declared in a test body, so their files still
// exist while those tables are destroyed.
class XmlTableFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

    // Leaves a table without rows on disk and closes it, so that a test starts with its own object
    // and has to take the definitions from the file.
    void createSample(const QString &file)
    {
        TXmlTable t;
        t.FileName = file;
        t.FieldDefs = sampleDefs();
        t.CreateDataSet();
        t.Close();
    }
};

} // namespace

TEST(XmlTable, OriginalStore_readsDefinitionsKeysRowsAndChangeLog)
{
    TXmlTable t;
    t.FileName = fixture("original.xml");
    t.Open();
    // A fatal check, because the lines below index the definitions up to 8 and would read past the
    // end of a shorter list.
    ASSERT_EQ(t.FieldDefs.size(), 9u);
    EXPECT_EQ(t.FieldDefs[0].DataType, ftAutoInc);
    EXPECT_EQ(t.FieldDefs[1].DataType, ftString);
    EXPECT_EQ(t.FieldDefs[1].Size, 30);
    EXPECT_TRUE(t.FieldDefs[2].Required);
    EXPECT_EQ(t.FieldDefs[3].DataType, ftSmallint);
    EXPECT_EQ(t.FieldDefs[7].DataType, ftBCD);
    EXPECT_EQ(t.FieldDefs[7].Precision, 10);
    EXPECT_EQ(t.FieldDefs[7].Size, 2);
    EXPECT_EQ(t.FieldDefs[8].DataType, ftMemo);
    ASSERT_EQ(t.IndexDefs.size(), 1u);
    EXPECT_TRUE(t.IndexDefs[0].Primary);
    EXPECT_EQ(t.IndexDefs[0].Fields, "ID");

    // Rows 1 and 2 inserted, row 3 modified (its new name), row 4 deleted.
    ASSERT_EQ(t.RecordCount(), 3);
    t.First();
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "Příliš");
    // The name is given in lower case on purpose: field lookup must ignore case, as the same field
    // is asked for as "PORT" further down.
    EXPECT_EQ(t.FieldByName("port")->AsInteger(), 21);
    EXPECT_TRUE(t.FieldByName("PASSIVE")->AsBoolean());
    EXPECT_EQ(t.FieldByName("CREATED")->AsVariant().toDate(), QDate(2006, 3, 15));
    EXPECT_EQ(t.FieldByName("LASTUSE")->AsVariant().toDateTime(),
              QDateTime(QDate(2006, 3, 15), QTime(10, 15, 7)));
    EXPECT_DOUBLE_EQ(t.FieldByName("RATE")->AsFloat(), 12.5);
    EXPECT_EQ(t.FieldByName("NOTE")->AsString(), "note\r\nline 2");
    t.Next();
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "B & C\r\nx");
    // A value missing from a row must read as null, not as the number 0.
    EXPECT_TRUE(t.FieldByName("PORT")->IsNull());
    t.Next();
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3);
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "new");
    EXPECT_EQ(t.FieldByName("HOST")->AsString(), "c");
    t.Next();
    EXPECT_TRUE(t.Eof());
    // The last remaining row has ID 3, yet the next number is 5: the deleted fourth row has used
    // up number 4, and it must not be handed out again.
    EXPECT_EQ(t.NextAutoInc(), 5);
}

TEST_F(XmlTableFiles, OriginalStore_writtenBackKeepsDefinitionsAndValues)
{
    // The table saves to the file it was opened from, so the test opens a copy.
    QFile::copy(fixture("original.xml"), path("t.xml"));
    TXmlTable t;
    t.FileName = path("t.xml");
    t.Open();
    t.Append();
    t.FieldByName("HOST")->SetAsString("new.host");
    t.Post();
    // The test set only HOST; Post itself filled ID with the next number, 5, the value NextAutoInc
    // announces for the same store.
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 5);
    t.Close();

    const QByteArray saved = [&] {
        QFile f(path("t.xml"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // WIDTH carries the Precision of 10 and DECIMALS the Size of 2; swapping them would still give
    // well-formed XML, so the whole element is compared.
    EXPECT_TRUE(saved.contains("<FIELD attrname=\"RATE\" fieldtype=\"fixed\" DECIMALS=\"2\" WIDTH=\"10\"/>"));
    // Saving folds the change log into plain rows. The deleted row and the old form of the
    // modified one disappear, which leaves three rows and the appended one, four in all.
    EXPECT_FALSE(saved.contains("CHANGE_LOG"));
    EXPECT_FALSE(saved.contains("RowState"));

    TXmlTable again;
    again.FileName = path("t.xml");
    again.Open();
    ASSERT_EQ(again.RecordCount(), 4);
    // First is not called here: Open itself must leave the cursor on the first row.
    EXPECT_EQ(again.FieldByName("NAME")->AsString(), "Příliš");
    EXPECT_EQ(again.FieldByName("NOTE")->AsString(), "note\r\nline 2");
    EXPECT_EQ(again.FieldByName("LASTUSE")->AsVariant().toDateTime(),
              QDateTime(QDate(2006, 3, 15), QTime(10, 15, 7)));
    EXPECT_EQ(again.IndexDefs.size(), 1u);
}

TEST_F(XmlTableFiles, NewTable_everyTypeRoundTrips)
{
    createSample(path("s.xml"));
    TXmlTable t;
    t.FileName = path("s.xml");
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
    t.Append();
    // Holds the characters that cannot stand raw in an XML attribute, and also CR, LF and tab,
    // which an XML parser would turn into blanks unless they were written as character references.
    t.FieldByName("NAME")->SetAsString("a&b<\"'>\r\n\tz");
    t.FieldByName("PRICE")->SetAsFloat(0.1);
    t.FieldByName("DAY")->SetAsDateTime(EncodeDate(1999, 12, 31));
    // The leap day and the milliseconds show up a wrong calendar and a rounded time; the date and
    // the time are added because a date-time is a day number plus a fraction of a day.
    t.FieldByName("STAMP")->SetAsDateTime(EncodeDate(2024, 2, 29) + EncodeTime(23, 59, 58, 123));
    t.FieldByName("NOTE")->SetAsString("žluťoučký\r\nkůň");
    // The length is given because the data begins with a zero byte; without it the array would be
    // taken as an empty C string.
    t.FieldByName("DATA")->SetAsBytes(QByteArray("\x00\x01\xff", 3));
    t.Post();
    t.Append();
    t.FieldByName("NAME")->SetAsString("second");
    t.Post();
    t.Close();

    TXmlTable r;
    r.FileName = path("s.xml");
    r.Open();
    ASSERT_EQ(r.RecordCount(), 2);
    EXPECT_EQ(r.FieldByName("ID")->AsInteger(), 1);
    EXPECT_EQ(r.FieldByName("NAME")->AsString(), "a&b<\"'>\r\n\tz");
    EXPECT_DOUBLE_EQ(r.FieldByName("PRICE")->AsFloat(), 0.1);
    EXPECT_EQ(r.FieldByName("DAY")->AsVariant().toDate(), QDate(1999, 12, 31));
    EXPECT_EQ(r.FieldByName("STAMP")->AsVariant().toDateTime(),
              QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123)));
    EXPECT_EQ(r.FieldByName("NOTE")->AsString(), "žluťoučký\r\nkůň");
    EXPECT_EQ(r.FieldByName("DATA")->AsBytes(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(r.FieldDefs[2].Precision, 10);
    EXPECT_EQ(r.FieldDefs[2].Size, 2);
    r.Next();
    EXPECT_EQ(r.FieldByName("ID")->AsInteger(), 2);
    // The second row never set DAY, and that must come back as null, not as day zero.
    EXPECT_TRUE(r.FieldByName("DAY")->IsNull());
}

TEST_F(XmlTableFiles, AutoInc_isNotGivenTwiceAfterTheLastRowIsDeleted)
{
    createSample(path("a.xml"));
    TXmlTable t;
    t.FileName = path("a.xml");
    t.Open();
    for (int i = 0; i < 3; ++i) {
        t.Append();
        t.FieldByName("NAME")->SetAsString(QString::number(i));
        t.Post();
    }
    t.Delete(); // the current record: the third
    // Closing and reopening makes the counter pass through the file. Worked out from the remaining
    // rows, 1 and 2, the next number would be 3; the expected 4 shows that it is stored
    // separately.
    t.Close();
    t.Open();
    EXPECT_EQ(t.RecordCount(), 2);
    t.Append();
    t.FieldByName("NAME")->SetAsString("x");
    t.Post();
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 4);
    t.Close();
}

TEST_F(XmlTableFiles, FilterEditDeleteAndRequiredFields)
{
    createSample(path("f.xml"));
    TXmlTable t;
    t.FileName = path("f.xml");
    t.Open();
    // The rows get IDs 1 to 4 in this order, so a filter on "a" leaves IDs 1 and 3.
    for (const char *name : {"a", "b", "a", "c"}) {
        t.Append();
        t.FieldByName("NAME")->SetAsString(name);
        t.Post();
    }
    // Filtering is switched on before there is a handler, so assigning the handler must take
    // effect at once, without another change of Filtered.
    t.Filtered = true;
    t.OnFilterRecord = [](TDataSet *ds, bool &accept) {
        accept = ds->FieldByName("NAME")->AsString() == "a";
    };
    EXPECT_EQ(t.RecordCount(), 2);
    t.First();
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1);
    t.Edit();
    t.FieldByName("PRICE")->SetAsFloat(2.5);
    t.Post();
    t.Next();
    // Next steps over ID 2, which the filter hides.
    EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 3);
    t.Delete();
    // ID 3 was the last row the filter accepts. The row "c" behind it must not become current, so
    // the table stands at its end.
    EXPECT_TRUE(t.Eof());
    t.Filtered = false;
    // Four rows less the deleted one: without the filter the count takes in the hidden rows again.
    EXPECT_EQ(t.RecordCount(), 3);

    t.Append();
    EXPECT_THROW(t.Post(), EDatabaseError); // NAME is required
    // The refused row is still being inserted after the exception; Cancel drops it, and the
    // reopened table must hold three rows.
    t.Cancel();
    t.Close();

    TXmlTable r;
    r.FileName = path("f.xml");
    r.Open();
    EXPECT_EQ(r.RecordCount(), 3);
    EXPECT_DOUBLE_EQ(r.FieldByName("PRICE")->AsFloat(), 2.5);
}

// Values the user did not edit are written back as they were read, whatever form they had; an
// edited value is written in the table's own form.
TEST_F(XmlTableFiles, UneditedValues_areWrittenBackAsRead)
{
    // A file that cannot be opened gives empty bytes, so the checks on its content fail instead of
    // passing unnoticed.
    const auto readAll = [](const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // ASSERT_TRUE needs a function that returns nothing, which this lambda does. A failure leaves
    // only the lambda; the test goes on and is marked as failed.
    const auto writeFile = [](const QString &file, const QByteArray &bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    };
    // a date-time whose minutes and seconds read as no time at all
    ASSERT_TRUE(QFile::copy(QStringLiteral(KEL_TEST_SOURCE_DIR "/../fuzz/corpus/fuzz_xmltable/"
                                                               "xmltable-datetime-rewritten.xml"),
                            path("ts.xml")));
    // Several of these texts would change if they were read as a value and formatted again: " 7"
    // would lose its blank, "1.50" its zero and "1e2" its exponent. They can survive only if the
    // text itself is kept.
    const struct {
        const char *type;
        const char *text;
    } cells[] = {
        {"SQLdateTime", "2001-01-02T03-04:05"},
        {"dateTime", "2006-03-15T10:15:07"},
        {"date", "2006-03-15"},
        {"time", "10:15"},
        {"i4", " 7"},
        {"fixed", "1.50"},
        {"r8", "1e2"},
        {"boolean", "1"},
    };
    QByteArray fields, row;
    for (size_t k = 0; k < std::size(cells); ++k) {
        fields +=
            QStringLiteral("<FIELD attrname=\"F%1\" fieldtype=\"%2\"/>").arg(k).arg(cells[k].type).toUtf8();
        row += QStringLiteral(" F%1=\"%2\"").arg(k).arg(cells[k].text).toUtf8();
    }
    // The same row stands twice, so each cell text must be found exactly twice after saving. The
    // row appended below sets no value and adds nothing to the count.
    writeFile(path("all.xml"), "<DATAPACKET><METADATA><FIELDS>" + fields +
                                   "</FIELDS></METADATA><ROWDATA><ROW" + row + "/><ROW" + row +
                                   "/></ROWDATA></DATAPACKET>");

    for (const char *name : {"ts.xml", "all.xml"}) {
        TXmlTable t;
        t.FileName = path(name);
        t.Open();
        t.Append(); // another row, so that the table is saved
        t.Post();
        t.Close();
    }
    EXPECT_TRUE(readAll(path("ts.xml")).contains("TS=\"2001-01-02T03-04:05\""))
        << readAll(path("ts.xml")).toStdString();
    const QByteArray saved = readAll(path("all.xml"));
    for (size_t k = 0; k < std::size(cells); ++k)
        EXPECT_EQ(saved.count(QStringLiteral("F%1=\"%2\"").arg(k).arg(cells[k].text).toUtf8()), 2)
            << cells[k].type << ": " << saved.toStdString();

    // the edited cell of the first row takes the table's form, the rest of the row stays
    TXmlTable t;
    t.FileName = path("all.xml");
    t.Open();
    t.Edit();
    // The cursor is on the first row after Open, so only that row is edited; the second keeps the
    // old text and serves as the control.
    t.FieldByName("F1")->SetAsVariant(QDateTime(QDate(2007, 1, 2), QTime(3, 4, 5)));
    t.Post();
    t.Close();
    const QByteArray edited = readAll(path("all.xml"));
    // The table's own form has no dashes in the date and puts three digits of milliseconds
    // straight after the seconds: 2007-01-02 03:04:05 becomes 20070102T03:04:05000.
    EXPECT_EQ(edited.count("F1=\"20070102T03:04:05000\""), 1) << edited.toStdString();
    EXPECT_EQ(edited.count("F1=\"2006-03-15T10:15:07\""), 1);
    // Two matches mean that F0 kept its text in the edited row as well: the original form is
    // remembered for each value, not for the row as a whole.
    EXPECT_EQ(edited.count("F0=\"2001-01-02T03-04:05\""), 2);
}

TEST_F(XmlTableFiles, OpenErrorsNameTheFile)
{
    QFile bad(path("bad.xml"));
    bad.open(QIODevice::WriteOnly);
    bad.write("<DATAPACKET><METADATA>");
    bad.close();
    QFile other(path("other.xml"));
    other.open(QIODevice::WriteOnly);
    other.write("<root/>");
    other.close();
    // "missing.xml" is never created; "bad.xml" breaks off inside an element, and "other.xml" is
    // well-formed but has a different root.
    QStringList names = {"missing.xml", "bad.xml", "other.xml", "params-quote-in-name.xml"};
    QFile::copy(fixture("params-quote-in-name.xml"), path("params-quote-in-name.xml"));
    // Attribute texts and field names the table could not write back so that they read the same.
    const char *const packets[] = {
        "<FIELD attrname=\"a b\" fieldtype=\"string\"/></FIELDS><PARAMS/></METADATA><ROWDATA/>",
        "<FIELD attrname=\"A\" fieldtype=\"string\"/><FIELD attrname=\"a\" fieldtype=\"string\"/>"
        "</FIELDS></METADATA><ROWDATA/>",
        "<FIELD attrname=\"RowState\" fieldtype=\"i4\"/></FIELDS></METADATA><ROWDATA/>",
        "<FIELD attrname=\"A\" fieldtype=\"string\"/></FIELDS><PARAMS x/></METADATA><ROWDATA/>",
        "<FIELD attrname=\"A\" fieldtype=\"string\"/></FIELDS></METADATA><ROWDATA><ROW A=1/></ROWDATA>",
        "<FIELD attrname=\"A\" fieldtype=\"string\"/></FIELDS></METADATA><ROWDATA><ROW A=\"1/></ROWDATA>",
        "<FIELD attrname=\"A\" fieldtype=\"string\" a\"b=\"\"/></FIELDS></METADATA><ROWDATA/>",
    };
    for (const char *packet : packets) {
        // The list grows with each packet, so its size gives unique names: four names are there
        // already, hence hostile4.xml to hostile10.xml.
        const QString name = QStringLiteral("hostile%1.xml").arg(names.size());
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("<DATAPACKET><METADATA><FIELDS>") + packet + "</DATAPACKET>");
        f.close();
        names << name;
    }
    for (const QString &name : names) {
        TXmlTable t;
        t.FileName = path(name);
        try {
            t.Open();
            ADD_FAILURE() << "no error for " << name.toStdString();
        } catch (const EDatabaseError &e) {
            EXPECT_TRUE(e.Message().contains(name)) << e.what();
        }
        // A failed Open must leave the table closed, not half open with the definitions it had
        // read so far.
        EXPECT_FALSE(t.Active());
    }
}

TEST(XmlTable, Attributes_readAndWrite)
{
    // Covers blanks around the equals sign, double quotes inside single ones, and both named and
    // numeric character references.
    const auto attrs = XmlAttributes(" a=\"1\"  b = 'x=\"y\"' c=\"&lt;&amp;&#10;\" d=\"4\"");
    ASSERT_EQ(attrs.size(), 4);
    EXPECT_EQ(attrs[1].second, "x=\"y\"");
    EXPECT_EQ(attrs[2].second, "<&\n");
    EXPECT_EQ(attrs[3].first, "d");
    // One malformed attribute refuses the whole text; the sound d="4" after the stray word does
    // not rescue the first example.
    for (const char *broken : {"a=\"1\" broken d=\"4\"", "X=Y\"=\"", "a\"b=\"1\"", "a=1", "a=\"1", "=\"1\""})
        EXPECT_THROW(XmlAttributes(broken), EConvertError) << broken;
    // CR and LF become numeric references because a parser would replace raw line breaks in an
    // attribute with blanks.
    EXPECT_EQ(XmlAttributeValue("<a & \"b\"\r\n>"), "&lt;a &amp; &quot;b&quot;&#13;&#10;&gt;");
}
