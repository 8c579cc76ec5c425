// The "Special" page of a data list on SQLite: the columns shown become the fields of a new
// table (a query result's lengths from the longest value, memo beyond 255, float 9/3; a table's
// data its declared lengths and decimals), completed in the table pages, created, dropped after
// a question, and shown; a list without a connection defines a table with no columns and no
// crash. The descriptions beside the buttons show all their text.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "kelcreatefrmlite.h"
#include "kelcreatefrmprof.h"
#include "kelddata.h"
#include "keldialoganswers.h"
#include "kelfsimpleform.h"
#include "kelfwitable.h"
#include "kelfwldata.h"
#include "kelfwldataspec.h"
#include "kellitetypes.h"
#include "kelsqlite.h"
#include "keltest.h"
#include "proftest.h"
#include "tablefixture.h"
#include "tbedit.h"

namespace
{

class SpecialPage : public ProfTest
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        ensureApplication();
        startProf();
        KelRegisterPackage(QStringLiteral("kelFrmLite.so"), RegisterKelFrmLite);
        KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
        connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        ASSERT_NE(connections, nullptr);
        db = app + "shop.sqlite";
        sqliteExec(db,
                   {"CREATE TABLE src (code VARCHAR(20), note VARCHAR(400), price REAL, n INTEGER)",
                    "INSERT INTO src VALUES ('abc', 'short', 1.5, 1)",
                    "INSERT INTO src VALUES ('twelve-chars', '" + QString(300, 'x') + "', 2.25, 2)",
                    "CREATE TABLE sized (code VARCHAR(20), amount NUMERIC(10,2), ratio REAL, n INTEGER)"});
        connection = addTestConnection(connections, "NATIVE-SQLITE", db, "SQLite");
        connections->Save();
        tables = dynamic_cast<TKelListObject *>(connection->GetObjectByType(KelLiteType::TableList, owDown));
        ASSERT_NE(tables, nullptr);
    }
    void TearDown() override
    {
        page.reset();
        list.reset();
        ProfTest::TearDown();
    }
    // The rows of a statement in a data list below the source table, and the page on it.
    TFrmSQLListProf *open(const QString &aSql, TKelObject *aOwner)
    {
        list = std::make_unique<TKelListObject>(aOwner);
        list->TypeObject = KelLiteType::DataList;
        auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN("DataList"));
        EXPECT_NE(data, nullptr);
        data->SQL()->SetText(aSql);
        data->OpenRS();
        TKelVSQLListProf factory;
        page.reset(dynamic_cast<TFrmSQLListProf *>(factory.CreateView(nullptr, list.get())));
        return page.get();
    }
    // A table's data as the table list shows it: every column of the table, and the page on it.
    TFrmSQLListProf *openTable(TKelItemObject *aTable)
    {
        list = std::make_unique<TKelListObject>(aTable);
        list->TypeObject = KelLiteType::DataList;
        auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN("DataList"));
        EXPECT_NE(data, nullptr);
        const QString name = aTable->GetFBN("name")->GetValue();
        data->SQL()->SetText("SELECT * FROM " + name);
        data->SetTableName(name);
        data->FillSQLForAllFields();
        data->OpenRS();
        TKelVSQLListProf factory;
        page.reset(dynamic_cast<TFrmSQLListProf *>(factory.CreateView(nullptr, list.get())));
        return page.get();
    }
    // Answers the host form of the table pages: types the name into the table page and OKs it.
    static ScopedDialogAnswers::TFormAnswer nameTable(const QString &aName, QStringList *aTabs = nullptr)
    {
        return [aName, aTabs](QWidget *aForm) {
            auto *host = qobject_cast<TFrmSimpleForm *>(aForm);
            ASSERT_NE(host, nullptr);
            if (aTabs)
                for (int i = 0; i < host->PC->count(); ++i)
                    *aTabs << host->PC->tabText(i);
            auto *tablePage = host->findChild<TFrmTableItem *>();
            ASSERT_NE(tablePage, nullptr);
            tablePage->eName->setText(aName);
            tablePage->eName->ExitEdit(tablePage->eName);
            tablePage->bOk->click();
        };
    }
    QString field(TKelItemObject *aTable, const QString &aName, const char *aWhat)
    {
        auto *fields =
            dynamic_cast<TKelListObject *>(aTable->GetObjectByType(KelLiteType::FieldList, owDown));
        TKelItemObject *f = fields ? fields->Find("name", aName) : nullptr;
        return f ? f->GetFBN(QLatin1String(aWhat))->GetValue() : QStringLiteral("<none>");
    }

    TKelListObject *connections = nullptr;
    TKelItemObject *connection = nullptr;
    TKelListObject *tables = nullptr;
    QString db;
    std::unique_ptr<TKelListObject> list;
    std::unique_ptr<TFrmSQLListProf> page;
};

} // namespace

