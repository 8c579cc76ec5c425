// The registry stand-in: keys and values in one ini file of the user's configuration directory.
#include "registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "rtlexceptions.h"
#include "rtlfilelock.h"
#include "rtlsavefile.h"
#include "rtluser.h"

namespace
{

QString &overriddenFileName()
{
    static QString name;
    return name;
}

QString &lastError()
{
    static QString error;
    return error;
}

void setLastError(const QString &aError)
{
    lastError() = aError;
}

struct Value {
    QString name;
    QString tag; // "s" string, "e" expand string, "i" integer, "b" binary
    QString data;
};

struct Key {
    QString section;
    QList<Value> values;
};

// Value names and string data are escaped so that each value stays one line and a name never
// holds the "=" that ends it.
QString escape(const QString &aText, bool aName)
{
    QString out;
    out.reserve(aText.size());
    for (const QChar c : aText) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '=':
            out += aName ? QStringLiteral("\\e") : QStringLiteral("=");
            break;
        case '[':
            out += aName ? QStringLiteral("\\b") : QStringLiteral("[");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescape(QStringView aText)
{
    QString out;
    out.reserve(aText.size());
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const QChar c = aText[i];
        if (c != u'\\' || i + 1 >= aText.size()) {
            out += c;
            continue;
        }
        const QChar n = aText[++i];
        switch (n.unicode()) {
        case 'r':
            out += u'\r';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'e':
            out += u'=';
            break;
        case 'b':
            out += u'[';
            break;
        default:
            out += n;
        }
    }
    return out;
}

// The platform's limits: a key lies at most 512 levels below its root, and a key's name has at
// most 255 characters. A section of the file beyond them is skipped like a line not written by
// us, so that a file cannot make a key path whose every level becomes a key of its own.
constexpr int maxKeyDepth = 512;
constexpr int maxKeyNameLength = 255;

bool withinLimits(const QString &aSection)
{
    const QList<QStringView> names = QStringView(aSection).split(u'\\');
    if (names.size() - 1 > maxKeyDepth)
        return false;
    for (QStringView name : names.mid(1))
        if (name.size() > maxKeyNameLength)
            return false;
    return true;
}

// Sections and their values in the registry's text; aKeyOf gives the key a section fills (nil
// skips the section with its values).
template <class KeyOf> void parseText(const QString &aText, KeyOf aKeyOf)
{
    Key *current = nullptr;
    for (QStringView line : QStringView(aText).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = aKeyOf(line.mid(1, line.size() - 2).toString());
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        const qsizetype colon = eq < 0 ? -1 : line.indexOf(u':', eq);
        if (!current || eq < 0 || colon < 0)
            continue; // blank lines and anything not written by us
        current->values.append(Value{unescape(line.left(eq)), line.mid(eq + 1, colon - eq - 1).toString(),
                                     line.mid(colon + 1).toString()});
    }
}

// The registry file's text. With aImpliedParents a key without values that the next key lies
// below is left out: reading the next key makes it again, at the same place and by the same name.
// A key nested deep then costs its own line, not one line per parent, each as long as its path.
QString keysText(const QList<Key> &aKeys, bool aImpliedParents = false)
{
    QString text;
    for (qsizetype i = 0; i < aKeys.size(); ++i) {
        const Key &k = aKeys[i];
        if (aImpliedParents && k.values.isEmpty() && k.section.contains(u'\\') && i + 1 < aKeys.size() &&
            aKeys[i + 1].section.size() > k.section.size() + 1 &&
            aKeys[i + 1].section.startsWith(k.section) && aKeys[i + 1].section[k.section.size()] == u'\\')
            continue;
        text += u'[' + k.section + QLatin1String("]\n");
        for (const Value &v : k.values)
            text += escape(v.name, true) + u'=' + v.tag + u':' + v.data + u'\n';
        text += u'\n';
    }
    return text;
}

// What identifies one state of the registry file: a write by anyone (a new file renamed into
// place, or a change in place) changes it.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modified = 0; // nanoseconds
    qint64 changed = 0;
    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &aFileName)
{
    FileStamp stamp;
    struct stat st {
    };
    if (::stat(QFile::encodeName(aFileName).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

// The keys last read from the file, kept while the file stays as it was then.
struct ReadKeys {
    QString fileName;
    FileStamp stamp;
    QList<Key> keys;
    QHash<QString, qsizetype> index;
    bool valid = false;
};

ReadKeys &readKeys()
{
    static ReadKeys cache;
    return cache;
}

QMutex &readKeysLock()
{
    static QMutex lock;
    return lock;
}

// The whole registry file, as it is on disk at every call, so that several TRegistry objects
// (and other programs) agree; read again only when the file changed since it was last read.
// Locked from the read to the write, so that the change of another copy of the program made
// meanwhile is not written over.
class RegFile
{
public:
    RegFile() : m_lock(RegistryFileName()) { load(); }

    // Changed directly, keys must be followed by reindex().
    QList<Key> keys;

    Key *find(const QString &aSection)
    {
        const qsizetype i = m_index.value(aSection.toCaseFolded(), -1);
        return i < 0 ? nullptr : &keys[i];
    }

    void reindex()
    {
        m_index.clear();
        for (qsizetype i = keys.size() - 1; i >= 0; --i)
            m_index.insert(keys[i].section.toCaseFolded(), i);
    }

    // The key with its parents; nil when it lies beyond the limits.
    Key *ensure(const QString &aSection)
    {
        if (Key *k = find(aSection))
            return k;
        if (!withinLimits(aSection))
            return nullptr;
        // The parents exist as keys too, up to the one below the root.
        QStringList missing{aSection};
        for (QString parent = aSection;;) {
            const qsizetype cut = parent.lastIndexOf(u'\\');
            if (cut <= 0 || parent.indexOf(u'\\') == cut)
                break;
            parent.truncate(cut);
            if (find(parent))
                break;
            missing.prepend(parent);
        }
        for (const QString &section : missing) {
            m_index.insert(section.toCaseFolded(), keys.size());
            keys.append(Key{section, {}});
        }
        return &keys.last();
    }

    // False when the file cannot be written; the old file then stays as it was, and the
    // reason is in LastError.
    bool save() const
    {
        const QString fileName = RegistryFileName();
        if (!readError.isEmpty()) {
            setLastError(readError);
            return false;
        }
        QDir().mkpath(QFileInfo(fileName).absolutePath());
        {
            QMutexLocker guard(&readKeysLock());
            readKeys().valid = false;
        }
        try {
            // The file may hold what a user would keep to himself.
            SaveFileBytes(fileName, keysText(keys, true).toUtf8(), 0600, true);
        } catch (const EInOutError &e) {
            setLastError(e.Message());
            return false;
        }
        setLastError(QString());
        return true;
    }

private:
    FileUpdateLock m_lock;
    // A file that exists but cannot be read is never written over.
    QString readError;
    QHash<QString, qsizetype> m_index; // folded section -> its key

    void load()
    {
        const QString fileName = RegistryFileName();
        const FileStamp stamp = stampOf(fileName);
        {
            QMutexLocker guard(&readKeysLock());
            const ReadKeys &cache = readKeys();
            if (cache.valid && cache.fileName == fileName && cache.stamp == stamp) {
                keys = cache.keys;
                m_index = cache.index;
                return;
            }
        }
        readFile(fileName);
        if (!readError.isEmpty())
            return;
        // A file changed just now may change again within the same tick of the file times: it is
        // read again until it is older than that.
        struct timespec now {
        };
        ::clock_gettime(CLOCK_REALTIME, &now);
        const qint64 age = qint64(now.tv_sec) * 1000000000 + now.tv_nsec - stamp.modified;
        QMutexLocker guard(&readKeysLock());
        // Taken before the read: a change made meanwhile is read at the next call.
        readKeys() = ReadKeys{fileName, stamp, keys, m_index, !stamp.exists || age > 100000000};
    }

    void readFile(const QString &aFileName)
    {
        QFile file(aFileName);
        if (!file.open(QIODevice::ReadOnly)) {
            if (file.exists())
                readError =
                    QStringLiteral("Cannot read file \"%1\": %2").arg(file.fileName(), file.errorString());
            return;
        }
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            readError =
                QStringLiteral("Cannot read file \"%1\": %2").arg(file.fileName(), file.errorString());
            return;
        }
        parseText(utf8(bytes), [this](const QString &aSection) { return ensure(aSection); });
    }
};

Value *findValue(Key *aKey, const QString &aName)
{
    if (!aKey)
        return nullptr;
    for (Value &v : aKey->values)
        if (v.name.compare(aName, Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}

QString rootName(TRootKey aRoot)
{
    switch (aRoot) {
    case TRootKey::ClassesRoot:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case TRootKey::LocalMachine:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case TRootKey::Users:
        return QStringLiteral("HKEY_USERS");
    case TRootKey::CurrentConfig:
        return QStringLiteral("HKEY_CURRENT_CONFIG");
    case TRootKey::CurrentUser:
        break;
    }
    return QStringLiteral("HKEY_CURRENT_USER");
}

// "a\\b\" gives "a\b": no empty components, no leading or trailing separator.
QString normalised(const QString &aPath)
{
    QStringList parts = aPath.split(u'\\', Qt::SkipEmptyParts);
    for (QString &p : parts)
        p = p.trimmed();
    parts.removeAll(QString());
    return parts.join(u'\\');
}

bool inSubtree(const Key &aKey, const QString &aSection)
{
    return aKey.section.compare(aSection, Qt::CaseInsensitive) == 0 ||
           aKey.section.startsWith(aSection + u'\\', Qt::CaseInsensitive);
}

// Removes the key of aSection with everything below it; false when it does not exist or the
// file cannot be written.
bool removeSubtree(const QString &aSection)
{
    RegFile file;
    const qsizetype before = file.keys.size();
    file.keys.removeIf([&](const Key &k) { return inSubtree(k, aSection); });
    if (file.keys.size() == before)
        return false;
    file.reindex();
    return file.save();
}

// A key file: its first line, then the key itself as section "[]" and each key below it by its
// path from the key ("[Sub\Deeper]"), values written as in the registry file.
const QLatin1String keyFileHeader("; Kelbase registry key");

// Writes the key of aSection with everything below it as a new key file; false when the key is
// missing or the file exists. A file that cannot be written throws, naming it and why.
bool saveSubtree(const QString &aSection, const QString &aFileName)
{
    RegFile file;
    if (!file.find(aSection) || QFileInfo::exists(aFileName))
        return false;
    QList<Key> keys;
    for (const Key &k : file.keys)
        if (inSubtree(k, aSection))
            keys.append(Key{k.section.mid(aSection.size() + 1), k.values});
    try {
        SaveFileBytes(aFileName, (keyFileHeader + u'\n' + keysText(keys)).toUtf8(), 0600, true);
    } catch (const EInOutError &e) {
        setLastError(e.Message());
        throw ERegistryException(QStringLiteral("Failed to save key %1: %2").arg(aSection, e.Message()));
    }
    return true;
}

// The keys of a key file, their sections the paths below the key; false when the file cannot be
// read or is no key file.
bool readKeyFile(const QString &aFileName, QList<Key> &aKeys)
{
    QFile in(aFileName);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(in.readAll());
    if (in.error() != QFileDevice::NoError || utf8.hasError() || !text.startsWith(keyFileHeader))
        return false;
    aKeys.clear();
    parseText(text, [&aKeys](const QString &aPath) -> Key * {
        for (Key &k : aKeys)
            if (k.section.compare(aPath, Qt::CaseInsensitive) == 0)
                return &k;
        aKeys.append(Key{aPath, {}});
        return &aKeys.last();
    });
    return true;
}

// The key of aSection gets the file's values and sub-keys in place of its own; the registry file
// is written. False when the file is no key file, a key would lie beyond the limits, or the
// registry file cannot be written, which throws, naming it and why.
bool restoreSubtree(const QString &aSection, const QString &aFileName)
{
    QList<Key> loaded;
    if (!readKeyFile(aFileName, loaded))
        return false;
    RegFile file;
    file.keys.removeIf([&](const Key &k) { return inSubtree(k, aSection); });
    file.reindex();
    if (!file.ensure(aSection))
        return false;
    for (const Key &k : loaded) {
        const QString path = normalised(k.section);
        Key *key = file.ensure(path.isEmpty() ? aSection : aSection + u'\\' + path);
        if (!key)
            return false;
        key->values += k.values;
    }
    if (!file.save())
        throw ERegistryException(QStringLiteral("Failed to restore key %1: %2").arg(aSection, lastError()));
    return true;
}

} // namespace

QString RegistryFileName()
{
    if (!overriddenFileName().isEmpty())
        return overriddenFileName();
    const QString env = qEnvironmentVariable("KELBASE_REGISTRY");
    if (!env.isEmpty())
        return env;
    return ConfigDir() + QLatin1String("registry.ini");
}

QString RegistryLastError()
{
    return lastError();
}

void SetRegistryFileName(const QString &aFileName)
{
    overriddenFileName() = aFileName;
}

QString TRegistry::SectionOf(TRootKey aRoot, const QString &aPath)
{
    const QString path = normalised(aPath);
    return path.isEmpty() ? rootName(aRoot) : rootName(aRoot) + u'\\' + path;
}

QString TRegistry::absolute(const QString &aKey) const
{
    if (aKey.startsWith(u'\\') || !m_open)
        return normalised(aKey);
    return normalised(m_path + u'\\' + aKey);
}

bool TRegistry::OpenKey(const QString &aKey, bool aCanCreate)
{
    const QString path = absolute(aKey);
    RegFile file;
    const QString section = SectionOf(RootKey, path);
    if (!file.find(section)) {
        if (!aCanCreate || !file.ensure(section))
            return false;
        if (!file.save()) {
            // said by the writes that follow
            m_openError = QStringLiteral("key %1 was not created: %2").arg(path, lastError());
            return false;
        }
    }
    m_path = path;
    m_open = true;
    m_readOnly = false;
    m_openError.clear();
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &aKey)
{
    const QString path = absolute(aKey);
    RegFile file;
    if (!file.find(SectionOf(RootKey, path)))
        return false;
    m_path = path;
    m_open = true;
    m_readOnly = true;
    m_openError.clear();
    return true;
}

void TRegistry::CloseKey()
{
    m_path.clear();
    m_open = false;
    m_readOnly = false;
}

bool TRegistry::CreateKey(const QString &aKey)
{
    RegFile file;
    const QString section = SectionOf(RootKey, absolute(aKey));
    if (file.find(section))
        return true;
    return file.ensure(section) && file.save();
}

bool TRegistry::DeleteKey(const QString &aKey)
{
    return removeSubtree(SectionOf(RootKey, absolute(aKey)));
}

bool TRegistry::KeyExists(const QString &aKey) const
{
    RegFile file;
    return file.find(SectionOf(RootKey, absolute(aKey))) != nullptr;
}

QStringList TRegistry::GetKeyNames() const
{
    RegFile file;
    const QString prefix = SectionOf(RootKey, m_open ? m_path : QString()) + u'\\';
    QStringList names;
    for (const Key &k : file.keys) {
        if (!k.section.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString rest = k.section.mid(prefix.size());
        if (!rest.isEmpty() && !rest.contains(u'\\'))
            names.append(rest);
    }
    return names;
}

bool TRegistry::HasSubKeys() const
{
    return !GetKeyNames().isEmpty();
}

QStringList TRegistry::GetValueNames() const
{
    RegFile file;
    QStringList names;
    if (const Key *k = m_open ? file.find(SectionOf(RootKey, m_path)) : nullptr)
        for (const Value &v : k->values)
            names.append(v.name);
    return names;
}

void TRegistry::MoveKey(const QString &aOldName, const QString &aNewName, bool aDelete)
{
    RegFile file;
    const QString from = SectionOf(RootKey, absolute(aOldName));
    const QString to = SectionOf(RootKey, absolute(aNewName));
    if (!file.find(from) || file.find(to) || to.startsWith(from + u'\\', Qt::CaseInsensitive))
        return;
    QList<Key> copies;
    for (const Key &k : file.keys) {
        if (inSubtree(k, from))
            copies.append(Key{to + k.section.mid(from.size()), k.values});
    }
    if (aDelete) {
        file.keys.removeIf([&](const Key &k) { return inSubtree(k, from); });
        file.reindex();
    }
    for (const Key &k : copies) {
        Key *copy = file.ensure(k.section);
        if (!copy)
            throw ERegistryException(
                QStringLiteral("Failed to move key %1: %2 lies too deep or has too long a name")
                    .arg(aOldName, aNewName));
        copy->values = k.values;
    }
    if (!file.save())
        throw ERegistryException(QStringLiteral("Failed to move key %1: %2").arg(aOldName, lastError()));
}

bool TRegistry::SaveKey(const QString &aKey, const QString &aFileName) const
{
    return saveSubtree(SectionOf(RootKey, absolute(aKey)), aFileName);
}

bool TRegistry::RestoreKey(const QString &aKey, const QString &aFileName)
{
    const QString section = SectionOf(RootKey, absolute(aKey));
    return RegFile().find(section) && restoreSubtree(section, aFileName);
}

bool TRegistry::hiveRoot() const
{
    return RootKey == TRootKey::Users || RootKey == TRootKey::LocalMachine;
}

bool TRegistry::LoadKey(const QString &aKey, const QString &aFileName)
{
    const QString path = normalised(aKey);
    const QString section = SectionOf(RootKey, path);
    return hiveRoot() && !path.isEmpty() && !RegFile().find(section) && restoreSubtree(section, aFileName);
}

bool TRegistry::UnLoadKey(const QString &aKey)
{
    const QString path = normalised(aKey);
    if (!hiveRoot() || path.isEmpty())
        return false;
    return removeSubtree(SectionOf(RootKey, path));
}

bool TRegistry::ReplaceKey(const QString &aKey, const QString &aFileName, const QString &aBackUpFileName)
{
    const QString section = SectionOf(RootKey, absolute(aKey));
    QList<Key> check;
    return readKeyFile(aFileName, check) && saveSubtree(section, aBackUpFileName) &&
           restoreSubtree(section, aFileName);
}

bool TRegistry::read(const QString &aName, QString &aTag, QString &aData) const
{
    if (!m_open)
        return false;
    RegFile file;
    const Value *v = findValue(file.find(SectionOf(RootKey, m_path)), aName);
    if (!v)
        return false;
    aTag = v->tag;
    aData = v->data;
    return true;
}

bool TRegistry::ValueExists(const QString &aName) const
{
    QString tag, data;
    return read(aName, tag, data);
}

bool TRegistry::DeleteValue(const QString &aName)
{
    if (!m_open || m_readOnly)
        return false;
    RegFile file;
    Key *key = file.find(SectionOf(RootKey, m_path));
    if (!key)
        return false;
    const qsizetype before = key->values.size();
    key->values.removeIf([&](const Value &v) { return v.name.compare(aName, Qt::CaseInsensitive) == 0; });
    return key->values.size() != before && file.save();
}

void TRegistry::RenameValue(const QString &aOldName, const QString &aNewName)
{
    if (!m_open || m_readOnly)
        return;
    RegFile file;
    Key *key = file.find(SectionOf(RootKey, m_path));
    Value *v = findValue(key, aOldName);
    if (!v || findValue(key, aNewName))
        return;
    v->name = aNewName;
    if (!file.save())
        throw ERegistryException(QStringLiteral("Failed to rename value %1: %2").arg(aOldName, lastError()));
}

TRegDataType TRegistry::GetDataType(const QString &aName) const
{
    QString tag, data;
    if (!read(aName, tag, data))
        return rdUnknown;
    if (tag == QLatin1String("s"))
        return rdString;
    if (tag == QLatin1String("e"))
        return rdExpandString;
    if (tag == QLatin1String("i"))
        return rdInteger;
    if (tag == QLatin1String("b"))
        return rdBinary;
    return rdUnknown;
}

int TRegistry::GetDataSize(const QString &aName) const
{
    QString tag, data;
    if (!read(aName, tag, data))
        return -1;
    if (tag == QLatin1String("i"))
        return 4;
    if (tag == QLatin1String("b"))
        return int(data.size() / 2);
    return int((unescape(data).size() + 1) * 2); // UTF-16 with its terminating zero
}

QString TRegistry::ReadString(const QString &aName) const
{
    QString tag, data;
    if (!read(aName, tag, data))
        return QString();
    if (tag != QLatin1String("s") && tag != QLatin1String("e"))
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(aName));
    return unescape(data);
}

int TRegistry::ReadInteger(const QString &aName) const
{
    QString tag, data;
    bool ok = false;
    int value = 0;
    if (read(aName, tag, data) && tag == QLatin1String("i"))
        value = data.toInt(&ok);
    if (!ok)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(aName));
    return value;
}

bool TRegistry::ReadBool(const QString &aName) const
{
    return ReadInteger(aName) != 0;
}

double TRegistry::readBinaryFloat(const QString &aName, const char *aWhat) const
{
    const QByteArray bytes = ReadBinaryData(aName);
    if (bytes.size() != int(sizeof(double)))
        throw ERegistryException(
            QStringLiteral("Invalid data type for '%1' (%2)").arg(aName, QLatin1String(aWhat)));
    double value = 0;
    std::memcpy(&value, bytes.constData(), sizeof value);
    return value;
}

double TRegistry::ReadFloat(const QString &aName) const
{
    return readBinaryFloat(aName, "float");
}

double TRegistry::ReadDateTime(const QString &aName) const
{
    return readBinaryFloat(aName, "date");
}

QByteArray TRegistry::ReadBinaryData(const QString &aName) const
{
    QString tag, data;
    if (!read(aName, tag, data) || tag != QLatin1String("b"))
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(aName));
    return QByteArray::fromHex(data.toLatin1());
}

void TRegistry::write(const QString &aName, const QString &aTag, const QString &aData)
{
    const auto failed = [&](const QString &aWhy) {
        return ERegistryException(QStringLiteral("Failed to set data for '%1': %2").arg(aName, aWhy));
    };
    if (!m_open)
        throw failed(m_openError.isEmpty() ? QStringLiteral("no key is open") : m_openError);
    if (m_readOnly)
        throw failed(QStringLiteral("key %1 is open read-only").arg(m_path));
    RegFile file;
    Key *key = file.ensure(SectionOf(RootKey, m_path));
    if (!key)
        throw failed(QStringLiteral("key %1 lies too deep or has too long a name").arg(m_path));
    if (Value *v = findValue(key, aName)) {
        // The file already holds it: nothing to write (the version is written at every start).
        if (v->tag == aTag && v->data == aData)
            return;
        v->tag = aTag;
        v->data = aData;
    } else {
        key->values.append(Value{aName, aTag, aData});
    }
    if (!file.save())
        throw failed(lastError());
}

void TRegistry::WriteString(const QString &aName, const QString &aValue)
{
    write(aName, QStringLiteral("s"), escape(aValue, false));
}

void TRegistry::WriteExpandString(const QString &aName, const QString &aValue)
{
    write(aName, QStringLiteral("e"), escape(aValue, false));
}

void TRegistry::WriteInteger(const QString &aName, int aValue)
{
    write(aName, QStringLiteral("i"), QString::number(aValue));
}

void TRegistry::WriteBool(const QString &aName, bool aValue)
{
    WriteInteger(aName, aValue ? 1 : 0);
}

void TRegistry::WriteFloat(const QString &aName, double aValue)
{
    WriteBinaryData(aName, QByteArray(reinterpret_cast<const char *>(&aValue), sizeof aValue));
}

void TRegistry::WriteDateTime(const QString &aName, double aValue)
{
    WriteFloat(aName, aValue);
}

void TRegistry::WriteBinaryData(const QString &aName, const QByteArray &aValue)
{
    write(aName, QStringLiteral("b"), QString::fromLatin1(aValue.toHex()));
}

bool RegistryWriteLocalMachineString(const QString &aKey, const QString &aName, const QString &aValue)
{
    TRegistry reg;
    reg.RootKey = TRootKey::LocalMachine;
    if (!reg.OpenKey(aKey, true))
        return false;
    try {
        reg.WriteString(aName, aValue);
    } catch (const ERegistryException &) {
        return false;
    }
    reg.CloseKey();
    return true;
}
