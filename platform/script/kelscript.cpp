// Pascal-script engine: the host's view — libraries of host declarations, compiling, running,
// callbacks into scripts and the debugger.
#include "kelscript.h"

#include "pscompiler.h"
#include "pshost.h"
#include "rtlconvert.h"
#include "rtlexceptions.h"
#include "rtlstream.h"

#include <QDebug>
#include <algorithm>
#include <pthread.h>

namespace kelscript
{

QString CompilerMessage::MessageToString() const
{
    const char *kind = this->kind == MessageKind::Hint      ? "Hint"
                       : this->kind == MessageKind::Warning ? "Warning"
                                                            : "Error";
    return QStringLiteral("[%1] (%2:%3): %4").arg(QLatin1String(kind)).arg(row).arg(col).arg(text);
}

// ---- NativeCall -------------------------------------------------------------------------------

int NativeCall::count() const
{
    return int(m_sig.params.size());
}

Value &NativeCall::arg(int i) const
{
    if (i < 0 || i >= count())
        throw Exception(QStringLiteral("Parameter index %1 out of range").arg(i));
    Value &v = m_args[i];
    return v.k == VK::Ref ? *v.ref : v;
}

qint64 NativeCall::toInt(int i) const
{
    const Value &v = arg(i);
    const qint64 n = v.k == VK::Float ? qint64(v.d) : v.i;
    // a script's cast makes any ordinal of an enumeration; the host gets only the declared ones
    const Type *t = size_t(i) < m_sig.params.size() ? m_sig.params[size_t(i)].type : nullptr;
    if (t && t->kind == TK::Enum && (n < t->lo || n > t->hi))
        raise(ErOutOfRange, QStringLiteral("%1 is no value of %2").arg(n).arg(t->displayName()));
    return n;
}

double NativeCall::toFloat(int i) const
{
    const Value &v = arg(i);
    return v.k == VK::Float ? v.d : double(v.i);
}

QString NativeCall::toString(int i) const
{
    const Value &v = arg(i);
    const Type *t = m_sig.params[size_t(i)].type;
    switch (t->kind) {
    case TK::String:
        return vstr(v);
    case TK::Char:
        return QString(QChar(char16_t(v.i)));
    case TK::Float:
        return FloatToStr(v.d);
    case TK::Integer:
        return IntToStr(v.i);
    case TK::Boolean:
        return v.i ? QStringLiteral("True") : QStringLiteral("False");
    case TK::Enum:
        return v.i >= 0 && v.i < qint64(t->enumNames.size()) ? t->enumNames[size_t(v.i)] : QString();
    default:
        return QString();
    }
}

QStringList NativeCall::toStringList(int i) const
{
    auto *list = static_cast<TStringList *>(objectArg(i, typeid(TStringList)));
    return list ? list->toQStringList() : QStringList();
}

QList<int> NativeCall::toSet(int i) const
{
    QList<int> out;
    const Value &v = arg(i);
    const Type *t = size_t(i) < m_sig.params.size() ? m_sig.params[size_t(i)].type : nullptr;
    const Type *base = t && t->kind == TK::Set ? t->elem : nullptr;
    if (v.k == VK::Set && v.h)
        for (int n = 0; n < 256; ++n)
            if (vset(v)->bits.test(size_t(n))) {
                if (base && base->kind == TK::Enum && (n < base->lo || n > base->hi))
                    raise(ErOutOfRange,
                          QStringLiteral("%1 is no value of %2").arg(n).arg(base->displayName()));
                out.append(n);
            }
    return out;
}

namespace
{

void fillSet(Value &v, const QList<int> &ordinals)
{
    auto *s = new SetObj;
    v.setHeap(VK::Set, s);
    for (int n : ordinals)
        if (n >= 0 && n < 256)
            s->bits.set(size_t(n));
}

QVariant fieldToVariant(const Value &v, const Type *t)
{
    switch (t->kind) {
    case TK::Float:
        return v.d;
    case TK::String:
        return vstr(v);
    case TK::Char:
        return QString(QChar(char16_t(v.i)));
    case TK::Boolean:
        return bool(v.i);
    case TK::Integer:
    case TK::Enum:
        return v.i;
    default:
        return {};
    }
}

void variantToField(Value &v, const Type *t, const QVariant &x)
{
    switch (t->kind) {
    case TK::Float:
        v.setFloat(x.toDouble());
        break;
    case TK::String:
        setStr(v, x.toString());
        break;
    case TK::Char:
        v.setInt(x.typeId() == QMetaType::QString ? (x.toString().isEmpty() ? 0 : x.toString()[0].unicode())
                                                  : x.toLongLong());
        break;
    case TK::Boolean:
        v.setInt(x.toBool() ? 1 : 0);
        break;
    case TK::Integer:
        v.setInt(fitInt(t->sub, x.toLongLong()));
        break;
    case TK::Enum:
        v.setInt(x.toLongLong());
        break;
    default:
        break;
    }
}

} // namespace

QVariantList NativeCall::toRecord(int i) const
{
    QVariantList out;
    const Value &v = arg(i);
    const Type *t = m_sig.params[size_t(i)].type;
    if (t->kind != TK::Record || !v.h)
        return out;
    for (size_t n = 0; n < t->fields.size(); ++n)
        out.append(fieldToVariant(varr(v)->items[n], t->fields[n].type));
    return out;
}

ScriptClass NativeCall::toClass(int i) const
{
    ScriptClass out;
    const Value &v = arg(i);
    const auto *k = v.k == VK::Int ? static_cast<const ClassInfo *>(v.p) : nullptr;
    if (!k || m_sig.params[size_t(i)].type->kind != TK::ClassRef)
        return out;
    out.m_name = k->name;
    out.m_type = k->rt ? k->rt->type : nullptr;
    for (const ClassInfo *c = k; c; c = c->parent)
        out.m_lineage.append(c->key);
    return out;
}

namespace
{

// The class for a class-reference slot of type t, or a run-time error when it does not fit.
void putClass(Ctx &c, Value &slot, const Type *t, const ClassInfo *k)
{
    if (k && t && t->kind == TK::ClassRef && t->cls && !k->inheritsFrom(t->cls))
        c.fail(erInterfaceNotSupported, QStringLiteral("Class %1 is not a %2").arg(k->name, t->cls->name));
    slot.setInt(0);
    slot.p = const_cast<ClassInfo *>(k);
}

const ClassInfo *classNamed(Ctx &c, const QString &name)
{
    if (name.isEmpty())
        return nullptr;
    const ClassInfo *k = c.resolved ? c.resolved->classByKey(name.toUpper()) : nullptr;
    if (!k)
        c.fail(erCustomError, QStringLiteral("Unknown class '%1'").arg(name));
    return k;
}

} // namespace

void NativeCall::setResultClass(const QString &className)
{
    putClass(m_ctx, m_result, m_sig.result, classNamed(m_ctx, className));
}

void NativeCall::setResultClass(const std::type_info &type)
{
    const ClassInfo *k = m_ctx.resolved ? m_ctx.resolved->classFor(type) : nullptr;
    if (!k)
        m_ctx.fail(erCustomError, QStringLiteral("No script class is bound to this object type"));
    putClass(m_ctx, m_result, m_sig.result, k);
}

void NativeCall::setClass(int i, const ScriptClass &cls)
{
    putClass(m_ctx, arg(i), m_sig.params[size_t(i)].type, classNamed(m_ctx, cls.ClassName()));
}

void NativeCall::setInt(int i, qint64 v)
{
    const Type *t = m_sig.params[size_t(i)].type;
    arg(i).setInt(t->kind == TK::Integer ? fitInt(t->sub, v) : v);
}

void NativeCall::setFloat(int i, double v)
{
    arg(i).setFloat(v);
}

void NativeCall::setString(int i, const QString &v)
{
    setStr(arg(i), v);
}

void NativeCall::setSet(int i, const QList<int> &ordinals)
{
    fillSet(arg(i), ordinals);
}

void NativeCall::setRecord(int i, const QVariantList &fields)
{
    const Type *t = m_sig.params[size_t(i)].type;
    if (t->kind != TK::Record)
        return;
    Value &v = arg(i);
    ArrObj *a = uniqueArr(v, t);
    for (size_t n = 0; n < t->fields.size() && n < size_t(fields.size()); ++n)
        variantToField(a->items[n], t->fields[n].type, fields[qsizetype(n)]);
}

void NativeCall::setResult(qint64 v)
{
    m_result.setInt(v);
}

void NativeCall::setResult(double v)
{
    m_result.setFloat(v);
}

void NativeCall::setResult(const QString &v)
{
    setStr(m_result, v);
}

void NativeCall::setResultSet(const QList<int> &ordinals)
{
    fillSet(m_result, ordinals);
}

void NativeCall::setResultRecord(const QVariantList &fields)
{
    const Type *t = m_sig.result;
    if (!t || t->kind != TK::Record)
        return;
    if (!m_result.h)
        m_result = defaultValue(t);
    ArrObj *a = uniqueArr(m_result, t);
    for (size_t n = 0; n < t->fields.size() && n < size_t(fields.size()); ++n)
        variantToField(a->items[n], t->fields[n].type, fields[qsizetype(n)]);
}

void NativeCall::raise(TIFException code, const QString &text) const
{
    m_ctx.fail(code, text);
}

ScriptEngine *NativeCall::engine() const
{
    return m_ctx.engine;
}

void NativeCall::setObjectResult(const detail::ObjRef &ref, bool scriptOwns)
{
    wrapObject(m_ctx, m_result, m_sig.result, ref, nullptr, scriptOwns);
}

void NativeCall::setObjectArg(int i, const detail::ObjRef &ref)
{
    wrapObject(m_ctx, arg(i), m_sig.params[size_t(i)].type, ref);
}

void *NativeCall::objectArg(int i, const std::type_info &t) const
{
    const Value &v = arg(i);
    if (v.k != VK::Obj || !v.h)
        return nullptr;
    ObjHandle *h = liveHandle(m_ctx, v);
    void *p = castObject(h->instance, *h->type, t);
    if (!p)
        m_ctx.fail(erInterfaceNotSupported,
                   QStringLiteral("An object of class %1 cannot be used here").arg(h->cls->name));
    return p;
}

void *NativeCall::selfAs(const std::type_info &t) const
{
    if (!m_self)
        m_ctx.fail(erNullPointerException);
    void *p = castObject(m_self, *m_selfType, t);
    if (!p)
        m_ctx.fail(erInterfaceNotSupported, QStringLiteral("The object cannot be used with this member"));
    return p;
}

void NativeCall::adopt(int i)
{
    const Value &v = arg(i);
    if (v.k == VK::Obj && v.h)
        static_cast<ObjHandle *>(v.h)->cell->scriptOwned = false;
}

bool NativeCall::scriptOwned(int i) const
{
    const Value &v = arg(i);
    return v.k == VK::Obj && v.h && static_cast<ObjHandle *>(v.h)->cell->scriptOwned;
}

// ---- ScriptLibrary ----------------------------------------------------------------------------

namespace
{

std::atomic<quint64> g_serial{1};

// Parses a declaration only to check its syntax: names are looked up later.
struct Scratch {
    LibraryDecls decls;
    UnknownTypeFn unknown()
    {
        return [this](const QString &n) {
            Symbol &s = decls.symbols[n.toUpper()];
            s.kind = Symbol::TypeSym;
            s.name = n;
            s.type = builtins().Byte; // fits wherever a type name may stand (a set base too)
            return &s;
        };
    }
};

[[noreturn]] void badDeclaration(const QString &text, const CompileError &e)
{
    throw Exception(QStringLiteral("Invalid declaration '%1': %2").arg(text, e.text));
}

} // namespace

ScriptLibrary::ScriptLibrary() : m_store(std::make_unique<DeclStore>())
{
    m_store->serial = g_serial++;
}

ScriptLibrary::~ScriptLibrary() = default;

void ScriptLibrary::checkName(const QString &name, const QString &what)
{
    const QString key = name.toUpper();
    if (m_store->names.contains(key) || m_store->classIndex.contains(key) ||
        (builtinSymbols().contains(key) && key != QLatin1String("TOBJECT")))
        throw Exception(QStringLiteral("Duplicate identifier '%1'").arg(name));
    (void)what;
}

void ScriptLibrary::addFunction(const QString &declaration, NativeFunction fn)
{
    Scratch scratch;
    std::unique_ptr<Routine> r;
    try {
        r = Compiler::parseHeading(declaration, scratch.decls, nullptr, {}, scratch.unknown());
    } catch (const CompileError &e) {
        badDeclaration(declaration, e);
    }
    checkName(r->name, QStringLiteral("routine"));
    m_store->names.insert(r->key);
    m_store->funcs.push_back(RawFunc{declaration, r->key, r->name, std::move(fn)});
    m_store->touch();
}

void ScriptLibrary::declareFunction(const QString &declaration)
{
    addFunction(declaration, {});
}

void ScriptLibrary::bindFunction(const QString &name, NativeFunction fn)
{
    m_store->funcBindings.insert(name.toUpper(), std::move(fn));
    m_store->touch();
}

ClassDecl ScriptLibrary::addClass(const QString &name, const QString &parent)
{
    const QString key = name.toUpper();
    auto it = m_store->classIndex.constFind(key);
    if (it == m_store->classIndex.constEnd()) {
        if (m_store->names.contains(key) ||
            (builtinSymbols().contains(key) && key != QLatin1String("TOBJECT")))
            throw Exception(QStringLiteral("Duplicate identifier '%1'").arg(name));
        m_store->classIndex.insert(key, m_store->classes.size());
        m_store->classes.push_back(RawClass{name, key, parent, {}, {}});
    } else if (!parent.isEmpty() && parent.toUpper() != QLatin1String("TOBJECT")) {
        m_store->classes[*it].parent = parent;
    }
    m_store->touch();
    return ClassDecl(this, key);
}

ClassBinding ScriptLibrary::bindClassType(const QString &name, const std::type_info &type)
{
    const QString key = name.toUpper();
    m_store->runtime[key].type = &type;
    m_store->touch();
    return ClassBinding(this, key);
}

void ScriptLibrary::addType(const QString &name, const QString &declaration)
{
    Scratch scratch;
    try {
        Compiler::parseTypeText(name, declaration, scratch.decls, {}, scratch.unknown());
    } catch (const CompileError &e) {
        badDeclaration(declaration, e);
    }
    checkName(name, QStringLiteral("type"));
    m_store->names.insert(name.toUpper());
    m_store->types.push_back(RawType{name, name.toUpper(), declaration});
    m_store->touch();
}

void ScriptLibrary::addConstant(const QString &name, const QString &type, const QVariant &value)
{
    checkName(name, QStringLiteral("constant"));
    m_store->names.insert(name.toUpper());
    m_store->consts.push_back(RawConst{name, name.toUpper(), type, value});
    m_store->touch();
}

ClassDecl &ClassDecl::addMethod(const QString &declaration)
{
    Scratch scratch;
    HeadingInfo info;
    try {
        Compiler::parseHeading(declaration, scratch.decls, &info, {}, scratch.unknown());
    } catch (const CompileError &e) {
        badDeclaration(declaration, e);
    }
    DeclStore &st = *m_lib->m_store;
    RawMember m;
    m.text = declaration;
    st.classes[st.classIndex.value(m_key)].members.push_back(std::move(m));
    st.touch();
    return *this;
}

ClassDecl &ClassDecl::addProperty(const QString &name, const QString &type, PropAccess access)
{
    DeclStore &st = *m_lib->m_store;
    RawMember m;
    m.property = true;
    m.name = name;
    m.key = name.toUpper();
    m.typeText = type;
    m.read = access != PropAccess::Write;
    m.write = access != PropAccess::Read;
    st.classes[st.classIndex.value(m_key)].members.push_back(std::move(m));
    st.touch();
    return *this;
}

ClassDecl &ClassDecl::setDefaultProperty(const QString &name)
{
    DeclStore &st = *m_lib->m_store;
    st.classes[st.classIndex.value(m_key)].defaultProp = name;
    st.touch();
    return *this;
}

ClassBinding &ClassBinding::method(const QString &name, NativeFunction fn)
{
    m_lib->m_store->runtime[m_key].methods.insert(name.toUpper(), std::move(fn));
    m_lib->m_store->touch();
    return *this;
}

ClassBinding &ClassBinding::constructor(const QString &name, NativeFunction fn)
{
    m_lib->m_store->runtime[m_key].ctors.insert(name.toUpper(), std::move(fn));
    m_lib->m_store->touch();
    return *this;
}

ClassBinding &ClassBinding::getter(const QString &name, NativeFunction fn)
{
    m_lib->m_store->runtime[m_key].getters.insert(name.toUpper(), std::move(fn));
    m_lib->m_store->touch();
    return *this;
}

ClassBinding &ClassBinding::setter(const QString &name, NativeFunction fn)
{
    m_lib->m_store->runtime[m_key].setters.insert(name.toUpper(), std::move(fn));
    m_lib->m_store->touch();
    return *this;
}

ClassBinding &ClassBinding::alsoForType(const std::type_info &type)
{
    m_lib->m_store->runtime[m_key].aliases.push_back(&type);
    m_lib->m_store->touch();
    return *this;
}

ClassBinding &ClassBinding::setAbstract(bool abstract)
{
    m_lib->m_store->runtime[m_key].abstract = abstract;
    m_lib->m_store->touch();
    return *this;
}

// ---- callbacks into scripts -------------------------------------------------------------------

// Lives as long as a compiled program; callbacks made from it check it before running.
struct ProgramToken {
    ScriptEngine *engine = nullptr;
};

struct ScriptMethodData {
    std::shared_ptr<ProgramToken> token;
    Routine *routine = nullptr;
    HeapObj *keep = nullptr; // a host handler's holder
    ~ScriptMethodData() { release(keep); }
};

bool ScriptMethod::isAssigned() const
{
    return d && d->token && d->token->engine && d->routine;
}

bool ScriptMethod::invoke(const std::function<void(NativeCall &)> &fill,
                          const std::function<void(NativeCall &)> &done) const
{
    if (!isAssigned())
        return false;
    return d->token->engine->invokeRoutine(*d, fill, done);
}

namespace
{

// A host handler read from an event property, as a procedural value of the script.
struct NativeProcObj : HeapObj {
    Routine routine;
    const std::type_info *type = nullptr;
    std::shared_ptr<void> handler;
};

} // namespace

namespace detail
{

void setEventResult(NativeCall &c, const ScriptMethod *method, const std::type_info &handlerType,
                    std::shared_ptr<void> handler, NativeFunction invoke)
{
    Value &out = c.resultSlot();
    out.clear();
    out.k = VK::Proc;
    out.proc = nullptr;
    if (method && method->isAssigned() && method->d->token->engine == c.engine()) {
        if (method->d->keep) {
            out.setHeap(VK::Proc, method->d->keep);
        }
        out.proc = method->d->routine;
        return;
    }
    const Type *pt = c.signature().result;
    if (!handler || !pt || pt->kind != TK::Proc)
        return;
    auto *obj = new NativeProcObj;
    obj->type = &handlerType;
    obj->handler = std::move(handler);
    obj->routine.name = QStringLiteral("handler");
    obj->routine.sig = *pt->sig;
    const ProcSig *sig = &obj->routine.sig;
    obj->routine.native = [invoke = std::move(invoke), sig](Ctx &ctx, Value *args, Value &result) {
        NativeCall call(ctx, args, result, *sig);
        invoke(call);
    };
    out.setHeap(VK::Proc, obj);
    out.proc = &obj->routine;
}

ScriptMethod eventArg(NativeCall &c, int i, const std::type_info &handlerType, std::shared_ptr<void> *native)
{
    ScriptMethod m;
    const Value &v = c.argSlot(i);
    if (v.k != VK::Proc || !v.proc)
        return m;
    if (v.h) {
        auto *obj = static_cast<NativeProcObj *>(v.h);
        if (obj->type && *obj->type == handlerType) {
            *native = obj->handler;
            return m;
        }
    }
    ScriptEngine *e = c.engine();
    m.d = std::make_shared<ScriptMethodData>();
    m.d->token = e ? e->programToken() : nullptr;
    m.d->routine = v.proc;
    m.d->keep = v.h;
    retain(v.h);
    return m;
}

} // namespace detail

// ---- ScriptEngine -----------------------------------------------------------------------------

struct ScriptEngine::Stack {
    static constexpr int kSlots = 1 << 16;
    std::unique_ptr<Value[]> values = std::make_unique<Value[]>(kSlots);
};

namespace
{

// Where each line of the text starts: a line ends at LF, at CR not followed by LF, and at CR LF.
std::vector<qsizetype> lineStartsOf(const QString &text)
{
    std::vector<qsizetype> starts{0};
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')))
            starts.push_back(i + 1);
    }
    return starts;
}

} // namespace

