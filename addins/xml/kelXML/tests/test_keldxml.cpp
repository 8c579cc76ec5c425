// XML files and their elements as project objects: the attribute codec, names, the mirror of a
// document, edits reaching the file, and what is refused.
#include "kelxmltypes.h"
#include "xmlfixture.h"

namespace
{

const QByteArray sample = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE library [<!ENTITY nbsp \"&#160;\">]>\n"
                          "<!-- a library -->\n"
                          "<library HREF=\"http://x/?a=1&amp;b=2\" t='it&apos;s'>\n"
                          "  <book id=\"1\" note=\"&nbsp;&#65;\">\n"
                          "    <title>  Kel &amp; base  </title>\n"
                          "    <code><![CDATA[x<y]]></code>\n"
                          "  </book>\n"
                          "  <!-- second -->\n"
                          "  <book id=\"2\"/>\n"
                          "</library>\n";

} // namespace

TEST(KelXMLCodec, encodeAndDecodeTable)
{
    struct Case {
        QString plain;
        QString encoded;
    };
    const Case cases[] = {
        {"a&b", "a&amp;b"},
        {"<tag>", "&lt;tag&gt;"},
        {"it's \"q\"", "it&apos;s &quot;q&quot;"},
        {"&lt;", "&amp;lt;"},     // the text "&lt;" survives a write and a read
        {"&nbsp;", "&amp;nbsp;"}, // typed, an unknown reference is text
        {"R&D;", "R&amp;D;"},
        {"&pos;", "&amp;pos;"}, // the older apostrophe form, as text, is escaped
        {"&#65;", "&amp;#65;"},
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KelXMLEncodeAttr(c.plain), c.encoded) << c.plain.toStdString();
        EXPECT_EQ(KelXMLDecodeAttr(c.encoded), c.plain) << c.encoded.toStdString();
    }
    // Read only: the older apostrophe, character references, a stray "&".
    EXPECT_EQ(KelXMLDecodeAttr("it&pos;s"), "it's");
    EXPECT_EQ(KelXMLDecodeAttr("&#65;&#x42;&#0;"), "AB&#0;");
    EXPECT_EQ(KelXMLDecodeAttr("a & b;"), "a & b;");
}

TEST(KelXMLNames, validAndMadeValid)
{
    struct Case {
        QString text;
        bool valid;
        QString made;
    };
    const Case cases[] = {
        {"title", true, "title"},
        {"xsi:schemaLocation", true, "xsi:schemaLocation"},
        {"a-b.c_d", true, "a-b.c_d"},
        {"", false, "_"},
        {" ", false, "_"},
        {"<", false, "_"},
        {"a&b", false, "a_b"},
        {"1st", false, "_1st"},
        {"my table", false, "my_table"},
        {"-x", false, "_-x"},
        {"Připojení", true, "Připojení"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KelIsXmlName(c.text), c.valid) << c.text.toStdString();
        EXPECT_EQ(KelXmlNameOf(c.text), c.made) << c.text.toStdString();
        EXPECT_TRUE(KelIsXmlName(KelXmlNameOf(c.text))) << c.text.toStdString();
    }
}

