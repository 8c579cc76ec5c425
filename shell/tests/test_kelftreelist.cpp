// The project window: pages per type, deferred navigation, the per-type state in the
// configuration file, collapsing, saving, copy and paste, and the routing of its shortcuts.
#include <QContextMenuEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "codes.h"
#include "inifile.h"
#include "kelcoretypes.h"
#include "kelftreelist.h"
#include "kelfview.h"
#include "keluaction.h"
#include "keludllreg.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "keluobject.h"
#include "keluparameters.h"
#include "rtl.h"
#include "shelltest.h"
#include "udbtools.h"

namespace
{

// What the fakes saw, in order.
QStringList events;

// Behaviour of the fake object types: lists of type 103 fill themselves with three items of type
// 104 when loaded; items of type 102 have such a list as visual children.
class FakeCommon : public TKelCommon
{
public:
    using Answer = std::function<bool(TKelObject *aData, const QString &aMessage, TKelMessageTime aTime)>;
    FakeCommon(TKelObject *aData, Answer aAnswer)
        : TKelCommon(aData, QStringLiteral("fake")), m_answer(std::move(aAnswer))
    {
    }
    // Every item has a name.
    void New() override
    {
        auto *item = dynamic_cast<TKelItemObject *>(Data);
        if (item && !item->GetFBN(QStringLiteral("name")))
            item->Fields->AddField(QStringLiteral("name"), kft_string);
    }
    bool SendMessage(const TKelSender &, const QString &aMessage, TKelMessageTime aTime) override
    {
        return m_answer ? m_answer(Data, aMessage, aTime) : true;
    }

private:
    Answer m_answer;
};

class FakeMethod : public TKelMethod
{
public:
    FakeMethod(quint16 aType, quint16 aChildType, FakeCommon::Answer aAnswer = {},
               const QString &aName = QStringLiteral("fake"))
        : m_childType(aChildType), m_answer(std::move(aAnswer))
    {
        TypeObject = aType;
        SetName(aName);
    }
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override
    {
        auto common = std::make_unique<FakeCommon>(aObject, m_answer);
        common->TypeObject = TypeObject;
        common->ChildType = m_childType;
        common->VisualChildren = m_childType != 0;
        return common;
    }

private:
    quint16 m_childType;
    FakeCommon::Answer m_answer;
};

class FakeViewer : public TKelFViewer
{
public:
    FakeViewer(QWidget *aOwner, const QString &aCaption) : TKelFViewer(aOwner)
    {
        setWindowTitle(aCaption);
        auto *layout = new QVBoxLayout(this);
        Edit = new QLineEdit(this);
        Button = new QPushButton(QStringLiteral("b"), this);
        layout->addWidget(Edit);
        layout->addWidget(Button);
        events << QStringLiteral("create %1").arg(aCaption);
    }
    ~FakeViewer() override { events << QStringLiteral("free %1").arg(windowTitle()); }
    void SetData(TKelObject *aObject) override
    {
        TKelFViewer::SetData(aObject);
        events << QStringLiteral("setdata %1 %2").arg(windowTitle()).arg(aObject ? aObject->TypeObject : 0);
    }
    void Refresh(TKelItemObject *) override { events << QStringLiteral("refresh %1").arg(windowTitle()); }
    bool HasClose() override { return CanClose; }
    bool CanClose = true;
    QLineEdit *Edit = nullptr;
    QPushButton *Button = nullptr;
};

class FakeView : public TKelView
{
public:
    FakeView(quint16 aType, QString aCaption) : m_caption(std::move(aCaption)) { TypeObject = aType; }
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *) override
    {
        return new FakeViewer(aOwner, m_caption);
    }

private:
    QString m_caption;
};

// The open command (the default one) of every type that has children.
class FakeActions : public TKelTempAction
{
public:
    explicit FakeActions(quint16 aType) { TypeObject = aType; }
    void CreateActions(TKelActionStock *aStock) override
    {
        auto list = std::make_unique<TKelOpenActionList>(aStock);
        TTbAction *hidden = list->Actions->AddAction(QStringLiteral("Hidden"), 0, nullptr);
        hidden->Visible = false;
        list->Actions->AddChield(QStringLiteral("Under hidden"), 0, nullptr, hidden);
        aStock->Add(std::move(list));
    }
};

// A layout database that only counts its transactions.
class CountingModel : public TMavDBModel
{
public:
    void BeginWork() override
    {
        ++begins;
        TMavDBModel::BeginWork();
    }
    void CommitWork() override
    {
        ++commits;
        TMavDBModel::CommitWork();
    }
    void RollBackWork() override
    {
        ++rollbacks;
        TMavDBModel::RollBackWork();
    }
    int begins = 0;
    int commits = 0;
    int rollbacks = 0;
};

TKelItemObject *addItem(TKelListObject *aList, quint16 aType, const QString &aName)
{
    TKelItemObject *item = aList->GetChild();
    item->TypeObject = aType;
    item->Fields->AddField(QStringLiteral("name"), kft_string, aName);
    item->BeginEdit();
    item->ApplyEdit();
    return item;
}

class TreeListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        ASSERT_TRUE(dir.isValid());
        SetAppDir(dir.path() + u'/');
        KelParametersHook = [] { return QStringList(); };
        QFile lng(dir.path() + "/English.lng");
        ASSERT_TRUE(lng.open(QIODevice::WriteOnly));
        lng.write("Action.Open=Open\r\nError.exit_without_save=Save %s?\r\n");
        lng.close();
        GetProperties();
        Properties->SetSetting(QStringLiteral("save_property"), QStringLiteral("0"));
        kelError = &error;
        error.OnError = [this](const QString &, TSetKelRaiseType) {
            reported << error.Code + u'|' + error.Message;
        };
        SaveQuestionHook = [this](TFrm1Object *) {
            ++questions;
            return answer;
        };
        TreeListMessageHook = [this](QWidget *, const QString &aText) { messages << aText; };
        events.clear();

        libA = LibraryList->AddExeLibrary(QStringLiteral("kelTreeA.so"));
        libB = LibraryList->AddExeLibrary(QStringLiteral("kelTreeB.so"));
        libA->AddMethod(std::make_unique<FakeMethod>(102, 103));
        libA->AddMethod(std::make_unique<FakeMethod>(
            103, 0, [](TKelObject *aData, const QString &aMessage, TKelMessageTime aTime) {
                if (aMessage == QLatin1String("Load") && aTime == atBefore) {
                    auto *list = static_cast<TKelListObject *>(aData);
                    const QString parent =
                        static_cast<TKelItemObject *>(list->Owner)->GetFBN("name")->GetString();
                    for (int i = 1; i <= 3; ++i)
                        addItem(list, 104, QStringLiteral("%1.%2").arg(parent).arg(i));
                    return false;
                }
                return true;
            }));
        libA->AddAction(std::make_unique<FakeActions>(101));
        libA->AddAction(std::make_unique<FakeActions>(103));
        libA->AddViewer(std::make_unique<FakeView>(101, QStringLiteral("A1")));
        libA->AddViewer(std::make_unique<FakeView>(102, QStringLiteral("A-item")));
        libA->AddViewer(std::make_unique<FakeView>(101, QStringLiteral("A2")));
        libB->AddViewer(std::make_unique<FakeView>(101, QStringLiteral("B1")));
        libB->AddViewer(std::make_unique<FakeView>(103, QStringLiteral("B-children")));
    }
    void TearDown() override
    {
        window.reset();
        for (const char *name : {"kelTreeA.so", "kelTreeB.so"})
            for (int i = LibraryList->Count() - 1; i >= 0; --i)
                if (LibraryList->GetLibrary(i)->Name == QLatin1String(name))
                    LibraryList->DeleteLib(i);
        kelError = nullptr;
        SaveQuestionHook = nullptr;
        TreeListMessageHook = nullptr;
        SetFileDialogHook(nullptr);
        DoneProperties();
        KelParametersHook = nullptr;
        SetAppDir(QString());
    }

    // A root of type 101 with the items "one" and "two" of type 102, shown in a window.
    TKelListObject *open(TMavDBModel *aDb = nullptr, bool aShown = true)
    {
        auto root = std::make_unique<TKelListObject>(nullptr);
        root->TypeObject = KelCoreType::ConnectList;
        root->Db = aDb;
        addItem(root.get(), 102, QStringLiteral("one"));
        addItem(root.get(), 102, QStringLiteral("two"));
        root->SetChanged(false);
        window = std::make_unique<TFrmTreeList>();
        window->resize(600, 492);
        if (aShown)
            window->show();
        window->SetTreeCtrl(root.get());
        return root.release();
    }
    QStringList tabs() const
    {
        QStringList result;
        for (int i = 0; i < window->PC->count(); ++i)
            result << window->PC->tabText(i);
        return result;
    }
    // The tree opened with node "one" expanded, and its third child.
    struct Expanded {
        TKelListObject *root = nullptr;
        TKelItemObject *one = nullptr;
        QTreeWidgetItem *oneNode = nullptr;
        TKelItemObject *leaf = nullptr;
    };
    Expanded openExpanded()
    {
        Expanded tree;
        tree.root = open();
        tree.one = tree.root->GetItem(0);
        tree.oneNode = node("one");
        tree.oneNode->setExpanded(true);
        EXPECT_EQ(tree.oneNode->childCount(), 3);
        if (tree.oneNode->childCount() == 3)
            tree.leaf = tree.one->Child->GetItem(2);
        return tree;
    }
    QTreeWidgetItem *node(const QString &aCaption) const
    {
        const auto found = window->eTree->findItems(aCaption, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }
    FakeViewer *viewer(int i) const { return dynamic_cast<FakeViewer *>(window->Views()->GetView(i)); }
    int iniInt(const QString &aSection, const QString &aKey) const
    {
        TIniFile ini(Properties->GetConfigFile());
        return ini.ReadInteger(aSection, aKey, -99);
    }
    void setIniInt(const QString &aSection, const QString &aKey, int aValue) const
    {
        TIniFile ini(Properties->GetConfigFile());
        ini.WriteInteger(aSection, aKey, aValue);
    }

    QTemporaryDir dir;
    TKelErrorObject error;
    QStringList reported;
    QStringList messages;
    int questions = 0;
    TSaveAnswer answer = TSaveAnswer::No;
    TKelLibrary *libA = nullptr;
    TKelLibrary *libB = nullptr;
    std::unique_ptr<TFrmTreeList> window;
};

} // namespace

