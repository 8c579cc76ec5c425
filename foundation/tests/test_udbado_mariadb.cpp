// The ADO model over ODBC against a MariaDB server (odbc-mariadb) of the test program's own:
// what an insert and an edit store, byte for byte, read back with the server's own functions.
#include <gtest/gtest.h>

#include <QFile>

#include "dbtesthelp.h"
#include "kelsql.h"
#include "mariadbserver.h"
#include "udbado.h"

namespace
{

const QString mariaOdbcLibrary = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so");

class AdoMariaDBTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ensureCoreApplication();
        if (QFile::exists(mariaOdbcLibrary))
            SharedMariaDB::Start(QStringLiteral("CREATE USER 'kel'@'127.0.0.1' IDENTIFIED BY 'kel-secret'; "
                                                "GRANT ALL ON *.* TO 'kel'@'127.0.0.1'; "
                                                "CREATE DATABASE kelado CHARACTER SET utf8mb4"));
    }
    static void TearDownTestSuite() { SharedMariaDB::Stop(); }
    void SetUp() override
    {
        ResetFormatSettings();
        if (!QFile::exists(mariaOdbcLibrary)) {
            if (qEnvironmentVariableIsSet("CI"))
                FAIL() << "MariaDB's ODBC driver (odbc-mariadb) is not installed";
            GTEST_SKIP() << "MariaDB's ODBC driver (odbc-mariadb) is not installed";
        }
        SharedMariaDB::Require();
        if (IsSkipped() || HasFatalFailure())
            return;
        model = OpenDbModel(QStringLiteral("ADO"),
                            QStringLiteral("DRIVER=%1;Server=127.0.0.1;Port=%2;Database=kelado")
                                .arg(mariaOdbcLibrary)
                                .arg(SharedMariaDB::Server->Port),
                            QStringLiteral("kel"), QStringLiteral("kel-secret"));
        model->ExecSQL(
            QStringLiteral("DROP TABLE IF EXISTS t;\n"
                           "CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, note VARCHAR(60))"));
    }
    // HEX(note), OCTET_LENGTH(note) and CHAR_LENGTH(note) of the row, as the server computes them.
    QStringList stored(int aId)
    {
        TMavSelector s(model.get());
        s.SQL->Add(QStringLiteral("SELECT HEX(note) AS h, OCTET_LENGTH(note) AS o, CHAR_LENGTH(note) AS c "
                                  "FROM t WHERE id = %1")
                       .arg(aId));
        s.Execute();
        if (s.Rows->Count() != 1)
            return {QStringLiteral("<%1 rows>").arg(s.Rows->Count())};
        TMavFields *row = s.Rows->GetRow(0);
        return {row->GetField(0)->GetValue(), row->GetField(1)->GetValue(), row->GetField(2)->GetValue()};
    }
    static QStringList expected(const QString &aText)
    {
        const QByteArray bytes = aText.toUtf8();
        return {QString::fromLatin1(bytes.toHex().toUpper()), QString::number(bytes.size()),
                QString::number(aText.size())};
    }
    std::unique_ptr<TMavDBModel> model;
};

// An insert and then an edit of the text, for a plain, a Czech and an empty text: the server holds
// the text's bytes, no NUL after them (the model's empty text is NULL).
TEST_F(AdoMariaDBTest, InsertAndUpdate_storeTheTextsBytes_withoutATerminator)
{
    const QStringList texts = {QStringLiteral("xyz"), QStringLiteral("Žluťoučký kůň úpěl"), QString(u""_qs)};
    int id = 0;
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        TMavFields row;
        row.AddField(QStringLiteral("id"), kft_autoinc);
        row.AddField(QStringLiteral("note"), kft_string, QStringLiteral("new ") + text);
        model->Insert(&row, QStringLiteral("t"));
        ++id;
        EXPECT_EQ(stored(id), expected(QStringLiteral("new ") + text));

        TMavFields change;
        TMavField *note = change.AddField(QStringLiteral("note"), kft_string);
        note->SetString(text);
        note->SetChanged(true); // also the empty text, which the model writes as NULL
        TMavFields where;
        where.AddField(QStringLiteral("id"), kft_integer, QString::number(id));
        where.AddField(QStringLiteral("note"), kft_string, QStringLiteral("new ") + text);
        model->Update(&change, &where, QStringLiteral("t"));
        EXPECT_EQ(stored(id), text.isEmpty() ? QStringList(3, QString()) : expected(text));
    }
}

} // namespace
