// Table-backed behaviour objects.
#include "keludbcommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "kelcoretypes.h"
#include "keludbfill.h"
#include "olog.h"
#include "rtlexceptions.h"
#include "rtlformat.h"
#include "udbddl.h"
#include "udbtools.h"

namespace
{

// Stores objects in database tables, through behaviour objects that answer the "Save" and "Load"
// messages of their Data. A list behaviour checks or creates its table, reads rows into new items,
// and on saving deletes the removed rows before it saves the items; an item behaviour inserts or
// updates its own row. The table definition gives the columns, and the ident column ties a row to
// the item's ID. A failed save is reported through KelError and TKelSaveTransaction::Fail. With
// UseData off these two messages are still answered, but no row is touched.
void errRaise(quint16 aTypeObject, const QString &aModule, const QString &aCode, const QString &aMessage)
{
    KelError().ErrRaise(aTypeObject, aModule, aCode, aMessage, kelRaiseError);
}

// Plain value fields with the definition's columns (name, type and default value); the type
// text that a column definition shows as its value is not a value.
std::unique_ptr<TMavFields> valueFields(const TKelTableDef *aDef)
{
    // The set is a new one owned by the caller, so changing it leaves the shared definition alone.
    // Without a definition it is empty, not null.
    auto values = std::make_unique<TMavFields>();
    if (aDef && aDef->TableFields)
        for (TMavField *column : *aDef->TableFields)
            values->AddField(column->Name(), column->FieldType(), column->GetValue());
    return values;
}

const TKelTableDef *requireDef(const TKelTableDef *aDef, const std::type_index &aClass)
{
    if (!aDef || !aDef->TableFields)
        throw EAbort(QStringLiteral("No table definition for %1").arg(QString::fromLatin1(aClass.name())));
    return aDef;
}

// The columns of the definition that a table made by an earlier version lacks are added; an order
// column numbers the rows as they were inserted.
void addMissingColumns(TMavDBModel *aDb, const TKelTableDef *aDef, TMavTableProperties *aGenerator,
                       const QStringList &aOrderColumns)
{
    // Does nothing unless the generator can write column DDL and the model can list the table's
    // columns: without that list each column would look missing.
    auto *ddl = dynamic_cast<TMavDefaultProperties *>(aGenerator);
    std::unique_ptr<TMavFields> columns = aDb->GetTableFields(aDef->TableName);
    if (!ddl || !columns)
        return;
    const QString table = aDb->QuoteName(aDef->TableName);
    for (TMavField *f : *aGenerator->Fields) {
        auto *column = dynamic_cast<TMavTableField *>(f);
        bool present = false;
        // Names are compared without case, because a server may report them in another case than
        // the definition; a false miss would add the column a second time.
        for (TMavField *c : *columns)
            present = present || c->Name().compare(f->Name(), Qt::CaseInsensitive) == 0;
        if (!column || present)
            continue;
        aDb->ExecStatement(
            QStringLiteral("ALTER TABLE %1 ADD %2").arg(table, ddl->GetSQLCreateField(column)));
        // The list holds entries of the form table.column. Rows already there get their ident as
        // order number, so the row with ident 7 gets 7 and the old sequence is kept.
        if (aOrderColumns.contains(aDef->TableName + u'.' + f->Name(), Qt::CaseInsensitive))
            aDb->ExecStatement(
                QStringLiteral("UPDATE %1 SET %2 = %3")
                    .arg(table, aDb->QuoteName(f->Name()), aDb->QuoteName(QStringLiteral("ident"))));
    }
}

// A loaded row as the log shows it: its values in where form; long texts (a dialect's DDL
// scripts, hundreds of lines) only under "Loged detail" (bit 3 of log_detailed).
QString loggedRow(TMavFields *aRow)
{
    if ((KelProperties().GetSettingInt(QStringLiteral("log_detailed"), 0) & 8) != 0)
        return aRow->GetWhere();
    TMavFields shown;
    for (TMavField *f : *aRow)
        if (f->FieldType() != kft_memo)
            shown.AddField(f->Name(), f->FieldType(), f->GetValue(), TMavKeepCase{});
    return shown.GetWhere();
}

template <class T> T *behaviourOf(TKelObject *aObject)
{
    // Takes the first match in the order of the list, where a class derived from T matches too. No
    // object, or one without a behaviour list, gives null.
    TKelCommonList *commons = aObject ? aObject->GetCommon() : nullptr;
    for (int i = 0; commons && i < commons->Count(); ++i)
        if (auto *found = dynamic_cast<T *>(commons->GetCommon(i)))
            return found;
    return nullptr;
}

} // namespace

