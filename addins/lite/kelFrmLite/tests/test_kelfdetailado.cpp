// The connection-string editor of ADO connections: the pickers build the string, and "Test"
// opens it and tells success or the driver's error without its passwords.
#include "connfixture.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "kelfdetailado.h"

namespace
{

// Works the ADO connection-string dialog as a user would, choosing drivers and data sources,
// typing a database and pressing Test, and compares the resulting string and messages. The tests
// need the SQLite3 ODBC driver on the machine. SetUp creates the form only once the driver is
// found, and choose() stands in for a pick in a combo box.
class DetailADO : public ConnTest
{
protected:
    void SetUp() override
    {
        ConnTest::SetUp();
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"))) {
            // A missing driver fails the run on CI, where a skip could go unnoticed; elsewhere the
            // tests are skipped.
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "the SQLite3 ODBC driver (libsqliteodbc) is not installed";
            GTEST_SKIP() << "the SQLite3 ODBC driver (libsqliteodbc) is not installed";
        }
        form = std::make_unique<TFrmDetailADO>();
    }
    void TearDown() override
    {
        // Also runs after a skipped SetUp, when form is still null and reset does nothing.
        form.reset();
        ConnTest::TearDown();
    }
    void choose(QComboBox *aCombo, const QString &aText)
    {
        const int index = aCombo->findText(aText);
        ASSERT_GE(index, 0) << aText.toStdString();
        aCombo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so it
        // is emitted by hand.
        emit aCombo->activated(index);
    }
    std::unique_ptr<TFrmDetailADO> form;
};

} // namespace

TEST_F(DetailADO, Pickers_buildTheString_aDriverOrADataSourceButNeverBoth)
{
    form->SetConnectionString(QString());
    choose(form->eDriver, "SQLite3");
    form->eDatabase->setText("/data/my shop;1.sqlite");
    // setText does not emit textEdited either.
    emit form->eDatabase->textEdited(form->eDatabase->text());
    // The path holds a semicolon, which would end the value early without the braces.
    EXPECT_EQ(form->GetConnectionString(), "DRIVER={SQLite3};DATABASE={/data/my shop;1.sqlite}");

    // A data source takes the driver's place.
    form->eDsn->addItem("kelshop");
    choose(form->eDsn, "kelshop");
    // DRIVER is gone, DATABASE keeps its place and DSN is added at the end.
    EXPECT_EQ(form->GetConnectionString(), "DATABASE={/data/my shop;1.sqlite};DSN=kelshop");
    EXPECT_EQ(form->eDriver->currentText(), "");

    // An existing string sets the pickers; a string typed by hand that cannot be parsed stays.
    form->SetConnectionString("DSN=other;UID=sa;Database=x");
    EXPECT_EQ(form->eDsn->currentText(), "other");
    EXPECT_EQ(form->eDriver->currentText(), "");
    // The key is matched whatever its case: "Database" here, "DATABASE" above.
    EXPECT_EQ(form->eDatabase->text(), "x");
    form->SetConnectionString("not a connection string");
    EXPECT_EQ(form->GetConnectionString(), "not a connection string");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DetailADO, DriverList_holdsUnixOdbcsDrivers_afterAnEmptyEntry)
{
    // The empty entry at 0 lets the user choose no driver, so real drivers start at 1.
    EXPECT_EQ(form->eDriver->itemText(0), "");
    EXPECT_GE(form->eDriver->findText("SQLite3"), 1);
    EXPECT_EQ(form->eDsn->itemText(0), "");
}

TEST_F(DetailADO, Test_reportsSuccessForAnOpenableString_andTheDriversErrorWithoutPasswords)
{
    form->SetConnectionString("DRIVER={SQLite3};Database=" + sqliteFile());
    form->bTest->click();
    EXPECT_EQ(messages, QStringList{"Test connection succeeded."});

    messages.clear();
    form->Login = "anna";
    form->Password = "typedpw";
    // The missing directory makes the open fail. One password sits in the string and another in
    // the Password field, and neither may show up in the message.
    form->SetConnectionString("DRIVER={SQLite3};Database=" + m_dir.path() +
                              "/missing/dir/x.sqlite;PWD=geheim");
    form->bTest->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Test connection failed:")) << messages[0].toStdString();
    // More than five characters after the prefix mean that the driver's own text follows.
    EXPECT_GT(messages[0].size(), QString("Test connection failed:").size() + 5);
    EXPECT_FALSE(messages[0].contains("geheim")) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains("typedpw"));
    EXPECT_FALSE(logText().contains("geheim"));
    // The dialog is still there to correct the string.
    EXPECT_EQ(FrmDetailADO, form.get());
}
