// The owner's change handler that a record keeps once for its fields (SetFieldsOnChangeField):
// which handler each field runs after the record's operations move, copy, pack or free fields.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "utbfields.h"

namespace
{

// A record of three string fields a, b, c, and what their handlers wrote.
struct Bench {
    // Probed first by find, so where a name is in both records it is this one's field that gets
    // changed.
    TMavFields rec;
    TMavFields other;
    // Owns fields that Extract or Delete detached, which keeps them alive so that fire can still
    // change them.
    std::vector<std::unique_ptr<TMavField>> freed; // fields taken out of a record
    QStringList log;

    Bench()
    {
        for (const char *name : {"a", "b", "c"})
            rec.AddField(QString::fromLatin1(name), kft_string);
    }
    // The returned handler holds a pointer to this bench, so the bench must stay where it is while
    // a field can still run it. The tag is copied in and the name is read when the handler runs:
    // tag H on field b logs "H:b".
    TMavFieldEvent handler(const QString &aTag)
    {
        return [this, aTag](TMavField *aField) { log << aTag + u':' + aField->Name(); };
    }
    // The field of that name wherever it is now: the record, the other record, or taken out.
    TMavField *find(const QString &aName)
    {
        // The order of the search matters after a copy, when both records hold the same names.
        // Cases that probe copies in the other record clear this one first.
        if (TMavField *f = rec.FieldByName(aName))
            return f;
        if (TMavField *f = other.FieldByName(aName))
            return f;
        for (auto &f : freed)
            if (f->Name() == aName)
                return f.get();
        return nullptr;
    }
    // Changes each named field once; the handlers that ran, and which fields have one.
    QString fire(const QStringList &aNames)
    {
        // Drops whatever the case's own operations logged, so the result shows only the changes
        // made below.
        log.clear();
        QStringList with;
        int n = 0;
        for (const QString &name : aNames) {
            TMavField *f = find(name);
            if (!f) {
                // A missing field is logged in its turn and does not advance the counter: with b
                // gone, a gets "v1" and c gets "v2".
                log << name + QStringLiteral(":gone");
                continue;
            }
            // Read before the change, so the second list shows the handler the field held when
            // probed, even if nothing is logged for it.
            if (f->OnChangeField())
                with << name;
            // The numbered text differs from field to field and from the packed texts "1" to "3",
            // so each probe is a real change of value.
            f->SetString(QStringLiteral("v%1").arg(++n));
        }
        // Handlers that ran stand left of the bar, fields that have one stand right of it. With
        // neither, the result is just " | ".
        return log.join(u' ') + QStringLiteral(" | ") + with.join(u' ');
    }
};

// Operations on a fresh bench, then each probed field changed once; the expected text is what
// the handlers wrote and which fields had one.
struct HandlerCase {
    const char *what;
    std::function<void(Bench &)> run;
    // The order of the names here sets the order of the log, whatever the order of the fields in
    // the record.
    QStringList probe;
    const char *expected;
};

const QStringList abc{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
// For cases with a fourth field. It is probed last, so a handler it should not have would show at
// the end of the log.
const QStringList abcd{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};

// The array size is deduced, so a new row in a table needs no count to be updated.
template <size_t N> void runCases(const HandlerCase (&aCases)[N])
{
    for (const HandlerCase &c : aCases) {
        // A new bench for each row, so fields and handlers from one case cannot reach the next. A
        // mismatch is reported with the row's label and the loop goes on.
        Bench b;
        c.run(b);
        EXPECT_EQ(b.fire(c.probe), QString::fromUtf8(c.expected)) << c.what;
    }
}

// The expected texts are what the handlers did when every field held a copy of its own.
TEST(RecordChangeHandler, MovedCopiedAndFreedFields_runTheHandlerTheyHad)
{
    const HandlerCase cases[] = {
        {"set on the record", [](Bench &b) { b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H"))); },
         abc, "H:a H:b H:c | a b c"},
        {"a field added later has none",
         [](Bench &b) {
             // The handler reaches the fields present at the time of the call. The later d is
             // changed by the probe too, but logs nothing.
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.rec.AddField(QStringLiteral("d"), kft_string);
         },
         abcd, "H:a H:b H:c | a b c"},
        {"a field inserted first has none",
         [](Bench &b) {
             // Inserting at 0 shifts a, b and c by one place. They must keep H at their new
             // positions, while d, now first, gets none.
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.rec.Insert(0, CreateMavField(QStringLiteral("d"), kft_string));
         },
         abcd, "H:a H:b H:c | a b c"},
        {"extracted keeps it, also after the record's next handler",
         [](Bench &b) {
             // b leaves with H, so G reaches only a and c. Extract hands over ownership, and the
             // bench keeps the field for the probe.
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.freed.push_back(b.rec.Extract(b.rec.FieldByName(QStringLiteral("b"))));
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("G")));
         },
         abc, "G:a H:b G:c | a b c"},
        {"deleted from the record keeps it",
         [](Bench &b) {
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             TMavField *f = b.rec.FieldByName(QStringLiteral("b"));
             // Delete takes the field out of the record but leaves the object alive, so the raw
             // pointer needs an owner straight after it. Dropping the record's handler then clears
             // a and c, while b still runs H.
             f->Delete();
             b.freed.emplace_back(f);
             b.rec.SetFieldsOnChangeField(nullptr);
         },
         abc, "H:b | b"},
        {"moved into a record with another handler keeps its own",
         [](Bench &b) {
             // G is set while the other record is empty. Adding b there later does not hand it G;
             // it arrives with H and keeps it.
             b.other.SetFieldsOnChangeField(b.handler(QStringLiteral("G")));
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.other.Add(b.rec.Extract(b.rec.FieldByName(QStringLiteral("b"))));
         },
         abc, "H:a H:b H:c | a b c"},
        {"taken by another record, then that record's handler",
         [](Bench &b) {
             // d is in the other record before the fields arrive and stays without a handler. X is
             // set on a record already emptied, so it reaches none of the moved fields.
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.other.AddField(QStringLiteral("d"), kft_string);
             b.other.TakeFields(&b.rec);
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("X")));
         },
         abcd, "H:a H:b H:c | a b c"},
        {"taken, then replaced there",
         [](Bench &b) {
             // Here d joins before G is set, so G reaches all four fields, replacing the H that a,
             // b and c brought along.
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.other.TakeFields(&b.rec);
             b.other.AddField(QStringLiteral("d"), kft_string);
             b.other.SetFieldsOnChangeField(b.handler(QStringLiteral("G")));
         },
         abcd, "G:a G:b G:c G:d | a b c d"},
        {"copies have none",
         [](Bench &b) {
             // Clearing the source makes find go on to the copies in the other record. They exist,
             // so no ":gone" appears, but they neither log nor hold a handler.
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.other.CopyFields(&b.rec);
             b.rec.Clear();
         },
         abc, " | "},
        {"one field's own replaces it, the record's next replaces that",
         [](Bench &b) {
             // A field's own setting wins over the earlier one from the record, and null counts as
             // a setting: b runs F, c runs nothing, a still runs H.
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.rec.FieldByName(QStringLiteral("b"))->SetOnChangeField(b.handler(QStringLiteral("F")));
             b.rec.FieldByName(QStringLiteral("c"))->SetOnChangeField(nullptr);
         },
         abc, "H:a F:b | a b"},
        {"the record's next handler reaches fields with their own",
         [](Bench &b) {
             // The reverse order of the case above: the call on the record comes last, so F on b
             // is overwritten by H.
             b.rec.FieldByName(QStringLiteral("b"))->SetOnChangeField(b.handler(QStringLiteral("F")));
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
         },
         abc, "H:a H:b H:c | a b c"},
        {"dropped on the record",
         [](Bench &b) {
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.rec.SetFieldsOnChangeField(nullptr);
         },
         abc, " | "},
        {"moved and exchanged fields keep it",
         [](Bench &b) {
             // The order goes from a b c to b c a, then to c b a. The probe finds fields by name,
             // so a handler that stayed with a position instead of its field would show up here.
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.rec.Move(0, 2);
             b.rec.Exchange(0, 1);
         },
         abc, "H:a H:b H:c | a b c"},
        {"cleared record, fields added again have none",
         [](Bench &b) {
             // The new a has the name of a field that ran H, yet must not inherit it. Only the two
             // missing names are logged.
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.rec.Clear();
             b.rec.AddField(QStringLiteral("a"), kft_string);
         },
         abc, "b:gone c:gone | "},
        {"deleted by name, the rest keep it",
         [](Bench &b) {
             // The upper case name removes field b, as names are matched without regard to case.
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.rec.DeleteField(QStringLiteral("B"));
         },
         abc, "H:a b:gone H:c | a c"},
    };
    runCases(cases);
}

