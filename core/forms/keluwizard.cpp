// Wizard model: pages, chaining, and the wizard file.
#include "keluwizard.h"

#include <QFileInfo>
#include <QHash>

#include "codes.h"
#include "inifile.h"
#include "kelscript.h"
#include "keluwizfile.h"
#include "rtl.h"
#include "utbfields.h"

namespace
{

// Reads the fields of an item from the page's section; the item's edit is undone when a value
// cannot be taken.
void readItem(TKelItemObject *aItem, const std::function<QString(TMavField *)> &aRead)
{
    aItem->BeginEdit();
    try {
        // ApplyEdit is reached only after every field has taken its text; a throw from aRead or
        // SetString goes through RevertEdit and on to the caller.
        for (int i = 0; i < aItem->Fields->Count(); ++i) {
            TMavField *f = aItem->Fields->GetField(i);
            f->SetString(aRead(f));
        }
    } catch (...) {
        aItem->RevertEdit();
        throw;
    }
    aItem->ApplyEdit();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelPageWizard

TKelPageWizard::TKelPageWizard(TKelSimpleWizard *aWizard) : Wizard(aWizard) {}

TKelPageWizard::~TKelPageWizard()
{
    kelscript::NotifyDestroyed(this); // scripts that still hold the page get an error, not a crash
}

TKelPageWizard *TKelPageWizard::GetNext()
{
    // The handler changes a plain pointer, which is then written back to NextPage, so its choice
    // stays for later calls and not just for this one.
    if (OnNextPage) {
        TKelPageWizard *next = NextPage;
        OnNextPage(this, next);
        NextPage.reset(next);
    }
    return NextPage;
}

TKelPageWizard *TKelPageWizard::GetPrev()
{
    if (OnPrevPage) {
        TKelPageWizard *prev = PrevPage;
        OnPrevPage(this, prev);
        PrevPage.reset(prev);
    }
    return PrevPage;
}

void TKelPageWizard::SetData(TKelObject *aObject)
{
    // Resetting the pointer to the object it already holds would free that object and keep a
    // dangling address.
    if (aObject == m_data.get())
        return;
    m_data.reset(aObject);
}

void TKelPageWizard::SaveWizard(TIniFile &aIni)
{
    TKelObject *data = Data();
    if (!data)
        return;
    // A file saved over keeps nothing of the page's former content.
    aIni.EraseSection(Name);
    // Two items with the fields A and B give Count=2, Cols=2, HEAD-0-NAME=A, HEAD-1-NAME=B with
    // their types, then the cells A-0, B-0, A-1 and B-1.
    if (auto *list = dynamic_cast<TKelListObject *>(data)) {
        const int count = list->Count();
        aIni.WriteInteger(Name, QStringLiteral("Count"), count);
        // An empty list has no first item to take columns from, so Cols is left out;
        // KelReadWizardList then takes it as 0 and returns no rows.
        if (count == 0)
            return;
        // The first item alone sets the columns, and loading asks only for cells under these
        // names, so the items of a list need the same fields.
        TMavFields *head = list->GetItem(0)->Fields.get();
        aIni.WriteInteger(Name, QStringLiteral("Cols"), head->Count());
        for (int j = 0; j < head->Count(); ++j) {
            aIni.WriteString(Name, Format(QStringLiteral("HEAD-%d-NAME"), {j}), head->GetField(j)->Name());
            aIni.WriteString(Name, Format(QStringLiteral("HEAD-%d-TYPE"), {j}),
                             FieldTypeToStr(head->GetField(j)->FieldType()));
        }
        for (int i = 0; i < count; ++i) {
            TMavFields *fields = list->GetItem(i)->Fields.get();
            for (int j = 0; j < fields->Count(); ++j) {
                TMavField *f = fields->GetField(j);
                aIni.WriteString(Name, Format(QStringLiteral("%s-%d"), {f->Name(), i}),
                                 MemoToLine(f->GetString()));
            }
        }
    } else if (auto *item = dynamic_cast<TKelItemObject *>(data)) {
        for (int j = 0; j < item->Fields->Count(); ++j) {
            TMavField *f = item->Fields->GetField(j);
            aIni.WriteString(Name, f->Name(), MemoToLine(f->GetString()));
        }
    }
}

void TKelPageWizard::LoadWizard(TIniFile &aIni)
{
    TKelObject *data = Data();
    if (!data)
        return;
    if (auto *list = dynamic_cast<TKelListObject *>(data)) {
        // Read before the list is cleared, so that a section refused for its counts throws while
        // the list still has its old items.
        const TKelWizardListSection section = KelReadWizardList(aIni, Name);
        TMavFields header;
        for (int j = 0; j < section.Names.size(); ++j) {
            const QString type = section.Types.at(j);
            TMavFieldType fieldType = StrToFieldType(type.isEmpty() ? QStringLiteral("kft_string") : type);
            // A type the file does not name well holds its text as a string.
            if (fieldType == kft_none)
                fieldType = kft_string;
            header.AddField(section.Names.at(j), fieldType);
        }
        // Going backwards lets the lowest index overwrite the others: for the names A, B, A the
        // entry A is first 2 and ends as 0.
        QHash<QString, int> column; // the first column of a name, as a lookup by name finds it
        for (int j = section.Names.size() - 1; j >= 0; --j)
            column.insert(section.Names.at(j), j);
        list->Clear();
        for (const QStringList &row : section.Rows) {
            TKelItemObject *item = list->AdoptItem(std::make_unique<TKelItemObject>(list));
            item->SetFields(&header);
            // A name not found gives index -1, for which row.value returns an empty string instead
            // of failing.
            readItem(item, [&](TMavField *f) { return row.value(column.value(f->Name(), -1)); });
        }
    } else if (auto *item = dynamic_cast<TKelItemObject *>(data)) {
        // A key the section lacks reads as an empty string, so the field is given empty text
        // instead of keeping its former value.
        readItem(item, [&](TMavField *f) { return LineToMemo(aIni.ReadString(Name, f->Name(), QString())); });
    }
}

TKelItemPageWizard::TKelItemPageWizard(TKelSimpleWizard *aWizard) : TKelPageWizard(aWizard)
{
    SetData(new TKelItemObject(nullptr));
}

// ---------------------------------------------------------------------------------------------
// TKelSimpleWizard

TKelSimpleWizard::TKelSimpleWizard(TKelObject *aParent) : TKelItemObject(aParent) {}

TKelSimpleWizard::~TKelSimpleWizard()
{
    // The pages go while the wizard's other members still stand, since a page keeps a plain
    // pointer back to its wizard.
    m_activePage = nullptr;
    m_pages.clear();
}

TKelPageWizard *TKelSimpleWizard::AddPage(std::unique_ptr<TKelPageWizard> aPage)
{
    if (!aPage)
        return nullptr;
    // Two owners of one page would free it twice, so the incoming pointer lets go of a page the
    // list already holds.
    for (const auto &p : m_pages)
        if (p.get() == aPage.get()) {
            (void)aPage.release(); // already ours
            return p.get();
        }
    m_pages.push_back(std::move(aPage));
    if (!m_activePage)
        m_activePage = m_pages.back().get();
    return m_pages.back().get();
}

void TKelSimpleWizard::AddPage(TKelPageWizard *aPage)
{
    for (const auto &p : m_pages)
        if (p.get() == aPage)
            return;
    AddPage(std::unique_ptr<TKelPageWizard>(aPage));
}

TKelPageWizard *TKelSimpleWizard::appendChained(std::unique_ptr<TKelPageWizard> aPage)
{
    // The links are set before AddPage because the move leaves aPage empty. With page A in the
    // list, adding B sets B's PrevPage to A and A's NextPage to B; AddPage alone links nothing.
    TKelPageWizard *last = m_pages.empty() ? nullptr : m_pages.back().get();
    aPage->PrevPage = last;
    if (last)
        last->NextPage = aPage.get();
    return AddPage(std::move(aPage));
}

TKelPageWizard *TKelSimpleWizard::AddBlankPage(const QString &aName, const QString &aCaption,
                                               const QString &aDesc)
{
    auto page = std::make_unique<TKelPageWizard>(this);
    page->Name = aName;
    page->Caption = aCaption;
    page->Desc = aDesc;
    return appendChained(std::move(page));
}

TKelItemPageWizard *TKelSimpleWizard::AddBlankItemPage(const QString &aName, const QString &aCaption,
                                                       const QString &aDesc)
{
    auto page = std::make_unique<TKelItemPageWizard>(this);
    page->Name = aName;
    page->Caption = aCaption;
    page->Desc = aDesc;
    return static_cast<TKelItemPageWizard *>(appendChained(std::move(page)));
}

TKelPageWizard *TKelSimpleWizard::GetPageName(const QString &aName) const
{
    for (const auto &p : m_pages)
        if (p->Name.compare(aName, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

TKelPageWizard *TKelSimpleWizard::GetPage(int i) const
{
    if (i < 0 || i >= PageCount())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
    return m_pages[size_t(i)].get();
}

void TKelSimpleWizard::SetActivePage(TKelPageWizard *aPage)
{
    // The handler gets aPage by reference, so what it leaves there, null included, is what becomes
    // active below.
    if (OnChangePage)
        OnChangePage(m_activePage, aPage);
    m_activePage = aPage;
}

void TKelSimpleWizard::GoToNext()
{
    // On the last page GetNext gives null unless a handler supplies a page; the wizard then has no
    // active page, and further steps in either direction do nothing until one is set.
    if (m_activePage)
        SetActivePage(m_activePage->GetNext());
}

void TKelSimpleWizard::GoTOPrev()
{
    if (m_activePage)
        SetActivePage(m_activePage->GetPrev());
}

void TKelSimpleWizard::Finished()
{
    if (OnFinished)
        OnFinished(m_activePage);
}

void TKelSimpleWizard::SaveWizard(const QString &aFileName)
{
    TIniFile ini(ToLocalPath(aFileName));
    ini.BeginUpdate();
    // Page names have to differ: a page with Data erases its section first, so a second page of
    // the same name would remove what the first one wrote.
    for (const auto &p : m_pages)
        p->SaveWizard(ini);
    ini.EndUpdate();
    if (!ini.LastError().isEmpty())
        throw EInOutError(ini.LastError());
}

void TKelSimpleWizard::LoadWizard(const QString &aFileName)
{
    // A missing file would read as empty and wipe every page.
    const QString path = ToLocalPath(aFileName);
    if (!QFileInfo::exists(path))
        throw EInOutError(Format(QStringLiteral("File not found: %s"), {path}));
    TIniFile ini(path);
    for (const auto &p : m_pages)
        p->LoadWizard(ini);
}