struct ScriptEngine::State {
    std::vector<Value> globals;
    bool globalsReady = false;
    bool binding = false; // in OnExecute: the variables are wrapped once it returns
    struct Var {
        QString key; // upper-case
        detail::ObjRef ref;
        LiveCell *cell = nullptr;
        // the global as the program numbered wrappedFor wrapped it: handles never change, so the
        // next run of that program takes it again
        Value wrapped;
        quint64 wrappedFor = 0;
        // the variable's global slot in the program numbered slotFor (-1: not registered there)
        int slot = -1;
        quint64 slotFor = 0;
    };
    quint64 program = 0; // the number of the program compiled last, 0 without one
    static quint64 nextProgram()
    {
        static std::atomic<quint64> last{0};
        return ++last;
    }
    // In the order first bound; a host binds the same names in the same order before every run,
    // so the look-up starts after the variable found last.
    std::vector<Var> vars;
    size_t nextVar = 0;
    std::vector<qsizetype> lineStarts; // of the source, made when first asked; empty = not yet
    const std::vector<qsizetype> &linesOf(const QString &aSource)
    {
        if (lineStarts.empty())
            lineStarts = lineStartsOf(aSource);
        return lineStarts;
    }
    // Whether name, in any case, is the upper-case key.
    static bool sameKey(const QString &aKey, const QString &aName)
    {
        if (aKey.size() != aName.size())
            return aKey == aName.toUpper(); // only a non-ASCII name can change its length
        for (qsizetype i = 0; i < aName.size(); ++i) {
            const char16_t n = aName[i].unicode();
            if (n >= 128)
                return aKey == aName.toUpper();
            const char16_t k = aKey[i].unicode();
            if (n != k && !(n >= 'a' && n <= 'z' && n - ('a' - 'A') == k))
                return false;
        }
        return true;
    }
    Var *find(const QString &aName)
    {
        const size_t count = vars.size();
        for (size_t n = 0; n < count; ++n) {
            const size_t at = (nextVar + n) % count;
            if (sameKey(vars[at].key, aName)) {
                nextVar = at + 1;
                return &vars[at];
            }
        }
        return nullptr;
    }
    // The global slot of the variable in the program (numbered program), or -1.
    int slotOf(Var &aVar, const Program &aProgram)
    {
        if (!program || aVar.slotFor != program) {
            aVar.slot = aProgram.registered.value(aVar.key, -1);
            aVar.slotFor = program;
        }
        return aVar.slot;
    }
    // Every bound variable into its global.
    void wrapVars(Ctx &c, const Program &aProgram)
    {
        binding = false;
        for (Var &var : vars) {
            const int slot = slotOf(var, aProgram);
            if (slot < 0)
                continue;
            Value &global = globals[size_t(slot)];
            if (program && var.wrappedFor == program) {
                global = var.wrapped;
                continue;
            }
            wrapObject(c, global, aProgram.globals[size_t(slot)], var.ref, var.cell);
            var.wrapped = global;
            var.wrappedFor = program;
        }
    }
    ~State()
    {
        globals.clear();
        for (auto &v : vars)
            releaseCell(v.cell);
    }
};

