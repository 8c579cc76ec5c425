/*
 * Exercises TMavSelector against a SQLite database and TMavRows purely in memory. A select is
 * either built from the Select, From, Where and Order field lists or given as text in SQL; Execute
 * then fills Header and Rows, offers rows to the OnSelectRow hooks and finishes with OnLastRow.
 * Without Threaded the rows are there when Execute returns; with it Execute returns first and the
 * rows arrive as the event loop turns, so those tests have to keep the loop running through
 * waitFor. The model tracks the running fetch in DataSet and Selector, and a new select ends the
 * one before it.
 */
#include <gtest/gtest.h>

#include "dbtesthelp.h"
#include "kelsql.h"

namespace
{

class SelectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ResetFormatSettings();
        model = openSqlite(newDatabaseFile(dir));
        model->ExecSQL(QStringLiteral("CREATE TABLE t (id INTEGER, name VARCHAR(20), born DATE)"));
        // The first arg fills both %1 places and the second pads the day to two digits, so i = 3
        // inserts (3, 'n3', '2020-01-03').
        for (int i = 1; i <= 10; ++i)
            model->ExecSQL(QStringLiteral("INSERT INTO t VALUES (%1, 'n%1', '2020-01-%2')")
                               .arg(i)
                               .arg(i, 2, 10, QLatin1Char('0')));
    }
    std::unique_ptr<TMavSelector> builtSelect()
    {
        auto s = std::make_unique<TMavSelector>(model.get());
        s->Select->AddField(QStringLiteral("id"), kft_integer);
        s->Select->AddField(QStringLiteral("name"), kft_string);
        s->From->AddField(QStringLiteral("t"), kft_string);
        return s;
    }
    // Declared before model, so it is destroyed after it: the model lets go of the database file
    // before the directory is removed.
    QTemporaryDir dir;
    std::unique_ptr<TMavDBModel> model;
};

TEST_F(SelectTest, BuiltSelect_withoutWhereGroupOrder_isTwoLines)
{
    auto s = builtSelect();
    s->From->Clear();
    // A table that does not exist makes Execute fail, and the error message starts with the
    // generated SQL, which lets the test check its exact text and line breaks.
    s->From->AddField(QStringLiteral("missing"), kft_string);
    try {
        s->Execute();
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("SELECT  id,  name\r\nFROM  missing\r\nno such table")))
            << e.what();
    }
    EXPECT_EQ(s->Rows->Count(), 0);
}

TEST_F(SelectTest, BuiltSelect_whereGroupOrder_bindValues)
{
    auto s = builtSelect();
    // Pasted into the statement, this value would close the quote and make the condition true for
    // all ten rows; bound as a value it matches no name.
    s->Where->AddField(QStringLiteral("name"), kft_string, QStringLiteral("n3' OR 'a'='a"));
    s->Execute();
    EXPECT_EQ(s->Rows->Count(), 0); // the value is data, not SQL
    s->Where->Clear();
    TMavField *id = s->Where->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("8"));
    id->SetSymbol(QStringLiteral(">="));
    // The value 1 means descending: ids 8, 9 and 10 match, and 10 comes first.
    s->Order->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("1"));
    s->Execute();
    ASSERT_EQ(s->Rows->Count(), 3);
    EXPECT_EQ(s->Rows->GetRow(0)->FieldByName(QStringLiteral("id"))->GetInteger(), 10);
    EXPECT_EQ(s->Header->Count(), 2);
    // An operator is part of the statement text and can't be bound like a value. Pasted in, this
    // one would give the valid condition id = 1 OR 1 = 8, so Execute has to abort instead.
    id->SetSymbol(QStringLiteral("= 1 OR 1 ="));
    EXPECT_THROW(s->Execute(), EAbort);
}

