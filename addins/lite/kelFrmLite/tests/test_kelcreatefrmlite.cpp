// The viewer plug-in's registration: loading it registers the library under its file name and
// runs its units' registration routines by their order numbers, not by link order.
#include "litefixture.h"

#include "countingstyle.h"
#include "kelcreatefrmlite.h"
#include "kellitetypes.h"

namespace
{

QStringList unitCalls;
void lateUnit(TKelHandle, const QString &aName)
{
    unitCalls << QStringLiteral("late ") + aName;
}
void earlyUnit(TKelHandle, const QString &aName)
{
    unitCalls << QStringLiteral("early ") + aName;
}
// Declared late first: the order number decides.
const TKelFrmLiteUnit lateRegistration(1000000, lateUnit);
const TKelFrmLiteUnit earlyRegistration(-1000000, earlyUnit);

} // namespace

TEST_F(LiteTest, ViewerPlugin_loadsUnderItsName_andRunsItsUnitsInOrder)
{
    unitCalls.clear();
    ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelFrmLite.so")));
    EXPECT_NE(LibraryList->GetLibByName(QStringLiteral("kelFrmLite.so")), nullptr);
    ASSERT_EQ(unitCalls.size(), 2);
    EXPECT_EQ(unitCalls.first(), QStringLiteral("early kelFrmLite.so"));
    EXPECT_EQ(unitCalls.last(), QStringLiteral("late kelFrmLite.so"));
}

// The pages' images are the style's standard icons: registering the pages reads none of them,
// drawing one reads it, and it looks as the style's own.
TEST_F(LiteTest, ViewerPlugin_pageImagesAreReadWhenFirstDrawn)
{
    const QString before = QApplication::style()->name();
    auto *style = new CountingStyle(); // the application owns it
    QApplication::setStyle(style);

    const qsizetype imagesBefore = LibraryList->Images.size();
    ASSERT_TRUE(LibraryList->AddLibrary(QStringLiteral("kelFrmLite.so")));
    EXPECT_EQ(style->Icons, 0);
    const int index = LibraryList->GetViewImageIndex(KelLiteType::ConnectList);
    ASSERT_GE(index, imagesBefore);
    const QIcon image = LibraryList->Images.at(index);
    EXPECT_FALSE(image.isNull());
    EXPECT_EQ(style->Icons, 0);

    const QImage drawn = image.pixmap(16, 16).toImage();
    EXPECT_GT(style->Icons, 0);
    EXPECT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn, style->standardIcon(QStyle::SP_DriveNetIcon, nullptr, nullptr).pixmap(16, 16).toImage());
    QApplication::setStyle(before);
}
