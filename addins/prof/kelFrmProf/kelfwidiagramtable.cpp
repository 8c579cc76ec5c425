// The drawing page of a diagram.
#include "kelfwidiagramtable.h"

#include <QAction>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "keldtable.h"
#include "kelfviewlist.h"
#include "kelfwiselecttable.h"
#include "kellitetypes.h"
#include "keluservices.h"
#include "ovusgrid.h"

// ---------------------------------------------------------------------------------------------
// TKelFloatingDiagram

TKelFloatingDiagram::TKelFloatingDiagram(QWidget *aOwner) : TFloatingWindow(aOwner)
{
    setObjectName(QStringLiteral("KelFloatingDiagram"));
    Sizeable = false;
    SetColor(Qt::white);
    resize(200, height());
    // Moves and resizes end in the same handler, since resizeEvent calls it too, so the drawing
    // grows in both cases.
    OnMove = [this](QObject *aSender) { hndlResize(aSender); };
    Panel = new QWidget(this);
    Panel->setObjectName(QStringLiteral("Panel"));
    auto *layout = new QVBoxLayout(Panel);
    layout->setContentsMargins(0, 0, 0, 0);
    Grid = new TTbEventGrid(Panel);
    Grid->setObjectName(QStringLiteral("Grid"));
    m_header = new TTbGrdHdrList(this);
    KelAddViewerHeader(m_header, QStringLiteral("column"), QStringLiteral("Column"), kft_string, 0, wsSpace,
                       false);
    Grid->SetHeader(m_header);
    layout->addWidget(Grid);
    auto *client = new QVBoxLayout(this);
    client->setContentsMargins(0, 0, 0, 0);
    // Aligned to the top, the panel keeps its preferred height and does not stretch with the
    // window.
    client->addWidget(Panel, 0, Qt::AlignTop);
}

TKelFloatingDiagram::~TKelFloatingDiagram() = default;

void TKelFloatingDiagram::SetTableData(TKelItemObject *aTable)
{
    m_table.reset(aTable);
    // The caption is taken once, here; a table renamed later keeps its old caption until this is
    // called again.
    SetCaption(GetTableName());
}

TKelDTable *TKelFloatingDiagram::GetTable() const
{
    TKelItemObject *table = m_table.get();
    // Null without a table, and also when the object found under "Table" is of another class.
    return table ? dynamic_cast<TKelDTable *>(table->GetCBN(QStringLiteral("Table"))) : nullptr;
}

QString TKelFloatingDiagram::GetTableName() const
{
    TKelItemObject *table = m_table.get();
    const TMavField *name = table ? table->GetFBN(QStringLiteral("name")) : nullptr;
    return name ? name->GetValue() : QString();
}

void TKelFloatingDiagram::ResizePlace()
{
    QWidget *place = parentWidget();
    if (!place)
        return;
    // The geometry is in the parent's coordinates, and QRect::right() is left + width - 1, hence
    // the + 1. A window at x = 350 that is 200 wide has right() = 549, so a place 400 wide grows
    // to 550. Because of qMax the place never shrinks: moving the window back leaves the larger
    // size.
    const QRect g = geometry();
    const int width = qMax(place->width(), g.right() + 1);
    const int height = qMax(place->height(), g.bottom() + 1);
    if (width != place->width() || height != place->height())
        place->resize(width, height);
}

void TKelFloatingDiagram::hndlResize(QObject *)
{
    ResizePlace();
}

void TKelFloatingDiagram::resizeEvent(QResizeEvent *aEvent)
{
    TFloatingWindow::resizeEvent(aEvent);
    hndlResize(this);
}

// ---------------------------------------------------------------------------------------------
// TFrmDiagramTable

TFrmDiagramTable::TFrmDiagramTable(QWidget *aOwner) : TKelFViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmDiagramTable"));
    setWindowTitle(QStringLiteral("Diagram"));
    ePlace = new QScrollArea(this);
    ePlace->setObjectName(QStringLiteral("ePlace"));
    auto *drawing = new QWidget();
    drawing->setObjectName(QStringLiteral("ePlaceClient"));
    ePlace->setWidget(drawing);
    // The scroll area must leave the drawing's size alone, because ResizePlace sets it; scroll
    // bars appear once the drawing outgrows the viewport.
    ePlace->setWidgetResizable(false);
    drawing->resize(400, 300);
    actAddTable = new QAction(QStringLiteral("Add Table Diagram"), this);
    actAddTable->setObjectName(QStringLiteral("addTable"));
    connect(actAddTable, &QAction::triggered, this, &TFrmDiagramTable::addTable);
    // With this policy Qt builds the popup from the actions added to the widget, so no menu is
    // created here.
    ePlace->setContextMenuPolicy(Qt::ActionsContextMenu);
    ePlace->addAction(actAddTable);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ePlace);
    TranslateForm();
}

TKelListObject *TFrmDiagramTable::GetTableList() const
{
    // Goes up from the shown object to the connection folder, then down to its table list. A
    // missing step, or a list of another class, answers null.
    TKelObject *folders = Data ? Data->GetObjectByType(KelLiteType::ConnectDirList, owUp) : nullptr;
    return folders ? dynamic_cast<TKelListObject *>(folders->GetObjectByType(KelLiteType::TableList, owDown))
                   : nullptr;
}

void TFrmDiagramTable::addTable()
{
    delete FrmSelectTable; // one picker at a time
    auto *picker = new TFrmSelectTable(this);
    // The modal loop runs other events, and a further addTable would delete this picker. The
    // QPointer is null then, and the delete at the end does nothing.
    const QPointer<TFrmSelectTable> alive(picker);
    picker->SetTableList(GetTableList());
    // addTableOK reads the choice through FrmSelectTable, so it has to run while the picker still
    // exists, that is, before ShowModal returns and the picker is deleted.
    picker->OnOk = [this] { addTableOK(); };
    picker->ShowModal();
    delete alive.data();
}

void TFrmDiagramTable::addTableOK()
{
    TKelListObject *tables = GetTableList();
    const QString name = FrmSelectTable ? FrmSelectTable->Table->GetValue() : QString();
    // Nothing to place without a table list or a table of that name.
    TKelItemObject *table = tables && !name.isEmpty() ? KelFindTable(tables, name) : nullptr;
    if (!table)
        return;
    // As a child of the drawing, the window scrolls with it, is freed with it and is found by
    // Tables(). Picking the same table twice places two windows.
    auto *window = new TKelFloatingDiagram(ePlace->widget());
    window->SetTableData(table);
    window->show();
    // Makes the drawing cover the new window at once, without waiting for the user to move or
    // resize it.
    window->ResizePlace();
}

QList<TKelFloatingDiagram *> TFrmDiagramTable::Tables() const
{
    // The child widgets themselves are the record of what is placed, so there is no second list to
    // keep in step. Only direct children count, which leaves out widgets nested inside the
    // windows.
    return ePlace->widget()->findChildren<TKelFloatingDiagram *>(Qt::FindDirectChildrenOnly);
}

TKelFViewer *TKelVDiagramTableItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmDiagramTable(aOwner);
    // The object is set before the form is handed out, because GetTableList starts its search from
    // Data and finds no tables without it.
    form->SetData(aObject);
    return form;
}
