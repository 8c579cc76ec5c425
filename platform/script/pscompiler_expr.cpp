// Pascal-script engine, compiler: expressions, operators and the intrinsic routines.
#include "pscompiler_impl.h"

namespace kelscript
{

// Handles the loosest-binding level: comparisons, "in" and "is". "and" and "or" are read further
// down and bind tighter, so "a = 1 and b = 2" groups as "(a = (1 and b)) = 2" and script authors
// must bracket each comparison. The loop folds to the left: "1 < 2 = True" first gives a Boolean
// from "1 < 2", then compares that with True.
ExprP Compiler::Impl::parseExpr()
{
    Nest nest(*this);
    ExprP l = parseSimple();
    for (;;) {
        // The token is copied because next() moves on before the node is built, and the node takes
        // its row and column from the operator. The two lower levels do the same.
        const Token op = cur();
        switch (op.kind) {
        case Tok::Eq:
        case Tok::Ne:
        case Tok::Lt:
        case Tok::Le:
        case Tok::Gt:
        case Tok::Ge: {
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

// Additive level, grouping to the left: "10 - 3 - 2" becomes "(10 - 3) - 2", which is 5. A leading
// sign is not handled here but in parseFactor, so "-a * b" negates a first and multiplies
// afterwards.
ExprP Compiler::Impl::parseSimple()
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

ExprP Compiler::Impl::parseTerm()
{
    ExprP l = parseFactor();
    for (;;) {
        const Token op = cur();
        switch (op.kind) {
        case Tok::Star:
        case Tok::Slash:
        case Tok::Div:
        case Tok::Mod:
        case Tok::And:
        case Tok::Shl:
        case Tok::Shr: {
            next();
            ExprP r = parseFactor();
            l = binary(op, std::move(l), std::move(r));
            break;
        }
        // "as" sits at the multiplication level and takes a type name, not an expression, on its
        // right. To reach a member of the result, scripts write "(x as T).M": the brackets make it
        // a factor, and parsePostfix runs on that.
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

// Turns whatever the parser returned into something usable as a value, or reports why it is none.
// Bracket lists get their default meaning here, so code that can give them a better type from
// context must look at them before calling this. The test for missing arguments comes before the
// Void test, so a bare procedure name that needs arguments is reported for those.
ExprP Compiler::Impl::value(ExprP e)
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

// A class name used as a value becomes a constant holding its ClassInfo pointer. Other type names
// are an error here.
ExprP Compiler::Impl::classRefOf(ExprP e)
{
    const Type *t = typeOperand(e.get());
    if (!t || t->kind != TK::Class)
        error(QStringLiteral("Type used as value"), e->row, e->col);
    // rt refers to the map entry itself, so assigning to it below fills the cache. Each class thus
    // gets one ClassRef type per compiler, however often its name is used as a value.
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

ExprP Compiler::Impl::parseFactor()
{
    Nest nest(*this);
    const Token t = cur();
    switch (t.kind) {
    case Tok::IntLit: {
        next();
        // The literal's size picks its type: 2147483647 is an Integer, 2147483648 an Int64. The
        // minus sign is a separate operator, so "-2147483648" negates an Int64 literal and has
        // type Int64.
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
        // A literal of exactly one character is a Char, and every other length is a String. Code
        // that takes strings therefore has to expect a Char too, as the Length intrinsic does.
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
        // The list is left without a real type, since its meaning depends on where it stands:
        // compare and inSet make it a set that matches the other operand, Format reads it as a
        // list of arguments, and value() falls back to a default. An element without ".." keeps hi
        // empty.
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
        // The operand is a single factor, so "not a = b" means "(not a) = b". Boolean operands
        // give a logical result, integers a bitwise one that keeps the operand's type.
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
        // error() must not return. Control would otherwise run into the Minus case, and many
        // functions here end in such a call without a return statement.
        error(QStringLiteral("Type mismatch"), t);
    }
    case Tok::Minus: {
        next();
        ExprP a = value(parseFactor());
        if (isInt(a->type)) {
            // U32 counts as wide because the negative of 4294967295 does not fit an Integer. The
            // other narrow types give an Integer, and FitInt below brings the result back into 32
            // bits: negating -2147483648 gives 2147483648, which Integer cannot hold.
            const bool wide = a->type->sub == I64 || a->type->sub == U32;
            auto n = node<IntNeg>(wide ? builtins().Int64 : builtins().Integer, t.row, t.col);
            n->a = std::move(a);
            if (!wide) {
                auto f = node<FitInt>(builtins().Integer, t.row, t.col);
                f->sub = I32;
                f->a = std::move(n);
                // The test looks through FitInt and the negation at the innermost operand, because
                // an operator node is not itself constant even when its operand is. foldIf does
                // not know FitInt, so this case folds by itself, and "-5" ends up as a plain
                // constant.
                return f->a->isConst() || dynamic_cast<IntNeg *>(f->a.get())->a->isConst()
                           ? fold(std::move(f))
                           : std::move(f);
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
        // A unary plus adds no node: the operand is checked to be numeric and handed back with its
        // own type.
        return a;
    }
    case Tok::At: {
        next();
        const Token nt = cur();
        const QString name = identName();
        Symbol *s = lookup(name.toUpper());
        // Native routines are refused, so a reference made with "@" points at a script routine.
        // The name is put in upper case first, as the symbol keys are.
        if (!s || s->kind != Symbol::Proc || s->routine->isNative())
            error(QStringLiteral("Script routine expected"), nt);
        // Each "@" makes a new procedural type with its own copy of the signature. Two references
        // to one routine therefore have different Type pointers, and comparing the pointers does
        // not tell whether the types match.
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

// Folds a unary operator whose operand is constant. It asks the operand, not the node, and leaves
// any node type missing from the list unchanged, so a new unary node needs a case here to be
// folded.
ExprP Compiler::Impl::foldIf(ExprP e)
{
    auto allC = [](Expr *x) -> bool {
        if (auto *u = dynamic_cast<IntNeg *>(x))
            return u->a->isConst();
        if (auto *u = dynamic_cast<FloatNeg *>(x))
            return u->a->isConst();
        if (auto *u = dynamic_cast<IntNot *>(x))
            return u->a->isConst();
        if (auto *u = dynamic_cast<BoolNot *>(x))
            return u->a->isConst();
        return false;
    };
    return allC(e.get()) ? fold(std::move(e)) : std::move(e);
}

ExprP Compiler::Impl::toFloat(ExprP e)
{
    if (isFloat(e->type))
        return e;
    return coerce(std::move(e), builtins().Double);
}

// Result type of integer arithmetic. U32 is widened to Int64 together with I64, because its values
// go up to 4294967295, past the top of Integer. Every other pair gives Integer, so U16 with U16 is
// computed as Integer and not as U16.
const Type *Compiler::Impl::intResult(const Type *a, const Type *b)
{
    return a->sub == I64 || b->sub == I64 || a->sub == U32 || b->sub == U32 ? builtins().Int64
                                                                            : builtins().Integer;
}

// Picks the node for an operator from the operand types. In each case the integer test has to
// precede the numeric one, since integers are numeric too and "1 + 2" would otherwise become a
// Double. When no rule fits, the switch is left with both operands unmoved and the error at the
// end names their types.
ExprP Compiler::Impl::binary(const Token &op, ExprP a, ExprP b)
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
    // "/" converts both sides to floating point even for two integers, so "7 / 2" is 3.5. "div" is
    // the integer form.
    case Tok::Slash:
        if (isNumeric(ta) && isNumeric(tb))
            return mk2n<FloatDivide>(B.Double, toFloat(std::move(a)), toFloat(std::move(b)), op);
        break;
    case Tok::Div:
    case Tok::Mod:
        // A variable divided by a constant gets a node with the divisor built in. The divisors 0
        // and -1 are kept out because C++ leaves division by zero undefined, and likewise the
        // lowest value divided by -1; both go to the general IntDivMod below. If both sides are
        // constant, that general node is built and folded instead.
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
            // Must be read before the operands are moved into the node, because a and b are null
            // afterwards. The same order is kept wherever a node is folded on this condition.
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
        // Booleans are held as 0 or 1, so the integer xor gives a correct Boolean: 1 xor 1 is 0.
        // The node is made directly with a Boolean type instead of through intOp, which is given
        // an integer result type.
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
            // The width comes from the left operand alone, while the result type looks at both. It
            // matters for negative values: -1 is 4294967295 as a 32-bit pattern but a far larger
            // number as a 64-bit one, so shifting it right gives different results.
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

ExprP Compiler::Impl::setOp(const Token &op, ExprP a, ExprP b, char which)
{
    // The left operand decides the set type and the right one is converted to it. A bracket list
    // has already been given its default type by value() in binary, so this is where it takes on
    // the type of the set it is combined with.
    b = coerce(std::move(b), a->type);
    auto n = node<SetBin>(a->type, op.row, op.col);
    n->op = which;
    const bool c = a->isConst() && b->isConst();
    n->a = std::move(a);
    n->b = std::move(b);
    return c ? fold(std::move(n)) : std::move(n);
}

// Tries the scalar rules first, then sets, then references, and ends in an error. The result is
// Boolean in every case.
ExprP Compiler::Impl::compare(const Token &op, ExprP a, ExprP b)
{
    const BuiltinTypes &B = builtins();
    // A bracket list next to a set takes that set's type. This has to come before value(), which
    // would settle the list on its default type without looking at the other side. The right
    // operand gets the same treatment once the left one is known.
    if (a->type->kind == TK::Bracket && b->type->kind == TK::Set)
        a = coerce(std::move(a), b->type);
    a = value(std::move(a));
    if (b->type->kind == TK::Bracket && a->type->kind == TK::Set)
        b = coerce(std::move(b), a->type);
    b = value(std::move(b));
    const Type *ta = a->type, *tb = b->type;
    // The tag carries the operator as a type, so one set of rules serves all six comparisons and
    // each gets its own node class. A null result means no scalar rule fits; nothing has been
    // moved in that case, so the set and reference rules further down can still use a and b. Any
    // rule added here must finish its tests before moving an operand.
    auto pick = [&](auto tag) -> ExprP {
        using Op = decltype(tag);
        // One floating-point side is enough to compare both as floating point: "1 < 1.5" becomes
        // 1.0 < 1.5. Two integers fail this test and are compared exactly by the next rule.
        if (isNumeric(ta) && isNumeric(tb) && (isFloat(ta) || isFloat(tb)))
            return mk2<FloatCmp, Op>(B.Boolean, toFloat(std::move(a)), toFloat(std::move(b)), op);
        if (isInt(ta) && isInt(tb))
            return cmpOrd<Op>(std::move(a), std::move(b), op);
        // Enumerations must be of the same type. Values of two different enumerations match no
        // rule, although both are plain numbers underneath, and end in the error.
        if ((ta->kind == TK::Char && tb->kind == TK::Char) ||
            (ta->kind == TK::Boolean && tb->kind == TK::Boolean) ||
            (ta->kind == TK::Enum && sameType(ta, tb)))
            return cmpOrd<Op>(std::move(a), std::move(b), op);
        if (isStrLike(ta) && isStrLike(tb))
            return mk2<StrCmp, Op>(B.Boolean, toStr(std::move(a)), toStr(std::move(b)), op);
        return nullptr;
    };
    ExprP r;
    switch (op.kind) {
    case Tok::Eq:
        r = pick(OpEq{});
        break;
    case Tok::Ne:
        r = pick(OpNe{});
        break;
    case Tok::Lt:
        r = pick(OpLt{});
        break;
    case Tok::Le:
        r = pick(OpLe{});
        break;
    case Tok::Gt:
        r = pick(OpGt{});
        break;
    case Tok::Ge:
        r = pick(OpGe{});
        break;
    default:
        break;
    }
    if (r)
        return r;
    // Sets have no "<" or ">", so those two go on to the error. The node's codes are 0 for "=", 1
    // for "<>", 2 for "<=" and 3 for ">=".
    if (ta->kind == TK::Set && tb->kind == TK::Set && op.kind != Tok::Lt && op.kind != Tok::Gt) {
        b = coerce(std::move(b), ta);
        auto n = node<SetCmp>(B.Boolean, op.row, op.col);
        n->op = op.kind == Tok::Eq ? 0 : op.kind == Tok::Ne ? 1 : op.kind == Tok::Le ? 2 : 3;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }
    const auto refKind = [](const Type *t) {
        return t->kind == TK::Class || t->kind == TK::Proc || t->kind == TK::Nil || t->kind == TK::DynArray ||
               t->kind == TK::ClassRef;
    };
    // References can be tested for equality but have no order. Both sides must be of the same kind
    // unless one is nil: an object against nil is accepted, an object against a dynamic array is
    // not.
    if ((op.kind == Tok::Eq || op.kind == Tok::Ne) && refKind(ta) && refKind(tb) &&
        (ta->kind == tb->kind || ta->kind == TK::Nil || tb->kind == TK::Nil)) {
        auto n = node<RefEq>(B.Boolean, op.row, op.col);
        n->equal = op.kind == Tok::Eq;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }
    error(QStringLiteral("Type mismatch: cannot compare %1 and %2").arg(ta->displayName(), tb->displayName()),
          op);
}

ExprP Compiler::Impl::inSet(const Token &op, ExprP x, ExprP s)
{
    x = value(std::move(x));
    if (!x->type->isOrdinal())
        error(QStringLiteral("Ordinal expression expected"), x->row, x->col);
    // A bracket list on the right gets a set type built from the type of the tested value, so for
    // a Char c the list in "c in ['a', 'b']" becomes a set of Char. That is why x goes through
    // value() first and s does not.
    if (s->type->kind == TK::Bracket) {
        Type *st = pool->make(TK::Set);
        st->elem = x->type;
        s = bracketToSet(std::move(s), st);
    }
    if (s->type->kind != TK::Set)
        error(QStringLiteral("Set expected"), s->row, s->col);
    // Integer types of different sizes may be mixed, so an Int64 can be looked up in a set of
    // Integer. All other element types have to be the same as the tested value's.
    if (!(sameType(x->type, s->type->elem) || (isInt(x->type) && isInt(s->type->elem))))
        mismatch(x.get(), s->type->elem);
    auto n = node<InSet>(builtins().Boolean, op.row, op.col);
    n->x = std::move(x);
    n->set = std::move(s);
    return n;
}

// Serves both "is" and "as", and also casts written as T(x). With test set the node is a Boolean;
// without it the node has type t, so member access after it is resolved against t. A nil operand
// is accepted at compile time.
ExprP Compiler::Impl::classCheck(const Token &op, ExprP a, const Type *t, bool test)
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

ExprP Compiler::Impl::parseIdent()
{
    const Token t = cur();
    // Members opened by "with" come before every other name, so they hide locals and globals of
    // the same name. withMember must leave the token alone when it finds nothing, as the ordinary
    // lookup goes on from the same token.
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
        // A type name followed by "(" is a cast. Otherwise it becomes a constant of the marker
        // type that carries the Type pointer, which High, Low and member access such as
        // "TFoo.Create" read back; elsewhere value() turns it into a class reference or rejects
        // it.
        if (at(Tok::LParen))
            return typeCast(s->type, t);
        auto e = node<ConstNode>(&typeMarker(), t.row, t.col);
        e->v.p = const_cast<Type *>(s->type);
        return e;
    }
    case Symbol::Proc:
        // the function's own name on the left of ":=" is its result
        if (scope && s->routine == scope->routine && at(Tok::Assign) && s->routine->sig.result) {
            // The name has already been consumed, so the test above sees the token after it. In a
            // function F, "F := F + 1" therefore stores into the result, while the F on the right
            // is not followed by ":=" and is a recursive call.
            Symbol *r = lookup(QStringLiteral("RESULT"));
            return varNode(*r, t);
        }
        return callRoutine(s->routine, t);
    case Symbol::Intrinsic:
        return intrinsic(s->intrinsic, t);
    }
    error(QStringLiteral("Unknown identifier"), t);
}

const Type &Compiler::Impl::typeMarker()
{
    static Type t = [] {
        Type x;
        x.kind = TK::Type;
        x.name = QStringLiteral("type");
        return x;
    }();
    return t;
}

// Gives the type an expression names, or null when it is an ordinary expression. The cast to
// ConstNode relies on parseIdent putting the marker type on ConstNodes, so no other node class may
// be given that type.
const Type *Compiler::Impl::typeOperand(Expr *e)
{
    if (e->type->kind == TK::Type)
        return static_cast<const Type *>(static_cast<ConstNode *>(e)->v.p);
    return nullptr;
}

// Chooses the node by where the variable is stored. Global slots index the program's globals; the
// other two use the slots of the running routine, and a var parameter has its own node because its
// slot leads to the caller's variable.
ExprP Compiler::Impl::varNode(Symbol &s, const Token &t)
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

ExprP Compiler::Impl::typeCast(const Type *target, const Token &t)
{
    expect(Tok::LParen);
    ExprP a = value(parseExpr());
    expect(Tok::RParen);
    if (target->isOrdinal() && a->type->isOrdinal()) {
        // Constants are converted on the spot and stay constant, so expressions around them can
        // still be folded. A Boolean target reduces the number to 0 or 1: Boolean(5) becomes 1.
        // That keeps the rule that the Boolean operators depend on.
        if (a->isConst()) {
            auto *k = static_cast<ConstNode *>(a.get());
            k->v.i = target->kind == TK::Integer   ? fitInt(target->sub, k->v.i)
                     : target->kind == TK::Boolean ? (k->v.i != 0)
                                                   : k->v.i;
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
    // A cast between classes is the same checked conversion as "as". What is left, such as a
    // number cast to a floating-point type, follows the ordinary conversion rules of coerce.
    if (target->kind == TK::Class && (a->type->kind == TK::Class || a->type->kind == TK::Nil))
        return classCheck(t, std::move(a), target, false);
    return coerce(std::move(a), target);
}

// Missing brackets and "()" both give an empty list, so a caller that has to tell them apart looks
// at the current token first. The arguments are not passed through value(), because bracket lists
// and var arguments can be judged only once the parameter is known.
std::vector<ExprP> Compiler::Impl::parseArgList()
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

void Compiler::Impl::bindCallArgs(const ProcSig &sig, std::vector<ExprP> &raw, std::vector<CallArg> &out,
                                  const Token &t)
{
    // Reported at the first argument too many: with two parameters and four arguments, that is
    // raw[2]. Too few arguments have no such position, so that error goes to the call itself.
    if (raw.size() > sig.params.size())
        error(QStringLiteral("Too many actual parameters"), raw[sig.params.size()]->row,
              raw[sig.params.size()]->col);
    if (raw.size() < sig.params.size())
        error(QStringLiteral("Not enough actual parameters"), t);
    for (size_t n = 0; n < raw.size(); ++n) {
        const Param &pm = sig.params[n];
        CallArg a;
        // A var argument gets no conversion, since the callee writes straight into the caller's
        // variable and the types have to agree. The one exception is a dynamic array parameter
        // whose sub is 1, which accepts another dynamic array type with the same element type.
        if (pm.mode == Param::Var) {
            ExprP &e = raw[n];
            if (!e->isLValue() || isReadOnly(e.get()))
                error(QStringLiteral("Variable expected"), e->row, e->col);
            if (!sameType(e->type, pm.type) &&
                !(pm.type->kind == TK::DynArray && pm.type->sub == 1 && e->type->kind == TK::DynArray &&
                  sameType(e->type->elem, pm.type->elem)))
                mismatch(e.get(), pm.type);
            a.expr = std::move(e);
            a.how = CallArg::Ref;
        } else {
            a.expr = coerce(std::move(raw[n]), pm.type);
            // Chosen from the parameter's type, which the expression has just been converted to.
            // Ordinals travel as integers and floats as floats; strings, records, objects and the
            // rest use the generic form.
            a.how = isInt(pm.type) || pm.type->kind == TK::Boolean || pm.type->kind == TK::Char ||
                            pm.type->kind == TK::Enum
                        ? CallArg::Int
                    : isFloat(pm.type) ? CallArg::Float
                                       : CallArg::Generic;
        }
        out.push_back(std::move(a));
    }
}

ExprP Compiler::Impl::callRoutine(Routine *r, const Token &t)
{
    if (r->unbound)
        error(QStringLiteral("Cannot call '%1': it has no run-time binding").arg(r->name), t);
    // Has to be read before parseArgList consumes the bracket. A bare name that still needs
    // arguments is returned unfinished instead of failing, and value() reports it if it is used as
    // a value. "F()" is not bare and fails at once in bindCallArgs.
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

bool Compiler::Impl::isReadOnly(const Expr *e)
{
    // const parameters and loop variables are read-only; so is anything built on them
    const Expr *x = e;
    // Walks from the outermost access down to the variable: for "r.a[2].b" it passes b, the index
    // and a, and then asks about r.
    for (;;) {
        if (auto *f = dynamic_cast<const FieldAccess *>(x)) {
            x = f->base.get();
            continue;
        }
        if (auto *a = dynamic_cast<const ArrayIndex *>(x)) {
            // Elements of a dynamic array live in a separate heap object, so a read-only array
            // variable does not make them read-only. A static array is part of its variable and
            // the walk goes on.
            if (a->dynamic)
                return false;
            x = a->base.get();
            continue;
        }
        break;
    }
    // Local and global slots are numbered separately, hence two sets: local slot 3 and global slot
    // 3 are different variables.
    if (auto *l = dynamic_cast<const LocalVar *>(x))
        return readOnlySlots.count(l->slot) != 0;
    if (auto *g = dynamic_cast<const GlobalVar *>(x))
        return readOnlyGlobals.count(g->slot) != 0;
    return false;
}

// Each round wraps e in one more access, so "a.b[1].c" is built from the inside out and the result
// of one step is the base of the next.
ExprP Compiler::Impl::parsePostfix(ExprP e)
{
    for (;;) {
        const Token t = cur();
        if (t.kind == Tok::Dot) {
            next();
            const Token nt = cur();
            const QString member = identName();
            // Has to be tested before value(), which would turn the class name into a class
            // reference. "TFoo.Create" is thus resolved by classMember, while a variable holding a
            // class goes to classRefMember.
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
            // Searches from the object's own class upwards, so the nearest class with a default
            // property wins. The "[" is not consumed here: propertyRef gets it as the current
            // token, unlike the array branch below.
            for (const ClassInfo *c = e->type->cls; c && !m; c = c->parent)
                m = c->defaultProp;
            if (!m)
                error(QStringLiteral("Class %1 has no default property").arg(e->type->displayName()), t);
            e = propertyRef(std::move(e), m, t, true);
        } else if (t.kind == Tok::LBrack) {
            next();
            // "a[1, 2]" is built exactly like "a[1][2]": each index wraps the result of the one
            // before.
            do {
                e = value(std::move(e));
                ExprP ix = value(parseExpr());
                e = indexOf(std::move(e), std::move(ix), t);
            } while (accept(Tok::Comma));
            expect(Tok::RBrack);
        } else if (t.kind == Tok::LParen && e->type->kind == TK::Proc) {
            std::vector<ExprP> raw = parseArgList();
            auto call = node<IndirectCall>(e->type->sig->result ? e->type->sig->result : builtins().Void,
                                           t.row, t.col);
            // The signature belongs to the type of e, so the arguments are bound before e is moved
            // into the call as its target.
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

// Lets intrinsics that are really statements, such as SetLength and Inc, come back through the
// expression parser. The Void type makes value() reject them inside an expression: "x := Inc(y)"
// gives "Procedure used as value".
ExprP Compiler::Impl::asExpr(StmtP s, int row, int col)
{
    auto v = node<VoidExpr>(builtins().Void, row, col);
    v->s = std::move(s);
    return v;
}

ExprP Compiler::Impl::intrinsic(int id, const Token &t)
{
    const BuiltinTypes &B = builtins();
    const bool paren = at(Tok::LParen);
    std::vector<ExprP> args;
    if (id == inExit || id == inBreak || id == inContinue)
        error(QStringLiteral("'%1' is a statement").arg(t.text), t);
    if (paren)
        args = parseArgList();
    // Each case calls this before touching args, because its args[0] and args[1] exist only if the
    // count is right.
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
        // The length follows from the type: an array declared 3..7 gives 7 - 3 + 1 = 5. The
        // argument is dropped and not evaluated at run time, and the same holds for a Char.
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
        // The argument may be a type name or an expression, so it is not passed through value(),
        // which rejects names such as Integer. For static arrays and ordinals the bounds come from
        // the type: an array 3..7 gives Low 3 and High 7.
        const Type *tt = typeOperand(args[0].get());
        const Type *src = tt ? tt : args[0]->type;
        if (src->kind == TK::StaticArray || src->isOrdinal()) {
            const Type *rt = src->kind == TK::StaticArray ? B.Integer : src;
            return constInt(id == inHigh ? src->hi : src->lo, rt, t.row, t.col);
        }
        if (tt)
            error(QStringLiteral("Type mismatch"), args[0]->row, args[0]->col);
        // The lower bound is fixed, 1 for strings and 0 for dynamic arrays. The upper one depends
        // on the current length and needs a run-time node.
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
        // Converted to Int64 so that a negative or very large length arrives unchanged at exec,
        // which checks it. The element type is taken from the target before the target is moved
        // into the node.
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
        // Integers are kept to their own width and a Char to 16 bits. Booleans and enumerations
        // use I64, so no narrowing is applied to them. A missing second argument leaves delta
        // empty.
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
        // Integers keep their own type, so Ord of an Int64 is not cut down to Integer. For the
        // other ordinals only the type changes.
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
        // The result keeps the operand's type, so Succ of an enumeration value is still that
        // enumeration; intResult would give an Integer. The type is stored first because a is
        // moved in the same call that uses it.
        const Type *rt = a->type;
        ExprP one = constInt(1, B.Integer, t.row, t.col);
        ExprP r = id == inSucc ? mk2<IntBin, OpAdd>(rt, std::move(a), std::move(one), t)
                               : mk2<IntBin, OpSub>(rt, std::move(a), std::move(one), t);
        return r;
    }
    case inAssigned: {
        need(1, 1);
        ExprP a = std::move(args[0]);
        // Checked before value(), so a routine named without arguments is reported as not being a
        // variable even when it could be called that way.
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
            // Built as "a <> nil": a reference comparison with the equal flag off.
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
        // Taken without value(), which would give the list its default meaning. The elements need
        // no common type; each keeps its own, and it is passed along at run time so that the
        // formatter can read the value.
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

// Changes the type and not the value. A constant is altered in place, so it still counts as
// constant when an enclosing expression is folded.
ExprP Compiler::Impl::retype(ExprP a, const Type *t)
{
    if (a->isConst()) {
        a->type = t;
        return a;
    }
    auto r = node<Retype>(t, a->row, a->col);
    r->a = std::move(a);
    return r;
}

// ---- nodes that need the compiler's helpers -----------------------------------------------------

Flow Compiler::Impl::SetLengthNode::exec(Ctx &c)
{
    // The length is evaluated before the target is located. Its expression may call script
    // routines that resize or replace the storage p would point into.
    const qint64 n = len->evalInt(c);
    if (n < 0)
        c.fail(ErOutOfRange, {}, len->row, len->col);
    HeapObj *owner = nullptr;
    Value *p = target->ref(c, &owner);
    if (isString) {
        // The size is checked before any memory is taken. Growing pads with spaces, so "ab" set to
        // length 4 becomes "ab" and two spaces. recountStr has to follow, because the text was
        // changed directly inside the value.
        checkStringSize(c, n, row, col);
        QString &s = mutStr(*p);
        s.resize(qsizetype(n), QChar(u' '));
        recountStr(*p);
        return Flow::Normal;
    }
    // An empty array is an array value without an ArrObj, which is why old may be null below and
    // counts as having no items.
    if (n == 0) {
        p->clear();
        p->k = VK::Arr;
        return Flow::Normal;
    }
    ArrObj *old = varr(*p);
    const size_t have = old ? old->items.size() : 0;
    // Resizing in place is allowed only when this variable is the sole holder and nothing pins the
    // array. Other holders would otherwise see their length change, and a resize can move the
    // items a pin depends on. In all other cases a new array is built below.
    if (old && old->rc == 1 && old->pins == 0) {
        if (size_t(n) > have) {
            // The cell count changes by the difference: going from 3 to 10 items adds 7, going
            // from 10 to 4 takes off 6. If the limit is passed, the addition is undone before fail
            // leaves the function, so the count still matches the unchanged array.
            g_liveCells += n - qint64(have);
            if (g_liveCells > g_cellLimit) {
                g_liveCells -= n - qint64(have);
                c.fail(erOutOfMemory, {}, row, col);
            }
        } else {
            g_liveCells -= qint64(have) - n;
        }
        old->items.resize(size_t(n));
        // New items start as blank values. Records, static arrays and floats need a properly built
        // default; for the other kinds the blank value has to serve as the default.
        if (size_t(n) > have &&
            (elem->kind == TK::Record || elem->kind == TK::StaticArray || elem->kind == TK::Float))
            for (size_t k = have; k < size_t(n); ++k)
                old->items[k] = defaultValue(elem);
        return Flow::Normal;
    }
    // Checked against the full n and not the difference, because the old array may live on with
    // its other holders while the new one is added.
    if (g_liveCells + n > g_cellLimit)
        c.fail(erOutOfMemory, {}, row, col);
    auto *a = new ArrObj(size_t(n));
    Value nv;
    nv.setHeap(VK::Arr, a);
    // Copies what fits and fills the rest with defaults: 10 items cut to 4 copy 4, and 3 grown to
    // 5 copy 3 and add 2. When old is null, have is 0 and old is not touched. The target is
    // replaced after the loop, since until then it still holds the array being read.
    for (size_t k = 0; k < size_t(n); ++k)
        a->items[k] = k < have ? old->items[k] : defaultValue(elem);
    *p = std::move(nv);
    return Flow::Normal;
}

// Evaluates the format text first and then the arguments from left to right, so side effects of
// calls among them happen in written order. Each value is paired with its compile-time type, by
// which formatArgs can tell what it holds, and row and col give errors the position of the Format
// call.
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

} // namespace kelscript
