// Fields of a table: the database's columns merged in (type, NULL and key bits, positions),
// the bits' invariants, moving a field, and the DDL line from the dialect's data type.
#include "litefixture.h"

#include "keldfields.h"
#include "keldtable.h"
#include "kellitetypes.h"

class Fields : public LiteTest
{
protected:
    TKelListObject *fieldsOf(const QString &aTable)
    {
        TKelListObject *tables =
            connection->GetChild()->FindType(KelLiteType::ConnectDirTableItem)->GetChild();
        TKelItemObject *table = tables->Find("name", aTable);
        EXPECT_NE(table, nullptr);
        return table ? dynamic_cast<TKelListObject *>(table->GetObjectByType(KelLiteType::FieldList, owDown))
                     : nullptr;
    }
    static TKelDField *fieldOf(TKelItemObject *aField)
    {
        return dynamic_cast<TKelDField *>(aField->GetCBN("Field"));
    }
    static QStringList describe(TKelListObject *aList)
    {
        QStringList result;
        for (int i = 0; i < aList->Count(); ++i) {
            TKelItemObject *f = aList->GetItem(i);
            result << QString("%1 %2 %3 %4")
                          .arg(f->GetFBN("name")->GetValue(), f->GetFBN("type")->GetValue(),
                               f->GetFBN("state")->GetValue(), f->GetFBN("posfld")->GetValue());
        }
        return result;
    }
    void SetUp() override
    {
        LiteTest::SetUp();
        start();
        db = database("d.sqlite",
                      {"CREATE TABLE people (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(30), "
                       "born DATE NOT NULL, code INTEGER NOT NULL)",
                       "CREATE TABLE pairs (a INTEGER NOT NULL, b TEXT NOT NULL, PRIMARY KEY (a, b))"});
        connection = addConnection("Local", "NATIVE-SQLITE", db);
        root->Save();
    }
    QString db;
    TKelItemObject *connection = nullptr;
};

TEST_F(Fields, DatabaseColumns_becomeFields_withTypeBitsAndPositions_writtenOnlyWhenTouched)
{
    TKelListObject *fields = fieldsOf("people");
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(describe(fields),
              (QStringList{"id autoinc 2 1", "name string 1 2", "born date 0 3", "code integer 0 4"}));
    EXPECT_TRUE(fields->GetItem(0)->Inserted);
    EXPECT_FALSE(fields->GetItem(0)->GetChanged());
    EXPECT_EQ(describe(fieldsOf("pairs")), (QStringList{"a integer 2 1", "b memo 2 2"}));

    root->Save();
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT COUNT(*) FROM tblfld"), QStringList{"0"});
    TKelItemObject *name = fields->GetItem(1);
    name->BeginEdit();
    name->GetFBN("descpt")->SetString("the person's name");
    name->ApplyEdit();
    root->Save();
    // The table is stored first, so the field knows its identifier.
    EXPECT_EQ(sqliteRows(layoutFile(), "SELECT f.name, f.type, f.state, f.posfld, t.name FROM tblfld f "
                                       "JOIN tbllst t ON t.ident = f.tbllst AND t.conlst = f.conlst"),
              QStringList{"name|string|1|2|people"});

    restart();
    connection = root->GetItem(0);
    EXPECT_EQ(describe(fieldsOf("people")),
              (QStringList{"name string 1 2", "id autoinc 2 2", "born date 0 3", "code integer 0 4"}));
}

TEST_F(Fields, StateBits_keepTheirInvariants)
{
    TKelListObject *fields = fieldsOf("people");
    TKelItemObject *name = fields->GetItem(1);
    TKelDField *field = fieldOf(name);
    // Marking a field as key clears its NULL bit.
    field->SetState(1, true);
    EXPECT_EQ(name->GetFBN("state")->GetValue(), "2");
    field->SetState(1, false);
    field->SetState(0, true);
    // Type autoinc makes it a key; its key bit cannot be cleared.
    name->GetFBN("type")->SetString("autoinc");
    EXPECT_TRUE(field->GetState(1));
    EXPECT_FALSE(field->GetState(0));
    field->SetState(1, false);
    EXPECT_TRUE(field->GetState(1));
    EXPECT_EQ(field->GetDataType(), kft_autoinc);
    name->GetFBN("type")->SetString("Autoinc");
    EXPECT_EQ(field->GetDataType(), kft_none);
}

