// Tests of the XML document tree: value escaping, tag texts, the writer's exact output, round
// trips of files, encodings and the refusal of text that is not well-formed.
#include "hvxml.h"
#include "keltestpaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "rtl.h"

namespace
{

// A file that cannot be opened reads as an empty array, just like an empty file, so a missing
// golden file makes a comparison with real output fail instead of stopping the run.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Returns void because ASSERT_TRUE needs that. A failed open leaves this helper but not the test
// that called it. The QFile destructor closes the file, so the bytes are on disk when the helper
// returns.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// KEL_TEST_SOURCE_DIR must expand to a string literal, as it is joined to the literal after it at
// compile time.
QString golden(const QString &name)
{
    return QStringLiteral(KEL_TEST_SOURCE_DIR "/hvxml/") + name;
}

// GoogleTest builds a new fixture object for each test, so every test starts with an empty
// directory, which QTemporaryDir removes when the fixture is destroyed.
class HvXmlFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

} // namespace

TEST(HvXmlNode, SetAsString_escapesOnceAndDisplaysTheOriginal)
{
    struct Case {
        QString input, stored, display;
    };
    // A bare "&" is escaped, while "&lt;" is kept. Numeric references become their characters, so
    // "&#169;" is stored as the sign itself. "&nbsp;" is not predefined in XML, so its "&" is
    // escaped. A complete comment passes unchanged, but "--" inside one is not allowed, and there
    // the "<" is escaped.
    const Case cases[] = {
        {"a < b & 'c'", "a &lt; b &amp; &apos;c&apos;", "a < b & 'c'"},
        {"x &lt; y", "x &lt; y", "x < y"},
        // An escaped "&" is read as one, so storing it again changes nothing.
        {"a &amp; b", "a &amp; b", "a & b"},
        {"<!-- note -->", "<!-- note -->", "<!-- note -->"},
        // Text that would leave the file malformed as a comment is text.
        {"a <!-- b", "a &lt;!-- b", "a <!-- b"},
        {"<!-- a -- b -->", "&lt;!-- a -- b -->", "<!-- a -- b -->"},
        {"AT&T \"q\"", "AT&amp;T &quot;q&quot;", "AT&T \"q\""},
        {"&#169; &#x41;", "\u00a9 A", "\u00a9 A"},
        {"&nbsp;", "&amp;nbsp;", "&nbsp;"},
        {"", "", ""},
    };
    THvXmlNodeList list(nullptr);
    // One node serves every case, so a value must fully replace the one before it.
    THvXmlNode *node = list.AddEntity("v");
    for (const Case &c : cases) {
        node->SetAsString(c.input);
        EXPECT_EQ(node->GetAsString(), c.stored) << c.input.toStdString();
        EXPECT_EQ(node->GetAsDisplayString(), c.display) << c.input.toStdString();
        // Stores the escaped form again: "a &lt; b" must not become "a &amp;lt; b", or values
        // would grow each time a caller copies what it read.
        node->SetAsString(node->GetAsString());
        EXPECT_EQ(node->GetAsString(), c.stored) << "stored again: " << c.input.toStdString();
    }
}

TEST(HvXmlNode, GetAsDisplayString_decodesEachEntityOnce)
{
    THvXmlNodeList list(nullptr);
    THvXmlNode *node = list.AddEntity("v");
    // SetValue takes the text as it stands, without escaping. Decoding "&amp;" first and "&lt;" in
    // a second pass would turn "&amp;lt;" into "<"; one pass must stop at "&lt;".
    node->SetValue("&amp;lt; &amp;amp;");
    EXPECT_EQ(node->GetAsDisplayString(), "&lt; &amp;");
}

TEST(HvXmlNode, SetName_splitsNameAndAttributeText)
{
    struct Case {
        QString tag, name, params, open, openClosed;
    };
    // Surrounding brackets and a final "/" are dropped, and one space or tab ends the name. A
    // second space stays in the attribute text, so "list  kind" is written back with both. A
    // comment's name is just "!--" and its text keeps the leading space, which is why the open tag
    // shows two.
    const Case cases[] = {
        {"item a='1'/", "item", "a='1'", "<item a='1'>", "<item a='1'/>"},
        {"<root>", "root", "", "<root>", "<root/>"},
        {"a\tb=\"x\"", "a", "b=\"x\"", "<a b=\"x\">", "<a b=\"x\"/>"},
        {"list  kind='k'", "list", " kind='k'", "<list  kind='k'>", "<list  kind='k'/>"},
        {"!-- c --", "!--", " c --", "<!--  c -->", "<!--  c --/>"},
    };
    THvXmlNodeList list(nullptr);
    for (const Case &c : cases) {
        THvXmlNode *node = list.AddEntity(c.tag);
        EXPECT_EQ(node->Name(), c.name) << c.tag.toStdString();
        EXPECT_EQ(node->Params(), c.params) << c.tag.toStdString();
        EXPECT_EQ(node->OpenTag(), c.open) << c.tag.toStdString();
        EXPECT_EQ(node->OpenClosedTag(), c.openClosed) << c.tag.toStdString();
        EXPECT_EQ(node->CloseTag(), "</" + c.name + ">");
    }
}

