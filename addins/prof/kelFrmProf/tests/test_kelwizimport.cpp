// The import wizard's form as the user works it: the page controls show the page records and
// write what is typed into them when left, the header check box, the read-only fixed-column view,
// and the assignment grid with its row editor.
#include "litefixture.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "kelwizimport.h"
#include "kelwizuimport.h"
#include "ovusgrid.h"
#include "tbedit.h"

class ImportForm : public LiteTest
{
protected:
    void SetUp() override
    {
        LiteTest::SetUp();
        start();
        savedShowMessage = TbEditShowMessage;
        TbEditShowMessage = [this](const QString &aText) { messages << aText; };
        open();
    }
    void TearDown() override
    {
        delete form;
        TbEditShowMessage = savedShowMessage;
        LiteTest::TearDown();
    }
    // A new form on the connection list, shown and active, on its first page.
    void open()
    {
        delete form;
        form = new TKelWImport();
        wizard = new TKelImportWizard(root);
        form->SetWizardList(wizard);
        wizard->CreatePages();
        form->Go(wizard->GetPageName("Welcome"));
        form->resize(700, 700);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    }
    void go(const char *aPage) { wizard->SetActivePage(wizard->GetPageName(aPage)); }
    // Clicks into the control, selects what it holds and types aText over it.
    static void type(QWidget *aControl, const QString &aText)
    {
        auto *memo = qobject_cast<QsciScintilla *>(aControl);
        QTest::mouseClick(memo ? memo->viewport() : aControl, Qt::LeftButton);
        QTest::keyClick(aControl, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(aControl, aText);
    }
    // The focus leaves for a button that does nothing.
    void leave() { QTest::mouseClick(form->bHelp, Qt::LeftButton); }
    QString value(const char *aPage, const char *aField) const { return wizard->PageValue(aPage, aField); }
    QString cell(int aCol, int aRow) const
    {
        auto *h = static_cast<TTbGrdStrHdr *>(form->hdr->GetHeader(aCol));
        h->Value.clear();
        form->Grd->GetCellData(aCol, aRow, h);
        return h->Value;
    }
    void clickRow(int aRow)
    {
        QTest::mouseClick(form->Grd->viewport(), Qt::LeftButton, {}, form->Grd->CellRect(1, aRow).center());
    }
    QString rowValue(int aRow, const char *aField) const
    {
        return wizard->AssignList()->GetItem(aRow - 1)->GetFBN(aField)->GetString();
    }

    TKelWImport *form = nullptr;
    TKelImportWizard *wizard = nullptr; // the form's
    QStringList messages;
    std::function<void(const QString &)> savedShowMessage;
};

TEST_F(ImportForm, EditsOfThePages_showTheirRecords_andWriteWhatIsTypedWhenLeft)
{
    struct Case {
        const char *name;
        const char *page;
        const char *control;
        const char *first; // a button clicked before typing, or nullptr
        QString shown;     // what the control shows on its page
        QString typed;
        const char *record;
        const char *field;
        QString stored;
        QString message;
    };
    const QList<Case> cases{
        {"text with a line break", "Source", "eText", nullptr, "", "id;coname\r7;x", "Source", "text",
         "id;coname\r\n7;x", ""},
        {"first row", "Format", "eFrom", nullptr, "1", "3", "Format", "from", "3", ""},
        {"last row", "Format", "eTo", nullptr, "0", "12", "Format", "to", "12", ""},
        {"no number", "Format", "eFrom", nullptr, "1", "abc", "Format", "from", "1",
         "abc is not valid float format!"},
        {"two separators", "Separators", "eOtherSeparator", "eSeparator4", "", ";|", "Separators",
         "separator", ";|", ""},
        {"qualifier", "Separators", "eKval", nullptr, "\"", "'", "Separators", "textkval", "'", ""},
        {"a blank as the separator", "Separators", "eOtherSeparator", "eSeparator4", "", " ", "Separators",
         "separator", " ", ""},
        {"text beginning with a tab", "Source", "eText", nullptr, "", "\tb\r1\t2 ", "Source", "text",
         "\tb\r\n1\t2 ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        open();
        messages.clear();
        go(c.page);
        if (c.first)
            QTest::mouseClick(form->findChild<QAbstractButton *>(c.first), Qt::LeftButton, {}, QPoint(8, 8));
        auto *control = form->findChild<QWidget *>(c.control);
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(control->isVisible() && control->isEnabled());
        auto *memo = qobject_cast<QsciScintilla *>(control);
        EXPECT_EQ(memo ? memo->text() : qobject_cast<QLineEdit *>(control)->text(), c.shown);
        type(control, c.typed);
        leave();
        EXPECT_EQ(value(c.record, c.field), c.stored);
        EXPECT_EQ(messages.join(u'\n'), c.message);
    }
}

TEST_F(ImportForm, PageControls_followTheirRecords_aLoadedWizardShowsInThem)
{
    wizard->SetPageValue("Source", "text", "a;b\n1;2");
    wizard->SetPageValue("Format", "from", "4");
    wizard->SetPageValue("Separators", "radioseparator", "4");
    wizard->SetPageValue("Separators", "separator", "|");
    wizard->SetPageValue("Separators", "textkval", "'");
    go("Source");
    EXPECT_EQ(form->eText->text(), "a;b\n1;2");
    form->actClipExecute(); // an empty clipboard: an empty text in both
    EXPECT_EQ(value("Source", "text"), "");
    EXPECT_EQ(form->eText->text(), "");
    go("Format");
    EXPECT_TRUE(form->eTyp->isChecked()); // the one data type, "datatype" 0
    EXPECT_EQ(form->eFrom->text(), "4");
    wizard->SetPageValue("Format", "to", "9");
    EXPECT_EQ(form->eTo->text(), "9");
    go("Separators");
    EXPECT_TRUE(form->eOtherSeparator->isEnabled());
    EXPECT_EQ(form->eOtherSeparator->text(), "|");
    EXPECT_EQ(form->eKval->text(), "'");
    // Another separator empties the typed one; leaving the page stores the chosen character.
    QTest::mouseClick(form->eSeparator->button(1), Qt::LeftButton, {}, QPoint(8, 8));
    EXPECT_FALSE(form->eOtherSeparator->isEnabled());
    EXPECT_EQ(form->eOtherSeparator->text(), "");
    go("Format");
    EXPECT_EQ(value("Separators", "separator"), ";");
    EXPECT_EQ(value("Separators", "radioseparator"), "1");
}

TEST_F(ImportForm, HeaderCheckBox_isCheckedWhileTheFirstRowNamesTheColumns)
{
    struct Case {
        QString stored; // "firsthead" before
        bool checked;
        QString afterClick;
    };
    // 2 comes only from a hand-edited wizard file: no header row, so the box is clear.
    const QList<Case> cases{{"0", true, "1"}, {"1", false, "0"}, {"2", false, "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        wizard->SetPageValue("Format", "firsthead", c.stored);
        go("Format");
        EXPECT_EQ(form->eFirst->isChecked(), c.checked);
        QTest::mouseClick(form->eFirst, Qt::LeftButton, {}, QPoint(8, form->eFirst->height() / 2));
        EXPECT_EQ(value("Format", "firsthead"), c.afterClick);
        EXPECT_EQ(form->eFirst->isChecked(), !c.checked);
        go("Welcome");
    }
}

TEST_F(ImportForm, FixedColumnView_isReadOnlyWithLineNumbers_andWritesNothingBack)
{
    const QString text = "12345abc\r\n67890def";
    wizard->SetPageValue("Source", "text", text);
    form->Go(wizard->GetPageName("Fixed"));
    EXPECT_EQ(form->eFixedCols->text(), text);
    EXPECT_TRUE(form->eFixedCols->isReadOnly());
    EXPECT_TRUE(form->eFixedCols->marginLineNumbers(0));
    EXPECT_GT(form->eFixedCols->marginWidth(0), 0);
    type(form->eFixedCols, "x");
    leave();
    EXPECT_EQ(form->eFixedCols->text(), text);
    EXPECT_EQ(value("Source", "text"), text);
}

TEST_F(ImportForm, AssignGrid_showsTheRows_andTheEditorWorksOnTheActiveRow)
{
    wizard->SetPageValue("Source", "text", "coname;alias\r\nx;/tmp/x.sqlite\r\n");
    wizard->SetPageValue("Separators", "separator", ";");
    go("Assign");
    const int rows = wizard->AssignList()->Count();
    ASSERT_GE(rows, 3);
    EXPECT_EQ(form->Grd->RowLimit(), rows);
    for (int r = 1; r <= rows; ++r) {
        EXPECT_EQ(cell(0, r), rowValue(r, "primary"));
        EXPECT_EQ(cell(1, r), rowValue(r, "source"));
        EXPECT_EQ(cell(2, r), "->");
        EXPECT_EQ(cell(3, r), rowValue(r, "target"));
        EXPECT_EQ(cell(4, r), rowValue(r, "type"));
    }
    // A target field takes the column of the same name.
    for (int r = 1; r <= rows; ++r) {
        if (rowValue(r, "target") == "coname" || rowValue(r, "target") == "alias") {
            EXPECT_EQ(cell(1, r), rowValue(r, "target"));
        }
    }
    EXPECT_EQ(form->Grd->ActiveRow(), 1);
    EXPECT_TRUE(form->Grd->selectionModel()->isRowSelected(0)); // the whole row
    EXPECT_EQ(form->eTarget->text(), rowValue(1, "target"));
    EXPECT_EQ(form->eSource->currentText(), rowValue(1, "source"));
    const QString second = rowValue(2, "target");

    // The typed target reaches the row it was typed for, not the row clicked next.
    type(form->eTarget, "renamed");
    clickRow(2);
    EXPECT_EQ(rowValue(1, "target"), "renamed");
    EXPECT_EQ(cell(3, 1), "renamed");
    EXPECT_EQ(rowValue(2, "target"), second);
    EXPECT_EQ(form->Grd->ActiveRow(), 2);
    EXPECT_TRUE(form->Grd->selectionModel()->isRowSelected(1));
    EXPECT_EQ(form->eTarget->text(), second);

    // A fixed value: the kind reaches the row when another row is chosen.
    QTest::mouseClick(form->rb2, Qt::LeftButton, {}, QPoint(8, form->rb2->height() / 2));
    EXPECT_TRUE(form->eFixVal->isEnabled());
    EXPECT_FALSE(form->eSource->isEnabled());
    type(form->eFixVal, "fixed value");
    clickRow(1);
    EXPECT_EQ(rowValue(2, "type"), "1");
    EXPECT_EQ(rowValue(2, "fixval"), "fixed value");
    EXPECT_TRUE(form->rb1->isChecked());
    EXPECT_FALSE(form->eFixVal->isEnabled());
    EXPECT_EQ(form->eTarget->text(), "renamed");

    // The source chosen in the list reaches the row at once.
    form->eSource->setCurrentIndex(form->eSource->findText("coname"));
    EXPECT_EQ(rowValue(1, "source"), "coname");
    QTest::mouseClick(form->Button7, Qt::LeftButton); // Primary Field
    EXPECT_EQ(rowValue(1, "primary"), "1");
    EXPECT_EQ(cell(0, 1), "1");
    EXPECT_EQ(cell(1, 1), "coname");

    QTest::mouseClick(form->Button4, Qt::LeftButton); // Add
    ASSERT_EQ(wizard->AssignList()->Count(), rows + 1);
    EXPECT_EQ(form->Grd->RowLimit(), rows + 1);
    EXPECT_EQ(form->Grd->ActiveRow(), rows + 1);
    EXPECT_EQ(form->eTarget->text(), "");
    type(form->eTarget, "added");
    leave();
    EXPECT_EQ(rowValue(rows + 1, "target"), "added");

    QTest::mouseClick(form->Button5, Qt::LeftButton); // Delete the added row
    ASSERT_EQ(wizard->AssignList()->Count(), rows);
    EXPECT_EQ(form->Grd->RowLimit(), rows);
    EXPECT_EQ(form->Grd->ActiveRow(), rows);
    EXPECT_EQ(form->eTarget->text(), rowValue(rows, "target"));

    // The script made on leaving the page holds what was edited.
    go("Finish");
    const QString script = value("Source", "script");
    EXPECT_TRUE(
        script.contains("obj := TKelListObject(Data).Find('renamed', Source.FBN['coname'].AsString);"))
        << script.toStdString();
    EXPECT_TRUE(script.contains(QString("aTarget.FBN['%1'].AsString := 'fixed value';").arg(second)))
        << script.toStdString();
}
