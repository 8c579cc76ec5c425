// Services of the object model and their built-in stand-ins.
#include "keluservices.h"

#include "kelflangform.h"
#include "keluerror.h"
#include "keluglobal.h"

#include <QHash>

namespace
{

// Until a service installs its own implementation, the settings object, its language texts
// and the error object of the core answer once they exist; before that, values kept here do.
class DefaultProperties : public IKelProperties
{
public:
    bool InTransaction() const override { return Properties ? Properties->InTransaction : m_inTransaction; }
    void SetInTransaction(bool aValue) override
    {
        if (Properties)
            Properties->InTransaction = aValue;
        else
            m_inTransaction = aValue;
    }
    int GetSettingInt(const QString &aName, int aDefault) const override
    {
        if (Properties && Properties->HasSetting(aName))
            return Properties->GetSettingInt(aName, aDefault);
        return m_ints.value(aName.toLower(), aDefault);
    }
    void SetSettingInt(const QString &aName, int aValue) override
    {
        if (Properties && Properties->HasSetting(aName))
            Properties->SetSetting(aName, QString::number(aValue));
        else
            m_ints.insert(aName.toLower(), aValue);
    }
    bool UseData() const override { return Properties ? Properties->UseData : true; }
    void WriteToLog(const QString &aTxt) override
    {
        if (Properties)
            Properties->WriteToLog(aTxt);
    }
    const TKelTableDef *FindByClass(std::type_index) const override { return nullptr; }

private:
    bool m_inTransaction = false;
    QHash<QString, int> m_ints{{QStringLiteral("save_property"), 1}, {QStringLiteral("log_detailed"), 1}};
};

class DefaultLanguage : public IKelLanguage
{
public:
    QString GetText(const QString &aKey) const override
    {
        return Properties && Properties->Language ? Properties->Language->GetText(aKey) : QString();
    }
};

class DefaultError : public IKelError
{
public:
    void ErrRaise(int aTypeObject, const QString &aModule, const QString &aCode, const QString &aMessage,
                  quint8 aRaise) override
    {
        ::ErrRaise(aTypeObject, aModule, aCode, aMessage, TSetKelRaiseType::FromBits(aRaise));
        m_code = aCode;
        m_raise = aRaise;
    }
    void ErrTry() override
    {
        ::ErrTry();
        m_code.clear();
        m_raise = 0;
    }
    bool ErrExcept() const override
    {
        return kelError ? ::ErrExcept() : !m_code.isEmpty() && (m_raise & kelRaiseError);
    }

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
    bool HasEventScripts(quint16) override { return false; }
};

DefaultProperties defaultProperties;
DefaultLanguage defaultLanguage;
DefaultError defaultError;
DefaultLibraryList defaultLibraryList;
DefaultScriptRunner defaultScriptRunner;

IKelProperties *properties = nullptr;
IKelLanguage *language = nullptr;
IKelError *error = nullptr;
IKelLibraryList *libraryList = nullptr;
IKelScriptRunner *scriptRunner = nullptr;

} // namespace

IKelProperties &KelProperties()
{
    return properties ? *properties : defaultProperties;
}

IKelLanguage &KelLanguage()
{
    return language ? *language : defaultLanguage;
}

IKelError &KelError()
{
    return error ? *error : defaultError;
}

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

QString KelText(const QString &aKey)
{
    return KelLanguage().GetText(aKey);
}

bool KelSettingBit(const QString &aName, int aBit)
{
    return (KelProperties().GetSettingInt(aName, 0) >> aBit) & 1;
}

void KelSetSettingBit(const QString &aName, int aBit, bool aValue)
{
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

bool IKelScriptRunner::HasEventScripts(quint16)
{
    return true;
}

bool IKelScriptRunner::RunMacro(TKelObjectScriptItem *, TKelActionStock *, TKelObject *, const TMacroError &)
{
    KelProperties().WriteToLog(QStringLiteral("No script processor: the macro was not run"));
    return false;
}
