// Lists kept in tables of their own.
#include "kelutbllist.h"

#include "keludbcommon.h"
#include "keluservices.h"
#include "rtlexceptions.h"
#include "rtlformat.h"
#include "udbtools.h"

namespace
{

const QString kSaveProperty = QStringLiteral("save_property");

// Clears bit 1 of "save_property" for as long as the object lives, then puts back the value it
// found, also when an exception leaves the scope. Restoring the old value instead of simply
// setting the bit lets guards nest: an inner one finds false and leaves false for the outer one.
class NoSaveOnApply
{
public:
    NoSaveOnApply() : m_was(KelSettingBit(kSaveProperty, 1)) { KelSetSettingBit(kSaveProperty, 1, false); }
    ~NoSaveOnApply() { KelSetSettingBit(kSaveProperty, 1, m_was); }

private:
    bool m_was;
};

// The callers return right after this call, so none of them runs on with missing data should it
// come back.
void errRaise(quint16 aTypeObject, const QString &aModule, const QString &aCode, const QString &aMessage)
{
    KelError().ErrRaise(aTypeObject, aModule, aCode, aMessage, kelRaiseError);
}

// The looked-up text may hold placeholders that do not fit the arguments. Format then throws
// EConvertError and the English text, written next to the call, is used instead, so a bad
// translation cannot break a save. A text without a percent sign is logged as it stands.
void logFormatted(const QString &aKey, const QString &aEnglish, const QList<QVariant> &aArgs)
{
    const QString text = KelTextOr(aKey, aEnglish);
    try {
        KelProperties().WriteToLog(text.contains(u'%') ? Format(text, aArgs) : text);
    } catch (const EConvertError &) {
        KelProperties().WriteToLog(Format(aEnglish, aArgs));
    }
}

} // namespace

