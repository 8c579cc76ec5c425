// Binary Word files (.doc, .dot) through LibreOffice: converted from or into .docx by soffice, run
// headless in a private profile that runs no macros and stays apart from the user's LibreOffice.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "officedoc.h"
#include "rtlexceptions.h"
#include "rtlsavefile.h"

namespace office
{

namespace
{

// The private profile's settings: document macros are never executed.
const char profileSettings[] =
    R"(<?xml version="1.0" encoding="UTF-8"?>)"
    "\n"
    R"(<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
    "\n"
    R"(<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" )"
    R"(oor:op="fuse"><value>true</value></prop></item>)"
    "\n"
    R"(<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" )"
    R"(oor:op="fuse"><value>3</value></prop></item>)"
    "\n</oor:items>\n";

} // namespace

QString ConvertWithLibreOffice(const QString &aFileName, const QString &aOutDir, int aSeconds,
                               const QString &aFormat)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        throw EOfficeError(
            QStringLiteral("%1: a binary Word file is read and written through LibreOffice, which is not "
                           "installed (soffice is not on PATH; package libreoffice-writer-nogui)")
                .arg(aFileName));
    // One private profile for the program's conversions, made at the first: a new profile costs
    // LibreOffice several seconds of set-up at each start. One conversion at a time uses it.
    static QMutex profileLock;
    static std::unique_ptr<QTemporaryDir> profile;
    QMutexLocker lock(&profileLock);
    if (!profile) {
        auto made = std::make_unique<QTemporaryDir>();
        if (!made->isValid())
            throw EOfficeError(QStringLiteral("%1: no temporary directory for LibreOffice").arg(aFileName));
        QDir(made->path()).mkpath(QStringLiteral("user"));
        try {
            SaveFileBytes(made->filePath(QStringLiteral("user/registrymodifications.xcu")), profileSettings);
        } catch (const EInOutError &e) {
            throw EOfficeError(QStringLiteral("%1: LibreOffice's profile cannot be written: %2")
                                   .arg(aFileName, e.Message()));
        }
        profile = std::move(made);
    }

    const QString source = QFileInfo(aFileName).absoluteFilePath();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(soffice,
                  {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                   QStringLiteral("-env:UserInstallation=") +
                       QUrl::fromLocalFile(profile->path()).toString(QUrl::FullyEncoded),
                   QStringLiteral("--convert-to"), aFormat, QStringLiteral("--outdir"), aOutDir, source});
    if (!process.waitForStarted())
        throw EOfficeError(
            QStringLiteral("%1: LibreOffice cannot be started (%2)").arg(aFileName, process.errorString()));
    if (!process.waitForFinished(aSeconds * 1000)) {
        process.kill();
        process.waitForFinished();
        profile.reset(); // a killed LibreOffice may leave its profile locked or half written
        throw EOfficeError(QStringLiteral("%1: LibreOffice did not finish the conversion within %2 s")
                               .arg(aFileName)
                               .arg(aSeconds));
    }
    const QString converted = QDir(aOutDir).filePath(QFileInfo(source).completeBaseName() + u'.' + aFormat);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        !QFileInfo::exists(converted))
        throw EOfficeError(QStringLiteral("%1: LibreOffice could not convert it (%2)")
                               .arg(aFileName, QString::fromLocal8Bit(process.readAll()).trimmed()));
    return converted;
}

} // namespace office
