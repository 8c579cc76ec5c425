// Ini files as the system uses them (configuration file, language-independent settings,
// text-table definitions): sections and keys compared without case, file order kept, values
// raw (no escaping, no quoting). Every TIniFile on one path shares one in-memory copy, so
// several users of a file lose no update; each write reaches the file at once. Another process
// (a second copy of the program) loses none either: a save reads the file again under a lock
// (rtlfilelock.h) and writes only this process's changes into it. A private ini
// (TIniSharing::Private) is a copy of its own that reaches the file only through UpdateFile.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "rtlcodec.h"

enum class TIniSharing { Shared, Private };

class TIniFile
{
public:
    // A missing file is an empty ini, created on first write (a private one: at UpdateFile).
    explicit TIniFile(const QString &fileName, TIniSharing sharing = TIniSharing::Shared);
    ~TIniFile();
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    QString FileName() const;
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    void WriteString(const QString &section, const QString &key, const QString &value);
    int ReadInteger(const QString &section, const QString &key, int def) const;
    void WriteInteger(const QString &section, const QString &key, int value);
    bool ReadBool(const QString &section, const QString &key,
                  bool def) const; // a number: 0 false, else true; no number: def
    void WriteBool(const QString &section, const QString &key, bool value); // "1" / "0"
    double ReadFloat(const QString &section, const QString &key, double def) const;
    void WriteFloat(const QString &section, const QString &key, double value);
    QStringList ReadSection(const QString &section) const;       // keys, file order
    QStringList ReadSections() const;                            // section names, file order
    QStringList ReadSectionValues(const QString &section) const; // "key=value" lines
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    void DeleteKey(const QString &section, const QString &key);
    void EraseSection(const QString &section);
    // Writes pending changes (writes already go through at once; this reports failures).
    void UpdateFile();
    // Batch mode for many writes: the file is written once when the last batch ends.
    void BeginUpdate();
    void EndUpdate();
    // Rereads the file from disk (another process changed it).
    void Reload();
    // Set when the last write failed; the text names the file.
    QString LastError() const;
    // Every later write of the file, by any TIniFile, leaves it readable by its owner only
    // (a new file is made so, an existing one is made so).
    static void MarkPrivate(const QString &fileName);

    // Of a private ini only (a shared one ignores them): empties the copy; the lines of the
    // copy as the file would hold them, and the copy made from such lines; another file for
    // the copy, read from it when aReload (else the copy stays and goes there at UpdateFile);
    // whether names are compared with letter case.
    void Clear();
    QStringList GetStrings() const;
    void SetStrings(const QStringList &lines);
    void Rename(const QString &fileName, bool aReload);
    bool CaseSensitive() const;
    void SetCaseSensitive(bool aCaseSensitive);

    struct Data;

private:
    std::shared_ptr<Data> d;
};