TEST(KelXMLUnkeepable, findsTextBesideChildrenAndInstructions)
{
    struct Case {
        QString text;
        QString element;
    };
    const Case cases[] = {
        {"<p>Hello <i>world</i> again</p>", "p"},
        {"<a><b>x</b></a>", ""},
        {"<a>\n  <b>x</b>\n</a>", ""},
        {"<a><b>t<!-- c --></b></a>", "b"},
        {"<a><![CDATA[x]]><b/></a>", "a"},
        {"<?pi x?><a><b/></a>", ""},
        {"<a><?pi x?></a>", "a"},
        {"<a t='<b>'>text</a>", ""},
        {"<!DOCTYPE a [<!ENTITY e \"v\">]><a>&e;</a>", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KelXMLUnkeepableElement(c.text), c.element) << c.text.toStdString();
}

class XmlNodeTest : public XmlTest
{
};

TEST_F(XmlNodeTest, attributes_readQuotedValues_writeDoubleQuotedWithOwnCase)
{
    TKelItemObject *file = addFile(write("a.xml", "<r a = \"1\" b = 'x=y' HREF=\"h\"/>"));
    ASSERT_TRUE(file);
    TKelItemObject *r = file->GetChild()->GetItem(0);
    TKelDXMLNode *node = nodeOf(r);
    EXPECT_EQ(node->GetParams()->FieldByName("a")->GetValue(), "1");
    EXPECT_EQ(node->GetParams()->FieldByName("b")->GetValue(), "x=y");
    EXPECT_EQ(node->GetParams()->FieldByName("href")->GetValue(), "h"); // looked up without case
    EXPECT_EQ(node->GetElements(), "a=\"1\" b=\"x=y\" HREF=\"h\"");

    TKelDXMLNode scratch(nullptr, "XMLNode");
    scratch.SetElements("t=\"it&pos;s\" u=\"&amp;lt;\" v=\"&apos;\"");
    EXPECT_EQ(scratch.GetElements(), "t=\"it&apos;s\" u=\"&amp;lt;\" v=\"&apos;\"");
    TKelDXMLNode empty(nullptr, "XMLNode");
    empty.SetElements("  ");
    EXPECT_EQ(empty.GetElements(), "");
}

TEST_F(XmlNodeTest, opening_mirrorsTheTree_andChangesNoElement)
{
    const QString file = write("lib.xml", sample);
    TKelItemObject *item = addFile(file);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetCaption(), "lib.xml");
    TKelListObject *top = item->GetChild();
    ASSERT_EQ(top->Count(), 2); // the comment and the top element
    EXPECT_EQ(field(top->GetItem(1), "name"), "library");
    TKelListObject *books = top->GetItem(1)->GetChild();
    ASSERT_EQ(books->Count(), 3);
    TKelListObject *book = books->GetItem(0)->GetChild();
    EXPECT_EQ(field(book->GetItem(0), "value"), "  Kel &amp; base  ");
    EXPECT_EQ(field(book->GetItem(1), "value"), "<![CDATA[x<y]]>");

    // The document is exactly what a fresh read gives; nothing is marked changed.
    THvXML fresh;
    fresh.LoadFromFile(file);
    EXPECT_EQ(fileOf(item)->Document->GetXmlText(), fresh.GetXmlText());
    EXPECT_FALSE(fileOf(item)->Modified);
    EXPECT_FALSE(root->GetChanged());
    const QByteArray before = read(file);
    EXPECT_TRUE(saveProject());
    EXPECT_EQ(read(file), before); // an unchanged file is not written
}

TEST_F(XmlNodeTest, edits_markTheProjectChanged_andOnlyTheEditsDifferAfterSave)
{
    const QString file = write("lib.xml", sample);
    TKelItemObject *item = addFile(file);
    ASSERT_TRUE(item);
    const QStringList original = parsed(file);
    TKelListObject *books = item->GetChild()->GetItem(1)->GetChild();
    TKelItemObject *title = books->GetItem(0)->GetChild()->GetItem(0);

    title->BeginEdit();
    title->GetFBN("value")->SetString("Kel < base");
    ASSERT_TRUE(title->ApplyEdit());
    EXPECT_TRUE(fileOf(item)->Modified);
    EXPECT_TRUE(root->GetChanged());

    TKelItemObject *book2 = books->GetItem(2);
    book2->BeginEdit();
    nodeOf(book2)->SaveParVal("id", "2'b");
    nodeOf(book2)->SaveParVal("lang", "cs");
    ASSERT_TRUE(book2->ApplyEdit());

    // A new element joins as the last child; a deleted one leaves the file.
    TKelItemObject *added = books->GetChild();
    added->TypeObject = KelXmlType::XMLNode;
    added->BeginEdit();
    added->New();
    EXPECT_EQ(field(added, "name"), "Node-1");
    added->GetFBN("name")->SetString("extra");
    added->GetFBN("value")->SetString("new");
    ASSERT_TRUE(added->ApplyEdit());
    books->DelItem(books->IndexOf(books->GetItem(1))); // the comment

    EXPECT_TRUE(saveProject());
    EXPECT_FALSE(root->GetChanged());
    QStringList expected = original;
    const auto change = [&expected](const QString &aFrom, const QString &aTo) {
        const int at = expected.indexOf(aFrom);
        ASSERT_GE(at, 0) << aFrom.toStdString() << " in " << expected.join(" | ").toStdString();
        expected[at] = aTo;
    };
    change("library/book/title: Kel & base", "library/book/title: Kel < base");
    change("library/book id=2", "library/book id=2'b lang=cs");
    expected << "library/extra"
             << "library/extra: new";
    EXPECT_EQ(parsed(file), expected);
    const QString text = QString::fromUtf8(read(file));
    EXPECT_TRUE(text.contains("HREF=")) << text.toStdString();
    EXPECT_TRUE(text.contains("&nbsp;")) << text.toStdString();
    EXPECT_FALSE(text.contains("second")) << text.toStdString();
    EXPECT_FALSE(text.contains("&pos;")) << text.toStdString();
}

