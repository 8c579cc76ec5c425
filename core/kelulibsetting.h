// Library settings of Kelbase: the setting items in which an add-in keeps its own settings (for
// example where its layout database is), stored in the configuration file in a section
// "LIBRARY-" + the add-in's file name in upper case.
#pragma once

#include "keluobject.h"

class TKelMethod;

class TKelLibSettingItem : public TKelItemObject {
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
class TKelLibSettingList : public TKelListObject {
public:
    explicit TKelLibSettingList(TKelObject *aParent = nullptr);
    void Load() override {}
    void New() override {}
    void Save() override {}
};
