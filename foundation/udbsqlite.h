// The model "NATIVE-SQLITE": SQLite files through platform/sql, with real transactions. It holds
// the layout databases and serves as an ordinary connection model for SQLite files. Included
// through udbtools.h.
#pragma once

#include <QStringList>
#include <memory>
#include <vector>

#include "udbsqlconn.h"

// Alias is the database file (or ":memory:"). A missing file is refused: a caller that wants a
// new database creates the file first (an empty file is an empty database).
class TMavSQLiteModel : public TMavSqlConnModel
{
public:
    explicit TMavSQLiteModel(void *aOwner = nullptr);

    // Milliseconds a statement waits for a lock held by another connection; set before Open.
    int BusyTimeout = 1000;

    void Open() override;
    void ExecSQL_(TStringList *aSQL) override;
    using TMavDBModel::ExecSQL;
    int GetDBIdent(const QString &aTable) override;
    void DropTable(const QString &aTable) override;
    void Select(TMavSelector *aSelector) override;
    void Delete(TMavFields *aWhere, const QString &aTable) override;
    void Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable) override;
    void Insert(TMavFields *aFields, const QString &aTable) override;
    std::unique_ptr<TMavFields> GetTableFields(const QString &aTable) override;
    void GetTableProperties(const QString &aTable, TMavTableProperties *aProperties) override;
    QString QuoteName(const QString &aName) override;

private:
    // An INSERT's texts for one table and column list (names as given).
    struct InsertText {
        QString table;
        QStringList names;
        QStringList lines;
        QStringList shown;
        QString sql;
    };
    const InsertText &insertText(const QString &aTable, const QList<TMavField *> &aColumns);
    std::vector<InsertText> m_insertTexts; // the last few built

    [[noreturn]] void raise(const QStringList &lines, const QString &message, TMavFields *record = nullptr);
};
