// Unit kelflog: the log window.
#include "kelflog.h"

#include <QAction>
#include <QFileInfo>
#include <QFont>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "codes.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "rtl.h"

QPointer<TFrmLog> FrmLog;

TFrmLog::TFrmLog(QWidget *aOwner) : TFrm1Object(aOwner)
{
    setObjectName(QStringLiteral("FrmLog"));
    setWindowTitle(QStringLiteral("Log"));

    Log = new QPlainTextEdit(MainPanel);
    Log->setObjectName(QStringLiteral("Log"));
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::Monospace);
    Log->setFont(font);
    Log->setLineWrapMode(QPlainTextEdit::NoWrap);
    Log->setPlainText(QStringLiteral("Log"));
    auto *layout = new QVBoxLayout(MainPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Log);

    actClearLog = new QAction(QStringLiteral("Clear Log"), this);
    actClearLog->setObjectName(QStringLiteral("actClearLog"));
    connect(actClearLog, &QAction::triggered, this, [this] { actClearLogExecute(); });
    actSaveLog = new QAction(QStringLiteral("Save Log As..."), this);
    actSaveLog->setObjectName(QStringLiteral("actSaveLog"));
    connect(actSaveLog, &QAction::triggered, this, [this] { actSaveLogExecute(); });

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(actClearLog);
    PopupMenu1->addAction(actSaveLog);
    Log->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Log, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aPos) { PopupMenu1->popup(Log->mapToGlobal(aPos)); });

    TranslateForm();
}

void TFrmLog::AddToLog(const QString &aText)
{
    QString line;
    line.reserve(aText.size());
    for (const QChar c : aText)
        if (c.unicode() >= 32)
            line += c;
    // While the window is hidden (the start-up, before the main window shows) the lines wait and
    // go into the editor in one piece when it shows: a line appended alone is laid out alone.
    m_pending.append(line);
    if (isVisible())
        flushPending();
}

void TFrmLog::flushPending()
{
    if (m_pending.isEmpty())
        return;
    Log->appendPlainText(m_pending.join(u'\n'));
    m_pending.clear();
    moveCaretToEnd();
    Log->viewport()->update();
}

void TFrmLog::moveCaretToEnd()
{
    QTextCursor cursor = Log->textCursor();
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock);
    Log->setTextCursor(cursor);
    Log->ensureCursorVisible();
}

void TFrmLog::showEvent(QShowEvent *aEvent)
{
    TFrm1Object::showEvent(aEvent);
    flushPending();
}

bool TFrmLog::LoadLogFile(const QString &aFileName)
{
    const QString path = ToLocalPath(aFileName);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    QString text;
    try {
        text = LoadTextFile(path);
    } catch (const Exception &e) {
        KelLogLine(e.Message());
        return false;
    }
    // The file in one piece: its line breaks (CR LF, LF or CR) become the editor's, and the break
    // after the last line makes no empty line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    m_pending.clear();
    Log->setPlainText(text);
    moveCaretToEnd();
    return true;
}

void TFrmLog::actClearLogExecute()
{
    if (Properties)
        Properties->ClearLog();
    m_pending.clear();
    Log->clear();
}

void TFrmLog::actSaveLogExecute()
{
    TFileDialogRequest request;
    request.kind = TFileDialogRequest::SaveFile;
    request.defaultExt = QStringLiteral("log");
    request.fileName = QStringLiteral("kelbase.log");
    request.filter = QStringLiteral("*.log|*.log");
    request.promptOverwrite = true;
    const QString fileName = RunFileDialog(request);
    if (fileName.isEmpty())
        return;
    TStringList lines;
    lines.fromQStringList(Lines());
    try {
        lines.SaveToFile(ToLocalPath(fileName));
    } catch (const Exception &e) {
        ErrRaise(0, QStringLiteral("Kelbase"), QStringLiteral("Default"), e.Message(), {ttError});
    }
}

QStringList TFrmLog::Lines() const
{
    QStringList result;
    for (QTextBlock block = Log->document()->begin(); block.isValid(); block = block.next())
        result.append(block.text());
    // An empty editor holds one empty block and shows no line.
    if (result.size() == 1 && result.first().isEmpty())
        result.clear();
    // Lines still waiting for the window to show are appended as new blocks.
    return result + m_pending;
}
