// Helpers of the tests that make tables: a table item with its fields under a connection (and the
// Firebird helpers of the shared test support).
#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <gtest/gtest.h>
#include <tuple>

#include "firebirdtest.h"
#include "kellitetypes.h"
#include "keluobject.h"
#include "udbtools.h"
#include "udbxml.h"

// A field of a test table: name, type, length, state bits (0 null allowed, 1 key).
using TKelTestField = std::tuple<QString, QString, int, int>;

// A new connection (type 102) in the list, applied, not saved; it does not connect on opening.
inline TKelItemObject *addTestConnection(TKelListObject *aConnections, const QString &aModel,
                                         const QString &aAlias, const QString &aDialect,
                                         const QString &aLogin = {}, const QString &aPassword = {})
{
    TKelItemObject *connection = aConnections->AddItemType(KelLiteType::Connect);
    connection->BeginEdit();
    connection->GetFBN("coname")->SetString(aDialect + " " + aModel);
    connection->GetFBN("model")->SetString(aModel);
    connection->GetFBN("alias")->SetString(aAlias);
    connection->GetFBN("dialect")->SetString(aDialect);
    connection->GetFBN("login")->SetString(aLogin);
    connection->GetFBN("passwd")->SetString(aPassword);
    connection->GetFBN("conopn")->SetString("0");
    connection->ApplyEdit();
    return connection;
}

// XML tables in aDir whose names may differ in case only, each with one integer column "col_" and
// its name. Each is made alone (the model finds a name without case), then put in aDir.
inline void makeXmlTables(const QString &aDir, const QStringList &aNames)
{
    QDir().mkpath(aDir);
    for (const QString &name : aNames) {
        const QString alone = aDir + "_made_" + name;
        auto model = OpenDbModel("NATIVE-XML", alone, {}, {});
        TMavXMLProperties made(model.get());
        made.SetTableName(name);
        made.Fields->AddField("col_" + name, kft_integer, 0, 0);
        made.CreateTable();
        ASSERT_TRUE(QFile::copy(alone + "/" + name + ".xml", aDir + "/" + name + ".xml"));
    }
}

// A new table item in the connection's table list, named and with the fields, each applied.
inline TKelItemObject *addTestTable(TKelItemObject *aConnection, const QString &aName,
                                    const QList<TKelTestField> &aFields)
{
    auto *tables =
        dynamic_cast<TKelListObject *>(aConnection->GetObjectByType(KelLiteType::TableList, owDown));
    EXPECT_NE(tables, nullptr);
    if (!tables)
        return nullptr;
    TKelItemObject *item = tables->AddItemType(KelLiteType::Table);
    item->BeginEdit();
    item->GetFBN("name")->SetString(aName);
    item->ApplyEdit();
    auto *fields = dynamic_cast<TKelListObject *>(item->GetObjectByType(KelLiteType::FieldList, owDown));
    EXPECT_NE(fields, nullptr);
    for (const auto &[name, type, length, state] : aFields) {
        TKelItemObject *field = fields->AddItemType(KelLiteType::Field);
        field->BeginEdit();
        field->GetFBN("name")->SetString(name);
        field->GetFBN("type")->SetString(type);
        field->GetFBN("length")->SetString(QString::number(length));
        field->GetFBN("state")->SetString(QString::number(state));
        field->ApplyEdit();
    }
    return item;
}
