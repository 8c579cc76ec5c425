// Unit kelflog: TFrmLog, the dockable window that shows the application log: the log file at
// start-up and every line written afterwards through Properties->WriteToLog.
#pragma once

#include <QPointer>
#include <QStringList>

#include "kelfform.h"

class QAction;
class QMenu;
class QPlainTextEdit;

class TFrmLog : public TFrm1Object
{
    Q_OBJECT
public:
    explicit TFrmLog(QWidget *aOwner = nullptr);

    QPlainTextEdit *Log = nullptr;
    QAction *actClearLog = nullptr;
    QAction *actSaveLog = nullptr;
    QMenu *PopupMenu1 = nullptr;

    // Appends one line: the text without its characters below 32 (line breaks and tabs too);
    // the caret moves to the end. While the window is hidden the lines are kept and go into the
    // editor when it shows. This is the settings object's log callback.
    void AddToLog(const QString &aText);
    // Shows the log file in place of the current lines, the caret on the last line (once the
    // window shows; a long file goes in piece by piece); a file that does not exist leaves the
    // window as it is. False when the file cannot be read.
    bool LoadLogFile(const QString &aFileName);
    // Empties the log file (Properties->ClearLog) and the window.
    void actClearLogExecute();
    // Asks for a file through the file-dialog hook and writes the lines shown into it; a write
    // that fails is reported through ErrRaise.
    void actSaveLogExecute();
    // The lines shown (with those waiting for the window to show).
    QStringList Lines() const;

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    void flushPending();
    void moveCaretToEnd();
    QStringList m_pending; // the log file and lines added while the window was hidden
    bool m_flushQueued = false;
};

extern QPointer<TFrmLog> FrmLog;
