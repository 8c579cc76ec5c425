// Start-up of kelDialect: the static layout database is made with its tables and the shipped
// dialects on the first start; later starts load what is stored and add nothing.
#include "codes.h"
#include "dialecttest.h"
#include "kelddialect_engines.h"
#include "layoutfaults.h"

namespace
{

using DialectStartup = DialectTest;

// Exercises the add-in's start-up against a static layout database that is absent, edited,
// emptied, impossible to open, locked or damaged. Tests that check persistence call start(),
// change the list, save it, stop() and start again, so the second start has to read the changes
// from the file. Item pointers from the first run are not reused; each lookup is repeated after
// the restart. Other tests write Kelbase.ini or hook LibraryList before start(), because start-up
// acts on both.
TEST_F(DialectStartup, firstStart_createsTheStaticLayoutDatabase_withTheShippedDialects)
{
    TKelListObject *list = start();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->TypeObject, KelLiteType::DialectList);
    EXPECT_EQ(list->ID, -1);
    ASSERT_TRUE(QFile::exists(staticFile()));
    EXPECT_EQ(names(list),
              QStringList({"SQLite", "Firebird", "MySQL", "PostgreSQL", "ODBC", "File Systems"}));
    EXPECT_EQ(query("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'ddl%' ORDER BY name"),
              QStringList({"ddlddl", "ddlsrv", "ddltyp", "ddlwrd"}));
    // Ordered by cid, the column position, so the check covers the order of the columns as well as
    // their names.
    EXPECT_EQ(
        query("SELECT name FROM pragma_table_info('ddltyp') ORDER BY cid"),
        QStringList({"ident", "ddlsrv", "name", "ddl", "deflength", "defscale", "ddlnull", "ddlnotnull"}));
    // every dialect row has its four templates, ten data types and one key-word list
    EXPECT_EQ(
        query("SELECT s.name, (SELECT COUNT(*) FROM ddlddl d WHERE d.ddlsrv = s.ident), "
              "(SELECT COUNT(*) FROM ddltyp t WHERE t.ddlsrv = s.ident), "
              "(SELECT COUNT(*) FROM ddlwrd w WHERE w.ddlsrv = s.ident) FROM ddlsrv s ORDER BY s.ident"),
        QStringList({"SQLite|4|10|1", "Firebird|4|10|1", "MySQL|4|10|1", "PostgreSQL|4|10|1", "ODBC|4|10|1",
                     "File Systems|4|10|1"}));
    // every template is a script (a folder's BDE alias runs them too)
    EXPECT_EQ(query("SELECT s.name, COUNT(*) FROM ddlddl d JOIN ddlsrv s ON s.ident = d.ddlsrv "
                    "WHERE d.ddl = '' OR d.ddl IS NULL GROUP BY s.name"),
              QStringList());
    // This type carries NOT NULL in its text and has no %NULL% placeholder, unlike the generic
    // "autoinc" default, "%NAME% INTEGER %NULL%".
    EXPECT_EQ(query("SELECT ddl FROM ddltyp t JOIN ddlsrv s ON s.ident = t.ddlsrv "
                    "WHERE s.name = 'MySQL' AND t.name = 'autoinc'"),
              QStringList{"%NAME% INTEGER NOT NULL AUTO_INCREMENT"});
}

// Changes a template, changes a type's length and deletes a dialect, then restarts. A start that
// seeded again would bring ODBC back.
TEST_F(DialectStartup, secondStart_keepsTheUsersEdits_andSeedsNothing)
{
    TKelListObject *list = start();
    ASSERT_NE(list, nullptr);
    TKelItemObject *sqlite = KelFindDialect("sqlite");
    ASSERT_NE(sqlite, nullptr);
    TKelItemObject *create = listOf(sqlite, KelLiteType::DDLList)->Find("name", "Create Table");
    ASSERT_NE(create, nullptr);
    set(create, "ddl", "begin end.");
    set(listOf(sqlite, KelLiteType::DataTypeList)->Find("name", "string"), "deflength", "50");
    list->DelItem(list->IndexOf(KelFindDialect("ODBC")));
    list->Save();
    stop();

    list = start();
    EXPECT_EQ(names(list), QStringList({"SQLite", "Firebird", "MySQL", "PostgreSQL", "File Systems"}));
    // The template was stored as "Create Table" and is asked for in lower case, so this also shows
    // that template names match without case.
    EXPECT_EQ(KelDialectDDL(KelFindDialect("SQLite"), "create table"), "begin end.");
    EXPECT_EQ(listOf(KelFindDialect("SQLite"), KelLiteType::DataTypeList)
                  ->Find("name", "string")
                  ->GetFBN("deflength")
                  ->GetInteger(),
              50);
    // Counts the stored rows: six shipped dialects less the deleted ODBC leave five.
    EXPECT_EQ(query("SELECT COUNT(*) FROM ddlsrv"), QStringList{"5"});
}

