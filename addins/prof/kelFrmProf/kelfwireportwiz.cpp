// The report designer page.
#include "kelfwireportwiz.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>

#include "bqeditrep.h"
#include "kelcreatefrmprof.h"
#include "keldreport.h"
#include "keluerror.h"
#include "kelutbllist.h"
#include "rtlexceptions.h"

// Loads a report's template into a visual editor and writes the user's changes back to the item's
// "template" field. LoadEditor remembers the loaded text in m_loaded and whether the load
// succeeded in m_readable; ToTemplate saves only if both still allow it and the editor was
// modified. Leaving the editor, showing the page, closing it and OK all go through ToTemplate
// first. A save then passes sizes and values on to the report's band and cell objects through
// keepInCells. The view class at the end creates the page for the report type.
TFrmReportItemWiz::TFrmReportItemWiz(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmReportItemWiz"));
    setWindowTitle(QStringLiteral("Source"));
    Button1 = new QPushButton(QStringLiteral("Button1"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    sbRepEdit = new QScrollArea(this);
    sbRepEdit->setObjectName(QStringLiteral("sbRepEdit"));
    eRepEdit = new TBqEditRep;
    eRepEdit->setObjectName(QStringLiteral("eRepEdit"));
    sbRepEdit->setWidget(eRepEdit); // owned by the scroll area
    sbRepEdit->setWidgetResizable(true);
    eRepEdit->OnExit = [this] { ToTemplate(); };
    connect(Button1, &QPushButton::clicked, this, [this] { LoadEditor(); });
    // Places the children once before the first real resize; the null event makes the handler skip
    // its base class.
    resizeEvent(nullptr);
    TranslateForm();
}

TFrmReportItemWiz::~TFrmReportItemWiz()
{
    // The editor is a child widget, so Qt deletes it only after this class's part of the page is
    // gone. Without this, an exit callback fired that late would run ToTemplate on a
    // half-destroyed page.
    eRepEdit->OnExit = nullptr;
}

void TFrmReportItemWiz::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    Button1->setGeometry(8, 6, 75, 25);
    // The area starts at 37, below the button that ends at 6 + 25 = 31, and stops above Panel1.
    // With a page 400 high and a Panel1 of 40 it gets 400 - 37 - 40 = 323; a very low page gives
    // 0, not a negative height.
    sbRepEdit->setGeometry(0, 37, width(), qMax(0, height() - 37 - Panel1->height()));
}

TKelDReport *TFrmReportItemWiz::report()
{
    TKelItemObject *item = ItemData();
    // Null without an item, or when its "Report" behaviour is of another class, so callers must
    // test the result.
    return item ? dynamic_cast<TKelDReport *>(item->GetCBN(QStringLiteral("Report"))) : nullptr;
}

QString TFrmReportItemWiz::templateText()
{
    TKelItemObject *item = ItemData();
    TMavField *templ = item ? item->GetFBN(QStringLiteral("template")) : nullptr;
    return templ ? templ->GetValue() : QString();
}

void TFrmReportItemWiz::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    LoadEditor();
}

void TFrmReportItemWiz::showEvent(QShowEvent *aEvent)
{
    TKelFItemViewer::showEvent(aEvent);
    // Must come before LoadEditor, which deletes the bands and clears Modified: the other way
    // round, pending edits would be lost.
    ToTemplate();
    LoadEditor();
}

void TFrmReportItemWiz::LoadEditor()
{
    TKelDReport *rep = report();
    // The state is reset before the test for a report, so a page without one is left with an empty
    // editor and m_readable false, and ToTemplate writes nothing.
    eRepEdit->DeleteBands();
    eRepEdit->Modified = false;
    m_loaded = templateText();
    m_readable = false;
    if (!rep)
        return;
    rep->GetMemFS()->Lines.clear();
    eRepEdit->SetFileSystem(rep->GetMemFS());
    try {
        eRepEdit->Load(QString());
        // Reached only when Load did not throw.
        m_readable = true;
    } catch (const Exception &e) {
        // The template stays as it is: the empty editor never writes it.
        eRepEdit->DeleteBands();
        TKelItemObject *item = ItemData();
        TMavField *name = item ? item->GetFBN(QStringLiteral("name")) : nullptr;
        ErrRaise(kelReportType, KelFrmProfName(), QStringLiteral("Default"),
                 (name ? name->GetString() + QStringLiteral(": ") : QString()) + e.Message(), {ttError});
    }
}

