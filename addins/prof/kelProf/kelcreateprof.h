// The Professional add-in's registration (kelProf): its factories in order, the reports root
// (project "Reports", identifier -8, type 131) and the initialisation routine that opens the
// report layout database, loads the reports and publishes them.
#pragma once

#include <memory>

#include "keludllreg.h"

class TKelTblListObject;

class TKelProfLibrary
{
public:
    TKelProfLibrary();
    ~TKelProfLibrary();
    TKelProfLibrary(const TKelProfLibrary &) = delete;
    TKelProfLibrary &operator=(const TKelProfLibrary &) = delete;

    TKelLibrary *Library = nullptr; // the registry's record of kelProf; not owned

    // Opens the report layout database (made with its tables on first start), loads the
    // reports and publishes them as "Reports"; with kelFrmProf loaded asks the host for a
    // project window (which then owns the root). A database that cannot be opened is reported
    // with its reason (password hidden): the program goes on without "Reports". The script
    // plug-ins are added either way.
    void InitLibrary(void *Sender);
    TKelTblListObject *Root() const { return m_rootView; }

private:
    std::unique_ptr<TKelTblListObject> m_root;
    TKelTblListObject *m_rootView = nullptr;
};

// The add-in object of this process; nullptr before kelProf registered.
TKelProfLibrary *KelProfLibrary();

// The plug-in's register function (monolithic builds call it through KelRegisterPackage).
extern "C" void RegisterKelProf(TKelHandle aHandle);
