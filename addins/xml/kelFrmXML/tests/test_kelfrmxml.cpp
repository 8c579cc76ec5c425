// The XML add-in's pages: their registration and icons, the file list and element list columns,
// the file page (path, browse, header lines) and the element page (name, value, attributes).
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "kelcreatefrmxml.h"
#include "kelfwixml.h"
#include "kelfwixmlnode.h"
#include "kelfwlxml.h"
#include "kelfwlxmlnode.h"
#include "kelxmltypes.h"
#include "ovusgrid.h"
#include "tbedit.h"
#include "xmlfixture.h"

// Tests the add-in's pages through their registered factories, on real files written by the
// fixture. The page helper finds and opens a page by object type, and cell asks a list page's grid
// handler for the text of one cell. The editing tests put an item in edit, drive the page's
// widgets and actions, end with OK or Cancel, and then read the saved file back. Answers to
// dialogs are queued beforehand, and reported error codes are read from codes.
class XmlPageTest : public XmlTest
{
protected:
    bool withViewers() const override { return true; }

    // Returns null when the library is not loaded, no view has the type, or the view found is of
    // another class. The caller owns the page, which has no parent widget.
    template <class Page> std::unique_ptr<Page> page(quint16 aType, TKelObject *aObject)
    {
        TKelLibrary *library = LibraryList->GetLibByName(KelFrmXMLName());
        for (int i = 0; library && i < library->ViewCount(); ++i) {
            TKelView *factory = library->GetView(i);
            if (factory->TypeObject != aType)
                continue;
            std::unique_ptr<TKelFViewer> viewer(factory->CreateView(nullptr, aObject));
            viewer->OnChangeForm = [this](TKelObject *aTarget) { shown = aTarget; };
            // CreateView has bound the object already, so each page opened here is bound twice and
            // must bear it.
            viewer->SetData(aObject);
            viewer->Refresh(nullptr);
            if (!dynamic_cast<Page *>(viewer.get()))
                return nullptr;
            // Ownership is released after the cast has been tried above; a page of the wrong class
            // is still held by viewer there and is deleted with it.
            return std::unique_ptr<Page>(dynamic_cast<Page *>(viewer.release()));
        }
        return nullptr;
    }
    // The text a list page shows in a cell (row 1 is the first item).
    static QString cell(TKelFListViewer *aPage, const QString &aColumn, int aRow)
    {
        for (int i = 0; i < aPage->TbHeader->Count(); ++i) {
            TTbGrdHdr *header = aPage->TbHeader->GetHeader(i);
            if (header->FieldName() != aColumn)
                continue;
            // The handler writes its result into the header object, which is why the text is read
            // from there afterwards.
            aPage->grd->OnGetCellData(i, aRow, header);
            return dynamic_cast<TTbGrdStrHdr *>(header)->Value;
        }
        return QStringLiteral("<no column>");
    }
    TKelObject *shown = nullptr;
};

TEST_F(XmlPageTest, viewers_areRegisteredInOrder_withOurIcons)
{
    TKelLibrary *library = LibraryList->GetLibByName(KelFrmXMLName());
    ASSERT_TRUE(library);
    QList<int> types;
    for (int i = 0; i < library->ViewCount(); ++i) {
        types << library->GetView(i)->TypeObject;
        EXPECT_GE(library->GetView(i)->ImageIndex, 0);
    }
    // The order matters as well as the set: it is the order of the calls in RegisterKelFrmXML.
    EXPECT_EQ(types, (QList<int>{KelXmlType::XMLList, KelXmlType::XMLNode, KelXmlType::XMLNodeList,
                                 KelXmlType::XML}));
}

TEST_F(XmlPageTest, listPages_showPathsNamesValuesAndAttributeValues)
{
    const QString file = write("l.xml", "<r><a x=\"1\" y=\"two\">v</a><b/></r>");
    TKelItemObject *item = addFile(file);
    ASSERT_TRUE(item);
    auto files = page<TKelFrmXMLList>(KelXmlType::XMLList, root);
    ASSERT_TRUE(files);
    EXPECT_EQ(cell(files.get(), "name", 1), file);

    // The file item's first child is the root element r, and that element's child list holds a and
    // b.
    TKelListObject *elements = item->GetChild()->GetItem(0)->GetChild();
    auto nodes = page<TKelFrmXMLNodeList>(KelXmlType::XMLNodeList, elements);
    ASSERT_TRUE(nodes);
    EXPECT_EQ(cell(nodes.get(), "name", 1), "a");
    EXPECT_EQ(cell(nodes.get(), "value", 1), "v");
    EXPECT_EQ(cell(nodes.get(), "params", 1), " '1',  'two'"); // the record's value list
    // Row 2 is b, which has no attributes. It must not show the text left in the shared header by
    // row 1.
    EXPECT_EQ(cell(nodes.get(), "params", 2), "");
}

