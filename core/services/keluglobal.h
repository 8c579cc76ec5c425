// The settings object of Kelbase: application directory, configuration file, program settings, the
// log, the language texts, the progress counters, the script plug-ins and the object clipboard.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "keluobject.h"

class TKelLanguageList;
class TKelProgressList;
class TMavTableFields;
struct TKelTableDef;

using TTbLogEvent = std::function<void(const QString &aTxt)>;

// Scoped: the grid's sort states (ovusgrid.h) also have a csNone.
enum class TKelConnectedState { csConnected, csNotConnected, csNone };

// A table that an add-in declares for a behaviour class of its layout database.
class TKelTbldefItem : public TKelItemObject
{
public:
    explicit TKelTbldefItem(TKelObject *aParent);
    ~TKelTbldefItem() override;

    std::type_index ComClass = typeid(void); // the behaviour class that owns the table
    QString TableName;

    // The table's columns, made on first request; owned.
    TMavTableFields *GetTableFields();
    TMavTableFields *TableFields() { return GetTableFields(); }
    void Load() override {}
    void Save() override {}
    // The definition as the object model reads it.
    const TKelTableDef *TableDef();

private:
    std::unique_ptr<TMavTableFields> m_tableFields;
    std::unique_ptr<TKelTableDef> m_def;
};

// The table definitions, one per behaviour class.
class TKelTbldefList : public TKelListObject
{
public:
    explicit TKelTbldefList(TKelObject *aParent);
    // Declares the table of a behaviour class; the caller then adds its columns to TableFields.
    TKelTbldefItem *CreateTblDef(std::type_index aTblClass, const QString &aTableName);
    template <class T> TKelTbldefItem *CreateTblDef(const QString &aTableName)
    {
        return CreateTblDef(typeid(T), aTableName);
    }
    // The definition of exactly that class; nil when none.
    TKelTbldefItem *FindByClass(std::type_index aTblClass) const;
    void Load() override {}
    void Save() override {}
};

// Whether a setting of that name holds a password: scripts are not given it, and it is kept in
// the secret store, not in the configuration file.
bool KelIsSecretSetting(const QString &aName);

// The settings object: its fields are the program settings (names in lower case).
class TKelProperties : public TKelItemObject
{
public:
    TKelProperties();
    // Frees the language files (writing back the modified ones), the progress counters and the
    // script plug-ins.
    ~TKelProperties() override;

    QString AppDir; // ends with "/"
    TTbLogEvent OnAddToLog;
    std::unique_ptr<TKelLanguageList> Language;
    bool InTransaction = false;
    TKelConnectedState Connected = TKelConnectedState::csNone;
    // The copied objects, not owned: an entry whose object is freed reads as nil.
    std::vector<TWatchedPtr<TKelItemObject>> Clipboard;
    TWatchedPtr<TKelItemObject> PasteObject; // not owned; nil once the item is freed
    QObject *Application = nullptr;
    std::unique_ptr<TKelProgressList> Progress;
    QObject *ScriptEditor = nullptr;
    std::vector<std::unique_ptr<QObject>> IFPS3Plugins; // script plug-in components, owned
    bool UseData = true;                                // False: work without the layout databases
    QString ConfigFile;                                 // chosen with "-ini"; empty until set
    bool HasExit = false;                               // the host terminates after start-up
    bool CanSave = true; // cleared by "-nosave" and "-open": settings are not written
    std::unique_ptr<TKelTbldefList> TblClass;

