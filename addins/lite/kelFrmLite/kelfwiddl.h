// Unit kelfwiddl of kelFrmLite: the DDL page of a dialect (type 52): its templates in a list box
// with "Add" and "Del", and the chosen template's script in an editor. TFrmDialectEntryItem is
// what this page and the data-type page share: a list box over one part of the dialect and one
// entry of it in its edit cycle.
#pragma once

#include <memory>

#include "kelfviewitem.h"
#include "keludllreg.h"

class QAction;
class QPushButton;
class TKelListBox;
class TKelListObject;
class TMavField;
class TTbSynMemoEdit;

class TFrmDialectEntryItem : public TKelFItemViewer
{
    Q_OBJECT
public:
    ~TFrmDialectEntryItem() override;

    TKelListBox *eNameDDL = nullptr; // bound to the scratch field "name"

    // The item viewer's SetData; the list box shows the part's entries; the entry at the list
    // box's index (kept within the entries; the first when none was chosen) is edited.
    void SetData(TKelObject *aObject) override;
    // Ends the edit of the entry being edited (applies it; an entry the page finds wrong keeps
    // it and nothing changes, answering False), then edits aItem: its edit cycle begins and the
    // controls are bound to it; nil disables the controls.
    bool SetLst(TKelItemObject *aItem);
    // The list box's choice: SetLst with the chosen entry.
    void eNameDDLChangeItem(QObject *Sender);

    // OK applies the entry being edited first; an entry the page finds wrong keeps the page open.
    void ClickOK() override;
    // Cancel reverts the entry being edited, then the dialect.
    void ClickCancel() override;
    // The page closes only when the entry being edited can be applied.
    bool HasClose() override;
    // Applies the entry being edited, then detaches.
    void MyCloseForm() override;

    // The entry being edited; nil when none.
    TKelItemObject *Entry() const { return m_entry; }
    // The list the list box shows; nil when the dialect has no such part.
    TKelListObject *Entries() const { return m_entries; }
    TMavField *ScratchField() const { return m_name.get(); }

protected:
    TFrmDialectEntryItem(QWidget *aOwner, const QString &aPart);
    // Binds the controls to the entry's fields and enables them; nil unbinds and disables them.
    virtual void bindEntry(TKelItemObject *aItem) = 0;
    // Whether the entry's values can be applied; otherwise the page has told the user why.
    virtual bool entryValid() { return true; }
    // Refills the list box from the part, keeping the choice of the entry being edited.
    void refill();
    // Edits the entry at aIndex after it was kept within the entries (the first for -1, none
    // when the part is empty) and chooses it in the list box.
    void editAtIndex(int aIndex);

private:
    // Applies (or reverts) the entry being edited and forgets it.
    bool endEntry(bool aApply);
    void selectEntry(TKelItemObject *aItem);
    QString m_part;
    std::unique_ptr<TMavField> m_name;
    TKelListObject *m_entries = nullptr;
    TKelItemObject *m_entry = nullptr;
};

class TFrmDialectDDLItem : public TFrmDialectEntryItem
{
    Q_OBJECT
public:
    explicit TFrmDialectDDLItem(QWidget *aOwner = nullptr);

    QPushButton *bAdd = nullptr;
    QPushButton *bDel = nullptr;
    QAction *actAddDDL = nullptr;
    QAction *actDelDDL = nullptr;
    TTbSynMemoEdit *eDdl = nullptr; // "ddl" of the template being edited

    // Asks for a name ("New DDL", "DDL", "Name"); a blank one is refused with a message. The
    // template of that name (any case) is edited; when there is none, a new empty one is.
    void actAddDDLExecute();
    // Removes the template at the list box's index (nothing without one); then the entry now
    // at that index is edited, or none.
    void actDelDDLExecute();

protected:
    void bindEntry(TKelItemObject *aItem) override;
    void resizeEvent(QResizeEvent *aEvent) override;

private:
    QWidget *pClient = nullptr;
};

// "DialectDDL": the third page of type 52.
class TKelVDialectDDLItem : public TKelView
{
public:
    TKelVDialectDDLItem();
    TKelFViewer *CreateView(QWidget *aOwner, TKelObject *aObject) override;
};

void KelRegisterDialectDDLItem(TKelHandle aHandle, const QString &aName);
