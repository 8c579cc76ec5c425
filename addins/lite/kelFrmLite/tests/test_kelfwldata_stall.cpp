// The data page of a long MariaDB table whose path stops forwarding in the middle of the fetch:
// the page keeps handling events, a click on its Stop button ends the wait, and the status bar
// says how many rows of an incomplete result the page shows. A data page closed while its Apply
// waits, an SQL page closed while its result waits, and a table freed while its page of fields or
// indexes waits for them end the page's work without touching what went.
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <iostream>

#include "KelNavigButton.h"
#include "dataviewtest.h"
#include "kelfwisql.h"
#include "kelfwlfield.h"
#include "kelfwlindex.h"
#include "kellitetypes.h"
#include "kelsql.h"
#include "mariadbserver.h"
#include "rtlwait.h"
#include "tcpproxy.h"

namespace
{

constexpr int kBigRows = 300000;

class StalledPage : public WithSharedMariaDB<DataViewTest>
{
protected:
    void SetUp() override
    {
        DataViewTest::SetUp();
        SharedMariaDB::Require();
        if (IsSkipped() || HasFatalFailure())
            return;
        saved = GetSqlTimeouts();
        ASSERT_TRUE(SharedMariaDB::BigTable(kBigRows)) << SharedMariaDB::Server->Error.toStdString();
    }
    void TearDown() override
    {
        page.reset();
        if (connection)
            connectOf(connection)->SetConnected(false);
        SetSqlTimeouts(saved);
        DataViewTest::TearDown();
    }
    // The connection "Maria" to database kelbig through the proxy.
    void connectThrough(const TcpProxy &aProxy)
    {
        connection = addConnection(QStringLiteral("Maria"), QStringLiteral("NATIVE-MYSQL"),
                                   QStringLiteral("127.0.0.1;%1;kelbig;").arg(aProxy.Port),
                                   QStringLiteral("kel"), QStringLiteral("kel-secret"));
    }
    // Runs aFree once, as a script or timer would, when a call has waited for a few events.
    void freeWhileWaiting(std::function<void()> aFree)
    {
        script.setInterval(10);
        QObject::connect(&script, &QTimer::timeout, [this, aFree] {
            if (freed || !KelWaiting() || ++ticksWaiting < 5)
                return;
            freed = true;
            aFree();
        });
        script.start();
    }
    SqlTimeouts saved;
    QTimer script;
    int ticksWaiting = 0;
    bool freed = false;
};

TEST_F(StalledPage, TheStopButtonEndsTheWait_andTheStatusBarSaysWhatWasCut)
{
    // Only the Stop can end this wait: the limits are far beyond the test's bound.
    SetSqlTimeouts({5, 600, 600});
    TcpProxy proxy(SharedMariaDB::Server->Port);
    connectThrough(proxy);
    TKelItemObject *item = table(QStringLiteral("big"));
    ASSERT_NE(item, nullptr);
    auto list = std::make_unique<TKelListObject>(item);
    list->TypeObject = KelLiteType::DataList;
    auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN(QStringLiteral("DataList")));
    data->SetTableName(QStringLiteral("big"));
    data->Threaded = true;
    data->FillSQLForAllFields();
    int offered = 0;
    data->OnSelectRow = [&](TMavFields *, bool &) {
        if (++offered == 2000)
            proxy.Stall();
    };
    data->OpenRS();
    item->ChangeObject(list.release()); // the page owns it
    ASSERT_NE(viewer(), nullptr);
    QString note;
    viewer()->SetOnStatusBar([&](quint8 aBar, const QString &aText) {
        if (aBar == 1)
            note = aText;
    });

    // The user clicks Stop while the fetch waits on the server.
    int ticksWaiting = 0;
    bool clicked = false;
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longest = std::max(longest, sinceTick.restart());
        else
            sinceTick.start();
        if (!KelWaiting() || clicked || offered < 2000)
            return;
        if (++ticksWaiting == 5) {
            clicked = true;
            QTest::mouseClick(viewer()->bStop, Qt::LeftButton);
        }
    });
    ticker.start();
    ASSERT_TRUE(waitFor([&] { return clicked && !viewer()->Loading() && !note.isEmpty(); }));
    std::cout << "[ page ] rows kept: " << rows()->Count() << ", longest gap between events: " << longest
              << " ms" << std::endl;
    EXPECT_GT(rows()->Count(), 0);
    EXPECT_LT(rows()->Count(), kBigRows);
    EXPECT_EQ(note,
              QStringLiteral("%1 rows of an incomplete result: stopped by the user").arg(rows()->Count()));
    EXPECT_EQ(data->Incomplete, QStringLiteral("stopped by the user"));
    EXPECT_FALSE(viewer()->bStop->isEnabled());
}

// The user applies an edit (with the Apply button, or as the page's closing asks to save) while
// the server stalls, and a timer closes the page (which frees its list) meanwhile: the Apply ends
// as cancelled, touches nothing of the page, and nothing of the edit is written.
class ClosedWhileApplying : public StalledPage, public ::testing::WithParamInterface<bool>
{
};

