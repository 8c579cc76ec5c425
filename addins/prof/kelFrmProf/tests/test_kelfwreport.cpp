// The report viewers: the page order, the report page and band dialog buttons, the band and cell
// dialogs, the type picker, the cell dialog's lists, font and colour, the template page.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <typeinfo>

#include "bqeditrep.h"
#include "bqreport.h"
#include "kelcreatefrmprof.h"
#include "kelfview.h"
#include "kelfwiprintdlg.h"
#include "kelfwireportwiz.h"
#include "kelfwreport.h"
#include "kelfwselkelbdir.h"
#include "kellitetypes.h"
#include "kelulibsetting.h"
#include "proftest.h"
#include "tbedit.h"

namespace
{

// Every modal form opened during a test goes to a hook that hands it to the first waiting entry of
// forms, so a test queues its answer before triggering the action that opens the dialog. Messages
// are collected instead of shown. The viewer under test is held in page, one at a time, and the
// pointers the tests keep to it are borrowed.
class ReportViewersTest : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        ensureApplication();
        KelShowMessageHook = [this](const QString &aText) { messages << aText; };
        KelShowModalHook = [this](QWidget *aForm) {
            ++modals;
            if (!forms.empty()) {
                // The answer is copied and removed from the queue before it runs. An answer may
                // itself open a dialog, which must then get the next entry, or queue another one,
                // which could move the vector's elements. With an empty queue the form is left
                // unanswered.
                auto answer = forms.front();
                forms.erase(forms.begin());
                answer(aForm);
            }
        };
    }
    void TearDown() override
    {
        // The viewer goes while the hooks are still in place. The hooks capture the fixture or
        // locals of a test, so none may outlive the test.
        page.reset();
        KelShowMessageHook = nullptr;
        KelShowModalHook = nullptr;
        KelReportFontHook = nullptr;
        KelReportColorHook = nullptr;
        ProfTest::TearDown();
    }
    // Makes the viewer that the library list picks for the type. The new viewer is built before
    // reset destroys the former one, so both exist for a moment; a pointer from an earlier call is
    // dangling afterwards.
    TKelFViewer *view(quint16 aType, TKelObject *aObject)
    {
        KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
        page.reset(LibraryList->CreateViewer(nullptr, aType, aObject));
        return page.get();
    }
    // The report is put into edit before its page is made, since the page's buttons and editors
    // change its fields and bands. The result is null when the viewer picked for the type is
    // another class, so callers check it.
    TFrmReportItem *reportPage(TKelItemObject *aReport)
    {
        aReport->BeginEdit();
        return dynamic_cast<TFrmReportItem *>(view(kelReportType, aReport));
    }
    static QStringList bandNames(TKelItemObject *aReport)
    {
        QStringList names;
        for (int i = 0; i < aReport->GetChild()->Count(); ++i)
            names << field(aReport->GetChild()->GetItem(i), "name");
        return names;
    }
    // Returns nothing because ASSERT_NE needs a void function; a form of another class fails here
    // instead of being used through a null pointer.
    static void clickOk(QWidget *aForm)
    {
        auto *item = dynamic_cast<TKelFItemViewer *>(aForm);
        ASSERT_NE(item, nullptr);
        item->actOk->trigger();
    }

    std::unique_ptr<TKelFViewer> page;
    // Answers for the dialogs to come, used from the front and each only once.
    std::vector<std::function<void(QWidget *)>> forms;
    QStringList messages;
    int modals = 0;
};

TEST_F(ReportViewersTest, PagesAreRegisteredInTheirOrderThePrintDialogBetweenTemplateAndMemo)
{
    startProf();
    KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
    TKelLibrary *lib = LibraryList->GetLibByName(KelFrmProfName());
    ASSERT_NE(lib, nullptr);
    std::vector<std::pair<quint16, std::string>> seen;
    for (int i = 0; i < lib->ViewCount(); ++i) {
        TKelView *v = lib->GetView(i);
        // typeid of the dereferenced pointer names the actual class of the view. The class is
        // needed because the number alone is ambiguous: 132 stands for three pages and 138 for
        // two. Views outside 131 to 141 are left out of the comparison.
        if (v->TypeObject >= 131 && v->TypeObject <= 141)
            seen.emplace_back(v->TypeObject, typeid(*v).name());
    }
    // The order matters beyond display: asking for a viewer of type 132 gives the first one
    // registered, which has to be the report page.
    const std::vector<std::pair<quint16, std::string>> expected{
        {131, typeid(TKelVReportList).name()},      {138, typeid(TKelVSReportConnectSetting).name()},
        {132, typeid(TKelVReportItem).name()},      {139, typeid(TKelVReportBandList).name()},
        {137, typeid(TKelVReportFieldItem).name()}, {132, typeid(TKelVReportTempItem).name()},
        {141, typeid(TKelVPrintDlg).name()},        {132, typeid(TKelVReportWizItem).name()},
        {138, typeid(TKelVSMemoSetting).name()}};
    EXPECT_EQ(seen, expected);
}

