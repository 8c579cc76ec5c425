// Ini files with the semantics of the platform's ini classes: one shared in-memory copy per
// path, file order and unknown lines kept, every write saved at once; or a private copy that
// reaches the file only when asked.
#include "inifile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "rtlconvert.h"
#include "rtlexceptions.h"
#include "rtlfilelock.h"
#include "rtlpaths.h"
#include "rtlsavefile.h"

namespace
{

// Text is split into sections of entries that keep their raw lines, so untouched lines go back as
// they were. Lookups use indexes in which the first of duplicate names wins. A change alters the
// memory first; on a shared instance it then joins a journal and is saved unless a batch is open,
// and the save reads the file again under a lock and replays the journal. Objects opened as shared
// on one path hold the same Data through a registry of weak pointers, so they also share batch
// depth, last error and pending changes.
struct Entry {
    // False for blank lines, comments and lines without a key before the equals sign; these live
    // on in raw alone.
    bool isKey = false;
    QString key;
    QString value;
    QString raw; // the line as read; empty once the entry changed
};

// List order is file order. keyIndex holds positions in entries, so whoever inserts or removes an
// entry must reset indexValid.
struct Section {
    bool hasHeader = true; // false for the lines before the first section
    QString name;
    QString rawHeader;
    QList<Entry> entries;
    mutable QHash<QString, int> keyIndex; // folded key -> first entry
    mutable bool indexValid = false;

    // Built on first use, which is why const reads may fill it. The cache does not note which cs
    // it was built with, so a change of that mode has to invalidate it.
    const QHash<QString, int> &index(bool cs) const
    {
        if (!indexValid) {
            keyIndex.clear();
            // From the end, so that the first of duplicate keys wins.
            for (int i = entries.size() - 1; i >= 0; --i)
                if (entries[i].isKey)
                    keyIndex.insert(cs ? entries[i].key : entries[i].key.toCaseFolded(), i);
            indexValid = true;
        }
        return keyIndex;
    }
    // Gives the entry's position or -1. The key is not trimmed here, unlike section names in fold,
    // so callers trim it.
    int find(const QString &key, bool cs) const { return index(cs).value(cs ? key : key.toCaseFolded(), -1); }
};

QString fold(const QString &s, bool cs = false)
{
    return cs ? s.trimmed() : s.trimmed().toCaseFolded();
}

// Registry keys of the files marked private.
QSet<QString> &privateFiles()
{
    static QSet<QString> keys;
    return keys;
}

} // namespace

struct TIniFile::Data {
    QString fileName;  // as the callers gave it
    QString localPath; // the file on disk
    QString key;       // in the registry of shared instances
    QList<Section> sections;
    QHash<QString, int> sectionIndex;
    TTextEncoding encoding = TTextEncoding::Utf8;
    QString lineEnd = QStringLiteral("\r\n");
    bool dirty = false;
    bool shared = true;
    bool caseSensitive = false; // a private copy only
    // Number of open BeginUpdate calls; above 0, changes to a shared file are neither saved at
    // once nor preceded by a reload.
    int updateDepth = 0;
    QString lastError;
    QString readError; // the file exists but could not be read: it is never written over
    QDateTime diskTime;
    qint64 diskSize = -1;

    // The changes of this process not yet in the file, in their order: a shared file is read
    // again at every save and gets only these, so that what other processes wrote meanwhile
    // stays.
    enum class Op { Write, Delete, Erase };
    // One replayable step. If this process sets x in [A] while another adds [B], the save reads
    // the file with [B] in it and then sets x again, so both survive. Delete leaves value empty,
    // Erase leaves key empty too.
    struct Change {
        Op op;
        QString section;
        QString key;
        QString value;
    };
    QList<Change> journal;

    // Runs from the end so that the first of duplicate sections wins. The headerless lines at the
    // top stay out, so no section name reaches them.
    void rebuildSectionIndex()
    {
        sectionIndex.clear();
        for (int i = sections.size() - 1; i >= 0; --i)
            if (sections[i].hasHeader)
                sectionIndex.insert(fold(sections[i].name, caseSensitive), i);
    }

    int findSection(const QString &name) const { return sectionIndex.value(fold(name, caseSensitive), -1); }
    int findKey(const Section &sec, const QString &key) const { return sec.find(key, caseSensitive); }

