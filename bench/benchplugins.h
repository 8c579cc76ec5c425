// The environment of a benchmark that loads plug-ins from the build: an application directory of
// its own under a temporary directory, the settings, an error object that prints to stderr, and
// the named plug-ins initialised.
#pragma once

#include "keludllreg.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "rtl.h"
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <initializer_list>

struct BenchPlugins {
    TKelErrorObject error;

    // False (and a line on stderr) when a plug-in does not load.
    bool Load(const QTemporaryDir &aDir, std::initializer_list<const char *> aPlugins)
    {
        const QString appDir = aDir.filePath(QStringLiteral("app/"));
        QDir().mkpath(appDir);
        qputenv("XDG_CONFIG_HOME", aDir.filePath(QStringLiteral("config")).toUtf8());
        SetAppDir(appDir);
        KelParametersHook = [] { return QStringList(); };
        GetProperties();
        kelError = &error;
        error.OnError = [this](const QString &aText, TSetKelRaiseType) {
            std::fprintf(stderr, "error: %s %s\n", qPrintable(aText), qPrintable(error.Message));
        };
        // KELBASE_BENCH_BIN_DIR: plug-ins of another build (e.g. a saved copy to compare against)
        const QString binDir = qEnvironmentVariableIsEmpty("KELBASE_BENCH_BIN_DIR")
                                   ? QStringLiteral(KEL_BIN_DIR)
                                   : qEnvironmentVariable("KELBASE_BENCH_BIN_DIR");
        LibraryList->Directory = binDir + QLatin1Char('/');
        for (const char *plugin : aPlugins)
            if (!LibraryList->AddLibrary(QString::fromLatin1(plugin))) {
                std::fprintf(stderr, "cannot load %s from %s\n", plugin, qPrintable(binDir));
                return false;
            }
        LibraryList->InitPackages();
        return true;
    }
};

#if __has_include("kelcreatelite.h")
#include "kelcreatelite.h"
#include "kelutbllist.h"

// A SQLite connection "Bench" on the file, applied in kelLite's connection list (kelLite loaded).
inline TKelItemObject *BenchSqliteConnection(const QString &aFile)
{
    TKelListObject *root = KelLiteLibrary()->Root();
    TKelItemObject *connection = root->GetChild();
    connection->TypeObject = 102;
    connection->Inserted = true;
    connection->BeginEdit();
    connection->New();
    connection->GetFBN(QStringLiteral("coname"))->SetString(QStringLiteral("Bench"));
    connection->GetFBN(QStringLiteral("model"))->SetString(QStringLiteral("NATIVE-SQLITE"));
    connection->GetFBN(QStringLiteral("alias"))->SetString(aFile);
    connection->GetFBN(QStringLiteral("dialect"))->SetString(QStringLiteral("SQLite"));
    connection->ApplyEdit();
    return connection;
}
#endif
