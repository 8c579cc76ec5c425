// The "Diagram" folder of a connection: not attached by kelProf itself; attached by the test,
// the folder list gets it once however often it loads.
#include "keldconnectdir_prof.h"
#include "kellitetypes.h"
#include "proftest.h"

namespace
{

// Adds nothing to ProfTest; it only gives these tests a suite of their own.
class ConnectDirProfTest : public ProfTest
{
};

// Counts direct children only: the comparison adds 1 for an item of the diagram type and 0 for the
// rest.
int diagramFolders(TKelListObject *aList)
{
    int n = 0;
    for (int i = 0; i < aList->Count(); ++i)
        n += aList->GetItem(i)->TypeObject == kelConnectDirDiagramType;
    return n;
}

TEST_F(ConnectDirProfTest, KelProfAttachesNoDiagramFolder)
{
    startProf();
    TKelListObject folders(nullptr);
    folders.TypeObject = KelLiteType::ConnectDirList;
    EXPECT_EQ(folders.GetCBN(QStringLiteral("ConnectDirList")) != nullptr, true); // Lite's
    // Null because no class of that name is registered for the list; the next test registers one
    // and gets an object.
    EXPECT_EQ(folders.GetCBN(QStringLiteral("ProfConnectDirList")), nullptr);
    folders.Load();
    EXPECT_EQ(diagramFolders(&folders), 0);
}

TEST_F(ConnectDirProfTest, AttachedTheFolderIsAddedOnceWithItsNameAndDescription)
{
    startProf();
    // Both classes are needed: the first makes the list add the folder, the second gives the
    // folder item its own "ConnectDirDiagram" object.
    RegisterMethodClass<TKelMConnectDirProfList>(0, QStringLiteral("test.so"));
    RegisterMethodClass<TKelMConnectDirDiagramItem>(0, QStringLiteral("test.so"));
    TKelListObject folders(nullptr);
    folders.TypeObject = KelLiteType::ConnectDirList;
    TKelCommon *common = folders.GetCBN(QStringLiteral("ProfConnectDirList"));
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(common->GetCaption(), QString());
    EXPECT_EQ(common->TypeObject, KelLiteType::ConnectDirList);
    // Loaded twice in a row: if the second Load added the folder again, diagramFolders would give
    // 2.
    folders.Load();
    folders.Load();
    ASSERT_EQ(diagramFolders(&folders), 1);
    TKelItemObject *diagram = folders.FindType(kelConnectDirDiagramType);
    EXPECT_EQ(field(diagram, "name"), QStringLiteral("Diagram"));
    EXPECT_EQ(field(diagram, "descpt"), QStringLiteral("Database diagram"));
    TKelCommon *item = diagram->GetCBN(QStringLiteral("ConnectDirDiagram"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->TypeObject, kelConnectDirDiagramType);
    EXPECT_EQ(item->ChildType, 150);
    EXPECT_TRUE(item->VisualChildren);
}

} // namespace
