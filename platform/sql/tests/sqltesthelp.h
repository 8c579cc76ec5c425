// Shared by the tests of the database layer: an application object for Qt's driver plug-ins
// and a temporary directory for database files.
#pragma once

#include <QCoreApplication>
#include <QTemporaryDir>

#include "keltest.h"
