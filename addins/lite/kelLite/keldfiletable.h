// Table creation on file and other models: the behaviour object "FileTable" of a table (type
// 107) whose connection's model is not of kind mtSQL lets the model's own DDL generator create
// or drop the table from the table's field list.
#pragma once

#include "keludllreg.h"
#include "keluobject.h"
#include "kelustdobj.h"

class TMavTableProperties;

class TKelDFileTable : public TKelDConItem
{
public:
    TKelDFileTable(TKelObject *aObject, const QString &aName);

    // "fields" and "primary" as the SQL tables give them.
    TMavField *GetVariable(const QString &aName) override;
    void CreateVariables() override;
    // "CreateTable" / "DropTable" before: the generator does the work; a failure is reported
    // ("cannot_create_table", "cannot_drop_table" with the engine's message) and answers False.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

private:
    bool createTable();
    bool dropTable();
    // The generator of the connection's open model with the table's name; nullptr (reported
    // under aErrorCode) when there is no connection, it cannot be opened or has no generator.
    std::unique_ptr<TMavTableProperties> generator(const QString &aErrorCode);
};

class TKelMFileTable : public TKelMethod
{
public:
    TKelMFileTable();
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override;
    // A table below a connection with a "Connect" whose kind is not mtSQL.
    bool CanCreateTo(TKelObject *aObject) override;
};

void KelRegisterFileTable(TKelHandle aHandle, const QString &aName);
