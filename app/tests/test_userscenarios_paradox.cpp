// The program on a BDE alias of a folder of Paradox tables, as a user meets it: a keyed table, a
// table with memos, one with BCD numbers and an encrypted one (all made here through pxlib) are
// listed in the tree and shown on the data page; on each a row is added, a value edited and a
// row deleted with the mouse and the keyboard, and pxlib reads the files back after each Apply.
// Two tables whose names differ in case only each offer their own fields on the SQL page; a
// statement there that reaches the wrong one of them is refused, told and changes nothing.
// Three rows edited and Applied at once write the table once. Currency shows the currency
// format's decimals, a text cell takes no more than its field, and rows imported
// into a table without a key land in the order of their file. Tables made and dropped on
// the SQL page stay within what the folder holds.
#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QRadioButton>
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
            case pxfCurrency:
                PX_put_data_double(doc, data, 8, value.toDouble());
                break;
            case pxfLogical:
                PX_put_data_byte(doc, data, 1, char(value.toInt()));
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
    ASSERT_NE(statement->findChild<QsciScintilla *>(QStringLiteral("eSQL")), nullptr);
    const auto run = [&](const QString &aStatement) { RunSqlStatement(statement, aStatement); };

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
    TTbEventGrid *grid = ViewDataOf(tables, QStringLiteral("goods"), 3);
    ASSERT_NE(grid, nullptr);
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
    TTbEventGrid *grid = ViewDataOf(tables, QStringLiteral("stock"), 4);
    ASSERT_NE(grid, nullptr);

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

