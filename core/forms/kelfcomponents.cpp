// Factory lists of the add-in manager.
#include "kelfcomponents.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "keludllreg.h"
#include "ovusgrid.h"

// Lists the factories of one add-in library in a grid, with name and type number per row.
// TFrmComponents does all the building, cell filling and modal showing, and reaches the library
// only through three virtual methods; TFrmViews overrides just these to list viewer factories
// instead. SetLib stores a borrowed pointer and sets the row count, while the cells are read from
// the library later, on demand. The library must therefore outlive its display, or SetLib(nullptr)
// must come first.
TFrmComponents *FrmComponents = nullptr;
TFrmViews *FrmViews = nullptr;

TFrmComponents::TFrmComponents(QWidget *aOwner)
    : TFrmComponents(aOwner, QStringLiteral("FrmComponents"), QStringLiteral("Components"))
{
}

// Serves both list forms. The name passed in also becomes the prefix of the language keys, so each
// form has its own translated texts.
TFrmComponents::TFrmComponents(QWidget *aOwner, const QString &aName, const QString &aCaption)
    : TFrmLanguage(aOwner, Qt::Dialog)
{
    setObjectName(aName);
    setWindowTitle(aCaption);
    setAttribute(Qt::WA_DeleteOnClose, false); // kept for the next use

    GrdComponets = new TTbEventGrid(this);
    GrdComponets->setObjectName(QStringLiteral("GrdComponets"));
    GrdComponets->setSelectionBehavior(QAbstractItemView::SelectRows);
    hdrComponents = new TTbGrdHdrList(this);
    hdrComponents->setObjectName(QStringLiteral("hdrComponents"));
    hdrComponents->SetGrid(GrdComponets);
    GrdComponets->SetRowLimit(0);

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
    layout->addWidget(GrdComponets, 1);
    layout->addWidget(Panel1);
    resize(260, 300);

    connect(bOk, &QPushButton::clicked, this, [this] {
        ModalResult = mrOk;
        close();
    });
    // Cells are asked for after construction, when the virtual calls inside reach the overrides of
    // TFrmViews.
    GrdComponets->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        GrdComponetsGetCellData(aCol, aRow, aHeader);
    };
    FormCreate();
    TranslateForm();
}

TFrmComponents::~TFrmComponents()
{
    // The grid outlives this destructor body, so its callback into the form is cut first.
    GrdComponets->OnGetCellData = nullptr;
    if (FrmComponents == this)
        FrmComponents = nullptr;
}

void TFrmComponents::FormCreate()
{
    // Makes the method repeatable: a second call replaces the two columns instead of doubling
    // them.
    hdrComponents->Clear();
    auto add = [this](const char *aField, const QString &aCaption) {
        TTbGrdStrHdr *header = hdrComponents->AddStringHdr(aCaption);
        header->SetFieldName(QLatin1String(aField));
        header->SetColumnWidth(80);
    };
    add("name", QStringLiteral("Object Name"));
    add("type", QStringLiteral("Object ID"));
    hdrComponents->SetReadOnly(true);
}

void TFrmComponents::SetLib(TKelLibrary *aLib)
{
    Lib = aLib;
    GrdComponets->SetRowLimit(factoryCount());
    // Has the cells asked for again, which matters when the new library has as many factories as
    // the old one.
    GrdComponets->Refresh();
}

void TFrmComponents::GrdComponetsGetCellData(int, int aRow, TTbGrdHdr *aHeader)
{
    auto *header = dynamic_cast<TTbGrdStrHdr *>(aHeader);
    // Guards the dereference in factoryName and factoryType: without a library the count is 0, so
    // every row is turned away here.
    if (!header || aRow < 1 || aRow > factoryCount())
        return;
    if (header->FieldName() == QLatin1String("name"))
        header->Value = factoryName(aRow - 1);
    else if (header->FieldName() == QLatin1String("type"))
        header->Value = QString::number(factoryType(aRow - 1));
}

TModalResult TFrmComponents::ShowModal()
{
    return KelShowModal(this, ModalResult);
}

int TFrmComponents::factoryCount() const
{
    return Lib ? Lib->MethodCount() : 0;
}

QString TFrmComponents::factoryName(int i) const
{
    // Lib must be set and i must lie between 0 and factoryCount() - 1; the caller checks both.
    return Lib->GetMethod(i)->Name;
}

int TFrmComponents::factoryType(int i) const
{
    return Lib->GetMethod(i)->TypeObject;
}

// --- TFrmViews ---

TFrmViews::TFrmViews(QWidget *aOwner)
    : TFrmComponents(aOwner, QStringLiteral("FrmViews"), QStringLiteral("Views"))
{
}

// Runs before the base destructor, which compares against FrmComponents and so leaves that global
// alone when a views form goes.
TFrmViews::~TFrmViews()
{
    if (FrmViews == this)
        FrmViews = nullptr;
}

int TFrmViews::factoryCount() const
{
    return Lib ? Lib->ViewCount() : 0;
}

QString TFrmViews::factoryName(int i) const
{
    return Lib->GetView(i)->Name;
}

int TFrmViews::factoryType(int i) const
{
    return Lib->GetView(i)->TypeObject;
}
