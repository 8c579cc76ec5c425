// Pascal-script engine, compiler: statements.
#include "pscompiler_impl.h"

namespace kelscript
{

// Parses statements by recursive descent, choosing the parser by the first token, and returns
// nodes ready to execute. A statement that begins with a name is first read as an expression; a
// following ':=' sends it to assignment, which picks a node to suit the target, and otherwise it
// has to be something that can be called. Loops, except handlers and with statements change the
// shared counters and lists for their own body and restore them after it. The ';' behind a
// statement is left to the caller.
StmtP Compiler::Impl::parseStatement()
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
        // Taken by the nearest if: in 'if a then if b then x else y' the else belongs to the inner
        // one.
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
        // The block is not the statement returned, so the position set at the end of this method
        // does not reach it.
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
        // A bare raise has to be followed by something that ends a statement. except and finally
        // are listed because a try nested in a handler may end its body with raise.
        if (!at(Tok::Semi) && !at(Tok::End) && !at(Tok::Else) && !at(Tok::Until) && !at(Tok::Except) &&
            !at(Tok::Finally))
            error(QStringLiteral("Use RaiseException to raise an exception"), cur());
        s = std::make_unique<ReRaise>();
        break;
    }
    case Tok::Ident:
        s = parseSimpleStatement();
        break;
    default:
        // Consumes nothing, so an unexpected token stays for the caller, which fails on it when it
        // wants a ';' or a closing word.
        s = std::make_unique<EmptyStmt>();
        break;
    }
    // The first token's position replaces whatever the specific parser set, such as the ':='
    // position of an append.
    s->row = t.row;
    s->col = t.col;
    return s;
}

// Allows a missing body, as in 'while f do;'. The token that shows it is missing is left for the
// caller.
StmtP Compiler::Impl::optStatement()
{
    if (at(Tok::Else) || at(Tok::End) || at(Tok::Semi) || at(Tok::Until)) {
        auto e = std::make_unique<EmptyStmt>();
        e->row = cur().row;
        e->col = cur().col;
        return e;
    }
    return parseStatement();
}

// Accepts exactly Boolean; an integer is not converted. The type is tested after value, which may
// return a different node.
ExprP Compiler::Impl::condition(ExprP e)
{
    e = value(std::move(e));
    if (e->type->kind != TK::Boolean)
        error(QStringLiteral("Type mismatch: Boolean expected, %1 found").arg(e->type->displayName()), e->row,
              e->col);
    return e;
}

// Stops in front of end, end2 or Eof without consuming it, so the caller has to check the closing
// token. A ';' before the closer and several in a row are fine: the empty statements between them
// are parsed but not stored.
void Compiler::Impl::parseStatements(std::vector<StmtP> &list, Tok end, Tok end2)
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

