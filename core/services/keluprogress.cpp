// Progress of long operations: counters, their folding into outer counters, and the window.
#include "keluprogress.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "kelscript.h"
#include "rtl.h"
#include "rtlwait.h"

// Counters form a chain in which each new one is nested in the newest. A report travels outward
// through Parent and is rescaled at each level into the outer counter's current step. The first
// two counters of a list also write to the two gauges of the window in FrmProgress, which opens
// with a counter and closes when the list empties. Reports let pending events run, so counters may
// come and go during one. TKelWaitProgress adds a counter of its own only once a timer tick finds
// a call waiting.
QPointer<TFrmProgress> FrmProgress;

std::function<qint64()> TKelProgressItem::Clock = [] { return QDateTime::currentMSecsSinceEpoch(); };

namespace
{

int livingWaitProgresses = 0; // TKelWaitProgress objects

void processPendingEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool canShowWindows()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

// --- TKelProgressItem ---

TKelProgressItem::TKelProgressItem() : LastReport(Clock()) {}

TKelProgressItem::~TKelProgressItem()
{
    kelscript::NotifyDestroyed(this); // a script's counter may be terminated under it
}

void TKelProgressItem::Progress(TKelProgressItem *Calling, qint64 aCount, qint64 aValue)
{
    Q_UNUSED(Calling);
    const qint64 now = Clock();
    // A second change within the same clock reading is stored by the caller but not reported; the
    // next report carries it.
    if (now <= LastReport)
        return;
    // Nothing of this counter is used once the report began: the events a report lets run may
    // free it (its owner went meanwhile).
    LastReport = now;
    // With the outer counter at 2 of 4 and the inner at 5 of 10, the inner reports 10 and 5. The
    // outer turns them into 4 * 10 = 40 and 2 * 10 + 5 = 25, two and a half of its four steps.
    const qint64 count = Count * aCount;
    const qint64 value = Value * aCount + aValue;
    TKelProgressItem *parent = Parent;
    // The copy keeps the handler alive while it runs, even if its events free this counter.
    if (const TProgressEvent report = OnProgress)
        report(this, count, value);
    if (parent)
        parent->Progress(this, count, value);
    processPendingEvents();
}

void TKelProgressItem::SetCount(qint64 n)
{
    Count = n;
    Progress(nullptr, 1, 0);
}

void TKelProgressItem::SetValue(qint64 n)
{
    Value = n;
    Progress(nullptr, 1, 0);
}

void TKelProgressItem::StepTo(qint64 n, bool aLast)
{
    Value = n;
    // With the last report at 1000, a step at 1049 is only stored and one at 1050 is reported.
    // aLast skips this pace but not the check for a new clock reading in Progress.
    if (aLast || Clock() - LastReport >= kPaceMs)
        Progress(nullptr, 1, 0);
}

void TKelProgressItem::Terminate()
{
    if (List)
        List->DeleteProgress(this);
}

// --- TKelWaitProgress ---

TKelWaitProgress::TKelWaitProgress(TKelProgressList *aList, const QString &aCaption)
    : m_list(aList), m_caption(aCaption)
{
    // The increment is tested first so that it happens even without a list, matching the
    // unconditional decrement in the destructor.
    if (livingWaitProgresses++ > 0 || !m_list)
        return;
    // Timers run only while a call waits (its events go on): the first tick past the delay that
    // finds one waiting shows the counter.
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(ShownAfterMs);
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] {
        // The timer keeps repeating until a tick meets a waiting call: if none waits at 500 ms but
        // one does at 1000 ms, the second tick shows the counter.
        if (m_item || !KelWaiting())
            return;
        // Stopped first, because SetValue below runs events in which another tick could arrive.
        m_timer->stop();
        m_item = m_list->CreateProgress();
        m_item->Caption = m_caption;
        m_item->LastReport -= 1; // shown at once
        // Count is still 0, so a gauge gets the range 0 to 0, which Qt draws as a busy indicator.
        m_item->SetValue(0);
    });
    m_timer->start();
}

TKelWaitProgress::~TKelWaitProgress()
{
    --livingWaitProgresses;
    // The handler captures this object, so the timer goes before anything else is taken down.
    m_timer.reset();
    if (m_item)
        m_list->DeleteProgress(m_item);
}

// --- TKelProgressList ---

TKelProgressList::TKelProgressList() = default;

TKelProgressList::~TKelProgressList()
{
    ClearAll();
}

TKelProgressItem *TKelProgressList::CreateProgress()
{
    auto item = std::make_unique<TKelProgressItem>();
    item->List = this;
    if (!m_items.empty())
        item->Parent = m_items.back().get();
    // Counters past the second get no handler; they show only through the outer gauges they fold
    // into.
    if (!First) {
        First = item.get();
        item->OnProgress = [this](TKelProgressItem *p, qint64 c, qint64 v) { hndlFirstProgress(p, c, v); };
    } else if (!Second) {
        Second = item.get();
        item->OnProgress = [this](TKelProgressItem *p, qint64 c, qint64 v) { hndlSecondProgress(p, c, v); };
    }
    m_items.push_back(std::move(item));
    if (!FrmProgress && canShowWindows()) {
        FrmProgress = new TFrmProgress(); // frees itself when closed
        FrmProgress->resize(FrmProgress->width(), 90);
        FrmProgress->show();
    }
    return m_items.back().get();
}

