// Captions whole: every page the project windows show for their objects (a new user's program
// with every add-in and one SQLite connection with a table and an index), at the size the
// program gives it, shows the whole text of its buttons, labels and group titles, and the
// windows the program opens show their titles.
#include <QSet>

#include "kelsqlite.h"
#include "programtest.h"
#include "tbcaptions.h"

namespace
{

class Captions : public ProgramTest
{
protected:
    // The pages of a project window now, each checked once per class.
    void checkPages(TFrmTreeList *aWindow, const QString &aPlace)
    {
        for (int i = 0; i < aWindow->PC->count(); ++i) {
            aWindow->PC->setCurrentIndex(i);
            QWidget *page = aWindow->PC->widget(i);
            for (auto *viewer : page->findChildren<TKelFViewer *>(QString(), Qt::FindDirectChildrenOnly)) {
                const QString kind =
                    QLatin1String(viewer->metaObject()->className()) + u'/' + viewer->objectName();
                if (seen.contains(kind))
                    continue;
                seen.insert(kind);
                for (const QString &c : TbCutCaptions(viewer))
                    cut << aPlace + QStringLiteral(" > ") + aWindow->PC->tabText(i) + QStringLiteral(": ") +
                               c;
            }
        }
    }
    QSet<QString> seen;
    QStringList cut;
};

} // namespace

TEST_F(Captions, everyPageOfEveryProjectAndItsObjects_showsItsCaptionsWhole)
{
    const QString db = home.filePath(QStringLiteral("shop.sqlite"));
    sqliteExec(db, {QStringLiteral("CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT)"),
                    QStringLiteral("CREATE INDEX customers_name ON customers (name)")});
    // Windows the program opens show their titles whole.
    QStringList titles;
    QTimer windows;
    QObject::connect(&windows, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
                w->width() < TbTitleWidth(w) && !titles.contains(w->windowTitle()))
                titles << w->windowTitle();
    });
    windows.start(20);
    Start();
    NewConnection(QStringLiteral("shop"), db);
    ASSERT_FALSE(HasFatalFailure());

    for (int p = 0; p < FrmMain->PC->count(); ++p) {
        FrmMain->PC->setCurrentIndex(p);
        auto *window = qobject_cast<TFrmTreeList *>(FrmMain->PC->widget(p));
        if (!window)
            continue;
        auto *tree = window->findChild<QTreeWidget *>(QStringLiteral("eTree"));
        ASSERT_NE(tree, nullptr);
        checkPages(window, FrmMain->PC->tabText(p));
        // Every node, the tree opened level by level as far as four levels down.
        for (int depth = 0; depth < 4; ++depth)
            tree->expandAll();
        QList<QTreeWidgetItem *> nodes;
        for (QTreeWidgetItemIterator it(tree); *it && nodes.size() < 200; ++it)
            nodes << *it;
        for (int n = 0; n < nodes.size(); ++n) {
            QTreeWidgetItem *node = nodes[n];
            const QString text = node->text(0);
            tree->scrollToItem(node);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
            EXPECT_TRUE(waitFor([&] { return !window->ChangeFormTimer->isActive(); }));
            checkPages(window, FrmMain->PC->tabText(p) + QStringLiteral(" > ") + text);
            // A click may change the tree (a list loads): the nodes are taken again.
            nodes.clear();
            for (QTreeWidgetItemIterator it(tree); *it && nodes.size() < 200; ++it)
                nodes << *it;
        }
    }
    windows.stop();
    EXPECT_GE(seen.size(), 10) << QStringList(seen.values()).join(u' ').toStdString();
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    EXPECT_TRUE(titles.isEmpty()) << titles.join(u'\n').toStdString();
}