StmtP Compiler::Impl::parseSimpleStatement()
{
    const Token t = cur();
    if (t.key == QLatin1String("EXIT") || t.key == QLatin1String("BREAK") ||
        t.key == QLatin1String("CONTINUE")) {
        // These words are ordinary names, so a script can declare its own; the flow statement is
        // made only if the lookup still finds the intrinsic.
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
    // Parsed before it is clear whether the name is assigned or called. For a property,
    // propertyRef has already looked ahead for ':=' and returned a PropSet if it was there.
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
    } else if (!dynamic_cast<IndirectCall *>(target.get()) && !dynamic_cast<RaiseNode *>(target.get()) &&
               !dynamic_cast<FormatNode *>(target.get())) {
        if (target->type->kind == TK::Proc) {
            // a procedural variable named alone calls it
            auto call = node<IndirectCall>(
                target->type->sig->result ? target->type->sig->result : builtins().Void, t.row, t.col);
            std::vector<ExprP> none;
            bindCallArgs(*target->type->sig, none, call->args, t);
            // Moved only now, because the signature was still being read through target above.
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

// The order of the cases matters: a property and a single character of a string are taken out
// before the general test for an assignable target. What is left has its right side converted to
// the target's type and gets a node that writes the slot directly where there is one.
StmtP Compiler::Impl::assignment(ExprP target, ExprP rhs, const Token &op)
{
    if (auto *ps = dynamic_cast<PropSet *>(target.get()))
        return propertyWrite(ps, std::move(rhs), op);
    if (auto *sc = dynamic_cast<StrCharRead *>(target.get())) {
        // It is the string that has to be writable, so the test goes to the base and not to the
        // character node.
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
    // A bracket list gets its type from the target in coerce, and the source for a procedural
    // target has to arrive there as it was parsed, so both bypass value.
    if (rhs->type->kind != TK::Bracket && !(tt->kind == TK::Proc))
        rhs = value(std::move(rhs));
    // s := s + x appends in place
    if (tt->kind == TK::String) {
        // Applies when the left operand of the outermost concatenation is the target itself: s :=
        // s + x qualifies, s := x + s does not.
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
        // These kinds share one integer store, which is why the right side must have been coerced
        // first. Floats have a direct node for locals alone; a global float falls through to
        // Assign.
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

// The node kinds must match as well as the slots, since local 3 and global 3 are different
// variables. Anything more complex, such as a field or an element, counts as different, which
// merely costs the append shortcut.
bool Compiler::Impl::sameVar(const Expr *a, const Expr *b)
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

// The variable must be an ordinal that is not held by reference. It is marked read-only while the
// body is parsed, so assignment refuses to change it there; the bounds are parsed before the mark
// is set.
StmtP Compiler::Impl::parseFor()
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
    // Integer bounds become Int64 and not the variable's own type, so a bound outside a narrow
    // variable's range is not cut down here.
    f->from = coerce(value(parseExpr()), isInt(s->type) ? builtins().Int64 : s->type);
    if (accept(Tok::Downto))
        f->down = true;
    else
        expect(Tok::To);
    f->to = coerce(value(parseExpr()), isInt(s->type) ? builtins().Int64 : s->type);
    expect(Tok::Do);
    auto &ro = s->global ? readOnlyGlobals : readOnlySlots;
    // If an outer loop has already marked this slot, the mark must survive the inner loop, or the
    // rest of the outer body could assign the variable.
    const bool had = ro.count(s->slot) != 0;
    ro.insert(s->slot);
    ++loopDepth;
    f->body = loopBody();
    --loopDepth;
    if (!had)
        ro.erase(s->slot);
    return f;
}

// Collects branches whose labels are constants: texts for a string selector, value ranges for an
// ordinal one. '1, 5..7: x' becomes one branch with the ranges (1, 1) and (5, 7).
StmtP Compiler::Impl::parseCase()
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
                // Jumps to the loop condition, so a comma is still consumed. The range syntax
                // below is not reached for strings.
                continue;
            }
            lo = coerce(std::move(lo), isInt(st) ? builtins().Int64 : st);
            if (!lo->isConst())
                error(QStringLiteral("Constant expression expected"), lt);
            // Starting z at a makes a single label a range of one value.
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
        // The ';' after the last branch is optional; without it the loop ends and only else or end
        // may follow.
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

// Gives each target a slot and lists it in withScopes as soon as it is parsed, so in 'with a, b
// do' the expression b can already name members of a.
StmtP Compiler::Impl::parseWith()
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
        // A writable record is reached by reference, so assignments in the body change the
        // original and not a copy. Class values are references already and need no flag.
        ws.byRef = e->type->kind == TK::Record && e->isLValue() && !isReadOnly(e.get());
        if (scope) {
            // Slots are not handed back after the body, so nested with statements cannot overwrite
            // each other's targets.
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
    // Has to wait until the body is parsed; it removes this statement's targets and leaves those
    // of enclosing ones.
    withScopes.resize(outer);
    return w;
}

// Returns null with no token consumed when no target has the name, so the caller can try the
// ordinary lookup. On a match the name is consumed and attached to a WithTarget node, which uses
// the saved slot instead of evaluating the target expression again.
ExprP Compiler::Impl::withMember(const Token &t)
{
    for (auto it = withScopes.rbegin(); it != withScopes.rend(); ++it) {
        const bool isRecord = it->type->kind == TK::Record;
        // A negative index means no such field, and class targets get -1 as well, so the one test
        // below covers both kinds.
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

// The body is followed by either finally or except, not both; a script that wants both nests one
// try in another.
StmtP Compiler::Impl::parseTry()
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
    // 'on' is a plain identifier to the tokenizer, so without this test it would be parsed as an
    // ordinary statement and fail with a less helpful message.
    if (at(Tok::Ident) && cur().key == QLatin1String("ON"))
        error(QStringLiteral("'on' handlers are not supported; use ExceptionType"), cur());
    // Covers the handler alone, so a bare raise in the protected body is refused unless an outer
    // handler surrounds it.
    ++exceptDepth;
    parseStatements(h->list, Tok::End);
    --exceptDepth;
    expect(Tok::End);
    e->body = std::move(body);
    e->handler = std::move(h);
    return e;
}

} // namespace kelscript