bool KelValidTableName(const QString &aName)
{
    // A single dot passes and two in a row do not: "a.b" is accepted, "a..b" is refused. Exactly
    // 128 characters are still allowed.
    if (aName.trimmed().isEmpty() || aName.size() > 128 || aName.contains(QStringLiteral("..")))
        return false;
    for (QChar c : aName) {
        // Refuses characters that cannot be seen in a name, such as a tab or a zero-width joiner.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
        if (QStringLiteral("\"'`[];/\\").contains(c))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// TKelCustomListObject

TKelCustomListObject::TKelCustomListObject(TKelObject *aOwner) : TKelListObject(aOwner) {}

TKelCustomListObject::~TKelCustomListObject() = default;

QString TKelCustomListObject::GetTableName()
{
    // The caption is stored before the message goes out, so a handler can read it in TableName and
    // overwrite it there. A caption changed later does not move the list to another table.
    if (TableName.isEmpty()) {
        TableName = GetCaption();
        SendMessage(nullptr, QStringLiteral("GetTableName"), atBefore);
    }
    // Checked on each call, not only the first, because TableName is a public field and handlers
    // write to it. An empty caption that no handler replaces ends here too.
    if (!KelValidTableName(TableName))
        throw EAbort(QStringLiteral("\"%1\" cannot be a table name").arg(TableName));
    return TableName;
}

TMavSelector *TKelCustomListObject::GetSelector()
{
    // The list owns the selector. Load destroys it when done, so the next load starts with empty
    // Select, From, Where and Order parts; do not keep the pointer beyond that.
    if (!Selector)
        Selector = std::make_unique<TMavSelector>(GetDb());
    return Selector.get();
}

bool TKelCustomListObject::GetUseData() const
{
    return KelProperties().UseData();
}

std::unique_ptr<TMavFields> TKelCustomListObject::CreateFieldsStructure()
{
    // Without a structure the result is an empty set, never nullptr. Only names and types are
    // carried over, since lengths and scales matter just for creating the table.
    auto values = std::make_unique<TMavFields>();
    if (std::unique_ptr<TMavTableFields> structure = CreateStructure())
        for (TMavField *column : *structure)
            values->AddField(column->Name(), column->FieldType());
    return values;
}

void TKelCustomListObject::CheckTable()
{
    TMavDBModel *db = GetDb();
    // Leaving here keeps TableChecked false, so a list that gets its database later is still
    // checked then.
    if (!GetUseData() || TableChecked || !db)
        return;
    const QString table = GetTableName();
    // A database that cannot list its tables (a lost connection) is an error, not a missing
    // table: the check runs again next time.
    db->InfoTables();
    // Set before the search and the creation: when creating the table fails, this list object does
    // not try again.
    TableChecked = true;
    // Case is ignored, so an existing "ORDERS" serves a list named "Orders". Only the name is
    // compared; the columns of a table that is already there are left as they are.
    for (int i = 0; db->Tables && i < db->Tables->Count(); ++i)
        if ((*db->Tables)[i].compare(table, Qt::CaseInsensitive) == 0)
            return;
    std::unique_ptr<TMavTableFields> structure = CreateStructure();
    TMavTablePropertiesClass propertiesClass = GetPropertiesClass(db->ModelName);
    if (!propertiesClass) {
        errRaise(TypeObject, QStringLiteral("CustomListObject"), QStringLiteral("cannot_create_table"),
                 QStringLiteral("%1: model %2 has no table generator").arg(table, db->ModelName));
        return;
    }
    std::unique_ptr<TMavTableProperties> properties = propertiesClass(db);
    properties->Fields->Clear();
    properties->SetTableName(table);
    if (!structure) {
        errRaise(TypeObject, QStringLiteral("CustomListObject"), QStringLiteral("field_list_not_exists"),
                 table);
        return;
    }
    // The cast is unchecked, so an override of CreateStructure must add TMavTableField objects
    // only.
    for (TMavField *f : *structure) {
        auto *column = static_cast<TMavTableField *>(f);
        properties->Fields->AddField(column->Name(), column->FieldType(), column->Length, column->Scale);
    }
    try {
        properties->CreateTable();
    } catch (const std::exception &e) {
        errRaise(TypeObject, QStringLiteral("CustomListObject"), QStringLiteral("cannot_create_table"),
                 QString::fromUtf8(e.what()));
    }
}

void TKelCustomListObject::Save()
{
    TKelListObject::Save();
}

void TKelCustomListObject::Load()
{
    // Must stay ahead of the loop, because each row goes through BeginEdit and ApplyEdit with the
    // bit cleared.
    NoSaveOnApply noSave;
    if (SendMessage(nullptr, QStringLiteral("Load"), atBefore) && GetDb() && GetUseData()) {
        // Drops the selector when the block ends, also by an exception. It is declared before the
        // first use of the selector, and the rows belong to the select, so neither may be used
        // after the block.
        struct DropSelector {
            std::unique_ptr<TMavSelector> &selector;
            ~DropSelector() { selector.reset(); }
        } drop{Selector};
        // Comes before the select is run, which would otherwise ask for a table that may not exist
        // yet.
        CheckTable();
        TMavSelector *select = GetSelector();
        // The list fills the select first and the behaviour objects get it afterwards, so they can
        // add to or change a complete query before it runs.
        hndlSelector(select);
        SendMessage(select, QStringLiteral("LoadSelector"), atBefore);
        select->Execute();
        const quint16 childType = GetCommon()->ChildType();
        for (TMavFields *row : *select->Rows) {
            std::unique_ptr<TKelItemObject> item = NewItem();
            // A provisional type: hndlAcceptRow may replace it with the one stored in the row, and
            // the "LoadRow" message then goes to the item with its final type.
            item->TypeObject = childType;
            bool accept = true;
            hndlAcceptRow(item.get(), row, accept);
            if (accept)
                accept = item->SendMessage(row, QStringLiteral("LoadRow"), atBefore);
            // Stops an item from being placed beneath itself: in the child list of item 5, a row
            // with ident 5 is skipped. An ID of 0 belongs to no stored row and is not compared.
            if (accept && item->ID != 0 && AncestorHasId(item->ID)) {
                KelProperties().WriteToLog(
                    QStringLiteral("%1 row %2 is its own ancestor; skipped").arg(TableName).arg(item->ID));
                accept = false;
            }
            // A refused item was never adopted, so it is destroyed with its unique_ptr.
            if (!accept)
                continue;
            TKelItemObject *added = AdoptItem(std::move(item));
            // hndlAcceptRow has just set the order from the row; without this reset the next Save
            // would take it for a move.
            added->Order->SetChanged(false);
            added->CanChanging = false;
            added->BeginEdit();
            // New has to run before the copying below, since it gives the item the attributes that
            // GetFBN looks up. Columns without an attribute of the same name are passed over.
            added->New();
            for (TMavField *column : *row)
                if (TMavField *attribute = added->GetFBN(column->Name()))
                    attribute->CopyFrom(column);
            // The columns arrive marked changed; a loaded value is no change.
            added->Fields->SetChanged(false);
            // Runs after the values are in, so "Load" handlers see a filled item.
            added->Load();
            added->ApplyEdit();
            added->CanChanging = true;
            // Marks the item as an existing row, so a later Save updates it instead of inserting a
            // second one. The change mark is cleared last, after the steps that could set it.
            added->Inserted = false;
            added->SetChanged(false);
        }
    }
    // Also sent when the "Load" message was refused or there is no database, but not after an
    // exception.
    SendMessage(nullptr, QStringLiteral("Load"), atAfter);
}

// ---------------------------------------------------------------------------------------------
// TKelCustomItemObject

void TKelCustomItemObject::Load()
{
    SendMessage(nullptr, QStringLiteral("Load"), atBefore);
    SendMessage(nullptr, QStringLiteral("Load"), atAfter);
}

void TKelCustomItemObject::Save()
{
    if (!KelProperties().UseData())
        return;
    saveOwnTable(false);
}

// Writes the row first, then hands its ID to the child list and saves that, all within one
// transaction object. aTableVariant selects the module named in errors, the form of the detail log
// and whether "ident" is taken out of an update.
void TKelCustomItemObject::saveOwnTable(bool aTableVariant)
{
    const QString module =
        aTableVariant ? QStringLiteral("TblListObject") : QStringLiteral("CustomItemObject");
    KelError().ErrTry();
    try {
        TKelSaveTransaction transaction(this);
        // The order is asked for separately, so an item that was only moved is still written.
        if (SendMessage(nullptr, QStringLiteral("Save"), atBefore) && (GetChanged() || Order->Changed())) {
            auto *list = dynamic_cast<TKelCustomListObject *>(Owner);
            if (!list)
                throw EAbort(
                    QStringLiteral("An item of type %1 is not in a list kept in a table").arg(TypeObject));
            TMavDBModel *db = GetDb();
            if (!db)
                throw EAbort(QStringLiteral("No layout database for the object of type %1").arg(TypeObject));
            // Called while the item still has its old ID, Inserted flag and change marks, which
            // are altered below.
            TKelSaveTransaction::Remember(this);
            const bool logObject = KelSettingBit(kSaveProperty, 2);
            std::unique_ptr<TMavFields> values = list->CreateFieldsStructure();
            const QString table = list->GetTableName();
            // Turns a missing column into an error that names it, instead of a null pointer; the
            // handler below reports it.
            auto valueField = [&](const QString &name) {
                TMavField *f = values->FieldByName(name);
                if (!f)
                    throw EAbort(QStringLiteral("Table %1 has no column %2").arg(table, name));
                return f;
            };
            // A new row takes every attribute, changed or not.
            if (Inserted) {
                for (TMavField *attribute : *Fields)
                    valueField(attribute->Name())->CopyFrom(attribute);
                // A list carries the ID of the item it hangs below, and that is what links the
                // rows of one table to their parents.
                valueField(QStringLiteral("parent"))->SetInteger(list->ID);
                valueField(QStringLiteral("typobj"))->SetInteger(TypeObject);
                valueField(QStringLiteral("itmord"))->SetInteger(Order->GetInteger());
                db->Insert(values.get(), table);
                // Read directly after the insert, before the child list can insert rows of its
                // own.
                ID = db->LastIdent;
                if (logObject)
                    logFormatted(QStringLiteral("keluobject.insert_object_id___d__typeobject___d"),
                                 QStringLiteral("Insert object Id: %d, TypeObject: %d"), {ID, TypeObject});
                Inserted = false;
            } else {
                bool logDetail = false;
                if (logObject) {
                    logFormatted(QStringLiteral("keluobject.update_object_id_d"),
                                 QStringLiteral("Update object Id%d"), {ID});
                    logDetail = KelSettingBit(kSaveProperty, 3);
                }
                TMavFields where;
                where.AddField(QStringLiteral("ident"), kft_integer, QString::number(ID));
                // Reduces the set to the columns to write. With attributes a, b and c of which
                // only b changed, and the order unchanged, the table variant updates just b and
                // "parent".
                for (int i = Fields->Count() - 1; i >= 0; --i) {
                    TMavField *attribute = Fields->GetField(i);
                    if (attribute->Changed())
                        valueField(attribute->Name())->CopyFrom(attribute);
                    else
                        values->DeleteField(attribute->Name());
                }
                valueField(QStringLiteral("parent"))->SetInteger(list->ID);
                values->DeleteField(QStringLiteral("typobj"));
                if (Order->Changed())
                    valueField(QStringLiteral("itmord"))->SetInteger(Order->GetInteger());
                else
                    values->DeleteField(QStringLiteral("itmord"));
                if (aTableVariant)
                    values->DeleteField(QStringLiteral("ident"));
                values->SetChanged(true); // what is left is what changed
                db->Update(values.get(), &where, table);
                if (logDetail) {
                    if (aTableVariant)
                        logFormatted(QStringLiteral("keluobject.update_id__"), QStringLiteral("Update ID: "),
                                     {ID});
                    else
                        KelProperties().WriteToLog(QStringLiteral("Update ID: "));
                }
            }
            // Reached only when the insert or update did not throw, so a failed row stays marked
            // as changed.
            Order->SetChanged(false);
            SetChanged(false);
        }
        // Must precede the child save. When a new item receives ID 12, its child rows are stored
        // with parent 12.
        if (Child)
            Child->ID = ID;
        SendMessage(nullptr, QStringLiteral("Save"), atAfter);
        // Outside the test for changes above, because something below an unchanged item may have
        // changed.
        if (Child)
            Child->Save();
        transaction.Finish();
    } catch (const std::exception &e) {
        KelError().ErrRaise(TypeObject, module, QStringLiteral("cannot_save_application_data"),
                            QString::fromUtf8(e.what()), kelRaiseError);
        TKelSaveTransaction::Fail();
    }
}

void TKelCustomItemObject::Delete()
{
    // Kept as a row of a table that its behaviour names (the list's caption is no table), or a
    // folder that is never stored: deleted as every such item is.
    if (KelOwnTableItem(this) || KelNeverStored(this)) {
        TKelItemObject::Delete();
        return;
    }
    // ID 0 means that no row was ever written, so there is nothing to delete.
    if (!KelProperties().UseData() || ID == 0)
        return;
    auto *list = dynamic_cast<TKelCustomListObject *>(Owner);
    TMavDBModel *db = GetDb();
    if (!list || !db)
        return;
    // The rows of the child list go first, so that none is left without its parent.
    if (TKelListObject *child = GetChild())
        child->Delete();
    TMavFields where;
    where.AddField(QStringLiteral("ident"), kft_integer, QString::number(ID));
    db->Delete(&where, list->GetTableName());
    if (KelSettingBit(kSaveProperty, 2))
        logFormatted(QStringLiteral("keluobject.delete_object_id___d"),
                     QStringLiteral("Delete object ID: %d"), {ID});
}

// ---------------------------------------------------------------------------------------------
// TKelTblListObject

std::unique_ptr<TKelItemObject> TKelTblListObject::makeProbe()
{
    // The type is set before New, because the attributes depend on it. The probe has the list as
    // owner but is not adopted, so it vanishes with the caller's pointer.
    auto probe = std::make_unique<TKelTblItemObject>(this);
    probe->TypeObject = GetCommon()->ChildType();
    probe->New();
    return probe;
}

TKelItemObject *TKelTblListObject::AddItemType(quint16 aTypeObject)
{
    return TKelCustomListObject::AddItemType(aTypeObject);
}

void TKelTblListObject::hndlSelector(TMavSelector *aSelector)
{
    // The attribute columns come from the same kind of probe that CreateStructure uses, so the
    // select and the created table name the same columns.
    std::unique_ptr<TKelItemObject> probe = makeProbe();
    aSelector->Select->AddField(QStringLiteral("ident"), kft_autoinc);
    aSelector->Select->AddField(QStringLiteral("parent"), kft_integer);
    aSelector->Select->AddField(QStringLiteral("itmord"), kft_integer);
    aSelector->Select->AddField(QStringLiteral("typobj"), kft_integer);
    for (TMavField *attribute : *probe->Fields)
        aSelector->Select->AddField(attribute->Name(), attribute->FieldType());
    aSelector->From->AddField(GetTableName(), kft_table);
    aSelector->Order->AddField(QStringLiteral("itmord"), kft_integer, QStringLiteral("-1"));
    // Limits the select to the rows that were saved with this list's ID as their parent, so
    // several lists can share a table.
    aSelector->Where->AddField(QStringLiteral("parent"), kft_integer, QString::number(ID));
}

void TKelTblListObject::hndlAcceptRow(TKelItemObject *aItem, TMavFields *aRow, bool &aAccept)
{
    // ID and order are taken only along with a type. The ID must be set here, since Load compares
    // it with the ancestors right afterwards.
    if (TMavField *type = aRow->FieldByName(QStringLiteral("typobj"))) {
        aItem->TypeObject = quint16(type->GetInteger());
        if (TMavField *ident = aRow->FieldByName(QStringLiteral("ident")))
            aItem->ID = qint32(ident->GetInteger());
        if (TMavField *order = aRow->FieldByName(QStringLiteral("itmord")))
            aItem->Order->SetInteger(order->GetInteger());
    }
    aAccept = true;
}

std::unique_ptr<TMavTableFields> TKelTblListObject::CreateStructure()
{
    std::unique_ptr<TKelItemObject> probe = makeProbe();
    auto structure = std::make_unique<TMavTableFields>();
    auto add = [&](const QString &name, TMavFieldType type, int length, bool notNull) {
        structure->Add(std::make_unique<TMavTableField>(name, type, length, 0, notNull));
    };
    // The database numbers the rows itself; saving reads that number back through LastIdent.
    add(QStringLiteral("ident"), kft_autoinc, 0, false);
    add(QStringLiteral("parent"), kft_integer, 0, false);
    add(QStringLiteral("typobj"), kft_integer, 0, false);
    add(QStringLiteral("itmord"), kft_integer, 0, false);
    // Strings get a length of 80, other types 0. Attributes are the only columns declared not
    // null.
    for (TMavField *attribute : *probe->Fields)
        add(attribute->Name(), attribute->FieldType(), attribute->FieldType() == kft_string ? 80 : 0, true);
    return structure;
}

// ---------------------------------------------------------------------------------------------
// TKelTblItemObject

void TKelTblItemObject::Save()
{
    saveOwnTable(true);
}
