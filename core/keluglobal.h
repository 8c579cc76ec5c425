// The settings object of Kelbase: application directory, configuration file, program settings, the
// log, the language texts, the progress counters, the script plug-ins and the object clipboard.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

class TKelLanguageList;
class TKelProgressList;
class TKelItemObject;

using TTbLogEvent = std::function<void(const QString &aTxt)>;

enum TKelConnectedState { csConnected, csNotConnected, csNone };

// Kinds of the program settings.
enum class TKelSettingKind { String, Integer, Date };

// One program setting: name (lower case), kind and value as text.
struct TKelSetting {
    QString Name;
    TKelSettingKind Kind;
    QString Value;
};

class TKelProperties {
public:
    TKelProperties();
    // Frees the language files (writing back the modified ones), the progress counters and the
    // script plug-ins.
    ~TKelProperties();
    TKelProperties(const TKelProperties &) = delete;
    TKelProperties &operator=(const TKelProperties &) = delete;

    QString AppDir; // ends with "/"
    TTbLogEvent OnAddToLog;
    std::unique_ptr<TKelLanguageList> Language;
    bool InTransaction = false;
    TKelConnectedState Connected = csNone;
    std::vector<TKelItemObject *> Clipboard; // the copied objects, not owned
    TKelItemObject *PasteObject = nullptr;
    QObject *Application = nullptr;
    std::unique_ptr<TKelProgressList> Progress;
    QObject *ScriptEditor = nullptr;
    std::vector<std::unique_ptr<QObject>> IFPS3Plugins; // script plug-in components, owned
    bool UseData = true;     // False: work without the layout databases
    QString ConfigFile;      // chosen with "-ini"; empty until set
    bool HasExit = false;    // the host terminates after start-up
    bool CanSave = true;     // cleared by "-nosave" and "-open": settings are not written

    // Creates the settings with their defaults (existing values are replaced).
    void New();
    // Reads the configuration file, loads the language files, writes the start banner, opens the
    // news page when due, and prepares the script plug-ins.
    void Load();
    // Writes the add-in list and every setting to the configuration file; never throws. Does
    // nothing once saving was switched off.
    void Save();
    QString GetConfigFile();
    void SetConfigFile(const QString &aFileName);
    // Expands "{app}", "{act}", "{tmp}", "{scr}", "{pck}" and "{wiz}" (in any letter case).
    QString kelbDirectory(const QString &aDir) const;
    // Appends the text to the log file, one time-stamped line per CR-ended line, and passes each
    // line to OnAddToLog. Nothing happens when the log file cannot be opened.
    void WriteToLog(const QString &aTxt);
    void ClearLog();
    bool GetLogedBit(int aBit) const;
    void LoadIFPS3();
    QObject *GetPlugin(int i) const;
    void NewOpen(const QString &aFileName);

    // Settings by name (compared without case).
    const std::vector<TKelSetting> &Settings() const { return m_settings; }
    bool HasSetting(const QString &aName) const;
    QString GetSetting(const QString &aName) const;
    int GetSettingInt(const QString &aName, int aDefault = 0) const;
    // Stores a trimmed value; a changed value runs ChangeSetting. Unknown names are ignored.
    void SetSetting(const QString &aName, const QString &aValue);
    // Reaction to a changed setting: the log follows the project file, a new log file is created.
    void ChangeSetting(const QString &aName);

private:
    void addSetting(const QString &aName, TKelSettingKind aKind, const QString &aValue);
    TKelSetting *findSetting(const QString &aName);
    const TKelSetting *findSetting(const QString &aName) const;
    std::vector<TKelSetting> m_settings;
};

// The settings object; nil until GetProperties.
extern TKelProperties *Properties;

// Creates Properties when it does not exist: application directory, early command-line switches,
// default settings, then the configuration file.
TKelProperties *GetProperties();
// Frees Properties (the host does this at shutdown).
void DoneProperties();

// A line for the log: through Properties when it exists, else to the diagnostic output.
void KelLogLine(const QString &aTxt);

// Opens an address with the desktop's handler; tests replace it.
extern std::function<bool(const QUrl &)> OpenUrlHook;
