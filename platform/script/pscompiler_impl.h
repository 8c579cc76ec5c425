// Pascal-script engine: the compiler's working state and its routines, shared by the files
// that carry them out (types and declarations, expressions, statements, class members).
// Internal to platform/script.
#pragma once

#include "pscompiler.h"

#include "pshost.h"
#include "psops.h"

#include <set>

namespace kelscript
{

// Holds the state of a recursive-descent compiler that reads the token list from position p and
// hands back executable trees of typed expression and statement nodes. Operands pass through
// coerce, fold and the operator templates, which choose a node class by type and operand shape.
// The counters, withScopes and the read-only sets record where in the source the parser stands, so
// code that changes them for a nested part has to put them back afterwards. Failures leave as a
// thrown CompileError, not as a return value.
inline constexpr int kMaxNesting = 400;

// Keeps long script text out of error messages: a name of 64 characters comes back as is, one of
// 65 or more becomes its first 64 followed by three dots.
inline QString shortName(const QString &s)
{
    return s.size() > 64 ? s.left(64) + QStringLiteral("...") : s;
}

// Tests the kind alone, so a 32-bit integer passes as well as a wider one; intOp looks at sub
// where the width matters.
inline bool isInt(const Type *t)
{
    return t->kind == TK::Integer;
}
inline bool isFloat(const Type *t)
{
    return t->kind == TK::Float;
}
inline bool isNumeric(const Type *t)
{
    return isInt(t) || isFloat(t);
}
inline bool isStrLike(const Type *t)
{
    return t->kind == TK::String || t->kind == TK::Char;
}

// Makes a node with its result type and source position. The type is borrowed, so it has to
// outlive the tree.
template <class N> std::unique_ptr<N> node(const Type *t, int row, int col)
{
    auto n = std::make_unique<N>();
    n->type = t;
    n->row = row;
    n->col = col;
    return n;
}

struct Compiler::Impl {
    // Names and slot numbers of the routine being compiled. scope is null outside a routine, and
    // declTable and parseWith use that to choose between local and global storage.
    struct RoutineScope {
        Routine *routine = nullptr;
        SymbolTable locals;
        int nextSlot = 0;
    };
    std::vector<const LibraryDecls *> libs;
    QList<CompilerMessage> *messages = nullptr;
    std::vector<Token> toks;
    // Index of the current token. cur reads toks[p] unchecked, so p must stay inside the list;
    // parseStatements relies on an Eof token to stop at.
    size_t p = 0;
    Program *prog = nullptr;
    TypePool *pool = nullptr;
    SymbolTable globals;
    SymbolTable *target = &globals; // where global declarations go
    UnknownTypeFn unknownType;      // host declarations: names nobody declared
    std::unique_ptr<RoutineScope> scope;
    // Zero makes break and continue a compile error.
    int loopDepth = 0;
    int exceptDepth = 0;
    int nesting = 0;
    std::atomic<bool> noAttention{false};
    bool useStd = true;

    // ---- tokens ---------------------------------------------------------------------------

    const Token &cur() const { return toks[p]; }
    // Clamped to the last token: with 10 tokens and p at 9, peekTok() gives toks[9] again.
    const Token &peekTok(int ahead = 1) const { return toks[std::min(p + ahead, toks.size() - 1)]; }
    bool at(Tok t) const { return cur().kind == t; }
    void next();
    bool accept(Tok t);
    // Does not return, and callers rely on that: they neither return after it nor break out of a
    // switch case.
    [[noreturn]] void error(const QString &text, const Token &t) { throw CompileError{text, t.row, t.col}; }
    [[noreturn]] void error(const QString &text, int row, int col) { throw CompileError{text, row, col}; }
    [[noreturn]] void expected(const QString &what);
    void expect(Tok t);
    QString identName();
    void hint(const QString &text, int row, int col);

    // Counts recursion depth for as long as a parse method runs, so that deeply nested source ends
    // in a compile error and not in a native stack overflow. parseStatement keeps one as a local
    // variable.
    struct Nest {
        Impl &c;
        explicit Nest(Impl &ci) : c(ci)
        {
            // The count goes up before the test: level 400 still passes, level 401 fails.
            if (++c.nesting > kMaxNesting)
                c.error(QStringLiteral("Nesting too deep"), c.cur());
        }
        ~Nest() { --c.nesting; }
    };