// A layout seeded when "File Systems" shipped empty templates: the next start fills its empty
// ones with the shipped text and stores them; a template the user wrote stays, an empty one of
// another dialect stays empty, and so does a dialect of the user's own.
TEST_F(DialectStartup, storedEmptyTemplates_takeTheShippedText_theUsersOwnStay)
{
    TKelListObject *list = start();
    ASSERT_NE(list, nullptr);
    // All four templates are emptied first; "Drop Index" then gets a text of its own. That leaves
    // three to be filled and one to be kept.
    for (const char *name : {"Create Table", "Drop Table", "Create Index", "Drop Index"})
        set(listOf(KelFindDialect("File Systems"), KelLiteType::DDLList)->Find("name", name), "ddl", "");
    set(listOf(KelFindDialect("File Systems"), KelLiteType::DDLList)->Find("name", "Drop Index"), "ddl",
        "begin end.");
    set(listOf(KelFindDialect("ODBC"), KelLiteType::DDLList)->Find("name", "Drop Table"), "ddl", "");
    TKelItemObject *own = list->AddItemType(KelLiteType::Dialect);
    set(own, "name", "Mine");
    list->Save();
    stop();

    start();
    // Finds the expected text in the shipped dialects themselves, so a change to a shipped script
    // needs no change here.
    const auto shipped = [](const QString &aDialect, const QString &aTemplate) {
        for (const TKelEngineDialect &engine : KelEngineDialects())
            if (engine.Name == aDialect)
                for (const auto &[name, script] : engine.DDLs)
                    if (name == aTemplate)
                        return script;
        // A non-empty marker: with a misspelt dialect or template name the comparison fails, where
        // an empty result could match a template that was never filled.
        return QStringLiteral("<not shipped>");
    };
    for (const char *name : {"Create Table", "Drop Table", "Create Index"})
        EXPECT_EQ(KelDialectDDL(KelFindDialect("File Systems"), name), shipped("File Systems", name)) << name;
    EXPECT_EQ(KelDialectDDL(KelFindDialect("File Systems"), "Drop Index"), "begin end.");
    EXPECT_EQ(KelDialectDDL(KelFindDialect("ODBC"), "Drop Table"), ""); // emptied by the user
    // Exactly one: the user's dialect was neither dropped nor added again when the templates were
    // filled.
    EXPECT_EQ(names(dialects()).count("Mine"), 1);
    // Reads the database rather than the list, which proves that the filled text was saved. One of
    // the dialect's four templates contains CREATE TABLE, hence the count of 1.
    EXPECT_EQ(query("SELECT COUNT(*) FROM ddlddl d JOIN ddlsrv s ON s.ident = d.ddlsrv "
                    "WHERE s.name = 'File Systems' AND d.ddl LIKE '%CREATE TABLE%'"),
              QStringList{"1"});
}

// An empty list in an existing database is the user's choice. Seeding must therefore not be
// triggered by the list being empty.
TEST_F(DialectStartup, anExistingDatabaseWithoutDialects_staysEmpty)
{
    start();
    TKelListObject *list = dialects();
    // Deletes at index 0 until nothing is left, so no index has to be adjusted as the items move
    // up.
    while (list->Count() > 0)
        list->DelItem(0);
    list->Save();
    stop();
    EXPECT_EQ(start()->Count(), 0);
}

