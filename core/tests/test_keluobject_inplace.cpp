// Parts an object keeps in its own block: the behaviour list with its first behaviour object held
// apart from the others, an item's first record (replaced by records of its own later) and its
// "order" field.
#include "keluobject.h"

#include "kelservicedoubles.h"
#include "kelutbllist.h"
#include "rtlexceptions.h"
#include "utbfields.h"

#include <gtest/gtest.h>

namespace
{

// Records the messages it gets and, when it goes, how many behaviour objects its list still
// counts; may attach another behaviour object while it handles a message.
class Listed : public TKelCommon
{
public:
    Listed(TKelObject *aData, const QString &aName, TKelCommonList *aList, QStringList &aLog)
        : TKelCommon(aData, aName), m_list(aList), m_log(aLog)
    {
        ChildType = quint16(aName.mid(1).toInt());
    }
    ~Listed() override { m_log << QStringLiteral("gone %1 leaving %2").arg(Name).arg(m_list->Count()); }
    bool SendMessage(const TKelSender &, const QString &aMessage, TKelMessageTime) override
    {
        m_log << QStringLiteral("%1 %2").arg(Name, aMessage);
        if (aMessage == AddOn + Name)
            m_list->Add(std::make_unique<Listed>(Data, Name + QStringLiteral("0"), m_list, m_log));
        return Name != Vetoer;
    }
    static inline const QString AddOn = QStringLiteral("add after ");
    static inline QString Vetoer;

private:
    TKelCommonList *m_list;
    QStringList &m_log;
};

} // namespace

TEST(BehaviourListInPlace, AnyNumberOfBehaviours_areCountedFoundAskedAndFreedLastFirst)
{
    // Zero, one (held apart), two (one after it), and enough to make the rest grow twice.
    ServiceDoubles services;
    for (int count : {0, 1, 2, 3, 6}) {
        SCOPED_TRACE(count);
        QStringList log;
        TKelItemObject owner(nullptr);
        {
            TKelCommonList list(&owner);
            QStringList names;
            for (int i = 1; i <= count; ++i) {
                names << QStringLiteral("b%1").arg(i);
                TKelCommon *added = list.Add(std::make_unique<Listed>(&owner, names.last(), &list, log));
                EXPECT_EQ(added, list.GetCommon(i - 1));
            }
            ASSERT_EQ(list.Count(), count);
            for (int i = 0; i < count; ++i) {
                EXPECT_EQ(list.GetCommon(i)->Name, names[i]);
                EXPECT_EQ(list.Find(names[i].toUpper()), list.GetCommon(i));
            }
            EXPECT_EQ(list.Find(QStringLiteral("b9")), nullptr);
            EXPECT_THROW(list.GetCommon(count), EListError);
            EXPECT_THROW(list.GetCommon(-1), EListError);
            EXPECT_EQ(list.ChildType(), count);
            // Every one is asked in order, also after a veto.
            Listed::Vetoer = count > 0 ? names.first() : QString();
            EXPECT_EQ(list.SendMessage(nullptr, QStringLiteral("Save"), atBefore), count == 0);
            Listed::Vetoer.clear();
            QStringList asked;
            for (const QString &name : names)
                asked << name + QStringLiteral(" Save");
            EXPECT_EQ(log, asked);
            log.clear();
        }
        QStringList freed;
        for (int i = count; i >= 1; --i)
            freed << QStringLiteral("gone b%1 leaving %2").arg(i).arg(i - 1);
        EXPECT_EQ(log, freed);
    }
}

TEST(BehaviourListInPlace, ABehaviourAddedWhileAMessageRuns_getsTheSameMessage)
{
    // The one held apart adds the second; the last of two or three adds one more after it.
    ServiceDoubles services;
    const struct {
        int before;
        QString adder;
    } cases[] = {{1, QStringLiteral("b1")}, {2, QStringLiteral("b2")}, {3, QStringLiteral("b3")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        QStringList log;
        TKelItemObject owner(nullptr);
        TKelCommonList list(&owner);
        for (int i = 1; i <= c.before; ++i)
            list.Add(std::make_unique<Listed>(&owner, QStringLiteral("b%1").arg(i), &list, log));
        const QString message = Listed::AddOn + c.adder;
        EXPECT_TRUE(list.SendMessage(nullptr, message, atNow));
        ASSERT_EQ(list.Count(), c.before + 1);
        EXPECT_EQ(list.GetCommon(c.before)->Name, c.adder + QStringLiteral("0"));
        EXPECT_EQ(log.last(), c.adder + QStringLiteral("0 ") + message);
        EXPECT_EQ(log.size(), c.before + 1);
    }
}

TEST(ItemRecordInPlace, TheFirstRecordAndTheRecordsThatReplaceIt_holdTheirValuesAndFreeCleanly)
{
    // How many times SetFields replaces the first record; the item goes with its list, deleted
    // alone, or on its own.
    ServiceDoubles services;
    enum class End { withList, deletedAlone, alone };
    for (int replaced : {0, 1, 2}) {
        for (End end : {End::withList, End::deletedAlone, End::alone}) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(replaced).arg(int(end)).toStdString());
            TKelListObject list(nullptr);
            TKelItemObject *first = list.AddItemType(0);
            TKelItemObject *item = end == End::alone ? new TKelItemObject(nullptr) : list.AddItemType(0);
            item->Fields->AddField(QStringLiteral("name"), kft_string, QStringLiteral("first"));
            TMavField *changed = nullptr;
            item->OnChangeField = [&](TMavField *aField) { changed = aField; };
            for (int i = 1; i <= replaced; ++i) {
                TMavFields record;
                record.AddField(QStringLiteral("name"), kft_string, QStringLiteral("record %1").arg(i));
                const TMavFields *before = item->Fields.get();
                item->SetFields(&record);
                EXPECT_NE(item->Fields.get(), before);
            }
            const QString expected =
                replaced == 0 ? QStringLiteral("first") : QStringLiteral("record %1").arg(replaced);
            ASSERT_NE(item->GetFBN(QStringLiteral("name")), nullptr);
            EXPECT_EQ(item->GetFBN(QStringLiteral("name"))->GetString(), expected);
            // A record SetFields gives reports its changes to the item (the first record is bound
            // by the item's edit cycle, not here).
            item->GetFBN(QStringLiteral("name"))->SetString(QStringLiteral("edited"));
            EXPECT_EQ(changed, replaced > 0 ? item->GetFBN(QStringLiteral("name")) : nullptr);
            item->OnChangeField = nullptr;
            // The "order" field is numbered, written and read as any field.
            if (end != End::alone) {
                EXPECT_EQ(item->Order->GetInteger(), first->Order->GetInteger() + 1);
                EXPECT_EQ(item->Order->Name(), QStringLiteral("order"));
            }
            item->Order->SetInteger(41);
            EXPECT_EQ(item->Order->GetString(), QStringLiteral("41"));
            if (end == End::deletedAlone) {
                list.DelItem(list.IndexOf(item));
                list.ClearDeleted();
                EXPECT_EQ(list.Count(), 1);
            } else if (end == End::alone) {
                delete item;
            }
            EXPECT_EQ(first->Fields->Count(), 0);
            EXPECT_EQ(list.GetItem(0), first);
        }
    }
}