TEST_F(XmlPageTest, elementPage_attributes_typedAppliedOrCancelled)
{
    const QString file = write("e.xml", "<r><a x=\"1\" y=\"2\"/><b k=\"9\"/></r>");
    TKelItemObject *item = addFile(file);
    ASSERT_TRUE(item);
    TKelListObject *elements = item->GetChild()->GetItem(0)->GetChild();
    TKelItemObject *a = elements->GetItem(0);
    // The edit is begun before the page opens, so that OK and Cancel have an edit to apply or
    // undo.
    a->BeginEdit();
    auto view = page<TKelFrmXMLNodeItem>(KelXmlType::XMLNode, a);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->eName->text(), "a");
    EXPECT_EQ(view->eParams->count(), 2);
    EXPECT_FALSE(view->bDelParam->isEnabled());

    // The second attribute: its value shows, and typing changes it at once.
    view->eParams->setCurrentIndex(1);
    EXPECT_EQ(view->eParval->text(), "2");
    view->eParval->setFocus();
    // With the old "2" selected, the typed text replaces it; otherwise the result would hold both.
    view->eParval->selectAll();
    QTest::keyClicks(view->eParval, "a'b");
    // Checked before OK: the element's record follows each key, while the document's element is
    // checked after OK.
    EXPECT_EQ(nodeOf(a)->GetParams()->FieldByName("y")->GetValue(), "a'b");

    // "&Add" adds the asked name as an empty attribute; a bad name adds nothing.
    answers.inputs.push_back("bad name");
    view->actAddParam->trigger();
    EXPECT_EQ(codes, QStringList{"not_an_xml_name"});
    answers.inputs.push_back("xml:lang");
    view->actAddParam->trigger();
    EXPECT_EQ(view->eParams->currentText(), "xml:lang");
    // The new attribute is the chosen one and its value is empty, so these keys give exactly "cs".
    QTest::keyClicks(view->eParval, "cs");
    view->eName->setText("A2");
    // setText is no typing and no focus moves here, so ExitEdit is called by hand before OK is
    // triggered.
    view->eName->ExitEdit(view->eName);
    view->actOk->trigger();
    // The apostrophe is escaped in the element's text, and the refused "bad name" has left no
    // trace. Reading the file back below gives a'b again.
    EXPECT_EQ(nodeOf(a)->Element->Params(), "x=\"1\" y=\"a&apos;b\" xml:lang=\"cs\"");
    EXPECT_EQ(nodeOf(a)->Element->Name(), "A2");

    // Showing another element lists only its attributes; Cancel undoes what was typed.
    TKelItemObject *b = elements->GetItem(1);
    b->BeginEdit();
    view->SetData(b);
    EXPECT_EQ(view->eParams->count(), 1);
    EXPECT_EQ(view->eParval->text(), "9");
    // The value becomes "99" in the record, so the "9" found after Cancel shows that the edit was
    // undone.
    QTest::keyClicks(view->eParval, "9");
    view->ActCancel->trigger();
    EXPECT_EQ(nodeOf(b)->GetElements(), "k=\"9\"");

    EXPECT_TRUE(saveProject());
    EXPECT_EQ(parsed(file), (QStringList{"r", "r/A2 x=1 y=a'b xml:lang=cs", "r/b k=9"}));
}

TEST_F(XmlPageTest, filePage_headerLinesAndBrowse_goToTheNextSave)
{
    const QString file = write("h.xml", "<?xml version=\"1.0\"?>\n<r>1</r>");
    TKelItemObject *item = addFile(file);
    ASSERT_TRUE(item);
    item->BeginEdit();
    auto view = page<TKelFrmXMLItem>(KelXmlType::XML, item);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->eName->text(), file);
    EXPECT_TRUE(view->eHead->toPlainText().startsWith("<?xml version=\"1.0\""))
        << view->eHead->toPlainText().toStdString();
    // Filling the header box must not count as a change; this is what m_filling in the page is
    // for.
    EXPECT_FALSE(root->GetChanged());

    // setPlainText emits textChanged just as typing does, so the header goes into the document and
    // the file is marked modified.
    view->eHead->setPlainText("<?xml version=\"1.0\"?>\n<?xml-stylesheet href=\"s.xsl\" type=\"text/xsl\"?>");
    EXPECT_TRUE(root->GetChanged());
    const QString moved = path("moved.xml");
    answers.files.push_back(moved);
    view->actBrowse->trigger();
    EXPECT_EQ(view->eName->text(), moved);
    view->actOk->trigger();
    EXPECT_TRUE(saveProject());
    const QString text = QString::fromUtf8(read(moved));
    EXPECT_TRUE(text.contains("<?xml-stylesheet href=\"s.xsl\" type=\"text/xsl\"?>")) << text.toStdString();
    // The content was read from the old path and must arrive complete at the new one.
    EXPECT_EQ(parsed(moved), (QStringList{"r", "r: 1"}));
    EXPECT_EQ(read(file), "<?xml version=\"1.0\"?>\n<r>1</r>"); // the old path is left alone
}
