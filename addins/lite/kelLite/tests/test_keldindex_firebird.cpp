// Indexes of a Firebird table made by isql-fb without quotes (embedded engine): the user's,
// foreign-key and constraint indexes listed, an expression index as words, and an index created
// and dropped through the shipped dialect, whose names the engine folds as the model does.
#include <QProcess>

#include "dialecttest.h"
#include "keldconnect.h"
#include "keldindex.h"
#include "keldtable.h"
#include "kellitetypes.h"
#include "tablefixture.h"

namespace
{

// Runs statements through isql-fb on the database; its output.
QString isql(const QString &aFile, const QString &aStatements)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable("isql-fb"), {"-q", "-user", "SYSDBA", aFile});
    p.write(aStatements.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

class FirebirdIndexes : public DialectTest
{
};

TEST_F(FirebirdIndexes, listedCreatedAndDropped_onATableMadeWithoutQuotes)
{
    requireFirebird();
    if (IsSkipped() || HasFatalFailure())
        return;
    ASSERT_NE(start(), nullptr);
    TKelListObject *connections = startLite();
    QString why;
    const QString file = makeFirebirdDatabase(app, why);
    ASSERT_FALSE(file.isEmpty()) << why.toStdString();
    const QString made =
        isql(file,
             "CREATE TABLE customers (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(30));\n"
             "CREATE TABLE orders (id INTEGER NOT NULL PRIMARY KEY, cust INTEGER REFERENCES customers (id),\n"
             "  code VARCHAR(10) UNIQUE, total INTEGER);\n"
             "CREATE INDEX ix_total ON orders (total);\n"
             "CREATE INDEX ix_twice ON orders COMPUTED BY (total * 2);\n"
             "COMMIT;\n");
    EXPECT_EQ(made.trimmed(), QString());
    TKelItemObject *connection =
        addTestConnection(connections, "NATIVE-INTERBASE", file, "Firebird", "SYSDBA", "x");
    ASSERT_NE(KelConnectionModel(connection), nullptr) << kelError->Message.toStdString();
    auto *tables =
        dynamic_cast<TKelListObject *>(connection->GetObjectByType(KelLiteType::TableList, owDown));
    ASSERT_NE(tables, nullptr);
    TKelItemObject *orders = tables->Find("name", "orders");
    ASSERT_NE(orders, nullptr) << names(tables).join(',').toStdString() << kelError->Message.toStdString();
    auto *indexes = dynamic_cast<TKelListObject *>(orders->GetObjectByType(KelLiteType::IndexList, owDown));
    ASSERT_NE(indexes, nullptr);
    QStringList items;
    for (int i = 0; i < indexes->Count(); ++i)
        items << indexes->GetItem(i)->GetFBN("fields")->GetValue() + "|" +
                     indexes->GetItem(i)->GetFBN("state")->GetValue();
    items.sort();
    // Columns as the engine has them; the expression comes as the words of its text.
    EXPECT_EQ(items, (QStringList{"CODE|2", "CUST|0", "TOTAL|0", "total, 2|0"}));
    EXPECT_NE(indexes->Find("name", "ix_total"), nullptr);

    // A new index over the plain names typed in lower case: the template quotes them as the
    // engine folds them, the table having no columns of those very names.
    TKelItemObject *ix = indexes->AddItemType(KelLiteType::Index);
    ix->BeginEdit();
    ix->GetFBN("name")->SetString("ix_cust_total");
    ix->GetFBN("fields")->SetString("cust, total");
    ASSERT_TRUE(ix->ApplyEdit());
    auto *index = dynamic_cast<TKelDIndex *>(ix->GetCBN("Index"));
    ErrTry();
    index->CreateIndex();
    ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    // The catalog as the model reads it (the engine holds the file: isql cannot open it now).
    auto *table = dynamic_cast<TKelDTable *>(orders->GetCBN("Table"));
    const auto serverIndexes = [table] {
        QStringList result;
        TMavTableProperties *properties = table->GetProperty();
        for (int i = 0; properties && i < properties->Indexes->Count(); ++i)
            result << properties->Indexes->GetIndex(i)->IndexName;
        return result;
    };
    EXPECT_TRUE(serverIndexes().contains("IX_CUST_TOTAL")) << serverIndexes().join(',').toStdString();
    const int before = int(serverIndexes().size());
    index->DropIndex();
    ASSERT_FALSE(ErrExcept()) << kelError->Message.toStdString();
    EXPECT_FALSE(serverIndexes().contains("IX_CUST_TOTAL"));
    EXPECT_EQ(serverIndexes().size(), before - 1);

    // The foreign key's index cannot be dropped: the engine says why, nothing changes.
    TKelItemObject *foreign = nullptr;
    for (int i = 0; i < indexes->Count(); ++i)
        if (indexes->GetItem(i)->GetFBN("fields")->GetValue() == "CUST")
            foreign = indexes->GetItem(i);
    ASSERT_NE(foreign, nullptr);
    dynamic_cast<TKelDIndex *>(foreign->GetCBN("Index"))->DropIndex();
    EXPECT_EQ(kelError->Code, "cannot_drop_index");
    EXPECT_FALSE(kelError->Message.isEmpty());
    EXPECT_EQ(serverIndexes().size(), before - 1);
}