TKelCdbItem *KelOwnTableItem(TKelObject *aItem)
{
    return behaviourOf<TKelCdbItem>(aItem);
}

bool KelNeverStored(TKelObject *aObject)
{
    return behaviourOf<TKelCNotSaveItem>(aObject) || behaviourOf<TKelCNotSaveList>(aObject);
}

bool KelOwnTableList(TKelObject *aList)
{
    return behaviourOf<TKelCdbList>(aList) != nullptr;
}

bool KelIsMissingTableError(const QString &aMessage)
{
    // Typical English wordings of several database servers, matched anywhere in the message. A hit
    // makes CheckTable create the table; any other message is reported as an error.
    static const char *const phrases[] = {"no such table",  "does not exist",      "doesn't exist",
                                          "table unknown",  "invalid object name", "unknown table",
                                          "could not find", "table not found"};
    for (const char *phrase : phrases)
        if (aMessage.contains(QString::fromLatin1(phrase), Qt::CaseInsensitive))
            return true;
    return false;
}

std::unique_ptr<TMavDBModel> KelOpenLayoutDb(const QString &aModel, const QString &aAlias,
                                             const QString &aLogin, const QString &aPassword)
{
    try {
        const QString file = QDir::fromNativeSeparators(aAlias);
        // Only a SQLite alias that names a file on disk is prepared here. Other models, an empty
        // alias and the in-memory database go straight to OpenDbModel.
        if (aModel.compare(QStringLiteral("NATIVE-SQLITE"), Qt::CaseInsensitive) == 0 && !file.isEmpty() &&
            file != u":memory:" && !QFileInfo::exists(file)) {
            const QString dir = QFileInfo(file).absolutePath();
            if (!QDir().mkpath(dir))
                Abort(Format(QStringLiteral("Cannot open database %s. Cannot create directory %s"),
                             {file, dir}));
            QFile created(file);
            // NewOnly: a file made meanwhile by another process is opened, never truncated.
            if (!created.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !QFileInfo::exists(file))
                Abort(Format(QStringLiteral("Cannot open database %s. %s"), {file, created.errorString()}));
        }
        return OpenDbModel(aModel, aAlias, aLogin, aPassword);
    } catch (const Exception &e) {
        // Failures of the steps above leave from here with the password taken out, since a
        // driver's text may repeat the connection data.
        Abort(HidePasswords(e.Message(), aPassword));
    } catch (const std::exception &e) {
        Abort(HidePasswords(QString::fromUtf8(e.what()), aPassword));
    }
}

// ---------------------------------------------------------------------------------------------
// TKelCdbList

TKelCdbList::TKelCdbList(TKelObject *aObject, const QString &aName) : TKelCCOpenList(aObject, aName) {}

TKelCdbList::~TKelCdbList() = default;

TMavDBModel *TKelCdbList::GetDatabase()
{
    return Data ? Data->GetDb() : nullptr;
}

const TKelTableDef *TKelCdbList::GetTableDef()
{
    // A definition that was found is kept, but a failed lookup is not, so it is tried again at the
    // next call.
    if (!TableDef && TblClass)
        TableDef = KelProperties().FindByClass(*TblClass);
    return TableDef;
}