TEST(HvXmlNode, SetName_keepsLongAttributeTextWhole)
{
    THvXmlNodeList list(nullptr);
    // The attribute text is 5004 characters long, enough to show up a fixed-size buffer.
    const QString params = "a='" + QString(5000, 'x') + "'";
    EXPECT_EQ(list.AddEntity("e " + params)->Params(), params);
}

TEST(HvXmlNode, TypedValues)
{
    THvXmlNodeList list(nullptr);
    THvXmlNode *node = list.AddEntity("n");
    // Line breaks and blanks around the number must not prevent the conversion.
    node->SetValue("\r\n  42 \r\n");
    EXPECT_EQ(node->GetAsInteger(), 42);
    node->SetAsInteger(-7);
    EXPECT_EQ(node->GetAsString(), "-7");
    node->SetAsBoolean(true);
    EXPECT_EQ(node->GetAsString(), "1");
    EXPECT_TRUE(node->GetAsBoolean());
    node->SetAsBoolean(false);
    EXPECT_FALSE(node->GetAsBoolean());
    // 2.5 has an exact binary form, so the trip through text loses nothing.
    node->SetAsFloat(2.5);
    EXPECT_DOUBLE_EQ(node->GetAsFloat(), 2.5);
    node->SetValue("abc");
    // Text that is no number raises an error; it is not read as 0.
    EXPECT_THROW(node->GetAsInteger(), EConvertError);
    EXPECT_THROW(node->GetAsFloat(), EConvertError);
}

TEST(HvXmlNodeList, LookupsOwnershipAndDocument)
{
    THvXML doc;
    THvXmlNode *root = doc.Nodes()->AddEntity("Actions");
    THvXmlNode *first = root->GetChildren()->AddEntity("Action");
    first->SetValue("one");
    THvXmlNode *second = root->GetChildren()->AddEntity("action");
    second->SetValue("two");
    THvXmlNode *deep = first->GetChildren()->AddEntity("x");

    THvXmlNodeList *children = root->GetChildren();
    // GetNodeByName minds case and so skips "Action", while GetText ignores case and takes the
    // first match, here "one". Missing names give nullptr and an empty string.
    EXPECT_EQ(children->GetNodeByName("action"), second);
    EXPECT_EQ(children->GetNodeByName("ACTION"), nullptr);
    EXPECT_EQ(children->GetText("ACTION"), "one");
    EXPECT_EQ(children->GetText("none"), "");
    EXPECT_EQ(children->GetRoot(), first);
    // The owner of a node is the child list holding it; from two levels down that list still finds
    // the document.
    EXPECT_EQ(deep->Owner()->GetDocument(), &doc);
    EXPECT_EQ(children->Node(), root);
    // Two children have the indexes 0 and 1, so 2 is the first index out of range.
    EXPECT_THROW(children->GetNode(2), EListError);

    std::vector<THvXmlNode *> seen;
    root->EnumerateNodes([&](THvXmlNode *sender, THvXmlNode *node) {
        EXPECT_EQ(sender, root);
        seen.push_back(node);
    });
    EXPECT_EQ(seen, (std::vector<THvXmlNode *>{first, second}));

    // DeleteEntity hands the node to the caller instead of destroying it, so "first" stays valid
    // for as long as "detached" lives.
    std::unique_ptr<THvXmlNode> detached = children->DeleteEntity(first);
    ASSERT_EQ(detached.get(), first);
    EXPECT_EQ(children->Count(), 1);
    EXPECT_EQ(detached->GetChildren()->GetRoot(), deep); // children travel with it

    auto replacement = std::make_unique<THvXmlNode>(nullptr);
    replacement->SetName("action");
    // The plain pointer is taken before the move, since "replacement" is null afterwards.
    THvXmlNode *replacementPtr = replacement.get();
    // The new node takes the place and the owner of the one found, and the old node comes back to
    // the caller. It sits at index 0 because "first" has already left the list.
    std::unique_ptr<THvXmlNode> old = children->SetNodeByName("action", std::move(replacement));
    EXPECT_EQ(old.get(), second);
    EXPECT_EQ(children->GetNode(0), replacementPtr);
    EXPECT_EQ(replacementPtr->Owner(), children);
    EXPECT_EQ(children->SetNodeByName("missing", nullptr), nullptr);
    EXPECT_FALSE(root->GetIsLeafNode());
    children->Clear();
    EXPECT_TRUE(root->GetIsLeafNode());
}

