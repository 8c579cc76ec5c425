/*
 * Checks records of typed fields: how their texts become SQL pieces, typed values and shown text,
 * and how change marks, handlers, copies and packed rows behave. A record creates a field through
 * AddField, which picks the field class from the type and returns a pointer into the record; tests
 * set values through that pointer and read them back through the field or the whole record. Field
 * and record also act on each other, since a changed field marks its record. Packed rows come from
 * a shape taken from a header record and share its names, types and scale. Values are texts in the
 * global format settings, so the expected results depend on these.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "utbfields.h"

namespace
{

class FieldsTest : public ::testing::Test
{
protected:
    // The tests expect a decimal comma and d.m.yyyy dates. The settings are global to the process,
    // and the shown-text test switches the separator to a point, which would otherwise reach the
    // tests that run after it.
    void SetUp() override { ResetFormatSettings(); }
    TMavFields rec;
};

TEST_F(FieldsTest, AddField_autoincGoesFirst_andUpdateListSkipsIt)
{
    rec.AddField(QStringLiteral("Name"), kft_string, QStringLiteral("x"));
    TMavField *id = rec.AddField(QStringLiteral("ID"), kft_autoinc, QString());
    // The identity field goes to index 0 although it was added second, so an index taken before
    // adding one may point to another field afterwards.
    EXPECT_EQ(rec.GetField(0), id);
    EXPECT_EQ(id->Name(), QStringLiteral("id"));
    EXPECT_NE(dynamic_cast<TMavIntegerField *>(id), nullptr);
    // The identity gets a value, so its absence from the update list below comes from its type and
    // not from being empty.
    id->SetValue(QStringLiteral("5"));
    TStringList lines;
    rec.GetUpdateFields(&lines);
    ASSERT_EQ(lines.Count(), 1);
    // The line names the column and a parameter of the same name, and the last line carries no
    // separating comma.
    EXPECT_EQ(lines[0], QStringLiteral("name= :name"));
    // Index 1 is the name field, which moved up when the identity was put in front.
    EXPECT_FALSE(rec.GetField(1)->Changed()); // AddField runs no handler
}

TEST_F(FieldsTest, AddFieldKeepingCase_holdsTheNameAsSpelt_andIsFoundWithoutCase)
{
    // The extra tag argument selects the overload that keeps the spelling; without it names are
    // turned to lower case.
    TMavField *last =
        rec.AddField(QStringLiteral("LastName"), kft_string, QStringLiteral("x"), TMavKeepCase{});
    TMavField *id = rec.AddField(QStringLiteral("ID"), kft_autoinc, QString(), TMavKeepCase{});
    EXPECT_EQ(rec.GetField(0), id);
    EXPECT_NE(dynamic_cast<TMavIntegerField *>(id), nullptr);
    EXPECT_EQ(last->Name(), QStringLiteral("LastName"));
    EXPECT_EQ(last->GetValue(), QStringLiteral("x"));
    // Keeping the case affects only the name as shown. The lookup still ignores case, so both
    // kinds of field are found in the same way.
    EXPECT_EQ(rec.FieldByName(QStringLiteral("lastname")), last);
    // A copy shares the spelling; a field added as before is lower case.
    TMavFields copy;
    copy.CopyFields(&rec);
    EXPECT_EQ(copy.GetField(1)->Name(), QStringLiteral("LastName"));
    EXPECT_EQ(copy.AddField(QStringLiteral("Other"), kft_string)->Name(), QStringLiteral("other"));
}

TEST_F(FieldsTest, EmptyRecord_givesTrueConditionAndEmptyLists)
{
    // With no field the condition is one that is always true, so it can stand after WHERE without
    // a special case. Used to pick rows, it picks them all.
    EXPECT_EQ(rec.GetWhere(), QStringLiteral(" 1=1"));
    EXPECT_EQ(rec.GetNames(), QString());
    EXPECT_EQ(rec.GetValues(), QString());
    EXPECT_EQ(rec.GetOrderNames(), QString());
    TStringList lines;
    // The line ends in a separator like an unfinished list. A trailing separator may be cut only
    // from lines that the call itself added, never from the caller's.
    lines.Add(QStringLiteral("keep, "));
    rec.GetUpdateFields(&lines);
    EXPECT_EQ(lines[0], QStringLiteral("keep, ")); // untouched when nothing was added
}

TEST_F(FieldsTest, GetSQLValue_literalsByType)
{
    struct Case {
        TMavFieldType type;
        const char *value;
        const char *literal;
    };
    // Texts are quoted with inner quotes doubled, so O'Brien becomes 'O''Brien'. A float changes
    // its decimal comma to a point, as 3,5 to 3.5. An empty integer becomes NULL, and a stream
    // gives an empty text, so it cannot stand as a literal in a statement.
    const Case cases[] = {{kft_string, "O'Brien", "'O''Brien'"},
                          {kft_float, "3,5", "3.5"},
                          {kft_integer, "42", "42"},
                          {kft_integer, "", "NULL"},
                          {kft_date, "12.3.2004", "'12.3.2004'"},
                          {kft_boolean, "1", "1"},
                          {kft_memo, "a'b", "'a''b'"},
                          {kft_stream, "file.bin", ""}};
    for (const Case &c : cases) {
        // Every case adds a field named f, so the returned pointer is used and not a lookup by
        // name.
        TMavField *f = rec.AddField(QStringLiteral("f"), c.type, QString::fromUtf8(c.value));
        EXPECT_EQ(f->GetSQLValue(), QString::fromUtf8(c.literal)) << c.value;
    }
}

TEST_F(FieldsTest, GetSQLValue_numberFieldHoldingText_isRefused)
{
    // Number literals stand in the SQL without quotes, so a text that is not wholly a number must
    // raise an error and not be passed through.
    EXPECT_THROW(rec.AddField(QStringLiteral("a"), kft_integer, QStringLiteral("1 OR 1=1"))->GetSQLValue(),
                 EConvertError);
    EXPECT_THROW(rec.AddField(QStringLiteral("b"), kft_float, QStringLiteral("1); DROP"))->GetSQLValue(),
                 EConvertError);
}

TEST_F(FieldsTest, NullDate_turnsSymbolIntoIs)
{
    TMavField *d = rec.AddField(QStringLiteral("d"), kft_date);
    EXPECT_EQ(rec.GetWhere(), QStringLiteral("d IS NULL"));
    // The date field is left with IS as its symbol once the condition has been built, whereas an
    // integer field in the next test still gives "=".
    EXPECT_EQ(d->Symbol(), QStringLiteral("IS"));
}

TEST_F(FieldsTest, GetWhere_joinsConditions_andNullsUseIsNull)
{
    rec.AddField(QStringLiteral("a"), kft_integer, QStringLiteral("1"));
    rec.AddField(QStringLiteral("skip"), kft_none, QStringLiteral("x"));
    TMavField *b = rec.AddField(QStringLiteral("b"), kft_string, QStringLiteral("x"));
    b->SetOperator(QStringLiteral("OR"));
    TMavField *c = rec.AddField(QStringLiteral("c"), kft_integer);
    c->SetBPar(QStringLiteral("("));
    c->SetAPar(QStringLiteral(")"));
    // Each operator stands after its own field: the default AND follows a, the OR set on b follows
    // b, and the operator of the last field is dropped. The kft_none field is left out with its
    // operator. The parentheses of c enclose its condition, and its null value gives IS NULL.
    EXPECT_EQ(rec.GetWhere(), QStringLiteral(" a = 1 AND  b = 'x' OR (c IS NULL)"));
    EXPECT_EQ(c->Symbol(), QStringLiteral("=")); // only date fields keep "IS"
}

TEST_F(FieldsTest, SetString_trimmedValueRunsHandlersOnce)
{
    TMavField *f = rec.AddField(QStringLiteral("s"), kft_string, QStringLiteral("x"));
    int calls = 0, ownerCalls = 0;
    f->SetOnChange([&](TMavField *) { ++calls; });
    f->SetOnChangeField([&](TMavField *) { ++ownerCalls; });
    // The new text is compared before it is trimmed: " x " differs from "x", so the handlers run
    // and the field is marked, although the stored value stays "x".
    f->SetString(QStringLiteral(" x "));
    EXPECT_EQ(f->GetValue(), QStringLiteral("x"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ownerCalls, 1);
    EXPECT_TRUE(f->Changed());
    // Now the text equals the stored value exactly, so no handler runs.
    f->SetString(QStringLiteral("x"));
    EXPECT_EQ(calls, 1);
    f->SetOnChange([&](TMavField *) { calls += 10; }); // the second handler replaces the first
    f->SetString(QStringLiteral("y"));
    // The count goes from 1 to 11. If the first handler were still attached, it would be 12.
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(f->OldValue(), QStringLiteral("x"));
}

TEST_F(FieldsTest, SetDate_zeroIsNull_andTypedReadsOfNull)
{
    TMavField *d = rec.AddField(QStringLiteral("d"), kft_date, QStringLiteral("1.1.2000"));
    // Zero stands for "no date": it empties the value, and reading an empty date gives zero again.
    d->SetDate(0);
    EXPECT_EQ(d->GetValue(), QString());
    EXPECT_EQ(d->GetDate(), 0);
    d->SetDate(EncodeDate(2004, 3, 12));
    EXPECT_EQ(d->GetValue(), QStringLiteral("12.3.2004"));
    TMavField *i = rec.AddField(QStringLiteral("i"), kft_integer);
    // A null integer reads as 0, so code that must tell null from zero has to look at the text
    // value.
    EXPECT_EQ(i->GetInteger(), 0);
    TMavField *plain = rec.AddField(QStringLiteral("t"), kft_table);
    EXPECT_THROW(plain->GetInteger(), EConvertError); // the base field has no null rule
    TMavField *x = rec.AddField(QStringLiteral("x"), kft_float, QStringLiteral("abc"));
    EXPECT_THROW(x->GetFloat(), EConvertError);
    // IsValid gives the same answer without an exception, for callers that want to check before a
    // typed read.
    EXPECT_FALSE(x->IsValid());
}

TEST_F(FieldsTest, DateTime_withTimeIsValid)
{
    TMavField *dt = rec.AddField(QStringLiteral("dt"), kft_datetime);
    // A date is a count of days with the time as its fraction: 10:15 is 615 of 1440 minutes, about
    // 0.427.
    dt->SetDate(EncodeDate(2004, 3, 12) + EncodeTime(10, 15, 0, 0));
    EXPECT_TRUE(dt->IsValid());
    EXPECT_DOUBLE_EQ(dt->GetDate(), EncodeDate(2004, 3, 12) + EncodeTime(10, 15, 0, 0));
}

TEST_F(FieldsTest, Boolean_setAndParse)
{
    auto *b = static_cast<TMavBooleanField *>(rec.AddField(QStringLiteral("b"), kft_boolean));
    int calls = 0;
    b->SetOnChange([&](TMavField *) { ++calls; });
    // SetBoolean stores the value without running the change handler, while SetString below does
    // run it. Code that relies on the handler must go through SetString.
    b->SetBoolean(true);
    EXPECT_EQ(b->GetValue(), QStringLiteral("1"));
    EXPECT_EQ(calls, 0);
    // Words are accepted as well as digits, and the value is held as "0" or "1" either way.
    b->SetString(QStringLiteral("false"));
    EXPECT_EQ(b->GetValue(), QStringLiteral("0"));
    EXPECT_EQ(calls, 1);
    try {
        b->SetString(QStringLiteral("yes"));
        FAIL();
    } catch (const EAbort &e) {
        // The message shows the text in upper case, not as it was entered.
        EXPECT_EQ(e.Message(), QStringLiteral("\"YES\" is not boolean value"));
    }
    // The refused text left the earlier value in place.
    EXPECT_EQ(b->GetValue(), QStringLiteral("0"));
}

TEST_F(FieldsTest, StreamField_readsFilesOnlyWhenAsked)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("blob.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("secret");
    file.close();
    auto *s = static_cast<TMavStreamField *>(rec.AddField(QStringLiteral("s"), kft_stream));
    // Setting the text stores only the path, and the stream stays empty. The contents come in
    // through LoadFromFile alone.
    s->SetString(path);
    EXPECT_EQ(s->GetString(), path);
    EXPECT_EQ(s->GetStream()->Size(), 0); // a value that names a file is not read in
    s->LoadFromFile(path);
    EXPECT_EQ(s->GetStream()->Data(), QByteArray("secret"));
    EXPECT_TRUE(s->Changed());
    try {
        s->LoadFromFile(dir.filePath(QStringLiteral("missing")));
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("File ") + dir.filePath(QStringLiteral("missing")) +
                                           QStringLiteral(" no found. ")));
    }
    // The failed load did not clear the stream: the contents of the last good load are still
    // there.
    EXPECT_EQ(s->GetStream()->Data(), QByteArray("secret"));
    TMavFields copy;
    copy.CopyFields(&rec);
    auto *c = static_cast<TMavStreamField *>(copy.FieldByName(QStringLiteral("s")));
    // A copy carries the stream's contents along with the field's text.
    EXPECT_EQ(c->GetStream()->Data(), QByteArray("secret"));
}

TEST_F(FieldsTest, FieldByName_ignoresCase)
{
    rec.AddField(QStringLiteral("Name"), kft_string);
    EXPECT_NE(rec.FieldByName(QStringLiteral("NAME")), nullptr);
    EXPECT_TRUE(rec.Exists(QStringLiteral("name")));
    // An unknown name gives a null pointer, while an index out of range below raises EListError.
    // Callers that look up by name must test the result.
    EXPECT_EQ(rec.FieldByName(QStringLiteral("other")), nullptr);
    rec.DeleteField(QStringLiteral("NAME"));
    EXPECT_EQ(rec.Count(), 0);
    EXPECT_THROW(rec.GetField(0), EListError);
}

// The texts kept aside: defaults, a handler without them, them without a handler, both.
TEST_F(FieldsTest, WhereTextsOldValueAndHandlers_keepTheirValuesInEveryMix)
{
    int calls = 0;
    const auto count = [&](TMavField *) { ++calls; };
    // The two bits of mix switch the handler and the texts separately: 0 has neither, 1 the
    // handler, 2 the texts and 3 both. Each may be stored without the other, and setting one must
    // not lose the other.
    for (int mix = 0; mix < 4; ++mix) {
        TMavField *f = rec.AddField(QStringLiteral("f%1").arg(mix), kft_string);
        const bool handler = mix & 1, texts = mix & 2;
        if (handler)
            f->SetOnChangeField(count);
        EXPECT_EQ(f->Symbol() + f->Operator() + f->BPar() + f->APar(), QStringLiteral("=AND"));
        // Setting a text to its default must read the same as never having set it.
        f->SetSymbol(QStringLiteral("="));
        f->SetOperator(QStringLiteral("AND"));
        if (texts) {
            f->SetSymbol(QStringLiteral("<>"));
            f->SetOperator(QStringLiteral("OR"));
            f->SetBPar(QStringLiteral("("));
            f->SetAPar(QStringLiteral(")"));
        }
        // The first call changes the empty value to "a" and the second changes that to "b", so the
        // old value afterwards is "a" and a handler has run twice.
        f->SetString(QStringLiteral("a"));
        f->SetString(QStringLiteral("b"));
        EXPECT_EQ(f->OldValue(), QStringLiteral("a")) << mix;
        EXPECT_EQ(f->Symbol() + f->Operator() + f->BPar() + f->APar(),
                  texts ? QStringLiteral("<>OR()") : QStringLiteral("=AND"))
            << mix;
        EXPECT_EQ(bool(f->OnChangeField()), handler) << mix;
    }
    EXPECT_EQ(calls, 4); // two changes of each of the two fields with the handler
}

TEST_F(FieldsTest, GetOrderNames_valueOneIsDescending)
{
    rec.AddField(QStringLiteral("a"), kft_integer, QStringLiteral("1"));
    rec.AddField(QStringLiteral("b"), kft_integer, QStringLiteral("0"));
    rec.AddField(QStringLiteral("c"), kft_integer, QString());
    // For ordering, the value of a field is its direction: 1 gives DESC, 0 gives the plain name,
    // and the empty field c is left out of the order. Every item starts with a space, hence the
    // two spaces after a comma.
    EXPECT_EQ(rec.GetOrderNames(), QStringLiteral(" a DESC,  b"));
    EXPECT_EQ(rec.GetNames(), QStringLiteral(" a,  b,  c"));
    EXPECT_EQ(rec.GetValues(), QStringLiteral(" 1,  0"));
}

TEST_F(FieldsTest, ChangedFlags_propagateThroughTheRecord)
{
    TMavField *a = rec.AddField(QStringLiteral("a"), kft_string);
    TMavField *b = rec.AddField(QStringLiteral("b"), kft_string);
    a->SetChanged(true);
    EXPECT_TRUE(rec.Changed);
    EXPECT_TRUE(b->Changed()); // the record's SetChanged(True) marks every field
    // Clearing one field does not clear the record. The record's mark goes only when no field is
    // marked any more, which the next clearing brings about.
    b->SetChanged(false);
    EXPECT_TRUE(rec.Changed); // a is still changed
    a->SetChanged(false);
    EXPECT_FALSE(rec.Changed);
    a->SetValue(QStringLiteral("v"));
    // Emptying a field this way counts as a change, so it marks the field and through it the
    // record.
    a->SetIsNull();
    EXPECT_TRUE(a->Changed());
    EXPECT_TRUE(rec.Changed);
}

TEST_F(FieldsTest, CopyFields_copiesValuesTypesAndFlags)
{
    rec.AddField(QStringLiteral("a"), kft_integer, QStringLiteral("7"))->SetSymbol(QStringLiteral(">"));
    rec.AddField(QStringLiteral("d"), kft_date, QStringLiteral("1.2.2003"));
    rec.SetChanged(true);
    TMavFields copy;
    copy.CopyFields(&rec);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[0]->GetValue(), QStringLiteral("7"));
    EXPECT_EQ(copy[0]->Symbol(), QStringLiteral(">"));
    // The copy makes fields of the class that fits the type, so a date in the copy still compares
    // and reads as a date.
    EXPECT_NE(dynamic_cast<TMavDateField *>(copy[1]), nullptr);
    EXPECT_TRUE(copy.Changed);
    EXPECT_TRUE(copy[1]->Changed());
    // A copied field belongs to the copy. If it still pointed to rec, a change in it would mark
    // the wrong record.
    EXPECT_EQ(copy[1]->Fields(), &copy);
}

TEST_F(FieldsTest, Compare_byType)
{
    struct Case {
        TMavFieldType type;
        const char *a, *b;
        int expected;
    };
    // The pairs are chosen so that comparing texts would often go wrong: as texts "10" comes
    // before "9", and "1.1.2000" before "31.12.1999". Strings ignore case, an empty boolean sorts
    // before false, and streams always count as equal because they have no order.
    const Case cases[] = {{kft_integer, "10", "9", 1},   {kft_string, "abc", "ABD", -1},
                          {kft_string, "Abc", "abc", 0}, {kft_date, "1.1.2000", "31.12.1999", 1},
                          {kft_float, "1,5", "1,25", 1}, {kft_boolean, "0", "1", -1},
                          {kft_boolean, "", "0", -1},    {kft_stream, "a", "b", 0}};
    for (const Case &c : cases) {
        TMavFields r;
        TMavField *a = r.AddField(QStringLiteral("a"), c.type, QString::fromUtf8(c.a));
        TMavField *b = r.AddField(QStringLiteral("b"), c.type, QString::fromUtf8(c.b));
        EXPECT_EQ(a->Compare(b), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(FieldTypeNames, RoundTripThroughTheNameTables)
{
    // Covers every type value below FieldTypeCount, so a type added without its own distinct name
    // fails here.
    for (int i = 0; i < FieldTypeCount; ++i) {
        const auto t = TMavFieldType(i);
        EXPECT_EQ(StrToFieldType(FieldTypeToStr(t)), t);
    }
    // A boolean is accessed as an integer in this table, and a type without such an access gives
    // an empty text.
    EXPECT_EQ(FieldTypeToStrAssign(kft_boolean), QStringLiteral("AsInteger"));
    EXPECT_EQ(FieldTypeToStrAssign(kft_table), QString());
    EXPECT_EQ(FieldTypeStr[kft_memo], QStringLiteral("memo"));
}

// A sortable item: its fields by name, as list objects give them.
struct SortItem {
    TMavFields Fields;
    TMavField *GetFBN(const QString &aName) const { return Fields.FieldByName(aName); }
};

TEST_F(FieldsTest, QuickSortByFields_ordersByTheFirstFieldThatDiffers)
{
    struct Case {
        const char *what;
        QList<QPair<QString, int>> items; // name, num
        QString nameOrder;                // "-1" ascending, "1" descending
        QStringList expected;             // "name/num"
    };
    const QList<Case> cases = {
        {"one item", {{"a", 1}}, "-1", {"a/1"}},
        {"ascending, ties by the second field",
         {{"c", 1}, {"a", 2}, {"b", 3}, {"a", 1}},
         "-1",
         {"a/1", "a/2", "b/3", "c/1"}},
        {"descending", {{"a", 1}, {"c", 1}, {"b", 2}, {"c", 0}}, "1", {"c/0", "c/1", "b/2", "a/1"}},
        {"already in order",
         {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}},
         "-1",
         {"a/1", "b/1", "c/1", "d/1", "e/1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The items are held by pointer, so sorting moves the pointers and the records stay where
        // they are.
        std::vector<std::unique_ptr<SortItem>> items;
        for (const auto &[name, num] : c.items) {
            auto item = std::make_unique<SortItem>();
            item->Fields.AddField(QStringLiteral("name"), kft_string, name);
            item->Fields.AddField(QStringLiteral("num"), kft_integer, QString::number(num));
            items.push_back(std::move(item));
        }
        TMavFields order;
        order.AddField(QStringLiteral("name"), kft_integer, c.nameOrder);
        // The second field is ascending in every case. Items with equal names therefore come out
        // by rising number even when the names run downwards, as c/0 before c/1.
        order.AddField(QStringLiteral("num"), kft_integer, QStringLiteral("-1"));
        // Both bounds are inclusive, hence the size minus one; a single item gives 0 and 0.
        QuickSortByFields(order, items, 0, int(items.size()) - 1);
        QStringList got;
        for (const auto &item : items)
            got << item->GetFBN(QStringLiteral("name"))->GetString() + u'/' +
                       item->GetFBN(QStringLiteral("num"))->GetString();
        EXPECT_EQ(got, c.expected);
    }
}

// The rows of a large fetch are packed with their records beside their texts, in blocks of many
// rows kept for the next fetch. However a row leaves (freed with the others, its texts taken
// into another record, copied, unpacked, packed again), every row reads its own texts, and a
// second fetch into the freed blocks reads no text of the first.
TEST(PackedRows, LargeFetch_rowsReadTheirOwnTexts_howeverTheyAreLeftAndFreed)
{
    TMavFields header;
    header.AddField(QStringLiteral("id"), kft_integer);
    header.AddField(QStringLiteral("name"), kft_string);
    header.AddField(QStringLiteral("note"), kft_memo);
    TMavRowShape::Ptr shape = TMavRowShape::Of(header);
    // The shape may come back null, so it has to be checked before rows are packed with it.
    ASSERT_TRUE(shape);
    constexpr int rows = 30000; // several blocks after the rows packed one by one
    const auto fetch = [&](const QString &aTag) {
        std::vector<std::unique_ptr<TMavFields>> result;
        result.reserve(rows);
        for (int i = 0; i < rows; ++i) {
            // One cell for each header field, in the header's order; the shape gets only a pointer
            // and no length.
            TMavRowShape::Cell cells[3];
            cells[0].Text = QString::number(i);
            cells[1].Text = aTag + QString::number(i);
            // Latin-1 and wider texts alike.
            cells[2].Text = i % 7 == 0 ? QStringLiteral("čárka %1").arg(i) : QStringLiteral("x%1").arg(i);
            // Passed in empty: this form of Pack creates the record itself.
            std::unique_ptr<TMavFields> row;
            shape->Pack(row, cells);
            EXPECT_TRUE(row && row->Packed());
            result.push_back(std::move(row));
        }
        return result;
    };
    const auto expectRow = [](const TMavFields &aRow, const QString &aTag, int aI) {
        ASSERT_EQ(aRow.Count(), 3);
        EXPECT_EQ(aRow.Value(0), QString::number(aI));
        EXPECT_EQ(aRow.Value(1), aTag + QString::number(aI));
        EXPECT_EQ(aRow.Value(2),
                  aI % 7 == 0 ? QStringLiteral("čárka %1").arg(aI) : QStringLiteral("x%1").arg(aI));
    };
    std::vector<std::unique_ptr<TMavFields>> first = fetch(QStringLiteral("a"));
    for (int i = 0; i < rows; ++i)
        expectRow(*first[size_t(i)], QStringLiteral("a"), i);
    // Rows leaving in the ways a data list, an editor and a copy take them.
    std::vector<std::unique_ptr<TMavFields>> kept;
    // Out of every five rows one is taken, one copied and one unpacked and moved out; the other
    // two stay packed and are freed with the list. Because 30000 divides by five, i + 2 stays
    // within the list.
    for (int i = 0; i < rows; i += 5) {
        auto taken = std::make_unique<TMavFields>();
        taken->TakeFields(first[size_t(i)].get());
        EXPECT_EQ(first[size_t(i)]->Count(), 0);
        kept.push_back(std::move(taken));
        auto copied = std::make_unique<TMavFields>();
        copied->CopyFields(first[size_t(i + 1)].get());
        kept.push_back(std::move(copied));
        // The text set is the one the row already has, so the row is unpacked while the texts
        // expected of it stay the same.
        first[size_t(i + 2)]->GetField(1)->SetValue(QStringLiteral("a") + QString::number(i + 2));
        EXPECT_FALSE(first[size_t(i + 2)]->Packed());
        kept.push_back(std::move(first[size_t(i + 2)]));
    }
    // The records go first, in no order of their blocks; the rows taken out stay.
    for (size_t i = 0; i < first.size(); i += 2)
        first[i].reset();
    first.clear();
    for (size_t k = 0; k < kept.size(); ++k) {
        // Each step of five put three rows into kept, so the row number is found back from the
        // position: kept[7] gives 7 / 3 = 2 and 7 % 3 = 1, which is row 2 * 5 + 1 = 11.
        const int i = int(k / 3) * 5 + int(k % 3);
        expectRow(*kept[k], QStringLiteral("a"), i);
    }
    // The kept rows are still alive here, so the new rows are packed while texts of the first
    // fetch are in use.
    std::vector<std::unique_ptr<TMavFields>> second = fetch(QStringLiteral("b"));
    for (int i = 0; i < rows; ++i)
        expectRow(*second[size_t(i)], QStringLiteral("b"), i);
    kept.clear();
    // A record of the second fetch packed again keeps its block until it goes.
    TMavRowShape::Cell cells[3];
    cells[0].Text = QStringLiteral("7");
    // This form packs into a record that exists already and replaces its old texts. The two cells
    // left unset become empty values.
    shape->Pack(*second[rows - 1], cells);
    // Frees every row but the one packed again, which is then read with its former neighbours
    // gone.
    second.erase(second.begin(), second.end() - 1);
    EXPECT_EQ(second.back()->Value(0), QStringLiteral("7"));
    EXPECT_EQ(second.back()->Value(2), QString());
}

} // namespace

namespace
{

// One line of the table below: the text, type and scale put into a field and the text it should
// show.
struct ShownCase {
    const char *value;
    TMavFieldType type;
    int scale;
    const char *shown;
};

} // namespace

// A number of a known scale shows at least its decimals, never fewer than its own; any other
// value shows as it stands.
TEST_F(FieldsTest, ShownText_givesAScaledNumberItsDecimals)
{
    // The scale is a minimum and never rounds: 2,25 with scale 1 keeps both decimals, while 0,1
    // with scale 3 becomes 0,100. A scale of 0 or -1 adds nothing. Negative zero loses its sign,
    // and texts that are not numbers, empty values and string fields stay as they are.
    const ShownCase cases[] = {
        {"145", kft_float, 2, "145,00"},
        {"12,3", kft_float, 2, "12,30"},
        {"120,25", kft_float, 2, "120,25"},
        {"-7,5", kft_float, 2, "-7,50"},
        {"", kft_float, 2, ""},
        {"-0", kft_float, 2, "0,00"},
        {"12,345", kft_float, 0, "12,345"},
        {"12,3", kft_float, -1, "12,3"},
        {"abc", kft_float, 2, "abc"},
        {"12,3", kft_string, 2, "12,3"},
        {"99999999,99", kft_float, 2, "99999999,99"},
        {"2,25", kft_float, 1, "2,25"},
        {"0,1", kft_float, 3, "0,100"},
    };
    for (const ShownCase &c : cases) {
        TMavFields row;
        TMavField *f = row.AddField(QStringLiteral("price"), c.type, QString::fromUtf8(c.value));
        f->SetScale(c.scale);
        EXPECT_EQ(f->ShownText(), QString::fromUtf8(c.shown)) << c.value << " " << c.scale;
    }
    // Changed only after the cases above, which need the comma. From here on values are both read
    // and shown with the point.
    FormatSettings().DecimalSeparator = u'.';
    TMavFields row;
    TMavField *f = row.AddField(QStringLiteral("price"), kft_float, QStringLiteral("12.3"));
    f->SetScale(2);
    EXPECT_EQ(f->ShownText(), QStringLiteral("12.30"));
    // This function takes the number itself, so only the output follows the separator: -120.25
    // with three decimals gets one zero added.
    EXPECT_EQ(ScaledFloatText(-120.25, 3), QStringLiteral("-120.250"));
}

// The scale goes with the field's shape: copies and packed rows of a header share it.
TEST_F(FieldsTest, Scale_isSharedByTheRowsOfAHeader)
{
    TMavFields header;
    header.AddField(QStringLiteral("price"), kft_float)->SetScale(2);
    TMavFields copy;
    copy.CopyFields(&header);
    // The scale came along with the field and was not set again on the copy.
    EXPECT_EQ(copy.GetField(0)->Scale(), 2);
    TMavRowShape::Ptr shape = TMavRowShape::Of(header);
    ASSERT_TRUE(shape);
    TMavRowShape::Cell cell;
    cell.Text = QStringLiteral("12,3");
    TMavFields packed;
    // The header has a single field, so the address of one cell serves as the whole row.
    shape->Pack(packed, &cell);
    EXPECT_EQ(packed.GetField(0)->ShownText(), QStringLiteral("12,30"));
    // A field that was never given a scale reports -1, which tells an unknown scale from a scale
    // of 0. The temporary record lives until the end of the statement, so the field pointer is
    // still good when its scale is read.
    EXPECT_EQ(TMavFields().AddField(QStringLiteral("x"), kft_float)->Scale(), -1);
}