TEST_F(TreeListTest, Pages_onePerFactoryOfTheType_inLoadOrder_eachCreatedOnceAndHandedTheObject)
{
    TKelListObject *root = open();

    EXPECT_EQ(tabs(), QStringList({"A1", "A2", "B1"}));
    ASSERT_EQ(window->Views()->Count(), 3);
    EXPECT_EQ(events.filter("create").size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(viewer(i)->Data, root);
    EXPECT_EQ(window->CurrentObject(), root);
    EXPECT_EQ(window->eTree->topLevelItem(0)->childCount(), 2);
    QTreeWidgetItem *commands = window->FindActionNode(window->CommandsNodeAction());
    ASSERT_NE(commands, nullptr);
    QStringList listed;
    for (int i = 0; i < commands->childCount(); ++i)
        listed << commands->child(i)->text(0);
    // The hidden command and the command under it are not listed.
    EXPECT_EQ(listed, QStringList({"Open"}));

    // A type no viewer accepts shows no page, but its commands.
    TKelItemObject *one = root->GetItem(0);
    TKelListObject *children = one->GetChild();
    TKelItemObject *leaf = children->GetItem(0);
    window->SetListCtrl(leaf);
    EXPECT_TRUE(tabs().isEmpty());
    EXPECT_EQ(window->Views()->Count(), 0);
    EXPECT_EQ(events.filter("free").size(), 3);
    EXPECT_EQ(commands->childCount(), 0);
    window->SetListCtrl(one);
    EXPECT_EQ(tabs(), QStringList({"A-item"}));
}

TEST_F(TreeListTest,
       AWindowNotShown_isBuiltWhenAskedToShowAnObject_andMakesThePagesOfItsLastObjectWhenFirstShown)
{
    setIniInt("TYPEOBJECT_102", "ACTIVE_PAGE", 0);
    setIniInt("TYPEOBJECT_101", "ACTIVE_PAGE", 1);
    TKelListObject *root = open(nullptr, false);
    // Nothing of it is made yet; only the root knows its window.
    EXPECT_FALSE(window->FormBuilt());
    EXPECT_EQ(window->eTree, nullptr);
    EXPECT_EQ(window->CurrentObject(), nullptr);
    EXPECT_TRUE(root->OnChangeObject);

    // Asked to show an item (as a script asks its root): built, the root shown first, then the
    // item; its tree and commands are there, its pages wait for the showing.
    root->GetItem(0)->ChangeObject(root->GetItem(0));
    ASSERT_TRUE(window->FormBuilt());
    EXPECT_EQ(window->eTree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(window->CurrentObject(), root->GetItem(0));
    EXPECT_EQ(iniInt("TYPEOBJECT_101", "ACTIVE_PAGE"), 1);
    EXPECT_NE(window->FindActionNode(window->CommandsNodeAction()), nullptr);
    EXPECT_TRUE(tabs().isEmpty());

    // Shown elsewhere and back while hidden: only the last object's pages are ever made, and
    // the page remembered for the type left is kept.
    window->SetListCtrl(root);
    EXPECT_TRUE(events.filter("create").isEmpty());
    EXPECT_EQ(iniInt("TYPEOBJECT_101", "ACTIVE_PAGE"), 1);

    window->show();
    EXPECT_TRUE(window->findChild<QSplitter *>(QStringLiteral("Splitter1"))->isVisible());
    EXPECT_EQ(tabs(), QStringList({"A1", "A2", "B1"}));
    EXPECT_EQ(events.filter("create").size(), 3);
    EXPECT_EQ(window->PC->currentIndex(), 1);
    ASSERT_EQ(window->Views()->Count(), 3);
    EXPECT_EQ(viewer(1)->Data, root);
    const auto panels = window->eStatus->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 2);
    viewer(1)->StatusBar(1, QStringLiteral("A2 says"));
    EXPECT_EQ(panels[1]->text(), "A2 says");
    events.clear();
    window->hndlRefresh(nullptr);
    EXPECT_EQ(events.filter("refresh").size(), 3);

    // Shown again: nothing is made twice.
    window->hide();
    window->show();
    EXPECT_EQ(events.filter("create").size(), 0);
}

// Its controls are made when it is first shown, with the caption it was given before and the
// tree of its root, all visible.
TEST_F(TreeListTest, AWindowFirstShown_makesItsControlsThen_keepingItsCaption)
{
    TKelListObject *root = open(nullptr, false);
    window->setWindowTitle(QStringLiteral("Connections"));
    ASSERT_FALSE(window->FormBuilt());

    window->show();
    ASSERT_TRUE(window->FormBuilt());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Connections"));
    EXPECT_EQ(window->CurrentObject(), root);
    EXPECT_TRUE(window->eTree->isVisible());
    EXPECT_TRUE(window->eActions->isVisible());
    EXPECT_TRUE(window->eStatus->isVisible());
    EXPECT_EQ(window->eTree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tabs(), QStringList({"A1", "A2", "B1"}));
}

TEST_F(TreeListTest, AWindowNotShown_makesItsPagesWhenTheyAreAskedFor)
{
    TKelListObject *root = open(nullptr, false);
    ASSERT_FALSE(window->FormBuilt());

    ASSERT_EQ(window->Views()->Count(), 3);
    EXPECT_EQ(tabs(), QStringList({"A1", "A2", "B1"}));
    EXPECT_EQ(viewer(0)->Data, root);
    EXPECT_FALSE(window->PagesPending());
}

TEST_F(TreeListTest, SameType_keepsTheViewersAndTheActivePage_andHandsThemTheObject)
{
    TKelListObject *root = open();
    TKelItemObject *one = root->GetItem(0);
    TKelItemObject *two = root->GetItem(1);
    window->SetListCtrl(one->GetChild());
    ASSERT_EQ(tabs(), QStringList({"B-children"}));
    FakeViewer *before = viewer(0);
    events.clear();

    window->SetListCtrl(two->GetChild());

    EXPECT_EQ(viewer(0), before);
    EXPECT_EQ(before->Data, two->Child.get());
    EXPECT_EQ(events, QStringList({"setdata B-children 103", "refresh B-children"}));
}

TEST_F(TreeListTest, APagesStatusMessage_goesWhenAnotherPageOrObjectIsShown_andComesBackWithItsPage)
{
    TKelListObject *root = open();
    ASSERT_EQ(tabs(), QStringList({"A1", "A2", "B1"}));
    const auto panels = window->eStatus->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 2);
    window->PC->setCurrentIndex(0);
    viewer(0)->StatusBar(1, QStringLiteral("A1 says"));
    viewer(1)->StatusBar(1, QStringLiteral("A2 says")); // not shown: its page is not
    EXPECT_EQ(panels[1]->text(), "A1 says");

    window->PC->setCurrentIndex(2);
    EXPECT_EQ(panels[1]->text(), "");
    window->PC->setCurrentIndex(1);
    EXPECT_EQ(panels[1]->text(), "A2 says");
    window->PC->setCurrentIndex(0);
    EXPECT_EQ(panels[1]->text(), "A1 says");

    // Another object's pages: none of the old messages stays.
    window->SetListCtrl(root->GetItem(0));
    ASSERT_EQ(tabs(), QStringList({"A-item"}));
    EXPECT_EQ(panels[1]->text(), "");
}