TEST_F(ReportViewersTest, ButtonsFollowTheBandsAndTheActiveBand)
{
    startProf();
    TKelItemObject *empty = addReport(QStringLiteral("Empty"), {});
    TFrmReportItem *p = reportPage(empty);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->eType->text(), QStringLiteral("0 - "));
    // Each of these needs a band to work on; with none, New alone stays on.
    for (QAction *a : {p->actDelete, p->actEdit, p->actUp, p->actDown, p->actCreateHead})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(p->actNew->isEnabled());

    TKelItemObject *three = addReport(QStringLiteral("Three"), {{"A", {"a"}}, {"B", {"b"}}, {"C", {"c"}}});
    // The page of the empty report is destroyed by this call, so p must be taken anew.
    p = reportPage(three);
    ASSERT_NE(p, nullptr);
    TKelListObject *bands = three->GetChild();
    struct Case {
        int active;
        bool up, down;
    };
    // The first band can only go down, the last only up, and the middle one both ways. Delete,
    // Edit and Create Head need just an active band and stay on in all three cases.
    for (const Case c : {Case{0, false, true}, Case{1, true, true}, Case{2, true, false}}) {
        bands->SetActiveNum(c.active);
        // Changing the active number in the list does not go through the grid, so the buttons are
        // brought up to date by hand.
        p->RefreshBtn();
        EXPECT_EQ(p->actUp->isEnabled(), c.up) << c.active;
        EXPECT_EQ(p->actDown->isEnabled(), c.down) << c.active;
        EXPECT_TRUE(p->actDelete->isEnabled() && p->actEdit->isEnabled() && p->actCreateHead->isEnabled());
    }
}

// The band grid's "Type Object" is the band's type number for every band: a band that never had
// a type chosen (a new one) shows 0, as its template line and its dialog say, not an empty cell.
TEST_F(ReportViewersTest, BandGridShowsEachBandsTypeNumber_noneChosenIsZero)
{
    startProf();
    // Three origins of the number are compared: 107 given when the report is made, a "0" written
    // explicitly into the second band, and a third band added below whose field is never set. The
    // grid must show 107, 0 and 0.
    TKelItemObject *report = addReport(QStringLiteral("R"), {{"Rows", {"a"}}, {"Zero", {"b"}}}, 107);
    TKelListObject *bands = report->GetChild();
    bands->GetItem(1)->GetFBN(QStringLiteral("type"))->SetString(QStringLiteral("0"));
    TFrmReportItem *p = reportPage(report);
    ASSERT_NE(p, nullptr);
    forms.push_back([](QWidget *aForm) { clickOk(aForm); });
    p->actNew->trigger();
    ASSERT_EQ(bands->Count(), 3);
    // OK in the dialog has left the field null, so the 0 expected in the third row has to come
    // from the grid's own handling of null.
    ASSERT_TRUE(bands->GetItem(2)->GetFBN(QStringLiteral("type"))->GetIsNull());
    TTbGrdHdr *header = p->HdrTblFields->GetHeaderByName(QStringLiteral("type"));
    auto *text = dynamic_cast<TTbGrdStrHdr *>(header);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(header->Caption(), QStringLiteral("Type Object"));
    QStringList shown;
    // Row 0 is not a band; the data rows run from 1 up to and including RowLimit.
    for (int row = 1; row <= p->Grd->RowLimit(); ++row) {
        // The header is shared by all rows and would keep the last answer. Presetting it to a null
        // "?" means a row for which nothing is delivered shows up as "(null)" instead of repeating
        // the row before.
        text->Value = QStringLiteral("?");
        text->IsNull = true;
        p->Grd->GetCellData(p->HdrTblFields->IndexOf(header), row, header);
        shown << (text->IsNull ? QStringLiteral("(null)") : text->Value);
    }
    EXPECT_EQ(shown, (QStringList{"107", "0", "0"}));
}

