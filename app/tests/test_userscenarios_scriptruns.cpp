// Scripts given with "-e" as a user runs them: one that fails tells where and why, one that
// empties the connection list takes the connections' nodes out of the tree, one that deletes a
// stored connection deletes its row and nothing of the generic objects.
#include <QDirIterator>

#include "keluparameters.h"
#include "programtest.h"

namespace
{

class ScriptRunScenario : public ProgramTest
{
protected:
    void TearDown() override
    {
        ProgramTest::TearDown();
        KelParametersHook = nullptr;
    }
    QString Write(const QString &aName, const QString &aText)
    {
        QFile f(home.filePath(aName));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(aText.toUtf8());
        return f.fileName();
    }
    QString Log() const
    {
        QString log;
        QDirIterator logs(home.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (logs.hasNext()) {
            QFile l(logs.next());
            if (l.open(QIODevice::ReadOnly))
                log += QString::fromUtf8(l.readAll());
        }
        return log;
    }
    static QStringList NodeTexts()
    {
        QStringList texts;
        auto *tree = Projects()->findChild<QTreeWidget *>(QStringLiteral("eTree"));
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            texts << (*it)->text(0);
        return texts;
    }
};

} // namespace

TEST_F(ScriptRunScenario, aCommandLineScriptThatFails_isReportedWithItsPlaceAndReason_andNoEmptyParentheses)
{
    const QString script = Write(QStringLiteral("x.pas"), QStringLiteral("var o: TKelObject; s: String;\n"
                                                                         "begin\n"
                                                                         "  o := nil;\n"
                                                                         "  s := o.Caption;\n"
                                                                         "end.\n"));
    KelParametersHook = [script] { return QStringList{QStringLiteral("-e"), script}; };
    Start();
    QString line;
    ASSERT_TRUE(waitFor([&] {
        const QStringList lines = Log().split(u'\n');
        for (const QString &l : lines)
            if (l.contains(QStringLiteral("Null Pointer Exception")))
                line = l.trimmed();
        return !line.isEmpty();
    })) << Log().toStdString();
    // where (row 4, column 10) and why; a script given as text has no file to name after it
    EXPECT_TRUE(line.contains(u'4') && line.contains(QStringLiteral("10"))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(": Null Pointer Exception"))) << line.toStdString();
}