ScriptEngine::ScriptEngine(std::shared_ptr<const ScriptLibrary> library)
    : m_own(std::make_unique<ScriptLibrary>()), m_compileOwn(std::make_unique<ScriptLibrary>()),
      m_state(std::make_unique<State>()), m_attention(std::make_unique<std::atomic<bool>>(false))
{
    if (library)
        m_libraries.push_back(std::move(library));
}

ScriptEngine::~ScriptEngine()
{
    resetProgram();
}

void ScriptEngine::resetProgram()
{
    if (m_token)
        m_token->engine = nullptr; // disarms the callbacks made from the program
    m_token.reset();
    m_state->globals.clear();
    m_state->globalsReady = false;
    m_state->program = 0;
    m_program.reset();
}

void ScriptEngine::addLibrary(std::shared_ptr<const ScriptLibrary> library)
{
    if (m_running)
        throw Exception(QStringLiteral("Cannot add a library while the script runs"));
    if (library)
        m_libraries.push_back(std::move(library));
}

void ScriptEngine::addFunction(const QString &declaration, NativeFunction fn)
{
    if (m_inCompileHook) {
        m_compileOwn->addFunction(declaration, std::move(fn));
        return;
    }
    if (m_running)
        throw Exception(QStringLiteral("Cannot declare '%1' while the script runs").arg(declaration));
    m_own->addFunction(declaration, std::move(fn));
    resetProgram();
}

