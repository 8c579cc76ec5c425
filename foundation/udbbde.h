// BDE model of dBase directories (TMavBdeDBFModel, not registered): the directory named by the
// alias opens as an in-memory SQLite database in which every dBase table of the directory is a
// virtual table over the engine's TDbf, so the local SQL of the BDE (selects, inserts, updates,
// deletes, joins) runs on dBase files. Everything else is the SQLite model's behaviour.
#pragma once

#include "udbsqlite.h"

class QSqlDatabase;

class TMavBdeDBFModel : public TMavSQLiteModel {
public:
    explicit TMavBdeDBFModel(void *aOwner = nullptr);

    // Alias is a directory ("\" or "/" separators). A path with a drive letter is refused with a
    // clear error: Windows drives do not exist here. After opening, Directory is the path and
    // Alias its last folder name.
    void Open() override;
    QString GetAlias() override { return Alias; }
};

// Adds to an open SQLite database one virtual table per dBase table (".dbf", any case) of the
// directory, named after the file. Reads see the records not marked deleted; inserts append,
// updates rewrite and deletes mark records. EAbort naming the file when a table cannot be used.
void AttachDbfDirectory(QSqlDatabase &database, const QString &directory);
