// The report viewers.
#include "kelfwreport.h"

#include <QAction>
#include <QColorDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "bqreport.h"
#include "kelcreatefrmprof.h"
#include "keldreport.h"
#include "kelfwlfield.h"
#include "kelfwselkelbdir.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "tbedit.h"
#include "tbmodal.h"

// Builds the pages and dialogs in which a report, its bands and their cells are edited, with the
// report settings beside them. A constructor creates the controls and SetData binds them to the
// item's named fields, so SetData must run before a form shows anything. The report page and the
// band dialog share one grid base: it opens a child in its modal dialog, then calls
// ChildrenChanged and refreshes the rows, and on the report page that step regenerates the
// template. Items expose their report logic as behaviours looked up by name and cast, and a
// missing one makes that step do nothing. The two hooks replace the font and colour dialogs when
// set.
std::function<bool(QFont &aFont, qint64 &aColor)> KelReportFontHook;
std::function<bool(qint64 &aColor)> KelReportColorHook;

namespace
{

// A null item gives a null field. The SetData methods rely on this: they hand the result straight
// to SetField, so a page without an item gets its controls bound to nothing.
TMavField *fieldOf(TKelItemObject *aItem, const char *aName)
{
    return aItem ? aItem->GetFBN(QLatin1String(aName)) : nullptr;
}

// A missing item, a missing field, empty text and text that is not a number all read as 0, so a
// caller cannot tell an unset value from a stored 0. Text beyond the range of int also reads as 0.
int intOf(TKelItemObject *aItem, const char *aName)
{
    TMavField *f = fieldOf(aItem, aName);
    return f ? f->GetString().toInt() : 0;
}

// Stores the number as decimal text, the form intOf reads back. Without an item or the field it
// does nothing.
void setInt(TKelItemObject *aItem, const char *aName, qint64 aValue)
{
    if (TMavField *f = fieldOf(aItem, aName))
        f->SetString(QString::number(aValue));
}

QLabel *label(QWidget *aParent, const QString &aText, QWidget *aBuddy)
{
    auto *l = new QLabel(aText, aParent);
    l->setBuddy(aBuddy);
    return l;
}

TTbEdit *edit(QWidget *aParent, const char *aName, bool aInteger = false)
{
    auto *e = new TTbEdit(aParent);
    e->setObjectName(QLatin1String(aName));
    if (aInteger)
        KelIntegerOnly(e);
    return e;
}

QPushButton *actionButton(QWidget *aParent, QAction *aAction, const char *aName)
{
    return KelActionButton(aParent, QLatin1String(aName), aAction, false);
}

QAction *action(QObject *aParent, const QString &aCaption, const char *aName)
{
    auto *a = new QAction(aCaption, aParent);
    a->setObjectName(QLatin1String(aName));
    return a;
}

// Asks twice, first for the font and then for its colour. Cancelling the first dialog returns
// false with both arguments untouched; cancelling the second still accepts the font.
bool realFontDialog(QFont &aFont, qint64 &aColor)
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, aFont, TbDialogOwner());
    if (!ok)
        return false;
    aFont = font;
    const QColor color =
        QColorDialog::getColor(BqColor(aColor), TbDialogOwner(), QStringLiteral("Font Color"));
    // A cancelled colour dialog returns an invalid QColor. The old colour number then stays, and
    // the result is still true because the font was accepted.
    if (color.isValid())
        aColor = BqColorNumber(color);
    return true;
}

// aColor goes in as the preselected colour and is overwritten only after the user accepts, so a
// cancelled dialog leaves the caller's number as it was.
bool realColorDialog(qint64 &aColor)
{
    const QColor color = QColorDialog::getColor(BqColor(aColor), TbDialogOwner());
    if (!color.isValid())
        return false;
    aColor = BqColorNumber(color);
    return true;
}

} // namespace

// The limit of nine digits keeps values within -999999999 to 999999999, which fits an int, so
// intOf can read whatever was typed. Empty text and a lone minus pass the validator too, and intOf
// reads both as 0. The validator is a child of the edit and is deleted with it.
void KelIntegerOnly(QLineEdit *aEdit)
{
    aEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,9}")), aEdit));
}

// ---------------------------------------------------------------------------------------------
// TFrmReportList

TFrmReportList::TFrmReportList(QWidget *aOwner) : TKelFListAvdViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmReportList"));
    setWindowTitle(QStringLiteral("Reports"));
    TranslateForm();
}

void TFrmReportList::CreateHeader()
{
    TKelFListAvdViewer::CreateHeader();
    AddHeader(QStringLiteral("name"),
              KelTextOr(QStringLiteral("kelfwlreport.report_name"), QStringLiteral("Report Name")),
              kft_string, 120, wsSpace);
}

