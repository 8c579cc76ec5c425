// Services of the object model and their built-in stand-ins.
#include "keluservices.h"

#include <QHash>

namespace {

class DefaultProperties : public IKelProperties {
public:
    bool InTransaction() const override { return m_inTransaction; }
    void SetInTransaction(bool aValue) override { m_inTransaction = aValue; }
    int GetSettingInt(const QString &aName, int aDefault) const override
    {
        // Names are held in lower case, so a lookup works in any letter case; a name not stored
        // gives the caller's default.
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

class DefaultLanguage : public IKelLanguage {
public:
    QString GetText(const QString &) const override { return {}; }
};

class DefaultError : public IKelError {
public:
    void ErrRaise(int, const QString &, const QString &aCode, const QString &, quint8 aRaise) override
    {
        // Nothing is thrown here: the call is only noted, replacing the one before, until ErrTry
        // clears it.
        m_code = aCode;
        m_raise = aRaise;
    }
    void ErrTry() override
    {
        m_code.clear();
        m_raise = 0;
    }
    bool ErrExcept() const override { return !m_code.isEmpty() && (m_raise & kelRaiseError); }

private:
    QString m_code;
    quint8 m_raise = 0;
};

class DefaultLibraryList : public IKelLibraryList {
public:
    std::vector<TKelMethod *> Methods() const override { return {}; }
};

class DefaultScriptRunner : public IKelScriptRunner {
public:
    void RunEventScript(quint16, const QString &, TKelObject *) override {}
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
    // With a value of 5 (binary 101), bits 0 and 2 give true and bit 1 gives false. The default of
    // 0 means that all bits of an unset name are off.
    return (KelProperties().GetSettingInt(aName, 0) >> aBit) & 1;
}

void KelSetSettingBit(const QString &aName, int aBit, bool aValue)
{
    // The whole number is read and written back, so the other bits stay: 5 with bit 1 set becomes
    // 7, and with bit 0 cleared it becomes 4.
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
