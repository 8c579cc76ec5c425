// Script import of data lists and rows.
#include "kelc_data.h"

#include "kelddata.h"
#include "rtlstream.h"

using namespace kelscript;

namespace
{

// A record a script hands over: the list keeps it from now on.
std::unique_ptr<TMavFields> takeRecord(NativeCall &c, int i)
{
    // A nil argument returns an empty pointer before anything is adopted, and the setters that
    // call this then leave the list's current record in place.
    TMavFields *record = c.get<TMavFields *>(i);
    if (!record)
        return nullptr;
    // Adopting comes before the unique_ptr takes the same pointer. Without it the script side
    // could still count itself as owner of a record that the list will delete.
    c.adopt(i);
    return std::unique_ptr<TMavFields>(record);
}

// A script procedure as the list's open-result event, which passes the list as an untyped sender.
struct OpenRSHandler {
    // Kept as a typed handler so that the script procedure receives a list object and not a bare
    // pointer. The getter also reads the script method back out of this member.
    detail::ScriptHandler<TKelDDataList *> Handler;
    // The cast is unchecked: it holds only because the sender is a TKelDDataList pointer that was
    // turned into void*. A pointer to another class passed here would be undefined behaviour.
    void operator()(void *aSender) const { Handler(static_cast<TKelDDataList *>(aSender)); }
};

// Reads the event in one of three forms: unset, a script procedure, or a native handler. It is
// written by hand, unlike the two events declared with a member pointer, because this event's
// sender is untyped and needs OpenRSHandler in between.
void getOnOpenRS(TKelDDataList &o, NativeCall &c)
{
    // An unset event is answered with neither a method nor a native handler, which the setter
    // turns back into an empty event.
    if (!o.OnOpenRS) {
        detail::setEventResult(c, nullptr, typeid(TKelDataNotify), nullptr, {});
    } else if (const auto *script = o.OnOpenRS.target<OpenRSHandler>()) {
        // The std::function is asked whether it holds an OpenRSHandler. If so, the script gets its
        // own method back and not a native wrapper around it.
        detail::setEventResult(c, &script->Handler.method, typeid(TKelDataNotify), nullptr, {});
    } else {
        // The copy is shared by the returned value and the lambda that calls it, so a script can
        // keep and call the old handler even after the event has been given another one.
        auto copy = std::make_shared<TKelDataNotify>(o.OnOpenRS);
        // When a script calls the value, argument 0 is read as a list and converts to void* for
        // the native handler, the reverse of the cast in OpenRSHandler.
        detail::setEventResult(c, nullptr, typeid(TKelDataNotify), copy,
                               [copy](NativeCall &call) { (*copy)(call.get<TKelDDataList *>(0)); });
    }
}

// Counterpart of getOnOpenRS: it accepts each of the three forms that the getter gives out, so
// saving the event in a variable and assigning it back restores the same handler.
void setOnOpenRS(TKelDDataList &o, NativeCall &c)
{
    // Filled by eventArg when the value carries a native handler. The typeid given there has to
    // name the same type as the static_pointer_cast below, because a shared_ptr<void> carries no
    // type to check.
    std::shared_ptr<void> native;
    ScriptMethod method = detail::eventArg(c, c.count() - 1, typeid(TKelDataNotify), &native);
    // The native form is tested first and is unpacked directly, so a handler read and assigned
    // again does not gain another layer of wrapping. With neither form present the event is
    // cleared.
    if (native)
        o.OnOpenRS = *std::static_pointer_cast<TKelDataNotify>(native);
    else if (method.d)
        o.OnOpenRS = OpenRSHandler{{method}};
    else
        o.OnOpenRS = nullptr;
}

} // namespace