// ---------------------------------------------------------------------------------------------
// The setting pages

TFrmReportConnectSetting::TFrmReportConnectSetting(QWidget *aOwner) : TFrmConnectSetting(aOwner)
{
    setObjectName(QStringLiteral("FrmReportConnectSetting"));
    setWindowTitle(QStringLiteral("Report Settings"));
    gbDefaults = new QGroupBox(QStringLiteral(" Defaults "), this);
    gbDefaults->setObjectName(QStringLiteral("gbDefaults"));
    eFontName = edit(gbDefaults, "eFontName");
    eFontSize = edit(gbDefaults, "eFontSize", true);
    eCellWidth = edit(gbDefaults, "eCellWidth", true);
    eBandHeight = edit(gbDefaults, "eBandHeight", true);
    eReportWidth = edit(gbDefaults, "eReportWidth", true);
    auto *grid = new QGridLayout(gbDefaults);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    // Counts label and edit pairs, laid two to a row with two grid columns each. "Band Height:"
    // has at = 3, which gives row 3 / 2 = 1 with the label in column 2 and the edit in column 3;
    // "Report Width:" has at = 4 and starts row 2 at column 0.
    int at = 0;
    // The first element spells out std::pair because the list's element type is deduced from it;
    // the braced entries after it convert to that type.
    for (const auto &[text, control] : {std::pair{QStringLiteral("Font Name:"), eFontName},
                                        {QStringLiteral("Font Size:"), eFontSize},
                                        {QStringLiteral("Cell Width:"), eCellWidth},
                                        {QStringLiteral("Band Height:"), eBandHeight},
                                        {QStringLiteral("Report Width:"), eReportWidth}}) {
        grid->addWidget(label(gbDefaults, text, control), at / 2, at % 2 * 2);
        grid->addWidget(control, at / 2, at % 2 * 2 + 1);
        ++at;
    }
    // Below the connection's controls, above the page's closing stretch.
    if (auto *page = qobject_cast<QVBoxLayout *>(layout()))
        page->insertWidget(qMax(0, page->count() - 1), gbDefaults);
    TranslateForm();
}

void TFrmReportConnectSetting::SetData(TKelObject *aObject)
{
    TFrmConnectSetting::SetData(aObject);
    // A null object or one that is not an item gives a null item here, and the five edits are then
    // bound to no field.
    auto *item = dynamic_cast<TKelItemObject *>(aObject);
    eFontName->SetField(fieldOf(item, "fontname"));
    eFontSize->SetField(fieldOf(item, "fontsize"));
    eCellWidth->SetField(fieldOf(item, "cellwidth"));
    eBandHeight->SetField(fieldOf(item, "bandheight"));
    eReportWidth->SetField(fieldOf(item, "reportwidth"));
}

TFrmMemoSetting::TFrmMemoSetting(QWidget *aOwner) : TFrmSettingPage(aOwner)
{
    setObjectName(QStringLiteral("FrmMemoSetting"));
    setWindowTitle(QStringLiteral("Memo"));
    eMemo = new TTbMemoEdit(this);
    eMemo->setObjectName(QStringLiteral("eMemo"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 40, 8, 8);
    layout->addWidget(eMemo);
    TranslateForm();
}

void TFrmMemoSetting::SetData(TKelObject *aObject)
{
    TFrmSettingPage::SetData(aObject);
    eMemo->SetField(fieldOf(dynamic_cast<TKelItemObject *>(aObject), "memo"));
}

// ---------------------------------------------------------------------------------------------
// TFrmReportGridItem

TFrmReportGridItem::TFrmReportGridItem(QWidget *aOwner, quint16 aChildType, quint16 aDialogType,
                                       const QString &aTypeFormat)
    : TKelFItemListViewer(aOwner), m_childType(aChildType), m_dialogType(aDialogType),
      m_typeFormat(aTypeFormat)
{
    gbReport = new QGroupBox(QStringLiteral(" Report "), this);
    gbReport->setObjectName(QStringLiteral("gbReport"));
    eName = edit(gbReport, "eName");
    eType = new QLineEdit(gbReport);
    eType->setObjectName(QStringLiteral("eType"));
    eType->setReadOnly(true);
    actSelDir = action(Actions, QStringLiteral("..."), "actSelDir");
    bSelDir = new QPushButton(QStringLiteral("..."), gbReport);
    bSelDir->setObjectName(QStringLiteral("bSelDir"));
    bSelDir->setFixedWidth(25);
    connect(bSelDir, &QPushButton::clicked, actSelDir, &QAction::trigger);
    // The grid starts empty. The derived constructors place eName, eType and bSelDir in it, each
    // in its own arrangement, so a new derived page has to do the same or these controls stay
    // without a position.
    Layout = new QGridLayout(gbReport);
    actUp = action(Actions, QStringLiteral("Up"), "actUp");
    actDown = action(Actions, QStringLiteral("Down"), "actDown");
    bUp = actionButton(this, actUp, "bUp");
    bDown = actionButton(this, actDown, "bDown");
    // The order here is the order from top to bottom in resizeEvent. Derived constructors add
    // their buttons by position (the band dialog inserts at index 3, after Button3), so a change
    // to this list moves theirs as well.
    SideButtons = {Button4, Button5, Button3, bUp, bDown};

    // The lambdas call the virtual handlers at click time, so an override in a derived page is
    // reached although the connection is made in this base constructor.
    connect(actNew, &QAction::triggered, this, [this] { actNewExecute(); });
    connect(actEdit, &QAction::triggered, this, [this] { actEditExecute(); });
    connect(actDelete, &QAction::triggered, this, [this] { actDeleteExecute(); });
    connect(actUp, &QAction::triggered, this, [this] { actUpExecute(); });
    connect(actDown, &QAction::triggered, this, [this] { actDownExecute(); });
    connect(actSelDir, &QAction::triggered, this, [this] { actSelDirExecute(); });
    // The row double-clicked is the one edited, whatever the list had as its active item.
    connect(Grd, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &aIndex) {
        // The view's row is used directly as the list index, counted from 0. A row outside the
        // list leaves the active item alone, and the edit then applies to that one.
        TKelListObject *list = GetChild();
        if (list && aIndex.row() >= 0 && aIndex.row() < list->Count())
            list->SetActiveNum(aIndex.row());
        actEditExecute();
    });
}

