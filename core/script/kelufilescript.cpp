// The macro library of Kelbase.
#include "kelufilescript.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "hvxml.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "rtl.h"
#include "rtlfilelock.h"
#include "utbfields.h"

namespace
{

// Reads macro files into a tree of macro objects, finds macros by name, identifier or type number,
// and merges edits back into the files. LoadDir makes an item per XML file, LoadXML hands the
// "Actions" element to the macro list, and each macro fills itself and its nested list from its
// own element. Saving runs the other way: a macro or nested list climbs to its file item, which
// writes the XML. m_stored and m_storedSlot tie the objects in memory to the elements last read or
// written. A file item needs New, then SetFileName, then LoadXML, in that order.
struct MacroField {
    const char *name;
    TMavFieldType type;
};

// The macro's fields in the order the files hold them.
const MacroField macroFields[] = {
    {"name", kft_string},      {"typeobject", kft_integer},
    {"cancreateto", kft_memo}, {"scriptfilename", kft_string},
    {"caption", kft_string},   {"description", kft_memo},
    {"icon", kft_memo},        {"state", kft_integer},
    {"creator", kft_string},   {"email", kft_string},
    {"datadd", kft_date},      {"web", kft_string},
};

// A field that does not exist reads as an empty text, the same as a field with no value, so
// callers need no null check but cannot tell the two apart.
QString fieldText(const TKelItemObject *item, const char *name)
{
    const TMavField *field = item->GetFBN(QString::fromLatin1(name));
    return field ? field->GetValue() : QString();
}

// An element with everything below it, as one text to compare.
QString recordOf(const THvXmlNode *aNode)
{
    // The control characters keep different trees from giving equal texts. Writing ] for the
    // closing 0x1d and leaving the other marks out, an element a that holds b gives "ab]]", while
    // a followed by its sibling b gives "a]b]".
    QString out = aNode->Name() + u'\x1f' + aNode->Params() + u'\x1f' + aNode->GetAsString() + u'\x1e';
    if (const THvXmlNodeList *children = aNode->Children())
        for (int i = 0; i < children->Count(); ++i)
            out += recordOf(children->GetNode(i));
    return out + u'\x1d';
}

// The macro's name as reading takes it: its first "name" element, in any letter case.
QString macroNameOf(THvXmlNode *aNode)
{
    // Comments and elements without children have an empty name. The first "name" element decides
    // even when it is empty; later ones are not looked at.
    const THvXmlNodeList *fields = aNode->IsComment() ? nullptr : aNode->Children();
    for (int i = 0; fields && i < fields->Count(); ++i)
        if (fields->GetNode(i)->Name().compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
            return fields->GetNode(i)->GetAsString();
    return QString();
}

} // namespace

// --- TKelObjectScriptList ---

TKelObjectScriptList::TKelObjectScriptList(TKelObject *aParent) : TKelListObject(aParent) {}

// Appends to the list without clearing it. There is no AddItem here: whether an adopted macro ends
// up listed is settled inside AssignNode, by ApplyEdit or RevertEdit.
void TKelObjectScriptList::LoadNode(THvXmlNode *aNode)
{
    if (!aNode || !aNode->Children())
        return;
    THvXmlNodeList *children = aNode->Children();
    int element = 0;
    for (int i = 0; i < children->Count(); ++i) {
        THvXmlNode *child = children->GetNode(i);
        if (child->IsComment())
            continue;
        auto *macro =
            static_cast<TKelObjectScriptItem *>(AdoptItem(std::make_unique<TKelObjectScriptItem>(this)));
        // The slot counts elements, not list positions. For a comment, A, a refused B and C, the
        // slots are A 0, B 1 and C 2, although C stands at list index 1. LoadXML fills m_stored by
        // the same count, and the two must stay in step.
        macro->m_storedSlot = element++;
        macro->AssignNode(child);
    }
}

void TKelObjectScriptList::SaveNode(THvXmlNodeList *aNodeList)
{
    for (int i = 0; i < Count(); ++i)
        GetMacro(i)->SaveNode(aNodeList);
}

// The cast is unchecked, so nothing but TKelObjectScriptItem objects may be put into this list.
TKelObjectScriptItem *TKelObjectScriptList::GetMacro(int i) const
{
    return static_cast<TKelObjectScriptItem *>(GetItem(i));
}

// Searches this level alone and does not go into nested macros, unlike GetScriptByID.
TKelObjectScriptItem *TKelObjectScriptList::GetScriptByName(const QString &aName) const
{
    for (int i = 0; i < Count(); ++i) {
        if (GetMacro(i)->GetName().compare(aName, Qt::CaseInsensitive) == 0)
            return GetMacro(i);
    }
    return nullptr;
}

TKelObjectScriptItem *TKelObjectScriptList::GetScriptByID(qint32 aId) const
{
    for (int i = 0; i < Count(); ++i) {
        TKelObjectScriptItem *macro = GetMacro(i);
        if (macro->ID == aId)
            return macro;
        // HasChildren is asked first because GetChildren would create an empty list for each macro
        // searched. SaveNode would then write an empty "Children" element, and the macro would
        // look changed at the next save.
        if (macro->HasChildren()) {
            if (TKelObjectScriptItem *found = macro->GetChildren()->GetScriptByID(aId))
                return found;
        }
    }
    return nullptr;
}

// The owner decides the way: a nested list goes through its macro, which climbs to the file, and a
// top-level list goes to the file directly. With another kind of owner nothing is written.
void TKelObjectScriptList::Save()
{
    // A macro list is stored in its file, not in a layout database.
    if (auto *macro = dynamic_cast<TKelObjectScriptItem *>(Owner))
        macro->Save();
    else if (auto *file = dynamic_cast<TKelFileScriptItem *>(Owner))
        file->Save();
}

// --- TKelObjectScriptItem ---

TKelObjectScriptItem::TKelObjectScriptItem(TKelObject *aParent) : TKelScriptMaker(aParent)
{
    // The base constructor also calls New(), but a virtual call made there does not reach this
    // class. This second call replaces those fields with the ones of macroFields, where "icon" is
    // a memo and not a stream.
    New();
}

TKelObjectScriptItem::~TKelObjectScriptItem() = default;

// Drops all field values. With "state" back at 0, bit 0 is clear, so ApplyEdit asks for a script
// file until one is set.
void TKelObjectScriptItem::New()
{
    Fields->Clear();
    for (const MacroField &f : macroFields)
        Fields->AddField(QString::fromLatin1(f.name), f.type);
    Fields->FieldByName(QStringLiteral("state"))->SetValue(QStringLiteral("0"));
    Fields->FieldByName(QStringLiteral("datadd"))->SetValue(DateToStr(Date()));
    bindFields();
}

QString TKelObjectScriptItem::GetCaption()
{
    return fieldText(this, "caption");
}

QString TKelObjectScriptItem::GetName() const
{
    return fieldText(this, "name");
}

// A missing or non-numeric type gives -1, so the macro does not turn up among those of type 0.
// Blanks around the number do no harm: " 12 " gives 12.
int TKelObjectScriptItem::GetTypeObject() const
{
    return StrToIntDef(fieldText(this, "typeobject").trimmed(), -1);
}

// The checks do not stop at the first failure, so an empty name and an empty caption are both
// reported in one go. The base class gets to accept the edit once all of them have passed.
bool TKelObjectScriptItem::ApplyEdit()
{
    const int type = StrToIntDef(fieldText(this, "typeobject").trimmed(), 0);
    bool ok = true;
    if (fieldText(this, "name").isEmpty()) {
        ErrRaise(type, QString(), QStringLiteral("macro_name_filled"), QString(), {ttError});
        ok = false;
    }
    if (fieldText(this, "caption").isEmpty()) {
        ErrRaise(type, QString(), QStringLiteral("macro_caption_filled"), QString(), {ttError});
        ok = false;
    }
    // Only bit 0 counts: a state of 1 or 3 lets the script file stay empty, while 0 or 2 demands
    // one.
    const bool noScriptOfItsOwn = StrToIntDef(fieldText(this, "state").trimmed(), 0) & 1;
    if (!noScriptOfItsOwn && fieldText(this, "scriptfilename").isEmpty()) {
        ErrRaise(type, QString(), QStringLiteral("macro_script_filled"), QString(), {ttError});
        ok = false;
    }
    return ok && TKelItemObject::ApplyEdit();
}

// If the file's Save throws, the last line is not reached and Changed keeps its value.
void TKelObjectScriptItem::Save()
{
    TKelFileScriptItem *file = GetFileItem();
    if (file && !file->Loading)
        file->Save();
    Changed = false;
}

// Sets each field of the table from the element, overwriting what New put there. Nested macros and
// breakpoints are read before ApplyEdit, inside the same edit, so they are loaded even when the
// macro itself is then refused.
void TKelObjectScriptItem::AssignNode(THvXmlNode *aNode)
{
    BeginEdit();
    THvXmlNodeList *children = aNode->GetChildren();
    for (const MacroField &f : macroFields)
        Fields->FieldByName(QString::fromLatin1(f.name))
            ->SetValue(children->GetText(QString::fromLatin1(f.name)));
    THvXmlNode *nested = children->GetNodeByName(QStringLiteral("Children"));
    if (nested && nested->Children() && nested->Children()->Count() > 0)
        GetChildren()->LoadNode(nested);
    THvXmlNode *breaks = children->GetNodeByName(QStringLiteral("Breaks"));
    if (breaks && breaks->Children()) {
        for (int i = 0; i < breaks->Children()->Count(); ++i) {
            int line = 0;
            // Entries that are not whole numbers are skipped, and BreakAdd drops repeats: "3", " 3
            // " and "x" leave one breakpoint at row 3.
            if (TryStrToInt(breaks->Children()->GetNode(i)->GetAsString().trimmed(), line))
                BreakAdd(line);
        }
    }
    if (!ApplyEdit())
        RevertEdit(); // a refused macro is not listed
}

// The element is named "Action" whatever it was called when read. A macro read from an element
// with another name therefore differs from its stored record and is rewritten at the next save of
// the file.
void TKelObjectScriptItem::SaveNode(THvXmlNodeList *aNodeList)
{
    THvXmlNode *action = aNodeList->AddEntity(QStringLiteral("Action"));
    THvXmlNodeList *children = action->GetChildren();
    for (int i = 0; i < Fields->Count(); ++i) {
        TMavField *field = Fields->GetField(i);
        children->AddEntity(field->Name())->SetAsString(field->GetValue());
    }
    if (m_children)
        m_children->SaveNode(children->AddEntity(QStringLiteral("Children"))->GetChildren());
    if (BreakCount() > 0) {
        THvXmlNodeList *lines = children->AddEntity(QStringLiteral("Breaks"))->GetChildren();
        for (int line : Breaks())
            lines->AddEntity(QStringLiteral("Line"))->SetAsString(QString::number(line));
    }
}

TKelObjectScriptList *TKelObjectScriptItem::GetChildren()
{
    if (!m_children)
        m_children = std::make_unique<TKelObjectScriptList>(this);
    return m_children.get();
}

// Climbs the owners, for a nested macro from its list to the outer macro, that macro's list and
// then the file. Null means the macro belongs to no file.
TKelFileScriptItem *TKelObjectScriptItem::GetFileItem() const
{
    for (TKelObject *o = Owner; o; o = o->Owner) {
        if (auto *file = dynamic_cast<TKelFileScriptItem *>(o))
            return file;
    }
    return nullptr;
}

TKelScriptMaker::TSourceSave TKelObjectScriptItem::SaveMacro()
{
    return SaveSource();
}

// --- TKelFileScriptItem ---

TKelFileScriptItem::TKelFileScriptItem(TKelObject *aParent)
    : TKelItemObject(aParent), Macros(std::make_unique<TKelObjectScriptList>(this)),
      Document(std::make_unique<THvXML>())
{
}

TKelFileScriptItem::~TKelFileScriptItem()
{
    // Done by hand because members are destroyed in reverse order of declaration: m_stored and
    // Document would go first, and the macros, which point back here through Owner, after them.
    Macros.reset();
}

void TKelFileScriptItem::New()
{
    Fields->Clear();
    Fields->AddField(QStringLiteral("name"), kft_string);
    bindFields();
}

QString TKelFileScriptItem::GetCaption()
{
    return fieldText(this, "name");
}

// For "/lib/actions/mail.xml" FileName keeps the whole path and the field "name" becomes
// "mail.xml". Before New there is no such field, and FileName alone is set.
void TKelFileScriptItem::SetFileName(const QString &aFileName)
{
    FileName = aFileName;
    if (TMavField *name = GetFBN(QStringLiteral("name")))
        name->SetValue(ExtractFileName(ToLocalPath(aFileName)));
}

void TKelFileScriptItem::LoadXML()
{
    Loading = true;
    // Lowers the flag on each way out, the early return and an exception from LoadFromFile
    // included; a flag left up would block later saves.
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{Loading};
    Document->LoadFromFile(ToLocalPath(FileName));
    THvXmlNode *actions = Document->Nodes()->GetNodeByName(QStringLiteral("Actions"));
    // Cleared after the file has been read, so a failed read keeps the earlier records. Without an
    // "Actions" element it stays empty, and Save then treats each macro here as new.
    m_stored.clear();
    if (!actions || !actions->Children())
        return;
    Macros->LoadNode(actions);
    // In the order LoadNode numbered them.
    for (int i = 0; i < actions->Children()->Count(); ++i) {
        THvXmlNode *element = actions->Children()->GetNode(i);
        // Comments take no slot here, just as in LoadNode. Counting them would shift the later
        // entries, and Save would compare macros with the wrong records.
        if (!element->IsComment())
            m_stored.append({macroNameOf(element), recordOf(element)});
    }
}

// Numbers the slots afresh in list order. The order in the file may differ, which does no harm,
// since Save looks elements up by name and record and not by position. aRecords must be in the
// same order as Macros.
void TKelFileScriptItem::rememberStored(const QStringList &aRecords)
{
    m_stored.clear();
    for (int i = 0; i < Macros->Count() && i < aRecords.size(); ++i) {
        Macros->GetMacro(i)->m_storedSlot = int(m_stored.size());
        m_stored.append({Macros->GetMacro(i)->GetName(), aRecords[i]});
    }
}

// Merges three states: the macros in memory, the records this copy last saw (m_stored) and the
// file as it is now. What differs between the first two is this copy's own change and is applied
// to the third; the rest of the file is left alone.
void TKelFileScriptItem::Save()
{
    if (Loading)
        return;
    if (Properties)
        Properties->NoteOtherCopies();
    // This copy's macros, one record each, in list order.
    THvXML ours;
    // The list writes one element per macro, so records[i], texts[i] and GetMacro(i) belong
    // together. The replacing loop below relies on that shared index.
    Macros->SaveNode(ours.Nodes());
    QList<THvXmlNode *> records;
    QStringList texts;
    for (int i = 0; i < ours.Nodes()->Count(); ++i) {
        records.append(ours.Nodes()->GetNode(i));
        texts.append(recordOf(records.last()));
    }

    const QString path = ToLocalPath(FileName);
    // Taken before the file is read and held until the method returns, so no copy that takes the
    // same lock can write between the reading and SaveToFile.
    FileUpdateLock lock(path);
    auto file = std::make_unique<THvXML>();
    if (QFileInfo::exists(path))
        file->LoadFromFile(path);
    THvXmlNode *actions = file->Nodes()->GetNodeByName(QStringLiteral("Actions"));
    if (!actions)
        actions = file->Nodes()->AddEntity(QStringLiteral("Actions"));
    THvXmlNodeList *list = actions->GetChildren();

    // Where each macro this copy read stands in the file now: by its name, the same record first.
    QList<THvXmlNode *> inFile(m_stored.size(), nullptr);
    QSet<THvXmlNode *> taken;
    // With two macros "Mail" whose records have changed places in the file, each slot still finds
    // its own element by the record. If no record matches, the first free element of that name is
    // taken. A slot stays null when the name is gone from the file.
    for (qsizetype slot = 0; slot < m_stored.size(); ++slot) {
        THvXmlNode *byName = nullptr;
        for (int i = 0; i < list->Count(); ++i) {
            THvXmlNode *node = list->GetNode(i);
            if (node->IsComment() || taken.contains(node) ||
                macroNameOf(node).compare(m_stored[slot].name, Qt::CaseInsensitive) != 0)
                continue;
            if (recordOf(node) == m_stored[slot].record) {
                byName = node;
                break;
            }
            if (!byName)
                byName = node;
        }
        if (byName) {
            inFile[slot] = byName;
            taken.insert(byName);
        }
    }
    QSet<int> kept;
    for (int i = 0; i < Macros->Count(); ++i)
        kept.insert(Macros->GetMacro(i)->m_storedSlot);
    bool changed = !QFileInfo::exists(path);
    for (qsizetype slot = 0; slot < m_stored.size(); ++slot) {
        // No macro in memory claims this slot any more, so its element goes. The node is freed
        // with the discarded result, hence the reset to null. A slot already null was removed from
        // the file by someone else.
        if (!kept.contains(int(slot)) && inFile[slot]) {
            list->DeleteEntity(inFile[slot]);
            inFile[slot] = nullptr;
            changed = true;
        }
    }
    for (int i = 0; i < Macros->Count() && i < records.size(); ++i) {
        const int slot = Macros->GetMacro(i)->m_storedSlot;
        const bool stored = slot >= 0 && slot < m_stored.size();
        // Compared with what was read, not with the file: if another copy changed this macro and
        // this copy did not, the texts match and the other change stays.
        if (stored && texts[i] == m_stored[slot].record)
            continue;
        changed = true;
        // Moves the node out of the temporary document. records holds pointers, so the remaining
        // entries stay valid although that document shrinks.
        std::unique_ptr<THvXmlNode> record = ours.Nodes()->DeleteEntity(records[i]);
        THvXmlNode *place = stored ? inFile[slot] : nullptr;
        int at = -1;
        // Looked up by pointer at this point because earlier deletions and additions may have
        // shifted the positions. A new macro has no place, so it is appended.
        for (int j = 0; place && j < list->Count() && at < 0; ++j)
            if (list->GetNode(j) == place)
                at = j;
        // A macro another copy deleted meanwhile comes back with this copy's change.
        if (at >= 0)
            list->SetNode(at, std::move(record));
        else
            list->AddNode(std::move(record));
    }
    if (changed)
        file->SaveToFile(path);
    // Reached after a successful write or when there was nothing to write. If SaveToFile throws,
    // Document and m_stored keep their old state, and the next Save finds the same changes again.
    Document = std::move(file);
    rememberStored(texts);
}

// --- TKelScriptReferenceList ---

void TKelScriptReferenceList::SetTypeObject(int aType)
{
    TypeObject = aType;
    Fill();
}

// Holds bare pointers to macros owned by the files and does not follow later additions, deletions
// or type changes, so it has to be called again after them.
void TKelScriptReferenceList::Fill()
{
    m_items.clear();
    if (!m_scripts)
        return;
    for (int f = 0; f < m_scripts->Count(); ++f) {
        TKelObjectScriptList *macros = m_scripts->GetFile(f)->Macros.get();
        for (int m = 0; m < macros->Count(); ++m) {
            if (macros->GetMacro(m)->GetTypeObject() == TypeObject)
                m_items.append(macros->GetMacro(m));
        }
    }
}

TKelObjectScriptItem *TKelScriptReferenceList::GetScript(int i) const
{
    if (i < 0 || i >= m_items.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
    return m_items[i];
}

TKelObjectScriptItem *TKelScriptReferenceList::GetMacroByName(const QString &aName) const
{
    for (TKelObjectScriptItem *macro : m_items) {
        if (macro->GetName() == aName)
            return macro;
    }
    return nullptr;
}

// --- TKelFileScriptList ---

TKelFileScriptList::TKelFileScriptList(TKelObject *aParent) : TKelListObject(aParent) {}

TKelFileScriptList::~TKelFileScriptList()
{
    // The reference lists point into the macros, so they go first, while the files still exist.
    m_references.clear();
}

void TKelFileScriptList::LoadDir(const QString &aDirectory)
{
    const QString directory = IncludeTrailingPathDelimiter(ToLocalPath(aDirectory));
    const QStringList files = QDir(directory).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        auto item = std::make_unique<TKelFileScriptItem>(this);
        item->New();
        item->SetFileName(directory + file);
        // A file that throws is dropped with its item at the end of this pass, and the loop goes
        // on with the next file.
        try {
            item->LoadXML();
        } catch (const Exception &e) {
            KelLogLine(
                Format(QStringLiteral("Macro file %s not loaded: %s"), {directory + file, e.Message()}));
            continue;
        }
        AddItem(AdoptItem(std::move(item)));
    }
}

// A cached list stays as it was filled, even if LoadDir adds files later. That is why the event
// runner in keluprocesor.cpp does not ask for a type while the library is empty.
TKelScriptReferenceList *TKelFileScriptList::GetActionsByType(int aType)
{
    auto it = m_references.find(aType);
    if (it != m_references.end())
        return it->second.get();
    auto list = std::make_unique<TKelScriptReferenceList>(this);
    list->SetTypeObject(aType);
    return (m_references[aType] = std::move(list)).get();
}

TKelFileScriptItem *TKelFileScriptList::GetFile(int i) const
{
    return static_cast<TKelFileScriptItem *>(GetItem(i));
}

// Compares the "name" field, that is "mail.xml" and not a path.
TKelFileScriptItem *TKelFileScriptList::GetFileByName(const QString &aName) const
{
    for (int i = 0; i < Count(); ++i) {
        if (fieldText(GetFile(i), "name").compare(aName, Qt::CaseInsensitive) == 0)
            return GetFile(i);
    }
    return nullptr;
}

TKelObjectScriptItem *TKelFileScriptList::GetScriptByID(qint32 aId) const
{
    for (int i = 0; i < Count(); ++i) {
        if (TKelObjectScriptItem *found = GetFile(i)->Macros->GetScriptByID(aId))
            return found;
    }
    return nullptr;
}
