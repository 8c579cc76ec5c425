// Pascal-script engine: values, types, routines and the executor state shared by the compiler
// and the compiled code. Internal to platform/script.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <atomic>
#include <bitset>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "kelscript.h"

namespace kelscript
{

// Reference-counted heap part of a value (strings, arrays, records, sets, object handles).
// Single-threaded: an engine and everything it made live on one thread. A var parameter pins
// the object holding its slot: the object stays alive, and is neither copied for a write nor
// resized in place while pinned.
struct HeapObj {
    int rc = 0;
    int pins = 0;
    virtual ~HeapObj() = default;
};
inline void retain(HeapObj *h)
{
    if (h)
        ++h->rc;
}
inline void release(HeapObj *h)
{
    if (h && --h->rc == 0 && h->pins == 0)
        delete h;
}
inline void pin(HeapObj *h)
{
    if (h)
        ++h->pins;
}
inline void unpin(HeapObj *h)
{
    if (h && --h->pins == 0 && h->rc == 0)
        delete h;
}

enum class VK : quint8 { Empty, Int, Float, Str, Arr, Set, Obj, Proc, Ref };

struct Routine;

// One slot: a scalar in the union, the managed part in h. A var parameter holds the address
// of the caller's slot in ref and keeps the heap object containing that slot alive in h.
struct Value {
    union {
        qint64 i;
        double d;
        Value *ref;
        Routine *proc;
        void *p;
    };
    HeapObj *h = nullptr;
    VK k = VK::Empty;

    Value() : i(0) {}
    static void hold(HeapObj *h, VK k)
    {
        if (k == VK::Ref)
            pin(h);
        else
            retain(h);
    }
    static void drop(HeapObj *h, VK k)
    {
        if (k == VK::Ref)
            unpin(h);
        else
            release(h);
    }
    Value(const Value &o) : i(o.i), h(o.h), k(o.k) { hold(h, k); }
    Value(Value &&o) noexcept : i(o.i), h(o.h), k(o.k)
    {
        o.h = nullptr;
        o.k = VK::Empty;
    }
    Value &operator=(const Value &o)
    {
        const qint64 ni = o.i;
        HeapObj *nh = o.h;
        const VK nk = o.k;
        hold(nh, nk);
        drop(h, k);
        i = ni;
        h = nh;
        k = nk;
        return *this;
    }
    Value &operator=(Value &&o) noexcept
    {
        if (this != &o) {
            HeapObj *old = h;
            const VK oldKind = k;
            i = o.i;
            h = o.h;
            k = o.k;
            o.h = nullptr;
            o.k = VK::Empty;
            drop(old, oldKind);
        }
        return *this;
    }
    ~Value() { drop(h, k); }
    void clear()
    {
        HeapObj *old = h;
        const VK oldKind = k;
        h = nullptr;
        k = VK::Empty;
        i = 0;
        drop(old, oldKind);
    }
    void setInt(qint64 v)
    {
        if (h)
            clear();
        i = v;
        k = VK::Int;
    }
    void setFloat(double v)
    {
        if (h)
            clear();
        d = v;
        k = VK::Float;
    }
    void setHeap(VK kind, HeapObj *obj)
    {
        hold(obj, kind);
        HeapObj *old = h;
        const VK oldKind = k;
        h = obj;
        k = kind;
        i = 0;
        drop(old, oldKind);
    }
};

// Strings count against the memory limit like array cells (see g_liveCells).
inline qint64 cellsOfString(qint64 length)
{
    return (length * 2 + 23) / 24;
}
extern qint64 g_liveCells;
struct StrObj : HeapObj {
    QString s;
    qint64 cells = 0;
    explicit StrObj(QString v) : s(std::move(v)), cells(cellsOfString(s.size())) { g_liveCells += cells; }
    ~StrObj() override { g_liveCells -= cells; }
    // After the text changed size in place.
    void recount()
    {
        const qint64 n = cellsOfString(s.size());
        g_liveCells += n - cells;
        cells = n;
    }
};

// Array elements and record fields. Counted against the engine's memory limit.
struct ArrObj : HeapObj {
    std::vector<Value> items;
    explicit ArrObj(size_t n);
    ArrObj(const ArrObj &o);
    ~ArrObj() override;
};

struct SetObj : HeapObj {
    std::bitset<256> bits;
};

struct ClassInfo;
struct LiveCell;
void releaseCell(LiveCell *cell);
// A script's reference to a host object. Weak: the cell it shares with every other reference
// to the object learns when the object goes away, and every use checks it.
struct ObjHandle : HeapObj {
    void *instance = nullptr; // as a pointer to *type
    const std::type_info *type = nullptr;
    const ClassInfo *cls = nullptr; // the script class, in the engine that made it
    LiveCell *cell = nullptr;
    ~ObjHandle() override { releaseCell(cell); }
    bool alive() const;
    const void *identity() const;
};

const QString &emptyString();
inline const QString &vstr(const Value &v)
{
    return v.h ? static_cast<StrObj *>(v.h)->s : emptyString();
}
void setStr(Value &v, QString s);
// The string of a slot, made unique for writing; call recountStr after changing its length.
QString &mutStr(Value &v);
inline void recountStr(Value &v)
{
    if (v.h)
        static_cast<StrObj *>(v.h)->recount();
}
inline ArrObj *varr(const Value &v)
{
    return static_cast<ArrObj *>(v.h);
}
inline SetObj *vset(const Value &v)
{
    return static_cast<SetObj *>(v.h);
}

enum class TK : quint8 {
    Void,
    Integer,
    Boolean,
    Char,
    Enum,
    Float,
    String,
    Set,
    Record,
    StaticArray,
    DynArray,
    Proc,
    Class,
    Nil,
    Bracket,
    Type,
    ClassRef // "class of T": the value's p is the ClassInfo, nullptr for nil
};
// Integer sub-kinds, by storage: the value is kept in 64 bits and fitted on store.
enum IntSub { I8, U8, I16, U16, I32, U32, I64 };
enum FloatSub { FDouble, FSingle, FCurrency };

struct Type;
struct ProcSig;

struct Field {
    QString name; // as declared
    QString key;  // upper case
    const Type *type = nullptr;
};

struct Param {
    QString name;
    const Type *type = nullptr;
    enum Mode { Value, Var, Const } mode = Value;
};

struct ProcSig {
    std::vector<Param> params;
    const Type *result = nullptr; // nullptr for a procedure
};

struct MemberInfo;
struct ClassRuntime;
// A number never given twice in the process (a copy gets a new one): keys memos that must not
// mistake a new object at a freed one's address for it.
quint64 nextSerial();
struct Serial {
    quint64 v = nextSerial();
    Serial() = default;
    Serial(const Serial &) : v(nextSerial()) {}
    Serial &operator=(const Serial &) { return *this; }
};
struct ClassInfo {
    Serial serial;
    QString name;
    QString key;
    const ClassInfo *parent = nullptr;
    bool opaque = false;              // named by a declaration, never declared itself
    const ClassRuntime *rt = nullptr; // its run-time binding, when some library gives one
    QHash<QString, const MemberInfo *> members;
    const MemberInfo *defaultProp = nullptr;
    bool inheritsFrom(const ClassInfo *other) const
    {
        for (const ClassInfo *c = this; c; c = c->parent)
            if (c == other)
                return true;
        return false;
    }
};

struct Type {
    TK kind = TK::Void;
    QString name;
    int sub = 0;                // IntSub or FloatSub
    qint64 lo = 0, hi = 0;      // ordinal range; index range of a static array
    const Type *elem = nullptr; // array element, set base
    std::vector<Field> fields;
    std::vector<QString> enumNames;
    std::shared_ptr<ProcSig> sig;
    const ClassInfo *cls = nullptr;

