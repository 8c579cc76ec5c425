// Pascal-script engine: the compiler. One pass over the tokens: declarations are entered as they
// come, statements and expressions become typed nodes at once, constants are folded.
#include "pscompiler.h"

#include "pshost.h"
#include "psops.h"

#include <set>

namespace kelscript {

namespace {

constexpr int kMaxNesting = 400;

QString shortName(const QString &s)
{
    return s.size() > 64 ? s.left(64) + QStringLiteral("...") : s;
}

bool isInt(const Type *t) { return t->kind == TK::Integer; }
bool isFloat(const Type *t) { return t->kind == TK::Float; }
bool isNumeric(const Type *t) { return isInt(t) || isFloat(t); }
bool isStrLike(const Type *t) { return t->kind == TK::String || t->kind == TK::Char; }

template <class N> std::unique_ptr<N> node(const Type *t, int row, int col)
{
    auto n = std::make_unique<N>();
    n->type = t;
    n->row = row;
    n->col = col;
    return n;
}

} // namespace

struct Compiler::Impl {
    struct RoutineScope {
        Routine *routine = nullptr;
        SymbolTable locals;
        int nextSlot = 0;
    };

    std::vector<const LibraryDecls *> libs;
    QList<CompilerMessage> *messages = nullptr;
    std::vector<Token> toks;
    size_t p = 0;
    Program *prog = nullptr;
    TypePool *pool = nullptr;
    SymbolTable globals;
    SymbolTable *target = &globals; // where global declarations go
    UnknownTypeFn unknownType;      // host declarations: names nobody declared
    std::unique_ptr<RoutineScope> scope;
    int loopDepth = 0;
    int exceptDepth = 0;
    int nesting = 0;
    std::atomic<bool> noAttention{false};
    bool useStd = true;

    // ---- tokens ---------------------------------------------------------------------------

    const Token &cur() const { return toks[p]; }
    const Token &peekTok(int ahead = 1) const { return toks[std::min(p + ahead, toks.size() - 1)]; }
    bool at(Tok t) const { return cur().kind == t; }
    void next()
    {
        if (p + 1 < toks.size())
            ++p;
    }
    bool accept(Tok t)
    {
        if (!at(t))
            return false;
        next();
        return true;
    }
    [[noreturn]] void error(const QString &text, const Token &t) { throw CompileError{text, t.row, t.col}; }
    [[noreturn]] void error(const QString &text, int row, int col) { throw CompileError{text, row, col}; }
    [[noreturn]] void expected(const QString &what)
    {
        error(QStringLiteral("%1 expected").arg(what), cur());
    }
    void expect(Tok t)
    {
        if (!accept(t))
            expected(tokenName(t));
    }
    QString identName()
    {
        if (!at(Tok::Ident))
            expected(QStringLiteral("Identifier"));
        const QString s = cur().text;
        next();
        return s;
    }
    void hint(const QString &text, int row, int col)
    {
        messages->append(CompilerMessage{MessageKind::Hint, text, row, col});
    }

    struct Nest {
        Impl &c;
        explicit Nest(Impl &ci) : c(ci)
        {
            if (++c.nesting > kMaxNesting)
                c.error(QStringLiteral("Nesting too deep"), c.cur());
        }
        ~Nest() { --c.nesting; }
    };

    // ---- names ----------------------------------------------------------------------------

    Symbol *lookup(const QString &key)
    {
        if (scope) {
            auto it = scope->locals.find(key);
            if (it != scope->locals.end())
                return &*it;
        }
        auto it = target->find(key);
        if (it != target->end())
            return &*it;
        for (const LibraryDecls *l : libs) {
            auto li = l->symbols.constFind(key);
            if (li != l->symbols.constEnd())
                return const_cast<Symbol *>(&*li);
        }
        if (useStd) {
            auto si = stdDecls().symbols.constFind(key);
            if (si != stdDecls().symbols.constEnd())
                return const_cast<Symbol *>(&*si);
        }
        auto bi = builtinSymbols().constFind(key);
        if (bi != builtinSymbols().constEnd())
            return const_cast<Symbol *>(&*bi);
        return nullptr;
    }
    SymbolTable &declTable() { return scope ? scope->locals : *target; }
    Symbol &declare(const QString &name, Symbol::Kind kind, const Token &at)
    {
        const QString key = name.toUpper();
        SymbolTable &t = declTable();
        if (t.contains(key))
            error(QStringLiteral("Duplicate identifier '%1'").arg(shortName(name)), at);
        Symbol &s = t[key];
        s.kind = kind;
        s.name = name;
        s.row = at.row;
        s.col = at.col;
        return s;
    }
    int newSlot(const Type *t, bool &global, const Token &at)
    {
        if (scope) {
            global = false;
            const int slot = scope->nextSlot++;
            if (t->kind == TK::Record || t->kind == TK::StaticArray || t->kind == TK::String
                || t->kind == TK::Set || t->kind == TK::DynArray || t->kind == TK::Class
                || t->kind == TK::Proc || t->kind == TK::Float)
                scope->routine->localInits.emplace_back(slot, t);
            return slot;
        }
        global = true;
        prog->globals.push_back(t);
        prog->globalPos.emplace_back(at.row, at.col);
        return int(prog->globals.size()) - 1;
    }

    // ---- types ----------------------------------------------------------------------------

    const Type *parseTypeName()
    {
        const Token t = cur();
        const QString name = identName();
        Symbol *s = lookup(name.toUpper());
        if (!s && unknownType)
            s = unknownType(name);
        if (!s)
            error(QStringLiteral("Unknown type '%1'").arg(shortName(name)), t);
        if (s->kind != Symbol::TypeSym)
            error(QStringLiteral("Type expected"), t);
        return s->type;
    }

    qint64 constOrdinal(const Type **type = nullptr)
    {
        const Token t = cur();
        ExprP e = parseExpr();
        if (!e->isConst() || !e->type->isOrdinal()) {
            if (e->isConst() && e->type->kind == TK::String && vstr(static_cast<ConstNode *>(e.get())->v).size() == 1) {
                if (type)
                    *type = builtins().Char;
                return vstr(static_cast<ConstNode *>(e.get())->v)[0].unicode();
            }
            error(QStringLiteral("Constant ordinal expression expected"), t);
        }
        if (type)
            *type = e->type;
        return static_cast<ConstNode *>(e.get())->v.i;
    }

    const Type *parseType(const QString &name = {})
    {
        Nest nest(*this);
        const Token start = cur();
        if (at(Tok::LParen)) {
            // enumeration
            next();
            Type *t = pool->make(TK::Enum, name);
            t->lo = 0;
            do {
                const Token et = cur();
                const QString en = identName();
                Symbol &s = declare(en, Symbol::Const, et);
                s.type = t;
                s.value.setInt(qint64(t->enumNames.size()));
                t->enumNames.push_back(en);
            } while (accept(Tok::Comma));
            expect(Tok::RParen);
            t->hi = qint64(t->enumNames.size()) - 1;
            return t;
        }
        if (accept(Tok::Set)) {
            expect(Tok::Of);
            const Type *base = parseType();
            if (!base->isOrdinal() || base->lo < 0 || base->hi > 255)
                error(QStringLiteral("Set base type out of range"), start);
            Type *t = pool->make(TK::Set, name);
            t->elem = base;
            return t;
        }
        if (accept(Tok::Array)) {
            if (accept(Tok::LBrack))
                return parseStaticArray(name, start);
            expect(Tok::Of);
            Type *t = pool->make(TK::DynArray, name);
            if (at(Tok::Const)) {
                error(QStringLiteral("'array of const' is only accepted by Format"), cur());
            }
            t->elem = parseType();
            return t;
        }
        if (accept(Tok::Record)) {
            Type *t = pool->make(TK::Record, name);
            while (!at(Tok::End)) {
                std::vector<Token> names;
                do {
                    names.push_back(cur());
                    identName();
                } while (accept(Tok::Comma));
                expect(Tok::Colon);
                const Type *ft = parseType();
                for (const Token &n : names) {
                    const QString key = n.text.toUpper();
                    if (t->fieldIndex(key) >= 0)
                        error(QStringLiteral("Duplicate identifier '%1'").arg(n.text), n);
                    t->fields.push_back(Field{n.text, key, ft});
                }
                if (!accept(Tok::Semi))
                    break;
            }
            expect(Tok::End);
            return t;
        }
        if (at(Tok::Procedure) || at(Tok::Function)) {
            const bool isFunc = at(Tok::Function);
            next();
            Type *t = pool->make(TK::Proc, name);
            t->sig = std::make_shared<ProcSig>();
            if (at(Tok::LParen))
                parseParams(*t->sig);
            if (isFunc) {
                expect(Tok::Colon);
                t->sig->result = parseTypeName();
            }
            if (at(Tok::Of) && peekTok().kind == Tok::Ident && peekTok().key == QLatin1String("OBJECT")) {
                next();
                next();
            }
            return t;
        }
        if (at(Tok::Ident) && cur().key == QLatin1String("CLASS") && peekTok().kind == Tok::Of) {
            next();
            next();
            const Token bt = cur();
            const Type *base = parseTypeName();
            Type *t = pool->make(TK::ClassRef, name);
            if (base->kind == TK::Class)
                t->cls = base->cls;
            else if (unknownType && base == builtins().Byte)
                t->cls = builtins().TObjectClass; // a syntax check that cannot know the name
            else
                error(QStringLiteral("Class type expected"), bt);
            return t;
        }
        if (at(Tok::Ident) && !(peekTok().kind == Tok::DotDot)) {
            const Type *t = parseTypeName();
            if (!name.isEmpty() && t->kind != TK::Class) {
                // an alias keeps the type; a new name helps messages only
                return t;
            }
            return t;
        }
        // subrange
        const Type *base = nullptr;
        const qint64 lo = constOrdinal(&base);
        expect(Tok::DotDot);
        const qint64 hi = constOrdinal();
        if (hi < lo)
            error(QStringLiteral("Invalid subrange"), start);
        Type *t = pool->make(base->kind, name);
        *t = *base;
        t->name = name;
        t->lo = lo;
        t->hi = hi;
        if (base->kind == TK::Integer)
            t->sub = lo >= 0 && hi <= 255 ? U8 : lo >= -128 && hi <= 127 ? I8 : lo >= 0 && hi <= 65535 ? U16 : lo >= -32768 && hi <= 32767 ? I16 : lo >= INT32_MIN && hi <= INT32_MAX ? I32 : I64;
        return t;
    }

    const Type *parseStaticArray(const QString &name, const Token &start)
    {
        std::vector<std::pair<qint64, qint64>> dims;
        do {
            const Token it = cur();
            if (at(Tok::Ident) && peekTok().kind != Tok::DotDot) {
                const Type *ix = parseTypeName();
                if (!ix->isOrdinal() || (ix->kind == TK::Integer && ix->sub == I64))
                    error(QStringLiteral("Ordinal type expected"), it);
                dims.emplace_back(ix->lo, ix->hi);
            } else {
                const qint64 lo = constOrdinal();
                expect(Tok::DotDot);
                const qint64 hi = constOrdinal();
                dims.emplace_back(lo, hi);
            }
            if (dims.back().second < dims.back().first || dims.back().second - dims.back().first >= 100000000)
                error(QStringLiteral("Invalid array bounds"), it);
        } while (accept(Tok::Comma));
        expect(Tok::RBrack);
        expect(Tok::Of);
        const Type *elem = parseType();
        for (auto d = dims.rbegin(); d != dims.rend(); ++d) {
            Type *t = pool->make(TK::StaticArray, d + 1 == dims.rend() ? name : QString());
            t->lo = d->first;
            t->hi = d->second;
            t->elem = elem;
            elem = t;
        }
        (void)start;
        return elem;
    }

    void parseParams(ProcSig &sig)
    {
        expect(Tok::LParen);
        if (accept(Tok::RParen))
            return;
        do {
            Param::Mode mode = Param::Value;
            if (accept(Tok::Var))
                mode = Param::Var;
            else if (accept(Tok::Const))
                mode = Param::Const;
            else if (at(Tok::Ident) && cur().key == QLatin1String("OUT") && peekTok().kind == Tok::Ident) {
                next();
                mode = Param::Var;
            }
            std::vector<QString> names;
            do {
                names.push_back(identName());
            } while (accept(Tok::Comma));
            expect(Tok::Colon);
            const Type *t;
            if (at(Tok::Array) && peekTok().kind == Tok::Of) {
                next();
                next();
                Type *open = pool->make(TK::DynArray);
                open->elem = at(Tok::Const) ? (next(), builtins().Variant) : parseTypeName();
                open->sub = 1; // open array
                t = open;
            } else {
                t = parseTypeName();
            }
            for (auto &n : names)
                sig.params.push_back(Param{n, t, mode});
        } while (accept(Tok::Semi));
        expect(Tok::RParen);
    }

