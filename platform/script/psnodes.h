// Pascal-script engine: the compiled code tree. The compiler builds typed nodes, so integer
// and float paths run without tags or conversions; strings, arrays and records are shared
// and copied on write.
#pragma once

#include "psruntime.h"

#include <cmath>

namespace kelscript
{

// Runs a compiled script by walking its tree: statements return a Flow that tells the enclosing
// one whether to go on, and expressions deliver values. An expression can be asked for a full
// Value, a bare integer or float, a read-only look at its storage, or a writable slot; the caller
// picks the form that suits the static type. All nodes work on the Ctx passed in, which holds the
// frame pointer, the globals and the value stack. A call builds its frame at the stack top, fills
// in the arguments, runs the body and lets FrameGuard undo it.
void onAttention(Ctx &c, const Stmt *s);

inline Flow runStmt(Stmt *s, Ctx &c)
{
    // Set before the attention check, so the current statement is already known if onAttention
    // stops the run.
    c.cur = s;
    // A relaxed load keeps the per-statement check cheap but orders no other memory: data handed
    // over along with the flag needs its own synchronisation.
    if (c.attention->load(std::memory_order_relaxed)) [[unlikely]]
        onAttention(c, s);
    return s->exec(c);
}

// Base of all expressions. The default evalInt and evalFloat call eval and read the raw field
// without looking at the tag, so they suit only nodes whose static type matches. A node must
// supply eval itself or derive it from an overridden evalInt or evalFloat; leaning on both
// defaults would recurse without end. A pointer from peek is good only while tmp lives and the
// storage behind it is unchanged.
struct Expr {
    const Type *type = nullptr;
    int row = 0, col = 0;
    virtual ~Expr() = default;
    virtual void eval(Ctx &c, Value &out) = 0;
    virtual qint64 evalInt(Ctx &c)
    {
        Value v;
        eval(c, v);
        return v.i;
    }
    virtual double evalFloat(Ctx &c)
    {
        Value v;
        eval(c, v);
        return v.d;
    }
    // The value in place when it has a home, else evaluated into tmp. Read only.
    virtual const Value *peek(Ctx &c, Value &tmp)
    {
        eval(c, tmp);
        return &tmp;
    }
    // Storage of an assignable expression, made unique on the way; owner receives the heap
    // object holding the slot (not retained), or nullptr for variables.
    virtual Value *ref(Ctx &, HeapObj **) { return nullptr; }
    virtual bool isLValue() const { return false; }
    virtual bool isConst() const { return false; }
    [[noreturn]] void fail(Ctx &c, TIFException code, const QString &param = {}) const
    {
        c.fail(code, param, row, col);
    }
};
using ExprP = std::unique_ptr<Expr>;
using StmtP = std::unique_ptr<Stmt>;

// Turns the base around: evalInt does the work and eval wraps its result, so nested integer nodes
// never build a Value.
struct IntExpr : Expr {
    void eval(Ctx &c, Value &out) override { out.setInt(evalInt(c)); }
    qint64 evalInt(Ctx &c) override = 0;
    double evalFloat(Ctx &c) override { return double(evalInt(c)); }
};
struct FloatExpr : Expr {
    void eval(Ctx &c, Value &out) override { out.setFloat(evalFloat(c)); }
    double evalFloat(Ctx &c) override = 0;
};

// Cuts a 64-bit result down to the declared integer type by wrapping, not by raising an error: 300
// as U8 gives 44, 200 as I8 gives -56. Other subtypes pass unchanged.
inline qint64 fitInt(int sub, qint64 v)
{
    switch (sub) {
    case I8:
        return qint8(v);
    case U8:
        return quint8(v);
    case I16:
        return qint16(v);
    case U16:
        return quint16(v);
    case I32:
        return qint32(v);
    case U32:
        return quint32(v);
    default:
        return v;
    }
}
inline double fitFloat(int sub, double v)
{
    // Going through float drops the digits a single cannot hold, so the value matches what such a
    // variable would store.
    if (sub == FSingle)
        return double(float(v));
    if (sub == FCurrency)
        return std::round(v * 10000.0) / 10000.0;
    return v;
}

struct ConstNode : Expr {
    Value v;
    void eval(Ctx &, Value &out) override { out = v; }
    qint64 evalInt(Ctx &) override { return v.i; }
    // A constant may hold an integer where a float is wanted, so here the tag is checked, unlike
    // in the variable nodes.
    double evalFloat(Ctx &) override { return v.k == VK::Int ? double(v.i) : v.d; }
    const Value *peek(Ctx &, Value &) override { return &v; }
    bool isConst() const override { return true; }
};

// Variables: locals and parameters live in the frame, globals in the global area; a var
// parameter holds the address of the caller's slot.
struct LocalVar : Expr {
    // Counted from c.fp, so one node serves every activation of a recursive routine.
    int slot = 0;
    void eval(Ctx &c, Value &out) override { out = c.fp[slot]; }
    qint64 evalInt(Ctx &c) override { return c.fp[slot].i; }
    double evalFloat(Ctx &c) override { return c.fp[slot].d; }
    const Value *peek(Ctx &c, Value &) override { return &c.fp[slot]; }
    Value *ref(Ctx &c, HeapObj **owner) override
    {
        *owner = nullptr;
        return &c.fp[slot];
    }
    bool isLValue() const override { return true; }
};
struct GlobalVar : Expr {
    int slot = 0;
    void eval(Ctx &c, Value &out) override { out = c.globals[slot]; }
    qint64 evalInt(Ctx &c) override { return c.globals[slot].i; }
    double evalFloat(Ctx &c) override { return c.globals[slot].d; }
    const Value *peek(Ctx &c, Value &) override { return &c.globals[slot]; }
    Value *ref(Ctx &c, HeapObj **owner) override
    {
        *owner = nullptr;
        return &c.globals[slot];
    }
    bool isLValue() const override { return true; }
};
// The frame slot holds an address, not a value, so each access goes through ref to the caller's
// variable and writes show there at once. The slot's h is what ref reports as the owner.
struct VarParam : Expr {
    int slot = 0;
    void eval(Ctx &c, Value &out) override { out = *c.fp[slot].ref; }
    qint64 evalInt(Ctx &c) override { return c.fp[slot].ref->i; }
    double evalFloat(Ctx &c) override { return c.fp[slot].ref->d; }
    const Value *peek(Ctx &c, Value &) override { return c.fp[slot].ref; }
    Value *ref(Ctx &c, HeapObj **owner) override
    {
        *owner = c.fp[slot].h;
        return c.fp[slot].ref;
    }
    bool isLValue() const override { return true; }
};

// Makes the array or record in v unique before a write (value semantics).
ArrObj *uniqueArr(Value &v, const Type *t);

// A record is kept as an ArrObj, with index as the field's position in items.
struct FieldAccess : Expr {
    ExprP base;
    int index = 0;
    void eval(Ctx &c, Value &out) override
    {
        Value tmp;
        out = *peek(c, tmp);
    }
    qint64 evalInt(Ctx &c) override
    {
        Value tmp;
        return peek(c, tmp)->i;
    }
    double evalFloat(Ctx &c) override
    {
        Value tmp;
        return peek(c, tmp)->d;
    }
    const Value *peek(Ctx &c, Value &tmp) override
    {
        // If the base is computed, tmp keeps the record alive while the returned pointer looks
        // into it. The callers above therefore copy the field out before their tmp goes.
        const Value *b = base->peek(c, tmp);
        return &varr(*b)->items[size_t(index)];
    }
    Value *ref(Ctx &c, HeapObj **owner) override
    {
        HeapObj *o = nullptr;
        // Works from the outside in: for a.b.c the record a is made unique first, then b inside
        // it, and only then is the slot of c handed out. In another order the write could reach a
        // copy shared with other variables.
        Value *b = base->ref(c, &o);
        ArrObj *a = uniqueArr(*b, base->type);
        *owner = a;
        return &a->items[size_t(index)];
    }
    bool isLValue() const override { return base->isLValue(); }
};

// Element access with a range check. lo is the declared lower bound: in an array from 5 to 10,
// index 7 reads items[2].
struct ArrayIndex : Expr {
    ExprP base, index;
    qint64 lo = 0;
    bool dynamic = false;
    void eval(Ctx &c, Value &out) override
    {
        Value tmp;
        out = *peek(c, tmp);
    }
    qint64 evalInt(Ctx &c) override
    {
        Value tmp;
        return peek(c, tmp)->i;
    }
    double evalFloat(Ctx &c) override
    {
        Value tmp;
        return peek(c, tmp)->d;
    }
    // The index goes first: it may run code that resizes the array.
    const Value *peek(Ctx &c, Value &tmp) override
    {
        const qint64 i = index->evalInt(c) - lo;
        const Value *b = base->peek(c, tmp);
        const ArrObj *a = varr(*b);
        // An array without storage counts as length 0, so any index into it fails instead of
        // following a null pointer.
        const qint64 n = a ? qint64(a->items.size()) : 0;
        if (i < 0 || i >= n)
            fail(c, ErOutOfRange);
        return &a->items[size_t(i)];
    }
    Value *ref(Ctx &c, HeapObj **owner) override
    {
        const qint64 i = index->evalInt(c) - lo;
        HeapObj *o = nullptr;
        Value *b = base->ref(c, &o);
        // Dynamic arrays are shared by reference, so a write is seen through every variable
        // holding the same array. Other arrays are values and are made unique first.
        ArrObj *a = dynamic ? varr(*b) : uniqueArr(*b, base->type);
        const qint64 n = a ? qint64(a->items.size()) : 0;
        if (i < 0 || i >= n)
            fail(c, ErOutOfRange);
        *owner = a;
        return &a->items[size_t(i)];
    }
    bool isLValue() const override { return dynamic || base->isLValue(); }
};

// Script routine call: arguments go straight into the callee's frame on the value stack.
struct CallArg {
    ExprP expr;
    enum How { Generic, Int, Float, Ref } how = Generic;
};

// Unwinds a call frame on normal return and on an exception alike. It saves c.fp when built, so it
// must exist before c.fp is switched to the new frame.
struct FrameGuard {
    Ctx &c;
    Value *savedFp;
    Value *base;
    Value *end;
    FrameGuard(Ctx &ctx, Value *b, Value *e) : c(ctx), savedFp(ctx.fp), base(b), end(e) {}
    ~FrameGuard()
    {
        // Only slots holding a heap object are cleared; plain numbers stay behind as stale data,
        // which is why run resets the slots of a new frame.
        for (Value *p = base; p < end; ++p)
            if (p->h)
                p->clear();
        c.fp = savedFp;
        c.sp = base;
        --c.depth;
    }
};

// Callers note c.sp before this call, as the base of the new frame, and build the FrameGuard right
// after it.
void enterCall(Ctx &c, int frameSize, int row, int col);
void bindArgs(Ctx &c, Value *nfp, std::vector<CallArg> &args);
void runNative(Ctx &c, Routine *r, Value *args, Value &result, int row, int col);

struct ScriptCall : Expr {
    Routine *routine = nullptr;
    std::vector<CallArg> args;
    bool bare = false;      // named without parentheses
    bool needsArgs = false; // ...although it takes parameters: only a procedural value

