// Where windows appear: modal dialogs over their owner, the error window in front of a dialog;
// Enter on a form that is no QDialog.
#include "keltest.h"
#include "tbmodal.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

TEST(TbShowInFront, WhileADialogIsModal_theWindowStandsOverIt_andGoesBackHomeWhenItCloses)
{
    ensureApplication();
    auto home = std::make_unique<QWidget>();
    home->resize(600, 400);
    home->show();
    auto *error = new QDialog(home.get()); // freed with home
    auto dialog = std::make_unique<QDialog>(home.get());
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == dialog.get(); }, 5000));

    TbShowInFront(error, home.get());
    // The dialog's window: stacked above it and not blocked by its modality.
    EXPECT_EQ(error->parentWidget(), dialog.get());
    EXPECT_TRUE(error->isVisible());
    EXPECT_TRUE(error->isWindow());

    dialog->hide();
    EXPECT_EQ(error->parentWidget(), home.get());
    EXPECT_TRUE(error->isVisible());
    dialog.reset(); // the error window does not go with the dialog
    EXPECT_EQ(error->parentWidget(), home.get());

    // Without a modal dialog it stays over its home.
    error->hide();
    TbShowInFront(error, home.get());
    EXPECT_EQ(error->parentWidget(), home.get());
    EXPECT_TRUE(error->isVisible());
}

TEST(TbPlaceNewWindows, aNewWindowStandsOverTheOneItCameFrom_centredOnItWithoutAPlace_andOnTheScreen)
{
    ensureApplication();
    auto main = std::make_unique<QWidget>();
    main->resize(400, 300);
    main->move(40, 30);
    main->show();
    QApplication::setActiveWindow(main.get());
    TbPlaceNewWindows(main.get());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char *what;
        QSize size;
        bool placed; // moved before it is shown (a stored place)
        QPoint at;
    } cases[] = {
        {"no place", {200, 100}, false, {}},
        {"larger than the screen", {area.width() * 2, area.height() * 2}, false, {}},
        {"a place partly off the screen", {200, 100}, true, {area.right() - 50, area.bottom() - 20}},
    };
    for (const auto &c : cases) {
        auto window = std::make_unique<QWidget>();
        window->resize(c.size);
        if (c.placed)
            window->move(c.at);
        window->show();
        EXPECT_TRUE(area.contains(window->frameGeometry())) << c.what;
        ASSERT_NE(window->windowHandle(), nullptr);
        EXPECT_EQ(window->windowHandle()->transientParent(), main->windowHandle()) << c.what;
        if (!c.placed && c.size.width() < area.width())
            EXPECT_LE((window->frameGeometry().center() - main->frameGeometry().center()).manhattanLength(),
                      2)
                << c.what;
    }
    // The main window keeps the place it was given.
    main->hide();
    main->move(area.right() - 10, 30);
    main->show();
    EXPECT_EQ(main->pos(), QPoint(area.right() - 10, 30));
}

// The error window shows when a question box comes up (a settings file not written at the exit):
// it stands over the box while the box is open, the keys stay with the box, and it goes back over
// its home when the box closes.
TEST(TbPlaceNewWindows, aModalBoxOpenedWhileTheErrorWindowShows_hasItInFront_untilTheBoxCloses)
{
    ensureApplication();
    auto main = std::make_unique<QWidget>();
    main->resize(500, 400);
    main->show();
    TbPlaceNewWindows(main.get());
    auto *error = new QDialog(main.get()); // freed with main
    TbMarkNoDialogOwner(error);
    TbShowInFront(error, main.get());
    ASSERT_EQ(error->parentWidget(), main.get());

    QMessageBox box(QMessageBox::Warning, QStringLiteral("Kelbase"), QStringLiteral("not written"),
                    QMessageBox::Ok, main.get());
    bool inFront = false, keysWithTheBox = false;
    QTimer::singleShot(0, &box, [&] {
        inFront = QTest::qWaitFor([&] { return error->parentWidget() == &box && error->isVisible(); }, 5000);
        keysWithTheBox = QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, 5000);
        box.accept();
    });
    box.exec();
    EXPECT_TRUE(inFront);
    EXPECT_TRUE(keysWithTheBox);
    EXPECT_EQ(error->parentWidget(), main.get());
    EXPECT_TRUE(error->isVisible());
}

// A long question (a file changed by another program, with its three answers) wraps inside its box
// as Qt lays it out: no line runs past the box's edge.
TEST(TbPlaceNewWindows, aLongQuestion_wrapsInsideItsBox)
{
    ensureApplication();
    auto main = std::make_unique<QWidget>();
    main->resize(400, 300);
    main->show();
    QApplication::setActiveWindow(main.get());
    TbPlaceNewWindows(main.get());
    QMessageBox box(QMessageBox::Question, QStringLiteral("Kelbase"),
                    QStringLiteral("The file /tmp/prices.xml was changed by another program since it was "
                                   "opened here. Overwrite it with the edit made here (Yes), reload it and "
                                   "lose the edit (No), or save nothing and keep the edit (Cancel)?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, main.get());
    bool seen = false;
    QTimer::singleShot(0, &box, [&] {
        auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.isVisible(); }));
        seen = true;
        EXPECT_TRUE(label->wordWrap());
        EXPECT_LE(label->geometry().right(), box.contentsRect().right()) << box.width();
        EXPECT_LE(label->minimumWidth(), box.width());
        box.done(0);
    });
    box.exec();
    EXPECT_TRUE(seen);
}

// Enter on a form that is no QDialog: the key that reaches the form (from an edit, a list, the
// form itself) clicks the button; a key a control takes, a modified key or a disabled button
// clicks nothing.
TEST(TbEnterClicks, EnterThatReachesTheForm_clicksTheButton_otherwiseNothing)
{
    ensureApplication();
    QWidget form;
    auto *edit = new QLineEdit(&form);
    auto *list = new QComboBox(&form);
    list->addItems({QStringLiteral("one"), QStringLiteral("two")});
    auto *text = new QPlainTextEdit(&form);
    auto *ok = new QPushButton(QStringLiteral("OK"), &form);
    int clicks = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++clicks; });
    TbEnterClicks(&form, ok);
    form.show();
    const struct {
        const char *what;
        QWidget *to;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool enabled;
        int clicks;
    } cases[] = {
        {"Return in an edit", edit, Qt::Key_Return, Qt::NoModifier, true, 1},
        {"keypad Enter in an edit", edit, Qt::Key_Enter, Qt::KeypadModifier, true, 1},
        {"Return on a list", list, Qt::Key_Return, Qt::NoModifier, true, 1},
        {"Return on the form", &form, Qt::Key_Return, Qt::NoModifier, true, 1},
        {"Return the text editor takes", text, Qt::Key_Return, Qt::NoModifier, true, 0},
        {"Ctrl+Return", edit, Qt::Key_Return, Qt::ControlModifier, true, 0},
        {"Shift+Return", edit, Qt::Key_Return, Qt::ShiftModifier, true, 0},
        {"Return with the button disabled", edit, Qt::Key_Return, Qt::NoModifier, false, 0},
        {"another key", edit, Qt::Key_A, Qt::NoModifier, true, 0},
    };
    for (const auto &c : cases) {
        clicks = 0;
        ok->setEnabled(c.enabled);
        QTest::keyClick(c.to, c.key, c.modifiers);
        EXPECT_EQ(clicks, c.clicks) << c.what;
    }
}