    // Creates the settings with their defaults (existing values are replaced).
    void New() override;
    // Reads the configuration file, loads the language files, writes the start banner, opens the
    // news page when due, and prepares the script plug-ins.
    void Load() override;
    // Writes the add-in list and every setting to the configuration file; never throws: a file
    // that cannot be written is reported ("cannot_save_file", naming it and the reason). Does
    // nothing once saving was switched off.
    void Save() override;
    QString GetCaption() override { return QStringLiteral("Properties"); }
    // A changed setting: see ChangeSetting.
    void ChangeField(TMavField *aField) override;
    QString GetConfigFile();
    void SetConfigFile(const QString &aFileName);
    // Expands "{app}", "{act}", "{tmp}", "{scr}", "{pck}" and "{wiz}" (in any letter case).
    QString kelbDirectory(const QString &aDir) const;
    // Appends the text to the log file (its owner's only), one time-stamped LF-ended line per line
    // of the text, passwords hidden, and passes each line to OnAddToLog; a failure is said once.
    void WriteToLog(const QString &aTxt);
    void ClearLog();
    bool GetLogedBit(int aBit) const;
    void LoadIFPS3();
    QObject *GetPlugin(int i) const;
    void NewOpen(const QString &aFileName);
    // The clipboard holds the list's selected items, or its active item when none is selected.
    void ToClipBoard(TKelListObject *aList);
    // Copies of the clipboard's objects under the list, with their child lists.
    void FromClipBoard(TKelListObject *aList);
    // Copies of the source list's items under the target list, where its behaviour objects
    // accept "Paste"; with their children, at every depth. An item they refuse after merging it
    // into one of their own (named in PasteObject, cleared before each question) gives that
    // item its children.
    void FromClipBoardToItem(TKelListObject *aSource, TKelListObject *aTarget);

    // Before a write of the configuration or the macros: says once in the log when another
    // copy of the program runs on the same configuration directory (each copy marks it from
    // Load on).
    void NoteOtherCopies();

    // Settings by name (compared without case): the text of the field, empty when none. A
    // password is read from the secret store when it is first asked for, not at start-up.
    bool HasSetting(const QString &aName) const { return GetFBN(aName) != nullptr; }
    QString GetSetting(const QString &aName) const;
    // Reads every password still in the secret store into its field (before the fields are
    // shown for editing).
    void ReadSecrets() const;
    int GetSettingInt(const QString &aName, int aDefault = 0) const;
    // Stores a trimmed value; a changed value runs ChangeSetting. Unknown names are ignored.
    void SetSetting(const QString &aName, const QString &aValue);
    // Reaction to a changed setting: the log follows the project file, a new log file is created.
    void ChangeSetting(const QString &aName);

private:
    // Passwords not read from the secret store yet (their fields hold the defaults).
    mutable QStringList m_unreadSecrets;
    // Settings as the file last held them for this copy (folded name -> value): a save writes
    // only those changed since, so that another copy's changes stay.
    mutable QHash<QString, QString> m_stored;
    bool m_otherCopiesNoted = false;
    QString usedMark();
    void readSecret(const QString &aName) const;

    // A copy of an object under the list: new, marked changed, with the values of the fields
    // both have; nil when its behaviour objects refuse it.
    TKelItemObject *pasteCopy(TKelItemObject *aSource, TKelListObject *aList);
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

// For a run that logs a line per row: while one is open (they nest), WriteToLog's lines reach
// the log file in runs (when the last one closes, every 64 KiB, and once the first waiting line
// is 100 ms old) instead of with a write each. Each line keeps its own time stamp and still
// reaches OnAddToLog at once.
class TKelLogBatch
{
public:
    TKelLogBatch();
    ~TKelLogBatch();
    TKelLogBatch(const TKelLogBatch &) = delete;
    TKelLogBatch &operator=(const TKelLogBatch &) = delete;
};

// Opens an address with the desktop's handler; tests replace it.
extern std::function<bool(const QUrl &)> OpenUrlHook;

// Paste into a list whose items are known by their field aKey ("name", "coname", ...): when the
// list holds an item of the pasted key (without case), that item takes the pasted values and
// becomes the paste object; an item pasted into its own list is that item. Answers whether such
// a merge happened (the caller answers False: no second item is made).
bool KelPasteByName(TKelObject *aList, const TKelSender &aSender,
                    const QString &aKey = QStringLiteral("name"));
