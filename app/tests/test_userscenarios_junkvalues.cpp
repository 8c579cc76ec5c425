// A SQLite column holds whatever was written into it: a date column may hold a text that is no
// date. Viewing such a table ends the fetch at that row, says so once, and leaves the page usable.
#include <QClipboard>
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
    // The table "visits" (id, name, day DATE) with the rows given as value lists, shown on a data
    // page of a new connection (its fetch over).
    TTbEventGrid *VisitsData(const QStringList &aRows)
    {
        QStringList statements{
            QStringLiteral("CREATE TABLE visits (id INTEGER PRIMARY KEY, name VARCHAR(40), day DATE)")};
        for (const QString &row : aRows)
            statements << QStringLiteral("INSERT INTO visits VALUES (%1)").arg(row);
        sqliteExec(db, statements);
        Start();
        NewConnection(QStringLiteral("visits"), db);
        EXPECT_NE(ShowTables(), nullptr) << "the table list does not show";
        return ViewData(0);
    }

    const QString db = home.filePath(QStringLiteral("visits.sqlite"));
};

} // namespace

TEST_F(JunkValueScenario, viewDataOfATableWithATextInADateColumn_endsAtThatRow_andSaysSoOnce)
{
    // The page comes with its fetch over (ViewData waits for that).
    TTbEventGrid *grid =
        VisitsData({"1, 'Anna', '2024-05-01'", "2, 'Bert', 'soon'", "3, 'Cecil', '2024-05-03'"});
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
    ASSERT_TRUE(TypeInCell(grid, 0, 2, QStringLiteral("Annabel"))); // Anna's name
    DataButton("bApply");
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM visits ORDER BY id"),
              (QStringList{"Annabel", "Bert", "Cecil"}));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// An import writes the texts of the file into the rows as they stand: a text that is no date
// stands in the date column of an imported row. The row is edited, then Cancel takes it back.
TEST_F(JunkValueScenario, importedRowWithATextInADateColumn_editedAndCancelled_isTakenBack)
{
    TTbEventGrid *grid = VisitsData({"1, 'Anna', '2024-05-01'"});
    ASSERT_NE(grid, nullptr);

    QGuiApplication::clipboard()->setText(QStringLiteral("id;name;day\r\n2;Bert;soon\r\n"));
    auto click = [](QWidget *aForm, const char *aName) {
        auto *w = aForm->findChild<QAbstractButton *>(QLatin1String(aName));
        ASSERT_NE(w, nullptr) << aName;
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << aName;
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
    };
    answers.Add([&](QWidget *aForm) {
        aForm->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(aForm));
        click(aForm, "bNext");       // Welcome: into this list
        click(aForm, "Button2");     // From Clipboard
        click(aForm, "bNext");       // Source
        click(aForm, "bNext");       // Format
        click(aForm, "eSeparator1"); // Středník
        click(aForm, "bNext");       // Separators
        click(aForm, "bNext");       // Assignment
        click(aForm, "bFinish");
    });
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 2)).center());
    QTest::keyClick(grid, Qt::Key_I, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return answers.Done() && !QApplication::activeModalWidget(); }));
    ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 2; })) << grid->model()->rowCount();

    // Bert's name typed over, then Cancel.
    auto *edit = DataPage()->findChild<QAbstractButton *>(QStringLiteral("bEdit"));
    ASSERT_NE(edit, nullptr);
    if (!edit->isChecked())
        DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 1, 2, QStringLiteral("Bertram")));
    DataButton("bCancel");
    EXPECT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; })) << "the imported row stays";
    auto *apply = DataPage()->findChild<QAbstractButton *>(QStringLiteral("bApply"));
    ASSERT_NE(apply, nullptr);
    EXPECT_FALSE(apply->isEnabled()) << "changes are still pending after Cancel";
    EXPECT_EQ(sqliteRows(db, "SELECT count(*) FROM visits"), QStringList{"1"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
