// The settings object of Kelbase.
#include "keluglobal.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QtDebug>
#include <algorithm>
#include <time.h>
#include <unistd.h>

#include "codes.h"
#include "inifile.h"
#include "kelflangform.h"
#include "keludllreg.h"
#include "keluerror.h"
#include "keluparameters.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "keluservices_defaults.h"
#include "kelutbllist.h"
#include "olog.h"
#include "rtl.h"
#include "rtlfilelock.h"
#include "rtlsavefile.h"
#include "rtluser.h"
#include "secretstore.h"
#include "sqlstallwatch.h"
#include "udbddl.h"
#include "utbfields.h"

TKelProperties *Properties = nullptr;

std::function<bool(const QUrl &)> OpenUrlHook = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};

namespace
{

const QString settingsSection = QStringLiteral("SETTINGS");
constexpr int logPrefixWidth = 21;
// The log holds statements and their values, the configuration settings (older ones also
// passwords): only their owner reads them.
constexpr int privateFileMode = 0600;
// The log stays open between lines; each line is written through at once, unless a
// TKelLogBatch holds it.
AppendingFile logFile;

// The last failure to write the log: a full disk fails every line, said once until the log
// can be written again.
QString lastFailure;

void appendToLog(const QString &aFileName, const QByteArray &aBytes)
{
    QString error;
    if (logFile.Append(aFileName, aBytes, privateFileMode, &error)) {
        lastFailure.clear();
    } else if (error != lastFailure) {
        lastFailure = error;
        qWarning().noquote() << error;
    }
}

qint64 coarseMs()
{
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The lines held while a TKelLogBatch is open: one file's bytes, written together.
struct LogHold {
    static constexpr qsizetype fullBytes = 64 * 1024;
    static constexpr qint64 oldestMs = 100;
    QMutex lock;
    int batches = 0;
    QString fileName;
    QByteArray bytes;
    qint64 since = 0; // when the first waiting line came

    // The caller holds the lock.
    void flush()
    {
        if (!bytes.isEmpty())
            appendToLog(fileName, bytes);
        bytes.resize(0); // keeps its room for the next run
    }
    ~LogHold() { flush(); } // a program ended within a batch still logs what it held
};
LogHold logHold;

// The local time for a log stamp: the time zone is looked up once a second, not for every line.
TDateTime logNow()
{
    thread_local qint64 second = -1;
    thread_local TDateTime start = 0;
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    if (ms < 0)
        return Now();
    if (ms / 1000 != second) {
        second = ms / 1000;
        start = QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(second * 1000));
    }
    return start + double(ms % 1000) / 86400000.0;
}

// The stamp of a log line: lines written within one millisecond share it, as long as the
// date and time formats (all that DateTimeToStr reads) stay the same.
QString logStamp()
{
    struct Cache {
        TDateTime when = -1;
        TFormatSettings format;
        QString stamp;
    };
    thread_local Cache cache;
    const TDateTime now = logNow();
    const TFormatSettings &f = FormatSettings();
    const TFormatSettings &c = cache.format;
    if (now != cache.when || f.DateSeparator != c.DateSeparator || f.TimeSeparator != c.TimeSeparator ||
        f.ShortDateFormat != c.ShortDateFormat || f.LongDateFormat != c.LongDateFormat ||
        f.ShortTimeFormat != c.ShortTimeFormat || f.LongTimeFormat != c.LongTimeFormat ||
        f.TimeAMString != c.TimeAMString || f.TimePMString != c.TimePMString ||
        f.ShortMonthNames != c.ShortMonthNames || f.LongMonthNames != c.LongMonthNames ||
        f.ShortDayNames != c.ShortDayNames || f.LongDayNames != c.LongDayNames) {
        cache.when = now;
        cache.format = f;
        cache.stamp = DateTimeToStr(now);
    }
    return cache.stamp;
}

// Creates a missing file for its owner only, and makes an existing one the owner's only.
void makePrivateFile(const QString &aFileName)
{
    if (aFileName.isEmpty())
        return;
    const QFileInfo fi(aFileName);
    if (!fi.exists()) {
        AppendFileBytes(aFileName, QByteArray(), privateFileMode);
    } else if (fi.isFile() && !fi.isSymLink() && fi.ownerId() == ::geteuid() &&
               (fi.permissions() &
                (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther))) {
        QFile::setPermissions(aFileName, QFile::ReadOwner | QFile::WriteOwner);
    }
}

// The configuration copied as text; a missing source gives an empty file.
bool copyConfiguration(const QString &source, const QString &target)
{
    try {
        TStringList lines;
        if (FileExists(source))
            lines.LoadFromFile(source);
        lines.SaveToFile(target);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

// The configuration file's directory, created when missing.
QString configDir()
{
    const QString dir = ConfigDir();
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// --- table definitions ---

TKelTbldefItem::TKelTbldefItem(TKelObject *aParent) : TKelItemObject(aParent) {}

TKelTbldefItem::~TKelTbldefItem() = default;

TMavTableFields *TKelTbldefItem::GetTableFields()
{
    if (!m_tableFields)
        m_tableFields = std::make_unique<TMavTableFields>();
    return m_tableFields.get();
}

const TKelTableDef *TKelTbldefItem::TableDef()
{
    if (!m_def)
        m_def = std::make_unique<TKelTableDef>();
    m_def->TableName = TableName;
    m_def->TableFields = GetTableFields();
    return m_def.get();
}

TKelTbldefList::TKelTbldefList(TKelObject *aParent) : TKelListObject(aParent) {}

TKelTbldefItem *TKelTbldefList::CreateTblDef(std::type_index aTblClass, const QString &aTableName)
{
    auto *item = static_cast<TKelTbldefItem *>(AdoptItem(std::make_unique<TKelTbldefItem>(this)));
    item->ComClass = aTblClass;
    item->TableName = aTableName;
    item->BeginEdit();
    item->ApplyEdit();
    return item;
}

TKelTbldefItem *TKelTbldefList::FindByClass(std::type_index aTblClass) const
{
    for (int i = 0; i < Count(); ++i) {
        auto *item = static_cast<TKelTbldefItem *>(GetItem(i));
        if (item->ComClass == aTblClass)
            return item;
    }
    return nullptr;
}

// --- TKelProperties ---

TKelProperties::TKelProperties()
    : TKelItemObject(nullptr), Language(std::make_unique<TKelLanguageList>()),
      Progress(std::make_unique<TKelProgressList>())
{
    TblClass = std::make_unique<TKelTbldefList>(this);
}

TKelProperties::~TKelProperties()
{
    Progress.reset();
    Clipboard.clear();
    // Language files written back now can still report through the log.
    Language->Clear();
    while (!IFPS3Plugins.empty())
        IFPS3Plugins.pop_back();
}

void TKelProperties::New()
{
    unbindFields();
    Fields->Clear();
    m_unreadSecrets.clear();
    const QString app = AppDir;
    const QString scripts = app + QLatin1String("Scripts/");
    auto addSetting = [this](const QString &name, TMavFieldType type, const QString &value) {
        Fields->AddField(name, type, value.trimmed());
    };
    addSetting(QStringLiteral("log_filename"), kft_string, app + QLatin1String("Kelbase.log"));
    addSetting(QStringLiteral("project_filename"), kft_string, app + QLatin1String("left.dbc"));
    addSetting(QStringLiteral("backup_directory"), kft_string, app + QLatin1String("Backup/"));
    addSetting(QStringLiteral("actions_directory"), kft_string, app + QLatin1String("Actions/"));
    addSetting(QStringLiteral("temporaly_directory"), kft_string, app + QLatin1String("Temp/"));
    addSetting(QStringLiteral("repair_directory"), kft_string, app + QLatin1String("Repair/"));
    addSetting(QStringLiteral("scripts_directory"), kft_string, scripts);
    addSetting(QStringLiteral("wizards_directory"), kft_string, scripts);
    addSetting(QStringLiteral("savedata_directory"), kft_string, app + QLatin1String("Saved/"));
    addSetting(QStringLiteral("temporaly_delete_on_exit"), kft_integer, QStringLiteral("1"));
    addSetting(QStringLiteral("temporaly_confirm_delete"), kft_integer, QStringLiteral("1"));
    addSetting(QStringLiteral("report_template_dir"), kft_string, app + QLatin1String("Reports/"));
    addSetting(QStringLiteral("last_web_view"), kft_date, DateToStr(Date()));
    // Plug-ins come with the program, not with the user's files.
    addSetting(QStringLiteral("package_directory"), kft_string, ProgramDir());
    addSetting(QStringLiteral("lstpage"), kft_integer, QStringLiteral("1"));
    addSetting(QStringLiteral("showweb"), kft_integer, QStringLiteral("1"));
    addSetting(QStringLiteral("show_hidden_script"), kft_integer, QStringLiteral("0"));
    addSetting(QStringLiteral("save_property"), kft_integer, QStringLiteral("1"));
    addSetting(QStringLiteral("log_detailed"), kft_integer, QStringLiteral("1"));
    addSetting(QStringLiteral("weblogin"), kft_string, QStringLiteral("webuser"));
    addSetting(QStringLiteral("webpasswd"), kft_string, QString());
    addSetting(QStringLiteral("news_url"), kft_string, QString());
    // Addresses of the error window's help and feedback pages; none built in.
    addSetting(QStringLiteral("help_url"), kft_string, QString());
    addSetting(QStringLiteral("feedback_url"), kft_string, QString());
    // Login used by "-open" for InterBase/Firebird files: the server's factory account.
    addSetting(QStringLiteral("open_login"), kft_string, QStringLiteral("sysdba"));
    addSetting(QStringLiteral("open_passwd"), kft_string, QStringLiteral("plumtrees"));
    // Seconds a database server may take to accept a connection, and to answer or take what is
    // sent during a call, before the connection counts as lost (0: no limit). A query that keeps
    // sending rows is never cut; one that is silent longer than the read limit is.
    const SqlTimeouts limits;
    addSetting(QStringLiteral("sql_connect_timeout"), kft_integer, QString::number(limits.ConnectSeconds));
    addSetting(QStringLiteral("sql_read_timeout"), kft_integer, QString::number(limits.ReadSeconds));
    addSetting(QStringLiteral("sql_write_timeout"), kft_integer, QString::number(limits.WriteSeconds));
    // Word documents: the largest part of a package read (MB), the most all its parts may come
    // to (MB), the seconds a conversion by LibreOffice may take.
    addSetting(QStringLiteral("word_max_part_mb"), kft_integer, QStringLiteral("256"));
    addSetting(QStringLiteral("word_max_total_mb"), kft_integer, QStringLiteral("512"));
    addSetting(QStringLiteral("word_convert_seconds"), kft_integer, QStringLiteral("60"));
    // FTP: the most lines of a directory listing read (the rest is not shown).
    addSetting(QStringLiteral("ftp_max_list_items"), kft_integer, QStringLiteral("100000"));
    bindFields();
    ChangeSetting(QStringLiteral("log_filename"));
    ChangeSetting(QStringLiteral("sql_read_timeout"));
}

namespace
{

QString secretKey(const QString &aSetting)
{
    return QStringLiteral("settings|") + aSetting.toLower();
}

} // namespace

bool KelIsSecretSetting(const QString &aName)
{
    return aName.contains(QLatin1String("passwd"), Qt::CaseInsensitive) ||
           aName.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

QString TKelProperties::usedMark()
{
    return ExtractFilePath(GetConfigFile()) + QLatin1String(".Kelbase.lock");
}

void TKelProperties::NoteOtherCopies()
{
    if (m_otherCopiesNoted || !OtherProcessHoldsMark(usedMark()))
        return;
    m_otherCopiesNoted = true;
    WriteToLog(
        Format(KelTextOr(QStringLiteral("keluglobal.another_copy_running__s"),
                         QStringLiteral("Another copy of Kelbase is running on this configuration (%s): "
                                        "each copy writes only its own changes.")),
               {ExcludeTrailingPathDelimiter(ExtractFilePath(GetConfigFile()))}));
}

void TKelProperties::Load()
{
    MarkSharedUse(usedMark());
    {
        TIniFile ini(GetConfigFile());
        m_unreadSecrets.clear();
        for (int i = 0; i < Fields->Count(); ++i) {
            TMavField *field = Fields->GetField(i);
            const QString value = ini.ReadString(settingsSection, field->Name(), QString());
            // A password still in an older configuration file wins; it moves to the store at
            // the next save. Otherwise the store (a keyring behind the session bus) is asked
            // when the password is.
            if (value.isEmpty() && KelIsSecretSetting(field->Name()))
                m_unreadSecrets.append(field->Name());
            else if (!value.isEmpty())
                SetSetting(field->Name(), value);
        }
        // A password still in the file is not stored yet: it moves at the next save.
        m_stored.clear();
        for (int i = 0; i < Fields->Count(); ++i) {
            const TMavField *field = Fields->GetField(i);
            if (!KelIsSecretSetting(field->Name()) ||
                ini.ReadString(settingsSection, field->Name(), QString()).isEmpty())
                m_stored.insert(field->Name().toCaseFolded(), field->GetValue());
        }
    }
    // The texts first, so that the banner is in the user's language.
    Language->LoadAll(AppDir);
    const QString stars(49, u'*');
    WriteToLog(
        stars +
        Language->GetText(QStringLiteral("keluglobal._____________kelbasedesk_started_________________")) +
        stars);
    WriteToLog(Language->GetText(QStringLiteral("keluglobal.kelbase_home_page")) + stars);

    TDateTime last = 0;
    if (!TryStrToDate(GetSetting(QStringLiteral("last_web_view")), last))
        last = 0;
    if (Date() - last >= 7 && GetSettingInt(QStringLiteral("showweb")) == 1) {
        SetSetting(QStringLiteral("last_web_view"), DateToStr(Date()));
        const QUrl url(GetSetting(QStringLiteral("news_url")));
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            OpenUrlHook(url);
        else if (!url.isEmpty())
            WriteToLog(Format(QStringLiteral("News page %s not opened: only http and https addresses are"),
                              {url.toString()}));
    }
    LoadIFPS3();
}

void TKelProperties::Save()
{
    if (!CanSave)
        return;
    try {
        TIniFile ini(GetConfigFile());
        NoteOtherCopies();
        ini.BeginUpdate();
        if (LibraryList)
            LibraryList->SaveList(ini);
        // Only what this copy changed goes to the file (and a setting the file lacks), so that
        // a setting another copy changed meanwhile is not set back.
        QHash<QString, QString> written;
        for (int i = 0; i < Fields->Count(); ++i) {
            TMavField *field = Fields->GetField(i);
            // A password never asked for is in the store as it was.
            if (m_unreadSecrets.contains(field->Name(), Qt::CaseInsensitive))
                continue;
            const QString name = field->Name().toCaseFolded();
            const QString value = field->GetValue();
            const auto stored = m_stored.constFind(name);
            const bool changed = stored == m_stored.cend() || *stored != value;
            try {
                if (KelIsSecretSetting(field->Name())) {
                    if (!changed)
                        continue;
                    KelSecrets::Write(secretKey(field->Name()), value);
                    ini.DeleteKey(settingsSection, field->Name().toUpper());
                } else if (changed || !ini.ValueExists(settingsSection, field->Name())) {
                    ini.WriteString(settingsSection, field->Name().toUpper(), value);
                }
                written.insert(name, value);
            } catch (const Exception &e) {
                WriteToLog(e.Message());
            } catch (...) {
            }
        }
        ini.EndUpdate();
        // The user is told which file was not written and why, not only the log.
        if (!ini.LastError().isEmpty())
            ::ErrRaise(0, QStringLiteral("Kelbase"), QStringLiteral("cannot_save_file"), ini.LastError(),
                       {ttError});
        else
            m_stored.insert(written);
    } catch (...) {
    }
}

QString TKelProperties::GetConfigFile()
{
    if (ConfigFile.isEmpty() || !FileExists(ConfigFile))
        ConfigFile = configDir() + QLatin1String("Kelbase.ini");
    // Whichever writer comes first (the settings, the window places, the add-in list), the file
    // is made and kept its owner's only.
    TIniFile::MarkPrivate(ConfigFile);
    return ConfigFile;
}

void TKelProperties::SetConfigFile(const QString &aFileName)
{
    QString name = ToLocalPath(aFileName);
    if (name.isEmpty())
        return;
    if (!name.contains(u'/'))
        name = configDir() + name;
    if (FileExists(name)) {
        ConfigFile = name;
        return;
    }
    const QString source = ConfigFile.isEmpty() || !FileExists(ConfigFile)
                               ? configDir() + QLatin1String("Kelbase.ini")
                               : ConfigFile;
    makePrivateFile(name);
    if (copyConfiguration(source, name))
        ConfigFile = name;
    else
        WriteToLog(Format(QStringLiteral("Configuration file %s cannot be created"), {name}));
}

QString TKelProperties::kelbDirectory(const QString &aDir) const
{
    QString result = aDir;
    const std::pair<const char *, QString> placeholders[] = {
        {"{app}", AppDir},
        {"{act}", GetSetting(QStringLiteral("actions_directory"))},
        {"{tmp}", GetSetting(QStringLiteral("temporaly_directory"))},
        {"{scr}", GetSetting(QStringLiteral("scripts_directory"))},
        {"{pck}", GetSetting(QStringLiteral("package_directory"))},
        {"{wiz}", GetSetting(QStringLiteral("wizards_directory"))},
    };
    for (const auto &[placeholder, value] : placeholders)
        result.replace(QLatin1String(placeholder), value, Qt::CaseInsensitive);
    return result;
}

void TKelProperties::WriteToLog(const QString &aTxt)
{
    if (aTxt.isEmpty())
        return;
    const QString fileName = ToLocalPath(GetSetting(QStringLiteral("log_filename")));
    if (fileName.isEmpty())
        return;
    bool checked = false; // a run of held lines began with this name: it was no directory then
    {
        QMutexLocker hold(&logHold.lock);
        checked = logHold.batches > 0 && !logHold.bytes.isEmpty() && logHold.fileName == fileName;
    }
    if (!checked && !logFile.Holds(fileName) && QFileInfo(fileName).isDir())
        return;
    // A stamp the user's locale writes longer than the usual width is kept whole.
    const QString stamp = logStamp();
    QString prefix = stamp.leftJustified(qMax<qsizetype>(logPrefixWidth, stamp.size() + 1), u' ');
    QString out;
    QString line;
    auto emitLine = [&] {
        const QString text = prefix + line + u'\n';
        if (OnAddToLog)
            OnAddToLog(text);
        out += text;
        line.clear();
        prefix = QString(prefix.size(), u' ');
    };
    // Whatever a caller passes, no password reaches the log or its window.
    const QString text = HidePasswords(aTxt);
    const bool oneLine = std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 32; });
    if (oneLine) { // the usual line: no breaks or control characters to take out
        out = prefix + text + u'\n';
        if (OnAddToLog)
            OnAddToLog(out);
    } else {
        qsizetype run = 0; // start of the characters not yet taken into the line
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (c.unicode() >= 32)
                continue;
            line += QStringView(text).sliced(run, i - run);
            run = i + 1;
            if (c == u'\r' || c == u'\n') {
                emitLine();
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    run = ++i + 1;
            }
        }
        line += QStringView(text).sliced(run);
        if (!line.isEmpty())
            emitLine();
    }
    QMutexLocker hold(&logHold.lock);
    if (logHold.batches == 0) {
        appendToLog(fileName, out.toUtf8());
        return;
    }
    if (logHold.fileName != fileName)
        logHold.flush();
    const qint64 now = coarseMs();
    if (logHold.bytes.isEmpty()) {
        logHold.fileName = fileName;
        logHold.since = now;
    }
    logHold.bytes += out.toUtf8();
    if (logHold.bytes.size() >= LogHold::fullBytes || now - logHold.since >= LogHold::oldestMs)
        logHold.flush();
}

TKelLogBatch::TKelLogBatch()
{
    QMutexLocker hold(&logHold.lock);
    ++logHold.batches;
}

TKelLogBatch::~TKelLogBatch()
{
    QMutexLocker hold(&logHold.lock);
    if (--logHold.batches == 0)
        logHold.flush();
}

void TKelProperties::ClearLog()
{
    const QString fileName = ToLocalPath(GetSetting(QStringLiteral("log_filename")));
    {
        QMutexLocker hold(&logHold.lock);
        if (logHold.fileName == fileName)
            logHold.bytes.clear(); // lines from before the clear
    }
    logFile.Close();
    QFile::remove(fileName);
    makePrivateFile(fileName);
}

bool TKelProperties::GetLogedBit(int aBit) const
{
    return (GetSettingInt(QStringLiteral("log_detailed")) >> aBit) & 1;
}

void TKelProperties::LoadIFPS3()
{
    WriteToLog(Language->GetText(
        QStringLiteral("keluglobal.initializing_plugins_innerfuse_pascal_script_iii__ifps3__")));
    WriteToLog(Language->GetText(QStringLiteral("keluglobal.script_engine_information")));
}

QObject *TKelProperties::GetPlugin(int i) const
{
    if (i < 0 || i >= int(IFPS3Plugins.size()))
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
    return IFPS3Plugins[size_t(i)].get();
}

void TKelProperties::NewOpen(const QString &aFileName)
{
    Q_UNUSED(aFileName);
}

QString TKelProperties::GetSetting(const QString &aName) const
{
    const TMavField *field = GetFBN(aName);
    if (field && !m_unreadSecrets.isEmpty())
        readSecret(field->Name());
    return field ? field->GetValue() : QString();
}

void TKelProperties::readSecret(const QString &aName) const
{
    const qsizetype at = m_unreadSecrets.indexOf(aName);
    if (at < 0)
        return;
    m_unreadSecrets.removeAt(at);
    const QString value = KelSecrets::Read(secretKey(aName));
    if (!value.isEmpty())
        const_cast<TKelProperties *>(this)->SetSetting(aName, value);
    // As the store holds it: not this copy's change.
    m_stored.insert(aName.toCaseFolded(), GetFBN(aName)->GetValue());
}

void TKelProperties::ReadSecrets() const
{
    while (!m_unreadSecrets.isEmpty())
        readSecret(m_unreadSecrets.first());
}

int TKelProperties::GetSettingInt(const QString &aName, int aDefault) const
{
    return StrToIntDef(GetSetting(aName).trimmed(), aDefault);
}

void TKelProperties::SetSetting(const QString &aName, const QString &aValue)
{
    if (TMavField *field = GetFBN(aName)) {
        // A password set before it was read replaces the stored one.
        m_unreadSecrets.removeAll(field->Name());
        field->SetString(aValue);
    }
}

void TKelProperties::ChangeField(TMavField *aField)
{
    ChangeSetting(aField->Name());
    if (OnChangeField)
        OnChangeField.Get()(aField);
}

void TKelProperties::ChangeSetting(const QString &aName)
{
    if (aName == QLatin1String("project_filename")) {
        SetSetting(QStringLiteral("log_filename"),
                   AppDir + ExtractFileNoExt(ToLocalPath(GetSetting(QStringLiteral("project_filename")))) +
                       QLatin1String(".log"));
    } else if (aName == QLatin1String("log_filename")) {
        makePrivateFile(ToLocalPath(GetSetting(aName)));
    } else if (aName.startsWith(QLatin1String("sql_")) && aName.endsWith(QLatin1String("_timeout"))) {
        SqlTimeouts limits;
        limits.ConnectSeconds =
            qMax(0, GetSettingInt(QStringLiteral("sql_connect_timeout"), limits.ConnectSeconds));
        limits.ReadSeconds = qMax(0, GetSettingInt(QStringLiteral("sql_read_timeout"), limits.ReadSeconds));
        limits.WriteSeconds =
            qMax(0, GetSettingInt(QStringLiteral("sql_write_timeout"), limits.WriteSeconds));
        SetSqlTimeouts(limits);
    }
}

void TKelProperties::ToClipBoard(TKelListObject *aList)
{
    Clipboard.clear();
    for (int i = 0; i < aList->Count(); ++i) {
        if (aList->GetItem(i)->Selected())
            Clipboard.push_back(aList->GetItem(i));
    }
    if (Clipboard.empty() && aList->GetActiveObject())
        Clipboard.push_back(aList->GetActiveObject());
}

TKelItemObject *TKelProperties::pasteCopy(TKelItemObject *aSource, TKelListObject *aList)
{
    auto *copy = static_cast<TKelItemObject *>(aList->AdoptItem(std::make_unique<TKelTblItemObject>(aList)));
    copy->TypeObject = aSource->TypeObject;
    copy->New();
    copy->Inserted = true;
    for (int i = 0; i < copy->Fields->Count(); ++i) {
        TMavField *field = copy->Fields->GetField(i);
        if (TMavField *other = aSource->GetFBN(field->Name()))
            field->SetString(other->GetValue());
    }
    if (!copy->ApplyEdit())
        return nullptr;
    copy->SetChanged(true);
    return copy;
}

void TKelProperties::FromClipBoard(TKelListObject *aList)
{
    // The clipboard may hold the list's own items: copy what it holds now, each asked of the
    // list first as at every level below.
    TKelListObject sources(nullptr);
    for (TKelItemObject *source : Clipboard)
        if (source)
            sources.AddReference(source);
    FromClipBoardToItem(&sources, aList);
}

void TKelProperties::FromClipBoardToItem(TKelListObject *aSource, TKelListObject *aTarget)
{
    const int count = aSource->Count();
    for (int i = 0; i < count; ++i) {
        TKelItemObject *source = aSource->GetItem(i);
        // A list that merges a pasted object into an item of its own names that item here.
        PasteObject = nullptr;
        if (!aTarget->SendMessage(source, QStringLiteral("Paste"), atBefore)) {
            TKelItemObject *merged = PasteObject;
            // An item met in its own list has its children already.
            if (merged && merged != source && source->Child) {
                if (TKelListObject *children = merged->GetChild())
                    FromClipBoardToItem(source->Child.get(), children);
            }
            continue;
        }
        TKelItemObject *copy = pasteCopy(source, aTarget);
        if (copy && source->Child) {
            if (TKelListObject *children = copy->GetChild())
                FromClipBoardToItem(source->Child.get(), children);
        }
    }
}

namespace
{

// The real services behind the object model's service interfaces.
class PropertiesService : public IKelProperties
{
public:
    bool InTransaction() const override { return Properties && Properties->InTransaction; }
    void SetInTransaction(bool aValue) override
    {
        if (Properties)
            Properties->InTransaction = aValue;
    }
    int GetSettingInt(const QString &aName, int aDefault) const override
    {
        return Properties ? Properties->GetSettingInt(aName, aDefault) : aDefault;
    }
    void SetSettingInt(const QString &aName, int aValue) override
    {
        if (Properties)
            Properties->SetSetting(aName, QString::number(aValue));
    }
    bool UseData() const override { return !Properties || Properties->UseData; }
    void WriteToLog(const QString &aTxt) override { KelLogLine(aTxt); }
    const TKelTableDef *FindByClass(std::type_index aClass) const override
    {
        TKelTbldefItem *item = Properties ? Properties->TblClass->FindByClass(aClass) : nullptr;
        return item ? item->TableDef() : nullptr;
    }
};

class LanguageService : public IKelLanguage
{
public:
    QString GetText(const QString &aKey) const override
    {
        return Properties ? Properties->Language->GetText(aKey) : QString();
    }
};

class ErrorService : public IKelError
{
public:
    void ErrRaise(int aTypeObject, const QString &aModule, const QString &aCode, const QString &aMessage,
                  quint8 aRaise) override
    {
        ::ErrRaise(aTypeObject, aModule, aCode, aMessage, TSetKelRaiseType::FromBits(aRaise));
    }
    void ErrTry() override { ::ErrTry(); }
    bool ErrExcept() const override { return ::ErrExcept(); }
};

class LibraryService : public IKelLibraryList
{
public:
    std::vector<TKelMethod *> Methods() const override
    {
        std::vector<TKelMethod *> result;
        if (!LibraryList)
            return result;
        size_t count = 0; // asked for every new object: one allocation, not a growing vector
        for (int i = 0; i < LibraryList->Count(); ++i)
            count += size_t(std::max(0, LibraryList->GetLibrary(i)->MethodCount()));
        result.reserve(count);
        for (int i = 0; i < LibraryList->Count(); ++i) {
            TKelLibrary *lib = LibraryList->GetLibrary(i);
            for (int m = 0; m < lib->MethodCount(); ++m)
                result.push_back(lib->GetMethod(m));
        }
        return result;
    }
};

PropertiesService propertiesService;
LanguageService languageService;
ErrorService errorService;
LibraryService libraryService;

// The defaults behind the model's service interfaces while no service is installed (tests, and
// before GetProperties): the settings object once it exists; its settings that it does not hold,
// and everything before it exists, come from the built-in stand-in.
class PropertiesDefault : public IKelProperties
{
public:
    bool InTransaction() const override
    {
        return Properties ? Properties->InTransaction : KelStandInProperties().InTransaction();
    }
    void SetInTransaction(bool aValue) override
    {
        if (Properties)
            Properties->InTransaction = aValue;
        else
            KelStandInProperties().SetInTransaction(aValue);
    }
    int GetSettingInt(const QString &aName, int aDefault) const override
    {
        if (Properties && Properties->HasSetting(aName))
            return Properties->GetSettingInt(aName, aDefault);
        return KelStandInProperties().GetSettingInt(aName, aDefault);
    }
    void SetSettingInt(const QString &aName, int aValue) override
    {
        if (Properties && Properties->HasSetting(aName))
            Properties->SetSetting(aName, QString::number(aValue));
        else
            KelStandInProperties().SetSettingInt(aName, aValue);
    }
    bool UseData() const override
    {
        return Properties ? Properties->UseData : KelStandInProperties().UseData();
    }
    void WriteToLog(const QString &aTxt) override
    {
        if (Properties)
            Properties->WriteToLog(aTxt);
    }
    const TKelTableDef *FindByClass(std::type_index) const override { return nullptr; }
};

class LanguageDefault : public IKelLanguage
{
public:
    QString GetText(const QString &aKey) const override
    {
        return Properties && Properties->Language ? Properties->Language->GetText(aKey) : QString();
    }
};

PropertiesDefault propertiesDefault;
LanguageDefault languageDefault;

// The unit's start: the settings object answers the model from the moment the library loads.
struct UnitInit {
    UnitInit()
    {
        SetKelDefaultProperties(&propertiesDefault);
        SetKelDefaultLanguage(&languageDefault);
    }
    ~UnitInit()
    {
        SetKelDefaultProperties(nullptr);
        SetKelDefaultLanguage(nullptr);
    }
} unitInit;

} // namespace

TKelProperties *GetProperties()
{
    if (!Properties) {
        // A shared file written without its lock (another copy held it too long) is said in the log.
        FileLockLogHook = [](const QString &aText) { KelLogLine(aText); };
        Properties = new TKelProperties(); // owned by the global until DoneProperties
        SetKelProperties(&propertiesService);
        SetKelLanguage(&languageService);
        SetKelError(&errorService);
        SetKelLibraryList(&libraryService);
        Properties->AppDir = ::AppDir();
        SeedAppDir(Properties->AppDir, ProgramDir());
        GoIniParameters();
        Properties->New();
        Properties->Load();
    }
    return Properties;
}

void DoneProperties()
{
    std::unique_ptr<TKelProperties> owned(Properties);
    owned.reset();
    Properties = nullptr;
    SetKelProperties(nullptr);
    SetKelLanguage(nullptr);
    SetKelError(nullptr);
    SetKelLibraryList(nullptr);
}

void KelLogLine(const QString &aTxt)
{
    if (Properties)
        Properties->WriteToLog(aTxt);
    else
        qWarning().noquote() << HidePasswords(aTxt);
}

bool KelPasteByName(TKelObject *aList, const TKelSender &aSender, const QString &aKey)
{
    auto *list = dynamic_cast<TKelListObject *>(aList);
    auto *pasted = dynamic_cast<TKelItemObject *>(aSender.Object());
    if (!list || !pasted)
        return false;
    TMavField *name = pasted->GetFBN(aKey);
    if (!name)
        return false;
    TKelItemObject *existing = list->Find(aKey, name->GetString());
    if (!existing)
        return false;
    // An item pasted into its own list is that item already: nothing to take over.
    if (existing == pasted)
        return true;
    existing->CopyFrom(pasted);
    existing->SetChanged(true);
    if (Properties)
        Properties->PasteObject = existing;
    return true;
}
