/*
 * Checks how SetIdentifierForMSSQL makes a model report the id of the last inserted row, with
 * IdentityModel answering the select that AfterIdent issues and recording its SQL text for
 * comparison.
 */
#include <gtest/gtest.h>

#include "dbtesthelp.h"
#include "udbid_mssql.h"

namespace
{

// Answers every select with one row holding `ident`, or fails when ident is empty.
class IdentityModel : public TMavDBModel
{
public:
    QString ident;
    QStringList selects;
    void Select(TMavSelector *aSelector) override
    {
        TMavDBModel::Select(aSelector);
        selects << aSelector->SQL->toQStringList().join(u'|');
        if (ident.isEmpty())
            Abort(QStringLiteral("Must declare the variable '@@IDENTITY'"));
        auto row = std::make_unique<TMavFields>();
        row->AddField(QStringLiteral("ident"), kft_integer, ident);
        aSelector->Rows->Add(std::move(row));
    }
};

TEST(MSSQLIdentity, AfterIdent_takesTheServersIdentity_andAFailureLeavesTheRowIdAlone)
{
    ensureCoreApplication();
    IdentityModel model;
    // This hook would hand out 5 as the id beforehand; installing the MSSQL identifier has to
    // remove it, since the number comes from the server after the insert.
    model.OnBeforeIdent = [](TMavDBModel *, const QString &, const QString &, int &id) { id = 5; };
    SetIdentifierForMSSQL(&model);
    EXPECT_FALSE(model.OnBeforeIdent);
    ASSERT_TRUE(model.OnAfterIdent);

    struct Case {
        const char *ident;
        // The empty text takes the Abort path, and 99999999999 does not fit an int, so it must
        // give 0 and not a truncated number.
        int expected;
    } cases[] = {{"17", 17}, {"", 0}, {"0", 0}, {"99999999999", 0}};
    for (const Case &c : cases) {
        model.ident = QString::fromLatin1(c.ident);
        // Reset for each case, otherwise the 17 of the first case would still be there when a
        // later one fails.
        model.LastIdent = 0;
        EXPECT_EQ(model.AfterIdent(QStringLiteral("t"), QStringLiteral("id")), c.expected) << c.ident;
        EXPECT_EQ(model.LastIdent, c.expected) << c.ident;
    }
    EXPECT_EQ(model.selects.first(), QStringLiteral("SELECT @@IDENTITY AS ident"));
}

} // namespace
