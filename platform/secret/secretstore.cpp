// Secrets in the keyring or in a private file.
#include "secretstore.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include "rtlexceptions.h"
#include "rtlsavefile.h"
#include "rtluser.h"

namespace
{

const QString serviceName = QStringLiteral("Kelbase");
const QString secretService = QStringLiteral("org.freedesktop.secrets");
// A keyring that asks the user to unlock it may take a while; a dead one must not hang us.
constexpr int keyringWaitMs = 60000;

enum class Store { unknown, keyring, file };
Store store = Store::unknown;

Store chooseStore()
{
    if (store != Store::unknown)
        return store;
    store = Store::file;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        QDBusConnectionInterface *iface = bus.interface();
        if (iface->isServiceRegistered(secretService).value())
            store = Store::keyring;
        else {
            const QDBusReply<QStringList> activatable = iface->activatableServiceNames();
            if (activatable.isValid() && activatable.value().contains(secretService))
                store = Store::keyring;
        }
    }
    return store;
}

// Runs a keychain job to its end on a local event loop (bounded).
bool runJob(QKeychain::Job &aJob)
{
    aJob.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&aJob, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(keyringWaitMs, &loop, &QEventLoop::quit);
    aJob.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return aJob.error() == QKeychain::NoError;
}

// --- the private file: one "key=value" line per secret, both percent-encoded ---

QMap<QString, QString> readFile(bool aForWrite = false)
{
    QMap<QString, QString> result;
    QFile f(KelSecrets::FilePath());
    if (!f.open(QIODevice::ReadOnly)) {
        // Written over, a file that exists but cannot be read would lose every other secret.
        if (aForWrite && f.exists())
            throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(f.fileName(), f.errorString()));
        return result;
    }
    const QByteArray bytes = f.readAll();
    if (aForWrite && f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Cannot read %1: %2").arg(f.fileName(), f.errorString()));
    for (const QByteArray &line : bytes.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        result.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(line.left(eq))),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(eq + 1))));
    }
    return result;
}

void writeFile(const QMap<QString, QString> &aSecrets)
{
    const QString path = KelSecrets::FilePath();
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw EInOutError(QStringLiteral("Cannot create directory %1").arg(dir));
    QByteArray bytes;
    for (auto it = aSecrets.cbegin(); it != aSecrets.cend(); ++it)
        bytes += it.key().toUtf8().toPercentEncoding() + '=' + it.value().toUtf8().toPercentEncoding() + '\n';
    // Written beside the file with the user's rights only, then renamed over it, so that the
    // secrets are never readable by others, and a failed write keeps the old file.
    SaveFileBytes(path, bytes, 0600, true);
}

} // namespace

namespace KelSecrets
{

QString FilePath()
{
    // Beside the configuration: in $KELBASE_HOME when set.
    return ConfigDir() + QStringLiteral("secrets");
}

QString Backend()
{
    return chooseStore() == Store::keyring ? QStringLiteral("keyring") : QStringLiteral("file");
}

QString Read(const QString &aKey)
{
    if (aKey.isEmpty())
        return {};
    if (chooseStore() == Store::keyring) {
        QKeychain::ReadPasswordJob job(serviceName);
        job.setKey(aKey);
        return runJob(job) ? job.textData() : QString();
    }
    return readFile().value(aKey);
}

void Write(const QString &aKey, const QString &aValue)
{
    if (aKey.isEmpty())
        return;
    if (aValue.isEmpty()) {
        Remove(aKey);
        return;
    }
    if (chooseStore() == Store::keyring) {
        QKeychain::WritePasswordJob job(serviceName);
        job.setKey(aKey);
        job.setTextData(aValue);
        if (!runJob(job))
            throw EInOutError(
                QStringLiteral("Cannot store the password in the keyring: %1").arg(job.errorString()));
        return;
    }
    QMap<QString, QString> secrets = readFile(true);
    if (secrets.value(aKey) == aValue && secrets.contains(aKey))
        return;
    secrets.insert(aKey, aValue);
    writeFile(secrets);
}

void Remove(const QString &aKey)
{
    if (aKey.isEmpty())
        return;
    if (chooseStore() == Store::keyring) {
        QKeychain::DeletePasswordJob job(serviceName);
        job.setKey(aKey);
        runJob(job); // a missing entry is no failure
        return;
    }
    QMap<QString, QString> secrets = readFile(true);
    if (secrets.remove(aKey) > 0)
        writeFile(secrets);
}

} // namespace KelSecrets
