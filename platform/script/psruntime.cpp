// Pascal-script engine: run-time support of the code tree (values, calls, errors, limits).
#include "psnodes.h"

#include <pthread.h>

#include "rtlexceptions.h"

namespace kelscript
{

// Running total of the cells held by live arrays; the constructors of ArrObj add to it and the
// destructor subtracts. Code that resizes items must adjust it by the same difference, or the
// total drifts.
qint64 g_liveCells = 0;
// Starts at 2^40 cells. The total is compared with it before large values are made, so lowering it
// caps a script's memory.
qint64 g_cellLimit = qint64(1) << 40;

ArrObj::ArrObj(size_t n) : items(n)
{
    g_liveCells += qint64(n);
}
// Copies the items but starts the HeapObj part afresh, so the copy does not take over the
// reference count of the original.
ArrObj::ArrObj(const ArrObj &o) : HeapObj(), items(o.items)
{
    g_liveCells += qint64(items.size());
}
ArrObj::~ArrObj()
{
    g_liveCells -= qint64(items.size());
}

const QString &emptyString()
{
    // A function-local static gives callers a reference that outlives them, which a temporary
    // could not.
    static const QString empty;
    return empty;
}

void setStr(Value &v, QString s)
{
    // An empty string is kept as the tag alone with no heap object, so readers must accept a null
    // h. clear comes first and the tag is set after it.
    if (s.isEmpty()) {
        v.clear();
        v.k = VK::Str;
        return;
    }
    v.setHeap(VK::Str, new StrObj(std::move(s)));
}

// Gives a text that may be changed in place without other holders seeing it: a missing one is
// created and a shared one is copied first. Callers that change the length have to call recountStr
// afterwards, as AppendStr does.
QString &mutStr(Value &v)
{
    if (!v.h) {
        v.setHeap(VK::Str, new StrObj(QString()));
    } else if (v.h->rc > 1) {
        v.setHeap(VK::Str, new StrObj(static_cast<StrObj *>(v.h)->s));
    }
    return static_cast<StrObj *>(v.h)->s;
}

// The array counterpart of mutStr: after it, v is the sole holder of its array and may be written
// to. The type t matters only when v has no array yet.
ArrObj *uniqueArr(Value &v, const Type *t)
{
    if (!v.h) {
        v = defaultValue(t);
        // For a dynamic array the default is itself null, so an empty array is made to give the
        // caller an object to work on. Records and static arrays already got theirs from
        // defaultValue.
        if (!v.h)
            v.setHeap(VK::Arr, new ArrObj(0));
    } else if (v.h->rc > 1) {
        v.setHeap(VK::Arr, new ArrObj(*varr(v)));
    }
    return varr(v);
}

Value defaultValue(const Type *t)
{
    Value v;
    switch (t->kind) {
    case TK::Float:
        v.setFloat(0);
        break;
    // Strings, sets, dynamic arrays and objects start as a tag with a null h, which stands for
    // empty or nil and costs no allocation.
    case TK::String:
        v.k = VK::Str;
        break;
    case TK::Set:
        v.k = VK::Set;
        break;
    case TK::DynArray:
        v.k = VK::Arr;
        break;
    case TK::Class:
        v.k = VK::Obj;
        break;
    case TK::Proc:
        v.k = VK::Proc;
        v.proc = nullptr;
        break;
    case TK::Record: {
        auto *a = new ArrObj(t->fields.size());
        // The value owns the array before the fields are filled, so an error in a nested default
        // frees what has been built so far.
        v.setHeap(VK::Arr, a);
        for (size_t n = 0; n < t->fields.size(); ++n)
            a->items[n] = defaultValue(t->fields[n].type);
        break;
    }
    case TK::StaticArray: {
        // Both bounds are inclusive: an array[1..10] gets 10 cells, and index lo lies in cell 0.
        const size_t n = size_t(t->hi - t->lo + 1);
        // Checked before the allocation, so a huge declared array fails as a script error. The
        // position is left at 0 for an outer layer to fill in.
        if (g_liveCells + qint64(n) > g_cellLimit)
            throw ScriptError{erOutOfMemory, {}, 0, 0};
        auto *a = new ArrObj(n);
        v.setHeap(VK::Arr, a);
        // The default element is built once and copied into each cell. Nested arrays therefore
        // share one object until uniqueArr splits it off at the first write.
        const Value item = defaultValue(t->elem);
        for (size_t k = 0; k < n; ++k)
            a->items[k] = item;
        break;
    }
    default:
        v.setInt(0);
        break;
    }
    return v;
}

QString Type::displayName() const
{
    // A declared name wins; the switch below is for types without one, which get a generic word
    // for messages.
    if (!name.isEmpty())
        return name;
    switch (kind) {
    case TK::Integer:
        return QStringLiteral("Integer");
    case TK::Boolean:
        return QStringLiteral("Boolean");
    case TK::Char:
        return QStringLiteral("Char");
    case TK::Float:
        return QStringLiteral("Double");
    case TK::String:
        return QStringLiteral("String");
    case TK::Enum:
        return QStringLiteral("enumeration");
    case TK::Set:
        return QStringLiteral("set");
    case TK::Record:
        return QStringLiteral("record");
    case TK::StaticArray:
    case TK::DynArray:
        return QStringLiteral("array");
    case TK::Proc:
        return QStringLiteral("procedural type");
    case TK::Class:
        return cls ? cls->name : QStringLiteral("class");
    case TK::ClassRef:
        return QStringLiteral("class of ") + (cls ? cls->name : QStringLiteral("TObject"));
    case TK::Nil:
        return QStringLiteral("nil");
    case TK::Bracket:
        return QStringLiteral("set constructor");
    case TK::Void:
        return QStringLiteral("no value");
    case TK::Type:
        return QStringLiteral("type");
    }
    return QStringLiteral("?");
}

const BuiltinTypes &builtins()
{
    // The pool and the TObject class are statics declared before the table, because the table's
    // initializer uses both. All three are set up on the first call and keep their addresses, so
    // types can be compared by pointer.
    static TypePool pool;
    static ClassInfo tobject = [] {
        ClassInfo c;
        c.name = QStringLiteral("TObject");
        c.key = QStringLiteral("TOBJECT");
        return c;
    }();
    static const BuiltinTypes b = [] {
        BuiltinTypes x{};
        // lo and hi are the inclusive limits of the type, and sub tells which storage width it
        // has.
        auto integer = [](const char *name, int sub, qint64 lo, qint64 hi) {
            Type *t = pool.make(TK::Integer, QString::fromLatin1(name));
            t->sub = sub;
            t->lo = lo;
            t->hi = hi;
            return t;
        };
        x.Integer = integer("Integer", I32, INT32_MIN, INT32_MAX);
        x.Cardinal = integer("Cardinal", U32, 0, UINT32_MAX);
        x.Word = integer("Word", U16, 0, 65535);
        x.Byte = integer("Byte", U8, 0, 255);
        x.SmallInt = integer("SmallInt", I16, -32768, 32767);
        x.ShortInt = integer("ShortInt", I8, -128, 127);
        x.Int64 = integer("Int64", I64, INT64_MIN, INT64_MAX);
        Type *b = pool.make(TK::Boolean, QStringLiteral("Boolean"));
        b->hi = 1;
        x.Boolean = b;
        Type *c = pool.make(TK::Char, QStringLiteral("Char"));
        c->hi = 65535;
        x.Char = c;
        x.String = pool.make(TK::String, QStringLiteral("String"));
        auto flt = [](const char *name, int sub) {
            Type *t = pool.make(TK::Float, QString::fromLatin1(name));
            t->sub = sub;
            return t;
        };
        x.Double = flt("Double", FDouble);
        // Shares FDouble with Double, so it has the same range and precision.
        x.Extended = flt("Extended", FDouble);
        x.Single = flt("Single", FSingle);
        x.Currency = flt("Currency", FCurrency);
        x.TDateTime = flt("TDateTime", FDouble);
        x.Void = pool.make(TK::Void);
        x.Nil = pool.make(TK::Nil);
        x.Bracket = pool.make(TK::Bracket);
        Type *o = pool.make(TK::Class, QStringLiteral("TObject"));
        o->cls = &tobject;
        x.TObject = o;
        x.TObjectClass = &tobject;
        Type *e = pool.make(TK::Enum, QStringLiteral("TIFException"));
        // The index in this list is the ordinal a script sees: ErNoError is 0 and erCustomError is
        // 24. Inserting or moving a name shifts those after it.
        const char *names[] = {"ErNoError",
                               "erCannotImport",
                               "erInvalidType",
                               "ErInternalError",
                               "erInvalidHeader",
                               "erInvalidOpcode",
                               "erInvalidOpcodeParameter",
                               "erNoMainProc",
                               "erOutOfGlobalVarsRange",
                               "erOutOfProcRange",
                               "ErOutOfRange",
                               "erOutOfStackRange",
                               "ErTypeMismatch",
                               "erUnexpectedEof",
                               "erVersionError",
                               "ErDivideByZero",
                               "ErMathError",
                               "erCouldNotCallProc",
                               "erOutofRecordRange",
                               "erOutOfMemory",
                               "erException",
                               "erNullPointerException",
                               "erNullVariantError",
                               "erInterfaceNotSupported",
                               "erCustomError"};
        for (const char *n : names)
            e->enumNames.push_back(QString::fromLatin1(n));
        e->hi = qint64(e->enumNames.size()) - 1;
        x.TIFException = e;
        // Void in kind but a separate object with its own name, so displayName gives "const" and
        // not "no value".
        x.Variant = pool.make(TK::Void, QStringLiteral("const"));
        return x;
    }();
    return b;
}

void Ctx::fail(TIFException code, const QString &param, int row, int col) const
{
    throw ScriptError{code, param, row, col};
}

// Row 0 marks the position as unknown. runNative replaces it with that of the call, and TryExcept
// with that of the current statement.
void Ctx::fail(TIFException code, const QString &param) const
{
    // the caller's node or statement supplies the position
    throw ScriptError{code, param, 0, 0};
}

// Reserves a frame of frameSize slots at c.sp. All checks come before the first change, so a
// refused call leaves sp and depth as they were. The caller must set up its FrameGuard right after
// this returns.
void enterCall(Ctx &c, int frameSize, int row, int col)
{
    // The address of a local shows how far the native stack has grown. It grows downward, so an
    // address below stackLimit means that too little is left for further recursion, whatever the
    // depth says.
    char probe = 0;
    if (c.depth + 1 > c.maxDepth || &probe < c.stackLimit)
        c.fail(erOutOfStackRange, QStringLiteral("Stack overflow"), row, col);
    // A frame that ends exactly at stackEnd still fits.
    if (c.sp + frameSize > c.stackEnd)
        c.fail(erOutOfStackRange, QStringLiteral("Stack overflow"), row, col);
    c.sp += frameSize;
    ++c.depth;
}

// Must run after enterCall and before c.fp is switched. The arguments are read through the
// caller's frame, and calls nested in them take their frames above the one already reserved, so
// they do not overwrite the slots filled here.
void bindArgs(Ctx &c, Value *nfp, std::vector<CallArg> &args)
{
    for (size_t n = 0; n < args.size(); ++n) {
        CallArg &a = args[n];
        Value &slot = nfp[n];
        switch (a.how) {
        case CallArg::Int:
            // Payload and tag are written without a clear, so the slot must not own a heap object
            // at this point.
            slot.i = a.expr->evalInt(c);
            slot.k = VK::Int;
            break;
        case CallArg::Float:
            slot.d = a.expr->evalFloat(c);
            slot.k = VK::Float;
            break;
        case CallArg::Ref: {
            HeapObj *owner = nullptr;
            Value *p = a.expr->ref(c, &owner);
            // the owner stays alive and is never resized in place during the call
            slot.setHeap(VK::Ref, owner);
            slot.ref = p;
            break;
        }
        default:
            a.expr->eval(c, slot);
            break;
        }
    }
}

void runNative(Ctx &c, Routine *r, Value *args, Value &result, int row, int col)
{
    try {
        r->native(c, args, result);
        // A native routine can leave its error in pending instead of throwing. It is copied and
        // reset first, so that the next call does not raise it again, and the throw then lands in
        // the ScriptError clause below, which adds the position.
        if (c.pending) {
            ScriptError e = *c.pending;
            c.pending.reset();
            throw e;
        }
    } catch (ScriptError &e) {
        // An error that already has a position comes from deeper script code and keeps it.
        if (!e.row) {
            e.row = row;
            e.col = col;
        }
        throw;
    } catch (const ScriptStop &) {
        // Passed on unchanged; without this clause the catch-all at the end would turn it into an
        // error that a script could catch.
        throw;
    } catch (const EZeroDivide &e) {
        c.fail(ErDivideByZero, e.Message(), row, col);
    } catch (const Exception &e) {
        c.fail(erException, e.Message(), row, col);
    } catch (const std::bad_alloc &) {
        // bad_alloc derives from std::exception, so its clause has to come before the general one
        // to keep its own code.
        c.fail(erOutOfMemory, {}, row, col);
    } catch (const std::exception &e) {
        c.fail(erException, QString::fromUtf8(e.what()), row, col);
    } catch (...) {
        c.fail(erException, QStringLiteral("Unknown exception"), row, col);
    }
}

void IndirectCall::eval(Ctx &c, Value &out)
{
    Value pv;
    target->eval(c, pv);
    Routine *r = pv.proc;
    if (!r)
        fail(c, erNullPointerException);
    Value *nfp = c.sp;
    if (r->isNative()) {
        // A native routine has no locals on the script stack, so its frame is just the arguments.
        const int n = int(args.size());
        enterCall(c, n, row, col);
        FrameGuard g(c, nfp, nfp + n);
        bindArgs(c, nfp, args);
        runNative(c, r, nfp, out, row, col);
        return;
    }
    enterCall(c, r->frameSize, row, col);
    FrameGuard g(c, nfp, nfp + r->frameSize);
    bindArgs(c, nfp, args);
    // The slots may hold remains of earlier calls. They become integer zeros without a clear,
    // since those remains must not be released a second time. With 2 arguments and a frame of 5,
    // slots 2 to 4 are reset.
    for (Value *p = nfp + args.size(); p < nfp + r->frameSize; ++p) {
        p->i = 0;
        p->k = VK::Int;
    }
    // Locals whose default is more than an integer zero get it here, from pairs of slot and type.
    for (auto &li : r->localInits)
        nfp[li.first] = defaultValue(li.second);
    // The switch waits until the arguments are bound, as they had to be evaluated in the caller's
    // frame.
    c.fp = nfp;
    // The Flow is dropped, so an Exit that has passed up through loops and blocks ends at this
    // call.
    r->body->exec(c);
    // The result is moved out before the guard gives up the frame. A negative slot means that
    // there is no result, and out is left alone.
    if (r->resultSlot >= 0)
        out = std::move(nfp[r->resultSlot]);
}

void checkStringSize(Ctx &c, qint64 length, int row, int col)
{
    // One text may have at most 2^27 = 134217728 characters, and its cells together with those
    // already live must stay within the limit.
    if (length > (qint64(1) << 27) || cellsOfString(length) + g_liveCells > g_cellLimit)
        c.fail(erOutOfMemory, {}, row, col);
}

// For some codes a given param replaces the standard wording, while others, such as a type
// mismatch, always use the fixed text. A custom error returns param even when it is empty.
QString exceptionText(TIFException code, const QString &param)
{
    switch (code) {
    case ErNoError:
        return QString();
    case ErOutOfRange:
        return param.isEmpty() ? QStringLiteral("Out Of Range") : param;
    case erOutOfStackRange:
        return param.isEmpty() ? QStringLiteral("Out Of Stack Range") : param;
    case ErTypeMismatch:
        return QStringLiteral("Type Mismatch");
    case ErDivideByZero:
        return QStringLiteral("Division by Zero");
    case ErMathError:
        return param.isEmpty() ? QStringLiteral("Math Error") : param;
    case erOutofRecordRange:
        return QStringLiteral("Out of Record Fields Range");
    case erOutOfMemory:
        return QStringLiteral("Out Of Memory");
    case erException:
        return param.isEmpty() ? QStringLiteral("Exception") : param;
    case erNullPointerException:
        return param.isEmpty() ? QStringLiteral("Null Pointer Exception") : param;
    case erNullVariantError:
        return QStringLiteral("Null variant error");
    case erCouldNotCallProc:
        return QStringLiteral("Could not call proc");
    case erCustomError:
        return param;
    default:
        return param.isEmpty() ? QStringLiteral("Run-time error %1").arg(int(code)) : param;
    }
}

} // namespace kelscript
