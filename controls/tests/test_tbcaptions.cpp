// Captions sized by their text: what is cut is found, and fitting shows it whole.
#include "tbcaptions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "keltest.h"

TEST(TbCaptions, CutButtonsAndLabels_areFound_andFittingShowsThemWhole_keepingARightColumnInside)
{
    ensureApplication();
    QWidget form;
    form.resize(400, 200);
    QFont bold = form.font();
    bold.setBold(true);
    // A column of buttons on the right, placed by hand at the width of a short word.
    auto *right = new QPushButton(QStringLiteral("Create Index"), &form);
    right->setFont(bold);
    right->setGeometry(400 - 8 - 30, 8, 30, 25);
    // A label placed on the left, and one in a layout held narrower than its text.
    auto *left = new QLabel(QStringLiteral("Master Field"), &form);
    left->setGeometry(8, 40, 20, 20);
    auto *row = new QWidget(&form);
    row->setGeometry(8, 80, 300, 30);
    auto *layout = new QHBoxLayout(row);
    auto *held = new QLabel(QStringLiteral("Assignment"), row);
    held->setMaximumWidth(15);
    layout->addWidget(held);
    layout->addStretch();
    // Texts that wrap are no captions.
    auto *wrapped = new QLabel(QStringLiteral("a long text that wraps where it must"), &form);
    wrapped->setWordWrap(true);
    wrapped->setGeometry(8, 120, 40, 60);
    form.show();

    const QStringList cut = TbCutCaptions(&form);
    EXPECT_EQ(cut.size(), 3) << cut.join(u'\n').toStdString();
    TbFitCaptions(&form);
    layout->activate();
    EXPECT_TRUE(TbCutCaptions(&form).isEmpty()) << TbCutCaptions(&form).join(u'\n').toStdString();
    EXPECT_EQ(right->geometry().right(), 400 - 8 - 1); // grew to the left
    EXPECT_EQ(left->x(), 8);                           // grew to the right
}

// A window narrower than its title grows to show it; a wider one keeps its width.
TEST(TbCaptions, AWindowNarrowerThanItsTitle_growsToIt)
{
    ensureApplication();
    const QString longTitle = QStringLiteral("Properties of the connection to the warehouse database");
    struct Case {
        QString title;
        int width;
    } cases[] = {{longTitle, 120}, {QStringLiteral("Log"), 120}, {longTitle, 3000}, {QString(), 50}};
    for (const Case &c : cases) {
        QWidget window;
        window.setWindowTitle(c.title);
        window.resize(c.width, 100);
        TbFitCaptions(&window);
        EXPECT_EQ(window.width(), std::max(c.width, TbTitleWidth(&window)))
            << c.title.toStdString() << " " << c.width;
    }
}
