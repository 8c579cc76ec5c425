// User scenarios of the FTP project: a connection made in the program's FTP window, connected,
// browsed, and the server changed through the listing's commands, in passive and active mode;
// what is stored keeps no password.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>

#include "ftpserver.h"
#include "kelfviewlist.h"
#include "keluerror.h"
#include "programtest.h"
#include "progresscancel.h"

namespace
{

class FtpScenario : public ProgramTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        QString why;
        ASSERT_TRUE(server.Start(why)) << why.toStdString();
        server.Put(QStringLiteral("pub/readme.txt"), "read me");
        server.Put(QStringLiteral("pub/old.txt"), "old");
    }
    static bool ContextMenu(QTableView *aGrid, const QPoint &aAt, const QString &aEntry)
    {
        RightClick(aGrid->viewport(), aAt);
        return ClickMenuEntry(aEntry);
    }
    static QPoint CellCentre(QTableView *aGrid, int aRow, int aCol)
    {
        return aGrid->visualRect(aGrid->model()->index(aRow, aCol)).center();
    }
    // The program's FTP window brought to the front as a user clicks its tab.
    static QWidget *FtpWindow()
    {
        // Its pages are made when its tab first shows it.
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *bar : top->findChildren<QTabBar *>())
                for (int i = 0; i < bar->count(); ++i)
                    if (bar->tabText(i).remove(u'&') == QStringLiteral("FTP") && bar->isVisible() &&
                        bar->currentIndex() != i)
                        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        QWidget *window = nullptr;
        waitFor([&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *tree : top->findChildren<TFrmTreeList *>())
                    if (tree->findChild<QWidget *>(QStringLiteral("FrmFtpList")) ||
                        tree->findChild<QWidget *>(QStringLiteral("FrmFtpDirList")))
                        window = tree;
            return window != nullptr;
        });
        if (!window)
            return nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *bar : top->findChildren<QTabBar *>())
                for (int i = 0; i < bar->count(); ++i)
                    if (bar->tabText(i).remove(u'&') == QStringLiteral("FTP") && bar->isVisible())
                        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
        waitFor([&] { return window->isVisible(); });
        return window;
    }
    // The visible grid of the page named aPage in the FTP window.
    static QTableView *Grid(const char *aPage)
    {
        QTableView *grid = nullptr;
        waitFor([&] {
            QWidget *window = FtpWindow();
            QWidget *page = window ? window->findChild<QWidget *>(QLatin1String(aPage)) : nullptr;
            grid = page ? page->findChild<QTableView *>() : nullptr;
            return grid && grid->isVisible();
        });
        return grid;
    }
    // The texts of a row as the page draws its cells.
    static QStringList RowTexts(QTableView *aGrid, int aRow)
    {
        QStringList texts;
        TKelFListViewer *page = nullptr;
        for (QWidget *w = aGrid; w && !page; w = w->parentWidget())
            page = qobject_cast<TKelFListViewer *>(w);
        if (!page || !page->grd->OnGetCellData)
            return texts;
        for (int c = 0; c < page->TbHeader->Count(); ++c) {
            TTbGrdHdr *header = page->TbHeader->GetHeader(c);
            page->grd->OnGetCellData(c, aRow + 1, header);
            auto *text = dynamic_cast<TTbGrdStrHdr *>(header);
            texts << (text ? text->Value : QString());
        }
        return texts;
    }
    static int RowOf(QTableView *aGrid, const QString &aText)
    {
        for (int r = 0; r < aGrid->model()->rowCount(); ++r)
            if (RowTexts(aGrid, r).contains(aText))
                return r;
        return -1;
    }
    static QString Dump(QTableView *aGrid)
    {
        QStringList rows;
        for (int r = 0; r < aGrid->model()->rowCount(); ++r) {
            rows << RowTexts(aGrid, r).join(u'|');
        }
        QStringList pages;
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *w : top->findChildren<QWidget *>())
                if (w->objectName().startsWith(QStringLiteral("Frm")))
                    pages << w->objectName() + (w->isVisible() ? QStringLiteral("+") : QStringLiteral("-"));
        return rows.join(u'\n') + QStringLiteral(" pages: ") + pages.join(u' ');
    }
    QByteArray Store() const
    {
        QFile f(home.filePath(QStringLiteral("FTP/FTP.xml")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTableView *NewLoopback();
    QTableView *OpenLoopback();

    FtpServer server;
};

} // namespace

// A new connection "loopback" to the server's "pub", in the mode of the parameter, connected from
// the list of connections; the list afterwards.
QTableView *FtpScenario::NewLoopback()
{
    QTableView *connections = Grid("FrmFtpList");
    if (!connections)
        return nullptr;
    if (!ContextMenu(connections, QPoint(40, connections->viewport()->height() - 8), QStringLiteral("New"))) {
        ADD_FAILURE() << MenuEntries().join(u'|').toStdString();
        return nullptr;
    }
    auto *name = WaitFor<QLineEdit>(QStringLiteral("eConnection"));
    if (!name)
        return nullptr;
    TypeInto(name, QStringLiteral("loopback"));
    TypeInto(Find<QLineEdit>(QStringLiteral("eHost")), QStringLiteral("127.0.0.1"));
    TypeInto(Find<QLineEdit>(QStringLiteral("ePort")), QString::number(server.Port));
    TypeInto(Find<QLineEdit>(QStringLiteral("eUserid")), server.User);
    TypeInto(Find<QLineEdit>(QStringLiteral("ePassword")), server.Password);
    TypeInto(Find<QLineEdit>(QStringLiteral("eDirectory")), QStringLiteral("pub"));
    auto *passive = Find<QCheckBox>(QStringLiteral("ePasive"));
    if (!passive)
        return nullptr;
    if (passive->isChecked() != GetParam())
        QTest::mouseClick(passive, Qt::LeftButton, {}, QPoint(8, passive->height() / 2));
    QTest::mouseClick(Find<QAbstractButton>(QStringLiteral("bOk")), Qt::LeftButton);

    // Connect from the list: the status column says so.
    connections = Grid("FrmFtpList");
    if (!connections || !waitFor([&] { return RowOf(connections, QStringLiteral("loopback")) == 0; })) {
        ADD_FAILURE() << (connections ? Dump(connections).toStdString() : std::string("no list"));
        return nullptr;
    }
    if (!ContextMenu(connections, CellCentre(connections, 0, 1), QStringLiteral("Connect"))) {
        ADD_FAILURE() << MenuEntries().join(u'|').toStdString();
        return nullptr;
    }
    EXPECT_TRUE(waitFor([&] { return RowOf(connections, QStringLiteral("Connected")) == 0; }));
    return connections;
}

// The new connection "loopback" opened by a double click: its listing of /pub/ with the server's
// files; nullptr (the failure added) when it does not show.
QTableView *FtpScenario::OpenLoopback()
{
    QTableView *connections = NewLoopback();
    if (!connections) {
        ADD_FAILURE() << "no FTP window";
        return nullptr;
    }
    QTest::mouseDClick(connections->viewport(), Qt::LeftButton, {}, CellCentre(connections, 0, 1));
    QTableView *files = Grid("FrmFtpDirList");
    if (!files || !waitFor([&] { return RowOf(files, QStringLiteral("old")) >= 0; })) {
        ADD_FAILURE() << (files ? Dump(files).toStdString() : std::string("no listing page"));
        return nullptr;
    }
    return files;
}

TEST_P(FtpScenario, newConnection_browse_changeTheServer_andReopenWithoutRetyping)
{
    Start();
    // Open it: the listing of /pub/ shows the server's files.
    QTableView *files = OpenLoopback();
    ASSERT_NE(files, nullptr);
    EXPECT_GE(RowOf(files, QStringLiteral("readme")), 0);
    // The names are in view: the listing opens scrolled to its first column.
    EXPECT_EQ(files->horizontalScrollBar()->value(), 0);

    // Enter (Open) on a file changes no directory: the listing stays, and no error comes up.
    const int readme = RowOf(files, QStringLiteral("readme"));
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, CellCentre(files, readme, 1));
    files->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(files, Qt::Key_Return);

    // F7 makes a directory; Ctrl+Del deletes the chosen file on the server.
    answers.Add([](QWidget *aDialog) {
        auto *edit = aDialog->findChild<QLineEdit *>();
        QTest::keyClicks(edit, QStringLiteral("made here"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    files->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(files, Qt::Key_F7);
    EXPECT_TRUE(waitFor([&] { return QFileInfo(server.Path(QStringLiteral("pub/made here"))).isDir(); }));
    ASSERT_TRUE(waitFor([&] { return RowOf(files, QStringLiteral("made here")) >= 0; }));
    EXPECT_EQ(Grid("FrmFtpDirList"), files);
    EXPECT_TRUE(FrmError == nullptr) << FrmError->eError->toPlainText().toStdString();
    const int old = RowOf(files, QStringLiteral("old"));
    ASSERT_GE(old, 0);
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, CellCentre(files, old, 1));
    QTest::keyClick(files, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(server.Path(QStringLiteral("pub/old.txt"))); }));
    EXPECT_TRUE(waitFor([&] { return RowOf(files, QStringLiteral("old")) < 0; }));
    EXPECT_EQ(server.Read(QStringLiteral("pub/readme.txt")), QByteArray("read me"));

    // Closing asks whether to save: Yes. The store holds the connection without its password.
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("Yes")); });
    Stop();
    const QByteArray stored = Store();
    EXPECT_TRUE(stored.contains("loopback")) << stored.toStdString();
    EXPECT_FALSE(stored.contains(server.Password.toUtf8()));

    // After a restart the connection opens without retyping.
    Start();
    QTableView *connections = Grid("FrmFtpList");
    ASSERT_NE(connections, nullptr);
    ASSERT_TRUE(waitFor([&] { return RowOf(connections, QStringLiteral("loopback")) == 0; }));
    ASSERT_TRUE(ContextMenu(connections, CellCentre(connections, 0, 1), QStringLiteral("Connect")));
    EXPECT_TRUE(waitFor([&] { return RowOf(connections, QStringLiteral("Connected")) == 0; }));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