TEST_F(ReportViewersTest, NewEditDeleteUpDownAndCreateHeadRegenerateTheTemplate)
{
    startProf();
    TKelItemObject *report = addReport(QStringLiteral("R"), {{"Row", {"[name]"}}});
    TFrmReportItem *p = reportPage(report);
    ASSERT_NE(p, nullptr);

    // New: the band dialog opens for a new band; OK keeps it and the template names it.
    forms.push_back([](QWidget *aForm) {
        ASSERT_EQ(aForm->objectName(), QStringLiteral("FrmReportBandList"));
        auto *dlg = static_cast<TFrmReportBandList *>(aForm);
        EXPECT_EQ(dlg->eType->text(), QStringLiteral("0 - "));
        dlg->eName->setText(QStringLiteral("Summary"));
        // setText is no user input and moves no focus, so leaving the editor is played by hand;
        // the new name is expected in the band and in the template afterwards.
        dlg->eName->ExitEdit(dlg->eName);
        clickOk(aForm);
    });
    p->actNew->trigger();
    EXPECT_EQ(bandNames(report), (QStringList{"Row", "Summary"}));
    EXPECT_TRUE(field(report, "template").contains(QStringLiteral("NAME=Summary")));

    // Cancel in the dialog of a new band: nothing added.
    forms.push_back([](QWidget *aForm) { static_cast<TKelFItemViewer *>(aForm)->ActCancel->trigger(); });
    p->actNew->trigger();
    EXPECT_EQ(bandNames(report), (QStringList{"Row", "Summary"}));

    // Up on the second band: it moves first, the active row with it; Up is then off.
    report->GetChild()->SetActiveNum(1);
    p->RefreshBtn(); // as a click on the row does
    p->actUp->trigger();
    EXPECT_EQ(bandNames(report), (QStringList{"Summary", "Row"}));
    EXPECT_EQ(report->GetChild()->ActiveNum, 0);
    EXPECT_FALSE(p->actUp->isEnabled());
    // The template lists the bands in order, so the positions of the two names show that it was
    // made again after the move and not only that the list changed.
    EXPECT_LT(field(report, "template").indexOf(QStringLiteral("NAME=Summary")),
              field(report, "template").indexOf(QStringLiteral("NAME=Row")));
    p->actDown->trigger();
    EXPECT_EQ(bandNames(report), (QStringList{"Row", "Summary"}));

    // Create Head on "Row": a copy whose cell shows the name without brackets.
    report->GetChild()->SetActiveNum(0);
    p->RefreshBtn();
    // The copy goes to the end of the list, not next to its source, and is named "H-" plus the
    // band's name. Its cell turns from "[name]" into "name", so it prints a caption instead of a
    // value.
    p->actCreateHead->trigger();
    EXPECT_EQ(bandNames(report), (QStringList{"Row", "Summary", "H-Row"}));
    EXPECT_EQ(field(report->GetChild()->GetItem(2)->GetChild()->GetItem(0), "repval"),
              QStringLiteral("name"));
    EXPECT_TRUE(field(report, "template").contains(QStringLiteral("NAME=H-Row")));

    // Delete asks nothing and regenerates at once.
    report->GetChild()->SetActiveNum(1);
    // After Create Head the order is Row, Summary, H-Row, so active row 1 is Summary and its
    // neighbours must stay.
    p->RefreshBtn();
    p->actDelete->trigger();
    EXPECT_EQ(bandNames(report), (QStringList{"Row", "H-Row"}));
    EXPECT_FALSE(field(report, "template").contains(QStringLiteral("NAME=Summary")));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(ReportViewersTest, BandDialogEditsCellsAndAddsAllFieldsOfItsType)
{
    startProf();
    TKelItemObject *report = addReport(QStringLiteral("R"), {{"Row", {"[a]", "[b]"}}});
    TKelItemObject *band = report->GetChild()->GetItem(0);
    band->BeginEdit();
    // The band's type decides which object's fields Add All Fields offers; here it is the list of
    // reports, shown as 131.
    band->GetFBN(QStringLiteral("type"))->SetString(QString::number(kelReportListType));
    auto *dlg = dynamic_cast<TFrmReportBandList *>(view(kelReportBandListType, band));
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->eType->text(), QStringLiteral("131 - "));
    EXPECT_GE(dlg->minimumWidth(), 500);

    // Add All Fields: one cell per field of a report row, "[name]" as the caption.
    dlg->actAddAll->trigger();
    TKelListObject *cells = band->GetChild();
    QStringList values;
    for (int i = 0; i < cells->Count(); ++i)
        values << field(cells->GetItem(i), "repval");
    EXPECT_EQ(values.mid(0, 2), (QStringList{"[a]", "[b]"}));
    EXPECT_TRUE(values.contains(QStringLiteral("[name]")) && values.contains(QStringLiteral("[repscr]")))
        << values.join(u',').toStdString();

    // The fields of a connection: the throw-away row's refusal (no dialect) is not shown.
    QStringList errors;
    // The handler refers to a local list and must be taken off again before the test ends. It is
    // set only around the one click, so nothing else can add to the list.
    kelError->OnError = [&errors](const QString &aText, TSetKelRaiseType) { errors << aText; };
    band->GetFBN(QStringLiteral("type"))->SetString(QStringLiteral("101"));
    // As new cells are appended, the old count is also the index of the first new one. With n
    // cells before, cell n must hold its own field name in brackets.
    const int before = cells->Count();
    dlg->actAddAll->trigger();
    kelError->OnError = nullptr;
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    EXPECT_GT(cells->Count(), before + 3);
    EXPECT_EQ(field(cells->GetItem(before), "repval"),
              QStringLiteral("[") + field(cells->GetItem(before), "name") + u']');

    // Edit a cell through the cell dialog; Down moves it with its position.
    cells->SetActiveNum(0);
    // The active cell was set in the list, so the dialog's buttons are refreshed before Edit is
    // used.
    dlg->RefreshBtn();
    forms.push_back([](QWidget *aForm) {
        ASSERT_EQ(aForm->objectName(), QStringLiteral("FrmReportFieldItem"));
        auto *cell = static_cast<TFrmReportFieldItem *>(aForm);
        cell->eCaption->setText(QStringLiteral("[A]"));
        cell->eCaption->ExitEdit(cell->eCaption);
        clickOk(aForm);
    });
    dlg->actEdit->trigger();
    EXPECT_EQ(field(cells->GetItem(0), "repval"), QStringLiteral("[A]"));
    // The edited cell goes from index 0 to index 1, and its stored position becomes 2, because
    // "posfld" counts from one. The active row moves with it.
    dlg->actDown->trigger();
    EXPECT_EQ(field(cells->GetItem(1), "repval"), QStringLiteral("[A]"));
    EXPECT_EQ(field(cells->GetItem(1), "posfld"), QStringLiteral("2"));
    EXPECT_EQ(cells->ActiveNum, 1);

    // Height takes whole numbers only.
    dlg->eHeight->setText(QString());
    // Key by key, the editor can refuse the "x" and still take the digits around it, so "2x5" ends
    // as 25. The field is emptied first, as typing would otherwise add to the height already
    // there.
    QTest::keyClicks(dlg->eHeight, QStringLiteral("2x5"));
    EXPECT_EQ(dlg->eHeight->text(), QStringLiteral("25"));
}

