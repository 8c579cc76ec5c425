// The table's SQL page and the master-table pages on a real SQLite connection: the pages a table
// shows and their order, the moment column, Up and Down by the active row, Execute All running
// every kind in list order, a new statement's defaults, and the master list's buttons.
#include <QAction>
#include <QComboBox>

#include "kelcreatefrmlite.h"
#include "kelcreatefrmprof.h"
#include "keldsql.h"
#include "keldtblsql.h"
#include "kelfview.h"
#include "kelfwitblsql.h"
#include "kelfwlmastertables.h"
#include "kelfwltblsql.h"
#include "kellitetypes.h"
#include "kelproftypes.h"
#include "kelsqlite.h"
#include "proftest.h"
#include "tablefixture.h"
#include "tbedit.h"

namespace
{

// Each test gets a SQLite file of its own with a log table, a connection to it, a table item "t"
// with one column, and the page bound to that item by SetData. Statements that insert into log
// leave a trace in the database, so the order in which the page ran them can be read back through
// log().
class TableSQLPage : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        ensureApplication();
        startProf();
        // The lite package is registered before this one; the page order test walks LibraryList by
        // index and expects a lite page first and the two pages of this package last.
        KelRegisterPackage(QStringLiteral("kelFrmLite.so"), RegisterKelFrmLite);
        KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
        connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        db = app + "shop.sqlite";
        // SQLite numbers an INTEGER PRIMARY KEY itself when an insert names only "what", so
        // sorting by n gives the order of execution.
        sqliteExec(db, {"CREATE TABLE log (n INTEGER PRIMARY KEY, what TEXT)"});
        connection = addTestConnection(connections, "NATIVE-SQLITE", db, "SQLite");
        table = addTestTable(connection, "t", {{"id", "integer", 0, 2}});
        // A fatal failure in SetUp keeps the test body from running, so no test meets a page
        // without a table. TearDown still runs, and resetting the empty page there does no harm.
        ASSERT_NE(table, nullptr);
        page = std::make_unique<TFrmTblSqlExecList>();
        page->SetData(table);
    }
    void TearDown() override
    {
        // The page was given the table, so it is destroyed before the base class tears down.
        page.reset();
        ProfTest::TearDown();
    }
    // Stores a statement as an applied edit, without the dialog. aAction is the "tblact" code,
    // which the grid shows as a moment: 1 is "On Create Table", 2 is "On Drop Table" and 3 is
    // "Nothing".
    TKelItemObject *addStatement(const QString &aName, int aAction, const QString &aText)
    {
        TKelListObject *list = page->GetSQL();
        // The list takes ownership; the pointer kept and returned here is only borrowed.
        TKelItemObject *item = list->AdoptItem(std::make_unique<TKelItemObject>(list));
        item->TypeObject = KelLiteType::SQL;
        item->New();
        item->Inserted = true;
        item->BeginEdit();
        item->GetFBN("name")->SetString(aName);
        item->GetFBN("tblact")->SetString(QString::number(aAction));
        item->GetFBN("sqlval")->SetString(aText);
        // ASSERT_TRUE cannot be used here, as it returns without a value and this method returns
        // the item.
        EXPECT_TRUE(item->ApplyEdit());
        return item;
    }
    // Asks the page for one cell as the grid would. The handler leaves its text in the header
    // object, which is read afterwards. aRow counts from zero while the grid's data rows start at
    // 1, so row 0 is asked for as 1. An unknown column gives a text that fails the comparison
    // instead of a null pointer.
    QString cell(const QString &aField, int aRow)
    {
        auto *header = dynamic_cast<TTbGrdStrHdr *>(page->HdrTblFields->GetHeaderByName(aField));
        if (!header)
            return QStringLiteral("<no column>");
        page->GrdTblFieldsGetCellData(page->HdrTblFields->IndexOf(header), aRow + 1, header);
        return header->Value;
    }
    QStringList log() const { return sqliteRows(db, "SELECT what FROM log ORDER BY n"); }

    TKelListObject *connections = nullptr;
    TKelItemObject *connection = nullptr;
    TKelItemObject *table = nullptr;
    QString db;
    std::unique_ptr<TFrmTblSqlExecList> page;
};

TEST_F(TableSQLPage, aTable_showsTheMasterPageThenTheSQLPage_afterTheLitePages)
{
    QStringList pages;
    for (int l = 0; l < LibraryList->Count(); ++l) {
        TKelLibrary *library = LibraryList->GetLibrary(l);
        for (int v = 0; v < library->ViewCount(); ++v)
            if (library->GetView(v)->TypeObject == KelLiteType::Table) {
                // Created without a parent, so the unique_ptr is the viewer's only owner.
                std::unique_ptr<TKelFViewer> viewer(library->GetView(v)->CreateView(nullptr, table));
                pages << library->Name + u':' + viewer->objectName();
            }
    }
    // Two pages belong to this package, so three is the least that leaves a lite page for first()
    // to find.
    ASSERT_GE(pages.size(), 3);
    EXPECT_EQ(pages.mid(pages.size() - 2),
              (QStringList{"kelFrmProf.so:FrmMasterTableList", "kelFrmProf.so:FrmTblSqlExecList"}));
    EXPECT_TRUE(pages.first().startsWith("kelFrmLite.so:")) << pages.join(u' ').toStdString();
}