// The server stops answering while a file is deleted from the listing (Ctrl+Del): the progress
// window shows what waits, with Cancel; a click on Cancel ends the wait and the error window says
// so. Once the server answers again the next delete logs in anew and deletes its file.
TEST_P(FtpScenario, aDeleteTheServerKeepsWaiting_endsWithCancel_andTheNextDeleteLogsInAnew)
{
    Start();
    QTableView *files = OpenLoopback();
    ASSERT_NE(files, nullptr);
    const auto deleteRow = [&](const QString &aName) {
        const int row = RowOf(files, aName);
        ASSERT_GE(row, 0) << Dump(files).toStdString();
        QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, CellCentre(files, row, 1));
        files->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(files, Qt::Key_Delete, Qt::ControlModifier);
    };
    ProgressCanceller user;
    const QStringList &shown = user.Shown;

    ASSERT_TRUE(server.PauseOn("DELE"));
    deleteRow(QStringLiteral("old"));
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no error shown";
    server.Continue();
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Delete /pub/old.txt ("))) << shown[0].toStdString();
    EXPECT_TRUE(FrmError->eError->toPlainText().contains(QStringLiteral("Canceled by the user")))
        << FrmError->eError->toPlainText().toStdString();
    FrmError->close();
    EXPECT_TRUE(waitFor([] { return !FrmProgress; }));
    EXPECT_GE(RowOf(files, QStringLiteral("old")), 0); // not known to be gone

    deleteRow(QStringLiteral("readme"));
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(server.Path(QStringLiteral("pub/readme.txt"))); }));
    EXPECT_TRUE(waitFor([&] { return RowOf(files, QStringLiteral("readme")) < 0; }));
    EXPECT_TRUE(shown.size() == 1 && !(FrmError && FrmError->isVisible()))
        << shown.join(u'\n').toStdString()
        << (FrmError ? FrmError->eError->toPlainText().toStdString() : std::string());
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
}

