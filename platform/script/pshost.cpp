// Pascal-script engine: host declarations — libraries of declaration texts and bindings, their
// resolution into classes, members, types and routines, and the weak object references.
#include "pshost.h"

#include "pscompiler.h"
#include "rtlexceptions.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <typeindex>
#include <unordered_map>

namespace kelscript
{

// ---- objects ---------------------------------------------------------------------------------

namespace
{

using CellMap = QHash<const void *, LiveCell *>;

// The thread's live cells. Objects held in other statics may be destroyed after the thread's
// own storage at exit: the map is then gone and they find nothing (cellsIfAny).
thread_local CellMap *threadCells = nullptr;

// Frees the thread's map when the thread's storage ends and sets threadCells back to null, so that
// cellsIfAny reports no map instead of returning a deleted one.
struct CellMapOwner {
    ~CellMapOwner()
    {
        delete threadCells;
        threadCells = nullptr;
    }
};

// Creates the map on first use. The function-local owner is constructed here too, which is what
// registers the clean-up for this thread; a thread that never wraps an object pays for neither.
CellMap &cells()
{
    static thread_local CellMapOwner owner;
    if (!threadCells)
        threadCells = new CellMap;
    return *threadCells;
}

// Never creates the map. The paths that only remove or look up cells use it, since they may run
// while the thread is ending and must not bring a new map to life then.
CellMap *cellsIfAny()
{
    return threadCells;
}

using CastFn = void *(*)(void *);
// The graph that findCastPath searches: for each source type, the types one registered step away
// with the function that converts the pointer.
std::unordered_map<std::type_index, std::vector<std::pair<std::type_index, CastFn>>> &castEdges()
{
    static std::unordered_map<std::type_index, std::vector<std::pair<std::type_index, CastFn>>> edges;
    return edges;
}
std::unordered_map<std::type_index, void (*)(void *)> &deleters()
{
    static std::unordered_map<std::type_index, void (*)(void *)> map;
    return map;
}

// Bumped whenever a cast link is registered: the paths found before may no longer be the first.
std::atomic<quint64> castGeneration{0};

// The casts that lead from one type to another, as the search over the links found them; a
// run of a script casts the same few pairs again and again.
struct CastPath {
    // Tells an unreachable type apart from a path without steps, so a failed search can be cached
    // like a successful one. The steps stand in the order in which castObject applies them.
    bool found = false;
    std::vector<CastFn> steps;
};
// Keyed by the addresses of the type records, which are cheaper to hash and compare than the
// types. The map's nodes do not move when it grows, so castObject may keep pointers to its
// CastPath values until the cache is cleared.
struct CastCache {
    quint64 generation = 0;
    std::unordered_map<std::pair<const std::type_info *, const std::type_info *>, CastPath,
                       decltype([](const std::pair<const std::type_info *, const std::type_info *> &k) {
                           return std::hash<const void *>()(k.first) * 31u ^
                                  std::hash<const void *>()(k.second);
                       })>
        paths;
};

// Breadth first over the registered links (up casts), as the cast of an object always went.
CastPath findCastPath(const std::type_info &from, const std::type_info &to)
{
    // The parent is an index and not a pointer, because push_back may move the queue's elements.
    struct Step {
        std::type_index type;
        size_t parent; // index of the step it came from; npos for the start
        CastFn fn;
    };
    constexpr size_t npos = size_t(-1);
    std::vector<Step> queue{{std::type_index(from), npos, nullptr}};
    // A type is marked when it is queued, so a type reached by two routes is searched once and
    // keeps the first, shortest route. Links that form a loop therefore still let the search end.
    QSet<size_t> seen{std::type_index(from).hash_code()};
    for (size_t n = 0; n < queue.size(); ++n) {
        auto it = castEdges().find(queue[n].type);
        if (it == castEdges().end())
            continue;
        for (const auto &e : it->second) {
            if (seen.contains(e.first.hash_code()))
                continue;
            seen.insert(e.first.hash_code());
            queue.push_back({e.first, n, e.second});
            if (e.first == std::type_index(to)) {
                CastPath path{true, {}};
                // Walks back from the target to the start, whose index is 0 and which has no
                // function. With links A to B and B to C, the queue is A, B, C with parents npos,
                // 0, 1: the walk collects B-to-C, then A-to-B, and the reversal puts them in
                // calling order.
                for (size_t at = queue.size() - 1; at != 0; at = queue[at].parent)
                    path.steps.push_back(queue[at].fn);
                std::reverse(path.steps.begin(), path.steps.end());
                return path;
            }
        }
    }
    return {};
}

} // namespace

// Gives the one cell that all handles to an object at this address share, making it if needed, and
// adds one count that the caller must give back through releaseCell. Once an object's end has
// taken its cell out of the map, a new object at the same address gets a fresh cell, while old
// handles keep the dead one.
LiveCell *acquireCell(const void *identity)
{
    LiveCell *&c = cells()[identity];
    if (!c) {
        c = new LiveCell;
        c->identity = identity;
    }
    ++c->rc;
    return c;
}

// Drops one count and deletes the cell with the last one. Null is accepted.
void releaseCell(LiveCell *cell)
{
    if (!cell || --cell->rc > 0)
        return;
    if (CellMap *map = cellsIfAny()) {
        auto it = map->find(cell->identity);
        // The address may by now belong to a newer object with its own cell, so the entry is
        // erased only if it still points at this one.
        if (it != map->end() && *it == cell)
            map->erase(it);
    }
    // The owner is read before the delete. The cell must leave the owner's list first, as that
    // list holds plain pointers and markDestroyed would follow a dangling one.
    LiveCell *owner = cell->owner;
    if (owner)
        owner->dependents.erase(std::remove(owner->dependents.begin(), owner->dependents.end(), cell),
                                owner->dependents.end());
    delete cell;
    // Gives back the count that addDependent took on the owner. This may delete the owner's cell
    // as well and go on up the chain.
    releaseCell(owner);
}

// Links an object to the one it was made on. The first owner stays: a dependent that has one
// already is left alone, as are null cells, an object given as its own owner and an owner already
// gone. Only the dependent counts on the owner, not the reverse, so the pair does not keep itself
// alive.
void addDependent(LiveCell *owner, LiveCell *dependent)
{
    if (!owner || !dependent || owner == dependent || dependent->owner || !owner->alive)
        return;
    dependent->owner = owner;
    ++owner->rc;
    owner->dependents.push_back(dependent);
}

namespace
{

void forgetCell(LiveCell *cell)
{
    if (CellMap *map = cellsIfAny()) {
        auto it = map->find(cell->identity);
        if (it != map->end() && *it == cell)
            map->erase(it);
    }
}

// Objects of scripts whose owners went, each holding a count on its cell.
std::vector<LiveCell *> &orphans()
{
    static thread_local std::vector<LiveCell *> list;
    return list;
}

// Gone for scripts, with every object made on it. Those still the script's stay known by their
// address until freed, so that their end at the hands of the owner is seen.
void markDestroyed(LiveCell *cell, bool dependent = false)
{
    // Ends the recursion for a cell already marked, and keeps an object from being queued as an
    // orphan twice.
    if (!cell->alive)
        return;
    cell->alive = false;
    // Only an object that was reached through its owner, belongs to the script and has a deleter
    // can become an orphan. The object marked directly is being destroyed by someone already, so
    // queueing it would delete it a second time.
    if (dependent && cell->scriptOwned && cell->deleter) {
        cell->orphan = true;
        // The list's own count keeps the cell in memory even if the script drops its last handle
        // before freeOrphans runs; freeOrphans gives it back.
        ++cell->rc;
        // One timer is enough for a whole batch, so it is set only when the list was empty.
        // Without an application object there is no event loop to wait for, and the orphans stay
        // until freeOrphans is called.
        if (orphans().empty() && QCoreApplication::instance())
            QTimer::singleShot(0, [] { freeOrphans(); });
        orphans().push_back(cell);
    } else {
        forgetCell(cell);
    }
    const std::vector<LiveCell *> dependents = cell->dependents;
    for (LiveCell *d : dependents)
        markDestroyed(d, true);
}

} // namespace

// A handle without a cell counts as not alive, so liveHandle rejects it.
bool ObjHandle::alive() const
{
    return cell && cell->alive;
}

const void *ObjHandle::identity() const
{
    return cell ? cell->identity : instance;
}

// Looks only in the calling thread's map, so it takes effect for cells acquired on that same
// thread. An address without a cell, such as that of an object no script has seen, is ignored.
void ObjectDestroyed(const void *identity)
{
    CellMap *map = cellsIfAny();
    if (!map)
        return;
    auto it = map->find(identity);
    if (it == map->end())
        return;
    // Clearing the flag is what stops freeOrphans from calling the deleter on memory already
    // freed. The cell is marked dead already and stays in the pending list, which still holds a
    // count on it.
    if ((*it)->orphan) { // its owner freed it
        (*it)->orphan = false;
        map->erase(it);
        return;
    }
    markDestroyed(*it);
}

// Frees the waiting objects from the end of the list until only the first "from" entries are left.
// markDestroyed queues an object before those made on it, so the end of the list goes first: with
// P on a lost owner and B on P, the list is P, B, and B is deleted before P.
void freeOrphans(size_t from)
{
    std::vector<LiveCell *> &pending = orphans();
    while (pending.size() > from) {
        LiveCell *cell = pending.back();
        pending.pop_back();
        // False if the object's end was reported while it waited; then only the list's count is
        // given back.
        if (cell->orphan) {
            // The flag and the map entry go before the deleter runs, so that a report of
            // destruction sent by the destructor finds nothing for this address.
            cell->orphan = false;
            forgetCell(cell);
            cell->deleter(cell->instance);
        }
        releaseCell(cell);
    }
}

namespace detail
{

// The first function registered for a pair stays, and a repeated call changes nothing. Only a new
// link raises the generation, which makes each thread drop its cached paths at its next uncached
// look-up.
void registerCast(const std::type_info &from, const std::type_info &to, void *(*fn)(void *))
{
    auto &list = castEdges()[std::type_index(from)];
    for (auto &e : list)
        if (e.first == std::type_index(to))
            return;
    list.emplace_back(std::type_index(to), fn);
    ++castGeneration;
}

// Unlike registerCast, a later registration replaces the earlier one.
void registerDeleter(const std::type_info &t, void (*fn)(void *))
{
    deleters()[std::type_index(t)] = fn;
}

// Connects once per identity, however often the object is passed in. The entry goes when the
// object is destroyed, so that another object later placed at the same address is watched in its
// turn. The identity is captured as it may differ from the QObject's own address.
void watchQObject(QObject *o, const void *identity)
{
    static QSet<const void *> watched;
    if (watched.contains(identity))
        return;
    watched.insert(identity);
    QObject::connect(o, &QObject::destroyed, [identity] {
        watched.remove(identity);
        ObjectDestroyed(identity);
    });
}

} // namespace detail

// Converts a pointer between registered types, and returns null if no chain of links leads there.
// A null pointer, or two equal types, gives the pointer back unchanged.
void *castObject(void *p, const std::type_info &from, const std::type_info &to)
{
    if (!p || &from == &to)
        return p;
    // the path found last for a pair, by the pair's place in a small table (the pairs a script
    // uses alternate, so one entry would not do); a path stays while the cache keeps it
    struct Recent {
        const std::type_info *from = nullptr, *to = nullptr;
        quint64 generation = 0;
        const CastPath *path = nullptr;
    };
    static thread_local std::array<Recent, 32> recent;
    const quint64 generation = castGeneration.load(std::memory_order_relaxed);
    // The shift drops the low address bits, which tend to be equal through alignment, and the
    // factor 31 makes the order of the pair matter. With records at 0x1000 and 0x1040 the sum is
    // 256 * 31 + 260 = 8196, which is place 4 of 32.
    Recent &r = recent[((quintptr(&from) >> 4) * 31 + (quintptr(&to) >> 4)) % recent.size()];
    const CastPath *path = nullptr;
    // The generation must match before the path is used: clearing the cache below frees the paths
    // that older entries still point to.
    if (r.from == &from && r.to == &to && r.generation == generation) {
        path = r.path;
    } else {
        if (from == to)
            return p; // one type known by two records (two libraries): never remembered
        static thread_local CastCache cache;
        if (cache.generation != generation) {
            cache.paths.clear();
            cache.generation = generation;
        }
        auto it = cache.paths.find({&from, &to});
        if (it == cache.paths.end())
            it = cache.paths.emplace(std::make_pair(&from, &to), findCastPath(from, to)).first;
        path = &it->second;
        r = Recent{&from, &to, generation, path};
    }
    // A failed search is remembered too, so asking again for an impossible cast costs no new
    // search.
    if (!path->found)
        return nullptr;
    // Each step takes the pointer as the step before it left it, since a cast to a base class may
    // shift the address.
    for (CastFn step : path->steps)
        p = step(p);
    return p;
}

void (*deleterFor(const std::type_info &t))(void *)
{
    auto it = deleters().find(std::type_index(t));
    return it == deleters().end() ? nullptr : it->second;
}

// Turns a host pointer into a script value with a new handle. The class is chosen in this order:
// that of the object's dynamic type, that of its static type, the declared class, and TObject. The
// first two are taken only if they fit the declared class. For a result declared as class A, an
// object whose own type is bound to B, derived from A, is kept as B.
void wrapObject(Ctx &c, Value &out, const Type *declared, const detail::ObjRef &ref, LiveCell *existing,
                bool scriptOwns)
{
    // A null pointer becomes nil: a value of object kind that has no handle.
    if (!ref.ptr) {
        out.clear();
        out.k = VK::Obj;
        return;
    }
    const ClassInfo *want = declared && declared->kind == TK::Class ? declared->cls : nullptr;
    const ClassInfo *cls = nullptr;
    auto fits = [&](const ClassInfo *k) { return k && (!want || k->inheritsFrom(want)); };
    void *ptr = ref.ptr;
    const std::type_info *type = ref.type;
    if (c.resolved) {
        // an object whose own class is bound is kept as that class: casts then go up only
        const ClassInfo *dyn = ref.dynType && ref.dynType != ref.type && *ref.dynType != *ref.type
                                   ? c.resolved->classFor(*ref.dynType)
                                   : nullptr;
        if (fits(dyn)) {
            cls = dyn;
            // The dynamic type describes the whole object, so the pointer must go with it: the
            // address of the whole object instead of that of the part the host passed. Instance
            // and type have to match, because castObject starts from both.
            ptr = const_cast<void *>(ref.identity);
            type = ref.dynType;
        } else {
            const ClassInfo *st = c.resolved->classFor(*ref.type);
            cls = fits(st) ? st : nullptr;
        }
        if (!cls)
            cls = want ? want : c.resolved->classByKey(QStringLiteral("TOBJECT"));
    } else {
        cls = want;
    }
    auto *h = new ObjHandle;
    h->instance = ptr;
    h->type = type;
    h->cls = cls;
    // Either way the handle ends up with one count on the cell. A caller that knows the cell
    // passes it and saves the look-up by address.
    if (existing) {
        ++existing->rc;
        h->cell = existing;
    } else {
        h->cell = acquireCell(ref.identity);
    }
    // Ownership is only ever added here. Wrapping the same object again without the flag does not
    // take it away from the script.
    if (scriptOwns)
        h->cell->scriptOwned = true;
    out.setHeap(VK::Obj, h);
}

ObjHandle *liveHandle(Ctx &c, const Value &v)
{
    auto *h = v.k == VK::Obj ? static_cast<ObjHandle *>(v.h) : nullptr;
    if (!h)
        c.fail(erNullPointerException);
    if (!h->alive())
        c.fail(
            erNullPointerException,
            QStringLiteral("The object of class %1 has been freed").arg(h->cls ? h->cls->name : QString()));
    return h;
}

// ---- resolved sets ---------------------------------------------------------------------------

void ClassRuntime::merge(const ClassRuntime &o)
{
    if (o.type)
        type = o.type;
    abstract = abstract || o.abstract;
    aliases.insert(aliases.end(), o.aliases.begin(), o.aliases.end());
    for (auto it = o.methods.begin(); it != o.methods.end(); ++it)
        methods.insert(it.key(), it.value());
    for (auto it = o.getters.begin(); it != o.getters.end(); ++it)
        getters.insert(it.key(), it.value());
    for (auto it = o.setters.begin(); it != o.setters.end(); ++it)
        setters.insert(it.key(), it.value());
    for (auto it = o.ctors.begin(); it != o.ctors.end(); ++it)
        ctors.insert(it.key(), it.value());
}

void DeclStore::clear()
{
    classes.clear();
    classIndex.clear();
    types.clear();
    consts.clear();
    funcs.clear();
    funcBindings.clear();
    vars.clear();
    runtime.clear();
    names.clear();
    touch();
}

// Numbers are unique across threads and start at 1, which leaves 0 free to mean an empty memo
// entry or no class.
quint64 nextSerial()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

namespace
{
// The place of a key in a look-up memo of aSize entries (a power of two): the key's bits mixed,
// so that keys that differ only in their low or high bits spread.
size_t memoPlace(quint64 aKey, size_t aSize)
{
    // The multiplication carries low bits upwards, and the bits from 32 on are then used. For 64
    // entries key 1 gives place 57 and key 2 gives place 50. The mask works as a remainder only
    // because the size is a power of two.
    return size_t((aKey * 0x9E3779B97F4A7C15ull) >> 32) & (aSize - 1);
}
} // namespace

const ClassInfo *Resolved::classFor(const std::type_info &t) const
{
    // a host's objects are wrapped many times over: the last answers per type are kept
    struct Memo {
        quint64 serial = 0;
        const std::type_info *type = nullptr;
        const ClassInfo *cls = nullptr;
    };
    static thread_local std::array<Memo, 64> memo;
    // two places per type and set, the latest answer first: two that meet at one place and come
    // in turn both stay
    const size_t at = memoPlace(quintptr(&t) ^ serial.v, memo.size());
    // The second place is the neighbour that differs in the lowest bit, for example 57 and 56, so
    // it stays within the table.
    for (size_t n : {at, at ^ 1})
        if (memo[n].serial == serial.v && memo[n].type == &t)
            return memo[n].cls;
    const ClassInfo *found = nullptr;
    // The nearest set wins over its bases. A type bound nowhere yields null, and that answer is
    // remembered as well, so the set must be complete before it is asked.
    for (const Resolved *r = this; r && !found; r = r->base.get()) {
        auto it = r->byCppType.constFind(std::type_index(t));
        if (it != r->byCppType.constEnd())
            found = *it;
    }
    // The entry that held the first place moves to the second before the new answer takes over;
    // the other order would lose it.
    memo[at ^ 1] = memo[at];
    memo[at] = Memo{serial.v, &t, found};
    return found;
}

// The key must be in upper case. A symbol of the same name that is not a class does not end the
// search, which goes on in the base sets.
const ClassInfo *Resolved::classByKey(const QString &key) const
{
    for (const Resolved *r = this; r; r = r->base.get()) {
        auto it = r->symbols.constFind(key);
        if (it != r->symbols.constEnd() && it->kind == Symbol::TypeSym && it->type->kind == TK::Class)
            return it->type->cls;
    }
    return nullptr;
}

// Starts at the class itself, so a member declared again in a descendant hides the one of its
// ancestor.
const MemberInfo *findMember(const ClassInfo *cls, const QString &key)
{
    for (const ClassInfo *c = cls; c; c = c->parent) {
        auto it = c->members.constFind(key);
        if (it != c->members.constEnd())
            return *it;
    }
    return nullptr;
}

// The setter flag matters for properties only; destructors are looked up among the methods. The
// result points into the runtime's table and is valid while that table is unchanged.
const NativeFunction *bindingFn(const ClassRuntime *rt, const MemberInfo *m, bool setter)
{
    if (!rt)
        return nullptr;
    const QHash<QString, NativeFunction> &table = m->kind == MemberInfo::Property
                                                      ? (setter ? rt->setters : rt->getters)
                                                  : m->kind == MemberInfo::Constructor ? rt->ctors
                                                                                       : rt->methods;
    auto it = table.constFind(m->key);
    return it == table.constEnd() ? nullptr : &*it;
}

const ClassRuntime *bindingFor(const ClassInfo *from, const MemberInfo *m, bool setter)
{
    for (const ClassInfo *c = from; c; c = c->parent) {
        if (bindingFn(c->rt, m, setter))
            return c->rt;
        // The search ends with the class that declared the member. Above it, an equal key would
        // belong to a different member.
        if (c == m->owner)
            break;
    }
    return nullptr;
}

// Finds the name in a declaration without parsing it fully: "function Foo(A: Integer)" gives Foo,
// and "constructor Create" gives Create, since the word constructor arrives as an identifier and
// is passed over. Text that does not scan, or has another token before a name, is returned
// trimmed.
QString declaredName(const QString &declaration)
{
    try {
        for (const Token &t : scanPascal(declaration)) {
            if (t.kind == Tok::Ident && t.key != QLatin1String("CONSTRUCTOR") &&
                t.key != QLatin1String("DESTRUCTOR"))
                return t.text;
            if (t.kind != Tok::Ident && t.kind != Tok::Procedure && t.kind != Tok::Function)
                break;
        }
    } catch (const LexError &) {
    }
    return declaration.trimmed();
}

namespace
{

// Member calls: the binding of the nearest class of the object that has one.
void callMember(Ctx &c, const MemberInfo *m, bool setter, Value *args, Value &result)
{
    ObjHandle *h = liveHandle(c, args[0]);
    // the binding found last for this member and class (a script calls the same few many times)
    struct Memo {
        quint64 member = 0, cls = 0;
        bool setter = false;
        const NativeFunction *fn = nullptr;
    };
    static thread_local std::array<Memo, 64> memo;
    // Serials rather than addresses identify member and class, as an address can be used again
    // after its object is gone. 0 stands for a handle without a class and is never remembered, so
    // blank entries cannot match.
    const quint64 clsSerial = h->cls ? h->cls->serial.v : 0;
    // two places per member and class, the latest first (see classFor)
    const size_t at = memoPlace(m->serial.v * 31 + clsSerial * 2 + (setter ? 1 : 0), memo.size());
    const NativeFunction *fn = nullptr;
    for (size_t n : {at, at ^ 1}) {
        const Memo &seen = memo[n];
        if (seen.member == m->serial.v && seen.cls == clsSerial && seen.setter == setter && clsSerial) {
            fn = seen.fn;
            break;
        }
    }
    // The walk goes from the object's own class up to the class that declared the member, so a
    // binding in a descendant takes precedence. A search without result is not remembered.
    if (!fn) {
        for (const ClassInfo *k = h->cls; k && !fn; k = k->parent) {
            fn = bindingFn(k->rt, m, setter);
            if (k == m->owner)
                break;
        }
        if (fn && clsSerial) {
            memo[at ^ 1] = memo[at];
            memo[at] = Memo{m->serial.v, clsSerial, setter, fn};
        }
    }
    if (!fn)
        c.fail(erCouldNotCallProc,
               QStringLiteral("'%1.%2' has no run-time binding").arg(m->owner->name, m->name));
    // args[0] is Self, which memberRoutine puts in front, so the declared parameters start at args
    // + 1. A write uses the setter's signature, which has the new value as its last parameter.
    NativeCall call(c, args + 1, result, setter ? m->setterSig : m->declared);
    call.setSelf(h->instance, h->type);
    (*fn)(call);
}

void freeObject(Ctx &c, Value *args)
{
    auto *h = static_cast<ObjHandle *>(args[0].h);
    if (!h)
        return; // Free on nil does nothing
    // The checks run from state to rights to means: still alive, owned by the script, and of a
    // type with a deleter. Nothing has been changed when one of them fails.
    if (!h->alive())
        c.fail(erNullPointerException,
               QStringLiteral("The object of class %1 has been freed").arg(h->cls->name));
    if (!h->cell->scriptOwned)
        c.fail(erCustomError,
               QStringLiteral("Cannot free an object of class %1 that the host owns").arg(h->cls->name));
    auto del = deleterFor(*h->type);
    if (!del)
        c.fail(erCustomError, QStringLiteral("Objects of class %1 cannot be freed").arg(h->cls->name));
    // the objects made on it that its end did not free go now (those of owners still going
    // wait for the event loop)
    const size_t orphansBefore = orphans().size();
    markDestroyed(h->cell); // before the destructor, which may call back
    del(h->instance);
    // Frees only what this call queued. With 2 orphans waiting before and 3 added by this object,
    // the list shrinks from 5 back to 2.
    freeOrphans(orphansBefore);
}

// The working state of one resolveDecls run. New symbols, classes and members go into res, while
// the sets in also are only searched, nearest first. pendingTypes lets a type be resolved at its
// first mention, and resolving holds the names being parsed, so that types that name each other do
// not recurse for ever.
struct Resolver {
    Resolved &res;
    std::vector<const LibraryDecls *> also;
    QHash<QString, const RawType *> pendingTypes;
    QSet<QString> resolving;
    const ClassInfo *tobject = nullptr;

