// The Lite add-in's registration.
#include "kelcreatelite.h"

#include <QStringList>

#include "kelc_lite.h"
#include "keldconnect.h"
#include "keldconnectdir.h"
#include "kelddata.h"
#include "keldfields.h"
#include "keldfiletable.h"
#include "keldindex.h"
#include "keldsql.h"
#include "keldsqltable.h"
#include "keldtable.h"
#include "keldtabledir.h"
#include "kellitetypes.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "olog.h"
#include "udbtools.h"

namespace
{

// Registers the add-in's factories with the host and, when the host runs the initialisation
// routine, opens the layout database and loads the connections. Registration creates the library
// object and hangs it on the host's library record; InitLibrary then works on the root list made
// in the constructor. The root is published as a project and may pass to a project window.
const QString liteName = QStringLiteral("kelLite.so");
// Freed with kelLite's library record (the initialisation routine holds it).
std::weak_ptr<TKelLiteLibrary> liteLibrary;

} // namespace

// The root exists from construction on, but has no database until InitLibrary gives it one.
// m_rootView keeps pointing at it after m_root has given up ownership.
TKelLiteLibrary::TKelLiteLibrary()
{
    m_root = std::make_unique<TKelTblListObject>(nullptr);
    m_root->ID = -2;
    m_root->TypeObject = KelLiteType::ConnectList;
    m_rootView = m_root.get();
}

TKelLiteLibrary::~TKelLiteLibrary() = default;

void TKelLiteLibrary::InitLibrary(void *)
{
    // The layouts must be known before the tables are created and loaded below.
    // KelDeclareConnectTable does nothing without a settings object, so the call made at
    // registration may have had no effect; once the class is declared, a repeat returns at once.
    KelDeclareConnectTable();
    KelDeclareTableTable();
    KelDeclareFieldTable();
    KelDeclareIndexTable();
    KelDeclareSQLTable();
    auto *connectList = dynamic_cast<TKelDConnectList *>(m_rootView->GetCBN(QStringLiteral("ConnectList")));
    if (!connectList)
        Abort(QStringLiteral("kelLite: no connection list behaviour"));
    try {
        // The database belongs to the connection list behaviour; the root only borrows the
        // pointer.
        m_rootView->Db = connectList->GetDb();
        KelCreateLayoutTables(m_rootView->Db,
                              {std::type_index(typeid(TKelDConnect)), std::type_index(typeid(TKelDTable)),
                               std::type_index(typeid(TKelDField)), std::type_index(typeid(TKelDIndex)),
                               std::type_index(typeid(TKelDSQL))});
        m_rootView->Load();
    } catch (const std::exception &e) {
        // The program goes on without its connections; the file stays as it is.
        m_rootView->Db = nullptr;
        // Drops what a load that failed halfway may have left, so the root is empty and not partly
        // filled.
        m_rootView->Clear();
        const TMavField *passwd = LibraryList->GetSetting(QStringLiteral("kelLite.passwd"));
        KelError().ErrRaise(
            KelLiteType::ConnectList, connectList->Name, QStringLiteral("cannot_open_database"),
            HidePasswords(QString::fromUtf8(e.what()), passwd ? passwd->GetValue() : QString()),
            kelRaiseError);
        return;
    }
    LibraryList->AddProject(m_rootView, QStringLiteral("connections"));
    KelAddLiteScriptPlugins();
    // The test of m_root keeps a second run from handing the root over again, as it is null after
    // the release.
    if (LibraryList->OnAddProject && LibraryList->GetLibByName(QStringLiteral("kelFrmLite.so")) && m_root) {
        // The project window owns its root from now on.
        TKelTblListObject *root = m_root.release();
        LibraryList->OnAddProject(
            root, KelTextOr(QStringLiteral("kelfmain.connectlist.caption"), QStringLiteral("Connections")));
    }
}

TKelLiteLibrary *KelLiteLibrary()
{
    // The weak pointer gives nullptr once the library object is gone, as well as before
    // registration.
    return liteLibrary.lock().get();
}

extern "C" void RegisterKelLite(TKelHandle aHandle)
{
    KelRegisterConnect(aHandle, liteName);
    KelRegisterConnectDir(aHandle, liteName);
    KelRegisterFields(aHandle, liteName);
    KelRegisterTable(aHandle, liteName);
    KelRegisterTableDir(aHandle, liteName);
    KelRegisterData(aHandle, liteName);
    KelRegisterSQLTable(aHandle, liteName);
    KelRegisterFileTable(aHandle, liteName);
    KelRegisterIndex(aHandle, liteName);
    KelRegisterSQL(aHandle, liteName);

    // The lambda's copy of the shared pointer keeps the object alive with the record. If no record
    // is found, the object is freed when this function ends.
    auto library = std::make_shared<TKelLiteLibrary>();
    liteLibrary = library;
    if (TKelLibrary *record = LibraryList->FindLibrary(aHandle, liteName))
        record->OnInit = [library](void *aSender) { library->InitLibrary(aSender); };
}

KEL_REGISTER_PACKAGE("kelLite.so", RegisterKelLite);