// The user uploads a large file from the listing's menu and cancels it while the server has
// stopped taking the data: once the server answers again the part it got is deleted, the error
// window says the upload was cancelled, and the listing shows no such file.
TEST_P(FtpScenario, aCancelledUpload_leavesNothingOfTheFileOnTheServer)
{
    Start();
    QTableView *files = OpenLoopback();
    ASSERT_NE(files, nullptr);
    QTemporaryDir local;
    const QString big = local.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(30 * 1024 * 1024, 'u'));
    }
    answers.Add([big](QWidget *aDialog) { // the file dialog: the path typed, Open clicked
        auto *dialog = qobject_cast<QFileDialog *>(aDialog);
        ASSERT_NE(dialog, nullptr);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        dialog->setDirectory(QFileInfo(big).path());
        QTest::keyClicks(name, QFileInfo(big).fileName());
        if (QWidget *completion = QApplication::activePopupWidget())
            completion->hide();
        QTest::mouseClick(dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))
                              ->button(QDialogButtonBox::Open),
                          Qt::LeftButton);
    });
    ASSERT_TRUE(server.PauseOn("DATA")); // the server stops once the first bytes are in its file
    bool cancelled = false;
    QTimer user; // the user's Cancel on the progress of the upload that stalled
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!cancelled && FrmProgress && FrmProgress->isVisible() && FrmProgress->bCancel->isVisible() &&
            QFileInfo(server.Path(QStringLiteral("pub/big.bin"))).size() > 0) {
            cancelled = true;
            QTest::mouseClick(FrmProgress->bCancel, Qt::LeftButton);
        } else if (cancelled) {
            server.Continue();
        }
    });
    user.start();
    const int readme = RowOf(files, QStringLiteral("readme"));
    ASSERT_GE(readme, 0);
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, CellCentre(files, readme, 1));
    ASSERT_TRUE(ContextMenu(files, CellCentre(files, readme, 1), QStringLiteral("Upload file")))
        << MenuEntries().join(u'|').toStdString();
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "no error shown";
    user.stop();
    server.Continue();
    EXPECT_TRUE(cancelled);
    const QString told = FrmError->eError->toPlainText();
    EXPECT_TRUE(told.contains(QStringLiteral("Canceled by the user"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("partial file"))) << told.toStdString();
    EXPECT_FALSE(QFileInfo::exists(server.Path(QStringLiteral("pub/big.bin"))));
    FrmError->close();
    EXPECT_TRUE(waitFor([] { return !FrmProgress; }));
    EXPECT_EQ(server.Read(QStringLiteral("pub/readme.txt")), QByteArray("read me"));
    EXPECT_LT(RowOf(files, QStringLiteral("big")), 0);
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
}