TMavSelector *TKelCdbList::GetLoadSelect()
{
    // The selector is made once and reused by later loads, bound to the database of the first
    // call; load clears it each time.
    if (!LoadSelect)
        LoadSelect = std::make_unique<TMavSelector>(GetDatabase());
    return LoadSelect.get();
}

QString TKelCdbList::tableName()
{
    const TKelTableDef *def = GetTableDef();
    if (!def)
        throw EAbort(QStringLiteral("No table definition for the list of type %1").arg(TypeObject));
    return def->TableName;
}

void TKelCdbList::CheckTable()
{
    const TKelTableDef *def = GetTableDef();
    if (!def || !def->TableFields || def->TableFields->Count() == 0)
        return;
    // Naming each column of the definition makes the query fail on a missing table and on a
    // missing column alike.
    TMavSelector probe(GetDatabase());
    for (TMavField *column : *def->TableFields)
        probe.Select->AddField(column->Name(), column->FieldType());
    probe.From->AddField(def->TableName, kft_table);
    TMavField *first = def->TableFields->GetField(0);
    // The condition keeps the probe small and must fit the type of the first column, or a strict
    // server would refuse a good table. The rows found are not used.
    switch (first->FieldType()) {
    case kft_integer:
    case kft_autoinc:
        probe.Where->AddField(first->Name(), kft_integer, QStringLiteral("-666"));
        break;
    case kft_date:
        probe.Where->AddField(first->Name(), kft_date, QStringLiteral("1.1.1990"));
        break;
    default:
        probe.Where->AddField(first->Name(), kft_string, QStringLiteral("Kelbase"));
        break;
    }
    try {
        probe.Execute();
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        if (KelIsMissingTableError(message))
            CreateTable();
        else
            errRaise(TypeObject, QStringLiteral("CustomListObject"), QStringLiteral("cannot_open_table"),
                     def->TableName + QStringLiteral("\r\n") + message);
    }
}

void TKelCdbList::CreateTable()
{
    const TKelTableDef *def = GetTableDef();
    TMavDBModel *db = GetDatabase();
    if (!def || !db)
        return;
    try {
        TMavTablePropertiesClass propertiesClass = GetPropertiesClass(db->ModelName);
        if (!propertiesClass)
            throw EAbort(QStringLiteral("Model %1 has no table generator").arg(db->ModelName));
        std::unique_ptr<TMavTableProperties> properties = propertiesClass(db);
        // Drops whatever columns the generator brought along, so that the table has just those of
        // the definition.
        properties->Fields->Clear();
        properties->SetTableName(def->TableName);
        for (TMavField *f : *def->TableFields) {
            auto *column = dynamic_cast<TMavTableField *>(f);
            properties->Fields->AddField(f->Name(), f->FieldType(), column ? column->Length : 0,
                                         column ? column->Scale : 0);
        }
        properties->CreateTable();
    } catch (const std::exception &e) {
        errRaise(TypeObject, QStringLiteral("CustomListObject"), QStringLiteral("cannot_create_table"),
                 QString::fromUtf8(e.what()));
    }
}

bool TKelCdbList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    const bool result = TKelCommon::SendMessage(aSender, aMessage, aTime);
    // Both messages are answered here in full, and false makes the combined answer of
    // TKelCommonList::SendMessage false. That holds with UseData off as well; then just the
    // database work is skipped.
    if (aTime == atBefore && aMessage.compare(QStringLiteral("Save"), Qt::CaseInsensitive) == 0) {
        if (KelProperties().UseData())
            save();
        return false;
    }
    if (aTime == atBefore && aMessage.compare(QStringLiteral("Load"), Qt::CaseInsensitive) == 0) {
        if (KelProperties().UseData())
            load();
        return false;
    }
    // "Paste" names the object copied from, which stays stored where it is: the copy the paste
    // makes is the new one.
    return result;
}

