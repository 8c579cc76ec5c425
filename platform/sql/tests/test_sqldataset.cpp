/*
 * Tests the conversions in TField and the editing states of TDataSet without a database.
 * OneRowDataSet supplies the values and records what Post hands over, so a test can see both ends
 * of the path from a field setter to the source. The format settings are global, so the tests that
 * depend on date or number texts reset them first.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "sqldataset.h"

namespace
{

// One record held in memory, enough to drive the field accessors.
class OneRowDataSet : public TDataSet
{
public:
    // Fields are named f0, f1 and so on, since FieldCount is read before the new field is added.
    // Values are stored in the same order, so a field's index is also its index in m_values.
    explicit OneRowDataSet(QList<std::pair<TFieldType, QVariant>> columns)
    {
        for (const auto &[kind, value] : columns) {
            AddField(QStringLiteral("f%1").arg(FieldCount()), kind);
            m_values << value;
        }
        SetState(dsBrowse);
    }
    void First() override { m_eof = m_values.isEmpty(); }
    void Next() override { m_eof = true; }
    bool Eof() const override { return m_eof; }
    bool CanModify() const override { return true; }
    // The values of the last successful Post, in field order.
    QList<QVariant> posted;

protected:
    // Gives an invalid QVariant for an index outside the list.
    QVariant GetFieldValue(int index) const override { return m_values.value(index); }
    void DoPost(bool insert, const QList<QVariant> &values, const QList<QVariant> &) override
    {
        // A failed ASSERT leaves the function here, so posted stays empty and the test's size
        // check fails too.
        ASSERT_TRUE(insert);
        posted = values;
    }

private:
    QList<QVariant> m_values;
    bool m_eof = false;
};

TEST(TField, TextValues_convertByKind)
{
    ResetFormatSettings();
    // All values except the last are texts held under another declared kind, so each accessor has
    // to parse them. "x1" cannot be read as an integer and must raise an error, not give 0.
    OneRowDataSet ds({{ftInteger, QStringLiteral("42")},
                      {ftFloat, QStringLiteral("3.25")},
                      {ftDate, QStringLiteral("2024-03-12")},
                      {ftBoolean, QStringLiteral("true")},
                      {ftInteger, QStringLiteral("x1")},
                      {ftString, QVariant()}});
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 42);
    EXPECT_DOUBLE_EQ(ds.Fields(1)->AsFloat(), 3.25);
    EXPECT_EQ(ds.Fields(1)->AsString(), QStringLiteral("3.25")); // text is shown as stored
    EXPECT_EQ(ds.Fields(2)->AsString(), QStringLiteral("12.3.2024"));
    EXPECT_TRUE(ds.Fields(3)->AsBoolean());
    EXPECT_EQ(ds.Fields(3)->AsString(), QStringLiteral("True"));
    EXPECT_THROW(ds.Fields(4)->AsInteger(), EConvertError);
    EXPECT_TRUE(ds.Fields(5)->IsNull());
    EXPECT_EQ(ds.Fields(5)->AsString(), QString());
}

TEST(TField, NativeValues_convertByKind)
{
    ResetFormatSettings();
    OneRowDataSet ds({{ftFloat, 1.5},
                      {ftDateTime, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5))},
                      {ftLargeint, qint64(1) << 40}});
    EXPECT_EQ(ds.Fields(0)->AsString(), QStringLiteral("1,5"));
    // A fraction is rounded, not cut off: 1.5 gives 2.
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 2);
    EXPECT_EQ(ds.Fields(1)->AsString(), QStringLiteral("2.1.2020 3:04:05"));
    EXPECT_EQ(ds.Fields(2)->AsLargeInt(), qint64(1) << 40);
}

TEST(TDataSet, AppendPost_handsTheNewRecordToTheSource)
{
    OneRowDataSet ds({{ftInteger, 1}, {ftString, QStringLiteral("a")}, {ftDate, QVariant()}});
    ds.Append();
    EXPECT_EQ(ds.State(), dsInsert);
    // While inserting, fields read from the new, empty record and no longer from the stored row,
    // which holds 1 here.
    EXPECT_TRUE(ds.Fields(0)->IsNull());
    ds.Fields(0)->SetAsString(QStringLiteral("7"));
    ds.Fields(1)->SetAsString(QStringLiteral("b"));
    // An empty text set on a date field means no value, so it is posted as a null.
    ds.Fields(2)->SetAsString(QString());
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    ASSERT_EQ(ds.posted.size(), 3);
    EXPECT_EQ(ds.posted[0].toLongLong(), 7);
    EXPECT_EQ(ds.posted[1].toString(), QStringLiteral("b"));
    EXPECT_TRUE(ds.posted[2].isNull());
    EXPECT_EQ(ds.Fields(0)->AsInteger(), 1); // back on the current record
}

TEST(TDataSet, PostWithoutAppend_andBadIndex_raise)
{
    OneRowDataSet ds({{ftInteger, 1}});
    EXPECT_THROW(ds.Post(), EDatabaseError);
    // The single field has index 0, so 3 is out of range and raises a list error, not a database
    // error.
    EXPECT_THROW(ds.Fields(3), EListError);
    // The data set can be modified but is still browsing; writing to a field needs Append first.
    EXPECT_THROW(ds.Fields(0)->SetAsInteger(2), EDatabaseError);
}

} // namespace

TEST(TField, IsoDateTexts_readAsQtsIsoParserReadsThem_andOthersAsTheSettingsSay)
{
    ResetFormatSettings();
    // Mixes valid dates, such as the leap day of 2000, with days that do not exist, such as 29
    // February 1900, and with near misses of the format: spaces around it, a one-digit month, a
    // sign, slashes.
    const char *texts[] = {"2024-03-12", "1950-01-01", "0001-01-01",         "9999-12-31",  "2000-02-29",
                           "1900-02-29", "2023-02-29", "2024-04-31",         "2024-13-01",  "2024-00-10",
                           "2024-01-00", "0000-01-01", " 2024-03-12",        "2024-03-12 ", "2024-3-12",
                           "+024-03-12", "2024-03-1x", "2024/03/12",         "12.3.2024",   "1899-12-30",
                           "1899-12-29", "0100-03-01", "2024-03-12 10:05:07"};
    for (const char *text : texts) {
        const QString t = QString::fromLatin1(text);
        OneRowDataSet ds({{ftDate, t}});
        // What Qt's ISO parser gives for "yyyy-mm-dd", else the lenient parser of the settings.
        const QString s = t.trimmed();
        // The length is tested first, which keeps the index access in range. "+024-03-12" passes
        // this shape test, so Qt's parser decides on it, while "2024-3-12" has nine characters and
        // goes to the lenient parser.
        const bool dashes = s.size() == 10 && s[4] == u'-' && s[7] == u'-';
        const QDate iso = dashes ? QDate::fromString(s, Qt::ISODate) : QDate();
        TDateTime expected = 0;
        // The comma expression stores the ISO result in expected and yields true. Otherwise
        // TryStrToDateTime fills expected and reports whether the text could be read.
        const bool valid =
            iso.isValid() ? (expected = QDateToDateTime(iso), true) : TryStrToDateTime(s, expected);
        if (s.size() > 10)
            continue; // date and time texts take Qt's date-time parser, unchanged
        if (valid)
            EXPECT_EQ(ds.Fields(0)->AsDateTime(), expected) << text;
        else
            EXPECT_THROW(ds.Fields(0)->AsDateTime(), EConvertError) << text;
    }
}