// What the user types is text, whatever references it seems to hold; an attribute read from
// the file and left alone keeps its references (the file's own entity here).
TEST_F(XmlNodeTest, typedAttributeValues_areEscaped_readOnesKeepTheirReferences)
{
    const QString file = write("lib.xml", sample);
    TKelItemObject *item = addFile(file);
    ASSERT_TRUE(item);
    QStringList expected = parsed(file);
    TKelItemObject *book1 = item->GetChild()->GetItem(1)->GetChild()->GetItem(0);
    book1->BeginEdit();
    nodeOf(book1)->SaveParVal("id", "R&D;");
    nodeOf(book1)->SaveParVal("alt", "a &nbsp; <b> &#65; &amp;");
    ASSERT_TRUE(book1->ApplyEdit());
    TKelItemObject *title = book1->GetChild()->GetItem(0);
    title->BeginEdit();
    title->GetFBN("value")->SetString("x <!-- y");
    ASSERT_TRUE(title->ApplyEdit());
    EXPECT_TRUE(saveProject());

    const auto change = [&expected](const QString &aFrom, const QString &aTo) {
        const int at = expected.indexOf(aFrom);
        ASSERT_GE(at, 0) << aFrom.toStdString() << " in " << expected.join(" | ").toStdString();
        expected[at] = aTo;
    };
    change("library/book id=1 note=\u00a0A",
           "library/book id=R&D; note=\u00a0A alt=a &nbsp; <b> &#65; &amp;");
    change("library/book/title: Kel & base", "library/book/title: x <!-- y");
    EXPECT_EQ(parsed(file), expected);
    EXPECT_TRUE(QString::fromUtf8(read(file)).contains("note=\"&nbsp;&#65;\""));
}

TEST_F(XmlNodeTest, badNames_areRefused_andTheOldNameStays)
{
    TKelItemObject *item = addFile(write("n.xml", "<r><a x=\"1\"/></r>"));
    ASSERT_TRUE(item);
    TKelItemObject *a = item->GetChild()->GetItem(0)->GetChild()->GetItem(0);
    TKelDXMLNode *node = nodeOf(a);
    for (const QString bad : {QString(""), QString(" "), QString("<"), QString("a&b"), QString("1a")}) {
        a->BeginEdit();
        a->GetFBN("name")->SetValue(bad);
        codes.clear();
        EXPECT_FALSE(a->ApplyEdit()) << bad.toStdString();
        EXPECT_EQ(codes, QStringList{"not_an_xml_name"}) << bad.toStdString();
        EXPECT_EQ(node->Element->Name(), "a");
        a->RevertEdit();
        EXPECT_THROW(node->SaveParVal(bad, "v"), EAbort) << bad.toStdString();
    }
    EXPECT_EQ(node->GetElements(), "x=\"1\"");
    EXPECT_FALSE(fileOf(item)->Modified);
}

TEST_F(XmlNodeTest, revertEdit_undoesAttributeValuesTyped)
{
    TKelItemObject *item = addFile(write("r.xml", "<r a=\"1\"/>"));
    ASSERT_TRUE(item);
    TKelItemObject *r = item->GetChild()->GetItem(0);
    r->BeginEdit();
    nodeOf(r)->SaveParVal("a", "2");
    nodeOf(r)->SaveParVal("b", "3");
    r->RevertEdit();
    EXPECT_EQ(nodeOf(r)->GetElements(), "a=\"1\"");
    r->BeginEdit();
    ASSERT_TRUE(r->ApplyEdit());
    EXPECT_FALSE(fileOf(item)->Modified);
}

