// Database diagrams: kelProf attaches none of their behaviour; attached by the test, with a layout
// table declared for each item class, a connection's diagrams and the tables placed on them are
// stored under their owners and come back per connection and per diagram, a pasted item of a name
// already listed is merged, and a table finds the diagram it is placed on. Real SQLite layout file.
#include "keldconnectdir_prof.h"
#include "kellitetypes.h"
#include "kelproftypes.h"
#include "kelsqlite.h"
#include "keludiagram.h"
#include "proftest.h"
#include "tablefixture.h"

namespace
{

// The length matters only for the string columns, so the other types leave it at 0; the precision
// of 0 and the false flag are the same for each column made here. The table's field list takes
// ownership of the new field.
void addColumn(TMavTableFields *aFields, const QString &aName, TMavFieldType aType, int aLength = 0)
{
    aFields->Add(std::make_unique<TMavTableField>(aName, aType, aLength, 0, false));
}

// Holds two saved connections, shop first and store second, each with a diagram list ready. Having
// two is what lets the tests show that diagrams of one connection do not turn up under the other.
class Diagrams : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        startProf();
        // Follows startProf, which sets up the objects attach() works on, and comes before the
        // connections are made, so that their diagram lists find the factories and layout tables
        // in place.
        attach();
        connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        ASSERT_NE(connections, nullptr);
        shop = addTestConnection(connections, "NATIVE-SQLITE", app + "shop.sqlite", "SQLite");
        store = addTestConnection(connections, "NATIVE-SQLITE", app + "store.sqlite", "SQLite");
        // The connections are stored before a test adds diagrams, because a diagram row refers to
        // its connection by ID.
        connections->Save();
        ASSERT_NE(diagramsOf(shop), nullptr);
        ASSERT_NE(diagramsOf(store), nullptr);
    }
    // What the program leaves out: the factories of the folder and of the four diagram types, and a
    // layout table for each item class.
    static void attach()
    {
        // The registrations and table definitions last only for one start of the program, which is
        // why reload() calls attach() again after starting anew.
        RegisterMethodClass<TKelMConnectDirProfList>(0, QStringLiteral("test.so"));
        RegisterMethodClass<TKelMConnectDirDiagramItem>(0, QStringLiteral("test.so"));
        RegisterMethodClass<TKelMDiagramList>(0, QStringLiteral("test.so"));
        RegisterMethodClass<TKelMDiagramItem>(0, QStringLiteral("test.so"));
        RegisterMethodClass<TKelMDiagramTableList>(0, QStringLiteral("test.so"));
        RegisterMethodClass<TKelMDiagramTableItem>(0, QStringLiteral("test.so"));
        TMavTableFields *d =
            Properties->TblClass->CreateTblDef<TKelDDiagramItem>(QStringLiteral("diagram"))->GetTableFields();
        addColumn(d, QStringLiteral("ident"), kft_autoinc);
        // Holds the ID of the owning connection; this is what divides the diagrams among
        // connections on loading.
        addColumn(d, QStringLiteral("conlst"), kft_integer);
        addColumn(d, QStringLiteral("diname"), kft_string, 40);
        addColumn(d, QStringLiteral("descpt"), kft_memo);
        TMavTableFields *t =
            Properties->TblClass->CreateTblDef<TKelDDiagramTableItem>(QStringLiteral("diatbl"))
                ->GetTableFields();
        addColumn(t, QStringLiteral("ident"), kft_autoinc);
        addColumn(t, QStringLiteral("conlst"), kft_integer);
        // Holds the ident of the owning diagram. A placed table thus carries two owners, and its
        // conlst has to agree with the conlst of that diagram.
        addColumn(t, QStringLiteral("dialst"), kft_integer);
        addColumn(t, QStringLiteral("name"), kft_string, 40);
    }
    // Stops and starts the program so that what follows is read from the layout file and not from
    // memory. The fixture's pointers are fetched again; a diagram pointer taken before the call
    // must not be used after it.
    void reload()
    {
        stop();
        startProf();
        attach();
        connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        // Relies on the connections loading in the order SetUp added them: shop is item 0, store
        // item 1.
        shop = connections->GetItem(0);
        store = connections->GetItem(1);
    }
    QString layout() const { return app + "Layout/KelbaseLayout.sqlite"; }
    // Searches downwards from the connection, so the folder in between needs no handling. The
    // answer is nullptr when no such list is found.
    static TKelListObject *diagramsOf(TKelItemObject *aConnection)
    {
        return dynamic_cast<TKelListObject *>(aConnection->GetObjectByType(KelProfType::DiagramList, owDown));
    }
    // Applies the diagram and its tables in memory only. The diagram keeps ID 0 until a Save
    // reaches it.
    static TKelItemObject *addDiagram(TKelItemObject *aConnection, const QString &aName,
                                      const QStringList &aTables)
    {
        TKelItemObject *diagram = add(diagramsOf(aConnection), KelProfType::Diagram, {{"diname", aName}});
        for (const QString &table : aTables)
            add(diagram->GetChild(), KelProfType::DiagramTable, {{"name", table}});
        return diagram;
    }
    // "diagram: table, table" per diagram of the connection, as loaded.
    static QStringList contents(TKelItemObject *aConnection)
    {
        QStringList lines;
        TKelListObject *diagrams = diagramsOf(aConnection);
        // A connection without a diagram list gives no lines, so a failed load shows up as a
        // mismatch in the comparison instead of a crash.
        for (int i = 0; diagrams && i < diagrams->Count(); ++i) {
            TKelItemObject *diagram = diagrams->GetItem(i);
            QStringList tables;
            for (int t = 0; t < diagram->GetChild()->Count(); ++t)
                tables << field(diagram->GetChild()->GetItem(t), "name");
            lines << diagram->GetCaption() + ": " + tables.join(", ");
        }
        return lines;
    }

    TKelListObject *connections = nullptr;
    TKelItemObject *shop = nullptr;
    TKelItemObject *store = nullptr;
};

} // namespace

