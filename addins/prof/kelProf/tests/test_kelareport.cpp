// The action lists of kelProf: deleting reports, print and export commands, script commands.
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include "kelareport.h"
#include "keldialoganswers.h"
#include "keluprogress.h"
#include "proftest.h"

namespace
{

// Gives the tests what they share on top of ProfTest: a stock with chosen items, a lookup of one
// of its lists by type, script files in the program's folder and a count of the refreshes the
// stock asks for. A test usually starts the program, adds reports, builds a stock, calls a command
// of a list directly and checks the list, the file, the clipboard or the object.
class ActionTest : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        // The clipboard and the timers used below need a Qt application object.
        ensureApplication();
    }
    // The stock of an object with the given chosen items, its lists made.
    std::unique_ptr<TKelActionStock> stockFor(TKelObject *aData, const std::vector<TKelItemObject *> &aChosen)
    {
        auto stock = std::make_unique<TKelActionStock>();
        stock->Data = aData;
        // The handler holds the fixture, so a stock must not outlive its test; each test keeps it
        // in a local variable.
        stock->OnRefresh = [this](TKelItemObject *) { ++refreshes; };
        stock->CreateActions();
        for (TKelItemObject *item : aChosen)
            stock->AddObject(item);
        return stock;
    }
    // Goes through the lists in order and returns the first one that is a T or derived from it,
    // nullptr when there is none. The list belongs to the stock: the pointer is dead once the
    // stock is freed.
    template <class T> static T *listOf(TKelActionStock *aStock)
    {
        for (int i = 0; i < aStock->Count(); ++i)
            if (auto *list = dynamic_cast<T *>(aStock->GetAction(i)))
                return list;
        return nullptr;
    }
    // A script file of the program's "Scripts" folder; its path.
    QString scriptFile(const QString &aName, const QByteArray &aText) const
    {
        // The folder name is joined to app without a separator, so app has to end with one. An
        // existing folder is no error for mkpath.
        QDir().mkpath(app + QStringLiteral("Scripts"));
        const QString path = app + QStringLiteral("Scripts/") + aName;
        QFile f(path);
        // An EXPECT, not an ASSERT: the fatal form returns without a value and does not compile in
        // a function that returns a path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(aText);
        // The file is closed when f goes out of scope, so its text is on disk before a test runs
        // the script.
        return path;
    }
    // Gives an empty text when the log cannot be opened; it serves only to explain a failed check.
    QString readLog() const
    {
        QFile f(app + QStringLiteral("Kelbase.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Raised once per OnRefresh call of a stock made by stockFor.
    int refreshes = 0;
};

TEST_F(ActionTest, DeletingReportsAsksFirst)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    // The reports get the indexes 0 to 3 in this order, so GetItem(1) below is "Two".
    for (const char *name : {"One", "Two", "Three", "Four"})
        addReport(QLatin1String(name), {});
    ScopedDialogAnswers answers;
    {
        auto stock = stockFor(root, {root->GetItem(1)});
        // A refusal has to leave all four reports in place, although the question was asked.
        answers.confirms = {mrNo};
        listOf<TKelAReportList>(stock.get())->actDelete(nullptr);
        EXPECT_EQ(answers.questions.last(),
                  QStringLiteral("Do you really want to delete the selected report Two?"));
        EXPECT_EQ(root->Count(), 4);
    }
    {
        // With several items the question gives their number, here 3, in place of a name. Items 0
        // to 2 go in one command, so a deletion that skipped neighbours as the list shrinks would
        // leave more than "Four".
        auto stock = stockFor(root, {root->GetItem(0), root->GetItem(1), root->GetItem(2)});
        answers.confirms = {mrYes};
        listOf<TKelAReportList>(stock.get())->actDelete(nullptr);
        EXPECT_EQ(answers.questions.last(),
                  QStringLiteral("Do you really want to delete the 3 selected report?"));
    }
    EXPECT_EQ(names(root), QStringList{"Four"});
    // The table is queried only after Save, so the stored rows are checked as well as the list in
    // memory.
    root->Save();
    EXPECT_EQ(query(QStringLiteral("SELECT name FROM replst")), QStringList{"Four"});
}

TEST_F(ActionTest, OpenOnAReport_showsTheReportItself_notItsBands)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    // The report gets a band, so there is something below it that could be opened by mistake.
    addReport(QStringLiteral("One"), {{QStringLiteral("Row"), {"[name]"}}});
    TKelObject *shown = nullptr;
    // Catches the object the list is asked to show; comparing pointers then tells the report
    // itself from anything beneath it.
    root->OnChangeObject = [&](TKelObject *aObject) { shown = aObject; };
    auto stock = stockFor(root, {root->GetItem(0)});
    // stockFor only adds chosen items, so the active item has to be set separately.
    stock->ActiveItem = root->GetItem(0);
    listOf<TKelAReportList>(stock.get())->actOpen(nullptr);
    EXPECT_EQ(shown, root->GetItem(0));
}

