// The data viewer: rows shown as they arrive and the fetch followed to the selector's last row,
// cell edits, added and deleted rows applied by the primary key or reverted, refused cell texts,
// a table dropped behind the tool's back, the close question and the primary-key choice.
#include "dataviewtest.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "KelNavigButton.h"

namespace
{

QStringList numbered(int aCount)
{
    return {QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"),
            QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                           "INSERT INTO t SELECT x, 'n' || x FROM c")
                .arg(aCount)};
}

const QStringList goods{
    "CREATE TABLE g (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, qty INTEGER, price REAL, born DATE)",
    "INSERT INTO g VALUES (1, 'a', 1, 1.23456, '2020-01-01')",
    "INSERT INTO g VALUES (2, 'b', NULL, 2.5, '2020-01-02')",
    "INSERT INTO g VALUES (3, 'c', 3, 3.75, '2020-01-03')"};

} // namespace

TEST_F(DataViewTest, PacedFetch_showsTheFirstRowsAtOnce_andEndsOnlyAtTheLastRowWithTheTrueCount)
{
    connect(numbered(20000));
    TFrmDataList *page = view("t");
    ASSERT_NE(page, nullptr);
    // The fetch runs over the event loop, which has not turned yet.
    EXPECT_TRUE(page->Loading());
    EXPECT_TRUE(page->bStop->isEnabled());
    EXPECT_EQ(page->TbHeader->Count(), 3); // the row marks, id, name
    EXPECT_EQ(page->TbHeader->GetHeader(1)->Caption(), "id");

    // What the page does while records arrive is looked at from inside the fetch, at records
    // chosen by number: the order of events, not the speed of the machine, decides.
    bool firstTickArmed = false;
    int shownAtTick = -1;
    bool loadingAfterPausedTicks = false;
    bool loadingAtTheLastRecord = false;
    TKelDDataList *data = page->DataList();
    data->OnSelectRow = [&](TMavFields *, bool &) {
        const int arrived = rows()->Count(); // rows made before this record
        // The first row is in: the next tick comes soon, not a full interval later (or has come).
        if (arrived == 1)
            firstTickArmed = (page->RefreshTimer->isActive() && page->RefreshTimer->interval() <= 20) ||
                             page->LastCount >= 1;
        if (arrived == 100) {
            page->RefreshTimerTimer(); // a tick shows the rows that came
            shownAtTick = page->grd->RowLimit();
            // Ticks that see no new row (a pause of the fetch) do not end it.
            page->RefreshTimerTimer();
            page->RefreshTimerTimer();
            loadingAfterPausedTicks = page->Loading() && page->bEdit->isEnabled();
        }
        if (arrived == 19999)
            loadingAtTheLastRecord = page->Loading();
    };

    ASSERT_TRUE(loaded());
    EXPECT_TRUE(firstTickArmed);
    EXPECT_EQ(shownAtTick, 100);
    EXPECT_TRUE(loadingAfterPausedTicks);
    EXPECT_TRUE(loadingAtTheLastRecord);
    EXPECT_EQ(rows()->Count(), 20000);
    EXPECT_EQ(page->grd->RowLimit(), 20000);
    EXPECT_EQ(status, KelRowOfRows(1, 20000));
    EXPECT_FALSE(page->bStop->isEnabled());
    EXPECT_EQ(value(19999, "name"), "n20000");
}

TEST_F(DataViewTest, EmptyTable_andAFetchOverBeforeThePageCame_endAtOnce)
{
    connect({"CREATE TABLE e (id INTEGER PRIMARY KEY, name TEXT)", "CREATE TABLE f (id INTEGER PRIMARY KEY)",
             "INSERT INTO f VALUES (1)"});
    TFrmDataList *page = view("e");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(rows()->Count(), 0);
    EXPECT_EQ(status, KelRowOfRows(0, 0));
    EXPECT_FALSE(page->bStop->isEnabled());

    page = view("f", false); // fetched in one loop before the page exists
    EXPECT_FALSE(page->Loading());
    EXPECT_EQ(status, KelRowOfRows(1, 1));
}

