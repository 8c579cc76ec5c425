// Unit kelftreelist: the project window, its object tree, its pages and its commands.
#include "kelftreelist.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <optional>

#include "codes.h"
#include "inifile.h"
#include "kelfview.h"
#include "kelfviewlist.h"
#include "kelrollbutton.h"
#include "keluaction.h"
#include "keludllreg.h"
#include "keluerror.h"
#include "kelufreewatch.h"
#include "keluglobal.h"
#include "keluobject.h"
#include "keluprocesor.h"
#include "keluservices.h"
#include "kelutreenode.h"
#include "rtl.h"
#include "tbaction.h"
#include "tbmenuitem.h"

QPointer<TFrmTreeList> FrmTreeList;

namespace
{

// The property of a page that keeps its text of a status panel.
const char *statusProperty(quint8 aBar)
{
    return aBar == 0 ? "kelStatus0" : aBar == 1 ? "kelStatus1" : "kelStatusOther";
}

// A status panel holds one line: the lines of a text (a driver's error, say) side by side.
QString oneLine(const QString &aText)
{
    QStringList lines;
    for (const QString &line : aText.split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    }
    return lines.join(u' ');
}

} // namespace

std::function<void(QWidget *aParent, const QString &aText)> TreeListMessageHook = [](QWidget *aParent,
                                                                                     const QString &aText) {
    QMessageBox::warning(aParent, aParent ? aParent->windowTitle() : QString(), aText);
};

namespace
{

const QString kModule = QStringLiteral("kelftreelist");
const QString designCaption = QStringLiteral("Project");

// The hourglass for the lifetime of the guard.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Counts the errors with ttError reported while it lives; each still reaches the display.
class ErrorCounter
{
public:
    ErrorCounter()
    {
        if (!kelError)
            return;
        m_previous = kelError->OnError;
        kelError->OnError = [this](const QString &aMessage, TSetKelRaiseType aRaise) {
            if (aRaise.Contains(ttError))
                ++m_count;
            if (m_previous)
                m_previous(aMessage, aRaise);
        };
        m_installed = true;
    }
    ~ErrorCounter()
    {
        if (m_installed && kelError)
            kelError->OnError = m_previous;
    }
    ErrorCounter(const ErrorCounter &) = delete;
    ErrorCounter &operator=(const ErrorCounter &) = delete;
    int Count() const { return m_count; }

private:
    TERaiseObject m_previous;
    bool m_installed = false;
    int m_count = 0;
};

// A handler of a window event: an abort stops silently, any other exception is reported.
template <class F> void guarded(F aWork)
{
    try {
        aWork();
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        ErrRaise(0, kModule, QStringLiteral("Default"), QString::fromUtf8(e.what()), {ttError});
    }
}

// A node of the command tree: its command, forgotten once the command is freed.
class ActionNode : public QTreeWidgetItem
{
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 2;
    ActionNode(QTreeWidgetItem *aParent, const QString &aCaption, TTbAction *aAction)
        : QTreeWidgetItem(aParent, QStringList{aCaption}, NodeType), Action(aAction)
    {
    }
    ActionNode(QTreeWidget *aTree, const QString &aCaption, TTbAction *aAction)
        : QTreeWidgetItem(aTree, QStringList{aCaption}, NodeType), Action(aAction)
    {
    }
    QPointer<TTbAction> Action;
};

// The first node, depth first, that stands for the data.
template <class T, class F> QTreeWidgetItem *firstNodeOf(QTreeWidget *aTree, const T *aData, F aDataOf)
{
    if (!aData)
        return nullptr;
    for (QTreeWidgetItemIterator it(aTree); *it; ++it)
        if (aDataOf(*it) == aData)
            return *it;
    return nullptr;
}

QString configFile()
{
    return Properties ? Properties->GetConfigFile() : QString();
}

// Entries of the configuration file; failures are ignored.
int readConfigInt(const QString &aSection, const QString &aKey, int aDefault)
{
    const QString file = configFile();
    if (file.isEmpty())
        return aDefault;
    try {
        TIniFile ini(file);
        return ini.ReadInteger(aSection, aKey, aDefault);
    } catch (const std::exception &) {
        return aDefault;
    }
}

void writeConfigInt(const QString &aSection, const QString &aKey, int aValue)
{
    const QString file = configFile();
    if (file.isEmpty())
        return;
    try {
        TIniFile ini(file);
        ini.WriteInteger(aSection, aKey, aValue);
    } catch (const std::exception &) {
    }
}

QString typeSection(quint16 aType)
{
    return QStringLiteral("TYPEOBJECT_%1").arg(aType);
}

QString treeSection(quint16 aType)
{
    return QStringLiteral("TREE-%1").arg(aType);
}

QString captionOf(TKelObject *aObject)
{
    try {
        return aObject->GetCaption();
    } catch (const std::exception &) {
        return QString();
    }
}

bool useData()
{
    return Properties && Properties->UseData;
}

void writeLog(const QString &aText)
{
    KelProperties().WriteToLog(aText);
}

QString readScript(const QString &aFileName)
{
    TStringList lines;
    lines.LoadFromFile(aFileName);
    return lines.Text();
}

} // namespace