void TFrmReportGridItem::resizeEvent(QResizeEvent *aEvent)
{
    // Wide enough for "Create Head" and "Add All Fields".
    Button4->resize(95, Button4->height());
    TKelFItemListViewer::resizeEvent(aEvent);
    // The column of buttons takes its width from Button4, and the group and the grid share what is
    // left of it. In a 560 by 420 band dialog with Button4 at 95 and the group at its 120, right
    // is 457, group and grid are 441 wide, and the grid starts at 132 with a height of 420 - 132 -
    // 29 - 16 = 243. The six buttons stand at 132, 164 and so on down to 292.
    const int right = width() - 8 - Button4->width();
    // Never lower than its rows ask to be read.
    const int groupHeight = qMax(GroupHeight, gbReport->minimumSizeHint().height());
    gbReport->setGeometry(8, 4, qMax(0, right - 16), groupHeight);
    const int top = groupHeight + 12;
    Grd->setGeometry(8, top, qMax(0, right - 16), qMax(0, height() - top - 29 - 16));
    int y = top;
    for (QPushButton *button : SideButtons) {
        button->setGeometry(right, y, Button4->width(), button->height());
        y += 32;
    }
}

// eType is a plain line edit not bound to the field, so this has to run after each change of
// "type"; SetData, ChangeField and actSelDirExecute call it. With the format "%1 - " a type of 132
// shows as "132 - " and an unset one as "0 - ".
void TFrmReportGridItem::showType()
{
    eType->setText(m_typeFormat.arg(intOf(ItemData(), "type")));
}

void TFrmReportGridItem::SetData(TKelObject *aObject)
{
    // The base runs first because ItemData, used by the lines below, has to give the new item.
    TKelFItemListViewer::SetData(aObject);
    eName->SetField(fieldOf(ItemData(), "name"));
    RefreshBtn();
    showType();
}

TKelItemObject *TFrmReportGridItem::ActiveChild()
{
    TKelListObject *list = GetChild();
    return list ? list->GetActiveObject() : nullptr;
}

void TFrmReportGridItem::Refresh(TKelItemObject *aItem)
{
    // The buttons come last, as a changed row count or active row decides which of them are
    // enabled.
    TKelFItemListViewer::Refresh(aItem);
    RefreshRows(GetChild(), aItem);
    RefreshBtn();
}

// Catches a change of "type" from any source that reports it, since the text in eType is a
// formatted copy of the field.
void TFrmReportGridItem::ChangeField(TMavField *aField)
{
    TKelFItemListViewer::ChangeField(aField);
    if (aField && aField->Name() == QStringLiteral("type"))
        showType();
}

void TFrmReportGridItem::RefreshBtn()
{
    TKelListObject *list = GetChild();
    const int count = list ? list->Count() : 0;
    // The list can have rows and no active one (-1). Up and Down are then off while Edit and
    // Delete stay on, so their handlers check for a missing child themselves. With three children
    // and active 0 only Down of the two is on, with active 2 only Up.
    const int active = list ? list->ActiveNum : -1;
    actDelete->setEnabled(count > 0);
    actEdit->setEnabled(count > 0);
    actUp->setEnabled(count > 0 && active > 0);
    actDown->setEnabled(count > 0 && active >= 0 && active < count - 1);
}

