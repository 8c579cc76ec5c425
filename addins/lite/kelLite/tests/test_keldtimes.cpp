// Dates and times in a data list's cells: a typed value is kept in the form its column shows
// fetched ones, only where that form is the same value to the engine.
#include <gtest/gtest.h>

#include "keldtimes.h"
#include "rtlconvert.h"
#include "rtlexceptions.h"

namespace
{

class CellTimes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetFormatSettings();
        FormatSettings().LongTimeFormat = QStringLiteral("h:nn:ss ampm");
        FormatSettings().TimeAMString = QStringLiteral("AM");
        FormatSettings().TimePMString = QStringLiteral("PM");
    }
    void TearDown() override { ResetFormatSettings(); }
};

} // namespace

TEST_F(CellTimes, typedTimeOfDay_isShownInTheLongTimeForm_unlessThatChangesIt)
{
    const struct {
        const char *typed;
        const char *shown;
    } cases[] = {{"9:55:30", "9:55:30 AM"},
                 {"14:5:9", "2:05:09 PM"},
                 {"0:00", "12:00:00 AM"},
                 {" 9:55 ", "9:55:00 AM"},
                 {"2:05:09 PM", "2:05:09 PM"}, // already shown so
                 {"7:05:00.25", "7:05:00.25"}, // milliseconds the form leaves out
                 {"soon", "soon"},
                 {"25:61", "25:61"}, // no time: the row refuses it
                 {"", ""},
                 {"  ", "  "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(KelShownTime(QLatin1String(c.typed)), QLatin1String(c.shown));
        // the engine gets the same time from both
        try {
            EXPECT_EQ(KelStoredTime(QLatin1String(c.shown)), KelStoredTime(QLatin1String(c.typed)));
        } catch (const EConvertError &) {
            EXPECT_EQ(QLatin1String(c.shown), QLatin1String(c.typed));
        }
    }
}

// A form without seconds would drop them: the typed text stays.
TEST_F(CellTimes, aTimeFormWithoutSeconds_keepsATypedTimeWithSeconds)
{
    FormatSettings().LongTimeFormat = QStringLiteral("h:nn");
    EXPECT_EQ(KelShownTime(QStringLiteral("9:55:30")), QStringLiteral("9:55:30"));
    EXPECT_EQ(KelShownTime(QStringLiteral("9:5")), QStringLiteral("9:05"));
}

TEST_F(CellTimes, typedDateOrDateAndTime_isShownAsTheColumnShowsFetchedOnes_unlessThatChangesIt)
{
    const struct {
        TMavFieldType type;
        const char *typed;
        const char *shown;
    } cases[] = {
        {kft_date, "01.02.24", "1.2.2024"},
        {kft_date, "1.2.2024", "1.2.2024"},
        {kft_date, "31.2.2024", "31.2.2024"}, // no date
        {kft_date, "1.2.2024 9:55", "1.2.2024 9:55"},
        {kft_datetime, "3.1.2023 9:55:30", "3.1.2023 9:55:30 AM"},
        {kft_datetime, "3.1.2023 14:05", "3.1.2023 2:05:00 PM"},
        {kft_datetime, "3.1.2023 0:00", "3.1.2023"}, // midnight: the date alone, as fetched
        {kft_datetime, "3.1.2023 14:05:09.250", "3.1.2023 14:05:09.250"}, // milliseconds
        {kft_datetime, "9:55", "30.12.1899 9:55:00 AM"}, // the date the engine gets, as fetched
        {kft_datetime, "later", "later"},
        {kft_string, "1.2.2024", "1.2.2024"}, // no date column
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(KelShownDate(QLatin1String(c.typed), c.type), QLatin1String(c.shown));
    }
}
