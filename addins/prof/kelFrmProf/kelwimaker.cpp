// The macro maker page.
#include "kelwimaker.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

#include "codes.h"
#include "kelcreatefrmprof.h"
#include "kelfifps3editor.h"
#include "kelfwimaker.h"
#include "kelfwlconnect.h"
#include "kelfwlfield.h"
#include "kelproftypes.h"
#include "keluaction.h"
#include "keluerror.h"
#include "kelufilescript.h"
#include "keluglobal.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "kelutreenode.h"
#include "registry.h"
#include "rtl.h"
#include "tbicon.h"

namespace
{

// The module the macro errors name, as the rest of the Professional add-in's.
const QString kelProfErrorModule = QStringLiteral("kelProf.so");

// The library file that takes a new macro when no node of the tree is selected (see add).
const QString defaultActions = QStringLiteral("default-actions.xml");

// Without a Properties object there is no log to write to, and the text is dropped.
void writeLog(const char *aKey, const char *aEnglish)
{
    if (Properties)
        Properties->WriteToLog(KelTextOr(QString::fromLatin1(aKey), QString::fromLatin1(aEnglish)));
}

// The action belongs to aOwner, which frees it; without an icon it shows as text.
QAction *makeAction(QObject *aOwner, const char *aName, const char *aCaption, const QIcon &aIcon = {})
{
    auto *action = new QAction(aIcon, QString::fromLatin1(aCaption), aOwner);
    action->setObjectName(QString::fromLatin1(aName));
    return action;
}

// A script paused in the debugger counts as running too: step and actExecuteExecute tell a resume
// from a new start by this. A macro without a processor is not running.
bool isRunning(TKelScriptMaker *aMacro)
{
    return aMacro && aMacro->HasProcesor() && aMacro->GetProcesor()->CE->GetRunning();
}

// A file macro whose script is still on the stack is freed once it has returned.
void freeWhenDone(std::unique_ptr<TKelScriptMaker> aMacro)
{
    if (!aMacro)
        return;
    // Nothing is on the stack, so the macro is freed right here as aMacro goes out of scope.
    if (!isRunning(aMacro.get()))
        return;
    // From here the timer's handler owns the macro: it looks every 50 ms and deletes it once the
    // script has returned. The timer hangs on the application, not on the page, because the page
    // may be gone by then.
    TKelScriptMaker *macro = aMacro.release();
    auto *timer = new QTimer(qApp);
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, macro] {
        if (isRunning(macro))
            return;
        delete macro;
        // The timer is inside its own signal here, so it is deleted later, from the event loop.
        timer->deleteLater();
    });
    timer->start();
}

// "RegisteredOwner" and "RegisteredEmail" of the program's key; empty when it is missing (the key
// is only read, never created).
std::pair<QString, QString> registeredOwner()
{
    TRegistry reg;
    reg.RootKey = TRootKey::LocalMachine;
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Tobrisen\\Kelbasedesk\\CurrentVersion")))
        return {};
    // The values are read one by one, so a missing or mistyped one comes back empty without losing
    // the other.
    const auto read = [&reg](const QString &aName) {
        try {
            return reg.ValueExists(aName) ? reg.ReadString(aName) : QString();
        } catch (const ERegistryException &) {
            return QString(); // a value of another type
        }
    };
    return {read(QStringLiteral("RegisteredOwner")), read(QStringLiteral("RegisteredEmail"))};
}

// An item without the field is left as it is; no error is raised.
void setField(TKelItemObject *aItem, const char *aName, const QString &aValue)
{
    if (TMavField *field = aItem->GetFBN(QString::fromLatin1(aName)))
        field->SetValue(aValue);
}

// aPrefix followed by the smallest number from 1 that no macro of the list has in the field.
QString uniqueText(TKelListObject *aList, const char *aField, const QString &aPrefix)
{
    // With "macro_1" and "macro_3" taken the loop stops at "macro_2": gaps are filled before the
    // numbering goes on.
    for (int n = 1;; ++n) {
        const QString candidate = aPrefix + QString::number(n);
        if (!aList->GetIBN(QString::fromLatin1(aField), candidate))
            return candidate;
    }
}

} // namespace

// ---- TKelEditorItem -------------------------------------------------------------------------------

TKelEditorItem::TKelEditorItem(TKelScriptMaker *aMacro, std::unique_ptr<TKelScriptMaker> aOwned)
    : macro(aMacro), m_owned(std::move(aOwned))
{
}

// For a macro of the library m_owned is empty and nothing is freed. A file macro goes through
// freeWhenDone, since its tab can be closed while its script is still on the stack.
TKelEditorItem::~TKelEditorItem()
{
    freeWhenDone(std::move(m_owned));
}

// Takes over the whole text of the editor after an edit. The macro's Source is replaced first and
// the listener told last, so the tab is redrawn from the finished state.
void TKelEditorItem::hndlChange(const QString &aText)
{
    modified = true;
    if (!macro->Source)
        macro->Source = std::make_unique<TStringList>();
    QString text = aText;
    // Without this a text with Windows line ends would keep a carriage return on its lines:
    // "a\r\nb" must give "a" and "b".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    macro->Source->fromQStringList(text.split(u'\n'));
    macro->hndlChangeSource(macro);
    if (OnChange)
        OnChange(this);
}

// Kept means that the edit was not written, so the item stays modified; the other results clear
// the mark, also when the file was read again over the edit. If SaveSource throws, the mark stays
// and OnChange is not called.
TKelScriptMaker::TSourceSave TKelEditorItem::Save()
{
    const TKelScriptMaker::TSourceSave done = macro->SaveSource();
    modified = done == TKelScriptMaker::TSourceSave::Kept;
    if (OnChange)
        OnChange(this);
    return done;
}

// ---- TKelEditorList -------------------------------------------------------------------------------

TKelEditorItem *TKelEditorList::FindMacro(const TKelScriptMaker *aMacro) const
{
    // For a macro without a tab IndexMacro answers -1, which GetEditor turns into null.
    return GetEditor(IndexMacro(aMacro));
}

// The names are compared as plain text, so two spellings of the same path count as two files.
TKelEditorItem *TKelEditorList::FindMacroByFile(const QString &aFileName) const
{
    for (const auto &item : m_items) {
        if (item->macro->GetFileName() == aFileName)
            return item.get();
    }
    return nullptr;
}

