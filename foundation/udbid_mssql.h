// Identity providers: objects that give a model an identity rule through its identity events.
// TTbMSSQLIdentity reads the identity of an inserted row as MS SQL Server reports it.
#pragma once

#include <QString>

class TMavDBModel;

class TTbIdentity
{
public:
    virtual ~TTbIdentity() = default;
    // The parameters of the model's identity events (TMavIdentEvent).
    virtual void BeforeIdent(TMavDBModel *aModel, const QString &aTable, const QString &aColumn,
                             int &aRowId) = 0;
    virtual void AfterIdent(TMavDBModel *aModel, const QString &aTable, const QString &aColumn,
                            int &aRowId) = 0;
};

class TTbMSSQLIdentity : public TTbIdentity
{
public:
    // Leaves aRowId as it is.
    void BeforeIdent(TMavDBModel *aModel, const QString &aTable, const QString &aColumn,
                     int &aRowId) override;
    // aRowId := the first column of "SELECT @@IDENTITY AS ident" on aModel. The row is written by
    // then: an engine that cannot answer leaves aRowId as it is, and nothing is raised.
    void AfterIdent(TMavDBModel *aModel, const QString &aTable, const QString &aColumn, int &aRowId) override;
};

// Installs a TTbMSSQLIdentity as aModel's OnAfterIdent and clears its OnBeforeIdent. The provider
// lives as long as the event holds it.
void SetIdentifierForMSSQL(TMavDBModel *aModel);