    // ---- type rules -----------------------------------------------------------------------

    static bool sigEqual(const ProcSig &a, const ProcSig &b)
    {
        if (a.params.size() != b.params.size())
            return false;
        if (bool(a.result) != bool(b.result) || (a.result && !sameType(a.result, b.result)))
            return false;
        for (size_t n = 0; n < a.params.size(); ++n)
            if (a.params[n].mode != b.params[n].mode || !sameType(a.params[n].type, b.params[n].type))
                return false;
        return true;
    }
    static bool sameType(const Type *a, const Type *b)
    {
        if (a == b)
            return true;
        if (a->kind != b->kind)
            return false;
        switch (a->kind) {
        case TK::Integer:
        case TK::Float:
            return a->sub == b->sub;
        case TK::String:
        case TK::Char:
        case TK::Boolean:
            return true;
        case TK::DynArray:
            return sameType(a->elem, b->elem);
        case TK::Set:
            return sameType(a->elem, b->elem) || (a->elem->kind == b->elem->kind && a->elem->kind != TK::Enum);
        case TK::Proc:
            return sigEqual(*a->sig, *b->sig);
        case TK::Class:
        case TK::ClassRef:
            return a->cls == b->cls;
        case TK::Enum:
            return a->enumNames == b->enumNames && a->lo == b->lo && a->hi == b->hi;
        default:
            return false;
        }
    }

    ExprP fold(ExprP e)
    {
        auto c = node<ConstNode>(e->type, e->row, e->col);
        Ctx ctx;
        ctx.attention = &noAttention;
        try {
            e->eval(ctx, c->v);
        } catch (const ScriptError &err) {
            error(exceptionText(err.code, err.param), e->row, e->col);
        }
        return c;
    }
    ExprP constInt(qint64 v, const Type *t, int row, int col)
    {
        auto c = node<ConstNode>(t, row, col);
        c->v.setInt(v);
        return c;
    }

    [[noreturn]] void mismatch(const Expr *e, const Type *target)
    {
        error(QStringLiteral("Type mismatch: %1 expected, %2 found")
                  .arg(target->displayName(), e->type->displayName()),
              e->row, e->col);
    }

    // Converts e for a slot of type target, or fails with a type mismatch.
    ExprP coerce(ExprP e, const Type *target)
    {
        const Type *s = e->type;
        const int row = e->row, col = e->col;
        // a routine named without arguments where a procedural value is wanted
        if (target->kind == TK::Proc) {
            if (auto *call = dynamic_cast<ScriptCall *>(e.get()); call && call->args.empty() && call->bare) {
                if (!sigEqual(call->routine->sig, *target->sig))
                    mismatch(e.get(), target);
                auto r = node<ProcRef>(target, row, col);
                r->routine = call->routine;
                return r;
            }
            if (auto *r = dynamic_cast<ProcRef *>(e.get())) {
                if (!sigEqual(r->routine->sig, *target->sig))
                    mismatch(e.get(), target);
                r->type = target;
                return e;
            }
        }
        if (target->kind == TK::ClassRef) {
            if (s->kind == TK::Type)
                e = classRefOf(std::move(e));
            s = e->type;
            if (s->kind == TK::Nil) {
                auto k = node<ConstNode>(target, row, col);
                k->v.setInt(0);
                return k;
            }
            if (s->kind == TK::ClassRef && s->cls->inheritsFrom(target->cls))
                return e;
        }
        if (auto *call = dynamic_cast<ScriptCall *>(e.get()); call && call->bare && call->needsArgs)
            error(QStringLiteral("Not enough actual parameters"), row, col);
        if (s->kind == TK::Void)
            error(QStringLiteral("Procedure used as value"), row, col);
        if (s->kind == TK::Type)
            error(QStringLiteral("Type used as value"), row, col);
        switch (target->kind) {
        case TK::Integer:
            if (isInt(s)) {
                if (s->sub == target->sub || target->sub == I64)
                    return e;
                if (e->isConst()) {
                    auto *k = static_cast<ConstNode *>(e.get());
                    k->v.i = fitInt(target->sub, k->v.i);
                    k->type = target;
                    return e;
                }
                auto f = node<FitInt>(target, row, col);
                f->a = std::move(e);
                f->sub = target->sub;
                return f;
            }
            break;
        case TK::Float:
            if (isInt(s)) {
                auto f = node<IntToFloat>(builtins().Double, row, col);
                f->a = std::move(e);
                return fitF(std::move(f), target);
            }
            if (isFloat(s))
                return s->sub == target->sub ? std::move(e) : fitF(std::move(e), target);
            break;
        case TK::String:
            if (s->kind == TK::String)
                return e;
            if (s->kind == TK::Char) {
                auto f = node<CharToStr>(target, row, col);
                f->a = std::move(e);
                return e2c(std::move(f));
            }
            break;
        case TK::Char:
            if (s->kind == TK::Char)
                return e;
            if (s->kind == TK::String && e->isConst() && vstr(static_cast<ConstNode *>(e.get())->v).size() == 1)
                return constInt(vstr(static_cast<ConstNode *>(e.get())->v)[0].unicode(), target, row, col);
            break;
        case TK::Boolean:
            if (s->kind == TK::Boolean)
                return e;
            break;
        case TK::Enum:
            if (sameType(s, target))
                return e;
            break;
        case TK::Set:
            if (s->kind == TK::Bracket)
                return bracketToSet(std::move(e), target);
            if (s->kind == TK::Set && sameType(s, target))
                return e;
            break;
        case TK::DynArray:
            if (s->kind == TK::Bracket)
                return bracketToArray(std::move(e), target);
            if (s->kind == TK::Nil) {
                auto k = node<ConstNode>(target, row, col);
                return k;
            }
            if (s->kind == TK::DynArray && (sameType(s->elem, target->elem) || target->elem == builtins().Variant))
                return e;
            if (s->kind == TK::StaticArray && target->sub == 1 && sameType(s->elem, target->elem)) {
                auto d = node<StaticToDyn>(target, row, col);
                d->a = std::move(e);
                return d;
            }
            break;
        case TK::StaticArray:
        case TK::Record:
            if (s == target)
                return e;
            break;
        case TK::Proc:
            if (s->kind == TK::Nil) {
                auto k = node<ConstNode>(target, row, col);
                k->v.k = VK::Proc;
                return k;
            }
            if (s->kind == TK::Proc && sigEqual(*s->sig, *target->sig))
                return e;
            break;
        case TK::Class:
            if (s->kind == TK::Nil) {
                auto k = node<ConstNode>(target, row, col);
                k->v.k = VK::Obj;
                return k;
            }
            if (s->kind == TK::Class && s->cls->inheritsFrom(target->cls))
                return e;
            break;
        default:
            break;
        }
        if (target == builtins().Variant && (s->isOrdinal() || isFloat(s) || isStrLike(s)))
            return e;
        mismatch(e.get(), target);
    }
    ExprP e2c(ExprP e) { return e->type && allConst(e.get()) ? fold(std::move(e)) : std::move(e); }
    static bool allConst(Expr *e)
    {
        if (auto *c = dynamic_cast<CharToStr *>(e))
            return c->a->isConst();
        return false;
    }
    ExprP fitF(ExprP e, const Type *target)
    {
        if (target->sub == FDouble) {
            if (e->isConst())
                static_cast<ConstNode *>(e.get())->type = target;
            else
                e->type = e->type == target ? target : e->type;
            return e->isConst() ? std::move(e) : retypeFloat(std::move(e), target);
        }
        auto f = node<FitFloatNode>(target, e->row, e->col);
        f->sub = target->sub;
        f->a = std::move(e);
        return f->a->isConst() ? fold(std::move(f)) : std::move(f);
    }
    ExprP retypeFloat(ExprP e, const Type *target)
    {
        if (isFloat(e->type) && e->type->sub == FDouble)
            return e;
        (void)target;
        if (e->isConst())
            return e;
        return e;
    }

    // A bracket list "[a, b..c]" before its type is known.
    struct BracketList : Expr {
        std::vector<SetElem> elems;
        void eval(Ctx &, Value &) override {}
    };
    ExprP bracketToSet(ExprP e, const Type *setType)
    {
        auto *b = static_cast<BracketList *>(e.get());
        auto s = node<SetLit>(setType, e->row, e->col);
        bool allConstant = true;
        for (auto &el : b->elems) {
            el.lo = coerce(std::move(el.lo), setType->elem);
            if (el.hi)
                el.hi = coerce(std::move(el.hi), setType->elem);
            allConstant = allConstant && el.lo->isConst() && (!el.hi || el.hi->isConst());
            s->elems.push_back(std::move(el));
        }
        return allConstant ? fold(std::move(s)) : std::move(s);
    }
    ExprP bracketToArray(ExprP e, const Type *arrType)
    {
        auto *b = static_cast<BracketList *>(e.get());
        auto a = node<ArrayLit>(arrType, e->row, e->col);
        for (auto &el : b->elems) {
            if (el.hi)
                error(QStringLiteral("Range not allowed in an array"), el.hi->row, el.hi->col);
            a->items.push_back(coerce(std::move(el.lo), arrType->elem));
        }
        return a;
    }
    // The set type a bracket list gets when nothing else says.
    ExprP bracketDefault(ExprP e)
    {
        auto *b = static_cast<BracketList *>(e.get());
        const Type *base = builtins().Byte;
        if (!b->elems.empty()) {
            const Type *t = b->elems[0].lo->type;
            if (t->kind == TK::Enum || t->kind == TK::Char || t->kind == TK::Boolean)
                base = t;
            else if (t->kind == TK::String)
                base = builtins().Char;
        }
        Type *st = pool->make(TK::Set);
        st->elem = base;
        return bracketToSet(std::move(e), st);
    }

    // ---- expressions ----------------------------------------------------------------------

    ExprP parseExpr()
    {
        Nest nest(*this);
        ExprP l = parseSimple();
        for (;;) {
            const Token op = cur();
            switch (op.kind) {
            case Tok::Eq: case Tok::Ne: case Tok::Lt: case Tok::Le: case Tok::Gt: case Tok::Ge: {
                next();
                ExprP r = parseSimple();
                l = compare(op, std::move(l), std::move(r));
                break;
            }
            case Tok::In: {
                next();
                ExprP r = parseSimple();
                l = inSet(op, std::move(l), std::move(r));
                break;
            }
            case Tok::Is: {
                next();
                const Type *t = parseTypeName();
                l = classCheck(op, std::move(l), t, true);
                break;
            }
            default:
                return l;
            }
        }
    }

    ExprP parseSimple()
    {
        ExprP l = parseTerm();
        for (;;) {
            const Token op = cur();
            if (op.kind == Tok::Plus || op.kind == Tok::Minus || op.kind == Tok::Or || op.kind == Tok::Xor) {
                next();
                ExprP r = parseTerm();
                l = binary(op, std::move(l), std::move(r));
            } else {
                return l;
            }
        }
    }

    ExprP parseTerm()
    {
        ExprP l = parseFactor();
        for (;;) {
            const Token op = cur();
            switch (op.kind) {
            case Tok::Star: case Tok::Slash: case Tok::Div: case Tok::Mod: case Tok::And:
            case Tok::Shl: case Tok::Shr: {
                next();
                ExprP r = parseFactor();
                l = binary(op, std::move(l), std::move(r));
                break;
            }
            case Tok::As: {
                next();
                const Type *t = parseTypeName();
                l = classCheck(op, std::move(l), t, false);
                break;
            }
            default:
                return l;
            }
        }
    }

    ExprP value(ExprP e)
    {
        if (e->type->kind == TK::Bracket)
            return bracketDefault(std::move(e));
        if (auto *call = dynamic_cast<ScriptCall *>(e.get()); call && call->bare && call->needsArgs)
            error(QStringLiteral("Not enough actual parameters"), e->row, e->col);
        if (e->type->kind == TK::Void)
            error(QStringLiteral("Procedure used as value"), e->row, e->col);
        if (e->type->kind == TK::Type)
            return classRefOf(std::move(e));
        return e;
    }