// The index found here is also the index of the tab. Whoever adds or removes an item must do the
// same to Tabs, in the same place, or the tabs show the wrong macros.
int TKelEditorList::IndexMacro(const TKelScriptMaker *aMacro) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items[size_t(i)]->macro == aMacro)
            return i;
    }
    return -1;
}

TKelEditorItem *TKelEditorList::GetEditor(int i) const
{
    // Takes any index, also the -1 that QTabBar gives while it has no tab; callers rely on the
    // null instead of checking the range.
    return i >= 0 && i < Count() ? m_items[size_t(i)].get() : nullptr;
}

// The pointer returned stays good while the list grows, because the vector moves the owning
// pointers and not the items.
TKelEditorItem *TKelEditorList::Add(std::unique_ptr<TKelEditorItem> aItem)
{
    m_items.push_back(std::move(aItem));
    return m_items.back().get();
}

// The index is not checked here: the caller must have seen that it exists. The items after it move
// down by one, as the tabs do when one is removed.
std::unique_ptr<TKelEditorItem> TKelEditorList::Take(int i)
{
    auto item = std::move(m_items[size_t(i)]);
    m_items.erase(m_items.begin() + i);
    return item;
}

// ---- TKelMakerItem --------------------------------------------------------------------------------

TKelMakerItem::TKelMakerItem(QWidget *aOwner)
    : TKelFViewer(aOwner), EditorList(std::make_unique<TKelEditorList>()),
      Stock(std::make_unique<TKelActionStock>())
{
    setObjectName(QStringLiteral("FrmMakerItem"));
    setWindowTitle(QStringLiteral("Macros"));
    resize(624, 491);

    // The images are read when the commands are first drawn (the page may never be shown).
    actAddFolder = makeAction(Actions, "actAddFolder", "Add folder");
    actAddScript = makeAction(Actions, "actAddScript", "Add Script");
    actAddChildFolder = makeAction(Actions, "actAddChildFolder", "Folder to Child");
    actAddChildScript = makeAction(Actions, "actAddChildScript", "Script to Child");
    actEditMacro = makeAction(Actions, "actEditMacro", "Edit");
    actDelete = makeAction(Actions, "actDelete", "Delete");
    actEditor = makeAction(Actions, "actEditor", "&Show Macro");
    actSave = makeAction(Actions, "actSave", "Save", TbStyleIcon(QStyle::SP_DialogSaveButton));
    actOpen = makeAction(Actions, "actOpen", "Open...", TbStyleIcon(QStyle::SP_DialogOpenButton));
    actExecute = makeAction(Actions, "actExecute", "Run", TbStyleIcon(QStyle::SP_MediaPlay));
    actCompile = makeAction(Actions, "actCompile", "Compile", TbStyleIcon(QStyle::SP_DialogApplyButton));
    actBreakPoint = makeAction(Actions, "actBreakPoint", "Break Point", TbStyleIcon(QStyle::SP_MediaStop));
    actStepOver = makeAction(Actions, "actStepOver", "Step Over", TbStyleIcon(QStyle::SP_MediaSeekForward));
    actStepInto = makeAction(Actions, "actStepInto", "Step Into", TbStyleIcon(QStyle::SP_MediaSkipForward));
    actReset = makeAction(Actions, "actReset", "Reset", TbStyleIcon(QStyle::SP_BrowserReload));
    actClose = makeAction(Actions, "actClose", "Close");
    actSaveAll = makeAction(Actions, "actSaveAll", "Save All", TbStyleIcon(QStyle::SP_DriveHDIcon));
    actDelete->setEnabled(false); // removing a macro from the library is not offered
    // Ties the commands to their methods. actDelete is not in the table, as it stays disabled.
    const std::pair<QAction *, void (TKelMakerItem::*)()> handlers[] = {
        {actAddFolder, &TKelMakerItem::actAddFolderExecute},
        {actAddScript, &TKelMakerItem::actAddScriptExecute},
        {actAddChildFolder, &TKelMakerItem::actAddChildFolderExecute},
        {actAddChildScript, &TKelMakerItem::actAddChildScriptExecute},
        {actEditMacro, &TKelMakerItem::actEditMacroExecute},
        {actEditor, &TKelMakerItem::actEditorExecute},
        {actSave, &TKelMakerItem::actSaveExecute},
        {actOpen, &TKelMakerItem::actOpenExecute},
        {actExecute, &TKelMakerItem::actExecuteExecute},
        {actCompile, &TKelMakerItem::actCompileExecute},
        {actBreakPoint, &TKelMakerItem::actBreakPointExecute},
        {actStepOver, &TKelMakerItem::actStepOverExecute},
        {actStepInto, &TKelMakerItem::actStepIntoExecute},
        {actReset, &TKelMakerItem::actResetExecute},
        {actClose, &TKelMakerItem::actCloseExecute},
        {actSaveAll, &TKelMakerItem::actSaveAllExecute},
    };
    // A script may wait in the debugger or in a form of its own: the commands that run one go
    // after the event that asked for them, so that the page can go meanwhile.
    for (const auto &[action, handler] : handlers) {
        const bool runs = action == actExecute || action == actStepOver || action == actStepInto;
        // Giving this as the context drops a queued call if the page is destroyed before the event
        // loop reaches it.
        connect(
            action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); },
            runs ? Qt::QueuedConnection : Qt::AutoConnection);
    }

    // The menus, the toolbar and the keys share the same QAction objects, so enabling or disabling
    // one in RefreshActions takes effect in all of them.
    pmActions = new QMenu(this);
    pmActions->setObjectName(QStringLiteral("pmActions"));
    pmActions->addActions({actEditor});
    pmActions->addSeparator();
    pmActions->addActions({actAddFolder, actAddChildFolder});
    pmActions->addSeparator();
    pmActions->addActions({actAddScript, actAddChildScript});
    pmActions->addSeparator();
    pmActions->addActions({actEditMacro, actDelete});
    pmFile = new QMenu(this);
    pmFile->setObjectName(QStringLiteral("pmFile"));
    pmFile->addActions({actOpen, actSave, actSaveAll});
    pmFile->addSeparator();
    pmFile->addAction(actClose);
    pmMacro = new QMenu(this);
    pmMacro->setObjectName(QStringLiteral("pmMacro"));
    pmMacro->addAction(actCompile);
    pmMacro->addSeparator();
    pmMacro->addActions({actExecute, actStepOver, actStepInto});
    pmMacro->addSeparator();
    pmMacro->addAction(actReset);
    pmMacro->addSeparator();
    pmMacro->addAction(actBreakPoint);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    pMenu = new QWidget(this);
    pMenu->setObjectName(QStringLiteral("pMenu"));
    auto *menuLayout = new QHBoxLayout(pMenu);
    menuLayout->setContentsMargins(0, 0, 0, 0);
    menuLayout->setSpacing(0);
    const auto menuButton = [this, menuLayout](const char *aName, const char *aText, QMenu *aMenu) {
        auto *button = new QPushButton(QString::fromLatin1(aText), pMenu);
        button->setObjectName(QString::fromLatin1(aName));
        button->setFlat(true);
        // expandedTo takes the larger value per side: a hint of 50 x 25 gives a button of 64 x 25.
        // The menu row below takes its height from the first button.
        button->setFixedSize(button->sizeHint().expandedTo(QSize(64, 21))); // what the style draws it in
        menuLayout->addWidget(button);
        // the menu opens under its button
        connect(button, &QPushButton::clicked, this,
                [button, aMenu] { aMenu->popup(button->mapToGlobal(QPoint(0, button->height()))); });
        return button;
    };
    bAction = menuButton("bAction", "&Actions", pmActions);
    bFile = menuButton("bFile", "&File", pmFile);
    bMacro = menuButton("bMacro", "&Macro", pmMacro);
    pMenu->setFixedHeight(bAction->height());
    menuLayout->addStretch(1);
    layout->addWidget(pMenu);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    layout->addWidget(Splitter1, 1);
    tvAction = new QTreeWidget(Splitter1);
    tvAction->setObjectName(QStringLiteral("tvAction"));
    tvAction->setHeaderHidden(true);
    tvAction->setMinimumWidth(50);
    tvAction->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvAction, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aAt) { pmActions->popup(tvAction->viewport()->mapToGlobal(aAt)); });
    // The commands that work on a node follow the selection, also when FillTree has emptied it.
    connect(tvAction, &QTreeWidget::itemSelectionChanged, this, [this] { RefreshActions(); });
    // After the double click's event: the macro, not its node (a refill of the tree frees that).
    connect(tvAction, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *aNode) {
        QTimer::singleShot(0, this, [this, macro = TWatchedPtr<TKelObject>(TKelTreeNode::ObjectOf(aNode))] {
            runMacro(dynamic_cast<TKelObjectScriptItem *>(macro.get()));
        });
    });
    tvAction->installEventFilter(this);

    // The editor goes here when the page is first shown or a macro is opened in it.
    m_right = new QWidget(Splitter1);
    m_right->setObjectName(QStringLiteral("pRight"));
    auto *rightLayout = new QVBoxLayout(m_right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    // 145 for the tree, 476 for the editor and 3 for the handle make up the page's width of 624.
    // The stretch factor below lets the editor side take the width gained later.
    Splitter1->setSizes({145, 476});
    Splitter1->setStretchFactor(1, 1);

    TranslateForm();
    // There is no node and no tab yet, so this disables the commands that need one.
    RefreshActions();
}

