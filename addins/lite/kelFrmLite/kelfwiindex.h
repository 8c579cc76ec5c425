// Index page of the Lite add-in: edits one index of a table (type 121): its name, its columns
// (chosen from the table's fields with "Assign"), the primary, unique and case flags and the
// description.
#pragma once

#include <QStringList>

#include "kelfviewitem.h"
#include "keludllreg.h"

class QAction;
class TFrmDualList;
class TTbBitCheckBox;
class TTbEdit;
class TTbSynMemoEdit;

// The table's fields of an index's "fields" text split into those named in it (aAssigned, in
// field-list order) and the others (aAvailable). Names compare without case: the database may
// report an index's columns in another case than the fields keep.
void KelSplitIndexFields(const QString &aIndexFields, const QStringList &aTableFields,
                         QStringList &aAvailable, QStringList &aAssigned);

class TFrmIndexItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    explicit TFrmIndexItem(QWidget *aOwner = nullptr);

    QWidget *pClient = nullptr;
    TTbEdit *eName = nullptr;
    TTbEdit *eFields = nullptr; // read only; "Assign" fills it
    QPushButton *bAssign = nullptr;
    QAction *actAssignFields = nullptr;
    TTbBitCheckBox *ePrimary = nullptr; // bit 0 of "state"
    TTbBitCheckBox *eUnique = nullptr;  // bit 1
    TTbBitCheckBox *eCase = nullptr;    // bit 2
    TTbSynMemoEdit *eDesc = nullptr;
    TFrmDualList *dFields = nullptr;

    void SetData(TKelObject *aObject) override;
    // Shows the flags again when "state" changed (the primary flag sets the unique one).
    void ChangeField(TMavField *aField) override;
    // The table's fields in the dual list, those of the index on the assigned side; OK writes
    // the assigned names, joined by ", ", into "fields".
    virtual void actAssignFieldsExecute();
    // Refuses an index without fields (said, the page stays); else as every item page.
    void ClickOK() override;

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    // The table's field list: from the index up to the table's folder list, then down to the
    // "Fields" folder (type 109) and its child list.
    TKelListObject *tableFields();
};

// "Index": the viewer factory of type 121.
class TKelVIndexItem : public TKelView
{
public:
    TKelVIndexItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterIndexItemView(TKelHandle aHandle, const QString &aName);