TFrmTreeList::TFrmTreeList(QWidget *aOwner)
    : TFrm1Object(aOwner), m_stock(std::make_unique<TKelActionStock>()),
      m_popupStock(std::make_unique<TKelActionStock>()), m_views(std::make_unique<TKelUViewList>()),
      m_freeWatch(std::make_unique<TKelFreeWatch>([this] { scheduleSync(); }))
{
    setObjectName(QStringLiteral("FrmTreeList"));
    setWindowTitle(designCaption);
    resize(600, 492);
    m_stock->OnRefresh = [this](TKelItemObject *aItem) { hndlRefresh(aItem); };
    m_popupStock->OnRefresh = [this](TKelItemObject *aItem) { hndlRefresh(aItem); };

    ChangeFormTimer = new QTimer(this);
    ChangeFormTimer->setObjectName(QStringLiteral("ChangeFormTimer"));
    ChangeFormTimer->setInterval(1);
    connect(ChangeFormTimer, &QTimer::timeout, this, [this] { guarded([this] { changeFormTimerTimer(); }); });

    // The window's own commands.
    m_commands = std::make_unique<TTbActionList>(nullptr);
    const auto text = [](const char *aKey, const char *aEnglish) {
        return KelTextOr(QLatin1String(aKey), QLatin1String(aEnglish));
    };
    const auto run = [this](void (TFrmTreeList::*aCommand)(QObject *)) {
        return [this, aCommand](QObject *aSender) { (this->*aCommand)(aSender); };
    };
    m_commandsNode = m_commands->AddAction(text("Action.Commands", "Commands"), 0, nullptr);
    TTbAction *save = m_commands->AddAction(text("Action.Save", "Save"), 0, nullptr);
    m_commands->AddChield(
        text("Action.Save.Save", "Save"), scCtrl | 'S', [this](QObject *aSender) { ExecSave(aSender); },
        save);
    TTbAction *edit = m_commands->AddAction(text("Action.Edit", "Edit"), 0, nullptr);
    m_commands->AddChield(text("Action.Edit.Copy", "Copy"), scCtrl | 'C', run(&TFrmTreeList::ExecCopy), edit);
    m_commands->AddChield(text("Action.Edit.Paste", "Paste"), scCtrl | 'V', run(&TFrmTreeList::ExecPaste),
                          edit);
    m_commands->AddChield(text("Action.Edit.CopyToFile", "Copy to file"), scCtrl | scShift | 'C',
                          run(&TFrmTreeList::ExecCopyToFile), edit);
    m_commands->AddChield(text("Action.Edit.PasteFromFile", "Paste from file"), scCtrl | scShift | 'V',
                          run(&TFrmTreeList::ExecPasteFromFile), edit);
}

void TFrmTreeList::EnsureForm()
{
    if (m_formBuilt)
        return;
    m_formBuilt = true;
    buildForm();
    // The texts of the language go onto the controls (collected from the design ones on the first
    // window of a run); the caption the window was given stays.
    const QString caption = windowTitle();
    setWindowTitle(designCaption);
    TranslateForm();
    if (caption != designCaption)
        setWindowTitle(caption);
    // Made while the window is being shown: its controls show with it.
    if (isVisible()) {
        Splitter1->show();
        eStatus->show();
    }
    if (m_root && m_rootPending)
        showRoot();
}

void TFrmTreeList::buildForm()
{
    QFont bold = font();
    bold.setBold(true);

    Splitter1 = new QSplitter(Qt::Horizontal, MainPanel);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(4);
    Splitter1->setOpaqueResize(false); // drawn as a line while dragging
    Splitter1->setChildrenCollapsible(false);

    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Splitter2 = new QSplitter(Qt::Vertical, Panel1);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(4);
    Splitter2->setChildrenCollapsible(false);
    panelLayout->addWidget(Splitter2);

    pNavigate = new QWidget(Splitter2);
    pNavigate->setObjectName(QStringLiteral("pNavigate"));
    auto *navigateLayout = new QVBoxLayout(pNavigate);
    navigateLayout->setContentsMargins(0, 0, 0, 0);
    navigateLayout->setSpacing(0);
    auto *navigateCaption = new QLabel(QStringLiteral("Navigate"), pNavigate);
    navigateCaption->setObjectName(QStringLiteral("sNavigate"));
    navigateCaption->setFont(bold);
    navigateLayout->addWidget(navigateCaption);
    eTree = new QTreeWidget(pNavigate);
    eTree->setObjectName(QStringLiteral("eTree"));
    eTree->setHeaderHidden(true);
    eTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    eTree->setMouseTracking(true); // hot tracking
    eTree->setContextMenuPolicy(Qt::CustomContextMenu);
    navigateLayout->addWidget(eTree);

    pAction = new QWidget(Splitter2);
    pAction->setObjectName(QStringLiteral("pAction"));
    auto *actionLayout = new QVBoxLayout(pAction);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    actionLayout->setSpacing(0);
    auto *captionBar = new QWidget(pAction);
    auto *captionLayout = new QHBoxLayout(captionBar);
    captionLayout->setContentsMargins(0, 0, 0, 0);
    sAction = new QLabel(QStringLiteral("Actions"), captionBar);
    sAction->setObjectName(QStringLiteral("sAction"));
    sAction->setFont(bold);
    rActions = new TKelRollButton(captionBar);
    rActions->setObjectName(QStringLiteral("rActions"));
    rActions->SetRollState(rsDown);
    captionLayout->addWidget(sAction, 1);
    captionLayout->addWidget(rActions);
    actionLayout->addWidget(captionBar);
    eActions = new QTreeWidget(pAction);
    eActions->setObjectName(QStringLiteral("eActions"));
    eActions->setHeaderHidden(true);
    eActions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    eActions->setRootIsDecorated(true);
    actionLayout->addWidget(eActions, 1);
    Label1 = new QLabel(QStringLiteral("(For action use double click)"), pAction);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont italic = font();
    italic.setItalic(true);
    Label1->setFont(italic);
    actionLayout->addWidget(Label1);
    Splitter2->setStretchFactor(0, 1);
    Splitter2->setStretchFactor(1, 0);
    Splitter2->setSizes({492 - m_actionPanelHeight, m_actionPanelHeight});

    PC = new QTabWidget(Splitter1);
    PC->setObjectName(QStringLiteral("PC"));
    PC->setFont(bold);
    PC->setDocumentMode(false);
    PC->tabBar()->setExpanding(false);
    // Qt keeps tabs in one row: it scrolls, so that a page with many tabs does not widen the window.
    PC->setUsesScrollButtons(true);
    PC->setIconSize(QSize(16, 16));
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({185, 600 - 185});

    connect(PC, &QTabWidget::currentChanged, this, [this] { showPageStatus(); });

    eStatus = new QStatusBar(this);
    eStatus->setObjectName(QStringLiteral("eStatus"));
    eStatus->setSizeGripEnabled(false);
    for (int width : {100, 50}) {
        auto *panel = new QLabel(eStatus);
        panel->setMinimumWidth(width);
        eStatus->addWidget(panel, width == 50 ? 1 : 0);
    }

    auto *mainLayout = new QVBoxLayout(MainPanel);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addWidget(Splitter1, 1);
    layout()->addWidget(eStatus);

    pm = new QMenu(this);
    pm->setObjectName(QStringLiteral("pm"));
    // The right click highlighted the node the pop-up is for. Once its command has run (or none
    // was chosen) the highlight goes back to the node of the object shown, as after a click.
    connect(pm, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (m_formBuilt)
                showCurrentNode();
        });
    });

    connect(eTree, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem *aNode) { guarded([this, aNode] { eTreeExpanding(aNode); }); });
    connect(eTree, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem *aNode) { guarded([this, aNode] { eTreeCollapsed(aNode); }); });
    connect(eTree, &QTreeWidget::itemClicked, this, [this] { guarded([this] { eTreeClick(); }); });
    connect(eTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &aPos) {
        // A right click selects the node first.
        if (QTreeWidgetItem *node = eTree->itemAt(aPos))
            eTree->setCurrentItem(node);
        else
            return;
        guarded([this] { pmPopup(); });
        if (!pm->isEmpty())
            pm->popup(eTree->viewport()->mapToGlobal(aPos));
    });
    connect(eActions, &QTreeWidget::itemDoubleClicked, this,
            [this] { guarded([this] { eActionsClick(); }); });
    connect(eActions, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *aNode) {
        if (m_commandsNode && NodeAction(aNode) == m_commandsNode)
            m_commandsExpanded = true;
    });
    connect(eActions, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *aNode) {
        if (m_commandsNode && NodeAction(aNode) == m_commandsNode)
            m_commandsExpanded = false;
    });
    rActions->OnClick = [this](QObject *) { rActionsClick(); };
    eTree->installEventFilter(this);
    eActions->installEventFilter(this);

    if (LibraryList && !LibraryList->Images.isEmpty())
        PC->setIconSize(LibraryList->Images.first().actualSize(QSize(256, 256)));
}

