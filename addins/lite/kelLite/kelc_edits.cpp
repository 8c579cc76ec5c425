// Script import of the field-bound edit controls.
#include "kelc_edits.h"

#include "kelc_kelccombo.h"
#include "kelc_wizard.h"
#include "mavedit.h"
#include "rtlstream.h"
#include "tbedit.h"

using namespace kelscript;

namespace
{

// Declares Create(AOwner) for the class (without it a script would make the parent class) and
// lets wizard forms make it by name.
template <class T> void control(ClassTable<T> &aTable, const QString &aName)
{
    // KelMadeControl is instantiated with the exact class T, so each control needs its own call of
    // this function; an inherited constructor would build the parent's C++ type.
    aTable.constructor(QStringLiteral("constructor Create(AOwner: TComponent); virtual"),
                       [](NativeCall &c) { return KelMadeControl<T>(c); });
    // The new widget gets aOwner as its Qt parent, which deletes it along with itself. With a null
    // owner, whoever asked for the control has to delete it.
    KelRegisterWizardControl(aName, [](QWidget *aOwner) -> QWidget * { return new T(aOwner); });
}

// FIELD, written through the control's SetField (nil unbinds).
template <class T> void fieldProperty(ClassTable<T> &aTable)
{
    // A template and not one shared property, because each control class is reached through its
    // own Field and SetField. The setter reads argument 0, the assigned value, as this property
    // has no index.
    aTable.property(
        QStringLiteral("FIELD"), QStringLiteral("TMAVFIELD"),
        [](T &e, NativeCall &c) { c.setResult(e.Field()); },
        [](T &e, NativeCall &c) { e.SetField(c.get<TMavField *>(0)); });
}

// For classes with public RangeLo and RangeHi members of type double; here the two float edits use
// it.
template <class T> void rangeFields(ClassTable<T> &aTable)
{
    // Bound by member pointer, so a script's assignment stores the number and nothing else: no
    // setter runs that could check the text already in the edit.
    aTable.field(QStringLiteral("RANGELO"), QStringLiteral("DOUBLE"), &T::RangeLo)
        .field(QStringLiteral("RANGEHI"), QStringLiteral("DOUBLE"), &T::RangeHi);
}

// A TStrings value for scripts: a copy of the lines, the script's own.
void stringsResult(NativeCall &c, const QStringList &aLines)
{
    // A new list is made on each read. A script that adds a line to the result changes only its
    // copy and must assign the list back to change the control.
    auto *lines = new TStringList();
    for (const QString &line : aLines)
        lines->Add(line);
    // The second argument marks the list as the script's own, as it is allocated here and nothing
    // on this side deletes it.
    c.setResult(lines, true);
}

// Declares the base edit before the float and date edits that name it as their script parent. The
// extra template arguments list the C++ ancestors from nearest to farthest, down to QObject.
void declareOlderEdits(ScriptLibrary &aLibrary)
{
    auto edit = aLibrary.addClass<TMavEdit, QLineEdit, QWidget, QObject>(QStringLiteral("TMAVEDIT"),
                                                                         QStringLiteral("TEDIT"));
    control(edit, QStringLiteral("TMAVEDIT"));
    fieldProperty(edit);
    auto floatEdit = aLibrary.addClass<TMavFloatEdit, TMavEdit, QLineEdit, QWidget, QObject>(
        QStringLiteral("TMAVFLOATEDIT"), QStringLiteral("TMAVEDIT"));
    control(floatEdit, QStringLiteral("TMAVFLOATEDIT"));
    // FIELD is declared again although TMAVEDIT has it, so that scripts reach Field and SetField
    // through TMavFloatEdit itself and not through its base class.
    fieldProperty(floatEdit);
    rangeFields(floatEdit);
    auto dateEdit = aLibrary.addClass<TMavDateEdit, TMavEdit, QLineEdit, QWidget, QObject>(
        QStringLiteral("TMAVDATEEDIT"), QStringLiteral("TMAVEDIT"));
    control(dateEdit, QStringLiteral("TMAVDATEEDIT"));
    fieldProperty(dateEdit);
}

// Works in dependency order: helper types and base classes first, then the controls that name
// them. A new control goes after its script parent and after any type its properties mention.
void declareTbEdits(ScriptLibrary &aLibrary)
{
    // All three parameters are var, so a handler can change the caption, the value and the
    // selected state in place.
    aLibrary.addType(QStringLiteral("TTBSELECTDATAEVENT"),
                     QStringLiteral("Procedure ( var CAPTION, VALUE : STRING; var ISSELECTED : BOOLEAN)"));
    // The classes the controls name that no other plug-in declares.
    aLibrary.addClass<TTbListObject, TTbObject>(QStringLiteral("TTBLISTOBJECT"), QStringLiteral("TTBOBJECT"));
    // A class reference type, needed by the ITEMCLASS property of the combo box further down.
    aLibrary.addType(QStringLiteral("TTBOBJECTCLASS"), QStringLiteral("class of TTBOBJECT"));
    // Needed as the script parent of TTBSYNMEMOEDIT; scripts see the QScintilla widget under this
    // name. It gets no constructor or wizard entry here, and neither does TTBMEMO.
    aLibrary.addClass<QsciScintilla, QWidget, QObject>(QStringLiteral("TSYNEDIT"),
                                                       QStringLiteral("TCONTROL"));
    aLibrary.addClass<TTbMemo, QWidget, QObject>(QStringLiteral("TTBMEMO"), QStringLiteral("TCONTROL"));

    // Same pattern as the older edits: base first, then the float and date variants, each with its
    // own constructor, wizard entry and FIELD.
    auto edit = aLibrary.addClass<TTbEdit, QLineEdit, QWidget, QObject>(QStringLiteral("TTBEDIT"),
                                                                        QStringLiteral("TEDIT"));
    control(edit, QStringLiteral("TTBEDIT"));
    fieldProperty(edit);
    auto floatEdit = aLibrary.addClass<TTbFloatEdit, TTbEdit, QLineEdit, QWidget, QObject>(
        QStringLiteral("TTBFLOATEDIT"), QStringLiteral("TTBEDIT"));
    control(floatEdit, QStringLiteral("TTBFLOATEDIT"));
    fieldProperty(floatEdit);
    rangeFields(floatEdit);
    auto dateEdit = aLibrary.addClass<TTbDateEdit, TTbEdit, QLineEdit, QWidget, QObject>(
        QStringLiteral("TTBDATEEDIT"), QStringLiteral("TTBEDIT"));
    control(dateEdit, QStringLiteral("TTBDATEEDIT"));
    fieldProperty(dateEdit);

    // The three memos have different bases (QPlainTextEdit, TTbMemo and QsciScintilla), so none
    // can inherit FIELD from another and each declares it.
    auto memo = aLibrary.addClass<TTbMemoEdit, QPlainTextEdit, QWidget, QObject>(
        QStringLiteral("TTBMEMOEDIT"), QStringLiteral("TMEMO"));
    control(memo, QStringLiteral("TTBMEMOEDIT"));
    fieldProperty(memo);
    auto advMemo = aLibrary.addClass<TTbAdvMemoEdit, TTbMemo, QWidget, QObject>(
        QStringLiteral("TTBADVMEMOEDIT"), QStringLiteral("TTBMEMO"));
    control(advMemo, QStringLiteral("TTBADVMEMOEDIT"));
    fieldProperty(advMemo);
    auto synMemo = aLibrary.addClass<TTbSynMemoEdit, QsciScintilla, QWidget, QObject>(
        QStringLiteral("TTBSYNMEMOEDIT"), QStringLiteral("TSYNEDIT"));
    control(synMemo, QStringLiteral("TTBSYNMEMOEDIT"));
    fieldProperty(synMemo);

    auto combo = aLibrary.addClass<TTbComboBox, QComboBox, QWidget, QObject>(QStringLiteral("TTBCOMBOBOX"),
                                                                             QStringLiteral("TCOMBOBOX"));
    control(combo, QStringLiteral("TTBCOMBOBOX"));
    // The list source and the two field names are separate properties with setters of their own,
    // so a script can assign them one at a time.
    combo
        .property(
            QStringLiteral("LISTSOURCE"), QStringLiteral("TTBLISTOBJECT"),
            [](TTbComboBox &e, NativeCall &c) { c.setResult(e.ListSource()); },
            [](TTbComboBox &e, NativeCall &c) { e.SetListSource(c.get<TTbListObject *>(0)); })
        .property(
            QStringLiteral("LISTFIELDNAME"), QStringLiteral("STRING"),
            [](TTbComboBox &e, NativeCall &c) { c.setResult(e.ListFieldName()); },
            [](TTbComboBox &e, NativeCall &c) { e.SetListFieldName(c.toString(0)); })
        .property(
            QStringLiteral("LISTFIELDVALUE"), QStringLiteral("STRING"),
            [](TTbComboBox &e, NativeCall &c) { c.setResult(e.ListFieldValue()); },
            [](TTbComboBox &e, NativeCall &c) { e.SetListFieldValue(c.toString(0)); });
    fieldProperty(combo);
    // USENULL and NULLVALUE are plain members. ITEMCLASS crosses as a class reference but is
    // stored by name: the setter keeps only ClassName(), and the getter hands that name to
    // setResultClass.
    combo.event(QStringLiteral("ONCHANGEITEM"), QStringLiteral("TNOTIFYEVENT"), &TTbComboBox::OnChangeItem)
        .field(QStringLiteral("USENULL"), QStringLiteral("BOOLEAN"), &TTbComboBox::UseNull)
        .field(QStringLiteral("NULLVALUE"), QStringLiteral("STRING"), &TTbComboBox::NullValue)
        .property(
            QStringLiteral("ITEMCLASS"), QStringLiteral("TTBOBJECTCLASS"),
            [](TTbComboBox &e, NativeCall &c) { c.setResultClass(e.ItemClass); },
            [](TTbComboBox &e, NativeCall &c) { e.ItemClass = c.toClass(0).ClassName(); })
        .method(QStringLiteral("Procedure REFRESHFIELDS"),
                [](TTbComboBox &e, NativeCall &) { e.RefreshFields(); });

    // Offers the same list source properties as the combo box, but not USENULL, NULLVALUE or
    // ITEMCLASS.
    auto list = aLibrary.addClass<TTbListBox, QListWidget, QWidget, QObject>(QStringLiteral("TTBLISTBOX"),
                                                                             QStringLiteral("TLISTBOX"));
    control(list, QStringLiteral("TTBLISTBOX"));
    list.property(
            QStringLiteral("LISTSOURCE"), QStringLiteral("TTBLISTOBJECT"),
            [](TTbListBox &e, NativeCall &c) { c.setResult(e.ListSource()); },
            [](TTbListBox &e, NativeCall &c) { e.SetListSource(c.get<TTbListObject *>(0)); })
        .property(
            QStringLiteral("LISTFIELDNAME"), QStringLiteral("STRING"),
            [](TTbListBox &e, NativeCall &c) { c.setResult(e.ListFieldName()); },
            [](TTbListBox &e, NativeCall &c) { e.SetListFieldName(c.toString(0)); })
        .property(
            QStringLiteral("LISTFIELDVALUE"), QStringLiteral("STRING"),
            [](TTbListBox &e, NativeCall &c) { c.setResult(e.ListFieldValue()); },
            [](TTbListBox &e, NativeCall &c) { e.SetListFieldValue(c.toString(0)); });
    fieldProperty(list);
    list.event(QStringLiteral("ONCHANGEITEM"), QStringLiteral("TNOTIFYEVENT"), &TTbListBox::OnChangeItem)
        .method(QStringLiteral("Procedure REFRESHFIELDS"),
                [](TTbListBox &e, NativeCall &) { e.RefreshFields(); });

    // This combo box takes its entries from two string lists, captions and values, and not from a
    // list object. Both setters copy the script's lines into a QStringList, and both getters
    // return fresh copies.
    auto nos = aLibrary.addClass<TTbComboBoxNoS, QComboBox, QWidget, QObject>(
        QStringLiteral("TTBCOMBOBOXNOS"), QStringLiteral("TCOMBOBOX"));
    control(nos, QStringLiteral("TTBCOMBOBOXNOS"));
    fieldProperty(nos);
    nos.property(
           QStringLiteral("LISTCAPTIONS"), QStringLiteral("TSTRINGS"),
           [](TTbComboBoxNoS &e, NativeCall &c) { stringsResult(c, e.ListCaptions()); },
           [](TTbComboBoxNoS &e, NativeCall &c) { e.SetListCaptions(c.toStringList(0)); })
        .property(
            QStringLiteral("LISTVALUES"), QStringLiteral("TSTRINGS"),
            [](TTbComboBoxNoS &e, NativeCall &c) { stringsResult(c, e.ListValues()); },
            [](TTbComboBoxNoS &e, NativeCall &c) { e.SetListValues(c.toStringList(0)); })
        .event(QStringLiteral("ONCHANGEITEM"), QStringLiteral("TNOTIFYEVENT"), &TTbComboBoxNoS::OnChangeItem)
        .field(QStringLiteral("USENULL"), QStringLiteral("BOOLEAN"), &TTbComboBoxNoS::UseNull)
        .method(QStringLiteral("Procedure REFRESHFIELDS"),
                [](TTbComboBoxNoS &e, NativeCall &) { e.RefreshFields(); });

    // VALUETRUE and VALUEFALSE are strings bound directly to members, so assigning them does not
    // by itself refresh the box.
    auto check = aLibrary.addClass<TTBCheckBox, QCheckBox, QWidget, QObject>(QStringLiteral("TTBCHECKBOX"),
                                                                             QStringLiteral("TCHECKBOX"));
    control(check, QStringLiteral("TTBCHECKBOX"));
    fieldProperty(check);
    check.field(QStringLiteral("VALUETRUE"), QStringLiteral("STRING"), &TTBCheckBox::ValueTrue)
        .field(QStringLiteral("VALUEFALSE"), QStringLiteral("STRING"), &TTBCheckBox::ValueFalse);
    // FIELD is not declared again here, so scripts use the one inherited from TTBCHECKBOX.
    auto bit = aLibrary.addClass<TTbBitCheckBox, TTBCheckBox, QCheckBox, QWidget, QObject>(
        QStringLiteral("TTBBITCHECKBOX"), QStringLiteral("TTBCHECKBOX"));
    control(bit, QStringLiteral("TTBBITCHECKBOX"));
    bit.property(
        QStringLiteral("BIT"), QStringLiteral("INTEGER"),
        [](TTbBitCheckBox &e, NativeCall &c) { c.setResult(e.Bit); },
        [](TTbBitCheckBox &e, NativeCall &c) {
            // Read as 64 bits so that the range check sees the whole number. Narrowed to int
            // first, 4294967296 would typically become 0 and pass.
            const qint64 n = c.toInt(0);
            // Accepts 0 to 31, the bit positions of a 32-bit number; -1 and 32 raise a script
            // error that names the value.
            if (n < 0 || n > 31)
                c.raise(erCustomError, QStringLiteral("BIT must lie between 0 and 31, not %1").arg(n));
            e.SetBit(int(n));
            // Comes after SetBit, so that the box is brought in line with the newly chosen bit.
            e.SetChecked();
        });
}

} // namespace

// Puts the older edits, the combo declared by SIRegister_kelccombo and the newer controls into one
// library, in that order. Besides filling the library, it registers the controls for wizard forms
// by name.
void SIRegister_kelc_edits(ScriptLibrary &aLibrary)
{
    declareOlderEdits(aLibrary);
    SIRegister_kelccombo(aLibrary);
    declareTbEdits(aLibrary);
}

// The library is created and filled while the base is being initialised, so making this plug-in
// also runs the wizard registrations.
TIFPS3CE_KelEdits::TIFPS3CE_KelEdits()
    : TIFPS3Plugin([] {
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_kelc_edits(*library);
          return library;
      }())
{
}
