// Shared helpers of the shell's tests: a dockable test window (the application, waits and the
// registry's own directory come from the shared test support).
#pragma once

#include <QApplication>
#include <QString>
#include <QTemporaryDir>

#include "keltest.h"
#include "registry.h"

#include "kelfform.h"

// A dockable window with unsaved changes that counts its saves.
class TestWindow : public TFrm1Object
{
public:
    explicit TestWindow(const QString &aCaption, bool aModified = false, bool aSaveOk = true)
        : modified(aModified), saveOk(aSaveOk)
    {
        setWindowTitle(aCaption);
        setObjectName(aCaption);
        resize(300, 200);
    }
    bool IsModified() const override { return modified; }
    bool SaveChanges() override
    {
        ++saves;
        ++totalSaves;
        return saveOk;
    }
    bool modified;
    bool saveOk;
    int saves = 0;
    static inline int totalSaves = 0; // outlives the windows
};