bool ScriptEngine::AddRegisteredVariable(const QString &name, const QString &type)
{
    ScriptLibrary &lib = m_inCompileHook ? *m_compileOwn : *m_own;
    if (m_running && !m_inCompileHook)
        return false;
    const QString key = name.toUpper();
    for (const ScriptLibrary *l : {m_own.get(), m_compileOwn.get()})
        if (l->m_store->names.contains(key))
            return false;
    lib.m_store->names.insert(key);
    lib.m_store->vars.push_back(RawVar{name, key, type});
    lib.m_store->touch();
    return true;
}

bool ScriptEngine::setVarObject(const QString &name, const detail::ObjRef &ref)
{
    State::Var *var = m_state->find(name);
    // The same living object again (a host binds its variables before every run): its cell stays,
    // as taking it again and letting the old hold go would leave it.
    const bool sameCell =
        var && ref.ptr && var->cell && var->cell->alive && var->cell->identity == ref.identity;
    if (var) {
        // the very same binding keeps the global wrapped for it
        const bool same = sameCell && var->ref.ptr == ref.ptr && var->ref.type == ref.type &&
                          var->ref.dynType == ref.dynType;
        if (!same) {
            LiveCell *cell = sameCell ? var->cell : ref.ptr ? acquireCell(ref.identity) : nullptr;
            if (!sameCell)
                releaseCell(var->cell);
            var->ref = ref;
            var->cell = cell;
            var->wrapped = Value();
            var->wrappedFor = 0;
        }
    } else {
        State::Var fresh;
        fresh.key = name.toUpper();
        fresh.ref = ref;
        fresh.cell = ref.ptr ? acquireCell(ref.identity) : nullptr;
        m_state->vars.push_back(std::move(fresh));
        var = &m_state->vars.back();
    }
    if (!m_program)
        return true;
    const int slot = m_state->slotOf(*var, *m_program);
    if (slot < 0)
        return false;
    if (m_state->globalsReady && m_ctx && !m_state->binding) {
        wrapObject(*m_ctx, m_state->globals[size_t(slot)], m_program->globals[size_t(slot)], ref, var->cell);
    }
    return true;
}

