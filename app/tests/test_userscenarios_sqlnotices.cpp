// What the program says about what it ran: the SQL page's Execute with nothing to run, the rows
// an UPDATE changed, the error window's report row readable, and the progress of an Apply
// counting the rows applied, not the rows of the table. The SQLite file is checked after each.
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

#include "kelsqlite.h"
#include "keluerror.h"
#include "keluprogress.h"
#include "programtest.h"

namespace
{

class SqlNoticeScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db,
                   {QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, price REAL)"),
                    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                   "WHERE i < 2000) INSERT INTO items SELECT i, 'item ' || i, 10 FROM n")});
    }
    // The texts of the project window's status bar.
    static QString StatusText()
    {
        QStringList texts;
        if (auto *bar = Projects()->findChild<QStatusBar *>(QStringLiteral("eStatus")))
            for (QLabel *label : bar->findChildren<QLabel *>())
                texts << label->text();
        return texts.join(u'|');
    }
    // The scratch statement's editor given aText (what it held replaced), then Execute.
    static void Execute(QWidget *aStatement, const QString &aText)
    {
        auto *text = aStatement->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
        ASSERT_NE(text, nullptr);
        text->setFocus(Qt::MouseFocusReason);
        text->selectAll();
        QTest::keyClick(text, Qt::Key_Delete);
        if (!aText.isEmpty())
            QTest::keyClicks(text, aText);
        Click(Button(aStatement, "Button2")); // Execute
    }

    QString db;
};

} // namespace

TEST_F(SqlNoticeScenario, executeSaysWhenThereIsNothingToRun_andHowManyRowsAnUpdateChanged)
{
    Start();
    NewConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    ClickNode(QStringLiteral("Temporaly SQL"));
    auto *statement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    ASSERT_NE(statement, nullptr);

    // An empty editor: Execute says there is nothing to run.
    QString said;
    answers.Add([&](QWidget *aBox) {
        for (auto *label : aBox->findChildren<QLabel *>())
            said += label->text();
        QTest::keyClick(aBox, Qt::Key_Return);
    });
    Execute(statement, QString());
    ASSERT_TRUE(waitFor([&] { return answers.Done(); })) << "nothing said";
    EXPECT_TRUE(said.contains(QStringLiteral("There is no statement to run"))) << said.toStdString();

    // An UPDATE: the rows it changed are shown.
    Execute(statement, QStringLiteral("UPDATE items SET price = 1 WHERE id <= 3"));
    EXPECT_TRUE(waitFor([] { return StatusText().contains(QStringLiteral("Rows changed: 3")); }))
        << StatusText().toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT COUNT(*) FROM items WHERE price = 1"), QStringList{"3"});
    // One that changes none says so too.
    Execute(statement, QStringLiteral("DELETE FROM items WHERE id > 5000"));
    EXPECT_TRUE(waitFor([] { return StatusText().contains(QStringLiteral("Rows changed: 0")); }))
        << StatusText().toStdString();

    // A statement the engine refuses: the error window, whose report row reads whole.
    Execute(statement, QStringLiteral("UPDATE nosuch SET x = 1"));
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no error shown";
    EXPECT_TRUE(CrushedControls(FrmError).isEmpty()) << CrushedControls(FrmError).join(u'\n').toStdString();
    QTest::mouseClick(FrmError->bSendError, Qt::LeftButton); // "Write report"
    ASSERT_TRUE(waitFor([] { return FrmError->rHelpType->isVisible(); }));
    EXPECT_GE(FrmError->rHelpType->height(), FrmError->rHelpType->minimumSizeHint().height());
    EXPECT_GE(FrmError->eMessage->height(), 40);
    EXPECT_TRUE(CrushedControls(FrmError).isEmpty()) << CrushedControls(FrmError).join(u'\n').toStdString();
    // The report row lies inside the window, below the buttons.
    EXPECT_GE(FrmError->rHelpType->y(), FrmError->bOk->geometry().bottom());
    EXPECT_LE(FrmError->eMessage->geometry().bottom(), FrmError->height());
    FrmError->close();
    EXPECT_EQ(sqliteRows(db, "SELECT COUNT(*) FROM items"), QStringList{"2000"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

TEST_F(SqlNoticeScenario, applyingThreeEditedRowsOfALongTable_countsTheThreeRows)
{
    Start();
    NewConnection(QStringLiteral("Shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(ShowTables(), nullptr);
    TTbEventGrid *grid = ViewData(0);
    ASSERT_NE(grid, nullptr);
    DataButton("bEdit");
    ASSERT_TRUE(TypeInCell(grid, 0, 2, QStringLiteral("first")));
    ASSERT_TRUE(TypeInCell(grid, 1, 2, QStringLiteral("second")));
    ASSERT_TRUE(TypeInCell(grid, 2, 2, QStringLiteral("third")));

    // What the progress window says while the rows are applied.
    QStringList seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (FrmProgress && FrmProgress->lFirst &&
            (seen.isEmpty() || seen.last() != FrmProgress->lFirst->text()))
            seen << FrmProgress->lFirst->text();
    });
    watch.start(0);
    DataButton("bApply");
    ASSERT_TRUE(waitFor([&] {
        return sqliteRows(db, "SELECT name FROM items WHERE id <= 3 ORDER BY id") ==
               QStringList{"first", "second", "third"};
    }));
    ASSERT_TRUE(waitFor([] { return !FrmProgress; }));
    watch.stop();
    seen.removeAll(QStringLiteral("First"));
    ASSERT_FALSE(seen.isEmpty()) << "no progress shown";
    // Counted against the three rows applied, not the 2000 of the table.
    for (const QString &text : seen)
        EXPECT_TRUE(text.endsWith(QStringLiteral("/3)"))) << text.toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT COUNT(*) FROM items WHERE name LIKE 'item %'"), QStringList{"1997"});
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