TEST_F(ReportViewersTest, PickerSelectTakesTheNodesListTypeRootZeroCancelKeeps)
{
    startProf();
    TKelItemObject *report = addReport(QStringLiteral("R"), {{"Row", {"x"}}});
    TFrmReportItem *p = reportPage(report);
    ASSERT_NE(p, nullptr);
    // A start value that none of the choices below gives, so a kept type can be told from a chosen
    // one.
    report->GetFBN(QStringLiteral("type"))->SetString(QStringLiteral("77"));
    // Builds an answer for the dialog queue. The node is passed as a function because the tree
    // exists only once the dialog is open. Both arguments are captured by value, since the answer
    // runs after pick has returned.
    const auto pick = [](std::function<QTreeWidgetItem *(QTreeWidget *)> aNode, bool aSelect) {
        return [aNode, aSelect](QWidget *aForm) {
            auto *form = static_cast<TFrmKelbaseDirectory *>(aForm);
            ASSERT_EQ(form->objectName(), QStringLiteral("FrmKelbaseDirectory"));
            form->eTree->setCurrentItem(aNode(form->eTree));
            (aSelect ? form->bSelect : form->bCancel)->click();
        };
    };
    // Cancel keeps the type.
    forms.push_back(pick([](QTreeWidget *t) { return t->topLevelItem(0); }, false));
    p->actSelDir->trigger();
    EXPECT_EQ(field(report, "type"), QStringLiteral("77"));
    EXPECT_EQ(p->eType->text(), QStringLiteral("77 - "));
    // The root "Kelbase" chooses 0.
    forms.push_back(pick([](QTreeWidget *t) { return t->topLevelItem(0); }, true));
    p->actSelDir->trigger();
    EXPECT_EQ(field(report, "type"), QStringLiteral("0"));
    // The project "Reports" chooses the reports list; a report below it, its band list.
    const auto project = [](QTreeWidget *t) {
        // The project is looked up by its caption, so the test does not depend on how many
        // projects stand before it.
        QTreeWidgetItem *root = t->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == QStringLiteral("Reports"))
                return root->child(i);
        // The cast gives both return statements the same type; a bare nullptr would keep the
        // compiler from deducing the lambda's return type.
        return static_cast<QTreeWidgetItem *>(nullptr);
    };
    forms.push_back(pick(project, true));
    p->actSelDir->trigger();
    EXPECT_EQ(field(report, "type"), QString::number(kelReportListType));
    forms.push_back(pick(
        [project](QTreeWidget *t) {
            QTreeWidgetItem *reports = project(t);
            // The node is opened before its children are counted, as a user would have to do to
            // reach them.
            reports->setExpanded(true);
            return reports->childCount() > 0 ? reports->child(0) : nullptr;
        },
        true));
    p->actSelDir->trigger();
    EXPECT_EQ(field(report, "type"), QString::number(kelReportBandListType));
    EXPECT_EQ(p->eType->text(), QStringLiteral("139 - "));
}