    void log(const QString &line)
    {
        if (!res.log.contains(line))
            res.log.append(line);
    }

    // Looks in the set being built, then in its bases, then among the built-in types. The built-in
    // TObject is passed over because resolveDecls supplies the class itself. The result may belong
    // to a shared set in spite of the cast, so change it only if it is known to be in res.
    Symbol *find(const QString &key)
    {
        auto it = res.symbols.find(key);
        if (it != res.symbols.end())
            return &*it;
        for (const LibraryDecls *l : also) {
            auto li = l->symbols.constFind(key);
            if (li != l->symbols.constEnd())
                return const_cast<Symbol *>(&*li);
        }
        auto bi = builtinSymbols().constFind(key);
        if (bi != builtinSymbols().constEnd() && bi->kind == Symbol::TypeSym &&
            key != QLatin1String("TOBJECT"))
            return const_cast<Symbol *>(&*bi);
        return nullptr;
    }

    ClassInfo *makeClass(const QString &name, bool opaque)
    {
        // The vector holds pointers, so the ClassInfo keeps its address as more classes are added;
        // types, members and handles refer to it directly.
        res.classes.push_back(std::make_unique<ClassInfo>());
        ClassInfo *ci = res.classes.back().get();
        ci->name = name;
        ci->key = name.toUpper();
        ci->opaque = opaque;
        // Every class starts below TObject. resolveDecls puts a declared parent in its place
        // later, once all classes are known.
        ci->parent = ci->key == QLatin1String("TOBJECT") ? nullptr : tobject;
        Type *t = res.types.make(TK::Class, name);
        t->cls = ci;
        Symbol &s = res.symbols[ci->key];
        s.kind = Symbol::TypeSym;
        s.name = name;
        s.type = t;
        return ci;
    }