// Builds the toolbar, the tabs and the editor on first need; eSource tells whether that was done,
// so further calls cost nothing. Until then Tabs and eSource are null, and methods that can run
// earlier have to check them.
void TKelMakerItem::EnsureEditor()
{
    if (eSource)
        return;
    auto *rightLayout = qobject_cast<QVBoxLayout *>(m_right->layout());
    QWidget *right = m_right;
    ToolBar1 = new QToolBar(right);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->addActions({actSave, actOpen, actSaveAll});
    ToolBar1->addSeparator();
    ToolBar1->addActions({actCompile, actExecute, actStepOver, actStepInto, actBreakPoint});
    rightLayout->addWidget(ToolBar1);
    Tabs = new QTabBar(right);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    Tabs->setExpanding(false);
    Tabs->setMinimumHeight(24);
    rightLayout->addWidget(Tabs);
    // Reached when the user changes tabs. Code that adds, removes or switches tabs blocks this
    // signal and calls AssignTab itself, so that a macro is not loaded twice or while the list and
    // the tabs differ.
    connect(Tabs, &QTabBar::currentChanged, this, [this](int aIndex) {
        if (TKelEditorItem *item = EditorList->GetEditor(aIndex))
            AssignTab(item->macro);
    });
    eSource = new QsciScintilla(right);
    eSource->setObjectName(QStringLiteral("eSource"));
    KelSetupScriptSource(eSource);
    eSource->SendScintilla(QsciScintillaBase::SCI_SETEXTRAASCENT, 1L); // extra line spacing
    eSource->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(eSource, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aAt) { pmMacro->popup(eSource->mapToGlobal(aAt)); });
    connect(eSource, &QsciScintilla::marginClicked, this,
            [this](int, int aLine, Qt::KeyboardModifiers) { ToggleBreakPoint(aLine + 1); });
    // Loading a text fires this signal as typing does. m_loading keeps the two apart; without it a
    // macro would count as modified as soon as it was opened.
    connect(eSource, &QsciScintilla::textChanged, this, [this] {
        if (m_loading)
            return;
        if (TKelEditorItem *item = GetActiveMacro())
            item->hndlChange(eSource->text());
    });
    eSource->installEventFilter(this);
    rightLayout->addWidget(eSource, 1);
    scpDemo = new TKelCompletionPopup(eSource);
    // A typed dot starts the completion's timer; other characters leave it alone.
    connect(eSource, &QsciScintillaBase::SCN_CHARADDED, this, [this](int aChar) {
        if (aChar == '.')
            scpDemo->StartTimer();
    });
    scpDemo->LoadFromFile((Properties ? Properties->AppDir : AppDir()) + QStringLiteral("completion.txt"));

    // Made while the page is being shown: the editor shows with it.
    if (right->isVisible())
        for (QWidget *part : {static_cast<QWidget *>(ToolBar1), static_cast<QWidget *>(Tabs),
                              static_cast<QWidget *>(eSource)})
            part->show();
}

// EnsureEditor runs at each show, but builds the editor just the first time.
void TKelMakerItem::showEvent(QShowEvent *aEvent)
{
    TKelFViewer::showEvent(aEvent);
    EnsureEditor();
}

// The hooks in the macros hold this page, and macros of the library outlive it, so they are taken
// off first. The list goes next, while the page's widgets still exist; a file macro still running
// is handed to freeWhenDone.
TKelMakerItem::~TKelMakerItem()
{
    for (int i = 0; i < EditorList->Count(); ++i)
        release(EditorList->GetEditor(i)->macro);
    EditorList.reset();
}

