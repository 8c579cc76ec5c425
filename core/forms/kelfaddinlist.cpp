// Add-in manager: the loaded add-in libraries and what can be done with them.
#include "kelfaddinlist.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include "codes.h"
#include "kelfcomponents.h"
#include "keludllreg.h"
#include "keluservices.h"
#include "ovusgrid.h"
#include "rtl.h"

// Presents the add-in registry LibraryList as a grid and turns menu commands into calls on it; the
// form keeps no copy of the libraries, so the registry stays the one shared state.
// ShowAddinModules makes the form once, gives it its columns, refreshes it and runs it modally.
// The grid then asks for its cells through a callback, and each row command maps the active row r
// to library r - 1. Loading and unloading end in Refresh, which brings row count, active row,
// enabled commands and window size back in line with the registry. The factory lists borrow a
// library pointer, so they must let go before that library is unloaded.
TFrmAddinList *FrmAddinList = nullptr;

namespace
{

// The kept forms go with the application, before Qt takes its windows down.
void freeAddinForms()
{
    // A null pointer is fine here, since delete then does nothing. After a real delete the
    // destructor has already reset the global.
    delete FrmAddinList; // owns the factory lists
}

} // namespace

TFrmAddinList::TFrmAddinList(QWidget *aOwner) : TFrmLanguage(aOwner, Qt::Dialog)
{
    setObjectName(QStringLiteral("FrmAddinList"));
    setWindowTitle(QStringLiteral("Addin Packages"));
    setAttribute(Qt::WA_DeleteOnClose, false); // kept for the next use
    // Single border, no border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    // Makes an action owned by the form and stores it through the reference to the member. The
    // object name matters: TranslateForm builds the language key from it, for example
    // "FrmAddinList.actLoad.text".
    auto action = [this](QAction *&aAction, const char *aName, const QString &aCaption,
                         void (TFrmAddinList::*aSlot)()) {
        aAction = new QAction(aCaption, this);
        aAction->setObjectName(QLatin1String(aName));
        connect(aAction, &QAction::triggered, this, aSlot);
    };
    action(actComponents, "actComponents", QStringLiteral("Show Components"),
           &TFrmAddinList::actComponentsExecute);
    action(actViews, "actViews", QStringLiteral("Show Views"), &TFrmAddinList::actViewsExecute);
    action(actLoad, "actLoad", QStringLiteral("Load Library"), &TFrmAddinList::actLoadExecute);
    action(actUnload, "actUnload", QStringLiteral("Unload Library"), &TFrmAddinList::actUnloadExecute);
    action(actUp, "actUp", QStringLiteral("Up"), &TFrmAddinList::actUpExecute);
    action(actDown, "actDown", QStringLiteral("Down"), &TFrmAddinList::actDownExecute);
    actComponents->setVisible(false);
    actViews->setVisible(false);
    // Menu bar and popup share these same action objects, so enabling or hiding one acts in both
    // places.
    const QList<QAction *> actions{actComponents, actViews, actLoad, actUnload, actUp, actDown};

    MainMenu = new QMenuBar(this);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    MainMenu->addActions(actions);
    pmAddin = new QMenu(this);
    pmAddin->setObjectName(QStringLiteral("pmAddin"));
    pmAddin->addActions(actions);

    GrdAdding = new TTbEventGrid(this);
    GrdAdding->setObjectName(QStringLiteral("GrdAdding"));
    GrdAdding->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With this policy the grid emits customContextMenuRequested instead of handling the menu
    // itself; the connection below opens pmAddin. Scroll areas report the position relative to
    // their viewport, hence the mapping through viewport().
    GrdAdding->setContextMenuPolicy(Qt::CustomContextMenu);
    hdrAddin = new TTbGrdHdrList(this);
    hdrAddin->setObjectName(QStringLiteral("hdrAddin"));
    hdrAddin->SetGrid(GrdAdding);
    GrdAdding->SetRowLimit(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    bOk = new QPushButton(QStringLiteral("OK"), Panel1);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bHelp = new QPushButton(QStringLiteral("&Help"), Panel1);
    bHelp->setObjectName(QStringLiteral("bHelp"));
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->addStretch(1);
    buttons->addWidget(bOk);
    buttons->addWidget(bHelp);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu);
    layout->addWidget(GrdAdding, 1);
    layout->addWidget(Panel1);
    resize(440, 260);

    // The result is stored before close(), so that it is already mrOk when the window goes away.
    connect(bOk, &QPushButton::clicked, this, [this] {
        ModalResult = mrOk;
        close();
    });
    connect(GrdAdding, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aPos) { pmAddin->popup(GrdAdding->viewport()->mapToGlobal(aPos)); });
    GrdAdding->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        GrdAddingGetCellData(aCol, aRow, aHeader);
    };
    // The grid makes the new row active after telling.
    GrdAdding->OnChangeRow = [this](int, int aNewRow) { enableCommands(aNewRow); };
    // Row 0 is no library, so the row commands start disabled until Refresh finds an active row.
    enableCommands(0);
    // Must stay last: translation walks the named children that exist at this moment, and a part
    // made later would keep its built-in text.
    TranslateForm();
}

