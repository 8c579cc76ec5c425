// Library settings of Kelbase.
#include "kelulibsetting.h"

#include "codes.h"
#include "inifile.h"
#include "keludllreg.h"
#include "keluglobal.h"
#include "utbfields.h"

// Keeps an add-in's settings in the configuration file, one key per field, in a section named
// after its library. LoadSettings first lets New build the fields and then Load fill them, because
// Load and Save walk only the fields that already exist. Both open the file that Properties names,
// so without that object nothing is read or written.
TKelLibSettingItem::TKelLibSettingItem(TKelObject *aParent) : TKelItemObject(aParent) {}

TKelLibSettingItem::~TKelLibSettingItem() = default;

void TKelLibSettingItem::New() {}

QString TKelLibSettingItem::SectionName() const
{
    // Without a method or a library the name part is empty and the section is just "LIBRARY-".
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
    // The error text is checked once after the loop, not after each field.
    if (!ini.LastError().isEmpty())
        throw EInOutError(ini.LastError());
}

void TKelLibSettingItem::LoadSettings()
{
    New();
    Load();
}

TKelLibSettingList::TKelLibSettingList(TKelObject *aParent) : TKelListObject(aParent) {}