    // Size and time together are the stamp that changedOnDisk compares; -1 marks a missing file,
    // so even a new empty file of size 0 counts as a change.
    void rememberDisk()
    {
        const QFileInfo fi(localPath);
        diskTime = fi.exists() ? fi.lastModified() : QDateTime();
        diskSize = fi.exists() ? fi.size() : -1;
    }

    bool changedOnDisk() const
    {
        const QFileInfo fi(localPath);
        const qint64 size = fi.exists() ? fi.size() : -1;
        const QDateTime time = fi.exists() ? fi.lastModified() : QDateTime();
        return size != diskSize || time != diskTime;
    }

    // Drops pending changes along with the old content. saveChanges calls read instead, because
    // the journal must outlive the reading.
    void load()
    {
        dirty = false;
        journal.clear();
        read();
    }

    void read()
    {
        lastError.clear();
        readError.clear();
        QString text;
        if (QFileInfo::exists(localPath)) {
            try {
                text = LoadTextFile(localPath, &encoding);
            } catch (const Exception &e) {
                // An unreadable file leaves the memory empty; readError then makes write refuse,
                // or that emptiness would replace the real content.
                lastError = readError = e.Message();
            }
        }
        parse(text);
        rememberDisk();
    }

    // Replaces all sections but not dirty or the journal. Text without a line break keeps the
    // lineEnd set before.
    void parse(const QString &text)
    {
        sections.clear();
        if (text.contains(QLatin1String("\r\n")))
            lineEnd = QStringLiteral("\r\n");
        else if (text.contains(u'\n'))
            lineEnd = QStringLiteral("\n");
        else if (text.contains(u'\r'))
            lineEnd = QStringLiteral("\r");
        Section preamble;
        preamble.hasHeader = false;
        sections.append(preamble);
        const int n = text.size();
        int start = 0;
        auto addLine = [&](const QString &line) {
            const QString t = line.trimmed();
            if (t.startsWith(u'[') && t.contains(u']')) {
                Section s;
                // The name ends at the first closing bracket: "[ Main ] x" gives "Main", and the
                // rest of the line survives in rawHeader.
                s.name = t.mid(1, t.indexOf(u']') - 1).trimmed();
                s.rawHeader = line;
                sections.append(s);
                return;
            }
            Entry e;
            e.raw = line;
            const int eq = t.indexOf(u'=');
            // The first equals sign divides the line, so "a=b=c" is key a with value "b=c". At
            // position 0 there is no key, and the line is kept as raw text.
            if (eq > 0 && !t.startsWith(u';') && !t.startsWith(u'#')) {
                e.key = t.left(eq).trimmed();
                e.value = t.mid(eq + 1).trimmed();
                e.isKey = !e.key.isEmpty();
            }
            sections.last().entries.append(e);
        };
        for (int i = 0; i < n; ++i) {
            const QChar c = text[i];
            if (c == u'\r' || c == u'\n') {
                addLine(text.mid(start, i - start));
                // CR LF is one line end; without the extra step it would add an empty line after
                // every line.
                if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                    ++i;
                start = i + 1;
            }
        }
        // A last line without a line end still counts; a text that ends in one gets no extra empty
        // entry.
        if (start < n)
            addLine(text.mid(start));
        rebuildSectionIndex();
    }

    QString text() const
    {
        QString out;
        for (const Section &s : sections) {
            if (s.hasHeader) {
                out += s.rawHeader.isEmpty() ? u'[' + s.name + u']' : s.rawHeader;
                out += lineEnd;
            }
            for (const Entry &e : s.entries) {
                // A changed key has lost its raw line and is built from key and value. An empty
                // raw without isKey is a blank line and stays blank.
                out += e.raw.isEmpty() && e.isKey ? e.key + u'=' + e.value : e.raw;
                out += lineEnd;
            }
        }
        return out;
    }

    bool save()
    {
        if (shared)
            return saveChanges();
        return write();
    }