TEST_F(ScriptRunScenario, aCommandLineScriptThatEmptiesTheConnectionList_takesTheConnectionsNodesOutOfTheTree)
{
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(db, {QStringLiteral("CREATE TABLE customer (id INTEGER PRIMARY KEY)")});
    Start();
    NewStoredConnection(QStringLiteral("Shop"), db);
    Stop();

    const QString script =
        Write(QStringLiteral("clear.ifps3"), QStringLiteral("begin\n"
                                                            "  Projects['connections'].Clear;\n"
                                                            "end.\n"));
    KelParametersHook = [script] { return QStringList{QStringLiteral("-e"), script}; };
    Start();
    auto *tree = Projects()->findChild<QTreeWidget *>(QStringLiteral("eTree"));
    ASSERT_NE(tree, nullptr);
    tree->expandAll();
    EXPECT_TRUE(waitFor([&] { return !NodeTexts().contains(QStringLiteral("Shop")); }))
        << NodeTexts().join(u'|').toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// A script given with "-e" deletes a stored connection: its row goes; the generic objects that
// another script stored, numbered as the connection is, stay whole.
TEST_F(ScriptRunScenario, aCommandLineScriptDeletingAStoredConnection_leavesTheGenericObjectsOfItsNumber)
{
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(db, {QStringLiteral("CREATE TABLE customer (id INTEGER PRIMARY KEY)")});
    Start();
    NewStoredConnection(QStringLiteral("Shop"), db);
    Stop();
    const QString layout = home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite"));
    const auto generic = [&layout] {
        QStringList rows;
        for (const char *sql :
             {"SELECT * FROM kelitems ORDER BY ident", "SELECT * FROM keldata ORDER BY ident",
              "SELECT * FROM kelmemo ORDER BY keldata"})
            rows << sqliteRows(layout, QString::fromLatin1(sql));
        return rows;
    };

    const QString make =
        Write(QStringLiteral("make.ifps3"),
              QStringLiteral("var l: TKelListObject; it: TKelItemObject; i: Integer;\n"
                             "begin\n"
                             "  l := TKelListObject.Create(Projects['connections']);\n"
                             "  for i := 1 to 3 do begin\n"
                             "    it := TKelItemObject.Create(l);\n"
                             "    it.Inserted := True;\n"
                             "    it.Changed := True;\n"
                             "    it.Fields.AddField('name', kft_string, 'g' + IntToStr(i));\n"
                             "    it.Fields.AddField('note', kft_memo, 'the long text');\n"
                             "    l.AddItem(it);\n"
                             "  end;\n"
                             "  l.Save;\n"
                             "  l.Free;\n"
                             "end.\n"));
    KelParametersHook = [make] { return QStringList{QStringLiteral("-e"), make}; };
    Start();
    ASSERT_TRUE(waitFor([&] {
        return sqliteRows(layout, "SELECT COUNT(*) FROM kelmemo") == QStringList{"3"};
    })) << Log().toStdString();
    // the script's list hung below the connections: they count as changed
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
    Stop();
    const QStringList before = generic();
    ASSERT_EQ(sqliteRows(layout, "SELECT ident FROM conlst"), QStringList{"1"});
    ASSERT_EQ(sqliteRows(layout, "SELECT ident FROM kelitems"), QStringList({"1", "2", "3"}));

    const QString remove =
        Write(QStringLiteral("remove.ifps3"),
              QStringLiteral("begin\n"
                             "  Projects.Project['connections'].Find('coname', 'Shop').Delete;\n"
                             "end.\n"));
    KelParametersHook = [remove] { return QStringList{QStringLiteral("-e"), remove}; };
    Start();
    EXPECT_TRUE(waitFor([&] { return sqliteRows(layout, "SELECT ident FROM conlst").isEmpty(); }))
        << Log().toStdString();
    // the user saves what the script left: the connection stays deleted
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    EXPECT_TRUE(sqliteRows(layout, "SELECT ident FROM conlst").isEmpty());
    EXPECT_EQ(generic(), before);
    EXPECT_TRUE(answers.Done());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// Only the project window in front is made at start: one behind another tab is made when its tab
// is first chosen, or when a script asks it to show an object, which it then shows.
TEST_F(ScriptRunScenario,
       aScriptAskingAProjectBehindAnotherTab_getsItsWindow_theOthersAreMadeWhenTheirTabIsChosen)
{
    const QString script = Write(QStringLiteral("show.ifps3"),
                                 QStringLiteral("begin\n"
                                                "  Projects['dialects'].ChangeObject(Projects['dialects']);\n"
                                                "end.\n"));
    KelParametersHook = [script] { return QStringList{QStringLiteral("-e"), script}; };
    TFrmMain *main = Start();
    const auto window = [main](const QString &aProject) -> TFrmTreeList * {
        const TKelListObject *root = LibraryList->Projects.GetProject(aProject);
        for (int i = 0; root && i < main->PC->count(); ++i)
            if (auto *w = qobject_cast<TFrmTreeList *>(main->PC->widget(i)); w && w->Root() == root)
                return w;
        return nullptr;
    };
    TFrmTreeList *connections = window(QStringLiteral("connections"));
    TFrmTreeList *dialects = window(QStringLiteral("dialects"));
    TFrmTreeList *reports = window(QStringLiteral("Reports"));
    ASSERT_TRUE(connections && dialects && reports);
    EXPECT_EQ(main->PC->currentWidget(), connections);
    EXPECT_TRUE(connections->FormBuilt());
    // Asked while behind its tab: made, showing what was asked, its tab left where it was.
    EXPECT_TRUE(dialects->FormBuilt());
    EXPECT_EQ(dialects->CurrentObject(), dialects->Root());
    EXPECT_NE(dialects->findChild<QTreeWidget *>(QStringLiteral("eTree")), nullptr);
    EXPECT_FALSE(dialects->isVisible());
    // Asked by nobody: nothing of it is made.
    EXPECT_FALSE(reports->FormBuilt());
    EXPECT_EQ(reports->findChild<QTreeWidget *>(), nullptr);

    QTabBar *tabs = main->PC->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(main->PC->indexOf(reports)).center());
    ASSERT_TRUE(reports->FormBuilt());
    EXPECT_TRUE(reports->eTree->isVisible());
    ASSERT_NE(reports->eTree->topLevelItem(0), nullptr);
    EXPECT_EQ(TFrmTreeList::NodeObject(reports->eTree->topLevelItem(0)), reports->Root());
    EXPECT_EQ(reports->CurrentObject(), reports->Root());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}