// Adopts an empty child, opens it in the dialog and makes it the active one if the user accepts.
// ChildrenChanged and Refresh run after a cancel as well, so the rows and the template are brought
// up to date in both cases.
void TFrmReportGridItem::actNewExecute()
{
    TKelListObject *list = GetChild();
    if (!list)
        return;
    // Has to be created before AdoptItem, while the list is still as it was without the new child.
    // Keep is reached only when the dialog was accepted.
    TKelChangedFlags before(list);
    // Owned by the list until it is applied (joins the list) or reverted.
    TKelItemObject *child = list->AdoptItem(std::make_unique<TKelTblItemObject>(list));
    // The type is set before New and before the dialog opens, because both work on an item of that
    // type.
    child->TypeObject = m_childType;
    child->New();
    child->Inserted = true;
    child->BeginEdit();
    // The dialog's type is separate from the child's. The report page creates children of
    // kelReportBandType but opens them as kelReportBandListType, while the band dialog uses
    // kelReportFieldType for both.
    if (KelEditItemModal(this, m_dialogType, child) == mrOk) {
        before.Keep();
        list->SetActiveObject(child);
    }
    ChildrenChanged();
    Refresh(nullptr);
}

// Edits the active child and does nothing when there is none. Both pages use it, so on the report
// page the template is regenerated once the band dialog closes, which also covers cells that were
// changed inside that dialog.
void TFrmReportGridItem::actEditExecute()
{
    TKelItemObject *child = ActiveChild();
    if (!child)
        return;
    TKelChangedFlags before(child);
    child->BeginEdit();
    if (KelEditItemModal(this, m_dialogType, child) == mrOk)
        before.Keep();
    ChildrenChanged();
    Refresh(nullptr);
}

// Removes the active child without asking. The pointer is not used after Remove, and the steps
// that follow get their data from the list again.
void TFrmReportGridItem::actDeleteExecute()
{
    if (TKelItemObject *child = ActiveChild())
        child->Remove();
    ChildrenChanged();
    Refresh(nullptr);
}

void TFrmReportGridItem::move(int aStep)
{
    TKelItemObject *child = ActiveChild();
    if (!child)
        return;
    if (auto *band = dynamic_cast<TKelDReportBandItem *>(child->GetCBN(QStringLiteral("BandItem"))))
        aStep < 0 ? band->ToUp() : band->ToDown();
    else if (auto *cell = dynamic_cast<TKelDReportField *>(child->GetCBN(QStringLiteral("ReportField"))))
        aStep < 0 ? cell->ToUp() : cell->ToDown();
    // Makes the moved child the active one again, so that pressing Up or Down repeatedly carries
    // the same child along.
    if (TKelListObject *list = GetChild())
        list->SetActiveObject(child);
    ChildrenChanged();
    Refresh(nullptr);
}

void TFrmReportGridItem::actUpExecute()
{
    move(-1);
}

void TFrmReportGridItem::actDownExecute()
{
    move(1);
}

void TFrmReportGridItem::actSelDirExecute()
{
    quint16 type = 0;
    // The item is tested first, so the picker does not open when there is nothing to store the
    // choice in. If the picker is cancelled "type" keeps its value and showType repeats the old
    // text.
    if (ItemData() && GetKelbTypeObject(type))
        setInt(ItemData(), "type", type);
    showType();
}

// ---------------------------------------------------------------------------------------------
// TFrmReportItem

TFrmReportItem::TFrmReportItem(QWidget *aOwner)
    : TFrmReportGridItem(aOwner, kelReportBandType, kelReportBandListType, QStringLiteral("%1 - "))
{
    setObjectName(QStringLiteral("FrmReportItem"));
    setWindowTitle(QStringLiteral("Report"));
    Layout->addWidget(label(gbReport, QStringLiteral("&Report Name :"), eName), 0, 0);
    Layout->addWidget(eName, 0, 1);
    Layout->addWidget(eType, 0, 2);
    Layout->addWidget(bSelDir, 0, 3);
    actCreateHead = action(Actions, QStringLiteral("Create Head"), "actCreateHead");
    bCreateHead = actionButton(this, actCreateHead, "bCreateHead");
    SideButtons << bCreateHead;
    connect(actCreateHead, &QAction::triggered, this, [this] { actCreateHeadExecute(); });
    // A band's type is a number, 0 when the band shows the printed row itself: a band that never
    // had one chosen shows 0 as well, as its template line and its dialog say.
    Grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        // The base fills the cell first; the code below then replaces the text in the "type"
        // column alone. Row 0 is not a band, so grid row 1 shows item 0 of the list and row
        // Count() the last one.
        GrdGetCellData(aCol, aRow, aHeader);
        TKelListObject *bands = GetChild();
        auto *text = dynamic_cast<TTbGrdStrHdr *>(aHeader);
        if (!text || text->FieldName() != QStringLiteral("type") || !bands || aRow <= 0 ||
            aRow > bands->Count())
            return;
        text->Value = QString::number(intOf(bands->GetItem(aRow - 1), "type"));
        // Clears the null mark so that the 0 shown for a band without a type counts as a value.
        text->IsNull = false;
    };
    // Lays the page out by hand now that the group's rows are filled and bCreateHead is in
    // SideButtons, because the group's height depends on its controls.
    resizeEvent(nullptr);
    TranslateForm();
}