    // A class name standing for its class reference; any other type name is no value.
    ExprP classRefOf(ExprP e)
    {
        const Type *t = typeOperand(e.get());
        if (!t || t->kind != TK::Class)
            error(QStringLiteral("Type used as value"), e->row, e->col);
        const Type *&rt = classRefTypes[t->cls];
        if (!rt) {
            Type *n = pool->make(TK::ClassRef);
            n->cls = t->cls;
            rt = n;
        }
        auto k = node<ConstNode>(rt, e->row, e->col);
        k->v.setInt(0);
        k->v.p = const_cast<ClassInfo *>(t->cls);
        return k;
    }
    QHash<const ClassInfo *, const Type *> classRefTypes;

    ExprP parseFactor()
    {
        Nest nest(*this);
        const Token t = cur();
        switch (t.kind) {
        case Tok::IntLit: {
            next();
            const Type *ty = t.ival >= INT32_MIN && t.ival <= INT32_MAX ? builtins().Integer : builtins().Int64;
            return constInt(t.ival, ty, t.row, t.col);
        }
        case Tok::FloatLit: {
            next();
            auto c = node<ConstNode>(builtins().Double, t.row, t.col);
            c->v.setFloat(t.fval);
            return c;
        }
        case Tok::StrLit: {
            next();
            if (t.text.size() == 1)
                return constInt(t.text[0].unicode(), builtins().Char, t.row, t.col);
            auto c = node<ConstNode>(builtins().String, t.row, t.col);
            setStr(c->v, t.text);
            return c;
        }
        case Tok::Nil: {
            next();
            return node<ConstNode>(builtins().Nil, t.row, t.col);
        }
        case Tok::LParen: {
            next();
            ExprP e = parseExpr();
            expect(Tok::RParen);
            return parsePostfix(std::move(e));
        }
        case Tok::LBrack: {
            next();
            auto b = node<BracketList>(builtins().Bracket, t.row, t.col);
            if (!at(Tok::RBrack)) {
                do {
                    SetElem el;
                    el.lo = value(parseExpr());
                    if (accept(Tok::DotDot))
                        el.hi = value(parseExpr());
                    b->elems.push_back(std::move(el));
                } while (accept(Tok::Comma));
            }
            expect(Tok::RBrack);
            return b;
        }
        case Tok::Not: {
            next();
            ExprP a = value(parseFactor());
            if (a->type->kind == TK::Boolean) {
                auto n = node<BoolNot>(builtins().Boolean, t.row, t.col);
                n->a = std::move(a);
                return foldIf(std::move(n));
            }
            if (isInt(a->type)) {
                auto n = node<IntNot>(a->type, t.row, t.col);
                n->a = std::move(a);
                return foldIf(std::move(n));
            }
            error(QStringLiteral("Type mismatch"), t);
        }
        case Tok::Minus: {
            next();
            ExprP a = value(parseFactor());
            if (isInt(a->type)) {
                const bool wide = a->type->sub == I64 || a->type->sub == U32;
                auto n = node<IntNeg>(wide ? builtins().Int64 : builtins().Integer, t.row, t.col);
                n->a = std::move(a);
                if (!wide) {
                    auto f = node<FitInt>(builtins().Integer, t.row, t.col);
                    f->sub = I32;
                    f->a = std::move(n);
                    return f->a->isConst() || dynamic_cast<IntNeg *>(f->a.get())->a->isConst() ? fold(std::move(f)) : std::move(f);
                }
                return foldIf(std::move(n));
            }
            if (isFloat(a->type)) {
                auto n = node<FloatNeg>(builtins().Double, t.row, t.col);
                n->a = std::move(a);
                return foldIf(std::move(n));
            }
            error(QStringLiteral("Type mismatch"), t);
        }
        case Tok::Plus: {
            next();
            ExprP a = value(parseFactor());
            if (!isNumeric(a->type))
                error(QStringLiteral("Type mismatch"), t);
            return a;
        }
        case Tok::At: {
            next();
            const Token nt = cur();
            const QString name = identName();
            Symbol *s = lookup(name.toUpper());
            if (!s || s->kind != Symbol::Proc || s->routine->isNative())
                error(QStringLiteral("Script routine expected"), nt);
            Type *pt = pool->make(TK::Proc);
            pt->sig = std::make_shared<ProcSig>(s->routine->sig);
            auto r = node<ProcRef>(pt, t.row, t.col);
            r->routine = s->routine;
            return r;
        }
        case Tok::Ident:
            return parsePostfix(parseIdent());
        default:
            if (t.kind == Tok::Eof)
                error(QStringLiteral("Unexpected end of file"), t);
            error(QStringLiteral("Expression expected"), t);
        }
    }

    ExprP foldIf(ExprP e)
    {
        auto allC = [](Expr *x) -> bool {
            if (auto *u = dynamic_cast<IntNeg *>(x)) return u->a->isConst();
            if (auto *u = dynamic_cast<FloatNeg *>(x)) return u->a->isConst();
            if (auto *u = dynamic_cast<IntNot *>(x)) return u->a->isConst();
            if (auto *u = dynamic_cast<BoolNot *>(x)) return u->a->isConst();
            return false;
        };
        return allC(e.get()) ? fold(std::move(e)) : std::move(e);
    }