TEST_F(DataViewTest, Stop_endsTheFetch_andKeepsTheRowsThatCame)
{
    connect(numbered(50000));
    TFrmDataList *page = view("t");
    // Stop once 100 rows are in, whatever the speed of the machine.
    page->DataList()->OnSelectRow = [&](TMavFields *, bool &aAccept) {
        if (rows()->Count() == 100) {
            page->bStopClick();
            aAccept = false;
        }
    };
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(page->bStop->isEnabled());
    const int kept = rows()->Count();
    EXPECT_EQ(kept, 100);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(rows()->Count(), kept);
    EXPECT_EQ(page->grd->RowLimit(), kept);
}

TEST_F(DataViewTest, EditedCells_areWrittenByThePrimaryKeyOnApply_evenAnEditedKey)
{
    // (An INT key is the user's to give; an INTEGER PRIMARY KEY is the rowid the engine gives.)
    connect({"CREATE TABLE g (id INT PRIMARY KEY, name TEXT, qty INTEGER, price REAL, born DATE)",
             "INSERT INTO g VALUES (1, 'a', 1, 1.23456, '2020-01-01')",
             "INSERT INTO g VALUES (2, 'b', NULL, 2.5, '2020-01-02')",
             "INSERT INTO g VALUES (3, 'c', 3, 3.75, '2020-01-03')"});
    TFrmDataList *page = view("g");
    ASSERT_TRUE(loaded());
    ASSERT_EQ(rows()->Count(), 3);
    EXPECT_FALSE(page->bApply->isEnabled());
    ASSERT_TRUE(page->SetReadOnly(false));
    EXPECT_TRUE(page->bEdit->isChecked());

    // Row 2: its name and its key in one open edit; row 1 only looked at (a rounded number and a
    // missing value are not written back).
    edit(1, "name", "B");
    edit(1, "id", "20");
    ASSERT_NE(type(0, "price", QString()), nullptr);
    page->TbHeader->GetHeader(column("price"))->Editor()->setModified(false);
    page->TbHeader->GetHeader(column("price"))->StopEdit();
    ASSERT_NE(type(1, "qty", QString()), nullptr);
    page->TbHeader->GetHeader(column("qty"))->Editor()->setModified(false);
    page->TbHeader->GetHeader(column("qty"))->StopEdit();
    edit(2, "born", "5.6.2021");
    EXPECT_TRUE(page->bApply->isEnabled());
    EXPECT_TRUE(rows()->GetItem(1)->GetChanged());
    EXPECT_FALSE(rows()->GetItem(0)->GetChanged());

    page->bApplyClick();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_TRUE(page->ViewMode);
    EXPECT_FALSE(page->bApply->isEnabled());
    EXPECT_EQ(sqliteRows(db, "SELECT id, name, qty, price, born FROM g ORDER BY id"),
              (QStringList{"1|a|1|1.23456|2020-01-01", "3|c|3|3.75|2021-06-05", "20|B||2.5|2020-01-02"}));
    EXPECT_FALSE(rows()->GetItem(1)->GetChanged());
}

TEST_F(DataViewTest, AddedRow_isInsertedWithTheAutoincrementValueOfTheDialect)
{
    autoincrementDialect("begin Values.FIELDBYNAME('autoincrement').ASINTEGER := 17; end.");
    connect(goods);
    TFrmDataList *page = view("g");
    ASSERT_TRUE(loaded());
    page->bAddClick();
    ASSERT_EQ(rows()->Count(), 4);
    EXPECT_FALSE(page->ViewMode);
    EXPECT_EQ(dataOf(3)->Status, 1);
    EXPECT_EQ(rows()->GetActiveObject(), rows()->GetItem(3));
    EXPECT_TRUE(page->bApply->isEnabled());
    // The autoincrement column stays read-only in edit mode.
    EXPECT_EQ(type(3, "id", "99"), nullptr);
    edit(3, "name", "new");
    edit(3, "qty", "7");

    page->bApplyClick();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id, name, qty FROM g WHERE name = 'new'"), QStringList{"17|new|7"});
    EXPECT_EQ(value(3, "id"), "17");
    EXPECT_EQ(dataOf(3)->Status, 0);
    LibraryList->Projects.Clear();
}