// Derives from ProfTest directly so that attach() does not run and only what startProf registers
// is in effect.
class DiagramsUnattached : public ProfTest
{
};

TEST_F(DiagramsUnattached, kelProfAttachesNoBehaviourToTheDiagramTypes)
{
    startProf();
    // Bare objects without an owner are enough, since the lookup goes by TypeObject and name. The
    // same names do find behaviour in the Diagrams tests, so nullptr here does not come from a
    // misspelt name.
    for (const auto &[type, name] :
         std::vector<std::pair<quint16, QString>>{{KelProfType::DiagramList, "DiagramList"},
                                                  {KelProfType::DiagramTableList, "DiagramTableList"}}) {
        TKelListObject list(nullptr);
        list.TypeObject = type;
        EXPECT_EQ(list.GetCBN(name), nullptr) << name.toStdString();
    }
    for (const auto &[type, name] : std::vector<std::pair<quint16, QString>>{
             {KelProfType::Diagram, "DiagramItem"}, {KelProfType::DiagramTable, "DiagramTableItem"}}) {
        TKelItemObject item(nullptr);
        item.TypeObject = type;
        EXPECT_EQ(item.GetCBN(name), nullptr) << name.toStdString();
    }
}

TEST_F(Diagrams, theBehaviourObjects_haveTheirTypesAndChildTypes)
{
    TKelItemObject *sales = addDiagram(shop, "sales", {"orders"});
    TKelListObject *tables = sales->GetChild();
    ASSERT_NE(tables, nullptr);
    // The types form a chain in which each child type is the type of the next row: 150 holds 151,
    // 151 holds 152, 152 holds 153, and 153 ends it with 0.
    const struct {
        TKelObject *object;
        const char *name;
        quint16 type, child;
    } cases[] = {
        {diagramsOf(shop), "DiagramList", 150, 151},
        {sales, "DiagramItem", 151, 152},
        {tables, "DiagramTableList", 152, 153},
        {tables->GetItem(0), "DiagramTableItem", 153, 0},
    };
    for (const auto &c : cases) {
        TKelCommon *common = c.object->GetCBN(QLatin1String(c.name));
        ASSERT_NE(common, nullptr) << c.name;
        EXPECT_EQ(common->TypeObject, c.type) << c.name;
        EXPECT_EQ(common->ChildType, c.child) << c.name;
    }
    EXPECT_EQ(sales->GetCBN("DiagramItem")->GetCaption(), "sales");
    EXPECT_EQ(tables->GetCBN("DiagramTableList")->GetCaption(), "");
}

TEST_F(Diagrams, diagramsAndTheirTables_areStoredUnderTheirOwners_andLoadPerConnectionAndDiagram)
{
    // The name "sales" is used on both connections on purpose: only conlst can tell the two apart.
    addDiagram(shop, "sales", {"orders", "customer"});
    addDiagram(shop, "stock", {"items"});
    addDiagram(store, "sales", {"suppliers"});
    // The "Diagram" folder between a connection and its diagrams is no row of its own.
    QStringList errors;
    kelError->OnError = [&](const QString &aText, TSetKelRaiseType) { errors << aText; };
    connections->Save();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Read after the save. The IDs must differ, or the expected rows could not show which
    // connection a diagram went to.
    const QString shopId = QString::number(shop->ID), storeId = QString::number(store->ID);
    ASSERT_NE(shopId, storeId);
    EXPECT_EQ(sqliteRows(layout(), "SELECT diname, conlst FROM diagram ORDER BY ident"),
              (QStringList{"sales|" + shopId, "stock|" + shopId, "sales|" + storeId}));
    // The comparison of the two conlst columns yields 1 when they agree, so "orders|1|sales" means
    // the table and its diagram name the same connection.
    EXPECT_EQ(sqliteRows(layout(), "SELECT t.name, t.conlst = d.conlst, d.diname FROM diatbl t "
                                   "JOIN diagram d ON d.ident = t.dialst ORDER BY t.ident"),
              (QStringList{"orders|1|sales", "customer|1|sales", "items|1|stock", "suppliers|1|sales"}));

    reload();
    EXPECT_EQ(contents(shop), (QStringList{"sales: orders, customer", "stock: items"}));
    EXPECT_EQ(contents(store), QStringList{"sales: suppliers"});
}

