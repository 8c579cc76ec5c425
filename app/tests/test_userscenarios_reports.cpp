// The Professional add-in as a user meets it: the "Reports" window opens at start, and on a row of
// the connection list the keys Ctrl+Alt+C (rows to the clipboard), Ctrl+Alt+S (rows to a CSV
// file) and Ctrl+E (a script of "Scripts/") work; dialogs are answered through their own widgets.
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QTableView>

#include "kelsqlite.h"
#include "keluerror.h"
#include "programtest.h"

namespace
{

class ReportScenario : public ProgramTest
{
protected:
    // The connection row chosen with a click, then a key with modifiers on the grid.
    void KeyOnRow(QTableView *aGrid, Qt::Key aKey, Qt::KeyboardModifiers aModifiers)
    {
        const QPoint at = aGrid->visualRect(aGrid->model()->index(0, 0)).center();
        QTest::mouseClick(aGrid->viewport(), Qt::LeftButton, {}, at);
        QTest::keyClick(aGrid, aKey, aModifiers);
    }
};

TEST_F(ReportScenario, reportsWindowOpens_andRowKeysCopySaveAndRunAScript)
{
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(db, {QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)")});
    const QString scripts = home.filePath(QStringLiteral("Scripts"));
    QDir().mkpath(scripts);
    const QString script = scripts + QStringLiteral("/rename.ifps3");
    QFile s(script);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("begin\r\n  Self['coname'].AsString := 'renamed by script';\r\nend.\r\n");
    s.close();

    Start();
    ASSERT_NE(LibraryList->Projects.GetProject(QStringLiteral("Reports")), nullptr)
        << kelError->Code.toStdString();
    // The reports have a project window of their own, a tab beside the connections.
    TFrmTreeList *reportsWindow = nullptr;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *tree = qobject_cast<TFrmTreeList *>(w);
            tree && tree->Root() == LibraryList->Projects.GetProject(QStringLiteral("Reports")))
            reportsWindow = tree;
    ASSERT_NE(reportsWindow, nullptr) << "no Reports window";
    EXPECT_EQ(reportsWindow->windowTitle(), QStringLiteral("Reports"));
    NewConnection(QStringLiteral("shop"), db);
    ASSERT_FALSE(HasFatalFailure());
    QTableView *grid = ListGrid();
    ASSERT_NE(grid, nullptr);

    QGuiApplication::clipboard()->clear();
    KeyOnRow(grid, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(waitFor(
        [] { return QGuiApplication::clipboard()->text().contains(QStringLiteral("\tshop\t")); }, 5000))
        << QGuiApplication::clipboard()->text().toStdString();

    const QString csv = home.filePath(QStringLiteral("connections.csv"));
    answers.Add(ChooseFile(csv));
    KeyOnRow(grid, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return QFileInfo::exists(csv); }, 5000))
        << "no CSV file " << answers.unexpected.join(u'|').toStdString() << kelError->Code.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("sorkey;\"coname\";")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(";\"shop\";")) << bytes.toStdString();

    answers.Add(ChooseFile(script));
    KeyOnRow(grid, Qt::Key_E, Qt::ControlModifier);
    TKelListObject *connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
    const auto name = [connections] {
        return connections->Count() ? connections->GetItem(0)->GetFBN(QStringLiteral("coname"))->GetString()
                                    : QString();
    };
    EXPECT_TRUE(waitFor([&] { return name() == QStringLiteral("renamed by script"); }, 10000))
        << name().toStdString();

    // Closing asks whether to save the changes: Yes; the renamed connection is stored.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    const QStringList names =
        sqliteRows(home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite")), "SELECT coname FROM conlst");
    EXPECT_EQ(names, QStringList{"renamed by script"});
    // The report tables were made in the static layout database.
    const QStringList tables =
        sqliteRows(home.filePath(QStringLiteral("Layout/KelbaseLayout_static.sqlite")),
                   "SELECT name FROM sqlite_master WHERE name IN ('replst','repbnd','repfld')");
    EXPECT_EQ(tables.size(), 3);
}

} // namespace