    // ---- names ----------------------------------------------------------------------------

    Symbol *lookup(const QString &key);
    SymbolTable &declTable() { return scope ? scope->locals : *target; }
    Symbol &declare(const QString &name, Symbol::Kind kind, const Token &at);
    int newSlot(const Type *t, bool &global, const Token &at);

    // ---- types ----------------------------------------------------------------------------

    const Type *parseTypeName();
    qint64 constOrdinal(const Type **type = nullptr);
    const Type *parseType(const QString &name = {});
    const Type *parseStaticArray(const QString &name, const Token &start);
    void parseParams(ProcSig &sig);

    // ---- type rules -----------------------------------------------------------------------

    static bool sigEqual(const ProcSig &a, const ProcSig &b);
    static bool sameType(const Type *a, const Type *b);
    ExprP fold(ExprP e);
    ExprP constInt(qint64 v, const Type *t, int row, int col);
    [[noreturn]] void mismatch(const Expr *e, const Type *target);

    // Converts e for a slot of type target, or fails with a type mismatch.
    ExprP coerce(ExprP e, const Type *target);
    // The type test comes first, so an untyped node is not handed to allConst or fold but passes
    // through unchanged.
    ExprP e2c(ExprP e) { return e->type && allConst(e.get()) ? fold(std::move(e)) : std::move(e); }
    static bool allConst(Expr *e);
    ExprP fitF(ExprP e, const Type *target);
    ExprP retypeFloat(ExprP e, const Type *target);

    // A bracket list "[a, b..c]" before its type is known.
    struct BracketList : Expr {
        std::vector<SetElem> elems;
        // Does nothing, because a bracket list is a parse-time placeholder that has to be turned
        // into a set or an array before the tree runs.
        void eval(Ctx &, Value &) override {}
    };
    ExprP bracketToSet(ExprP e, const Type *setType);
    ExprP bracketToArray(ExprP e, const Type *arrType);
    // The set type a bracket list gets when nothing else says.
    ExprP bracketDefault(ExprP e);

    // ---- expressions ----------------------------------------------------------------------

    ExprP parseExpr();
    ExprP parseSimple();
    ExprP parseTerm();
    ExprP value(ExprP e);

    // A class name standing for its class reference; any other type name is no value.
    ExprP classRefOf(ExprP e);
    QHash<const ClassInfo *, const Type *> classRefTypes;
    ExprP parseFactor();
    ExprP foldIf(ExprP e);