TEST_F(ReportViewersTest, CellDialogListsFontAndColour)
{
    startProf();
    TKelItemObject *report = addReport(QStringLiteral("R"), {{"Row", {"x"}}});
    TKelItemObject *cell = report->GetChild()->GetItem(0)->GetChild()->GetItem(0);
    cell->BeginEdit();
    // Codes differing from the defaults of a list's first entry make it visible that the dialog
    // looks the caption up by code.
    cell->GetFBN(QStringLiteral("halign"))->SetString(QStringLiteral("2"));
    cell->GetFBN(QStringLiteral("valign"))->SetString(QStringLiteral("1"));
    cell->GetFBN(QStringLiteral("wordwrap"))->SetString(QStringLiteral("0"));
    auto *dlg = dynamic_cast<TFrmReportFieldItem *>(view(kelReportFieldType, cell));
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->eHAlign->currentText(), QStringLiteral("Center"));
    EXPECT_EQ(dlg->eVAlign->currentText(), QStringLiteral("Bottom"));
    EXPECT_EQ(dlg->eWordWrap->currentText(), QStringLiteral("False"));
    // The position in the list is not the stored code. Entry 2 is "Right", stored as 1, while code
    // 2 was shown as "Center" above. Saving the index itself would therefore turn Right into
    // Center.
    dlg->eHAlign->setCurrentIndex(2);
    dlg->eHAlign->ChangeItem(2);
    EXPECT_EQ(field(cell, "halign"), QStringLiteral("1")); // "Right"

    // Font: the dialog starts from the cell and its choice is taken whole.
    QString startFamily;
    // Stands in for the font dialog. It gets the cell's present font and colour by reference,
    // changes them in place, and returns true for OK.
    KelReportFontHook = [&](QFont &aFont, qint64 &aColor) {
        startFamily = aFont.family();
        aFont = QFont(QStringLiteral("Liberation Serif"), 14);
        aFont.setBold(true);
        aFont.setItalic(true);
        // Colour numbers keep red in the lowest byte: 255 is pure red, and 0xFF0000 further down
        // is pure blue, the reverse of the usual RRGGBB reading.
        aColor = 255;
        return true;
    };
    dlg->bFont->click();
    // The click has already stored the new font name, so the field is not empty here and the font
    // the dialog started from is compared with Arial.
    EXPECT_EQ(startFamily, field(cell, "fontname").isEmpty() ? startFamily : QStringLiteral("Arial"));
    EXPECT_EQ(field(cell, "fontname"), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(field(cell, "fontsize"), QStringLiteral("14"));
    EXPECT_EQ(field(cell, "fontcolor"), QStringLiteral("255"));
    EXPECT_EQ(field(cell, "bold"), QStringLiteral("1"));
    EXPECT_EQ(field(cell, "italic"), QStringLiteral("1"));
    EXPECT_EQ(field(cell, "underline"), QStringLiteral("0"));
    // The sample shows both choices: the font and its colour in the text, and the cell's own
    // colour, set below, as the background.
    EXPECT_TRUE(dlg->eColor->font().bold());
    EXPECT_EQ(dlg->eColor->palette().color(QPalette::WindowText), QColor(Qt::red));

    // Colour; a cancelled dialog changes nothing.
    KelReportColorHook = [](qint64 &aColor) {
        aColor = 0xFF0000; // blue as a colour number
        return true;
    };
    dlg->bColor->click();
    EXPECT_EQ(field(cell, "color"), QString::number(0xFF0000));
    EXPECT_EQ(dlg->eColor->palette().color(QPalette::Window), QColor(Qt::blue));
    // This hook changes the number and still returns false, so the test shows that the return
    // value decides and the altered number is dropped.
    KelReportColorHook = [](qint64 &aColor) {
        aColor = 0;
        return false;
    };
    dlg->bColor->click();
    EXPECT_EQ(field(cell, "color"), QString::number(0xFF0000));

    // Width and size refuse what is no number.
    for (TTbEdit *e : {dlg->eWidth, dlg->eFontsize, dlg->eTextAngle}) {
        // Cleared first so that only the typed characters count; of "a1b2" the two digits must
        // remain.
        e->clear();
        QTest::keyClicks(e, QStringLiteral("a1b2"));
        EXPECT_EQ(e->text(), QStringLiteral("12")) << e->objectName().toStdString();
    }
}