    // Binds the arguments and runs the body in a frame that g unwinds.
    void run(Ctx &c, Value *nfp)
    {
        Routine *r = routine;
        // Must come before c.fp changes: the argument expressions read the caller's locals through
        // it.
        bindArgs(c, nfp, args);
        // Zeroes the slots after the arguments. h is not touched; this relies on it being null
        // already, as FrameGuard leaves it.
        for (Value *p = nfp + args.size(); p < nfp + r->frameSize; ++p) {
            p->i = 0;
            p->k = VK::Int;
        }
        // Locals for which an integer zero is no valid start get the default value of their type.
        for (auto &li : r->localInits)
            nfp[li.first] = defaultValue(li.second);
        c.fp = nfp;
        // The Flow is dropped, so whatever ended the body ends this call and does not reach the
        // caller's statements.
        r->body->exec(c);
    }
    void eval(Ctx &c, Value &out) override
    {
        if (routine->isNative()) {
            callNative(c, out);
            return;
        }
        Value *nfp = c.sp;
        enterCall(c, routine->frameSize, row, col);
        FrameGuard g(c, nfp, nfp + routine->frameSize);
        run(c, nfp);
        if (routine->resultSlot >= 0)
            out = std::move(nfp[routine->resultSlot]);
    }
    qint64 evalInt(Ctx &c) override
    {
        if (routine->isNative()) {
            Value v;
            callNative(c, v);
            return v.i;
        }
        Value *nfp = c.sp;
        enterCall(c, routine->frameSize, row, col);
        FrameGuard g(c, nfp, nfp + routine->frameSize);
        run(c, nfp);
        // The integer is read before the guard runs, with no Value built. This path needs a
        // routine that has a result slot.
        return nfp[routine->resultSlot].i;
    }
    double evalFloat(Ctx &c) override
    {
        Value v;
        eval(c, v);
        return v.d;
    }
    void callNative(Ctx &c, Value &out)
    {
        Value *nfp = c.sp;
        const int n = int(args.size());
        enterCall(c, n, row, col);
        // Built before the arguments are bound, so those already in place are released if a later
        // one fails. c.fp stays the caller's; a native routine gets its arguments by pointer.
        FrameGuard g(c, nfp, nfp + n);
        bindArgs(c, nfp, args);
        runNative(c, routine, nfp, out, row, col);
    }
};

// Call through a procedural value.
struct IndirectCall : Expr {
    ExprP target;
    std::vector<CallArg> args;
    void eval(Ctx &c, Value &out) override;
};

struct ExprStmt : Stmt {
    ExprP e;
    Flow exec(Ctx &c) override
    {
        // The result is thrown away, and v releases whatever it holds on leaving.
        Value v;
        e->eval(c, v);
        return Flow::Normal;
    }
};

struct Block : Stmt {
    std::vector<StmtP> list;
    Flow exec(Ctx &c) override
    {
        for (auto &s : list) {
            const Flow f = runStmt(s.get(), c);
            // Anything but Normal skips the remaining statements and goes up unchanged, for an
            // enclosing statement to act on. An empty block is Normal.
            if (f != Flow::Normal)
                return f;
        }
        return Flow::Normal;
    }
};

} // namespace kelscript