TFrmTreeList::~TFrmTreeList()
{
    m_freeWatch.reset();
    ChangeFormTimer->stop();
    m_pending = nullptr;
    // The viewers go before the objects they show.
    closePages();
    m_views.reset();
    if (m_root)
        forgetSubtree(m_root.get());
    m_popupStock.reset();
    m_stock.reset();
    if (m_formBuilt) {
        eTree->clear();
        eActions->clear();
        pm->clear();
    }
    m_commandsNode = nullptr;
    m_commands.reset();
    m_current = nullptr;
    m_root.reset();
}

// --- Tree ---------------------------------------------------------------------------------------

void TFrmTreeList::SetTreeCtrl(TKelListObject *aList)
{
    if (m_root.get() != aList) {
        closePages();
        m_stock->Clear();
        m_popupStock->Clear();
        m_current = nullptr;
        m_pending = nullptr;
        if (eTree)
            eTree->clear();
        if (m_root)
            forgetSubtree(m_root.get());
        m_root.reset(aList);
    }
    if (!m_root)
        return;
    m_root->OnChangeObject = [this](TKelObject *aObject) { ChangeObject(aObject); };
    // A window not built yet (a project behind another tab) shows its root once it is built.
    m_rootPending = true;
    if (m_formBuilt)
        showRoot();
}

void TFrmTreeList::showRoot()
{
    m_rootPending = false;
    SetListCtrl(m_root.get());
    FillTree();
    FillActions();
    ChangeCommands();
    if (QTreeWidgetItem *rootNode = eTree->topLevelItem(0))
        eTree->setCurrentItem(rootNode);
    setTreeWidth(readConfigInt(treeSection(m_root->TypeObject), QStringLiteral("WIDTH"), 200));
}

void TFrmTreeList::FillTree()
{
    m_filling = true;
    eTree->clear();
    if (!m_root) {
        m_filling = false;
        return;
    }
    auto *rootNode = new TKelTreeNode(eTree, captionOf(m_root.get()), m_root.get());
    rootNode->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    _FillTree(rootNode, m_root.get());
    rootNode->setExpanded(true);
    m_filling = false;
}

QTreeWidgetItem *TFrmTreeList::makeNode(TKelItemObject *aItem)
{
    auto *node = new TKelTreeNode(captionOf(aItem), aItem);
    node->setChildIndicatorPolicy(aItem->GetVisualChildren() ? QTreeWidgetItem::ShowIndicator
                                                             : QTreeWidgetItem::DontShowIndicator);
    setNodeImage(node, aItem);
    return node;
}

void TFrmTreeList::setNodeImage(QTreeWidgetItem *aNode, TKelObject *aObject)
{
    if (!LibraryList)
        return;
    const int index = LibraryList->GetViewImageIndex(aObject->TypeObject);
    if (index >= 0 && index < LibraryList->Images.size())
        aNode->setIcon(0, QIcon(LibraryList->Images.at(index)));
}

void TFrmTreeList::_FillTree(QTreeWidgetItem *aNode, TKelListObject *aList)
{
    if (!aNode || !aList)
        return;
    QList<QTreeWidgetItem *> nodes;
    nodes.reserve(aList->Count());
    for (int i = 0; i < aList->Count(); ++i)
        nodes << makeNode(aList->GetItem(i));
    aNode->addChildren(nodes);
}

void TFrmTreeList::SyncTree()
{
    m_syncPending = false;
    // A node being filled (a list loading lets events run) is left alone until it is done.
    if (m_filling) {
        scheduleSync();
        return;
    }
    QTreeWidgetItem *rootNode = eTree ? eTree->topLevelItem(0) : nullptr;
    if (!rootNode || !m_root)
        return;
    m_filling = true;
    try {
        syncNode(rootNode, m_root.get());
    } catch (...) {
        m_filling = false;
        throw;
    }
    m_filling = false;
    // What is shown left the tree with an item (a table dropped from its own page): its pages go
    // and the list that held the item is shown, from the timer, as a page's request is.
    if (TKelItemObject *gone = removedHolder(m_current))
        if (m_pending.get() != gone->Owner)
            ChangeFormFromForm(gone->Owner);
}