// Cuts a macro loose from the page. It has to run before the page or the macro's tab goes, because
// the hooks call back into this object.
void TKelMakerItem::release(TKelScriptMaker *aMacro)
{
    if (!aMacro)
        return;
    // a script paused here has nobody left to resume it
    if (isRunning(aMacro))
        aMacro->Stop();
    aMacro->OnLineInfo = nullptr;
    aMacro->OnPrepareMacro = nullptr;
    aMacro->OnErrorLine = nullptr;
}

// The base class goes first, because FillTree looks the macros up by the type of Data.
void TKelMakerItem::SetData(TKelObject *aObject)
{
    TKelFViewer::SetData(aObject);
    FillTree();
}

bool TKelMakerItem::anyModified() const
{
    for (int i = 0; i < EditorList->Count(); ++i)
        if (EditorList->GetEditor(i)->modified)
            return true;
    return false;
}

// Asks about unsaved edits before the page closes and answers whether it may. Yes saves and allows
// the closing if everything was written, No allows it and leaves the dropping to MyCloseForm, and
// any other answer keeps the page open.
bool TKelMakerItem::HasClose()
{
    // An answer from an earlier attempt to close does not count for this one.
    m_dropAnswered = false;
    if (!anyModified())
        return true;
    switch (KelConfirm(KelTextOr(QStringLiteral("kelwimaker.save_changed_macros"),
                                 QStringLiteral("Save the changed macros?")),
                       true)) {
    case mrYes: {
        // A file not written, or an edit the changed-file question kept, keeps the page.
        const QPointer<TKelMakerItem> self(this);
        const bool saved = saveAll();
        // Saving can put up a question of its own, and the page may be destroyed while it waits;
        // then the answer is false and no member is read.
        return self && saved;
    }
    case mrNo:
        // Dropped when the page lets the edits go: a question after this one may still stop
        // the closing.
        m_dropAnswered = true;
        return true;
    default:
        return false;
    }
}

// Lets go of the macros when the page closes. After a No in HasClose the question is not put
// again. Otherwise it is asked if an edit is left, and anything but Yes drops the edits. With
// nothing modified drop is false, and saveAll runs over the unchanged items.
void TKelMakerItem::MyCloseForm()
{
    // A host that closes without asking first: the edits can only be saved or dropped now.
    const bool drop =
        m_dropAnswered ||
        (anyModified() && KelConfirm(KelTextOr(QStringLiteral("kelwimaker.save_changed_macros"),
                                               QStringLiteral("Save the changed macros?"))) != mrYes);
    m_dropAnswered = false;
    if (!drop)
        saveAll();
    // Runs after the saving, as it takes off the hooks and stops scripts that are still running or
    // paused.
    for (int i = 0; i < EditorList->Count(); ++i) {
        TKelEditorItem *item = EditorList->GetEditor(i);
        release(item->macro);
        // The library keeps its macros: a dropped edit is not what the macro opens with next.
        if (drop && item->modified)
            if (auto *library = dynamic_cast<TKelObjectScriptItem *>(item->macro))
                library->ClearSource();
    }
    TKelFViewer::MyCloseForm();
}

// Answers null without data or without a script library; FillTree then leaves the tree empty.
TKelScriptReferenceList *TKelMakerItem::GetMacros()
{
    if (!Data || !LibraryList || !LibraryList->Scripts)
        return nullptr;
    TKelScriptReferenceList *list = LibraryList->Scripts->GetActionsByType(Data->TypeObject);
    return list;
}

// Builds the tree anew from the library. The old nodes are freed and the selection is lost, so a
// caller that goes on working afterwards must hold the macro and not its node.
void TKelMakerItem::FillTree()
{
    tvAction->clear();
    TKelScriptReferenceList *macros = GetMacros();
    if (!macros)
        return;
    // A std::function, because the lambda calls itself for the children of a child, however deep
    // they go, and needs a name it can capture.
    std::function<void(QTreeWidgetItem *, TKelObjectScriptItem *)> addChildren =
        [&addChildren](QTreeWidgetItem *aNode, TKelObjectScriptItem *aMacro) {
            if (!aMacro->HasChildren())
                return;
            TKelObjectScriptList *children = aMacro->GetChildren();
            for (int i = 0; i < children->Count(); ++i) {
                TKelObjectScriptItem *child = children->GetMacro(i);
                auto *node = new TKelTreeNode(aNode, child->GetCaption(), child);
                addChildren(node, child);
            }
        };
    for (int i = 0; i < macros->Count(); ++i) {
        TKelObjectScriptItem *macro = macros->GetScript(i);
        auto *node = new TKelTreeNode(tvAction, macro->GetCaption(), macro);
        addChildren(node, macro);
        node->setExpanded(true);
        // The iterator runs from this node to the end of the tree. The later macros have no nodes
        // yet, so it reaches just this node and those below it.
        for (QTreeWidgetItemIterator it(node); *it; ++it)
            (*it)->setExpanded(true);
    }
    RefreshActions();
}

// Null without a selection, and also when the object behind the node is not a script item.
TKelObjectScriptItem *TKelMakerItem::SelectedMacro() const
{
    const QList<QTreeWidgetItem *> nodes = tvAction->selectedItems();
    if (nodes.isEmpty())
        return nullptr;
    return dynamic_cast<TKelObjectScriptItem *>(TKelTreeNode::ObjectOf(nodes.first()));
}

// Puts a new macro into aList with the values of a folder; add changes them for a script. The list
// owns the macro, and the pointer returned is borrowed. A null list gives null, which add relies
// on when it has found no place for the macro.
TKelObjectScriptItem *TKelMakerItem::AddMacro(TKelListObject *aList)
{
    if (!aList)
        return nullptr;
    auto *macro =
        static_cast<TKelObjectScriptItem *>(aList->AdoptItem(std::make_unique<TKelObjectScriptItem>(aList)));
    macro->TypeObject = kelMacroType;
    macro->New();
    // The edit begun here is still open on return: the caller goes on to the properties form with
    // it.
    macro->BeginEdit();
    setField(macro, "typeobject", QString::number(Data ? Data->TypeObject : 0));
    setField(macro, "state", QStringLiteral("3"));
    setField(macro, "datadd", DateToStr(Date()));
    // The name decides the number and the caption copies it: with "Folder No.1" taken, both become
    // "Folder No.2".
    const QString name = uniqueText(aList, "name", QStringLiteral("Folder No."));
    setField(macro, "name", name);
    setField(macro, "caption", name);
    const auto [owner, email] = registeredOwner();
    setField(macro, "creator", owner);
    setField(macro, "email", email);
    return macro;
}

