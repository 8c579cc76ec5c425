// The program on a BDE alias of a folder of Paradox tables, as a user meets it: a keyed table, a
// table with memos, one with BCD numbers and an encrypted one (all made here through pxlib) are
// listed in the tree and shown on the data page; on each a row is added, a value edited and a
// row deleted with the mouse and the keyboard, and pxlib reads the files back after each Apply.
// Two tables whose names differ in case only each offer their own fields on the SQL page; a
// statement there that reaches the wrong one of them is refused, told and changes nothing.
// Three rows edited and Applied at once write the table once.
#include <QDir>
#include <QPlainTextEdit>
#include <Qsci/qsciscintilla.h>
#include <QtEndian>

#include <cstdlib>
#include <cstring>

#include "keluerror.h"
#include "pdxtable.h"
#include "pdxtesthelpers.h"
#include "programtest.h"

namespace
{

// One table made through pxlib: its first keyFields columns are its key (written with its primary
// index), memos go to its ".mb", and a password encrypts it. Values are texts as pxlib takes
// them (BCD digits "10.25").
void makePdx(const QString &path, const QList<pdxtest::Column> &columns, int keyFields,
             const QList<QList<QByteArray>> &rows, const char *password = nullptr)
{
    PX_boot();
    pxdoc_t *doc = PX_new();
    auto *fields =
        static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * columns.size())); // pxlib frees it
    for (int i = 0; i < columns.size(); ++i)
        fields[i] =
            pxfield_t{strdup(columns[i].name), char(columns[i].type), columns[i].size, columns[i].decimals};
    ASSERT_GE(PX_create_file(doc, fields, int(columns.size()), QFile::encodeName(path).constData(),
                             keyFields ? pxfFileTypIndexDB : pxfFileTypNonIndexDB),
              0);
    PX_set_value(doc, "codepage", 852);
    if (keyFields)
        PX_set_value(doc, "numprimkeys", keyFields);
    if (password)
        PX_set_parameter(doc, "password", password);
    QString stem = path;
    stem.chop(3);
    ASSERT_GE(PX_set_blob_file(doc, QFile::encodeName(stem + ".mb").constData()), 0);
    for (const QList<QByteArray> &row : rows) {
        QByteArray record(PX_get_recordsize(doc), '\0');
        int at = 0;
        for (int i = 0; i < columns.size(); ++i) {
            QByteArray value = row[i];
            char *data = record.data() + at;
            switch (columns[i].type) {
            case pxfAlpha:
                PX_put_data_alpha(doc, data, columns[i].size, value.data());
                break;
            case pxfLong:
            case pxfAutoInc:
                PX_put_data_long(doc, data, 4, int(value.toLong()));
                break;
            case pxfBCD:
                PX_put_data_bcd(doc, data, columns[i].decimals, value.data());
                break;
            case pxfMemoBLOb:
                PX_put_data_blob(doc, data, columns[i].size, value.data(), int(value.size()));
                break;
            }
            at += columns[i].size;
        }
        ASSERT_GE(PX_put_record(doc, record.data()), 0);
    }
    if (keyFields) {
        pdxtest::writeIndexAndClose(doc, path, columns.mid(0, keyFields));
        return;
    }
    PX_close(doc);
    PX_delete(doc);
}