    template <template <class> class N, class Op>
    ExprP mk2(const Type *t, ExprP a, ExprP b, const Token &op)
    {
        auto n = node<N<Op>>(t, op.row, op.col);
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
        if (t->sub == I32)
            return intOp64<Wrap32<Op>>(t, std::move(a), std::move(b), op);
        return intOp64<Op>(t, std::move(a), std::move(b), op);
    }
    template <class Op> ExprP intOp64(const Type *t, ExprP a, ExprP b, const Token &op)
    {
        if (auto *la = dynamic_cast<LocalVar *>(a.get())) {
            if (b->isConst()) {
                auto n = node<IntBinLocalConst<Op>>(t, op.row, op.col);
                n->slot = la->slot;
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
        if (b->isConst() && !a->isConst()) {
            auto n = node<IntBinExprConst<Op>>(t, op.row, op.col);
            n->k = static_cast<ConstNode *>(b.get())->v.i;
            n->a = std::move(a);
            return n;
        }
        return mk2<IntBin, Op>(t, std::move(a), std::move(b), op);
    }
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
    ExprP toFloat(ExprP e)
    {
        if (isFloat(e->type))
            return e;
        return coerce(std::move(e), builtins().Double);
    }
    ExprP toStr(ExprP e) { return coerce(std::move(e), builtins().String); }
    const Type *intResult(const Type *a, const Type *b)
    {
        return a->sub == I64 || b->sub == I64 || a->sub == U32 || b->sub == U32 ? builtins().Int64 : builtins().Integer;
    }

    ExprP binary(const Token &op, ExprP a, ExprP b)
    {
        a = value(std::move(a));
        b = value(std::move(b));
        const Type *ta = a->type, *tb = b->type;
        const BuiltinTypes &B = builtins();
        switch (op.kind) {
        case Tok::Plus:
            if (isInt(ta) && isInt(tb))
                return intOp<OpAdd>(intResult(ta, tb), std::move(a), std::move(b), op);
            if (isNumeric(ta) && isNumeric(tb))
                return mk2<FloatBin, FAdd>(B.Double, toFloat(std::move(a)), toFloat(std::move(b)), op);
            if (isStrLike(ta) && isStrLike(tb))
                return mk2n<StrConcat>(B.String, toStr(std::move(a)), toStr(std::move(b)), op);
            if (ta->kind == TK::Set && tb->kind == TK::Set)
                return setOp(op, std::move(a), std::move(b), '+');
            break;
        case Tok::Minus:
            if (isInt(ta) && isInt(tb))
                return intOp<OpSub>(intResult(ta, tb), std::move(a), std::move(b), op);
            if (isNumeric(ta) && isNumeric(tb))
                return mk2<FloatBin, FSub>(B.Double, toFloat(std::move(a)), toFloat(std::move(b)), op);
            if (ta->kind == TK::Set && tb->kind == TK::Set)
                return setOp(op, std::move(a), std::move(b), '-');
            break;
        case Tok::Star:
            if (isInt(ta) && isInt(tb))
                return intOp<OpMul>(intResult(ta, tb), std::move(a), std::move(b), op);
            if (isNumeric(ta) && isNumeric(tb))
                return mk2<FloatBin, FMul>(B.Double, toFloat(std::move(a)), toFloat(std::move(b)), op);
            if (ta->kind == TK::Set && tb->kind == TK::Set)
                return setOp(op, std::move(a), std::move(b), '*');
            break;
        case Tok::Slash:
            if (isNumeric(ta) && isNumeric(tb))
                return mk2n<FloatDivide>(B.Double, toFloat(std::move(a)), toFloat(std::move(b)), op);
            break;
        case Tok::Div:
        case Tok::Mod:
            if (isInt(ta) && isInt(tb) && b->isConst() && !a->isConst()) {
                const qint64 k = static_cast<ConstNode *>(b.get())->v.i;
                if (k != 0 && k != -1) {
                    ExprP n;
                    if (op.kind == Tok::Mod) {
                        auto m = node<IntDivModConst<true>>(intResult(ta, tb), op.row, op.col);
                        m->k = k;
                        m->a = std::move(a);
                        n = std::move(m);
                    } else {
                        auto m = node<IntDivModConst<false>>(intResult(ta, tb), op.row, op.col);
                        m->k = k;
                        m->a = std::move(a);
                        n = std::move(m);
                    }
                    return n;
                }
            }
            if (isInt(ta) && isInt(tb)) {
                auto n = node<IntDivMod>(intResult(ta, tb), op.row, op.col);
                n->mod = op.kind == Tok::Mod;
                const bool c = a->isConst() && b->isConst();
                n->a = std::move(a);
                n->b = std::move(b);
                return c ? fold(std::move(n)) : std::move(n);
            }
            break;
        case Tok::And:
        case Tok::Or:
            if (ta->kind == TK::Boolean && tb->kind == TK::Boolean) {
                if (op.kind == Tok::And)
                    return mk2n<AndThen>(B.Boolean, std::move(a), std::move(b), op);
                return mk2n<OrElse>(B.Boolean, std::move(a), std::move(b), op);
            }
            if (isInt(ta) && isInt(tb)) {
                if (op.kind == Tok::And)
                    return intOp<OpAnd>(intResult(ta, tb), std::move(a), std::move(b), op);
                return intOp<OpOr>(intResult(ta, tb), std::move(a), std::move(b), op);
            }
            break;
        case Tok::Xor:
            if (ta->kind == TK::Boolean && tb->kind == TK::Boolean)
                return mk2<IntBin, OpXor>(B.Boolean, std::move(a), std::move(b), op);
            if (isInt(ta) && isInt(tb))
                return intOp<OpXor>(intResult(ta, tb), std::move(a), std::move(b), op);
            break;
        case Tok::Shl:
            if (isInt(ta) && isInt(tb))
                return intOp<OpShl>(intResult(ta, tb), std::move(a), std::move(b), op);
            break;
        case Tok::Shr:
            if (isInt(ta) && isInt(tb)) {
                auto n = node<IntShr>(intResult(ta, tb), op.row, op.col);
                n->bits = ta->sub == I64 ? 64 : 32;
                const bool c = a->isConst() && b->isConst();
                n->a = std::move(a);
                n->b = std::move(b);
                return c ? fold(std::move(n)) : std::move(n);
            }
            break;
        default:
            break;
        }
        error(QStringLiteral("Type mismatch: operator not applicable to %1 and %2")
                  .arg(ta->displayName(), tb->displayName()),
              op);
    }

    ExprP setOp(const Token &op, ExprP a, ExprP b, char which)
    {
        b = coerce(std::move(b), a->type);
        auto n = node<SetBin>(a->type, op.row, op.col);
        n->op = which;
        const bool c = a->isConst() && b->isConst();
        n->a = std::move(a);
        n->b = std::move(b);
        return c ? fold(std::move(n)) : std::move(n);
    }

    template <class Op> ExprP cmpOrd(ExprP a, ExprP b, const Token &op) { return intCmp<Op>(std::move(a), std::move(b), op); }

    ExprP compare(const Token &op, ExprP a, ExprP b)
    {
        const BuiltinTypes &B = builtins();
        if (a->type->kind == TK::Bracket && b->type->kind == TK::Set)
            a = coerce(std::move(a), b->type);
        a = value(std::move(a));
        if (b->type->kind == TK::Bracket && a->type->kind == TK::Set)
            b = coerce(std::move(b), a->type);
        b = value(std::move(b));
        const Type *ta = a->type, *tb = b->type;
        auto pick = [&](auto tag) -> ExprP {
            using Op = decltype(tag);
            if (isNumeric(ta) && isNumeric(tb) && (isFloat(ta) || isFloat(tb)))
                return mk2<FloatCmp, Op>(B.Boolean, toFloat(std::move(a)), toFloat(std::move(b)), op);
            if (isInt(ta) && isInt(tb))
                return cmpOrd<Op>(std::move(a), std::move(b), op);
            if ((ta->kind == TK::Char && tb->kind == TK::Char) || (ta->kind == TK::Boolean && tb->kind == TK::Boolean)
                || (ta->kind == TK::Enum && sameType(ta, tb)))
                return cmpOrd<Op>(std::move(a), std::move(b), op);
            if (isStrLike(ta) && isStrLike(tb))
                return mk2<StrCmp, Op>(B.Boolean, toStr(std::move(a)), toStr(std::move(b)), op);
            return nullptr;
        };
        ExprP r;
        switch (op.kind) {
        case Tok::Eq: r = pick(OpEq{}); break;
        case Tok::Ne: r = pick(OpNe{}); break;
        case Tok::Lt: r = pick(OpLt{}); break;
        case Tok::Le: r = pick(OpLe{}); break;
        case Tok::Gt: r = pick(OpGt{}); break;
        case Tok::Ge: r = pick(OpGe{}); break;
        default: break;
        }
        if (r)
            return r;
        if (ta->kind == TK::Set && tb->kind == TK::Set && op.kind != Tok::Lt && op.kind != Tok::Gt) {
            b = coerce(std::move(b), ta);
            auto n = node<SetCmp>(B.Boolean, op.row, op.col);
            n->op = op.kind == Tok::Eq ? 0 : op.kind == Tok::Ne ? 1 : op.kind == Tok::Le ? 2 : 3;
            n->a = std::move(a);
            n->b = std::move(b);
            return n;
        }
        const auto refKind = [](const Type *t) {
            return t->kind == TK::Class || t->kind == TK::Proc || t->kind == TK::Nil || t->kind == TK::DynArray
                   || t->kind == TK::ClassRef;
        };
        if ((op.kind == Tok::Eq || op.kind == Tok::Ne) && refKind(ta) && refKind(tb)
            && (ta->kind == tb->kind || ta->kind == TK::Nil || tb->kind == TK::Nil)) {
            auto n = node<RefEq>(B.Boolean, op.row, op.col);
            n->equal = op.kind == Tok::Eq;
            n->a = std::move(a);
            n->b = std::move(b);
            return n;
        }
        error(QStringLiteral("Type mismatch: cannot compare %1 and %2").arg(ta->displayName(), tb->displayName()), op);
    }

    ExprP inSet(const Token &op, ExprP x, ExprP s)
    {
        x = value(std::move(x));
        if (!x->type->isOrdinal())
            error(QStringLiteral("Ordinal expression expected"), x->row, x->col);
        if (s->type->kind == TK::Bracket) {
            Type *st = pool->make(TK::Set);
            st->elem = x->type;
            s = bracketToSet(std::move(s), st);
        }
        if (s->type->kind != TK::Set)
            error(QStringLiteral("Set expected"), s->row, s->col);
        if (!(sameType(x->type, s->type->elem) || (isInt(x->type) && isInt(s->type->elem))))
            mismatch(x.get(), s->type->elem);
        auto n = node<InSet>(builtins().Boolean, op.row, op.col);
        n->x = std::move(x);
        n->set = std::move(s);
        return n;
    }

    ExprP classCheck(const Token &op, ExprP a, const Type *t, bool test)
    {
        a = value(std::move(a));
        if (t->kind != TK::Class || (a->type->kind != TK::Class && a->type->kind != TK::Nil))
            error(QStringLiteral("Class type expected"), op);
        auto n = node<ClassCheck>(test ? builtins().Boolean : t, op.row, op.col);
        n->cls = t->cls;
        n->test = test;
        n->a = std::move(a);
        return n;
    }

    // Identifier at the start of a designator.
    ExprP parseIdent()
    {
        const Token t = cur();
        if (!withScopes.empty())
            if (ExprP e = withMember(t))
                return e;
        const QString key = t.key;
        Symbol *s = lookup(key);
        if (!s)
            error(QStringLiteral("Unknown identifier '%1'").arg(shortName(t.text)), t);
        next();
        s->used = true;
        switch (s->kind) {
        case Symbol::Const: {
            auto c = node<ConstNode>(s->type, t.row, t.col);
            c->v = s->value;
            return c;
        }
        case Symbol::Var:
            return varNode(*s, t);
        case Symbol::TypeSym: {
            if (at(Tok::LParen))
                return typeCast(s->type, t);
            auto e = node<ConstNode>(&typeMarker(), t.row, t.col);
            e->v.p = const_cast<Type *>(s->type);
            return e;
        }
        case Symbol::Proc:
            // the function's own name on the left of ":=" is its result
            if (scope && s->routine == scope->routine && at(Tok::Assign) && s->routine->sig.result) {
                Symbol *r = lookup(QStringLiteral("RESULT"));
                return varNode(*r, t);
            }
            return callRoutine(s->routine, t);
        case Symbol::Intrinsic:
            return intrinsic(s->intrinsic, t);
        }
        error(QStringLiteral("Unknown identifier"), t);
    }
    static const Type &typeMarker()
    {
        static Type t = [] {
            Type x;
            x.kind = TK::Type;
            x.name = QStringLiteral("type");
            return x;
        }();
        return t;
    }
    const Type *typeOperand(Expr *e)
    {
        if (e->type->kind == TK::Type)
            return static_cast<const Type *>(static_cast<ConstNode *>(e)->v.p);
        return nullptr;
    }

    ExprP varNode(Symbol &s, const Token &t)
    {
        ExprP e;
        if (s.global) {
            auto g = node<GlobalVar>(s.type, t.row, t.col);
            g->slot = s.slot;
            e = std::move(g);
        } else if (s.byRef) {
            auto v = node<VarParam>(s.type, t.row, t.col);
            v->slot = s.slot;
            e = std::move(v);
        } else {
            auto l = node<LocalVar>(s.type, t.row, t.col);
            l->slot = s.slot;
            e = std::move(l);
        }
        return e;
    }

    ExprP typeCast(const Type *target, const Token &t)
    {
        expect(Tok::LParen);
        ExprP a = value(parseExpr());
        expect(Tok::RParen);
        if (target->isOrdinal() && a->type->isOrdinal()) {
            if (a->isConst()) {
                auto *k = static_cast<ConstNode *>(a.get());
                k->v.i = target->kind == TK::Integer ? fitInt(target->sub, k->v.i)
                         : target->kind == TK::Boolean ? (k->v.i != 0) : k->v.i;
                k->type = target;
                return a;
            }
            if (target->kind == TK::Integer) {
                auto f = node<FitInt>(target, t.row, t.col);
                f->sub = target->sub;
                f->a = std::move(a);
                return f;
            }
            auto r = node<Retype>(target, t.row, t.col);
            r->a = std::move(a);
            return r;
        }
        if (target->kind == TK::Class && (a->type->kind == TK::Class || a->type->kind == TK::Nil))
            return classCheck(t, std::move(a), target, false);
        return coerce(std::move(a), target);
    }

    std::vector<ExprP> parseArgList()
    {
        std::vector<ExprP> args;
        if (accept(Tok::LParen)) {
            if (!at(Tok::RParen)) {
                do {
                    args.push_back(parseExpr());
                } while (accept(Tok::Comma));
            }
            expect(Tok::RParen);
        }
        return args;
    }

    void bindCallArgs(const ProcSig &sig, std::vector<ExprP> &raw, std::vector<CallArg> &out, const Token &t)
    {
        if (raw.size() > sig.params.size())
            error(QStringLiteral("Too many actual parameters"), raw[sig.params.size()]->row, raw[sig.params.size()]->col);
        if (raw.size() < sig.params.size())
            error(QStringLiteral("Not enough actual parameters"), t);
        for (size_t n = 0; n < raw.size(); ++n) {
            const Param &pm = sig.params[n];
            CallArg a;
            if (pm.mode == Param::Var) {
                ExprP &e = raw[n];
                if (!e->isLValue() || isReadOnly(e.get()))
                    error(QStringLiteral("Variable expected"), e->row, e->col);
                if (!sameType(e->type, pm.type) && !(pm.type->kind == TK::DynArray && pm.type->sub == 1 && e->type->kind == TK::DynArray && sameType(e->type->elem, pm.type->elem)))
                    mismatch(e.get(), pm.type);
                a.expr = std::move(e);
                a.how = CallArg::Ref;
            } else {
                a.expr = coerce(std::move(raw[n]), pm.type);
                a.how = isInt(pm.type) || pm.type->kind == TK::Boolean || pm.type->kind == TK::Char || pm.type->kind == TK::Enum
                            ? CallArg::Int
                        : isFloat(pm.type) ? CallArg::Float
                                           : CallArg::Generic;
            }
            out.push_back(std::move(a));
        }
    }

    ExprP callRoutine(Routine *r, const Token &t)
    {
        if (r->unbound)
            error(QStringLiteral("Cannot call '%1': it has no run-time binding").arg(r->name), t);
        const bool bare = !at(Tok::LParen);
        std::vector<ExprP> raw = parseArgList();
        auto call = node<ScriptCall>(r->sig.result ? r->sig.result : builtins().Void, t.row, t.col);
        call->routine = r;
        call->bare = bare;
        if (bare && !r->sig.params.empty()) {
            call->needsArgs = true;
            return call;
        }
        bindCallArgs(r->sig, raw, call->args, t);
        return call;
    }

    bool isReadOnly(const Expr *e)
    {
        // const parameters and loop variables are read-only; so is anything built on them
        const Expr *x = e;
        for (;;) {
            if (auto *f = dynamic_cast<const FieldAccess *>(x)) {
                x = f->base.get();
                continue;
            }
            if (auto *a = dynamic_cast<const ArrayIndex *>(x)) {
                if (a->dynamic)
                    return false;
                x = a->base.get();
                continue;
            }
            break;
        }
        if (auto *l = dynamic_cast<const LocalVar *>(x))
            return readOnlySlots.count(l->slot) != 0;
        if (auto *g = dynamic_cast<const GlobalVar *>(x))
            return readOnlyGlobals.count(g->slot) != 0;
        return false;
    }
    std::set<int> readOnlySlots, readOnlyGlobals;

    ExprP parsePostfix(ExprP e)
    {
        for (;;) {
            const Token t = cur();
            if (t.kind == Tok::Dot) {
                next();
                const Token nt = cur();
                const QString member = identName();
                if (e->type->kind == TK::Type) {
                    e = classMember(std::move(e), nt, member);
                    continue;
                }
                e = value(std::move(e));
                if (e->type->kind == TK::Class) {
                    e = objectMember(std::move(e), nt, member);
                    continue;
                }
                if (e->type->kind == TK::ClassRef) {
                    e = classRefMember(std::move(e), nt, member);
                    continue;
                }
                if (e->type->kind != TK::Record)
                    error(QStringLiteral("Record or class expected before '.%1'").arg(shortName(member)), nt);
                const int idx = e->type->fieldIndex(member.toUpper());
                if (idx < 0)
                    error(QStringLiteral("Unknown field '%1'").arg(shortName(member)), nt);
                auto f = node<FieldAccess>(e->type->fields[size_t(idx)].type, nt.row, nt.col);
                f->index = idx;
                f->base = std::move(e);
                e = std::move(f);
            } else if (t.kind == Tok::LBrack && e->type->kind == TK::Class) {
                const MemberInfo *m = nullptr;
                for (const ClassInfo *c = e->type->cls; c && !m; c = c->parent)
                    m = c->defaultProp;
                if (!m)
                    error(QStringLiteral("Class %1 has no default property").arg(e->type->displayName()), t);
                e = propertyRef(std::move(e), m, t, true);
            } else if (t.kind == Tok::LBrack) {
                next();
                do {
                    e = value(std::move(e));
                    ExprP ix = value(parseExpr());
                    e = indexOf(std::move(e), std::move(ix), t);
                } while (accept(Tok::Comma));
                expect(Tok::RBrack);
            } else if (t.kind == Tok::LParen && e->type->kind == TK::Proc) {
                std::vector<ExprP> raw = parseArgList();
                auto call = node<IndirectCall>(e->type->sig->result ? e->type->sig->result : builtins().Void, t.row, t.col);
                bindCallArgs(*e->type->sig, raw, call->args, t);
                call->target = std::move(e);
                e = std::move(call);
            } else if (t.kind == Tok::Caret) {
                error(QStringLiteral("Pointers are not supported"), t);
            } else {
                return e;
            }
        }
    }

    // ---- members of host classes -----------------------------------------------------------

    // A property named but not yet read or written: the assignment makes it a setter call.
    struct PropSet : Expr {
        const MemberInfo *member = nullptr;
        const ClassInfo *cls = nullptr;
        std::vector<ExprP> raw; // the object, then the indexes
        void eval(Ctx &c, Value &) override { fail(c, ErInternalError); }
    };

    void checkBound(const ClassInfo *cls, const MemberInfo *m, bool setter, const Token &t, const char *what)
    {
        if (m->intrinsic || bindingFor(cls, m, setter))
            return;
        error(QStringLiteral("Cannot %1 '%2.%3': it has no run-time binding").arg(QLatin1String(what), m->owner->name, m->name), t);
    }

    ExprP objectMember(ExprP self, const Token &nt, const QString &name)
    {
        const ClassInfo *cls = self->type->cls;
        const MemberInfo *m = findMember(cls, name.toUpper());
        if (!m)
            error(QStringLiteral("Unknown identifier '%1' in class %2").arg(shortName(name), cls->name), nt);
        switch (m->kind) {
        case MemberInfo::Constructor:
            error(QStringLiteral("Constructor '%1' must be called on a class").arg(m->name), nt);
        case MemberInfo::Method:
        case MemberInfo::Destructor: {
            checkBound(cls, m, false, nt, "call");
            const bool bare = !at(Tok::LParen);
            std::vector<ExprP> raw = parseArgList();
            if (bare && !m->declared.params.empty())
                error(QStringLiteral("Not enough actual parameters"), nt);
            raw.insert(raw.begin(), std::move(self));
            const Type *rt = m->call->sig.result ? m->call->sig.result : builtins().Void;
            auto call = node<ScriptCall>(rt, nt.row, nt.col);
            call->routine = m->call.get();
            bindCallArgs(m->call->sig, raw, call->args, nt);
            return call;
        }
        case MemberInfo::Property:
            return propertyRef(std::move(self), m, nt, false);
        }
        error(QStringLiteral("Unknown identifier '%1'").arg(shortName(name)), nt);
    }

    // obj.P, obj.P[i, j] or obj[i] (byDefault, at the "["): read unless ":=" follows.
    ExprP propertyRef(ExprP self, const MemberInfo *m, const Token &nt, bool byDefault)
    {
        const ClassInfo *cls = self->type->cls;
        std::vector<ExprP> raw;
        raw.push_back(std::move(self));
        if (!m->declared.params.empty() || byDefault) {
            if (m->declared.params.empty())
                error(QStringLiteral("Property '%1' has no index").arg(m->name), nt);
            const Token bt = cur();
            expect(Tok::LBrack);
            do {
                raw.push_back(parseExpr());
            } while (accept(Tok::Comma));
            expect(Tok::RBrack);
            if (raw.size() - 1 != m->declared.params.size())
                error(QStringLiteral("Property '%1' takes %2 index(es)").arg(m->name).arg(m->declared.params.size()), bt);
        }
        if (at(Tok::Assign)) {
            if (!m->writable)
                error(QStringLiteral("Property '%1' is read-only").arg(m->name), nt);
            checkBound(cls, m, true, nt, "write");
            auto p = node<PropSet>(m->propType, nt.row, nt.col);
            p->member = m;
            p->cls = cls;
            p->raw = std::move(raw);
            return p;
        }
        if (!m->readable)
            error(QStringLiteral("Property '%1' is write-only").arg(m->name), nt);
        checkBound(cls, m, false, nt, "read");
        auto call = node<ScriptCall>(m->propType, nt.row, nt.col);
        call->routine = m->call.get();
        bindCallArgs(m->call->sig, raw, call->args, nt);
        return call;
    }

    ExprP classMember(ExprP typeExpr, const Token &nt, const QString &name)
    {
        const Type *ct = typeOperand(typeExpr.get());
        if (ct->kind != TK::Class)
            error(QStringLiteral("Record or class expected before '.%1'").arg(shortName(name)), nt);
        const ClassInfo *cls = ct->cls;
        const MemberInfo *m = findMember(cls, name.toUpper());
        if (!m)
            error(QStringLiteral("Unknown identifier '%1' in class %2").arg(shortName(name), cls->name), nt);
        if (m->kind != MemberInfo::Constructor)
            error(QStringLiteral("'%1' is not a constructor: call it on an object").arg(m->name), nt);
        if (cls->rt && cls->rt->abstract)
            error(QStringLiteral("Cannot create an instance of abstract class '%1'").arg(cls->name), nt);
        if (!cls->rt || !cls->rt->ctors.contains(m->key))
            error(QStringLiteral("Cannot create '%1': its constructor %2 has no run-time binding").arg(cls->name, m->name), nt);
        Routine *r = constructorOf(ct, m);
        std::vector<ExprP> raw = parseArgList();
        auto call = node<ScriptCall>(ct, nt.row, nt.col);
        call->routine = r;
        bindCallArgs(r->sig, raw, call->args, nt);
        return call;
    }
    QHash<QPair<const ClassInfo *, const MemberInfo *>, Routine *> ctorRoutines;
    Routine *constructorOf(const Type *ct, const MemberInfo *m)
    {
        Routine *&r = ctorRoutines[qMakePair(ct->cls, m)];
        if (!r) {
            auto nr = std::make_unique<Routine>();
            nr->name = ct->cls->name + u'.' + m->name;
            nr->key = nr->name.toUpper();
            nr->sig = m->declared;
            nr->sig.result = ct;
            nr->native = [cls = ct->cls, m](Ctx &c, Value *args, Value &result) { constructObject(c, cls, m, args, result); };
            r = nr.get();
            prog->hostRoutines.push_back(std::move(nr));
        }
        return r;
    }

    // C.Create(...) on a class reference makes an object of the class C holds at run time;
    // C.ClassName answers its name.
    ExprP classRefMember(ExprP ref, const Token &nt, const QString &name)
    {
        const ClassInfo *cls = ref->type->cls;
        const MemberInfo *m = findMember(cls, name.toUpper());
        if (!m)
            error(QStringLiteral("Unknown identifier '%1' in class %2").arg(shortName(name), cls->name), nt);
        Routine *&r = classRefRoutines[qMakePair(cls, m)];
        if (m->key == QLatin1String("CLASSNAME") && m->intrinsic) {
            if (!r) {
                auto nr = std::make_unique<Routine>();
                nr->name = QStringLiteral("ClassName");
                nr->key = nr->name.toUpper();
                nr->sig.params.push_back(Param{QStringLiteral("Class"), ref->type, Param::Value});
                nr->sig.result = builtins().String;
                nr->native = [](Ctx &c, Value *args, Value &result) {
                    const auto *k = static_cast<const ClassInfo *>(args[0].p);
                    if (!k)
                        c.fail(erNullPointerException);
                    setStr(result, k->name);
                };
                r = nr.get();
                prog->hostRoutines.push_back(std::move(nr));
            }
        } else if (m->kind == MemberInfo::Constructor) {
            if (!r) {
                Symbol *self = lookup(cls->key);
                auto nr = std::make_unique<Routine>();
                nr->name = cls->name + u'.' + m->name;
                nr->key = nr->name.toUpper();
                nr->sig.params.push_back(Param{QStringLiteral("Class"), ref->type, Param::Value});
                for (const Param &p : m->declared.params)
                    nr->sig.params.push_back(p);
                nr->sig.result = self && self->kind == Symbol::TypeSym ? self->type : builtins().TObject;
                nr->native = [m](Ctx &c, Value *args, Value &result) {
                    const auto *k = static_cast<const ClassInfo *>(args[0].p);
                    if (!k)
                        c.fail(erNullPointerException);
                    if (k->rt && k->rt->abstract)
                        c.fail(erCustomError, QStringLiteral("Cannot create an instance of abstract class '%1'").arg(k->name));
                    constructObject(c, k, m, args + 1, result);
                };
                r = nr.get();
                prog->hostRoutines.push_back(std::move(nr));
            }
        } else {
            error(QStringLiteral("'%1' is not a constructor: call it on an object").arg(m->name), nt);
        }
        std::vector<ExprP> raw = parseArgList();
        raw.insert(raw.begin(), std::move(ref));
        auto call = node<ScriptCall>(r->sig.result, nt.row, nt.col);
        call->routine = r;
        bindCallArgs(r->sig, raw, call->args, nt);
        return call;
    }
    QHash<QPair<const ClassInfo *, const MemberInfo *>, Routine *> classRefRoutines;

    StmtP propertyWrite(PropSet *p, ExprP rhs, const Token &op)
    {
        std::vector<ExprP> raw = std::move(p->raw);
        raw.push_back(std::move(rhs));
        auto call = node<ScriptCall>(builtins().Void, p->row, p->col);
        call->routine = p->member->setter.get();
        bindCallArgs(call->routine->sig, raw, call->args, op);
        auto s = std::make_unique<ExprStmt>();
        s->e = std::move(call);
        return s;
    }

    ExprP indexOf(ExprP base, ExprP ix, const Token &t)
    {
        const Type *bt = base->type;
        if (bt->kind == TK::String) {
            if (!isInt(ix->type))
                mismatch(ix.get(), builtins().Integer);
            auto r = node<StrCharRead>(builtins().Char, ix->row, ix->col);
            r->s = std::move(base);
            r->index = std::move(ix);
            return r;
        }
        if (bt->kind == TK::StaticArray || bt->kind == TK::DynArray) {
            if (bt->kind == TK::DynArray && !isInt(ix->type))
                mismatch(ix.get(), builtins().Integer);
            if (bt->kind == TK::StaticArray && !(isInt(ix->type) || ix->type->isOrdinal()))
                mismatch(ix.get(), builtins().Integer);
            auto a = node<ArrayIndex>(bt->elem, ix->row, ix->col);
            a->lo = bt->kind == TK::StaticArray ? bt->lo : 0;
            a->dynamic = bt->kind == TK::DynArray;
            a->base = std::move(base);
            a->index = std::move(ix);
            return a;
        }
        error(QStringLiteral("Array type expected"), t);
    }

    // ---- intrinsics -----------------------------------------------------------------------

    struct VoidExpr : Expr {
        StmtP s;
        void eval(Ctx &c, Value &) override { s->exec(c); }
    };
    ExprP asExpr(StmtP s, int row, int col)
    {
        auto v = node<VoidExpr>(builtins().Void, row, col);
        v->s = std::move(s);
        return v;
    }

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
            Value tmp;
            const Value *v = a->peek(c, tmp);
            if (isString)
                return vstr(*v).size();
            return (v->h ? qint64(varr(*v)->items.size()) : 0) - 1;
        }
    };