// The field's own handler runs first; a handler that replaces the record's handler, or takes the
// field out of its record, decides what runs next, as with copies held by each field.
TEST(RecordChangeHandler, HandlersThatChangeHandlers_runInTheOldOrder)
{
    {
        Bench b;
        TMavField *a = b.rec.FieldByName(QStringLiteral("a"));
        b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
        // This is the field's own change handler, separate from the one set by the record. It
        // swaps the record's handler while the change of a is still under way.
        a->SetOnChange([&](TMavField *) {
            b.log << QStringLiteral("own");
            b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("G")));
        });
        a->SetString(QStringLiteral("x"));
        // G and not H: the record's handler is looked up after the field's own has returned, not
        // before.
        EXPECT_EQ(b.log.join(u' '), QStringLiteral("own G:a"));
    }
    {
        Bench b;
        TMavField *a = b.rec.FieldByName(QStringLiteral("a"));
        b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
        a->SetOnChange([&](TMavField *aField) {
            b.log << QStringLiteral("own");
            // The field is detached in the middle of its own SetString. Storing it in the bench
            // keeps it alive until that call returns.
            b.freed.push_back(b.rec.Extract(aField));
            b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("G")));
        });
        a->SetString(QStringLiteral("x"));
        // a took H along when it left, so G, set on the record afterwards, does not reach it.
        EXPECT_EQ(b.log.join(u' '), QStringLiteral("own H:a"));
        EXPECT_EQ(a->Fields(), nullptr);
        EXPECT_TRUE(bool(a->OnChangeField()));
    }
    {
        // CallChange and SetIsNull run only the field's own handler.
        Bench b;
        TMavField *a = b.rec.FieldByName(QStringLiteral("a"));
        // Done before the handler is set, so this change logs nothing and SetIsNull has a value to
        // clear.
        a->SetValue(QStringLiteral("x"));
        b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
        a->CallChange();
        a->SetIsNull();
        EXPECT_TRUE(b.log.isEmpty());
        // The change itself was registered, so the empty log means that the handler was not
        // called, not that nothing happened.
        EXPECT_TRUE(a->Changed());
    }
}

