// Event scripts of the macro library as a user meets them: a script hooked to an event of the
// connections that tries to free the very object its event runs for ends in a script error in
// the log; the program goes on and the connection stays, in the window and in the layout.
#include <QDir>
#include <QFile>

#include "programtest.h"

namespace
{

class EventScriptScenario : public ProgramTest
{
protected:
    QString Read(const QString &aFile) const
    {
        QFile f(home.filePath(aFile));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void Write(const QString &aFile, const QString &aText) const
    {
        QFile f(home.filePath(aFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aText.toUtf8());
    }
    // The macro "Events" of the connections (type 102) with a script for the message "Open".
    void HookOpen(const QString &aScript) const
    {
        QDir().mkpath(home.filePath(QStringLiteral("Actions")));
        Write(QStringLiteral("Actions/events.xml"),
              QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Actions><Action>"
                             "<name>Events</name><typeobject>102</typeobject><caption>Events</caption>"
                             "<state>1</state><Children><Action><name>Open</name><typeobject>102</typeobject>"
                             "<caption>Open</caption><scriptfilename>%1</scriptfilename></Action></Children>"
                             "</Action></Actions>\n")
                  .arg(home.filePath(QStringLiteral("Actions/Open.ifps3"))));
        Write(QStringLiteral("Actions/Open.ifps3"), aScript);
    }
};

} // namespace

// The script frees its connection's list while "Open" still holds the connection: refused as a
// script error.
TEST_F(EventScriptScenario, anOpenEventThatFreesItsOwnConnection_endsInAScriptErrorAndTheConnectionStays)
{
    const char *statements[] = {
        "TKelListObject(Self.Owner).Clear;",
        "TKelListObject(Self.Owner).DeleteAll;",
    };
    bool made = false;
    for (const char *statement : statements) {
        SCOPED_TRACE(statement);
        const QString db = home.filePath(QStringLiteral("shop.sqlite"));
        sqliteExec(db, {QStringLiteral("CREATE TABLE IF NOT EXISTS customer (id INTEGER PRIMARY KEY)")});
        HookOpen(QStringLiteral(
                     "begin\n  WriteToLog('open of ' + Self.Caption);\n  %1\n  WriteToLog('after');\nend.\n")
                     .arg(QString::fromLatin1(statement)));
        Write(QStringLiteral("Kelbase.log"), {});
        Start();
        if (!made) {
            NewConnection(QStringLiteral("Shop"), db);
            QTest::keyClick(ListGrid(), Qt::Key_S, Qt::ControlModifier); // saved for the next start
            ASSERT_TRUE(waitFor([&] { return LayoutHolds(QStringLiteral("Shop")); }));
        }
        made = true;
        QTableView *grid = ListGrid();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(waitFor([&] { return grid->model()->rowCount() == 1; }));

        // the connection's row, right-click, "Open"
        RightClick(grid->viewport(), grid->visualRect(grid->model()->index(0, 0)).center());
        ASSERT_TRUE(ClickMenuEntry(QStringLiteral("Open"))) << MenuEntries().join(u'|').toStdString();
        ASSERT_TRUE(waitFor([&] {
            return Read(QStringLiteral("Kelbase.log")).count(QStringLiteral("open of")) >= 2;
        })) << Read(QStringLiteral("Kelbase.log")).toStdString();
        const QString log = Read(QStringLiteral("Kelbase.log"));
        EXPECT_TRUE(log.contains(QStringLiteral("the event script of one of them is running")))
            << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("after"))) << log.toStdString();

        // the connection is still there, its folders shown; its tables open
        ClickNode(QStringLiteral("Shop"));
        ClickNode(QStringLiteral("Tables"));
        EXPECT_TRUE(waitFor([&] {
            QTableView *tables = ListGrid(QStringLiteral("FrmTableList"));
            return tables && tables->model()->rowCount() == 1;
        }));
        EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
        Stop();
        EXPECT_TRUE(LayoutHolds(QStringLiteral("Shop")));
    }
}