    // A type name as a declaration gives it; declared later or never is fine.
    Symbol *typeSymbol(const QString &name)
    {
        const QString key = name.toUpper();
        if (Symbol *s = find(key))
            return s;
        auto pt = pendingTypes.constFind(key);
        if (pt != pendingTypes.constEnd() && !resolving.contains(key)) {
            resolveType(**pt);
            if (Symbol *s = find(key))
                return s;
        }
        log(QStringLiteral(
                "Script declarations: type '%1' is not declared; it stands for a class derived from TObject")
                .arg(name));
        makeClass(name, true);
        return find(key);
    }
    UnknownTypeFn unknown()
    {
        return [this](const QString &name) { return typeSymbol(name); };
    }

    void resolveType(const RawType &rt)
    {
        if (find(rt.key))
            return;
        resolving.insert(rt.key);
        try {
            const Type *t = Compiler::parseTypeText(rt.name, rt.text, res, also, unknown());
            // Parsing may have entered this very name through typeSymbol, if the type refers back
            // to itself. The entry made first is kept, as others may already point to it.
            if (!find(rt.key)) {
                Symbol &s = res.symbols[rt.key];
                s.kind = Symbol::TypeSym;
                s.name = rt.name;
                s.type = t;
            }
        } catch (const CompileError &e) {
            // The type stays without a symbol. A later mention parses it again, and log drops the
            // repeated message.
            log(QStringLiteral("Script declarations: type '%1' = '%2': %3").arg(rt.name, rt.text, e.text));
        }
        resolving.remove(rt.key);
    }

