// The FTP add-in's registration.
#include "kelcreateftp.h"

#include "kelaftp.h"
#include "kelc_ftp.h"
#include "keldftpdir.h"
#include "kelftptypes.h"
#include "kelfwiftp.h"
#include "kelfwlftp.h"
#include "kelfwlftpdir.h"
#include "keluerror.h"
#include "keluftpmain.h"
#include "keluglobal.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "kelwsftpconnect.h"
#include "olog.h"

namespace
{

// Starts the add-in in two steps. RegisterKelFTP registers the factories, views and commands and
// sets the OnInit hook of the host's library record; that hook calls InitLibrary, which loads the
// connections and publishes the root project. The hook's shared_ptr keeps the library object
// alive, while the weak_ptr here only lets KelFTPLibrary find it.
const QString ftpName = QStringLiteral("kelFTP.so");
std::weak_ptr<TKelFTPLibrary> ftpLibrary;

} // namespace

TKelFTPLibrary::TKelFTPLibrary()
{
    m_root = std::make_unique<TKelTblListObject>(nullptr);
    m_root->ID = -5;
    m_root->TypeObject = KelFtpType::FTPList;
    // Stays set after m_root is released; it never owns the root.
    m_rootView = m_root.get();
}

TKelFTPLibrary::~TKelFTPLibrary() = default;

void TKelFTPLibrary::InitLibrary(void *)
{
    auto *list = dynamic_cast<TKelDFtpList *>(m_rootView->GetCBN(QStringLiteral("FTPList")));
    if (!list)
        Abort(QStringLiteral("kelFTP: no connection list behaviour"));
    try {
        m_rootView->Db = list->GetFTPDb();
        m_rootView->Load();
    } catch (const std::exception &e) {
        // Connections loaded before the failure are dropped, so the root is left empty.
        m_rootView->Db = nullptr;
        m_rootView->Clear();
        // A database error's text may contain the password, so the configured one is passed along
        // for hiding.
        const TMavField *passwd = LibraryList->GetSetting(QStringLiteral("kelFTP.passwd"));
        KelError().ErrRaise(
            KelFtpType::FTPList, list->Name, QStringLiteral("cannot_open_database"),
            HidePasswords(QString::fromUtf8(e.what()), passwd ? passwd->GetValue() : QString()),
            kelRaiseError);
        return;
    }
    LibraryList->AddProject(m_rootView, QStringLiteral("ftp"));
    if (Properties)
        Properties->IFPS3Plugins.push_back(std::make_unique<TIFPS3CE_KelCFTP>());
    // Without a handler m_root keeps the root; once handed over, m_root is null and no second
    // window is asked for.
    if (LibraryList->OnAddProject && m_root) {
        TKelTblListObject *root = m_root.release(); // the project window owns it from now on
        LibraryList->OnAddProject(root,
                                  KelTextOr(QStringLiteral("kelfmain.ftp.caption"), QStringLiteral("FTP")));
    }
}

TKelFTPLibrary *KelFTPLibrary()
{
    return ftpLibrary.lock().get();
}

extern "C" void RegisterKelFTP(TKelHandle aHandle)
{
    KelRegisterFtpDir(aHandle, ftpName);
    KelRegisterFtpMain(aHandle, ftpName);
    KelRegisterFtpListView(aHandle, ftpName);
    KelRegisterFtpItemView(aHandle, ftpName);
    KelRegisterFtpSettingView(aHandle, ftpName);
    KelRegisterFtpDirView(aHandle, ftpName);
    KelRegisterFtpActions(aHandle, ftpName);

    auto library = std::make_shared<TKelFTPLibrary>();
    ftpLibrary = library;
    // With no record nothing holds the object, and KelFTPLibrary returns nullptr after this
    // function ends.
    if (TKelLibrary *record = LibraryList->FindLibrary(aHandle, ftpName))
        record->OnInit = [library](void *aSender) { library->InitLibrary(aSender); };
}

KEL_REGISTER_PACKAGE("kelFTP.so", RegisterKelFTP);