TEST_F(SelectTest, TextSelect_dropsCommentsAndTypesTheHeader)
{
    TMavSelector s(model.get());
    s.SQL->Add(QStringLiteral("SELECT id, name, born // the columns"));
    s.SQL->Add(QStringLiteral("FROM t WHERE id <= 2 ORDER BY id"));
    int headers = 0;
    s.OnSetHeaderEvent = [&](TMavFields *h) {
        ++headers;
        EXPECT_EQ(h->Count(), 3);
    };
    s.Execute();
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(s.Header->GetField(0)->FieldType(), kft_integer);
    EXPECT_EQ(s.Header->GetField(1)->FieldType(), kft_string);
    EXPECT_EQ(s.Header->GetField(2)->FieldType(), kft_date);
    ASSERT_EQ(s.Rows->Count(), 2);
    // Stored as 2020-01-02 and read back as day, month, year without leading zeros.
    EXPECT_EQ(s.Rows->GetRow(1)->FieldByName(QStringLiteral("born"))->GetValue(), QStringLiteral("2.1.2020"));
    // The comment is cut out of the selector's own SQL list, not just out of the text sent, and
    // the blank in front of it stays.
    EXPECT_EQ((*s.SQL)[0], QStringLiteral("SELECT id, name, born "));
}

TEST_F(SelectTest, RefusingHook_seesEveryRowAndKeepsNone)
{
    auto s = builtSelect();
    int seen = 0, modelSeen = 0, lastRows = 0;
    model->OnSelectRow = [&](TMavFields *, bool &) { ++modelSeen; };
    s->OnSelectRow = [&](TMavFields *, bool &accept) {
        ++seen;
        // Refusing a row only keeps it out of Rows; the fetch goes on to the end and still reports
        // its last row once.
        accept = false;
    };
    s->OnLastRow = [&](TMavSelector *) { ++lastRows; };
    s->Execute();
    EXPECT_EQ(seen, 10);
    EXPECT_EQ(modelSeen, 10);
    EXPECT_EQ(lastRows, 1);
    EXPECT_EQ(s->Rows->Count(), 0);
    EXPECT_EQ(model->DataSet, nullptr);
}

TEST_F(SelectTest, RecordCount_negativeIsStoredAsZero)
{
    TMavSelector s(model.get());
    int reported = 0;
    s.OnRecordCount = [&](int n) { reported = n; };
    s.SetRecordCount(-1);
    EXPECT_EQ(s.RecordCount, 0);
    // The hook receives the count as passed in, while the field is held at zero or above.
    EXPECT_EQ(reported, -1);
}

TEST_F(SelectTest, PacedFetch_terminatedAfterThreeSteps)
{
    auto s = builtSelect();
    s->Threaded = true;
    int offered = 0, lastRows = 0, modelLastRows = 0;
    s->OnSelectRow = [&](TMavFields *, bool &) {
        // Terminate is called while the third row is still being offered. That row is kept and
        // counted, and no fourth is offered, hence 3 for offered, RowCount and Rows alike.
        if (++offered == 3)
            s->Terminate();
    };
    s->OnLastRow = [&](TMavSelector *sel) {
        EXPECT_EQ(sel, s.get());
        ++lastRows;
    };
    model->OnLastRow = [&](TMavSelector *sel) {
        // The model's hook gets null where the selector's own hook gets the selector, so a model
        // handler must not dereference its argument.
        EXPECT_EQ(sel, nullptr);
        ++modelLastRows;
    };
    s->Execute();
    EXPECT_TRUE(s->Threaded);
    EXPECT_EQ(offered, 0); // nothing before the event loop runs
    ASSERT_TRUE(waitFor([&] { return lastRows > 0; }));
    // The condition never holds, so this just keeps the event loop turning until the timeout,
    // giving a leftover step the chance to show up as a fourth row or a second OnLastRow.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(offered, 3);
    EXPECT_EQ(s->RowCount, 3);
    EXPECT_EQ(s->Rows->Count(), 3);
    EXPECT_EQ(lastRows, 1);
    EXPECT_EQ(modelLastRows, 1);
    EXPECT_FALSE(s->Threaded);
    EXPECT_EQ(s->Thread, nullptr);
    EXPECT_EQ(model->DataSet, nullptr);
}

TEST_F(SelectTest, PacedFetch_runsToTheEnd_andSliceYieldsToTheLoop)
{
    // SliceMs is shared by all fetches, so the old value has to be put back. That is why the wait
    // below uses EXPECT_TRUE: a failing ASSERT_TRUE would return early and leave 0 for the
    // following tests.
    const int slice = TKelThread::SliceMs;
    TKelThread::SliceMs = 0; // one step per turn of the loop
    auto s = builtSelect();
    s->Threaded = true;
    int lastRows = 0, timerTicks = 0;
    s->OnLastRow = [&](TMavSelector *) { ++lastRows; };
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++timerTicks; });
    // A zero interval timer fires whenever the loop gets a turn, so its ticks prove that the fetch
    // gives control back between steps.
    other.start(0);
    s->Execute();
    EXPECT_TRUE(waitFor([&] { return lastRows > 0; }));
    TKelThread::SliceMs = slice;
    EXPECT_EQ(s->Rows->Count(), 10);
    EXPECT_EQ(s->RowCount, 10);
    EXPECT_GT(timerTicks, 0);
    EXPECT_FALSE(s->Threaded);
}