TKelItemObject *TFrmTreeList::removedHolder(TKelObject *aObject)
{
    TKelItemObject *found = nullptr;
    for (TKelObject *o = aObject; o; o = o->Owner) {
        auto *item = dynamic_cast<TKelItemObject *>(o);
        auto *list = item ? dynamic_cast<TKelListObject *>(item->Owner) : nullptr;
        for (int i = 0; list && i < list->DeletedCount(); ++i)
            if (list->GetDeletedItem(i) == item)
                found = item;
    }
    return found;
}

void TFrmTreeList::scheduleSync()
{
    if (m_syncPending)
        return;
    m_syncPending = true;
    QTimer::singleShot(m_filling ? 20 : 0, this, [this] {
        if (m_syncPending)
            guarded([this] { SyncTree(); });
    });
}

namespace
{

void collectExpanded(QTreeWidgetItem *aNode, QList<QTreeWidgetItem *> &aExpanded)
{
    if (aNode->isExpanded())
        aExpanded << aNode;
    for (int i = 0; i < aNode->childCount(); ++i)
        collectExpanded(aNode->child(i), aExpanded);
}

} // namespace

void TFrmTreeList::syncNode(QTreeWidgetItem *aNode, TKelListObject *aList)
{
    const int count = aList ? aList->Count() : 0;
    // The nodes that stand for the list's first items; items added at the end (a list being
    // filled) only get their nodes after them.
    int leading = 0;
    while (leading < aNode->childCount() && leading < count &&
           NodeObject(aNode->child(leading)) == aList->GetItem(leading))
        ++leading;
    if (leading == aNode->childCount() && leading < count) {
        QList<QTreeWidgetItem *> added;
        added.reserve(count - leading);
        for (int i = leading; i < count; ++i)
            added << makeNode(aList->GetItem(i));
        aNode->addChildren(added);
    } else if (leading != count || aNode->childCount() != count) {
        // A node of an item still listed stays with what is loaded below it; nodes of freed or
        // unlisted objects go.
        QList<QTreeWidgetItem *> expanded;
        for (int i = 0; i < aNode->childCount(); ++i)
            collectExpanded(aNode->child(i), expanded);
        QHash<const TKelObject *, QTreeWidgetItem *> kept;
        QList<QTreeWidgetItem *> gone;
        for (QTreeWidgetItem *child : aNode->takeChildren()) {
            const TKelObject *object = NodeObject(child);
            if (object && !kept.contains(object))
                kept.insert(object, child);
            else
                gone << child;
        }
        QList<QTreeWidgetItem *> children;
        children.reserve(count);
        for (int i = 0; i < count; ++i) {
            TKelItemObject *item = aList->GetItem(i);
            QTreeWidgetItem *node = kept.take(item);
            children << (node ? node : makeNode(item));
        }
        gone << kept.values();
        aNode->addChildren(children);
        // Back in the tree, the nodes that were open open again (a node out of it ignores this).
        for (QTreeWidgetItem *node : expanded)
            node->setExpanded(true);
        qDeleteAll(gone);
    }
    for (int i = 0; i < aNode->childCount(); ++i) {
        QTreeWidgetItem *child = aNode->child(i);
        if (child->childCount() == 0 && !child->isExpanded())
            continue; // nothing loaded below it
        auto *item = dynamic_cast<TKelItemObject *>(NodeObject(child));
        syncNode(child, item ? item->Child.get() : nullptr);
    }
}

void TFrmTreeList::eTreeExpanding(QTreeWidgetItem *aNode)
{
    if (m_filling || !aNode)
        return;
    BusyCursor busy;
    // What the user does starts with no error of an earlier command (a list loaded now would
    // take that for its own failure and stay empty).
    ErrTry();
    m_filling = true;
    qDeleteAll(aNode->takeChildren());
    TKelListObject *list = nullptr;
    if (!aNode->parent()) {
        list = m_root.get();
    } else if (auto *item = dynamic_cast<TKelItemObject *>(NodeObject(aNode))) {
        try {
            list = item->GetChild();
        } catch (...) {
            m_filling = false;
            throw;
        }
    }
    _FillTree(aNode, list);
    m_filling = false;
}

void TFrmTreeList::eTreeCollapsed(QTreeWidgetItem *aNode)
{
    if (m_filling || !aNode)
        return;
    if (QTreeWidgetItem *parentNode = aNode->parent()) {
        auto *item = dynamic_cast<TKelItemObject *>(NodeObject(aNode));
        if (item) {
            writeLog(QStringLiteral("collapsed ") + captionOf(item));
            if (item->GetChanged() && useData() && SaveQuestionHook &&
                SaveQuestionHook(this) == TSaveAnswer::Yes)
                item->Save();
            bool handled = false;
            if (TKelListObject *children = item->Child.get()) {
                // Nothing shown may stay in the children that go away: the parent's node is
                // handled as if clicked first, and when that did not move the window out, the
                // list that holds the item is shown.
                if (inside(m_current, children) || inside(m_pending, children)) {
                    const int refusals = m_closeRefusals;
                    ListFromMode(parentNode);
                    handled = true;
                    // A page that refused to close was asked once: not again.
                    if (inside(m_current, children) && refusals == m_closeRefusals)
                        SetListCtrl(item->ParentList() ? static_cast<TKelObject *>(item->ParentList())
                                                       : m_root.get());
                }
                // A viewer that refused to close keeps the children loaded.
                if (!inside(m_current, children)) {
                    forgetSubtree(children);
                    item->ClearChildren();
                }
            }
            if (!handled)
                ListFromMode(parentNode);
        }
    }
    const QTreeWidgetItem *was = eTree->currentItem();
    const bool current = !was || (was != aNode && inside(NodeObject(was), NodeObject(aNode)));
    m_filling = true;
    qDeleteAll(aNode->takeChildren());
    m_filling = false;
    // The current node went with the children: the node of what is shown takes its place.
    if (current)
        showCurrentNode();
}