void TFrmReportItem::SetData(TKelObject *aObject)
{
    // The base binds the fields and sets the button states before any column exists; the final
    // Refresh brings in the rows once the three columns are there.
    TFrmReportGridItem::SetData(aObject);
    AddHeader(QStringLiteral("name"),
              KelTextOr(QStringLiteral("kelfwireport.band_name"), QStringLiteral("Band Name")), kft_string,
              80, wsSpace);
    AddHeader(QStringLiteral("type"),
              KelTextOr(QStringLiteral("kelfwireport.type_object"), QStringLiteral("Type Object")),
              kft_string, 80, wsSpace);
    AddHeader(QStringLiteral("bndnam"),
              KelTextOr(QStringLiteral("kelfwireport.band"), QStringLiteral("Band")), kft_string, 80,
              wsFixed);
    Refresh(nullptr);
}

void TFrmReportItem::RefreshBtn()
{
    // The base's SetData calls this virtually, so Create Head gets its state together with the
    // other buttons.
    TFrmReportGridItem::RefreshBtn();
    TKelListObject *list = GetChild();
    actCreateHead->setEnabled(list && list->Count() > 0);
}

// Looks the behaviour up on each call and keeps no pointer, so the result follows the item
// currently shown.
TKelDReport *TFrmReportItem::Report()
{
    TKelItemObject *item = ItemData();
    return item ? dynamic_cast<TKelDReport *>(item->GetCBN(QStringLiteral("Report"))) : nullptr;
}

// Reached after New, Edit, Delete, Up, Down and Create Head, which keeps the generated template in
// step with the bands. A report without the behaviour is skipped.
void TFrmReportItem::ChildrenChanged()
{
    if (TKelDReport *report = Report())
        report->Generate();
}

// Works on the active band. Without one, or without its "BandItem" behaviour, no header is
// created, but the template and the rows are still refreshed.
void TFrmReportItem::actCreateHeadExecute()
{
    TKelItemObject *band = ActiveChild();
    if (auto *common =
            band ? dynamic_cast<TKelDReportBandItem *>(band->GetCBN(QStringLiteral("BandItem"))) : nullptr)
        common->CreateHeader();
    ChildrenChanged();
    Refresh(nullptr);
}

// ---------------------------------------------------------------------------------------------
// TFrmReportBandList

TFrmReportBandList::TFrmReportBandList(QWidget *aOwner)
    : TFrmReportGridItem(aOwner, kelReportFieldType, kelReportFieldType, QStringLiteral("%1 - "))
{
    setObjectName(QStringLiteral("FrmReportBandList"));
    setWindowTitle(QStringLiteral("Band"));
    setMinimumSize(500, 370);
    resize(560, 420);
    // Gives the four rows of this group more room than the default of 60. It is a lower bound,
    // since resizeEvent takes the group's own minimum height when that is larger.
    GroupHeight = 120;
    // Replaces the name "eType" given by the base constructor, so a lookup by object name finds
    // this control under "eTypeObject" in the band dialog.
    eType->setObjectName(QStringLiteral("eTypeObject"));
    eHeight = edit(gbReport, "eHeight", true);
    eAfterBand = new TTbBitCheckBox(gbReport);
    eAfterBand->setObjectName(QStringLiteral("eAfterBand"));
    eAfterBand->setText(QStringLiteral("New page after band"));
    eAfterBand->SetBit(0);
    Layout->addWidget(label(gbReport, QStringLiteral("&Band object:"), eType), 0, 0);
    Layout->addWidget(eType, 0, 1);
    Layout->addWidget(bSelDir, 0, 2);
    Layout->addWidget(label(gbReport, QStringLiteral("&Band Name:"), eName), 1, 0);
    Layout->addWidget(eName, 1, 1, 1, 2);
    Layout->addWidget(label(gbReport, QStringLiteral("Height:"), eHeight), 2, 0);
    Layout->addWidget(eHeight, 2, 1);
    Layout->addWidget(eAfterBand, 3, 1);
    actAddAll = action(Actions, QStringLiteral("Add All Fields"), "actAddAll");
    bAddAll = actionButton(this, actAddAll, "bAddAll");
    SideButtons.insert(3, bAddAll); // between Delete and Up
    connect(actAddAll, &QAction::triggered, this, [this] { actAddAllExecute(); });
    resizeEvent(nullptr);
    TranslateForm();
}

