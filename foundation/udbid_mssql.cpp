// Identity providers for the models' identity events.
#include "udbid_mssql.h"

#include <memory>

#include "udbtools.h"

void TTbMSSQLIdentity::BeforeIdent(TMavDBModel *, const QString &, const QString &, int &) {}

// The table and column names go unused because @@IDENTITY belongs to the session, not to a table,
// so this has to run before another insert there replaces the value.
void TTbMSSQLIdentity::AfterIdent(TMavDBModel *aModel, const QString &, const QString &, int &aRowId)
{
    if (!aModel)
        return;
    try {
        TMavSelector selector(aModel);
        selector.SQL->Add(QStringLiteral("SELECT @@IDENTITY AS ident"));
        selector.Execute();
        if (selector.Rows->Count() > 0 && selector.Rows->GetRow(0)->Count() > 0) {
            qint64 id = 0;
            // The value is parsed as 64 bits and then range-checked, so 2147483648 leaves aRowId
            // untouched instead of wrapping negative in the cast.
            if (TryStrToInt64(selector.Rows->GetRow(0)->GetField(0)->GetValue(), id) && id > 0 &&
                id <= std::numeric_limits<int>::max())
                aRowId = int(id);
        }
    } catch (const Exception &) {
        // The insert succeeded; an engine without @@IDENTITY only leaves the identity unknown.
    }
}

// aModel must not be null here.
void SetIdentifierForMSSQL(TMavDBModel *aModel)
{
    auto provider = std::make_shared<TTbMSSQLIdentity>();
    aModel->OnAfterIdent = [provider](TMavDBModel *model, const QString &table, const QString &column,
                                      int &rowId) { provider->AfterIdent(model, table, column, rowId); };
    // BeforeIdent does nothing, so no handler is needed, and one set earlier is dropped.
    aModel->OnBeforeIdent = nullptr;
}