TEST(HvXmlRoutines, ReplaceTextTagNameAndTagScanner)
{
    QString s = "aaa";
    // Inserted text is not searched again; otherwise replacing "a" by "aa" would never end. An
    // empty search text changes nothing.
    ReplaceText(s, "a", "aa");
    EXPECT_EQ(s, "aaaaaa");
    ReplaceText(s, "", "x");
    EXPECT_EQ(s, "aaaaaa");

    EXPECT_EQ(TagName("</item a='1'>"), "item");
    EXPECT_EQ(TagName("<a.b>"), "a");

    // Scanning starts behind the "<" at index 0. The comment is left out of the result, and the
    // ">" inside it, at index 10, does not end the tag. The tag ends at index 17, so the position
    // becomes 18.
    int pos = 1;
    EXPECT_EQ(ParseXMLText("<ab<!-- x > -->cd>rest", pos), "abcd");
    EXPECT_EQ(pos, 18);
    pos = 0;
    // Without a ">" the whole text is returned and the position ends one past the length, 4 + 1 =
    // 5.
    EXPECT_EQ(ParseXMLText("open", pos), "open");
    EXPECT_EQ(pos, 5);
}

TEST(HvXml, About)
{
    THvXML doc;
    EXPECT_EQ(doc.About(), "THvXML v0,13");
}

TEST(HvXmlWriter, OneActionGivesTheFiveLinesOfTheGoldenFile)
{
    THvXML doc;
    THvXmlNode *root = doc.Nodes()->AddEntity("Actions");
    root->GetChildren()->AddEntity("Action")->SetAsString("x");
    // Comparing bytes also fixes the line breaks and the indentation, which a comparison of parsed
    // trees would miss.
    EXPECT_EQ(doc.GetXmlText().toUtf8(), readFile(golden("actions.xml")));
    EXPECT_EQ(doc.Lines()->Count(), 5);
}

TEST_F(HvXmlFiles, Writer_builtDocumentMatchesGoldenFile)
{
    THvXML doc;
    THvXmlNode *root = doc.Nodes()->AddEntity("Actions");
    THvXmlNode *action = root->GetChildren()->AddEntity("Action id='1'");
    action->GetChildren()->AddEntity("name")->SetAsString("Load & <Save>");
    action->GetChildren()->AddEntity("caption")->SetAsString("Načíst");
    action->GetChildren()->AddEntity("!-- keep me --");
    // The final "/" is dropped from the name, so the node can still take children and is then
    // written with an open and a close tag.
    THvXmlNode *breaks = action->GetChildren()->AddEntity("Breaks/");
    breaks->GetChildren()->AddEntity("Line")->SetAsInteger(3);
    breaks->GetChildren()->AddEntity("Line")->SetAsInteger(7);
    root->GetChildren()->AddEntity("Action id='2'/");

    doc.SaveToFile(path("out.xml"));
    EXPECT_EQ(readFile(path("out.xml")), readFile(golden("written.xml")));

    // Display mode writes leaf values unescaped; without indentation lines start at the tag.
    EXPECT_TRUE(doc.GetDisplayText().contains("    <name>Load & <Save></name>\r\n"));
    // Both switches act on the next text produced; the tree need not be built again.
    doc.SetAutoIndent(false);
    doc.SetIncludeHeader(false);
    EXPECT_TRUE(doc.GetXmlText().startsWith("<Actions>\r\n<Action id='1'>\r\n"));
}

TEST(HvXmlWriter, EmptyDocumentGivesNoText)
{
    THvXML doc;
    // With no nodes, not even the XML declaration is written.
    EXPECT_EQ(doc.GetXmlText(), "");
    EXPECT_EQ(doc.Lines()->Count(), 0);
}

