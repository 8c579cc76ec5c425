// Library settings of Kelbase: the setting items in which an add-in keeps its own settings (for
// example where its layout database is), stored in the configuration file in a section
// "LIBRARY-" + the add-in's file name in upper case.
#pragma once

#include "keluobject.h"

class TKelMethod;

class TKelLibSettingItem : public TKelItemObject
{
public:
    explicit TKelLibSettingItem(TKelObject *aParent = nullptr);
    ~TKelLibSettingItem() override;

    TKelMethod *Method = nullptr; // the factory that made the item; through it, its library

    void SetMethod(TKelMethod *aMethod) { Method = aMethod; }
    // The base has no settings: descendants add their fields.
    void New() override;
    // Reads every field from the library's section; a missing or empty value leaves the field.
    void Load() override;
    // Writes every field (key in upper case, line breaks and slashes escaped); throws
    // EInOutError when the configuration file cannot be written. Writes nothing while the
    // settings object's save flag is off ("-nosave", "-open", "-exit").
    void Save() override;
    // New, then Load.
    virtual void LoadSettings();
    // The configuration file section of the item's library ("LIBRARY-KELLITE.SO").
    QString SectionName() const;
};

// A list of setting items; never loaded or stored as a list.
class TKelLibSettingList : public TKelListObject
{
public:
    explicit TKelLibSettingList(TKelObject *aParent = nullptr);
    void Load() override {}
    void New() override {}
    void Save() override {}
};

// The connection of an add-in's layout database (type 50): the fields "model", "alias",
// "login", "passwd" and "status" (bit 0: prompt for the password). The password, and the
// password part of an alias that is a connection string, live in the user's secret store
// (secretstore.h); the configuration file holds neither.
class TKelSConnectSetting : public TKelLibSettingItem
{
public:
    explicit TKelSConnectSetting(TKelObject *aParent = nullptr);
    void New() override;
    // Reads the section, then the secrets. A password still found in the file (written by an
    // older version) moves into the secret store and leaves the file.
    void Load() override;
    // Writes the section without the secrets, then the secrets.
    void Save() override;
    // The key of this setting's password in the secret store.
    QString SecretKey() const;
};

// A connection string (alias) as a file may hold it: its password parts become "***" and the
// whole text goes to the secret store under aKey + "|alias" (removed when it has none).
// EInOutError when the secret store cannot take it.
QString KelAliasToStore(const QString &aKey, const QString &aAlias);
// The alias back from a file: the stored whole text when its password-free form is aStored.
QString KelAliasFromStore(const QString &aKey, const QString &aStored);
