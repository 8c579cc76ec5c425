// Fields page of the Lite add-in: the columns of one table (type 107) as the field list below
// its "Fields" folder keeps them, with their key mark, position, name, DDL and description; New
// and Edit open the field's page as a modal dialog, Up and Down move a field.
#pragma once

#include <QPixmap>
#include <utility>
#include <vector>

#include "kelfviewitemlist.h"
#include "keludllreg.h"

class QPainter;

// The changed flags of an object and of its ancestors. A field's edit marks the field and every
// ancestor changed, and reverting it leaves them so: unless the edit was applied (Keep), they
// are put back, so the next save writes no row the user did not change.
class TKelChangedFlags
{
public:
    explicit TKelChangedFlags(TKelObject *aObject)
    {
        for (TKelObject *o = aObject; o; o = o->Owner)
            m_flags.emplace_back(o, o->Changed);
    }
    ~TKelChangedFlags()
    {
        if (!m_kept)
            for (const auto &[object, changed] : m_flags)
                object->Changed = changed;
    }
    TKelChangedFlags(const TKelChangedFlags &) = delete;
    TKelChangedFlags &operator=(const TKelChangedFlags &) = delete;
    void Keep() { m_kept = true; }

private:
    std::vector<std::pair<TKelObject *, bool>> m_flags;
    bool m_kept = false;
};

// Shows the viewer of aType for aItem as a modal dialog over aOwner; an edit still open
// afterwards (the dialog was closed without OK or Cancel) is reverted. mrOk when OK applied it.
TModalResult KelEditItemModal(TKelFViewer *aOwner, quint16 aType, TKelItemObject *aItem);

class TFrmTableFieldList : public TKelFItemListViewer
{
    Q_OBJECT
public:
    explicit TFrmTableFieldList(QWidget *aOwner = nullptr);
    ~TFrmTableFieldList() override;

    QAction *actUp = nullptr;   // "Up"
    QAction *actDown = nullptr; // "Down"
    QPushButton *bUp = nullptr;
    QPushButton *bDown = nullptr;

    // The table's field list: its folder list, the folder named "Fields", that folder's child
    // list (type 111). Nil when the shown object has none.
    TKelListObject *GetFields();
    TKelListObject *GetChild() override { return GetFields(); }

    // The base, then the columns and the buttons. When the table's connection is open and its
    // database no longer reports the table, status bar 1 says so (the fields shown are the
    // ones kept in the layout database); otherwise status bar 1 is emptied.
    void SetData(TKelObject *aObject) override;
    // Row count from the field list, the grid's active row from its active field; aItem's row
    // is redrawn, everything when nil.
    void Refresh(TKelItemObject *aItem) override;
    void RefreshBtn() override;

    void GrdTblFieldsGetCellData(int aCol, int aRow, TTbGrdHdr *aHeader);
    // The first column of a primary-key field shows the key image.
    void GrdCustomDraw(QPainter *aCanvas, int aCol, int aRow, const QRect &aRect, TGridDrawState aState,
                       bool &aHandled);

    // A new field edited in the field page as a modal dialog; it joins the list only when the
    // dialog's OK applies it.
    void actNewExecute();
    // The active field edited in the modal dialog; Cancel (or closing the dialog) reverts it.
    void actEditExecute();
    // The active field leaves the list (kept among its deleted items until the list is saved).
    void actDeleteExecute();
    void actUpExecute();
    void actDownExecute();

protected:
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    void move(int aStep);
    QString missingTableNote();
    QPixmap m_keyImage; // "PRIMARY_KEY"
};

// "Fields": the second viewer factory of type 107.
class TKelVTableFields : public TKelView
{
public:
    TKelVTableFields();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterTableFieldsView(TKelHandle aHandle, const QString &aName);