    ExprP intrinsic(int id, const Token &t)
    {
        const BuiltinTypes &B = builtins();
        const bool paren = at(Tok::LParen);
        std::vector<ExprP> args;
        if (id == inExit || id == inBreak || id == inContinue)
            error(QStringLiteral("'%1' is a statement").arg(t.text), t);
        if (paren)
            args = parseArgList();
        auto need = [&](size_t lo, size_t hi) {
            if (args.size() < lo)
                error(QStringLiteral("Not enough actual parameters"), t);
            if (args.size() > hi)
                error(QStringLiteral("Too many actual parameters"), t);
        };
        switch (id) {
        case inLength: {
            need(1, 1);
            ExprP a = value(std::move(args[0]));
            if (a->type->kind == TK::StaticArray)
                return constInt(a->type->hi - a->type->lo + 1, B.Integer, t.row, t.col);
            if (a->type->kind == TK::Char)
                return constInt(1, B.Integer, t.row, t.col);
            if (a->type->kind != TK::String && a->type->kind != TK::DynArray)
                error(QStringLiteral("Type mismatch"), a->row, a->col);
            auto n = node<LengthNode>(B.Integer, t.row, t.col);
            n->isString = a->type->kind == TK::String;
            n->a = std::move(a);
            return n->a->isConst() ? fold(std::move(n)) : std::move(n);
        }
        case inHigh:
        case inLow: {
            need(1, 1);
            const Type *tt = typeOperand(args[0].get());
            const Type *src = tt ? tt : args[0]->type;
            if (src->kind == TK::StaticArray || src->isOrdinal()) {
                const Type *rt = src->kind == TK::StaticArray ? B.Integer : src;
                return constInt(id == inHigh ? src->hi : src->lo, rt, t.row, t.col);
            }
            if (tt)
                error(QStringLiteral("Type mismatch"), args[0]->row, args[0]->col);
            if (src->kind == TK::DynArray || src->kind == TK::String) {
                if (id == inLow)
                    return constInt(src->kind == TK::String ? 1 : 0, B.Integer, t.row, t.col);
                auto n = node<HighLowDyn>(B.Integer, t.row, t.col);
                n->isString = src->kind == TK::String;
                n->a = std::move(args[0]);
                return n;
            }
            error(QStringLiteral("Type mismatch"), args[0]->row, args[0]->col);
        }
        case inSetLength: {
            need(2, 2);
            ExprP target = std::move(args[0]);
            if (!target->isLValue() || isReadOnly(target.get()))
                error(QStringLiteral("Variable expected"), target->row, target->col);
            if (target->type->kind != TK::String && target->type->kind != TK::DynArray)
                error(QStringLiteral("Type mismatch"), target->row, target->col);
            auto s = std::make_unique<SetLengthNode>();
            s->row = t.row;
            s->col = t.col;
            s->isString = target->type->kind == TK::String;
            s->elem = target->type->elem;
            s->len = coerce(value(std::move(args[1])), B.Int64);
            s->target = std::move(target);
            return asExpr(std::move(s), t.row, t.col);
        }
        case inInc:
        case inDec: {
            need(1, 2);
            ExprP target = std::move(args[0]);
            if (!target->isLValue() || isReadOnly(target.get()))
                error(QStringLiteral("Variable expected"), target->row, target->col);
            if (!target->type->isOrdinal())
                error(QStringLiteral("Ordinal type expected"), target->row, target->col);
            auto s = std::make_unique<IncDec>();
            s->row = t.row;
            s->col = t.col;
            s->dec = id == inDec;
            s->sub = isInt(target->type) ? target->type->sub : target->type->kind == TK::Char ? U16 : I64;
            if (args.size() == 2)
                s->delta = coerce(value(std::move(args[1])), B.Int64);
            s->target = std::move(target);
            return asExpr(std::move(s), t.row, t.col);
        }
        case inOrd: {
            need(1, 1);
            ExprP a = value(std::move(args[0]));
            if (!a->type->isOrdinal())
                error(QStringLiteral("Ordinal type expected"), a->row, a->col);
            return retype(std::move(a), isInt(a->type) ? a->type : B.Integer);
        }
        case inChr: {
            need(1, 1);
            ExprP a = coerce(value(std::move(args[0])), B.Int64);
            auto f = node<FitInt>(B.Char, t.row, t.col);
            f->sub = U16;
            const bool c = a->isConst();
            f->a = std::move(a);
            return c ? fold(std::move(f)) : std::move(f);
        }
        case inSucc:
        case inPred: {
            need(1, 1);
            ExprP a = value(std::move(args[0]));
            if (!a->type->isOrdinal())
                error(QStringLiteral("Ordinal type expected"), a->row, a->col);
            const Type *rt = a->type;
            ExprP one = constInt(1, B.Integer, t.row, t.col);
            ExprP r = id == inSucc ? mk2<IntBin, OpAdd>(rt, std::move(a), std::move(one), t)
                                   : mk2<IntBin, OpSub>(rt, std::move(a), std::move(one), t);
            return r;
        }
        case inAssigned: {
            need(1, 1);
            ExprP a = std::move(args[0]);
            if (auto *call = dynamic_cast<ScriptCall *>(a.get()); call && call->bare)
                error(QStringLiteral("Variable expected"), a->row, a->col);
            a = value(std::move(a));
            if (a->type->kind == TK::Proc) {
                auto n = node<ProcAssigned>(B.Boolean, t.row, t.col);
                n->a = std::move(a);
                return n;
            }
            if (a->type->kind == TK::ClassRef) {
                auto n = node<RefEq>(B.Boolean, t.row, t.col);
                n->equal = false;
                n->a = std::move(a);
                n->b = node<ConstNode>(B.Nil, t.row, t.col);
                return n;
            }
            if (a->type->kind == TK::Class || a->type->kind == TK::DynArray || a->type->kind == TK::Nil) {
                auto n = node<HeapAssigned>(B.Boolean, t.row, t.col);
                n->a = std::move(a);
                return n;
            }
            error(QStringLiteral("Type mismatch"), a->row, a->col);
        }
        case inAbs: {
            need(1, 1);
            ExprP a = value(std::move(args[0]));
            if (isInt(a->type)) {
                auto n = node<IntAbs>(a->type->sub == I64 ? B.Int64 : B.Integer, t.row, t.col);
                const bool c = a->isConst();
                n->a = std::move(a);
                return c ? fold(std::move(n)) : std::move(n);
            }
            if (isFloat(a->type)) {
                auto n = node<FloatAbs>(B.Double, t.row, t.col);
                const bool c = a->isConst();
                n->a = std::move(a);
                return c ? fold(std::move(n)) : std::move(n);
            }
            error(QStringLiteral("Type mismatch"), a->row, a->col);
        }
        case inRandom: {
            need(0, 1);
            if (args.empty())
                return node<FloatRandom>(B.Double, t.row, t.col);
            auto n = node<IntRandom>(B.Integer, t.row, t.col);
            n->a = coerce(value(std::move(args[0])), B.Int64);
            return n;
        }
        case inFormat: {
            need(2, 2);
            auto f = node<FormatNode>(B.String, t.row, t.col);
            f->fmt = coerce(value(std::move(args[0])), B.String);
            ExprP list = std::move(args[1]);
            if (list->type->kind != TK::Bracket)
                error(QStringLiteral("Array of const expected"), list->row, list->col);
            for (auto &el : static_cast<BracketList *>(list.get())->elems) {
                if (el.hi)
                    error(QStringLiteral("Range not allowed in an array"), el.hi->row, el.hi->col);
                ExprP v = value(std::move(el.lo));
                const Type *vt = v->type;
                if (!(vt->isOrdinal() || isFloat(vt) || isStrLike(vt)))
                    error(QStringLiteral("Type mismatch"), v->row, v->col);
                f->args.push_back(std::move(v));
            }
            return f;
        }
        case inRaiseException: {
            need(2, 2);
            auto r = node<RaiseNode>(B.Void, t.row, t.col);
            r->code = coerce(value(std::move(args[0])), B.TIFException);
            r->param = coerce(value(std::move(args[1])), B.String);
            return r;
        }
        case inExceptionType:
        case inExceptionParam: {
            need(0, 0);
            auto n = node<ExceptionInfo>(id == inExceptionType ? B.TIFException : B.String, t.row, t.col);
            n->param = id == inExceptionParam;
            return n;
        }
        default:
            break;
        }
        error(QStringLiteral("Unknown identifier '%1'").arg(t.text), t);
    }
    ExprP retype(ExprP a, const Type *t)
    {
        if (a->isConst()) {
            a->type = t;
            return a;
        }
        auto r = node<Retype>(t, a->row, a->col);
        r->a = std::move(a);
        return r;
    }

