// Style icons made when first drawn: nothing is read before, and then they look as the style's.
#include "countingstyle.h"
#include "keltest.h"
#include "tbicon.h"

#include <QApplication>
#include <QPainter>
#include <QToolBar>
#include <gtest/gtest.h>

// A style that counts icon reads shows when TbStyleIcon turns to it: not while the icon is made,
// added to an action or copied, and once when a copy is first drawn.
TEST(TbStyleIcon, readsNothingUntilFirstDrawn_thenOnce_andLooksAsTheStylesOwn)
{
    ensureApplication();
    const QString before = QApplication::style()->name();
    auto *style = new CountingStyle(); // the application owns it
    QApplication::setStyle(style);

    QToolBar bar;
    style->Icons = 0;
    const QIcon icon = TbStyleIcon(QStyle::SP_DialogSaveButton);
    QAction *action = bar.addAction(icon, QStringLiteral("Save"));
    const QIcon copy = action->icon();
    EXPECT_EQ(style->Icons, 0);

    const QIcon own = style->standardIcon(QStyle::SP_DialogSaveButton, nullptr, nullptr);
    // Fetching the comparison icon was counted too, so the count restarts before the first
    // drawing.
    style->Icons = 0;
    for (const int size : {16, 10, 32})
        EXPECT_EQ(copy.pixmap(size).toImage(), own.pixmap(size).toImage()) << size;
    EXPECT_EQ(icon.availableSizes(), own.availableSizes());
    EXPECT_EQ(icon.actualSize(QSize(20, 20)), own.actualSize(QSize(20, 20)));
    EXPECT_FALSE(icon.isNull());
    QImage drawn(24, 24, QImage::Format_ARGB32_Premultiplied), expected(drawn);
    drawn.fill(Qt::transparent);
    expected.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        icon.paint(&painter, QRect(0, 0, 24, 24), Qt::AlignCenter, QIcon::Disabled);
    }
    {
        QPainter painter(&expected);
        own.paint(&painter, QRect(0, 0, 24, 24), Qt::AlignCenter, QIcon::Disabled);
    }
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(style->Icons, 1); // one read, shared by the copies

    // The old style is set again by name, because setStyle deleted the old object when the
    // counting style came in. The counting style goes the same way here and must not be used
    // afterwards.
    QApplication::setStyle(before);
}