// Picks the list that takes the new macro: the children of the selected one, the list the selected
// one is in, or the default file's list when nothing is selected. A child without a selected
// parent has no list, and nothing is added.
void TKelMakerItem::add(bool aScript, bool aChild)
{
    TKelObjectScriptItem *selected = SelectedMacro();
    TKelListObject *list = nullptr;
    if (aChild) {
        list = selected ? selected->GetChildren() : nullptr;
    } else if (selected) {
        list = selected->ParentList();
    } else if (LibraryList && LibraryList->Scripts) {
        if (TKelFileScriptItem *file = LibraryList->Scripts->GetFileByName(defaultActions))
            list = file->Macros.get();
        else if (Properties)
            Properties->WriteToLog(
                Format(KelTextOr(QStringLiteral("kelwimaker.no_default_actions"),
                                 QStringLiteral("The macro library has no file %s: nothing added.")),
                       {defaultActions}));
    }
    TKelObjectScriptItem *macro = AddMacro(list);
    if (!macro)
        return;
    // Replaces the folder values from AddMacro. Name and caption are numbered apart, so they can
    // differ: with just the caption "Macro No.1" taken, the macro becomes "macro_1" with the
    // caption "Macro No.2".
    if (aScript) {
        setField(macro, "state", QStringLiteral("2"));
        setField(macro, "name", uniqueText(list, "name", QStringLiteral("macro_")));
        setField(macro, "caption", uniqueText(list, "caption", QStringLiteral("Macro No.")));
    }
    // a new script opens in a tab once its properties were confirmed; a folder does not
    if (MacroProperties(macro) && aScript)
        OpenMacro(macro);
}

// Shows the properties form for a macro and answers whether it was confirmed. An EAbort counts as
// Cancel. The answer is also false when the page was destroyed meanwhile, so callers must not
// touch the page after a false.
bool TKelMakerItem::MacroProperties(TKelObjectScriptItem *aMacro)
{
    QPointer<TKelMakerItem> self(this);
    TModalResult result = mrNone;
    try {
        result = KelEditItemModal(this, kelMacroType, aMacro);
    } catch (const EAbort &) {
        result = mrCancel;
    }
    if (!self)
        return false;
    // Refilled after a Cancel too, because add has already put its macro into the list. The
    // selection is gone after this.
    FillTree();
    return result == mrOk;
}

void TKelMakerItem::actAddFolderExecute()
{
    add(false, false);
}

void TKelMakerItem::actAddScriptExecute()
{
    add(true, false);
}

void TKelMakerItem::actAddChildFolderExecute()
{
    add(false, true);
}

void TKelMakerItem::actAddChildScriptExecute()
{
    add(true, true);
}

void TKelMakerItem::actEditMacroExecute()
{
    TKelObjectScriptItem *macro = SelectedMacro();
    if (!macro)
        return;
    // The form works on an item in edit; for a new macro AddMacro has already begun it.
    macro->BeginEdit();
    if (MacroProperties(macro) && !macro->GetState(0))
        OpenMacro(macro);
}

// Return in the tree arrives here as well, through eventFilter.
void TKelMakerItem::actEditorExecute()
{
    TKelObjectScriptItem *macro = SelectedMacro();
    if (macro && !macro->GetState(0))
        OpenMacro(macro);
}

void TKelMakerItem::tvActionDblClick(QTreeWidgetItem *aNode)
{
    runMacro(dynamic_cast<TKelObjectScriptItem *>(TKelTreeNode::ObjectOf(aNode)));
}

// Decides what a double click does: nothing with state 0, a run on the text of the active tab with
// state 2, and otherwise the macro opens in a tab.
void TKelMakerItem::runMacro(TKelObjectScriptItem *macro)
{
    if (!macro || macro->GetState(0))
        return;
    if (macro->GetState(2))
        RunEditorTool(macro);
    else
        OpenMacro(macro);
}

// Shows a library macro in its tab, making the tab if there is none; a macro has one tab at most.
// The item gets no ownership here, because the macro belongs to its list.
TKelEditorItem *TKelMakerItem::OpenMacro(TKelScriptMaker *aMacro)
{
    if (!aMacro)
        return nullptr;
    TKelEditorItem *item = EditorList->FindMacro(aMacro);
    if (!item) {
        // The source is fetched before anything is added, so a macro whose text cannot be had
        // leaves no empty tab behind.
        if (!aMacro->GetSource())
            return nullptr; // reported by the core: script_file_doesnt_exists
        EnsureEditor();
        item = EditorList->Add(std::make_unique<TKelEditorItem>(aMacro));
        // The first tab added to an empty bar becomes current and would signal it; AssignTab below
        // does that work once.
        const QSignalBlocker blocker(Tabs);
        Tabs->addTab(aMacro->GetCaption());
    }
    AssignTab(aMacro);
    RefreshActions();
    return item;
}

// Opens a script file that is not in the library. Its macro is made here and owned by the tab's
// item, so it goes when the tab is closed. aObject is used when the file is opened anew; a file
// that already has a tab is just brought to the front.
void TKelMakerItem::OpenFileMacro(const QString &aFileName, TKelObject *aObject)
{
    TKelEditorItem *item = EditorList->FindMacroByFile(aFileName);
    if (!item) {
        auto macro = std::make_unique<TKelScriptMaker>(nullptr);
        macro->New();
        macro->GetProcesor()->Data = aObject;
        macro->SetFileName(aFileName);
        if (!macro->GetSource())
            return;
        // Taken before the move, because macro is empty afterwards while the item and the tab
        // still need the pointer.
        TKelScriptMaker *raw = macro.get();
        EnsureEditor();
        item = EditorList->Add(std::make_unique<TKelEditorItem>(raw, std::move(macro)));
        const QSignalBlocker blocker(Tabs);
        Tabs->addTab(raw->GetCaption());
    }
    AssignTab(item->macro);
    RefreshActions();
}

