// DDL templates and key words of a dialect: the four named templates and the default key-word
// list complete a dialect; stored ones are kept.
#include "dialecttest.h"

namespace
{

// Checks which DDL templates and key words a dialect shows through its child lists. SetUp stores
// one dialect named ANSI, and each test reads a child list of it with listOf and compares names or
// text. The stored-template test also edits and saves an entry, then reads the list a second time.
class Templates : public DialectTest
{
protected:
    void SetUp() override
    {
        DialectTest::SetUp();
        start();
        dialect = dialects()->AddItemType(KelLiteType::Dialect);
        set(dialect, "name", "ANSI");
        dialects()->Save();
    }
    TKelItemObject *dialect = nullptr;
};

TEST_F(Templates, aNewDialect_hasTheFourEmptyTemplates_sortedByName)
{
    TKelListObject *ddls = listOf(dialect, KelLiteType::DDLList);
    EXPECT_EQ(names(ddls), QStringList({"Create Index", "Create Table", "Drop Index", "Drop Table"}));
    for (int i = 0; i < ddls->Count(); ++i)
        EXPECT_EQ(ddls->GetItem(i)->GetFBN("ddl")->GetString(), "");
}

TEST_F(Templates, aStoredTemplateInOtherCase_isKept_andNotAddedAgain)
{
    TKelListObject *ddls = listOf(dialect, KelLiteType::DDLList);
    TKelItemObject *create = ddls->Find("name", "Create Index");
    create->BeginEdit();
    create->GetFBN("name")->SetString("create index");
    create->GetFBN("ddl")->SetString("begin end.");
    create->ApplyEdit();
    dialects()->Save();
    // Dropping the loaded children makes the next listOf build the list again; without this the
    // checks would only see the objects edited above.
    dialect->ClearChildren();
    ddls = listOf(dialect, KelLiteType::DDLList);
    EXPECT_EQ(names(ddls), QStringList({"create index", "Create Table", "Drop Index", "Drop Table"}));
    // The lookup asks for "Create Index" while the stored name is "create index", so it has to
    // ignore case.
    EXPECT_EQ(KelDialectDDL(dialect, "Create Index"), "begin end.");
}

TEST_F(Templates, theDefaultKeyWords_are25Lines)
{
    TKelListObject *words = listOf(dialect, KelLiteType::KeyWordList);
    ASSERT_EQ(words->Count(), 1);
    EXPECT_EQ(words->GetItem(0)->GetFBN("name")->GetString(), "Define Key Words");
    const QString text = words->GetItem(0)->GetFBN("words")->GetValue();
    EXPECT_TRUE(text.endsWith("INTO\r\n"));
    // Skipping empty parts drops the piece after the final line break, which would otherwise count
    // as a 26th line.
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 25);
    EXPECT_EQ(lines.mid(10, 2), QStringList({"GROUP BY", "ORDER BY"}));
}

} // namespace