void TFrmReportBandList::SetData(TKelObject *aObject)
{
    TFrmReportGridItem::SetData(aObject);
    eHeight->SetField(fieldOf(ItemData(), "height"));
    eAfterBand->SetField(fieldOf(ItemData(), "afterband"));
    AddHeader(QStringLiteral("posfld"), QString(), kft_integer, 20, wsFixed);
    AddHeader(QStringLiteral("name"),
              KelTextOr(QStringLiteral("kelfwireportband.field_name"), QStringLiteral("Field Name")),
              kft_string, 80, wsFixed);
    AddHeader(QStringLiteral("repval"),
              KelTextOr(QStringLiteral("kelfwireportband.cell_caption"), QStringLiteral("Cell Caption")),
              kft_string, 80, wsSpace);
    Refresh(nullptr);
}

// Creates one cell for each field of the band's type, without a dialog: a field "city" gives a
// cell named "city" with the value "[city]". Cells already in the band are not compared, so a
// second run adds the names again. Nothing regenerates the template here; the report page does
// that when this dialog returns to it.
void TFrmReportBandList::actAddAllExecute()
{
    TKelItemObject *band = ItemData();
    TKelListObject *cells = GetChild();
    auto *common =
        band ? dynamic_cast<TKelDReportBandItem *>(band->GetCBN(QStringLiteral("BandItem"))) : nullptr;
    if (!common || !cells)
        return;
    // The type is read from the field as it stands now, so one just chosen in the picker already
    // counts. A null result skips the loop and leaves the cells as they are.
    const std::unique_ptr<TMavFields> fields = common->GetAllFields(quint16(intOf(band, "type")));
    for (int i = 0; fields && i < fields->Count(); ++i) {
        const QString name = fields->GetField(i)->Name();
        TKelItemObject *cell = cells->AdoptItem(std::make_unique<TKelTblItemObject>(cells));
        cell->TypeObject = kelReportFieldType;
        cell->BeginEdit();
        cell->New();
        cell->Inserted = true;
        // Both fields have to exist in the definition of the cell's type, because these two writes
        // do not go through a check such as the one in setInt.
        fieldOf(cell, "name")->SetString(name);
        fieldOf(cell, "repval")->SetString(u'[' + name + u']');
        // Ends the edit of each cell before the next is created, so every new cell has joined the
        // list on its own.
        cell->ApplyEdit();
    }
    Refresh(nullptr);
}

// ---------------------------------------------------------------------------------------------
// TFrmReportFieldItem