bool TFrmTreeList::inside(const TKelObject *aObject, const TKelObject *aTop)
{
    for (const TKelObject *o = aObject; o; o = o->Owner)
        if (o == aTop)
            return true;
    return false;
}

void TFrmTreeList::forgetSubtree(const TKelObject *aTop)
{
    if (inside(m_pending, aTop)) {
        m_pending = nullptr;
        ChangeFormTimer->stop();
    }
    if (m_popupStock && (inside(m_popupStock->Data, aTop) || inside(m_popupStock->ActiveItem, aTop))) {
        if (pm)
            pm->clear();
        m_popupStock->Clear();
        m_popupStock->Data = nullptr;
    }
    if (Properties) {
        auto &clipboard = Properties->Clipboard;
        std::erase_if(clipboard, [aTop](TKelItemObject *aItem) { return inside(aItem, aTop); });
        if (inside(Properties->PasteObject, aTop))
            Properties->PasteObject = nullptr;
    }
}

void TFrmTreeList::eTreeClick()
{
    if (QTreeWidgetItem *node = eTree->currentItem())
        ListFromMode(node);
}

void TFrmTreeList::ListFromMode(QTreeWidgetItem *aNode)
{
    if (!aNode || !m_root)
        return;
    ErrTry(); // a command of its own
    if (!aNode->parent()) {
        SetListCtrl(m_root.get());
        return;
    }
    auto *item = dynamic_cast<TKelItemObject *>(NodeObject(aNode));
    if (!item)
        return;
    if (item->GetVisualChildren()) {
        TKelActionStock stock;
        stock.Data = item->ParentList() ? static_cast<TKelObject *>(item->ParentList()) : item;
        stock.OnRefresh = [this](TKelItemObject *aItem) { hndlRefresh(aItem); };
        stock.Clear();
        stock.AddObject(item);
        stock.CreateActions();
        if (TTbAction *action = stock.GetDefaultAction())
            action->Execute();
        return;
    }
    SetListCtrl(item);
    item->BeginEdit();
}

QTreeWidgetItem *TFrmTreeList::FindNode(const TKelObject *aObject) const
{
    return eTree ? firstNodeOf(eTree, aObject, &NodeObject) : nullptr;
}

void TFrmTreeList::showCurrentNode()
{
    for (TKelObject *o = m_current; o; o = o->Owner)
        if (QTreeWidgetItem *node = FindNode(o)) {
            if (eTree->currentItem() != node)
                eTree->setCurrentItem(node);
            return;
        }
}

TKelObject *TFrmTreeList::NodeObject(const QTreeWidgetItem *aNode)
{
    return TKelTreeNode::ObjectOf(aNode);
}

QTreeWidgetItem *TFrmTreeList::FindActionNode(const TTbAction *aAction) const
{
    return eActions ? firstNodeOf(eActions, aAction, &NodeAction) : nullptr;
}

TTbAction *TFrmTreeList::NodeAction(const QTreeWidgetItem *aNode)
{
    return aNode && aNode->type() == ActionNode::NodeType
               ? static_cast<const ActionNode *>(aNode)->Action.data()
               : nullptr;
}

int TFrmTreeList::TreeWidth() const
{
    if (!m_formBuilt)
        return m_root ? readConfigInt(treeSection(m_root->TypeObject), QStringLiteral("WIDTH"), 200) : 200;
    const QList<int> sizes = Splitter1->sizes();
    return sizes.isEmpty() ? Panel1->width() : sizes.first();
}

void TFrmTreeList::setTreeWidth(int aWidth)
{
    const QList<int> sizes = Splitter1->sizes();
    int total = 0;
    for (int size : sizes)
        total += size;
    Splitter1->setSizes({aWidth, qMax(total - aWidth, 1)});
}

// --- Showing an object --------------------------------------------------------------------------

void TFrmTreeList::SetListCtrl(TKelObject *aObject)
{
    if (!aObject)
        return;
    // Asked to show something: a window not built yet is built now (its root shown first).
    EnsureForm();
    // The newest choice wins: a viewer's request still held back never replaces what the user
    // chose after it.
    m_pending = nullptr;
    ChangeFormTimer->stop();
    const bool rebuild = !(m_current && m_current->TypeObject == aObject->TypeObject);
    if (!m_views->HasClose()) {
        ++m_closeRefusals;
        showCurrentNode();
        return;
    }
    if (m_current)
        writeConfigInt(typeSection(m_current->TypeObject), QStringLiteral("ACTIVE_PAGE"),
                       m_pagesPending ? m_pendingPage : PC->currentIndex());
    BusyCursor busy;
    if (aObject != m_current) {
        m_stock->Clear();
        // The keyboard stays in the window when the page that had it goes (the OK that went
        // back to the list): the window's keys (Ctrl+S) keep working without a click.
        const bool focusInPages = PC->isAncestorOf(QApplication::focusWidget());
        if (rebuild) {
            // Before the pages go: a page may own the object it showed (the data viewer).
            if (m_current) {
                m_current->OnApplyEdit = nullptr;
                m_current->OnRefresh = nullptr;
            }
            closePages();
        }
        m_current = aObject;
        m_current->OnRefresh = [this](TKelObject *aSender) { hndlRefreshObject(aSender); };
        // A new object opens on its first page (its properties), not on the page last used for
        // its type (a report's template, where typing would go into the template).
        const auto *item = dynamic_cast<const TKelItemObject *>(aObject);
        const bool fresh = item && item->Inserted;
        const int savedPage =
            fresh ? 0 : readConfigInt(typeSection(aObject->TypeObject), QStringLiteral("ACTIVE_PAGE"), 0);
        if (rebuild && isVisible()) {
            buildPages(aObject, savedPage);
        } else if (rebuild) {
            // A window not shown (a project behind another tab) makes its pages when it is first
            // shown or when someone asks for them.
            m_pagesPending = true;
            m_pendingPage = savedPage;
        } else if (!m_pagesPending) {
            reusePages(aObject);
            if (fresh && PC->count() > 0)
                PC->setCurrentIndex(0);
        } else if (fresh) {
            m_pendingPage = 0;
        }
        if (focusInPages && !PC->isAncestorOf(QApplication::focusWidget()))
            focusPage();
        m_stock->Data = aObject;
        m_stock->ClearItems();
        m_stock->FillItems(aObject);
        m_stock->CreateActions();
        ChangeCommands();
        // The tree's highlight follows the object shown (a command of a pop-up may show another).
        showCurrentNode();
    }
    const auto addItem = [this](TKelItemObject *aItem) { hndlAddItem(aItem); };
    const auto delItem = [this](TKelItemObject *aItem) { hndlDelItem(aItem); };
    if (auto *list = dynamic_cast<TKelListObject *>(m_current.get())) {
        list->OnAddItem = addItem;
        list->OnDelItem = delItem;
    } else if (auto *parent = dynamic_cast<TKelListObject *>(m_current->Owner)) {
        parent->OnAddItem = addItem;
        parent->OnDelItem = delItem;
    }
    m_current->OnApplyEdit = [this](TKelObject *aObject) { hndlApplyEdit(aObject); };
}