// A page kept for another object of the same type shows that object: what it said about the
// one before goes, and what it says now is shown.
TEST_F(TreeListTest, APagesStatusMessage_goesWhenThePageIsHandedAnotherObjectOfItsType)
{
    TKelListObject *root = open();
    window->SetListCtrl(root->GetItem(0)->GetChild());
    ASSERT_EQ(tabs(), QStringList({"B-children"}));
    const auto panels = window->eStatus->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 2);
    FakeViewer *page = viewer(0);
    page->StatusBar(0, QStringLiteral("Row 1 of 82000"));
    page->StatusBar(1, QStringLiteral("82000 rows of an incomplete result: stopped by the user"));
    EXPECT_EQ(panels[1]->text(), "82000 rows of an incomplete result: stopped by the user");

    window->SetListCtrl(root->GetItem(1)->GetChild());
    ASSERT_EQ(viewer(0), page);
    EXPECT_EQ(panels[0]->text(), "");
    EXPECT_EQ(panels[1]->text(), "");
    page->StatusBar(1, QStringLiteral("1 row"));
    EXPECT_EQ(panels[1]->text(), "1 row");
}

// A panel holds one line: a message of several lines (a driver's error in a status text) shows
// its lines side by side, and the panel keeps its height.
TEST_F(TreeListTest, AStatusMessageOfSeveralLines_showsOnOneLine_andThePanelKeepsItsHeight)
{
    open();
    const auto panels = window->eStatus->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 2);
    window->PC->setCurrentIndex(0);
    viewer(0)->StatusBar(1, QStringLiteral("1 row"));
    const int height = panels[1]->sizeHint().height();
    viewer(0)->StatusBar(1,
                         QStringLiteral("44000 rows of an incomplete result: server closed the connection\n"
                                        "\tThis probably means the server terminated\r\n;\nThe connection "
                                        "has been lost\n"));
    EXPECT_EQ(panels[1]->text(), "44000 rows of an incomplete result: server closed the connection This "
                                 "probably means the server terminated ; The connection has been lost");
    EXPECT_EQ(panels[1]->sizeHint().height(), height);
}

TEST_F(TreeListTest, ActivePage_isStoredPerTypeAndRestoredWhenTheTypeComesBack)
{
    TKelListObject *root = open();
    window->PC->setCurrentIndex(2);
    TKelItemObject *one = root->GetItem(0);

    window->SetListCtrl(one);
    EXPECT_EQ(iniInt("TYPEOBJECT_101", "ACTIVE_PAGE"), 2);
    // Written for the object being left, also when it is shown again.
    window->SetListCtrl(one);
    EXPECT_EQ(iniInt("TYPEOBJECT_102", "ACTIVE_PAGE"), 0);

    window->SetListCtrl(root);
    EXPECT_EQ(window->PC->currentIndex(), 2);
    EXPECT_EQ(tabs(), QStringList({"A1", "A2", "B1"}));

    // A remembered page beyond the pages selects nothing special.
    setIniInt("TYPEOBJECT_101", "ACTIVE_PAGE", 7);
    window->SetListCtrl(one);
    setIniInt("TYPEOBJECT_101", "ACTIVE_PAGE", 7);
    window->SetListCtrl(root);
    EXPECT_EQ(window->PC->currentIndex(), 0);
    EXPECT_TRUE(reported.isEmpty());
}

// A new object opens on its first page, whichever page its type was last shown on; the type's
// page comes back for a stored object.
TEST_F(TreeListTest, ANewObject_opensOnItsFirstPage_notOnThePageLastUsedForItsType)
{
    libB->AddViewer(std::make_unique<FakeView>(102, QStringLiteral("B-item")));
    TKelListObject *root = open();
    window->SetListCtrl(root->GetItem(0));
    ASSERT_EQ(tabs(), QStringList({"A-item", "B-item"}));
    window->PC->setCurrentIndex(1);
    for (bool fromOtherType : {false, true}) {
        SCOPED_TRACE(fromOtherType ? "from another type" : "from an object of its type");
        if (fromOtherType)
            window->SetListCtrl(root);
        else
            window->SetListCtrl(root->GetItem(1));
        window->PC->setCurrentIndex(fromOtherType ? window->PC->currentIndex() : 1);
        TKelItemObject *fresh = addItem(root, 102, QStringLiteral("new%1").arg(fromOtherType));
        fresh->Inserted = true;
        window->SetListCtrl(fresh);
        EXPECT_EQ(window->PC->currentIndex(), 0);
        fresh->Inserted = false;
        window->PC->setCurrentIndex(1);
    }
    window->SetListCtrl(root);
    window->SetListCtrl(root->GetItem(0));
    EXPECT_EQ(window->PC->currentIndex(), 1);
}

