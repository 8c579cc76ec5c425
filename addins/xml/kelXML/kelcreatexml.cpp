// The XML add-in's registration.
#include "kelcreatexml.h"

#include "kelaxml.h"
#include "keldxml.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "kelxmltypes.h"

namespace
{

// Freed with kelXML's library record (the initialisation routine holds it).
std::weak_ptr<TKelXMLLibrary> xmlLibrary;

} // namespace

TKelXMLLibrary::TKelXMLLibrary()
{
    // m_rootView keeps the address so that Root() and AddProject still have it after m_root has
    // been released to the project window.
    m_root = std::make_unique<TKelTblListObject>(nullptr);
    m_root->ID = -951;
    m_root->TypeObject = KelXmlType::XMLList;
    m_rootView = m_root.get();
}

TKelXMLLibrary::~TKelXMLLibrary() = default;

void TKelXMLLibrary::InitLibrary(void *)
{
    LibraryList->AddProject(m_rootView, QStringLiteral("XML"));
    // With no OnAddProject handler the root stays owned by this object. Once it has been released
    // m_root is null, so a repeated call hands nothing over twice.
    if (LibraryList->OnAddProject && m_root) {
        // The project window owns its root from now on.
        TKelTblListObject *root = m_root.release();
        LibraryList->OnAddProject(root,
                                  KelTextOr(QStringLiteral("kelfmain.xml.caption"), QStringLiteral("XML")));
    }
}

TKelXMLLibrary *KelXMLLibrary()
{
    return xmlLibrary.lock().get();
}

extern "C" void RegisterKelXML(TKelHandle aHandle)
{
    KelRegisterXML(aHandle, KelXMLName());
    KelRegisterXMLActions(aHandle, KelXMLName());

    // The captured shared pointer in OnInit keeps the object alive. If FindLibrary finds no
    // record, the object dies when this function returns and KelXMLLibrary() gives nullptr.
    auto library = std::make_shared<TKelXMLLibrary>();
    xmlLibrary = library;
    if (TKelLibrary *record = LibraryList->FindLibrary(aHandle, KelXMLName()))
        record->OnInit = [library](void *aSender) { library->InitLibrary(aSender); };
}

KEL_REGISTER_PACKAGE("kelXML.so", RegisterKelXML);
