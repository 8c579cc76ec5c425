// The FTP add-in's registration: its factories, viewers and commands, the root project "ftp"
// (type 701) and the initialisation routine that opens the FTP store, loads the connections and
// publishes them.
#pragma once

#include <memory>

#include "keludllreg.h"

class TKelTblListObject;

class TKelFTPLibrary
{
public:
    TKelFTPLibrary();
    ~TKelFTPLibrary();
    TKelFTPLibrary(const TKelFTPLibrary &) = delete;
    TKelFTPLibrary &operator=(const TKelFTPLibrary &) = delete;

    // Opens the FTP store, loads the connections, publishes them as "ftp", asks the host for a
    // project window on them (which then owns the root) and adds the script import. A store that
    // cannot be opened is reported; the project then stays out.
    void InitLibrary(void *Sender);
    // The root project (identifier -5, type 701); owned here until a project window takes it.
    TKelTblListObject *Root() const { return m_rootView; }

private:
    std::unique_ptr<TKelTblListObject> m_root;
    TKelTblListObject *m_rootView = nullptr;
};

// The add-in object of this process; nullptr before kelFTP registered.
TKelFTPLibrary *KelFTPLibrary();

extern "C" void RegisterKelFTP(TKelHandle aHandle);
