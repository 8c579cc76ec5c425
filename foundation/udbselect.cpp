// Select builder and result rows.
#include <algorithm>

#include "rtlformat.h"
#include "sqldataset.h"
#include "udbtools.h"
#include "uscreen.h"

// ---- TMavRows

TMavRows::TMavRows() = default;

TMavRows::~TMavRows()
{
    // Virtual calls in a destructor stop at this class, so a derived list must free anything of
    // its own in its own destructor.
    TMavRows::Clear();
}

TMavFields *TMavRows::GetRow(int Index) const
{
    // SetRow, Extract and Exchange rely on this check before they touch the list.
    if (Index < 0 || Index >= m_rows.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {Index}));
    return m_rows[Index];
}

TMavFields *TMavRows::Add(std::unique_ptr<TMavFields> Row)
{
    // Ownership is released only after the append, so a failing append still frees the row.
    m_rows.append(Row.get());
    return Row.release();
}

void TMavRows::SetRow(int Index, TMavFields *Row)
{
    // Called only for its bounds check.
    GetRow(Index);
    m_rows[Index] = Row;
}

std::unique_ptr<TMavFields> TMavRows::Extract(int Index)
{
    TMavFields *row = GetRow(Index);
    m_rows.removeAt(Index);
    return std::unique_ptr<TMavFields>(row);
}

void TMavRows::Delete(int Index)
{
    // The returned owner is dropped at once, which frees the row.
    Extract(Index);
}

void TMavRows::Exchange(int Index1, int Index2)
{
    // Both indexes are checked before the swap, so a bad one leaves the order unchanged.
    GetRow(Index1);
    GetRow(Index2);
    m_rows.swapItemsAt(Index1, Index2);
}

void TMavRows::SetCurrent(int Index)
{
    // With 3 rows, index 3 gives -1 and index 2 stays. A negative index is stored as given.
    Current = Index > Count() - 1 ? -1 : Index;
}

void TMavRows::Clear()
{
    while (!m_rows.isEmpty())
        delete m_rows.takeLast();
}

void TMavRows::CopyRows(TMavRows *aRows)
{
    // The target is emptied before the source is read, so aRows must be another list.
    Clear();
    for (TMavFields *source : *aRows) {
        auto row = std::make_unique<TMavFields>();
        row->CopyFields(source);
        Add(std::move(row));
    }
}

int TMavRows::Find(const QString &aFieldName, const QString &aValue)
{
    for (int i = 0; i < m_rows.size(); ++i) {
        // Rows without the field are passed over. The comparison is case-sensitive.
        const int field = m_rows[i]->IndexOfName(aFieldName);
        if (field >= 0 && m_rows[i]->Value(field) == aValue)
            return i;
    }
    return -1;
}

namespace
{

// -1, 0 or 1: how row a orders against row b under the order record.
int compareRows(TMavFields *aOrder, TMavFields *a, TMavFields *b)
{
    for (TMavField *order : *aOrder) {
        TMavField *fa = a->FieldByName(order->Name());
        TMavField *fb = b->FieldByName(order->Name());
        if (!fa || !fb)
            continue;
        const int c = fa->Compare(fb);
        if (c == 0)
            continue;
        // An order value of zero counts as 1. With -1, comparing 3 to 5 gives -1 and 3 comes
        // first; with 1 the same pair gives 1 and 5 comes first.
        qint64 direction = 1;
        TryStrToInt64(order->GetValue(), direction);
        // The wanted result of Compare for "A first": -1 puts smaller values first.
        return c == (direction < 0 ? -1 : 1) ? -1 : 1;
    }
    return 0;
}

} // namespace

bool TMavRows::OrderOK(TMavFields *aOrder, int A, int B)
{
    return compareRows(aOrder, GetRow(A), GetRow(B)) < 0;
}

// Both ends are inclusive, hence the + 1 on the end iterator. Current is an index and is not moved
// along, so after a sort it can point at another row.
void TMavRows::QuickSort(TMavFields *aOrder, int L, int R)
{
    if (!aOrder || L < 0 || R >= Count() || L >= R)
        return;
    TbCursor.Show(Qt::WaitCursor);
    std::stable_sort(m_rows.begin() + L, m_rows.begin() + R + 1,
                     [aOrder](TMavFields *a, TMavFields *b) { return compareRows(aOrder, a, b) < 0; });
    TbCursor.Hide();
}

// ---- TMavSQL

