// The data viewer of kelFrmLite.
#include "kelfwldata.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

#include "KelNavigButton.h"
#include "fieldtext.h"
#include "kelccombo.h"
#include "kelcreatefrmlite.h"
#include "kelddata.h"
#include "keldtimes.h"
#include "kellitetypes.h"
#include "keluaction.h"
#include "keluerror.h"
#include "keluservices.h"
#include "kelutbllist.h"
#include "rtl.h"
#include "rtlwait.h"

namespace
{

// The first rows show this soon after the page opens; later ticks come every RefreshMs.
constexpr int FirstRowsMs = 20;
constexpr int RefreshMs = 300;

// A cell text the column refused: the user has been told; the editor keeps the text.
class ECellRefused : public EAbort
{
public:
    using EAbort::EAbort;
};

// The message names the column: the user may be told after leaving it (by Apply, say).
[[noreturn]] void refuse(const TTbGrdHdr *aHeader, const QString &aMessage)
{
    const QString pattern = KelTextOr(QStringLiteral("kelfwldata.column_refuses"), QStringLiteral("%s: %s"));
    QString message;
    try {
        message = Format(pattern, {aHeader->Caption(), aMessage});
    } catch (const Exception &) {
        message = aHeader->Caption() + QStringLiteral(": ") + aMessage;
    }
    KelShowMessage(message);
    throw ECellRefused(message);
}

// The data viewer's column kinds: a text the column cannot take is told to the user at once,
// and the edit stays open with the text, whoever ends it (a key, the focus, the page).
template <class THdr> class TDataCheckedHdr : public THdr
{
public:
    using THdr::THdr;
    void EditExit(QObject *Sender) override
    {
        try {
            THdr::EditExit(Sender);
        } catch (const ECellRefused &) {
            throw;
        } catch (const Exception &e) {
            refuse(this, e.Message());
        }
    }
};
using TDataIntHdr = TDataCheckedHdr<TTbGrdIntHdr>;
using TDataFloatHdr = TDataCheckedHdr<TTbGrdFloatHdr>;

// The text of an empty date editor (the mask alone) stands for no date.
bool emptyDateText(const QString &aText)
{
    const QString trimmed = aText.trimmed();
    return trimmed.isEmpty() || trimmed == QStringLiteral(".  .");
}

class TDataDateHdr : public TTbGrdDateHdr
{
public:
    TDataDateHdr(QObject *aOwner, bool aTime) : TTbGrdDateHdr(aOwner), m_time(aTime) {}
    void EditExit(QObject *Sender) override
    {
        if (FEditing && FEdit && FEdit->isModified() && !emptyDateText(FEdit->text())) {
            TDateTime value = 0;
            const QString text = FEdit->text().trimmed();
            const bool valid = m_time ? TryStrToDateTime(text, value) : TryStrToDate(text, value);
            if (!valid) {
                const QString pattern =
                    m_time ? KelTextOr(QStringLiteral("kelfwldata.is_not_a_valid_date_and_time"),
                                       QStringLiteral("'%s' is not a valid date and time"))
                           : KelTextOr(QStringLiteral("kelfwldata.is_not_a_valid_date"),
                                       QStringLiteral("'%s' is not a valid date"));
                QString message;
                try {
                    message = Format(pattern, {text});
                } catch (const Exception &) {
                    message = pattern + u' ' + text;
                }
                refused(message);
                refuse(this, message);
            }
        }
        TTbGrdDateHdr::EditExit(Sender);
    }

private:
    bool m_time;
};

// The page's glyphs are drawn, like the navigation buttons' ones.
QPixmap glyph(const char *aName)
{
    const QString name = QLatin1String(aName);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (name == u"BTN_STOP") {
        p.fillRect(4, 4, 8, 8, QColor(192, 0, 0));
    } else if (name == u"BTN_DEL2NON") {
        p.setPen(QPen(QColor(0, 0, 128), 2));
        p.drawArc(QRect(3, 4, 10, 9), 30 * 16, 240 * 16);
        p.drawLine(3, 4, 4, 8);
    } else if (name == u"BTN_PRIMARYKEY") {
        p.setPen(QPen(QColor(160, 128, 0), 2));
        p.drawEllipse(QRect(2, 5, 6, 6));
        p.drawLine(8, 8, 14, 8);
        p.drawLine(12, 8, 12, 11);
    } else if (name == u"BTN_FINDUP" || name == u"BTN_FINDDOWN") {
        QPainterPath path;
        const bool up = name == u"BTN_FINDUP";
        path.moveTo(4, up ? 11 : 5);
        path.lineTo(12, up ? 11 : 5);
        path.lineTo(8, up ? 5 : 11);
        path.closeSubpath();
        p.fillPath(path, QColor(0, 0, 0));
    } else if (name == u"PCX_ADDED") {
        p.fillRect(5, 2, 2, 8, QColor(0, 128, 0));
        p.fillRect(2, 5, 8, 2, QColor(0, 128, 0));
    } else if (name == u"PCX_DELETED") {
        p.setPen(QPen(QColor(192, 0, 0), 2));
        p.drawLine(2, 2, 9, 9);
        p.drawLine(9, 2, 2, 9);
    } else if (name == u"PCX_EDITED") {
        p.setPen(QPen(QColor(0, 0, 192), 2));
        p.drawLine(2, 9, 9, 2);
    }
    return pixmap;
}

QToolButton *speedButton(QWidget *aOwner, const char *aName, const char *aGlyph, const QString &aHint)
{
    auto *button = new QToolButton(aOwner);
    button->setObjectName(QLatin1String(aName));
    button->setAutoRaise(true);
    button->setIcon(QIcon(glyph(aGlyph)));
    button->setToolTip(aHint);
    button->setFixedSize(button->sizeHint().expandedTo(QSize(23, 22))); // what the style draws it in
    return button;
}

// The data list objects the pages own (a creator frees only what no page took).
QSet<const TKelObject *> &ownedDataLists()
{
    static QSet<const TKelObject *> owned;
    return owned;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelVDataList

TKelVDataList::TKelVDataList()
{
    SetName(QStringLiteral("DataList"));
    TypeObject = KelLiteType::DataList;
}

TKelFViewer *TKelVDataList::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    auto *form = new TFrmDataList(aOwner); // owned by aOwner
    form->SetData(aObject);
    if (TKelDDataList *list = form->DataList())
        form->CreateMyHeader(list->Head.get());
    return form;
}

// ---------------------------------------------------------------------------------------------
// TFrmDualList

TFrmDualList::TFrmDualList(QWidget *aOwner) : QDialog(aOwner)
{
    setObjectName(QStringLiteral("FrmDualList"));
    auto *grid = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    lSource = new QLabel(this);
    eSource = new QListWidget(this);
    eSource->setObjectName(QStringLiteral("eSource"));
    eSource->setSelectionMode(QAbstractItemView::ExtendedSelection);
    left->addWidget(lSource);
    left->addWidget(eSource);
    auto *middle = new QVBoxLayout;
    bToDest = new QPushButton(QStringLiteral(">"), this);
    bToDest->setObjectName(QStringLiteral("bToDest"));
    bToSource = new QPushButton(QStringLiteral("<"), this);
    bToSource->setObjectName(QStringLiteral("bToSource"));
    middle->addStretch();
    middle->addWidget(bToDest);
    middle->addWidget(bToSource);
    middle->addStretch();
    auto *right = new QVBoxLayout;
    lDest = new QLabel(this);
    eDest = new QListWidget(this);
    eDest->setObjectName(QStringLiteral("eDest"));
    eDest->setSelectionMode(QAbstractItemView::ExtendedSelection);
    right->addWidget(lDest);
    right->addWidget(eDest);
    auto *buttons = new QVBoxLayout;
    bOk = new QPushButton(QStringLiteral("OK"), this);
    bOk->setObjectName(QStringLiteral("bOk"));
    bOk->setDefault(true);
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    buttons->addWidget(bOk);
    buttons->addWidget(bCancel);
    buttons->addStretch();
    grid->addLayout(left);
    grid->addLayout(middle);
    grid->addLayout(right);
    grid->addLayout(buttons);
    lSource->setBuddy(eSource);
    lDest->setBuddy(eDest);

    connect(bToDest, &QPushButton::clicked, this, [this] { MoveToDest(); });
    connect(bToSource, &QPushButton::clicked, this, [this] { MoveToSource(); });
    connect(eSource, &QListWidget::itemDoubleClicked, this, [this] { MoveToDest(); });
    connect(eDest, &QListWidget::itemDoubleClicked, this, [this] { MoveToSource(); });
    connect(bOk, &QPushButton::clicked, this, [this] {
        ModalResult = mrOk;
        hide();
    });
    connect(bCancel, &QPushButton::clicked, this, [this] {
        ModalResult = mrCancel;
        hide();
    });
}

void TFrmDualList::SetTitles(const QString &aTitle, const QString &aSource, const QString &aDest,
                             const QString &aOk)
{
    setWindowTitle(aTitle);
    lSource->setText(aSource);
    lDest->setText(aDest);
    bOk->setText(aOk);
}

void TFrmDualList::SetItems(const QStringList &aSource, const QStringList &aDest)
{
    eSource->clear();
    eSource->addItems(aSource);
    eDest->clear();
    eDest->addItems(aDest);
}

namespace
{

QStringList itemsOf(const QListWidget *aList)
{
    QStringList items;
    for (int i = 0; i < aList->count(); ++i)
        items << aList->item(i)->text();
    return items;
}

void moveChosen(QListWidget *aFrom, QListWidget *aTo)
{
    for (int i = 0; i < aFrom->count();) {
        if (aFrom->item(i)->isSelected()) {
            aTo->addItem(aFrom->takeItem(i));
            aTo->item(aTo->count() - 1)->setSelected(false);
        } else {
            ++i;
        }
    }
}

} // namespace

QStringList TFrmDualList::SourceItems() const
{
    return itemsOf(eSource);
}

QStringList TFrmDualList::DestItems() const
{
    return itemsOf(eDest);
}

void TFrmDualList::MoveToDest()
{
    moveChosen(eSource, eDest);
}

void TFrmDualList::MoveToSource()
{
    moveChosen(eDest, eSource);
}

TModalResult TFrmDualList::Execute()
{
    ModalResult = mrNone;
    // At least as large as its lists and buttons ask: the size a window is given by itself stops
    // at two thirds of the screen.
    resize(testAttribute(Qt::WA_Resized) ? size().expandedTo(sizeHint()) : sizeHint());
    return KelShowModal(this, ModalResult);
}

// ---------------------------------------------------------------------------------------------
// TFrmDataList

TFrmDataList::TFrmDataList(QWidget *aOwner) : TKelFListAvdViewer(aOwner)
{
    setObjectName(QStringLiteral("FrmDataList"));
    setWindowTitle(QStringLiteral("Data Result"));

    auto *bar = static_cast<QHBoxLayout *>(pButtons->layout());
    int at = bar->indexOf(lKeys);
    auto place = [bar, &at](QWidget *aWidget) { bar->insertWidget(at++, aWidget); };
    auto navig = [this](const char *aName, TKelNavigButtonStyle aStyle, const QString &aHint) {
        auto *button = new TKelNavigButton(this); // the form owns it; the bar shows it
        button->setObjectName(QLatin1String(aName));
        button->SetButtonStyle(aStyle);
        button->setFixedSize(button->sizeHint().expandedTo(QSize(23, 22)));
        button->setToolTip(aHint);
        button->setEnabled(false);
        return button;
    };
    bStop = speedButton(this, "bStop", "BTN_STOP", QStringLiteral("Stop load threaded data"));
    bStop->setEnabled(false);
    KelMarkWaitStopper(bStop); // it ends a wait on the server
    place(bStop);
    bEdit = navig("bEdit", bsEdit, QStringLiteral("Edit/View field"));
    bEdit->setCheckable(true);
    place(bEdit);
    bAdd = navig("bAdd", bsAdd, QStringLiteral("Add new record"));
    place(bAdd);
    bDel = navig("bDel", bsDel, QStringLiteral("Delete record"));
    place(bDel);
    bRevertDeleted = speedButton(this, "bRevertDeleted", "BTN_DEL2NON", QStringLiteral("Revert record"));
    bRevertDeleted->setEnabled(false);
    bRevertDeleted->hide();
    place(bRevertDeleted);
    bApply = navig("bApply", bsOk, QStringLiteral("Apply all changes"));
    place(bApply);
    bCancel = navig("bCancel", bsCancel, QStringLiteral("Revert all changed/deleted or inserted records"));
    place(bCancel);
    lTableName = new QLabel(QStringLiteral("&Table:"), this);
    lTableName->setObjectName(QStringLiteral("lTableName"));
    place(lTableName);
    eTableName = new TKelComboBox(this);
    eTableName->setObjectName(QStringLiteral("eTableName"));
    eTableName->setToolTip(QStringLiteral("selecet table name for changes data"));
    eTableName->UseNull = true;
    eTableName->NullValue = QStringLiteral("Table name");
    eTableName->NullCaption = QStringLiteral("Table name");
    eTableName->SetListFieldName(QStringLiteral("name"));
    eTableName->SetListFieldValue(QStringLiteral("name"));
    eTableName->setMinimumWidth(120);
    lTableName->setBuddy(eTableName);
    place(eTableName);
    bPrimaryKey = speedButton(this, "bPrimaryKey", "BTN_PRIMARYKEY", QString());
    place(bPrimaryKey);

    FrmPrimaryKey = new TFrmDualList(this);
    FrmPrimaryKey->setObjectName(QStringLiteral("FrmPrimaryKey"));
    FrmPrimaryKey->setWindowFlag(Qt::Window);
    FrmPrimaryKey->SetTitles(QStringLiteral("Select primary key"), QStringLiteral("&Access field"),
                             QStringLiteral("&Primary key"), QStringLiteral("Set"));
    FrmPrimaryKey->hide();

    RefreshTimer = new QTimer(this);
    RefreshTimer->setObjectName(QStringLiteral("RefreshTimer"));
    RefreshTimer->setInterval(RefreshMs);
    actEnter = new QAction(QStringLiteral("Edit"), Actions);
    actEnter->setObjectName(QStringLiteral("actEnter"));

    bFindUp->setIcon(QIcon(glyph("BTN_FINDUP")));
    bFindDown->setIcon(QIcon(glyph("BTN_FINDDOWN")));
    pFind->lower();
    pFind->hide();

    connect(bStop, &QToolButton::clicked, this, [this] { guarded([this] { bStopClick(); }); });
    bEdit->OnClick = [this](QObject *) { guarded([this] { bEditClick(); }); };
    bAdd->OnClick = [this](QObject *) { guarded([this] { bAddClick(); }); };
    bDel->OnClick = [this](QObject *) { guarded([this] { bDelClick(); }); };
    connect(bRevertDeleted, &QToolButton::clicked, this,
            [this] { guarded([this] { bRevertDeletedClick(); }); });
    bApply->OnClick = [this](QObject *) { guarded([this] { bApplyClick(); }); };
    bCancel->OnClick = [this](QObject *) { guarded([this] { bCancelClick(); }); };
    connect(bPrimaryKey, &QToolButton::clicked, this, [this] { guarded([this] { bPrimaryKeyClick(); }); });
    connect(RefreshTimer, &QTimer::timeout, this, [this] { guarded([this] { RefreshTimerTimer(); }); });
    connect(actEnter, &QAction::triggered, this, [this] { guarded([this] { actEnterExecute(); }); });

    grd->OnGetCellData = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        grdGetCellData(aCol, aRow, aHeader);
    };
    grd->OnCellEdit = [this](int aCol, int aRow, QWidget *aControl, bool &aReadOnly) {
        grdCellEdit(aCol, aRow, aControl, aReadOnly);
    };
    // Called from inside the grid's edit machinery, which reports what it raises.
    grd->OnCellDoneEdit = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        grdCellDoneEdit(aCol, aRow, aHeader);
    };
    grd->OnFixedCellClick = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        guarded([&] { grdFixedCellClick(aCol, aRow, aHeader); });
    };
    grd->OnCustomDraw = [this](QPainter *aCanvas, int ACol, int ARow, const QRect &ARect,
                               TGridDrawState AState,
                               bool &Handled) { grdCustomDraw(aCanvas, ACol, ARow, ARect, AState, Handled); };
    grd->OnNewRow = [this](int aCol, int aRow, TTbGrdHdr *aHeader) {
        guarded([&] { grdNewRow(aCol, aRow, aHeader); });
    };
    TranslateForm();
}