TEST(ItemOrderField, ANumberWrittenOnFirstUse_leavesTheFieldAsWritingItAtOnce)
{
    ServiceDoubles services;
    // What is done to the field first; each is done to a field given the number at once too.
    const struct {
        const char *name;
        std::function<QString(TMavField *)> use;
    } uses[] = {
        {"nothing", [](TMavField *) { return QString(); }},
        {"integer read", [](TMavField *f) { return QString::number(f->GetInteger()); }},
        {"text read", [](TMavField *f) { return f->GetString() + f->GetValue() + f->GetSQLValue(); }},
        {"changed read", [](TMavField *f) { return QString::number(f->Changed()); }},
        {"old value read", [](TMavField *f) { return f->OldValue(); }},
        {"same number written",
         [](TMavField *f) {
             f->SetInteger(f->GetInteger());
             return QString();
         }},
        {"other number written",
         [](TMavField *f) {
             f->SetInteger(-7);
             return QString();
         }},
        {"text written",
         [](TMavField *f) {
             f->SetString(QStringLiteral(" 12 "));
             return QString();
         }},
        {"raw value written",
         [](TMavField *f) {
             f->SetValue(QStringLiteral("9"));
             return QString();
         }},
        {"changed cleared",
         [](TMavField *f) {
             f->SetChanged(false);
             return QString();
         }},
        {"emptied",
         [](TMavField *f) {
             f->SetIsNull();
             return QString();
         }},
    };
    for (const auto &u : uses) {
        SCOPED_TRACE(u.name);
        TKelListObject list(nullptr);
        TKelItemObject *first = list.AddItemType(0);
        TKelItemObject *second = list.AddItemType(0);
        TMavIntegerField reference(QStringLiteral("order"), kft_integer);
        reference.SetInteger(2);
        EXPECT_EQ(u.use(second->Order.get()), u.use(&reference));
        EXPECT_EQ(first->Order->GetInteger(), 1);
        for (TMavField *f : {second->Order.get(), static_cast<TMavField *>(&reference)}) {
            SCOPED_TRACE(f == &reference ? "reference" : "item");
            EXPECT_EQ(f->GetValue(), reference.GetValue());
            EXPECT_EQ(f->Changed(), reference.Changed());
            EXPECT_EQ(f->OldValue(), reference.OldValue());
        }
    }
}

TEST(ItemOrderField, ItemsAreNumberedAfterTheirPredecessor_whateverItsFieldWentThrough)
{
    ServiceDoubles services;
    // What happens to the last item before the next one joins the list, and the next one's number.
    const struct {
        const char *name;
        std::function<void(TKelItemObject *)> before;
        qint64 next;
    } cases[] = {
        {"untouched", [](TKelItemObject *) {}, 4},
        {"read", [](TKelItemObject *i) { (void)i->Order->GetString(); }, 4},
        {"renumbered", [](TKelItemObject *i) { i->Order->SetInteger(10); }, 11},
        {"emptied", [](TKelItemObject *i) { i->Order->SetIsNull(); }, 1},
        {"given a text", [](TKelItemObject *i) { i->Order->SetString(QStringLiteral("-5")); }, -4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TKelListObject list(nullptr);
        for (int i = 0; i < 3; ++i)
            list.AddItemType(0);
        c.before(list.GetItem(2));
        TKelItemObject *next = list.AddItemType(0);
        // The number of an item nobody asked yet is read the same way.
        TKelItemObject *after = list.AddItemType(0);
        EXPECT_EQ(after->Order->GetInteger(), c.next + 1);
        EXPECT_EQ(next->Order->GetInteger(), c.next);
        EXPECT_EQ(next->Order->GetString(), QString::number(c.next));
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(list.GetItem(i)->Order->GetInteger(), i + 1);
    }
}
