// Shared fixture of the Lite add-in tests: a temporary application directory and configuration
// home (no keyring: secrets go to the private file), the settings object, an error object that
// records what is reported, and kelLite loaded and initialised as the host does it.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include "kelcreatelite.h"
#include "keldconnect.h"
#include "kellitetypes.h"
#include "kelsqlite.h"
#include "keltest.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "kelutbllist.h"
#include "rtl.h"

inline QByteArray readAll(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A stored statement named aName added to the connection's SQL list, as the SQL page's New adds
// it; nil when the connection has no such list or the item is refused.
inline TKelItemObject *NewStoredStatement(TKelObject *aConnection, const QString &aName)
{
    auto *statements =
        dynamic_cast<TKelListObject *>(aConnection->GetObjectByType(KelLiteType::SQLList, owDown));
    TKelItemObject *item = statements ? statements->GetChild() : nullptr;
    if (!item)
        return nullptr;
    item->TypeObject = KelLiteType::SQL;
    item->Inserted = true;
    item->BeginEdit();
    item->New();
    item->GetFBN(QStringLiteral("name"))->SetString(aName);
    return item->ApplyEdit() ? item : nullptr;
}

class LiteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // no keyring here: the private file holds secrets
        ASSERT_TRUE(m_dir.isValid());
        app = m_dir.path() + QStringLiteral("/app/");
        QDir().mkpath(app);
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/config")).toUtf8());
        SetAppDir(app);
        KelParametersHook = [] { return QStringList(); };
        GetProperties();
        kelError = &error;
        error.OnError = [this](const QString &aText, TSetKelRaiseType) {
            codes << error.Code;
            texts << aText + QStringLiteral(" ") + error.Message;
        };
        loadLite();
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
    void loadLite()
    {
        DoneLibrary();
        LibraryList = new TKelLibraryList(); // owned by the global until DoneLibrary
        LibraryList->Directory = kelBinDir() + QLatin1Char('/');
        ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelLite.so")));
    }
    // Initialises kelLite: opens the layout database and loads the connections.
    TKelTblListObject *start()
    {
        LibraryList->InitPackages();
        root = KelLiteLibrary()->Root();
        return root;
    }
    // As a restart of the program: the registry and the add-in are made again.
    TKelTblListObject *restart()
    {
        loadLite();
        return start();
    }
    QString layoutFile() const { return app + QStringLiteral("Layout/KelbaseLayout.sqlite"); }
    // Beside the configuration, as with KELBASE_HOME (the application directory is set).
    QString secretsFile() const { return app + QStringLiteral("secrets"); }
    QString logText() const { return QString::fromUtf8(readAll(app + QStringLiteral("Kelbase.log"))); }

    // A new connection, applied (not saved).
    TKelItemObject *addConnection(const QString &aName, const QString &aModel, const QString &aAlias,
                                  const QString &aLogin = {}, const QString &aPassword = {}, int aOptions = 0)
    {
        TKelItemObject *item = root->GetChild();
        item->TypeObject = KelLiteType::Connect;
        item->Inserted = true;
        item->BeginEdit();
        item->New();
        item->GetFBN("coname")->SetString(aName);
        item->GetFBN("model")->SetString(aModel);
        item->GetFBN("alias")->SetString(aAlias);
        item->GetFBN("login")->SetString(aLogin);
        item->GetFBN("passwd")->SetString(aPassword);
        item->GetFBN("dialect")->SetString("SQLite");
        item->GetFBN("conopn")->SetInteger(aOptions);
        EXPECT_TRUE(item->ApplyEdit());
        return item;
    }
    static TKelDConnect *connectOf(TKelItemObject *aConnection)
    {
        return dynamic_cast<TKelDConnect *>(aConnection->GetCBN("Connect"));
    }
    // A SQLite database file of the test with the given statements run.
    QString database(const QString &aName, const QStringList &aStatements)
    {
        const QString file = m_dir.path() + u'/' + aName;
        sqliteExec(file, aStatements);
        return file;
    }

    QTemporaryDir m_dir;
    QString app;
    TKelErrorObject error;
    QStringList codes;
    QStringList texts;
    TKelTblListObject *root = nullptr;
};