TEST_F(SelectTest, PacedFetch_selectorFreedMidway_isNotUsedAgain)
{
    auto s = builtSelect();
    s->Threaded = true;
    int offered = 0;
    bool lastRowCalled = false;
    s->OnLastRow = [&](TMavSelector *) { lastRowCalled = true; };
    s->OnSelectRow = [&](TMavFields *, bool &) {
        // Keep this the last statement of the hook: the hook belongs to the selector and may be
        // destroyed with it. The fetch in turn must not read the selector once the hook returns.
        if (++offered == 2)
            s.reset(); // freed from inside its own row hook
    };
    s->Execute();
    waitFor([&] { return !s; });
    waitFor([] { return false; }, 100);
    EXPECT_EQ(offered, 2);
    EXPECT_FALSE(lastRowCalled);
    // A pointer left behind here would make the next select try to end a fetch whose selector is
    // gone; the second select below proves the model is still usable.
    EXPECT_EQ(model->Selector, nullptr);
    EXPECT_EQ(model->DataSet, nullptr);
    auto again = builtSelect();
    again->Execute();
    EXPECT_EQ(again->Rows->Count(), 10);
}

TEST_F(SelectTest, PacedFetch_newSelectEndsTheRunningOneOnce)
{
    auto first = builtSelect();
    first->Threaded = true;
    int firstLast = 0;
    first->OnLastRow = [&](TMavSelector *) { ++firstLast; };
    first->Execute();
    auto second = builtSelect();
    // Ending the first fetch calls its OnLastRow from within this Execute. The event loop has not
    // run since the first one started, so that selector has no rows.
    second->Execute(); // loop fetch while the first is paced
    EXPECT_EQ(firstLast, 1);
    EXPECT_FALSE(first->Threaded);
    EXPECT_EQ(second->Rows->Count(), 10);
    // A step of the first fetch still waiting in the loop would run now and raise firstLast to 2.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(firstLast, 1);
    EXPECT_EQ(first->Rows->Count(), 0);
}

TEST_F(SelectTest, PacedFetch_modelFreedMidway_selectorStaysSafe)
{
    auto s = builtSelect();
    s->Threaded = true;
    s->Execute();
    // The model goes first here, with a fetch still pending. The loop, Terminate and the
    // selector's destructor all have to cope with that.
    model.reset();
    waitFor([] { return false; }, 100);
    s->Terminate();
    EXPECT_FALSE(s->ModelAlive());
    s.reset(); // must not touch the freed model
}

TEST_F(SelectTest, Terminate_withoutFetch_doesNothing)
{
    TMavSelector s(model.get());
    s.Terminate();
    EXPECT_EQ(s.Thread, nullptr);
}

TEST_F(SelectTest, SetRecords_handOverAndReturnThePrevious)
{
    TMavSelector s(model.get());
    TMavFields *before = s.Where.get();
    auto where = std::make_unique<TMavFields>();
    TMavFields *mine = where.get();
    // Ownership moves both ways: the selector takes the new record and the caller gets the old
    // one, so before stays valid for as long as previous lives.
    auto previous = s.SetWhere(std::move(where));
    EXPECT_EQ(previous.get(), before);
    EXPECT_EQ(s.Where.get(), mine);
    s.Select->AddField(QStringLiteral("a"), kft_string);
    s.Rows->Add(std::make_unique<TMavFields>());
    s.SQL->Add(QStringLiteral("x"));
    s.Clear();
    EXPECT_EQ(s.Select->Count(), 0);
    EXPECT_EQ(s.Rows->Count(), 0);
    // Clear empties the field lists and rows but leaves the SQL text in place.
    EXPECT_EQ(s.SQL->Count(), 1);
}

