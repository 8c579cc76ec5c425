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
#include <QTimer>
#include <QVBoxLayout>

#include "codes.h"
#include "keluerror.h"
#include "keluglobal.h"
#include "rtl.h"

QPointer<TFrmLog> FrmLog;

namespace
{

// Characters of the log that go into the editor at once (some milliseconds of layout).
constexpr qsizetype pendingPieceSize = 64 * 1024;

// The text with its line breaks (CR LF, LF or CR) as the editor's, in one pass: the log file is
// read at every start and may be long.
QString withLineFeeds(const QString &aText)
{
    QString result;
    result.reserve(aText.size());
    qsizetype from = 0;
    for (qsizetype at; (at = aText.indexOf(u'\r', from)) >= 0;) {
        result.append(QStringView(aText).sliced(from, at - from));
        result.append(u'\n');
        from = at + 1;
        if (from < aText.size() && aText.at(from) == u'\n')
            ++from;
    }
    result.append(QStringView(aText).sliced(from));
    return result;
}

} // namespace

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
    // A long log file goes in piece by piece, each after the window had its events: loaded in
    // one piece, a log grown over many starts held the start-up (and the window) for seconds.
    // The first piece goes in at once, so a short file is shown whole when the window shows.
    QStringList piece;
    qsizetype size = 0;
    while (!m_pending.isEmpty() && (piece.isEmpty() || size + m_pending.first().size() <= pendingPieceSize)) {
        size += m_pending.first().size() + 1;
        piece.append(m_pending.takeFirst());
    }
    Log->appendPlainText(piece.join(u'\n'));
    moveCaretToEnd();
    Log->viewport()->update();
    if (!m_pending.isEmpty() && !m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_flushQueued = false;
            if (isVisible())
                flushPending();
        });
    }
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
    // The file's line breaks become the editor's, and the break after the last line makes no
    // empty line.
    text = withLineFeeds(text);
    if (text.endsWith(u'\n'))
        text.chop(1);
    // The file waits with the lines written after it and goes into the editor when the window
    // shows (in pieces when it is long).
    m_pending.clear();
    Log->clear();
    // Cut into pieces at line breaks now, so that each piece later goes without copying the rest.
    for (qsizetype from = 0; !text.isEmpty();) {
        if (text.size() - from <= pendingPieceSize) {
            m_pending.append(text.sliced(from));
            break;
        }
        qsizetype cut = text.lastIndexOf(u'\n', from + pendingPieceSize);
        if (cut < from) // a line longer than a piece
            cut = text.indexOf(u'\n', from + pendingPieceSize);
        if (cut < 0) {
            m_pending.append(text.sliced(from));
            break;
        }
        m_pending.append(text.sliced(from, cut - from));
        from = cut + 1;
    }
    if (isVisible())
        flushPending();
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
    // Lines still waiting for the window to show are appended as new blocks (the log file waits
    // in pieces of many lines).
    for (const QString &waiting : m_pending)
        result.append(waiting.split(u'\n'));
    return result;
}