TFrmDataList::~TFrmDataList()
{
    RefreshTimer->stop();
    grd->OnCellEdit = nullptr;
    grd->OnCellDoneEdit = nullptr;
    grd->OnFixedCellClick = nullptr;
    grd->OnNewRow = nullptr;
    grd->OnCustomDraw = nullptr;
    grd->OnGetCellData = nullptr;
    for (TKelNavigButton *button : findChildren<TKelNavigButton *>())
        button->OnClick = nullptr;
    dropAnsweredEdits();
    releaseDataList();
    TKelFListAvdViewer::MyCloseForm();
    freeOwned(nullptr);
}

void TFrmDataList::freeOwned(const TKelObject *aShown)
{
    // The lists the shown object hangs from (as its Owner, or further up) stay while it is
    // shown; the page owns them with their rows. Later ones go first: they may hang from earlier.
    auto holds = [aShown](const TKelObject *aList) {
        for (const TKelObject *o = aShown; o; o = o->Owner)
            if (o == aList)
                return true;
        return false;
    };
    for (qsizetype i = m_owned.size() - 1; i >= 0; --i) {
        TKelListObject *list = m_owned.at(i);
        if (holds(list))
            continue;
        m_owned.removeAt(i);
        ownedDataLists().remove(list);
        delete list;
    }
}

