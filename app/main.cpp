// Program block of Kelbase: starts the program (splash, real dialogs, main window) and runs the
// message loop.
#include "kelfmain.h"
#include "kelstart.h"
#include "rtlheap.h"
#include "sqldriver_ibase.h"

int main(int argc, char *argv[])
{
    // A table's rows in a list are many small objects: their heap in huge pages fills far faster.
    RtlHugePageHeap(argv);
    TKelApplication app(argc, argv);
    KelStartProgram()->show();
    const int result = QCoreApplication::exec();
    // After "-exit" the main window was never closed.
    delete FrmMain.data();
    // The connections are closed: Firebird's engine, when it ran, ends cleanly too.
    IbaseShutdownEngine();
    return result;
}