TEST_F(DataViewTest, AddedRow_withoutADialectTakesTheDatabasesKey)
{
    connect(goods);
    TFrmDataList *page = view("g");
    ASSERT_TRUE(loaded());
    page->bAddClick();
    edit(3, "name", "new");
    page->bApplyClick();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id FROM g WHERE name = 'new'"), QStringList{"4"});
    EXPECT_EQ(value(3, "id"), "4");
}

TEST_F(DataViewTest, DeletedRows_waitForApply_andCancelOrRevertGiveEverythingBack)
{
    connect(goods);
    TFrmDataList *page = view("g");
    ASSERT_TRUE(loaded());

    // An added row deleted disappears at once; a stored one keeps its place marked deleted.
    page->bAddClick();
    ASSERT_EQ(rows()->Count(), 4);
    page->bDelClick();
    EXPECT_EQ(rows()->Count(), 3);
    rows()->SetActiveNum(0);
    page->bDelClick();
    EXPECT_EQ(rows()->Count(), 3);
    EXPECT_EQ(dataOf(0)->Status, 2);
    EXPECT_TRUE(page->ViewMode);

    // Cancel: the row is back, the list unchanged, nothing written.
    ASSERT_TRUE(page->SetReadOnly(false));
    edit(1, "name", "changed");
    page->bCancelClick();
    EXPECT_EQ(dataOf(0)->Status, 0);
    EXPECT_EQ(value(1, "name"), "b");
    EXPECT_FALSE(page->bApply->isEnabled());
    EXPECT_FALSE(rows()->GetItem(1)->GetChanged());

    // Revert of one record after several cell edits gives it its database values.
    ASSERT_TRUE(page->SetReadOnly(false));
    edit(2, "name", "x");
    edit(2, "qty", "9");
    rows()->SetActiveNum(2);
    page->bRevertDeletedClick();
    EXPECT_EQ(value(2, "name"), "c");
    EXPECT_EQ(value(2, "qty"), "3");
    EXPECT_FALSE(rows()->GetItem(2)->GetChanged());
    EXPECT_FALSE(page->bApply->isEnabled());

    rows()->SetActiveNum(0);
    page->bDelClick();
    page->bApplyClick();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT id FROM g ORDER BY id"), (QStringList{"2", "3"}));
    EXPECT_EQ(rows()->Count(), 2);
    EXPECT_EQ(sqliteRows(db, "SELECT name, qty FROM g WHERE id = 3"), QStringList{"c|3"});
}

TEST_F(DataViewTest, CellTextThatIsNoNumberOrDate_isRefusedWithAMessage_andNothingIsLost)
{
    connect(goods);
    TFrmDataList *page = view("g");
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(page->SetReadOnly(false));
    edit(0, "name", "kept");
    const struct {
        const char *field;
        const char *text;
        const char *message;
        const char *good;
        const char *stored;
    } cases[] = {{"qty", "abc", "\"abc\" is not integer value.", "5", "5"},
                 {"price", "1,2,3", "1,2,3", "4,5", "4.5"},
                 {"born", "32.13.2020", "'32.13.2020' is not a valid date", "1.2.2020", "2020-02-01"}};
    for (const auto &c : cases) {
        dialogs->messages.clear();
        const QStringList stored = sqliteRows(db, "SELECT * FROM g ORDER BY id");
        GridCellEdit *editor = type(1, c.field, c.text);
        ASSERT_NE(editor, nullptr) << c.field;
        // Apply ends the edit first: the text is refused, the page stays in edit mode with it.
        page->bApplyClick();
        ASSERT_EQ(dialogs->messages.size(), 1) << c.field;
        EXPECT_TRUE(dialogs->messages[0].contains(c.message)) << dialogs->messages[0].toStdString();
        EXPECT_FALSE(page->ViewMode) << c.field;
        EXPECT_TRUE(editor->isVisible()) << c.field;
        EXPECT_EQ(editor->text(), c.text);
        EXPECT_EQ(sqliteRows(db, "SELECT * FROM g ORDER BY id"), stored); // nothing written
        EXPECT_EQ(value(0, "name"), "kept");                              // nothing lost
        // Corrected, the same edit goes through.
        editor->selectAll();
        editor->insert(c.good);
        page->bApplyClick();
        EXPECT_TRUE(page->ViewMode) << c.field;
        EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
        EXPECT_EQ(sqliteRows(db, QString("SELECT %1 FROM g WHERE id = 2").arg(c.field)),
                  QStringList{c.stored});
        EXPECT_EQ(sqliteRows(db, "SELECT name FROM g WHERE id = 1"), QStringList{"kept"});
        ASSERT_TRUE(page->SetReadOnly(false));
    }
    // A cleared date stores no date.
    edit(2, "born", ".  .");
    page->bApplyClick();
    EXPECT_EQ(sqliteRows(db, "SELECT born IS NULL FROM g WHERE id = 3"), QStringList{"1"});
}

