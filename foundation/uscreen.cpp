// Unit uscreen: busy cursor.
#include "uscreen.h"

#include <QCoreApplication>
#include <QTimer>

// Passes cursor shapes to the Screen callback and delays the return to the arrow with a lazily
// made timer.
TTbCursor TbCursor;

TTbCursor::TTbCursor(TScreen screen) : Screen(std::move(screen)) {}

TTbCursor::~TTbCursor() = default;

void TTbCursor::Show(Qt::CursorShape cursor)
{
    if (Screen)
        Screen(cursor);
}

void TTbCursor::Hide()
{
    if (!QCoreApplication::instance()) {
        // No event loop to wait in: restore at once.
        HideCursor();
        return;
    }
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(Interval);
        QObject::connect(m_timer.get(), &QTimer::timeout, [this] { HideCursor(); });
    }
    // A running timer keeps its deadline, so repeated Hide calls cannot put off the arrow.
    if (!m_timer->isActive())
        m_timer->start();
}

void TTbCursor::HideCursor()
{
    // QTimer repeats by default; without this stop the arrow would be set again every 500 ms.
    if (m_timer)
        m_timer->stop();
    if (Screen)
        Screen(Qt::ArrowCursor);
}

bool TTbCursor::RestorePending() const
{
    return m_timer && m_timer->isActive();
}
