// The XML add-in's commands: adding, creating, removing and saving files, the XSL clipboard
// texts, and saving any objects to an XML file.
#include "kelxmltypes.h"
#include "xmlfixture.h"

namespace
{

TKelAXMLList *fileActions(TKelActionStock *aStock)
{
    for (int i = 0; i < aStock->Count(); ++i)
        if (auto *list = dynamic_cast<TKelAXMLList *>(aStock->GetAction(i)))
            return list;
    return nullptr;
}

TKelAXMLNodeList *nodeActions(TKelActionStock *aStock)
{
    for (int i = 0; i < aStock->Count(); ++i)
        if (auto *list = dynamic_cast<TKelAXMLNodeList *>(aStock->GetAction(i)))
            return list;
    return nullptr;
}

TKelASaveToXML *exportAction(TKelActionStock *aStock)
{
    for (int i = 0; i < aStock->Count(); ++i)
        if (auto *list = dynamic_cast<TKelASaveToXML *>(aStock->GetAction(i)))
            return list;
    return nullptr;
}

} // namespace

class XmlActionTest : public XmlTest
{
};

TEST_F(XmlActionTest, commands_areOfferedInOrder)
{
    runOn(root, [](TKelActionStock *s) {
        QStringList captions;
        TKelAXMLList *list = fileActions(s);
        ASSERT_TRUE(list);
        for (int i = 0; i < list->Actions->Count(); ++i)
            captions << list->Actions->GetItem(i)->Caption;
        const QStringList tail = captions.mid(captions.indexOf("Open"));
        EXPECT_EQ(tail, (QStringList{"Open", "", "Add XML file", "New XML file", "Remove XML file",
                                     "Save XML file", "Save XML file as", "Edit"}));
        EXPECT_TRUE(exportAction(s)); // every object gets the export
        ASSERT_TRUE(s->GetDefaultAction());
        EXPECT_EQ(s->GetDefaultAction()->Caption, "Open");
    });
}