// Makes a macro the one being edited: hooks it to the page, selects its tab, loads its text and
// repaints the marks. It is also used for the tab already shown, to load a text that was read
// again from its file.
void TKelMakerItem::AssignTab(TKelScriptMaker *aMacro)
{
    EnsureEditor();
    aMacro->OnLineInfo = [this](void *, quint32, int, int) { hndlLineInfo(); };
    const int index = EditorList->IndexMacro(aMacro);
    if (index >= 0) {
        TKelEditorItem *item = EditorList->GetEditor(index);
        if (Tabs->currentIndex() != index) {
            // Without the blocker the change of tab would call AssignTab a second time from within
            // itself.
            const QSignalBlocker blocker(Tabs);
            Tabs->setCurrentIndex(index);
        }
        if (aMacro->Source) {
            // Held around setText so that the loaded text is not recorded as an edit.
            m_loading = true;
            eSource->setText(aMacro->Source->toQStringList().join(u'\n'));
            m_loading = false;
        }
        item->OnChange = [this](TKelEditorItem *aItem) {
            if (aItem->modified)
                m_dropAnswered = false; // edited after the answer: asked again
            RefreshTabs();
        };
        // Called by the macro before a run, to hand it the page's data and actions.
        aMacro->OnPrepareMacro = [this](TKelScriptMaker *aMaker) { hndlMacroPrepare(aMaker); };
    }
    RefreshTabs();
    RepaintSource();
}

// Null while the editor is not built yet and when no tab is open.
TKelEditorItem *TKelMakerItem::GetActiveMacro() const
{
    return Tabs ? EditorList->GetEditor(Tabs->currentIndex()) : nullptr;
}

// Adding a folder or script and opening a file stay enabled, as they work without a selected node
// or an open tab.
void TKelMakerItem::RefreshActions()
{
    const bool node = SelectedMacro() != nullptr;
    for (QAction *action : {actEditMacro, actAddChildFolder, actAddChildScript, actEditor})
        action->setEnabled(node);
    // The list is tested as well, because the destructor gives it up while the widgets are still
    // there.
    const bool tab = EditorList && EditorList->Count() > 0;
    for (QAction *action : {actSave, actExecute, actCompile, actStepInto, actStepOver, actBreakPoint,
                            actReset, actClose, actSaveAll})
        action->setEnabled(tab);
}

void TKelMakerItem::RefreshTabs()
{
    if (!Tabs)
        return;
    // Called at every line a followed run reaches: a tab changes only when its caption or marks
    // do (each new marks image would stay in the pixmap cache).
    for (int i = 0; i < EditorList->Count() && i < Tabs->count(); ++i) {
        TKelEditorItem *item = EditorList->GetEditor(i);
        const int marks = (item->modified ? markModified : 0) | (isRunning(item->macro) ? markRunning : 0);
        if (const QString caption = item->macro->GetCaption(); Tabs->tabText(i) != caption)
            Tabs->setTabText(i, caption);
        // A new tab has no data yet, so it passes this test and gets its marks even when they are
        // 0.
        if (const QVariant shown = Tabs->tabData(i); shown.isValid() && shown.toInt() == marks)
            continue;
        Tabs->setTabData(i, marks);
        if (marks == 0) {
            Tabs->setTabIcon(i, QIcon());
            continue;
        }
        // the Save image, then the Run image, side by side
        const int count = (marks & markModified ? 1 : 0) + (marks & markRunning ? 1 : 0);
        // A mark takes 12 pixels: with both, the image is 24 wide, the Save image is drawn at 1
        // and the Run image at 13. With one mark it is 12 wide and that image starts at 1.
        QPixmap marksImage(12 * count, 12);
        marksImage.fill(Qt::transparent);
        QPainter painter(&marksImage);
        int x = 0;
        if (marks & markModified) {
            painter.drawPixmap(x + 1, 1, TbStyleIcon(QStyle::SP_DialogSaveButton).pixmap(10, 10));
            x += 12;
        }
        if (marks & markRunning)
            painter.drawPixmap(x + 1, 1, TbStyleIcon(QStyle::SP_MediaPlay).pixmap(10, 10));
        // The painter must be finished before the image it draws on is used for the icon.
        painter.end();
        Tabs->setIconSize(QSize(12 * 2, 12));
        Tabs->setTabIcon(i, QIcon(marksImage));
    }
}

// Paints the line marks of the active macro anew: its break points first, then the line where the
// script stands. Nothing is updated in place, so it can be called after any change.
void TKelMakerItem::RepaintSource()
{
    if (!eSource)
        return;
    KelClearScriptLines(eSource);
    TKelEditorItem *item = GetActiveMacro();
    if (!item)
        return;
    TKelScriptMaker *macro = item->macro;
    const bool running = isRunning(macro);
    // ActiveLine counts just while the script runs. Lines start at 1, so 0 matches no break point
    // and means no current line.
    const int current = running ? macro->ActiveLine : 0;
    for (int row : macro->Breaks())
        KelPaintScriptLine(eSource, row, true, row == current, running);
    // A current line with a break point was painted by the loop as both; painting it again here
    // would lose the break point's mark.
    if (current > 0 && !macro->BreakHas(current))
        KelPaintScriptLine(eSource, current, false, true, running);
}

// Switches the break point on a line counted from 1. The macro keeps the list, so break points can
// be set while no script runs; a running engine is told separately.
void TKelMakerItem::ToggleBreakPoint(int aLine)
{
    TKelEditorItem *item = GetActiveMacro();
    if (!item || aLine <= 0)
        return;
    TKelScriptMaker *macro = item->macro;
    const bool had = macro->BreakHas(aLine);
    if (had)
        macro->BreakDel(aLine);
    else
        macro->BreakAdd(aLine);
    // a paused script takes the change at once
    if (isRunning(macro)) {
        TKelProcesor *procesor = macro->GetProcesor();
        // The engine counts rows of its own, so the editor's line is translated first. Without a
        // matching row the change stays in the macro's list.
        if (const int row = procesor->EngineRow(aLine); row > 0) {
            if (had)
                procesor->CE->ClearBreakPoint(row);
            else
                procesor->CE->SetBreakPoint(row);
        }
    }
    RepaintSource();
}

TKelScriptMaker::TSourceSave TKelMakerItem::saveItem(TKelEditorItem *aItem)
{
    const TKelScriptMaker::TSourceSave done = aItem->Save();
    // Read again: the tab shows the file as the other program left it.
    if (done == TKelScriptMaker::TSourceSave::Reloaded && aItem == GetActiveMacro())
        AssignTab(aItem->macro);
    return done;
}