void TFrmTreeList::buildPages(TKelObject *aObject, int aSavedPage)
{
    ++m_busy;
    struct Leave {
        int &busy;
        ~Leave() { --busy; }
    } leave{m_busy};
    // The object's own pages first, then the pages offered for every object (the macros).
    for (int pass = 0; pass < 2; ++pass)
        for (int l = 0; LibraryList && l < LibraryList->Count(); ++l) {
            TKelLibrary *library = LibraryList->GetLibrary(l);
            for (int v = 0; v < library->ViewCount(); ++v) {
                TKelView *factory = library->GetView(v);
                if ((factory->TypeObject == aObject->TypeObject) != (pass == 0) ||
                    !factory->CanCreateTo(aObject))
                    continue;
                auto *sheet = new QWidget(PC);
                auto *sheetLayout = new QVBoxLayout(sheet);
                sheetLayout->setContentsMargins(0, 0, 0, 0);
                TKelFViewer *viewer = nullptr;
                try {
                    viewer = factory->CreateView(sheet, aObject);
                } catch (const EAbort &) {
                } catch (const std::exception &e) {
                    ErrRaise(aObject->TypeObject, kModule, QStringLiteral("Default"),
                             QString::fromUtf8(e.what()), {ttError});
                }
                if (!viewer) {
                    delete sheet;
                    continue;
                }
                viewer->SetOnStatusBar(
                    [this, page = QPointer<QWidget>(sheet)](quint8 aBar, const QString &aText) {
                        hndlStatusBar(page, aBar, aText);
                    });
                viewer->ActionStock->OnRefresh = [this](TKelItemObject *aItem) { hndlRefresh(aItem); };
                viewer->OnChangeForm = [this](TKelObject *aTarget) { ChangeFormFromForm(aTarget); };
                viewer->SetData(aObject);
                viewer->setParent(sheet, Qt::Widget);
                sheetLayout->addWidget(viewer);
                const int index = PC->addTab(sheet, viewer->windowTitle());
                if (factory->ImageIndex >= 0 && factory->ImageIndex < LibraryList->Images.size())
                    PC->setTabIcon(index, QIcon(LibraryList->Images.at(factory->ImageIndex)));
                viewer->show();
                viewer->Refresh(nullptr);
                m_views->AddView(viewer);
                // The pages appear one by one; what the user does waits.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                if (PC->count() == aSavedPage + 1)
                    PC->setCurrentIndex(PC->count() - 1);
                // A processed event may have closed the window's pages for another object.
                if (m_current != aObject)
                    return;
            }
        }
}

void TFrmTreeList::EnsurePages()
{
    if (!m_pagesPending || !m_current)
        return;
    m_pagesPending = false;
    buildPages(m_current, m_pendingPage);
}

TKelUViewList *TFrmTreeList::Views()
{
    EnsureForm();
    EnsurePages();
    return m_views.get();
}

void TFrmTreeList::showEvent(QShowEvent *aEvent)
{
    TFrm1Object::showEvent(aEvent);
    EnsureForm();
    EnsurePages();
}

void TFrmTreeList::reusePages(TKelObject *aObject)
{
    for (int i = 0; i < m_views->Count(); ++i) {
        TKelFViewer *viewer = m_views->GetView(i);
        if (!viewer)
            continue;
        // What the page said was about the object it showed before.
        if (QWidget *sheet = viewer->parentWidget())
            for (quint8 bar : {quint8(0), quint8(1), quint8(2)})
                sheet->setProperty(statusProperty(bar), QString());
        viewer->SetData(aObject);
        if (auto *list = dynamic_cast<TKelFListViewer *>(viewer)) {
            list->CreateHeader();
            list->grd->ResizedColumns();
        }
        viewer->Refresh(nullptr);
    }
    showPageStatus();
}

void TFrmTreeList::closePages()
{
    m_pagesPending = false;
    if (m_views)
        m_views->ClosedAll();
    // Freed at once, before the objects they showed: the commands of a page never run inside
    // the page's own events (they run after them), so no page goes from under its handler.
    while (PC && PC->count() > 0) {
        QWidget *sheet = PC->widget(PC->count() - 1);
        PC->removeTab(PC->count() - 1);
        delete sheet;
    }
}

void TFrmTreeList::ChangeObject(TKelObject *aObject)
{
    SetListCtrl(aObject);
}

void TFrmTreeList::ChangeFormFromForm(TKelObject *aObject)
{
    m_pending = aObject;
    ChangeFormTimer->start();
}

void TFrmTreeList::changeFormTimerTimer()
{
    // A page being built or refreshed lets events run; it is not replaced from under itself.
    if (m_busy > 0)
        return;
    ChangeFormTimer->stop();
    if (TKelObject *pending = m_pending) {
        m_pending = nullptr;
        SetListCtrl(pending);
    }
}

void TFrmTreeList::hndlApplyEdit(TKelObject *aObject)
{
    if (QTreeWidgetItem *node = FindNode(aObject))
        node->setText(0, captionOf(aObject));
}

