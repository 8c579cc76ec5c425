// Pascal-script engine: the compiler. One pass over the tokens: declarations are entered as they
// come, statements and expressions become typed nodes at once, constants are folded. This file
// holds tokens, names, types and their rules, declarations and the compiler's entry points.
#include "pscompiler_impl.h"

namespace kelscript
{

// Stays on the last token instead of running off the end, so cur() is valid after any number of
// calls. Loops over tokens must therefore stop on the token kind and not count on the position
// moving.
void Compiler::Impl::next()
{
    if (p + 1 < toks.size())
        ++p;
}

bool Compiler::Impl::accept(Tok t)
{
    if (!at(t))
        return false;
    next();
    return true;
}

[[noreturn]] void Compiler::Impl::expected(const QString &what)
{
    error(QStringLiteral("%1 expected").arg(what), cur());
}

void Compiler::Impl::expect(Tok t)
{
    if (!accept(t))
        expected(tokenName(t));
}

// Returns the spelling as written, which messages and declared names use. Callers that look the
// name up must convert it to upper case themselves, as the symbol tables are keyed that way.
QString Compiler::Impl::identName()
{
    if (!at(Tok::Ident))
        expected(QStringLiteral("Identifier"));
    const QString s = cur().text;
    next();
    return s;
}

void Compiler::Impl::hint(const QString &text, int row, int col)
{
    messages->append(CompilerMessage{MessageKind::Hint, text, row, col});
}

// The order of the searches is the hiding rule: locals of the current routine, then the target
// table, the libraries in the order given, the standard classes if useStd is set, and last the
// built-ins. A script may thus redefine a library name. The key must be in upper case. Symbols
// from the last three groups come from const tables despite the cast, so callers must not write to
// them.
Symbol *Compiler::Impl::lookup(const QString &key)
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

// Looks for a duplicate in the current table alone, not through lookup, so a declaration may hide
// the same name from a library or an outer level. The name keeps its spelling for messages while
// the key is upper case: Count and COUNT collide.
Symbol &Compiler::Impl::declare(const QString &name, Symbol::Kind kind, const Token &at)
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

// Gives a variable its storage. In a routine the slot is the next number in the frame, and the
// types listed are noted in localInits so that their slots are set up for the routine. Outside a
// routine the slot is the index into prog->globals: the third global gets slot 2. globalPos grows
// in step with it and must keep the same indexes.
int Compiler::Impl::newSlot(const Type *t, bool &global, const Token &at)
{
    if (scope) {
        global = false;
        const int slot = scope->nextSlot++;
        if (t->kind == TK::Record || t->kind == TK::StaticArray || t->kind == TK::String ||
            t->kind == TK::Set || t->kind == TK::DynArray || t->kind == TK::Class || t->kind == TK::Proc ||
            t->kind == TK::Float)
            scope->routine->localInits.emplace_back(slot, t);
        return slot;
    }
    global = true;
    prog->globals.push_back(t);
    prog->globalPos.emplace_back(at.row, at.col);
    return int(prog->globals.size()) - 1;
}

const Type *Compiler::Impl::parseTypeName()
{
    const Token t = cur();
    const QString name = identName();
    Symbol *s = lookup(name.toUpper());
    // The hook is asked only when the normal search finds nothing, so it cannot replace a known
    // name. It may return null as well, which then ends in the error below.
    if (!s && unknownType)
        s = unknownType(name);
    if (!s)
        error(QStringLiteral("Unknown type '%1'").arg(shortName(name)), t);
    if (s->kind != Symbol::TypeSym)
        error(QStringLiteral("Type expected"), t);
    return s->type;
}

qint64 Compiler::Impl::constOrdinal(const Type **type)
{
    const Token t = cur();
    ExprP e = parseExpr();
    // A string constant of one character also counts as an ordinal, because a quoted single letter
    // can arrive here as a string: 'A' gives 65 with type Char. This is what lets 'A'..'Z' work as
    // a range.
    if (!e->isConst() || !e->type->isOrdinal()) {
        if (e->isConst() && e->type->kind == TK::String &&
            vstr(static_cast<ConstNode *>(e.get())->v).size() == 1) {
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

const Type *Compiler::Impl::parseType(const QString &name)
{
    Nest nest(*this);
    const Token start = cur();
    if (at(Tok::LParen)) {
        // enumeration
        next();
        Type *t = pool->make(TK::Enum, name);
        t->lo = 0;
        // Each name is entered at once as a constant whose value is the number of names before it:
        // (Red, Green, Blue) gives 0, 1 and 2, and hi becomes 2. The constants go into the
        // surrounding scope, so a name used by two enumerations in one scope is a duplicate.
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
        // Set elements must have ordinals from 0 to 255. A base of 0..255 passes, while 0..300 or
        // a range with a negative lower bound is refused.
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
                // The names before the colon are collected as tokens because their type is not
                // known yet; afterwards all of them get the same type. Keeping the token lets a
                // duplicate field be reported at its own place. The semicolon after the last field
                // may be left out.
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
        // OF OBJECT is read and dropped, so a method type and a plain procedure type with the same
        // signature are the same to sameType and coerce.
        if (at(Tok::Of) && peekTok().kind == Tok::Ident && peekTok().key == QLatin1String("OBJECT")) {
            next();
            next();
        }
        return t;
    }
    // CLASS comes from the scanner as an identifier, so it is recognised by its key and the OF
    // behind it. This test must stay ahead of the one for type names below, which would take CLASS
    // for the name of a type.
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
    // An identifier directly followed by .. starts a subrange with a named constant as lower
    // bound; any other identifier is read as a type name. The type returned is the existing node,
    // so an alias is identical to its original. coerce needs this for records and static arrays,
    // which it compares by node.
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
    // The base is copied whole, which keeps what belongs to its kind, such as the names of an
    // enumeration. The copy also overwrites the name and bounds, so these have to be set after it.
    Type *t = pool->make(base->kind, name);
    *t = *base;
    t->name = name;
    t->lo = lo;
    t->hi = hi;
    // Picks the first storage size that holds both bounds: 0..200 is U8, -1..200 is I16, 0..40000
    // is U16 and -1..40000 is I32. Since sameType compares integers by this size, 0..100 and
    // 0..200 count as the same type.
    if (base->kind == TK::Integer)
        t->sub = lo >= 0 && hi <= 255                 ? U8
                 : lo >= -128 && hi <= 127            ? I8
                 : lo >= 0 && hi <= 65535             ? U16
                 : lo >= -32768 && hi <= 32767        ? I16
                 : lo >= INT32_MIN && hi <= INT32_MAX ? I32
                                                      : I64;
    return t;
}

const Type *Compiler::Impl::parseStaticArray(const QString &name, const Token &start)
{
    std::vector<std::pair<qint64, qint64>> dims;
    do {
        const Token it = cur();
        if (at(Tok::Ident) && peekTok().kind != Tok::DotDot) {
            const Type *ix = parseTypeName();
            // A type name may serve as index, with its own bounds as the array's. A 64-bit integer
            // is refused before its bounds are used, as its range could not be an array size.
            if (!ix->isOrdinal() || (ix->kind == TK::Integer && ix->sub == I64))
                error(QStringLiteral("Ordinal type expected"), it);
            dims.emplace_back(ix->lo, ix->hi);
        } else {
            const qint64 lo = constOrdinal();
            expect(Tok::DotDot);
            const qint64 hi = constOrdinal();
            dims.emplace_back(lo, hi);
        }
        // Checked for each dimension on its own. The difference between the bounds must stay below
        // 100000000, so 0..99999999 is accepted and 0..100000000 is not.
        if (dims.back().second < dims.back().first || dims.back().second - dims.back().first >= 100000000)
            error(QStringLiteral("Invalid array bounds"), it);
    } while (accept(Tok::Comma));
    expect(Tok::RBrack);
    expect(Tok::Of);
    const Type *elem = parseType();
    // Several dimensions become nested arrays, built from the innermost outwards. For array[1..2,
    // 0..3] of Byte the loop first makes 0..3 of Byte and then 1..2 of that. The outermost one
    // alone gets the declared name.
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

void Compiler::Impl::parseParams(ProcSig &sig)
{
    expect(Tok::LParen);
    if (accept(Tok::RParen))
        return;
    do {
        Param::Mode mode = Param::Value;
        // OUT is not a keyword here: it counts as a mode only when another identifier follows, so
        // a parameter may itself be called Out, as in (Out: Integer). It is treated exactly like
        // var.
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
            // An open array is a dynamic array type with sub set to 1. coerce tests that mark to
            // let a static array be passed, which an ordinary dynamic array parameter does not
            // accept. For array of const the elements are Variant.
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

// Compares the number, modes and types of the parameters and the result, but not the parameter
// names. A var parameter and a value parameter of the same type therefore make two different
// signatures.
bool Compiler::Impl::sigEqual(const ProcSig &a, const ProcSig &b)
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

bool Compiler::Impl::sameType(const Type *a, const Type *b)
{
    if (a == b)
        return true;
    if (a->kind != b->kind)
        return false;
    // Looser than identity for simple kinds and strict for structured ones. Integers and floats
    // match by storage size; enumerations need the same names and bounds; sets match when their
    // elements do or are of the same kind other than enumerations. Records and static arrays fall
    // to the default, so two separate declarations with equal fields remain different types.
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

// Runs the node's own eval during compilation and replaces it with the result, so constants follow
// the same arithmetic as the running script. The context has no engine or frame behind it, hence
// the operands must be constants. A script error raised on the way is turned into a compile error
// at the node's position.
ExprP Compiler::Impl::fold(ExprP e)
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

ExprP Compiler::Impl::constInt(qint64 v, const Type *t, int row, int col)
{
    auto c = node<ConstNode>(t, row, col);
    c->v.setInt(v);
    return c;
}

[[noreturn]] void Compiler::Impl::mismatch(const Expr *e, const Type *target)
{
    error(QStringLiteral("Type mismatch: %1 expected, %2 found")
              .arg(target->displayName(), e->type->displayName()),
          e->row, e->col);
}

// Applies the implicit conversions: the result is the expression itself, a constant of the target
// type, or a node that converts while the script runs. Ownership of e passes in, and callers must
// use the returned node in its place. What fits no rule ends in mismatch, which throws.
ExprP Compiler::Impl::coerce(ExprP e, const Type *target)
{
    const Type *s = e->type;
    const int row = e->row, col = e->col;
    // a routine named without arguments where a procedural value is wanted
    if (target->kind == TK::Proc) {
        // A routine name without arguments has been parsed as a call. Where a procedural value is
        // wanted, the call is replaced by a reference to the routine, provided the signatures
        // match. This has to come before the check for missing parameters below, which would
        // reject a routine that takes some.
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
        // Nil as a class reference is stored as the integer 0. A class name has already been
        // turned into a reference value just above, so a class can be assigned if it descends from
        // the target's class.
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
        // An integer of the same size, or one going to 64 bits, needs no node. A constant is
        // fitted now and keeps its node with the new type; any other value gets a FitInt node that
        // does the same when the script runs.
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
        // An integer first becomes a Double and is then fitted to the target's size, so fitF has
        // to deal with float operands only.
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
        // A bracket list has no type of its own until it meets a target, so [1, 2] can become a
        // set here or an array in the DynArray case.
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
        // A dynamic array whose elements are of another type is still accepted when the target's
        // elements are Variant.
        if (s->kind == TK::DynArray &&
            (sameType(s->elem, target->elem) || target->elem == builtins().Variant))
            return e;
        if (s->kind == TK::StaticArray && target->sub == 1 && sameType(s->elem, target->elem)) {
            auto d = node<StaticToDyn>(target, row, col);
            d->a = std::move(e);
            return d;
        }
        break;
    // Compared by node and not by structure, so two variables are compatible only if they were
    // declared with the same type or an alias of it.
    case TK::StaticArray:
    case TK::Record:
        if (s == target)
            return e;
        break;
    case TK::Proc:
        // The constant is marked as a procedure value without a routine. Class targets do the same
        // with VK::Obj, so that nil carries the kind of the type it was assigned to.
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
    // Variant has to be tested by node after the switch. Ordinals, floats, strings and characters
    // pass to it unchanged.
    if (target == builtins().Variant && (s->isOrdinal() || isFloat(s) || isStrLike(s)))
        return e;
    mismatch(e.get(), target);
}

bool Compiler::Impl::allConst(Expr *e)
{
    if (auto *c = dynamic_cast<CharToStr *>(e))
        return c->a->isConst();
    return false;
}

ExprP Compiler::Impl::fitF(ExprP e, const Type *target)
{
    if (target->sub == FDouble) {
        if (e->isConst())
            static_cast<ConstNode *>(e.get())->type = target;
        else
            e->type = e->type == target ? target : e->type;
        return e->isConst() ? std::move(e) : retypeFloat(std::move(e), target);
    }
    auto f = node<FitFloatNode>(target, e->row, e->col);
    // Sizes other than Double need a node that fits the value. Whether it can be folded is asked
    // through f->a, because e has been moved into the node by then.
    f->sub = target->sub;
    f->a = std::move(e);
    return f->a->isConst() ? fold(std::move(f)) : std::move(f);
}

ExprP Compiler::Impl::retypeFloat(ExprP e, const Type *target)
{
    if (isFloat(e->type) && e->type->sub == FDouble)
        return e;
    (void)target;
    if (e->isConst())
        return e;
    return e;
}

// Gives a bracket list the element type of the wanted set. Both ends of a range are converted, so
// ['a'..'f'] and single elements follow the same rules. If all the parts are constant the set is
// computed now; one variable element is enough to leave it to run time.
ExprP Compiler::Impl::bracketToSet(ExprP e, const Type *setType)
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

ExprP Compiler::Impl::bracketToArray(ExprP e, const Type *arrType)
{
    auto *b = static_cast<BracketList *>(e.get());
    auto a = node<ArrayLit>(arrType, e->row, e->col);
    // Items are converted one by one to the element type. A range makes no sense as an array item
    // and is reported at its upper end. The literal is returned unfolded even when its items are
    // constants.
    for (auto &el : b->elems) {
        if (el.hi)
            error(QStringLiteral("Range not allowed in an array"), el.hi->row, el.hi->col);
        a->items.push_back(coerce(std::move(el.lo), arrType->elem));
    }
    return a;
}

ExprP Compiler::Impl::bracketDefault(ExprP e)
{
    auto *b = static_cast<BracketList *>(e.get());
    // Without a target type the first element decides: an enumeration, character or boolean uses
    // its own type, a string means Char, and integers or an empty list give a set of Byte. Later
    // elements must then convert to that type.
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

void Compiler::Impl::parseConstSection()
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
        // Declared only after the expression has been read, so a constant cannot use itself; the
        // same name inside the expression finds an outer or library symbol, if there is one.
        Symbol &s = declare(name, Symbol::Const, t);
        s.type = e->type;
        s.value = static_cast<ConstNode *>(e.get())->v;
        expect(Tok::Semi);
    }
}

void Compiler::Impl::parseTypeSection()
{
    next();
    while (at(Tok::Ident)) {
        const Token t = cur();
        const QString name = identName();
        expect(Tok::Eq);
        // The name is entered after its definition has been parsed, so a type cannot refer to
        // itself, and a type used by another has to come before it.
        const Type *ty = parseType(name);
        Symbol &s = declare(name, Symbol::TypeSym, t);
        s.type = ty;
        expect(Tok::Semi);
    }
}

void Compiler::Impl::parseVarSection()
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
            // Converted before the test, because a conversion can itself fold to a constant, as an
            // integer given to a float variable may.
            init = coerce(parseExpr(), ty);
            if (!init->isConst())
                error(QStringLiteral("Constant expression expected"), init->row, init->col);
        }
        for (const Token &n : names) {
            Symbol &s = declare(n.text, Symbol::Var, n);
            s.type = ty;
            s.slot = newSlot(ty, s.global, n);
            // An initial value becomes an ordinary assignment kept in pendingInits, which
            // parseRoutine or parseProgram then puts in front of the statements. The value is
            // copied into a new constant node of the variable's type, and the variable counts as
            // used so that no hint is given for it.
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

void Compiler::Impl::parseRoutine()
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
    // An earlier forward declaration is completed in place, so calls already compiled against it
    // point at the routine that gets the body. A procedure may leave out its parameters the second
    // time; if they are given, or if it is a function, the heading must match. A routine that
    // already has a body goes to the other branch, where declare reports the duplicate.
    if (existing != globals.end() && existing->kind == Symbol::Proc && !existing->routine->defined &&
        !existing->routine->isNative()) {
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
        // Entered before the body is parsed, which lets the routine call itself.
        Symbol &s = declare(name, Symbol::Proc, nt);
        s.routine = r;
    }
    if (at(Tok::Ident) && cur().key == QLatin1String("FORWARD")) {
        next();
        expect(Tok::Semi);
        // Kept until the whole program has been read; parseProgram then reports those whose
        // defined is still false.
        forwards.push_back(r);
        return;
    }
    r->defined = true;
    scope = std::make_unique<RoutineScope>();
    scope->routine = r;
    readOnlySlots.clear();
    // Slots are handed out in a fixed order: parameters first, then Result, then locals. A
    // function with two parameters has these in slots 0 and 1, Result in 2 and its first local in
    // 3. After a forward declaration the parameter names are those of the forward heading, as
    // r->sig was stored from there.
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
        // Result takes its slot directly and not through newSlot, so its setup has to be noted
        // here. Integers, booleans, characters and enumerations are left out.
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
    // Taken over before the statements are parsed and placed at the head of the body, so
    // initialised locals get their value on each call and not just once.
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
    // Read after the body, when no more slots can be added to this routine.
    r->frameSize = scope->nextSlot;
    for (auto it = scope->locals.begin(); it != scope->locals.end(); ++it)
        if (it->kind == Symbol::Var && !it->used && it->row > 0)
            hint(QStringLiteral("Variable '%1' never used").arg(it->name), it->row, it->col);
    // Must be cleared, as an open scope means being inside a routine: lookup would still find
    // these locals, newSlot would go on numbering this frame, and the next routine would be
    // rejected as nested.
    scope.reset();
    readOnlySlots.clear();
}

Symbol &Compiler::Impl::declareParam(const Param &pm, const Token &at)
{
    const QString key = pm.name.toUpper();
    if (scope->locals.contains(key))
        error(QStringLiteral("Duplicate identifier '%1'").arg(pm.name), at);
    Symbol &s = scope->locals[key];
    // Counts as used from the start, so an unused parameter gives no hint; a routine often has to
    // take parameters only to match a signature.
    s.kind = Symbol::Var;
    s.name = pm.name;
    s.type = pm.type;
    s.used = true;
    return s;
}

void Compiler::Impl::parseProgram(Program &program)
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
        // Declaration sections use continue and may come in any order and number. The main block
        // and the end of the text use break, which leaves the switch and reaches the break that
        // ends the loop.
        switch (cur().kind) {
        case Tok::Uses:
            next();
            do {
                // Unit names are read and dropped; they do not load anything here.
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
            // Initial values of globals go into the main block in the order of their declaration.
            // The begin block is appended last, so the script's own statements find the variables
            // already set.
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
        // A script without a main block is accepted; its main then holds just the initial values,
        // if there are any.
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
    // Scanner and compiler errors both become messages, and the result is null. Parsing stops at
    // the first error, since it is thrown, but hints collected before it remain in the list.
    try {
        d->toks = scanPascal(text);
    } catch (const LexError &e) {
        d->messages->append(CompilerMessage{MessageKind::Error, e.text, e.row, e.col});
        return nullptr;
    }
    auto program = std::make_unique<Program>();
    // Keeps the resolved set alive as long as the program, whose globals take their type pointers
    // from it.
    program->resolved = resolved;
    try {
        d->prog = program.get();
        d->pool = &program->types;
        // registered variables of the host: globals the host fills before each run
        std::vector<const Resolved *> chain;
        // Each set is inserted at the front, so the outermost base comes first: for a set D based
        // on B the order is B, D, and B's variables get the lower slots. This runs before the
        // script is parsed, so the slots precede those of the script's own globals, and a script
        // variable with the same name is a duplicate.
        for (const Resolved *r = resolved.get(); r; r = r->base.get())
            chain.insert(chain.begin(), r);
        for (const Resolved *r : chain) {
            for (const auto &v : r->vars) {
                Token at;
                at.row = at.col = 0;
                Symbol &s = d->declare(v.first, Symbol::Var, at);
                s.type = v.second;
                // The host may read the variable even if the script does not, so no hint is
                // wanted.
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
                                                const std::vector<const LibraryDecls *> &also,
                                                UnknownTypeFn unknown)
{
    QList<CompilerMessage> msgs;
    Compiler c(also, msgs);
    Impl &d = *c.d;
    try {
        d.toks = scanPascal(text);
    } catch (const LexError &e) {
        throw CompileError{e.text, e.row, e.col};
    }
    // Types and symbols made while parsing belong to the library and outlive this compiler. The
    // standard classes are not searched, so a heading that needs them must get them through also.
    d.pool = &into.types;
    d.target = &into.symbols;
    d.unknownType = std::move(unknown);
    d.useStd = false;
    HeadingInfo h;
    if (d.accept(Tok::Function)) {
        h.kind = HeadingInfo::Function;
    } else if (d.accept(Tok::Procedure)) {
        h.kind = HeadingInfo::Procedure;
    } else if (d.at(Tok::Ident) && d.cur().key == QLatin1String("CONSTRUCTOR") &&
               d.peekTok().kind == Tok::Ident) {
        d.next();
        h.kind = HeadingInfo::Constructor;
    } else if (d.at(Tok::Ident) && d.cur().key == QLatin1String("DESTRUCTOR") &&
               d.peekTok().kind == Tok::Ident) {
        d.next();
        h.kind = HeadingInfo::Destructor;
    } else if (info && d.at(Tok::Ident)) {
        // A name without a keyword is accepted only if the caller asks for the heading details.
        // What follows settles its kind: "GetName: String" becomes a function and "Refresh" a
        // procedure.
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
        // Directives are read only when info is given. Semicolons between them are optional, and
        // calling conventions are accepted without effect. An unknown word ends the loop and then
        // fails the test for the end of the text, so a misspelt directive is an error and not
        // skipped.
        if (!d.at(Tok::Ident) || !info)
            break;
        const QString k = d.cur().key;
        if (k == QLatin1String("VIRTUAL") || k == QLatin1String("DYNAMIC") || k == QLatin1String("OVERRIDE"))
            h.isVirtual = true;
        else if (k == QLatin1String("ABSTRACT"))
            h.isAbstract = true;
        else if (k != QLatin1String("OVERLOAD") && k != QLatin1String("REINTRODUCE") &&
                 k != QLatin1String("REGISTER") && k != QLatin1String("STDCALL") &&
                 k != QLatin1String("CDECL") && k != QLatin1String("PASCAL") &&
                 k != QLatin1String("SAFECALL"))
            break;
        d.next();
    }
    if (!d.at(Tok::Eof))
        d.expected(QStringLiteral("end of declaration"));
    // Written after everything has been parsed, so the caller's info is unchanged when an
    // exception is thrown.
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
        // Rethrown as CompileError, so that callers need to catch one type for scanning and
        // parsing alike.
        throw CompileError{e.text, e.row, e.col};
    }
    d.pool = &into.types;
    d.target = &into.symbols;
    d.unknownType = std::move(unknown);
    d.useStd = false;
    // The name is stored in types that are newly made, but no symbol is entered for it; the caller
    // gets the type back to register it. An enumeration does declare its value names on the way.
    const Type *t = d.parseType(name);
    d.accept(Tok::Semi);
    if (!d.at(Tok::Eof))
        d.expected(QStringLiteral("end of declaration"));
    return t;
}

} // namespace kelscript
