// Test helper: runs a script with Writeln bound to a line list.
#pragma once

#include "kelscript.h"
#include "keltest.h"

#include <QStringList>
#include <ostream>

struct ScriptRun {
    bool compiled = false;
    bool ok = false;
    QStringList out;
    QList<kelscript::CompilerMessage> messages;
    kelscript::TIFException code = kelscript::ErNoError;
    QString error;
    int row = 0, col = 0;

    // First error message, "row:col text", or empty.
    QString compileError() const
    {
        for (const auto &m : messages)
            if (m.kind == kelscript::MessageKind::Error)
                return QStringLiteral("%1:%2 %3").arg(m.row).arg(m.col).arg(m.text);
        return {};
    }
};

inline QStringList *&scriptOutput()
{
    static QStringList *out = nullptr;
    return out;
}

// Compiles and runs text on the given engine (or a new one); Writeln goes to the result.
inline ScriptRun runScript(const QString &text, kelscript::ScriptEngine *engine = nullptr)
{
    ScriptRun r;
    kelscript::ScriptEngine own;
    kelscript::ScriptEngine &e = engine ? *engine : own;
    try {
        e.addFunction(QStringLiteral("procedure Writeln(S: String)"), [](kelscript::NativeCall &call) {
            if (scriptOutput())
                *scriptOutput() << call.toString(0);
        });
    } catch (const std::exception &) {
        // already there from an earlier run on this engine
    }
    QStringList *saved = scriptOutput();
    scriptOutput() = &r.out;
    struct Restore {
        QStringList *saved;
        ~Restore() { scriptOutput() = saved; }
    } restore{saved};
    e.SetScript(text);
    r.compiled = e.Compile();
    r.messages = e.messages();
    if (!r.compiled)
        return r;
    r.ok = e.Execute();
    r.code = e.GetExecErrorCode();
    r.error = e.GetExecErrorString();
    r.row = e.GetExecErrorRow();
    r.col = e.GetExecErrorCol();
    return r;
}

inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '"' << l.join(u'|').toStdString() << '"';
}
