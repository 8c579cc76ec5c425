// The pages of a report on screen: one page per page of the layout, painted as the engine paints.
#include <QImage>
#include <QPointer>
#include <gtest/gtest.h>

#include "bqpageview.h"
#include "bqreport.h"
#include "keltest.h"

namespace
{

QString rowsTemplate()
{
    return QStringLiteral("BAND\r\n  NAME=Row\r\n  HEIGHT=19\r\n  CELL\r\n    VALUE=[n]\r\n"
                          "    WIDTH=300\r\n    FRAMEWIDTH=1\r\n  ENDCELL\r\nENDBAND\r\n");
}

// Pixels of the image's rectangle that are neither white nor the background.
int inkIn(const QImage &aImage, const QRect &aRect)
{
    int ink = 0;
    for (int y = aRect.top(); y <= aRect.bottom(); ++y)
        for (int x = aRect.left(); x <= aRect.right(); ++x)
            if (aImage.rect().contains(x, y) && qGray(aImage.pixel(x, y)) < 128)
                ++ink;
    return ink;
}

TEST(BqPageView, ShowsEveryPageOfTheLayoutAndFollowsTheReport)
{
    ensureApplication();
    auto rep = std::make_unique<TBqUserRep>();
    rep->LoadFromText(rowsTemplate());
    TBqPageView view;
    view.resize(900, 700);
    EXPECT_EQ(view.PageCount(), 0); // no report
    view.SetReport(rep.get());
    EXPECT_EQ(view.PageCount(), 1); // an empty output is one empty page

    for (int i = 0; i < 200; ++i) {
        rep->SetI(QStringLiteral("n"), i);
        rep->AddBands(QStringLiteral("Row"));
    }
    view.Refresh();
    ASSERT_GT(rep->PageCount(), 1);
    EXPECT_EQ(view.PageCount(), rep->PageCount());
    // The pages stand one below the other, the scrolled area holds them all.
    EXPECT_GT(view.PageRect(1).top(), view.PageRect(0).bottom());
    EXPECT_GE(view.widget()->height(), view.PageRect(view.PageCount() - 1).bottom());

    // The first page is painted with its texts and frames; the gap between pages is not a page.
    const QImage image = view.widget()->grab(QRect(QPoint(0, 0), view.PageRect(0).bottomRight())).toImage();
    EXPECT_GT(inkIn(image, view.PageRect(0).adjusted(20, 20, -20, -20)), 100);

    // The report freed: the view forgets it and shows nothing.
    rep.reset();
    view.Refresh();
    EXPECT_EQ(view.Report(), nullptr);
    EXPECT_EQ(view.PageCount(), 0);
}

} // namespace
