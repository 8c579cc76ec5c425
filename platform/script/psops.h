// Pascal-script engine: operator, conversion and statement nodes of the code tree.
#pragma once

#include "psnodes.h"

#include <QRandomGenerator>

namespace kelscript
{

// ---- integer and boolean operators ----------------------------------------------------------

struct OpAdd {
    // Adds as unsigned because signed overflow is undefined in C++. The result wraps: the largest
    // Int64 plus 1 gives the smallest. OpSub and OpMul use the same detour.
    static qint64 f(qint64 x, qint64 y) { return qint64(quint64(x) + quint64(y)); }
};
struct OpSub {
    static qint64 f(qint64 x, qint64 y) { return qint64(quint64(x) - quint64(y)); }
};
struct OpMul {
    static qint64 f(qint64 x, qint64 y) { return qint64(quint64(x) * quint64(y)); }
};
struct OpAnd {
    static qint64 f(qint64 x, qint64 y) { return x & y; }
};
struct OpOr {
    static qint64 f(qint64 x, qint64 y) { return x | y; }
};
struct OpXor {
    static qint64 f(qint64 x, qint64 y) { return x ^ y; }
};
struct OpShl {
    // A C++ shift by 64 or more is undefined, so the count is reduced to 0..63: shifting 1 by 64
    // uses count 0 and gives 1. The unsigned cast keeps a shift of a negative value well defined.
    static qint64 f(qint64 x, qint64 y) { return qint64(quint64(x) << (y & 63)); }
};
// The comparison operators are templates so that one set serves ordinals, doubles and the result
// of a string compare. Both arguments must deduce to the same T.
struct OpEq {
    template <class T> static bool f(T x, T y) { return x == y; }
};
struct OpNe {
    template <class T> static bool f(T x, T y) { return x != y; }
};
struct OpLt {
    template <class T> static bool f(T x, T y) { return x < y; }
};
struct OpLe {
    template <class T> static bool f(T x, T y) { return x <= y; }
};
struct OpGt {
    template <class T> static bool f(T x, T y) { return x > y; }
};
struct OpGe {
    template <class T> static bool f(T x, T y) { return x >= y; }
};

// Integer op Integer wraps at 32 bits, as in the system's compiler.
template <class Op> struct Wrap32 {
    static qint64 f(qint64 x, qint64 y) { return qint32(Op::f(x, y)); }
};

template <class Op> struct IntBin : IntExpr {
    ExprP a, b;
    qint64 evalInt(Ctx &c) override
    {
        // The left operand goes into a local first because C++ leaves the evaluation order of
        // function arguments open. With both calls inside Op::f, operands with side effects could
        // run right to left.
        const qint64 x = a->evalInt(c);
        return Op::f(x, b->evalInt(c));
    }
};
// Variable op constant: the common shape of loop and recursion code.
template <class Op> struct IntBinLocalConst : IntExpr {
    int slot = 0;
    qint64 k = 0;
    qint64 evalInt(Ctx &c) override { return Op::f(c.fp[slot].i, k); }
};
// Neither read has a side effect, so unlike IntBin it needs no fixed order between its operands.
template <class Op> struct IntBinLocalLocal : IntExpr {
    int s1 = 0, s2 = 0;
    qint64 evalInt(Ctx &c) override { return Op::f(c.fp[s1].i, c.fp[s2].i); }
};

struct IntShr : IntExpr {
    ExprP a, b;
    int bits = 64;
    qint64 evalInt(Ctx &c) override
    {
        const qint64 x = a->evalInt(c);
        const qint64 y = b->evalInt(c) & 63;
        // At 32 bits the value is cut to its low half first, so zeros come in from the left at bit
        // 31: -1 shifted by 1 gives 2147483647, where the 64-bit path would give
        // 9223372036854775807.
        if (bits == 32)
            return qint64(quint32(x) >> (y & 31));
        return qint64(quint64(x) >> y);
    }
};
struct IntDivMod : IntExpr {
    ExprP a, b;
    bool mod = false;
    qint64 evalInt(Ctx &c) override
    {
        const qint64 x = a->evalInt(c);
        const qint64 y = b->evalInt(c);
        if (y == 0)
            fail(c, ErDivideByZero);
        // Dividing the smallest Int64 by -1 overflows, which is undefined in C++ and traps on some
        // processors. The quotient is therefore formed by a wrapping negation, and the remainder
        // is 0 for any x.
        if (y == -1)
            return mod ? 0 : qint64(0 - quint64(x));
        // C++ truncates toward zero, so -7 div 2 is -3 and -7 mod 2 is -1.
        return mod ? x % y : x / y;
    }
};
template <class Op> struct IntBinGlobalConst : IntExpr {
    int slot = 0;
    qint64 k = 0;
    qint64 evalInt(Ctx &c) override { return Op::f(c.globals[slot].i, k); }
};
// The left side is a full expression, and only the constant right side is folded into the node.
// With no second call there is no evaluation order to protect.
template <class Op> struct IntBinExprConst : IntExpr {
    ExprP a;
    qint64 k = 0;
    qint64 evalInt(Ctx &c) override { return Op::f(a->evalInt(c), k); }
};
// div and mod by a constant other than 0 and -1: no checks needed.
template <bool Mod> struct IntDivModConst : IntExpr {
    ExprP a;
    // Whoever builds the node must keep 0 and -1 out of k, since the division below has neither of
    // the guards of IntDivMod.
    qint64 k = 1;
    qint64 evalInt(Ctx &c) override
    {
        const qint64 x = a->evalInt(c);
        return Mod ? x % k : x / k;
    }
};

// The bool from Op::f widens to 0 or 1, the form in which conditions and Boolean values travel
// through evalInt.
template <class Op> struct IntCmp : IntExpr {
    ExprP a, b;
    qint64 evalInt(Ctx &c) override
    {
        const qint64 x = a->evalInt(c);
        return Op::f(x, b->evalInt(c));
    }
};
template <class Op> struct IntCmpLocalConst : IntExpr {
    int slot = 0;
    qint64 k = 0;
    qint64 evalInt(Ctx &c) override { return Op::f(c.fp[slot].i, k); }
};
struct IntNeg : IntExpr {
    ExprP a;
    // Subtracting from an unsigned zero lets the smallest Int64 wrap to itself instead of
    // overflowing.
    qint64 evalInt(Ctx &c) override { return qint64(0 - quint64(a->evalInt(c))); }
};
struct IntNot : IntExpr {
    ExprP a;
    qint64 evalInt(Ctx &c) override { return ~a->evalInt(c); }
};
// Kept apart from IntNot because a bitwise complement does not negate a truth value: ~1 is -2,
// which still counts as true.
struct BoolNot : IntExpr {
    ExprP a;
    qint64 evalInt(Ctx &c) override { return a->evalInt(c) ? 0 : 1; }
};
struct AndThen : IntExpr {
    ExprP a, b;
    // The C++ && skips b when a is 0, so a script can guard the right side with the left, as in a
    // nil test before a field access. OrElse skips b when a is non-zero.
    qint64 evalInt(Ctx &c) override { return a->evalInt(c) && b->evalInt(c); }
};
struct OrElse : IntExpr {
    ExprP a, b;
    qint64 evalInt(Ctx &c) override { return a->evalInt(c) || b->evalInt(c); }
};
struct FitInt : IntExpr {
    ExprP a;
    int sub = I64;
    qint64 evalInt(Ctx &c) override { return fitInt(sub, a->evalInt(c)); }
};
// An ordinal seen as another ordinal type (Ord, Chr, casts).
struct Retype : IntExpr {
    ExprP a;
    qint64 evalInt(Ctx &c) override { return a->evalInt(c); }
};
struct IntAbs : IntExpr {
    ExprP a;
    qint64 evalInt(Ctx &c) override
    {
        const qint64 v = a->evalInt(c);
        // The smallest Int64 has no positive counterpart and comes back unchanged, still negative.
        // Negating through unsigned avoids the overflow.
        return v < 0 ? qint64(0 - quint64(v)) : v;
    }
};
struct IntRandom : IntExpr {
    ExprP a;
    qint64 evalInt(Ctx &c) override
    {
        const qint64 n = a->evalInt(c);
        // The result lies in 0..n-1, so n = 6 gives 0 to 5. Zero and negative limits answer 0 and
        // never reach the generator, where the unsigned cast would turn -1 into a huge bound.
        return n > 0 ? qint64(QRandomGenerator::global()->bounded(quint64(n))) : 0;
    }
};

// ---- floats ---------------------------------------------------------------------------------

struct FAdd {
    static double f(double x, double y) { return x + y; }
};
struct FSub {
    static double f(double x, double y) { return x - y; }
};
struct FMul {
    static double f(double x, double y) { return x * y; }
};

template <class Op> struct FloatBin : FloatExpr {
    ExprP a, b;
    double evalFloat(Ctx &c) override
    {
        const double x = a->evalFloat(c);
        return Op::f(x, b->evalFloat(c));
    }
};
struct FloatDivide : FloatExpr {
    ExprP a, b;
    double evalFloat(Ctx &c) override
    {
        const double x = a->evalFloat(c);
        const double y = b->evalFloat(c);
        // The test is true for -0.0 as well, so both zeros raise the script error instead of
        // yielding an infinity or NaN.
        if (y == 0)
            fail(c, ErDivideByZero);
        return x / y;
    }
};
// Takes floats and answers an ordinal 0 or 1, hence the IntExpr base. If an operand is NaN, <>
// holds and the other five comparisons are false.
template <class Op> struct FloatCmp : IntExpr {
    ExprP a, b;
    qint64 evalInt(Ctx &c) override
    {
        const double x = a->evalFloat(c);
        return Op::f(x, b->evalFloat(c));
    }
};
struct FloatNeg : FloatExpr {
    ExprP a;
    double evalFloat(Ctx &c) override { return -a->evalFloat(c); }
};
struct FloatAbs : FloatExpr {
    ExprP a;
    double evalFloat(Ctx &c) override { return std::fabs(a->evalFloat(c)); }
};
// A double holds integers exactly up to 2^53 in magnitude; beyond that the conversion rounds, so
// 9007199254740993 becomes 9007199254740992.
struct IntToFloat : FloatExpr {
    ExprP a;
    double evalFloat(Ctx &c) override { return double(a->evalInt(c)); }
};
struct FitFloatNode : FloatExpr {
    ExprP a;
    int sub = FDouble;
    double evalFloat(Ctx &c) override { return fitFloat(sub, a->evalFloat(c)); }
};
struct FloatRandom : FloatExpr {
    // Yields a value from 0 up to but not including 1.
    double evalFloat(Ctx &) override { return QRandomGenerator::global()->generateDouble(); }
};

// ---- strings --------------------------------------------------------------------------------

void checkStringSize(Ctx &c, qint64 length, int row, int col);

struct CharToStr : Expr {
    ExprP a;
    // The ordinal is cut to 16 bits and becomes one UTF-16 code unit, so 65 gives "A" and 65536 +
    // 65 gives "A" too.
    void eval(Ctx &c, Value &out) override { setStr(out, QString(QChar(char16_t(a->evalInt(c))))); }
};
struct StrConcat : Expr {
    ExprP a, b;
    void eval(Ctx &c, Value &out) override
    {
        Value l, r;
        a->eval(c, l);
        b->eval(c, r);
        const QString &x = vstr(l);
        const QString &y = vstr(r);
        // Nothing to add, so the left value is handed on with no size check and no copy.
        if (y.isEmpty()) {
            out = std::move(l);
            return;
        }
        // The sum is formed in 64 bits and checked before any memory is taken, so a refused
        // concatenation leaves both operands as they were.
        checkStringSize(c, qint64(x.size()) + y.size(), row, col);
        // A count of 1 means that l is the sole holder. In s + s the variable and both operands
        // share one text, so the count is above 1 and a new string is built, leaving s untouched.
        // A chain a + b + c can reuse the buffer of its first sum.
        if (l.h && l.h->rc == 1) {
            // the left text is a temporary: extend it in place
            static_cast<StrObj *>(l.h)->s.append(y);
            recountStr(l);
            out = std::move(l);
            return;
        }
        setStr(out, x + y);
    }
};
template <class Op> struct StrCmp : IntExpr {
    ExprP a, b;
    qint64 evalInt(Ctx &c) override
    {
        Value l, r;
        a->eval(c, l);
        b->eval(c, r);
        // QString::compare gives a negative, zero or positive int by code unit order, and Op sets
        // it against 0. For "a" < "b" the compare is negative, so OpLt answers true.
        return Op::f(QString::compare(vstr(l), vstr(r), Qt::CaseSensitive), 0);
    }
};
struct StrCharRead : IntExpr {
    ExprP s, index;
    qint64 evalInt(Ctx &c) override
    {
        // The index runs before the text is looked up, because peek may point directly into a
        // variable that the index expression could change.
        const qint64 i = index->evalInt(c);
        Value tmp;
        const QString &str = vstr(*s->peek(c, tmp));
        // Script strings count from 1: for "abc" the indexes 1 to 3 pass and become 0 to 2. An
        // empty string has no valid index.
        if (i < 1 || i > str.size())
            fail(c, ErOutOfRange);
        return str[qsizetype(i - 1)].unicode();
    }
};

// ---- sets -----------------------------------------------------------------------------------

struct SetElem {
    // A null hi marks a single element rather than a range.
    ExprP lo, hi;
};
struct SetLit : Expr {
    std::vector<SetElem> elems;
    void eval(Ctx &c, Value &out) override
    {
        auto *s = new SetObj;
        Value v;
        // The new set gets its owner before any element is evaluated, so a failing element
        // releases it during unwinding.
        v.setHeap(VK::Set, s);
        for (auto &e : elems) {
            const qint64 lo = e.lo->evalInt(c);
            const qint64 hi = e.hi ? e.hi->evalInt(c) : lo;
            // The bit set covers ordinals 0 to 255. A range such as 5..3 passes this test and adds
            // nothing, as the loop below does not run.
            if (lo < 0 || hi > 255)
                fail(c, ErOutOfRange);
            for (qint64 x = lo; x <= hi; ++x)
                s->bits.set(size_t(x));
        }
        out = std::move(v);
    }
};
struct InSet : IntExpr {
    ExprP x, set;
    qint64 evalInt(Ctx &c) override
    {
        const qint64 v = x->evalInt(c);
        Value tmp;
        const Value *s = set->peek(c, tmp);
        // The range test has to come first because bitset::test throws on an index above 255. A
        // value without a heap object is the empty set, so the answer is then 0.
        return v >= 0 && v < 256 && s->h && vset(*s)->bits.test(size_t(v));
    }
};
struct SetBin : Expr {
    ExprP a, b;
    char op = '+';
    void eval(Ctx &c, Value &out) override
    {
        Value l, r;
        a->eval(c, l);
        b->eval(c, r);
        std::bitset<256> x = l.h ? vset(l)->bits : std::bitset<256>();
        const std::bitset<256> y = r.h ? vset(r)->bits : std::bitset<256>();
        // '+' is union, '-' is difference and any other character means intersection: {1,2,3} -
        // {2} leaves {1,3}. The work is done on copies of the bits, so sets shared with variables
        // do not change.
        if (op == '+')
            x |= y;
        else if (op == '-')
            x &= ~y;
        else
            x &= y;
        auto *s = new SetObj;
        s->bits = x;
        out.setHeap(VK::Set, s);
    }
};
struct SetCmp : IntExpr {
    ExprP a, b;
    int op = 0; // 0 =, 1 <>, 2 <=, 3 >=
    qint64 evalInt(Ctx &c) override
    {
        Value l, r;
        a->eval(c, l);
        b->eval(c, r);
        const std::bitset<256> x = l.h ? vset(l)->bits : std::bitset<256>();
        const std::bitset<256> y = r.h ? vset(r)->bits : std::bitset<256>();
        switch (op) {
        case 0:
            return x == y;
        case 1:
            return x != y;
        case 2:
            // x <= y asks whether x is a subset of y, so it looks for members of x that y lacks:
            // {1,2} against {1,2,3} leaves none and gives true. The default case mirrors this for
            // >=.
            return (x & ~y).none();
        default:
            return (y & ~x).none();
        }
    }
};

// ---- arrays, records, references ------------------------------------------------------------

struct ArrayLit : Expr {
    std::vector<ExprP> items;
    void eval(Ctx &c, Value &out) override
    {
        auto *a = new ArrObj(items.size());
        Value v;
        // The array has an owner before the items are evaluated, so an error in the third item
        // frees the first two with it. out is not written until the whole literal is complete.
        v.setHeap(VK::Arr, a);
        for (size_t n = 0; n < items.size(); ++n)
            items[n]->eval(c, a->items[n]);
        out = std::move(v);
    }
};
// A static array handed to an open array parameter: the callee gets its own copy.
struct StaticToDyn : Expr {
    ExprP a;
    void eval(Ctx &c, Value &out) override
    {
        Value v;
        a->eval(c, v);
        // Copying the Value would only share the array, so a new ArrObj is made from its items. A
        // value with no array behind it stays empty.
        if (v.h)
            out.setHeap(VK::Arr, new ArrObj(*varr(v)));
        else
            out.clear();
    }
};
struct LengthNode : IntExpr {
    ExprP a;
    bool isString = false;
    qint64 evalInt(Ctx &c) override
    {
        // tmp is the storage peek may use when there is no variable to point at, so it has to
        // outlive every use of v.
        Value tmp;
        const Value *v = a->peek(c, tmp);
        if (isString)
            return vstr(*v).size();
        // A dynamic array that was never given a size has no heap object and counts as length 0.
        return v->h ? qint64(varr(*v)->items.size()) : 0;
    }
};
struct HeapAssigned : IntExpr {
    ExprP a;
    qint64 evalInt(Ctx &c) override
    {
        Value tmp;
        const Value *v = a->peek(c, tmp);
        return v->h != nullptr;
    }
};
struct ProcAssigned : IntExpr {
    ExprP a;
    qint64 evalInt(Ctx &c) override
    {
        Value tmp;
        return a->peek(c, tmp)->proc != nullptr;
    }
};
struct ProcRef : Expr {
    Routine *routine = nullptr;
    void eval(Ctx &, Value &out) override
    {
        out.clear();
        out.proc = routine;
        out.k = VK::Proc;
    }
    // There is no stored variable to point at, so the value is built in tmp; the pointer lasts as
    // long as the caller's tmp.
    const Value *peek(Ctx &c, Value &tmp) override
    {
        eval(c, tmp);
        return &tmp;
    }
};
struct RefEq : IntExpr {
    ExprP a, b;
    bool equal = true;
    // Reduces a value to one address for comparison. Objects are asked for their identity rather
    // than compared by handle. A nil object falls through to v.h, which is null, and so equals any
    // other value whose address is null.
    static const void *identity(const Value &v)
    {
        if (v.k == VK::Proc)
            return v.proc;
        if (v.k == VK::Obj && v.h)
            return static_cast<ObjHandle *>(v.h)->identity();
        if (v.k == VK::Int) // a class reference
            return v.p;
        return v.h;
    }
    qint64 evalInt(Ctx &c) override
    {
        Value l, r;
        a->eval(c, l);
        b->eval(c, r);
        // The inner comparison gives a bool and the outer one flips it when equal is false, so one
        // node serves both = and <>.
        return (identity(l) == identity(r)) == equal;
    }
};
// Checked class test and cast: "is", "as" and TFoo(x).
struct ClassCheck : Expr {
    ExprP a;
    const ClassInfo *cls = nullptr;
    bool test = false; // "is": answers a Boolean
    // nil and objects that have been freed do not fit any class, so "is" answers false for them
    // and raises nothing.
    static bool fits(const Value &v, const ClassInfo *cls)
    {
        auto *o = static_cast<ObjHandle *>(v.h);
        return o && o->alive() && o->cls && o->cls->inheritsFrom(cls);
    }
    qint64 evalInt(Ctx &c) override
    {
        Value v;
        a->eval(c, v);
        return fits(v, cls);
    }
    void eval(Ctx &c, Value &out) override
    {
        // As a test the node has to deliver a Boolean; without this branch it would behave as a
        // cast and fail on a mismatch.
        if (test) {
            out.setInt(evalInt(c));
            return;
        }
        Value v;
        a->eval(c, v);
        // nil passes a cast unchecked and stays nil. The test for a freed object comes before
        // fits, which would otherwise report it as a type mismatch.
        if (v.h) {
            auto *o = static_cast<ObjHandle *>(v.h);
            if (!o->alive())
                fail(c, erNullPointerException,
                     QStringLiteral("The object of class %1 has been freed")
                         .arg(o->cls ? o->cls->name : QString()));
            if (!fits(v, cls))
                fail(c, ErTypeMismatch);
        }
        out = std::move(v);
    }
};

// ---- statements -----------------------------------------------------------------------------

struct EmptyStmt : Stmt {
    Flow exec(Ctx &) override { return Flow::Normal; }
};
struct AssignLocalInt : Stmt {
    int slot = 0;
    ExprP e;
    Flow exec(Ctx &c) override
    {
        // Writes the payload alone and leaves the tag k as it is, so the slot must already be set
        // up for an ordinal. IndirectCall does that when it prepares the frame.
        c.fp[slot].i = e->evalInt(c);
        return Flow::Normal;
    }
};
struct AssignGlobalInt : Stmt {
    int slot = 0;
    ExprP e;
    Flow exec(Ctx &c) override
    {
        c.globals[slot].i = e->evalInt(c);
        return Flow::Normal;
    }
};
struct AssignLocalFloat : Stmt {
    int slot = 0;
    ExprP e;
    Flow exec(Ctx &c) override
    {
        c.fp[slot].d = e->evalFloat(c);
        return Flow::Normal;
    }
};
// The right side first: it may run code that moves or frees the target's container.
struct Assign : Stmt {
    ExprP target, e;
    Flow exec(Ctx &c) override
    {
        Value v;
        e->eval(c, v);
        HeapObj *owner = nullptr;
        Value *p = target->ref(c, &owner);
        *p = std::move(v);
        return Flow::Normal;
    }
};
// s := s + x, extending s in place.
struct AppendStr : Stmt {
    ExprP target, e;
    Flow exec(Ctx &c) override
    {
        Value v;
        // As in Assign, the added text is computed before the target's address is taken, since
        // evaluating it could move the target.
        e->eval(c, v);
        HeapObj *owner = nullptr;
        Value *p = target->ref(c, &owner);
        const QString &add = vstr(v);
        if (add.isEmpty())
            return Flow::Normal;
        checkStringSize(c, qint64(vstr(*p).size()) + add.size(), row, col);
        // In s := s + s the value v still shares the text of s, so mutStr gives the target its own
        // copy and add keeps reading the old one.
        mutStr(*p).append(add);
        // The text has changed length, so the live cell total must be brought up to date.
        recountStr(*p);
        return Flow::Normal;
    }
};
struct StrCharWrite : Stmt {
    ExprP target, index, e;
    Flow exec(Ctx &c) override
    {
        const qint64 ch = e->evalInt(c);
        const qint64 i = index->evalInt(c);
        HeapObj *owner = nullptr;
        Value *p = target->ref(c, &owner);
        // An index has to name an existing character, so writing cannot lengthen the string. The
        // error is reported at the index expression rather than at the statement.
        if (i < 1 || i > vstr(*p).size())
            c.fail(ErOutOfRange, {}, index->row, index->col);
        mutStr(*p)[qsizetype(i - 1)] = QChar(char16_t(ch));
        return Flow::Normal;
    }
};
struct IncDec : Stmt {
    ExprP target, delta;
    int sub = I64;
    bool dec = false;
    Flow exec(Ctx &c) override
    {
        // Without a delta the step is 1. It is evaluated before the target's address is taken,
        // because it may run script code.
        const qint64 d = delta ? delta->evalInt(c) : 1;
        HeapObj *owner = nullptr;
        Value *p = target->ref(c, &owner);
        // The step wraps in 64 bits first, and fitInt then brings the result to the target's
        // subtype.
        p->i = fitInt(sub, dec ? OpSub::f(p->i, d) : OpAdd::f(p->i, d));
        return Flow::Normal;
    }
};
struct IfStmt : Stmt {
    ExprP cond;
    StmtP then, other;
    Flow exec(Ctx &c) override
    {
        if (cond->evalInt(c))
            return then ? runStmt(then.get(), c) : Flow::Normal;
        return other ? runStmt(other.get(), c) : Flow::Normal;
    }
};
// The object or record of a with statement, kept in a hidden slot for the statement's time;
// a record that is a variable is reached through its address, like a var parameter.
struct WithTarget : Expr {
    int slot = 0;
    bool global = false;
    bool byRef = false;
    // The hidden slot lies in the current frame or among the globals. WithStmt must have filled it
    // before this node is evaluated.
    Value &home(Ctx &c) const { return global ? c.globals[slot] : c.fp[slot]; }
    void eval(Ctx &c, Value &out) override
    {
        Value tmp;
        out = *peek(c, tmp);
    }
    const Value *peek(Ctx &c, Value &) override
    {
        Value &h = home(c);
        // With byRef the slot holds an address and the value lives elsewhere; otherwise the slot
        // itself is the value.
        return byRef ? h.ref : &h;
    }
    Value *ref(Ctx &c, HeapObj **owner) override
    {
        // The container held by the slot is passed on as owner, so that a var parameter or an
        // inner with can hold on to it too.
        Value &h = home(c);
        *owner = byRef ? h.h : nullptr;
        return byRef ? h.ref : &h;
    }
    bool isLValue() const override { return byRef; }
};
struct WithStmt : Stmt {
    struct Target {
        ExprP e;
        int slot = 0;
        bool global = false;
        bool byRef = false;
    };
    std::vector<Target> targets;
    StmtP body;
    Flow exec(Ctx &c) override
    {
        // Empties the hidden slots on every way out of the statement, including Exit and
        // exceptions. That releases the references, so a with does not keep its object or record
        // alive after it ends.
        struct Clear {
            Ctx &c;
            std::vector<Target> &t;
            size_t done = 0;
            ~Clear()
            {
                for (size_t n = 0; n < done; ++n)
                    (t[n].global ? c.globals[t[n].slot] : c.fp[t[n].slot]).clear();
            }
        } clear{c, targets};
        for (Target &t : targets) {
            Value &h = t.global ? c.globals[t.slot] : c.fp[t.slot];
            if (t.byRef) {
                HeapObj *owner = nullptr;
                // Targets are handled in order, so in "with a, b" the second can already be
                // reached through the first. The slot takes the owner, which keeps the memory
                // behind p alive while the body runs.
                Value *p = t.e->ref(c, &owner);
                h.setHeap(VK::Ref, owner);
                h.ref = p;
            } else {
                t.e->eval(c, h);
            }
            // Counted after the slot is filled, so if the second target throws, the destructor
            // clears the first one alone.
            ++clear.done;
        }
        return runStmt(body.get(), c);
    }
};
struct WhileStmt : Stmt {
    ExprP cond;
    StmtP body;
    Flow exec(Ctx &c) override
    {
        while (cond->evalInt(c)) {
            const Flow f = runStmt(body.get(), c);
            // Break ends here and does not leave the loop, while Exit is passed up to end the
            // routine. Other results go on to the next test of the condition.
            if (f == Flow::Break)
                break;
            if (f == Flow::Exit)
                return f;
        }
        return Flow::Normal;
    }
};
struct RepeatStmt : Stmt {
    ExprP cond;
    StmtP body;
    Flow exec(Ctx &c) override
    {
        do {
            const Flow f = runStmt(body.get(), c);
            // Leaves the loop without evaluating cond. The condition is otherwise tested after the
            // body, which therefore runs at least once.
            if (f == Flow::Break)
                break;
            if (f == Flow::Exit)
                return f;
        } while (!cond->evalInt(c));
        return Flow::Normal;
    }
};
struct ForStmt : Stmt {
    ExprP var, from, to;
    StmtP body;
    bool down = false;
    Flow exec(Ctx &c) override
    {
        // Both bounds are evaluated once, before the first round, so changes the body makes to
        // them do not alter the number of rounds.
        const qint64 a = from->evalInt(c);
        const qint64 b = to->evalInt(c);
        HeapObj *owner = nullptr;
        Value *v = var->ref(c, &owner);
        // An empty range returns before the variable is written, so it keeps its old value.
        if (down ? a < b : a > b)
            return Flow::Normal;
        // The count runs in x and is copied to the variable each round, so an assignment to the
        // variable in the body does not disturb it.
        for (qint64 x = a;; down ? --x : ++x) {
            v->i = x;
            const Flow f = runStmt(body.get(), c);
            if (f == Flow::Break)
                break;
            if (f == Flow::Exit)
                return f;
            // The end is tested before the step. With b at the largest Int64, a loop that stepped
            // first would overflow; here 3 to 3 runs once and stops with the variable at 3.
            if (x == b)
                break;
        }
        return Flow::Normal;
    }
};
struct CaseBranch {
    // Inclusive pairs; a single label is a range whose two ends are equal.
    std::vector<std::pair<qint64, qint64>> ranges;
    std::vector<QString> texts;
    StmtP body;
};
struct CaseStmt : Stmt {
    ExprP selector;
    bool isString = false;
    std::vector<CaseBranch> branches;
    StmtP other;
    Flow exec(Ctx &c) override
    {
        if (isString) {
            Value v;
            selector->eval(c, v);
            const QString &s = vstr(v);
            for (auto &b : branches)
                for (auto &t : b.texts)
                    if (t == s)
                        return runStmt(b.body.get(), c);
        } else {
            const qint64 x = selector->evalInt(c);
            for (auto &b : branches)
                for (auto &r : b.ranges)
                    if (x >= r.first && x <= r.second)
                        return runStmt(b.body.get(), c);
        }
        return other ? runStmt(other.get(), c) : Flow::Normal;
    }
};
struct FlowStmt : Stmt {
    Flow flow = Flow::Break;
    Flow exec(Ctx &) override { return flow; }
};
struct TryExcept : Stmt {
    StmtP body, handler;
    Flow exec(Ctx &c) override
    {
        ScriptError caught;
        // ScriptError and bad_alloc are turned into an error the script can handle. Exceptions of
        // unrelated types pass through and do not run the handler.
        try {
            return body->exec(c);
        } catch (ScriptError &e) {
            caught = e;
            // Row 0 means that the error was thrown without a position, so the statement being run
            // supplies it.
            if (!caught.row && c.cur) {
                caught.row = c.cur->row;
                caught.col = c.cur->col;
            }
        } catch (const std::bad_alloc &) {
            caught = ScriptError{erOutOfMemory, {}, c.cur ? c.cur->row : row, c.cur ? c.cur->col : col};
        }
        c.lastException = caught;
        // A stack, because a handler can contain another try: once the inner handler is done,
        // ReRaise finds the outer error on top again. The Pop guard removes the entry even when
        // the handler throws, while lastException stays set.
        c.handling.push_back(caught);
        struct Pop {
            Ctx &c;
            ~Pop() { c.handling.pop_back(); }
        } pop{c};
        return handler ? handler->exec(c) : Flow::Normal;
    }
};
struct TryFinally : Stmt {
    StmtP body, fin;
    Flow exec(Ctx &c) override
    {
        Flow f;
        try {
            f = body->exec(c);
        } catch (ScriptError &) {
            fin->exec(c);
            throw;
        } catch (const std::bad_alloc &) {
            fin->exec(c);
            throw;
        }
        const Flow g = fin->exec(c);
        // A jump out of the finally part overrides that of the body. If the body gave Exit and fin
        // ends normally, the Exit still takes effect.
        return g != Flow::Normal ? g : f;
    }
};
struct ReRaise : Stmt {
    Flow exec(Ctx &c) override
    {
        if (c.handling.empty())
            c.fail(erException, QStringLiteral("No exception to re-raise"), row, col);
        // Throws a copy of the innermost handled error with its original position, so the entry
        // can be popped while the copy unwinds.
        throw c.handling.back();
    }
};

} // namespace kelscript