    // ---- statements -----------------------------------------------------------------------

    StmtP parseStatement()
    {
        Nest nest(*this);
        const Token t = cur();
        StmtP s;
        switch (t.kind) {
        case Tok::Begin: {
            next();
            auto b = std::make_unique<Block>();
            parseStatements(b->list, Tok::End);
            expect(Tok::End);
            s = std::move(b);
            break;
        }
        case Tok::If: {
            next();
            auto i = std::make_unique<IfStmt>();
            i->cond = condition(parseExpr());
            expect(Tok::Then);
            i->then = optStatement();
            if (accept(Tok::Else))
                i->other = optStatement();
            s = std::move(i);
            break;
        }
        case Tok::While: {
            next();
            auto w = std::make_unique<WhileStmt>();
            w->cond = condition(parseExpr());
            expect(Tok::Do);
            ++loopDepth;
            w->body = loopBody();
            --loopDepth;
            s = std::move(w);
            break;
        }
        case Tok::Repeat: {
            next();
            auto r = std::make_unique<RepeatStmt>();
            auto b = std::make_unique<Block>();
            ++loopDepth;
            parseStatements(b->list, Tok::Until);
            --loopDepth;
            expect(Tok::Until);
            b->row = t.row;
            b->col = t.col;
            r->body = std::move(b);
            r->cond = condition(parseExpr());
            s = std::move(r);
            break;
        }
        case Tok::For:
            s = parseFor();
            break;
        case Tok::Case:
            s = parseCase();
            break;
        case Tok::Try:
            s = parseTry();
            break;
        case Tok::With:
            s = parseWith();
            break;
        case Tok::Raise: {
            next();
            if (!exceptDepth)
                error(QStringLiteral("'raise' without an exception is only allowed in an except block"), t);
            if (!at(Tok::Semi) && !at(Tok::End) && !at(Tok::Else) && !at(Tok::Until) && !at(Tok::Except)
                && !at(Tok::Finally))
                error(QStringLiteral("Use RaiseException to raise an exception"), cur());
            s = std::make_unique<ReRaise>();
            break;
        }
        case Tok::Ident:
            s = parseSimpleStatement();
            break;
        default:
            s = std::make_unique<EmptyStmt>();
            break;
        }
        s->row = t.row;
        s->col = t.col;
        return s;
    }

    StmtP optStatement()
    {
        if (at(Tok::Else) || at(Tok::End) || at(Tok::Semi) || at(Tok::Until)) {
            auto e = std::make_unique<EmptyStmt>();
            e->row = cur().row;
            e->col = cur().col;
            return e;
        }
        return parseStatement();
    }
    StmtP loopBody() { return optStatement(); }

    ExprP condition(ExprP e)
    {
        e = value(std::move(e));
        if (e->type->kind != TK::Boolean)
            error(QStringLiteral("Type mismatch: Boolean expected, %1 found").arg(e->type->displayName()), e->row, e->col);
        return e;
    }

    void parseStatements(std::vector<StmtP> &list, Tok end, Tok end2 = Tok::Eof)
    {
        for (;;) {
            if (at(end) || at(end2))
                return;
            if (at(Tok::Eof))
                return; // the caller decides whether a missing end is fine
            StmtP s = parseStatement();
            if (!dynamic_cast<EmptyStmt *>(s.get()))
                list.push_back(std::move(s));
            if (at(end) || at(end2) || at(Tok::Eof))
                return;
            if (!accept(Tok::Semi))
                expected(QStringLiteral("';'"));
        }
    }

    StmtP parseSimpleStatement()
    {
        const Token t = cur();
        if (t.key == QLatin1String("EXIT") || t.key == QLatin1String("BREAK") || t.key == QLatin1String("CONTINUE")) {
            Symbol *s = lookup(t.key);
            if (s && s->kind == Symbol::Intrinsic) {
                next();
                if (at(Tok::LParen) && peekTok().kind == Tok::RParen) {
                    next();
                    next();
                }
                auto f = std::make_unique<FlowStmt>();
                if (s->intrinsic == inExit) {
                    f->flow = Flow::Exit;
                } else {
                    if (!loopDepth)
                        error(QStringLiteral("'%1' outside a loop").arg(t.text), t);
                    f->flow = s->intrinsic == inBreak ? Flow::Break : Flow::Continue;
                }
                return f;
            }
        }
        ExprP target = parseIdent();
        target = parsePostfix(std::move(target));
        if (at(Tok::Assign)) {
            const Token op = cur();
            next();
            ExprP rhs = parseExpr();
            return assignment(std::move(target), std::move(rhs), op);
        }
        if (auto *v = dynamic_cast<VoidExpr *>(target.get()))
            return std::move(v->s);
        if (auto *call = dynamic_cast<ScriptCall *>(target.get())) {
            if (call->bare && call->needsArgs)
                error(QStringLiteral("Not enough actual parameters"), t);
        } else if (!dynamic_cast<IndirectCall *>(target.get()) && !dynamic_cast<RaiseNode *>(target.get())
                   && !dynamic_cast<FormatNode *>(target.get())) {
            if (target->type->kind == TK::Proc) {
                // a procedural variable named alone calls it
                auto call = node<IndirectCall>(target->type->sig->result ? target->type->sig->result : builtins().Void, t.row, t.col);
                std::vector<ExprP> none;
                bindCallArgs(*target->type->sig, none, call->args, t);
                call->target = std::move(target);
                target = std::move(call);
            } else {
                error(QStringLiteral("Statement expected"), t);
            }
        }
        auto s = std::make_unique<ExprStmt>();
        s->e = std::move(target);
        return s;
    }