void ScriptEngine::SetScript(const QString &text)
{
    m_source = text;
    m_state->lineStarts.clear();
    if (!m_running)
        resetProgram();
}

void ScriptEngine::SetScript(const QStringList &lines)
{
    SetScript(lines.join(u'\n'));
}

namespace
{

struct CacheEntry {
    std::vector<std::pair<quint64, quint64>> key;
    std::shared_ptr<const Resolved> resolved;
};
constexpr size_t kCachedSets = 4;

} // namespace

std::shared_ptr<const Resolved> ScriptEngine::resolveLibraries()
{
    // the shared libraries resolve once for every engine that uses the same set
    static thread_local std::vector<CacheEntry> cache; // the latest first
    std::vector<const DeclStore *> stores{&standardClasses()};
    for (const auto &l : m_libraries)
        stores.push_back(l->m_store.get());
    std::vector<std::pair<quint64, quint64>> key;
    for (const DeclStore *s : stores)
        key.emplace_back(s->serial, s->generation);
    std::shared_ptr<const Resolved> base;
    for (auto &e : cache)
        if (e.key == key) {
            base = e.resolved;
            break;
        }
    auto emitLog = [this](const QStringList &lines) {
        for (const QString &line : lines) {
            if (OnLog)
                OnLog(line);
            else
                qInfo().noquote() << line;
        }
    };
    if (!base) {
        auto fresh = resolveDecls(stores, nullptr);
        emitLog(fresh->log);
        base = fresh;
        cache.insert(cache.begin(), CacheEntry{key, base});
        if (cache.size() > kCachedSets)
            cache.pop_back();
    }
    auto overlay = resolveDecls({m_own->m_store.get(), m_compileOwn->m_store.get()}, base);
    emitLog(overlay->log);
    return overlay;
}

