// Shared by every test program: one Qt application for the whole program, a bounded wait on the
// event loop, and GoogleTest printing of Qt texts.
#pragma once

#include <QString>
#include <functional>
#include <ostream>

// A widget application (offscreen under ctest) that lives for the whole test program.
void ensureApplication();
// A core application for tests without widgets; a widget application that exists stays.
void ensureCoreApplication();

// Runs the event loop (deferred deletes included) until the condition holds or the bound passes;
// answers the condition. The bound is generous: a test never depends on the machine's speed.
bool waitFor(const std::function<bool()> &aCondition, int aBoundMs = 120000);

void PrintTo(const QString &aText, std::ostream *aStream);

// The build's application directory (the program and its add-ins), the build tree and the root
// of the source tree, without a trailing slash.
QString kelBinDir();
QString kelBuildDir();
QString kelSourceRoot();

#include <gtest/gtest.h>

// Makes the widget application before the first test of a program that registers it:
// ::testing::AddGlobalTestEnvironment(new KelApplicationEnvironment).
class KelApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ensureApplication(); }
};
