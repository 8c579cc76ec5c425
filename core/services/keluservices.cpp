// Services of the object model: the installed services, their defaults and the built-in stand-ins.
#include "keluservices.h"
#include "keluservices_defaults.h"

#include <QHash>

namespace
{

// The built-in stand-ins, which answer until the core's services install their defaults.
class StandInProperties : public IKelProperties
{
public:
    bool InTransaction() const override { return m_inTransaction; }
    void SetInTransaction(bool aValue) override { m_inTransaction = aValue; }
    // Names are lowercased here and in SetSettingInt, so both find the same entry in any letter
    // case. A name never set gives aDefault.
    int GetSettingInt(const QString &aName, int aDefault) const override
    {
        return m_ints.value(aName.toLower(), aDefault);
    }
    void SetSettingInt(const QString &aName, int aValue) override { m_ints.insert(aName.toLower(), aValue); }
    bool UseData() const override { return true; }
    void WriteToLog(const QString &) override {}
    const TKelTableDef *FindByClass(std::type_index) const override { return nullptr; }

private:
    bool m_inTransaction = false;
    QHash<QString, int> m_ints{{QStringLiteral("save_property"), 1}, {QStringLiteral("log_detailed"), 1}};
};

class StandInLanguage : public IKelLanguage
{
public:
    // The empty answer makes KelTextOr use its English text.
    QString GetText(const QString &) const override { return QString(); }
};

class StandInError : public IKelError
{
public:
    // Keeps only the code and the flags of the latest call; the module and the message are
    // dropped.
    void ErrRaise(int, const QString &, const QString &aCode, const QString &, quint8 aRaise) override
    {
        m_code = aCode;
        m_raise = aRaise;
    }
    void ErrTry() override
    {
        m_code.clear();
        m_raise = 0;
    }
    // Needs both a code and the error bit, whose value is 2: flags of 6 count as an error, flags
    // of 4 alone do not. ErrTry resets both.
    bool ErrExcept() const override { return !m_code.isEmpty() && (m_raise & kelRaiseError); }

private:
    QString m_code;
    quint8 m_raise = 0;
};

class DefaultLibraryList : public IKelLibraryList
{
public:
    std::vector<TKelMethod *> Methods() const override { return {}; }
};

class DefaultScriptRunner : public IKelScriptRunner
{
public:
    void RunEventScript(quint16, const QString &, TKelObject *) override {}
    // Unlike the base class, this runner is sure that no script will run, so callers can leave out
    // their announcements.
    bool HasEventScripts(quint16) override { return false; }
};

StandInProperties standInProperties;
StandInLanguage standInLanguage;
StandInError standInError;
DefaultLibraryList defaultLibraryList;
DefaultScriptRunner defaultScriptRunner;

// These pointers are null before any constructor of a global object runs, so a default installed
// while the library loads is not overwritten later.
IKelProperties *defaultProperties = nullptr;
IKelLanguage *defaultLanguage = nullptr;
IKelError *defaultError = nullptr;

IKelProperties *properties = nullptr;
IKelLanguage *language = nullptr;
IKelError *error = nullptr;
IKelLibraryList *libraryList = nullptr;
IKelScriptRunner *scriptRunner = nullptr;

} // namespace

IKelProperties &KelProperties()
{
    if (properties)
        return *properties;
    return defaultProperties ? *defaultProperties : standInProperties;
}

IKelLanguage &KelLanguage()
{
    if (language)
        return *language;
    return defaultLanguage ? *defaultLanguage : standInLanguage;
}

IKelError &KelError()
{
    if (error)
        return *error;
    return defaultError ? *defaultError : standInError;
}

// There is no default layer here: without an installed registry the empty built-in list answers.
IKelLibraryList &KelLibraryList()
{
    return libraryList ? *libraryList : defaultLibraryList;
}

IKelScriptRunner &KelScriptRunner()
{
    return scriptRunner ? *scriptRunner : defaultScriptRunner;
}

void SetKelProperties(IKelProperties *aService)
{
    properties = aService;
}

void SetKelLanguage(IKelLanguage *aService)
{
    language = aService;
}

void SetKelError(IKelError *aService)
{
    error = aService;
}

void SetKelLibraryList(IKelLibraryList *aService)
{
    libraryList = aService;
}

void SetKelScriptRunner(IKelScriptRunner *aService)
{
    scriptRunner = aService;
}

void SetKelDefaultProperties(IKelProperties *aService)
{
    defaultProperties = aService;
}

void SetKelDefaultLanguage(IKelLanguage *aService)
{
    defaultLanguage = aService;
}

void SetKelDefaultError(IKelError *aService)
{
    defaultError = aService;
}

IKelProperties &KelStandInProperties()
{
    return standInProperties;
}

IKelError &KelStandInError()
{
    return standInError;
}

QString KelText(const QString &aKey)
{
    return KelLanguage().GetText(aKey);
}

// A value of 5 has bits 0 and 2 set, so bit 1 answers false. A setting that is missing reads as 0,
// with every bit clear.
bool KelSettingBit(const QString &aName, int aBit)
{
    return (KelProperties().GetSettingInt(aName, 0) >> aBit) & 1;
}

void KelSetSettingBit(const QString &aName, int aBit, bool aValue)
{
    // The other bits are read first and written back unchanged: from 5, setting bit 1 gives 7 and
    // clearing bit 0 gives 4.
    int value = KelProperties().GetSettingInt(aName, 0);
    if (aValue)
        value |= 1 << aBit;
    else
        value &= ~(1 << aBit);
    KelProperties().SetSettingInt(aName, value);
}

QString KelTextOr(const QString &aKey, const QString &aEnglish)
{
    const QString text = KelText(aKey);
    return text.isEmpty() ? aEnglish : text;
}

bool KelIsPasswordField(const QString &aFieldName)
{
    static const QStringList names = {QStringLiteral("passwd"), QStringLiteral("lp_passwd"),
                                      QStringLiteral("password"), QStringLiteral("fwpassword")};
    // The whole name must match, in any letter case: "PassWd" is found, "passwd2" is not.
    return names.contains(aFieldName, Qt::CaseInsensitive);
}

bool IKelScriptRunner::HasEventScripts(quint16)
{
    return true;
}

// The base version leaves aOnError uncalled; the log line and the false result are the only signs.
bool IKelScriptRunner::RunMacro(TKelObjectScriptItem *, TKelActionStock *, TKelObject *, const TMacroError &)
{
    KelProperties().WriteToLog(QStringLiteral("No script processor: the macro was not run"));
    return false;
}
