// Saving while a page still holds what the user typed: Ctrl+S with the keyboard still in a text
// field of the connection's properties stores the typed text, as the window's "Save" command
// does.
#include "programtest.h"

namespace
{

class TypedSaveScenario : public ProgramTest
{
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
    QWidget *description = WaitFor<QWidget>(QStringLiteral("eDesc"));
    ASSERT_NE(description, nullptr);
    // Offscreen, the closed pop-up menu leaves no window active; the user's click gives it back.
    description->window()->activateWindow();
    ASSERT_TRUE(waitFor([&] { return description->isActiveWindow(); }));
    description->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() != nullptr; }));
    QWidget *typing = QApplication::focusWidget();
    QTest::keyClicks(typing, QStringLiteral("Customers of the shop"));
    QTest::keyClick(typing, Qt::Key_S, Qt::ControlModifier);

    EXPECT_TRUE(waitFor([&] { return LayoutHolds(QStringLiteral("Customers of the shop")); }))
        << "the typed description was not stored";
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
