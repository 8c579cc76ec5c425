// The registry of the system, kept in one ini file in the user's configuration directory: root
// keys with paths of sub-keys, each key holding named values of a type. The class offers the
// calls of the platform's registry class that the system makes (open a key, read and write its
// values, list and delete keys and values).
//
// File format: one section per existing key, named by the root and the path
// ("[HKEY_LOCAL_MACHINE\Software\Tobrisen]"), and one line per value: the value's name (empty for
// the key's default value), "=", a type tag and ":" and the data. Strings keep their text with
// "\", CR and LF escaped; integers and floats are decimal; binary data is hexadecimal. Keys and
// value names are compared without letter case, as the platform does.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The root keys; HKEY_CURRENT_USER is the default, as on the platform.
enum class TRootKey { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// A registry call on a value that is missing or holds another type.
class ERegistryException
{
public:
    explicit ERegistryException(QString aMessage) : m_message(std::move(aMessage)) {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// The file that holds the registry: $KELBASE_REGISTRY when set, else "registry.ini" in the
// directory of the configuration ($KELBASE_HOME when set). SetRegistryFileName overrides both (tests); empty
// restores them.
QString RegistryFileName();
void SetRegistryFileName(const QString &aFileName);
// Why the last write of the registry file failed (a full disk, no rights); empty after a
// write that succeeded. A failed write leaves the file as it was.
QString RegistryLastError();

class TRegistry
{
public:
    TRegistry() = default;

    TRootKey RootKey = TRootKey::CurrentUser;
    bool LazyWrite = true; // kept for callers; every write reaches the file at once

    // The open key's path below the root ("Software\Tobrisen"), without a leading "\"; empty
    // when no key is open.
    QString CurrentPath() const { return m_path; }
    bool HasCurrentKey() const { return m_open; }

    // Opens a key: a path starting with "\" is taken from the root, otherwise from the open key.
    // A missing key is created when aCanCreate, else the call answers False. False also when the
    // file cannot be written.
    bool OpenKey(const QString &aKey, bool aCanCreate);
    bool OpenKeyReadOnly(const QString &aKey);
    void CloseKey();
    bool CreateKey(const QString &aKey);
    // Deletes the key with its sub-keys and values; False when it does not exist.
    bool DeleteKey(const QString &aKey);
    bool KeyExists(const QString &aKey) const;
    bool HasSubKeys() const;
    // Direct sub-keys of the open key, in file order, their names as first written.
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    // Moves a key (with everything below it) to a new path; the old key stays when not aDelete.
    void MoveKey(const QString &aOldName, const QString &aNewName, bool aDelete);

    // A key with everything below it in a file of its own (a key file: a first line naming it,
    // then the sections and values of the registry file, their paths taken from the key).
    // SaveKey writes a new file (False when the file exists or the key does not); RestoreKey
    // puts the file's values and sub-keys in place of those of an existing key; ReplaceKey
    // saves the key to aBackUpFileName first. LoadKey makes a new key below the root of the
    // users or of the local machine from a file, UnLoadKey removes such a key. False also when
    // a file is no key file or cannot be read. A file that cannot be written throws
    // ERegistryException naming it and why.
    bool SaveKey(const QString &aKey, const QString &aFileName) const;
    bool RestoreKey(const QString &aKey, const QString &aFileName);
    bool ReplaceKey(const QString &aKey, const QString &aFileName, const QString &aBackUpFileName);
    bool LoadKey(const QString &aKey, const QString &aFileName);
    bool UnLoadKey(const QString &aKey);

    bool ValueExists(const QString &aName) const;
    bool DeleteValue(const QString &aName);
    void RenameValue(const QString &aOldName, const QString &aNewName);
    TRegDataType GetDataType(const QString &aName) const;
    // Bytes the value occupies as the platform counts them; -1 when it does not exist.
    int GetDataSize(const QString &aName) const;

    // Reads throw ERegistryException for a value of another type; ReadString of a missing value
    // gives the empty text, the others throw.
    QString ReadString(const QString &aName) const;
    int ReadInteger(const QString &aName) const;
    bool ReadBool(const QString &aName) const;
    double ReadFloat(const QString &aName) const;
    double ReadDateTime(const QString &aName) const; // TDateTime
    double ReadDate(const QString &aName) const { return ReadDateTime(aName); }
    double ReadTime(const QString &aName) const { return ReadDateTime(aName); }
    double ReadCurrency(const QString &aName) const { return ReadFloat(aName); }
    QByteArray ReadBinaryData(const QString &aName) const;

    // Writes throw ERegistryException when no key is open, the key was opened read-only, or the
    // file cannot be written.
    void WriteString(const QString &aName, const QString &aValue);
    void WriteExpandString(const QString &aName, const QString &aValue);
    void WriteInteger(const QString &aName, int aValue);
    void WriteBool(const QString &aName, bool aValue);
    void WriteFloat(const QString &aName, double aValue);
    void WriteDateTime(const QString &aName, double aValue);
    void WriteDate(const QString &aName, double aValue) { WriteDateTime(aName, aValue); }
    void WriteTime(const QString &aName, double aValue) { WriteDateTime(aName, aValue); }
    void WriteCurrency(const QString &aName, double aValue) { WriteFloat(aName, aValue); }
    void WriteBinaryData(const QString &aName, const QByteArray &aValue);

    // The section name of a key path of the root ("HKEY_LOCAL_MACHINE\Software").
    static QString SectionOf(TRootKey aRoot, const QString &aPath);

private:
    QString absolute(const QString &aKey) const;
    void write(const QString &aName, const QString &aTag, const QString &aData);
    // The tag and data of a value of the open key; false when missing.
    bool read(const QString &aName, QString &aTag, QString &aData) const;
    double readBinaryFloat(const QString &aName, const char *aWhat) const;
    // Whether the root takes loaded keys (users, local machine).
    bool hiveRoot() const;

    QString m_path;
    bool m_open = false;
    bool m_readOnly = false;
    QString m_openError; // why the last OpenKey could not create its key
};

// Writes one string value under a key of the local machine (created when missing), as the
// about window records the program's version. False when the key cannot be opened or written.
bool RegistryWriteLocalMachineString(const QString &aKey, const QString &aName, const QString &aValue);