TEST_F(ReportViewersTest, TemplatePageGeneratesAndKeepsHandEdits)
{
    startProf();
    TKelItemObject *report = addReport(QStringLiteral("R"), {{"Row", {"[x]"}}});
    report->BeginEdit();
    // Emptied so that the text found after Generate can only come from the button.
    report->GetFBN(QStringLiteral("template"))->SetString(QString());
    auto *p = dynamic_cast<TFrmReportItemTemp *>(view(kelReportType, report));
    ASSERT_EQ(p, nullptr); // the first page of type 132 is the report page
    // The template page: the second factory of type 132.
    TKelLibrary *lib = LibraryList->GetLibByName(KelFrmProfName());
    TKelView *temp = nullptr;
    for (int i = 0; i < lib->ViewCount(); ++i)
        if (dynamic_cast<TKelVReportTempItem *>(lib->GetView(i)))
            temp = lib->GetView(i);
    ASSERT_NE(temp, nullptr);
    // Asking by type number would give the report page again, so the viewer is made by its own
    // factory.
    page.reset(temp->CreateView(nullptr, report));
    p = dynamic_cast<TFrmReportItemTemp *>(page.get());
    ASSERT_NE(p, nullptr);
    p->bGenerate->click();
    EXPECT_TRUE(p->eTemplate->text().contains(QStringLiteral("NAME=Row")));
    // A hand edit with an unknown line is kept as typed when the editor is left.
    const QString typed = field(report, "template") + QStringLiteral("\r\nSOMETHING ODD");
    p->eTemplate->setText(typed);
    p->eTemplate->ExitEdit(p->eTemplate);
    EXPECT_TRUE(field(report, "template").endsWith(QStringLiteral("SOMETHING ODD")));
    // Applying must store the text as it is; generating it anew from the bands would drop the odd
    // line.
    report->ApplyEdit();
    EXPECT_TRUE(field(report, "template").endsWith(QStringLiteral("SOMETHING ODD")));
}

TEST_F(ReportViewersTest, DesignerEditsBecomeTheTemplateAndSurviveApplyingAndPrint)
{
    startProf();
    TKelItemObject *report = addReport(QStringLiteral("R"), {{"Row", {"[x]", "[y]"}}});
    report->BeginEdit();
    KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
    TKelLibrary *lib = LibraryList->GetLibByName(KelFrmProfName());
    TKelView *wiz = nullptr;
    // The test on lib ends the loop at once when the library is not found, and the check on wiz
    // below then reports it.
    for (int i = 0; lib && i < lib->ViewCount(); ++i)
        if (dynamic_cast<TKelVReportWizItem *>(lib->GetView(i)))
            wiz = lib->GetView(i);
    ASSERT_NE(wiz, nullptr);
    page.reset(wiz->CreateView(nullptr, report));
    auto *p = dynamic_cast<TFrmReportItemWiz *>(page.get());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->eRepEdit->Report().Bands.size(), 1u);
    // The cell starts at 150, so the 200 after the drag cannot be its initial width.
    EXPECT_EQ(p->eRepEdit->Report().Bands[0].Cells[0].Width, 150);

    // Leaving the editor untouched writes nothing.
    const QString generated = field(report, "template");
    // Without a change in the editor the template must stay the same to the letter, not merely in
    // meaning.
    p->ToTemplate();
    EXPECT_EQ(field(report, "template"), generated);

    // The first cell's right edge dragged to 200, then the editor is left.
    const QRect cell = p->eRepEdit->CellRect(0, 0);
    const int y = cell.center().y();
    // QRect's right() is the last pixel inside the cell, so the border is at right() + 1.
    // Releasing at left() + 200 makes the cell 200 wide wherever it starts.
    QTest::mousePress(p->eRepEdit, Qt::LeftButton, {}, QPoint(cell.right() + 1, y));
    QTest::mouseRelease(p->eRepEdit, Qt::LeftButton, {}, QPoint(cell.left() + 200, y));
    EXPECT_EQ(p->eRepEdit->Report().Bands[0].Cells[0].Width, 200);
    p->ToTemplate();
    EXPECT_TRUE(field(report, "template").contains(QStringLiteral("WIDTH=200")));
    // The edited text must replace the old one; if it were appended, the band would be counted
    // twice.
    EXPECT_EQ(field(report, "template").count(QStringLiteral("BAND\r\n")), 1); // one copy

    // Applying the report keeps it; a page made again shows it; the engine prints it.
    ASSERT_TRUE(report->ApplyEdit());
    EXPECT_TRUE(field(report, "template").contains(QStringLiteral("WIDTH=200")));
    // The second page starts from the stored text alone, so a width of 200 here proves that the
    // drag reached the template and not just the first editor. From here on the earlier p is gone.
    page.reset(wiz->CreateView(nullptr, report));
    p = dynamic_cast<TFrmReportItemWiz *>(page.get());
    EXPECT_EQ(p->eRepEdit->Report().Bands[0].Cells[0].Width, 200);
    TBqUserRep rep;
    rep.LoadFromText(field(report, "template"));
    EXPECT_EQ(rep.Bands[0].Cells[0].Width, 200);
}