TEST_F(DataViewTest, TableDroppedBehindTheToolsBack_isReported_andTheChangesStay)
{
    connect(goods);
    TFrmDataList *page = view("g");
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(page->SetReadOnly(false));
    edit(0, "name", "A");
    sqliteExec(db, {"DROP TABLE g"});
    page->bApplyClick();
    EXPECT_EQ(codes, QStringList{"cannot_update_data"});
    EXPECT_TRUE(texts.join(' ').contains("no such table")) << texts.join('\n').toStdString();
    EXPECT_TRUE(page->bApply->isEnabled());
    EXPECT_EQ(value(0, "name"), "A");
    EXPECT_TRUE(rows()->GetItem(0)->GetChanged());
    // The page stays usable: the changes can be dropped.
    page->bCancelClick();
    EXPECT_EQ(value(0, "name"), "a");
    EXPECT_FALSE(page->bApply->isEnabled());
}

TEST_F(DataViewTest, Close_withUnsavedChanges_asks_andKeepsThePageOnCancelOrAFailedSave)
{
    connect(goods);
    TFrmDataList *page = view("g");
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(page->HasClose());
    EXPECT_TRUE(dialogs->questions.isEmpty());

    ASSERT_TRUE(page->SetReadOnly(false));
    edit(0, "name", "A");
    dialogs->confirms = {mrCancel};
    EXPECT_FALSE(page->HasClose());
    EXPECT_EQ(dialogs->questions, QStringList{"Data not saved. Do you want save data?"});

    dialogs->confirms = {mrYes};
    sqliteExec(db, {"ALTER TABLE g RENAME TO h"});
    EXPECT_FALSE(page->HasClose()); // the save failed: the changes stay
    EXPECT_EQ(value(0, "name"), "A");
    sqliteExec(db, {"ALTER TABLE h RENAME TO g"});
    dialogs->confirms = {mrYes};
    codes.clear();
    EXPECT_TRUE(page->HasClose());
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM g WHERE id = 1"), QStringList{"A"});

    ASSERT_TRUE(page->SetReadOnly(false));
    edit(1, "name", "B");
    dialogs->confirms = {mrNo};
    EXPECT_TRUE(page->HasClose());
    // No takes the edit back when the page closes: a later question may still stop the closing.
    EXPECT_EQ(value(1, "name"), "B");
    TKelItemObject *row = rows()->GetItem(1); // the page's own, kept until the page goes
    page->MyCloseForm();
    EXPECT_EQ(row->GetFBN("name")->GetValue(), "b");
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM g WHERE id = 2"), QStringList{"b"});
}

