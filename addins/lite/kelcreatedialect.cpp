// The add-in object of kelDialect and the plug-in's registration.
#include "kelcreatedialect.h"

#include "kelddialect.h"
#include "kelddialect_engines.h"
#include "keluglobal.h"
#include "kelutbllist.h"

TKelDialectLibrary::TKelDialectLibrary() : Root(std::make_unique<TKelTblListObject>(nullptr))
{
    Root->ID = -1;
    Root->TypeObject = kelDialectListType;
}

TKelDialectLibrary::~TKelDialectLibrary()
{
    // The registry may outlive the root (a library forgotten before the registry is freed): its
    // project must not point here.
    if (LibraryList)
        for (int i = 0; i < LibraryList->Projects.Count(); ++i)
            if (LibraryList->Projects.Item(i)->Obj == Root.get())
                LibraryList->Projects.Item(i)->Obj = nullptr;
}

void TKelDialectLibrary::InitLibrary(void *)
{
    auto *dialects = dynamic_cast<TKelDDialectList *>(Root->GetCBN(QStringLiteral("DialectList")));
    Root->Db = dialects ? dialects->GetDb() : nullptr;
    if (Root->Db) {
        Root->Load();
        // A new static layout database starts with the shipped dialects.
        if (dialects->TableCreated && Root->Count() == 0)
            KelSeedEngineDialects(Root.get());
    }
    LibraryList->AddProject(Root.get(), QStringLiteral("dialects"));
    if (LibraryList->OnAddProject && LibraryList->GetLibByName(QStringLiteral("kelFrmLite.so")))
        LibraryList->OnAddProject(Root.get(), KelText(QStringLiteral("kelfmain.dialects.caption")));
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