TEST_F(Fields, Moving_exchangesNeighbours_andDoesNothingAtTheEnds)
{
    TKelListObject *fields = fieldsOf("people");
    fieldOf(fields->GetItem(0))->ToUp();
    fieldOf(fields->GetItem(3))->ToDown();
    EXPECT_EQ(describe(fields),
              (QStringList{"id autoinc 2 1", "name string 1 2", "born date 0 3", "code integer 0 4"}));
    fieldOf(fields->GetItem(2))->ToUp();
    QStringList order;
    for (int i = 0; i < fields->Count(); ++i)
        order << fields->GetItem(i)->GetFBN("name")->GetValue() + ":" +
                     fields->GetItem(i)->GetFBN("posfld")->GetValue();
    EXPECT_EQ(order, (QStringList{"id:1", "born:2", "name:3", "code:4"}));
    EXPECT_TRUE(fields->GetItem(1)->GetChanged());
}

TEST_F(Fields, BlankNameOrType_isRefused)
{
    TKelListObject *fields = fieldsOf("people");
    TKelItemObject *field = fields->GetChild();
    field->TypeObject = KelLiteType::Field;
    field->BeginEdit();
    field->New();
    EXPECT_EQ(field->GetFBN("name")->GetValue(), "Field-1");
    EXPECT_EQ(field->GetFBN("posfld")->GetValue(), "5");
    EXPECT_FALSE(field->ApplyEdit());
    EXPECT_EQ(codes, QStringList{"field_type_filled"});
}

// On SQLite, as on the SQL servers, the line is the dialect's data type: what the user edits
// in the dialect is what the table is made with; a type the dialect lacks gives no line. The
// dialects' lines of SQL servers are checked with their tables (test_keldsqltable).
TEST_F(Fields, DdlLine_onSQLite_isTheDialectsDataType)
{
    // The dialect "SQLite" with one part whose child list (type 62) holds the data types.
    TKelListObject dialects(nullptr);
    TKelItemObject *dialect = dialects.AdoptItem(std::make_unique<TKelItemObject>(&dialects));
    dialect->Fields->AddField("name", kft_string, "SQLite");
    dialects.AddItem(dialect);
    dialect->Child = std::make_unique<TKelListObject>(dialect);
    TKelItemObject *part = dialect->Child->AdoptItem(std::make_unique<TKelItemObject>(dialect->Child.get()));
    part->Fields->AddField("name", kft_string, "Data Types");
    dialect->Child->AddItem(part);
    part->Child = std::make_unique<TKelListObject>(part);
    part->Child->TypeObject = KelLiteType::DataTypeList;
    TKelItemObject *type = part->Child->AdoptItem(std::make_unique<TKelItemObject>(part->Child.get()));
    type->Fields->AddField("name", kft_string, "string");
    type->Fields->AddField("ddl", kft_memo, "%NAME% CHAR(%LENGTH%) %NULL%");
    type->Fields->AddField("ddlnull", kft_string, "NULL");
    type->Fields->AddField("ddlnotnull", kft_string, "NOT NULL");
    part->Child->AddItem(type);
    LibraryList->Projects.AddProject(&dialects, "dialects");

    TKelItemObject *name = fieldsOf("people")->GetItem(1);
    name->GetFBN("name")->SetString("city");
    EXPECT_EQ(fieldOf(name)->GetDDL(), "\"city\" CHAR(30) NULL\r\n");
    fieldOf(name)->SetState(0, false);
    EXPECT_EQ(fieldOf(name)->GetDDL(), "\"city\" CHAR(30) NOT NULL\r\n");
    EXPECT_EQ(fieldOf(fieldsOf("people")->GetItem(2))->GetDDL(), "");
    LibraryList->Projects.Clear();
}