TEST_F(TableSQLPage, theMomentColumn_andUpDown_followTheActiveRow)
{
    EXPECT_FALSE(page->actEdit->isEnabled());
    EXPECT_FALSE(page->actUp->isEnabled());
    EXPECT_FALSE(page->actDown->isEnabled());
    addStatement("one", 1, "select 1");
    // addStatement goes straight to the list, so the page has to be refreshed before its actions
    // are read.
    page->Refresh(nullptr);
    EXPECT_TRUE(page->actEdit->isEnabled());
    EXPECT_FALSE(page->actUp->isEnabled());
    EXPECT_FALSE(page->actDown->isEnabled());
    addStatement("two", 2, "select 2");
    addStatement("three", 3, "select 3");
    // Row 1 of three is the one row with a neighbour on both sides, so both moves must be on.
    page->GetSQL()->SetActiveNum(1);
    page->Refresh(nullptr);
    EXPECT_TRUE(page->actUp->isEnabled());
    EXPECT_TRUE(page->actDown->isEnabled());
    EXPECT_EQ((QStringList{cell("when", 0), cell("when", 1), cell("when", 2)}),
              (QStringList{"On Create Table", "On Drop Table", "Nothing"}));
    EXPECT_EQ(cell("name", 1), "two");

    page->actUp->trigger(); // two, one, three; "two" stays active
    EXPECT_EQ(names(page->GetSQL()), (QStringList{"two", "one", "three"}));
    EXPECT_EQ(page->GetSQL()->ActiveNum, 0);
    EXPECT_FALSE(page->actUp->isEnabled());
    // From two, one, three the first Down gives one, two, three and the second one, three, two.
    // The active row travels along; otherwise the second Down would move another statement.
    page->actDown->trigger();
    page->actDown->trigger();
    EXPECT_EQ(names(page->GetSQL()), (QStringList{"one", "three", "two"}));
    EXPECT_FALSE(page->actDown->isEnabled());
    EXPECT_TRUE(page->actUp->isEnabled());
}

TEST_F(TableSQLPage, executeAll_runsEveryKindInListOrder_andExecuteTheActiveOne)
{
    sqliteExec(db, {"CREATE TABLE t (id INTEGER)"});
    // The codes run 3, 2, 1, so sorting by kind would give create, drop, never, and skipping
    // "Nothing" would lose the first row.
    addStatement("a", 3, "INSERT INTO log (what) VALUES ('never')");
    addStatement("b", 2, "INSERT INTO log (what) VALUES ('drop')");
    addStatement("c", 1, "INSERT INTO log (what) VALUES ('create')");
    page->Refresh(nullptr);
    page->actExecAll->trigger();
    EXPECT_EQ(log(), (QStringList{"never", "drop", "create"}));
    // Row 1 is the drop statement; one more "drop" at the end of the log shows that Execute ran it
    // alone.
    page->GetSQL()->SetActiveNum(1);
    page->actExec->trigger();
    EXPECT_EQ(log(), (QStringList{"never", "drop", "create", "drop"}));
}

TEST_F(TableSQLPage, aNewStatement_opensOnCreateTable_withTheNextFreeName)
{
    addStatement("SQL-1", 3, "select 1");
    QString shownName, shownWhen;
    int captions = 0;
    // Called in place of the modal dialog, so it must be set before the action is triggered. It
    // captures locals by reference and is therefore cleared before they go out of scope.
    KelShowModalHook = [&](QWidget *aForm) {
        auto *editor = qobject_cast<TFrmTblSqlItem *>(aForm);
        // The form handed over may be the editor itself or a window that contains it.
        if (!editor)
            editor = aForm->findChild<TFrmTblSqlItem *>();
        // A failure here leaves only the lambda; the test goes on, and the empty shownWhen then
        // fails its own check.
        ASSERT_NE(editor, nullptr);
        shownWhen = editor->etblact->currentText();
        captions = editor->etblact->count();
        shownName = editor->ItemData()->GetFBN("name")->GetValue();
        editor->ActCancel->trigger();
    };
    page->actNew->trigger();
    KelShowModalHook = nullptr;
    EXPECT_EQ(shownWhen, "On Create Table");
    EXPECT_EQ(captions, 3);
    EXPECT_TRUE(shownName.startsWith("SQL-") && shownName != "SQL-1") << shownName.toStdString();
    // Cancelled: nothing added.
    EXPECT_EQ(page->GetSQL()->Count(), 1);
}

TEST_F(TableSQLPage, theMasterList_enablesEditAndDelete_onlyWithADefinition)
{
    TFrmMasterTableList masters;
    masters.SetData(table);
    ASSERT_NE(masters.GetChild(), nullptr);
    EXPECT_EQ(masters.GetChild()->TypeObject, KelProfType::MasterList);
    EXPECT_TRUE(masters.actNew->isEnabled());
    EXPECT_FALSE(masters.actEdit->isEnabled());
    EXPECT_FALSE(masters.actDelete->isEnabled());
    // New, cancelled in its dialog: no definition is added.
    QString dialog;
    KelShowModalHook = [&](QWidget *aForm) {
        auto *viewer = dynamic_cast<TKelFItemViewer *>(aForm);
        if (!viewer)
            viewer = aForm->findChild<TKelFItemViewer *>();
        ASSERT_NE(viewer, nullptr);
        dialog = viewer->objectName();
        viewer->ActCancel->trigger();
    };
    masters.actNew->trigger();
    KelShowModalHook = nullptr;
    EXPECT_EQ(dialog, "FrmMasterFieldItem");
    EXPECT_EQ(masters.GetChild()->Count(), 0);
    EXPECT_FALSE(masters.actEdit->isEnabled());

    // The definition is added directly to the list without the dialog, so the buttons follow only
    // after Refresh.
    add(masters.GetChild(), 147, {{"msttbl", "t"}});
    masters.Refresh(nullptr);
    EXPECT_TRUE(masters.actEdit->isEnabled());
    masters.actDelete->trigger();
    EXPECT_EQ(masters.GetChild()->Count(), 0);
    EXPECT_FALSE(masters.actEdit->isEnabled());
}

} // namespace