    // Builds the signature a script call uses: Self first, then the declared parameters.
    // callMember and freeObject count on the object being args[0].
    std::unique_ptr<Routine> memberRoutine(const QString &name, const ClassInfo *cls, const ProcSig &sig,
                                           const Type *result)
    {
        auto r = std::make_unique<Routine>();
        r->name = cls->name + u'.' + name;
        r->key = r->name.toUpper();
        Symbol *self = find(cls->key);
        r->sig.params.push_back(Param{QStringLiteral("Self"), self ? self->type : nullptr, Param::Value});
        for (const Param &p : sig.params)
            r->sig.params.push_back(p);
        r->sig.result = result;
        return r;
    }

    void addMember(ClassInfo *ci, const RawMember &rm)
    {
        auto m = std::make_unique<MemberInfo>();
        m->owner = ci;
        if (!rm.property) {
            HeadingInfo info;
            std::unique_ptr<Routine> h;
            try {
                h = Compiler::parseHeading(rm.text, res, &info, also, unknown());
            } catch (const CompileError &e) {
                log(QStringLiteral("Script declarations: %1.%2: %3").arg(ci->name, rm.text, e.text));
                return;
            }
            m->name = h->name;
            m->key = h->key;
            m->declared = h->sig;
            m->kind = info.kind == HeadingInfo::Constructor  ? MemberInfo::Constructor
                      : info.kind == HeadingInfo::Destructor ? MemberInfo::Destructor
                                                             : MemberInfo::Method;
            // Constructors get no call routine, as there is no object yet to pass as Self;
            // constructObject runs their binding.
            if (m->kind != MemberInfo::Constructor) {
                m->call = memberRoutine(m->name, ci, m->declared, m->declared.result);
                // The pointer captured by the native function stays good, because moving the
                // unique_ptr into res.members does not move the MemberInfo.
                const MemberInfo *mi = m.get();
                // These members of TObject work for every class without a host binding, since
                // freeObject and the class name need only the handle.
                if (ci->key == QLatin1String("TOBJECT") &&
                    (m->key == QLatin1String("FREE") || m->key == QLatin1String("DESTROY"))) {
                    m->intrinsic = true;
                    m->call->native = [](Ctx &c, Value *args, Value &) { freeObject(c, args); };
                } else if (ci->key == QLatin1String("TOBJECT") && m->key == QLatin1String("CLASSNAME")) {
                    m->intrinsic = true;
                    m->call->native = [](Ctx &c, Value *args, Value &result) {
                        setStr(result, liveHandle(c, args[0])->cls->name);
                    };
                } else {
                    m->call->native = [mi](Ctx &c, Value *args, Value &result) {
                        callMember(c, mi, false, args, result);
                    };
                }
            }
        } else {
            m->kind = MemberInfo::Property;
            m->name = rm.name;
            m->key = rm.key;
            // The first word is the property's type and the others are its index types. "String
            // Integer Integer" gives a getter with Index1 and Index2 returning String, and a
            // setter with Index1, Index2 and Value.
            const QStringList parts = rm.typeText.split(u' ', Qt::SkipEmptyParts);
            if (parts.isEmpty()) {
                log(QStringLiteral("Script declarations: %1.%2 has no type").arg(ci->name, rm.name));
                return;
            }
            Symbol *et = typeSymbol(parts[0]);
            if (!et || et->kind != Symbol::TypeSym) {
                log(QStringLiteral("Script declarations: %1.%2: '%3' is no type")
                        .arg(ci->name, rm.name, parts[0]));
                return;
            }
            m->propType = et->type;
            for (int n = 1; n < parts.size(); ++n) {
                Symbol *it = typeSymbol(parts[n]);
                if (!it || it->kind != Symbol::TypeSym) {
                    log(QStringLiteral("Script declarations: %1.%2: '%3' is no type")
                            .arg(ci->name, rm.name, parts[n]));
                    return;
                }
                m->declared.params.push_back(Param{QStringLiteral("Index%1").arg(n), it->type, Param::Value});
            }
            m->declared.result = m->propType;
            m->readable = rm.read;
            m->writable = rm.write;
            m->setterSig.params = m->declared.params;
            m->setterSig.params.push_back(Param{QStringLiteral("Value"), m->propType, Param::Value});
            const MemberInfo *mi = m.get();
            m->call = memberRoutine(m->name, ci, m->declared, m->propType);
            m->call->native = [mi](Ctx &c, Value *args, Value &result) {
                callMember(c, mi, false, args, result);
            };
            m->setter = memberRoutine(m->name, ci, m->setterSig, nullptr);
            m->setter->native = [mi](Ctx &c, Value *args, Value &result) {
                callMember(c, mi, true, args, result);
            };
        }
        // A later member with the same key replaces the earlier one in the class, while both stay
        // in res.members, so pointers already handed out remain valid. A declaration that failed
        // above never gets here and leaves no trace but its log line.
        ci->members.insert(m->key, m.get());
        res.members.push_back(std::move(m));
    }
};

// Stores the constant in the form its type has at run time. Kinds without a case of their own are
// stored as integers.
Value constValue(const Type *t, const QVariant &v)
{
    Value out;
    switch (t->kind) {
    case TK::Float:
        out.setFloat(v.toDouble());
        break;
    case TK::String:
        setStr(out, v.toString());
        break;
    case TK::Char: {
        const QString s = v.toString();
        // A text gives its first UTF-16 unit, so "A" becomes 65 and an empty text 0; any other
        // variant is taken as the character's number.
        out.setInt(v.typeId() == QMetaType::QString ? (s.isEmpty() ? 0 : s[0].unicode()) : v.toLongLong());
        break;
    }
    case TK::Boolean:
        out.setInt(v.toBool() ? 1 : 0);
        break;
    default:
        out.setInt(v.toLongLong());
        break;
    }
    return out;
}

} // namespace

// Builds one set from the libraries on top of an optional base. The steps depend on each other:
// class names first, then parents, then types, constants and routines, and last members and
// bindings, which need the final class tree. A bad declaration is logged or skipped and the rest
// goes on, so the result is never null.
std::shared_ptr<Resolved> resolveDecls(const std::vector<const DeclStore *> &stores,
                                       std::shared_ptr<const Resolved> base)
{
    auto res = std::make_shared<Resolved>();
    // The new set holds plain pointers to classes and types of the base, so it has to keep the
    // base alive.
    res->base = base;
    Resolver r{*res, {}, {}, {}, nullptr};
    for (const Resolved *b = base.get(); b; b = b->base.get())
        r.also.push_back(b);
    // TObject is taken from the base if there is one, so that classes of both sets share a single
    // root.
    r.tobject = base ? base->classByKey(QStringLiteral("TOBJECT")) : nullptr;
    if (!r.tobject)
        r.tobject = r.makeClass(QStringLiteral("TObject"), false);

    // classes first, so that every declaration can name every class
    QHash<ClassInfo *, QString> parents;
    std::vector<std::pair<ClassInfo *, const RawClass *>> order;
    QSet<const ClassInfo *> own;
    for (const DeclStore *st : stores) {
        for (const RawClass &rc : st->classes) {
            Symbol *s = r.find(rc.key);
            ClassInfo *ci = nullptr;
            if (s && s->kind == Symbol::TypeSym && s->type->kind == TK::Class) {
                // Several libraries may declare the same class; their entries all lead to one
                // ClassInfo, which collects the members of each.
                ci = const_cast<ClassInfo *>(s->type->cls);
            } else if (s) {
                r.log(
                    QStringLiteral("Script declarations: '%1' is declared and is not a class").arg(rc.name));
                continue;
            } else {
                ci = r.makeClass(rc.name, false);
            }
            // Marks the classes that live in this set. Those found in a base are shared with its
            // other users and must not get a new parent, members or bindings here.
            if (res->symbols.contains(rc.key))
                own.insert(ci);
            if (!rc.parent.isEmpty() && rc.parent.toUpper() != QLatin1String("TOBJECT"))
                parents[ci] = rc.parent;
            order.emplace_back(ci, &rc);
        }
    }
    // Has to come before the parents are resolved, as a parent's name may already lead to one of
    // these types. The first declaration of a name is used.
    for (const DeclStore *st : stores)
        for (const RawType &t : st->types)
            if (!r.pendingTypes.contains(t.key))
                r.pendingTypes.insert(t.key, &t);
    for (auto it = parents.begin(); it != parents.end(); ++it) {
        if (!own.contains(it.key()))
            continue;
        Symbol *ps = r.typeSymbol(it.value());
        if (!ps || ps->kind != Symbol::TypeSym || ps->type->kind != TK::Class) {
            r.log(QStringLiteral("Script declarations: the parent '%1' of %2 is not a class")
                      .arg(it.value(), it.key()->name));
            continue;
        }
        const ClassInfo *p = ps->type->cls;
        // Refuses a link that would close a loop, which would make every walk up the parents
        // endless. If A names B and B names A, the link handled first holds and the other class
        // stays below TObject.
        if (p->inheritsFrom(it.key())) {
            r.log(
                QStringLiteral("Script declarations: %1 cannot derive from %2").arg(it.key()->name, p->name));
            continue;
        }
        it.key()->parent = p;
    }
    // types, constants, routines
    for (const DeclStore *st : stores)
        for (const RawType &t : st->types)
            r.resolveType(t);
    for (const DeclStore *st : stores) {
        for (const RawConst &k : st->consts) {
            // The search covers the bases and the built-in types too, so a constant cannot hide a
            // name from either. The first declaration stays.
            if (r.find(k.key)) {
                r.log(QStringLiteral("Script declarations: constant '%1' is declared twice").arg(k.name));
                continue;
            }
            Symbol *ts = r.typeSymbol(k.typeText);
            if (!ts || ts->kind != Symbol::TypeSym)
                continue;
            Symbol &s = res->symbols[k.key];
            s.kind = Symbol::Const;
            s.name = k.name;
            s.type = ts->type;
            s.value = constValue(ts->type, k.value);
        }
    }
    for (const DeclStore *st : stores) {
        for (const RawFunc &f : st->funcs) {
            if (r.find(f.key)) {
                r.log(QStringLiteral("Script declarations: routine '%1' is declared twice").arg(f.name));
                continue;
            }
            std::unique_ptr<Routine> rt;
            try {
                rt = Compiler::parseHeading(f.text, *res, nullptr, r.also, r.unknown());
            } catch (const CompileError &e) {
                r.log(QStringLiteral("Script declarations: %1: %2").arg(f.text, e.text));
                continue;
            }
            // A function given with the declaration has precedence over one bound separately under
            // the same key.
            NativeFunction fn = f.fn;
            if (!fn)
                fn = st->funcBindings.value(f.key);
            if (fn) {
                // Points into the Routine, whose address stays the same when its unique_ptr moves
                // to res->routines below.
                const ProcSig *sig = &rt->sig;
                rt->native = [fn, sig](Ctx &c, Value *args, Value &result) {
                    NativeCall call(c, args, result, *sig);
                    fn(call);
                };
            } else {
                // The routine can still be found by name, and the error comes only when a script
                // really calls it.
                rt->unbound = true;
                rt->native = [](Ctx &c, Value *, Value &) { c.fail(erCouldNotCallProc); };
            }
            Symbol &s = res->symbols[rt->key];
            s.kind = Symbol::Proc;
            s.name = rt->name;
            s.routine = rt.get();
            res->routines.push_back(std::move(rt));
        }
    }
    // members, then the bindings of the classes
    for (auto &[ci, rc] : order) {
        if (!own.contains(ci)) {
            if (!rc->members.empty())
                r.log(QStringLiteral("Script declarations: members of %1 must be declared with the class")
                          .arg(ci->name));
            continue;
        }
        for (const RawMember &m : rc->members)
            r.addMember(ci, m);
        // Looked up after the members of this entry were added. Only a property with at least one
        // index qualifies.
        if (!rc->defaultProp.isEmpty()) {
            const MemberInfo *m = ci->members.value(rc->defaultProp.toUpper());
            if (m && m->kind == MemberInfo::Property && !m->declared.params.empty())
                ci->defaultProp = m;
            else
                r.log(QStringLiteral("Script declarations: %1.%2 cannot be the default property")
                          .arg(ci->name, rc->defaultProp));
        }
    }
    // Bindings of one class from several libraries are merged into a single runtime, in the order
    // of the libraries.
    QHash<ClassInfo *, ClassRuntime *> runtimes;
    for (const DeclStore *st : stores) {
        for (auto it = st->runtime.begin(); it != st->runtime.end(); ++it) {
            Symbol *s = r.find(it.key());
            if (!s || s->kind != Symbol::TypeSym || s->type->kind != TK::Class)
                continue;
            auto *ci = const_cast<ClassInfo *>(s->type->cls);
            // TObject is let through if it was made here, even when no library declares it, so
            // that libraries can bind members to it.
            if (!own.contains(ci) && !(ci == r.tobject && !base))
                continue;
            ClassRuntime *&rt = runtimes[ci];
            if (!rt) {
                res->runtimes.push_back(std::make_unique<ClassRuntime>());
                rt = res->runtimes.back().get();
            }
            rt->merge(*it);
            ci->rt = rt;
            std::vector<const std::type_info *> types = it->aliases;
            if (it->type)
                types.push_back(it->type);
            for (const std::type_info *t : types) {
                // one C++ type may serve a class and its descendants: objects get the most derived
                const ClassInfo *&known = res->byCppType[std::type_index(*t)];
                // The result does not depend on the order: with B derived from A, B replaces A,
                // and A arriving later does not replace B. Between unrelated classes the first one
                // stays. The parents must be final by now for this test.
                if (!known || ci->inheritsFrom(known))
                    known = ci;
            }
        }
    }
    for (const DeclStore *st : stores) {
        for (const RawVar &v : st->vars) {
            Symbol *ts = r.typeSymbol(v.typeText);
            if (ts && ts->kind == Symbol::TypeSym)
                res->vars.emplace_back(v.name, ts->type);
        }
    }
    return res;
}

// Runs a constructor's binding and makes the script the owner of the new object. Only the class's
// own runtime is searched, not those of its ancestors, so a class has to bind the constructors it
// offers. There is no Self here: args[0] is the first declared parameter.
void constructObject(Ctx &c, const ClassInfo *cls, const MemberInfo *m, Value *args, Value &result)
{
    const NativeFunction *fn = cls->rt ? bindingFn(cls->rt, m, false) : nullptr;
    if (!fn)
        c.fail(erCouldNotCallProc, QStringLiteral("'%1.%2' has no run-time binding").arg(cls->name, m->name));
    ProcSig sig = m->declared;
    // The result is declared as the class being constructed. Both t and the copied signature live
    // on the stack, so they serve this one call and nothing may keep them.
    Type t;
    t.kind = TK::Class;
    t.cls = cls;
    sig.result = &t;
    NativeCall call(c, args, result, sig);
    (*fn)(call);
    if (auto *h = result.k == VK::Obj ? static_cast<ObjHandle *>(result.h) : nullptr) {
        // These fields are what markDestroyed and freeOrphans need if the owner goes first.
        // Without a registered deleter the object is never queued as an orphan.
        h->cell->scriptOwned = true;
        h->cell->instance = h->instance;
        h->cell->deleter = deleterFor(*h->type);
        // made on an owner (the first object argument), it may keep a pointer to it
        for (size_t i = 0; i < m->declared.params.size(); ++i) {
            // Only the first class parameter not passed by reference counts as the owner, even if
            // it is nil. For Create(Name: String; A: TA; B: TB), index 0 is skipped, index 1 is
            // linked and index 2 is not looked at.
            const Param &p = m->declared.params[i];
            if (p.type->kind != TK::Class || p.mode == Param::Var)
                continue;
            if (auto *o = args[i].k == VK::Obj ? static_cast<ObjHandle *>(args[i].h) : nullptr)
                addDependent(o->cell, h->cell);
            break;
        }
    }
}

} // namespace kelscript
