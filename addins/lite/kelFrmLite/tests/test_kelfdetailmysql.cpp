// The MySQL dialog: how an alias is split into host, port and database, and the alias the dialog
// gives back.
#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "kelfdetailmysql.h"

namespace
{

// Gives the tests the one QApplication that widgets need, created on first use; they then feed
// aliases to the dialog and compare its three fields and the alias it returns.
void ensureApp()
{
    if (!QCoreApplication::instance()) {
        // QApplication keeps referring to argc and argv, so they must be static.
        static int argc = 1;
        static char name[] = "test";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv); // lives for the whole test program
    }
}

} // namespace

TEST(DetailMySQL, SetAlias_splitsAtSemicolonsAndBlanks_skippingEmptyWords)
{
    ensureApp();
    // Words are assigned by position, not by meaning: "dbhost;shop" puts shop into the port and
    // leaves the database empty.
    struct Case {
        const char *alias, *host, *port, *database;
    } cases[] = {
        {"dbhost", "dbhost", "", ""},
        {"dbhost;3306;shop;", "dbhost", "3306", "shop"},
        {"dbhost;;3306;shop", "dbhost", "3306", "shop"},
        {"dbhost; 3306 shop", "dbhost", "3306", "shop"},
        {"dbhost;shop", "dbhost", "shop", ""},
        {"", "", "", ""},
    };
    for (const Case &c : cases) {
        TFrmDetailMySQL form;
        form.SetAlias(QString::fromLatin1(c.alias));
        EXPECT_EQ(form.eHost->text(), QString::fromLatin1(c.host)) << c.alias;
        EXPECT_EQ(form.ePort->text(), QString::fromLatin1(c.port)) << c.alias;
        EXPECT_EQ(form.eDatabase->text(), QString::fromLatin1(c.database)) << c.alias;
    }
}

TEST(DetailMySQL, GetAlias_isEachValueFollowedByASemicolon_alsoWhenEmpty)
{
    ensureApp();
    TFrmDetailMySQL form;
    EXPECT_EQ(FrmDetailMySQL, &form);
    EXPECT_EQ(form.GetAlias(), ";;;");
    form.SetAlias("dbhost;;3306;shop");
    // The doubled semicolon is not kept, as the alias is rebuilt from the three fields.
    EXPECT_EQ(form.GetAlias(), "dbhost;3306;shop;");
    form.eHost->setText(" other ");
    // Blanks around a value are trimmed.
    EXPECT_EQ(form.GetAlias(), "other;3306;shop;");
}
