// The "Special" page of a data list on a MariaDB server: the page closed (a script, a timer) while
// its View Data waits on the server ends the command quietly, without touching the page.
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

class SpecialPageOnServer : public ProfOnMariaDB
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

TEST_F(SpecialPageOnServer, PageClosedWhileViewDataWaits_endsTheCommandQuietly)
{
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
    QPushButton *viewData = page->bViewData;
    viewData->click();
    script.stop();
    EXPECT_GE(ticksWaiting, 5);
    EXPECT_TRUE(page.isNull());
    // No window of the data came up for the page that went.
    EXPECT_LE(QApplication::topLevelWidgets().size(), windowsBefore);
}