// The records as pxlib reads them, values joined by "|": texts, whole numbers, BCD digits, and
// memos by the length their pointer gives and their first letters kept in the record (pxlib's
// own memo reader breaks on this platform).
QStringList pxlibRows(const QString &path)
{
    QStringList out;
    pxdoc_t *doc = PX_new();
    if (PX_open_file(doc, QFile::encodeName(path).constData()) < 0)
        return {QStringLiteral("<cannot open>")};
    QByteArray record(PX_get_recordsize(doc), '\0');
    for (int r = 0; r < PX_get_num_records(doc); ++r) {
        PX_get_record(doc, r, record.data());
        QStringList cells;
        int at = 0;
        for (int i = 0; i < PX_get_num_fields(doc); ++i) {
            const pxfield_t &f = doc->px_head->px_fields[i];
            char *data = record.data() + at;
            at += f.px_flen;
            if (f.px_ftype == pxfAlpha) {
                char *value = nullptr;
                cells << (PX_get_data_alpha(doc, data, f.px_flen, &value) > 0 ? QString::fromLatin1(value)
                                                                              : QString());
                if (value)
                    doc->free(doc, value);
            } else if (f.px_ftype == pxfLong || f.px_ftype == pxfAutoInc) {
                long value = 0;
                cells << (PX_get_data_long(doc, data, f.px_flen, &value) > 0 ? QString::number(value)
                                                                             : QString());
            } else if (f.px_ftype == pxfBCD) {
                char *value = nullptr;
                cells << (PX_get_data_bcd(doc, reinterpret_cast<unsigned char *>(data), f.px_fdc, &value) > 0
                              ? QString::fromLatin1(value)
                              : QString());
                if (value)
                    doc->free(doc, value);
            } else if (f.px_ftype == pxfMemoBLOb) {
                // the blob's pointer at the field's end: its length, then the first bytes kept here
                const int length = qFromLittleEndian<qint32>(data + f.px_flen - 6);
                cells << QStringLiteral("%1:%2").arg(length).arg(QString::fromLatin1(data, qMin(length, 3)));
            }
        }
        out << cells.join(u'|');
    }
    PX_close(doc);
    PX_delete(doc);
    return out;
}

// Each record's bytes as pxlib reads them.
QList<QByteArray> pxlibRecordBytes(const QString &path)
{
    QList<QByteArray> out;
    pxdoc_t *doc = PX_new();
    if (PX_open_file(doc, QFile::encodeName(path).constData()) < 0)
        return {"<cannot open>"};
    QByteArray record(PX_get_recordsize(doc), '\0');
    for (int r = 0; r < PX_get_num_records(doc); ++r)
        out << (PX_get_record(doc, r, record.data()) ? record : QByteArray("<cannot read>"));
    PX_close(doc);
    PX_delete(doc);
    return out;
}

class ParadoxScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        folder = home.filePath(QStringLiteral("paradox"));
        ASSERT_TRUE(QDir().mkpath(folder));
        makePdx(file("parts"), {{"Code", pxfAlpha, 6}, {"Qty", pxfLong, 4}}, 1, {{"A1", "1"}, {"B2", "2"}});
        makePdx(file("notes"), {{"Id", pxfLong, 4}, {"Note", pxfMemoBLOb, 15}}, 1,
                {{"1", "short"}, {"2", QByteArray(300, 'n')}});
        makePdx(file("prices"), {{"Code", pxfAlpha, 6}, {"Price", pxfBCD, 17, 2}}, 1,
                {{"A1", "10.25"}, {"B2", "20.50"}});
        makePdx(file("secret"), {{"Code", pxfAlpha, 6}, {"Qty", pxfLong, 4}}, 1, {{"K1", "7"}, {"K2", "8"}},
                "hush");
    }
    QString file(const char *aTable) const { return folder + u'/' + QLatin1String(aTable) + ".db"; }

    // The program started with a BDE-PDX connection on the folder, its table list shown.
    QTableView *StartOnFolder()
    {
        Start();
        QTableView *grid = ListGrid();
        if (!grid)
            return nullptr;
        RightClick(grid->viewport(), QPoint(40, grid->viewport()->height() - 8));
        if (!ClickMenuEntry(QStringLiteral("New")))
            return nullptr;
        QLineEdit *name = nullptr;
        if (!waitFor([&] { return (name = Find<QLineEdit>(QStringLiteral("eConnection"))) != nullptr; }))
            return nullptr;
        Choose(Find<QComboBox>(QStringLiteral("eModel")), QStringLiteral("BDE-PDX"));
        Choose(Find<QComboBox>(QStringLiteral("eDialect")), QStringLiteral("File Systems"));
        TypeInto(name, QStringLiteral("Paradox"));
        TypeInto(Find<QLineEdit>(QStringLiteral("eAlias")), folder);
        if (!ClickButton(name->window(), QStringLiteral("OK")) ||
            !waitFor([&] { return ListGrid() && ListGrid()->model()->rowCount() == 1; }))
            return nullptr;
        return ShowTables();
    }
    static int RowOf(QTableView *aTables, const QString &aName)
    {
        for (int r = 0; r < aTables->model()->rowCount(); ++r)
            if (CellText(Projects(), QStringLiteral("name"), r) == aName)
                return r;
        return -1;
    }
    static bool InTree(const QString &aText)
    {
        auto *tree = Projects()->findChild<QTreeWidget *>(QStringLiteral("eTree"));
        tree->expandAll();
        return !tree->findItems(aText, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
    }
    // The tables "Ab" (field Big, row 1) and "aB" (field Small, row 2) beside the others, the
    // program started on the folder and its scratch statement open.
    QWidget *SqlPageOnTwins()
    {
        makePdx(file("Ab"), {{"Big", pxfLong, 4}}, 0, {{"1"}});
        makePdx(file("aB"), {{"Small", pxfLong, 4}}, 0, {{"2"}});
        if (!StartOnFolder())
            return nullptr;
        ClickNode(QStringLiteral("Temporaly SQL"));
        return WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    }
    // The statement typed over the SQL page's editor, then Execute.
    static void Execute(QWidget *aStatement, const QString &aText)
    {
        auto *text = aStatement->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
        ASSERT_NE(text, nullptr);
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(text, aText);
        Click(Button(aStatement, "Button2")); // Execute
    }
    QString folder;
};

} // namespace