TEST_F(TreeListTest, TreeWidth_comesFromTheRootTypeAndIsWrittenBySave)
{
    open();
    EXPECT_EQ(window->TreeWidth(), 200);
    window.reset();

    setIniInt("TREE-101", "WIDTH", 260);
    open();
    EXPECT_EQ(window->TreeWidth(), 260);
    window->Splitter1->setSizes({230, 370});
    window->ExecSave();
    EXPECT_EQ(iniInt("TREE-101", "WIDTH"), 230);
}

TEST_F(TreeListTest, ChangeFormFromForm_showsTheObjectFromTheTimer_afterTheViewerReturned)
{
    TKelListObject *root = open();
    TKelItemObject *one = root->GetItem(0);
    QPointer<FakeViewer> asking = viewer(0);

    asking->OnChangeForm(one);
    // The viewer that asked is still there while its handler runs.
    EXPECT_EQ(window->CurrentObject(), root);
    EXPECT_EQ(window->PendingObject(), one);
    EXPECT_FALSE(asking.isNull());

    ASSERT_TRUE(waitFor([&] { return window->CurrentObject() == one; }));
    EXPECT_TRUE(asking.isNull()); // another type: the pages were rebuilt
    EXPECT_EQ(window->PendingObject(), nullptr);
    EXPECT_FALSE(window->ChangeFormTimer->isActive());
}

TEST_F(TreeListTest, ANodeClickedWhileAPageChangeIsHeldBack_staysShown)
{
    const Expanded tree = openExpanded();
    ASSERT_NE(tree.leaf, nullptr);

    // A viewer asked to show "one"; before the timer came, the user clicked a node.
    viewer(0)->OnChangeForm(tree.one);
    window->ListFromMode(tree.oneNode->child(2));
    EXPECT_EQ(window->CurrentObject(), tree.leaf);

    // The held-back request is older than the click: it never replaces the page.
    EXPECT_TRUE(waitFor([&] { return !window->ChangeFormTimer->isActive(); }));
    EXPECT_EQ(window->CurrentObject(), tree.leaf);
    EXPECT_EQ(window->PendingObject(), nullptr);
}

TEST_F(TreeListTest, NodeClick_runsTheDefaultCommandOfAnItemWithChildren_orShowsAnItemWithout)
{
    TKelListObject *root = open();
    QTreeWidgetItem *oneNode = node("one");
    ASSERT_NE(oneNode, nullptr);

    window->ListFromMode(oneNode);
    EXPECT_EQ(window->CurrentObject(), root->GetItem(0)->Child.get());

    oneNode->setExpanded(true);
    ASSERT_EQ(oneNode->childCount(), 3);
    window->ListFromMode(oneNode->child(1));
    EXPECT_EQ(window->CurrentObject(), root->GetItem(0)->Child->GetItem(1));
    EXPECT_TRUE(root->GetItem(0)->Child->GetItem(1)->RevertFields != nullptr); // in edit
}

TEST_F(TreeListTest, Collapse_dropsTheChildren_andNeverLeavesTheShownObjectInThem)
{
    const Expanded tree = openExpanded();
    ASSERT_NE(tree.leaf, nullptr);
    TKelListObject *root = tree.root;
    TKelItemObject *one = tree.one;
    QTreeWidgetItem *oneNode = tree.oneNode;
    TKelItemObject *leaf = tree.leaf;
    window->SetListCtrl(leaf);
    window->ChangeFormFromForm(one->Child->GetItem(0));
    Properties->Clipboard.assign(1, leaf);

    oneNode->setExpanded(false);

    EXPECT_EQ(one->Child, nullptr);
    EXPECT_EQ(oneNode->childCount(), 0);
    // The parent handled as if clicked: the root.
    EXPECT_EQ(window->CurrentObject(), root);
    EXPECT_EQ(window->PendingObject(), nullptr);
    EXPECT_TRUE(Properties->Clipboard.empty());
    EXPECT_EQ(questions, 0); // nothing changed

    // Expanding again loads the children anew.
    oneNode->setExpanded(true);
    EXPECT_EQ(oneNode->childCount(), 3);
    EXPECT_NE(one->Child, nullptr);
}

TEST_F(TreeListTest, Collapse_whileAViewerOfTheChildrenRefusesToClose_keepsThemLoaded)
{
    TKelListObject *root = open();
    TKelItemObject *one = root->GetItem(0);
    QTreeWidgetItem *oneNode = node("one");
    oneNode->setExpanded(true);
    window->SetListCtrl(one->GetChild());
    ASSERT_EQ(tabs(), QStringList({"B-children"}));
    viewer(0)->CanClose = false;

    oneNode->setExpanded(false);

    EXPECT_NE(one->Child, nullptr);
    EXPECT_EQ(window->CurrentObject(), one->Child.get());
    EXPECT_EQ(viewer(0)->Data, one->Child.get());
    viewer(0)->CanClose = true;
}

TEST_F(TreeListTest, Collapse_ofAChangedItem_asksAndSavesOnlyOnYes)
{
    int saves = 0;
    libB->AddMethod(std::make_unique<FakeMethod>(
        102, 0,
        [&saves](TKelObject *, const QString &aMessage, TKelMessageTime aTime) {
            if (aMessage == QLatin1String("Save") && aTime == atBefore) {
                ++saves;
                return false; // stored elsewhere
            }
            return true;
        },
        QStringLiteral("saver")));
    struct Case {
        TSaveAnswer answer;
        int saves;
    } cases[] = {{TSaveAnswer::Yes, 1}, {TSaveAnswer::No, 0}, {TSaveAnswer::Cancel, 0}};
    for (const Case &c : cases) {
        saves = 0;
        TKelListObject *root = open();
        TKelItemObject *two = root->GetItem(1);
        QTreeWidgetItem *twoNode = node("two");
        twoNode->setExpanded(true);
        two->SetChanged(true);
        answer = c.answer;
        questions = 0;

        twoNode->setExpanded(false);

        EXPECT_EQ(questions, 1);
        EXPECT_EQ(saves, c.saves);
        EXPECT_EQ(two->Child, nullptr); // dropped whatever the answer
    }
    window.reset();
}