    // Builds a binary node at the operator's position and folds it at once when both operands are
    // constant, so 2 + 3 enters the tree as a single value.
    template <template <class> class N, class Op> ExprP mk2(const Type *t, ExprP a, ExprP b, const Token &op)
    {
        auto n = node<N<Op>>(t, op.row, op.col);
        // Read before the moves below, which leave a and b null.
        const bool c = a->isConst() && b->isConst();
        n->a = std::move(a);
        n->b = std::move(b);
        return c ? fold(std::move(n)) : std::move(n);
    }
    template <class N> ExprP mk2n(const Type *t, ExprP a, ExprP b, const Token &op)
    {
        auto n = node<N>(t, op.row, op.col);
        const bool c = a->isConst() && b->isConst();
        n->a = std::move(a);
        n->b = std::move(b);
        return c ? fold(std::move(n)) : std::move(n);
    }
    // Integer operators with the variable-op-constant shapes specialised.
    template <class Op> ExprP intOp(const Type *t, ExprP a, ExprP b, const Token &op)
    {
        // The result type's width picks the arithmetic: for 32 bits the operator is wrapped in
        // Wrap32, and from there both widths share the same choice of node.
        if (t->sub == I32)
            return intOp64<Wrap32<Op>>(t, std::move(a), std::move(b), op);
        return intOp64<Op>(t, std::move(a), std::move(b), op);
    }
    // Picks a specialised node by operand shape. With x and y local and g global, x + 5 stores a
    // slot and a constant, x + y two slots, g + 5 a global slot and a constant, and (x * y) + 5 a
    // subtree and a constant. Other shapes, such as 5 + x, get the general node from mk2. Both
    // operands must already be integers, as constants are read straight from v.i.
    template <class Op> ExprP intOp64(const Type *t, ExprP a, ExprP b, const Token &op)
    {
        if (auto *la = dynamic_cast<LocalVar *>(a.get())) {
            if (b->isConst()) {
                auto n = node<IntBinLocalConst<Op>>(t, op.row, op.col);
                n->slot = la->slot;
                // The isConst test above is what permits the unchecked cast. The value is copied,
                // so the operand nodes can be dropped on return.
                n->k = static_cast<ConstNode *>(b.get())->v.i;
                return n;
            }
            if (auto *lb = dynamic_cast<LocalVar *>(b.get())) {
                auto n = node<IntBinLocalLocal<Op>>(t, op.row, op.col);
                n->s1 = la->slot;
                n->s2 = lb->slot;
                return n;
            }
        }
        if (auto *ga = dynamic_cast<GlobalVar *>(a.get()); ga && b->isConst()) {
            auto n = node<IntBinGlobalConst<Op>>(t, op.row, op.col);
            n->slot = ga->slot;
            n->k = static_cast<ConstNode *>(b.get())->v.i;
            return n;
        }
        // A constant left operand has to skip this branch, or 2 + 3 would stay a run-time addition
        // instead of reaching mk2, which folds it.
        if (b->isConst() && !a->isConst()) {
            auto n = node<IntBinExprConst<Op>>(t, op.row, op.col);
            n->k = static_cast<ConstNode *>(b.get())->v.i;
            n->a = std::move(a);
            return n;
        }
        return mk2<IntBin, Op>(t, std::move(a), std::move(b), op);
    }
    // Needs no Wrap32 step, since the result is a Boolean and not an integer that could leave the
    // 32-bit range. A local against a constant, as in i < 10, has its own node.
    template <class Op> ExprP intCmp(ExprP a, ExprP b, const Token &op)
    {
        if (auto *la = dynamic_cast<LocalVar *>(a.get()); la && b->isConst()) {
            auto n = node<IntCmpLocalConst<Op>>(builtins().Boolean, op.row, op.col);
            n->slot = la->slot;
            n->k = static_cast<ConstNode *>(b.get())->v.i;
            return n;
        }
        return mk2<IntCmp, Op>(builtins().Boolean, std::move(a), std::move(b), op);
    }
    ExprP toFloat(ExprP e);
    ExprP toStr(ExprP e) { return coerce(std::move(e), builtins().String); }
    const Type *intResult(const Type *a, const Type *b);
    ExprP binary(const Token &op, ExprP a, ExprP b);
    ExprP setOp(const Token &op, ExprP a, ExprP b, char which);

    template <class Op> ExprP cmpOrd(ExprP a, ExprP b, const Token &op)
    {
        return intCmp<Op>(std::move(a), std::move(b), op);
    }

    ExprP compare(const Token &op, ExprP a, ExprP b);
    ExprP inSet(const Token &op, ExprP x, ExprP s);
    ExprP classCheck(const Token &op, ExprP a, const Type *t, bool test);

    // Identifier at the start of a designator.
    ExprP parseIdent();
    static const Type &typeMarker();
    const Type *typeOperand(Expr *e);
    ExprP varNode(Symbol &s, const Token &t);
    ExprP typeCast(const Type *target, const Token &t);
    std::vector<ExprP> parseArgList();
    void bindCallArgs(const ProcSig &sig, std::vector<ExprP> &raw, std::vector<CallArg> &out, const Token &t);
    ExprP callRoutine(Routine *r, const Token &t);
    bool isReadOnly(const Expr *e);
    // Slots of the for variables whose loop bodies are being parsed. There are two sets because
    // local slot 3 and global slot 3 are different variables.
    std::set<int> readOnlySlots, readOnlyGlobals;
    ExprP parsePostfix(ExprP e);

    // ---- members of host classes -----------------------------------------------------------

    // A property named but not yet read or written: the assignment makes it a setter call.
    struct PropSet : Expr {
        const MemberInfo *member = nullptr;
        const ClassInfo *cls = nullptr;
        std::vector<ExprP> raw; // the object, then the indexes
        // Must not be reached: assignment passes a PropSet to propertyWrite, which builds the real
        // setter call from it.
        void eval(Ctx &c, Value &) override { fail(c, ErInternalError); }
    };
    void checkBound(const ClassInfo *cls, const MemberInfo *m, bool setter, const Token &t, const char *what);
    ExprP objectMember(ExprP self, const Token &nt, const QString &name);

