// The viewer plug-in's registration: loading it registers the library under its file name and
// runs its units' registration routines by their order numbers, not by link order.
#include "litefixture.h"

#include "kelcreatefrmlite.h"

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
