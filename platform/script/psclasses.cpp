// Pascal-script engine: the standard non-visual classes every script sees — TObject, TList,
// TStrings and TStringList, TStream and TMemoryStream, TComponent — on the runtime layer's
// line list and memory stream and on QObject.
#include "pshost.h"

#include "rtlexceptions.h"
#include "rtlstream.h"

#include <QObject>

namespace kelscript
{

namespace
{

// TList: a list of object references. The references are weak like every script reference.
class ObjectList : public TObject
{
public:
    // One entry: the reference itself and the counted cell that tracks its object. A null cell
    // stands for nil. Item has no destructor, so the list must take and release the count on the
    // cell by hand wherever an entry comes or goes.
    struct Item {
        detail::ObjRef ref;
        LiveCell *cell = nullptr;
    };
    ~ObjectList() override { Clear(); }
    int Count() const { return int(m_items.size()); }
    const Item &at(qint64 i) const
    {
        check(i);
        return m_items[size_t(i)];
    }
    // The index is checked before itemOf takes a count, so a bad index leaves no count behind. The
    // new entry is acquired before the old one is released; if both are the same object, its count
    // goes up and then down and does not touch zero in between.
    void put(qint64 i, const Value &v)
    {
        check(i);
        Item item = itemOf(v);
        releaseCell(m_items[size_t(i)].cell);
        m_items[size_t(i)] = item;
    }
    int Add(const Value &v)
    {
        m_items.push_back(itemOf(v));
        return Count() - 1;
    }
    // Adds a reference that comes from C++ rather than from a script value. The cell is acquired
    // from the object's identity; a reference without identity is stored with a null cell and so
    // reads back as nil.
    void AddRef(const detail::ObjRef &ref)
    {
        m_items.push_back(Item{ref, ref.identity ? acquireCell(ref.identity) : nullptr});
    }
    void Insert(qint64 i, const Value &v)
    {
        // Unlike check(), this accepts i equal to Count, which appends. With three entries, 0 to 3
        // are valid here, while reading, replacing and deleting accept 0 to 2.
        if (i < 0 || i > Count())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
        m_items.insert(m_items.begin() + i, itemOf(v));
    }
    // The cell has to be released before the erase, since erasing an Item does not give its count
    // back.
    void Delete(qint64 i)
    {
        check(i);
        releaseCell(m_items[size_t(i)].cell);
        m_items.erase(m_items.begin() + i);
    }
    // Compares object identities, not handles, so two script values that refer to the same object
    // match. Nil has a null identity and finds the first entry that has no cell or whose cell has
    // a null identity. Returns the lowest matching index, or -1 when there is none.
    int IndexOf(const Value &v) const
    {
        const auto *h = static_cast<const ObjHandle *>(v.h);
        const void *id = h ? h->identity() : nullptr;
        for (size_t n = 0; n < m_items.size(); ++n)
            if ((m_items[n].cell ? m_items[n].cell->identity : nullptr) == id)
                return int(n);
        return -1;
    }
    // Releases the counts first, because clearing the vector alone would leave them held. The
    // destructor relies on this too.
    void Clear()
    {
        for (Item &i : m_items)
            releaseCell(i.cell);
        m_items.clear();
    }

private:
    void check(qint64 i) const
    {
        if (i < 0 || i >= Count())
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
    }
    // Turns a script value into an entry and takes one count on its cell. A nil or non-object
    // value gives an empty Item with no count. The caller owns that count and must store the Item
    // in m_items, where put, Delete or Clear later release it.
    static Item itemOf(const Value &v)
    {
        const auto *h = v.k == VK::Obj ? static_cast<const ObjHandle *>(v.h) : nullptr;
        if (!h)
            return {};
        ++h->cell->rc;
        return Item{detail::ObjRef{h->instance, h->type, nullptr, h->cell->identity}, h->cell};
    }
    std::vector<Item> m_items;
};

// Hands out the raw argument slot, so that the list methods see the object handle itself and can
// share its cell.
Value &argValue(NativeCall &c, int i)
{
    return c.argSlot(i);
}

QObject *owner(NativeCall &c, int i)
{
    return c.get<QObject *>(i);
}

// Stream reads and writes through a string buffer (argument 0) of Count bytes (argument 1).
// A write never goes past the end of the buffer.
qint64 readString(::TStream &s, NativeCall &c, bool whole)
{
    // A negative Count is treated as 0. The buffer is sized by the smaller of Count and the
    // stream's size, so a huge Count does not allocate more than the stream can deliver: a Count
    // of 1000 on a 10 byte stream allocates 10 bytes.
    const qint64 count = std::max<qint64>(0, c.toInt(1));
    QByteArray bytes(qsizetype(std::min(count, s.Size())), Qt::Uninitialized);
    qint64 n = 0;
    if (whole) {
        // The buffer holds only bytes.size() bytes, so a larger Count has to be refused before
        // ReadBuffer is told to fill it. The comparison is with the size of the whole stream, not
        // with what remains after the position.
        if (count > bytes.size())
            throw EInOutError(QStringLiteral("Stream read error"));
        s.ReadBuffer(bytes.data(), count);
        n = count;
    } else {
        n = s.Read(bytes.data(), bytes.size());
    }
    // Read may return fewer bytes than asked for, for instance near the end of the stream. The
    // rest of the buffer is uninitialised and must be cut off before the bytes become the script's
    // string.
    bytes.truncate(qsizetype(n));
    c.setString(0, FromAnsi(bytes));
    return n;
}

// A memory stream holds no more than the longest string a script may hold: more would only take
// the program's memory and time.
constexpr qint64 kMaxMemoryStream = qint64(1) << 27;

// Applies to memory streams alone; for other streams the cast fails and the size is not limited
// here. The bound itself is still accepted: 134217728 bytes pass and 134217729 raise a script
// error.
void checkMemoryStreamSize(const ::TStream &s, qint64 size, NativeCall &c)
{
    if (size > kMaxMemoryStream && dynamic_cast<const ::TMemoryStream *>(&s))
        c.raise(erCustomError, QStringLiteral("A stream of %1 bytes is too large").arg(size));
}

// A write of count bytes at the stream's position: refused where it would grow a memory stream
// past its bound.
void checkWrite(::TStream &s, qint64 count, NativeCall &c)
{
    // The end position is what counts, not the length of the write. At position 134217700 a write
    // of 100 bytes would end at 134217800 and is refused, though it is small. A count of zero or
    // less is not checked, as it adds nothing.
    if (count > 0)
        checkMemoryStreamSize(s, s.Position() + count, c);
}

// Count is measured against the text after conversion to ANSI bytes. With a buffer of 'abc' and a
// Count of 10, Write passes 3 bytes on and returns what the stream took, while WriteBuffer raises
// an error instead of writing part of the data. The size bound is checked first in both cases,
// with the count already limited to the bytes at hand.
qint64 writeString(::TStream &s, NativeCall &c, bool whole)
{
    const QByteArray bytes = ToAnsi(c.toString(0));
    const qint64 count = std::max<qint64>(0, c.toInt(1));
    checkWrite(s, std::min<qint64>(count, bytes.size()), c);
    if (whole) {
        if (count > bytes.size())
            throw EInOutError(QStringLiteral("Stream write error"));
        s.WriteBuffer(bytes.constData(), count);
        return count;
    }
    return s.Write(bytes.constData(), std::min<qint64>(count, bytes.size()));
}

} // namespace

// ObjectList is local to this source, so other code creates a list here and handles it as a
// TObject, through ObjectListClear and objectListAdd.
std::unique_ptr<TObject> NewObjectList()
{
    return std::make_unique<ObjectList>();
}

// A TObject that is not an ObjectList is ignored without an error, and objectListAdd does the
// same.
void ObjectListClear(TObject &list)
{
    if (auto *l = dynamic_cast<ObjectList *>(&list))
        l->Clear();
}

void objectListAdd(TObject &list, const detail::ObjRef &ref)
{
    if (auto *l = dynamic_cast<ObjectList *>(&list))
        l->AddRef(ref);
}

const DeclStore &standardClasses()
{
    // Built on the first call and then shared; a function-local static is initialised once even
    // when threads race for it. The library is not deleted, so the returned store stays valid
    // until the program ends.
    static ScriptLibrary *lib = [] {
        auto *l = new ScriptLibrary;
        l->addType(QStringLiteral("TNotifyEvent"), QStringLiteral("procedure(Sender: TObject)"));
        l->addType(QStringLiteral("TDuplicates"), QStringLiteral("(dupIgnore, dupAccept, dupError)"));
        l->addType(QStringLiteral("TClass"), QStringLiteral("class of TObject"));
        l->addType(QStringLiteral("TComponentClass"), QStringLiteral("class of TComponent"));
        // TFileStream modes; the sharing flags are accepted and have no effect here
        const std::pair<const char *, int> modes[] = {
            {"fmCreate", 0xFF00},       {"fmOpenRead", 0},         {"fmOpenWrite", 1},
            {"fmOpenReadWrite", 2},     {"fmShareCompat", 0},      {"fmShareExclusive", 0x10},
            {"fmShareDenyWrite", 0x20}, {"fmShareDenyRead", 0x30}, {"fmShareDenyNone", 0x40}};
        for (const auto &[name, value] : modes)
            l->addConstant(QString::fromLatin1(name), QStringLiteral("Word"), value);

        l->addClass<TObject>(QStringLiteral("TObject"), {})
            .constructor(QStringLiteral("constructor Create"), [](NativeCall &) { return new TObject; })
            .declare(QStringLiteral("procedure Free"))
            .declare(QStringLiteral("destructor Destroy"))
            .declare(QStringLiteral("function ClassName: String"));

        l->addClass<ObjectList, TObject>(QStringLiteral("TList"), QStringLiteral("TObject"))
            .constructor(QStringLiteral("constructor Create"), [](NativeCall &) { return new ObjectList; })
            .property(QStringLiteral("Count"), QStringLiteral("Integer"),
                      [](ObjectList &o, NativeCall &c) { c.setResult(o.Count()); })
            .defaultProperty(
                QStringLiteral("Items"), QStringLiteral("TObject Integer"),
                [](ObjectList &o, NativeCall &c) {
                    const ObjectList::Item &it = o.at(c.toInt(0));
                    // A nil entry has no cell to share, so the result slot is given a null object.
                    // Otherwise the entry's own cell is passed on, which ties the script's new
                    // handle to the same cell as the list entry.
                    if (!it.cell) {
                        wrapObject(c.context(), c.resultSlot(), nullptr, {});
                        return;
                    }
                    wrapObject(c.context(), c.resultSlot(), c.signature().result, it.ref, it.cell);
                },
                [](ObjectList &o, NativeCall &c) { o.put(c.toInt(0), argValue(c, 1)); })
            .method(QStringLiteral("function Add(Item: TObject): Integer"),
                    [](ObjectList &o, NativeCall &c) { c.setResult(o.Add(argValue(c, 0))); })
            .method(QStringLiteral("procedure Insert(Index: Integer; Item: TObject)"),
                    [](ObjectList &o, NativeCall &c) { o.Insert(c.toInt(0), argValue(c, 1)); })
            .method(QStringLiteral("procedure Delete(Index: Integer)"),
                    [](ObjectList &o, NativeCall &c) { o.Delete(c.toInt(0)); })
            .method(QStringLiteral("function IndexOf(Item: TObject): Integer"),
                    [](ObjectList &o, NativeCall &c) { c.setResult(o.IndexOf(argValue(c, 0))); })
            .method(QStringLiteral("function Remove(Item: TObject): Integer"),
                    [](ObjectList &o, NativeCall &c) {
                        // Removes the first match only and returns the index it had, or -1 when
                        // the object is not in the list. The index is found before deleting, since
                        // it is also the result.
                        const int i = o.IndexOf(argValue(c, 0));
                        if (i >= 0)
                            o.Delete(i);
                        c.setResult(i);
                    })
            .method(QStringLiteral("procedure Clear"), [](ObjectList &o, NativeCall &) { o.Clear(); });

        // TStrings and TStringList are both the runtime layer's line list; TStrings is abstract.
        auto strings = [](auto table) {
            using SL = ::TStringList;
            table
                .property(QStringLiteral("Count"), QStringLiteral("Integer"),
                          [](SL &o, NativeCall &c) { c.setResult(o.Count()); })
                .defaultProperty(
                    QStringLiteral("Strings"), QStringLiteral("String Integer"),
                    [](SL &o, NativeCall &c) { c.setResult(o.Strings(int(c.toInt(0)))); },
                    [](SL &o, NativeCall &c) { o.SetStrings(int(c.toInt(0)), c.toString(1)); })
                .property(
                    QStringLiteral("Text"), QStringLiteral("String"),
                    [](SL &o, NativeCall &c) { c.setResult(o.Text()); },
                    [](SL &o, NativeCall &c) { o.SetText(c.toString(0)); })
                .property(
                    QStringLiteral("CommaText"), QStringLiteral("String"),
                    [](SL &o, NativeCall &c) { c.setResult(o.CommaText()); },
                    [](SL &o, NativeCall &c) { o.SetCommaText(c.toString(0)); })
                .property(QStringLiteral("Names"), QStringLiteral("String Integer"),
                          [](SL &o, NativeCall &c) { c.setResult(o.Names(int(c.toInt(0)))); })
                .property(
                    QStringLiteral("Values"), QStringLiteral("String String"),
                    [](SL &o, NativeCall &c) { c.setResult(o.Values(c.toString(0))); },
                    [](SL &o, NativeCall &c) { o.SetValues(c.toString(0), c.toString(1)); })
                .method(QStringLiteral("function Add(S: String): Integer"),
                        [](SL &o, NativeCall &c) { c.setResult(o.Add(c.toString(0))); })
                .method(QStringLiteral("procedure Append(S: String)"),
                        [](SL &o, NativeCall &c) { o.Add(c.toString(0)); })
                .method(QStringLiteral("procedure Insert(Index: Integer; S: String)"),
                        [](SL &o, NativeCall &c) { o.Insert(int(c.toInt(0)), c.toString(1)); })
                .method(QStringLiteral("procedure Delete(Index: Integer)"),
                        [](SL &o, NativeCall &c) { o.Delete(int(c.toInt(0))); })
                .method(QStringLiteral("procedure Clear"), [](SL &o, NativeCall &) { o.Clear(); })
                .method(QStringLiteral("function IndexOf(S: String): Integer"),
                        [](SL &o, NativeCall &c) { c.setResult(o.IndexOf(c.toString(0))); })
                .method(QStringLiteral("function IndexOfName(Name: String): Integer"),
                        [](SL &o, NativeCall &c) { c.setResult(o.IndexOfName(c.toString(0))); })
                .method(QStringLiteral("procedure Exchange(Index1, Index2: Integer)"),
                        [](SL &o, NativeCall &c) { o.Exchange(int(c.toInt(0)), int(c.toInt(1))); })
                .method(QStringLiteral("procedure Move(CurIndex, NewIndex: Integer)"),
                        [](SL &o, NativeCall &c) { o.Move(int(c.toInt(0)), int(c.toInt(1))); })
                .method(QStringLiteral("procedure AddStrings(Strings: TStrings)"),
                        [](SL &o, NativeCall &c) {
                            // A nil Strings argument adds nothing. Assign below treats nil
                            // differently and empties the list.
                            if (auto *from = c.get<SL *>(0))
                                o.AddStrings(*from);
                        })
                .method(QStringLiteral("procedure Assign(Source: TStrings)"),
                        [](SL &o, NativeCall &c) {
                            if (auto *from = c.get<SL *>(0))
                                o.Assign(*from);
                            else
                                o.Clear();
                        })
                .method(QStringLiteral("procedure LoadFromFile(FileName: String)"),
                        [](SL &o, NativeCall &c) { o.LoadFromFile(c.toString(0)); })
                .method(QStringLiteral("procedure SaveToFile(FileName: String)"),
                        [](SL &o, NativeCall &c) { o.SaveToFile(c.toString(0)); });
        };
        // The shared members are registered once, on TStrings. TStringList names TStrings as its
        // script parent and adds just its constructor, sorting, case and duplicate handling. Both
        // are bound to the same C++ class, so a script TStrings variable and a TStringList object
        // need no cast between them.
        strings(l->addClass<::TStringList>(QStringLiteral("TStrings"), QStringLiteral("TObject")));
        l->bindClass<::TStringList>(QStringLiteral("TStrings")).setAbstract();
        l->addClass<::TStringList>(QStringLiteral("TStringList"), QStringLiteral("TStrings"))
            .constructor(QStringLiteral("constructor Create"), [](NativeCall &) { return new ::TStringList; })
            .method(QStringLiteral("procedure Sort"), [](::TStringList &o, NativeCall &) { o.Sort(); })
            .property(
                QStringLiteral("Sorted"), QStringLiteral("Boolean"),
                [](::TStringList &o, NativeCall &c) { c.setResult(o.Sorted()); },
                [](::TStringList &o, NativeCall &c) { o.SetSorted(c.toBool(0)); })
            .property(
                QStringLiteral("CaseSensitive"), QStringLiteral("Boolean"),
                [](::TStringList &o, NativeCall &c) { c.setResult(o.CaseSensitive()); },
                [](::TStringList &o, NativeCall &c) { o.SetCaseSensitive(c.toBool(0)); })
            .property(
                QStringLiteral("Duplicates"), QStringLiteral("TDuplicates"),
                [](::TStringList &o, NativeCall &c) { c.setResult(int(o.Duplicates())); },
                [](::TStringList &o, NativeCall &c) {
                    // The value crosses as a plain ordinal in both directions, so the order in the
                    // TDuplicates text above (dupIgnore 0, dupAccept 1, dupError 2) must stay the
                    // same as in the C++ enumeration.
                    o.SetDuplicates(::TStringList::TDuplicates(c.toInt(0)));
                });

        l->addClass<::TStream>(QStringLiteral("TStream"), QStringLiteral("TObject"))
            .property(QStringLiteral("Size"), QStringLiteral("Int64"),
                      [](::TStream &o, NativeCall &c) { c.setResult(o.Size()); })
            .property(
                QStringLiteral("Position"), QStringLiteral("Int64"),
                [](::TStream &o, NativeCall &c) { c.setResult(o.Position()); },
                [](::TStream &o, NativeCall &c) { o.SetPosition(c.toInt(0)); })
            .method(QStringLiteral("function Seek(Offset: Int64; Origin: Word): Int64"),
                    [](::TStream &o, NativeCall &c) {
                        // The origin is checked while it is still a number, because the cast to
                        // TSeekOrigin would accept any value. 0, 1 and 2 pass; 3 raises an error.
                        const qint64 origin = c.toInt(1);
                        if (origin < 0 || origin > 2)
                            throw EListError(QStringLiteral("Invalid seek origin %1").arg(origin));
                        c.setResult(o.Seek(c.toInt(0), TSeekOrigin(origin)));
                    })
            // a string buffer holds one byte per character, in the ANSI code page
            .method(QStringLiteral("function Read(var Buffer: String; Count: LongInt): LongInt"),
                    [](::TStream &o, NativeCall &c) { c.setResult(readString(o, c, false)); })
            .method(QStringLiteral("procedure ReadBuffer(var Buffer: String; Count: LongInt)"),
                    [](::TStream &o, NativeCall &c) { readString(o, c, true); })
            .method(QStringLiteral("function Write(const Buffer: String; Count: LongInt): LongInt"),
                    [](::TStream &o, NativeCall &c) { c.setResult(writeString(o, c, false)); })
            .method(QStringLiteral("procedure WriteBuffer(const Buffer: String; Count: LongInt)"),
                    [](::TStream &o, NativeCall &c) { writeString(o, c, true); })
            .method(QStringLiteral("function CopyFrom(Source: TStream; Count: Int64): Int64"),
                    [](::TStream &o, NativeCall &c) {
                        auto *src = c.get<::TStream *>(0);
                        if (!src)
                            c.raise(erNullPointerException, {});
                        const qint64 count = c.toInt(1);
                        // A Count of 0 is measured as a copy of the whole source. With the target
                        // at position 10 and a source of 50 bytes, a size of 60 is checked. Any
                        // other Count goes through checkWrite. Both checks come before CopyFrom,
                        // so a refused copy has not changed the target.
                        if (count == 0)
                            checkMemoryStreamSize(o, o.Position() + src->Size(), c);
                        else
                            checkWrite(o, count, c);
                        c.setResult(o.CopyFrom(*src, count));
                    });
        l->addClass<::TMemoryStream, ::TStream>(QStringLiteral("TMemoryStream"), QStringLiteral("TStream"))
            .constructor(QStringLiteral("constructor Create"),
                         [](NativeCall &) { return new ::TMemoryStream; })
            .method(QStringLiteral("procedure Clear"), [](::TMemoryStream &o, NativeCall &) { o.Clear(); })
            .method(QStringLiteral("procedure SetSize(NewSize: Int64)"),
                    [](::TMemoryStream &o, NativeCall &c) {
                        // Checked before the stream is resized, so that a script cannot ask for
                        // the memory first and get the error afterwards.
                        const qint64 size = c.toInt(0);
                        checkMemoryStreamSize(o, size, c);
                        o.SetSize(size);
                    })
            .method(QStringLiteral("procedure LoadFromFile(FileName: String)"),
                    [](::TMemoryStream &o, NativeCall &c) { o.LoadFromFile(c.toString(0)); })
            .method(QStringLiteral("procedure SaveToFile(FileName: String)"),
                    [](::TMemoryStream &o, NativeCall &c) { o.SaveToFile(c.toString(0)); });

        l->addClass<::TFileStream, ::TStream>(QStringLiteral("TFileStream"), QStringLiteral("TStream"))
            .constructor(QStringLiteral("constructor Create(FileName: String; Mode: Word)"),
                         [](NativeCall &c) {
                             // All bits of 0xFF00 must be set for create. Otherwise the two low
                             // bits decide: 0 opens for reading, anything else for reading and
                             // writing, so fmOpenWrite also opens for both. The sharing bits lie
                             // above these two and drop out: fmOpenRead with fmShareDenyWrite is
                             // 0x20, and 0x20 and 3 gives 0, which is reading.
                             const qint64 mode = c.toInt(1);
                             const auto how = (mode & 0xFF00) == 0xFF00 ? ::TFileStream::fmCreate
                                              : (mode & 3) == 0         ? ::TFileStream::fmOpenRead
                                                                        : ::TFileStream::fmOpenReadWrite;
                             return new ::TFileStream(c.toString(0), how);
                         });

        // TComponent is QObject: owners free what they own, and every control is one.
        l->addClass<QObject>(QStringLiteral("TComponent"), QStringLiteral("TObject"))
            .constructor(QStringLiteral("constructor Create(AOwner: TComponent); virtual"),
                         [](NativeCall &c) { return new QObject(owner(c, 0)); })
            .property(
                QStringLiteral("Name"), QStringLiteral("String"),
                [](QObject &o, NativeCall &c) { c.setResult(o.objectName()); },
                [](QObject &o, NativeCall &c) { o.setObjectName(c.toString(0)); })
            .property(
                QStringLiteral("Tag"), QStringLiteral("Integer"),
                [](QObject &o, NativeCall &c) { c.setResult(o.property("tag").toInt()); },
                [](QObject &o, NativeCall &c) { o.setProperty("tag", int(c.toInt(0))); })
            .property(QStringLiteral("Owner"), QStringLiteral("TComponent"),
                      [](QObject &o, NativeCall &c) { c.setResult(o.parent()); })
            .property(QStringLiteral("ComponentCount"), QStringLiteral("Integer"),
                      [](QObject &o, NativeCall &c) { c.setResult(int(o.children().size())); })
            .property(QStringLiteral("Components"), QStringLiteral("TComponent Integer"),
                      [](QObject &o, NativeCall &c) {
                          // Indexes the direct children of the QObject, the same list
                          // ComponentCount counts, so valid indexes run from 0 to ComponentCount -
                          // 1. Deleting or adding a child shifts the numbering.
                          const qint64 i = c.toInt(0);
                          if (i < 0 || i >= o.children().size())
                              throw EListError(QStringLiteral("List index out of bounds (%1)").arg(i));
                          c.setResult(o.children().at(i));
                      })
            .method(QStringLiteral("function FindComponent(AName: String): TComponent"),
                    [](QObject &o, NativeCall &c) {
                        const QString name = c.toString(0);
                        QObject *found = nullptr;
                        // Searches the direct children, not their children, and ignores case as
                        // Pascal names do. If several children share a name the first one wins;
                        // with no match the result is nil.
                        for (QObject *ch : o.children())
                            if (ch->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                                found = ch;
                                break;
                            }
                        c.setResult(found);
                    });
        return l;
    }();
    return *lib->m_store;
}

} // namespace kelscript
