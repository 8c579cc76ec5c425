// The assembled program in-process, as a user starts it: the real main window made by the
// program's start-up (real hooks, plug-ins from the build's add-in directory or linked in), a
// home and configuration directory of the test's own, and helpers that act as a user does:
// mouse and keys through QTest, pop-up menus clicked at their entries, modal dialogs answered
// through their own controls.
#pragma once

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "kelfmain.h"
#include "kelftreelist.h"
#include "kelfviewitemlist.h"
#include "kelfviewlist.h"
#include "kelsqlite.h"
#include "kelstart.h"
#include "keltest.h"
#include "keludllreg.h"
#include "keluparameters.h"
#include "ovusgrid.h"

// Answers the modal dialogs the real hooks show: each scripted answer is given the next modal
// dialog that opens and acts on it as a user would. A dialog that opens with no answer left is
// recorded and cancelled (Esc), so that no test blocks.
class ModalAnswers : public QObject
{
public:
    using TAnswer = std::function<void(QWidget *aDialog)>;

    ModalAnswers()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start();
    }
    void Add(TAnswer aAnswer) { m_answers.push_back(std::move(aAnswer)); }
    bool Done() const { return m_answers.empty(); }

    QStringList unexpected;  // titles and texts of dialogs nobody answered
    QList<QRect> shown;      // where each answered dialog was
    QList<QWidget *> owners; // the window each belonged to

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal == m_last && modal->isVisible() && m_since.elapsed() > 10000) {
            // The answer left its dialog open: closed, so that the test ends.
            unexpected << modal->windowTitle() + QStringLiteral(": left open");
            modal->close();
            return;
        }
        if (!modal || !modal->isVisible() || modal == m_last)
            return;
        m_last = modal;
        m_since.start();
        shown << modal->frameGeometry();
        owners << (modal->parentWidget() ? modal->parentWidget()->window() : nullptr);
        if (m_answers.empty()) {
            unexpected << modal->windowTitle() + QStringLiteral(": ") + describe(modal);
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        TAnswer answer = std::move(m_answers.front());
        m_answers.pop_front();
        const QPointer<QWidget> guard(modal);
        answer(modal);
        if (guard && guard == m_last && !guard->isVisible())
            m_last = nullptr;
    }
    static QString describe(QWidget *aDialog)
    {
        QStringList texts;
        for (auto *label : aDialog->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        return texts.join(u' ');
    }

    QTimer m_timer;
    std::deque<TAnswer> m_answers;
    QPointer<QWidget> m_last;
    QElapsedTimer m_since;
};

class ProgramTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "Kelbase";
            static char *argv[] = {name, nullptr};
            new TKelApplication(argc, argv); // as the program makes it; lives for the whole test program
        }
        // The program ends with its last window; here the next test starts it again.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const char *name : placeNames)
            places.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                      : std::nullopt);
        qputenv("KELBASE_HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
        // Qt's own settings (the file dialog's state) keep the first place they were read from.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           home.filePath(QStringLiteral("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
        qputenv("KELBASE_REGISTRY", QFile::encodeName(home.filePath(QStringLiteral("registry.ini"))));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // no keyring: secrets go to the private file
        // The command line of the test program is not the program's.
        KelParametersHook = [] { return QStringList(); };
#ifndef KELBASE_MONOLITHIC
        // The add-ins of the build, as the program started from the build directory finds them.
        QFile ini(home.filePath(QStringLiteral("Kelbase.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[SETTINGS]\r\nPACKAGE_DIRECTORY=" + QFile::encodeName(kelBinDir()) + "/\r\n");
#endif
    }
    void TearDown() override
    {
        Stop();
        // The program's own places again: what the program writes after the test (at exit) does
        // not land in this test's directory, which is gone by then.
        for (const auto &[name, value] : places)
            value ? qputenv(name, *value) : qunsetenv(name);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    // Starts the program as main() does and waits until its main window shows.
    TFrmMain *Start()
    {
        TFrmMain *main = KelStartProgram();
        main->show();
        main->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main));
        // Focus moves (and the edits they end) happen only in the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(main));
        return main;
    }
    // Closes the main window as the user does (the shutdown saves what is to be kept) and frees it.
    void Stop()
    {
        if (!FrmMain)
            return;
        FrmMain->close();
        delete FrmMain.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // System -> Exit clicked in the main menu. The questions it asks are answered through answers.
    static void SystemExit()
    {
        ASSERT_TRUE(FrmMain);
        QMenuBar *bar = FrmMain->MainMenu1;
        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(FrmMain->mSystem->menuAction()).center());
        ASSERT_TRUE(ClickMenuEntry(QStringLiteral("Exit"))) << MenuEntries().join(u'|').toStdString();
    }

    // The project window of the connections. Add-ins with projects of their own open further
    // project windows, each on a tab of its own: the connections' tab is clicked to the front.
    static TFrmTreeList *Projects()
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (auto *bar : top->findChildren<QTabBar *>())
                for (int i = 0; i < bar->count(); ++i)
                    if (bar->tabText(i).remove(u'&') == QStringLiteral("Connections") && bar->isVisible()) {
                        if (bar->currentIndex() != i)
                            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                        if (auto *tabs = qobject_cast<QTabWidget *>(bar->parentWidget()))
                            if (auto *tree = qobject_cast<TFrmTreeList *>(tabs->widget(i)))
                                return tree;
                    }
        return FrmTreeList.data();
    }

    // Clicks an enabled button.
    static void Click(QWidget *aButton)
    {
        ASSERT_NE(aButton, nullptr);
        ASSERT_TRUE(aButton->isEnabled()) << aButton->objectName().toStdString();
        QTest::mouseClick(aButton, Qt::LeftButton);
    }
    // A button of a page by its object name.
    static QAbstractButton *Button(QWidget *aPage, const QString &aName)
    {
        return aPage ? aPage->findChild<QAbstractButton *>(aName) : nullptr;
    }
    // What the item-list page in aPage shows in the cell of the field and row (from 0).
    static QString ItemListCell(QWidget *aPage, const QString &aField, int aRow)
    {
        for (auto *page : aPage->findChildren<TKelFItemListViewer *>())
            if (auto *header = dynamic_cast<TTbGrdStrHdr *>(page->HdrTblFields->GetHeaderByName(aField))) {
                page->Grd->OnGetCellData(page->HdrTblFields->IndexOf(header), aRow + 1, header);
                return header->Value;
            }
        return QStringLiteral("<no column>");
    }
    // What the list page shows in the cell of the field and row (from 0).
    static QString CellText(QWidget *aWindow, const QString &aField, int aRow)
    {
        for (auto *page : aWindow->findChildren<TKelFListViewer *>())
            if (page->isVisible())
                if (auto *header = dynamic_cast<TTbGrdStrHdr *>(page->TbHeader->GetHeaderByName(aField))) {
                    page->grd->OnGetCellData(page->TbHeader->IndexOf(header), aRow + 1, header);
                    return header->Value;
                }
        return QStringLiteral("<no column>");
    }
    // Until the project window has shown what a page asked it to show.
    static void Settle()
    {
        EXPECT_TRUE(waitFor([] { return !Projects()->ChangeFormTimer->isActive(); }));
    }
    // Clicks the tree node of the connection's subtree whose text is aText.
    static void ClickNode(const QString &aText)
    {
        Settle();
        auto *tree = Projects()->findChild<QTreeWidget *>(QStringLiteral("eTree"));
        ASSERT_NE(tree, nullptr);
        QTreeWidgetItem *node = nullptr;
        ASSERT_TRUE(waitFor([&] {
            tree->expandAll();
            const auto found = tree->findItems(aText, Qt::MatchExactly | Qt::MatchRecursive);
            node = found.isEmpty() ? nullptr : found.first();
            return node != nullptr;
        })) << "no node "
            << aText.toStdString();
        tree->scrollToItem(node);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
        Settle();
    }
    // The one node of the connections' tree whose text is aText, open; nullptr (the failure said)
    // otherwise.
    static QTreeWidgetItem *OpenNode(const QString &aText)
    {
        auto *tree = Projects()->findChild<QTreeWidget *>(QStringLiteral("eTree"));
        const QList<QTreeWidgetItem *> found = tree->findItems(aText, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << aText.toStdString();
        if (found.size() != 1)
            return nullptr;
        EXPECT_TRUE(found.first()->isExpanded()) << aText.toStdString();
        return found.first()->isExpanded() ? found.first() : nullptr;
    }
    // Clicks the node's branch sign, which closes an open node.
    static void ClickBranchSign(QTreeWidgetItem *aNode)
    {
        QTreeWidget *tree = aNode->treeWidget();
        const QRect row = tree->visualItemRect(aNode);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(row.left() - tree->indentation() / 2, row.center().y()));
    }
    // Whether the connections' tree has a node of exactly that text (every node opened first).
    static bool HasNode(const QString &aText)
    {
        auto *tree = Projects()->findChild<QTreeWidget *>(QStringLiteral("eTree"));
        if (!tree)
            return false;
        tree->expandAll();
        return !tree->findItems(aText, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
    }
    // Shows the project window's tab of that title.
    static QWidget *ShowTab(const QString &aTitle)
    {
        QTabWidget *tabs = Projects()->PC;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i).remove(u'&') == aTitle) {
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
                return tabs->widget(i);
            }
        return nullptr;
    }
    // The page of a project window whose viewer has that object name, its tab chosen, once the
    // window has shown what was asked (waited for; nil when it does not show).
    static QWidget *Page(TFrmTreeList *aWindow, const QString &aName)
    {
        QWidget *page = nullptr;
        waitFor([&] {
            page = nullptr;
            if (aWindow->ChangeFormTimer->isActive())
                return false;
            for (int i = 0; i < aWindow->PC->count(); ++i)
                if (QWidget *w = aWindow->PC->widget(i)->findChild<QWidget *>(aName)) {
                    if (aWindow->PC->currentIndex() != i)
                        QTest::mouseClick(aWindow->PC->tabBar(), Qt::LeftButton, {},
                                          aWindow->PC->tabBar()->tabRect(i).center());
                    page = w;
                }
            return page && page->isVisible();
        });
        return page;
    }
    // The first visible widget of the class (and name, when given) in any window.
    template <class W> static W *Find(const QString &aName = {})
    {
        for (QWidget *top : QApplication::topLevelWidgets())
            for (W *w : top->findChildren<W *>(aName))
                if (w->isVisible())
                    return w;
        return nullptr;
    }
    template <class W> static W *WaitFor(const QString &aName = {})
    {
        W *found = nullptr;
        waitFor([&] { return (found = Find<W>(aName)) != nullptr; });
        return found;
    }
    // The grid of the list page shown in the project window; of the page with that object name
    // when one is given (waited for: a click's page comes after the click).
    static QTableView *ListGrid(const QString &aPage = {})
    {
        QTableView *grid = nullptr;
        waitFor([&] {
            grid = nullptr;
            if (Projects())
                for (auto *g : Projects()->findChildren<QTableView *>())
                    if (g->isVisible() &&
                        (aPage.isEmpty() || (g->parentWidget() && g->parentWidget()->objectName() == aPage)))
                        grid = g;
            return grid != nullptr;
        });
        return grid;
    }
    // Chooses the combo box entry by its text as a user does: the list opens, the entry is typed.
    static void Choose(QComboBox *aCombo, const QString &aText)
    {
        aCombo->setFocus(Qt::MouseFocusReason);
        const int index = aCombo->findText(aText);
        ASSERT_GE(index, 0) << aText.toStdString();
        while (aCombo->currentIndex() != index) {
            const int before = aCombo->currentIndex();
            QTest::keyClick(aCombo, before < index ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_NE(aCombo->currentIndex(), before) << "the combo box does not move";
        }
    }

    // A right-click as the window system delivers it: the mouse press and release, then the
    // context-menu event the press makes on this platform.
    static void RightClick(QWidget *aWidget, const QPoint &aAt)
    {
        QTest::mouseClick(aWidget, Qt::RightButton, {}, aAt);
        QContextMenuEvent event(QContextMenuEvent::Mouse, aAt, aWidget->mapToGlobal(aAt));
        QApplication::sendEvent(aWidget, &event);
    }
    // Clicks the entry of the open pop-up menu whose text (without "&") is aText; false when the
    // menu did not open or has no such entry.
    static bool ClickMenuEntry(const QString &aText)
    {
        QMenu *menu = nullptr;
        if (!waitFor(
                [&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; }))
            return false;
        for (QAction *action : menu->actions())
            if (QString(action->text()).remove(u'&') == aText && action->isEnabled()) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return true;
            }
        menu->close();
        return false;
    }
    // A right-click on the view's point, then the entries of the pop-up menu and its sub-menus;
    // aSeen gets the entries of the last menu opened (for failure messages).
    static bool PopupMenu(QAbstractItemView *aView, QPoint aAt, const QStringList &aEntries,
                          QStringList *aSeen = nullptr)
    {
        RightClick(aView->viewport(), aAt);
        QMenu *menu = nullptr;
        for (const QString &entry : aEntries) {
            // The menu open now: the pop-up, then the sub-menu the last entry opened.
            QMenu *wanted = menu;
            if (!waitFor([&] {
                    menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                    return menu && menu->isVisible() && (!wanted || menu == wanted);
                }))
                return false;
            if (aSeen)
                aSeen->clear();
            QAction *hit = nullptr;
            for (QAction *a : menu->actions()) {
                if (aSeen)
                    *aSeen << QString(a->text()).remove(u'&');
                if (QString(a->text()).remove(u'&') == entry && a->isEnabled())
                    hit = a;
            }
            if (!hit)
                return false;
            const QPoint at = menu->actionGeometry(hit).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            menu = hit->menu();
            if (!menu)
                return true;
        }
        return false;
    }
    static QStringList MenuEntries()
    {
        QStringList texts;
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            for (QAction *action : menu->actions())
                texts << QString(action->text()).remove(u'&');
        return texts;
    }
    // Clicks the entry of the list box whose text is aText.
    static void ClickEntry(QListWidget *aBox, const QString &aText)
    {
        ASSERT_NE(aBox, nullptr);
        const auto found = aBox->findItems(aText, Qt::MatchExactly);
        ASSERT_FALSE(found.isEmpty()) << aText.toStdString();
        QTest::mouseClick(aBox->viewport(), Qt::LeftButton, {}, aBox->visualItemRect(found.first()).center());
    }
    // The controls of a window shown smaller than they ask to be readable (their minimum size
    // hint: the height of every control, the width too of buttons, labels and edits) or lying
    // partly outside their parent, and a window of its own smaller than its size hint: empty when
    // all can be read. The cells of grids and lists are theirs to size; what a scroll area holds
    // is scrolled into sight, not clipped.
    static QStringList CrushedControls(QWidget *aWindow)
    {
        QStringList crushed;
        const auto name = [](QWidget *aWidget) {
            return QStringLiteral("%1 (%2)").arg(aWidget->objectName(),
                                                 QString::fromLatin1(aWidget->metaObject()->className()));
        };
        const QSize hint = aWindow->sizeHint();
        if (aWindow->isWindow() && hint.isValid() &&
            (aWindow->width() < hint.width() || aWindow->height() < hint.height()))
            crushed << QStringLiteral("%1 %2x%3 < %4x%5")
                           .arg(name(aWindow))
                           .arg(aWindow->width())
                           .arg(aWindow->height())
                           .arg(hint.width())
                           .arg(hint.height());
        for (QWidget *w : aWindow->findChildren<QWidget *>()) {
            const bool wide = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                              qobject_cast<QLabel *>(w);
            if (!w->isVisible() || w->isWindow() ||
                !(wide || qobject_cast<QComboBox *>(w) || qobject_cast<QGroupBox *>(w) ||
                  qobject_cast<QAbstractScrollArea *>(w) || qobject_cast<QAbstractSpinBox *>(w)))
                continue;
            bool inCell = false;
            bool scrolled = false;
            for (QWidget *p = w->parentWidget(); p && p != aWindow; p = p->parentWidget()) {
                inCell = inCell || qobject_cast<QAbstractItemView *>(p) || qobject_cast<QTabBar *>(p) ||
                         qobject_cast<QAbstractSpinBox *>(p) || qobject_cast<QComboBox *>(p);
                scrolled = scrolled || qobject_cast<QAbstractScrollArea *>(p);
            }
            if (inCell)
                continue;
            const QSize need = w->minimumSizeHint();
            if (need.isValid() && w->height() < need.height())
                crushed << QStringLiteral("%1 %2 high < %3").arg(name(w)).arg(w->height()).arg(need.height());
            if (need.isValid() && wide && w->width() < need.width())
                crushed << QStringLiteral("%1 %2 wide < %3").arg(name(w)).arg(w->width()).arg(need.width());
            if (!scrolled && !w->parentWidget()->rect().contains(w->geometry()))
                crushed << QStringLiteral("%1 at %2,%3 %4x%5 outside %6 %7x%8")
                               .arg(name(w))
                               .arg(w->x())
                               .arg(w->y())
                               .arg(w->width())
                               .arg(w->height())
                               .arg(name(w->parentWidget()))
                               .arg(w->parentWidget()->width())
                               .arg(w->parentWidget()->height());
        }
        return crushed;
    }
    // Clicks the button of a dialog whose text (without "&") is aText.
    static bool ClickButton(QWidget *aDialog, const QString &aText)
    {
        for (auto *button : aDialog->findChildren<QAbstractButton *>())
            if (QString(button->text()).remove(u'&') == aText && button->isVisible() && button->isEnabled()) {
                QTest::mouseClick(button, Qt::LeftButton);
                return true;
            }
        return false;
    }
    // Types into a line edit as a user: focus, select all, the keys, Tab.
    static void TypeInto(QLineEdit *aEdit, const QString &aText)
    {
        // Offscreen, a closed pop-up menu leaves no window active; focus (and the edit's commit
        // when it leaves) needs the active window, as the user's click gives it.
        if (!aEdit->isActiveWindow()) {
            aEdit->window()->activateWindow();
            waitFor([&] { return aEdit->isActiveWindow(); });
        }
        aEdit->setFocus(Qt::MouseFocusReason);
        aEdit->selectAll();
        QTest::keyClicks(aEdit, aText);
        QTest::keyClick(aEdit, Qt::Key_Tab);
    }

    // The command of the project window's Actions list, double-clicked; false when it is not there.
    static bool RunCommand(const QString &aCaption)
    {
        auto *commands = Projects()->findChild<QTreeWidget *>(QStringLiteral("eActions"));
        if (!commands)
            return false;
        commands->expandAll();
        const auto found = commands->findItems(aCaption, Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty())
            return false;
        commands->scrollToItem(found.first());
        const QPoint at = commands->visualItemRect(found.first()).center();
        QTest::mouseClick(commands->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(commands->viewport(), Qt::LeftButton, {}, at);
        return true;
    }
    // Esc, pressed once the connections window's status bar tells of a running script and the
    // file aLog holds aSign (which the script writes as it enters its loop); Told is what the bar
    // said then. Start it just before the run begins.
    class EscOnceTold
    {
    public:
        EscOnceTold(const QString &aLog, const QString &aSign)
        {
            m_timer.setInterval(20);
            QObject::connect(&m_timer, &QTimer::timeout, [this, aLog, aSign] {
                auto *status =
                    Projects() ? Projects()->findChild<QStatusBar *>(QStringLiteral("eStatus")) : nullptr;
                if (!status || status->currentMessage().isEmpty())
                    return;
                QFile log(aLog);
                if (!log.open(QIODevice::ReadOnly) || !QString::fromUtf8(log.readAll()).contains(aSign))
                    return;
                m_timer.stop();
                Told = status->currentMessage();
                QWidget *focus = QApplication::focusWidget();
                QTest::keyClick(focus ? focus : static_cast<QWidget *>(FrmMain.data()), Qt::Key_Escape);
            });
        }
        void Start() { m_timer.start(); }
        void Stop() { m_timer.stop(); }
        QString Told;

    private:
        QTimer m_timer;
    };

    // The answer to the next modal dialog that opens over aForm while an answer to aForm runs
    // (the answers' own timer waits for that answer to end).
    class NestedAnswer
    {
    public:
        NestedAnswer(QWidget *aForm, std::function<void(QWidget *)> aAnswer)
        {
            m_timer.setInterval(20);
            QObject::connect(&m_timer, &QTimer::timeout, [this, aForm, aAnswer] {
                QWidget *box = QApplication::activeModalWidget();
                if (!box || box == aForm || !box->isVisible())
                    return;
                m_timer.stop();
                answered = true;
                aAnswer(box);
            });
            m_timer.start();
        }
        bool answered = false;

    private:
        QTimer m_timer;
    };
    // The answer to a file dialog: the name typed into its file name field, then Enter.
    static std::function<void(QWidget *)> ChooseFile(const QString &aPath)
    {
        return [aPath](QWidget *aDialog) {
            auto *edit = aDialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(edit, nullptr) << "not a file dialog";
            edit->setFocus(Qt::MouseFocusReason);
            edit->selectAll();
            QTest::keyClicks(edit, aPath);
            // The name completion's list, open over the dialog, would take the click.
            if (QWidget *popup = QApplication::activePopupWidget())
                popup->close();
            QTest::keyClick(edit, Qt::Key_Return);
            // Offscreen, Qt's save dialog may keep the typed name without taking it: it is
            // given the name and accepted as its button would.
            if (auto *files = qobject_cast<QFileDialog *>(aDialog); files && files->isVisible()) {
                files->selectFile(aPath);
                QMetaObject::invokeMethod(files, "accept");
            }
        };
    }
    // A SQLite connection (or one of another file model and its dialect, on a file or folder) made
    // from the connection list: a right-click below its rows, "New", the page filled, OK.
    void NewConnection(const QString &aName, const QString &aFile,
                       const QString &aModel = QStringLiteral("NATIVE-SQLITE"),
                       const QString &aDialect = QStringLiteral("SQLite"))
    {
        QTableView *grid = ListGrid();
        ASSERT_NE(grid, nullptr);
        // (an empty list's grid shows one empty row)
        const TKelListObject *connections = LibraryList->Projects.GetProject(QStringLiteral("connections"));
        ASSERT_NE(connections, nullptr);
        const int rows = connections->Count();
        RightClick(grid->viewport(), QPoint(40, grid->viewport()->height() - 8));
        ASSERT_TRUE(ClickMenuEntry(QStringLiteral("New")));
        QLineEdit *name = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (name = Find<QLineEdit>(QStringLiteral("eConnection"))) != nullptr; }));
        Choose(Find<QComboBox>(QStringLiteral("eModel")), aModel);
        if (auto *dialect = Find<QComboBox>(QStringLiteral("eDialect")); dialect && dialect->count())
            Choose(dialect, aDialect);
        TypeInto(name, aName);
        TypeInto(Find<QLineEdit>(QStringLiteral("eAlias")), aFile);
        ASSERT_TRUE(ClickButton(name->window(), QStringLiteral("OK")));
        ASSERT_TRUE(waitFor([&] {
            return connections->Count() == rows + 1 && ListGrid() &&
                   ListGrid()->model()->rowCount() == rows + 1;
        }));
    }

    // A SQLite connection made as NewConnection makes it, then Ctrl+S on the list: it is in the
    // layout database.
    void NewStoredConnection(const QString &aName, const QString &aFile)
    {
        NewConnection(aName, aFile);
        QTest::keyClick(ListGrid(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([&] { return LayoutHolds(aName); }));
    }

    // The row of the table list that names the table; -1 when none does.
    static int RowOf(QTableView *aTables, const QString &aName)
    {
        for (int r = 0; r < aTables->model()->rowCount(); ++r)
            if (CellText(Projects(), QStringLiteral("name"), r) == aName)
                return r;
        return -1;
    }
    // The data page of the table the table list names, once its grid holds at least aRows rows;
    // nullptr (the failure said) otherwise.
    static TTbEventGrid *ViewDataOf(QTableView *aTables, const QString &aTable, int aRows)
    {
        if (!waitFor([&] { return RowOf(aTables, aTable) >= 0; })) {
            ADD_FAILURE() << "no table " << aTable.toStdString() << " in the list";
            return nullptr;
        }
        TTbEventGrid *grid = ViewData(RowOf(aTables, aTable));
        if (grid && !waitFor([&] { return grid->model()->rowCount() >= aRows; })) {
            ADD_FAILURE() << "fewer rows than " << aRows << " on the data page";
            return nullptr;
        }
        return grid;
    }
    // Types the statement over the text of a SQL page's editor and executes it.
    static void RunSqlStatement(QWidget *aStatement, const QString &aText)
    {
        auto *text = aStatement->findChild<QsciScintilla *>(QStringLiteral("eSQL"));
        ASSERT_NE(text, nullptr);
        QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(text, aText);
        Click(Button(aStatement, QStringLiteral("Button2"))); // Execute
    }

    // The table list of the connection: its "Tables" node clicked in the tree.
    static QTableView *ShowTables()
    {
        auto *tree = Projects()->findChild<QTreeWidget *>(QStringLiteral("eTree"));
        if (!tree)
            return nullptr;
        QTreeWidgetItem *tables = nullptr;
        waitFor([&] {
            tree->expandAll();
            const auto found =
                tree->findItems(QStringLiteral("Tables"), Qt::MatchStartsWith | Qt::MatchRecursive);
            tables = found.isEmpty() ? nullptr : found.first();
            return tables != nullptr;
        });
        if (!tables)
            return nullptr;
        tree->scrollToItem(tables);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tables).center());
        return ListGrid(QStringLiteral("FrmTableList"));
    }
    // The grid of the data page of the table (its rows loaded), opened from the table list with a
    // right-click on the table's row and "View data".
    static TTbEventGrid *ViewData(int aTableRow)
    {
        QTableView *tables = ListGrid(QStringLiteral("FrmTableList"));
        EXPECT_NE(tables, nullptr);
        if (!tables)
            return nullptr;
        EXPECT_TRUE(waitFor([&] { return tables->model()->rowCount() > aTableRow; }));
        RightClick(tables->viewport(), tables->visualRect(tables->model()->index(aTableRow, 1)).center());
        EXPECT_TRUE(ClickMenuEntry(QStringLiteral("View data"))) << MenuEntries().join(u'|').toStdString();
        TTbEventGrid *grid = nullptr;
        EXPECT_TRUE(waitFor([&] {
            auto *page = Find<QWidget>(QStringLiteral("FrmDataList"));
            grid = page ? page->findChild<TTbEventGrid *>() : nullptr;
            auto *stop = page ? page->findChild<QWidget *>(QStringLiteral("bStop")) : nullptr;
            return grid && grid->isVisible() && stop && !stop->isEnabled();
        })) << "no data page";
        return grid;
    }

    static QWidget *DataPage()
    {
        return Find<QWidget>(QStringLiteral("FrmDataList"));
    }
    // Clicks a button of the data page (bEdit, bApply, bAdd, ...).
    static void DataButton(const char *aName)
    {
        QWidget *page = DataPage();
        ASSERT_NE(page, nullptr);
        auto *button = page->findChild<QAbstractButton *>(QLatin1String(aName));
        ASSERT_NE(button, nullptr) << aName;
        ASSERT_TRUE(button->isEnabled()) << aName << " is disabled";
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // What the data grid shows in the cell of data row aRow (from 0) and column aCol.
    static QString DataCell(TTbEventGrid *aGrid, int aRow, int aCol)
    {
        TTbGrdHdr *header = aGrid->Header()->GetHeader(aCol);
        aGrid->GetCellData(aCol, aRow + 1, header);
        if (header->IsNull)
            return QString();
        if (auto *text = dynamic_cast<TTbGrdStrHdr *>(header))
            return text->Value;
        if (auto *memo = dynamic_cast<TTbGrdMemoHdr *>(header))
            return memo->Value;
        if (auto *number = dynamic_cast<TTbGrdIntHdr *>(header))
            return QString::number(number->Value);
        if (auto *number = dynamic_cast<TTbGrdFloatHdr *>(header)) // as the cell shows it
            return number->ViewText().trimmed();
        return QStringLiteral("<column of another kind>");
    }

    // The "Special" tab of the data page shown in the project window.
    static QWidget *ShowSpecial()
    {
        QWidget *special = nullptr;
        waitFor([&] {
            QTabWidget *tabs = Projects()->PC;
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i).remove(u'&') == QStringLiteral("Special")) {
                    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                                      tabs->tabBar()->tabRect(i).center());
                    special = tabs->widget(i)->findChild<QWidget *>(QStringLiteral("FrmSQLListProf"));
                }
            return special && special->isVisible();
        });
        return special;
    }

    // Clicks the cell of data row aRow (from 0), column aCol, and answers the in-cell editor
    // open then. The click lands on what is there: an editor already open in the cell takes it.
    static QLineEdit *EditCell(TTbEventGrid *aGrid, int aRow, int aCol)
    {
        const QPoint at = aGrid->visualRect(aGrid->model()->index(aRow, aCol)).center();
        if (QWidget *target = aGrid->viewport()->childAt(at))
            QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(aGrid->viewport(), at));
        else
            QTest::mouseClick(aGrid->viewport(), Qt::LeftButton, {}, at);
        return ShownEditor(aGrid);
    }
    // The in-cell editor the grid shows, once it shows one; nullptr when none opens.
    static QLineEdit *ShownEditor(TTbEventGrid *aGrid)
    {
        QLineEdit *editor = nullptr;
        waitFor([&] {
            editor = nullptr;
            for (auto *e : aGrid->findChildren<QLineEdit *>())
                if (e->isVisible())
                    editor = e;
            return editor != nullptr;
        });
        return editor;
    }
    // Types the text into the editor over what it held and presses Return.
    static void TypeOver(QLineEdit *aEditor, const QString &aText)
    {
        aEditor->selectAll();
        QTest::keyClicks(aEditor, aText);
        QTest::keyClick(aEditor, Qt::Key_Return);
    }
    // Opens the cell's editor and types the text over what it held, with Return; false when no
    // editor opened.
    static bool TypeInCell(TTbEventGrid *aGrid, int aRow, int aCol, const QString &aText)
    {
        QLineEdit *editor = EditCell(aGrid, aRow, aCol);
        if (!editor)
            return false;
        TypeOver(editor, aText);
        return true;
    }

    // Whether a value of any table of the layout database (where the program keeps its
    // connections) is the text.
    bool LayoutHolds(const QString &aText) const
    {
        const QString layout = home.filePath(QStringLiteral("Layout/KelbaseLayout.sqlite"));
        for (const QString &table : sqliteRows(layout, "SELECT name FROM sqlite_master WHERE type = 'table'"))
            for (const QString &row : sqliteRows(layout, QStringLiteral("SELECT * FROM \"%1\"").arg(table)))
                if (row.split(u'|').contains(aText))
                    return true;
        return false;
    }

    // The next file dialog gets the path and is accepted.
    void AnswerFile(const QString &aPath)
    {
        answers.Add([aPath](QWidget *aDialog) { EnterFileName(aDialog, aPath); });
    }
    // A file dialog given the path's name, typed and Enter, in the path's folder. aTaken says
    // whether the dialog took the name though it stays open (it asked something).
    static void EnterFileName(QWidget *aDialog, const QString &aPath,
                              const std::function<bool()> &aTaken = {})
    {
        auto *dialog = qobject_cast<QFileDialog *>(aDialog);
        ASSERT_NE(dialog, nullptr) << "not a file dialog";
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        dialog->setDirectory(QFileInfo(aPath).path());
        name->setFocus(Qt::MouseFocusReason);
        name->selectAll();
        QTest::keyClicks(name, QFileInfo(aPath).fileName());
        if (QWidget *completion = QApplication::activePopupWidget())
            completion->close();
        QTest::keyClick(name, Qt::Key_Return);
        // Offscreen, Qt's dialog may keep the typed name without taking it: accepted as its
        // button would.
        if (dialog->isVisible() && !(aTaken && aTaken())) {
            dialog->selectFile(aPath);
            QMetaObject::invokeMethod(dialog, "accept");
        }
    }

    QTemporaryDir home;
    static constexpr const char *placeNames[] = {"KELBASE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                                 "KELBASE_REGISTRY"};
    std::vector<std::pair<const char *, std::optional<QByteArray>>> places; // as before the test
    ModalAnswers answers;
};
