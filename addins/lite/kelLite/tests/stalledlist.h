// What the stalled-fetch tests of every engine share: a data list of table "big" that stalls once
// it holds some rows, and the checks that its fetch says it kept an incomplete result.
#pragma once

#include "litefixture.h"

#include <csignal>
#include <functional>
#include <memory>

#include "kelddata.h"
#include "kellitetypes.h"
#include "kelsql.h"

class StalledList : public LiteTest
{
protected:
    // The data list of table big of the connection made last; aStall runs once the list holds
    // some rows. nullptr (and a failure) when the connection lists no such table.
    TKelDDataList *bigData(bool aPaced, std::function<void()> aStall)
    {
        TKelItemObject *tablesItem =
            connection ? connection->GetChild()->FindType(KelLiteType::ConnectDirTableItem) : nullptr;
        TKelListObject *tables = tablesItem ? tablesItem->GetChild() : nullptr;
        TKelItemObject *table = tables ? tables->Find("name", "big") : nullptr;
        if (!table) {
            ADD_FAILURE() << "no table big: " << texts.join('\n').toStdString();
            return nullptr;
        }
        list = std::make_unique<TKelListObject>(table);
        list->TypeObject = KelLiteType::DataList;
        auto *data = dynamic_cast<TKelDDataList *>(list->GetCBN("DataList"));
        data->SetTableName("big");
        data->Threaded = aPaced;
        data->FillSQLForAllFields();
        data->OnSelectRow = [this, aStall](TMavFields *, bool &) {
            if (++offered == 2000)
                aStall();
        };
        data->OnLastRow = [this](void *) { ++lastRows; };
        return data;
    }
    // The fetch said what it kept and why it ended.
    void expectIncomplete(TKelDDataList *aData, const QString &aReason)
    {
        EXPECT_GT(list->Count(), 0);
        EXPECT_LT(list->Count(), bigRows);
        EXPECT_TRUE(aData->Incomplete.contains(aReason, Qt::CaseInsensitive))
            << aData->Incomplete.toStdString();
        EXPECT_TRUE(codes.contains("incomplete_result")) << codes.join(',').toStdString();
        const QString said = QStringLiteral("%1 rows of an incomplete result: ").arg(list->Count());
        EXPECT_TRUE(texts.join('\n').contains(said)) << texts.join('\n').toStdString();
        EXPECT_TRUE(aData->IncompleteText().startsWith(said)) << aData->IncompleteText().toStdString();
        EXPECT_EQ(lastRows, 1);
    }
    // The server goes on (when it was stopped), the list and the connection end, the limits are
    // the ones from before the test.
    void endStall(qint64 aServerPid)
    {
        if (aServerPid)
            ::kill(pid_t(aServerPid), SIGCONT);
        list.reset();
        if (connection)
            connectOf(connection)->SetConnected(false);
        SetSqlTimeouts(saved);
        LiteTest::TearDown();
    }

    int bigRows = 0; // the rows of table big: a cut fetch keeps fewer
    SqlTimeouts saved;
    TKelItemObject *connection = nullptr;
    std::unique_ptr<TKelListObject> list;
    int offered = 0;
    int lastRows = 0;
    int connections = 0;
};
