// Data-aware pickers: combo boxes and a list box bound to a field and filled from a list object.
#include "kelccombo.h"

#include <functional>

#include "keluobject.h"
#include "utbfields.h"

namespace
{

// The n-th item (from 0) of the list among those that have the shown field.
TKelItemObject *itemWithField(TKelListObject *aList, const QString &aFieldName, int aIndex)
{
    if (!aList || aIndex < 0)
        return nullptr;
    for (int i = 0; i < aList->Count(); ++i) {
        TKelItemObject *item = aList->GetItem(i);
        // The index counts down only on items that have the field, as && stops early for the
        // others. For index 1 over items with, without and with the field, the third is returned.
        if (item->GetFBN(aFieldName) && aIndex-- == 0)
            return item;
    }
    return nullptr;
}

bool sameValue(TKelItemObject *aItem, const QString &aValueField, TMavField *aField)
{
    TMavField *value = aItem->GetFBN(aValueField);
    return value && value->GetString() == aField->GetString();
}

// Copies the item's value field, when it has one, into the bound field.
void takeValue(TKelItemObject *aItem, const QString &aValueField, TMavField *aField)
{
    if (aItem)
        if (TMavField *value = aItem->GetFBN(aValueField))
            aField->SetString(value->GetString());
}

// A picker's entries: the shown texts of the items that have the shown field, and the entry of
// the last item that matches the bound field (-1 for none).
struct Entries {
    QStringList Texts;
    int Selected = -1;
};

// Uses the same filter and order as itemWithField, which lets an entry's position lead back to its
// item; change both together.
Entries entriesOf(TKelListObject *aList, const QString &aFieldName,
                  const std::function<bool(TKelItemObject *)> &aMatches)
{
    Entries entries;
    for (int i = 0; i < aList->Count(); ++i) {
        TKelItemObject *item = aList->GetItem(i);
        if (TMavField *shown = item->GetFBN(aFieldName)) {
            entries.Texts << shown->GetString();
            if (aMatches(item))
                entries.Selected = int(entries.Texts.size()) - 1;
        }
    }
    return entries;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKelComboBox

TKelComboBox::TKelComboBox(QWidget *aParent) : QComboBox(aParent)
{
    setEditable(false);
    // activated comes from a user's choice, not from setCurrentIndex, so a rebuild does not write
    // into the field. The virtual call reaches the override of TKelIdComboBox.
    connect(this, &QComboBox::activated, this, [this] { ChangeItem(this); });
}

TKelComboBox::~TKelComboBox()
{
    // The field keeps the handler; it does nothing once the subscription is gone.
    m_subscription.reset();
}

void TKelComboBox::SetListSource(TKelListObject *aList)
{
    m_listSource = aList;
    RefreshFields();
}

void TKelComboBox::SetListFieldName(const QString &aName)
{
    m_listFieldName = aName;
    RefreshFields();
}

void TKelComboBox::SetListFieldValue(const QString &aName)
{
    m_listFieldValue = aName;
    RefreshFields();
}

void TKelComboBox::SetField(TMavField *aField)
{
    m_field = aField;
    subscribe();
    RefreshFields();
}

void TKelComboBox::subscribe()
{
    // A fresh token drops the previous one: the handler left in the earlier field finds its weak
    // pointer expired and does nothing, even when the new field is null.
    m_subscription = std::make_shared<bool>(true);
    if (!m_field)
        return;
    // Captured weakly: a shared pointer inside the handler would keep the token alive past the
    // combo, and the call would reach a freed object.
    std::weak_ptr<bool> alive = m_subscription;
    m_field->SetOnChange([this, alive](TMavField *aField) {
        if (alive.lock())
            ChangeField(aField);
    });
}

void TKelComboBox::ChangeField(TMavField *)
{
    RefreshFields();
}

TKelItemObject *TKelComboBox::itemOfEntry(int aIndex) const
{
    // With the null entry in front, entry 3 is item 2 of those shown, and entry 0 becomes -1, for
    // which itemWithField returns nil.
    if (UseNull)
        --aIndex;
    return itemWithField(m_listSource, m_listFieldName, aIndex);
}

void TKelComboBox::ChangeItem(QObject *)
{
    // Read before the write, since the field's change notification can rebuild the entries through
    // ChangeField.
    const int index = currentIndex();
    if (m_field) {
        if (UseNull && index == 0) {
            m_field->SetString(NullValue);
        } else if (index >= 0) {
            takeValue(itemOfEntry(index), m_listFieldValue, m_field);
        }
    }
    if (OnChangeItem)
        OnChangeItem(this);
}

void TKelComboBox::RefreshFields()
{
    if (m_listFieldName.isEmpty() || m_listFieldValue.isEmpty() || !m_listSource || !m_field)
        return;
    const QSignalBlocker quiet(this);
    clear();
    int selected = -1;
    if (UseNull) {
        addItem(NullValue);
        // The null entry is the fallback, shown also when the field's value matches no item;
        // without UseNull, -1 shows no choice.
        selected = 0;
    }
    const Entries entries = entriesOf(m_listSource, m_listFieldName, [this](TKelItemObject *aItem) {
        return sameValue(aItem, m_listFieldValue, m_field);
    });
    // Must stay ahead of addItems: count() is still 1 with the null entry and 0 without, so a
    // Selected of 2 becomes 3 with UseNull.
    if (entries.Selected >= 0)
        selected = count() + entries.Selected;
    addItems(entries.Texts);
    setCurrentIndex(selected);
}

// ---------------------------------------------------------------------------------------------
// TKelIdComboBox

void TKelIdComboBox::ChangeItem(QObject *)
{
    const int index = currentIndex();
    if (TMavField *field = Field()) {
        if (UseNull && index == 0) {
            field->SetInteger(0);
        } else if (index >= 0) {
            // No item is found when the list has shrunk since the last rebuild; the field then
            // keeps its value.
            if (TKelItemObject *item = itemOfEntry(index))
                field->SetInteger(item->ID);
        }
    }
    if (OnChangeItem)
        OnChangeItem(this);
}

void TKelIdComboBox::RefreshFields()
{
    TKelListObject *list = ListSource();
    TMavField *field = Field();
    if (ListFieldName().isEmpty() || !list || !field)
        return;
    const QSignalBlocker quiet(this);
    clear();
    int selected = -1;
    if (UseNull) {
        addItem(QString());
        selected = 0;
    }
    bool isNumber = false;
    const QString text = field->GetString();
    // The flag is needed because a failed conversion also returns 0, which would otherwise select
    // an item whose ID is 0.
    const qint64 id = text.trimmed().toLongLong(&isNumber);
    const Entries entries = entriesOf(list, ListFieldName(), [&](TKelItemObject *aItem) {
        return !text.isEmpty() && isNumber && aItem->ID == id;
    });
    if (entries.Selected >= 0)
        selected = count() + entries.Selected;
    addItems(entries.Texts);
    setCurrentIndex(selected);
}

// ---------------------------------------------------------------------------------------------
// TKelListBox

TKelListBox::TKelListBox(QWidget *aParent) : QListWidget(aParent)
{
    connect(this, &QListWidget::currentRowChanged, this, [this] {
        // currentRowChanged also comes from clear and setCurrentRow, so this flag keeps a rebuild
        // from writing into the field or raising OnChangeItem.
        if (!m_refreshing)
            ChangeItem(this);
    });
}

void TKelListBox::SetListSource(TKelListObject *aList)
{
    m_listSource = aList;
    RefreshFields();
}

void TKelListBox::SetListFieldName(const QString &aName)
{
    m_listFieldName = aName;
    RefreshFields();
}

void TKelListBox::SetListFieldValue(const QString &aName)
{
    m_listFieldValue = aName;
    RefreshFields();
}

void TKelListBox::SetField(TMavField *aField)
{
    m_field = aField;
    RefreshFields();
}

void TKelListBox::ChangeField(TMavField *)
{
    RefreshFields();
}

void TKelListBox::ChangeItem(QObject *)
{
    // Without a null entry the row is directly the index among the shown items; -1 means no
    // current row.
    if (m_field && currentRow() >= 0)
        takeValue(itemWithField(m_listSource, m_listFieldName, currentRow()), m_listFieldValue, m_field);
    if (OnChangeItem)
        OnChangeItem(this);
}

void TKelListBox::RefreshFields()
{
    if (m_listFieldName.isEmpty() || m_listFieldValue.isEmpty() || !m_listSource || !m_field)
        return;
    m_refreshing = true;
    clear();
    const Entries entries = entriesOf(m_listSource, m_listFieldName, [this](TKelItemObject *aItem) {
        return sameValue(aItem, m_listFieldValue, m_field);
    });
    addItems(entries.Texts);
    // With no match, -1 leaves no row current. The flag may drop only after this call.
    setCurrentRow(entries.Selected);
    m_refreshing = false;
}