    StmtP assignment(ExprP target, ExprP rhs, const Token &op)
    {
        if (auto *ps = dynamic_cast<PropSet *>(target.get()))
            return propertyWrite(ps, std::move(rhs), op);
        if (auto *sc = dynamic_cast<StrCharRead *>(target.get())) {
            if (!sc->s->isLValue() || isReadOnly(sc->s.get()))
                error(QStringLiteral("Variable expected"), target->row, target->col);
            auto w = std::make_unique<StrCharWrite>();
            w->e = coerce(value(std::move(rhs)), builtins().Char);
            w->index = std::move(sc->index);
            w->target = std::move(sc->s);
            return w;
        }
        if (!target->isLValue() || isReadOnly(target.get()))
            error(QStringLiteral("Left side cannot be assigned to"), target->row, target->col);
        const Type *tt = target->type;
        if (rhs->type->kind != TK::Bracket && !(tt->kind == TK::Proc))
            rhs = value(std::move(rhs));
        // s := s + x appends in place
        if (tt->kind == TK::String) {
            if (auto *cat = dynamic_cast<StrConcat *>(rhs.get()); cat && sameVar(cat->a.get(), target.get())) {
                auto a = std::make_unique<AppendStr>();
                a->row = op.row;
                a->col = op.col;
                a->e = std::move(cat->b);
                a->target = std::move(target);
                return a;
            }
        }
        rhs = coerce(std::move(rhs), tt);
        if (auto *gv = dynamic_cast<GlobalVar *>(target.get())) {
            if (isInt(tt) || tt->kind == TK::Boolean || tt->kind == TK::Char || tt->kind == TK::Enum) {
                auto a = std::make_unique<AssignGlobalInt>();
                a->slot = gv->slot;
                a->e = std::move(rhs);
                return a;
            }
        }
        if (auto *lv = dynamic_cast<LocalVar *>(target.get())) {
            if (isInt(tt) || tt->kind == TK::Boolean || tt->kind == TK::Char || tt->kind == TK::Enum) {
                auto a = std::make_unique<AssignLocalInt>();
                a->slot = lv->slot;
                a->e = std::move(rhs);
                return a;
            }
            if (isFloat(tt)) {
                auto a = std::make_unique<AssignLocalFloat>();
                a->slot = lv->slot;
                a->e = std::move(rhs);
                return a;
            }
        }
        auto a = std::make_unique<Assign>();
        a->target = std::move(target);
        a->e = std::move(rhs);
        return a;
    }
    static bool sameVar(const Expr *a, const Expr *b)
    {
        if (auto *x = dynamic_cast<const LocalVar *>(a))
            if (auto *y = dynamic_cast<const LocalVar *>(b))
                return x->slot == y->slot;
        if (auto *x = dynamic_cast<const GlobalVar *>(a))
            if (auto *y = dynamic_cast<const GlobalVar *>(b))
                return x->slot == y->slot;
        if (auto *x = dynamic_cast<const VarParam *>(a))
            if (auto *y = dynamic_cast<const VarParam *>(b))
                return x->slot == y->slot;
        return false;
    }

    StmtP parseFor()
    {
        next();
        const Token vt = cur();
        const QString name = identName();
        Symbol *s = lookup(name.toUpper());
        if (!s || s->kind != Symbol::Var)
            error(QStringLiteral("Variable expected"), vt);
        if (s->byRef || !s->type->isOrdinal())
            error(QStringLiteral("For loop variable must be a simple ordinal variable"), vt);
        s->used = true;
        auto f = std::make_unique<ForStmt>();
        f->var = varNode(*s, vt);
        expect(Tok::Assign);
        f->from = coerce(value(parseExpr()), isInt(s->type) ? builtins().Int64 : s->type);
        if (accept(Tok::Downto))
            f->down = true;
        else
            expect(Tok::To);
        f->to = coerce(value(parseExpr()), isInt(s->type) ? builtins().Int64 : s->type);
        expect(Tok::Do);
        auto &ro = s->global ? readOnlyGlobals : readOnlySlots;
        const bool had = ro.count(s->slot) != 0;
        ro.insert(s->slot);
        ++loopDepth;
        f->body = loopBody();
        --loopDepth;
        if (!had)
            ro.erase(s->slot);
        return f;
    }

    StmtP parseCase()
    {
        const Token t = cur();
        next();
        auto c = std::make_unique<CaseStmt>();
        c->selector = value(parseExpr());
        const Type *st = c->selector->type;
        c->isString = st->kind == TK::String;
        if (!st->isOrdinal() && !c->isString)
            error(QStringLiteral("Ordinal expression expected"), c->selector->row, c->selector->col);
        expect(Tok::Of);
        while (!at(Tok::Else) && !at(Tok::End)) {
            CaseBranch b;
            do {
                const Token lt = cur();
                ExprP lo = value(parseExpr());
                if (c->isString) {
                    lo = coerce(std::move(lo), builtins().String);
                    if (!lo->isConst())
                        error(QStringLiteral("Constant expression expected"), lt);
                    b.texts.push_back(vstr(static_cast<ConstNode *>(lo.get())->v));
                    continue;
                }
                lo = coerce(std::move(lo), isInt(st) ? builtins().Int64 : st);
                if (!lo->isConst())
                    error(QStringLiteral("Constant expression expected"), lt);
                qint64 a = static_cast<ConstNode *>(lo.get())->v.i, z = a;
                if (accept(Tok::DotDot)) {
                    ExprP hi = coerce(value(parseExpr()), isInt(st) ? builtins().Int64 : st);
                    if (!hi->isConst())
                        error(QStringLiteral("Constant expression expected"), lt);
                    z = static_cast<ConstNode *>(hi.get())->v.i;
                }
                b.ranges.emplace_back(a, z);
            } while (accept(Tok::Comma));
            expect(Tok::Colon);
            b.body = optStatement();
            c->branches.push_back(std::move(b));
            if (!accept(Tok::Semi))
                break;
        }
        if (accept(Tok::Else)) {
            auto b = std::make_unique<Block>();
            b->row = cur().row;
            b->col = cur().col;
            parseStatements(b->list, Tok::End);
            c->other = std::move(b);
        }
        expect(Tok::End);
        (void)t;
        return c;
    }

    // with a, b do S: the members of b, then of a, come before every other name in S.
    struct WithScope {
        const Type *type = nullptr;
        int slot = 0;
        bool global = false;
        bool byRef = false;
    };
    std::vector<WithScope> withScopes;

    StmtP parseWith()
    {
        next();
        auto w = std::make_unique<WithStmt>();
        const size_t outer = withScopes.size();
        do {
            ExprP e = value(parseExpr());
            if (e->type->kind != TK::Record && e->type->kind != TK::Class)
                error(QStringLiteral("Record or class expected"), e->row, e->col);
            WithScope ws;
            ws.type = e->type;
            ws.byRef = e->type->kind == TK::Record && e->isLValue() && !isReadOnly(e.get());
            if (scope) {
                ws.slot = scope->nextSlot++;
            } else {
                ws.global = true;
                prog->globals.push_back(builtins().Integer); // filled and cleared by the statement
                prog->globalPos.emplace_back(e->row, e->col);
                ws.slot = int(prog->globals.size()) - 1;
            }
            w->targets.push_back(WithStmt::Target{std::move(e), ws.slot, ws.global, ws.byRef});
            withScopes.push_back(ws);
        } while (accept(Tok::Comma));
        expect(Tok::Do);
        w->body = optStatement();
        withScopes.resize(outer);
        return w;
    }

    // A name inside a with statement that is a field or member of one of its targets.
    ExprP withMember(const Token &t)
    {
        for (auto it = withScopes.rbegin(); it != withScopes.rend(); ++it) {
            const bool isRecord = it->type->kind == TK::Record;
            const int field = isRecord ? it->type->fieldIndex(t.key) : -1;
            const MemberInfo *m = isRecord ? nullptr : findMember(it->type->cls, t.key);
            if (field < 0 && !m)
                continue;
            next();
            auto self = node<WithTarget>(it->type, t.row, t.col);
            self->slot = it->slot;
            self->global = it->global;
            self->byRef = it->byRef;
            if (m)
                return objectMember(std::move(self), t, t.text);
            auto f = node<FieldAccess>(it->type->fields[size_t(field)].type, t.row, t.col);
            f->index = field;
            f->base = std::move(self);
            return f;
        }
        return nullptr;
    }

    StmtP parseTry()
    {
        next();
        auto body = std::make_unique<Block>();
        parseStatements(body->list, Tok::Except, Tok::Finally);
        if (accept(Tok::Finally)) {
            auto f = std::make_unique<TryFinally>();
            auto fin = std::make_unique<Block>();
            parseStatements(fin->list, Tok::End);
            expect(Tok::End);
            f->body = std::move(body);
            f->fin = std::move(fin);
            return f;
        }
        if (!accept(Tok::Except))
            expected(QStringLiteral("'except' or 'finally'"));
        auto e = std::make_unique<TryExcept>();
        auto h = std::make_unique<Block>();
        if (at(Tok::Ident) && cur().key == QLatin1String("ON"))
            error(QStringLiteral("'on' handlers are not supported; use ExceptionType"), cur());
        ++exceptDepth;
        parseStatements(h->list, Tok::End);
        --exceptDepth;
        expect(Tok::End);
        e->body = std::move(body);
        e->handler = std::move(h);
        return e;
    }

    // ---- declarations ---------------------------------------------------------------------

    void parseConstSection()
    {
        next();
        while (at(Tok::Ident)) {
            const Token t = cur();
            const QString name = identName();
            const Type *declared = nullptr;
            if (accept(Tok::Colon))
                declared = parseType();
            expect(Tok::Eq);
            ExprP e = parseExpr();
            if (declared)
                e = coerce(std::move(e), declared);
            else
                e = value(std::move(e));
            if (!e->isConst())
                error(QStringLiteral("Constant expression expected"), e->row, e->col);
            Symbol &s = declare(name, Symbol::Const, t);
            s.type = e->type;
            s.value = static_cast<ConstNode *>(e.get())->v;
            expect(Tok::Semi);
        }
    }

    void parseTypeSection()
    {
        next();
        while (at(Tok::Ident)) {
            const Token t = cur();
            const QString name = identName();
            expect(Tok::Eq);
            const Type *ty = parseType(name);
            Symbol &s = declare(name, Symbol::TypeSym, t);
            s.type = ty;
            expect(Tok::Semi);
        }
    }

    void parseVarSection()
    {
        next();
        while (at(Tok::Ident)) {
            std::vector<Token> names;
            do {
                names.push_back(cur());
                identName();
            } while (accept(Tok::Comma));
            expect(Tok::Colon);
            const Type *ty = parseType();
            ExprP init;
            if (accept(Tok::Eq)) {
                if (names.size() != 1)
                    error(QStringLiteral("Only one variable can be initialised"), names[0]);
                init = coerce(parseExpr(), ty);
                if (!init->isConst())
                    error(QStringLiteral("Constant expression expected"), init->row, init->col);
            }
            for (const Token &n : names) {
                Symbol &s = declare(n.text, Symbol::Var, n);
                s.type = ty;
                s.slot = newSlot(ty, s.global, n);
                if (init) {
                    auto a = std::make_unique<Assign>();
                    a->row = n.row;
                    a->col = n.col;
                    a->target = varNode(s, n);
                    auto k = node<ConstNode>(ty, n.row, n.col);
                    k->v = static_cast<ConstNode *>(init.get())->v;
                    a->e = std::move(k);
                    pendingInits.push_back(std::move(a));
                    s.used = true;
                }
            }
            expect(Tok::Semi);
        }
    }
    std::vector<StmtP> pendingInits;