bool TKelCdbList::save()
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    if (!list)
        return false;
    try {
        // Opened before the first statement, so that the deletions and the items' saves belong to
        // one unit; Finish gives its outcome.
        TKelSaveTransaction transaction(list, true);
        TMavDBModel *db = GetDatabase();
        if (!db)
            throw EAbort(QStringLiteral("No layout database for the list of type %1").arg(TypeObject));
        const QString table = tableName();
        for (int i = 0; i < list->DeletedCount(); ++i) {
            TKelItemObject *item = list->GetDeletedItem(i);
            if (item->ID == 0)
                continue; // never stored
            TMavFields where;
            where.AddField(QStringLiteral("ident"), kft_integer, QString::number(item->ID));
            db->Delete(&where, table);
        }
        for (int i = 0; i < list->Count(); ++i)
            list->GetItem(i)->Save();
        return transaction.Finish();
    } catch (const std::exception &e) {
        errRaise(TypeObject, QStringLiteral("CustomListObject"),
                 QStringLiteral("cannot_save_application_data"), QString::fromUtf8(e.what()));
        // The transaction object is already destroyed here, as it lived in the try block. Fail is
        // static and can still be called, so that a save around this one can learn of the failure.
        TKelSaveTransaction::Fail();
        return false;
    }
}

