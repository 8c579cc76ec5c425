// The connection page as a user meets it: the alias's "Generate" dialogs of the MySQL, ODBC and
// BDE models take what was typed when Enter is pressed in them, as OK does, and the connection
// keeps that alias in the layout database. A saved connection whose tables and data were only
// looked at is no change: collapsing its node and leaving the program ask nothing, also after
// statements were run on its scratch statement, which is never stored.
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>

#include "kelsqlite.h"
#include "programtest.h"

namespace
{

class ConnectionScenario : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db, {QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name VARCHAR(40))"),
                        QStringLiteral("INSERT INTO customers VALUES (1, 'Anna')"),
                        QStringLiteral("CREATE TABLE orders (id INTEGER PRIMARY KEY, customer INTEGER)")});
    }
    // Right-click below the connection list's rows, "New", the model chosen and the name typed;
    // the page is left open.
    static QLineEdit *NewConnectionPage(const QString &aName, const QString &aModel)
    {
        QTableView *grid = ListGrid();
        EXPECT_NE(grid, nullptr);
        if (!grid)
            return nullptr;
        RightClick(grid->viewport(), QPoint(40, grid->viewport()->height() - 8));
        EXPECT_TRUE(ClickMenuEntry(QStringLiteral("New"))) << MenuEntries().join(u'|').toStdString();
        auto *name = WaitFor<QLineEdit>(QStringLiteral("eConnection"));
        EXPECT_NE(name, nullptr) << "no connection page";
        if (!name)
            return nullptr;
        Choose(Find<QComboBox>(QStringLiteral("eModel")), aModel);
        if (auto *dialect = Find<QComboBox>(QStringLiteral("eDialect")); dialect && dialect->count())
            Choose(dialect, QStringLiteral("SQLite"));
        TypeInto(name, aName);
        return name;
    }
    // Return pressed in the control, as the user does with the dialog in front.
    static void PressReturn(QWidget *aControl)
    {
        aControl->window()->activateWindow();
        waitFor([&] { return aControl->isActiveWindow(); });
        aControl->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(aControl, Qt::Key_Return);
    }
    // The node of the saved connection "shop" closed with a click on its branch sign, then the
    // program left: neither asks anything, and the layout database keeps the connection.
    void CollapseAndExit()
    {
        QTreeWidgetItem *connection = OpenNode(QStringLiteral("shop"));
        ASSERT_NE(connection, nullptr);
        ClickBranchSign(connection);
        ASSERT_TRUE(
            waitFor([&] { return connection->childCount() == 0 && !QApplication::activeModalWidget(); }));
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();

        Stop();
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
        EXPECT_EQ(StoredAliases(), QStringList{"shop|" + db});
    }
    QStringList StoredAliases() const
    {
        return sqliteRows(home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite")),
                          "SELECT coname, alias FROM conlst ORDER BY coname");
    }

    QString db;
};

} // namespace

