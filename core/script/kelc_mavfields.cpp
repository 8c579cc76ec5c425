// Script import of the typed field record.
#include "kelc_mavfields.h"

#include <QHash>

#include "kelc_keluobject.h"
#include "kelscript.h"
#include "keluobject.h"
#include "utbfields.h"

using namespace kelscript;

namespace
{

// A field type reaches C++ as its ordinal, so a script's KFT_STRING arrives as 1 and KFT_NONE as
// 10. Each binding that takes a type goes through here, so that a number outside the enumeration
// ends in an EConvertError and not in a TMavFieldType with no meaning.
TMavFieldType fieldType(NativeCall &c, int i)
{
    // Kept in 64 bits until the range test, because narrowing first could fold a large number into
    // the valid range: 4294967297 cut to 32 bits would read as 1.
    const qint64 code = c.toInt(i);
    if (code < 0 || code >= FieldTypeCount)
        throw EConvertError(QStringLiteral("Invalid field type %1").arg(code));
    return TMavFieldType(code);
}

// A handler of the program read by a script: it may be put back on the field or record it came
// from, and nowhere else (it may hold the object that owns them).
struct HostFieldHandler {
    // The address of the field or record the handler was read from. It is only compared with the
    // target of a later write, never dereferenced, so it does not matter here whether that object
    // still exists.
    const void *origin = nullptr;
    // A copy of the event, held apart from the property it came from, so it can still be put back
    // after the property was set to something else.
    TMavFieldEvent handler;
};
using ScriptFieldHandler = detail::ScriptHandler<TMavField *>;

// Gives a script the current value of an event property. There are three cases: no handler reads
// as nil, a script's own procedure comes back as that procedure, and a handler of the program
// comes back wrapped in a HostFieldHandler that the script can hold but not call.
void eventResult(NativeCall &c, const void *aOrigin, const TMavFieldEvent &aHandler)
{
    if (!aHandler) {
        // The typeid names the kind of native handler this event can carry. It has to be the same
        // one in each call here and in eventArgument, which casts by it.
        detail::setEventResult(c, nullptr, typeid(HostFieldHandler), nullptr, {});
    } else if (const auto *h = aHandler.target<ScriptFieldHandler>()) {
        // target() yields a pointer only when the event holds exactly a ScriptFieldHandler, the
        // type eventArgument stores. Such a procedure carries no origin, so a script may read it
        // from one field and set it on another.
        detail::setEventResult(c, &h->method, typeid(HostFieldHandler), nullptr, {});
    } else {
        // The wrapper takes aOrigin along so that eventArgument can check it on the way back. The
        // callable at the end is what a script reaches if it tries to call the handler, and all it
        // does is raise the error.
        detail::setEventResult(
            c, nullptr, typeid(HostFieldHandler),
            std::make_shared<HostFieldHandler>(HostFieldHandler{aOrigin, aHandler}), [](NativeCall &call) {
                call.raise(erCustomError,
                           QStringLiteral("A handler of the program can only be put back where it was read"));
            });
    }
}

// The handler a script writes: its procedure, a handler it read from the same place, or none.
TMavFieldEvent eventArgument(NativeCall &c, const void *aOrigin)
{
    // Filled by eventArg when the value is a wrapped handler of the program; it stays empty for a
    // script procedure or nil.
    std::shared_ptr<void> native;
    // The value being assigned is the last argument of a property write, hence count() - 1.
    ScriptMethod method = detail::eventArg(c, c.count() - 1, typeid(HostFieldHandler), &native);
    if (native) {
        // The static cast has no check of its own at run time. It is valid because eventArg was
        // asked for typeid(HostFieldHandler), the tag under which eventResult stores exactly this
        // type.
        const auto host = std::static_pointer_cast<HostFieldHandler>(native);
        // The test is on the object and not on the property: a handler read from field A and
        // written to field B fails because &A differs from &B, while ONCHANGE and ONCHANGEFIELD of
        // one field share the same origin.
        if (host->origin != aOrigin)
            c.raise(erCustomError,
                    QStringLiteral("A handler of the program can only be put back where it was read"));
        // Returns the bare event without its wrapper, so the property holds the program's handler
        // again and the next read wraps it afresh rather than wrapping a wrapper.
        return host->handler;
    }
    // A method without d stands for nil. The function then returns an empty event, which clears
    // the property.
    if (method.d)
        return ScriptFieldHandler{method};
    return nullptr;
}

// The record to read every value from: for the settings a copy without their passwords, which
// lives until the end of the statement.
struct Readable {
    // Owns the copy made for the settings and stays empty for other records, where record points
    // at the caller's object.
    std::unique_ptr<TMavFields> holder;
    // Not owning: it points either at the record passed in or into holder, so it must not be kept
    // longer than this struct.
    TMavFields *record = nullptr;
    // Lets a binding write readable(r)->GetWhere(). The temporary is destroyed at the end of that
    // statement, so a pointer into the record that is needed later calls for a named Readable, as
    // in FINDVALUE.
    TMavFields *operator->() const { return record; }
};

// Returning by value keeps the pointer good, since moving holder hands over the heap object
// without changing its address.
Readable readable(TMavFields &aRecord)
{
    Readable r;
    r.record = KelScriptRecord(&aRecord, r.holder);
    return r;
}

// Records whose Owner a script set. Another owner (one the program set) is nothing a script
// can know the class of, and reads as nil.
QHash<const TMavFields *, const void *> &ownersSetByScripts()
{
    // One table for the whole program, keyed by the address of the record. An entry counts only
    // while it equals the record's current Owner, a comparison made in recordOwner.
    static QHash<const TMavFields *, const void *> records;
    return records;
}

// Compares addresses, not contents: an item holds its Fields and RevertFields, a list its
// SortFields. A nil object fails both casts and gives false, as does an object of another class.
bool holdsRecord(TKelObject *aObject, const TMavFields *aRecord)
{
    if (auto *item = dynamic_cast<TKelItemObject *>(aObject))
        return item->Fields.get() == aRecord || item->RevertFields.get() == aRecord;
    if (auto *list = dynamic_cast<TKelListObject *>(aObject))
        return list->SortFields.get() == aRecord;
    return false;
}

// Owner has no class of its own here, so the cast back to TKelObject is right only for a pointer
// that setRecordOwner stored from a TKelObject. The match with the table proves that.
TKelObject *recordOwner(const TMavFields &aRecord)
{
    // If a script sets owner X and the program later sets Y, the table still says X, the two
    // differ and the script reads nil. A record without an entry gives a null value, which cannot
    // equal an Owner that is set.
    if (!aRecord.Owner || ownersSetByScripts().value(&aRecord) != aRecord.Owner)
        return nullptr;
    return static_cast<TKelObject *>(aRecord.Owner);
}

// A field argument the member works with: nil is a script error.
TMavField *fieldArg(NativeCall &c, int i)
{
    // Stops nil before COMPARE and COPYFROM hand the pointer on to the field's own method.
    TMavField *field = c.get<TMavField *>(i);
    if (!field)
        c.raise(erNullPointerException, QStringLiteral("A field is needed, not nil"));
    return field;
}

// The owner must be the object that holds the record, so that it lives at least as long as the
// record that names it.
void setRecordOwner(NativeCall &c, TMavFields &aRecord)
{
    // Nil is accepted and clears the owner; the check against holdsRecord applies only to a real
    // object.
    TKelObject *owner = c.get<TKelObject *>(c.count() - 1);
    if (owner && !holdsRecord(owner, &aRecord))
        c.raise(erCustomError, QStringLiteral("The owner of a record can only be the object that holds it"));
    // Owner and the table must change together. If the entry stayed behind after a script wrote
    // nil, a later owner set by the program at the same address would be taken for one set by a
    // script.
    aRecord.Owner = owner;
    if (owner)
        ownersSetByScripts().insert(&aRecord, owner);
    else
        ownersSetByScripts().remove(&aRecord);
}

} // namespace

