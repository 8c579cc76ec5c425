// The table picker of the diagram page: a drop-down list of the connection's tables.
#pragma once

#include <functional>
#include <memory>

#include "kelflangform.h"
#include "kelfview.h"

class QPushButton;
class TKelComboBox;
class TKelListObject;
class TMavField;

class TFrmSelectTable : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrmSelectTable(QWidget *aOwner = nullptr);
    ~TFrmSelectTable() override;

    TKelComboBox *eTableName = nullptr; // lists the tables by "name"
    QPushButton *bOk = nullptr;
    QPushButton *bCancel = nullptr;
    std::unique_ptr<TMavField> Table; // "table": the picked name
    TModalResult ModalResult = mrNone;
    std::function<void()> OnOk; // OK runs it before the picker closes

    // The tables offered; nil offers none.
    void SetTableList(TKelListObject *aTables);
    TModalResult ShowModal();
};

// The picker while it exists; nil otherwise.
extern TFrmSelectTable *FrmSelectTable;
