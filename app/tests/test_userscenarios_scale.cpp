// Fixed-point numbers as the user meets them: a NUMERIC(10,2) shows its two decimals on the SQL
// page's Result, whatever the value (whole, one decimal, negative, NULL).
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
    QString db;
};

} // namespace

TEST_F(ScaleScenario, sqlPageResult_showsANumericWithItsTwoDecimals)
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
    QTest::keyClicks(text,
                     QStringLiteral("SELECT name, price, price / 4.0 AS quarter FROM drugs ORDER BY id"));
    Click(Button(statement, "Button1")); // Result
    auto *results = statement->findChild<QTabWidget *>(QStringLiteral("PCSQL"));
    ASSERT_NE(results, nullptr);
    TTbEventGrid *grid = nullptr;
    ASSERT_TRUE(waitFor([&] {
        grid = results->currentWidget() ? results->currentWidget()->findChild<TTbEventGrid *>() : nullptr;
        return grid && grid->model()->rowCount() == 5;
    })) << "no rows below the editor";
    QStringList prices;
    for (int row = 0; row < 5; ++row)
        prices << DataCell(grid, row, 2);
    EXPECT_EQ(prices, (QStringList{"145,00", "12,30", "120,25", "-7,50", ""}));
    // An expression's scale is not known: its value shows as before.
    EXPECT_EQ(DataCell(grid, 0, 3).trimmed(), QStringLiteral("36,250"));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