namespace
{

// Items of type 102 store themselves elsewhere (no rows written) and report an error when
// their name is in the list given.
class SaveTest : public TreeListTest
{
protected:
    void SetUp() override
    {
        TreeListTest::SetUp();
        libB->AddMethod(std::make_unique<FakeMethod>(
            102, 0,
            [this](TKelObject *aData, const QString &aMessage, TKelMessageTime aTime) {
                if (aMessage != QLatin1String("Save") || aTime != atBefore)
                    return true;
                const QString name = static_cast<TKelItemObject *>(aData)->GetFBN("name")->GetString();
                saved << name;
                if (failing.contains(name)) {
                    ErrRaise(102, "fake", "cannot_save", name, {ttError});
                    return false;
                }
                return false;
            },
            QStringLiteral("saver")));
    }
    QStringList saved;
    QStringList failing;
    CountingModel model;
};

} // namespace

TEST_F(SaveTest, ExecSave_anErrorAnywhereRollsBackAndSaysSo_elseCommits)
{
    struct Case {
        QStringList failing;
        bool ok;
    } cases[] = {{{}, true}, {{"one"}, false}, {{"two"}, false}, {{"one", "two"}, false}};
    Properties->SetSetting("save_property", "1");
    for (const Case &c : cases) {
        failing = c.failing;
        saved.clear();
        messages.clear();
        model.begins = model.commits = model.rollbacks = 0;
        TKelListObject *root = open(&model);
        root->SetChanged(true);

        EXPECT_EQ(window->ExecSave(), c.ok) << failing.join(',').toStdString();

        EXPECT_EQ(saved, QStringList({"one", "two"}));
        EXPECT_EQ(model.begins, 1);
        EXPECT_EQ(model.commits, c.ok ? 1 : 0);
        EXPECT_EQ(model.rollbacks, c.ok ? 0 : 1);
        EXPECT_EQ(messages.size(), c.ok ? 0 : 1);
        EXPECT_FALSE(Properties->InTransaction);
        EXPECT_FALSE(model.InTransaction);
        // A rolled-back save leaves the project unsaved.
        EXPECT_EQ(root->GetChanged(), !c.ok);
    }
}

TEST_F(SaveTest, ExecSave_withoutTheTransactionBit_startsNone_andWithoutDatabaseOnlySendsSave)
{
    TKelListObject *root = open(&model);
    failing = {"two"};
    EXPECT_FALSE(window->ExecSave());
    EXPECT_EQ(model.begins, 0);
    EXPECT_EQ(model.rollbacks, 0);
    EXPECT_TRUE(messages.isEmpty()); // nothing to roll back; the error itself was reported
    EXPECT_EQ(reported, QStringList({"cannot_save|two"}));
    window.reset();

    QStringList rootMessages;
    libB->AddMethod(std::make_unique<FakeMethod>(
        101, 0,
        [&rootMessages](TKelObject *, const QString &aMessage, TKelMessageTime aTime) {
            rootMessages << QStringLiteral("%1 %2").arg(aMessage).arg(int(aTime));
            return true;
        },
        QStringLiteral("root")));
    root = open();
    saved.clear();
    EXPECT_TRUE(window->ExecSave());
    EXPECT_EQ(rootMessages.filter("Save"), QStringList({"Save 0"}));
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(window->SaveQuestionText(), "Save " + root->GetCaption() + "?");
    window.reset();
}

TEST_F(SaveTest, Close_asksOnlyWhenChangedAndDataIsUsed_cancelKeepsTheWindow)
{
    struct Case {
        bool useData;
        TSaveAnswer answer;
        int questions;
        bool closed;
        int saves;
    } cases[] = {
        {false, TSaveAnswer::Cancel, 0, true, 0},
        {true, TSaveAnswer::Cancel, 1, false, 0},
        {true, TSaveAnswer::No, 1, true, 0},
        {true, TSaveAnswer::Yes, 1, true, 2},
    };
    for (const Case &c : cases) {
        Properties->UseData = c.useData;
        answer = c.answer;
        questions = 0;
        saved.clear();
        TKelListObject *root = open(&model);
        root->SetChanged(true);

        EXPECT_EQ(window->close(), c.closed);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(saved.size(), c.saves);
    }
    Properties->UseData = true;
}

TEST_F(TreeListTest, CopyAndPaste_copyTheMarkedItemsOrTheShownItem_intoTheShownList)
{
    TKelListObject *root = open();
    root->GetItem(1)->SetSelected(true);

    window->ExecCopy();
    ASSERT_EQ(Properties->Clipboard.size(), 1u);
    EXPECT_EQ(Properties->Clipboard.front(), root->GetItem(1));

    window->ExecPaste();
    ASSERT_EQ(root->Count(), 3);
    EXPECT_EQ(root->GetItem(2)->GetFBN("name")->GetString(), "two");
    EXPECT_TRUE(root->GetItem(2)->Inserted);
    // The new item got its node.
    EXPECT_EQ(window->eTree->topLevelItem(0)->childCount(), 3);

    // An item shown by itself is copied itself, and pasted into its list.
    TKelItemObject *leaf = root->GetItem(0)->GetChild()->GetItem(0);
    window->SetListCtrl(leaf);
    window->ExecCopy();
    ASSERT_EQ(Properties->Clipboard.size(), 1u);
    EXPECT_EQ(Properties->Clipboard.front(), leaf);
    window->ExecPaste();
    EXPECT_EQ(root->GetItem(0)->Child->Count(), 4);
}