// Declares the two event types first, then the row class, then the list class whose events name
// those types.
void SIRegister_kelc_data(ScriptLibrary &aLibrary)
{
    // Accept is a var parameter, so the script procedure answers by changing it and not by
    // returning a result.
    aLibrary.addType(QStringLiteral("TKelDataSelectRowEvent"),
                     QStringLiteral("procedure (Fields : TMavFields; var Accept : Boolean)"));
    aLibrary.addType(QStringLiteral("TMavSelRecordCount"), QStringLiteral("procedure (aCount : Integer)"));

    // Status is widened to qint64 when read, so that it is handed over as a number and not as a
    // character type, and is narrowed to 8 bits when written.
    aLibrary.addClass<TKelDData, TKelDConItem>(QStringLiteral("TKELDDATA"), QStringLiteral("TKELDCONITEM"))
        .method(QStringLiteral("procedure Delete"), [](TKelDData &o, NativeCall &) { o.Delete(); })
        .method(QStringLiteral("procedure RevertDeleted"),
                [](TKelDData &o, NativeCall &) { o.RevertDeleted(); })
        .method(QStringLiteral("procedure Apply"), [](TKelDData &o, NativeCall &) { o.Apply(); })
        .property(
            QStringLiteral("Status"), QStringLiteral("Byte"),
            [](TKelDData &o, NativeCall &c) { c.setResult(qint64(o.Status)); },
            [](TKelDData &o, NativeCall &c) { o.Status = quint8(c.toInt(c.count() - 1)); });

    // Record properties differ in ownership: Head is read-only, SQLHead and SQLWhere take over the
    // record they are given, and Keys copies the fields into its own. Changed is the list's status
    // at index 0, while Status is the raw byte and cannot be assigned. Threaded, MaxRows and
    // SaveTableName are bound straight to members, so writing them runs no setter of the list.
    aLibrary
        .addClass<TKelDDataList, TKelDConOpenList>(QStringLiteral("TKELDDATALIST"),
                                                   QStringLiteral("TKELDCONOPENLIST"))
        .method(QStringLiteral("procedure OpenRS"), [](TKelDDataList &o, NativeCall &) { o.OpenRS(); })
        .method(QStringLiteral("procedure OpenToSave(aDir: String)"),
                [](TKelDDataList &o, NativeCall &c) { o.OpenToSave(c.toString(0)); })
        .method(QStringLiteral("procedure FillSQLForAllFields"),
                [](TKelDDataList &o, NativeCall &) { o.FillSQLForAllFields(); })
        .method(QStringLiteral("procedure GetTableFields"),
                [](TKelDDataList &o, NativeCall &) { o.GetTableFields(); })
        .method(QStringLiteral("procedure Stop"), [](TKelDDataList &o, NativeCall &) { o.Stop(); })
        .method(QStringLiteral("procedure Apply"), [](TKelDDataList &o, NativeCall &) { o.Apply(); })
        .method(QStringLiteral("procedure Revert"), [](TKelDDataList &o, NativeCall &) { o.Revert(); })
        .method(QStringLiteral("function CheckChanged: Boolean"),
                [](TKelDDataList &o, NativeCall &c) { c.setResult(o.CheckChanged()); })
        .property(QStringLiteral("RecordCount"), QStringLiteral("Integer"),
                  [](TKelDDataList &o, NativeCall &c) { c.setResult(o.RecordCount); })
        .property(
            QStringLiteral("SQL"), QStringLiteral("String"),
            [](TKelDDataList &o, NativeCall &c) { c.setResult(o.SQL() ? o.SQL()->Text() : QString()); },
            [](TKelDDataList &o, NativeCall &c) {
                // A list may have no SQL text object: reading then gives an empty string, and
                // writing does nothing.
                if (TStringList *sql = o.SQL())
                    sql->SetText(c.toString(c.count() - 1));
            })
        .property(QStringLiteral("Head"), QStringLiteral("TMavFields"),
                  [](TKelDDataList &o, NativeCall &c) { c.setResult(o.Head.get()); })
        .property(
            QStringLiteral("SQLHead"), QStringLiteral("TMavFields"),
            [](TKelDDataList &o, NativeCall &c) { c.setResult(o.GetSQLHead()); },
            [](TKelDDataList &o, NativeCall &c) {
                // Assigning nil skips the call, so it does not clear the present head. A real
                // record is moved in and belongs to the list afterwards.
                if (auto record = takeRecord(c, c.count() - 1))
                    o.SetSQLHead(std::move(record));
            })
        .property(
            QStringLiteral("SQLWhere"), QStringLiteral("TMavFields"),
            [](TKelDDataList &o, NativeCall &c) { c.setResult(o.GetSQLWhere()); },
            [](TKelDDataList &o, NativeCall &c) {
                // Same rule as for SQLHead: nil changes nothing, and any other record changes
                // owner.
                if (auto record = takeRecord(c, c.count() - 1))
                    o.SetSQLWhere(std::move(record));
            })
        .property(
            QStringLiteral("TableName"), QStringLiteral("String"),
            [](TKelDDataList &o, NativeCall &c) { c.setResult(o.GetTableName()); },
            [](TKelDDataList &o, NativeCall &c) { o.SetTableName(c.toString(c.count() - 1)); })
        .property(
            QStringLiteral("Keys"), QStringLiteral("TMavFields"),
            [](TKelDDataList &o, NativeCall &c) { c.setResult(o.Keys.get()); },
            [](TKelDDataList &o, NativeCall &c) {
                // the list keeps its own record: the given one is copied into it
                if (TMavFields *from = c.get<TMavFields *>(c.count() - 1)) {
                    o.Keys->Clear();
                    o.Keys->CopyFields(from);
                }
            })
        .field(QStringLiteral("Threaded"), QStringLiteral("Boolean"), &TKelDDataList::Threaded)
        .field(QStringLiteral("MaxRows"), QStringLiteral("Integer"), &TKelDDataList::MaxRows)
        .property(QStringLiteral("Status"), QStringLiteral("Byte"),
                  [](TKelDDataList &o, NativeCall &c) { c.setResult(qint64(o.Status)); })
        .property(
            QStringLiteral("Changed"), QStringLiteral("Boolean"),
            [](TKelDDataList &o, NativeCall &c) { c.setResult(o.GetStatus(0)); },
            [](TKelDDataList &o, NativeCall &c) { o.SetStatus(0, c.toBool(c.count() - 1)); })
        .field(QStringLiteral("SaveTableName"), QStringLiteral("String"), &TKelDDataList::SaveTableName)
        .event(QStringLiteral("OnSelectRow"), QStringLiteral("TKelDataSelectRowEvent"),
               &TKelDDataList::OnSelectRow)
        .event(QStringLiteral("OnRecordCount"), QStringLiteral("TMavSelRecordCount"),
               &TKelDDataList::OnRecordCount)
        .property(QStringLiteral("OnOpenRS"), QStringLiteral("TNotifyEvent"), getOnOpenRS, setOnOpenRS);
}

// Fills a fresh library inside the base initialiser, because the base constructor takes it as its
// argument.
TIFPS3CE_KelCData::TIFPS3CE_KelCData()
    : TIFPS3Plugin([] {
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_kelc_data(*library);
          return library;
      }())
{
}