TEST_F(DataViewTest, HasClose_withACellEditStillOpen_asksAboutIt)
{
    connect(goods);
    TFrmDataList *page = view("g");
    ASSERT_TRUE(loaded());
    page->show();
    const struct {
        const char *what;
        TModalResult answer;
        const char *typed;
        bool closes;
        const char *stored; // the name of row 1 afterwards
    } cases[] = {
        {"Cancel keeps the page and the edit", mrCancel, "Typed", false, "a"},
        {"Yes stores the typed text", mrYes, "Typed", true, "Typed"},
        {"No drops it", mrNo, "Other", true, "Typed"},
    };
    for (const auto &c : cases) {
        if (page->ViewMode)
            ASSERT_TRUE(page->SetReadOnly(false));
        TTbGrdHdr *header = page->TbHeader->GetHeader(column("name"));
        header->CellEdit(column("name"), 1);
        ASSERT_NE(header->Editor(), nullptr);
        if (QString(c.typed) != header->Editor()->text()) {
            header->Editor()->selectAll();
            QTest::keyClicks(header->Editor(), c.typed);
        }
        dialogs->questions.clear();
        dialogs->confirms = {c.answer};
        EXPECT_EQ(page->HasClose(), c.closes) << c.what;
        EXPECT_EQ(dialogs->questions, QStringList{"Data not saved. Do you want save data?"}) << c.what;
        EXPECT_EQ(sqliteRows(db, "SELECT name FROM g WHERE id = 1"), QStringList{c.stored}) << c.what;
    }
}

TEST_F(DataViewTest, TableWithoutKey_refusesToApply_untilAKeyIsChosen)
{
    connect({"CREATE TABLE n (code TEXT, name TEXT)", "INSERT INTO n VALUES ('a', 'x')",
             "INSERT INTO n VALUES ('b', 'y')"});
    TFrmDataList *page = view("n");
    ASSERT_TRUE(loaded());
    EXPECT_TRUE(page->lKeys->text().isEmpty());
    ASSERT_TRUE(page->SetReadOnly(false));
    edit(1, "name", "z");
    // With no table to write to (as the grid an import fills), that is what is said.
    page->DataList()->TableName()->SetValue(QString());
    page->bApplyClick();
    EXPECT_EQ(codes, QStringList{"tbl_no_target"});
    codes.clear();
    page->DataList()->TableName()->SetValue(QStringLiteral("n"));
    page->bApplyClick();
    EXPECT_EQ(codes, QStringList{"tbl_not_update_without_keys"});
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM n ORDER BY code"), (QStringList{"x", "y"}));

    // The key chosen in the dialog: "code" moved to the right list, "Set".
    QStringList offered;
    KelShowModalHook = [&](QWidget *aForm) {
        auto *dialog = dynamic_cast<TFrmDualList *>(aForm);
        ASSERT_NE(dialog, nullptr);
        offered = dialog->SourceItems();
        dialog->eSource->item(0)->setSelected(true);
        dialog->MoveToDest();
        dialog->bOk->click();
    };
    page->bPrimaryKeyClick();
    EXPECT_EQ(offered, (QStringList{"code", "name"}));
    EXPECT_EQ(page->lKeys->text(), "code");
    EXPECT_TRUE(page->bPrimaryKey->toolTip().contains("code"));
    codes.clear();
    page->bApplyClick();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM n ORDER BY code"), (QStringList{"x", "z"}));
}

TEST_F(DataViewTest, HeaderClick_sortsByTheColumn)
{
    connect(goods);
    TFrmDataList *page = view("g");
    ASSERT_TRUE(loaded());
    TTbGrdHdr *name = page->TbHeader->GetHeader(column("name"));
    name->SetCellSort(csDesc);
    page->grdFixedCellClick(column("name"), 0, name);
    EXPECT_EQ(value(0, "name"), "c");
    EXPECT_EQ(value(2, "name"), "a");
    name->SetCellSort(csNone);
    page->grdFixedCellClick(column("name"), 0, name);
    EXPECT_EQ(value(0, "name"), "c");
}

namespace
{

const QStringList numbers{
    "CREATE TABLE m (id INTEGER PRIMARY KEY, r REAL, d DECIMAL(10,2), b BOOLEAN, note TEXT)",
    "INSERT INTO m VALUES (1, NULL, NULL, NULL, NULL)", "INSERT INTO m VALUES (2, 1234567.891, 12.5, 1, 'x')",
    "INSERT INTO m VALUES (3, 0.0004, 3, 0, 'y')"};

} // namespace

