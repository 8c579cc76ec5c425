// The add-in object of kelDialect and the plug-in's registration.
#include "kelcreatedialect.h"

#include "kelddialect.h"
#include "kelddialect_engines.h"
#include "keluglobal.h"
#include "kelutbllist.h"

TKelDialectLibrary::TKelDialectLibrary()
    : m_root(std::make_unique<TKelTblListObject>(nullptr)), m_rootView(m_root.get())
{
    m_root->ID = -1;
    m_root->TypeObject = KelLiteType::DialectList;
}

TKelDialectLibrary::~TKelDialectLibrary()
{
    // The registry may outlive the root (a library forgotten before the registry is freed): its
    // project must not point here.
    if (LibraryList && m_root)
        for (int i = 0; i < LibraryList->Projects.Count(); ++i)
            if (LibraryList->Projects.Item(i)->Obj == m_root.get())
                LibraryList->Projects.Item(i)->Obj = nullptr;
}

void TKelDialectLibrary::InitLibrary(void *)
{
    TKelTblListObject *root = m_rootView;
    auto *dialects = dynamic_cast<TKelDDialectList *>(root->GetCBN(QStringLiteral("DialectList")));
    root->Db = dialects ? dialects->GetDb() : nullptr;
    if (root->Db) {
        root->Load();
        // A new static layout database starts with the shipped dialects.
        if (dialects->TableCreated && root->Count() == 0)
            KelSeedEngineDialects(root);
        else
            KelFillEmptyEngineTemplates(root);
    }
    LibraryList->AddProject(root, QStringLiteral("dialects"));
    if (m_root && LibraryList->OnAddProject && LibraryList->GetLibByName(QStringLiteral("kelFrmLite.so"))) {
        (void)m_root.release(); // the project window owns it from now on
        LibraryList->OnAddProject(
            root, KelTextOr(QStringLiteral("kelfmain.dialects.caption"), QStringLiteral("Dialects")));
    }
}

extern "C" void RegisterKelDialect(TKelHandle aHandle)
{
    RegisterKelddialect(aHandle);
    RegisterKelddialect_keywords(aHandle);
    RegisterKelddialect_ddl(aHandle);
    RegisterKelddialect_datatypes(aHandle);
    if (TKelLibrary *library = LibraryList->FindLibrary(aHandle, kelDialectLibraryName)) {
        auto addin = std::make_shared<TKelDialectLibrary>();
        library->OnInit = [addin](void *aSender) { addin->InitLibrary(aSender); };
    }
}

KEL_REGISTER_PACKAGE("kelDialect.so", RegisterKelDialect);
