// Fixed-point numbers as the user meets them: a NUMERIC(10,2) shows its two decimals on the SQL
// page's Result, whatever the value (whole, one decimal, negative, NULL); on the data page a
// number typed with more decimals is rounded half-up to the two the column keeps.
#include <QTabWidget>
#include <Qsci/qsciscintilla.h>

#include "kelsqlite.h"
#include "ovusgrid.h"
#include "programtest.h"

namespace
{

class ScaleScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db, {QStringLiteral("CREATE TABLE drugs (id INTEGER PRIMARY KEY, name VARCHAR(40), "
                                       "price NUMERIC(10,2))"),
                        QStringLiteral("INSERT INTO drugs VALUES (1, 'Acylpyrin', 145)"),
                        QStringLiteral("INSERT INTO drugs VALUES (2, 'Paralen', 12.3)"),
                        QStringLiteral("INSERT INTO drugs VALUES (3, 'Ibalgin', 120.25)"),
                        QStringLiteral("INSERT INTO drugs VALUES (4, 'Vrácení', -7.5)"),
                        QStringLiteral("INSERT INTO drugs VALUES (5, 'Neznámý', NULL)")});
    }
    // Types the statement on a new SQL page, runs it with Result and gives the grid of its rows.
    void RunOnSqlPage(const QString &sql, TTbEventGrid *&grid)
    {
        Start();
        NewConnection(QStringLiteral("shop"), db);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(ShowTables(), nullptr);
        ClickNode(QStringLiteral("Temporaly SQL"));
        auto *statement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
        ASSERT_NE(statement, nullptr);
        auto *text = statement->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
        ASSERT_NE(text, nullptr);
        text->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(text, sql);
        Click(Button(statement, "Button1")); // Result
        auto *results = statement->findChild<QTabWidget *>(QStringLiteral("PCSQL"));
        ASSERT_NE(results, nullptr);
        ASSERT_TRUE(waitFor([&] {
            grid = results->currentWidget() ? results->currentWidget()->findChild<TTbEventGrid *>() : nullptr;
            return grid && grid->model()->rowCount() == 5;
        })) << "no rows below the editor";
    }
    QString db;
};

} // namespace

TEST_F(ScaleScenario, sqlPageResult_showsANumericWithItsTwoDecimals)
{
    TTbEventGrid *grid = nullptr;
    RunOnSqlPage(QStringLiteral("SELECT name, price, price / 4.0 AS quarter FROM drugs ORDER BY id"), grid);
    ASSERT_FALSE(HasFatalFailure());
    QStringList prices;
    for (int row = 0; row < 5; ++row)
        prices << DataCell(grid, row, 2);
    EXPECT_EQ(prices, (QStringList{"145,00", "12,30", "120,25", "-7,50", ""}));
    // An expression's scale is not known: its value shows as before.
    EXPECT_EQ(DataCell(grid, 0, 3).trimmed(), QStringLiteral("36,250"));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// An expression has no declared type: its kind holds every row's value, so a whole first row
// does not cut the fractions of the rows after it.
TEST_F(ScaleScenario, sqlPageResult_expressionKeepsFractionsAfterAWholeFirstRow)
{
    TTbEventGrid *grid = nullptr;
    RunOnSqlPage(QStringLiteral("SELECT price * 2 FROM drugs ORDER BY id"), grid);
    ASSERT_FALSE(HasFatalFailure());
    QStringList doubled;
    for (int row = 0; row < 5; ++row)
        doubled << DataCell(grid, row, 1).trimmed();
    EXPECT_EQ(doubled, (QStringList{"290,000", "24,600", "240,500", "-15,000", ""}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// The data page of a table with a NUMERIC(10,2) and an unconstrained NUMERIC: prices typed with
// more decimals than two are rounded half-up when the edit is taken, so the grid shows what the
// file holds after Apply; the unconstrained column keeps what was typed.
TEST_F(ScaleScenario, dataPage_aPriceTypedWithMoreDecimals_isRoundedHalfUp_shownAndStoredSo)
{
    sqliteExec(db, {QStringLiteral("CREATE TABLE stock (id INTEGER PRIMARY KEY, price NUMERIC(10,2), "
                                   "weight NUMERIC)"),
                    QStringLiteral("INSERT INTO stock VALUES (1, 1, 1), (2, 2, 2), (3, 3, 3), (4, 4, 4)")});
    Start();
    NewConnection(QStringLiteral("shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    QTableView *tables = ShowTables();
    ASSERT_NE(tables, nullptr);
    TTbEventGrid *grid = ViewDataOf(tables, QStringLiteral("stock"), 4);
    ASSERT_NE(grid, nullptr);

    const struct {
        int row, column;
        const char *typed;
        const char *shown;
    } cases[] = {
        {0, 2, "12,345", "12,35"}, {1, 2, "99,999", "100,00"}, {2, 2, "7,5", "7,50"},
        {3, 2, "-1,005", "-1,01"}, {0, 3, "2,345", "2,345"},
    };
    DataButton("bEdit");
    for (const auto &c : cases)
        ASSERT_TRUE(TypeInCell(grid, c.row, c.column, QString::fromUtf8(c.typed))) << c.typed;
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, QStringLiteral("SELECT id, price, weight FROM stock ORDER BY id")),
              (QStringList{"1|12.35|2.345", "2|100|2", "3|7.5|3", "4|-1.01|4"}));
    for (const auto &c : cases)
        EXPECT_EQ(DataCell(grid, c.row, c.column), QString::fromUtf8(c.shown)) << c.typed;
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