template <class F> void TFrmDataList::guarded(F aHandler)
{
    try {
        aHandler();
    } catch (const ECellRefused &) {
        // Already told; the editor keeps the text.
    } catch (const std::exception &e) {
        const auto *kel = dynamic_cast<const Exception *>(&e);
        KelShowMessage(kel ? kel->Message() : QString::fromUtf8(e.what()));
    }
}

TKelDDataList *TFrmDataList::DataList() const
{
    return Data ? dynamic_cast<TKelDDataList *>(Data->GetCBN(QStringLiteral("DataList"))) : nullptr;
}

void TFrmDataList::releaseDataList()
{
    eTableName->SetField(nullptr);
    eTableName->SetListSource(nullptr);
    if (TKelDDataList *list = DataList()) {
        list->OnHeader = nullptr;
        list->OnLastRow = nullptr;
        list->OnTableChange = nullptr;
        list->OnStatus = nullptr;
    }
}

void TFrmDataList::SetData(TKelObject *aObject)
{
    if (Data && Data != aObject) {
        // Another data list: the one shown before is let go of and, being the page's, freed.
        dropAnsweredEdits();
        releaseDataList();
        if (TKelDDataList *previous = DataList())
            previous->Stop();
    }
    // The viewer lets go of the list shown before while it still lives; only then is it freed.
    TKelFListAvdViewer::SetData(aObject);
    freeOwned(aObject);
    if (auto *list = dynamic_cast<TKelListObject *>(aObject); list && !m_owned.contains(list)) {
        m_owned.append(list);
        ownedDataLists().insert(list);
    }
    TKelDDataList *list = DataList();
    if (!list)
        return;
    list->OnHeader = [this](TMavFields *) { CreateHeader(); };
    list->OnLastRow = [this](void *aSender) { hndlLastRow(aSender); };
    StatusBar(1, QString()); // nothing of another list's fetch
    m_loading = true;
    RefreshTimer->start(FirstRowsMs);
    bStop->setEnabled(true);

    TKelObject *folder = aObject->GetObjectByType(KelLiteType::ConnectDirTableItem, owUp);
    if (!folder)
        if (TKelObject *dirs = aObject->GetObjectByType(KelLiteType::ConnectDirList, owUp))
            folder = dirs->GetObjectByType(KelLiteType::ConnectDirTableItem, owDown);
    auto *folderItem = dynamic_cast<TKelItemObject *>(folder);
    eTableName->SetListSource(folderItem ? folderItem->GetChild() : nullptr);
    eTableName->SetField(list->TableName());

    list->OnTableChange = [this](void *aSender) { hndlChangeTable(aSender); };
    list->OnStatus = [this](void *aSender) { hndlChanged(aSender); };
    ViewMode = false; // the mode is set anew
    SetReadOnly(true);
    hndlChangeTable(list);
    hndlChanged(list);
    LastCount = -1;
    Refresh(nullptr);
    RefreshNavigButtons();
    // A fetch that is over already (in one loop, failed, or ended before the page came) is
    // not waited for: only the selector's last row ends a paced one.
    if (!list->Selector() || !list->Selector()->Thread)
        hndlLastRow(list);
}