// A packed row (texts in one block) gives the record's handler to the fields it makes; taken
// whole into an empty record it keeps it, copied it has none.
TEST(RecordChangeHandler, PackedRows_giveTheHandlerAsRowsFilledFieldByField)
{
    // Used only to describe the layout; the rows packed below are the records of each bench.
    TMavFields header;
    for (const char *name : {"a", "b", "c"})
        header.AddField(QString::fromLatin1(name), kft_string);
    TMavRowShape::Ptr shape = TMavRowShape::Of(header);
    // Stops the test here, since pack dereferences the shape.
    ASSERT_TRUE(shape);
    const auto pack = [&](TMavFields &aRow) {
        // One cell for each header field, in the header's order.
        TMavRowShape::Cell cells[3];
        cells[0].Text = QStringLiteral("1");
        cells[1].Text = QStringLiteral("2");
        cells[2].Text = QStringLiteral("3");
        shape->Pack(aRow, cells);
    };
    const HandlerCase cases[] = {
        {"set while packed",
         [&](Bench &b) {
             pack(b.rec);
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             // Setting a handler must not force the fields to be made, so the row is still packed
             // here.
             EXPECT_TRUE(b.rec.Packed());
             b.rec.AddField(QStringLiteral("d"), kft_string); // makes the fields first
         },
         abcd, "H:a H:b H:c | a b c"},
        {"replaced and dropped while packed",
         [&](Bench &b) {
             pack(b.rec);
             // Of three settings on a row with no fields made yet, the last one counts: the fields
             // get G when the probe asks for them.
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.rec.SetFieldsOnChangeField(nullptr);
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("G")));
         },
         abc, "G:a G:b G:c | a b c"},
        {"taken packed into an empty record",
         [&](Bench &b) {
             pack(b.rec);
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             // The packed row moves as a whole and H goes with it. The emptied record keeps no
             // handler to give to the d added next.
             b.other.TakeFields(&b.rec);
             EXPECT_TRUE(b.other.Packed());
             b.rec.AddField(QStringLiteral("d"), kft_string);
         },
         abcd, "H:a H:b H:c | a b c"},
        {"copied packed",
         [&](Bench &b) {
             // The source is the other record here, so the copies land in the record that find
             // searches first.
             pack(b.other);
             b.other.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             b.rec.CopyFields(&b.other);
             b.other.Clear();
         },
         abc, " | "},
        {"extracted after the fields were made",
         [&](Bench &b) {
             pack(b.rec);
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             // Asking for the field at index 1 makes the fields of the packed row. b is then a
             // field like any other: it leaves with H, and the null set afterwards reaches only a
             // and c.
             b.freed.push_back(b.rec.Extract(b.rec.GetField(1)));
             b.rec.SetFieldsOnChangeField(nullptr);
         },
         abc, "H:b | b"},
        {"packed again over a row with a handler",
         [&](Bench &b) {
             b.rec.SetFieldsOnChangeField(b.handler(QStringLiteral("H")));
             // Packing replaces the old fields and also drops the handler they had, so the new a,
             // b and c start without one.
             pack(b.rec);
         },
         abc, " | "},
    };
    runCases(cases);
}

} // namespace
