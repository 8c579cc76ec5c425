// Object dialogs and their script function.
#include "kelfdlgs.h"

#include <QTabWidget>
#include <QVBoxLayout>

#include "kelc_prof.h"
#include "kelcreatefrmprof.h"
#include "kelfviewitem.h"
#include "keludllreg.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "kelutbllist.h"
#include "rtlexceptions.h"

// Shows one object in a modal dialog with a tab for each view factory that accepts it and yields a
// viewer. ShowDlgs sets Object, has AddTabs build the viewers, and only then runs the modal loop.
// Callbacks from the viewers write two separate results: ModalResult, which is handed to the modal
// loop, and DialogResult, the code ShowDlgs answers. The destructor walks the list AddTabs filled
// to detach the viewers again.
TFrmKelDlgs::TFrmKelDlgs(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmKelDlgs"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(610, 490);
    PC = new QTabWidget(this);
    PC->setObjectName(QStringLiteral("PC"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PC);
    TranslateForm();
}

TFrmKelDlgs::~TFrmKelDlgs()
{
    // The callbacks capture this dialog, so they are cleared before MyCloseForm can lead back into
    // a dialog being destroyed.
    for (TKelFViewer *viewer : m_viewers) {
        viewer->OnChangeForm = nullptr;
        if (auto *item = dynamic_cast<TKelFItemViewer *>(viewer))
            item->OnCloseClick = nullptr;
        viewer->MyCloseForm();
    }
}

void TFrmKelDlgs::AddTabs()
{
    DialogResult = 0;
    // Without an object or a library list the loop ends at once and the dialog has no tabs.
    for (int l = 0; Object && LibraryList && l < LibraryList->Count(); ++l) {
        TKelLibrary *library = LibraryList->GetLibrary(l);
        for (int v = 0; v < library->ViewCount(); ++v) {
            TKelView *factory = library->GetView(v);
            if (!factory->CanCreateTo(Object))
                continue;
            auto *sheet = new QWidget(PC);
            auto *sheetLayout = new QVBoxLayout(sheet);
            sheetLayout->setContentsMargins(0, 0, 0, 0);
            TKelFViewer *viewer = nullptr;
            try {
                viewer = factory->CreateView(sheet, Object);
            } catch (const EAbort &) {
            } catch (const std::exception &e) {
                // A page that cannot be made is reported; the others still come.
                ErrRaise(Object->TypeObject, QStringLiteral("kelfdlgs"), QStringLiteral("Default"),
                         QString::fromUtf8(e.what()), {ttError});
            }
            // Reached after a silent EAbort, a reported error or a factory that answered null. The
            // sheet is not yet a tab, so deleting it leaves no empty page.
            if (!viewer) {
                delete sheet;
                continue;
            }
            m_viewers << viewer;
            // Qt::Widget embeds the viewer in the page instead of leaving it a window of its own;
            // setParent also hides it, hence the show() below.
            viewer->setParent(sheet, Qt::Widget);
            sheetLayout->addWidget(viewer);
            const int index = PC->addTab(sheet, viewer->windowTitle());
            if (auto *item = dynamic_cast<TKelFItemViewer *>(viewer))
                item->OnCloseClick = [this](TModalResult aResult) { hndlCloseClick(int(aResult)); };
            viewer->show();
            viewer->Refresh(nullptr);
            // Set only after the first Refresh, so a change request raised while the page loads
            // does not end the dialog.
            viewer->OnChangeForm = [this](TKelObject *aObject) { ChangeFormFromForm(aObject); };
            if (factory->ImageIndex >= 0 && factory->ImageIndex < LibraryList->Images.size())
                PC->setTabIcon(index, QIcon(LibraryList->Images.at(factory->ImageIndex)));
        }
    }
}

void TFrmKelDlgs::ChangeFormFromForm(TKelObject *)
{
    // DialogResult is left alone: unless an item viewer set a code before, ShowDlgs answers 0
    // although the modal result is mrOk.
    ModalResult = mrOk;
    hide();
}

void TFrmKelDlgs::hndlCloseClick(int aCode)
{
    // The last click wins: OK and then Cancel leaves 2. ModalResult is not touched here.
    DialogResult = aCode;
}

int ShowDlgs(TKelObject *aObject)
{
    if (!aObject)
        throw Exception(QStringLiteral("ShowDlgs: no object"));
    auto dialog = std::make_unique<TFrmKelDlgs>();
    dialog->Object = aObject;
    dialog->AddTabs();
    KelShowModal(dialog.get(), dialog->ModalResult);
    return dialog->DialogResult;
}

void KelRegisterKelDlgs(TKelHandle, const QString &)
{
    KelAddProfScriptPlugin();
}

KEL_FRMPROF_UNIT(800, KelRegisterKelDlgs);
