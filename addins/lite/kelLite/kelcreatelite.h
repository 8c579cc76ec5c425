// The Lite add-in's registration: its factories and layout tables, the root project
// "connections" (type 101) and the initialisation routine that opens the Lite layout database,
// loads the connections and publishes them.
#pragma once

#include <memory>

#include "keludllreg.h"

class TKelTblListObject;

class TKelLiteLibrary
{
public:
    TKelLiteLibrary();
    ~TKelLiteLibrary();
    TKelLiteLibrary(const TKelLiteLibrary &) = delete;
    TKelLiteLibrary &operator=(const TKelLiteLibrary &) = delete;

    // Opens the layout database (created with its tables on first start), loads the
    // connections, publishes them as "connections" and, when the viewer plug-in is loaded,
    // asks the host to open a project window on them (which then owns the root). EAbort when
    // the layout database cannot be opened; the root then stays empty.
    void InitLibrary(void *Sender);
    // The root project (identifier -2, type 101); owned here until a project window takes it.
    TKelTblListObject *Root() const { return m_rootView; }

private:
    std::unique_ptr<TKelTblListObject> m_root;
    TKelTblListObject *m_rootView = nullptr;
};

// The add-in object of this process; nullptr before kelLite registered.
TKelLiteLibrary *KelLiteLibrary();

// The plug-in's register function (monolithic builds call it through KelRegisterPackage).
extern "C" void RegisterKelLite(TKelHandle aHandle);