namespace
{

// The type as a script declares a variable of it.
QString spelledType(const Type *t)
{
    if (!t)
        return {};
    if (!t->name.isEmpty())
        return t->displayName();
    switch (t->kind) {
    case TK::DynArray:
        return QStringLiteral("array of ") + spelledType(t->elem);
    case TK::StaticArray:
        return QStringLiteral("array[%1..%2] of %3").arg(t->lo).arg(t->hi).arg(spelledType(t->elem));
    case TK::Record: {
        QString text = QStringLiteral("record");
        for (const Field &f : t->fields)
            text += u' ' + f.name + QStringLiteral(": ") + spelledType(f.type) + u';';
        return text + QStringLiteral(" end");
    }
    default:
        return t->displayName();
    }
}

DeclaredType declaredType(const Type *t)
{
    DeclaredType d;
    if (!t)
        return d;
    d.name = t->name;
    d.spelled = spelledType(t);
    switch (t->kind) {
    case TK::Integer:
        d.kind = DeclaredType::Integer;
        break;
    case TK::Boolean:
        d.kind = DeclaredType::Boolean;
        break;
    case TK::Char:
        d.kind = DeclaredType::Char;
        break;
    case TK::Enum:
        d.kind = DeclaredType::Enumeration;
        break;
    case TK::Float:
        d.kind = DeclaredType::Float;
        break;
    case TK::String:
        d.kind = DeclaredType::String;
        break;
    case TK::Set:
        d.kind = DeclaredType::Set;
        break;
    case TK::Record:
        d.kind = DeclaredType::Record;
        break;
    case TK::StaticArray:
    case TK::DynArray:
        d.kind = DeclaredType::Array;
        d.dynamic = t->kind == TK::DynArray;
        break;
    case TK::Proc:
        d.kind = DeclaredType::Procedure;
        break;
    case TK::Class:
        d.kind = DeclaredType::Object;
        d.name = t->displayName();
        break;
    case TK::ClassRef:
        d.kind = DeclaredType::ClassReference;
        break;
    default:
        break;
    }
    if (t->isOrdinal() || t->kind == TK::StaticArray) {
        d.low = t->lo;
        d.high = t->hi;
    }
    if (t->elem) {
        d.element = spelledType(t->elem);
        d.elementType = std::make_shared<const DeclaredType>(declaredType(t->elem));
    }
    return d;
}

} // namespace

namespace
{

DeclaredMember declaredRoutine(const QString &name, const ProcSig &sig)
{
    DeclaredMember dm;
    dm.name = name;
    for (const Param &p : sig.params)
        dm.params.push_back(DeclaredParam{p.name, declaredType(p.type), p.mode == Param::Var});
    dm.hasResult = sig.result != nullptr;
    dm.type = declaredType(sig.result);
    return dm;
}

} // namespace

std::vector<DeclaredMember> ScriptEngine::DeclaredFunctions(bool standard)
{
    const std::shared_ptr<const Resolved> resolved = resolveLibraries();
    std::vector<const LibraryDecls *> libs;
    for (const Resolved *r = resolved.get(); r; r = r->base.get())
        libs.push_back(r);
    if (standard)
        libs.push_back(&stdDecls());
    std::vector<DeclaredMember> out;
    QSet<QString> seen;
    for (const LibraryDecls *l : libs)
        for (auto it = l->symbols.begin(); it != l->symbols.end(); ++it)
            if (it->kind == Symbol::Proc && it->routine && !seen.contains(it.key())) {
                seen.insert(it.key());
                out.push_back(declaredRoutine(it->routine->name, it->routine->sig));
            }
    std::sort(out.begin(), out.end(),
              [](const DeclaredMember &a, const DeclaredMember &b) { return a.name < b.name; });
    return out;
}

