// User scenarios of the FTP project: a connection made in the program's FTP window, connected,
// browsed, and the server changed through the listing's commands, in passive and active mode;
// what is stored keeps no password.
#include <QCheckBox>
#include <QTabBar>
#include <QTableView>
#include <QTreeWidget>

#include "ftpserver.h"
#include "kelfviewlist.h"
#include "programtest.h"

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

    FtpServer server;
};

} // namespace

TEST_P(FtpScenario, newConnection_browse_changeTheServer_andReopenWithoutRetyping)
{
    Start();
    QTableView *connections = Grid("FrmFtpList");
    ASSERT_NE(connections, nullptr) << "no FTP window";
    ASSERT_TRUE(
        ContextMenu(connections, QPoint(40, connections->viewport()->height() - 8), QStringLiteral("New")))
        << MenuEntries().join(u'|').toStdString();
    auto *name = WaitFor<QLineEdit>(QStringLiteral("eConnection"));
    ASSERT_NE(name, nullptr) << "no connection page";
    TypeInto(name, QStringLiteral("loopback"));
    TypeInto(Find<QLineEdit>(QStringLiteral("eHost")), QStringLiteral("127.0.0.1"));
    TypeInto(Find<QLineEdit>(QStringLiteral("ePort")), QString::number(server.Port));
    TypeInto(Find<QLineEdit>(QStringLiteral("eUserid")), server.User);
    TypeInto(Find<QLineEdit>(QStringLiteral("ePassword")), server.Password);
    TypeInto(Find<QLineEdit>(QStringLiteral("eDirectory")), QStringLiteral("pub"));
    auto *passive = Find<QCheckBox>(QStringLiteral("ePasive"));
    ASSERT_NE(passive, nullptr);
    if (passive->isChecked() != GetParam())
        QTest::mouseClick(passive, Qt::LeftButton, {}, QPoint(8, passive->height() / 2));
    QTest::mouseClick(Find<QAbstractButton>(QStringLiteral("bOk")), Qt::LeftButton);

    // Connect from the list: the status column says so.
    connections = Grid("FrmFtpList");
    ASSERT_NE(connections, nullptr);
    ASSERT_TRUE(waitFor([&] { return RowOf(connections, QStringLiteral("loopback")) == 0; }))
        << Dump(connections).toStdString();
    ASSERT_TRUE(ContextMenu(connections, CellCentre(connections, 0, 1), QStringLiteral("Connect")))
        << MenuEntries().join(u'|').toStdString();
    EXPECT_TRUE(waitFor([&] { return RowOf(connections, QStringLiteral("Connected")) == 0; }));

    // Open it: the listing of /pub/ shows the server's files.
    QTest::mouseDClick(connections->viewport(), Qt::LeftButton, {}, CellCentre(connections, 0, 1));
    QTableView *files = Grid("FrmFtpDirList");
    ASSERT_NE(files, nullptr) << "no listing page";
    ASSERT_TRUE(waitFor([&] { return RowOf(files, QStringLiteral("old")) >= 0; }));
    EXPECT_GE(RowOf(files, QStringLiteral("readme")), 0);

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
    connections = Grid("FrmFtpList");
    ASSERT_NE(connections, nullptr);
    ASSERT_TRUE(waitFor([&] { return RowOf(connections, QStringLiteral("loopback")) == 0; }));
    ASSERT_TRUE(ContextMenu(connections, CellCentre(connections, 0, 1), QStringLiteral("Connect")));
    EXPECT_TRUE(waitFor([&] { return RowOf(connections, QStringLiteral("Connected")) == 0; }));
    EXPECT_TRUE(answers.unexpected.isEmpty()) << answers.unexpected.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Modes, FtpScenario, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &aInfo) {
                             return aInfo.param ? std::string("Passive") : std::string("Active");
                         });
