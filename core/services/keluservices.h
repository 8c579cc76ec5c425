// What the object model asks of the core's services: the settings object, the add-in registry,
// the language texts, the error object and the script runner. The services install their
// implementation at start-up (SetKel...); until then, and in tests, a built-in stand-in answers
// with the settings' defaults and keeps errors and log lines in memory.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <typeindex>
#include <vector>

class TKelActionStock;
class TKelMethod;
class TKelObject;
class TKelObjectScriptItem;
class TMavTableFields;

// Raise flags of ErrRaise: bit n stands for the flag of value n (ttStatus 0, ttError 1,
// ttWarning 2, ttCaution 3), as in the error object's TSetKelRaiseType.
constexpr quint8 kelRaiseError = 1u << 1;

// A table that an add-in declared for a behaviour class: its name and its columns.
struct TKelTableDef {
    QString TableName;
    TMavTableFields *TableFields = nullptr; // owned by the settings object's table definitions
};

// The settings object (Properties).
class IKelProperties
{
public:
    virtual ~IKelProperties() = default;
    // A layout-database transaction is open (process-wide; nested saves rely on it).
    virtual bool InTransaction() const = 0;
    virtual void SetInTransaction(bool aValue) = 0;
    // Integer settings such as "save_property" and "log_detailed".
    virtual int GetSettingInt(const QString &aName, int aDefault) const = 0;
    virtual void SetSettingInt(const QString &aName, int aValue) = 0;
    // False when the program runs without its layout databases.
    virtual bool UseData() const = 0;
    virtual void WriteToLog(const QString &aTxt) = 0;
    // The table definition registered for a behaviour class; nullptr when none.
    virtual const TKelTableDef *FindByClass(std::type_index aClass) const = 0;
};

// The language texts: the text of a dotted key, empty when no language file holds it.
class IKelLanguage
{
public:
    virtual ~IKelLanguage() = default;
    virtual QString GetText(const QString &aKey) const = 0;
};

// The error object.
class IKelError
{
public:
    virtual ~IKelError() = default;
    virtual void ErrRaise(int aTypeObject, const QString &aModule, const QString &aCode,
                          const QString &aMessage, quint8 aRaise) = 0;
    virtual void ErrTry() = 0;
    virtual bool ErrExcept() const = 0;
};

// The add-in registry (LibraryList).
class IKelLibraryList
{
public:
    virtual ~IKelLibraryList() = default;
    // Every behaviour factory: libraries in load order, each library's in registration order.
    virtual std::vector<TKelMethod *> Methods() const = 0;
};

// The script runner: the event scripts of the macro library.
class IKelScriptRunner
{
public:
    virtual ~IKelScriptRunner() = default;
    // Runs the script named aMessage inside the "Events" macro of type aTypeObject with aSelf as
    // the script's Self, when such a script exists. Compile and run errors are reported by the
    // runner itself and never leave this call.
    virtual void RunEventScript(quint16 aTypeObject, const QString &aMessage, TKelObject *aSelf) = 0;
    // Whether any event script of the type may run, so that code making many objects of the
    // type at once can leave out announcements nobody hears. The base answers True (unsure).
    virtual bool HasEventScripts(quint16 aTypeObject);
    // Runs a macro of the macro library (a command of an action menu) with aStock and aData as
    // the script's Stock and Data. A compile or run error goes to aOnError (row, column, text)
    // and never leaves this call. Answers whether the script ran without error. Without a
    // script processor nothing runs and the log says so.
    using TMacroError = std::function<void(int aRow, int aCol, const QString &aMsg)>;
    virtual bool RunMacro(TKelObjectScriptItem *aMacro, TKelActionStock *aStock, TKelObject *aData,
                          const TMacroError &aOnError);
};

IKelProperties &KelProperties();
IKelLanguage &KelLanguage();
IKelError &KelError();
IKelLibraryList &KelLibraryList();
IKelScriptRunner &KelScriptRunner();

// Installs a service (not owned; nullptr goes back to the built-in stand-in).
void SetKelProperties(IKelProperties *aService);
void SetKelLanguage(IKelLanguage *aService);
void SetKelError(IKelError *aService);
void SetKelLibraryList(IKelLibraryList *aService);
void SetKelScriptRunner(IKelScriptRunner *aService);

// Text of a language key (KelLanguage().GetText).
QString KelText(const QString &aKey);
// Bit aBit (0 = lowest) of an integer setting.
bool KelSettingBit(const QString &aName, int aBit);
void KelSetSettingBit(const QString &aName, int aBit, bool aValue);
// The language text of the key, or aEnglish when no language file holds it (log lines and
// abort texts must never come out empty).
QString KelTextOr(const QString &aKey, const QString &aEnglish);
// Whether an object's field holds a password ("passwd", "lp_passwd", "password", "fwpassword"),
// which exports leave empty.
bool KelIsPasswordField(const QString &aFieldName);