TEST_F(SpecialPage, definesCreatesShowsAndDropsATable_fromTheColumnsShown)
{
    TKelItemObject *src = tables->Find("name", "src");
    ASSERT_NE(src, nullptr);
    TFrmSQLListProf *special = open("SELECT code, note, price, n FROM src", src);
    ASSERT_NE(special, nullptr);
    EXPECT_TRUE(special->bDefTbl->isEnabled());
    EXPECT_FALSE(special->bCreateTable->isEnabled());
    EXPECT_FALSE(special->bDropTable->isEnabled());
    EXPECT_FALSE(special->bViewData->isEnabled());

    ScopedDialogAnswers answers;
    QStringList tabs;
    answers.forms.push_back(nameTable("copy", &tabs));
    special->bDefTbl->click();
    EXPECT_EQ(answers.modals, 1);
    EXPECT_TRUE(tabs.contains("Table")) << tabs.join(',').toStdString();
    TKelItemObject *copy = tables->Find("name", "copy");
    ASSERT_NE(copy, nullptr) << kelError->Message.toStdString();
    EXPECT_EQ(special->DefinedTable(), copy);
    EXPECT_TRUE(special->bCreateTable->isEnabled());
    EXPECT_TRUE(special->bViewData->isEnabled());
    // Longest value 12: a string of 12; 300: memo; float 9/3 whatever the values.
    EXPECT_EQ(field(copy, "code", "type"), "string");
    EXPECT_EQ(field(copy, "code", "length"), "12");
    EXPECT_EQ(field(copy, "note", "type"), "memo");
    EXPECT_EQ(field(copy, "price", "type"), "float");
    EXPECT_EQ(field(copy, "price", "length"), "9");
    EXPECT_EQ(field(copy, "price", "scale"), "3");
    EXPECT_EQ(field(copy, "n", "type"), "integer");

    special->bCreateTable->click();
    const QStringList columns = sqliteRows(db, "SELECT name FROM pragma_table_info('copy') ORDER BY cid");
    EXPECT_EQ(columns, (QStringList{"code", "note", "price", "n"})) << kelError->Message.toStdString();
    sqliteExec(db, {"INSERT INTO copy (code, n) VALUES ('kept', 7)"});

    // The data in a new window with the data list pages, this page among them.
    special->bViewData->click();
    TFrmSimpleForm *shown = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TFrmSimpleForm *>(w); form && form->isVisible())
            shown = form;
    ASSERT_NE(shown, nullptr);
    QStringList pages;
    for (int i = 0; i < shown->PC->count(); ++i)
        pages << shown->PC->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Data Result", "Special", "Macros"}));
    auto *dataPage = shown->findChild<TFrmDataList *>();
    ASSERT_NE(dataPage, nullptr);
    auto *rows = dynamic_cast<TKelListObject *>(dataPage->Data);
    ASSERT_NE(rows, nullptr);
    EXPECT_TRUE(waitFor([rows] { return rows->Count() == 1; }));
    EXPECT_EQ(rows->GetItem(0)->GetFBN("code")->GetValue(), "kept");
    delete shown;

    // Drop asks first: No keeps the table, Yes drops it.
    answers.confirms.push_back(mrNo);
    special->bDropTable->click();
    EXPECT_TRUE(sqliteRows(db, "SELECT name FROM sqlite_master WHERE name = 'copy'").contains("copy"));
    answers.confirms.push_back(mrYes);
    special->bDropTable->click();
    EXPECT_EQ(answers.questions.size(), 2);
    EXPECT_TRUE(answers.questions[0].contains("copy")) << answers.questions[0].toStdString();
    EXPECT_EQ(sqliteRows(db, "SELECT name FROM sqlite_master WHERE name = 'copy'"), QStringList());
}

