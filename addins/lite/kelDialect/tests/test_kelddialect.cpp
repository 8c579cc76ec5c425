// Dialects: names, the part list, lookups by name, paste by name and the rows each dialect owns.
#include "dialecttest.h"

namespace
{

// Tests how dialects are named, found, pasted and stored, and how their settings survive a
// restart. The first fixture starts the add-in, removes the shipped dialects and saves, so each of
// its tests begins with an empty list and builds what it needs with add(). Tests of stored rows
// then save, stop and start again before they look. The second fixture redirects the configuration
// home before the common set-up runs and is used for the password.
class Dialects : public DialectTest
{
protected:
    void SetUp() override
    {
        DialectTest::SetUp();
        list = start();
        ASSERT_NE(list, nullptr);
        // the shipped dialects are not what these tests are about
        while (list->Count() > 0)
            list->DelItem(0);
        list->Save();
    }
    TKelItemObject *add(const QString &aName)
    {
        TKelItemObject *dialect = list->AddItemType(KelLiteType::Dialect);
        // A null name leaves the one the dialect gave itself, which is how the numbering test gets
        // at it; an empty but non-null name would be written.
        if (!aName.isNull())
            set(dialect, "name", aName);
        return dialect;
    }
    TKelListObject *list = nullptr;
};

// Gaps are filled first: with 1 and 3 taken, the next two dialects become 2 and then 4.
TEST_F(Dialects, aNewDialect_takesTheFirstFreeNumber)
{
    add("Dialect-1");
    add("Dialect-3");
    EXPECT_EQ(add(QString())->GetFBN("name")->GetString(), "Dialect-2");
    EXPECT_EQ(add(QString())->GetFBN("name")->GetString(), "Dialect-4");
    EXPECT_EQ(list->GetItem(0)->GetFBN("descpt")->GetString(), "");
}

// A name of spaces counts as blank. ApplyEdit() refuses it and reports through kelError, and
// RevertEdit() then brings back "ANSI".
TEST_F(Dialects, aBlankName_isRefused)
{
    TKelItemObject *dialect = add("ANSI");
    dialect->BeginEdit();
    dialect->GetFBN("name")->SetValue("   ");
    EXPECT_FALSE(dialect->ApplyEdit());
    EXPECT_EQ(kelError->Code, "dialect_name_filled");
    EXPECT_EQ(kelError->TypeObject, KelLiteType::Dialect);
    EXPECT_EQ(kelError->Module, "dialect");
    dialect->RevertEdit();
    EXPECT_EQ(dialect->GetFBN("name")->GetString(), "ANSI");
}

// Two names that differ only in case can stand in the list together; the lookup returns the
// earlier one.
TEST_F(Dialects, theLookup_ignoresCase_andTheFirstDialectWins)
{
    TKelItemObject *upper = add("ANSI");
    add("ansi");
    EXPECT_EQ(KelFindDialect("Ansi"), upper);
    EXPECT_EQ(KelFindDialect("none"), nullptr);
}

TEST_F(Dialects, thePartList_holdsTheThreeParts_everyTimeItIsLoaded)
{
    TKelItemObject *dialect = add("ANSI");
    TKelListObject *parts = dialect->GetChild();
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(parts->TypeObject, KelLiteType::DialectItemList);
    EXPECT_EQ(names(parts), QStringList({"Data Types", "DDLs", "Words"}));
    EXPECT_EQ(parts->GetItem(0)->TypeObject, KelLiteType::DialectDataTypesPart);
    EXPECT_EQ(parts->GetItem(1)->TypeObject, KelLiteType::DialectDDLPart);
    EXPECT_EQ(parts->GetItem(2)->TypeObject, KelLiteType::DialectWordsPart);
    EXPECT_EQ(parts->GetItem(1)->GetCaption(), "DDLs");
    EXPECT_EQ(parts->GetIBN("name", "DDLs")->GetChild()->TypeObject, KelLiteType::DDLList);
    list->Save();
    // Drops the loaded parts, so the next GetChild() has to build the list again, with the same
    // three parts in the same order.
    dialect->ClearChildren();
    EXPECT_EQ(names(dialect->GetChild()), QStringList({"Data Types", "DDLs", "Words"}));
}

TEST_F(Dialects, childRows_carryTheirDialect_andOnlyTheirOwnAreLoaded)
{
    TKelItemObject *first = add("First");
    TKelItemObject *second = add("Second");
    list->Save();
    set(listOf(first, KelLiteType::DDLList)->Find("name", "Drop Table"), "ddl", "first drop");
    set(listOf(second, KelLiteType::DDLList)->Find("name", "Drop Table"), "ddl", "second drop");
    set(listOf(second, KelLiteType::KeyWordList)->GetItem(0), "name", "mine");
    list->Save();
    // Also covers the shipped dialects removed in SetUp(): a template left behind by one of them
    // would carry another "ddlsrv" and be counted here.
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM ddlddl WHERE ddlsrv NOT IN (%1, %2)")
                        .arg(first->ID)
                        .arg(second->ID)),
              QStringList{"0"});
    stop();
    start();
    EXPECT_EQ(KelDialectDDL(KelFindDialect("First"), "Drop Table"), "first drop");
    EXPECT_EQ(KelDialectDDL(KelFindDialect("Second"), "Drop Table"), "second drop");
    EXPECT_EQ(names(listOf(KelFindDialect("First"), KelLiteType::KeyWordList)),
              QStringList{"Define Key Words"});
    EXPECT_EQ(names(listOf(KelFindDialect("Second"), KelLiteType::KeyWordList)), QStringList{"mine"});
    // Four, not eight: the templates of the other dialect are not loaded into this list.
    EXPECT_EQ(listOf(KelFindDialect("Second"), KelLiteType::DDLList)->Count(), 4);
}