TEST_F(ConnectionScenario, generateDialogs_EnterTakesWhatWasTyped_asOK_andTheAliasIsStored)
{
    Start();
    const struct {
        const char *name, *model;
        std::function<void(QWidget *)> type; // fills the dialog and presses Return in it
        QString alias;
    } cases[] = {
        {"maria", "NATIVE-MYSQL",
         [](QWidget *aDialog) {
             TypeInto(aDialog->findChild<QLineEdit *>(QStringLiteral("eHost")), QStringLiteral("db.example"));
             TypeInto(aDialog->findChild<QLineEdit *>(QStringLiteral("ePort")), QStringLiteral("3307"));
             TypeInto(aDialog->findChild<QLineEdit *>(QStringLiteral("eDatabase")), QStringLiteral("shop"));
             PressReturn(aDialog->findChild<QLineEdit *>(QStringLiteral("eDatabase")));
         },
         QStringLiteral("db.example;3307;shop;")},
        {"odbc", "ADO",
         [](QWidget *aDialog) {
             TypeInto(aDialog->findChild<QLineEdit *>(QStringLiteral("eConnectionString")),
                      QStringLiteral("DSN=pharmacy"));
             // Enter on the driver list, which does not take it.
             PressReturn(aDialog->findChild<QComboBox *>(QStringLiteral("eDriver")));
         },
         QStringLiteral("DSN=pharmacy")},
        {"paradox", "BDE",
         [](QWidget *aDialog) {
             auto *alias = aDialog->findChild<QComboBox *>(QStringLiteral("eAlias"));
             alias->setFocus(Qt::OtherFocusReason);
             TypeInto(alias->lineEdit(), QStringLiteral("kelshop"));
             PressReturn(alias->lineEdit());
         },
         QStringLiteral("kelshop")},
    };
    const TKelListObject *connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
    ASSERT_NE(connections, nullptr);
    QStringList wanted;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        QLineEdit *name = NewConnectionPage(QLatin1String(c.name), QLatin1String(c.model));
        ASSERT_NE(name, nullptr);
        bool answered = false;
        bool closed = false;
        answers.Add([&](QWidget *aDialog) {
            answered = true;
            c.type(aDialog);
            closed = !aDialog->isVisible();
        });
        Click(Find<QAbstractButton>(QStringLiteral("BitBtn1")));
        ASSERT_TRUE(waitFor([&] { return answered; }));
        EXPECT_TRUE(closed) << "Enter left the dialog open";
        EXPECT_EQ(Find<QLineEdit>(QStringLiteral("eAlias"))->text(), c.alias);
        ASSERT_TRUE(ClickButton(name->window(), QStringLiteral("OK")));
        ASSERT_TRUE(waitFor([&] { return connections->Count() == int(wanted.size()) + 1; }))
            << answers.unexpected.join(u'\n').toStdString();
        ASSERT_NE(ListGrid(QStringLiteral("FrmConnectList")), nullptr);
        wanted << QLatin1String(c.name) + u'|' + c.alias;
    }
    QTest::keyClick(ListGrid(), Qt::Key_S, Qt::ControlModifier);
    wanted.sort();
    EXPECT_TRUE(waitFor([&] { return StoredAliases() == wanted; }))
        << StoredAliases().join(u'\n').toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

TEST_F(ConnectionScenario, aSavedConnectionOnlyLookedAt_collapsingItsNodeAndExit_askNothing)
{
    Start();
    NewStoredConnection(QStringLiteral("shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    // Its tables listed, a table's data and fields shown.
    ClickNode(QStringLiteral("Tables"));
    QTableView *tables = ListGrid(QStringLiteral("FrmTableList"));
    ASSERT_NE(tables, nullptr);
    ASSERT_TRUE(waitFor([&] { return tables->model()->rowCount() == 2; }));
    ClickNode(QStringLiteral("customers"));
    for (const char *tab : {"Fields", "Indexes"}) {
        ASSERT_NE(ShowTab(QLatin1String(tab)), nullptr) << tab;
        EXPECT_TRUE(waitFor([&] {
            for (auto *view : Projects()->findChildren<QTableView *>())
                if (view->isVisible() && view->model()->rowCount() > 0)
                    return true;
            return false;
        })) << tab;
    }

    CollapseAndExit();
}

TEST_F(ConnectionScenario, statementsRunOnTheScratchStatement_areNoChange_collapsingAndExitAskNothing)
{
    Start();
    NewStoredConnection(QStringLiteral("shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    ClickNode(QStringLiteral("Temporaly SQL"));
    auto *statement = WaitFor<QWidget>(QStringLiteral("FrmSqlItem"));
    ASSERT_NE(statement, nullptr);
    auto *text = statement->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
    auto *results = statement->findChild<QTabWidget *>(QStringLiteral("PCSQL"));
    ASSERT_NE(text, nullptr);
    ASSERT_NE(results, nullptr);
    // Result shows the rows below the editor (and files the text in the statement's history).
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    QTest::keyClicks(text, QStringLiteral("SELECT name FROM customers"));
    Click(Button(statement, QStringLiteral("Button1")));
    ASSERT_TRUE(waitFor([&] {
        auto *rows = results->currentWidget() ? results->currentWidget()->findChild<QTableView *>() : nullptr;
        return rows && rows->model()->rowCount() == 1;
    })) << "no rows below the editor";
    // Another text, filed by Next; Previous shows it again, and once more the first.
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(text, QStringLiteral("SELECT id FROM orders"));
    Click(Button(statement, QStringLiteral("Button4")));
    Click(Button(statement, QStringLiteral("Button3")));
    EXPECT_EQ(text->text().trimmed(), QStringLiteral("SELECT id FROM orders"));
    Click(Button(statement, QStringLiteral("Button3")));
    EXPECT_TRUE(waitFor([&] {
        return text->text().trimmed() == QStringLiteral("SELECT name FROM customers");
    })) << text->text().toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();

    CollapseAndExit();
    EXPECT_EQ(
        sqliteRows(home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite")), "SELECT name FROM sqllst"),
        QStringList());
}
