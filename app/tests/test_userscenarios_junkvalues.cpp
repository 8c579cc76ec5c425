// A SQLite column holds whatever was written into it: a date column may hold a text that is no
// date. Viewing such a table ends the fetch at that row, says so once, and leaves the page usable.
#include <QPlainTextEdit>
#include <QStatusBar>

#include "keluerror.h"
#include "programtest.h"

namespace
{

class JunkValueScenario : public ProgramTest
{
protected:
    // What the error window shows, empty when it is not open.
    static QString shownErrors()
    {
        return FrmError && FrmError->isVisible() ? FrmError->eError->toPlainText() : QString();
    }
};

} // namespace

TEST_F(JunkValueScenario, viewDataOfATableWithATextInADateColumn_endsAtThatRow_andSaysSoOnce)
{
    const QString db = home.filePath(QStringLiteral("visits.sqlite"));
    sqliteExec(db,
               {QStringLiteral("CREATE TABLE visits (id INTEGER PRIMARY KEY, name VARCHAR(40), day DATE)"),
                QStringLiteral("INSERT INTO visits VALUES (1, 'Anna', '2024-05-01')"),
                QStringLiteral("INSERT INTO visits VALUES (2, 'Bert', 'soon')"),
                QStringLiteral("INSERT INTO visits VALUES (3, 'Cecil', '2024-05-03')")});
    Start();
    NewConnection(QStringLiteral("visits"), db);
    ASSERT_NE(ShowTables(), nullptr) << "the table list does not show";
    // The page comes with its fetch over (ViewData waits for that).
    TTbEventGrid *grid = ViewData(0);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(waitFor([] { return !shownErrors().isEmpty(); })) << "the failure is not shown";
    // The fetch is over (ViewData waited for that): the failure does not come again.
    const QString shown = shownErrors();
    EXPECT_EQ(shown.count(QStringLiteral("'soon'")), 1) << shown.toStdString();
    FrmError->close();
    EXPECT_EQ(grid->RowCount() - 1, 1) << "the row before the unreadable one is not shown";
    // The page says its result is incomplete.
    QStringList labels;
    for (auto *label : DataPage()->window()->findChildren<QLabel *>())
        if (label->isVisible())
            labels << label->text();
    EXPECT_TRUE(labels.join(u'|').contains(QStringLiteral("incomplete"))) << labels.join(u'|').toStdString();
    // The page still works: the fetched row is edited and applied.
    DataButton("bEdit");
    QLineEdit *editor = EditCell(grid, 0, 2); // Anna's name
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Annabel"));
    QTest::keyClick(editor, Qt::Key_Return);
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM visits ORDER BY id"),
              (QStringList{"Annabel", "Bert", "Cecil"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