TEST_F(HvXmlFiles, RoundTrip_foreignFileKeepsValuesEntitiesAndHead)
{
    THvXML doc;
    doc.LoadFromFile(golden("roundtrip_in.xml"));

    // What stands outside the root, such as the DOCTYPE, is kept in the head list, so Nodes()
    // holds the root alone.
    ASSERT_EQ(doc.GetHead()->Count(), 2);
    EXPECT_EQ((*doc.GetHead())[1], "<!DOCTYPE doc>");
    ASSERT_EQ(doc.Nodes()->Count(), 1);
    THvXmlNode *root = doc.Nodes()->GetRoot();
    EXPECT_EQ(root->Name(), "doc");
    EXPECT_EQ(root->GetAsString(), "");
    THvXmlNodeList *c = root->GetChildren();
    ASSERT_EQ(c->Count(), 6);
    EXPECT_TRUE(c->GetNode(0)->IsComment());
    EXPECT_EQ(c->GetNodeByName("title")->GetAsDisplayString(), "Příliš & <žluťoučký>");
    EXPECT_EQ(c->GetNodeByName("title")->Params(), "lang='cs'");
    THvXmlNodeList *items = c->GetNodeByName("list")->GetChildren();
    // The stored value keeps its escapes: this one would display as "A &amp; B".
    EXPECT_EQ(items->GetNode(0)->GetAsString(), "A &amp;amp; B");
    EXPECT_EQ(items->GetNode(1)->GetAsDisplayString(), "\u00a9 2006");
    EXPECT_EQ(c->GetNodeByName("pre")->GetAsString(), "  keep  ends  ");

    doc.SaveToFile(path("once.xml"));
    // The expected output is a file of its own, because the writer uses its own layout and need
    // not repeat that of the input.
    EXPECT_EQ(readFile(path("once.xml")), readFile(golden("roundtrip_out.xml")));

    // Loading and saving again changes nothing: values do not grow, entities stay.
    for (int i = 0; i < 3; ++i) {
        THvXML again;
        again.LoadFromFile(path("once.xml"));
        again.SaveToFile(path("again.xml"));
        EXPECT_EQ(readFile(path("again.xml")), readFile(path("once.xml"))) << "pass " << i;
    }
}

TEST_F(HvXmlFiles, RoundTrip_parentTextBesideChildrenDoesNotGrow)
{
    THvXML doc;
    doc.SetAsText("<a>\n  head\n  <b>1</b>\n  <c/>\n</a>");
    // The line breaks and indentation around a parent's text are not part of its value. If they
    // were, every save would add another layer of indentation to it.
    EXPECT_EQ(doc.Nodes()->GetRoot()->GetAsString(), "head");
    const QString first = doc.GetXmlText();
    for (int i = 0; i < 3; ++i) {
        doc.SetAsText(first);
        EXPECT_EQ(doc.Nodes()->GetRoot()->GetAsString(), "head");
        // Once the output equals the text it was read from, further passes cannot change it
        // either.
        EXPECT_EQ(doc.GetXmlText(), first);
    }
}

