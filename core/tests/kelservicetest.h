// Shared fixture of the add-in core service tests: a temporary application directory, the
// settings object created on it, and a widget application for form tests.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "keltest.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluparameters.h"
#include "rtl.h"

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Where the build puts the fixture plug-ins of the registry tests, with a trailing slash.
inline QString regfixDir()
{
    return kelBuildDir() + QStringLiteral("/tests/regfix/");
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class KelServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        app = m_dir.path() + u'/';
        SetAppDir(app);
        KelParametersHook = [this] { return params; };
        OpenUrlHook = [this](const QUrl &url) {
            opened.append(url);
            return true;
        };
    }
    void TearDown() override
    {
        DoneProperties();
        KelExecuteScriptHook = nullptr;
        SetAppDir(QString());
    }
    TKelProperties *start()
    {
        GetProperties();
        return Properties;
    }
    QString logText() const { return QString::fromUtf8(readFile(app + QStringLiteral("Kelbase.log"))); }

    QTemporaryDir m_dir;
    QString app;
    QStringList params;
    QList<QUrl> opened;
};