TEST_F(XmlActionTest, add_showsTopElementAndItsChildren)
{
    TKelItemObject *item = addFile(write("t.xml", "<top><a/><b/></top>"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetChild()->Count(), 1);
    EXPECT_EQ(item->GetChild()->GetItem(0)->GetChild()->Count(), 2);
    EXPECT_EQ(answers.fileRequests.last().filter.contains("*.xml"), true);
}

TEST_F(XmlActionTest, new_writesAnEmptyFileAtOnce_cancelLeavesFileAndList)
{
    const QString file = path("new.xml");
    answers.files.push_back(file);
    TKelObject *shown = nullptr;
    root->OnChangeObject = [&shown](TKelObject *aObject) { shown = aObject; };
    runOn(root, [](TKelActionStock *s) { fileActions(s)->actNew(nullptr); });
    EXPECT_TRUE(QFile::exists(file));
    auto *item = dynamic_cast<TKelItemObject *>(shown);
    ASSERT_TRUE(item);
    EXPECT_EQ(root->Count(), 0); // joins only when applied
    item->RevertEdit();
    EXPECT_EQ(root->Count(), 0);
    EXPECT_TRUE(QFile::exists(file));

    answers.files.push_back(path("new2.xml"));
    runOn(root, [](TKelActionStock *s) { fileActions(s)->actNew(nullptr); });
    item = dynamic_cast<TKelItemObject *>(shown);
    ASSERT_TRUE(item && item->ApplyEdit());
    EXPECT_EQ(root->Count(), 1);
    // Its first element is Node-1 and the file takes it at the next save.
    TKelListObject *elements = item->GetChild();
    TKelItemObject *node = elements->GetChild();
    node->TypeObject = KelXmlType::XMLNode;
    node->New();
    EXPECT_EQ(field(node, "name"), "Node-1");
    ASSERT_TRUE(node->ApplyEdit());
    EXPECT_TRUE(saveProject());
    EXPECT_EQ(parsed(path("new2.xml")), QStringList{"Node-1"});
}

TEST_F(XmlActionTest, delete_removesTheChosenFiles_andLeavesThemOnDisk)
{
    TKelItemObject *a = addFile(write("a.xml", "<a/>"));
    TKelItemObject *b = addFile(write("b.xml", "<b/>"));
    TKelItemObject *c = addFile(write("c.xml", "<c/>"));
    ASSERT_TRUE(a && b && c);
    runOn(root, [](TKelActionStock *s) { fileActions(s)->actDelete(nullptr); }, {a, c});
    ASSERT_EQ(root->Count(), 1);
    EXPECT_EQ(root->GetItem(0), b);
    EXPECT_TRUE(QFile::exists(path("a.xml")) && QFile::exists(path("c.xml")));
}

TEST_F(XmlActionTest, save_andSaveAs_writeTheDocument)
{
    const QString file = write("s.xml", "<s><v>1</v></s>");
    TKelItemObject *item = addFile(file);
    ASSERT_TRUE(item);
    TKelItemObject *v = item->GetChild()->GetItem(0)->GetChild()->GetItem(0);
    v->BeginEdit();
    v->GetFBN("value")->SetString("2");
    ASSERT_TRUE(v->ApplyEdit());
    runOn(root, [](TKelActionStock *s) { fileActions(s)->actSave(nullptr); }, {item});
    EXPECT_TRUE(parsed(file).contains("s/v: 2"));
    EXPECT_FALSE(fileOf(item)->Modified);
    EXPECT_TRUE(QString::fromUtf8(read(app + "Kelbase.log")).contains(QStringLiteral("Uloženo: ") + file));

    answers.files.push_back(path("copy.xml"));
    runOn(root, [](TKelActionStock *s) { fileActions(s)->actSaveAs(nullptr); }, {item});
    EXPECT_EQ(parsed(path("copy.xml")), parsed(file));
    EXPECT_EQ(field(item, "name"), path("copy.xml"));
    EXPECT_EQ(item->GetCaption(), "copy.xml");
}

TEST_F(XmlActionTest, saveAs_ofAFileRemovedWhileTheDialogIsOpen_writesNothing)
{
    TKelItemObject *item = addFile(write("gone.xml", "<g/>"));
    ASSERT_TRUE(item);
    SetFileDialogHook([this, item](const TFileDialogRequest &) {
        // Events run while the dialog is open: a script's timer removes the file from the project.
        root->DelItem(root->IndexOf(item));
        root->ClearDeleted();
        return path("copy.xml");
    });
    runOn(root, [](TKelActionStock *s) { fileActions(s)->actSaveAs(nullptr); }, {item});
    EXPECT_EQ(root->Count(), 0);
    EXPECT_FALSE(QFile::exists(path("copy.xml")));
}

TEST_F(XmlActionTest, xslTexts_goToTheClipboard)
{
    TKelItemObject *item = addFile(write("x.xml", "<a><b><title/></b></a>"));
    ASSERT_TRUE(item);
    TKelListObject *bList = item->GetChild()->GetItem(0)->GetChild()->GetItem(0)->GetChild();
    runOn(bList, [](TKelActionStock *s) {
        ASSERT_TRUE(nodeActions(s));
        nodeActions(s)->actXSLCopyValue(nullptr);
        nodeActions(s)->actXSLCopyDir(nullptr);
    });
    EXPECT_EQ(clipboard, (QStringList{"<xsl:value-of select=\"title\"/>", "a/b/title"}));
    EXPECT_TRUE(
        QString::fromUtf8(read(app + "Kelbase.log")).contains("Zkopírovaný text do schránky: a/b/title"));
}

TEST_F(XmlActionTest, saveToXml_writesObjectsFieldsAndChildren_withoutSecrets)
{
    TKelItemObject *item = addFile(write("e.xml", "<r><n>1</n></r>"));
    ASSERT_TRUE(item);
    // Fields an exported object may carry: a password, a connection string, a name that is
    // no XML name and a text with a character XML cannot hold.
    item->Fields->AddField("passwd", kft_string, "secret1");
    item->Fields->AddField("alias", kft_string, "DRIVER=x;UID=u;PWD=secret2;");
    item->Fields->AddField("1st field", kft_string, "a&amp;b");
    item->Fields->AddField("ctl", kft_string, QString("a") + QChar(0x01) + "b");
    const QString target = path("out.xml");
    answers.files.push_back(target);
    runOn(root, [](TKelActionStock *s) { exportAction(s)->actSaveToXML(nullptr); }, {item});

    const QStringList lines = parsed(target);
    const QString all = lines.join('\n');
    EXPECT_FALSE(all.contains("ERROR")) << all.toStdString();
    EXPECT_TRUE(lines.contains("document/creator/software_name: Kelbasedesk"));
    EXPECT_TRUE(lines.contains("document/creator/module: kelXML"));
    EXPECT_TRUE(lines.contains("document/xml/name: " + path("e.xml"))) << all.toStdString();
    EXPECT_TRUE(lines.contains("document/xml/passwd"));
    EXPECT_TRUE(lines.contains("document/xml/_1st_field: a&amp;b"));
    EXPECT_TRUE(lines.contains("document/xml/ctl: ab"));
    EXPECT_TRUE(lines.contains("document/xml/xml-node/name: r")) << all.toStdString();
    EXPECT_TRUE(lines.contains("document/xml/xml-node/xml-node/value: 1")) << all.toStdString();
    EXPECT_FALSE(all.contains("secret")) << all.toStdString();
    EXPECT_TRUE(QString::fromUtf8(read(app + "Kelbase.log")).contains("ctl"));
}

TEST_F(XmlActionTest, saveToXml_cancelled_writesNothing)
{
    TKelItemObject *item = addFile(write("e.xml", "<r/>"));
    ASSERT_TRUE(item);
    answers.files.push_back(QString());
    runOn(root, [](TKelActionStock *s) { exportAction(s)->actSaveToXML(nullptr); }, {item});
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"e.xml"});
}

