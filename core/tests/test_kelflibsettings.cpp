/*
 * Checks how the library settings dialog turns a list of setting items into tab pages. The fixture
 * registers two libraries whose page factories are keyed by item type, the tests fill the list
 * through item(), and SetSettingList then builds the tabs. ShowModal runs with KelShowModalHook
 * standing in for the user, so a button click decides the result. The dialogs are made with new
 * and go away through a deferred delete, which has to be flushed by hand.
 */
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "kelflibsettings.h"
#include "kelfsettingpage.h"
#include "kelservicedoubles.h"
#include "kelservicetest.h"
#include "keludllreg.h"
#include "kelulibsetting.h"

namespace
{

// Makes a setting page captioned as given for items of its type.
class PageView : public TKelView
{
public:
    PageView(quint16 aType, QString aCaption) : m_caption(std::move(aCaption)) { TypeObject = aType; }
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override
    {
        auto *page = new TFrmSettingPage(aOwner);
        page->setWindowTitle(m_caption);
        page->SetData(aObject);
        return page;
    }

private:
    QString m_caption;
};

class LibrarySettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        lite = LibraryList->AddExeLibrary("kelSetTestLite.so");
        prof = LibraryList->AddExeLibrary("kelSetTestProf.so");
        // item() fetches this method by index 0, so it must be added before a test makes its first
        // item.
        lite->AddMethod(std::make_unique<TKelMethod>());
        lite->AddViewer(std::make_unique<PageView>(50, "Connection"));
        // Type 50 is served by both libraries and type 61 by this one alone, so an item of type 50
        // yields two pages and one of type 61 yields one.
        prof->AddViewer(std::make_unique<PageView>(50, "Memo"));
        prof->AddViewer(std::make_unique<PageView>(61, "Other"));
    }
    void TearDown() override
    {
        KelShowModalHook = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Counting down keeps the indexes still to be visited valid after a deletion.
        for (int i = LibraryList->Count() - 1; i >= 0; --i)
            if (LibraryList->GetLibrary(i)->Name.startsWith("kelSetTest"))
                LibraryList->DeleteLib(i);
    }
    TKelLibSettingItem *item(quint16 aType)
    {
        // items owns the object and list only refers to it. items is declared before list, so list
        // is destroyed first, while the objects still exist.
        items.push_back(std::make_unique<TKelLibSettingItem>());
        items.back()->TypeObject = aType;
        items.back()->SetMethod(lite->GetMethod(0));
        list.AddReference(items.back().get());
        return items.back().get();
    }

    ServiceDoubles doubles;
    TKelLibrary *lite = nullptr;
    TKelLibrary *prof = nullptr;
    std::vector<std::unique_ptr<TKelLibSettingItem>> items;
    TKelListObject list{nullptr};
};

} // namespace

TEST_F(LibrarySettings, onePagePerItemAndFactory_inLibraryOrder_itemsNoFactoryServesGetNone)
{
    item(50);
    item(77);
    auto *dialog = new TFrmLibrarySettings;
    dialog->SetSettingList(&list);
    // Type 50 gives one page from each library and type 77 gives none: 2 + 0 = 2 tabs, in the
    // order the libraries were added.
    ASSERT_EQ(dialog->pcSettings->count(), 2);
    EXPECT_EQ(dialog->pcSettings->tabText(0), "Connection");
    EXPECT_EQ(dialog->pcSettings->tabText(1), "Memo");
    auto *page = static_cast<TFrmSettingPage *>(dialog->Pages.GetView(0));
    EXPECT_EQ(page->Data, items[0].get());
    EXPECT_EQ(page->eLibraryName->text(), "kelSetTestLite.so");
    EXPECT_EQ(page->parentWidget(), dialog->pcSettings->widget(0));

    KelShowModalHook = [](QWidget *aForm) { static_cast<TFrmLibrarySettings *>(aForm)->bOk->click(); };
    EXPECT_EQ(dialog->ShowModal(), mrOk);
    // No event loop runs here, so the deferred delete has to be delivered by hand before the
    // global pointer goes back to null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FrmLibrarySettings, nullptr);
}

TEST_F(LibrarySettings, cancel_endsWithCancel)
{
    item(61);
    auto *dialog = new TFrmLibrarySettings;
    dialog->SetSettingList(&list);
    EXPECT_EQ(dialog->pcSettings->count(), 1);
    KelShowModalHook = [](QWidget *aForm) { static_cast<TFrmLibrarySettings *>(aForm)->bCancel->click(); };
    EXPECT_EQ(dialog->ShowModal(), mrCancel);
}
