// The data page of a long MariaDB table whose path stops forwarding in the middle of the fetch:
// the page keeps handling events, a click on its Stop button ends the wait, and the status bar
// says how many rows of an incomplete result the page shows.
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <iostream>

#include "dataviewtest.h"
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
    SqlTimeouts saved;
};

TEST_F(StalledPage, TheStopButtonEndsTheWait_andTheStatusBarSaysWhatWasCut)
{
    // Only the Stop can end this wait: the limits are far beyond the test's bound.
    SetSqlTimeouts({5, 600, 600});
    TcpProxy proxy(SharedMariaDB::Server->Port);
    connection = addConnection(QStringLiteral("Maria"), QStringLiteral("NATIVE-MYSQL"),
                               QStringLiteral("127.0.0.1;%1;kelbig;").arg(proxy.Port), QStringLiteral("kel"),
                               QStringLiteral("kel-secret"));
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

} // namespace