// The connection expanded in the Navigate tree, its listing refreshed (Ctrl+R) twice with a file
// added on the server in between: the tree holds the listing once and its nodes open what they
// show. A node whose entry went with a change of the listing that told no one does nothing when
// clicked, and the next refresh replaces it.
TEST_P(FtpScenario, refreshedListing_theTreeHoldsItOnce_andANodeOfAFreedEntryDoesNothing)
{
    server.Put(QStringLiteral("pub/sub/inner.txt"), "in");
    Start();
    ASSERT_NE(NewLoopback(), nullptr);
    auto *window = qobject_cast<TFrmTreeList *>(FtpWindow());
    ASSERT_NE(window, nullptr);
    QTreeWidget *tree = window->eTree;
    QTreeWidgetItem *connection = nullptr;
    ASSERT_TRUE(waitFor([&] {
        connection =
            tree->findItems(QStringLiteral("loopback"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
        return connection != nullptr;
    }));
    auto *connectionItem = dynamic_cast<TKelItemObject *>(TFrmTreeList::NodeObject(connection));
    ASSERT_NE(connectionItem, nullptr);
    const auto click = [tree, window](QTreeWidgetItem *aNode) {
        tree->scrollToItem(aNode);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(aNode).center());
        EXPECT_TRUE(waitFor([window] { return !window->ChangeFormTimer->isActive(); }));
    };
    const auto nameOf = [](QTreeWidgetItem *aNode) {
        auto *item = dynamic_cast<TKelItemObject *>(TFrmTreeList::NodeObject(aNode));
        TMavField *name = item ? item->GetFBN(QStringLiteral("name")) : nullptr;
        return name ? name->GetValue() : QStringLiteral("<gone>");
    };
    // The names below the connection's node, and whether they are the listing's entries.
    const auto names = [&] {
        QStringList list;
        for (int i = 0; i < connection->childCount(); ++i)
            list << nameOf(connection->child(i));
        return list;
    };
    const auto inStep = [&] {
        TKelListObject *listing = connectionItem->Child.get();
        if (!listing || listing->Count() != connection->childCount())
            return false;
        for (int i = 0; i < listing->Count(); ++i)
            if (TFrmTreeList::NodeObject(connection->child(i)) != listing->GetItem(i))
                return false;
        return true;
    };

    // The connection's node opens the listing; the arrow key expands it.
    click(connection);
    QTest::keyClick(tree, Qt::Key_Right);
    ASSERT_TRUE(waitFor([&] { return connection->isExpanded() && connection->childCount() == 3; }))
        << names().join(u'|').toStdString();
    EXPECT_EQ(names(), QStringList({"sub", "old", "readme"}));

    // Each refresh finds a file more.
    QTableView *files = nullptr;
    for (const char *added : {"new", "more"}) {
        server.Put(QStringLiteral("pub/%1.txt").arg(QLatin1String(added)), "added");
        files = Grid("FrmFtpDirList");
        ASSERT_NE(files, nullptr) << "no listing page";
        files->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(files, Qt::Key_R, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return inStep() && names().contains(QLatin1String(added)); }))
            << names().join(u'|').toStdString();
    }
    EXPECT_EQ(names(), QStringList({"sub", "more", "new", "old", "readme"}));

    // A file's node shows the file; a directory's node opens its listing.
    click(connection->child(3));
    EXPECT_EQ(window->CurrentObject(), TFrmTreeList::NodeObject(connection->child(3)));
    auto *sub = dynamic_cast<TKelItemObject *>(TFrmTreeList::NodeObject(connection->child(0)));
    ASSERT_NE(sub, nullptr);
    click(connection->child(0));
    EXPECT_TRUE(waitFor([&] { return sub->Child && window->CurrentObject() == sub->Child.get(); }));

    // The root shown, the listing emptied as a script's Clear does: its entries go, nobody is told.
    click(tree->topLevelItem(0));
    TKelObject *shown = window->CurrentObject();
    ASSERT_EQ(shown, window->Root());
    QTreeWidgetItem *stale = connection->child(2);
    const QRect staleAt = tree->visualItemRect(stale);
    connectionItem->Child->Clear();
    ASSERT_EQ(TFrmTreeList::NodeObject(stale), nullptr);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, staleAt.center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, staleAt.center());
    EXPECT_TRUE(waitFor([&] { return !window->ChangeFormTimer->isActive(); }));
    EXPECT_EQ(window->CurrentObject(), shown);

    // The listing again, refreshed: the tree follows it.
    click(connection);
    files = Grid("FrmFtpDirList");
    ASSERT_NE(files, nullptr);
    files->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(files, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return inStep() && connection->childCount() == 5; }))
        << names().join(u'|').toStdString();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
}