TEST_F(Diagrams, aTablePlacedOnANewDiagram_savedByItsListAlone_isStoredUnderTheDiagram)
{
    TKelItemObject *fresh = addDiagram(shop, "fresh", {"orders"});
    ASSERT_EQ(fresh->ID, 0);
    // Only the inner list is saved, yet the diagram must get its ID first, as the table's row
    // needs it for dialst. The join below would drop a row whose dialst matched no diagram.
    fresh->GetChild()->Save();
    EXPECT_NE(fresh->ID, 0);
    EXPECT_EQ(sqliteRows(layout(), "SELECT t.name, d.diname, d.conlst FROM diatbl t "
                                   "JOIN diagram d ON d.ident = t.dialst"),
              QStringList{"orders|fresh|" + QString::number(shop->ID)});
    reload();
    EXPECT_EQ(contents(shop), QStringList{"fresh: orders"});
}

TEST_F(Diagrams, aTable_findsTheDiagramItIsPlacedOn)
{
    TKelItemObject *sales = addDiagram(shop, "sales", {"orders"});
    TKelListObject *tables = sales->GetChild();
    EXPECT_EQ(TKelDDiagramTableItem::Diagram(tables->GetItem(0)), sales);
    EXPECT_EQ(TKelDDiagramTableList::Diagram(tables), sales);
    // Objects of another kind, and nullptr, are answered with nullptr, so callers may ask without
    // checking the type first.
    EXPECT_EQ(TKelDDiagramTableList::Diagram(diagramsOf(shop)), nullptr);
    EXPECT_EQ(TKelDDiagramTableItem::Diagram(shop), nullptr);
    EXPECT_EQ(TKelDDiagramTableItem::Diagram(nullptr), nullptr);
}

TEST_F(Diagrams, pastingAnItemOfANameAlreadyListed_mergesItIntoThatItem_onBothLists)
{
    // A list of each kind holding "orders"; pasted: the name in another case, another name, no name.
    for (const quint16 listType : {KelProfType::DiagramList, KelProfType::DiagramTableList}) {
        // An item's type is one above that of its list: 150 gives 151, 152 gives 153.
        const quint16 itemType = listType + 1;
        const struct {
            const char *name; // nullptr: the pasted item has no field "name"
            bool merged;
        } cases[] = {{"ORDERS", true}, {"customer", false}, {nullptr, false}};
        for (const auto &c : cases) {
            const std::string what = std::to_string(listType) + " " + (c.name ? c.name : "(none)");
            // Built anew for each case, because a merge changes the existing item.
            TKelListObject list(nullptr);
            list.TypeObject = listType;
            TKelItemObject *existing = list.AdoptItem(std::make_unique<TKelItemObject>(&list));
            existing->TypeObject = itemType;
            existing->Fields->AddField("name", kft_string, "orders");
            existing->Fields->AddField("descpt", kft_memo, "before");
            list.AddItem(existing);
            TKelItemObject pasted(nullptr);
            pasted.TypeObject = itemType;
            if (c.name)
                pasted.Fields->AddField("name", kft_string, c.name);
            pasted.Fields->AddField("descpt", kft_memo, "pasted");
            // Shared state that a merge leaves pointing at the existing item of that round;
            // without the reset, the cases expecting nullptr would see the item of an earlier one.
            Properties->PasteObject = nullptr;

            // The answer false means the paste was dealt with by merging; true lets it go on. The
            // message itself adds no item, so the count stays 1 either way, and after a merge
            // PasteObject names the existing item, not the pasted one.
            EXPECT_EQ(list.SendMessage(&pasted, "Paste", atBefore), !c.merged) << what;
            EXPECT_EQ(list.Count(), 1) << what;
            EXPECT_EQ(field(existing, "descpt"), c.merged ? "pasted" : "before") << what;
            EXPECT_EQ(Properties->PasteObject, c.merged ? existing : nullptr) << what;
        }
    }
}