// Registers types first, then the classes with their members, because the declarations refer to
// each other: the event type names TMAVFIELD, a field has a property of type TMAVFIELDS, and the
// record's members return TMAVFIELD.
void SIRegister_utbfields(ScriptLibrary &aLibrary)
{
    // The position of a name is its number, and the number is what crosses to C++: fieldType casts
    // it and FIELDTYPE returns it. The order must therefore stay that of TMavFieldType; a name
    // inserted in the middle would shift the meaning of those after it.
    aLibrary.addType(
        QStringLiteral("TMAVFIELDTYPE"),
        QStringLiteral("( KFT_INTEGER, KFT_STRING, KFT_DATE, KFT_DATETIME, KFT_FLOAT, KFT_AUTOINC, KFT_MEMO, "
                       "KFT_STREAM, KFT_BOOLEAN, KFT_SMALLINT, KFT_NONE, KFT_TABLE, KFT_FIELD, KFT_INDEX )"));
    // This type and TMAVSYMBOL are plain strings to a script, which is why OPERATOR and SYMBOL are
    // read with toString and are not checked against a list here.
    aLibrary.addType(QStringLiteral("TMAVOPERATOR"), QStringLiteral("STRING"));
    aLibrary.addType(QStringLiteral("TMAVSYMBOL"), QStringLiteral("STRING"));
    aLibrary.addConstant(QStringLiteral("SoAcs"), QStringLiteral("Longint"), -1);
    aLibrary.addConstant(QStringLiteral("SoDesc"), QStringLiteral("Longint"), 1);
    // Names the two classes without members, so that the declarations below can use them before
    // the typed addClass calls bind the same names to their C++ classes.
    aLibrary.addClass(QStringLiteral("TMAVFIELD"), QStringLiteral("TOBJECT"));
    aLibrary.addClass(QStringLiteral("TMAVFIELDS"), QStringLiteral("TLIST"));
    aLibrary.addType(QStringLiteral("TMAVFIELDEVENT"), QStringLiteral("Procedure(AFIELD : TMAVFIELD)"));

    // Each member gets the C++ object by reference and its arguments by index. A property with one
    // function is read-only and a second function is its setter. CREATE releases the smart pointer
    // from CreateMavField because a constructor binding returns a bare pointer.
    aLibrary.addClass<TMavField>(QStringLiteral("TMAVFIELD"), QStringLiteral("TOBJECT"))
        .constructor(QStringLiteral("constructor CREATE( AFIELDNAME : STRING; AFIELDTYPE : TMAVFIELDTYPE)"),
                     [](NativeCall &c) { return CreateMavField(c.toString(0), fieldType(c, 1)).release(); })
        .property(QStringLiteral("FTS"), QStringLiteral("STRING"),
                  [](TMavField &f, NativeCall &c) { c.setResult(f.FTS()); })
        .method(QStringLiteral("procedure DELETE"),
                [](TMavField &f, NativeCall &c) {
                    // a field that leaves its record belongs to the script from then on
                    if (f.Fields())
                        c.raise(
                            erCustomError,
                            QStringLiteral("Use DELETEFIELD of the record to remove field %1").arg(f.Name()));
                    // Reached only for a field without a record, such as one a script made with
                    // CREATE; for a field still in a record the raise above ends the call.
                    f.Delete();
                })
        .method(QStringLiteral("procedure CALLCHANGE"), [](TMavField &f, NativeCall &) { f.CallChange(); })
        .method(QStringLiteral("procedure SETISNULL"), [](TMavField &f, NativeCall &) { f.SetIsNull(); })
        .method(QStringLiteral("function FINDVALUE( AVALUE : STRING) : BOOLEAN"),
                [](TMavField &f, NativeCall &c) { c.setResult(f.FindValue(c.toString(0))); })
        .method(QStringLiteral("function COMPARE( AFIELD : TMAVFIELD) : SHORTINT"),
                [](TMavField &f, NativeCall &c) { c.setResult(f.Compare(fieldArg(c, 0))); })
        .method(QStringLiteral("function ISVALID : BOOLEAN"),
                [](TMavField &f, NativeCall &c) { c.setResult(f.IsValid()); })
        .method(QStringLiteral("procedure COPYFROM( AFIELD : TMAVFIELD)"),
                [](TMavField &f, NativeCall &c) { f.CopyFrom(fieldArg(c, 0)); })
        .property(
            QStringLiteral("ASINTEGER"), QStringLiteral("INTEGER"),
            [](TMavField &f, NativeCall &c) { c.setResult(f.GetInteger()); },
            [](TMavField &f, NativeCall &c) { f.SetInteger(c.toInt(0)); })
        .property(
            QStringLiteral("ASSMALLINT"), QStringLiteral("SMALLINT"),
            [](TMavField &f, NativeCall &c) { c.setResult(f.GetSmallint()); },
            [](TMavField &f, NativeCall &c) { f.SetSmallint(c.toInt(0)); })
        .property(
            QStringLiteral("ASSTRING"), QStringLiteral("STRING"),
            [](TMavField &f, NativeCall &c) { c.setResult(f.GetString()); },
            [](TMavField &f, NativeCall &c) { f.SetString(c.toString(0)); })
        .property(
            QStringLiteral("ASDATE"), QStringLiteral("TDATETIME"),
            [](TMavField &f, NativeCall &c) { c.setResult(f.GetDate()); },
            [](TMavField &f, NativeCall &c) { f.SetDate(c.toFloat(0)); })
        .property(
            QStringLiteral("ASFLOAT"), QStringLiteral("DOUBLE"),
            [](TMavField &f, NativeCall &c) { c.setResult(f.GetFloat()); },
            [](TMavField &f, NativeCall &c) { f.SetFloat(c.toFloat(0)); })
        .property(QStringLiteral("ISNULL"), QStringLiteral("BOOLEAN"),
                  [](TMavField &f, NativeCall &c) { c.setResult(f.GetIsNull()); })
        // the name is shared with the header the field was made from: scripts read it
        .property(QStringLiteral("FIELDNAME"), QStringLiteral("STRING"),
                  [](TMavField &f, NativeCall &c) { c.setResult(f.Name()); })
        .property(
            QStringLiteral("FIELDVALUE"), QStringLiteral("STRING"),
            [](TMavField &f, NativeCall &c) { c.setResult(f.GetValue()); },
            [](TMavField &f, NativeCall &c) { f.SetValue(c.toString(0)); })
        .property(QStringLiteral("OLDVALUE"), QStringLiteral("STRING"),
                  [](TMavField &f, NativeCall &c) { c.setResult(f.OldValue()); })
        .property(
            QStringLiteral("NVALUE"), QStringLiteral("STRING"),
            [](TMavField &f, NativeCall &c) { c.setResult(f.GetNValue()); },
            [](TMavField &f, NativeCall &c) { f.SetNValue(c.toString(0)); })
        .property(QStringLiteral("SQLVALUE"), QStringLiteral("STRING"),
                  [](TMavField &f, NativeCall &c) { c.setResult(f.GetSQLValue()); })
        .property(QStringLiteral("FIELDTYPE"), QStringLiteral("TMAVFIELDTYPE"),
                  [](TMavField &f, NativeCall &c) { c.setResult(qint64(f.FieldType())); })
        // the owning record is the host's: a script cannot move a field into another
        .property(QStringLiteral("FIELDS"), QStringLiteral("TMAVFIELDS"),
                  [](TMavField &f, NativeCall &c) { c.setResult(f.Fields()); })
        .property(
            QStringLiteral("CHANGED"), QStringLiteral("BOOLEAN"),
            [](TMavField &f, NativeCall &c) { c.setResult(f.Changed()); },
            [](TMavField &f, NativeCall &c) { f.SetChanged(c.toBool(0)); })
        .property(
            QStringLiteral("ONCHANGE"), QStringLiteral("TMAVFIELDEVENT"),
            [](TMavField &f, NativeCall &c) { eventResult(c, &f, f.OnChange()); },
            [](TMavField &f, NativeCall &c) { f.SetOnChange(eventArgument(c, &f)); })
        .property(
            QStringLiteral("ONCHANGEFIELD"), QStringLiteral("TMAVFIELDEVENT"),
            [](TMavField &f, NativeCall &c) { eventResult(c, &f, f.OnChangeField()); },
            [](TMavField &f, NativeCall &c) { f.SetOnChangeField(eventArgument(c, &f)); })
        .property(
            QStringLiteral("OPERATOR"), QStringLiteral("TMAVOPERATOR"),
            [](TMavField &f, NativeCall &c) { c.setResult(f.Operator()); },
            [](TMavField &f, NativeCall &c) { f.SetOperator(c.toString(0)); })
        .property(
            QStringLiteral("SYMBOL"), QStringLiteral("TMAVSYMBOL"),
            [](TMavField &f, NativeCall &c) { c.setResult(f.Symbol()); },
            [](TMavField &f, NativeCall &c) { f.SetSymbol(c.toString(0)); })
        .property(
            QStringLiteral("BPAR"), QStringLiteral("STRING"),
            [](TMavField &f, NativeCall &c) { c.setResult(f.BPar()); },
            [](TMavField &f, NativeCall &c) { f.SetBPar(c.toString(0)); })
        .property(
            QStringLiteral("APAR"), QStringLiteral("STRING"),
            [](TMavField &f, NativeCall &c) { c.setResult(f.APar()); },
            [](TMavField &f, NativeCall &c) { f.SetAPar(c.toString(0)); });

    // The template arguments give the C++ class and its base, the strings the same pair for
    // scripts, and the two must agree. STREAM has no setter, so a script can use the stream but
    // not assign another.
    aLibrary
        .addClass<TMavStreamField, TMavField>(QStringLiteral("TMAVSTREAMFIELD"), QStringLiteral("TMAVFIELD"))
        .property(QStringLiteral("STREAM"), QStringLiteral("TMEMORYSTREAM"),
                  [](TMavStreamField &f, NativeCall &c) { c.setResult(f.GetStream()); });
    // The field classes without members of their own are still registered, so that a script can
    // name them and use what they inherit from TMAVFIELD. Each base comes before the classes
    // derived from it: string before memo, integer before smallint and autoinc, date before
    // datetime.
    aLibrary.addClass<TMavStringField, TMavField>(QStringLiteral("TMAVSTRINGFIELD"),
                                                  QStringLiteral("TMAVFIELD"));
    aLibrary.addClass<TMavMemoField, TMavStringField>(QStringLiteral("TMAVMEMOFIELD"),
                                                      QStringLiteral("TMAVSTRINGFIELD"));
    aLibrary.addClass<TMavIntegerField, TMavField>(QStringLiteral("TMAVINTEGERFIELD"),
                                                   QStringLiteral("TMAVFIELD"));
    aLibrary.addClass<TMavSmallintField, TMavIntegerField>(QStringLiteral("TMAVSMALLINTFIELD"),
                                                           QStringLiteral("TMAVINTEGERFIELD"));
    aLibrary.addClass<TMavAutoincField, TMavIntegerField>(QStringLiteral("TMAVAUTOINCFIELD"),
                                                          QStringLiteral("TMAVINTEGERFIELD"));
    // TIMEFORMAT is declared on the date class only; TMAVDATETIMEFIELD below gets it through its
    // parent.
    aLibrary.addClass<TMavDateField, TMavField>(QStringLiteral("TMAVDATEFIELD"), QStringLiteral("TMAVFIELD"))
        .property(
            QStringLiteral("TIMEFORMAT"), QStringLiteral("BOOLEAN"),
            [](TMavDateField &f, NativeCall &c) { c.setResult(f.TimeFormat()); },
            [](TMavDateField &f, NativeCall &c) { f.SetTimeFormat(c.toBool(0)); });
    aLibrary.addClass<TMavDateTimeField, TMavDateField>(QStringLiteral("TMAVDATETIMEFIELD"),
                                                        QStringLiteral("TMAVDATEFIELD"));
    aLibrary.addClass<TMavFloatField, TMavField>(QStringLiteral("TMAVFLOATFIELD"),
                                                 QStringLiteral("TMAVFIELD"));
    // ASBOOLEAN exists only on this class, unlike ASINTEGER, ASSTRING and the other conversions of
    // TMAVFIELD, so a script needs the field as a TMAVBOOLEANFIELD to use it.
    aLibrary
        .addClass<TMavBooleanField, TMavField>(QStringLiteral("TMAVBOOLEANFIELD"),
                                               QStringLiteral("TMAVFIELD"))
        .property(
            QStringLiteral("ASBOOLEAN"), QStringLiteral("BOOLEAN"),
            [](TMavBooleanField &f, NativeCall &c) { c.setResult(f.GetBoolean()); },
            [](TMavBooleanField &f, NativeCall &c) { f.SetBoolean(c.toBool(0)); });

    // Three routes keep the settings' passwords from scripts: texts are built from readable(),
    // single fields pass through KelScriptField, and COPYFIELDS uses KelScriptRecord and
    // KelRecordToWrite. A new member that yields values or fields needs one of them.
    aLibrary.addClass<TMavFields>(QStringLiteral("TMAVFIELDS"), QStringLiteral("TLIST"))
        .constructor(QStringLiteral("constructor CREATE"), [](NativeCall &) { return new TMavFields; })
        .method(QStringLiteral("function ADDFIELD( AFIELDNAME : STRING; AFIELDTYPE : TMAVFIELDTYPE; "
                               "AFIELDVALUE : STRING) : TMAVFIELD"),
                [](TMavFields &r, NativeCall &c) {
                    // The type is checked while the arguments are evaluated, so an invalid one
                    // raises before AddField runs and leaves the record as it was.
                    c.setResult(r.AddField(c.toString(0), fieldType(c, 1), c.toString(2)));
                })
        // the settings' passwords stay out of every text and field a script gets
        .method(QStringLiteral("function GETWHERE : STRING"),
                [](TMavFields &r, NativeCall &c) { c.setResult(readable(r)->GetWhere()); })
        .method(QStringLiteral("function GETNAMES : STRING"),
                [](TMavFields &r, NativeCall &c) { c.setResult(readable(r)->GetNames()); })
        .method(QStringLiteral("function GETORDERNAMES : STRING"),
                [](TMavFields &r, NativeCall &c) { c.setResult(readable(r)->GetOrderNames()); })
        .method(QStringLiteral("function GETVALUES : STRING"),
                [](TMavFields &r, NativeCall &c) { c.setResult(readable(r)->GetValues()); })
        .method(QStringLiteral("procedure GETUPDATEFIELDS( ASQL : TSTRINGS)"),
                [](TMavFields &r, NativeCall &c) {
                    TStringList *lines = c.get<TStringList *>(0);
                    if (!lines)
                        c.raise(erCustomError, QStringLiteral("No string list given"));
                    // The lines go into the script's own list; the copy behind readable() lasts
                    // for the whole call and is gone after it.
                    readable(r)->GetUpdateFields(lines);
                })
        .method(QStringLiteral("procedure DELETEFIELD( AFIELDNAME : STRING)"),
                [](TMavFields &r, NativeCall &c) {
                    // The notice has to come first, while the field still exists, since scripts
                    // may hold references to it. A name that is not found gives no notice.
                    if (TMavField *field = r.FieldByName(c.toString(0)))
                        NotifyDestroyed(field);
                    r.DeleteField(c.toString(0));
                })
        .method(QStringLiteral("function FIELDBYNAME( NAME : STRING) : TMAVFIELD"),
                [](TMavFields &r, NativeCall &c) {
                    // Hands out the record's own field and not a copy, so what a script writes to
                    // it changes this record.
                    c.setResult(KelScriptField(&r, r.FieldByName(c.toString(0))));
                })
        .method(QStringLiteral("function EXISTS( AFIELDNAME : STRING) : BOOLEAN"),
                [](TMavFields &r, NativeCall &c) { c.setResult(r.Exists(c.toString(0))); })
        .method(QStringLiteral("function FINDVALUE( AVALUE : STRING) : TMAVFIELD"),
                [](TMavFields &r, NativeCall &c) {
                    // A named variable, because found points into this record and is still used in
                    // the next statement; a temporary would already have destroyed the settings'
                    // copy.
                    const Readable record = readable(r);
                    const TMavField *found = record->FindValue(c.toString(0));
                    // The match may belong to the copy, which ends with this call, so the field is
                    // looked up again by name in r. A value that only a password holds is not in
                    // the copy, and the result is nil.
                    c.setResult(found ? r.FieldByName(found->Name()) : nullptr);
                })
        .method(QStringLiteral("procedure COPYFIELDS( AFROMFIELDS : TMAVFIELDS)"),
                [](TMavFields &r, NativeCall &c) {
                    TMavFields *from = c.get<TMavFields *>(0);
                    // Nil and the record itself are accepted and change nothing. Without the
                    // second test the record's fields would be announced as destroyed and then
                    // copied from themselves.
                    if (!from || from == &r)
                        return;
                    // Both holders must outlive the CopyFields call, as from may point into either
                    // one. The local readable hides the function of that name in this block.
                    std::unique_ptr<TMavFields> readable, writable;
                    // The inner call takes the passwords out if the source is the settings, the
                    // outer one puts the target's own back if the target is. Between two ordinary
                    // records both holders stay empty and from is unchanged.
                    from = KelRecordToWrite(&r, KelScriptRecord(from, readable), writable);
                    // Runs only after the source is complete, because building it may read the
                    // passwords from the very fields announced here.
                    for (TMavField *field : r)
                        NotifyDestroyed(field); // the copy replaces them
                    r.CopyFields(from);
                })
        .property(QStringLiteral("FIELD"), QStringLiteral("TMAVFIELD INTEGER"),
                  [](TMavFields &r, NativeCall &c) {
                      // COUNT includes the settings' passwords, so an index below COUNT can still
                      // give nil here, and a script looping over the fields has to allow for it.
                      c.setResult(KelScriptField(&r, r.GetField(int(c.toInt(0)))));
                  })
        .property(QStringLiteral("COUNT"), QStringLiteral("INTEGER"),
                  [](TMavFields &r, NativeCall &c) { c.setResult(r.Count()); })
        .property(
            QStringLiteral("CHANGED"), QStringLiteral("BOOLEAN"),
            [](TMavFields &r, NativeCall &c) { c.setResult(r.Changed); },
            [](TMavFields &r, NativeCall &c) { r.SetChanged(c.toBool(0)); })
        .property(
            QStringLiteral("OWNER"), QStringLiteral("TOBJECT"),
            [](TMavFields &r, NativeCall &c) { c.setResult(recordOwner(r)); },
            [](TMavFields &r, NativeCall &c) { setRecordOwner(c, r); })
        .property(
            QStringLiteral("ONADDFIELD"), QStringLiteral("TMAVFIELDEVENT"),
            [](TMavFields &r, NativeCall &c) { eventResult(c, &r, r.OnAddField()); },
            [](TMavFields &r, NativeCall &c) { r.SetOnAddField(eventArgument(c, &r)); });

    // Both text functions take their argument through fieldType, so a number such as -1 raises
    // EConvertError before either conversion is called.
    aLibrary.addFunction(QStringLiteral("Function FieldTypeToStr(aFieldType : TMavFieldType) : String"),
                         [](NativeCall &c) { c.setResult(FieldTypeToStr(fieldType(c, 0))); });
    aLibrary.addFunction(QStringLiteral("Function FieldTypeToStrAssign(aFieldType : TMavFieldType) : String"),
                         [](NativeCall &c) { c.setResult(FieldTypeToStrAssign(fieldType(c, 0))); });
}
