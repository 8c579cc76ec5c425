// The "Special" page of a data list on a MariaDB server: the page closed (a script, a timer) while
// its Define table or View Data waits on the server ends the command quietly, without touching
// the page.
#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "kelcreatefrmlite.h"
#include "kelcreatefrmprof.h"
#include "kelddata.h"
#include "keldialoganswers.h"
#include "kelfsimpleform.h"
#include "kelfwitable.h"
#include "kelfwldataspec.h"
#include "kellitetypes.h"
#include "keltest.h"
#include "profmariadb.h"
#include "rtlwait.h"
#include "tablefixture.h"
#include "tbedit.h"
#include "tcpproxy.h"

namespace
{

// The command whose wait the page is closed in.
enum class Command { DefineTable, ViewData };

struct CommandCase {
    const char *name;
    Command command;
};

class SpecialPageOnServer : public ProfOnMariaDB, public ::testing::WithParamInterface<CommandCase>
{
protected:
    void SetUp() override
    {
        ProfTest::SetUp();
        startOn(QStringLiteral(
            "CREATE TABLE keltest.src (code VARCHAR(20)); INSERT INTO keltest.src VALUES ('abc')"));
        if (IsSkipped() || HasFatalFailure())
            return;
        KelRegisterPackage(QStringLiteral("kelFrmLite.so"), RegisterKelFrmLite);
        KelRegisterPackage(KelFrmProfName(), RegisterKelFrmProf);
    }
    void TearDown() override
    {
        delete page;
        list.reset();
        ProfOnMariaDB::TearDown();
    }

    std::unique_ptr<TKelListObject> list;
    QPointer<TFrmSQLListProf> page;
};

} // namespace

TEST_P(SpecialPageOnServer, PageClosedWhileItsCommandWaits_endsTheCommandQuietly)
{
    const CommandCase c = GetParam();
    // Short limits: nothing but the limits ends the stalled waits here.
    SetSqlTimeouts({3, 2, 2});
    TcpProxyProcess proxy(server->Port);
    TKelItemObject *connection =
        addTestConnection(connections, "NATIVE-MYSQL", alias(proxy.Port), "MySQL", "kel", "kel-secret");
    TKelItemObject *src = addTestTable(connection, "src", {{"code", "string", 20, 0}});
    ASSERT_NE(src, nullptr);
    list = std::make_unique<TKelListObject>(src);
    list->TypeObject = KelLiteType::DataList;
    auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN("DataList"));
    ASSERT_NE(data, nullptr);
    data->SQL()->SetText("SELECT code FROM src");
    data->OpenRS();
    ASSERT_TRUE(waitFor([&] { return list->Count() == 1; })) << kelError->Message.toStdString();
    TKelVSQLListProf factory;
    page = dynamic_cast<TFrmSQLListProf *>(factory.CreateView(nullptr, list.get()));
    ASSERT_NE(page, nullptr);

    ScopedDialogAnswers answers;
    if (c.command == Command::ViewData) {
        // A table defined from the columns and made on the server, to be shown.
        answers.forms.push_back([](QWidget *aForm) {
            auto *tablePage = aForm->findChild<TFrmTableItem *>();
            ASSERT_NE(tablePage, nullptr);
            tablePage->eName->setText("copy");
            tablePage->eName->ExitEdit(tablePage->eName);
            tablePage->bOk->click();
        });
        page->bDefTbl->click();
        ASSERT_NE(page->DefinedTable(), nullptr);
        ErrTry();
        page->bCreateTable->click();
        ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
        ASSERT_TRUE(page->bViewData->isEnabled());
        // The table list read again once the create has returned, before the server stalls.
        QCoreApplication::processEvents();
    }

    proxy.Stall();
    int ticksWaiting = 0;
    QTimer script;
    script.setInterval(10);
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (!KelWaiting() || ++ticksWaiting != 5)
            return;
        delete page;
    });
    script.start();
    const int windowsBefore = QApplication::topLevelWidgets().size();
    QPushButton *button = c.command == Command::ViewData ? page->bViewData : page->bDefTbl;
    button->click();
    script.stop();
    EXPECT_GE(ticksWaiting, 5);
    EXPECT_TRUE(page.isNull());
    // No window came up for the page that went.
    EXPECT_LE(QApplication::topLevelWidgets().size(), windowsBefore);
    EXPECT_EQ(answers.modals, c.command == Command::ViewData ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Commands, SpecialPageOnServer,
                         ::testing::Values(CommandCase{"define_table", Command::DefineTable},
                                           CommandCase{"view_data", Command::ViewData}),
                         [](const auto &info) { return std::string(info.param.name); });