TFrmAddinList::~TFrmAddinList()
{
    // The grid is a child and is destroyed only later, by the QWidget destructor. Its callbacks
    // capture this form, so they are cleared first; otherwise a late call would reach a
    // half-destroyed object.
    GrdAdding->OnGetCellData = nullptr;
    GrdAdding->OnChangeRow = nullptr;
    // Only the kept instance resets the global; a second form made elsewhere leaves it alone.
    // ShowAddinModules relies on null to know that it must build a new one.
    if (FrmAddinList == this)
        FrmAddinList = nullptr;
}

void TFrmAddinList::showEvent(QShowEvent *aEvent)
{
    TFrmLanguage::showEvent(aEvent);
    FormShow();
}

void TFrmAddinList::FormShow()
{
    Refresh();
}

TKelLibrary *TFrmAddinList::activeLibrary() const
{
    // Grid rows count from 1 and registry indexes from 0, so row 1 yields library 0. Callers must
    // check for null, which also covers a missing registry.
    const int row = GrdAdding->ActiveRow();
    if (!LibraryList || row < 1 || row > LibraryList->Count())
        return nullptr;
    return LibraryList->GetLibrary(row - 1);
}

// Takes the row as an argument rather than asking the grid, because OnChangeRow runs while
// ActiveRow() still gives the old row.
void TFrmAddinList::enableCommands(int aRow)
{
    const bool onRow = LibraryList && aRow >= 1 && aRow <= LibraryList->Count();
    actComponents->setEnabled(onRow);
    actViews->setEnabled(onRow);
    actUnload->setEnabled(onRow);
}

void TFrmAddinList::Refresh()
{
    const int count = LibraryList ? LibraryList->Count() : 0;
    GrdAdding->SetRowLimit(count);
    // The highlighted row is the active one: the first at the start, the last when the row
    // that was active went away (an unloaded last library).
    if (count > 0 && GrdAdding->ActiveRow() < 1)
        GrdAdding->SetActiveRow(1);
    else if (count > 0 && GrdAdding->ActiveRow() > count)
        GrdAdding->SetActiveRow(count);
    // Needed even when the active row stayed the same: the count may have changed, for instance
    // from one library to none, and the commands depend on both.
    enableCommands(GrdAdding->ActiveRow());
    GrdAdding->Refresh();
    // Every add-in in view: the window grows to the rows and columns of the list, within the
    // screen.
    int width = 2 * GrdAdding->frameWidth() + GrdAdding->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < GrdAdding->ColCount(); ++c)
        width += GrdAdding->ColWidths(c);
    const int height = 2 * GrdAdding->frameWidth() + GrdAdding->horizontalScrollBar()->sizeHint().height() +
                       GridSelection::HeaderRowHeight + count * GrdAdding->DefaultRowHeight();
    // Only missing space counts: a grid already larger than its content gives 0, so the window
    // never shrinks here.
    QSize grow(qMax(0, width - GrdAdding->width()), qMax(0, height - GrdAdding->height()));
    // Caps the window at nine tenths of the free screen area. With 1080 pixels available the limit
    // is 972, so a window 260 high may grow by at most 712. The cap turns negative when the window
    // is already beyond the limit, which the expandedTo below raises to 0.
    if (QScreen *screen = this->screen())
        grow = grow.boundedTo(screen->availableGeometry().size() * 9 / 10 - size());
    if (grow.width() > 0 || grow.height() > 0)
        resize(size() + grow.expandedTo(QSize(0, 0)));
}

void TFrmAddinList::GrdAddingGetCellData(int, int aRow, TTbGrdHdr *aHeader)
{
    auto *header = dynamic_cast<TTbGrdStrHdr *>(aHeader);
    // The grid may ask for rows the registry no longer has; such a cell is left as it is.
    if (!header || !LibraryList || aRow < 1 || aRow > LibraryList->Count())
        return;
    TKelLibrary *lib = LibraryList->GetLibrary(aRow - 1);
    const QString &field = header->FieldName();
    // The names compared here must match the column table in ShowAddinModules; a field not listed
    // leaves Value unchanged. The handle is passed as an unsigned integer and so appears in
    // decimal.
    if (field == QLatin1String("name"))
        header->Value = lib->Name;
    else if (field == QLatin1String("status"))
        header->Value = QStringLiteral("Loaded (%1)").arg(qulonglong(lib->Handle));
    else if (field == QLatin1String("components"))
        header->Value = QString::number(lib->MethodCount());
    else if (field == QLatin1String("views"))
        header->Value = QString::number(lib->ViewCount());
    else if (field == QLatin1String("order"))
        header->Value = QString::number(lib->Order);
    else if (field == QLatin1String("version"))
        header->Value = lib->GetVersion();
}