void TFrmTreeList::hndlAddItem(TKelItemObject *aItem)
{
    // A new item shows at once; the items that follow it in the same work (a refresh adds many)
    // show once the work is done.
    if (!aItem || m_syncPending)
        return;
    SyncTree();
    scheduleSync();
}

void TFrmTreeList::hndlDelItem(TKelItemObject *aItem)
{
    if (QTreeWidgetItem *node = FindNode(aItem)) {
        m_filling = true;
        delete node;
        m_filling = false;
    }
    hndlRefresh(nullptr);
}

void TFrmTreeList::hndlRefresh(TKelItemObject *aItem)
{
    ++m_busy;
    struct Leave {
        int &busy;
        ~Leave() { --busy; }
    } leave{m_busy};
    SyncTree();
    for (int i = 0; i < m_views->Count(); ++i)
        if (TKelFViewer *viewer = m_views->GetView(i))
            viewer->Refresh(aItem);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFrmTreeList::hndlRefreshObject(TKelObject *)
{
    SyncTree();
    m_views->RefreshAll();
}

// A page's messages are its own: the status bar shows those of the page shown, and another
// page shown (or none) takes them away.
void TFrmTreeList::hndlStatusBar(QWidget *aPage, quint8 aBar, const QString &aText)
{
    if (!aPage)
        return;
    aPage->setProperty(statusProperty(aBar), aText);
    if (PC->currentWidget() == aPage)
        showPageStatus();
}

void TFrmTreeList::showPageStatus()
{
    if (!m_formBuilt)
        return;
    const QList<QLabel *> panels = eStatus->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QWidget *page = PC->currentWidget();
    for (int i = 0; i < panels.size(); ++i)
        panels.at(i)->setText(page ? oneLine(page->property(statusProperty(quint8(i))).toString())
                                   : QString());
}

// --- Commands -----------------------------------------------------------------------------------

void TFrmTreeList::FillActions()
{
    eActions->clear();
    for (int i = 0; i < m_commands->Count(); ++i) {
        TTbAction *action = m_commands->GetItem(i);
        QTreeWidgetItem *node = nullptr;
        if (action->Parent) {
            QTreeWidgetItem *parentNode = FindActionNode(action->Parent);
            if (!parentNode)
                continue;
            node = new ActionNode(parentNode, action->Caption, action);
        } else {
            node = new ActionNode(eActions, action->Caption, action);
        }
        if (action->ShortCut)
            node->setToolTip(0, ShortCutToKeySequence(action->ShortCut).toString(QKeySequence::NativeText));
        if (!action->Parent)
            node->setExpanded(true);
    }
}

void TFrmTreeList::ChangeCommands()
{
    QTreeWidgetItem *commandsNode = FindActionNode(m_commandsNode);
    if (!commandsNode)
        return;
    const bool expanded = m_commandsExpanded;
    qDeleteAll(commandsNode->takeChildren());
    for (int l = 0; l < m_stock->Count(); ++l) {
        TTbActionList *commands = m_stock->GetAction(l)->Actions.get();
        for (int i = 0; i < commands->Count(); ++i) {
            TTbAction *action = commands->GetItem(i);
            if (action->Style == asLine || !action->Visible)
                continue;
            QTreeWidgetItem *parentNode = action->Parent ? FindActionNode(action->Parent) : commandsNode;
            if (!parentNode)
                continue;
            new ActionNode(parentNode, action->Caption, action);
        }
    }
    m_commandsExpanded = expanded;
    commandsNode->setExpanded(expanded);
}

void TFrmTreeList::eActionsClick()
{
    QTreeWidgetItem *node = eActions->currentItem();
    if (!node)
        return;
    TTbAction *action = NodeAction(node);
    if (m_current) {
        m_stock->ClearItems();
        m_stock->FillItems(m_current);
    }
    // After the double click: the command may replace the shown object and with it these
    // commands and their nodes.
    if (action)
        QTimer::singleShot(0, action, [a = QPointer<TTbAction>(action)] {
            guarded([&a] {
                if (!a)
                    return;
                ErrTry(); // a command of its own
                a->Execute();
            });
        });
}

void TFrmTreeList::rActionsClick()
{
    const QList<int> sizes = Splitter2->sizes();
    if (rActions->RollState() == rsUp) {
        m_actionPanelHeight = pAction->height();
        const int rolled = sAction->parentWidget()->sizeHint().height();
        pAction->setMaximumHeight(rolled);
        Splitter2->setSizes({sizes.value(0) + sizes.value(1) - rolled, rolled});
    } else {
        pAction->setMaximumHeight(QWIDGETSIZE_MAX);
        Splitter2->setSizes(
            {qMax(sizes.value(0) + sizes.value(1) - m_actionPanelHeight, 1), m_actionPanelHeight});
    }
}

void TFrmTreeList::pmPopup()
{
    if (QTreeWidgetItem *node = eTree->currentItem())
        GenTreePopup(NodeObject(node));
}

void TFrmTreeList::GenTreePopup(TKelObject *aObject)
{
    pm->clear();
    if (!aObject)
        return;
    m_popupStock->Data = aObject->Owner ? aObject->Owner : aObject;
    m_popupStock->Clear();
    if (auto *item = dynamic_cast<TKelItemObject *>(aObject))
        m_popupStock->AddObject(item);
    m_popupStock->CreateActions();
    KelGenPopupMenu(pm, m_popupStock.get());
}

TKelListObject *TFrmTreeList::clipboardList() const
{
    if (auto *list = dynamic_cast<TKelListObject *>(m_current.get()))
        return list;
    return dynamic_cast<TKelListObject *>(m_current ? m_current->Owner : nullptr);
}

void TFrmTreeList::ExecCopy(QObject *)
{
    if (!Properties || !m_current)
        return;
    if (auto *list = dynamic_cast<TKelListObject *>(m_current.get())) {
        Properties->ToClipBoard(list);
    } else if (auto *item = dynamic_cast<TKelItemObject *>(m_current.get())) {
        // An item shown by itself is what is copied.
        Properties->Clipboard.assign(1, item);
    }
}

void TFrmTreeList::ExecPaste(QObject *)
{
    TKelListObject *list = clipboardList();
    if (!Properties || !list)
        return;
    Properties->FromClipBoard(list);
    hndlRefresh(nullptr);
}

void TFrmTreeList::ExecCopyToFile(QObject *)
{
    if (!Properties)
        return;
    const QString file = IncludeTrailingPathDelimiter(Properties->kelbDirectory(
                             Properties->GetSetting(QStringLiteral("scripts_directory")))) +
                         QStringLiteral("Copy.ifps3");
    if (!QFileInfo::exists(ToLocalPath(file))) {
        ErrRaise(0, QStringLiteral("Kelbase.exe"), QStringLiteral("Cannot_exist_file"), file, {ttError});
        return;
    }
    ExecuteScript(m_current, readScript(ToLocalPath(file)));
}

void TFrmTreeList::ExecPasteFromFile(QObject *)
{
    const QString file = SelectFileName(QStringLiteral("*.ifps3"));
    if (file.isEmpty())
        return;
    ExecuteScript(m_current, readScript(ToLocalPath(file)));
    hndlRefresh(nullptr);
}

void TFrmTreeList::focusPage()
{
    QWidget *sheet = PC->currentWidget();
    if (!sheet) {
        eTree->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget *child : sheet->findChildren<QWidget *>())
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && child->isVisible()) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
    PC->setFocus(Qt::OtherFocusReason);
}

