// Unit uscreen of tb_nonvisual: the global busy cursor TbCursor. Long operations call Show
// before they start and Hide when they end; Hide restores the arrow only after 500 ms, so that a
// series of short operations does not make the pointer flicker. There is no nesting count.
#pragma once

#include <Qt>
#include <functional>
#include <memory>

class QTimer;

class TTbCursor
{
public:
    // Where the cursor goes: the GUI sets it when the application starts (it sets the override
    // cursor); until then Show and Hide change nothing visible.
    using TScreen = std::function<void(Qt::CursorShape)>;

    explicit TTbCursor(TScreen screen = {});
    ~TTbCursor();
    TTbCursor(const TTbCursor &) = delete;
    TTbCursor &operator=(const TTbCursor &) = delete;

    // The screen's cursor becomes cursor at once; a pending restore is not cancelled.
    void Show(Qt::CursorShape cursor = Qt::WaitCursor);
    // Starts the restore timer (a running one is not restarted).
    void Hide();
    // The timer's tick: the arrow cursor, timer stopped.
    void HideCursor();
    bool RestorePending() const;

    TScreen Screen;
    static constexpr int Interval = 500; // ms

private:
    // Made on the first Hide, when the application exists (the global is made before it).
    std::unique_ptr<QTimer> m_timer;
};

// Made when the library loads, with no screen.
extern TTbCursor TbCursor;
