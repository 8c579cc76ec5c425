// Script import of the data-aware pickers.
#include "kelc_kelccombo.h"

#include "kelc_wizard.h"
#include "kelccombo.h"
#include "kelscript.h"
#include "keluobject.h"
#include "utbfields.h"

using namespace kelscript;

namespace
{

// The members the combo boxes and the list box share.
template <class T> void pickerMembers(ClassTable<T> &aTable)
{
    // A template, because the combo boxes derive from QComboBox and the list box from QListWidget,
    // so there is no shared picker base to bind to. A class passed here must offer these accessors
    // and an OnChangeItem member under the same names. Assignments go through the setters, so the
    // picker can react to them.
    aTable
        .property(
            QStringLiteral("LISTSOURCE"), QStringLiteral("TKELLISTOBJECT"),
            [](T &p, NativeCall &c) { c.setResult(p.ListSource()); },
            [](T &p, NativeCall &c) { p.SetListSource(c.get<TKelListObject *>(0)); })
        .property(
            QStringLiteral("LISTFIELDNAME"), QStringLiteral("STRING"),
            [](T &p, NativeCall &c) { c.setResult(p.ListFieldName()); },
            [](T &p, NativeCall &c) { p.SetListFieldName(c.toString(0)); })
        .property(
            QStringLiteral("LISTFIELDVALUE"), QStringLiteral("STRING"),
            [](T &p, NativeCall &c) { c.setResult(p.ListFieldValue()); },
            [](T &p, NativeCall &c) { p.SetListFieldValue(c.toString(0)); })
        .property(
            QStringLiteral("FIELD"), QStringLiteral("TMAVFIELD"),
            [](T &p, NativeCall &c) { c.setResult(p.Field()); },
            [](T &p, NativeCall &c) { p.SetField(c.get<TMavField *>(0)); })
        .event(QStringLiteral("ONCHANGEITEM"), QStringLiteral("TNOTIFYEVENT"), &T::OnChangeItem);
}

} // namespace

// Registers the pickers base first: TKELIDCOMBOBOX names TKELCOMBOBOX as its parent, so that one
// has to be declared before it. Afterwards each class is also given to the wizard, as a function
// that makes the control for a parent widget.
void SIRegister_kelccombo(ScriptLibrary &aLibrary)
{
    // Create is virtual: each picker class makes a control of its own kind.
    auto combo = aLibrary.addClass<TKelComboBox, QComboBox, QWidget, QObject>(QStringLiteral("TKELCOMBOBOX"),
                                                                              QStringLiteral("TCOMBOBOX"));
    // The class table is kept in a variable because the members come in three steps: the
    // constructor and REFRESHFIELDS, the shared ones from pickerMembers, then the null entry.
    combo
        .constructor(QStringLiteral("constructor Create(AOwner: TComponent); virtual"),
                     [](NativeCall &c) { return KelMadeControl<TKelComboBox>(c); })
        .method(QStringLiteral("procedure REFRESHFIELDS"),
                [](TKelComboBox &p, NativeCall &) { p.RefreshFields(); });
    pickerMembers(combo);
    // These three belong to the combo boxes alone, which is why they are not in pickerMembers:
    // TKelListBox is not bound with them.
    combo.field(QStringLiteral("USENULL"), QStringLiteral("BOOLEAN"), &TKelComboBox::UseNull)
        .field(QStringLiteral("NULLVALUE"), QStringLiteral("STRING"), &TKelComboBox::NullValue)
        .field(QStringLiteral("NULLCAPTION"), QStringLiteral("STRING"), &TKelComboBox::NullCaption);

    // The shared members are not bound again, as the class inherits them from TKELCOMBOBOX. It
    // does need its own constructor, or Create on it would make a plain TKelComboBox.
    aLibrary
        .addClass<TKelIdComboBox, TKelComboBox, QComboBox, QWidget, QObject>(QStringLiteral("TKELIDCOMBOBOX"),
                                                                             QStringLiteral("TKELCOMBOBOX"))
        .constructor(QStringLiteral("constructor Create(AOwner: TComponent); virtual"),
                     [](NativeCall &c) -> TKelIdComboBox * { return KelMadeControl<TKelIdComboBox>(c); });

    // The C++ bases are listed from the nearest up to QObject, and the script parent is TLISTBOX,
    // matching QListWidget.
    auto list = aLibrary.addClass<TKelListBox, QListWidget, QWidget, QObject>(QStringLiteral("TKELLISTBOX"),
                                                                              QStringLiteral("TLISTBOX"));
    list.constructor(QStringLiteral("constructor Create(AOwner: TComponent); virtual"),
                     [](NativeCall &c) { return KelMadeControl<TKelListBox>(c); })
        .method(QStringLiteral("procedure REFRESHFIELDS"),
                [](TKelListBox &p, NativeCall &) { p.RefreshFields(); });
    pickerMembers(list);

    // The key is the script class name in upper case, and each function makes exactly that class.
    // The parent is passed to the constructor, so Qt deletes the control together with it.
    KelRegisterWizardControl(QStringLiteral("TKELCOMBOBOX"),
                             [](QWidget *o) -> QWidget * { return new TKelComboBox(o); });
    KelRegisterWizardControl(QStringLiteral("TKELIDCOMBOBOX"),
                             [](QWidget *o) -> QWidget * { return new TKelIdComboBox(o); });
    KelRegisterWizardControl(QStringLiteral("TKELLISTBOX"),
                             [](QWidget *o) -> QWidget * { return new TKelListBox(o); });
}

void RIRegister_kelccombo_Routines(ScriptLibrary &) {}
