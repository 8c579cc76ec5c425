// Tests of unit kelrollbutton: the roll button offscreen with the library's pictures.
#include <gtest/gtest.h>

#include "kelrollbutton.h"
#include "keltest.h"

#include <QApplication>
#include <QTest>

namespace
{

const auto *const qtEnvironment = ::testing::AddGlobalTestEnvironment(new KelApplicationEnvironment);

// The top row of the upper chevron: its tip when rolled up, its arms when rolled down.
bool tipAtTop(TKelRollButton &B)
{
    return B.grab().toImage().pixelColor(7, 2) == QColor(64, 64, 64);
}

} // namespace

TEST(KelRollButton, picturesAre16By16)
{
    for (TKelRollState s : {rsUp, rsDown}) {
        const QPixmap p(TKelRollButton::PictureName(s));
        EXPECT_EQ(p.size(), QSize(16, 16));
    }
}

TEST(KelRollButton, clickFlipsTheStateBeforeTheHandlerRuns)
{
    TKelRollButton button;
    button.show();
    EXPECT_EQ(button.size(), QSize(15, 15));
    EXPECT_EQ(button.RollState(), rsUp);
    EXPECT_TRUE(tipAtTop(button));

    QList<TKelRollState> seen;
    button.OnClick = [&](QObject *) { seen << button.RollState(); };
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(7, 7));
    EXPECT_EQ(seen, QList<TKelRollState>{rsDown});
    EXPECT_FALSE(tipAtTop(button));
    // A press that ends outside is no click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(7, 7));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 7));
    EXPECT_EQ(button.RollState(), rsDown);
    button.Click();
    EXPECT_EQ(seen, (QList<TKelRollState>{rsDown, rsUp}));
}

TEST(KelRollButton, storedStateShowsFromTheStart)
{
    TKelRollButton button;
    button.SetRollState(rsDown);
    EXPECT_FALSE(tipAtTop(button));
}