TEST_F(Dialects, pasteOfADialectOfAKnownName_mergesIntoIt)
{
    TKelItemObject *existing = add("ANSI");
    TKelTblItemObject pasted(nullptr);
    pasted.TypeObject = KelLiteType::Dialect;
    pasted.Fields->AddField("name", kft_string, "ansi");
    pasted.Fields->AddField("descpt", kft_memo, "pasted text");
    // False goes with a merge: "ansi" matches "ANSI", so the existing dialect takes the
    // description and becomes the PasteObject.
    EXPECT_FALSE(list->SendMessage(&pasted, "Paste", atBefore));
    EXPECT_EQ(existing->GetFBN("descpt")->GetString(), "pasted text");
    EXPECT_EQ(Properties->PasteObject, existing);

    pasted.GetFBN("name")->SetValue("other");
    // Cleared so that the check below shows that an unknown name sets no target; the value from
    // the merge would hide that.
    Properties->PasteObject = nullptr;
    EXPECT_TRUE(list->SendMessage(&pasted, "Paste", atBefore));
    EXPECT_EQ(Properties->PasteObject, nullptr);
}

} // namespace

namespace
{

// The dialect tests with a configuration home of their own: secrets go to its private file.
class DialectSetting : public DialectTest
{
protected:
    // The environment is set before the base SetUp(), so that nothing started there sees the real
    // configuration home or a session bus.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // no keyring here
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
        DialectTest::SetUp();
    }
    QTemporaryDir home;
};

} // namespace

TEST_F(DialectSetting, password_staysOutOfTheConfigurationFile_andReadsBackOnTheNextStart)
{
    start();
    TMavField *passwd = LibraryList->GetSetting("kelDialect.passwd");
    ASSERT_NE(passwd, nullptr);
    passwd->SetValue("dialect-s3cret");
    const QString config = Properties->GetConfigFile();
    // The file is read only after this, because the setting is written when the library stops.
    stop(); // the library saves its setting

    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[LIBRARY-KELDIALECT.SO]")) << text.toStdString();
    EXPECT_FALSE(text.contains("dialect-s3cret")) << text.toStdString();
    // Upper-cased first, so the key is found in whatever case it might be written. Neither the
    // value nor its key may appear in the file.
    EXPECT_FALSE(text.toUpper().contains("PASSWD=")) << text.toStdString();

    start();
    EXPECT_EQ(LibraryList->GetSetting("kelDialect.passwd")->GetValue(), "dialect-s3cret");
    EXPECT_EQ(LibraryList->GetSetting("kelDialect.model")->GetValue(), "NATIVE-SQLITE");
    EXPECT_EQ(LibraryList->GetSetting("kelDialect.alias")->GetValue(), staticFile());
}