TFrmReportFieldItem::TFrmReportFieldItem(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmReportFieldItem"));
    setWindowTitle(QStringLiteral("Cell Properties"));
    resize(420, 420);
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("pClient"));
    eName = edit(client, "eName");
    eCaption = edit(client, "eCaption");
    eFontname = edit(client, "eFontname");
    bFont = new QPushButton(QStringLiteral("..."), client);
    bFont->setObjectName(QStringLiteral("bFont"));
    bFont->setFixedWidth(25);
    eFontsize = edit(client, "eFontsize", true);
    // Captions and values belong together by position, so both lists need the same length and
    // order. The value is what goes with the field, the caption is what the user sees.
    const auto fixed = [client](const char *aName, const QStringList &aCaptions, const QStringList &aValues) {
        auto *box = new TTbComboBoxNoS(client);
        box->setObjectName(QLatin1String(aName));
        box->SetListCaptions(aCaptions);
        box->SetListValues(aValues);
        return box;
    };
    // The values do not follow the order of the captions: "Center" is second in the list but
    // stands for "2", and "Right" is third and stands for "1". Reordering the captions alone would
    // change what is stored.
    eHAlign = fixed("eHAlign", {"Left", "Center", "Right"}, {"0", "2", "1"});
    eVAlign = fixed("eVAlign", {"Top", "Center", "Bottom"}, {"0", "2", "1"});
    eColor = new QLabel(QStringLiteral("TEXT, text, 123"), client);
    eColor->setObjectName(QStringLiteral("eColor"));
    eColor->setAutoFillBackground(true);
    eColor->setFrameShape(QFrame::Panel);
    bColor = new QPushButton(QStringLiteral("..."), client);
    bColor->setObjectName(QStringLiteral("bColor"));
    bColor->setFixedWidth(25);
    eWordWrap = fixed("eWordWrap", {"True", "False"}, {"1", "0"});
    eAutostretch = fixed("eAutostretch", {"True", "False"}, {"1", "0"});
    eTextAngle = edit(client, "eTextAngle", true);
    eWidth = edit(client, "eWidth", true);

    auto *grid = new QGridLayout(client);
    int row = 0;
    // Each call fills one grid row and moves row on. A control without a button spans both
    // columns, so its right edge lines up with the buttons of the other rows.
    const auto add = [&](const QString &aText, QWidget *aControl, QWidget *aButton = nullptr) {
        grid->addWidget(label(client, aText, aControl), row, 0);
        grid->addWidget(aControl, row, 1, 1, aButton ? 1 : 2);
        if (aButton)
            grid->addWidget(aButton, row, 2);
        ++row;
    };
    add(QStringLiteral("Cell Name:"), eName);
    add(QStringLiteral("Cell Value:"), eCaption);
    add(QStringLiteral("Font:"), eFontname, bFont);
    add(QStringLiteral("Size:"), eFontsize);
    add(QStringLiteral("Horizontal Align:"), eHAlign);
    add(QStringLiteral("Vertical Align:"), eVAlign);
    add(QStringLiteral("Band Color:"), eColor, bColor);
    add(QStringLiteral("Word Wrap:"), eWordWrap);
    add(QStringLiteral("Auto Stretch:"), eAutostretch);
    add(QStringLiteral("Text Angle:"), eTextAngle);
    add(QStringLiteral("Width:"), eWidth);
    // After the eleven calls row is 11, an empty row that takes the spare height and keeps the
    // controls together at the top.
    grid->setRowStretch(row, 1);
    // Must be set before the next line, since resizeEvent uses pClient without a test.
    pClient = client;
    resizeEvent(nullptr);
    connect(bFont, &QPushButton::clicked, this, [this] { bFontClick(); });
    connect(bColor, &QPushButton::clicked, this, [this] { bColorClick(); });
    TranslateForm();
}

void TFrmReportFieldItem::resizeEvent(QResizeEvent *aEvent)
{
    // The constructor passes null to run the layout alone; the base gets real events only.
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    pClient->setGeometry(0, 0, width(), qMax(0, height() - Panel1->height()));
}

void TFrmReportFieldItem::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    TKelItemObject *cell = ItemData();
    eName->SetField(fieldOf(cell, "name"));
    eCaption->SetField(fieldOf(cell, "repval"));
    eFontname->SetField(fieldOf(cell, "fontname"));
    eFontsize->SetField(fieldOf(cell, "fontsize"));
    eHAlign->SetField(fieldOf(cell, "halign"));
    eVAlign->SetField(fieldOf(cell, "valign"));
    eWordWrap->SetField(fieldOf(cell, "wordwrap"));
    eAutostretch->SetField(fieldOf(cell, "autostretch"));
    eTextAngle->SetField(fieldOf(cell, "textangle"));
    eWidth->SetField(fieldOf(cell, "width"));
    // Comes after the bindings because the sample has no field of its own and is painted from the
    // item's values.
    NastavBarvu();
}

// Repaints the sample from the cell, so it has to be called after each change of these fields made
// here. A style is on only when its field is exactly 1; without a cell the colour numbers are 0
// and the styles off. The sample does not show the font's family or size.
void TFrmReportFieldItem::NastavBarvu()
{
    TKelItemObject *cell = ItemData();
    QPalette palette = eColor->palette();
    palette.setColor(QPalette::Window, BqColor(intOf(cell, "color")));
    palette.setColor(QPalette::WindowText, BqColor(intOf(cell, "fontcolor")));
    eColor->setPalette(palette);
    QFont font = eColor->font();
    font.setBold(intOf(cell, "bold") == 1);
    font.setUnderline(intOf(cell, "underline") == 1);
    font.setItalic(intOf(cell, "italic") == 1);
    eColor->setFont(font);
}