// Currency shows the decimals of the currency format (two), a logical as the grid shows SQLite's
// (1 and 0); the editor of a text field of 4 takes 4 characters, and those are written.
TEST_F(ParadoxScenario, currencyLogicalAndAFixedText_areShownAndEditedAsTheFieldKeepsThem)
{
    makePdx(file("fees"), {{"Code", pxfAlpha, 4}, {"Fee", pxfCurrency, 8}, {"Paid", pxfLogical, 1}}, 1,
            {{"A1", "31500.5", "1"}, {"B2", "12", "0"}});
    QTableView *tables = StartOnFolder();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitFor([&] { return RowOf(tables, QStringLiteral("fees")) >= 0; }));
    TTbEventGrid *grid = ViewData(RowOf(tables, QStringLiteral("fees")));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 2; }));
    const QStringList shown{DataCell(grid, 0, 2), DataCell(grid, 0, 3), DataCell(grid, 1, 2),
                            DataCell(grid, 1, 3)};
    EXPECT_EQ(shown, (QStringList{"31500,50", "1", "12,00", "0"}));

    DataButton("bEdit");
    QLineEdit *editor = EditCell(grid, 1, 1);
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("C3toolong"));
    EXPECT_EQ(editor->text(), QStringLiteral("C3to"));
    QTest::keyClick(editor, Qt::Key_Return);
    DataButton("bApply");
    EXPECT_EQ(pxlibRows(file("fees")).value(1).section(u'|', 0, 0), QStringLiteral("C3to"))
        << pxlibRows(file("fees")).join(u'/').toStdString();
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Three rows of a CSV text imported with Ctrl+I into a table without a key and Applied: pxlib
// reads them after the table's own rows in the order of the text.
TEST_F(ParadoxScenario, rowsImportedIntoATableWithoutAKey_landInTheOrderOfTheirText)
{
    makePdx(file("rooms"), {{"Code", pxfAlpha, 6}, {"Seats", pxfLong, 4}}, 0,
            {{"A101", "10"}, {"B202", "20"}});
    QTableView *tables = StartOnFolder();
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitFor([&] { return RowOf(tables, QStringLiteral("rooms")) >= 0; }));
    TTbEventGrid *grid = ViewData(RowOf(tables, QStringLiteral("rooms")));
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 2; }));

    QGuiApplication::clipboard()->setText(QStringLiteral("Code;Seats\r\nC303;30\r\nD404;40\r\nE505;50\r\n"));
    const auto click = [](QWidget *aForm, const char *aName) {
        auto *w = aForm->findChild<QAbstractButton *>(QLatin1String(aName));
        ASSERT_NE(w, nullptr) << aName;
        if (qobject_cast<QRadioButton *>(w))
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
        else
            QTest::mouseClick(w, Qt::LeftButton);
    };
    answers.Add([&](QWidget *aForm) {
        aForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(aForm));
        click(aForm, "bNext");   // Welcome: into this list
        click(aForm, "Button2"); // From Clipboard
        click(aForm, "bNext");
        click(aForm, "bNext");       // Format: the first row is the header
        click(aForm, "eSeparator1"); // Středník
        click(aForm, "bNext");
        click(aForm, "bNext"); // the assignment as it is offered
        click(aForm, "bFinish");
    });
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 1)).center());
    QTest::keyClick(grid, Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 5; })) << grid->model()->rowCount();
    DataButton("bApply");
    EXPECT_EQ(pxlibRows(file("rooms")), (QStringList{"A101|10", "B202|20", "C303|30", "D404|40", "E505|50"}));
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Tables made and dropped on the SQL page: what the folder cannot hold or keep is refused in the
// error window, naming the reason, and leaves every file as it was; what it can is made, and
// pxlib reads it back.
TEST_F(ParadoxScenario, sqlPage_createAndDrop_refusedWhereTheFolderCannot_madeWhereItCan)
{
    {
        QFile text(folder + QStringLiteral("/memo.db"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a table\n");
    }
    ASSERT_TRUE(StartOnFolder());
    ClickNode(QStringLiteral("Temporaly SQL"));
    QWidget *statement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    ASSERT_NE(statement, nullptr);
    ASSERT_NE(statement->findChild<QsciScintilla *>(QStringLiteral("eSQL")), nullptr);
    const auto run = [&](const QString &aStatement) { RunSqlStatement(statement, aStatement); };
    const auto filesNow = [&] {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        names.sort();
        return names;
    };
    QStringList wide;
    for (int i = 0; i < 70; ++i)
        wide << QStringLiteral("f%1 VARCHAR(254)").arg(i);
    const struct {
        QString sql;
        const char *said; // in the error window
    } refused[] = {
        {"CREATE TABLE wide (" + wide.join(QStringLiteral(", ")) + ")", "16378 bytes"},
        {QStringLiteral("CREATE TABLE m1 (A CHAR(2)); DROP TABLE parts"), "multiple statements"},
        {QStringLiteral("DROP TABLE memo"), "does not read as a Paradox table"},
        {QStringLiteral("CREATE TABLE copy1 AS SELECT * FROM parts"), "made from column definitions"},
        {QStringLiteral("UPDATE prices SET Price = 12345678901234567.89"), "field Price"},
    };
    const QStringList before = filesNow();
    for (const auto &c : refused) {
        run(c.sql);
        ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); }))
            << "no error for " << c.sql.toStdString();
        const QString said = FrmError->eError->toPlainText();
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.said))) << said.toStdString();
        FrmError->close();
        EXPECT_EQ(filesNow(), before) << c.sql.toStdString();
    }
    EXPECT_EQ(pxlibRows(file("prices")), (QStringList{"A1|10.25", "B2|20.50"}));
    EXPECT_EQ(pxlibRows(file("parts")), (QStringList{"A1|1", "B2|2"}));

    // the types the Fields page shows are taken: TEXT is a memo
    run(QStringLiteral("CREATE TABLE ucitele (Jmeno CHAR(20), Pozn TEXT)"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(file("ucitele")); }));
    run(QStringLiteral("INSERT INTO ucitele (Jmeno, Pozn) VALUES ('Novak', 'tridni')"));
    // a memo of 6 bytes, its first byte kept in the record (TEXT is BLOB(1, 1))
    EXPECT_TRUE(waitFor([&] {
        return pxlibRows(file("ucitele")).value(0).startsWith(QStringLiteral("Novak|6:t"));
    })) << pxlibRows(file("ucitele")).join(u'/').toStdString();
    run(QStringLiteral("UPDATE prices SET Price = '12345678901234567.89' WHERE Code = 'A1'"));
    EXPECT_TRUE(waitFor([&] {
        return pxlibRows(file("prices")) == QStringList{"A1|12345678901234567.89", "B2|20.50"};
    })) << pxlibRows(file("prices")).join(u'/').toStdString();
    EXPECT_FALSE(FrmError && FrmError->isVisible()) << FrmError->eError->toPlainText().toStdString();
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
    const auto run = [statement](const QString &aText) { RunSqlStatement(statement, aText); };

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
