// The user at the progress window: while this lives, each progress window that shows its Cancel
// gets a click on it, and what the window said then is kept.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "keluprogress.h"

class ProgressCanceller
{
public:
    ProgressCanceller()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Once a window: it may show a moment longer while the call ends.
            if (FrmProgress && FrmProgress != m_clicked && FrmProgress->isVisible() &&
                FrmProgress->bCancel->isVisible() &&
                (m_only.isEmpty() || FrmProgress->lFirst->text().startsWith(m_only))) {
                m_clicked = FrmProgress;
                Shown << FrmProgress->lFirst->text();
                QTest::mouseClick(FrmProgress->bCancel, Qt::LeftButton);
            }
        });
        m_timer.start();
    }
    ProgressCanceller(const ProgressCanceller &) = delete;
    // While paused, progress windows are left alone (a call whose wait is not the one cancelled).
    void Pause() { m_timer.stop(); }
    void Resume() { m_timer.start(); }
    // Only windows whose first line begins with aCaption are cancelled (empty: every window); a
    // call's own steps (a directory listed first) may show theirs on a loaded machine.
    void Only(const QString &aCaption) { m_only = aCaption; }
    ProgressCanceller &operator=(const ProgressCanceller &) = delete;

    QStringList Shown; // the first gauge's text at each click

private:
    QTimer m_timer;
    QPointer<TFrmProgress> m_clicked;
    QString m_only;
};