TEST_F(DialectStartup, aDatabaseThatCannotBeOpened_leavesAnEmptyProject_andReportsIt)
{
    // the alias lies below a plain file, where no directory can be made
    QFile blocker(app + "blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Written before start(), so that start-up finds this alias in place of the default one.
    QFile ini(app + "Kelbase.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // stored escaped, as the settings write it
    ini.write(QStringLiteral("[LIBRARY-KELDIALECT.SO]\r\nALIAS=%1\r\n")
                  .arg(DecodeMiltiLineString(app + "blocker/static.sqlite"))
                  .toUtf8());
    ini.close();
    TKelListObject *list = start();
    ASSERT_NE(list, nullptr);
    // The alias reads back as the plain path, so the escaping used in the file is undone on
    // loading.
    EXPECT_EQ(LibraryList->GetSetting("kelDialect.alias")->GetString(), app + "blocker/static.sqlite");
    EXPECT_EQ(list->Count(), 0);
    // The caller still gets a list after the failure, but one without a database; code that uses
    // Db has to allow for null.
    EXPECT_EQ(list->Db, nullptr);
    EXPECT_EQ(kelError->Code, "cannot_open_database");
}

TEST_F(DialectStartup, aLockedOrDamagedDatabase_isReportedWithItsReason_andTheFileStaysAsItWas)
{
    for (const LayoutFault &fault : layoutFaults()) {
        SCOPED_TRACE(fault.name);
        const QString file = app + fault.name + QStringLiteral("/Layout/static.sqlite");
        // Keeps whatever the fault set up alive until the end of the round, so it is still in
        // force during start() and when the bytes are compared.
        const std::shared_ptr<void> keep = fault.make(file);
        // Taken after the fault is made, so the comparison below starts from the damaged content,
        // not from the file before it.
        const QByteArray before = fileBytes(file);
        QFile ini(app + "Kelbase.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[LIBRARY-KELDIALECT.SO]\r\nALIAS=%1\r\n")
                      .arg(DecodeMiltiLineString(file))
                      .toUtf8());
        ini.close();
        // Both the code and the list are reset in each round; otherwise the result of the previous
        // fault could satisfy the checks.
        kelError->Code.clear();
        TKelListObject *list = nullptr;
        // The list is declared outside the macro because it is checked afterwards. A failed open
        // has to come back as an error code, not as an exception.
        EXPECT_NO_THROW(list = start());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->Db, nullptr);
        EXPECT_EQ(kelError->Code, "cannot_open_database");
        EXPECT_TRUE(kelError->Message.contains(QLatin1String(fault.reason), Qt::CaseInsensitive))
            << kelError->Message.toStdString();
        stop();
        // Start-up must not repair, replace or seed a file it could not open, so the bytes are the
        // same even after stop().
        EXPECT_EQ(fileBytes(file), before);
    }
}

TEST_F(DialectStartup, aProjectWindowIsAskedFor_onlyWhenTheViewersAreLoaded)
{
    // Called ahead of start() so that the callback is in place on LibraryList when the add-in
    // starts.
    GetProperties();
    std::unique_ptr<TKelListObject> window; // the window owns the root it is given
    QStringList captions;
    LibraryList->OnAddProject = [&](TKelListObject *aList, const QString &aCaption) {
        window.reset(aList);
        captions << aCaption;
    };
    start();
    EXPECT_TRUE(captions.isEmpty());
    stop();

    GetProperties();
    LibraryList->OnAddProject = [&](TKelListObject *aList, const QString &aCaption) {
        window.reset(aList);
        captions << aCaption;
    };
    // Adding the viewer library by name is the one difference from the first run, and it makes the
    // add-in ask for a window.
    LibraryList->AddExeLibrary("kelFrmLite.so");
    TKelListObject *list = start();
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(window.get(), list);
    EXPECT_EQ(list->Count(), 6);
    stop(); // the add-in leaves the root to the window
    // The window still owns the root after stop(), so its six dialects can be read. If the add-in
    // deleted the root as well, this would touch freed memory.
    EXPECT_EQ(window->Count(), 6);
}

// No configuration is written beforehand, so these are the values a first start sets by itself.
TEST_F(DialectStartup, theSetting_namesTheSQLiteFileInTheApplicationDirectory)
{
    start();
    EXPECT_EQ(LibraryList->GetSetting("kelDialect.model")->GetString(), "NATIVE-SQLITE");
    EXPECT_EQ(LibraryList->GetSetting("kelDialect.alias")->GetString(), staticFile());
    EXPECT_EQ(LibraryList->GetSetting("kelDialect.login")->GetString(), "");
    EXPECT_EQ(LibraryList->GetSetting("kelDialect.passwd")->GetString(), "");
    EXPECT_EQ(LibraryList->GetSetting("kelDialect.status")->GetInteger(), 0);
    EXPECT_EQ(LibraryList->GetLibByName(kelDialectLibraryName)->GetSetting(0)->TypeObject, 50);
}

} // namespace
