// Shared fixture of the FTP add-in tests: a temporary application directory and configuration
// home (no keyring: secrets go to the private file), the settings object, an error object that
// records what is reported, kelFTP loaded and initialised as the host does it, and an FTP server
// of the test's own.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "ftpclient.h"
#include "ftpserver.h"
#include "kelcreateftp.h"
#include "keldftpdir.h"
#include "kelftptypes.h"
#include "keltest.h"
#include "keluerror.h"
#include "keluftpmain.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "kelutbllist.h"
#include "rtl.h"

inline QByteArray readAll(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FtpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(m_dir.isValid());
        app = m_dir.path() + QStringLiteral("/app/");
        QDir().mkpath(app);
        local = m_dir.path() + QStringLiteral("/local/");
        QDir().mkpath(local);
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
        SetAppDir(app);
        KelParametersHook = [] { return QStringList(); };
        GetProperties();
        kelError = &error;
        error.OnError = [this](const QString &aText, TSetKelRaiseType) {
            codes << error.Code;
            texts << aText + QStringLiteral(" ") + error.Message;
        };
        load();
    }
    void TearDown() override
    {
        DoneLibrary();
        LibraryList = new TKelLibraryList(); // the registry exists while keladdin is loaded
        error.OnError = nullptr;
        kelError = nullptr;
        DoneProperties();
        SetAppDir(QString());
    }
    void load()
    {
        DoneLibrary();
        LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
        LibraryList->Directory = kelBinDir() + QLatin1Char('/');
        ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelFTP.so")));
    }
    TKelTblListObject *start()
    {
        LibraryList->InitPackages();
        root = KelFTPLibrary()->Root();
        return root;
    }
    TKelTblListObject *restart()
    {
        load();
        return start();
    }
    // Beside the configuration, as with KELBASE_HOME (the application directory is set).
    QString secretsFile() const { return app + QStringLiteral("secrets"); }
    QString logText() const { return QString::fromUtf8(readAll(app + QStringLiteral("Kelbase.log"))); }

    // Starts the test's server; false (test skipped by the caller) when it does not come up.
    void startServer(const QByteArray &aListing = {})
    {
        QString why;
        ASSERT_TRUE(server.Start(why, aListing)) << why.toStdString();
    }
    // A new connection to the test's server, applied (not saved).
    TKelItemObject *addConnection(const QString &aDirectory = {}, bool aPassive = true)
    {
        TKelItemObject *item = root->GetChild();
        item->TypeObject = KelFtpType::FTP;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        item->GetFBN("host")->SetString("127.0.0.1");
        item->GetFBN("port")->SetInteger(server.Port);
        item->GetFBN("userid")->SetString(server.User);
        item->GetFBN("password")->SetValue(server.Password);
        item->GetFBN("directory")->SetString(aDirectory);
        item->GetFBN("option")->SetInteger(aPassive ? 1 : 0);
        EXPECT_TRUE(item->ApplyEdit());
        return item;
    }
    static TKelDFtp *ftpOf(TKelItemObject *aConnection)
    {
        return dynamic_cast<TKelDFtp *>(aConnection->GetCBN("FTP"));
    }
    // The listing under a connection or directory item, read from the server.
    static TKelListObject *listingOf(TKelItemObject *aItem) { return aItem->GetChild(); }
    static TKelDFtpDirList *dirOf(TKelListObject *aListing)
    {
        return dynamic_cast<TKelDFtpDirList *>(aListing->GetCBN("FtpDirList"));
    }
    static TKelDFtpDirItem *itemOf(TKelItemObject *aItem)
    {
        return dynamic_cast<TKelDFtpDirItem *>(aItem->GetCBN("FtpDirItem"));
    }
    // The file names of a listing in its order.
    static QStringList names(TKelListObject *aListing)
    {
        QStringList list;
        for (int i = 0; i < aListing->Count(); ++i)
            if (TKelDFtpDirItem *item = itemOf(aListing->GetItem(i)))
                list << item->GetFileName();
        return list;
    }
    static TKelItemObject *entry(TKelListObject *aListing, const QString &aFileName)
    {
        for (int i = 0; i < aListing->Count(); ++i)
            if (itemOf(aListing->GetItem(i))->GetFileName() == aFileName)
                return aListing->GetItem(i);
        return nullptr;
    }

    QTemporaryDir m_dir;
    QString app;
    QString local;
    TKelErrorObject error;
    QStringList codes;
    QStringList texts;
    TKelTblListObject *root = nullptr;
    FtpServer server;
};

// The same tests with passive and with active transfers.
class FtpModeTest : public FtpTest, public ::testing::WithParamInterface<bool>
{
};

#define KEL_FTP_MODES(aSuite)                                                                                \
    INSTANTIATE_TEST_SUITE_P(Modes, aSuite, ::testing::Values(true, false),                                  \
                             [](const ::testing::TestParamInfo<bool> &aInfo) {                               \
                                 return aInfo.param ? std::string("Passive") : std::string("Active");        \
                             })
