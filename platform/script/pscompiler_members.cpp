// Pascal-script engine, compiler: members of host classes and class references.
#include "pscompiler_impl.h"

namespace kelscript
{

// Turns a member name or an index into a call node or an element access. The kind of member found
// decides between a method call, a property read, a deferred property write and the creation of an
// object. Where there is an object or class reference, it goes first in raw, the written arguments
// follow, and bindCallArgs fits them to the routine's signature. Members without a host binding
// are refused while compiling, so a script does not first fail on them halfway through a run.
void Compiler::Impl::checkBound(const ClassInfo *cls, const MemberInfo *m, bool setter, const Token &t,
                                const char *what)
{
    // Reading and writing are asked for separately, so a property may pass for one and be refused
    // for the other.
    if (m->intrinsic || bindingFor(cls, m, setter))
        return;
    error(QStringLiteral("Cannot %1 '%2.%3': it has no run-time binding")
              .arg(QLatin1String(what), m->owner->name, m->name),
          t);
}

// The name must already be consumed: nt supplies the position, and the current token is the '(' or
// whatever else follows the name.
ExprP Compiler::Impl::objectMember(ExprP self, const Token &nt, const QString &name)
{
    const ClassInfo *cls = self->type->cls;
    const MemberInfo *m = findMember(cls, name.toUpper());
    if (!m)
        error(QStringLiteral("Unknown identifier '%1' in class %2").arg(shortName(name), cls->name), nt);
    switch (m->kind) {
    case MemberInfo::Constructor:
        // error does not return, so this case cannot fall through into the method call.
        error(QStringLiteral("Constructor '%1' must be called on a class").arg(m->name), nt);
    case MemberInfo::Method:
    case MemberInfo::Destructor: {
        checkBound(cls, m, false, nt, "call");
        // Noted before parseArgList, which moves past the parentheses.
        const bool bare = !at(Tok::LParen);
        std::vector<ExprP> raw = parseArgList();
        if (bare && !m->declared.params.empty())
            error(QStringLiteral("Not enough actual parameters"), nt);
        // The object becomes argument 0 of the host signature in m->call, while m->declared lists
        // just the parameters a script writes.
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

// Parses the indexes, then lets the next token decide. Before ':=' it returns a PropSet that keeps
// the object and indexes until the right side is known; otherwise it returns a finished getter
// call. For obj.P[i, j], raw holds obj, i and j.
ExprP Compiler::Impl::propertyRef(ExprP self, const MemberInfo *m, const Token &nt, bool byDefault)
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
        // raw[0] is the object, hence the minus one: P[1, 2] makes raw three long, which is two
        // indexes.
        if (raw.size() - 1 != m->declared.params.size())
            error(QStringLiteral("Property '%1' takes %2 index(es)")
                      .arg(m->name)
                      .arg(m->declared.params.size()),
                  bt);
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

// Handles a member named on a type, as in TFoo.Create(x). Constructors are the one kind accepted,
// and no object goes in front of the arguments.
ExprP Compiler::Impl::classMember(ExprP typeExpr, const Token &nt, const QString &name)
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
    // The class is fixed in the source, so an abstract one can be refused here; classRefMember has
    // to leave the same test to run time.
    if (cls->rt && cls->rt->abstract)
        error(QStringLiteral("Cannot create an instance of abstract class '%1'").arg(cls->name), nt);
    // Asked of the class the script names, which need not be the one that declares the
    // constructor.
    if (!cls->rt || !cls->rt->ctors.contains(m->key))
        error(QStringLiteral("Cannot create '%1': its constructor %2 has no run-time binding")
                  .arg(cls->name, m->name),
              nt);
    Routine *r = constructorOf(ct, m);
    std::vector<ExprP> raw = parseArgList();
    auto call = node<ScriptCall>(ct, nt.row, nt.col);
    call->routine = r;
    bindCallArgs(r->sig, raw, call->args, nt);
    return call;
}

// Makes the routine on first use and shares it afterwards. prog->hostRoutines owns it and the
// cache keeps a plain pointer, which stays valid when that list grows because the list moves the
// owning pointers, not the routines.
Routine *Compiler::Impl::constructorOf(const Type *ct, const MemberInfo *m)
{
    Routine *&r = ctorRoutines[qMakePair(ct->cls, m)];
    if (!r) {
        auto nr = std::make_unique<Routine>();
        nr->name = ct->cls->name + u'.' + m->name;
        nr->key = nr->name.toUpper();
        nr->sig = m->declared;
        nr->sig.result = ct;
        // Captures plain pointers to the class and member, so both have to outlive the compiled
        // program.
        nr->native = [cls = ct->cls, m](Ctx &c, Value *args, Value &result) {
            constructObject(c, cls, m, args, result);
        };
        // Taken before the move below empties nr.
        r = nr.get();
        prog->hostRoutines.push_back(std::move(nr));
    }
    return r;
}

// Serves calls on a class reference, whose class is a run-time value. The declared class is used
// to look up the name, while the routines built here read the actual class from their first
// argument. ClassName and constructors are accepted, other members are refused.
ExprP Compiler::Impl::classRefMember(ExprP ref, const Token &nt, const QString &name)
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
                // An unset reference arrives as a null pointer. The code relies on fail not
                // returning, since k is dereferenced right after.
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
            // The static result is the declared class, so Create on a reference to TFoo compiles
            // as a TFoo even when a descendant is made. If the name does not lead to a type here,
            // the result is TObject.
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
                // Can be tested only now, because the reference may hold a different class than
                // the declared one.
                if (k->rt && k->rt->abstract)
                    c.fail(erCustomError,
                           QStringLiteral("Cannot create an instance of abstract class '%1'").arg(k->name));
                // args[0] is the class reference, so the constructor's own arguments start one
                // further on.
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

// Completes the write that propertyRef began: for obj.P[i] := v the setter gets obj, i and v in
// that order. raw is moved out, so p cannot serve a second write.
StmtP Compiler::Impl::propertyWrite(PropSet *p, ExprP rhs, const Token &op)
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

// Builds base[ix]. For a string it makes a character read, which assignment takes apart again if
// the character turns out to be the target.
ExprP Compiler::Impl::indexOf(ExprP base, ExprP ix, const Token &t)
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
        // A static array also takes other ordinals, such as an enumeration; a dynamic one takes
        // integers alone.
        if (bt->kind == TK::StaticArray && !(isInt(ix->type) || ix->type->isOrdinal()))
            mismatch(ix.get(), builtins().Integer);
        auto a = node<ArrayIndex>(bt->elem, ix->row, ix->col);
        // The lower bound travels with the node: 5 for array[5..9], 0 for a dynamic array.
        a->lo = bt->kind == TK::StaticArray ? bt->lo : 0;
        a->dynamic = bt->kind == TK::DynArray;
        a->base = std::move(base);
        a->index = std::move(ix);
        return a;
    }
    error(QStringLiteral("Array type expected"), t);
}

} // namespace kelscript