TEST_F(ParadoxScenario, keyedMemoBcdAndEncryptedTables_areListedShownAndChangedRowByRow)
{
    QTableView *tables = StartOnFolder();
    ASSERT_NE(tables, nullptr);
    const QStringList names{"notes", "parts", "prices", "secret"};
    ASSERT_TRUE(waitFor([&] { return tables->model()->rowCount() == 4; }));
    for (const QString &name : names) {
        EXPECT_GE(RowOf(tables, name), 0) << name.toStdString();
        EXPECT_TRUE(InTree(name)) << name.toStdString();
    }

    const struct {
        const char *table;
        QStringList shown;        // column 1 of the rows as the page shows them
        QStringList added;        // the new row's cells, from column 1
        QPair<int, QString> edit; // column of row 0 and the text typed over it
        QString edited;           // pxlib's first record after the edit
        QStringList stored;       // what pxlib reads at the end
    } cases[] = {
        {"parts", {"A1", "B2"}, {"C3", "3"}, {2, "11"}, "A1|11", {"B2|2", "C3|3"}},
        {"notes",
         {"1", "2"},
         {"3", "a note longer than its leading part"},
         {2, "edited note"},
         "1|11:edi",
         {"2|300:nnn", "3|35:a n"}},
        {"prices", {"A1", "B2"}, {"C3", "4,5"}, {2, "12,75"}, "A1|12.75", {"B2|20.50", "C3|4.50"}},
        {"secret", {"K1", "K2"}, {"K3", "9"}, {2, "70"}, "K1|70", {"K2|8", "K3|9"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        tables = ShowTables();
        ASSERT_NE(tables, nullptr);
        ASSERT_TRUE(waitFor([&] { return RowOf(tables, QLatin1String(c.table)) >= 0; }));
        TTbEventGrid *grid = ViewData(RowOf(tables, QLatin1String(c.table)));
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() >= 2; }));
        for (int r = 0; r < c.shown.size(); ++r)
            EXPECT_EQ(DataCell(grid, r, 1), c.shown[r]) << r;

        // a row added: Add, its cells typed, Apply
        DataButton("bEdit");
        DataButton("bAdd");
        const int added = grid->model()->rowCount() - 1;
        for (int col = 0; col < c.added.size(); ++col)
            ASSERT_TRUE(TypeInCell(grid, added, col + 1, c.added[col])) << col;
        DataButton("bApply");
        ASSERT_EQ(pxlibRows(file(c.table)).size(), 3) << pxlibRows(file(c.table)).join(u'/').toStdString();

        // the first row's value typed over, Apply
        DataButton("bEdit");
        ASSERT_TRUE(TypeInCell(grid, 0, c.edit.first, c.edit.second));
        DataButton("bApply");
        EXPECT_EQ(pxlibRows(file(c.table)).value(0), c.edited);

        // the first row deleted: clicked, Escape, Delete, Apply
        DataButton("bEdit");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(0, 1)).center());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Escape);
        DataButton("bDel");
        DataButton("bApply");
        EXPECT_EQ(pxlibRows(file(c.table)), c.stored);
    }
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A table whose key is an auto-increment field: a row added with "+" and its key left empty is
// written with the number Paradox gives it, shows that number once applied, and an edit of it at
// once reaches that record.
TEST_F(ParadoxScenario, addedRowOfAnAutoIncrementKeyTable_showsItsNumber_andIsEditedAtOnce)
{
    makePdx(file("drugs"), {{"Id", pxfAutoInc, 4}, {"Note", pxfAlpha, 12}}, 1,
            {{"1", "one"}, {"2", "two"}, {"3", "three"}, {"4", "four"}, {"5", "five"}});
    QTableView *tables = StartOnFolder();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitFor([&] { return RowOf(tables, QStringLiteral("drugs")) >= 0; }));
    TTbEventGrid *grid = ViewData(RowOf(tables, QStringLiteral("drugs")));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 5; }));

    DataButton("bEdit");
    DataButton("bAdd");
    ASSERT_TRUE(TypeInCell(grid, 5, 2, QStringLiteral("c3new")));
    DataButton("bApply");
    EXPECT_EQ(pxlibRows(file("drugs")).value(5), QStringLiteral("6|c3new"))
        << pxlibRows(file("drugs")).join(u'/').toStdString();
    EXPECT_EQ(DataCell(grid, 5, 1), QStringLiteral("6"));
    EXPECT_EQ(DataCell(grid, 5, 2), QStringLiteral("c3new"));

    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 5, 2, QStringLiteral("edited")));
    DataButton("bApply");
    EXPECT_EQ(pxlibRows(file("drugs")),
              (QStringList{"1|one", "2|two", "3|three", "4|four", "5|five", "6|edited"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Two tables whose names differ in case only: on the SQL page each offers its own fields, and the
// field clicked goes into the statement.
TEST_F(ParadoxScenario, sqlPage_caseTwins_eachOfferItsOwnFields)
{
    QWidget *statement = SqlPageOnTwins();
    ASSERT_NE(statement, nullptr);
    auto *tableBox = statement->findChild<QListWidget *>(QStringLiteral("eTables"));
    auto *fieldBox = statement->findChild<QListWidget *>(QStringLiteral("eFields"));
    ASSERT_NE(fieldBox, nullptr);
    const auto entries = [fieldBox] {
        QStringList texts;
        for (int i = 0; i < fieldBox->count(); ++i)
            texts << fieldBox->item(i)->text();
        return texts;
    };
    const struct {
        const char *table;
        QStringList fields;
    } cases[] = {{"aB", {"Small"}}, {"Ab", {"Big"}}, {"aB", {"Small"}}};
    for (const auto &c : cases) {
        ClickEntry(tableBox, QLatin1String(c.table));
        EXPECT_TRUE(waitFor([&] { return entries() == c.fields; }))
            << c.table << ": " << entries().join(u',').toStdString();
    }

    // the field clicked goes into the statement: the picked twin's own
    auto *text = statement->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
    ASSERT_NE(text, nullptr);
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    QTest::keyClicks(text, QStringLiteral("SELECT "));
    ClickEntry(fieldBox, QStringLiteral("Small"));
    Click(Button(statement, "Button6")); // Add FLD >>
    EXPECT_EQ(text->text(), QStringLiteral("SELECT Small, "));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A statement that names a twin by its bare name reaches none of them (SQL takes names without
// case, so it would reach the first whichever it named): the engine's "no such table" is shown
// in the error window and neither file changes. Named as SQL reaches it ("aB~2"), the row goes
// to the second twin only.
TEST_F(ParadoxScenario, sqlPage_caseTwins_insertByABareName_isRefusedShownAndChangesNothing)
{
    QWidget *statement = SqlPageOnTwins();
    ASSERT_NE(statement, nullptr);
    const auto run = [statement](const QString &aText) { Execute(statement, aText); };

    run(QStringLiteral("INSERT INTO aB (Small) VALUES (3)"));
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no error shown";
    const QString said = FrmError->eError->toPlainText();
    EXPECT_TRUE(said.contains(QStringLiteral("INSERT INTO aB (Small) VALUES (3)"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("no such table: aB"))) << said.toStdString();
    FrmError->close();
    EXPECT_EQ(pxlibRows(file("Ab")), QStringList{"1"});
    EXPECT_EQ(pxlibRows(file("aB")), QStringList{"2"});

    run(QStringLiteral("INSERT INTO \"aB~2\" (Small) VALUES (3)"));
    EXPECT_TRUE(waitFor([&] {
        return pxlibRows(file("aB")) == QStringList{"2", "3"};
    })) << pxlibRows(file("aB")).join(u'/').toStdString();
    EXPECT_EQ(pxlibRows(file("Ab")), QStringList{"1"});
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A keyed table of BCD values of 16 and 22 digits: the data page shows them whole; a note of one
// row typed over and Applied changes that row only (pxlib reads the others' bytes unchanged),
// and a price typed with all its digits is stored so, one of a decimal too many rounded
// half-up once.
TEST_F(ParadoxScenario, bcdValues_areShownWhole_andAnEditOfOneRowLeavesTheOtherRowsByteForByte)
{
    makePdx(file("goods"), {{"Code", pxfAlpha, 6}, {"Price", pxfBCD, 17, 2}, {"Note", pxfAlpha, 10}}, 1,
            {{"A1", "99999999999999.99", "a"},
             {"B2", "12345678901234.56", "b"},
             {"C3", "1234567890123456789012.34", "c"}});
    QTableView *tables = StartOnFolder();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitFor([&] { return RowOf(tables, QStringLiteral("goods")) >= 0; }));
    TTbEventGrid *grid = ViewData(RowOf(tables, QStringLiteral("goods")));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() >= 3; }));
    const QStringList shown{"99999999999999,99", "12345678901234,56", "1234567890123456789012,34"};
    for (int r = 0; r < shown.size(); ++r)
        EXPECT_EQ(DataCell(grid, r, 2), shown[r]) << r;

    const QList<QByteArray> before = pxlibRecordBytes(file("goods"));
    ASSERT_EQ(before.size(), 3);
    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 0, 3, QStringLiteral("edited")));
    DataButton("bApply");
    EXPECT_EQ(pxlibRows(file("goods")), (QStringList{"A1|99999999999999.99|edited", "B2|12345678901234.56|b",
                                                     "C3|1234567890123456789012.34|c"}));
    const QList<QByteArray> after = pxlibRecordBytes(file("goods"));
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[1].toHex(), before[1].toHex());
    EXPECT_EQ(after[2].toHex(), before[2].toHex());
    EXPECT_EQ(DataCell(grid, 0, 2), shown[0]);

    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 1, 2, QStringLiteral("1234567890123456789012,35")));
    ASSERT_TRUE(TypeInCell(grid, 2, 2, QStringLiteral("5,005")));
    DataButton("bApply");
    EXPECT_EQ(pxlibRows(file("goods")),
              (QStringList{"A1|99999999999999.99|edited", "B2|1234567890123456789012.35|b", "C3|5.01|c"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Three rows of a keyed table with a BCD field and a memo typed over on the data page and
// Applied at once: the table is written once, with all three changes, and the memos stay.
TEST_F(ParadoxScenario, threeRowsEditedAndApplied_writeTheTableOnce)
{
    makePdx(
        file("stock"),
        {{"Code", pxfAlpha, 6}, {"Price", pxfBCD, 17, 2}, {"Note", pxfAlpha, 10}, {"Memo", pxfMemoBLOb, 15}},
        1,
        {{"A1", "1.50", "a", QByteArray(40, 'x')},
         {"B2", "2.50", "b", QByteArray(50, 'y')},
         {"C3", "3.50", "c", QByteArray(60, 'z')},
         {"D4", "4.50", "d", QByteArray(70, 'w')}});
    QTableView *tables = StartOnFolder();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitFor([&] { return RowOf(tables, QStringLiteral("stock")) >= 0; }));
    TTbEventGrid *grid = ViewData(RowOf(tables, QStringLiteral("stock")));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() >= 4; }));

    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 0, 3, QStringLiteral("first")));
    ASSERT_TRUE(TypeInCell(grid, 1, 2, QStringLiteral("22,25")));
    ASSERT_TRUE(TypeInCell(grid, 3, 3, QStringLiteral("fourth")));
    const quint64 before = PdxTablesWritten();
    DataButton("bApply");
    EXPECT_EQ(PdxTablesWritten() - before, 1u);
    EXPECT_EQ(pxlibRows(file("stock")), (QStringList{"A1|1.50|first|40:xxx", "B2|22.25|b|50:yyy",
                                                     "C3|3.50|c|60:zzz", "D4|4.50|fourth|70:www"}));
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A table whose header counts more records than its blocks hold is refused when its data page
// opens: the refusal, naming the file and the reason, is the only message (no statement without
// columns is tried after it).
TEST_F(ParadoxScenario, tableRefusedAtOpening_isTheOnlyMessage)
{
    QFile parts(file("parts"));
    ASSERT_TRUE(parts.open(QIODevice::ReadOnly));
    QByteArray bytes = parts.readAll();
    qToLittleEndian(quint32(100000), bytes.data() + 0x06); // the record count
    QFile damaged(file("broken"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
    damaged.close();
    QTableView *tables = StartOnFolder();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitFor([&] { return RowOf(tables, QStringLiteral("broken")) >= 0; }));
    const QModelIndex broken = tables->model()->index(RowOf(tables, QStringLiteral("broken")), 1);
    RightClick(tables->viewport(), tables->visualRect(broken).center());
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("View data")));
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no error shown";
    const QString said = FrmError->eError->toPlainText();
    EXPECT_TRUE(said.contains(file("broken")) && said.contains(QStringLiteral("100000 records")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("syntax error"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("SELECT"))) << said.toStdString();
    FrmError->close();
    QTest::qWait(200);
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();
    EXPECT_EQ(DataPage(), nullptr);
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// CREATE TABLE and DROP TABLE typed on the SQL page of the folder: the tree lists the new table
// as soon as the statement has run (its file read back by pxlib), and no longer lists it once
// it is dropped and its file is gone.
TEST_F(ParadoxScenario, sqlPage_createAndDropTable_theTreeFollowsTheFolder)
{
    ASSERT_NE(StartOnFolder(), nullptr);
    ClickNode(QStringLiteral("Temporaly SQL"));
    QWidget *statement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    ASSERT_NE(statement, nullptr);
    const auto run = [statement](const QString &aText) { Execute(statement, aText); };

    run(QStringLiteral("CREATE TABLE ucitele (jmeno CHAR(20), vek INTEGER)"));
    EXPECT_TRUE(waitFor([] { return InTree(QStringLiteral("ucitele")); }))
        << (FrmError && FrmError->isVisible() ? FrmError->eError->toPlainText().toStdString()
                                              : std::string());
    EXPECT_EQ(pxlibRows(file("ucitele")), QStringList());
    EXPECT_TRUE(InTree(QStringLiteral("parts")));

    run(QStringLiteral("DROP TABLE ucitele"));
    EXPECT_TRUE(waitFor([] { return !InTree(QStringLiteral("ucitele")); }));
    EXPECT_FALSE(QFile::exists(file("ucitele")));
    EXPECT_TRUE(InTree(QStringLiteral("parts")));
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