void TKelCdbList::load()
{
    auto *list = dynamic_cast<TKelListObject *>(Data);
    // A list made outside any tree (a probe for its fields) has no database to read.
    if (!list || !GetDatabase())
        return;
    try {
        CheckTable();
        const QString table = tableName();
        TMavSelector *select = GetLoadSelect();
        select->Clear();
        std::unique_ptr<TMavFields> columns = GetDatabase()->GetTableFields(table);
        if (columns)
            select->SetSelect(std::move(columns));
        select->From->AddField(table, kft_table);
        // This message is the point at which handlers can narrow or order the selection. It has to
        // come after Clear, which would drop their additions, and before Execute.
        Data->SendMessage(this, QStringLiteral("LoadSelect"), atBefore);
        // Bit 0 of log_detailed: a value of 1 or 9 logs the selection and the rows, 8 does not.
        const bool detailed = (KelProperties().GetSettingInt(QStringLiteral("log_detailed"), 0) & 1) != 0;
        if (detailed) {
            KelProperties().WriteToLog(
                KelTextOr(QStringLiteral("keludbcommon.table__"), QStringLiteral("Table: ")) + table);
            KelProperties().WriteToLog(
                KelTextOr(QStringLiteral("keludbcommon.where__"), QStringLiteral("Where: ")) +
                select->Where->GetWhere());
            KelProperties().WriteToLog(
                KelTextOr(QStringLiteral("keludbcommon.order__"), QStringLiteral("Order: ")) +
                select->Order->GetOrderNames());
        }
        select->Execute();
        for (TMavFields *row : *select->Rows) {
            TKelItemObject *item = list->AdoptItem(std::make_unique<TKelItemObject>(list));
            // Set before New, since TKelMethod::CanCreateTo picks the behaviour by this type.
            item->TypeObject = ChildType;
            item->CanChanging = false;
            item->New();
            CopyFieldsFromLoad(row, item->Fields.get());
            if (detailed)
                KelProperties().WriteToLog(loggedRow(item->Fields.get()));
            GetSelectRow(item);
            // The item is the stored row before it is applied: what its behaviour objects do on
            // "ApplyEdit" (a report reads its bands) finds its children by its identifier.
            if (TMavField *ident = row->FieldByName(QStringLiteral("ident")))
                item->ID = qint32(ident->GetInteger());
            item->ApplyEdit();
            item->CanChanging = true;
            // The item equals its row now. Inserted off makes a later save update the row instead
            // of inserting a second one, and clearing the changed flag last undoes what filling
            // the item may have set.
            item->Inserted = false;
            item->SetChanged(false);
        }
    } catch (const std::exception &e) {
        // The list keeps the items loaded so far; the log says why it stopped.
        KelProperties().WriteToLog(QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------------------------------------
// TKelCdbItem

TKelCdbItem::TKelCdbItem(TKelObject *aObject, const QString &aName) : TKelCCItem(aObject, aName) {}

TMavDBModel *TKelCdbItem::GetDatabase()
{
    return Data ? Data->GetDb() : nullptr;
}

const TKelTableDef *TKelCdbItem::GetTableDef()
{
    // Without TblClass the item's own dynamic class is the key, so a descendant can be registered
    // under itself; the list behaviour has no such fallback.
    if (!TableDef)
        TableDef = KelProperties().FindByClass(TblClass ? *TblClass : std::type_index(typeid(*this)));
    return TableDef;
}

void TKelCdbItem::New()
{
    if (auto *item = dynamic_cast<TKelItemObject *>(Data)) {
        std::unique_ptr<TMavFields> fields = valueFields(GetTableDef());
        // The identifier is kept in the item's ID, not among its editable fields.
        fields->DeleteField(QStringLiteral("ident"));
        item->SetFields(fields.get());
    }
    TKelCCItem::New();
}

bool TKelCdbItem::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // Just "Save" sent as atBefore is handled here. Unchanged items are skipped, which spares a
    // database write for each of them, and the answer is false either way.
    if (aTime != atBefore || aMessage.compare(QStringLiteral("Save"), Qt::CaseInsensitive) != 0)
        return TKelCommon::SendMessage(aSender, aMessage, aTime);
    if (KelProperties().UseData() && Data && Data->GetChanged())
        save();
    return false;
}

bool TKelCdbItem::save()
{
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (!item)
        return false;
    try {
        TMavDBModel *db = GetDatabase();
        if (!db)
            throw EAbort(
                QStringLiteral("No layout database for the object of type %1").arg(item->TypeObject));
        const std::type_index tblClass = TblClass ? *TblClass : std::type_index(typeid(*this));
        const TKelTableDef *def = requireDef(GetTableDef(), tblClass);
        // Starts from the definition's defaults and then takes each attribute of the same name, so
        // a column the item lacks is stored with its default, and an attribute without a column is
        // left out.
        std::unique_ptr<TMavFields> values = valueFields(def);
        for (TMavField *value : *values)
            if (TMavField *attribute = item->GetFBN(value->Name()))
                value->CopyFrom(attribute);
        // Called while the item still has the ID, Inserted and changed state from before the save,
        // as the lines below can alter all three.
        TKelSaveTransaction::Remember(item);
        if (item->Inserted) {
            db->Insert(values.get(), def->TableName);
            // Read straight after the insert, before another insert on the same database can
            // replace it. Later updates and deletes find the row by this ID.
            item->ID = db->LastIdent;
            item->Inserted = false;
        } else {
            values->DeleteField(QStringLiteral("ident"));
            TMavFields where;
            where.AddField(QStringLiteral("ident"), kft_integer, QString::number(item->ID));
            // Marks the whole set, so that columns whose value equals the default count as changed
            // as well.
            values->SetChanged(true);
            db->Update(values.get(), &where, def->TableName);
        }
        item->SetChanged(false);
        return true;
    } catch (const std::exception &e) {
        // The item stays changed (and new); the save that contains it fails and rolls back.
        errRaise(item->TypeObject, Name, QStringLiteral("cannot_save_application_data"),
                 QString::fromUtf8(e.what()));
        TKelSaveTransaction::Fail();
        return false;
    }
}

void TKelCdbItem::DeleteRow()
{
    auto *item = dynamic_cast<TKelItemObject *>(Data);
    if (!item || item->ID == 0 || !KelProperties().UseData())
        return;
    TMavDBModel *db = GetDatabase();
    // Unlike save, this method does not catch database errors: a missing database or a failed
    // statement reaches the caller as an exception.
    if (!db)
        throw EAbort(QStringLiteral("No layout database for the object of type %1").arg(item->TypeObject));
    const TKelTableDef *def =
        requireDef(GetTableDef(), TblClass ? *TblClass : std::type_index(typeid(*this)));
    TKelSaveTransaction::Remember(item);
    // The rows below go first, so that none is left without its parent.
    if (TKelListObject *child = item->GetChild())
        child->Delete();
    TMavFields where;
    where.AddField(QStringLiteral("ident"), kft_integer, QString::number(item->ID));
    db->Delete(&where, def->TableName);
    // Bit 2 has the value 4: a save_property of 5 logs the deletion, 1 does not.
    if (KelSettingBit(QStringLiteral("save_property"), 2)) {
        const QString english = QStringLiteral("Delete object ID: %d");
        QString line;
        try {
            line = Format(KelTextOr(QStringLiteral("keluobject.delete_object_id___d"), english), {item->ID});
        } catch (const EConvertError &) {
            line = Format(english, {item->ID}); // a language text whose placeholders do not fit
        }
        KelProperties().WriteToLog(line);
    }
    // What was to be saved of the item went with its row.
    item->SetChanged(false);
}

// ---------------------------------------------------------------------------------------------
// Objects that are never stored

TKelItemObject *TKelCNotSaveList::Connection()
{
    // Gives null when the behaviour has no data, when no connection is found on the way up, or
    // when the object found is no item.
    return Data ? dynamic_cast<TKelItemObject *>(Data->GetObjectByType(KelCoreType::Connect, owUp)) : nullptr;
}

bool TKelCNotSaveList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    // The time is not looked at, so "Load" is refused before and after alike; other messages get
    // the base's true.
    if (aMessage.compare(QStringLiteral("Load"), Qt::CaseInsensitive) == 0)
        return false;
    return TKelCommon::SendMessage(aSender, aMessage, aTime);
}

TKelItemObject *TKelCNotSaveItem::Connection()
{
    return Data ? dynamic_cast<TKelItemObject *>(Data->GetObjectByType(KelCoreType::Connect, owUp)) : nullptr;
}

bool TKelCNotSaveItem::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    if (aMessage.compare(QStringLiteral("Save"), Qt::CaseInsensitive) == 0)
        return false;
    return TKelCommon::SendMessage(aSender, aMessage, aTime);
}