    // The file as it is now, with this process's changes on it, under the lock that every
    // copy takes for it.
    bool saveChanges()
    {
        FileUpdateLock lock(localPath);
        // Memory is rebuilt from the file here, so the journal is the only carrier of this
        // process's changes. The lock stays held until the function returns, covering reading,
        // replay and writing.
        read();
        for (const Change &c : journal) {
            if (c.op == Op::Write)
                applyWrite(c.section, c.key, c.value);
            else if (c.op == Op::Delete)
                applyDelete(c.section, c.key);
            else
                applyErase(c.section);
        }
        if (journal.isEmpty()) {
            dirty = false;
            return true;
        }
        // On failure the journal and dirty stay, so the next save replays the same changes.
        if (!write())
            return false;
        journal.clear();
        return true;
    }

    bool write()
    {
        if (!readError.isEmpty()) {
            lastError = readError;
            return false;
        }
        // A failed write (a full disk) leaves the file as it was.
        try {
            // The mark is looked up at every write, so a file marked after it was opened is
            // covered from its next write on.
            const bool ownerOnly = privateFiles().contains(key);
            SaveFileBytes(localPath, EncodeTextFile(text(), encoding), ownerOnly ? 0600 : 0666, ownerOnly);
        } catch (const EInOutError &e) {
            lastError = e.Message();
            return false;
        }
        dirty = false;
        lastError.clear();
        // Takes the new stamp, or the next change would mistake this save for one by another
        // process and reload.
        rememberDisk();
        return true;
    }

    // Returns false when nothing changed, so that callers skip the journal and the save. A missing
    // section is appended at the end of the file.
    bool applyWrite(const QString &name, const QString &k, const QString &v)
    {
        int s = findSection(name);
        if (s < 0) {
            Section sec;
            sec.name = name;
            sections.append(sec);
            s = sections.size() - 1;
            sectionIndex.insert(fold(name, caseSensitive), s);
        }
        Section &sec = sections[s];
        const int e = findKey(sec, k);
        if (e >= 0) {
            // An equal value counts as unchanged only while the line is still as read; an entry
            // already rewritten is reported as changed again.
            if (sec.entries[e].value == v && !sec.entries[e].raw.isEmpty())
                return false;
            sec.entries[e].value = v;
            sec.entries[e].raw.clear();
        } else {
            // After the section's last key, before trailing blank lines and comments.
            int pos = sec.entries.size();
            // With entries "a=1", blank, ";note", pos goes from 3 to 1 and the new key lands right
            // below a=1. In a section without keys it lands directly under the header.
            while (pos > 0 && !sec.entries[pos - 1].isKey)
                --pos;
            Entry entry;
            entry.isKey = true;
            entry.key = k;
            entry.value = v;
            sec.entries.insert(pos, entry);
            sec.indexValid = false;
        }
        return true;
    }

    bool applyDelete(const QString &section, const QString &key)
    {
        const int s = findSection(section);
        if (s < 0)
            return false;
        Section &sec = sections[s];
        const int e = findKey(sec, key);
        if (e < 0)
            return false;
        sec.entries.removeAt(e);
        sec.indexValid = false;
        return true;
    }

    bool applyErase(const QString &section)
    {
        bool any = false;
        // Every section of that name goes, duplicates in the file included.
        for (int i = sections.size() - 1; i >= 0; --i) {
            if (sections[i].hasHeader &&
                fold(sections[i].name, caseSensitive) == fold(section, caseSensitive)) {
                // Going backwards keeps the positions still to be visited valid; the index is
                // rebuilt once at the end because later sections have moved.
                sections.removeAt(i);
                any = true;
            }
        }
        if (any)
            rebuildSectionIndex();
        return any;
    }

    // Called after the change is already in memory. A private copy needs no journal, since its
    // save writes the whole content.
    void record(Op op, const QString &section, const QString &key = QString(),
                const QString &value = QString())
    {
        if (shared)
            journal.append(Change{op, section, key, value});
        changed();
    }

    // Before a change: pick up what another process wrote, unless our own changes are pending.
    void beforeChange()
    {
        // A reload clears the journal, so it must not happen while changes are pending or a batch
        // is open.
        if (shared && !dirty && updateDepth == 0 && changedOnDisk())
            load();
    }

    void changed()
    {
        dirty = true;
        if (shared && updateDepth == 0)
            save();
    }
};