TMavSQL::TMavSQL(TMavDBModel *aModel) : Model(aModel)
{
    if (aModel)
        m_modelLife = aModel->LifeToken();
}

TMavSQL::~TMavSQL() = default;

void TMavSQL::Terminate()
{
    if (Thread) {
        Thread->Terminate();
        Thread = nullptr;
    }
}

bool TMavSQL::ModelAlive() const
{
    // Model is not reset when the model is freed, so the expired token is what tells. The token is
    // taken in the constructor and follows the model given there.
    return Model && !m_modelLife.expired();
}

// ---- TMavSelector

TMavSelector::TMavSelector(TMavDBModel *aModel)
    : TMavSQL(aModel), SQL(std::make_unique<TStringList>()), Header(std::make_unique<TMavFields>()),
      Rows(std::make_unique<TMavRows>()), Where(std::make_unique<TMavFields>()),
      Group(std::make_unique<TMavFields>()), Order(std::make_unique<TMavFields>()),
      Select(std::make_unique<TMavFields>()), From(std::make_unique<TMavFields>())
{
}

TMavSelector::~TMavSelector()
{
    // The pacer stops before the model's hooks are cleared. The model may have been freed first,
    // so it is touched only while alive.
    Terminate();
    if (ModelAlive()) {
        Model->DetachSelector(this);
        Model->OnSelectRow = nullptr;
        Model->OnLastRow = nullptr;
    }
}

void TMavSelector::Execute()
{
    // GetIsText judges the lines as they stand after this step.
    NormaliseSqlLines(SQL.get());
    Rows->Clear();
    Incomplete.clear();
    // A text select has no field list yet; its header is built from the result's columns.
    if (!GetIsText()) {
        Header->CopyFields(Select.get());
        OnSetHeader();
    }
    if (!ModelAlive())
        Abort(QStringLiteral("Selector has no model"));
    Model->Select(this);
}

void TMavSelector::Clear()
{
    Rows->Clear();
    Where->Clear();
    Group->Clear();
    Order->Clear();
    Select->Clear();
    From->Clear();
}

void TMavSelector::OnSetHeader()
{
    if (OnSetHeaderEvent)
        OnSetHeaderEvent(Header.get());
}

namespace
{

// A null record is replaced by an empty one, so a setter never leaves its slot null.
std::unique_ptr<TMavFields> swapRecord(std::unique_ptr<TMavFields> &slot, std::unique_ptr<TMavFields> record)
{
    if (!record)
        record = std::make_unique<TMavFields>();
    std::swap(slot, record);
    return record;
}

} // namespace

std::unique_ptr<TMavFields> TMavSelector::SetSelect(std::unique_ptr<TMavFields> aFields)
{
    return swapRecord(Select, std::move(aFields));
}

std::unique_ptr<TMavFields> TMavSelector::SetWhere(std::unique_ptr<TMavFields> aFields)
{
    return swapRecord(Where, std::move(aFields));
}

std::unique_ptr<TMavFields> TMavSelector::SetFrom(std::unique_ptr<TMavFields> aFields)
{
    return swapRecord(From, std::move(aFields));
}

std::unique_ptr<TMavFields> TMavSelector::SetGroup(std::unique_ptr<TMavFields> aFields)
{
    return swapRecord(Group, std::move(aFields));
}

std::unique_ptr<TMavFields> TMavSelector::SetOrder(std::unique_ptr<TMavFields> aFields)
{
    return swapRecord(Order, std::move(aFields));
}

std::unique_ptr<TMavFields> TMavSelector::SetHeader(std::unique_ptr<TMavFields> aFields)
{
    return swapRecord(Header, std::move(aFields));
}

void TMavSelector::SetRecordCount(int aCount)
{
    // Stored before the hook runs, so a handler that reads RecordCount sees the new value.
    RecordCount = aCount < 0 ? 0 : aCount;
    if (OnRecordCount)
        OnRecordCount(aCount);
}

bool TMavSelector::GetIsText() const
{
    return SQL->Count() > 0;
}

void TMavSelector::FilterRecord(TDataSet *aDataSet, bool &Accept)
{
    Accept = true;
    // Where is public and can be null; then, as with an empty record, every row is accepted.
    if (!Where)
        return;
    for (TMavField *f : *Where) {
        // Texts must match exactly, so "1" and "1.0" differ. The first mismatch decides.
        if (aDataSet->FieldByName(f->Name())->AsString() != f->GetString()) {
            Accept = false;
            return;
        }
    }
}
