// Script import of the InterBase/Firebird tools.
#include "kelc_ibconnect.h"

#include "keldibconnect.h"

using namespace kelscript;

// Makes the InterBase/Firebird tools callable from scripts. SIRegister_keldibconnect declares the
// base class, the factory and the behaviour, parents before children, and binds script names to
// C++ members. The plug-in class builds a library with it on construction, so a script that sets
// BACKUPFILE and calls BACKUPDATABASE works on the same fields as the program's own commands.
void SIRegister_keldibconnect(ScriptLibrary &aLibrary)
{
    // No binding declared the factories' base before: scripts see it as a plain class.
    aLibrary.addClass<TKelMethod>(QStringLiteral("TKELMETHOD"), QStringLiteral("TObject"));
    aLibrary.addClass<TKelMIBConnect, TKelMethod>(QStringLiteral("TKELMIBCONNECT"),
                                                  QStringLiteral("TKELMETHOD"));
    auto ib = aLibrary.addClass<TKelDIBConnect, TKelDConItem>(QStringLiteral("TKELDIBCONNECT"),
                                                              QStringLiteral("TKELDCONITEM"));
    // The functions hand their Boolean result back to the script, which has to test it to learn of
    // a failure.
    ib.method(QStringLiteral("Function CREATEDATABASE : BOOLEAN"),
              [](TKelDIBConnect &o, NativeCall &c) { c.setResult(o.CreateDatabase()); })
        .method(QStringLiteral("Function BACKUPDATABASE : BOOLEAN"),
                [](TKelDIBConnect &o, NativeCall &c) { c.setResult(o.BackupDatabase()); })
        .method(QStringLiteral("Function RESTOREDATABASE : BOOLEAN"),
                [](TKelDIBConnect &o, NativeCall &c) { c.setResult(o.RestoreDatabase()); })
        .method(QStringLiteral("Procedure SETSERVERPARAMS"),
                [](TKelDIBConnect &o, NativeCall &) { o.SetServerParams(); });
    // Bound through member pointers, so a script's assignment changes the C++ object directly.
    ib.field(QStringLiteral("BACKUPFILE"), QStringLiteral("STRING"), &TKelDIBConnect::BackupFile)
        .field(QStringLiteral("VERBOSE"), QStringLiteral("BOOLEAN"), &TKelDIBConnect::Verbose)
        .field(QStringLiteral("LOGINPROMPT"), QStringLiteral("BOOLEAN"), &TKelDIBConnect::LoginPrompt)
        .field(QStringLiteral("PROTOCOL"), QStringLiteral("STRING"), &TKelDIBConnect::Protocol);
}

TIFPS3CE_KelIBConnect::TIFPS3CE_KelIBConnect()
    : TIFPS3Plugin([] {
          // The library is filled before the base class receives it.
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_keldibconnect(*library);
          return library;
      }())
{
}
