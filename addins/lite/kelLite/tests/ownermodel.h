// A test model over SQLite that reports its tables with an owner, as servers with schemas do
// ("sales.customers"), and accepts the owner-qualified name in statements.
#pragma once

#include "udbtools.h"

class OwnerSQLiteModel : public TMavSQLiteModel
{
public:
    using TMavSQLiteModel::TMavSQLiteModel;
    static QString bare(const QString &aName)
    {
        const int dot = aName.indexOf(u'.');
        return dot < 0 ? aName : aName.mid(dot + 1);
    }
    void InfoTables() override
    {
        TMavSQLiteModel::InfoTables();
        for (int i = 0; i < Tables->Count(); ++i)
            Tables->SetStrings(i, QStringLiteral("sales.") + (*Tables)[i]);
    }
    QString QuoteName(const QString &aName) override { return TMavSQLiteModel::QuoteName(bare(aName)); }
    std::unique_ptr<TMavFields> GetTableFields(const QString &aTable) override
    {
        return TMavSQLiteModel::GetTableFields(bare(aTable));
    }
    void GetTableProperties(const QString &aTable, TMavTableProperties *aProperties) override
    {
        TMavSQLiteModel::GetTableProperties(bare(aTable), aProperties);
    }
    // Statements name the table through QuoteName, which drops the owner.
    static void Register()
    {
        RegisterModel(
            QStringLiteral("TEST-OWNER"),
            [](void *aOwner) { return std::make_unique<OwnerSQLiteModel>(aOwner); },
            QStringLiteral("SQLite with owners"), GetPropertiesClass(QStringLiteral("NATIVE-SQLITE")),
            QStringLiteral("aeDir"));
    }
};