void TFrmDataList::MyCloseForm()
{
    if (TKelDDataList *list = DataList())
        list->Stop();
    RefreshTimer->stop();
    m_loading = false;
    dropAnsweredEdits();
    releaseDataList();
    TKelFListAvdViewer::MyCloseForm();
}

void TFrmDataList::dropAnsweredEdits()
{
    if (!m_dropAnswered)
        return;
    m_dropAnswered = false;
    if (TKelDDataList *dataList = DataList()) {
        endEditCycles(true);
        dataList->Revert();
    }
}

void TFrmDataList::Refresh(TKelItemObject *aItem)
{
    TKelFListAvdViewer::Refresh(aItem);
}

bool TFrmDataList::HasClose()
{
    TKelDDataList *list = DataList();
    // A cell edit still open counts as a change: it ends as leaving the cell ends it (a value the
    // cell refuses keeps the page open with the edit).
    m_dropAnswered = false;
    if (list && !ViewMode && !endOpenEdits())
        return false;
    if (!list || !list->GetStatus(0))
        return true;
    switch (KelConfirm(KelTextOr(QStringLiteral("kelfwldata.data_not_saved_do_you_want_save_data_"),
                                 QStringLiteral("Data not saved. Do you want save data?")),
                       true)) {
    case mrYes: {
        // The rows wait on the server: the page (with its list) may go meanwhile, and then there
        // is nothing left to close.
        const QPointer<TFrmDataList> self(this);
        guarded([this] { bApplyClick(); });
        return self && !list->GetStatus(0);
    }
    case mrNo:
        // Taken back when the page lets the rows go: a question after this one may still
        // stop the closing.
        m_dropAnswered = true;
        return true;
    default:
        return false;
    }
}

void TFrmDataList::hndlChangeActive(TKelItemObject *aItem, int aIndex)
{
    TKelFListAvdViewer::hndlChangeActive(aItem, aIndex);
    Refresh(nullptr);
    // The first row has come: the next tick shows the rows of this first step at once.
    if (m_loading && LastCount <= 0 && RefreshTimer->interval() != FirstRowsMs)
        RefreshTimer->start(FirstRowsMs);
}

