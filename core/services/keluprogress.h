// Progress of long operations: nested counters whose reports fold into their outer counter; the
// first two drive the two gauges of the small progress window.
#pragma once

#include "kelflangform.h"
#include "rtlwait.h"
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TKelProgressItem;
class TKelProgressList;

using TProgressEvent = std::function<void(TKelProgressItem *aProgres, qint64 aCount, qint64 aValue)>;

class TKelProgressItem
{
public:
    TKelProgressItem();
    virtual ~TKelProgressItem();

    qint64 Value = 0;
    qint64 Count = 0;
    TKelProgressItem *Parent = nullptr;
    QString Caption;
    TProgressEvent OnProgress;
    TKelProgressList *List = nullptr;
    qint64 LastReport = 0; // clock reading of the last report; the creation time at first

    // Reports count and value (scaled into this counter's current step) to the handler and the
    // outer counters, then lets pending events run. At most one report per clock tick.
    void Progress(TKelProgressItem *Calling, qint64 aCount, qint64 aValue);
    void SetCount(qint64 n);
    void SetValue(qint64 n);
    // Sets the value and reports it only when aLast or kPaceMs have passed since the last report:
    // a run of many small steps repaints the window a few times a second, not at every step.
    void StepTo(qint64 n, bool aLast = false);
    static constexpr qint64 kPaceMs = 50;
    // Deletes this counter (and the ones nested in it) from its list.
    void Terminate();

    // The clock of the reports, in milliseconds; tests replace it.
    static std::function<qint64()> Clock;
};

class TFrmProgress;

// The progress of a command whose calls wait on a server: once the command has run ShownAfterMs
// and one of its calls waits, a counter with aCaption shows in the progress window, whose Cancel
// ends that wait. The counter goes with this object. Made inside another one (a command that
// runs another), it shows nothing: the outer command's counter stands for both. While it lives,
// calls on a local database file wait too (KelStoppableScope).
class TKelWaitProgress
{
public:
    TKelWaitProgress(TKelProgressList *aList, const QString &aCaption);
    ~TKelWaitProgress();
    TKelWaitProgress(const TKelWaitProgress &) = delete;
    TKelWaitProgress &operator=(const TKelWaitProgress &) = delete;
    static constexpr int ShownAfterMs = 500;

private:
    TKelProgressList *m_list;
    QString m_caption;
    TKelProgressItem *m_item = nullptr;
    std::unique_ptr<QTimer> m_timer;
    KelStoppableScope m_stoppable;
};

class TKelProgressList
{
public:
    TKelProgressList();
    ~TKelProgressList();
    TKelProgressList(const TKelProgressList &) = delete;
    TKelProgressList &operator=(const TKelProgressList &) = delete;

    TKelProgressItem *First = nullptr;
    TKelProgressItem *Second = nullptr;

    // A new counter nested in the newest one; opens the window with the first counter.
    TKelProgressItem *CreateProgress();
    // Deletes the counter and every counter nested in it; closes the window when none is left.
    void DeleteProgress(TKelProgressItem *aProgress);
    void Clear();
    void ClearAll();
    TKelProgressItem *GetProgress(int i) const;
    int Count() const { return int(m_items.size()); }

    void hndlFirstProgress(TKelProgressItem *aProgres, qint64 aCount, qint64 aValue);
    void hndlSecondProgress(TKelProgressItem *aProgres, qint64 aCount, qint64 aValue);

private:
    std::vector<std::unique_ptr<TKelProgressItem>> m_items;
};

// The progress window: caption "Progress", always on top, two labelled gauges.
class TFrmProgress : public TFrmLanguage
{
    Q_OBJECT
public:
    explicit TFrmProgress(QWidget *aOwner = nullptr);

    QLabel *lFirst;
    QProgressBar *gFirst;
    QLabel *lSecond;
    QProgressBar *gSecond;
    // Shown while a call waits on a server or a network path; ends that wait.
    QPushButton *bCancel;

    // Shows count and value on a gauge whose range is a plain int.
    static void SetGauge(QProgressBar *gauge, qint64 aCount, qint64 aValue);
};

// The progress window while it is shown.
extern QPointer<TFrmProgress> FrmProgress;