void KelCreateLayoutTables(TMavDBModel *aDb, std::initializer_list<std::type_index> aClasses,
                           const QStringList &aOrderColumns)
{
    if (!aDb)
        return;
    // Fills Tables, which is read next; the names are lowered because servers differ in the case
    // they report.
    aDb->InfoTables();
    QStringList existing;
    for (const QString &t : aDb->Tables->toQStringList())
        existing << t.toLower();
    for (const std::type_index &cls : aClasses) {
        const TKelTableDef *def = KelProperties().FindByClass(cls);
        if (!def || !def->TableFields)
            continue;
        TMavTablePropertiesClass make = GetPropertiesClass(aDb->ModelName);
        // The model is the same for every class, so when it has no generator, none of the
        // remaining tables can be made.
        if (!make)
            return;
        std::unique_ptr<TMavTableProperties> generator = make(aDb);
        generator->Fields->Clear();
        generator->SetTableName(def->TableName);
        for (TMavField *f : *def->TableFields) {
            auto *column = dynamic_cast<TMavTableField *>(f);
            generator->Fields->AddField(f->Name(), f->FieldType(), column ? column->Length : 0,
                                        column ? column->Scale : 0);
        }
        // A table that exists keeps its rows and gets only the columns it lacks, so the function
        // can be run again on the same database.
        if (!existing.contains(def->TableName.toLower()))
            generator->CreateTable();
        else
            addMissingColumns(aDb, def, generator.get(), aOrderColumns);
    }
}
