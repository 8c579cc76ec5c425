// Database diagrams on hand-made objects (nothing in the program makes them): the registered pages
// and commands of types 150 and 151, and the drawing page placing a table of the connection, or
// nothing when there is no connection.
#include <QPushButton>
#include <QScrollArea>

#include "keladiagram.h"
#include "kelccombo.h"
#include "kelcreatefrmlite.h"
#include "kelcreatefrmprof.h"
#include "keldialoganswers.h"
#include "kelfwidiagramtable.h"
#include "kelfwiselecttable.h"
#include "kelfwldiagram.h"
#include "kellitetypes.h"
#include "kelsqlite.h"
#include "keluaction.h"
#include "proftest.h"
#include "tablefixture.h"
#include "tbedit.h"

namespace
{

// The fixture builds a connection to a SQLite file with two tables and hangs a hand-made list of
// diagrams below the connection's folder. From there a test asks the registered package for the
// pages that accept an object, and works the drawing page through scripted answers to its table
// picker. Where the diagram hangs decides which tables can be picked: the drawing page gets its
// table list from the connection above it, and has none when there is no owner.
class Diagrams : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        ensureApplication();
        startProf();
        KelRegisterPackage(QStringLiteral("kelFrmLite.so"), RegisterKelFrmLite);
        KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
        TKelListObject *connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        ASSERT_NE(connections, nullptr);
        const QString db = app + "shop.sqlite";
        // Two tables, hence the count of 2 expected of the table list and of the picker.
        sqliteExec(db, {"CREATE TABLE src (n INTEGER)", "CREATE TABLE other (m INTEGER)"});
        connection = addTestConnection(connections, "NATIVE-SQLITE", db, "SQLite");
        connections->Save();
        folder = connection->GetObjectByType(KelLiteType::ConnectDirTableItem, owDown);
        ASSERT_NE(folder, nullptr);
    }
    void TearDown() override
    {
        // The list was made with an owner inside the connection, so it goes while the base
        // fixture's objects still exist.
        diagrams.reset();
        ProfTest::TearDown();
    }
    // A list of diagrams below aOwner holding one diagram "main".
    TKelItemObject *diagram(TKelObject *aOwner)
    {
        // Replaces the list of an earlier call. The returned diagram belongs to this list and
        // lives only until the next call or TearDown.
        diagrams = std::make_unique<TKelListObject>(aOwner);
        diagrams->TypeObject = kelDiagramListType;
        TKelItemObject *item = diagrams->AdoptItem(std::make_unique<TKelItemObject>(diagrams.get()));
        item->TypeObject = kelDiagramType;
        item->Fields->AddField(QStringLiteral("diname"), kft_string, QStringLiteral("main"));
        item->Fields->AddField(QStringLiteral("descpt"), kft_memo, QStringLiteral("the shop"));
        diagrams->AddItem(item);
        return item;
    }
    // The pages kelFrmProf makes for the object, by caption; the macro maker, offered for every
    // object, left out.
    static std::vector<std::unique_ptr<TKelFViewer>> pages(TKelObject *aObject, QStringList &aCaptions)
    {
        // Captions and pages are filled in step, so the caption at an index belongs to the page at
        // the same index. If the package is not registered, both stay empty.
        std::vector<std::unique_ptr<TKelFViewer>> made;
        TKelLibrary *prof = LibraryList->GetLibByName(KelFrmProfName());
        for (int v = 0; prof && v < prof->ViewCount(); ++v)
            if (prof->GetView(v)->CanCreateTo(aObject)) {
                // The caption is known only once the page exists, so the macro page is made too;
                // the unique_ptr destroys it when the loop moves on.
                std::unique_ptr<TKelFViewer> page(prof->GetView(v)->CreateView(nullptr, aObject));
                if (page->windowTitle() == QLatin1String("Macros"))
                    continue;
                aCaptions << page->windowTitle();
                made.push_back(std::move(page));
            }
        return made;
    }
    // Picks the table in the picker, then OK.
    static ScopedDialogAnswers::TFormAnswer pick(const QString &aName, int *aOffered)
    {
        // The answer runs later, when the picker opens, and writes through the pointer then. The
        // caller's variable must therefore live until the command has returned.
        return [aName, aOffered](QWidget *aForm) {
            auto *picker = qobject_cast<TFrmSelectTable *>(aForm);
            ASSERT_NE(picker, nullptr);
            *aOffered = picker->eTableName->count();
            // The search is case-sensitive by default, so "aB" does not find "Ab". A name that is
            // not offered gives -1, which leaves nothing selected when OK is clicked.
            const int index = picker->eTableName->findText(aName);
            picker->eTableName->setCurrentIndex(index);
            emit picker->eTableName->activated(index); // as a user's choice
            picker->bOk->click();
        };
    }

    TKelItemObject *connection = nullptr;
    TKelObject *folder = nullptr;
    std::unique_ptr<TKelListObject> diagrams;
};

} // namespace

