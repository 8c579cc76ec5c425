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
        LibraryList->Directory = QStringLiteral(KEL_BIN_DIR "/");
        for (const char *plugin : aPlugins)
            if (!LibraryList->AddLibrary(QString::fromLatin1(plugin))) {
                std::fprintf(stderr, "cannot load %s from %s\n", plugin, KEL_BIN_DIR);
                return false;
            }
        LibraryList->InitPackages();
        return true;
    }
};