// Tries every open macro and carries on after a failure, so one file that cannot be written does
// not hold back the rest. Answers false if an edit was kept or a save threw, and actExecuteExecute
// and HasClose then go no further.
bool TKelMakerItem::saveAll()
{
    bool ok = true;
    for (int i = 0; i < EditorList->Count(); ++i) {
        try {
            if (saveItem(EditorList->GetEditor(i)) == TKelScriptMaker::TSourceSave::Kept)
                ok = false;
        } catch (const Exception &e) {
            ErrRaise(kelMacroType, kelProfErrorModule, QStringLiteral("cannot_save_file"), e.Message(),
                     {ttError});
            ok = false;
        }
    }
    RefreshTabs();
    return ok;
}

void TKelMakerItem::actSaveExecute()
{
    TKelEditorItem *item = GetActiveMacro();
    if (!item)
        return;
    // The error is reported here, because Qt does not support exceptions leaving a slot.
    try {
        saveItem(item);
    } catch (const Exception &e) {
        ErrRaise(kelMacroType, kelProfErrorModule, QStringLiteral("cannot_save_file"), e.Message(),
                 {ttError});
    }
}

void TKelMakerItem::actSaveAllExecute()
{
    saveAll();
}

void TKelMakerItem::actOpenExecute()
{
    const QString name = SelectFileName(QStringLiteral("*.ifps3"));
    // An empty name means that no file was chosen.
    if (!name.isEmpty())
        OpenFileMacro(name, Data);
}

// Closes the active tab. A modified macro is asked about first, and Cancel, a kept edit or a
// failed save leave the tab as it is. After that the macro is unhooked, the item and its tab go
// together, and the next tab is loaded.
void TKelMakerItem::actCloseExecute()
{
    if (!Tabs)
        return;
    const int index = Tabs->currentIndex();
    TKelEditorItem *item = EditorList->GetEditor(index);
    if (!item)
        return;
    if (item->modified) {
        const TModalResult answer = KelConfirm(Format(KelTextOr(QStringLiteral("kelwimaker.save_macro__s"),
                                                                QStringLiteral("Save the macro %s?")),
                                                      {item->macro->GetCaption()}),
                                               true);
        if (answer == mrCancel)
            return;
        if (answer == mrYes) {
            try {
                // Save is called directly and not through saveItem, since a text read again need
                // not be shown in a tab about to close.
                if (item->Save() == TKelScriptMaker::TSourceSave::Kept)
                    return; // the edit stays open, unsaved
            } catch (const Exception &e) {
                ErrRaise(kelMacroType, kelProfErrorModule, QStringLiteral("cannot_save_file"), e.Message(),
                         {ttError});
                return;
            }
        } else if (auto *library = dynamic_cast<TKelObjectScriptItem *>(item->macro)) {
            library->ClearSource(); // the edit is dropped: the file's text comes back on opening
        }
    }
    // The hooks go while the item is still whole. The item then leaves the list before its tab
    // does, with the signal blocked in between, and is freed once both are gone.
    release(item->macro);
    std::unique_ptr<TKelEditorItem> closed = EditorList->Take(index);
    {
        const QSignalBlocker blocker(Tabs);
        Tabs->removeTab(index);
    }
    closed.reset();
    // The bar has picked a new current tab by itself, but its signal was blocked, so the text is
    // loaded here.
    if (TKelEditorItem *next = GetActiveMacro()) {
        AssignTab(next->macro);
    } else {
        m_loading = true;
        eSource->clear();
        m_loading = false;
        RepaintSource();
    }
    RefreshActions();
}

// Fills the stock for the object shown and hands it to the processor just before a run. One stock
// serves all macros of the page, so it is emptied first. The processor gets a plain pointer; the
// page stays the owner.
void TKelMakerItem::hndlMacroPrepare(TKelScriptMaker *aMacro)
{
    Stock->Data = Data;
    Stock->ClearItems();
    if (Data)
        Stock->FillItems(Data);
    TKelProcesor *procesor = aMacro->GetProcesor();
    procesor->Stock = Stock.get();
    procesor->Data = Data;
}

// Takes a script error to its place: the macro's tab is opened, the message logged and the cursor
// set. An editor tool (m_tool) has no tab of its own, so its errors are logged and the text being
// edited stays as it is.
void TKelMakerItem::hndlGetError(TKelScriptMaker *aMacro, int aX, int aY, const QString &aMessage)
{
    if (aMacro != m_tool)
        OpenMacro(aMacro);
    if (Properties)
        Properties->WriteToLog(aMessage);
    if (aMacro != m_tool && aY > 0 && eSource)
        eSource->setCursorPosition(aY - 1, qMax(0, aX - 1));
    if (Properties && Properties->Progress)
        Properties->Progress->ClearAll();
}

// Called at the lines a running script reports, to move the current-line mark and keep the tab's
// Run mark up to date.
void TKelMakerItem::hndlLineInfo()
{
    RepaintSource();
    RefreshTabs();
}

// Compiles the active macro without running it and, unlike actExecuteExecute, without saving
// anything first.
void TKelMakerItem::actCompileExecute()
{
    TKelEditorItem *item = GetActiveMacro();
    if (!item)
        return;
    TKelScriptMaker *macro = item->macro;
    macro->OnErrorLine = [this](TKelScriptMaker *aMacro, int aX, int aY, const QString &aMessage) {
        hndlGetError(aMacro, aX, aY, aMessage);
    };
    if (macro->GetProcesor()->Compile())
        writeLog("macro.compile_succefuly", "Compiled successfully.");
    else
        writeLog("macro.compile_error", "Compilation failed.");
}

// Runs the active macro, or lets a paused one go on. All open macros are saved first, and an edit
// that could not be saved stops the run.
void TKelMakerItem::actExecuteExecute()
{
    TKelEditorItem *item = GetActiveMacro();
    if (!item)
        return;
    if (!saveAll())
        return;
    TKelScriptMaker *macro = item->macro;
    macro->OnErrorLine = [this](TKelScriptMaker *aMacro, int aX, int aY, const QString &aMessage) {
        hndlGetError(aMacro, aX, aY, aMessage);
    };
    // Asked before Execute, which changes the answer. A call that resumes logs neither start nor
    // end; the call that began the script is still waiting in Execute and logs the end when it
    // returns.
    const bool resuming = isRunning(macro);
    if (!resuming)
        writeLog("macro.execute_started", "Macro started.");
    QPointer<TKelMakerItem> self(this);
    const bool ok = macro->Execute();
    if (!self)
        return; // the page went while the script ran
    // A script that did not compile answers True too, but never ran.
    if (!resuming && macro->GetProcesor()->CE->GetStopped())
        writeLog("macro.execute_stopped", "Macro stopped.");
    else if (ok && !resuming && macro->GetProcesor()->Compiled)
        writeLog("macro.execute_end", "Macro ended.");
    RepaintSource();
    RefreshTabs();
}