TEST_F(SpecialPage, noRows_giveStringsOfLengthZero_andASecondDefineShowsTheSameTable)
{
    TFrmSQLListProf *special = open("SELECT code FROM src WHERE 1 = 0", tables->Find("name", "src"));
    ScopedDialogAnswers answers;
    answers.forms.push_back(nameTable("empty"));
    special->bDefTbl->click();
    TKelItemObject *empty = tables->Find("name", "empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(field(empty, "code", "type"), "string");
    EXPECT_EQ(field(empty, "code", "length"), "0");
    answers.forms.push_back([empty](QWidget *aForm) {
        auto *tablePage = aForm->findChild<TFrmTableItem *>();
        ASSERT_NE(tablePage, nullptr);
        EXPECT_EQ(tablePage->ItemData(), empty);
        tablePage->bCancel->click();
    });
    special->bDefTbl->click();
    EXPECT_EQ(answers.modals, 2);
    auto *fields = dynamic_cast<TKelListObject *>(empty->GetObjectByType(KelLiteType::FieldList, owDown));
    EXPECT_EQ(fields->Count(), 1);
}

TEST_F(SpecialPage, aListWithoutAConnection_definesATableWithoutColumns_andNothingCrashes)
{
    // A data list with no connection above: its select fails (reported), and no table list.
    TFrmSQLListProf *special = open("SELECT 1", nullptr);
    ScopedDialogAnswers answers;
    QStringList tabs;
    answers.forms.push_back([&tabs](QWidget *aForm) {
        auto *host = qobject_cast<TFrmSimpleForm *>(aForm);
        ASSERT_NE(host, nullptr);
        for (int i = 0; i < host->PC->count(); ++i)
            tabs << host->PC->tabText(i);
    });
    special->bDefTbl->click();
    EXPECT_EQ(answers.modals, 1);
    ASSERT_NE(special->DefinedTable(), nullptr);
    EXPECT_TRUE(special->bCreateTable->isEnabled());
    // The commands find no database: each one says so or does nothing, and the page stays.
    special->bCreateTable->click();
    answers.confirms.push_back(mrYes);
    special->bDropTable->click();
    special->bViewData->click();
    EXPECT_EQ(special->DefinedTable()->TypeObject, KelLiteType::Table);
    EXPECT_EQ(answers.questions.size(), 1);
}

TEST_F(SpecialPage, aTablesData_definesItsDeclaredLengthsAndDecimals_evenWithoutRows)
{
    TKelItemObject *sized = tables->Find("name", "sized");
    ASSERT_NE(sized, nullptr);
    TFrmSQLListProf *special = openTable(sized);
    ASSERT_NE(special, nullptr);
    ScopedDialogAnswers answers;
    answers.forms.push_back(nameTable("sizedcopy"));
    special->bDefTbl->click();
    TKelItemObject *copy = tables->Find("name", "sizedcopy");
    ASSERT_NE(copy, nullptr) << kelError->Message.toStdString();
    struct Expected {
        const char *name, *type, *length, *scale;
    };
    // No rows: the lengths come from the table, not from the values (a float without size stays
    // one).
    for (const Expected &e : {Expected{"code", "string", "20", "0"}, Expected{"amount", "float", "10", "2"},
                              Expected{"ratio", "float", "0", "0"}, Expected{"n", "integer", "0", "0"}}) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(field(copy, e.name, "type"), e.type);
        EXPECT_EQ(field(copy, e.name, "length"), e.length);
        EXPECT_EQ(field(copy, e.name, "scale"), e.scale);
    }
    special->bCreateTable->click();
    EXPECT_EQ(sqliteRows(db, "SELECT type FROM pragma_table_info('sizedcopy') ORDER BY cid"),
              (QStringList{"VARCHAR(20)", "DECIMAL(10, 2)", "DOUBLE PRECISION", "INTEGER"}))
        << kelError->Message.toStdString();
}

// The four descriptions beside the buttons show every line of their text, wrapped at the width the
// page is given, narrow or wide.
TEST_F(SpecialPage, theDescriptions_showEveryLineOfTheirText_atAnyWidth)
{
    TFrmSQLListProf *shown = open("SELECT 1", nullptr);
    ASSERT_NE(shown, nullptr);
    for (int width : {320, 460, 900}) {
        SCOPED_TRACE(width);
        shown->resize(width, 420);
        shown->show();
        for (const char *name : {"Memo1", "Memo2", "Memo3", "Memo4"}) {
            auto *memo = shown->findChild<QPlainTextEdit *>(QLatin1String(name));
            ASSERT_NE(memo, nullptr) << name;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                QCoreApplication::processEvents();
                return memo->verticalScrollBar()->maximum() == 0;
            })) << name
                << ": " << memo->verticalScrollBar()->maximum() << " lines hidden, height " << memo->height()
                << " viewport " << memo->viewport()->width() << "x" << memo->viewport()->height() << " lines "
                << memo->document()->lineCount() << " fm " << memo->fontMetrics().lineSpacing();
        }
    }
}