TEST_F(SelectTest, FilterRecord_comparesWhereFieldsAsText)
{
    TMavSelector s(model.get());
    s.Where->AddField(QStringLiteral("id"), kft_integer, QStringLiteral("3"));
    // The cast is unchecked and holds only while SetUp opens a SQLite model.
    auto conn = static_cast<TMavSQLiteModel *>(model.get())->Connection();
    auto cursor = conn->OpenCursor(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    int accepted = 0;
    for (; !cursor->Eof(); cursor->Next()) {
        // Starts as false for each row, so only the filter can accept one. Of the ten ids only 3
        // equals the text "3", which gives a total of 1.
        bool accept = false;
        s.FilterRecord(cursor.get(), accept);
        accepted += accept;
    }
    EXPECT_EQ(accepted, 1);
}

// ---- TMavRows

std::unique_ptr<TMavFields> row(const QString &id, const QString &name)
{
    // Keep this field order: the sort and copy tests read id as field 0 and name as field 1.
    auto r = std::make_unique<TMavFields>();
    r->AddField(QStringLiteral("id"), kft_integer, id);
    r->AddField(QStringLiteral("name"), kft_string, name);
    return r;
}

TEST(MavRows, FindMatchesRawValueExactly)
{
    TMavRows rows;
    rows.Add(row(QStringLiteral("07"), QStringLiteral("a")));
    rows.Add(row(QStringLiteral("7"), QStringLiteral("b")));
    // The field name matches in any case, but the value is compared as text: "07" at index 0 is
    // passed over although it is the same number. An unknown field gives -1, just like a missing
    // value.
    EXPECT_EQ(rows.Find(QStringLiteral("ID"), QStringLiteral("7")), 1);
    EXPECT_EQ(rows.Find(QStringLiteral("id"), QStringLiteral("8")), -1);
    EXPECT_EQ(rows.Find(QStringLiteral("nosuch"), QStringLiteral("7")), -1);
}

TEST(MavRows, SetCurrentBeyondTheEndIsNone)
{
    TMavRows rows;
    for (int i = 0; i < 3; ++i)
        rows.Add(row(QString::number(i), QString()));
    // An index past the end selects no row and isn't clamped to the last one, whereas GetRow
    // throws for it.
    rows.SetCurrent(5);
    EXPECT_EQ(rows.Current, -1);
    rows.SetCurrent(2);
    EXPECT_EQ(rows.Current, 2);
    EXPECT_THROW(rows.GetRow(3), EListError);
}

TEST(MavRows, QuickSort_ordersByEveryKeyInTurn)
{
    TMavRows rows;
    rows.Add(row(QStringLiteral("2"), QStringLiteral("b")));
    rows.Add(row(QStringLiteral("1"), QStringLiteral("b")));
    rows.Add(row(QStringLiteral("3"), QStringLiteral("a")));
    rows.Add(row(QStringLiteral("1"), QStringLiteral("a")));
    TMavFields order;
    // Each field names a sort key and its value gives the direction. Name decides first, putting
    // the a rows ahead of the b rows; within equal names the higher id leads, giving a3, a1, b2,
    // b1.
    order.AddField(QStringLiteral("name"), kft_integer, QStringLiteral("-1")); // ascending
    order.AddField(QStringLiteral("id"), kft_integer, QStringLiteral("1"));    // descending
    rows.QuickSort(&order, 0, rows.Count() - 1);
    QStringList got;
    for (TMavFields *r : rows)
        got << r->GetField(1)->GetValue() + r->GetField(0)->GetValue();
    EXPECT_EQ(got, QStringList({"a3", "a1", "b2", "b1"}));
    rows.QuickSort(&order, 3, 1); // an empty range changes nothing
    // Rows 0 and 1 are a3 and a1: the names tie and id runs downwards, so this order is right and
    // the reverse is not.
    EXPECT_TRUE(rows.OrderOK(&order, 0, 1));
    EXPECT_FALSE(rows.OrderOK(&order, 1, 0));
}

TEST(MavRows, CopyRows_isDeep)
{
    TMavRows a, b;
    a.Add(row(QStringLiteral("1"), QStringLiteral("x")));
    b.CopyRows(&a);
    // Changed after the copy, so a row shared between both lists would show the new text in b as
    // well.
    a.GetRow(0)->GetField(1)->SetValue(QStringLiteral("changed"));
    EXPECT_EQ(b.GetRow(0)->GetField(1)->GetValue(), QStringLiteral("x"));
}

} // namespace