TEST_F(ActionTest, PrintExportAndScriptCommandsServeEveryObject)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    TKelListObject *connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
    auto other = std::make_unique<TKelListObject>(nullptr);
    other->TypeObject = 9999; // a type no add-in knows
    // A list of reports, one of connections and one of an unknown type: the commands must not
    // depend on the type of the object or on a chosen item.
    for (TKelObject *object : std::vector<TKelObject *>{root, connections, other.get()}) {
        auto stock = stockFor(object, {});
        TKelAPrint *print = listOf<TKelAPrint>(stock.get());
        TKelAExecuteScript *scripts = listOf<TKelAExecuteScript>(stock.get());
        ASSERT_NE(print, nullptr) << object->TypeObject;
        ASSERT_NE(scripts, nullptr) << object->TypeObject;
        QStringList captions;
        // The captions of both lists run into one, print commands first, so the comparison fixes
        // their order and their number, five in all.
        for (TKelActionList *list : std::vector<TKelActionList *>{print, scripts})
            for (int i = 0; i < list->Actions->Count(); ++i)
                captions << list->Actions->GetItem(i)->Caption;
        EXPECT_EQ(captions, (QStringList{"Print", "Save as CSV", "Rows to clipboard", "Execute script",
                                         "Execute wizard"}));
        // The keys are looked up through the stock, not in one list, so they have to be found
        // whichever list holds the command.
        EXPECT_NE(stock->FindShortCut(scCtrl | scAlt | 'S'), nullptr);
        EXPECT_NE(stock->FindShortCut(scCtrl | scAlt | 'C'), nullptr);
        EXPECT_NE(stock->FindShortCut(scCtrl | 'E'), nullptr);
    }
}

TEST_F(ActionTest, SaveCsvWritesTheListOfTheActiveObjectOrNothingWhenCancelled)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    addReport(QStringLiteral("One"), {});
    addReport(QStringLiteral("Two"), {});
    // The report is marked as selected in the list itself and also chosen in the stock.
    root->GetItem(1)->SetSelected(true);
    auto stock = stockFor(root, {root->GetItem(1)});
    ScopedDialogAnswers answers;
    const QString file = app + QStringLiteral("reports.csv");
    // An empty file name answers the dialog as a cancel does; no file may appear then.
    answers.files = {QString()}; // cancelled
    listOf<TKelAPrint>(stock.get())->actSaveCSVDlg(nullptr);
    EXPECT_FALSE(QFile::exists(file));
    answers.files = {file};
    listOf<TKelAPrint>(stock.get())->actSaveCSVDlg(nullptr);
    // The cancelled dialog is recorded too, so the request with index 1 is the one that was
    // answered with a file.
    ASSERT_EQ(answers.fileRequests.size(), 2);
    EXPECT_TRUE(answers.fileRequests[1].promptOverwrite);
    EXPECT_EQ(answers.fileRequests[1].filter, QStringLiteral("CSV Files (*.csv)|*.csv"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The header, then the selected report only (its template runs over several lines).
    EXPECT_TRUE(text.startsWith(QStringLiteral("\"name\";\"template\";"))) << qPrintable(text);
    // The line break in front ties the name to the start of a row, so the same word inside a
    // template would not count.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\"Two\";")));
    EXPECT_FALSE(text.contains(QStringLiteral("\"One\"")));
}

TEST_F(ActionTest, ScriptCommandRunsAChosenFileOnTheObjectAndCancelRunsNothing)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    TKelItemObject *report = addReport(QStringLiteral("One"), {});
    // Self is the object the command was given. The script copies its name into "descpt", so the
    // value "ran on One" shows both that it ran and on which object.
    const QString script =
        scriptFile(QStringLiteral("rename.ifps3"),
                   "begin\r\n  Self['descpt'].AsString := 'ran on ' + Self['name'].AsString;\r\nend.\r\n");
    auto stock = stockFor(root, {report});
    ScopedDialogAnswers answers;
    // Progress is made beforehand, as otherwise the count of 0 after the cancelled dialog would
    // prove nothing.
    Properties->Progress->CreateProgress();
    answers.files = {QString()};
    listOf<TKelAExecuteScript>(stock.get())->actExecuteDlg(nullptr);
    EXPECT_EQ(Properties->Progress->Count(), 0); // cleared all the same
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(field(report, "descpt"), QString());
    answers.files = {script};
    listOf<TKelAExecuteScript>(stock.get())->actExecuteDlg(nullptr);
    EXPECT_EQ(field(report, "descpt"), QStringLiteral("ran on One"));
    // One refresh for the run; the cancelled dialog before it added none.
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(answers.fileRequests.size(), 2);
    EXPECT_EQ(answers.fileRequests[0].initialDir, app + QStringLiteral("Scripts"));
    // The wizard dialog is cancelled as well: only the folder it opens in is of interest here.
    answers.files = {QString()};
    listOf<TKelAExecuteScript>(stock.get())->actExecuteWizardDlg(nullptr);
    EXPECT_EQ(answers.fileRequests.last().initialDir, app + QStringLiteral("Wizards"));
}

