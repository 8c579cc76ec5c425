// Fuzz target: the script compiler must turn any text into a program or a clear error.
#include "kelscript.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    kelscript::ScriptEngine engine;
    engine.addFunction(QStringLiteral("procedure Writeln(S: String)"), [](kelscript::NativeCall &) {});
    engine.SetScript(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!engine.Compile()) {
        if (engine.GetCompMsgCount() == 0)
            __builtin_trap(); // a failed compilation always says why
    }
    return 0;
}