void TFrmReportItemWiz::ToTemplate()
{
    TKelItemObject *item = ItemData();
    TKelDReport *rep = report();
    TMavField *templ = item ? item->GetFBN(QStringLiteral("template")) : nullptr;
    if (!rep || !templ || !eRepEdit->Modified || !m_readable)
        return;
    if (templ->GetValue() != m_loaded) {
        // The template changed since the editor was loaded: the editor's picture is out of date.
        eRepEdit->Modified = false;
        return;
    }
    // Empty first, so that the file system holds only what the editor writes.
    templ->SetString(QString());
    TMemFileSystem *fs = rep->GetMemFS();
    fs->Lines.clear();
    eRepEdit->SetFileSystem(fs);
    eRepEdit->Save(QString());
    templ->SetString(rep->GetMemFS()->Text());
    // Read back from the field, so that the next save compares with what the field really holds.
    // With the old text left here, the page would take its own save for a change made elsewhere
    // and drop the next edits.
    m_loaded = templ->GetValue();
    keepInCells();
}

void TFrmReportItemWiz::keepInCells()
{
    TKelItemObject *item = ItemData();
    TKelListObject *bands = item ? item->GetChild() : nullptr;
    const TBqGridRep &shown = eRepEdit->Report();
    if (!bands || bands->Count() != int(shown.Bands.size()))
        return;
    // This pass only compares counts, so a mismatch in the last band returns before anything is
    // written. If the report's bands have 2 and 3 cells and the editor shows 2 and 4, neither band
    // is touched.
    for (int b = 0; b < bands->Count(); ++b) {
        TKelListObject *cells = bands->GetItem(b)->GetChild();
        if (!cells || cells->Count() != int(shown.Bands[size_t(b)].Cells.size()))
            return;
    }
    const auto keep = [](TKelItemObject *aItem, const char *aField, const QString &aValue) {
        TMavField *f = aItem->GetFBN(QLatin1String(aField));
        // An equal value is not written again, so an item is marked changed only when one of its
        // fields really differs.
        if (!f || f->GetValue() == aValue)
            return;
        f->SetString(aValue);
        aItem->SetChanged(true);
    };
    // Bands and cells are matched by position alone; the pass above has made sure that each index
    // exists on both sides and that no cell list is null.
    for (int b = 0; b < bands->Count(); ++b) {
        const TBqBand &band = shown.Bands[size_t(b)];
        TKelItemObject *bandItem = bands->GetItem(b);
        keep(bandItem, "height", QString::number(band.Height));
        TKelListObject *cells = bandItem->GetChild();
        for (int c = 0; c < cells->Count(); ++c) {
            const TBqCell &cell = band.Cells[size_t(c)];
            TKelItemObject *cellItem = cells->GetItem(c);
            keep(cellItem, "width", QString::number(cell.Width));
            // As the template writes it: a value with a line break reads back as blanks.
            if (TMavField *value = cellItem->GetFBN(QStringLiteral("repval"));
                value && KelTemplateValue(value->GetValue()) != cell.Value)
                keep(cellItem, "repval", cell.Value);
        }
    }
}

void TFrmReportItemWiz::MyCloseForm()
{
    ToTemplate();
    TKelFItemViewer::MyCloseForm();
}

void TFrmReportItemWiz::ClickOK()
{
    ToTemplate();
    TKelFItemViewer::ClickOK();
}

TKelVReportWizItem::TKelVReportWizItem()
{
    SetName(QStringLiteral("ReportItem"));
    TypeObject = kelReportType;
}

TKelFViewer *TKelVReportWizItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmReportItemWiz(aOwner); // owned by aOwner
    form->SetData(aObject);
    return form;
}

void KelRegisterReportWiz(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVReportWizItem>(aHandle, aName);
}

KEL_FRMPROF_UNIT(210, KelRegisterReportWiz);