void TFrmDataList::CreateHeader()
{
    TKelFListAvdViewer::CreateHeader();
    if (TKelDDataList *list = DataList())
        CreateMyHeader(list->Head.get());
}

TTbGrdHdr *TFrmDataList::AddHeader(const QString &aName, const QString &aCaption, TMavFieldType aType,
                                   quint16 aWidth, TCellWidthStyle aStyle)
{
    TTbGrdHdr *made = TKelFListAvdViewer::AddHeader(aName, aCaption, aType, aWidth, aStyle);
    TTbGrdHdr *own = nullptr;
    if (dynamic_cast<TTbGrdIntHdr *>(made))
        own = new TDataIntHdr(TbHeader);
    else if (dynamic_cast<TTbGrdFloatHdr *>(made))
        own = new TDataFloatHdr(TbHeader);
    else if (dynamic_cast<TTbGrdDateHdr *>(made))
        own = new TDataDateHdr(TbHeader, aType == kft_datetime);
    if (!own)
        return made;
    // The same column, of the kind that tells the user what it refuses.
    own->SetName(made->Name());
    own->SetFieldName(made->FieldName());
    own->SetCaption(made->Caption());
    own->MinWidth = made->MinWidth;
    own->Alignment = made->Alignment;
    own->SetColumnWidth(made->ColumnWidth());
    own->WidthStyle = made->WidthStyle;
    delete made; // leaves its list
    TbHeader->AddHdr(own);
    return own;
}

void TFrmDataList::CreateMyHeader(TMavFields *aHead)
{
    TTbGrdHdr *marks =
        TKelFListViewer::AddHeader(QStringLiteral("kelbstatus"), QString(), kft_string, 12, wsFixed);
    marks->MinWidth = 12;
    marks->MaxWidth = 12;
    marks->Entered = false;
    if (aHead) {
        for (TMavField *field : *aHead) {
            quint16 width = 50;
            TCellWidthStyle style = wsFixed;
            int minWidth = 50;
            switch (field->FieldType()) {
            case kft_string:
            case kft_memo:
                style = wsSpace;
                minWidth = 60;
                break;
            case kft_datetime:
                width = 95;
                minWidth = 95;
                break;
            case kft_boolean:
                style = wsSpace;
                minWidth = 15;
                break;
            default:
                break;
            }
            TTbGrdHdr *column = AddHeader(field->Name(), field->Name(), field->FieldType(), width, style);
            // A fixed-point column shows its own decimals; a number typed there is rounded to
            // those its table declares (a result's own scale may be only that of its values).
            if (auto *number = dynamic_cast<TTbGrdFloatHdr *>(column)) {
                number->Scale = field->Scale();
                if (const TKelDDataList *list = DataList())
                    number->TypedScale = list->DeclaredScale(field->Name());
            }
            column->ReadOnly = true;
            column->SetSorted(true);
            column->MinWidth = minWidth;
        }
    }
    Refresh(nullptr);
}

void TFrmDataList::RefreshTimerTimer()
{
    if (!m_loading) {
        RefreshTimer->stop();
        return;
    }
    RefreshTimer->setInterval(RefreshMs);
    TKelListObject *list = ListData();
    const int count = list ? list->Count() : 0;
    // A pause of the fetch is no end: only the data list's last row ends the loading.
    if (!bEdit->isEnabled() && count > 0) {
        bEdit->setEnabled(true);
        bDel->setEnabled(true);
    }
    LastCount = count;
    Refresh(nullptr); // counts the new rows in the status bar
}

void TFrmDataList::hndlLastRow(void *)
{
    m_loading = false;
    RefreshTimer->stop();
    LastCount = ListData() ? ListData()->Count() : 0;
    Refresh(nullptr);
    bStop->setEnabled(false);
    RefreshNavigButtons();
    // Said for this fetch only: a complete one takes away what an earlier one said.
    TKelDDataList *list = DataList();
    StatusBar(1, list ? list->IncompleteText() : QString());
}

void TFrmDataList::bStopClick()
{
    TKelDDataList *list = DataList();
    if (list && list->Applying()) {
        list->Stop(); // the Apply ends, and says what it wrote
        return;
    }
    if (list)
        list->Stop();
    hndlLastRow(nullptr);
    RefreshNavigButtons();
}

void TFrmDataList::hndlChangeTable(void *)
{
    TKelDDataList *list = DataList();
    QStringList names;
    if (list)
        for (TMavField *key : *list->Keys)
            names << key->Name();
    const QString keys = names.join(QStringLiteral(", "));
    lKeys->setText(keys);
    const QString pattern =
        KelTextOr(QStringLiteral("kelfwldata.set_primary_key_s_"), QStringLiteral("Set primary key(s)\n%s"));
    try {
        bPrimaryKey->setToolTip(Format(pattern, {keys}));
    } catch (const Exception &) {
        bPrimaryKey->setToolTip(pattern + u'\n' + keys);
    }
}

void TFrmDataList::hndlChanged(void *)
{
    TKelDDataList *list = DataList();
    const bool changed = list && list->GetStatus(0);
    bApply->setEnabled(changed);
    bCancel->setEnabled(changed);
}

bool TFrmDataList::isAutoincColumn(const QString &aName) const
{
    TKelDDataList *list = DataList();
    TMavField *field = list ? list->Head->FieldByName(aName) : nullptr;
    return field && field->FieldType() == kft_autoinc;
}

bool TFrmDataList::isTimeColumn(const QString &aName) const
{
    TKelDDataList *list = DataList();
    return list && !list->TimeFields.isEmpty() && list->TimeFields.contains(aName.toLower());
}

bool TFrmDataList::endOpenEdits()
{
    try {
        TbHeader->StopEditing();
        return true;
    } catch (const ECellRefused &) {
        return false;
    } catch (const std::exception &e) {
        const auto *kel = dynamic_cast<const Exception *>(&e);
        KelShowMessage(kel ? kel->Message() : QString::fromUtf8(e.what()));
        return false;
    }
}

