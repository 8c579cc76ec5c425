// Wizard model of Kelbase: a chain of pages, each of which can carry an object whose fields hold
// what the user entered, with the active page and the chaining rules; the whole wizard is saved
// to and loaded from a wizard file (an ini file, ".wiz"), one section per page.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "keluobject.h"

class TIniFile;
class TKelPageWizard;
class TKelSimpleWizard;

// Before a page change: the handler may replace the new page.
using TChangePageWizard = std::function<void(TKelPageWizard *aOldPage, TKelPageWizard *&aNewPage)>;
using TWizardPage = std::function<void(TKelPageWizard *aPage)>;

class TKelPageWizard
{
public:
    explicit TKelPageWizard(TKelSimpleWizard *aWizard);
    virtual ~TKelPageWizard(); // frees Data
    TKelPageWizard(const TKelPageWizard &) = delete;
    TKelPageWizard &operator=(const TKelPageWizard &) = delete;

    TKelSimpleWizard *Wizard = nullptr; // not owned
    QString Caption;
    QString Desc;
    QString Name;                         // also the page's section in a wizard file
    int FormIndex = 0;                    // free for the owner of the wizard
    TWatchedPtr<TKelPageWizard> NextPage; // not owned; nil once that page is freed
    TWatchedPtr<TKelPageWizard> PrevPage; // not owned; nil once that page is freed
    TChangePageWizard OnPrevPage;
    TChangePageWizard OnNextPage;

    TKelObject *Data() const { return m_data.get(); }
    // Whether the page's input is complete; the base page always is.
    virtual bool GetFine() { return true; }
    bool IsFine() { return GetFine(); }
    // NextPage (PrevPage), after OnNextPage (OnPrevPage) had the chance to change it.
    virtual TKelPageWizard *GetNext();
    virtual TKelPageWizard *GetPrev();
    // Takes the object; the previous one is freed.
    virtual void SetData(TKelObject *aObject);
    // Write or read the page's section; a page without Data has none.
    virtual void SaveWizard(TIniFile &aIni);
    virtual void LoadWizard(TIniFile &aIni);
    // Expires when the page is freed (lists of pages handed to scripts test it).
    std::weak_ptr<const void> Liveness() const { return m_alive; }

private:
    std::unique_ptr<TKelObject> m_data;
    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);
};

// A page whose Data is a fresh item object without parent.
class TKelItemPageWizard : public TKelPageWizard
{
public:
    explicit TKelItemPageWizard(TKelSimpleWizard *aWizard);
};

// The pages (owned, in order of adding), the active page and the chaining.
class TKelSimpleWizard : public TKelItemObject
{
public:
    explicit TKelSimpleWizard(TKelObject *aParent);
    ~TKelSimpleWizard() override;

    TChangePageWizard OnChangePage; // before the active page changes; may replace the new page
    TWizardPage OnFinished;

    // Takes the page; the first page added becomes active (without OnChangePage). A page that is
    // already in the wizard is not added again.
    TKelPageWizard *AddPage(std::unique_ptr<TKelPageWizard> aPage);
    void AddPage(TKelPageWizard *aPage);
    // A new page chained after the last one.
    TKelPageWizard *AddBlankPage(const QString &aName, const QString &aCaption, const QString &aDesc);
    TKelItemPageWizard *AddBlankItemPage(const QString &aName, const QString &aCaption, const QString &aDesc);
    // The first page with that name, ignoring case; nil when none.
    TKelPageWizard *GetPageName(const QString &aName) const;
    TKelPageWizard *GetPage(int i) const; // EListError for a bad index
    TKelPageWizard *Page(int i) const { return GetPage(i); }
    int PageCount() const { return int(m_pages.size()); }
    TKelPageWizard *ActivePage() const { return m_activePage; }
    // OnChangePage with the active page and aPage (which it may change), then the new active page.
    void SetActivePage(TKelPageWizard *aPage);
    void GoToNext();
    void GoTOPrev();
    // OnFinished with the active page.
    void Finished();

    // Every page writes (reads) its section of the file. EInOutError when the file cannot be
    // written.
    virtual void SaveWizard(const QString &aFileName);
    virtual void LoadWizard(const QString &aFileName);

    QString GetCaption() override { return QStringLiteral("Wizard"); }
    void Load() override {}
    void Save() override {}

private:
    TKelPageWizard *appendChained(std::unique_ptr<TKelPageWizard> aPage);
    std::vector<std::unique_ptr<TKelPageWizard>> m_pages;
    TWatchedPtr<TKelPageWizard> m_activePage; // nil once that page is freed
};
