// Data-aware pickers of Kelbase: a drop-down list and a list box that offer the items of a list
// object and write the chosen item's value (a field's text, or its identifier) into one bound
// field. Editor forms use them to choose a model, a table or a dialect entry.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <functional>
#include <memory>

#include "keluobject.h"

class QObject;
class TKelItemObject;
class TKelListObject;
class TMavField;

// The picker made a choice (Sender is the control).
using TKelPickerEvent = std::function<void(QObject *Sender)>;

// A drop-down list (no free text) of the items of ListSource that have a field ListFieldName,
// showing that field; choosing an entry writes the item's ListFieldValue text into Field. The
// list, the field and the items are not owned and must outlive the binding. The combo listens to
// the field's change notification, so a value written elsewhere re-selects the entry.
class TKelComboBox : public QComboBox
{
public:
    explicit TKelComboBox(QWidget *aParent = nullptr);
    ~TKelComboBox() override;

    TKelPickerEvent OnChangeItem; // after a choice was written into the field
    bool UseNull = false;         // the first entry is the null entry
    QString NullValue;            // its text, and the value its choice writes
    QString NullCaption;          // kept for the form; not read

    TKelListObject *ListSource() const { return m_listSource.get(); }
    const QString &ListFieldName() const { return m_listFieldName; }
    const QString &ListFieldValue() const { return m_listFieldValue; }
    TMavField *Field() const { return m_field.get(); }
    // Each setter stores the value and rebuilds the entries.
    void SetListSource(TKelListObject *aList);
    void SetListFieldName(const QString &aName);
    void SetListFieldValue(const QString &aName);
    // Also subscribes to the field's change notification (a field keeps one listener: the last
    // control bound wins); the subscription to the previous field ends.
    void SetField(TMavField *aField);

    virtual void ChangeField(TMavField *aField);
    // Writes the chosen entry into the field, then OnChangeItem.
    virtual void ChangeItem(QObject *Sender);
    // Rebuilds the entries and selects the one of the field's value; nothing changes while the
    // list, the field or the field names it needs are missing.
    virtual void RefreshFields();

protected:
    // The item behind an entry; nil for the null entry or an entry without item.
    TKelItemObject *itemOfEntry(int aIndex) const;

private:
    void subscribe();
    TWatchedPtr<TKelListObject> m_listSource; // forgotten once the list is freed
    QString m_listFieldName;
    QString m_listFieldValue;
    TWatchedPtr<TMavField> m_field;       // forgotten once the field is freed
    std::shared_ptr<bool> m_subscription; // alive while this combo listens to m_field
};

// The same, writing the chosen item's identifier as an integer (ListFieldValue is not used; the
// null entry is empty and writes 0).
class TKelIdComboBox : public TKelComboBox
{
public:
    using TKelComboBox::TKelComboBox;
    void ChangeItem(QObject *Sender) override;
    void RefreshFields() override;
};

// A list box of the items of ListSource, like TKelComboBox without the null entry; it does not
// listen to the field.
class TKelListBox : public QListWidget
{
public:
    explicit TKelListBox(QWidget *aParent = nullptr);

    TKelPickerEvent OnChangeItem;

    TKelListObject *ListSource() const { return m_listSource.get(); }
    const QString &ListFieldName() const { return m_listFieldName; }
    const QString &ListFieldValue() const { return m_listFieldValue; }
    TMavField *Field() const { return m_field.get(); }
    void SetListSource(TKelListObject *aList);
    void SetListFieldName(const QString &aName);
    void SetListFieldValue(const QString &aName);
    void SetField(TMavField *aField);

    virtual void ChangeField(TMavField *aField);
    void ChangeItem(QObject *Sender);
    void RefreshFields();

private:
    TWatchedPtr<TKelListObject> m_listSource; // forgotten once the list is freed
    QString m_listFieldName;
    QString m_listFieldValue;
    TWatchedPtr<TMavField> m_field; // forgotten once the field is freed
    bool m_refreshing = false;
};