// Save to XML of a connection writes its fields and, below them, its listing read from the
// server; a directory gone from the server is told in plain words when the tree's F5 or Ctrl+R
// refreshes it, and the tree's Ctrl+R lists what the server has now.
TEST_P(FtpScenario, saveToXmlWritesTheListing_andTheTreeRefreshesIt_tellingAGoneDirectoryPlainly)
{
    server.Put(QStringLiteral("pub/nested/inner.txt"), "in");
    Start();
    QTableView *connections = NewLoopback();
    ASSERT_NE(connections, nullptr);

    const QString xml = home.filePath(QStringLiteral("ftp.xml"));
    AnswerFile(xml);
    ASSERT_TRUE(ContextMenu(connections, CellCentre(connections, 0, 1), QStringLiteral("Save to XML")))
        << MenuEntries().join(u'|').toStdString();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(xml) && answers.Done(); }));
    QFile file(xml);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    const qsizetype host = saved.indexOf(QStringLiteral("127.0.0.1"));
    EXPECT_GE(host, 0) << saved.toStdString();
    for (const char *entry : {">nested<", ">readme<", ">old<"})
        EXPECT_GT(saved.indexOf(QLatin1String(entry)), host) << entry << "\n" << saved.toStdString();
    EXPECT_FALSE(saved.contains(QStringLiteral("inner"))) << "a subdirectory is not listed";
    EXPECT_FALSE(saved.contains(server.Password)) << "the password is not written";

    // The listing of /pub/nested/ opened from the tree.
    auto *window = qobject_cast<TFrmTreeList *>(FtpWindow());
    ASSERT_NE(window, nullptr);
    QTreeWidget *tree = window->eTree;
    QTreeWidgetItem *connection = nullptr;
    ASSERT_TRUE(waitFor([&] {
        connection =
            tree->findItems(QStringLiteral("loopback"), Qt::MatchExactly | Qt::MatchRecursive).value(0);
        return connection != nullptr;
    }));
    const auto click = [&](QTreeWidgetItem *aNode) {
        tree->scrollToItem(aNode);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(aNode).center());
        EXPECT_TRUE(waitFor([window] { return !window->ChangeFormTimer->isActive(); }));
    };
    click(connection);
    QTest::keyClick(tree, Qt::Key_Right);
    QTreeWidgetItem *nested = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; connection->isExpanded() && i < connection->childCount(); ++i)
            if (connection->child(i)->text(0).startsWith(QStringLiteral("nested")))
                nested = connection->child(i);
        return nested != nullptr;
    }));
    click(nested);
    QTableView *files = Grid("FrmFtpDirList");
    ASSERT_NE(files, nullptr);
    ASSERT_TRUE(waitFor([&] { return RowOf(files, QStringLiteral("inner")) >= 0; }))
        << Dump(files).toStdString();

    // Back in the main window after the file dialog, as the desktop brings the user back.
    window->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    // A file more on the server: Ctrl+R in the tree lists it.
    server.Put(QStringLiteral("pub/nested/more.txt"), "more");
    tree->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(tree, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return RowOf(files, QStringLiteral("more")) >= 0; }))
        << Dump(files).toStdString();

    // The directory gone from the server: F5 in the tree says so in plain words.
    QDir(server.Path(QStringLiteral("pub/nested"))).removeRecursively();
    window->window()->activateWindow(); // after the listing's progress window
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->window()));
    tree->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(tree, Qt::Key_F5);
    ASSERT_TRUE(waitFor([] { return FrmError && FrmError->isVisible(); })) << "nothing told";
    const QString told = FrmError->eError->toPlainText();
    EXPECT_TRUE(told.contains(QStringLiteral("The directory /pub/nested/ no longer exists on the server")))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("response:")) || told.contains(QStringLiteral("QUOT")))
        << told.toStdString();
    FrmError->bOk->click();
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
    answers.Add([](QWidget *aBox) { ClickButton(aBox, QStringLiteral("No")); });
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpScenario, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &aInfo) {
                             return aInfo.param ? std::string("Passive") : std::string("Active");
                         });
