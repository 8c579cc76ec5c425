// The macro library of Kelbase.
#include "kelufilescript.h"

#include <QDir>

#include "hvxml.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "rtl.h"
#include "utbfields.h"

namespace
{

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

QString fieldText(const TKelItemObject *item, const char *name)
{
    const TMavField *field = item->GetFBN(QString::fromLatin1(name));
    return field ? field->GetValue() : QString();
}

} // namespace

// --- TKelObjectScriptList ---

TKelObjectScriptList::TKelObjectScriptList(TKelObject *aParent) : TKelListObject(aParent) {}

void TKelObjectScriptList::LoadNode(THvXmlNode *aNode)
{
    if (!aNode || !aNode->Children())
        return;
    THvXmlNodeList *children = aNode->Children();
    for (int i = 0; i < children->Count(); ++i) {
        THvXmlNode *child = children->GetNode(i);
        if (child->IsComment())
            continue;
        auto *macro =
            static_cast<TKelObjectScriptItem *>(AdoptItem(std::make_unique<TKelObjectScriptItem>(this)));
        macro->AssignNode(child);
    }
}

void TKelObjectScriptList::SaveNode(THvXmlNodeList *aNodeList)
{
    for (int i = 0; i < Count(); ++i)
        GetMacro(i)->SaveNode(aNodeList);
}

TKelObjectScriptItem *TKelObjectScriptList::GetMacro(int i) const
{
    return static_cast<TKelObjectScriptItem *>(GetItem(i));
}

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
        if (macro->HasChildren()) {
            if (TKelObjectScriptItem *found = macro->GetChildren()->GetScriptByID(aId))
                return found;
        }
    }
    return nullptr;
}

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
    New();
}

TKelObjectScriptItem::~TKelObjectScriptItem() = default;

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

int TKelObjectScriptItem::GetTypeObject() const
{
    return StrToIntDef(fieldText(this, "typeobject").trimmed(), -1);
}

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
    const bool noScriptOfItsOwn = StrToIntDef(fieldText(this, "state").trimmed(), 0) & 1;
    if (!noScriptOfItsOwn && fieldText(this, "scriptfilename").isEmpty()) {
        ErrRaise(type, QString(), QStringLiteral("macro_script_filled"), QString(), {ttError});
        ok = false;
    }
    return ok && TKelItemObject::ApplyEdit();
}

void TKelObjectScriptItem::Save()
{
    TKelFileScriptItem *file = GetFileItem();
    if (file && !file->Loading)
        file->Save();
    Changed = false;
}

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
            if (TryStrToInt(breaks->Children()->GetNode(i)->GetAsString().trimmed(), line))
                BreakAdd(line);
        }
    }
    if (!ApplyEdit())
        RevertEdit(); // a refused macro is not listed
}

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

TKelFileScriptItem *TKelObjectScriptItem::GetFileItem() const
{
    for (TKelObject *o = Owner; o; o = o->Owner) {
        if (auto *file = dynamic_cast<TKelFileScriptItem *>(o))
            return file;
    }
    return nullptr;
}

void TKelObjectScriptItem::SaveMacro()
{
    if (!Source || !SourceChanged)
        return;
    Source->SaveToFile(GetFileName());
    SourceChanged = false;
}

// --- TKelFileScriptItem ---

TKelFileScriptItem::TKelFileScriptItem(TKelObject *aParent)
    : TKelItemObject(aParent), Macros(std::make_unique<TKelObjectScriptList>(this)),
      Document(std::make_unique<THvXML>())
{
}

TKelFileScriptItem::~TKelFileScriptItem()
{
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

void TKelFileScriptItem::SetFileName(const QString &aFileName)
{
    FileName = aFileName;
    if (TMavField *name = GetFBN(QStringLiteral("name")))
        name->SetValue(ExtractFileName(ToLocalPath(aFileName)));
}

void TKelFileScriptItem::LoadXML()
{
    Loading = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{Loading};
    Document->LoadFromFile(ToLocalPath(FileName));
    THvXmlNode *actions = Document->Nodes()->GetNodeByName(QStringLiteral("Actions"));
    if (actions)
        Macros->LoadNode(actions);
}

void TKelFileScriptItem::Save()
{
    if (Loading)
        return;
    Document->Nodes()->Clear();
    THvXmlNode *actions = Document->Nodes()->AddEntity(QStringLiteral("Actions"));
    Macros->SaveNode(actions->GetChildren());
    Document->SaveToFile(ToLocalPath(FileName));
}

// --- TKelScriptReferenceList ---

void TKelScriptReferenceList::SetTypeObject(int aType)
{
    TypeObject = aType;
    Fill();
}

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
