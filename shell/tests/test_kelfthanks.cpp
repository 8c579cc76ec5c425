// The thanks dialog: its fixed texts, and OK closes and frees it.
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include "kelfthanks.h"
#include "shelltest.h"

TEST(Thanks, showsCreditsAndClosesOnOk)
{
    ensureApplication();
    QPointer<TFrmThanks> thanks = new TFrmThanks;
    EXPECT_EQ(thanks->windowTitle(), "Thanks");
    EXPECT_EQ(thanks->lPartner->text(), QString::fromUtf8("Partner vývoje"));
    EXPECT_FALSE(thanks->lWeb->text().isEmpty());
    EXPECT_TRUE(thanks->lEmail->text().contains(u'@'));
    thanks->show();
    thanks->OkButton->click();
    EXPECT_TRUE(waitFor([&] { return thanks.isNull(); }));
}