    // obj.P, obj.P[i, j] or obj[i] (byDefault, at the "["): read unless ":=" follows.
    ExprP propertyRef(ExprP self, const MemberInfo *m, const Token &nt, bool byDefault);
    ExprP classMember(ExprP typeExpr, const Token &nt, const QString &name);
    // Keyed by class and constructor together, because the routine's result type depends on the
    // class it is called on.
    QHash<QPair<const ClassInfo *, const MemberInfo *>, Routine *> ctorRoutines;
    Routine *constructorOf(const Type *ct, const MemberInfo *m);

    // C.Create(...) on a class reference makes an object of the class C holds at run time;
    // C.ClassName answers its name.
    ExprP classRefMember(ExprP ref, const Token &nt, const QString &name);
    QHash<QPair<const ClassInfo *, const MemberInfo *>, Routine *> classRefRoutines;
    StmtP propertyWrite(PropSet *p, ExprP rhs, const Token &op);
    ExprP indexOf(ExprP base, ExprP ix, const Token &t);

    // ---- intrinsics -----------------------------------------------------------------------

    struct VoidExpr : Expr {
        StmtP s;
        // Lets an intrinsic without a result travel through the expression parser. The output
        // value is left untouched; parseSimpleStatement takes s out and drops the wrapper.
        void eval(Ctx &c, Value &) override { s->exec(c); }
    };
    ExprP asExpr(StmtP s, int row, int col);

    struct SetLengthNode : Stmt {
        ExprP target, len;
        const Type *elem = nullptr;
        bool isString = false;
        Flow exec(Ctx &c) override;
    };
    struct FormatNode : Expr {
        ExprP fmt;
        std::vector<ExprP> args;
        void eval(Ctx &c, Value &out) override;
    };
    // An expression by type that yields no value: it evaluates the code, then the text, and leaves
    // by throwing.
    struct RaiseNode : Expr {
        ExprP code, param;
        void eval(Ctx &c, Value &) override
        {
            const qint64 k = code->evalInt(c);
            Value p;
            param->eval(c, p);
            throw ScriptError{TIFException(k), vstr(p), row, col};
        }
    };
    struct ExceptionInfo : Expr {
        bool param = false;
        void eval(Ctx &c, Value &out) override
        {
            if (param)
                setStr(out, c.lastException.param);
            else
                out.setInt(c.lastException.code);
        }
    };
    struct HighLowDyn : IntExpr {
        ExprP a;
        bool isString = false;
        qint64 evalInt(Ctx &c) override
        {
            // May back the pointer that peek returns, so it has to live until v has been read.
            Value tmp;
            const Value *v = a->peek(c, tmp);
            // The length itself, not one less: 'abc' gives 3.
            if (isString)
                return vstr(*v).size();
            // A null handle counts as an empty array and gives -1; three items give 2.
            return (v->h ? qint64(varr(*v)->items.size()) : 0) - 1;
        }
    };
    ExprP intrinsic(int id, const Token &t);
    ExprP retype(ExprP a, const Type *t);

    // ---- statements -----------------------------------------------------------------------

    StmtP parseStatement();
    StmtP optStatement();
    // Leaves loopDepth alone: the caller has to raise it around this call, or break and continue
    // in the body would be refused.
    StmtP loopBody() { return optStatement(); }

    ExprP condition(ExprP e);
    void parseStatements(std::vector<StmtP> &list, Tok end, Tok end2 = Tok::Eof);
    StmtP parseSimpleStatement();
    StmtP assignment(ExprP target, ExprP rhs, const Token &op);
    static bool sameVar(const Expr *a, const Expr *b);
    StmtP parseFor();
    StmtP parseCase();

    // with a, b do S: the members of b, then of a, come before every other name in S.
    struct WithScope {
        const Type *type = nullptr;
        int slot = 0;
        bool global = false;
        bool byRef = false;
    };
    // The innermost target is last, so withMember searches from the back.
    std::vector<WithScope> withScopes;
    StmtP parseWith();

    // A name inside a with statement that is a field or member of one of its targets.
    ExprP withMember(const Token &t);
    StmtP parseTry();

    // ---- declarations ---------------------------------------------------------------------

    void parseConstSection();
    void parseTypeSection();
    void parseVarSection();
    std::vector<StmtP> pendingInits;
    void parseRoutine();
    std::vector<Routine *> forwards;
    Symbol &declareParam(const Param &pm, const Token &at);
    void parseProgram(Program &program);
};

} // namespace kelscript
