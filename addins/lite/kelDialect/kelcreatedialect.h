// The add-in object of kelDialect: registers the plug-in's factories and, once every plug-in is
// loaded, opens the static layout database, loads the dialects and publishes them as the
// project "dialects".
#pragma once

#include <memory>

#include "keludllreg.h"

class TKelTblListObject;

class TKelDialectLibrary
{
public:
    TKelDialectLibrary();
    ~TKelDialectLibrary();
    TKelDialectLibrary(const TKelDialectLibrary &) = delete;
    TKelDialectLibrary &operator=(const TKelDialectLibrary &) = delete;

    // Opens the static layout database (a new one gets the shipped dialects), loads the root,
    // adds the project "dialects" and, when kelFrmLite is loaded, asks the host for a project
    // window on it, which then owns the root.
    void InitLibrary(void *Sender);
    // The root of all dialects: identifier -1, type 51; owned here until a project window
    // takes it.
    TKelTblListObject *Root() const { return m_rootView; }

private:
    std::unique_ptr<TKelTblListObject> m_root;
    TKelTblListObject *m_rootView = nullptr;
};

// The plug-in's register function: its factories in order, its tables, its add-in object.
extern "C" void RegisterKelDialect(TKelHandle aHandle);