// The script runs events (a modal loop, ProcessMessages): a timer that frees the stock, and the
// command's list with it, meanwhile leaves nothing of the list to be touched after the run.
TEST_F(ActionTest, AStockFreedWhileTheScriptRuns_endsTheCommandQuietly)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    TKelItemObject *report = addReport(QStringLiteral("One"), {});
    // The field is written after the events are processed, that is, when the stock is already
    // gone; the script has to finish all the same.
    const QString script =
        scriptFile(QStringLiteral("events.ifps3"), "begin\r\n  Properties.Application.ProcessMessages;\r\n"
                                                   "  Self['descpt'].AsString := 'ran';\r\nend.\r\n");
    auto stock = stockFor(root, {report});
    ScopedDialogAnswers answers;
    answers.files = {script};
    // A timer of 0 ms fires only when events are next processed, which happens inside the script.
    // The lambda resets the test's own pointer, so that variable must live until the command
    // returns.
    QTimer::singleShot(0, [&stock] { stock.reset(); });
    listOf<TKelAExecuteScript>(stock.get())->actExecuteDlg(nullptr);
    // An empty pointer shows that the timer fired during the command and not after it.
    EXPECT_EQ(stock, nullptr);
    EXPECT_EQ(field(report, "descpt"), QStringLiteral("ran")) << readLog().toStdString();
    // The handler went with the stock, so a finished run has nobody left to ask for a refresh.
    EXPECT_EQ(refreshes, 0);
}

TEST_F(ActionTest, PrintDialogWithoutAChosenObjectSaysSo)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    auto stock = stockFor(root, {});
    // Cleared first, so that a code left by an earlier step cannot pass for the expected one.
    kelError->Code.clear();
    listOf<TKelAPrint>(stock.get())->actPrintDlg(nullptr);
    EXPECT_EQ(kelError->Code, QStringLiteral("cannot_selected_object"));
}

TEST_F(ActionTest, RowsToClipboardTakesTheChosenObjects)
{
    TKelListObject *root = startProf();
    ASSERT_NE(root, nullptr);
    addReport(QStringLiteral("One"), {});
    addReport(QStringLiteral("Two"), {});
    // Unlike the CSV test, nothing is marked as selected in the list: the choice comes from the
    // stock alone.
    auto stock = stockFor(root, {root->GetItem(1)});
    listOf<TKelAPrint>(stock.get())->actCopyToClipboard(nullptr);
    const QString text = QGuiApplication::clipboard()->text();
    // The columns are parted by tabs and carry no quotes, where the CSV file has semicolons and
    // quoted names.
    EXPECT_TRUE(text.startsWith(QStringLiteral("name\ttemplate\t")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nTwo\t")));
    EXPECT_FALSE(text.contains(QStringLiteral("One")));
}

} // namespace