TEST_F(ReportViewersTest, DesignerShowsTheTemplateOfTheMomentAndNeverWritesAnOlderOne)
{
    startProf();
    TKelItemObject *report = addReport(QStringLiteral("R"), {{"Row", {"[x]"}}});
    report->BeginEdit();
    KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
    TKelLibrary *lib = LibraryList->GetLibByName(KelFrmProfName());
    TKelView *wiz = nullptr;
    for (int i = 0; lib && i < lib->ViewCount(); ++i)
        if (dynamic_cast<TKelVReportWizItem *>(lib->GetView(i)))
            wiz = lib->GetView(i);
    ASSERT_NE(wiz, nullptr);
    page.reset(wiz->CreateView(nullptr, report));
    auto *p = dynamic_cast<TFrmReportItemWiz *>(page.get());
    ASSERT_NE(p, nullptr);
    // Showing matters in this test: the designer reads the template when it is shown, and the hide
    // and show pairs below play the user changing pages.
    p->show();
    ASSERT_EQ(p->eRepEdit->Report().Bands.size(), 1u);
    // Changes the report without the designer's knowledge: the band goes into the list and the
    // template is generated from the bands, replacing its text.
    auto addBand = [&](const char *aName) {
        TKelListObject *bands = report->GetChild();
        add(bands, kelReportBandType, {{"name", QLatin1String(aName)}});
        behaviour(report)->Generate(); // as the report page does
    };

    // A band added while another page is shown: shown again, the designer has it.
    p->hide();
    addBand("Second");
    p->show();
    ASSERT_EQ(p->eRepEdit->Report().Bands.size(), 2u);
    EXPECT_EQ(p->eRepEdit->Report().Bands[1].Name, QStringLiteral("Second"));

    // A drag, then the template changes elsewhere before the editor is left: the editor's older
    // picture is not written over it.
    const QRect cell = p->eRepEdit->CellRect(0, 0);
    QTest::mousePress(p->eRepEdit, Qt::LeftButton, {}, QPoint(cell.right() + 1, cell.center().y()));
    QTest::mouseRelease(p->eRepEdit, Qt::LeftButton, {}, QPoint(cell.left() + 200, cell.center().y()));
    // Without a pending change ToTemplate would have nothing to write, and the check below would
    // hold for the wrong reason.
    ASSERT_TRUE(p->eRepEdit->Modified);
    // The page stays visible this time, so it does not reload: its picture still has two bands
    // while the template has three.
    addBand("Third");
    const QString current = field(report, "template");
    // Writing now would lose the band "Third". The template has changed since the designer read
    // it, so the drag is given up and the text stays.
    p->ToTemplate();
    EXPECT_EQ(field(report, "template"), current);

    // A template the engine refuses: the designer is empty, says why and never writes.
    p->hide();
    // Written into the field while the page is hidden, so the designer meets it on the next show.
    // The message has to begin with the report's name and give the line.
    report->GetFBN(QStringLiteral("template"))->SetString(QStringLiteral("LEFTMARGIN=2147483647"));
    ErrTry();
    p->show();
    EXPECT_TRUE(p->eRepEdit->Report().Bands.empty());
    EXPECT_TRUE(kelError->Message.contains(QStringLiteral("Line 1"))) << qPrintable(kelError->Message);
    EXPECT_TRUE(kelError->Message.startsWith(QStringLiteral("R: "))) << qPrintable(kelError->Message);
    // Set by hand so that closing would write if the flag alone decided. The empty designer must
    // not replace a text it could not read.
    p->eRepEdit->Modified = true;
    p->MyCloseForm();
    EXPECT_EQ(field(report, "template"), QStringLiteral("LEFTMARGIN=2147483647"));
}

