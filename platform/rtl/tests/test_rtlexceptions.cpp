/*
 * Checks that Abort throws an EAbort holding the given text and its own class name.
 */
#include <gtest/gtest.h>

#include "rtlexceptions.h"

TEST(Abort, carriesItsTextAsAnAbortException)
{
    try {
        Abort(QStringLiteral("Cannot open database"));
        FAIL();
    } catch (const EAbort &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open database"));
        EXPECT_STREQ(e.ClassName(), "EAbort");
    }
}
