// Test helper: runs a script with Writeln bound to a line list.
#pragma once

#include "kelscript.h"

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

inline ScriptRun runScript(const QString &text, kelscript::ScriptEngine *engine = nullptr)
{
    ScriptRun r;
    kelscript::ScriptEngine own;
    kelscript::ScriptEngine &e = engine ? *engine : own;
    e.addFunction(QStringLiteral("procedure Writeln(S: String)"),
                  [&r](kelscript::NativeCall &call) { r.out << call.toString(0); });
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

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '"' << l.join(u'|').toStdString() << '"';
}