TEST_F(ReportViewersTest, SettingPagesEditTheDefaultsAndTheMemo)
{
    startProf();
    KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
    TKelLibrary *prof = LibraryList->GetLibByName(QStringLiteral("kelProf.so"));
    ASSERT_NE(prof, nullptr);
    ASSERT_GE(prof->SettingCount(), 1);
    // The setting belongs to kelProf.so while its pages come from the other package, so two
    // libraries are looked up in this test.
    TKelLibSettingItem *setting = prof->GetSetting(0);
    auto *p = dynamic_cast<TFrmReportConnectSetting *>(view(kelReportSettingType, setting));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->eFontName->text(), QStringLiteral("Arial"));
    EXPECT_EQ(p->eBandHeight->text(), QStringLiteral("19"));
    EXPECT_EQ(p->eReportWidth->text(), QStringLiteral("900"));
    p->eCellWidth->clear();
    // The letter is refused and the digits stay, so "9o0" becomes 90; the value reaches the
    // setting when the editor is left.
    QTest::keyClicks(p->eCellWidth, QStringLiteral("9o0"));
    p->eCellWidth->ExitEdit(p->eCellWidth);
    EXPECT_EQ(setting->GetFBN(QStringLiteral("cellwidth"))->GetString(), QStringLiteral("90"));
    TKelLibrary *lib = LibraryList->GetLibByName(KelFrmProfName());
    // Two pages share the type of this setting and asking by type gives the defaults page, so the
    // memo page is found by its class. Making it destroys the page p points to.
    for (int i = 0; i < lib->ViewCount(); ++i)
        if (dynamic_cast<TKelVSMemoSetting *>(lib->GetView(i)))
            page.reset(lib->GetView(i)->CreateView(nullptr, setting));
    auto *memo = dynamic_cast<TFrmMemoSetting *>(page.get());
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->eMemo->toPlainText(), QStringLiteral("My notebook..."));
}

TEST_F(ReportViewersTest, APickerNodeThatCannotOpenShowsTheErrorAndThePickerStaysUsable)
{
    startProf();
    // A connection to a database in a directory that does not exist.
    TKelListObject *connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
    ASSERT_NE(connections, nullptr);
    TKelItemObject *connection = connections->GetChild();
    connection->TypeObject = KelLiteType::Connect;
    connection->Inserted = true;
    connection->BeginEdit();
    connection->New();
    connection->GetFBN(QStringLiteral("coname"))->SetString(QStringLiteral("gone"));
    connection->GetFBN(QStringLiteral("model"))->SetString(QStringLiteral("NATIVE-SQLITE"));
    // SQLite creates a missing file but not a missing directory, so only a path like this one is
    // sure to fail on opening. Storing the connection must succeed all the same.
    connection->GetFBN(QStringLiteral("alias"))->SetString(QStringLiteral("/nonexistent/dir/gone.sqlite"));
    connection->GetFBN(QStringLiteral("dialect"))->SetString(QStringLiteral("SQLite"));
    ASSERT_TRUE(connection->ApplyEdit());
    // A start value different from the expected 103, so the test sees that the choice was written
    // back.
    quint16 type = 5;
    bool chosen = false;
    QStringList errors;
    // Errors are gathered in a local list, so the handler is taken off at the end of the test.
    kelError->OnError = [&errors](const QString &aText, TSetKelRaiseType) { errors << aText; };
    forms.push_back([&](QWidget *aForm) {
        auto *form = static_cast<TFrmKelbaseDirectory *>(aForm);
        QTreeWidgetItem *root = form->eTree->topLevelItem(0);
        QTreeWidgetItem *project = nullptr;
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->text(0) == QStringLiteral("connections"))
                project = root->child(i);
        ASSERT_NE(project, nullptr);
        project->setExpanded(true);
        ASSERT_GE(project->childCount(), 1);
        QTreeWidgetItem *gone = project->child(0);
        // Each level is opened in turn; only opening the folders needs the database, and the
        // errors raised there must not end the dialog.
        gone->setExpanded(true); // the folders
        for (int i = 0; i < gone->childCount(); ++i)
            gone->child(i)->setExpanded(true); // the tables cannot be listed
        // Still usable: the connection's folder list is chosen.
        form->eTree->setCurrentItem(gone);
        form->bSelect->click();
    });
    // Opens the picker itself, without a report page around it. The queued answer runs inside this
    // call; true means Select was used, and the chosen number is returned through type.
    chosen = GetKelbTypeObject(type);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(type, 103);
    EXPECT_FALSE(errors.isEmpty()); // the tables of the folder could not be listed
    kelError->OnError = nullptr;
}

} // namespace