bool TFrmDataList::SetReadOnly(bool aReadOnly)
{
    if (aReadOnly == ViewMode)
        return true;
    if (aReadOnly) {
        if (!endOpenEdits()) {
            bEdit->setChecked(true);
            return false;
        }
        ViewMode = true;
        bEdit->setChecked(false);
        TbHeader->SetReadOnly(true);
        return true;
    }
    ViewMode = false;
    bEdit->setChecked(true);
    grd->RefreshRow(grd->Row());
    for (int i = 1; i < TbHeader->Count(); ++i) {
        TTbGrdHdr *header = TbHeader->GetHeader(i);
        header->ReadOnly = isAutoincColumn(header->FieldName());
    }
    TKelListObject *list = ListData();
    const int col = grd->Col();
    const int row = grd->Row();
    if (list && row >= 1 && row <= list->Count() && col >= 1 && col < TbHeader->Count())
        TbHeader->GetHeader(col)->CellEdit(col, row);
    return true;
}

void TFrmDataList::actEnterExecute()
{
    SetReadOnly(!ViewMode);
}

void TFrmDataList::bEditClick()
{
    if (!SetReadOnly(!bEdit->isChecked()))
        bEdit->setChecked(!ViewMode);
}

void TFrmDataList::grdCellEdit(int aCol, int aRow, QWidget *aControl, bool &aReadOnly)
{
    TKelListObject *list = ListData();
    TTbGrdHdr *header = aCol >= 0 && aCol < TbHeader->Count() ? TbHeader->GetHeader(aCol) : nullptr;
    aReadOnly = ViewMode || !list || !header || aCol == 0 || aRow < 1 || aRow > list->Count() ||
                isAutoincColumn(header->FieldName());
    if (aReadOnly)
        return;
    // Esc in the cell comes to the page (one filter per editor, however often it opens).
    TKelItemObject *row = list->GetItem(aRow - 1);
    // An added row the database did not tell the key of cannot be written again.
    if (auto *data = dynamic_cast<TKelDData *>(row->GetCBN(QStringLiteral("Data")));
        data && data->NeedsReload()) {
        aReadOnly = true;
        if (m_reloadTold.expired() || m_reloadTold.lock() != row->Liveness().lock()) {
            m_reloadTold = row->Liveness();
            KelShowMessage(data->NeedsReloadText());
        }
        return;
    }
    if (aControl)
        aControl->installEventFilter(this);
    // A text field of a fixed length takes no more than the table keeps: a text too long is
    // never typed, rather than refused at the Apply.
    if (auto *edit = qobject_cast<QLineEdit *>(aControl); edit && dynamic_cast<TTbGrdStrHdr *>(header)) {
        int length = std::numeric_limits<int>::max();
        if (const TKelDDataList *data = DataList())
            for (auto l = data->TextLengths.cbegin(); l != data->TextLengths.cend(); ++l)
                if (l.key().compare(header->FieldName(), Qt::CaseInsensitive) == 0)
                    length = l.value();
        edit->setMaxLength(length);
    }
    if (!row->RevertFields)
        row->BeginEdit();
}

void TFrmDataList::grdCellDoneEdit(int, int aRow, TTbGrdHdr *aHeader)
{
    TKelListObject *list = ListData();
    if (!list || !aHeader || aRow < 1 || aRow > list->Count()) {
        grd->RefreshRow(aRow);
        return;
    }
    TKelItemObject *row = list->GetItem(aRow - 1);
    TMavField *field = row->GetFBN(aHeader->FieldName());
    GridCellEdit *editor = aHeader->Editor();
    // A cell only looked at is not written: its shown form (a rounded number, 0 for no value)
    // is no edit.
    if (!field || !editor || !editor->isModified()) {
        grd->RefreshRow(aRow);
        return;
    }
    const bool empty = editor->ValueText().trimmed().isEmpty();
    guarded([&] { takeCellValue(row, field, aHeader, empty); });
    editor->setModified(false);
    grd->RefreshRow(aRow);
}

void TFrmDataList::takeCellValue(TKelItemObject *aRow, TMavField *aField, TTbGrdHdr *aHeader, bool aEmpty)
{
    if (!aRow->RevertFields)
        aRow->BeginEdit();
    switch (aField->FieldType()) {
    case kft_integer:
    case kft_smallint:
        if (auto *h = dynamic_cast<TTbGrdIntHdr *>(aHeader))
            aEmpty ? aField->SetString(QString()) : aField->SetInteger(h->Value);
        break;
    case kft_string:
    case kft_memo:
    case kft_boolean:
        // What the user sees and typed, blanks and line breaks at the ends too.
        if (auto *h = dynamic_cast<TTbGrdStrHdr *>(aHeader))
            SetFieldText(aField, isTimeColumn(aField->Name()) ? KelShownTime(h->Value) : h->Value);
        else if (auto *h = dynamic_cast<TTbGrdMemoHdr *>(aHeader))
            SetFieldText(aField, h->Value);
        else if (auto *h = dynamic_cast<TTbGrdIntHdr *>(aHeader))
            aField->SetString(aEmpty ? QString() : QString::number(h->Value));
        break;
    case kft_date:
    case kft_datetime:
        if (auto *h = dynamic_cast<TTbGrdDateHdr *>(aHeader))
            aField->SetString(
                emptyDateText(h->Value) ? QString() : KelShownDate(h->Value.trimmed(), aField->FieldType()));
        break;
    case kft_float:
        if (auto *h = dynamic_cast<TTbGrdFloatHdr *>(aHeader)) {
            if (aEmpty)
                aField->SetString(QString());
            else if (!h->Exact.isEmpty()) // digit for digit, past what a double keeps
                aField->SetString(QString(h->Exact).replace(u'.', FormatSettings().DecimalSeparator));
            else
                aField->SetFloat(h->Value);
        }
        break;
    default:
        break;
    }
    // The change is recorded in the row, which stays open for further edits.
    aRow->ApplyEdit();
    aRow->BeginEdit();
}