bool TFrmTreeList::applyPendingEdits()
{
    // Last first: a page that builds on the ones before it (the report designer) hands its
    // work to the item before the item is applied.
    for (int i = m_views->Count() - 1; i >= 0; --i)
        if (TKelFViewer *viewer = m_views->GetView(i); viewer && !viewer->ApplyPendingEdit())
            return false;
    return true;
}

bool TFrmTreeList::ExecSave(QObject *)
{
    if (!m_root)
        return true;
    if (!applyPendingEdits())
        return false;
    bool saved = true;
    if (m_root->GetDb()) {
        ErrorCounter errors;
        ErrTry();
        bool failed = false;
        bool rolledBack = false;
        std::optional<TKelSaveTransaction> transaction;
        try {
            // Begins the layout-database transaction when setting save_property bit 0 asks
            // for it; it remembers what the save stores, so a roll-back leaves nothing marked
            // saved that is not in the database.
            transaction.emplace(m_root.get());
            m_root->Save();
        } catch (const EAbort &e) {
            failed = true;
            writeLog(e.Message());
        } catch (const std::exception &e) {
            failed = true;
            ErrRaise(m_root->TypeObject, kModule, QStringLiteral("Default"), QString::fromUtf8(e.what()),
                     {ttError});
        }
        // Any error of the whole save counts, not only one still set at its end.
        failed = failed || errors.Count() > 0 || ErrExcept() || TKelSaveTransaction::Failed();
        if (transaction && transaction->Opened()) {
            if (failed) {
                transaction.reset(); // rolls back
                rolledBack = true;
            } else if (!transaction->Finish()) {
                failed = rolledBack = true;
            }
        }
        saved = !failed;
        if (rolledBack && TreeListMessageHook)
            TreeListMessageHook(this,
                                Format(KelTextOr(QStringLiteral("kelftreelist.save_rolled_back__s"),
                                                 QStringLiteral("Saving %s failed; the changes were rolled "
                                                                "back and are not saved.")),
                                       {captionOf(m_root.get())}));
    } else {
        // A root kept elsewhere (a file, an FTP store) saves through its behaviour objects.
        ErrorCounter errors;
        saved = m_root->SendMessage(nullptr, QStringLiteral("Save"), atNow) && errors.Count() == 0;
    }
    writeConfigInt(treeSection(m_root->TypeObject), QStringLiteral("WIDTH"), TreeWidth());
    return saved;
}

// --- Window -------------------------------------------------------------------------------------

bool TFrmTreeList::IsModified() const
{
    return m_root && m_root->GetChanged() && useData();
}

bool TFrmTreeList::SaveChanges()
{
    return ExecSave(nullptr);
}

QString TFrmTreeList::SaveQuestionText() const
{
    if (m_root) {
        try {
            const QString text =
                Format(KelText(QStringLiteral("Error.exit_without_save")), {captionOf(m_root.get())});
            if (!text.isEmpty())
                return text;
        } catch (const std::exception &) {
        }
    }
    return TFrm1Object::SaveQuestionText();
}

bool TFrmTreeList::FormCloseQuery()
{
    return m_views->HasClose() && CanFree();
}

void TFrmTreeList::closeEvent(QCloseEvent *aEvent)
{
    if (!CloseAgreed && !FormCloseQuery()) {
        aEvent->ignore();
        return;
    }
    TFrm1Object::closeEvent(aEvent);
}

bool TFrmTreeList::runShortCut(QKeyEvent *aEvent)
{
    const TShortCut key = ShortCutFromKeyEvent(aEvent);
    if (key == 0)
        return false;
    for (int i = 0; i < m_commands->Count(); ++i) {
        TTbAction *action = m_commands->GetItem(i);
        if (action->ShortCut != key || !action->OnExecute)
            continue;
        if (m_current) {
            m_stock->ClearItems();
            m_stock->FillItems(m_current);
        }
        guarded([action] { action->Execute(); });
        return true;
    }
    return false;
}

void TFrmTreeList::keyPressEvent(QKeyEvent *aEvent)
{
    // Keys reach the window only when the control that had them (an editor of a page) did
    // not take them.
    if (runShortCut(aEvent)) {
        aEvent->accept();
        return;
    }
    TFrm1Object::keyPressEvent(aEvent);
}

bool TFrmTreeList::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // The two trees would take Ctrl+C for themselves (copying a node's text).
    if ((aWatched == eTree || aWatched == eActions) && aEvent->type() == QEvent::KeyPress &&
        runShortCut(static_cast<QKeyEvent *>(aEvent)))
        return true;
    return TFrm1Object::eventFilter(aWatched, aEvent);
}