TEST_F(XmlNodeTest, badFiles_doNotJoinTheList_andStayWhole)
{
    struct Case {
        QByteArray text;
        QString expect;
    };
    const Case cases[] = {
        {"<a>\n  <b></a>", "line 2"},
        {"<a>&undefined</a>", "line 1"},
        {QByteArray(300, '<').replace(0, 300, QByteArray("<e>").repeated(300)), "256"},
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString file = write(QStringLiteral("bad%1.xml").arg(++n), c.text);
        answers.files.push_back(file);
        try {
            runOn(root, [](TKelActionStock *s) {
                dynamic_cast<TKelAXMLList *>(s->GetAction(listIndex(s)))->actAdd(nullptr);
            });
            ADD_FAILURE() << "no error for " << c.text.left(40).toStdString();
        } catch (const EHvXmlError &e) {
            EXPECT_TRUE(e.Message().contains(c.expect)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(file)) << e.Message().toStdString();
        }
        EXPECT_EQ(root->Count(), 0);
        EXPECT_EQ(read(file), c.text);
    }
    EXPECT_TRUE(saveProject());
}

TEST_F(XmlNodeTest, doctypeEntities_areNeitherExpandedNorFetched)
{
    const QByteArray text = "<!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>\n<r>&e;</r>";
    TKelItemObject *item = addFile(write("d.xml", text));
    ASSERT_TRUE(item);
    EXPECT_EQ(field(item->GetChild()->GetItem(0), "value"), "&e;");
}

TEST_F(XmlNodeTest, mixedContent_opensButIsNotWrittenOver_saveAsWritesTheTree)
{
    const QByteArray text = "<doc><p>Hello <i>world</i> again</p></doc>";
    const QString file = write("m.xml", text);
    TKelItemObject *item = addFile(file);
    ASSERT_TRUE(item);
    EXPECT_EQ(fileOf(item)->Unkeepable(), "p");
    TKelItemObject *i = item->GetChild()->GetItem(0)->GetChild()->GetItem(0)->GetChild()->GetItem(0);
    i->BeginEdit();
    i->GetFBN("value")->SetString("there");
    ASSERT_TRUE(i->ApplyEdit());

    EXPECT_FALSE(saveProject() && codes.isEmpty());
    EXPECT_EQ(codes, QStringList{"cannot_save_xml"});
    EXPECT_TRUE(texts.join("").contains("<p>")) << texts.join("").toStdString();
    EXPECT_EQ(read(file), text);
    EXPECT_TRUE(root->GetChanged());

    const QString other = path("other.xml");
    answers.files.push_back(other);
    runOn(root,
          [](TKelActionStock *s) {
              dynamic_cast<TKelAXMLList *>(s->GetAction(listIndex(s)))->actSaveAs(nullptr);
          },
          {item});
    EXPECT_TRUE(parsed(other).contains("doc/p/i: there"));
    EXPECT_EQ(read(file), text);
}

