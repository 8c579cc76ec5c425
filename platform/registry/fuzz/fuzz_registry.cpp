// Fuzz target of the registry file reader: every key below each root is opened and its values
// are read as every type; then a value is written, read back, and a key moved and deleted.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdint>

#include "fuzzsupport.h"
#include "registry.h"

namespace
{

// Every value read as the type the file gives it, and as one it does not (which must throw), once
// each: the file is read again for every call.
void readValues(const TRegistry &aReg)
{
    for (const QString &name : aReg.GetValueNames().mid(0, 8)) {
        aReg.GetDataSize(name);
        try {
            switch (aReg.GetDataType(name)) {
            case rdString:
            case rdExpandString:
                aReg.ReadString(name);
                aReg.ReadInteger(name);
                break;
            case rdInteger:
                aReg.ReadInteger(name);
                aReg.ReadFloat(name);
                break;
            case rdBinary:
                aReg.ReadBinaryData(name);
                aReg.ReadFloat(name);
                break;
            case rdUnknown:
                aReg.ReadString(name);
                break;
            }
        } catch (const ERegistryException &) {
        }
    }
}

// A file changed within the last tenth of a second is read again at every call (it may change
// again within the same tick of the file times): dated back after each write, it is read once.
bool settle(const QString &aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(QDateTime::currentDateTime().addSecs(-10), QFileDevice::FileModificationTime);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The file is read again for every call: a small one keeps the calls many.
    if (size > 4 * 1024)
        return 0;
    // One file for every input: the writer remembers each file it saved (to clear what an
    // earlier run left beside it), and a new folder per input would grow that list, and with it
    // the blocks held, at every input (libFuzzer then looks for leaks after each).
    static const FuzzTempDir dir("registry");
    if (!dir.isValid())
        return 0;
    const QString path = dir.write(QStringLiteral("registry.ini"), data, size);
    if (path.isEmpty())
        return 0;
    if (!settle(path))
        return 0;
    SetRegistryFileName(path);

    for (TRootKey root : {TRootKey::CurrentUser, TRootKey::LocalMachine}) {
        TRegistry reg;
        reg.RootKey = root;
        // Breadth first from the root, at most 8 keys.
        QStringList pending = reg.GetKeyNames();
        for (int visited = 0; !pending.isEmpty() && visited < 8; ++visited) {
            const QString key = u'\\' + pending.takeFirst();
            if (!reg.OpenKeyReadOnly(key))
                continue;
            readValues(reg);
            for (const QString &sub : reg.GetKeyNames().mid(0, 4))
                pending << key.mid(1) + u'\\' + sub;
        }
        reg.CloseKey();
    }

    TRegistry reg;
    const QStringList keys = reg.GetKeyNames();
    const QString key =
        keys.isEmpty() || keys.first().trimmed().isEmpty() ? QStringLiteral("Kel") : keys.first();
    if (reg.OpenKey(u'\\' + key + QStringLiteral("\\Fuzz"), true)) {
        const QString text = QStringLiteral("a=b\\c\r\n[d]");
        settle(path);
        reg.WriteString(QStringLiteral("odd=name["), text);
        settle(path);
        fuzzCheck(reg.ReadString(QStringLiteral("odd=name[")) == text);
        reg.WriteInteger(QStringLiteral("n"), -7);
        settle(path);
        fuzzCheck(reg.ReadInteger(QStringLiteral("n")) == -7);
        reg.CloseKey();
        if (!reg.KeyExists(QStringLiteral("\\Kel Moved"))) {
            reg.MoveKey(u'\\' + key, QStringLiteral("\\Kel Moved"), true);
            settle(path);
            fuzzCheck(reg.KeyExists(QStringLiteral("\\Kel Moved\\Fuzz")));
            fuzzCheck(reg.DeleteKey(QStringLiteral("\\Kel Moved")));
        }
    }
    // The keys last read are kept for the next call: those of a missing file leave nothing
    // behind, so that every input ends with as many blocks as it began with and no leak check
    // runs after it.
    static const QString none = QDir::tempPath() + QStringLiteral("/kel-fuzz-no-registry/registry.ini");
    SetRegistryFileName(none);
    (void)TRegistry().GetKeyNames();
    SetRegistryFileName(QString());
    return 0;
}
