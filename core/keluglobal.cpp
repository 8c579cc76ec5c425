// The settings object of Kelbase.
#include "keluglobal.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include "inifile.h"
#include "kelflangform.h"
#include "keluparameters.h"
#include "keluprogress.h"
#include "rtl.h"

// Null until GetProperties makes the object and again after DoneProperties, so routines that may
// run outside that span test it.
TKelProperties *Properties = nullptr;

std::function<bool(const QUrl &)> OpenUrlHook = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

namespace {

const QString settingsSection = QStringLiteral("SETTINGS");
constexpr int logPrefixWidth = 21;

QString fileNoExt(const QString &path)
{
    QString name = ExtractFileName(ToLocalPath(path));
    // "a.b.dbc" becomes "a.b", as only the last suffix goes; a name that starts with a dot, such
    // as ".dbc", is kept whole.
    const int first = name.indexOf(u'.');
    if (first > 0)
        name.truncate(name.lastIndexOf(u'.'));
    return name;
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

} // namespace

TKelProperties::TKelProperties()
    : Language(std::make_unique<TKelLanguageList>()), Progress(std::make_unique<TKelProgressList>())
{
}

TKelProperties::~TKelProperties()
{
    Progress.reset();
    Clipboard.clear();
    // Language files written back now can still report through the log.
    Language->Clear();
    // Popping from the back fixes the order: a plugin is freed before those ahead of it in the
    // list.
    while (!IFPS3Plugins.empty())
        IFPS3Plugins.pop_back();
}

void TKelProperties::addSetting(const QString &aName, TKelSettingKind aKind, const QString &aValue)
{
    m_settings.push_back({aName, aKind, aValue.trimmed()});
    // Comes after push_back because ChangeSetting looks the new value up in the list.
    ChangeSetting(aName);
}

void TKelProperties::New()
{
    // AppDir must be set by now, as the default paths are built from it. SetSetting ignores a name
    // that is not in this list, and Load and Save go through the list alone.
    m_settings.clear();
    const QString app = AppDir;
    const QString scripts = app + QLatin1String("Scripts/");
    using K = TKelSettingKind;
    addSetting(QStringLiteral("log_filename"), K::String, app + QLatin1String("Kelbase.log"));
    // Set before the project file, so that a default project does not rename the log.
    m_settings.push_back({QStringLiteral("project_filename"), K::String, app + QLatin1String("left.dbc")});
    addSetting(QStringLiteral("backup_directory"), K::String, app + QLatin1String("Backup/"));
    addSetting(QStringLiteral("actions_directory"), K::String, app + QLatin1String("Actions/"));
    addSetting(QStringLiteral("temporaly_directory"), K::String, app + QLatin1String("Temp/"));
    addSetting(QStringLiteral("repair_directory"), K::String, app + QLatin1String("Repair/"));
    addSetting(QStringLiteral("scripts_directory"), K::String, scripts);
    addSetting(QStringLiteral("wizards_directory"), K::String, scripts);
    addSetting(QStringLiteral("savedata_directory"), K::String, app + QLatin1String("Saved/"));
    addSetting(QStringLiteral("temporaly_delete_on_exit"), K::Integer, QStringLiteral("1"));
    addSetting(QStringLiteral("temporaly_confirm_delete"), K::Integer, QStringLiteral("1"));
    addSetting(QStringLiteral("report_template_dir"), K::String, app + QLatin1String("Reports/"));
    // Starting from today keeps a fresh configuration from opening the news page in its first
    // seven days.
    addSetting(QStringLiteral("last_web_view"), K::Date, DateToStr(Date()));
    addSetting(QStringLiteral("package_directory"), K::String, app);
    addSetting(QStringLiteral("lstpage"), K::Integer, QStringLiteral("1"));
    addSetting(QStringLiteral("showweb"), K::Integer, QStringLiteral("1"));
    addSetting(QStringLiteral("show_hidden_script"), K::Integer, QStringLiteral("0"));
    addSetting(QStringLiteral("save_property"), K::Integer, QStringLiteral("1"));
    addSetting(QStringLiteral("log_detailed"), K::Integer, QStringLiteral("1"));
    addSetting(QStringLiteral("weblogin"), K::String, QStringLiteral("webuser"));
    addSetting(QStringLiteral("webpasswd"), K::String, QString());
    addSetting(QStringLiteral("news_url"), K::String, QString());
    // Addresses of the error window's help and feedback pages; none built in.
    addSetting(QStringLiteral("help_url"), K::String, QString());
    addSetting(QStringLiteral("feedback_url"), K::String, QString());
    // Login used by "-open" for InterBase/Firebird files: the server's factory account.
    addSetting(QStringLiteral("open_login"), K::String, QStringLiteral("sysdba"));
    addSetting(QStringLiteral("open_passwd"), K::String, QStringLiteral("plumtrees"));
}

void TKelProperties::Load()
{
    {
        TIniFile ini(GetConfigFile());
        // The order of the list matters: log_filename is read before project_filename, and a
        // project other than the default names the log after itself, so the project has the last
        // word.
        for (size_t i = 0; i < m_settings.size(); ++i) {
            const QString name = m_settings[i].Name;
            // The present value is the default for a missing key, and a key with an empty value is
            // skipped, so in both cases the setting is left alone.
            const QString value = ini.ReadString(settingsSection, name, m_settings[i].Value);
            if (!value.isEmpty())
                SetSetting(name, value);
        }
    }
    // The texts first, so that the banner is in the user's language.
    Language->LoadAll(AppDir);
    const QString stars(49, u'*');
    WriteToLog(stars + Language->GetText(
                           QStringLiteral("keluglobal._____________kelbasedesk_started_________________")) +
               stars);
    WriteToLog(Language->GetText(QStringLiteral("keluglobal.kelbase_home_page")) + stars);

    TDateTime last = 0;
    // An unreadable date counts as day 0, which makes the page due at once.
    if (!TryStrToDate(GetSetting(QStringLiteral("last_web_view")), last))
        last = 0;
    // The difference is in days: a view 6 days ago gives 6 and nothing happens, 7 makes the page
    // due. The date is stamped before the address is looked at, so a refused address counts as a
    // view too.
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
    // The inner catch lets the remaining settings be written after one fails; the outer one keeps
    // a failed save from throwing at the caller.
    try {
        TIniFile ini(GetConfigFile());
        ini.BeginUpdate();
        for (const TKelSetting &s : m_settings) {
            try {
                ini.WriteString(settingsSection, s.Name.toUpper(), s.Value);
            } catch (...) {
            }
        }
        ini.EndUpdate();
        if (!ini.LastError().isEmpty())
            WriteToLog(ini.LastError());
        // The file holds passwords: only its owner reads it.
        QFile::setPermissions(ini.FileName(), QFile::ReadOwner | QFile::WriteOwner);
    } catch (...) {
    }
}

QString TKelProperties::GetConfigFile()
{
    // A chosen file that no longer exists is given up for Kelbase.ini, which itself need not exist
    // yet.
    if (ConfigFile.isEmpty() || !FileExists(ConfigFile))
        ConfigFile = AppDir + QLatin1String("Kelbase.ini");
    return ConfigFile;
}

void TKelProperties::SetConfigFile(const QString &aFileName)
{
    QString name = ToLocalPath(aFileName);
    if (name.isEmpty())
        return;
    if (!name.contains(u'/'))
        name = AppDir + name;
    if (FileExists(name)) {
        ConfigFile = name;
        return;
    }
    // A new configuration starts as a copy of the current one. ConfigFile changes only after the
    // copy is written, since GetConfigFile must still name the source; the settings in memory are
    // not reloaded here.
    if (copyConfiguration(GetConfigFile(), name))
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
    // The order of the table counts: if {act} stands for "{pck}Act/", the {pck} it brings in is
    // replaced as well, because {pck} comes later.
    for (const auto &[placeholder, value] : placeholders)
        result.replace(QLatin1String(placeholder), value, Qt::CaseInsensitive);
    return result;
}

void TKelProperties::WriteToLog(const QString &aTxt)
{
    if (aTxt.isEmpty())
        return;
    // With an empty log_filename, or a file that cannot be opened, the text is dropped and
    // OnAddToLog is not called either.
    const QString fileName = ToLocalPath(GetSetting(QStringLiteral("log_filename")));
    if (fileName.isEmpty())
        return;
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QString prefix = DateTimeToStr(Now()).left(logPrefixWidth).leftJustified(logPrefixWidth, u' ');
    QString out;
    QString line;
    auto emitLine = [&] {
        const QString text = prefix + line + u'\r';
        if (OnAddToLog)
            OnAddToLog(text);
        out += text;
        line.clear();
        prefix = QString(logPrefixWidth, u' ');
    };
    // CR ends a line and other characters below 32 are dropped, so "a", CR, LF, "b" gives "a" with
    // the time stamp and "b" after 21 blanks.
    for (const QChar c : aTxt) {
        if (c == u'\r')
            emitLine();
        else if (c.unicode() >= 32)
            line += c;
    }
    if (!line.isEmpty())
        emitLine();
    file.write(out.toUtf8());
}

void TKelProperties::ClearLog()
{
    const QString fileName = ToLocalPath(GetSetting(QStringLiteral("log_filename")));
    QFile::remove(fileName);
    QFile file(fileName);
    file.open(QIODevice::WriteOnly);
}

bool TKelProperties::GetLogedBit(int aBit) const
{
    // With log_detailed at 5 (binary 101), bits 0 and 2 are set and bit 1 is not; the default of 1
    // sets bit 0 alone.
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

TKelSetting *TKelProperties::findSetting(const QString &aName)
{
    // The result points into m_settings and may dangle once addSetting or New changes the list.
    for (TKelSetting &s : m_settings) {
        if (s.Name.compare(aName, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const TKelSetting *TKelProperties::findSetting(const QString &aName) const
{
    return const_cast<TKelProperties *>(this)->findSetting(aName);
}

bool TKelProperties::HasSetting(const QString &aName) const
{
    return findSetting(aName) != nullptr;
}

QString TKelProperties::GetSetting(const QString &aName) const
{
    const TKelSetting *s = findSetting(aName);
    return s ? s->Value : QString();
}

int TKelProperties::GetSettingInt(const QString &aName, int aDefault) const
{
    return StrToIntDef(GetSetting(aName), aDefault);
}

void TKelProperties::SetSetting(const QString &aName, const QString &aValue)
{
    TKelSetting *s = findSetting(aName);
    if (!s)
        return;
    const QString value = aValue.trimmed();
    // An unchanged value must not reach ChangeSetting: storing the same project again would
    // otherwise reset a log name chosen since.
    if (s->Value == value)
        return;
    s->Value = value;
    // Passes the stored name, not the caller's: ChangeSetting compares with case while findSetting
    // does not, so a call with "LOG_FILENAME" still has its effect.
    ChangeSetting(s->Name);
}

void TKelProperties::ChangeSetting(const QString &aName)
{
    if (aName == QLatin1String("project_filename")) {
        // With AppDir "/k/", the project "/data/left.dbc" makes the log "/k/left.log"; SetSetting
        // then calls ChangeSetting again for log_filename, which creates that file if it is
        // missing.
        SetSetting(QStringLiteral("log_filename"),
                   AppDir + fileNoExt(GetSetting(QStringLiteral("project_filename"))) + QLatin1String(".log"));
    } else if (aName == QLatin1String("log_filename")) {
        const QString fileName = ToLocalPath(GetSetting(aName));
        // Opening with WriteOnly empties a file, so an existing log must not get that far.
        if (!fileName.isEmpty() && !FileExists(fileName)) {
            QFile file(fileName);
            file.open(QIODevice::WriteOnly);
        }
    }
}

TKelProperties *GetProperties()
{
    if (!Properties) {
        // The global is set first, so that code reached from New and Load finds this object
        // instead of making a second one. New must come before Load, which fills only settings
        // that are already listed.
        Properties = new TKelProperties(); // owned by the global until DoneProperties
        Properties->AppDir = ::AppDir();
        GoIniParameters();
        Properties->New();
        Properties->Load();
    }
    return Properties;
}

void DoneProperties()
{
    std::unique_ptr<TKelProperties> owned(Properties);
    // Freed while Properties still points to the object, so that KelLogLine calls made during the
    // destructor reach the log; only then is the global cleared.
    owned.reset();
    Properties = nullptr;
}

void KelLogLine(const QString &aTxt)
{
    if (Properties)
        Properties->WriteToLog(aTxt);
    else
        qWarning().noquote() << aTxt;
}