TEST_F(XmlNodeTest, aFileThatCannotBeWritten_isReported_othersAreWritten)
{
    QDir().mkpath(path("ro"));
    const QString locked = path("ro/a.xml");
    {
        QFile f(locked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<a>1</a>");
    }
    const QString free = write("b.xml", "<b>1</b>");
    TKelItemObject *a = addFile(locked);
    TKelItemObject *b = addFile(free);
    ASSERT_TRUE(a && b);
    // The directory becomes a plain file: nothing can be written below it, not even by root.
    ASSERT_TRUE(QDir().rename(path("ro"), path("ro.moved")));
    write("ro", "not a directory");
    for (TKelItemObject *item : {a, b}) {
        TKelItemObject *e = item->GetChild()->GetItem(0);
        e->BeginEdit();
        e->GetFBN("value")->SetString("2");
        ASSERT_TRUE(e->ApplyEdit());
    }
    saveProject();
    EXPECT_EQ(codes, QStringList{"cannot_save_xml"});
    EXPECT_TRUE(texts.join("").contains(locked)) << texts.join("").toStdString();
    EXPECT_EQ(read(path("ro.moved/a.xml")), "<a>1</a>");
    EXPECT_TRUE(parsed(free).contains("b: 2"));
    EXPECT_TRUE(root->GetChanged());
    EXPECT_TRUE(fileOf(a)->Modified);
    EXPECT_FALSE(fileOf(b)->Modified);
}

TEST_F(XmlNodeTest, firstNewFile_isXML1)
{
    TKelItemObject *item = root->GetChild();
    item->TypeObject = KelXmlType::XML;
    item->New();
    EXPECT_EQ(field(item, "name"), "XML-1");
    item->RevertEdit();
}

TEST_F(XmlNodeTest, deletedElement_isKeptUntilItsItemGoes)
{
    TKelItemObject *item = addFile(write("k.xml", "<r><a><b>1</b></a></r>"));
    ASSERT_TRUE(item);
    TKelListObject *list = item->GetChild()->GetItem(0)->GetChild();
    TKelItemObject *a = list->GetItem(0);
    TKelListObject *under = a->GetChild();
    list->DelItem(0);
    EXPECT_EQ(fileOf(item)->Document->Nodes()->GetNode(0)->GetChildren()->Count(), 0);
    // The deleted item's elements are still there to read.
    EXPECT_EQ(nodeOf(under->GetItem(0))->Element->Name(), "b");
    list->ClearDeleted();
    EXPECT_TRUE(root->GetChanged());
}

// A file another program changed after it was opened here: the save asks first. Yes writes the
// edit over it, No reads the file again and drops the edit, Cancel writes nothing and keeps the
// edit. A file nobody else touched is saved without a question.
TEST_F(XmlNodeTest, aFileChangedByAnotherProgram_isWrittenOverOnlyWhenTheUserSaysSo)
{
    const QByteArray outside =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<library><book id=\"9\"/></library>\n";
    struct Case {
        const char *what;
        bool changedOutside;
        TModalResult answer;
        bool written;   // the edit reached the file
        bool stillMine; // the edit is still in the document, unsaved
    };
    const Case cases[] = {
        {"unchanged", false, mrNone, true, false},
        {"overwrite", true, mrYes, true, false},
        {"reload", true, mrNo, false, false},
        {"cancel", true, mrCancel, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        answers.questions.clear();
        answers.confirms.clear();
        const QString file = write(QStringLiteral("%1.xml").arg(QLatin1String(c.what)), sample);
        TKelItemObject *item = addFile(file);
        ASSERT_TRUE(item);
        TKelItemObject *title = item->GetChild()->GetItem(1)->GetChild()->GetItem(0)->GetChild()->GetItem(0);
        title->BeginEdit();
        title->GetFBN("value")->SetString("mine");
        ASSERT_TRUE(title->ApplyEdit());
        if (c.changedOutside)
            write(QStringLiteral("%1.xml").arg(QLatin1String(c.what)), outside);
        if (c.answer != mrNone)
            answers.confirms.push_back(c.answer);

        saveProject();
        EXPECT_EQ(answers.questions.size(), c.changedOutside ? 1 : 0)
            << answers.questions.join(u'\n').toStdString();
        if (c.changedOutside) {
            EXPECT_TRUE(answers.questions.value(0).contains(file))
                << answers.questions.value(0).toStdString();
        }
        const QStringList now = parsed(file);
        EXPECT_EQ(now.contains("library/book/title: mine"), c.written) << now.join(" | ").toStdString();
        if (!c.written) {
            EXPECT_EQ(read(file), outside);
        }
        EXPECT_EQ(fileOf(item)->Modified, c.stillMine);
        EXPECT_EQ(root->GetChanged(), c.stillMine);
        if (c.answer == mrNo) { // the elements shown are the file's now
            EXPECT_EQ(field(item->GetChild()->GetItem(0)->GetChild()->GetItem(0), "name"), "book");
        }
        if (c.stillMine) {
            EXPECT_EQ(field(title, "value"), "mine");
        }

        // saved once more: the file as now (written or read) is the one known, no question
        answers.questions.clear();
        if (c.stillMine)
            answers.confirms.push_back(mrYes);
        saveProject();
        EXPECT_EQ(answers.questions.size(), c.stillMine ? 1 : 0);
        EXPECT_FALSE(root->GetChanged());
        item->Remove();
    }
}
