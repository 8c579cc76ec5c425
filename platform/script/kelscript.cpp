// Pascal-script engine: the host's view — libraries of host routines, compiling and running.
#include "kelscript.h"

#include "pscompiler.h"
#include "rtlconvert.h"
#include "rtlexceptions.h"

#include <pthread.h>

namespace kelscript {

QString CompilerMessage::MessageToString() const
{
    const char *kind = this->kind == MessageKind::Hint ? "Hint" : this->kind == MessageKind::Warning ? "Warning" : "Error";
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
    return v.k == VK::Float ? qint64(v.d) : v.i;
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
    case TK::String: return vstr(v);
    case TK::Char: return QString(QChar(char16_t(v.i)));
    case TK::Float: return FloatToStr(v.d);
    case TK::Integer: return IntToStr(v.i);
    case TK::Boolean: return v.i ? QStringLiteral("True") : QStringLiteral("False");
    default: return QString();
    }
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

void NativeCall::raise(TIFException code, const QString &text) const
{
    m_ctx.fail(code, text);
}

ScriptEngine *NativeCall::engine() const
{
    return m_ctx.engine;
}

// ---- ScriptLibrary ----------------------------------------------------------------------------

ScriptLibrary::ScriptLibrary() : m_decls(std::make_unique<LibraryDecls>()) {}

ScriptLibrary::~ScriptLibrary() = default;

void ScriptLibrary::addFunction(const QString &declaration, NativeFunction fn)
{
    std::unique_ptr<Routine> r;
    try {
        r = Compiler::parseHeading(declaration, *m_decls);
    } catch (const CompileError &e) {
        throw Exception(QStringLiteral("Invalid declaration '%1': %2").arg(declaration, e.text));
    }
    if (m_decls->symbols.contains(r->key))
        throw Exception(QStringLiteral("Duplicate identifier '%1'").arg(r->name));
    const ProcSig *sig = &r->sig;
    r->native = [fn = std::move(fn), sig](Ctx &c, Value *args, Value &result) {
        NativeCall call(c, args, result, *sig);
        fn(call);
    };
    Symbol &s = m_decls->symbols[r->key];
    s.kind = Symbol::Proc;
    s.name = r->name;
    s.routine = r.get();
    m_decls->routines.push_back(std::move(r));
}

void ScriptLibrary::addClass(const QString &name, const QString &parent)
{
    const QString key = name.toUpper();
    if (m_decls->symbols.contains(key) || builtinSymbols().contains(key))
        throw Exception(QStringLiteral("Duplicate identifier '%1'").arg(name));
    const ClassInfo *base = builtins().TObjectClass;
    if (!parent.isEmpty() && parent.toUpper() != QLatin1String("TOBJECT")) {
        auto it = m_decls->symbols.constFind(parent.toUpper());
        if (it == m_decls->symbols.constEnd() || it->kind != Symbol::TypeSym || it->type->kind != TK::Class)
            throw Exception(QStringLiteral("Unknown class '%1'").arg(parent));
        base = it->type->cls;
    }
    m_decls->classes.push_back(std::make_unique<ClassInfo>(ClassInfo{name, key, base}));
    Type *t = m_decls->types.make(TK::Class, name);
    t->cls = m_decls->classes.back().get();
    Symbol &s = m_decls->symbols[key];
    s.kind = Symbol::TypeSym;
    s.name = name;
    s.type = t;
}

// ---- ScriptEngine -----------------------------------------------------------------------------

struct ScriptEngine::Stack {
    static constexpr int kSlots = 1 << 16;
    std::unique_ptr<Value[]> values = std::make_unique<Value[]>(kSlots);
};

ScriptEngine::ScriptEngine(std::shared_ptr<const ScriptLibrary> library)
    : m_library(std::move(library)), m_own(std::make_unique<ScriptLibrary>()),
      m_attention(std::make_unique<std::atomic<bool>>(false))
{
}

ScriptEngine::~ScriptEngine() = default;

void ScriptEngine::addFunction(const QString &declaration, NativeFunction fn)
{
    if (m_running)
        throw Exception(QStringLiteral("Cannot declare '%1' while the script runs").arg(declaration));
    m_own->addFunction(declaration, std::move(fn));
    m_program.reset();
}

void ScriptEngine::SetScript(const QString &text)
{
    m_source = text;
    if (!m_running)
        m_program.reset();
}

void ScriptEngine::SetScript(const QStringList &lines)
{
    SetScript(lines.join(u'\n'));
}

bool ScriptEngine::Compile()
{
    if (m_running) {
        m_messages = {CompilerMessage{MessageKind::Error, QStringLiteral("The script is running"), 0, 0}};
        return false;
    }
    m_messages.clear();
    m_program.reset();
    std::vector<const LibraryDecls *> libs{m_own->m_decls.get()};
    if (m_library)
        libs.push_back(m_library->m_decls.get());
    Compiler compiler(libs, m_messages);
    m_program = compiler.compile(m_source);
    return m_program != nullptr;
}

namespace {

const char *stackFloor()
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

} // namespace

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
    m_stopRequested = false;
    m_attention->store(false);

    std::vector<Value> globals;
    Ctx c;
    c.fp = c.sp = m_stack->values.get();
    c.stackEnd = c.sp + Stack::kSlots;
    c.maxDepth = m_maxDepth;
    c.stackLimit = stackFloor();
    c.attention = m_attention.get();
    c.engine = this;

    const qint64 savedLimit = g_cellLimit;
    g_cellLimit = std::min(savedLimit, g_liveCells + m_memoryLimit / qint64(sizeof(Value)));
    m_running = true;
    auto record = [&](TIFException code, const QString &param, int row, int col) {
        m_errCode = code;
        m_errText = exceptionText(code, param);
        m_errRow = row ? row : (c.cur ? c.cur->row : 0);
        m_errCol = row ? col : (c.cur ? c.cur->col : 0);
    };
    try {
        globals.reserve(m_program->globals.size());
        for (size_t n = 0; n < m_program->globals.size(); ++n) {
            try {
                globals.push_back(defaultValue(m_program->globals[n]));
            } catch (ScriptError &e) {
                e.row = m_program->globalPos[n].first;
                e.col = m_program->globalPos[n].second;
                throw;
            }
        }
        c.globals = globals.data();
        m_program->main->exec(c);
    } catch (const ScriptError &e) {
        record(e.code, e.param, e.row, e.col);
    } catch (const ScriptStop &) {
        // a stop is no error
    } catch (const std::bad_alloc &) {
        record(erOutOfMemory, {}, 0, 0);
    } catch (const Exception &e) {
        record(erException, e.Message(), 0, 0);
    } catch (const std::exception &e) {
        record(erException, QString::fromUtf8(e.what()), 0, 0);
    }
    globals.clear();
    g_cellLimit = savedLimit;
    m_running = false;
    m_stopRequested = false;
    m_attention->store(false);
    return m_errCode == ErNoError;
}

void ScriptEngine::Stop()
{
    if (!m_running)
        return;
    m_stopRequested = true;
    m_attention->store(true);
}

void onAttention(Ctx &c, const Stmt *)
{
    if (c.engine && c.engine->m_stopRequested)
        throw ScriptStop{};
    c.attention->store(false);
}

} // namespace kelscript