TEST_F(HvXmlFiles, Encoding_isoDeclarationReadsAsWindows1250AndSavesAsUtf8)
{
    // "žluťoučký kůň" in Windows-1250.
    writeFile(path("cz.xml"),
              "<?xml version='1.0' encoding='ISO-8859-1' ?><t>\x9elu\x9dou\xe8k\xfd k\xf9\xf2</t>");
    THvXML doc;
    doc.LoadFromFile(path("cz.xml"));
    // The bytes 9E and 9D are the letters ž and ť in Windows-1250 but control codes in ISO-8859-1,
    // so following the declaration literally would lose them.
    EXPECT_EQ(doc.Nodes()->GetRoot()->GetAsString(), "žluťoučký kůň");
    doc.SaveToFile(path("cz.xml"));
    const QByteArray saved = readFile(path("cz.xml"));
    // The declaration must change together with the bytes; with the old one left in, the next load
    // would decode UTF-8 as Windows-1250.
    EXPECT_TRUE(saved.startsWith("<?xml version='1.0' encoding='UTF-8' ?>\r\n")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<t>žluťoučký kůň</t>"));

    // Without a declaration: UTF-8 when valid, else Windows-1250.
    EXPECT_EQ(DecodeXmlBytes("<t>k\xc5\xaf\xc5\x88</t>"), "<t>kůň</t>");
    // F9 cannot begin a UTF-8 sequence, so this text falls back to Windows-1250.
    EXPECT_EQ(DecodeXmlBytes("<t>k\xf9\xf2</t>"), "<t>kůň</t>");
}

TEST_F(HvXmlFiles, EmptyFileLeavesTheDocumentInPlace)
{
    writeFile(path("empty.xml"), "");
    THvXML doc;
    doc.SetAsText("<keep>1</keep>");
    doc.LoadFromFile(path("empty.xml"));
    ASSERT_NE(doc.Nodes()->GetRoot(), nullptr);
    EXPECT_EQ(doc.Nodes()->GetRoot()->Name(), "keep");
    TMemoryStream empty;
    doc.LoadFromStream(empty);
    // A count of one shows that the empty input neither cleared the tree nor added to it.
    EXPECT_EQ(doc.Nodes()->Count(), 1);
}

TEST_F(HvXmlFiles, FileErrorsNameTheFile)
{
    THvXML doc;
    EXPECT_THROW(doc.LoadFromFile(path("missing.xml")), EInOutError);
    writeFile(path("Mixed.XML"), "<m/>");
    doc.LoadFromFile(path("mixed.xml")); // a name whose case differs finds the file
    EXPECT_EQ(doc.Nodes()->GetRoot()->Name(), "m");
    writeFile(path("bad.xml"), "<a>\n<b></a>");
    // The exception is caught by hand because its message is examined: it must give the file and
    // the line of the mismatched closing tag, here the second.
    try {
        doc.LoadFromFile(path("bad.xml"));
        FAIL() << "no error";
    } catch (const EHvXmlError &e) {
        EXPECT_TRUE(e.Message().contains("bad.xml")) << e.what();
        EXPECT_TRUE(e.Message().contains("line 2")) << e.what();
    }
    // Saving does not create missing directories.
    EXPECT_THROW(doc.SaveToFile(path("no/such/dir/x.xml")), EInOutError);
}

TEST(HvXmlReader, MalformedTextFailsAndKeepsTheDocument)
{
    const QString cases[] = {
        "<a><b></a>",          // closing tag does not match
        "<a>",                 // not closed
        "<a>text",             // not closed
        "<a>1 < 2</a>",        // stray "<"
        "<a>AT&T</a>",         // "&" not an entity
        "<a>&#xZZ;</a>",       // bad character reference
        "<a b='1>",            // unterminated quote
        "<a><!-- open</a>",    // comment not closed
        "<a><![CDATA[x</a>",   // CDATA not closed
        "</a>",                // closing without opening
        "junk<a/>",            // text outside the root
        "<a/>junk",            // text outside the root
        "<a <b>",              // "<" inside a tag
        "<",                   // a lone "<"
        "<a></b",              // closing tag not closed
        "<?xml version='1.0'", // declaration not closed
    };
    for (const QString &text : cases) {
        THvXML doc;
        doc.SetAsText("<keep>1</keep>");
        EXPECT_THROW(doc.SetAsText(text), EHvXmlError) << text.toStdString();
        // A read that fails part way must leave the former tree whole, so nodes already parsed may
        // not reach the document.
        ASSERT_EQ(doc.Nodes()->Count(), 1) << text.toStdString();
        EXPECT_EQ(doc.Nodes()->GetRoot()->Name(), "keep");
    }
}

// A name holding quotes or ">" would be written back as another document.
TEST(HvXmlReader, ElementNamesThatAreNoXmlNamesAreRefusedWithTheirPlace)
{
    // Lines and columns count from 1 and point at the first character not allowed in the name. In
    // "<a&b/>" the "<" is column 1 and the "&" column 3.
    const struct {
        QString text;
        const char *place;
    } cases[] = {
        {"<d'>>\r'/>", "line 1, column 3"},
        {"<r>\n  <a\"b\">x</a\"b\">\n</r>", "line 2, column 5"},
        {"<r>\n<ok/><x=1/></r>", "line 2, column 8"},
        {"<a&b/>", "line 1, column 3"},
    };
    for (const auto &c : cases) {
        THvXML doc;
        try {
            doc.SetAsText(c.text);
            ADD_FAILURE() << c.text.toStdString() << ": read";
        } catch (const EHvXmlError &e) {
            EXPECT_TRUE(e.Message().contains(c.place)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains("XML name")) << e.Message().toStdString();
        }
    }
    THvXML doc;
    // Colon, hyphen, dot, digit, underscore and letters beyond ASCII are allowed in names, and a
    // ">" inside a quoted attribute value does not end the tag.
    doc.SetAsText("<ns:a-b.c_1 x='1'><e/><f a=\"'>'\"/><čaj/></ns:a-b.c_1>");
    EXPECT_EQ(doc.Nodes()->GetRoot()->Name(), "ns:a-b.c_1");
    THvXML again;
    again.SetAsText(doc.GetXmlText());
    EXPECT_EQ(again.GetXmlText(), doc.GetXmlText());
}

TEST(HvXmlReader, WellFormedSpecialsAreRead)
{
    THvXML doc;
    // The quoted ">" in the entity declaration must not end the DOCTYPE early.
    doc.SetAsText("<?xml version='1.0'?>\n<!DOCTYPE r [ <!ENTITY e 'x>y'> ]>\n<r a=\"x>y\" b='&lt;'>"
                  "<![CDATA[ <raw> & ]]><e>&e;</e><?pi data?><!--c--></r>");
    THvXmlNode *r = doc.Nodes()->GetRoot();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Params(), "a=\"x>y\" b='&lt;'");
    // CDATA keeps its markers and raw text in the value, and "&e;" is stored without being
    // expanded.
    EXPECT_EQ(r->GetAsString(), "<![CDATA[ <raw> & ]]>");
    EXPECT_EQ(r->GetChildren()->GetNode(0)->GetAsString(), "&e;");
    EXPECT_TRUE(r->GetChildren()->GetNode(1)->IsComment());
    // The processing instruction stands inside the root but is moved to the head list, as the
    // third entry, so the comment is child 1.
    EXPECT_EQ(doc.GetHead()->Count(), 3);
    EXPECT_EQ((*doc.GetHead())[2], "<?pi data?>");
}