void TFrmDataList::grdGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader)
{
    if (aCol == 0)
        return;
    TKelFListAvdViewer::grdGetCellData(aCol, aRow, aHeader);
}

void TFrmDataList::grdChangeRow(int aOldRow, int aNewRow)
{
    TKelListObject *list = ListData();
    TKelItemObject *left =
        list && aOldRow >= 1 && aOldRow <= list->Count() ? list->GetItem(aOldRow - 1) : nullptr;
    TKelFListAvdViewer::grdChangeRow(aOldRow, aNewRow);
    if (!list)
        return;
    TKelItemObject *active = list->GetActiveObject();
    if (!ViewMode) {
        for (TKelItemObject *row : {left, active})
            if (row && row->RevertFields && list->IndexOf(row) >= 0)
                row->ApplyEdit();
    }
    bRevertDeleted->setEnabled(active && active->GetChanged());
    RefreshNavigButtons();
}

QList<TKelItemObject *> TFrmDataList::chosenRows() const
{
    QList<TKelItemObject *> rows;
    TKelListObject *list = ListData();
    if (!list)
        return rows;
    if (list->SelectedCount() > 0) {
        for (int i = 0; i < list->Count(); ++i)
            if (list->GetItem(i)->Selected())
                rows << list->GetItem(i);
    } else if (TKelItemObject *active = list->GetActiveObject()) {
        rows << active;
    }
    return rows;
}

void TFrmDataList::endEditCycles(bool aForRevert)
{
    TKelListObject *list = ListData();
    if (!list)
        return;
    // Last first: a row's apply may take it (or a new one after it) out of the list.
    for (int i = list->Count() - 1; i >= 0; --i) {
        if (i >= list->Count())
            continue;
        TKelItemObject *row = list->GetItem(i);
        if (!row->RevertFields)
            continue;
        try {
            row->ApplyEdit();
        } catch (const Exception &) {
            // Before a revert an edit the row cannot take (a value its row cannot read, an
            // imported text in a date column, say) is given up: the row is reverted anyway.
            if (!aForRevert)
                throw;
            if (row->RevertFields)
                row->RevertEdit();
        }
    }
}

void TFrmDataList::revertRow(TKelItemObject *aRow)
{
    auto *data = dynamic_cast<TKelDData *>(aRow->GetCBN(QStringLiteral("Data")));
    if (!data)
        return;
    // The row gets the values it had in the database, not only those of its last edit.
    if (data->Status != 1 && data->Original() && aRow->GetChanged()) {
        if (!aRow->RevertFields)
            aRow->BeginEdit();
        aRow->RevertFields->CopyFields(data->Original());
    }
    data->RevertDeleted();
    aRow->RevertFields.reset();
}

void TFrmDataList::bAddClick()
{
    TKelListObject *list = ListData();
    TKelDDataList *dataList = DataList();
    if (!list || !dataList)
        return;
    if (!ViewMode && !SetReadOnly(true))
        return;
    auto *row = list->AdoptItem(std::make_unique<TKelTblItemObject>(list));
    row->TypeObject = KelLiteType::Data;
    row->New();
    row->SetChanged(true);
    list->AddItem(row);
    list->SetActiveObject(row);
    if (auto *data = dynamic_cast<TKelDData *>(row->GetCBN(QStringLiteral("Data"))))
        data->Status = 1;
    dataList->SetStatus(0, true);
    Refresh(nullptr);
    if (ViewMode)
        SetReadOnly(false);
    Refresh(nullptr);
}

void TFrmDataList::grdNewRow(int, int, TTbGrdHdr *)
{
    bAddClick();
}

void TFrmDataList::bDelClick()
{
    if (!SetReadOnly(true))
        return;
    const QList<TKelItemObject *> rows = chosenRows();
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (auto *data = dynamic_cast<TKelDData *>((*it)->GetCBN(QStringLiteral("Data")))) {
            if ((*it)->RevertFields && data->Status != 1)
                (*it)->ApplyEdit();
            data->Delete();
        }
    TKelListObject *list = ListData();
    Refresh(list ? list->GetActiveObject() : nullptr);
    grd->Refresh();
    RefreshNavigButtons();
}

void TFrmDataList::bRevertDeletedClick()
{
    if (!SetReadOnly(true))
        return;
    TKelListObject *list = ListData();
    const bool selected = list && list->SelectedCount() > 0;
    for (TKelItemObject *row : chosenRows()) {
        revertRow(row);
        if (selected)
            row->SetSelected(false);
    }
    if (TKelDDataList *dataList = DataList())
        dataList->SetStatus(0, dataList->CheckChanged());
    Refresh(nullptr);
    grd->Refresh();
    bRevertDeleted->setEnabled(false);
}

void TFrmDataList::dropOpenEdit()
{
    for (int i = 0; i < TbHeader->Count(); ++i)
        if (TTbGrdHdr *header = TbHeader->GetHeader(i); header->Editing() && header->Editor()) {
            header->Editor()->SetValueText(QString());
            header->Editor()->setModified(false);
        }
}

void TFrmDataList::escapeEdit()
{
    dropOpenEdit();
    if (!SetReadOnly(true))
        return;
    TKelListObject *list = ListData();
    TKelItemObject *row = list ? list->GetActiveObject() : nullptr;
    auto *data = row ? dynamic_cast<TKelDData *>(row->GetCBN(QStringLiteral("Data"))) : nullptr;
    if (data && data->Untouched()) {
        data->Delete(); // an added row goes at once
        if (TKelDDataList *dataList = DataList())
            dataList->SetStatus(0, dataList->CheckChanged());
    }
    Refresh(nullptr);
    grd->Refresh();
    grd->setFocus(Qt::OtherFocusReason);
    RefreshNavigButtons();
}