// Only a file's changes are ever written: the project counts as changed while a file holds
// changes not written yet, and no longer once they are (Save, Save as), whatever else happened
// to the list (a file that failed to join it, a file taken off it).
TEST_F(XmlActionTest, theProjectIsChanged_onlyWhileAFileHoldsUnsavedChanges)
{
    const QString file = write("p.xml", "<p><v>1</v></p>");
    TKelItemObject *item = addFile(file);
    TKelItemObject *other = addFile(write("q.xml", "<q/>"));
    ASSERT_TRUE(item && other);
    EXPECT_FALSE(root->GetChanged());
    const auto edit = [&](const QString &aValue) {
        TKelItemObject *v = item->GetChild()->GetItem(0)->GetChild()->GetItem(0);
        v->BeginEdit();
        v->GetFBN("value")->SetString(aValue);
        ASSERT_TRUE(v->ApplyEdit());
    };
    edit("2");
    EXPECT_TRUE(root->GetChanged());
    runOn(root, [](TKelActionStock *s) { fileActions(s)->actSave(nullptr); }, {item});
    EXPECT_FALSE(root->GetChanged());

    // A broken file does not join the list, and changes nothing.
    const QString broken = write("broken.xml", "<p><v>");
    EXPECT_ANY_THROW(addFile(broken));
    EXPECT_EQ(root->Count(), 2);
    EXPECT_FALSE(root->GetChanged());
    runOn(root, [](TKelActionStock *s) { fileActions(s)->actDelete(nullptr); }, {other});
    EXPECT_EQ(root->Count(), 1);
    EXPECT_FALSE(root->GetChanged());

    edit("3");
    EXPECT_TRUE(root->GetChanged());
    answers.files.push_back(path("copy.xml"));
    runOn(root, [](TKelActionStock *s) { fileActions(s)->actSaveAs(nullptr); }, {item});
    EXPECT_FALSE(root->GetChanged());
    EXPECT_TRUE(parsed(path("copy.xml")).contains("p/v: 3"));
    EXPECT_EQ(read(broken), QByteArray("<p><v>"));
}