namespace
{

// The same file under another spelling of its directory shares the instance; the key is fixed
// when the instance is made, so a file created later keeps it.
QString registryKey(const QString &path)
{
    const QFileInfo fi(path);
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    // canonicalFilePath is empty for a directory that does not exist, so the cleaned absolute path
    // serves as key. Otherwise only the directory is resolved; a file that is itself a link keeps
    // its own name in the key.
    if (dir.isEmpty())
        return QDir::cleanPath(fi.absoluteFilePath());
    return dir + u'/' + fi.fileName();
}

// Weak pointers let the Data die with its last TIniFile instead of being kept alive here.
QHash<QString, std::weak_ptr<TIniFile::Data>> &registry()
{
    static QHash<QString, std::weak_ptr<TIniFile::Data>> map;
    return map;
}

} // namespace

namespace
{

// An exact match wins; only a missing path is searched for without regard to case. If that finds
// nothing, the path stays as given, so a new file gets the caller's spelling.
QString localPathOf(const QString &fileName)
{
    QString local = ToLocalPath(fileName);
    if (!local.isEmpty() && !QFileInfo::exists(local)) {
        const QString found = FindPathNoCase(local);
        if (!found.isEmpty())
            local = found;
    }
    return local;
}

} // namespace

TIniFile::TIniFile(const QString &fileName, TIniSharing sharing)
{
    const QString local = localPathOf(fileName);
    if (sharing == TIniSharing::Private) {
        d = std::make_shared<Data>();
        d->fileName = fileName;
        d->localPath = local;
        d->shared = false;
        d->load();
        return;
    }
    const QString key = registryKey(local);
    auto &map = registry();
    if (auto it = map.find(key); it != map.end()) {
        // The entry may have outlived its Data; lock then gives null, and the stale entry is
        // replaced by a fresh load below.
        d = it->lock();
        if (!d)
            map.erase(it);
    }
    if (!d) {
        d = std::make_shared<Data>();
        d->fileName = fileName;
        d->localPath = local;
        d->key = key;
        d->load();
        map.insert(key, d);
    }
}

TIniFile::~TIniFile()
{
    if (!d->shared)
        return; // a private copy reaches the file only through UpdateFile
    // A count of 1 means that only this object still holds the Data. The registry entry goes after
    // the last save, while key can still be read.
    if (d.use_count() == 1) {
        // The last user: unbalanced batches and failed writes get one more try.
        if (d->dirty)
            d->save();
        registry().remove(d->key);
    }
}

void TIniFile::MarkPrivate(const QString &fileName)
{
    privateFiles().insert(registryKey(ToLocalPath(fileName)));
}

QString TIniFile::FileName() const
{
    return d->fileName;
}