void TFrmAddinList::actComponentsExecute()
{
    TKelLibrary *lib = activeLibrary();
    if (!lib)
        return;
    // Parented to this form, so it is deleted along with it, and its destructor then resets the
    // global. A later manager therefore makes a fresh list instead of using a dead pointer.
    if (!FrmComponents)
        FrmComponents = new TFrmComponents(this);
    // Set on each use, since the kept form may still show another library or have been emptied by
    // an unload.
    FrmComponents->SetLib(lib);
    FrmComponents->ShowModal();
}

void TFrmAddinList::actViewsExecute()
{
    TKelLibrary *lib = activeLibrary();
    if (!lib)
        return;
    if (!FrmViews)
        FrmViews = new TFrmViews(this);
    FrmViews->SetLib(lib);
    FrmViews->ShowModal();
}

void TFrmAddinList::actLoadExecute()
{
    if (!LibraryList)
        return;
    TFileDialogRequest request;
    request.kind = TFileDialogRequest::OpenFile;
    request.title = actLoad->text();
    request.initialDir = LibraryList->Directory;
    request.filter = QStringLiteral("Package (kel*.so)|kel*.so");
    request.defaultExt = QStringLiteral("so");
    request.fileName = QStringLiteral("kel*.so");
    const QString file = RunFileDialog(request);
    // An empty name means no file was chosen; the registry and the grid stay as they are.
    if (file.isEmpty())
        return;
    // Loaded by its full path: the registry records it, so the next start finds it there.
    if (!LibraryList->AddLibrary(QFileInfo(ToLocalPath(file)).absoluteFilePath()))
        KelShowMessage(Format(KelTextOr(QStringLiteral("kelfaddinlist.library_not_loaded__s"),
                                        QStringLiteral("Library %s cannot be loaded (see the log).")),
                              {file}));
    Refresh();
}

void TFrmAddinList::actUnloadExecute()
{
    TKelLibrary *lib = activeLibrary();
    if (!lib)
        return;
    // The kept factory lists must not show a freed library.
    for (TFrmComponents *form : {FrmComponents, static_cast<TFrmComponents *>(FrmViews)})
        if (form && form->Lib == lib)
            form->SetLib(nullptr);
    // A non-null lib implies that LibraryList exists, so it needs no check of its own. After this
    // call lib must not be used again.
    LibraryList->UnLoad(lib->Name);
    Refresh();
}

void TFrmAddinList::exchange(int aRow, int aOtherRow)
{
    // This check also ends the moves at the edges: Up on row 1 asks for row 0, and Down on row 3
    // of 3 asks for row 4, and both return without a change.
    if (!LibraryList || aRow < 1 || aRow > LibraryList->Count() || aOtherRow < 1 ||
        aOtherRow > LibraryList->Count())
        return;
    // Both pointers are fetched before SetLibrary alters the list, so the swap of Order still
    // reaches the same two libraries.
    TKelLibrary *lib = LibraryList->GetLibrary(aRow - 1);
    TKelLibrary *other = LibraryList->GetLibrary(aOtherRow - 1);
    LibraryList->SetLibrary(aOtherRow - 1, lib);
    std::swap(lib->Order, other->Order);
    // The selection follows the moved library, so repeated Up or Down keeps carrying the same one.
    GrdAdding->SetActiveRow(aOtherRow);
    GrdAdding->Refresh();
}

void TFrmAddinList::actUpExecute()
{
    exchange(GrdAdding->ActiveRow(), GrdAdding->ActiveRow() - 1);
}

void TFrmAddinList::actDownExecute()
{
    exchange(GrdAdding->ActiveRow(), GrdAdding->ActiveRow() + 1);
}

TModalResult TFrmAddinList::ShowModal()
{
    return KelShowModal(this, ModalResult);
}

void ShowAddinModules()
{
    if (!FrmAddinList) {
        FrmAddinList = new TFrmAddinList(nullptr); // kept; freed with the application
        // Registered right after the form is made; Qt runs such routines while the application
        // object is being destroyed.
        qAddPostRoutine(freeAddinForms);
        struct Column {
            const char *field;
            const char *caption;
            int width;
            int minWidth;
            int maxWidth;
        };
        // Each row gives field, caption, width, minimum and maximum width. The field is the key
        // that GrdAddingGetCellData compares, so a renaming must be done in both places or the
        // column stays unfilled.
        static const Column columns[] = {{"name", "Package", 80, 0, 0},
                                         {"status", "Status", 110, 0, 0},
                                         {"components", "Components", 40, 40, 0},
                                         {"views", "Views", 40, 40, 0},
                                         {"order", "Ord", 40, 40, 40},
                                         {"version", "Version", 80, 0, 0}};
        for (const Column &c : columns) {
            TTbGrdStrHdr *header = FrmAddinList->hdrAddin->AddStringHdr(QLatin1String(c.caption));
            header->SetFieldName(QLatin1String(c.field));
            header->MinWidth = c.minWidth;
            header->MaxWidth = c.maxWidth;
            header->SetColumnWidth(c.width);
        }
        FrmAddinList->hdrAddin->SetReadOnly(true);
    }
    FrmAddinList->Refresh();
    FrmAddinList->ShowModal();
}
