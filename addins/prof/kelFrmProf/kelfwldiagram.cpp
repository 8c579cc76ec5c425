// The pages of database diagrams.
#include "kelfwldiagram.h"

#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>

#include "kelcreatefrmprof.h"
#include "kelfwidiagramtable.h"
#include "keluservices.h"
#include "tbedit.h"

// Builds the list page and the properties page of database diagrams and registers their views
// together with the drawing view. Each CreateView makes a form and hands it the object through
// SetData; the list page then gets its columns from CreateHeader. The properties page keeps its
// editors in a client widget that resizeEvent fits beside Panel1, and SetData binds them to the
// current item's fields.
TFrmDiagramList::TFrmDiagramList(QWidget *aOwner) : TKelFListAvdViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmDiagramList"));
    setWindowTitle(QStringLiteral("Diagrams"));
    TranslateForm();
}

void TFrmDiagramList::CreateHeader()
{
    // The base runs first, so any columns it adds stand before these two.
    TKelFListAvdViewer::CreateHeader();
    AddHeader(QStringLiteral("diname"),
              KelTextOr(QStringLiteral("kelfwldiagram.diagram_name"), QStringLiteral("Diagram Name")),
              kft_string, 120, wsFixed);
    AddHeader(QStringLiteral("descpt"),
              KelTextOr(QStringLiteral("kelfwldiagram.description"), QStringLiteral("Description")),
              kft_string, 120, wsSpace);
}

TFrmDiagramItem::TFrmDiagramItem(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmDiagramItem"));
    setWindowTitle(QStringLiteral("Properties"));
    m_client = new QWidget(this);
    ediname = new TTbEdit(m_client);
    ediname->setObjectName(QStringLiteral("ediname"));
    edescpt = new TTbSynMemoEdit(m_client);
    edescpt->setObjectName(QStringLiteral("edescpt"));
    lSelfTable = new QLabel(QStringLiteral("Self Table"), m_client);
    lSelfTable->setObjectName(QStringLiteral("lSelfTable"));
    lSelfTable->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto *name = new QLabel(QStringLiteral("Diagram Name:"), m_client);
    name->setObjectName(QStringLiteral("Label1"));
    name->setBuddy(ediname);
    auto *grid = new QGridLayout(m_client);
    grid->setContentsMargins(8, 8, 8, 4);
    grid->addWidget(name, 0, 0);
    grid->addWidget(ediname, 0, 1);
    grid->addWidget(edescpt, 1, 0, 1, 2);
    grid->addWidget(lSelfTable, 2, 0, 1, 2);
    // The description row takes the spare height and the editor column the spare width; the name
    // row and the heading keep their natural height.
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    // Lays out m_client once before any real resize. It must already exist here, since resizeEvent
    // uses it unchecked.
    resizeEvent(nullptr);
    TranslateForm();
}

void TFrmDiagramItem::resizeEvent(QResizeEvent *aEvent)
{
    // The constructor passes null to ask for the layout alone; the base sees only real events.
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    // A form 30 high with a panel of 40 gives a height of 0, not -10.
    m_client->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

void TFrmDiagramItem::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *item = ItemData();
    // Without an item both editors get a null field, so neither stays bound to the previous
    // object.
    ediname->SetField(item ? item->GetFBN(QStringLiteral("diname")) : nullptr);
    edescpt->SetField(item ? item->GetFBN(QStringLiteral("descpt")) : nullptr);
}

TKelFViewer *TKelVDiagramList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmDiagramList(aOwner);
    form->SetData(aObject);
    form->CreateHeader();
    return form;
}

TKelFViewer *TKelVDiagramItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmDiagramItem(aOwner);
    form->SetData(aObject);
    return form;
}

namespace
{

// The three pages in their order: list, properties, drawing.
void registerDiagramViews(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVDiagramList>(aHandle, aName);
    RegisterViewClass<TKelVDiagramItem>(aHandle, aName);
    RegisterViewClass<TKelVDiagramTableItem>(aHandle, aName);
}

} // namespace

KEL_FRMPROF_UNIT(600, registerDiagramViews);