TEST_F(DataViewTest, NullsShowEmptyCells_numbersShowTheirScaleOrEnoughDigits_andAddedRowsShowNoZeros)
{
    connect(numbers);
    TFrmDataList *page = view("m");
    ASSERT_TRUE(loaded());
    ASSERT_EQ(rows()->Count(), 3);
    // What a cell shows: asked the way the grid asks before it draws.
    auto shown = [&](int aRow, const char *aField) -> QString {
        TTbGrdHdr *header = page->TbHeader->GetHeader(column(aField));
        header->IsNull = false;
        page->grdGetCellData(column(aField), aRow + 1, header);
        if (header->IsNull)
            return "<empty>";
        if (auto *f = dynamic_cast<TTbGrdFloatHdr *>(header))
            return f->ViewText();
        if (auto *i = dynamic_cast<TTbGrdIntHdr *>(header))
            return QString::number(i->Value);
        if (auto *t = dynamic_cast<TTbGrdStrHdr *>(header))
            return t->Value.isEmpty() ? "<empty>" : t->Value;
        if (auto *m = dynamic_cast<TTbGrdMemoHdr *>(header))
            return m->Value.isEmpty() ? "<empty>" : m->Value;
        return "?";
    };
    const struct {
        int row;
        const char *field;
        const char *text;
    } cases[] = {
        {0, "r", "<empty>"},     {0, "d", "<empty>"}, {0, "b", "<empty>"}, {0, "note", "<empty>"},
        {1, "r", "1234567,891"}, {1, "d", "12,50"},   {1, "b", "1"},       {2, "r", "0,0004"},
        {2, "d", "3,00"},        {2, "b", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shown(c.row, c.field), c.text) << c.row << " " << c.field;

    page->bAddClick();
    ASSERT_EQ(rows()->Count(), 4);
    for (const char *field : {"r", "d", "b", "note"})
        EXPECT_EQ(shown(3, field), "<empty>") << field;
}

TEST_F(DataViewTest, LongText_endBackspaceApply_keepsEveryCharacter_andAMemoEditIsWrittenWhole)
{
    connect({"CREATE TABLE l (id INTEGER PRIMARY KEY, t TEXT)", "INSERT INTO l VALUES (1, 'short')"});
    sqliteExec(db, {"UPDATE l SET t = (SELECT replace(hex(zeroblob(120000)), '0', 'a'))"});
    ASSERT_EQ(sqliteRows(db, "SELECT length(t) FROM l"), QStringList{"240000"});
    QStringList opened;
    std::function<void(const QString &)> closeMemo;
    SetMemoViewOpener([&](QWidget *, const QString &aText, std::function<void(const QString &)> aClosed) {
        opened << aText;
        closeMemo = aClosed;
        return nullptr;
    });
    TFrmDataList *page = view("l");
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(page->SetReadOnly(false));
    TTbGrdHdr *header = page->TbHeader->GetHeader(column("t"));
    header->CellEdit(column("t"), 1);
    GridCellEdit *editor = header->Editor();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Backspace);
    page->bApplyClick();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT length(t) FROM l"), QStringList{"240000"});

    // The memo view got the whole text; what it gives back is written whole.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].size(), 240000);
    ASSERT_TRUE(page->SetReadOnly(false));
    header->CellEdit(column("t"), 1);
    QTest::keyClick(header->Editor(), Qt::Key_Backspace);
    ASSERT_EQ(opened.size(), 2);
    closeMemo(opened[1].left(239999) + QStringLiteral("\r\nend"));
    page->bApplyClick();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT length(t), substr(t, -3) FROM l"), QStringList{"240004|end"});
    SetMemoViewOpener(nullptr);
}