    void parseRoutine()
    {
        const bool isFunc = at(Tok::Function);
        next();
        const Token nt = cur();
        const QString name = identName();
        const QString key = name.toUpper();
        if (scope)
            error(QStringLiteral("Nested routines are not supported"), nt);
        auto sig = std::make_unique<ProcSig>();
        const bool hasParams = at(Tok::LParen);
        if (hasParams)
            parseParams(*sig);
        if (isFunc) {
            expect(Tok::Colon);
            sig->result = parseTypeName();
        }
        expect(Tok::Semi);
        Routine *r = nullptr;
        auto existing = globals.find(key);
        if (existing != globals.end() && existing->kind == Symbol::Proc && !existing->routine->defined && !existing->routine->isNative()) {
            r = existing->routine;
            if ((hasParams || isFunc) && !Impl::sigEqual(r->sig, *sig))
                error(QStringLiteral("Declaration of '%1' differs from the forward declaration").arg(name), nt);
        } else {
            prog->routines.push_back(std::make_unique<Routine>());
            r = prog->routines.back().get();
            r->name = name;
            r->key = key;
            r->sig = *sig;
            r->row = nt.row;
            r->col = nt.col;
            Symbol &s = declare(name, Symbol::Proc, nt);
            s.routine = r;
        }
        if (at(Tok::Ident) && cur().key == QLatin1String("FORWARD")) {
            next();
            expect(Tok::Semi);
            forwards.push_back(r);
            return;
        }
        r->defined = true;
        scope = std::make_unique<RoutineScope>();
        scope->routine = r;
        readOnlySlots.clear();
        for (const Param &pm : r->sig.params) {
            Symbol &s = declareParam(pm, nt);
            s.slot = scope->nextSlot++;
            s.byRef = pm.mode == Param::Var;
            if (pm.mode == Param::Const)
                readOnlySlots.insert(s.slot);
        }
        if (r->sig.result) {
            Symbol &s = scope->locals[QStringLiteral("RESULT")];
            s.kind = Symbol::Var;
            s.name = QStringLiteral("Result");
            s.type = r->sig.result;
            s.used = true;
            r->resultSlot = scope->nextSlot++;
            s.slot = r->resultSlot;
            const TK k = r->sig.result->kind;
            if (k != TK::Integer && k != TK::Boolean && k != TK::Char && k != TK::Enum)
                r->localInits.emplace_back(r->resultSlot, r->sig.result);
        }
        std::vector<StmtP> inits;
        for (;;) {
            if (at(Tok::Var)) {
                parseVarSection();
            } else if (at(Tok::Const)) {
                parseConstSection();
            } else if (at(Tok::Type)) {
                parseTypeSection();
            } else if (at(Tok::Procedure) || at(Tok::Function)) {
                error(QStringLiteral("Nested routines are not supported"), cur());
            } else {
                break;
            }
        }
        inits.swap(pendingInits);
        const Token bt = cur();
        expect(Tok::Begin);
        auto body = std::make_unique<Block>();
        body->row = bt.row;
        body->col = bt.col;
        for (auto &i : inits)
            body->list.push_back(std::move(i));
        parseStatements(body->list, Tok::End);
        r->endRow = cur().row;
        expect(Tok::End);
        expect(Tok::Semi);
        r->body = std::move(body);
        r->frameSize = scope->nextSlot;
        for (auto it = scope->locals.begin(); it != scope->locals.end(); ++it)
            if (it->kind == Symbol::Var && !it->used && it->row > 0)
                hint(QStringLiteral("Variable '%1' never used").arg(it->name), it->row, it->col);
        scope.reset();
        readOnlySlots.clear();
    }
    std::vector<Routine *> forwards;

    Symbol &declareParam(const Param &pm, const Token &at)
    {
        const QString key = pm.name.toUpper();
        if (scope->locals.contains(key))
            error(QStringLiteral("Duplicate identifier '%1'").arg(pm.name), at);
        Symbol &s = scope->locals[key];
        s.kind = Symbol::Var;
        s.name = pm.name;
        s.type = pm.type;
        s.used = true;
        return s;
    }

    void parseProgram(Program &program)
    {
        prog = &program;
        pool = &program.types;
        if (at(Tok::Program) || at(Tok::Unit)) {
            next();
            identName();
            expect(Tok::Semi);
        }
        auto main = std::make_unique<Block>();
        for (;;) {
            switch (cur().kind) {
            case Tok::Uses:
                next();
                do {
                    identName();
                } while (accept(Tok::Comma));
                expect(Tok::Semi);
                continue;
            case Tok::Const:
                parseConstSection();
                continue;
            case Tok::Type:
                parseTypeSection();
                continue;
            case Tok::Var:
                parseVarSection();
                for (auto &i : pendingInits)
                    main->list.push_back(std::move(i));
                pendingInits.clear();
                continue;
            case Tok::Procedure:
            case Tok::Function:
                parseRoutine();
                continue;
            case Tok::Begin: {
                const Token bt = cur();
                next();
                auto body = std::make_unique<Block>();
                body->row = bt.row;
                body->col = bt.col;
                parseStatements(body->list, Tok::End);
                if (accept(Tok::End)) {
                    if (!accept(Tok::Dot) && !at(Tok::Eof))
                        expected(QStringLiteral("'.'"));
                } // a missing final "end." is tolerated
                main->list.push_back(std::move(body));
                break;
            }
            case Tok::Eof:
                break;
            default:
                error(QStringLiteral("'begin' expected"), cur());
            }
            break;
        }
        for (Routine *r : forwards)
            if (!r->defined)
                error(QStringLiteral("Unsatisfied forward declaration '%1'").arg(r->name), r->row, r->col);
        for (auto it = globals.begin(); it != globals.end(); ++it)
            if (it->kind == Symbol::Var && !it->used)
                hint(QStringLiteral("Variable '%1' never used").arg(it->name), it->row, it->col);
        program.main = std::move(main);
    }
};

// ---- nodes that need the compiler's helpers -----------------------------------------------------

Flow Compiler::Impl::SetLengthNode::exec(Ctx &c)
{
    const qint64 n = len->evalInt(c);
    if (n < 0)
        c.fail(ErOutOfRange, {}, len->row, len->col);
    HeapObj *owner = nullptr;
    Value *p = target->ref(c, &owner);
    if (isString) {
        checkStringSize(c, n, row, col);
        QString &s = mutStr(*p);
        s.resize(qsizetype(n), QChar(u' '));
        recountStr(*p);
        return Flow::Normal;
    }
    if (n == 0) {
        p->clear();
        p->k = VK::Arr;
        return Flow::Normal;
    }
    ArrObj *old = varr(*p);
    const size_t have = old ? old->items.size() : 0;
    if (old && old->rc == 1 && old->pins == 0) {
        if (size_t(n) > have) {
            g_liveCells += n - qint64(have);
            if (g_liveCells > g_cellLimit) {
                g_liveCells -= n - qint64(have);
                c.fail(erOutOfMemory, {}, row, col);
            }
        } else {
            g_liveCells -= qint64(have) - n;
        }
        old->items.resize(size_t(n));
        if (size_t(n) > have && (elem->kind == TK::Record || elem->kind == TK::StaticArray || elem->kind == TK::Float))
            for (size_t k = have; k < size_t(n); ++k)
                old->items[k] = defaultValue(elem);
        return Flow::Normal;
    }
    if (g_liveCells + n > g_cellLimit)
        c.fail(erOutOfMemory, {}, row, col);
    auto *a = new ArrObj(size_t(n));
    Value nv;
    nv.setHeap(VK::Arr, a);
    for (size_t k = 0; k < size_t(n); ++k)
        a->items[k] = k < have ? old->items[k] : defaultValue(elem);
    *p = std::move(nv);
    return Flow::Normal;
}

void Compiler::Impl::FormatNode::eval(Ctx &c, Value &out)
{
    Value f;
    fmt->eval(c, f);
    std::vector<std::pair<const Type *, Value>> values;
    values.reserve(args.size());
    for (auto &a : args) {
        values.emplace_back(a->type, Value());
        a->eval(c, values.back().second);
    }
    formatArgs(c, vstr(f), values, out, row, col);
}

// ---- Compiler ---------------------------------------------------------------------------------

Compiler::Compiler(std::vector<const LibraryDecls *> libraries, QList<CompilerMessage> &messages)
    : d(std::make_unique<Impl>())
{
    d->libs = std::move(libraries);
    d->messages = &messages;
}

Compiler::~Compiler() = default;

std::unique_ptr<Program> Compiler::compile(const QString &text, std::shared_ptr<const Resolved> resolved)
{
    try {
        d->toks = scanPascal(text);
    } catch (const LexError &e) {
        d->messages->append(CompilerMessage{MessageKind::Error, e.text, e.row, e.col});
        return nullptr;
    }
    auto program = std::make_unique<Program>();
    program->resolved = resolved;
    try {
        d->prog = program.get();
        d->pool = &program->types;
        // registered variables of the host: globals the host fills before each run
        std::vector<const Resolved *> chain;
        for (const Resolved *r = resolved.get(); r; r = r->base.get())
            chain.insert(chain.begin(), r);
        for (const Resolved *r : chain) {
            for (const auto &v : r->vars) {
                Token at;
                at.row = at.col = 0;
                Symbol &s = d->declare(v.first, Symbol::Var, at);
                s.type = v.second;
                s.used = true;
                s.slot = d->newSlot(v.second, s.global, at);
                program->registered.insert(v.first.toUpper(), s.slot);
            }
        }
        d->parseProgram(*program);
    } catch (const CompileError &e) {
        d->messages->append(CompilerMessage{MessageKind::Error, e.text, e.row, e.col});
        return nullptr;
    }
    return program;
}

std::unique_ptr<Routine> Compiler::parseHeading(const QString &text, LibraryDecls &into, HeadingInfo *info,
                                                const std::vector<const LibraryDecls *> &also, UnknownTypeFn unknown)
{
    QList<CompilerMessage> msgs;
    Compiler c(also, msgs);
    Impl &d = *c.d;
    try {
        d.toks = scanPascal(text);
    } catch (const LexError &e) {
        throw CompileError{e.text, e.row, e.col};
    }
    d.pool = &into.types;
    d.target = &into.symbols;
    d.unknownType = std::move(unknown);
    d.useStd = false;
    HeadingInfo h;
    if (d.accept(Tok::Function)) {
        h.kind = HeadingInfo::Function;
    } else if (d.accept(Tok::Procedure)) {
        h.kind = HeadingInfo::Procedure;
    } else if (d.at(Tok::Ident) && d.cur().key == QLatin1String("CONSTRUCTOR") && d.peekTok().kind == Tok::Ident) {
        d.next();
        h.kind = HeadingInfo::Constructor;
    } else if (d.at(Tok::Ident) && d.cur().key == QLatin1String("DESTRUCTOR") && d.peekTok().kind == Tok::Ident) {
        d.next();
        h.kind = HeadingInfo::Destructor;
    } else if (info && d.at(Tok::Ident)) {
        h.kind = HeadingInfo::Bare; // a method declared without its keyword
    } else {
        d.expected(QStringLiteral("'procedure' or 'function'"));
    }
    auto r = std::make_unique<Routine>();
    r->name = d.identName();
    r->key = r->name.toUpper();
    if (d.at(Tok::LParen))
        d.parseParams(r->sig);
    if (h.kind == HeadingInfo::Function || (h.kind == HeadingInfo::Bare && d.at(Tok::Colon))) {
        d.expect(Tok::Colon);
        r->sig.result = d.parseTypeName();
        if (h.kind == HeadingInfo::Bare)
            h.kind = HeadingInfo::Function;
    } else if (h.kind == HeadingInfo::Bare) {
        h.kind = HeadingInfo::Procedure;
    }
    // directives: virtual, abstract, override, overload, calling conventions
    for (;;) {
        d.accept(Tok::Semi);
        if (!d.at(Tok::Ident) || !info)
            break;
        const QString k = d.cur().key;
        if (k == QLatin1String("VIRTUAL") || k == QLatin1String("DYNAMIC") || k == QLatin1String("OVERRIDE"))
            h.isVirtual = true;
        else if (k == QLatin1String("ABSTRACT"))
            h.isAbstract = true;
        else if (k != QLatin1String("OVERLOAD") && k != QLatin1String("REINTRODUCE") && k != QLatin1String("REGISTER")
                 && k != QLatin1String("STDCALL") && k != QLatin1String("CDECL") && k != QLatin1String("PASCAL")
                 && k != QLatin1String("SAFECALL"))
            break;
        d.next();
    }
    if (!d.at(Tok::Eof))
        d.expected(QStringLiteral("end of declaration"));
    if (info)
        *info = h;
    return r;
}

const Type *Compiler::parseTypeText(const QString &name, const QString &text, LibraryDecls &into,
                                    const std::vector<const LibraryDecls *> &also, UnknownTypeFn unknown)
{
    QList<CompilerMessage> msgs;
    Compiler c(also, msgs);
    Impl &d = *c.d;
    try {
        d.toks = scanPascal(text);
    } catch (const LexError &e) {
        throw CompileError{e.text, e.row, e.col};
    }
    d.pool = &into.types;
    d.target = &into.symbols;
    d.unknownType = std::move(unknown);
    d.useStd = false;
    const Type *t = d.parseType(name);
    d.accept(Tok::Semi);
    if (!d.at(Tok::Eof))
        d.expected(QStringLiteral("end of declaration"));
    return t;
}

} // namespace kelscript