void TFrmReportFieldItem::bFontClick()
{
    TKelItemObject *cell = ItemData();
    if (!cell)
        return;
    QFont font(fieldOf(cell, "fontname") ? fieldOf(cell, "fontname")->GetString() : QString());
    // A size of 0 or less means none is set, and the dialog then starts with the default size of
    // QFont.
    if (const int size = intOf(cell, "fontsize"); size > 0)
        font.setPointSize(size);
    font.setBold(intOf(cell, "bold") == 1);
    font.setUnderline(intOf(cell, "underline") == 1);
    font.setItalic(intOf(cell, "italic") == 1);
    // A local copy, so a cancelled dialog leaves the cell's colour as it was; the cell is written
    // below only after acceptance.
    qint64 color = intOf(cell, "fontcolor");
    if (!(KelReportFontHook ? KelReportFontHook(font, color) : realFontDialog(font, color)))
        return;
    fieldOf(cell, "fontname")->SetString(font.family());
    // QFont returns -1 as the point size when the size was set in pixels, and the stored size is
    // then kept.
    if (font.pointSize() > 0)
        setInt(cell, "fontsize", font.pointSize());
    setInt(cell, "fontcolor", color);
    // QFont::bold is true for any weight above medium, so a semi-bold choice is stored as 1 and
    // comes back as plain bold.
    setInt(cell, "bold", font.bold() ? 1 : 0);
    setInt(cell, "underline", font.underline() ? 1 : 0);
    setInt(cell, "italic", font.italic() ? 1 : 0);
    NastavBarvu();
}

// Works like bFontClick with a single value: the field changes and the sample is repainted only
// after the user accepts.
void TFrmReportFieldItem::bColorClick()
{
    TKelItemObject *cell = ItemData();
    if (!cell)
        return;
    qint64 color = intOf(cell, "color");
    if (!(KelReportColorHook ? KelReportColorHook(color) : realColorDialog(color)))
        return;
    setInt(cell, "color", color);
    NastavBarvu();
}

// ---------------------------------------------------------------------------------------------
// TFrmReportItemTemp

TFrmReportItemTemp::TFrmReportItemTemp(QWidget *aOwner) : TKelFItemViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmReportItemTemp"));
    setWindowTitle(QStringLiteral("Source"));
    bGenerate = new QPushButton(QStringLiteral("Generate Template"), this);
    bGenerate->setObjectName(QStringLiteral("bGenerate"));
    eTemplate = new TTbSynMemoEdit(this);
    eTemplate->setObjectName(QStringLiteral("eTemplate"));
    eTemplate->setMarginWidth(0, 30);
    eTemplate->setMarginLineNumbers(0, true);
    connect(bGenerate, &QPushButton::clicked, this, [this] { actGenerateExecute(); });
    resizeEvent(nullptr);
    TranslateForm();
}

void TFrmReportItemTemp::resizeEvent(QResizeEvent *aEvent)
{
    if (aEvent)
        TKelFItemViewer::resizeEvent(aEvent);
    // The button ends at 6 + 25 = 31, and the editor starts at 37 to leave the same gap of 6 below
    // it. The editor takes the rest of the height down to Panel1, or nothing when the window is
    // too low.
    bGenerate->setGeometry(8, 6, 140, 25);
    eTemplate->setGeometry(0, 37, width(), qMax(0, height() - 37 - Panel1->height()));
}

void TFrmReportItemTemp::SetData(TKelObject *aObject)
{
    TKelFItemViewer::SetData(aObject);
    eTemplate->SetField(fieldOf(ItemData(), "template"));
}

// Does not touch the editor itself; eTemplate is bound to the "template" field and depends on that
// field for its text. Without an item or its "Report" behaviour nothing happens.
void TFrmReportItemTemp::actGenerateExecute()
{
    TKelItemObject *item = ItemData();
    if (auto *report = item ? dynamic_cast<TKelDReport *>(item->GetCBN(QStringLiteral("Report"))) : nullptr)
        report->Generate();
}

// ---------------------------------------------------------------------------------------------

void KelRegisterReportViewers(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVReportList>(aHandle, aName);
    RegisterViewClass<TKelVSReportConnectSetting>(aHandle, aName);
    // Two of these views are registered under the name "ReportItem" for type 132, this one with
    // the bands and TKelVReportTempItem with the template text, so one report has both pages.
    RegisterViewClass<TKelVReportItem>(aHandle, aName);
    RegisterViewClass<TKelVReportBandList>(aHandle, aName);
    RegisterViewClass<TKelVReportFieldItem>(aHandle, aName);
    RegisterViewClass<TKelVReportTempItem>(aHandle, aName);
}

// Registered apart from the other setting page, although both are for type 138, so that it can
// have a later place in the order.
void KelRegisterMemoSetting(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVSMemoSetting>(aHandle, aName);
}

// The number sets this unit's place among the others; 100 puts these viewers ahead of the memo
// page at 220.
KEL_FRMPROF_UNIT(100, KelRegisterReportViewers);
// The memo page follows the print dialog and the designer.
static const TKelFrmProfUnit kelFrmProfMemoUnit(220, KelRegisterMemoSetting);
