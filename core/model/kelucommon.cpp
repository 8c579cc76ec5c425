// Behaviour objects, their list per object with the message fan-out, and their factories.
#include "keluobject.h"

#include <vector>

#include "kelscript.h"
#include "keluservices.h"
#include "rtlexceptions.h"

// ---------------------------------------------------------------------------------------------
// TKelCommon

TKelCommon::TKelCommon(TKelObject *aData, const QString &aName)
{
    SetData(aData);
    SetName(aName);
}

TKelCommon::~TKelCommon()
{
    kelscript::NotifyDestroyed(this); // scripts that still hold it get an error, not a crash
    if (m_variables)
        kelscript::NotifyDestroyed(m_variables.get());
}

TMavField *TKelCommon::GetVariable(const QString &aName)
{
    return GetVariables()->FieldByName(aName.toLower());
}

void TKelCommon::SetVariable(const QString &aName, TMavField *aValue)
{
    if (!aValue)
        return;
    if (TMavField *variable = GetVariables()->FieldByName(aName))
        variable->CopyFrom(aValue);
}

bool TKelCommon::SendMessage(const TKelSender &, const QString &, TKelMessageTime)
{
    return true;
}

TMavFields *TKelCommon::GetVariables()
{
    if (!m_variables) {
        m_variables = std::make_unique<TMavFields>();
        m_variables->SetOnAddField([this](TMavField *aField) {
            aField->SetOnChangeField([this](TMavField *f) { ChangeVariable(f); });
        });
        CreateVariables();
    }
    return m_variables.get();
}

// ---------------------------------------------------------------------------------------------
// TKelCommonList

namespace
{

// The lists whose message goes round their behaviour objects now, the innermost last. A handler
// may wait on a server, and a timer or script may free the object meanwhile: its list is marked
// here then, and each of its rounds ends without touching it again.
struct Sending {
    const TKelCommonList *list;
    bool freed;
};
thread_local std::vector<Sending> sending;

} // namespace

TKelCommonList::TKelCommonList(TKelObject *aOwner) : Owner(aOwner) {}

TKelCommonList::~TKelCommonList()
{
    for (Sending &s : sending)
        if (s.list == this)
            s.freed = true;
    kelscript::NotifyDestroyed(this);
    // The last first; each leaves the count before it goes.
    while (!m_more.empty()) {
        std::unique_ptr<TKelCommon> last = std::move(m_more.back());
        m_more.pop_back();
    }
    std::unique_ptr<TKelCommon> first = std::move(m_first);
}

void TKelCommonList::LoadAll()
{
    if (Loaded || m_loading)
        return;
    // A behaviour object that asks its owner for its behaviour while being made must not
    // start a second pass.
    m_loading = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_loading};
    for (TKelMethod *method : KelLibraryList().Methods()) {
        if (!method->CanCreateTo(Owner) || Find(method->Name))
            continue;
        if (std::unique_ptr<TKelCommon> common = method->CreateCommon(Owner))
            append(std::move(common));
    }
    Loaded = true;
}

bool TKelCommonList::SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime)
{
    const size_t slot = sending.size();
    sending.push_back({this, false});
    struct Leave {
        size_t slot;
        ~Leave() { sending.resize(slot); }
    } leave{slot};
    bool result = true;
    if (Owner && Owner->TypeObject != 0)
        KelScriptRunner().RunEventScript(Owner->TypeObject, aMessage, Owner);
    // By index: a behaviour object may attach further ones while it handles the message.
    for (size_t i = 0; !sending[slot].freed && i < size(); ++i) {
        const bool answer = at(i)->SendMessage(aSender, aMessage, aTime);
        result = result && answer;
    }
    return result && !sending[slot].freed;
}

TKelCommon *TKelCommonList::GetCommon(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(aIndex));
    return at(size_t(aIndex));
}

namespace
{

// Names are held in lower case; an ASCII name is compared letter by letter, without making its
// lower-case copy (asked on every row of a data list).
bool isAscii(const QString &aText)
{
    for (QChar c : aText)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool equalsLowered(const QString &aLower, const QString &aAscii)
{
    if (aLower.size() != aAscii.size())
        return false;
    const QChar *a = aLower.constData();
    const QChar *b = aAscii.constData();
    for (qsizetype i = 0; i < aAscii.size(); ++i) {
        char16_t c = b[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (a[i].unicode() != c)
            return false;
    }
    return true;
}

} // namespace

TKelCommon *TKelCommonList::Find(const QString &aName) const
{
    if (isAscii(aName)) {
        for (size_t i = 0; i < size(); ++i)
            if (equalsLowered(at(i)->Name, aName))
                return at(i);
        return nullptr;
    }
    const QString name = aName.toLower();
    for (size_t i = 0; i < size(); ++i)
        if (at(i)->Name == name)
            return at(i);
    return nullptr;
}

quint16 TKelCommonList::ChildType() const
{
    quint16 result = 0;
    for (size_t i = 0; i < size(); ++i)
        result = std::max(result, at(i)->ChildType);
    return result;
}

TMavField *TKelCommonList::GetVariables(const QString &aName)
{
    LoadAll();
    TMavField *result = nullptr;
    for (size_t i = 0; i < size(); ++i)
        if (TMavField *f = at(i)->GetVariable(aName))
            result = f;
    return result;
}

void TKelCommonList::SetVariables(const QString &aName, TMavField *aValue)
{
    LoadAll();
    for (size_t i = 0; i < size(); ++i)
        at(i)->SetVariable(aName, aValue);
}

TKelCommon *TKelCommonList::Add(std::unique_ptr<TKelCommon> aCommon)
{
    TKelCommon *common = aCommon.get();
    append(std::move(aCommon));
    return common;
}

void TKelCommonList::append(std::unique_ptr<TKelCommon> aCommon)
{
    if (!m_first)
        m_first = std::move(aCommon);
    else
        m_more.push_back(std::move(aCommon));
}

// ---------------------------------------------------------------------------------------------
// TKelMethod

TKelMethod::~TKelMethod() = default;

std::unique_ptr<TKelCommon> TKelMethod::CreateCommon(TKelObject *)
{
    throw EAbort(QStringLiteral("Behaviour factory \"%1\" makes no behaviour object").arg(Name));
}

bool TKelMethod::CanCreateTo(TKelObject *aObject)
{
    return aObject && aObject->TypeObject == TypeObject;
}