TEST_F(TreeListTest, CopyToFile_withoutTheScript_reportsTheFile_pasteFromFileCancelledRunsNothing)
{
    open();
    window->ExecCopyToFile();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.first().startsWith("Cannot_exist_file|"));
    EXPECT_TRUE(reported.first().endsWith("/Copy.ifps3"));

    QString chosen;
    SetFileDialogHook([&chosen](const TFileDialogRequest &aRequest) {
        EXPECT_TRUE(aRequest.filter.contains("*.ifps3"));
        return chosen;
    });
    events.clear();
    window->ExecPasteFromFile();
    EXPECT_TRUE(events.isEmpty()); // cancelled: nothing ran, nothing refreshed
    EXPECT_EQ(reported.size(), 1);

    chosen = dir.path() + "/Paste.ifps3";
    QFile script(chosen);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("begin\r\nend.\r\n");
    script.close();
    window->ExecPasteFromFile();
    EXPECT_EQ(events, QStringList({"refresh A1", "refresh A2", "refresh B1"}));
}

TEST_F(TreeListTest, Shortcuts_runTheWindowsCommandsFromTheTrees_butLeaveTheEditorsTheirKeys)
{
    TKelListObject *root = open();
    root->GetItem(0)->SetSelected(true);
    Properties->Clipboard.clear();

    // In a page's editor Ctrl+C copies text, not objects.
    FakeViewer *page = viewer(0);
    page->Edit->setText("abc");
    page->Edit->selectAll();
    QTest::keyClick(page->Edit, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(Properties->Clipboard.empty());
    QTest::keyClick(page->Edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(root->Count(), 2);

    // In the object tree it copies the objects, which the tree would otherwise keep for itself.
    QTest::keyClick(window->eTree, Qt::Key_C, Qt::ControlModifier);
    ASSERT_EQ(Properties->Clipboard.size(), 1u);
    EXPECT_EQ(Properties->Clipboard.front(), root->GetItem(0));
    QTest::keyClick(window->eActions, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(root->Count(), 3);

    // A key no control of the page takes reaches the window.
    Properties->Clipboard.clear();
    QTest::keyClick(page->Button, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Properties->Clipboard.size(), 1u);
}

TEST_F(TreeListTest, ActionTree_runsCommandsOnDoubleClick_rootEntriesDoNothing)
{
    TKelListObject *root = open();
    QStringList roots;
    for (int i = 0; i < window->eActions->topLevelItemCount(); ++i)
        roots << window->eActions->topLevelItem(i)->text(0);
    EXPECT_EQ(roots, QStringList({"Commands", "Save", "Edit"}));
    EXPECT_EQ(window->eActions->topLevelItem(2)->childCount(), 4);

    window->eActions->setCurrentItem(window->eActions->topLevelItem(2));
    window->eActionsClick();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Properties->Clipboard.empty());

    root->GetItem(1)->SetSelected(true);
    window->eActions->setCurrentItem(window->eActions->topLevelItem(2)->child(0));
    window->eActionsClick();
    ASSERT_TRUE(waitFor([] { return Properties->Clipboard.size() == 1u; }));
    EXPECT_EQ(Properties->Clipboard.front(), root->GetItem(1));

    // The commands entry keeps the expansion the user gave it.
    QTreeWidgetItem *commands = window->FindActionNode(window->CommandsNodeAction());
    commands->setExpanded(false);
    window->SetListCtrl(root->GetItem(0));
    EXPECT_FALSE(window->CommandsExpanded());
    EXPECT_FALSE(commands->isExpanded());
}

TEST_F(TreeListTest, Popup_listsTheNodesCommands_aCommandUnderAHiddenOneAtTheTop)
{
    open();
    QTreeWidgetItem *oneNode = node("one");
    window->eTree->setCurrentItem(oneNode);
    window->pmPopup();
    QStringList items;
    for (QAction *action : window->pm->actions())
        items << action->text();
    EXPECT_EQ(items, QStringList({"Open", "Under hidden"}));
    EXPECT_EQ(window->PopupStock()->ActiveItem, TFrmTreeList::NodeObject(oneNode));
}

// A right click highlights the node the pop-up is for; a pop-up closed without a command that
// shows another object gives the highlight back to the node of the object shown, so the tree
// never points at one object while the page and the commands are another's.
TEST_F(TreeListTest, PopupClosedWithoutACommand_theHighlightGoesBackToTheShownObjectsNode)
{
    TKelListObject *root = open();
    window->SetListCtrl(root->GetItem(1)); // "two" shown
    QTreeWidgetItem *oneNode = node("one");
    ASSERT_NE(oneNode, nullptr);
    const QPoint at = window->eTree->visualItemRect(oneNode).center();
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, window->eTree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(window->eTree->viewport(), &rightClick);
    EXPECT_EQ(window->eTree->currentItem(), oneNode);
    EXPECT_EQ(window->PopupStock()->ActiveItem, TFrmTreeList::NodeObject(oneNode));
    ASSERT_TRUE(window->pm->isVisible());

    window->pm->hide();
    EXPECT_TRUE(waitFor([&] { return window->eTree->currentItem() == node("two"); }));
    EXPECT_EQ(window->CurrentObject(), root->GetItem(1));

    // A command of the pop-up that shows the right-clicked object moves the highlight there, also
    // when the closed pop-up's own turn came first (a command that waits on a server lets it).
    QCoreApplication::sendEvent(window->eTree->viewport(), &rightClick);
    window->pm->hide();
    ASSERT_TRUE(waitFor([&] { return window->eTree->currentItem() == node("two"); }));
    window->SetListCtrl(root->GetItem(0));
    EXPECT_EQ(window->eTree->currentItem(), oneNode);
    EXPECT_EQ(window->CurrentObject(), root->GetItem(0));
}

TEST_F(TreeListTest, ObjectEvents_applyRenamesTheNode_removeDeletesIt)
{
    TKelListObject *root = open();
    TKelItemObject *two = root->GetItem(1);
    window->SetListCtrl(two);
    two->BeginEdit();
    two->GetFBN("name")->SetString("zwei");
    ASSERT_TRUE(two->ApplyEdit());
    EXPECT_NE(node("zwei"), nullptr);
    EXPECT_EQ(node("two"), nullptr);

    two->Remove();
    EXPECT_EQ(node("zwei"), nullptr);
    EXPECT_EQ(window->eTree->topLevelItem(0)->childCount(), 1);
}

// An item that leaves its list while it, or something below it, is shown (a table dropped from its
// own page, or while its fields show): its node goes, and the window shows the list that held it.
// A new item not yet in its list stays shown.
TEST_F(TreeListTest, AnItemLeavingItsListWhileShown_theListThatHeldItIsShown_aNewItemStays)
{
    const Expanded tree = openExpanded();
    ASSERT_NE(tree.leaf, nullptr);
    window->SetListCtrl(tree.leaf);
    tree.one->Remove();
    EXPECT_TRUE(waitFor([&] { return window->CurrentObject() == tree.root; }));
    EXPECT_EQ(node("one"), nullptr);
    EXPECT_EQ(tabs(), QStringList({"A1", "A2", "B1"}));

    TKelItemObject *two = tree.root->GetItem(0);
    window->SetListCtrl(two);
    two->Remove();
    EXPECT_TRUE(waitFor([&] { return window->CurrentObject() == tree.root; }));
    EXPECT_EQ(window->eTree->topLevelItem(0)->childCount(), 0);

    TKelItemObject *fresh = tree.root->GetChild(); // as "New" makes one, before its OK
    fresh->TypeObject = 102;
    window->SetListCtrl(fresh);
    window->hndlRefresh(nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->ChangeFormTimer->isActive());
    EXPECT_EQ(window->CurrentObject(), fresh);
}

// A list reloaded below an open node (as an XML file's element list is when the file is read
// again, or a table list when its connection reconnects) frees the objects of the nodes there: a
// click on such a node does nothing, and the next refresh puts the nodes of the new list in
// their place. A list refilled while shown (a refresh of the shown list) leaves one node per item.
TEST_F(TreeListTest, RefreshedLists_replaceTheNodesBelowThem_aNodeOfAFreedObjectDoesNothing)
{
    const Expanded tree = openExpanded();
    ASSERT_NE(tree.leaf, nullptr);
    window->SetListCtrl(tree.root);
    QTreeWidgetItem *stale = tree.oneNode->child(1);
    window->eTree->scrollToItem(stale);
    const QPoint staleAt = window->eTree->visualItemRect(stale).center();
    events.clear();

    tree.one->Child.reset();
    TKelListObject *reloaded = tree.one->GetChild();
    ASSERT_EQ(reloaded->Count(), 3);

    QTest::mouseClick(window->eTree->viewport(), Qt::LeftButton, {}, staleAt);
    EXPECT_EQ(window->eTree->currentItem(), stale);
    EXPECT_EQ(TFrmTreeList::NodeObject(stale), nullptr);
    EXPECT_EQ(window->CurrentObject(), tree.root);
    EXPECT_TRUE(events.isEmpty()) << events.join(u'|').toStdString();
    window->eTree->setCurrentItem(stale);
    window->pmPopup();
    EXPECT_TRUE(window->pm->isEmpty());

    window->hndlRefresh(nullptr);
    const auto childObjects = [](QTreeWidgetItem *aNode) {
        QList<TKelObject *> objects;
        for (int i = 0; i < aNode->childCount(); ++i)
            objects << TFrmTreeList::NodeObject(aNode->child(i));
        return objects;
    };
    const auto itemsOf = [](TKelListObject *aList) {
        QList<TKelObject *> items;
        for (int i = 0; i < aList->Count(); ++i)
            items << aList->GetItem(i);
        return items;
    };
    EXPECT_EQ(childObjects(tree.oneNode), itemsOf(reloaded));
    EXPECT_TRUE(tree.oneNode->isExpanded());

    // The new nodes work.
    window->ListFromMode(tree.oneNode->child(2));
    EXPECT_EQ(window->CurrentObject(), reloaded->GetItem(2));
    window->SetListCtrl(reloaded);

    // Shown and refilled twice: one node per item, in the list's order.
    for (int pass = 0; pass < 2; ++pass) {
        reloaded->Clear();
        for (const char *name : {"d", "a", "c", "b"})
            addItem(reloaded, 104, QString::fromLatin1(name));
        reloaded->SortFields->AddField(QStringLiteral("name"), kft_integer, QStringLiteral("-1"));
        reloaded->Sort();
        reloaded->RefreshObject();
        EXPECT_EQ(childObjects(tree.oneNode), itemsOf(reloaded)) << "pass " << pass;
    }
    QStringList captions;
    for (int i = 0; i < tree.oneNode->childCount(); ++i)
        captions << tree.oneNode->child(i)->text(0);
    EXPECT_EQ(captions, QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(tree.root->GetItem(1), TFrmTreeList::NodeObject(window->eTree->topLevelItem(0)->child(1)));
}