TEST_F(DataViewTest, AddedRowLeftUntouched_isNotInserted_andEscRemovesIt)
{
    connect(goods);
    TFrmDataList *page = view("g");
    ASSERT_TRUE(loaded());
    page->show();
    ASSERT_TRUE(page->SetReadOnly(false));
    // Last row, last column, Enter: a row is added and its first cell edited.
    const int last = page->TbHeader->Count() - 1;
    page->resize(800, 400);
    QTest::mouseClick(page->grd->viewport(), Qt::LeftButton, {}, page->grd->CellRect(last, 3).center());
    EXPECT_EQ(page->grd->ActiveCol(), last);
    EXPECT_EQ(page->grd->ActiveRow(), 3);
    TTbGrdHdr *header = page->TbHeader->GetHeader(last);
    ASSERT_NE(header->Editor(), nullptr);
    ASSERT_TRUE(header->Editor()->isVisible());
    QTest::keyClick(header->Editor(), Qt::Key_Return);
    ASSERT_EQ(rows()->Count(), 4);
    EXPECT_EQ(dataOf(3)->Status, 1);
    QWidget *editing = QApplication::focusWidget();
    ASSERT_NE(editing, nullptr);
    ASSERT_EQ(editing->parentWidget(), page->grd->viewport());
    // Esc: the row goes, the page views.
    QTest::keyClick(editing, Qt::Key_Escape);
    EXPECT_EQ(rows()->Count(), 3);
    EXPECT_TRUE(page->ViewMode);
    EXPECT_FALSE(page->bApply->isEnabled());
    page->bApplyClick();
    EXPECT_EQ(sqliteRows(db, "SELECT count(*) FROM g"), QStringList{"3"});

    // Added with the button and left alone: Apply inserts nothing and the row goes.
    page->bAddClick();
    ASSERT_EQ(rows()->Count(), 4);
    page->bApplyClick();
    EXPECT_TRUE(codes.isEmpty()) << texts.join('\n').toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT count(*) FROM g"), QStringList{"3"});
    EXPECT_EQ(rows()->Count(), 3);

    // Esc on a row the user typed into keeps it; Apply inserts it.
    page->bAddClick();
    edit(3, "name", "kept");
    ASSERT_TRUE(page->SetReadOnly(false));
    header = page->TbHeader->GetHeader(column("qty"));
    header->CellEdit(column("qty"), 4);
    QTest::keyClicks(header->Editor(), "5");
    QTest::keyClick(header->Editor(), Qt::Key_Escape); // drops the 5 only
    EXPECT_EQ(rows()->Count(), 4);
    page->bApplyClick();
    EXPECT_EQ(sqliteRows(db, "SELECT name, qty IS NULL FROM g WHERE id = 4"), QStringList{"kept|1"});
}

// What a stopped fetch says belongs to that fetch: the same page given another table's rows (as
// the window hands it the next data list) says nothing of it, before and after the new fetch.
TEST_F(DataViewTest, IncompleteResultNote_goesWhenThePageShowsAnotherList)
{
    connect(numbered(5000) + QStringList{QStringLiteral("CREATE TABLE u (id INTEGER PRIMARY KEY)"),
                                         QStringLiteral("INSERT INTO u VALUES (1)")});
    TFrmDataList *page = view("t");
    QString note;
    page->SetOnStatusBar([&](quint8 aBar, const QString &aText) {
        if (aBar == 1)
            note = aText;
    });
    page->DataList()->OnSelectRow = [&](TMavFields *, bool &aAccept) {
        if (rows()->Count() == 100) {
            page->bStopClick();
            aAccept = false;
        }
    };
    ASSERT_TRUE(loaded());
    EXPECT_EQ(note, "100 rows of an incomplete result: stopped by the user");

    auto list = std::make_unique<TKelListObject>(table("u"));
    list->TypeObject = KelLiteType::DataList;
    auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN(QStringLiteral("DataList")));
    data->SetTableName(QStringLiteral("u"));
    data->Threaded = true;
    data->FillSQLForAllFields();
    data->OpenRS();
    page->SetData(list.release()); // the page owns it
    EXPECT_EQ(note, "");
    ASSERT_TRUE(loaded());
    EXPECT_EQ(rows()->Count(), 1);
    EXPECT_EQ(note, "");
}
