// The Professional add-in's registration.
#include "kelcreateprof.h"

#include <QStringList>

#include "bqreport.h"
#include "keladiagram.h"
#include "kelainterbase.h"
#include "kelareport.h"
#include "kelc_ibconnect.h"
#include "kelc_inireg.h"
#include "kelc_synapse.h"
#include "kelc_zipmstr.h"
#include "keldibconnect.h"
#include "keldmaster.h"
#include "keldprint.h"
#include "keldreport.h"
#include "keldtblsql.h"
#include "kelfview.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "olog.h"
#include "udbddl.h"

namespace
{

// Registers the add-in's factories and sets up the reports root that TKelProfLibrary holds.
// RegisterKelProf creates that object and hooks InitLibrary to the registry record's OnInit; when
// invoked, it connects the engine hooks, makes the tables, loads and publishes the reports, then
// adds the script plug-ins. This pointer is weak, so it never prolongs the object's life, and
// KelProfLibrary() returns nullptr once the last shared owner is gone.
std::weak_ptr<TKelProfLibrary> profLibrary;

// The engine's dialogs and notes go where the program's do.
void connectEngine()
{
    BqShowModalHook = [](QWidget *aDialog) {
        TModalResult result = mrNone;
        KelShowModal(aDialog, result);
    };
    BqLogHook = [](const QString &aText) { KelProperties().WriteToLog(aText); };
}

} // namespace

TKelProfLibrary::TKelProfLibrary()
{
    m_root = std::make_unique<TKelTblListObject>(nullptr);
    m_root->ID = -8;
    m_root->TypeObject = kelReportListType;
    // A plain pointer that keeps its value after InitLibrary releases m_root, so Root() still
    // answers; from then on the root's lifetime is its new owner's.
    m_rootView = m_root.get();
}

// Clears registry entries only while m_root still owns the root. After the release m_root is null
// and the entries stay untouched.
TKelProfLibrary::~TKelProfLibrary()
{
    // The registry may outlive the root: its project must not point here.
    if (LibraryList && m_root)
        for (int i = 0; i < LibraryList->Projects.Count(); ++i)
            if (LibraryList->Projects.Item(i)->Obj == m_root.get())
                LibraryList->Projects.Item(i)->Obj = nullptr;
}

void TKelProfLibrary::InitLibrary(void *)
{
    connectEngine();
    try {
        KelCreateMasterTables();
    } catch (const std::exception &e) {
        // The master lists make their tables on first use.
        KelProperties().WriteToLog(QString::fromUtf8(e.what()));
    }
    // When the cast gives null, opened stays false and only the plug-ins are added.
    auto *reports = dynamic_cast<TKelDReportList *>(m_rootView->GetCBN(QStringLiteral("ReportList")));
    bool opened = false;
    if (reports) {
        try {
            m_rootView->Db = reports->GetDb();
            // Runs before Load, which reads the reports from this database. An exception from
            // either call ends in the same handler.
            KelCreateLayoutTables(m_rootView->Db,
                                  {std::type_index(typeid(TKelDReport)),
                                   std::type_index(typeid(TKelDReportBandItem)),
                                   std::type_index(typeid(TKelDReportField))},
                                  {QStringLiteral("repbnd.posbnd")});
            m_rootView->Load();
            // Set only once Load has returned, so a list that failed halfway is never published.
            opened = true;
        } catch (const std::exception &e) {
            // The program goes on without "Reports"; the file stays as it is.
            m_rootView->Db = nullptr;
            // Load may have thrown after adding some reports; these are dropped.
            m_rootView->Clear();
            // Looked up so that HidePasswords can remove the password from the exception text
            // before it is reported.
            const TMavField *passwd = LibraryList->GetSetting(QStringLiteral("kelProf.passwd"));
            KelError().ErrRaise(
                kelReportListType, reports->Name, QStringLiteral("cannot_open_database"),
                HidePasswords(QString::fromUtf8(e.what()), passwd ? passwd->GetValue() : QString()),
                kelRaiseError);
        }
    }
    if (opened) {
        LibraryList->AddProject(m_rootView, QStringLiteral("Reports"));
        if (m_root && LibraryList->OnAddProject &&
            LibraryList->GetLibByName(QStringLiteral("kelFrmProf.so"))) {
            // Releasing empties m_root, so the destructor will not free the root a second time,
            // and a repeated InitLibrary asks for no second window.
            TKelTblListObject *root = m_root.release(); // the project window owns it from now on
            LibraryList->OnAddProject(
                root, KelTextOr(QStringLiteral("kelfmain.reports.caption"), QStringLiteral("Reports")));
        }
    }
    // The script plug-ins of kelProf, in their order: InterBase connection, ini files and
    // registry, zip archives, mail.
    if (Properties) {
        Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_KelIBConnect>());
        Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_IniReg>());
        Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_ZipMstr>());
        Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_Synapse>());
    }
}

TKelProfLibrary *KelProfLibrary()
{
    return profLibrary.lock().get();
}

extern "C" void RegisterKelProf(TKelHandle aHandle)
{
    KelRegisterReport(aHandle);
    KelRegisterIBConnect(aHandle);
    auto library = std::make_shared<TKelProfLibrary>();
    profLibrary = library;
    if (TKelLibrary *record = LibraryList->FindLibrary(aHandle, kelProfLibraryName)) {
        library->Library = record;
        // The closure holds the lasting shared reference. Without a record, the object is
        // destroyed when this function returns.
        record->OnInit = [library](void *aSender) { library->InitLibrary(aSender); };
    }
    KelRegisterPrint(aHandle);
    KelRegisterReportActions(aHandle);
    KelRegisterIBActions(aHandle);
    KelRegisterMaster(aHandle, kelProfLibraryName);
    KelRegisterDiagramActions(aHandle);
    KelRegisterTableSQL(aHandle, kelProfLibraryName);
}

KEL_REGISTER_PACKAGE("kelProf.so", RegisterKelProf);
