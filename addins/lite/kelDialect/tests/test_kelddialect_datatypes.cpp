// Data types of a dialect: the ten defaults complete a dialect's list, stored values win, and the
// list is sorted by name.
#include "dialecttest.h"

namespace
{

// Checks how a dialect's stored data types and the ten defaults combine into one sorted list. The
// fixture starts the add-in and saves a new dialect; types() then fetches its list, and reopen()
// saves and drops the loaded children. The next types() call therefore loads the rows again and
// adds the missing defaults. Item pointers taken before reopen() must not be used after it.
class DataTypes : public DialectTest
{
protected:
    void SetUp() override
    {
        DialectTest::SetUp();
        start();
        TKelListObject *list = dialects();
        dialect = list->AddItemType(KelLiteType::Dialect);
        set(dialect, "name", "ANSI");
        list->Save();
    }
    TKelListObject *types() { return listOf(dialect, KelLiteType::DataTypeList); }
    // Joins six fields into one string, so a whole type is compared at once. The empty "ddlnull"
    // shows as the two bars before NOT NULL.
    QString row(TKelItemObject *aType)
    {
        QStringList values;
        for (const char *field : {"name", "ddl", "deflength", "defscale", "ddlnull", "ddlnotnull"})
            values << aType->GetFBN(QLatin1String(field))->GetString();
        return values.join(u'|');
    }
    // Reloads the dialect's lists from the database.
    void reopen()
    {
        // Saving has to come first: clearing the children would otherwise discard the changes
        // under test.
        dialects()->Save();
        dialect->ClearChildren();
    }
    TKelItemObject *dialect = nullptr;
};

TEST_F(DataTypes, aNewDialect_getsTheTenDefaults_sortedByName)
{
    QStringList rows;
    for (int i = 0; i < types()->Count(); ++i)
        rows << row(types()->GetItem(i));
    EXPECT_EQ(rows, QStringList({
                        "autoinc|%NAME% INTEGER %NULL%|0|0||NOT NULL",
                        "boolean|%NAME% INTEGER %NULL%|0|0||NOT NULL",
                        "date|%NAME% DATETIME %NULL%|0|0||NOT NULL",
                        "datetime|%NAME% DATETIME %NULL%|0|0||NOT NULL",
                        "float|%NAME% DEC(%LENGTH%, %SCALE%) %NULL%|9|2||NOT NULL",
                        "integer|%NAME% INTEGER %NULL%|0|0||NOT NULL",
                        "memo|%NAME% TEXT %NULL%|1|0||NOT NULL",
                        "smallint|%NAME% SMALLINT %NULL%|0|0||NOT NULL",
                        "stream|%NAME% IMAGE %NULL%|1|0||NOT NULL",
                        "string|%NAME% CHAR(%LENGTH%) %NULL%|20|0||NOT NULL",
                    }));
}

TEST_F(DataTypes, storedValuesWin_aMissingDefaultReturns_andOwnTypesStay)
{
    set(types()->Find("name", "string"), "deflength", "50");
    TKelItemObject *money = types()->AddItemType(KelLiteType::DataType);
    set(money, "name", "money");
    reopen();
    EXPECT_EQ(types()->Find("name", "string")->GetFBN("deflength")->GetInteger(), 50);
    EXPECT_EQ(names(types()).indexOf("money"), 7); // between memo and smallint

    types()->DelItem(types()->IndexOf(types()->Find("name", "string")));
    types()->DelItem(types()->IndexOf(types()->Find("name", "float")));
    reopen();
    // Queried before types() loads the list again: ten defaults plus "money" less the two deleted
    // types leave nine rows.
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM ddltyp WHERE ddlsrv = %1").arg(dialect->ID)),
              QStringList{"9"});
    EXPECT_EQ(row(types()->Find("name", "string")), "string|%NAME% CHAR(%LENGTH%) %NULL%|20|0||NOT NULL");
    EXPECT_EQ(row(types()->Find("name", "float")),
              "float|%NAME% DEC(%LENGTH%, %SCALE%) %NULL%|9|2||NOT NULL");
    // The nine stored types and the two defaults added on loading.
    EXPECT_EQ(types()->Count(), 11);
}

// The item's own defaults differ from those of the list: length 20 and scale 2, with no name or
// text.
TEST_F(DataTypes, aTypeMadeDirectly_startsWithTheItemDefaults)
{
    TKelItemObject *type = types()->AddItemType(KelLiteType::DataType);
    EXPECT_EQ(row(type), "||20|2||NOT NULL");
}

TEST_F(DataTypes, aStoredTypeInOtherCase_isNotAddedTwice)
{
    set(types()->Find("name", "string"), "name", "STRING");
    // The stored "STRING" counts as the default "string", so the list stays at ten instead of
    // growing to eleven.
    reopen();
    EXPECT_EQ(types()->Count(), 10);
}

} // namespace