TEST(HvXmlReader, CommentClosingTagOfOlderFilesIsPassedOver)
{
    THvXML doc;
    doc.SetAsText("<Actions>\r\n    <!-- note -->\r\n    <Action>x</Action>\r\n\r\n    </!-->\r\n</Actions>");
    THvXmlNodeList *c = doc.Nodes()->GetRoot()->GetChildren();
    // "</!-->" closes nothing: it is neither matched against the open "Actions" nor kept as a node
    // or text.
    ASSERT_EQ(c->Count(), 2);
    EXPECT_TRUE(c->GetNode(0)->IsComment());
    EXPECT_EQ(c->GetNode(1)->GetAsString(), "x");
    EXPECT_EQ(doc.Nodes()->GetRoot()->GetAsString(), "");
}

TEST(HvXmlReader, NestingIsBounded)
{
    // Builds elements nested to the given depth; a depth of 2 gives "<e><e></e></e>".
    auto nested = [](int depth) {
        QString s;
        for (int i = 0; i < depth; ++i)
            s += "<e>";
        for (int i = 0; i < depth; ++i)
            s += "</e>";
        return s;
    };
    THvXML doc;
    EXPECT_NO_THROW(doc.SetAsText(nested(HvXmlMaxDepth)));
    EXPECT_THROW(doc.SetAsText(nested(HvXmlMaxDepth + 1)), EHvXmlError);
    // Extreme depth must also end in the exception, not in an exhausted stack.
    EXPECT_THROW(doc.SetAsText(nested(200000)), EHvXmlError);
}

TEST(HvXmlReader, HugeAttributeIsReadWhole)
{
    const QString big(10 * 1024 * 1024, 'a');
    THvXML doc;
    doc.SetAsText("<r v=\"" + big + "\">x</r>");
    // The four extra characters are v, =, and the two quotes.
    EXPECT_EQ(doc.Nodes()->GetRoot()->Params().size(), big.size() + 4);
    EXPECT_EQ(doc.Nodes()->GetRoot()->GetAsString(), "x");
}

TEST(HvXmlReader, LoadXMLOfAChildListStopsAtItsClosingTag)
{
    THvXmlNodeList list(nullptr);
    THvXmlNode *a = list.AddEntity("a");
    const QString text = "<b>1</b>tail</a><after/>";
    // Reading starts at offset 0, inside the already open "a", and returns the offset just past
    // "</a>", here 16. The text beside the child goes to the node that owns the list.
    const int end = a->GetChildren()->LoadXML(text, 0);
    EXPECT_EQ(end, text.indexOf("<after/>"));
    EXPECT_EQ(a->GetAsString(), "tail");
    EXPECT_EQ(a->GetChildren()->GetRoot()->GetAsString(), "1");
}
