// Library settings of Kelbase.
#include "kelulibsetting.h"

#include "codes.h"
#include "inifile.h"
#include "kelcoretypes.h"
#include "keludllreg.h"
#include "keluglobal.h"
#include "olog.h"
#include "secretstore.h"
#include "utbfields.h"

// Keeps an add-in's settings as fields of an item and moves them between those fields and one
// section of the configuration file. The base class does the plain transfer field by field; the
// connection setting builds on it and diverts the password and a password-bearing alias to the
// secret store. Fields have to exist before they can be read, so New comes before Load, as
// LoadSettings does. Nothing is read without Properties, and nothing is written without it or
// while CanSave is off.
TKelLibSettingItem::TKelLibSettingItem(TKelObject *aParent) : TKelItemObject(aParent) {}

TKelLibSettingItem::~TKelLibSettingItem() = default;

void TKelLibSettingItem::New() {}

// Worked out on each call, so Method must be set before loading or saving; without a method or
// library the section is just "LIBRARY-".
QString TKelLibSettingItem::SectionName() const
{
    const QString library = Method && Method->Library ? Method->Library->Name : QString();
    return QStringLiteral("LIBRARY-") + library.toUpper();
}

void TKelLibSettingItem::Load()
{
    if (!Properties)
        return;
    TIniFile ini(Properties->GetConfigFile());
    const QString section = SectionName();
    for (int i = 0; i < Fields->Count(); ++i) {
        TMavField *field = Fields->GetField(i);
        // Only a stored value is unescaped: the field's own value never was escaped.
        const QString value = ini.ReadString(section, field->Name(), QString());
        // An empty stored value counts as missing, so after New the default stays: a "status"
        // stored empty loads as "0". Despite its name, EncodeMiltiLineString is the unescaping
        // half of the pair; Save escapes with DecodeMiltiLineString.
        if (!value.isEmpty())
            field->SetValue(EncodeMiltiLineString(value));
    }
}

void TKelLibSettingItem::Save()
{
    // "-nosave" and "-exit" leave the configuration file as it was.
    if (!Properties || !Properties->CanSave)
        return;
    TIniFile ini(Properties->GetConfigFile());
    const QString section = SectionName();
    for (int i = 0; i < Fields->Count(); ++i) {
        TMavField *field = Fields->GetField(i);
        ini.WriteString(section, field->Name().toUpper(), DecodeMiltiLineString(field->GetValue()));
    }
    if (!ini.LastError().isEmpty())
        throw EInOutError(ini.LastError());
}

void TKelLibSettingItem::LoadSettings()
{
    New();
    Load();
}

TKelLibSettingList::TKelLibSettingList(TKelObject *aParent) : TKelListObject(aParent) {}

// ---------------------------------------------------------------------------------------------
// TKelSConnectSetting

QString KelAliasToStore(const QString &aKey, const QString &aAlias)
{
    // An alias that masking leaves unchanged has no password, so the empty text written next
    // clears any older secret under the same key.
    const QString visible = HidePasswords(aAlias);
    KelSecrets::Write(aKey + QStringLiteral("|alias"), visible == aAlias ? QString() : aAlias);
    return visible;
}

QString KelAliasFromStore(const QString &aKey, const QString &aStored)
{
    if (HidePasswords(aStored) != aStored || aStored.contains(QStringLiteral("***"))) {
        const QString whole = KelSecrets::Read(aKey + QStringLiteral("|alias"));
        // The stored text counts only while its masked form still equals the file's alias; once
        // the alias in the file is edited, the file wins over the outdated secret.
        if (!whole.isEmpty() && HidePasswords(whole) == aStored)
            return whole;
    }
    return aStored;
}

TKelSConnectSetting::TKelSConnectSetting(TKelObject *aParent) : TKelLibSettingItem(aParent)
{
    TypeObject = KelCoreType::ConnectSetting;
}

void TKelSConnectSetting::New()
{
    TKelLibSettingItem::New();
    Fields->AddField(QStringLiteral("model"), kft_string);
    Fields->AddField(QStringLiteral("alias"), kft_string);
    Fields->AddField(QStringLiteral("login"), kft_string);
    Fields->AddField(QStringLiteral("passwd"), kft_string);
    Fields->AddField(QStringLiteral("status"), kft_integer, QStringLiteral("0"));
}

QString TKelSConnectSetting::SecretKey() const
{
    // The configuration file is part of the key, so the same library keeps separate passwords per
    // file, e.g. "setting|/home/u/a.ini|LIBRARY-KELLITE.SO".
    const QString config = Properties ? Properties->GetConfigFile() : QString();
    return QStringLiteral("setting|") + config + u'|' + SectionName();
}

void TKelSConnectSetting::Load()
{
    TKelLibSettingItem::Load();
    if (!Properties)
        return;
    const QString key = SecretKey();
    TMavField *passwd = GetFBN(QStringLiteral("passwd"));
    TMavField *alias = GetFBN(QStringLiteral("alias"));
    // Saving waits until both fields are resolved: Save stores whatever they hold, and an earlier
    // call would pass on an alias that is still masked.
    bool migrate = false;
    if (passwd) {
        if (!passwd->GetValue().isEmpty())
            migrate = true;
        else
            passwd->SetValue(KelSecrets::Read(key));
    }
    if (alias) {
        if (HidePasswords(alias->GetValue()) != alias->GetValue())
            migrate = true;
        else
            alias->SetValue(KelAliasFromStore(key, alias->GetValue()));
    }
    if (migrate) {
        // A failed move is only logged; the loaded values stay usable in the fields.
        try {
            Save();
        } catch (const Exception &e) {
            KelLogLine(QStringLiteral("Settings of %1: %2").arg(SectionName(), e.Message()));
        }
    }
}

void TKelSConnectSetting::Save()
{
    if (!Properties || !Properties->CanSave)
        return;
    const QString key = SecretKey();
    TMavField *passwd = GetFBN(QStringLiteral("passwd"));
    TMavField *alias = GetFBN(QStringLiteral("alias"));
    const QString password = passwd ? passwd->GetValue() : QString();
    const QString fullAlias = alias ? alias->GetValue() : QString();
    // The secrets first: when the store refuses them, the file keeps its old state.
    if (passwd)
        KelSecrets::Write(key, password);
    const QString visibleAlias = alias ? KelAliasToStore(key, fullAlias) : QString();
    if (passwd)
        passwd->SetValue(QString());
    if (alias)
        alias->SetValue(visibleAlias);
    // The base Save writes every field, so the secrets are blanked or masked during it; the
    // destructor puts them back on every way out, exceptions included.
    struct Restore {
        TMavField *passwd, *alias;
        QString password, fullAlias;
        ~Restore()
        {
            if (passwd)
                passwd->SetValue(password);
            if (alias)
                alias->SetValue(fullAlias);
        }
    } restore{passwd, alias, password, fullAlias};
    TKelLibSettingItem::Save();
    TIniFile ini(Properties->GetConfigFile());
    // The base Save has just written this key with an empty value; here the key itself goes.
    ini.DeleteKey(SectionName(), QStringLiteral("PASSWD"));
    if (!ini.LastError().isEmpty())
        throw EInOutError(ini.LastError());
}