void TFrmDataList::bCancelClick()
{
    // The open cell edit is dropped, not taken.
    dropOpenEdit();
    if (!SetReadOnly(true))
        return;
    TKelDDataList *dataList = DataList();
    if (!dataList)
        return;
    endEditCycles(true);
    dataList->Revert();
    Refresh(nullptr);
    grd->Refresh();
    hndlChanged(dataList);
    RefreshNavigButtons();
}

void TFrmDataList::bApplyClick()
{
    if (!SetReadOnly(true))
        return;
    TKelDDataList *dataList = DataList();
    if (!dataList)
        return;
    endEditCycles();
    ErrTry();
    // The rows wait on the server: a script or timer may close this page (and free its list)
    // meanwhile.
    const QPointer<TFrmDataList> self(this);
    // Stop ends the Apply while its rows wait on the server.
    bStop->setEnabled(true);
    try {
        dataList->Apply();
    } catch (...) {
        if (self)
            bStop->setEnabled(m_loading);
        throw;
    }
    if (!self)
        return;
    bStop->setEnabled(m_loading);
    // Apply stays enabled while rows are left to write (a failed row, a commit taken back): the
    // list's status tells, not the error reported last.
    if (!ErrExcept()) {
        Refresh(nullptr);
        hndlChanged(dataList);
    }
    Refresh(nullptr);
    grd->Refresh();
    RefreshNavigButtons();
}

void TFrmDataList::grdCustomDraw(QPainter *aCanvas, int ACol, int ARow, const QRect &ARect, TGridDrawState,
                                 bool &Handled)
{
    TKelListObject *list = ListData();
    if (ACol != 0 || ARow < 1 || !list || ARow > list->Count())
        return;
    TKelItemObject *row = list->GetItem(ARow - 1);
    auto *data = dynamic_cast<TKelDData *>(row->GetCBN(QStringLiteral("Data")));
    const char *mark = nullptr;
    if (data && data->Status == 1)
        mark = "PCX_ADDED";
    else if (data && data->Status == 2)
        mark = "PCX_DELETED";
    else if (row->GetChanged())
        mark = "PCX_EDITED";
    aCanvas->fillRect(ARect, aCanvas->brush());
    if (mark) {
        static QHash<QString, QPixmap> pixmaps;
        QPixmap &pixmap = pixmaps[QLatin1String(mark)];
        if (pixmap.isNull())
            pixmap = glyph(mark);
        aCanvas->drawPixmap(ARect.left(), ARect.top() + 2, pixmap);
    }
    Handled = true;
}

void TFrmDataList::grdFixedCellClick(int aCol, int, TTbGrdHdr *aHeader)
{
    TKelListObject *list = ListData();
    if (!list || !aHeader || aCol == 0) {
        Refresh(nullptr);
        return;
    }
    if (aHeader->Sort() == csAcs || aHeader->Sort() == csDesc) {
        list->SortFields->Clear();
        list->SortFields->AddField(aHeader->FieldName(), kft_integer,
                                   aHeader->Sort() == csAcs ? QStringLiteral("-1") : QStringLiteral("1"));
        list->Sort();
        grd->SetActiveRow(list->ActiveNum + 1);
    }
    Refresh(nullptr);
}

void TFrmDataList::bPrimaryKeyClick()
{
    TKelDDataList *dataList = DataList();
    if (!dataList)
        return;
    QStringList access;
    QStringList keys;
    for (TMavField *field : *dataList->Head)
        (dataList->Keys->Exists(field->Name()) ? keys : access) << field->Name();
    FrmPrimaryKey->SetItems(access, keys);
    if (FrmPrimaryKey->Execute() != mrOk)
        return;
    dataList->Keys->Clear();
    for (const QString &name : FrmPrimaryKey->DestItems()) {
        TMavField *head = dataList->Head->FieldByName(name);
        dataList->Keys->AddField(name, head ? head->FieldType() : kft_string);
    }
    hndlChangeTable(dataList);
}

void TFrmDataList::copyRowsAsText()
{
    TKelListObject *list = ListData();
    if (!list)
        return;
    ActionStock->ClearItems();
    ActionStock->FillItems(list);
    KelExecuteAfterEvent(ActionStock->FindSecondShortCut(scCtrl | 'C'));
}

bool TFrmDataList::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // Esc in a cell editor, or on the grid while the page edits.
    if (aEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(aEvent)->key() == Qt::Key_Escape &&
        ((aWatched == grd && !ViewMode) ||
         (qobject_cast<QWidget *>(aWatched) &&
          static_cast<QWidget *>(aWatched)->parentWidget() == grd->viewport()))) {
        guarded([this] { escapeEdit(); });
        return true;
    }
    const bool handled = TKelFListAvdViewer::eventFilter(aWatched, aEvent);
    if (aWatched == grd && aEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(aEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([this] { actEnterExecute(); });
            return true;
        }
        // F2 in view mode starts editing at the current cell, as Enter does; in edit mode the
        // grid opens the cell's editor itself.
        if (key == Qt::Key_F2 && ViewMode &&
            static_cast<QKeyEvent *>(aEvent)->modifiers() == Qt::NoModifier) {
            guarded([this] { SetReadOnly(false); });
            return true;
        }
        // Ctrl+C copies the chosen rows as text as well; the window's Copy still takes the key.
        if (!handled && static_cast<QKeyEvent *>(aEvent)->matches(QKeySequence::Copy))
            guarded([this] { copyRowsAsText(); });
    }
    return handled;
}

bool KelDataListShownByPage(const TKelObject *aObject)
{
    return ownedDataLists().contains(aObject);
}

void KelRegisterDataViewer(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVDataList>(aHandle, aName);
}

KEL_FRMLITE_UNIT(400, KelRegisterDataViewer);
