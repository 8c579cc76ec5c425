// Library-settings dialog: the pages of the add-ins' setting items.
#include "kelflibsettings.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "keludllreg.h"

// Builds a dialog of tabs by matching each setting item with the viewer factories of the loaded
// libraries. The constructor makes an empty tab control and the buttons; SetSettingList then adds
// the pages, and must run before ShowModal for them to be seen. The pages point at items the
// dialog does not own, so the items have to outlive it or at least its detaching of the pages.
TFrmLibrarySettings *FrmLibrarySettings = nullptr;

TFrmLibrarySettings::TFrmLibrarySettings(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmLibrarySettings"));
    setWindowTitle(QStringLiteral("Library settings"));
    FrmLibrarySettings = this;

    pcSettings = new QTabWidget(this);
    pcSettings->setObjectName(QStringLiteral("pcSettings"));
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    bOk = new QPushButton(QStringLiteral("OK"), Panel1);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("&Cancel"), Panel1);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->addStretch(1);
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcSettings, 1);
    layout->addWidget(Panel1);

    // The result is set before close(), because hiding the form ends the modal loop and
    // KelShowModal then reads ModalResult.
    connect(bOk, &QPushButton::clicked, this, [this] {
        ModalResult = mrOk;
        close();
    });
    connect(bCancel, &QPushButton::clicked, this, [this] {
        ModalResult = mrCancel;
        close();
    });
    resize(480, 360);
    TranslateForm();
}

TFrmLibrarySettings::~TFrmLibrarySettings()
{
    // A dialog created later may have taken over the global pointer, which must then stay.
    if (FrmLibrarySettings == this)
        FrmLibrarySettings = nullptr;
    // Done while the pages still exist: they are children of the tabs and go only with the base
    // class destructor.
    Pages.ClosedAll();
}

void TFrmLibrarySettings::SetSettingList(TKelListObject *aList)
{
    // The list is kept even when no libraries are loaded and no page can be made.
    SettingList = aList;
    if (!aList || !LibraryList)
        return;
    for (int i = 0; i < aList->Count(); ++i) {
        TKelItemObject *item = aList->GetItem(i);
        for (int l = 0; l < LibraryList->Count(); ++l) {
            TKelLibrary *lib = LibraryList->GetLibrary(l);
            for (int v = 0; v < lib->ViewCount(); ++v) {
                TKelView *view = lib->GetView(v);
                if (view->TypeObject != item->TypeObject)
                    continue;
                // The sheet has to exist first, as the factory takes it as the owner of the page.
                auto *sheet = new QWidget;
                const int tab = pcSettings->addTab(sheet, QString());
                TKelFViewer *page = view->CreateView(sheet, item);
                if (!page) {
                    // removeTab only takes the sheet out of the tab control without freeing it, so
                    // it is deleted separately.
                    pcSettings->removeTab(tab);
                    delete sheet;
                    continue;
                }
                pcSettings->setTabText(tab, page->windowTitle());
                page->show();
                page->Refresh(nullptr);
                Pages.AddView(page);
                // Lets finished pages paint while the rest are built; user input is held back so
                // that nobody can press a button or close the dialog halfway through the loops.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        }
    }
}

TModalResult TFrmLibrarySettings::ShowModal()
{
    return KelShowModal(this, ModalResult);
}
