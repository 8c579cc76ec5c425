// Pascal-script engine of Kelbase: compiles a Pascal script to a compact code tree and runs it.
// Scripts attached to objects, macros and wizards run here; the host adds its functions by
// declaration text. One engine serves one script at a time, on the thread that made it.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

namespace kelscript {

// Run-time error codes (0 = no error). A script names them in RaiseException.
enum TIFException : quint8 {
    ErNoError, erCannotImport, erInvalidType, ErInternalError, erInvalidHeader, erInvalidOpcode,
    erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, erOutOfProcRange, ErOutOfRange,
    erOutOfStackRange, ErTypeMismatch, erUnexpectedEof, erVersionError, ErDivideByZero, ErMathError,
    erCouldNotCallProc, erOutofRecordRange, erOutOfMemory, erException, erNullPointerException,
    erNullVariantError, erInterfaceNotSupported, erCustomError
};

enum class MessageKind { Hint, Warning, Error };

// One compiler message; row and column are 1-based in the text given to SetScript.
struct CompilerMessage {
    MessageKind kind = MessageKind::Error;
    QString text;
    int row = 0;
    int col = 0;
    // "[Error] (3:5): Unknown identifier 'x'"
    QString MessageToString() const;
};

struct Value;
struct ProcSig;
struct Ctx;

// The arguments of a host function while the script calls it. Indexes follow the declaration.
// A host function reports a failure by throwing an Exception of the runtime layer (the
// script sees it as an exception with that text) or by calling raise().
class NativeCall {
public:
    NativeCall(Ctx &ctx, Value *args, Value &result, const ProcSig &sig)
        : m_ctx(ctx), m_args(args), m_result(result), m_sig(sig) {}
    int count() const;
    qint64 toInt(int i) const;
    double toFloat(int i) const;
    bool toBool(int i) const { return toInt(i) != 0; }
    QString toString(int i) const;
    // Writing a var parameter.
    void setInt(int i, qint64 v);
    void setFloat(int i, double v);
    void setString(int i, const QString &v);
    void setResult(qint64 v);
    void setResult(int v) { setResult(qint64(v)); }
    void setResult(double v);
    void setResult(bool v) { setResult(qint64(v)); }
    void setResult(const QString &v);
    [[noreturn]] void raise(TIFException code, const QString &text) const;
    // The engine running the call (for nested engines and stop requests).
    class ScriptEngine *engine() const;

private:
    Value &arg(int i) const;
    Ctx &m_ctx;
    Value *m_args;
    Value &m_result;
    const ProcSig &m_sig;
};
using NativeFunction = std::function<void(NativeCall &)>;

class Compiler;
struct LibraryDecls;

// Host declarations shared by engines: built once, handed to every engine that needs them,
// so compiling a script does not parse them again.
class ScriptLibrary {
public:
    ScriptLibrary();
    ~ScriptLibrary();
    // Declares a routine from its heading ("function Twice(a: Integer): Integer", trailing ";"
    // optional) and binds it. Throws Exception with the reason when the text does not parse.
    void addFunction(const QString &declaration, NativeFunction fn);
    // Declares a class with its parent ("TObject" when empty); the parent must exist.
    void addClass(const QString &name, const QString &parent = {});

private:
    friend class Compiler;
    friend class ScriptEngine;
    std::unique_ptr<struct LibraryDecls> m_decls;
};

class Program;
struct Stmt;
void onAttention(Ctx &c, const Stmt *s);

class ScriptEngine {
public:
    explicit ScriptEngine(std::shared_ptr<const ScriptLibrary> library = {});
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine &) = delete;
    ScriptEngine &operator=(const ScriptEngine &) = delete;

    // Host functions of this engine only, in addition to the library's. Throws Exception on a
    // bad declaration, a duplicate name, or while the script runs.
    void addFunction(const QString &declaration, NativeFunction fn);

    void SetScript(const QString &text);
    void SetScript(const QStringList &lines);
    // Compiles the script; messages (hints, warnings, the first error) stay until the next call.
    bool Compile();
    int GetCompMsgCount() const { return int(m_messages.size()); }
    const CompilerMessage &GetCompMsg(int i) const { return m_messages.at(i); }
    const QList<CompilerMessage> &messages() const { return m_messages; }

    // Runs the compiled script (compiling first when needed). False on a run-time error, which
    // the GetExec* calls then describe. A stop request ends the run with error code 0.
    bool Execute();
    TIFException GetExecErrorCode() const { return m_errCode; }
    QString GetExecErrorString() const { return m_errText; }
    int GetExecErrorRow() const { return m_errRow; }
    int GetExecErrorCol() const { return m_errCol; }
    bool GetRunning() const { return m_running; }
    // Asks the running script to stop at its next statement. Safe from any callback.
    void Stop();

    // Limits that keep a script from taking the host down.
    void setMaxCallDepth(int depth) { m_maxDepth = depth; }
    void setMemoryLimit(qint64 bytes) { m_memoryLimit = bytes; }

private:
    friend class NativeCall;
    friend void onAttention(Ctx &c, const Stmt *s);
    std::shared_ptr<const ScriptLibrary> m_library;
    std::unique_ptr<ScriptLibrary> m_own;
    QString m_source;
    QList<CompilerMessage> m_messages;
    std::unique_ptr<Program> m_program;
    bool m_running = false;
    TIFException m_errCode = ErNoError;
    QString m_errText;
    int m_errRow = 0, m_errCol = 0;
    int m_maxDepth = 2000;
    qint64 m_memoryLimit = qint64(256) * 1024 * 1024;
    std::unique_ptr<std::atomic<bool>> m_attention;
    bool m_stopRequested = false;
    struct Stack;
    std::unique_ptr<Stack> m_stack;
};

} // namespace kelscript
