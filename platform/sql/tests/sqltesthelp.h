// Shared by the tests of the database layer: an application object for Qt's driver plug-ins
// and a temporary directory for database files.
#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>

inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "kelsql-test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}