TEST_F(Diagrams, aHandMadeDiagram_getsItsPagesAndCommands_andTheDrawingPlacesAPickedTable)
{
    TKelItemObject *main = diagram(folder);

    QStringList listCaptions;
    auto listPages = pages(diagrams.get(), listCaptions);
    EXPECT_EQ(listCaptions, QStringList{"Diagrams"});
    auto *list = dynamic_cast<TFrmDiagramList *>(listPages.at(0).get());
    ASSERT_NE(list, nullptr);
    TKelActionStock stock;
    // The data is set before the actions are created, because the stock chooses its actions for
    // that object.
    stock.Data = diagrams.get();
    stock.CreateActions();
    bool diagramCommands = false;
    // One diagram command among all the actions is enough.
    for (int i = 0; i < stock.Count(); ++i)
        diagramCommands |= dynamic_cast<TKelADiagram *>(stock.GetAction(i)) != nullptr;
    EXPECT_TRUE(diagramCommands);

    QStringList captions;
    auto itemPages = pages(main, captions);
    // The order matters as well as the captions, because the pages are fetched by position below.
    EXPECT_EQ(captions, (QStringList{"Properties", "Diagram"}));
    auto *properties = dynamic_cast<TFrmDiagramItem *>(itemPages.at(0).get());
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->ediname->text(), "main");
    auto *drawing = dynamic_cast<TFrmDiagramTable *>(itemPages.at(1).get());
    ASSERT_NE(drawing, nullptr);
    // Made smaller than the position the table window is moved to later, so that the drawing
    // really has to grow.
    drawing->resize(300, 200);
    drawing->show();
    ASSERT_NE(drawing->GetTableList(), nullptr);
    EXPECT_EQ(drawing->GetTableList()->TypeObject, KelLiteType::TableList);
    EXPECT_EQ(drawing->GetTableList()->Count(), 2);

    ScopedDialogAnswers answers;
    // Starts at -1, a count no picker can give, so a picker that never opened is told apart from
    // an empty one.
    int offered = -1;
    answers.forms.push_back(pick("src", &offered));
    drawing->actAddTable->trigger();
    EXPECT_EQ(offered, 2);
    ASSERT_EQ(drawing->Tables().size(), 1);
    TKelFloatingDiagram *window = drawing->Tables().at(0);
    EXPECT_EQ(window->Caption(), "src");
    EXPECT_EQ(window->GetTableName(), "src");
    EXPECT_NE(window->GetTable(), nullptr);
    EXPECT_EQ(window->width(), 200);
    // Moved beyond the drawing, the drawing grows to hold it.
    window->move(500, 400);
    QWidget *place = drawing->ePlace->widget();
    // QRect::right() is the last column inside the rectangle, hence the added 1. At x 500 and
    // width 200 it is 699, so the drawing must be at least 700 wide; the height follows the same
    // rule.
    EXPECT_GE(place->width(), window->geometry().right() + 1);
    EXPECT_GE(place->height(), window->geometry().bottom() + 1);

    // Cancel places nothing.
    answers.forms.push_back([](QWidget *aForm) { qobject_cast<TFrmSelectTable *>(aForm)->bCancel->click(); });
    drawing->actAddTable->trigger();
    EXPECT_EQ(drawing->Tables().size(), 1);
    // The global pointer to the picker is null again, so neither OK nor Cancel leaves one behind.
    EXPECT_EQ(FrmSelectTable, nullptr);
}

// Tables whose names differ in case only: the drawing places the one picked, not its twin.
TEST_F(Diagrams, aPickedTable_isPlaced_notItsTwinDifferingInCase)
{
    const QString dir = app + "twins";
    ASSERT_NO_FATAL_FAILURE(makeXmlTables(dir, {"Ab", "aB"}));
    TKelListObject *connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
    TKelItemObject *twins = addTestConnection(connections, "NATIVE-XML", dir, "SQLite");
    connections->Save();
    // The diagram hangs below the new connection, not the fixture's, so the twins are the only
    // tables it can offer.
    TKelItemObject *main = diagram(twins->GetObjectByType(KelLiteType::ConnectDirTableItem, owDown));
    QStringList captions;
    auto itemPages = pages(main, captions);
    ASSERT_EQ(captions, (QStringList{"Properties", "Diagram"}));
    auto *drawing = dynamic_cast<TFrmDiagramTable *>(itemPages.at(1).get());
    ASSERT_NE(drawing, nullptr);
    drawing->show();
    ASSERT_EQ(drawing->GetTableList()->Count(), 2);

    ScopedDialogAnswers answers;
    int offered = -1;
    // Both twins are picked in turn. A lookup that ignored case and settled on the same table each
    // time might pass for one name but would fail for the other.
    for (const QString name : {"aB", "Ab"}) {
        answers.forms.push_back(pick(name, &offered));
        drawing->actAddTable->trigger();
        EXPECT_EQ(offered, 2);
        ASSERT_FALSE(drawing->Tables().isEmpty());
        // The table placed last is at the end of the list, so this checks the pick just made.
        EXPECT_EQ(drawing->Tables().last()->GetTableName(), name);
        EXPECT_EQ(drawing->Tables().last()->Caption(), name);
    }
    EXPECT_EQ(drawing->Tables().size(), 2);
}

TEST_F(Diagrams, withoutAConnectionAbove_thePickerOffersNothing_andNothingIsPlaced)
{
    // No owner means no connection above the diagram, and so no table list for the drawing.
    TKelItemObject *alone = diagram(nullptr);
    QStringList captions;
    auto itemPages = pages(alone, captions);
    auto *drawing = dynamic_cast<TFrmDiagramTable *>(itemPages.at(1).get());
    ASSERT_NE(drawing, nullptr);
    EXPECT_EQ(drawing->GetTableList(), nullptr);
    ScopedDialogAnswers answers;
    int offered = -1;
    answers.forms.push_back(pick("src", &offered));
    drawing->actAddTable->trigger();
    // The change from -1 to 0 shows that the picker did open and was empty. The name was not
    // found, and OK with nothing selected must place no table.
    EXPECT_EQ(offered, 0);
    EXPECT_TRUE(drawing->Tables().isEmpty());
}
