// Table creation on SQL servers: the behaviour object "SQLTable" of a table (type 107) whose
// connection's model is of kind mtSQL runs the dialect's "Create Table" or "Drop Table" template
// as a script with the table as Self. The template finds the column list and the key clause in
// the table's variables "fields" and "primary".
#pragma once

#include "keludllreg.h"
#include "keluobject.h"
#include "kelustdobj.h"
#include "udbtools.h"

class TKelDSQLTable : public TKelDConItem
{
public:
    TKelDSQLTable(TKelObject *aObject, const QString &aName);

    // "fields" and "primary" are made anew on every read.
    TMavField *GetVariable(const QString &aName) override;
    void CreateVariables() override;
    // "CreateTable" / "DropTable" before: the dialect's template runs. A missing piece or a
    // failed run is reported through the error object and answers False.
    bool SendMessage(const TKelSender &aSender, const QString &aMessage, TKelMessageTime aTime) override;

private:
    bool runTemplate(const QString &aTemplate, const QString &aErrorCode);
};

class TKelMSQLTable : public TKelMethod
{
public:
    TKelMSQLTable();
    std::unique_ptr<TKelCommon> CreateCommon(TKelObject *aObject) override;
    // A table below a connection whose "Connect" says mtSQL.
    bool CanCreateTo(TKelObject *aObject) override;
};

// The variables "fields" and "primary" that both table makers publish.
void KelAddTableDDLVariables(TKelCommon *aCommon);
// Recomputes "fields" (the DDL lines of the table's fields joined with "," and CR LF) or
// "primary" (", " CR LF "PRIMARY KEY(" key names ")") when aName names one of them. Without a
// field list, or with a field that has no "Field" behaviour, the error is reported under the
// behaviour's name and the variable keeps its text.
void KelComputeTableDDLVariable(TKelCommon *aCommon, const QString &aName);
// The kind of the connection above a table object: mtNone when there is no connection with a
// "Connect" behaviour.
TDBModelType KelTableConnectionKind(TKelObject *aObject);

void KelRegisterSQLTable(TKelHandle aHandle, const QString &aName);