QString TIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    const int s = d->findSection(section);
    if (s < 0)
        return def;
    const Section &sec = d->sections[s];
    const int e = d->findKey(sec, key.trimmed());
    return e < 0 ? def : sec.entries[e].value;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    d->beforeChange();
    const QString name = section.trimmed();
    const QString k = key.trimmed();
    // A value is one line: a line break would start a new key.
    QString v = value;
    // The pair is replaced first, so CR LF becomes one blank instead of two.
    v.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    if (d->applyWrite(name, k, v))
        d->record(Data::Op::Write, name, k, v);
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int def) const
{
    // A missing key reaches the conversion as an empty string, with def as the fallback.
    return StrToIntDef(ReadString(section, key, QString()), def);
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value)
{
    WriteString(section, key, IntToStr(value));
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TIniFile::ReadFloat(const QString &section, const QString &key, double def) const
{
    return StrToFloatDef(ReadString(section, key, QString()), def);
}

void TIniFile::WriteFloat(const QString &section, const QString &key, double value)
{
    WriteString(section, key, FloatToStr(value));
}

QStringList TIniFile::ReadSection(const QString &section) const
{
    QStringList keys;
    const int s = d->findSection(section);
    if (s < 0)
        return keys;
    const Section &sec = d->sections[s];
    // A key is listed only where the index points to it, so with "A=1" and "a=2" and case ignored
    // only A appears, the one whose value ReadString returns.
    for (int i = 0; i < sec.entries.size(); ++i)
        if (sec.entries[i].isKey && d->findKey(sec, sec.entries[i].key) == i)
            keys.append(sec.entries[i].key);
    return keys;
}

QStringList TIniFile::ReadSections() const
{
    QStringList names;
    for (int i = 0; i < d->sections.size(); ++i) {
        const Section &sec = d->sections[i];
        if (sec.hasHeader && d->findSection(sec.name) == i)
            names.append(sec.name);
    }
    return names;
}

QStringList TIniFile::ReadSectionValues(const QString &section) const
{
    QStringList lines;
    const int s = d->findSection(section);
    if (s < 0)
        return lines;
    const Section &sec = d->sections[s];
    for (int i = 0; i < sec.entries.size(); ++i)
        if (sec.entries[i].isKey && d->findKey(sec, sec.entries[i].key) == i)
            lines.append(sec.entries[i].key + u'=' + sec.entries[i].value);
    return lines;
}

bool TIniFile::SectionExists(const QString &section) const
{
    return d->findSection(section) >= 0;
}

bool TIniFile::ValueExists(const QString &section, const QString &key) const
{
    const int s = d->findSection(section);
    return s >= 0 && d->findKey(d->sections[s], key.trimmed()) >= 0;
}

void TIniFile::DeleteKey(const QString &section, const QString &key)
{
    d->beforeChange();
    // Deleting a key that is not there records nothing and causes no save.
    if (d->applyDelete(section, key.trimmed()))
        d->record(Data::Op::Delete, section, key.trimmed());
}

void TIniFile::EraseSection(const QString &section)
{
    d->beforeChange();
    if (d->applyErase(section))
        d->record(Data::Op::Erase, section);
}

void TIniFile::UpdateFile()
{
    // A shared instance without pending changes is not written; a private copy is written even
    // when unchanged. Here a failed save throws, while the save after a single change leaves its
    // message in LastError.
    if ((d->dirty || !d->shared) && !d->save())
        throw EInOutError(d->lastError);
}

void TIniFile::BeginUpdate()
{
    // Must come before the depth is raised, since beforeChange does nothing inside a batch. Nested
    // calls skip it.
    if (d->updateDepth == 0)
        d->beforeChange();
    ++d->updateDepth;
}

void TIniFile::EndUpdate()
{
    // An EndUpdate without a BeginUpdate is ignored, so the depth cannot fall below 0.
    if (d->updateDepth == 0)
        return;
    if (--d->updateDepth == 0 && d->dirty)
        d->save();
}

void TIniFile::Reload()
{
    // Pending changes that were not saved are lost here.
    d->load();
}

QString TIniFile::LastError() const
{
    return d->lastError;
}

void TIniFile::Clear()
{
    // A shared instance ignores this call, as its content belongs to every user of the path.
    if (d->shared)
        return;
    d->parse(QString());
    d->dirty = true;
}

QStringList TIniFile::GetStrings() const
{
    QStringList lines = d->text().split(d->lineEnd);
    // Each line in text() ends with lineEnd, so the split leaves an empty last piece that is no
    // line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TIniFile::SetStrings(const QStringList &lines)
{
    if (d->shared)
        return;
    // The joined text contains "\n" and parse would adopt it, so the line end of the file is put
    // back afterwards.
    const QString lineEnd = d->lineEnd;
    d->parse(lines.join(u'\n'));
    d->lineEnd = lineEnd;
    d->dirty = true;
}

void TIniFile::Rename(const QString &fileName, bool aReload)
{
    if (d->shared)
        return;
    d->fileName = fileName;
    d->localPath = localPathOf(fileName);
    // The error belonged to the old path and would block writing to the new one. Without a reload
    // the content in memory is kept for the new file.
    d->readError.clear();
    if (aReload)
        d->load();
}

bool TIniFile::CaseSensitive() const
{
    return d->caseSensitive;
}

void TIniFile::SetCaseSensitive(bool aCaseSensitive)
{
    if (d->shared || d->caseSensitive == aCaseSensitive)
        return;
    d->caseSensitive = aCaseSensitive;
    // Both kinds of index hold keys folded by the old mode, so they are renewed after the flag is
    // set.
    for (Section &sec : d->sections)
        sec.indexValid = false;
    d->rebuildSectionIndex();
}