void TKelProgressList::DeleteProgress(TKelProgressItem *aProgress)
{
    if (!aProgress)
        return;
    // Inner counters go first, newest to oldest, so no Parent is left pointing at a deleted one.
    // With A holding B and B holding C, deleting A recurses into B, which removes C and then
    // itself. One call can thus remove several entries, hence the repeated check of i against
    // Count().
    for (int i = Count() - 1; i >= 0; --i) {
        if (i < Count() && m_items[size_t(i)]->Parent == aProgress)
            DeleteProgress(m_items[size_t(i)].get());
    }
    auto it =
        std::find_if(m_items.begin(), m_items.end(), [&](const auto &p) { return p.get() == aProgress; });
    if (it == m_items.end())
        return;
    // Emptying the slot lets the next new counter take over this gauge.
    if (First == aProgress)
        First = nullptr;
    if (Second == aProgress)
        Second = nullptr;
    aProgress->Parent = nullptr;
    m_items.erase(it);
    if (m_items.empty() && FrmProgress) {
        FrmProgress->close();
        FrmProgress = nullptr;
    }
}

void TKelProgressList::Clear()
{
    while (!m_items.empty())
        DeleteProgress(m_items.front().get());
}

void TKelProgressList::ClearAll()
{
    while (!m_items.empty())
        DeleteProgress(m_items.back().get());
}

TKelProgressItem *TKelProgressList::GetProgress(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
    return m_items[size_t(i)].get();
}

void TKelProgressList::hndlFirstProgress(TKelProgressItem *aProgres, qint64 aCount, qint64 aValue)
{
    if (!FrmProgress)
        return;
    FrmProgress->lFirst->setText(Format(QStringLiteral("%s (%d/%d)"), {aProgres->Caption, aValue, aCount}));
    TFrmProgress::SetGauge(FrmProgress->gFirst, aCount, aValue);
    processPendingEvents();
}

void TKelProgressList::hndlSecondProgress(TKelProgressItem *aProgres, qint64 aCount, qint64 aValue)
{
    if (!FrmProgress)
        return;
    FrmProgress->resize(FrmProgress->width(), 150);
    FrmProgress->lSecond->setVisible(true);
    FrmProgress->gSecond->setVisible(true);
    FrmProgress->lSecond->setText(Format(QStringLiteral("%s (%d/%d)"), {aProgres->Caption, aValue, aCount}));
    TFrmProgress::SetGauge(FrmProgress->gSecond, aCount, aValue);
    processPendingEvents();
}

// --- TFrmProgress ---

TFrmProgress::TFrmProgress(QWidget *aOwner)
    : TFrmLanguage(aOwner, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                               Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("FrmProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    auto *layout = new QVBoxLayout(this);
    lFirst = new QLabel(QStringLiteral("First"), this);
    lFirst->setObjectName(QStringLiteral("lFirst"));
    gFirst = new QProgressBar(this);
    gFirst->setObjectName(QStringLiteral("gFirst"));
    lSecond = new QLabel(QStringLiteral("Second"), this);
    lSecond->setObjectName(QStringLiteral("lSecond"));
    gSecond = new QProgressBar(this);
    gSecond->setObjectName(QStringLiteral("gSecond"));
    bCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    for (QWidget *w : {static_cast<QWidget *>(lFirst), static_cast<QWidget *>(gFirst),
                       static_cast<QWidget *>(lSecond), static_cast<QWidget *>(gSecond)})
        layout->addWidget(w);
    layout->addWidget(bCancel, 0, Qt::AlignRight);
    lSecond->setVisible(false);
    gSecond->setVisible(false);
    bCancel->setVisible(false);
    KelMarkWaitStopper(bCancel);
    connect(bCancel, &QPushButton::clicked, this, [] { KelCancelWait(); });
    // A wait may begin or end while no counter moves (a listing the server does not send).
    auto *watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [this] { bCancel->setVisible(KelWaiting()); });
    watch->start(100);
    resize(300, 90);
    TranslateForm();
}

void TFrmProgress::SetGauge(QProgressBar *gauge, qint64 aCount, qint64 aValue)
{
    // Counts beyond an int are shown in proportion.
    if (aCount > INT_MAX) {
        // A count of 4294967294 gives a scale of 0.5, so a value of 1000000 is shown as 500000.
        const double scale = double(INT_MAX) / double(aCount);
        aValue = qint64(double(aValue) * scale);
        aCount = INT_MAX;
    }
    gauge->setRange(0, int(std::max<qint64>(aCount, 0)));
    // A value past the count stops at the full bar and a negative one at 0. The upper bound is
    // kept from going below 0 because std::clamp needs ordered bounds.
    gauge->setValue(int(std::clamp<qint64>(aValue, 0, std::max<qint64>(aCount, 0))));
}