// Does one debugger step. A script already paused gets the command and this returns at once,
// because the call that started it is still waiting in Execute. Otherwise a new run begins in step
// mode.
void TKelMakerItem::step(bool aInto)
{
    TKelEditorItem *item = GetActiveMacro();
    if (!item)
        return;
    TKelScriptMaker *macro = item->macro;
    TKelProcesor *procesor = macro->GetProcesor();
    if (isRunning(macro)) {
        if (aInto)
            procesor->CE->StepInto();
        else
            procesor->CE->StepOver();
        return;
    }
    macro->OnErrorLine = [this](TKelScriptMaker *aMacro, int aX, int aY, const QString &aMessage) {
        hndlGetError(aMacro, aX, aY, aMessage);
    };
    // the run stops at the first line and waits here for the next command
    if (aInto)
        procesor->CE->StepInto();
    else
        procesor->CE->StepOver();
    QPointer<TKelMakerItem> self(this);
    macro->Execute();
    // The script may have waited a long time in the debugger, and the page can be gone; no member
    // may be used before this test.
    if (!self)
        return;
    RepaintSource();
    RefreshTabs();
}

void TKelMakerItem::actStepOverExecute()
{
    step(false);
}

void TKelMakerItem::actStepIntoExecute()
{
    step(true);
}

void TKelMakerItem::actBreakPointExecute()
{
    if (!eSource)
        return;
    // The cursor's line counts from 0, hence the + 1 below.
    int line = 0, index = 0;
    eSource->getCursorPosition(&line, &index);
    ToggleBreakPoint(line + 1);
}

void TKelMakerItem::actResetExecute()
{
    TKelEditorItem *item = GetActiveMacro();
    if (!item)
        return;
    // Ends the run; the repaint below then clears the current-line mark if the script no longer
    // runs.
    item->macro->Stop();
    RepaintSource();
    RefreshTabs();
}

// Runs a macro as a tool on the text of the active tab. The tool works on a copy held by the
// builder, and its source is copied into a macro made for this run, so the library's own macro is
// not the one executed. The builder's text goes back to the editor if the tool compiled and ran.
void TKelMakerItem::RunEditorTool(TKelObjectScriptItem *aTool)
{
    if (!GetActiveMacro()) {
        ErrRaise(0, kelProfErrorModule, QStringLiteral("insight_not_editor"), QString(), {ttError});
        return;
    }
    TStringList *toolSource = aTool->GetSource();
    if (!toolSource)
        return;
    int line = 0, index = 0;
    eSource->getCursorPosition(&line, &index);
    // Must outlive the macro, whose processor keeps a plain pointer to it. Being declared first,
    // it is also destroyed last on the early returns. Cursor positions are passed on counting from
    // 1.
    auto builder = std::make_unique<TKelIfps3ParseEditor>(nullptr);
    builder->CursorX = index + 1;
    builder->CursorY = line + 1;
    builder->SetScript(eSource->text());
    auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
    macro->Source->Assign(*toolSource);
    TKelProcesor *procesor = macro->GetProcesor();
    procesor->Data = Data;
    procesor->Editor = builder.get();
    macro->OnErrorLine = [this](TKelScriptMaker *aMacro, int aX, int aY, const QString &aMessage) {
        hndlGetError(aMacro, aX, aY, aMessage);
    };
    // Lets hndlGetError tell this macro from those in the tabs while it runs.
    m_tool = macro.get();
    QPointer<TKelMakerItem> self(this);
    const bool ok = macro->Execute();
    if (!self)
        return;
    // Cleared before the macro is freed, so that no later error is compared with a stale pointer.
    m_tool = nullptr;
    const bool ran = ok && macro->GetProcesor()->Compiled; // see actExecuteExecute
    macro.reset();
    if (!ran)
        return;
    // the new text is recorded in the tab like an edit
    eSource->setText(builder->ScriptList->toQStringList().join(u'\n'));
}

// Turns keys pressed in the tree and in the editor into the page's commands; other events go to
// the base class.
bool TKelMakerItem::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aEvent->type() != QEvent::KeyPress)
        return TKelFViewer::eventFilter(aWatched, aEvent);
    auto *key = static_cast<QKeyEvent *>(aEvent);
    if (aWatched == tvAction) {
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            actEditor->trigger();
            // The key is used up, so the tree does not act on it as well.
            return true;
        }
        return false;
    }
    if (aWatched != eSource)
        return false;
    QAction *command = nullptr;
    // Ctrl is tested first because F9 has two meanings: with Ctrl it compiles, without it the
    // macro runs.
    if (key->modifiers() & Qt::ControlModifier) {
        if (key->key() == Qt::Key_S)
            command = actSave;
        else if (key->key() == Qt::Key_F9)
            command = actCompile;
    } else {
        switch (key->key()) {
        case Qt::Key_F5:
            command = actBreakPoint;
            break;
        case Qt::Key_F7:
            command = actStepInto;
            break;
        case Qt::Key_F8:
            command = actStepOver;
            break;
        case Qt::Key_F9:
            command = actExecute;
            break;
        default:
            break;
        }
    }
    if (command)
        command->trigger(); // does nothing while disabled
    // The key is passed on to the editor even when it triggered a command.
    return false;
}

// ---- TKelVMakerItem -------------------------------------------------------------------------------

TKelVMakerItem::TKelVMakerItem()
{
    SetName(QStringLiteral("MakerItem"));
    TypeObject = KelProfType::MakerItem;
    Icon = KelFrmLiteIcon(QStyle::SP_FileDialogDetailedView);
}

TKelFViewer *TKelVMakerItem::CreateView(QWidget *aOwner, TKelObject *aObject)
{
    // Held by a smart pointer until SetData is done, so the form is freed if that throws; then the
    // caller gets it.
    auto form = std::make_unique<TKelMakerItem>(aOwner);
    form->SetData(aObject);
    return form.release();
}

void KelRegisterMakerItem(TKelHandle aHandle, const QString &aName)
{
    RegisterViewClass<TKelVMakerItem>(aHandle, aName);
}

KEL_FRMPROF_UNIT(410, KelRegisterMakerItem);
