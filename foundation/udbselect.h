// Select builder and result rows: a TMavSelector describes a select (five records or SQL lines),
// its model runs it and hands the rows over one by one, in a loop or paced by a TKelThread;
// accepted rows collect in a TMavRows. Included through udbtools.h.
#pragma once

#include <QList>
#include <QPointer>
#include <functional>
#include <memory>

#include "kelthread.h"
#include "rtlstream.h"
#include "utbfields.h"

class TDataSet;
class TMavDBModel;
class TMavSelector;
class TMavTableProperties;

using TMavSelRow = std::function<void(TMavFields *Fields, bool &Accept)>;
using TMavSelHeader = std::function<void(TMavFields *Fields)>;
using TMavSelectorEvent = std::function<void(TMavSelector *aSelector)>;
using TMavSelRecordCount = std::function<void(int aCount)>;

// Rows of a result; owns them.
class TMavRows
{
public:
    TMavRows();
    virtual ~TMavRows();
    TMavRows(const TMavRows &) = delete;
    TMavRows &operator=(const TMavRows &) = delete;

    int Current = -1;                          // the current row, -1 for none
    TMavTableProperties *Properties = nullptr; // owner when used as an index list

    int Count() const { return int(m_rows.size()); }
    TMavFields *GetRow(int Index) const; // EListError for a bad index
    TMavFields *operator[](int Index) const { return GetRow(Index); }
    auto begin() const { return m_rows.cbegin(); }
    auto end() const { return m_rows.cend(); }
    // Takes the row into the list.
    TMavFields *Add(std::unique_ptr<TMavFields> Row);
    // Replaces the reference without freeing the old row; the caller owns the old row and the
    // list owns Row.
    void SetRow(int Index, TMavFields *Row);
    std::unique_ptr<TMavFields> Extract(int Index);
    void Delete(int Index); // frees the row
    void Exchange(int Index1, int Index2);
    void SetCurrent(int Index); // -1 when Index is beyond the last row

    virtual void Clear();                   // frees every row, last first
    virtual void CopyRows(TMavRows *aRows); // deep copies
    // Index of the first row whose field aFieldName holds exactly aValue; -1 when none.
    virtual int Find(const QString &aFieldName, const QString &aValue);
    // Row A comes before row B under the order record: for the first order field whose values
    // differ, Compare of A's field with B's gives the order field's integer value (-1 puts
    // smaller values first, 1 larger ones). Fields missing from a row count as equal.
    bool OrderOK(TMavFields *aOrder, int A, int B);
    // Sorts rows L..R (stable, by OrderOK).
    void QuickSort(TMavFields *aOrder, int L, int R);

private:
    QList<TMavFields *> m_rows;
};

// Base of statement objects bound to a model.
class TMavSQL
{
public:
    explicit TMavSQL(TMavDBModel *aModel);
    virtual ~TMavSQL();
    TMavSQL(const TMavSQL &) = delete;
    TMavSQL &operator=(const TMavSQL &) = delete;

    bool Threaded = false;        // set by the caller before Execute; cleared when a paced fetch ends
    QPointer<TKelThread> Thread;  // the running pacer (not owned)
    TMavDBModel *Model = nullptr; // not owned
    int RowCount = 0;             // rows offered during a paced fetch
    int FetchTotal = 0;           // record count, copied when a paced fetch starts

    virtual void Execute() = 0;
    virtual void Clear() = 0;
    // Stops a paced fetch after the current step; nothing when none runs.
    void Terminate();
    // Whether Model still exists.
    bool ModelAlive() const;

private:
    std::weak_ptr<void> m_modelLife;
};

class TMavSelector : public TMavSQL
{
public:
    explicit TMavSelector(TMavDBModel *aModel);
    // Ends a paced fetch of this selector without calling its hooks, and clears the model's
    // OnSelectRow and OnLastRow hooks.
    ~TMavSelector() override;

    TMavSelRow OnSelectRow;
    int RecordCount = 0;
    TMavSelectorEvent OnLastRow;
    std::unique_ptr<TStringList> SQL;
    std::unique_ptr<TMavFields> Header;
    TMavSelHeader OnSetHeaderEvent; // the system's OnSetHeader event
    TMavSelRecordCount OnRecordCount;
    std::unique_ptr<TMavRows> Rows;
    // Why the rows ended before the result's last one (the engine's message); empty while the
    // fetch runs and after a whole result. Set before the last-row hooks run.
    QString Incomplete;
    // The parts of a built select; the selector owns what they point to.
    std::unique_ptr<TMavFields> Where, Group, Order, Select, From;

    // Normalises SQL, empties Rows, copies Select into Header (for a built select) and hands
    // the selector to the model. The model's failures (EAbort) pass through with Rows empty.
    void Execute() override;
    // Empties Rows and the five records; SQL and Header stay.
    void Clear() override;
    // Calls the OnSetHeader event with Header.
    virtual void OnSetHeader();
    // Hand a record over and get back the one held before (the caller's to keep or drop).
    std::unique_ptr<TMavFields> SetSelect(std::unique_ptr<TMavFields> aFields);
    std::unique_ptr<TMavFields> SetWhere(std::unique_ptr<TMavFields> aFields);
    std::unique_ptr<TMavFields> SetFrom(std::unique_ptr<TMavFields> aFields);
    std::unique_ptr<TMavFields> SetGroup(std::unique_ptr<TMavFields> aFields);
    std::unique_ptr<TMavFields> SetOrder(std::unique_ptr<TMavFields> aFields);
    std::unique_ptr<TMavFields> SetHeader(std::unique_ptr<TMavFields> aFields);
    // RecordCount := aCount (0 when negative); OnRecordCount sees aCount unchanged.
    void SetRecordCount(int aCount);
    bool GetIsText() const;
    // Accept := whether every Where field equals the dataset field of its name (as text).
    void FilterRecord(TDataSet *aDataSet, bool &Accept);
};
