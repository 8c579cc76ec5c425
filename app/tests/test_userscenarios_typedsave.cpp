// Saving while a page still holds what the user typed: Ctrl+S with the keyboard still in a text
// field of the connection's properties stores the typed text, as the window's "Save" command
// does; so does the exit's question.
#include <QMenuBar>

#include "kelsqlite.h"
#include "programtest.h"

namespace
{

class TypedSaveScenario : public ProgramTest
{
protected:
    // Types aText into the description of the connection's page, the keyboard left there; the
    // widget that took the keys, or nullptr.
    static QWidget *TypeDescription(const QString &aText)
    {
        QWidget *description = WaitFor<QWidget>(QStringLiteral("eDesc"));
        if (!description)
            return nullptr;
        // Offscreen, the closed pop-up menu leaves no window active; the user's click gives it back.
        description->window()->activateWindow();
        if (!waitFor([&] { return description->isActiveWindow(); }))
            return nullptr;
        description->setFocus(Qt::MouseFocusReason);
        if (!waitFor([&] { return QApplication::focusWidget() != nullptr; }))
            return nullptr;
        QWidget *typing = QApplication::focusWidget();
        QTest::keyClicks(typing, aText);
        return typing;
    }
};

} // namespace

TEST_F(TypedSaveScenario, ctrlSWhileTypingTheConnectionsDescription_storesTheTypedText)
{
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(db, {QStringLiteral("CREATE TABLE customer (id INTEGER PRIMARY KEY)")});
    Start();
    NewStoredConnection(QStringLiteral("Shop"), db);

    // the connection's row, "Edit"; the description typed into, Ctrl+S with the keyboard still there
    QTableView *grid = ListGrid();
    RightClick(grid->viewport(), grid->visualRect(grid->model()->index(0, 1)).center());
    ASSERT_TRUE(ClickMenuEntry(QStringLiteral("Edit"))) << MenuEntries().join(u'|').toStdString();
    QWidget *typing = TypeDescription(QStringLiteral("Customers of the shop"));
    ASSERT_NE(typing, nullptr);
    QTest::keyClick(typing, Qt::Key_S, Qt::ControlModifier);

    EXPECT_TRUE(waitFor([&] { return LayoutHolds(QStringLiteral("Customers of the shop")); }))
        << "the typed description was not stored";
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// System -> Exit while the keyboard is still in the description being typed: the exit asks
// about the changed connection (also when the description is all that changed), and Yes stores
// the description with the rest.
TEST_F(TypedSaveScenario, exitWhileTypingTheConnectionsDescription_asksAndStoresIt)
{
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(db, {QStringLiteral("CREATE TABLE customer (id INTEGER PRIMARY KEY)")});
    const QString layout = home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite"));
    const struct {
        const char *what;
        const char *name; // typed over the connection's name first; nullptr: left
        const char *stored;
    } cases[] = {{"description only", nullptr, "Shop|Customers of the shop"},
                 {"name and description", "Shop2", "Shop2|Customers of the shop"}};
    int asked = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.name == nullptr) {
            Start();
            NewStoredConnection(QStringLiteral("Shop"), db);
        } else {
            sqliteExec(layout, {QStringLiteral("UPDATE conlst SET descpt = NULL")});
            Start();
        }
        ASSERT_FALSE(HasFatalFailure());
        QTableView *grid = ListGrid();
        ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; }));
        RightClick(grid->viewport(), grid->visualRect(grid->model()->index(0, 1)).center());
        ASSERT_TRUE(ClickMenuEntry(QStringLiteral("Edit"))) << MenuEntries().join(u'|').toStdString();
        if (c.name)
            TypeInto(WaitFor<QLineEdit>(QStringLiteral("eConnection")), QLatin1String(c.name));
        ASSERT_NE(TypeDescription(QStringLiteral("Customers of the shop")), nullptr);

        // System -> Exit; Yes to every question it asks.
        asked = 0;
        for (int i = 0; i < 2; ++i)
            answers.Add([&asked](QWidget *aBox) {
                ++asked;
                ClickButton(aBox, QStringLiteral("Yes"));
            });
        SystemExit();
        ASSERT_TRUE(waitFor([] { return !FrmMain || !FrmMain->isVisible(); })) << "the program still runs";
        EXPECT_GE(asked, 1) << "the exit asked nothing";
        delete FrmMain.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(sqliteRows(layout, "SELECT coname, descpt FROM conlst"),
                  QStringList{QLatin1String(c.stored)});
    }
}