TEST_P(ClosedWhileApplying, ThePageClosedWhileItsApplyWaits_endsTheApplyAsCanceled)
{
    const bool asked = GetParam();
    SetSqlTimeouts({20, 3, 3}); // the taking back of the transaction ends at the stall limit
    ASSERT_TRUE(SharedMariaDB::Server->Sql(
        QStringLiteral("USE kelbig; CREATE OR REPLACE TABLE small (id INT PRIMARY KEY, name VARCHAR(20)); "
                       "INSERT INTO small VALUES (1, 'a'), (2, 'b')")));
    TcpProxy proxy(SharedMariaDB::Server->Port);
    connectThrough(proxy);
    TFrmDataList *shown = view(QStringLiteral("small"));
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(loaded());
    ASSERT_EQ(rows()->Count(), 2);
    ASSERT_TRUE(shown->SetReadOnly(false));
    edit(0, "name", "A");
    ASSERT_TRUE(shown->bApply->isEnabled());
    proxy.Stall();
    freeWhileWaiting([this] { page.reset(); });
    codes.clear();
    texts.clear();
    if (asked) {
        dialogs->confirms = {mrYes};
        EXPECT_FALSE(shown->HasClose()); // nothing left to close
    } else {
        shown->bApplyClick();
    }
    EXPECT_TRUE(freed);
    EXPECT_TRUE(codes.contains("cannot_update_data")) << codes.join(',').toStdString();
    EXPECT_TRUE(texts.join('\n').contains("the data list was closed while the call ran"))
        << texts.join('\n').toStdString();
    // The check fails (the client ends in an error) unless row 1 is as it was.
    EXPECT_TRUE(SharedMariaDB::Server->Sql(
        QStringLiteral("USE kelbig; CREATE OR REPLACE TABLE unchanged (n INT CHECK (n = 1)); "
                       "INSERT INTO unchanged SELECT COUNT(*) FROM small WHERE id = 1 AND name = 'a'")));
}

INSTANTIATE_TEST_SUITE_P(Applies, ClosedWhileApplying, ::testing::Values(false, true),
                         [](const auto &info) { return std::string(info.param ? "on_close" : "button"); });

// A page of the table's fields or indexes, made as the user opens the table: its list is asked
// of the server, and a script or timer frees the table meanwhile.
class FreedWhilePageLoads : public StalledPage, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FreedWhilePageLoads, ATableFreedWhileItsPageAsksForItsList_endsThePageQuietly)
{
    const bool fields = GetParam();
    SetSqlTimeouts({20, 3, 3}); // the stall limit ends the question of the freed table
    TcpProxy proxy(SharedMariaDB::Server->Port);
    connectThrough(proxy);
    TKelItemObject *item = table(QStringLiteral("big"));
    ASSERT_NE(item, nullptr);
    std::unique_ptr<TKelFItemListViewer> viewer;
    if (fields)
        viewer = std::make_unique<TFrmTableFieldList>(nullptr);
    else
        viewer = std::make_unique<TFrmTableIndexList>(nullptr);
    proxy.Stall();
    freeWhileWaiting([this, item] {
        tables()->DelItem(tables()->IndexOf(item));
        tables()->ClearDeleted();
    });
    viewer->SetData(item);
    EXPECT_TRUE(freed);
    EXPECT_EQ(table(QStringLiteral("big")), nullptr);
    EXPECT_EQ(viewer->ItemData(), nullptr);
    viewer.reset();
}

// The SQL page's result of a statement is asked of the server while it stalls, and a timer
// closes the page meanwhile: the result goes, and nothing of the page is touched.
TEST_F(StalledPage, TheSqlPageClosedWhileItsResultWaits_endsQuietly)
{
    SetSqlTimeouts({20, 3, 3}); // the stall limit ends the question of the closed page
    TcpProxy proxy(SharedMariaDB::Server->Port);
    connectThrough(proxy);
    ASSERT_NE(table(QStringLiteral("big")), nullptr);
    TKelItemObject *item = NewStoredStatement(connection, QStringLiteral("s"));
    ASSERT_NE(item, nullptr);
    auto sqlPage = std::make_unique<TFrmSqlItem>(nullptr);
    sqlPage->SetData(item);
    sqlPage->eSQL->setText(QStringLiteral("SELECT * FROM big"));
    proxy.Stall();
    freeWhileWaiting([&sqlPage] { sqlPage.reset(); });
    TFrmSqlItem *shown = sqlPage.get();
    shown->actOpenRSExecute();
    EXPECT_TRUE(freed);
    EXPECT_EQ(sqlPage, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Pages, FreedWhilePageLoads, ::testing::Values(true, false),
                         [](const auto &info) { return std::string(info.param ? "fields" : "indexes"); });

} // namespace