    bool isOrdinal() const
    {
        return kind == TK::Integer || kind == TK::Boolean || kind == TK::Char || kind == TK::Enum;
    }
    bool isManaged() const
    {
        return kind == TK::String || kind == TK::Set || kind == TK::Record || kind == TK::StaticArray ||
               kind == TK::DynArray || kind == TK::Class;
    }
    int fieldIndex(const QString &key) const
    {
        for (size_t n = 0; n < fields.size(); ++n)
            if (fields[n].key == key)
                return int(n);
        return -1;
    }
    QString displayName() const;
};

// Owner of the types a compilation or a library makes.
struct TypePool {
    std::vector<std::unique_ptr<Type>> types;
    Type *make(TK kind, const QString &name = {})
    {
        types.push_back(std::make_unique<Type>());
        types.back()->kind = kind;
        types.back()->name = name;
        return types.back().get();
    }
};

// The built-in types, made once for the process.
struct BuiltinTypes {
    const Type *Integer, *Cardinal, *Word, *Byte, *SmallInt, *ShortInt, *Int64, *Boolean, *Char, *String,
        *Double, *Single, *Extended, *Currency, *TDateTime, *Void, *Nil, *Bracket, *TObject, *TIFException,
        *Variant;
    const ClassInfo *TObjectClass;
};
const BuiltinTypes &builtins();

struct Stmt;
struct Ctx;

using NativeImpl = std::function<void(Ctx &, Value *args, Value &result)>;

struct Routine {
    QString name;
    QString key;
    ProcSig sig;
    int row = 0, col = 0;
    // Script routines
    std::unique_ptr<Stmt> body;
    bool defined = false;
    int frameSize = 0;
    int resultSlot = -1;
    std::vector<std::pair<int, const Type *>> localInits;
    int endRow = 0;
    // Host routines
    NativeImpl native;
    bool unbound = false; // declared by the host and never bound
    bool isNative() const { return bool(native); }
};

Value defaultValue(const Type *t);

// A run-time error or a script exception on its way up.
struct ScriptError {
    TIFException code = erException;
    QString param;
    int row = 0, col = 0;
};
// A stop requested by the host: unwinds without running finally blocks.
struct ScriptStop {
};

enum class Flow { Normal, Break, Continue, Exit };

struct Stmt {
    int row = 0, col = 0;
    virtual ~Stmt() = default;
    virtual Flow exec(Ctx &c) = 0;
};

// Executor state while a script runs.
struct Ctx {
    Value *fp = nullptr;
    Value *sp = nullptr;
    Value *stackEnd = nullptr;
    Value *globals = nullptr;
    int depth = 0;
    int maxDepth = 0;
    const char *stackLimit = nullptr; // lowest C++ stack address the script may reach
    std::atomic<bool> *attention = nullptr;
    const Stmt *cur = nullptr;
    std::vector<ScriptError> handling; // exceptions whose except blocks are running
    ScriptError lastException;
    ScriptEngine *engine = nullptr;
    const struct Resolved *resolved = nullptr;   // host declarations of the running program
    std::unique_ptr<struct ScriptError> pending; // a callback's error, raised when its native call returns
    quint32 randSeed = 0;

    [[noreturn]] void fail(TIFException code, const QString &param, int row, int col) const;
    [[noreturn]] void fail(TIFException code, const QString &param = {}) const;
    void checkStack() const;
};

inline Flow runStmt(Stmt *s, Ctx &c);

QString exceptionText(TIFException code, const QString &param);

// Process-wide count of value cells (array items, record fields, string text) alive; checked
// against the running engine's limit when a script makes something grow.
extern qint64 g_liveCells;
extern qint64 g_cellLimit;

} // namespace kelscript