std::vector<std::pair<QString, DeclaredType>> ScriptEngine::DeclaredVariables() const
{
    std::vector<std::pair<QString, DeclaredType>> out;
    if (m_program)
        for (auto it = m_program->registered.begin(); it != m_program->registered.end(); ++it)
            out.emplace_back(it.key(), declaredType(m_program->globals[size_t(it.value())]));
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

std::vector<DeclaredClass> ScriptEngine::DeclaredClasses()
{
    const std::shared_ptr<const Resolved> resolved = resolveLibraries();
    std::vector<DeclaredClass> out;
    QSet<const ClassInfo *> seen;
    for (const Resolved *r = resolved.get(); r; r = r->base.get())
        for (const auto &ci : r->classes) {
            if (seen.contains(ci.get()))
                continue;
            seen.insert(ci.get());
            DeclaredClass dc;
            dc.name = ci->name;
            dc.parent = ci->parent ? ci->parent->name : QString();
            dc.bound = ci->rt && ci->rt->type;
            dc.abstract = ci->rt && ci->rt->abstract;
            for (const MemberInfo *m : ci->members) {
                if (m->owner != ci.get() || m->kind == MemberInfo::Destructor)
                    continue;
                DeclaredMember dm = declaredRoutine(m->name, m->declared);
                dm.kind = m->kind == MemberInfo::Constructor ? DeclaredMember::Constructor
                          : m->kind == MemberInfo::Property  ? DeclaredMember::Property
                                                             : DeclaredMember::Method;
                const Type *result = m->kind == MemberInfo::Property ? m->propType : m->declared.result;
                dm.hasResult = result && m->readable;
                dm.type = declaredType(result);
                dm.readable = m->readable;
                dm.writable = m->kind == MemberInfo::Property && m->writable;
                dm.intrinsic = m->intrinsic;
                dc.members.push_back(std::move(dm));
            }
            std::sort(dc.members.begin(), dc.members.end(),
                      [](const DeclaredMember &a, const DeclaredMember &b) { return a.name < b.name; });
            out.push_back(std::move(dc));
        }
    std::sort(out.begin(), out.end(),
              [](const DeclaredClass &a, const DeclaredClass &b) { return a.name < b.name; });
    return out;
}

bool ScriptEngine::Compile()
{
    if (m_running) {
        m_messages = {CompilerMessage{MessageKind::Error, QStringLiteral("The script is running"), 0, 0}};
        return false;
    }
    m_messages.clear();
    resetProgram();
    m_compileOwn->m_store->clear();
    if (OnCompile) {
        m_inCompileHook = true;
        try {
            OnCompile(*this);
        } catch (const std::exception &e) {
            m_inCompileHook = false;
            m_messages.append(CompilerMessage{MessageKind::Error, QString::fromUtf8(e.what()), 0, 0});
            return false;
        }
        m_inCompileHook = false;
    }
    std::shared_ptr<const Resolved> resolved = resolveLibraries();
    std::vector<const LibraryDecls *> libs;
    for (const Resolved *r = resolved.get(); r; r = r->base.get())
        libs.push_back(r);
    Compiler compiler(libs, m_messages);
    m_program = compiler.compile(m_source, resolved);
    m_state->program = m_program ? State::nextProgram() : 0;
    if (m_program) {
        m_token = std::make_shared<ProgramToken>();
        m_token->engine = this;
    }
    return m_program != nullptr;
}

namespace
{

const char *readStackFloor()
{
    pthread_attr_t attr;
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return nullptr;
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    // leave room for host code the script calls
    const size_t margin = std::max<size_t>(512 * 1024, size / 8);
    return size > margin ? static_cast<const char *>(addr) + margin : nullptr;
}

// Reading the bounds costs a walk through /proc/self/maps; a thread's stack never moves.
const char *stackFloor()
{
    thread_local const char *const floor = readStackFloor();
    return floor;
}

// The character offset of row and column (from 1) in a text whose lines start at aStarts.
quint32 offsetOf(const std::vector<qsizetype> &aStarts, qsizetype aSize, int row, int col)
{
    const qsizetype start = row <= 1                           ? 0
                            : size_t(row - 1) < aStarts.size() ? aStarts[size_t(row - 1)]
                                                               : aSize;
    return quint32(std::min<qsizetype>(start + std::max(col, 1) - 1, aSize));
}

// Sets up and tears down the executor state of one run or callback.
struct RunScope {
    Ctx c;
    qint64 savedLimit;
    RunScope() : savedLimit(g_cellLimit) {}
    ~RunScope() { g_cellLimit = savedLimit; }
};

} // namespace

void ScriptEngine::recordError(Ctx &c, int code, const QString &param, int row, int col)
{
    m_errCode = TIFException(code);
    m_errText = exceptionText(TIFException(code), param);
    m_errRow = row ? row : (c.cur ? c.cur->row : 0);
    m_errCol = row ? col : (c.cur ? c.cur->col : 0);
    m_errPos = offsetOf(m_state->linesOf(m_source), m_source.size(), m_errRow, m_errCol);
    m_errProcNo = 0;
    if (m_program)
        for (size_t n = 0; n < m_program->routines.size(); ++n) {
            const Routine *r = m_program->routines[n].get();
            if (m_errRow >= r->row && m_errRow <= r->endRow)
                m_errProcNo = quint32(n + 1);
        }
}

void ScriptEngine::prepareGlobals(Ctx &c)
{
    State &st = *m_state;
    st.globals.clear();
    st.globalsReady = false;
    st.globals.reserve(m_program->globals.size());
    for (size_t n = 0; n < m_program->globals.size(); ++n) {
        try {
            st.globals.push_back(defaultValue(m_program->globals[n]));
        } catch (ScriptError &e) {
            e.row = m_program->globalPos[n].first;
            e.col = m_program->globalPos[n].second;
            throw;
        }
    }
    c.globals = st.globals.data();
    st.globalsReady = true;
}

bool ScriptEngine::Execute()
{
    if (m_running)
        return false; // the running script keeps its own outcome
    if (!m_program && !Compile())
        return false;
    if (!m_stack)
        m_stack = std::make_unique<Stack>();
    m_errCode = ErNoError;
    m_errText.clear();
    m_errRow = m_errCol = 0;
    m_errProcNo = m_errPos = 0;
    m_stopRequested = false;
    m_stopped = false;
    m_curRow = 0;
    m_paused = false;

    RunScope scope;
    Ctx &c = scope.c;
    c.fp = c.sp = m_stack->values.get();
    c.stackEnd = c.sp + Stack::kSlots;
    c.maxDepth = m_maxDepth;
    c.stackLimit = stackFloor();
    c.attention = m_attention.get();
    c.engine = this;
    c.resolved = m_program->resolved.get();
    g_cellLimit = std::min(scope.savedLimit, g_liveCells + m_memoryLimit / qint64(sizeof(Value)));
    m_running = true;
    m_ctx = &c;
    m_busyAt = busyClock();
    m_attention->store(watched());
    const std::shared_ptr<ProgramToken> token = m_token; // the program may not change under the run
    try {
        prepareGlobals(c);
        // the host binds its variables: wrapped once, after it
        m_state->binding = true;
        if (OnExecute)
            OnExecute(*this);
        m_state->wrapVars(c, *m_program);
        m_program->main->exec(c);
    } catch (const ScriptError &e) {
        recordError(c, e.code, e.param, e.row, e.col);
    } catch (const ScriptStop &) {
        m_stopped = true; // a stop is no error
    } catch (const std::bad_alloc &) {
        recordError(c, erOutOfMemory, {}, 0, 0);
    } catch (const Exception &e) {
        recordError(c, erException, e.Message(), 0, 0);
    } catch (const std::exception &e) {
        recordError(c, erException, QString::fromUtf8(e.what()), 0, 0);
    }
    m_running = false;
    m_ctx = nullptr;
    m_stopRequested = false;
    m_paused = false;
    m_step = StepMode::None;
    m_curRow = 0;
    m_attention->store(false);
    if (OnAfterExecute) {
        try {
            OnAfterExecute(*this);
        } catch (...) {
            // the run's outcome stands
        }
    }
    return m_errCode == ErNoError;
}

bool ScriptEngine::invokeRoutine(const ScriptMethodData &m, const std::function<void(NativeCall &)> &fill,
                                 const std::function<void(NativeCall &)> &done)
{
    Routine *r = m.routine;
    if (!m_program || !r)
        return false;
    auto call = [&](Ctx &c) {
        const int n = int(r->sig.params.size());
        const int frame = r->isNative() ? n : r->frameSize;
        Value *nfp = c.sp;
        enterCall(c, frame, 0, 0);
        FrameGuard g(c, nfp, nfp + frame);
        const Stmt *savedCur = c.cur;
        std::vector<Value> outs;
        outs.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            const Param &p = r->sig.params[size_t(i)];
            if (p.mode == Param::Var) {
                outs[size_t(i)] = defaultValue(p.type);
                nfp[i].setHeap(VK::Ref, nullptr);
                nfp[i].ref = &outs[size_t(i)];
            } else {
                nfp[i] = defaultValue(p.type);
            }
        }
        Value nativeResult;
        NativeCall in(c, nfp, nativeResult, r->sig);
        if (fill)
            fill(in);
        if (r->isNative()) {
            runNative(c, r, nfp, nativeResult, 0, 0);
        } else {
            for (Value *p = nfp + n; p < nfp + frame; ++p) {
                p->i = 0;
                p->k = VK::Int;
            }
            for (auto &li : r->localInits)
                nfp[li.first] = defaultValue(li.second);
            c.fp = nfp;
            r->body->exec(c);
        }
        Value &result = r->isNative() || r->resultSlot < 0 ? nativeResult : nfp[r->resultSlot];
        if (done) {
            NativeCall out(c, nfp, result, r->sig);
            done(out);
        }
        c.cur = savedCur;
    };
    if (m_running && m_ctx) {
        // a callback while the script waits in a native call (a modal form's events)
        Ctx &c = *m_ctx;
        try {
            if (m_state->binding) // called from OnExecute: the variables bound so far count
                m_state->wrapVars(c, *m_program);
            call(c);
            return true;
        } catch (const ScriptStop &) {
            return false; // the stop request stays and ends the outer run
        } catch (const ScriptError &e) {
            if (!c.pending)
                c.pending = std::make_unique<ScriptError>(e);
        } catch (const Exception &e) {
            if (!c.pending)
                c.pending = std::make_unique<ScriptError>(ScriptError{erException, e.Message(), 0, 0});
        } catch (const std::exception &e) {
            if (!c.pending)
                c.pending = std::make_unique<ScriptError>(
                    ScriptError{erException, QString::fromUtf8(e.what()), 0, 0});
        }
        return false;
    }
    // a callback after the run (a form the script left open): the run's globals stay
    if (!m_stack)
        m_stack = std::make_unique<Stack>();
    RunScope scope;
    Ctx &c = scope.c;
    c.fp = c.sp = m_stack->values.get();
    c.stackEnd = c.sp + Stack::kSlots;
    c.maxDepth = m_maxDepth;
    c.stackLimit = stackFloor();
    c.attention = m_attention.get();
    c.engine = this;
    c.resolved = m_program->resolved.get();
    g_cellLimit = std::min(scope.savedLimit, g_liveCells + m_memoryLimit / qint64(sizeof(Value)));
    m_errCode = ErNoError;
    m_errText.clear();
    m_errRow = m_errCol = 0;
    m_stopRequested = false;
    m_running = true;
    m_ctx = &c;
    m_busyAt = busyClock();
    m_attention->store(watched());
    const std::shared_ptr<ProgramToken> token = m_token;
    bool ok = true;
    try {
        if (!m_state->globalsReady)
            prepareGlobals(c);
        c.globals = m_state->globals.data();
        call(c);
    } catch (const ScriptError &e) {
        recordError(c, e.code, e.param, e.row, e.col);
        ok = false;
    } catch (const ScriptStop &) {
        ok = false;
    } catch (const std::bad_alloc &) {
        recordError(c, erOutOfMemory, {}, 0, 0);
        ok = false;
    } catch (const Exception &e) {
        recordError(c, erException, e.Message(), 0, 0);
        ok = false;
    } catch (const std::exception &e) {
        recordError(c, erException, QString::fromUtf8(e.what()), 0, 0);
        ok = false;
    }
    m_running = false;
    m_ctx = nullptr;
    m_stopRequested = false;
    m_paused = false;
    m_attention->store(false);
    return ok;
}

void ScriptEngine::Stop()
{
    if (!m_running)
        return;
    m_stopRequested = true;
    m_step = StepMode::None;
    m_attention->store(true);
}

// ---- debugger ---------------------------------------------------------------------------------

void ScriptEngine::lineReached(Ctx &c, const Stmt *s)
{
    if (m_inPause || s->row == m_curRow || s->row <= 0)
        return;
    m_curRow = s->row;
    if (OnLineInfo)
        OnLineInfo(offsetOf(m_state->linesOf(m_source), m_source.size(), s->row, s->col), s->row, s->col);
    bool stop = m_breakpoints.contains(s->row);
    if (m_step == StepMode::Into || (m_step == StepMode::Over && c.depth <= m_stepDepth))
        stop = true;
    if (stop && OnIdle && !m_stopRequested)
        pause(c);
}

void ScriptEngine::pause(Ctx &c)
{
    m_paused = true;
    m_inPause = true;
    m_step = StepMode::None;
    m_pauseDepth = c.depth;
    struct Leave {
        ScriptEngine &e;
        ~Leave()
        {
            e.m_inPause = false;
            e.m_paused = false;
        }
    } leave{*this};
    while (m_paused && !m_stopRequested)
        OnIdle(*this);
}

} // namespace kelscript
