// The XML add-in's registration: its factories and actions, the root project "XML" (type 951,
// identifier -951) and the initialisation routine that publishes it, empty, at every start.
#pragma once

#include <memory>

#include "keludllreg.h"

class TKelTblListObject;

class TKelXMLLibrary
{
public:
    TKelXMLLibrary();
    ~TKelXMLLibrary();
    TKelXMLLibrary(const TKelXMLLibrary &) = delete;
    TKelXMLLibrary &operator=(const TKelXMLLibrary &) = delete;

    // Publishes the root as "XML" and, when the host can, asks it to open a project window on
    // it (which then owns the root). No database is opened and nothing is loaded.
    void InitLibrary(void *Sender);
    // The root project; owned here until a project window takes it.
    TKelTblListObject *Root() const { return m_rootView; }

private:
    std::unique_ptr<TKelTblListObject> m_root;
    TKelTblListObject *m_rootView = nullptr;
};

// The add-in object of this process; nullptr before kelXML registered.
TKelXMLLibrary *KelXMLLibrary();

// The plug-in's register function (monolithic builds call it through KelRegisterPackage).
extern "C" void RegisterKelXML(TKelHandle aHandle);
