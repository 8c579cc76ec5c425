// Script editor and debugger of Kelbase.
#include "kelfifps3editor.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <Qsci/qscilexer.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qsciscintilla.h>
#include <algorithm>

#include "codes.h"
#include "kelfview.h"
#include "keluglobal.h"
#include "keluprocesor.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "rtl.h"

using kelscript::ScriptEngine;

namespace
{

// The indicator that writes the special rows white.
constexpr int inWhiteText = 8;
// The index of the margin beside the line numbers, which are margin 0. Its marker mask lets
// through only the breakpoint circle.
constexpr int gutterSymbols = 1;

// These three colours must stay different from each other: KelPaintScriptLine picks the marker of
// a row by comparing the background colour it was given.
const QColor breakCurrentColor(0x80, 0x00, 0x80);
const QColor breakColor(0xFF, 0x00, 0x00);
const QColor currentColor(0x00, 0x00, 0xFF);

// The engine callbacks this window installs; typed, so that closing takes out only its own.
struct LineHook {
    // The callback is stored in the engine, so it can be called after the window is gone. The
    // QPointer is then null and the call does nothing. The processor is passed on so that the form
    // can tell which script is reporting.
    QPointer<TFrmIfps3Editor> form;
    TKelProcesor *procesor;
    void operator()(quint32 position, int row, int col) const
    {
        if (TFrmIfps3Editor *f = form.data())
            f->ceLineInfo(procesor, position, row, col);
    }
};
struct IdleHook {
    QPointer<TFrmIfps3Editor> form;
    TKelProcesor *procesor;
    void operator()(ScriptEngine &) const
    {
        if (TFrmIfps3Editor *f = form.data())
            f->ceIdle(procesor);
    }
};
// A long run lets the events in, so that "Reset" is heard.
struct BusyHook {
    // Up to 50 ms of pending events are handled per call. They may close the window, so nothing of
    // the form is touched after processEvents.
    QPointer<TFrmIfps3Editor> form;
    void operator()(ScriptEngine &) const
    {
        if (form)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};
struct AfterHook {
    QPointer<TFrmIfps3Editor> form;
    TKelProcesor *procesor;
    void operator()(ScriptEngine &) const
    {
        if (TFrmIfps3Editor *f = form.data())
            f->ceAfterExecute(procesor);
    }
};

QAction *makeAction(QWidget *aForm, const char *aName, const char *aCaption,
                    const QKeySequence &aShortcut = {})
{
    // The action is added to the form itself as well as to a menu, so its shortcut works anywhere
    // in the window, whichever child has the focus.
    auto *action = new QAction(QString::fromLatin1(aCaption), aForm);
    action->setObjectName(QString::fromLatin1(aName));
    action->setShortcut(aShortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    aForm->addAction(action);
    return action;
}

QString appDirectory()
{
    return Properties ? Properties->AppDir : AppDir();
}

// The lines with their trailing blanks cut, as the editor keeps them.
QStringList trimmedLines(const QString &aText)
{
    QString text = aText;
    // The pair CR LF goes first; replacing single CRs first would turn each Windows line end into
    // two. "a \r\nb" gives the lines "a" and "b", and an empty text gives one empty line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        qsizetype end = line.size();
        while (end > 0 && (line[end - 1] == u' ' || line[end - 1] == u'\t'))
            --end;
        line.truncate(end);
    }
    return lines;
}

// The characters that end a word when the completion walks back from the caret. Quotes are not
// among them, so a quoted name keeps its quotes until qualifierBefore takes them off.
const QString wordEnds = QStringLiteral("()[]. \t");

// The file dialogs of the editor: script files "*.ifps3".
QString askScriptFile(TFileDialogRequest::Kind aKind, const QString &aInitialDir = {})
{
    TFileDialogRequest request;
    request.kind = aKind;
    request.initialDir = aInitialDir;
    request.filter = QStringLiteral("*.ifps3|*.ifps3");
    request.defaultExt = QStringLiteral("ifps3");
    request.promptOverwrite = aKind == TFileDialogRequest::SaveFile;
    return RunFileDialog(request);
}

// Reads a chosen file; a file that cannot be read is reported and gives false.
bool readLines(const QString &aFileName, TStringList &aLines)
{
    // The caller's list is filled only on success; on false the callers leave the text in the
    // editor as it is.
    try {
        aLines.LoadFromFile(aFileName);
        return true;
    } catch (const Exception &e) {
        KelShowMessage(e.Message());
        return false;
    }
}

} // namespace

// ---- shared by the script editors ------------------------------------------------------------------

void KelSetupScriptSource(QsciScintilla *aEditor)
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10); // 13 pixels high at 96 dpi
    auto *lexer = new QsciLexerPascal(aEditor);
    lexer->setDefaultFont(font);
    lexer->setFont(font);
    aEditor->setLexer(lexer);
    aEditor->setFont(font);
    aEditor->setUtf8(true);
    aEditor->setEolMode(QsciScintilla::EolUnix);
    aEditor->setMarginType(0, QsciScintilla::NumberMargin);
    aEditor->setMarginWidth(0, QStringLiteral("00000"));
    // The number margin shows no markers. The background markers are in no margin mask, so
    // Scintilla draws them as the background of the whole text row.
    aEditor->setMarginMarkerMask(0, 0);
    aEditor->setMarginType(gutterSymbols, QsciScintilla::SymbolMargin);
    aEditor->setMarginWidth(gutterSymbols, 14);
    aEditor->setMarginMarkerMask(gutterSymbols, 1 << TFrmIfps3Editor::mkBreakSymbol);
    aEditor->setMarginSensitivity(0, true);
    aEditor->setMarginSensitivity(gutterSymbols, true);
    aEditor->setTabWidth(2);
    aEditor->setIndentationsUseTabs(false);
    aEditor->setAutoIndent(true);
    aEditor->setTabIndents(true);
    aEditor->setBackspaceUnindents(true);
    // The width starts at one pixel and tracking widens it to the longest line displayed, so a
    // horizontal scroll bar appears only when a line needs it.
    aEditor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1L);
    aEditor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1L);
    aEditor->markerDefine(QsciScintilla::Background, TFrmIfps3Editor::mkBreak);
    aEditor->setMarkerBackgroundColor(breakColor, TFrmIfps3Editor::mkBreak);
    aEditor->markerDefine(QsciScintilla::Background, TFrmIfps3Editor::mkBreakCurrent);
    aEditor->setMarkerBackgroundColor(breakCurrentColor, TFrmIfps3Editor::mkBreakCurrent);
    aEditor->markerDefine(QsciScintilla::Background, TFrmIfps3Editor::mkCurrent);
    aEditor->setMarkerBackgroundColor(currentColor, TFrmIfps3Editor::mkCurrent);
    aEditor->markerDefine(QsciScintilla::Circle, TFrmIfps3Editor::mkBreakSymbol);
    aEditor->setMarkerBackgroundColor(breakColor, TFrmIfps3Editor::mkBreakSymbol);
    // The text colour comes from an indicator because the lexer owns the styles: the indicator
    // lies over the syntax colours and can be cleared without styling the row again.
    aEditor->indicatorDefine(QsciScintilla::TextColorIndicator, inWhiteText);
    aEditor->setIndicatorForegroundColor(Qt::white, inWhiteText);
}

// A breakpoint wins over the current row, and the two together give the mixed colour even when
// nothing runs. A current row without a breakpoint is coloured only during a run. On false both
// colours are left untouched.
bool KelScriptLineColors(bool aBreak, bool aCurrent, bool aRunning, QColor &aFG, QColor &aBG)
{
    if (aBreak) {
        aFG = Qt::white;
        aBG = aCurrent ? breakCurrentColor : breakColor;
        return true;
    }
    if (aCurrent && aRunning) {
        aFG = Qt::white;
        aBG = currentColor;
        return true;
    }
    return false;
}

// Rows count from 1 here and from 0 in Scintilla, hence the "- 1" in the calls. Old markers and
// white text are removed before anything is set, so a call with three false flags wipes the row.
// Rows outside the text, such as 0 for "no current row", are ignored.
void KelPaintScriptLine(QsciScintilla *aEditor, int aLine, bool aBreak, bool aCurrent, bool aRunning)
{
    if (aLine <= 0 || aLine > aEditor->lines())
        return;
    for (int marker : {TFrmIfps3Editor::mkBreak, TFrmIfps3Editor::mkBreakCurrent, TFrmIfps3Editor::mkCurrent,
                       TFrmIfps3Editor::mkBreakSymbol})
        aEditor->markerDelete(aLine - 1, marker);
    const long start = aEditor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, aLine - 1);
    const long end = aEditor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, aLine - 1);
    aEditor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, inWhiteText);
    aEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, start, end - start);
    QColor fg, bg;
    if (!KelScriptLineColors(aBreak, aCurrent, aRunning, fg, bg))
        return;
    const int marker = bg == breakCurrentColor ? TFrmIfps3Editor::mkBreakCurrent
                       : bg == breakColor      ? TFrmIfps3Editor::mkBreak
                                               : TFrmIfps3Editor::mkCurrent;
    aEditor->markerAdd(aLine - 1, marker);
    // Both breakpoint colours also get the circle in the gutter; a row that is only current does
    // not.
    if (marker != TFrmIfps3Editor::mkCurrent)
        aEditor->markerAdd(aLine - 1, TFrmIfps3Editor::mkBreakSymbol);
    aEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, start, end - start);
}

void KelClearScriptLines(QsciScintilla *aEditor)
{
    aEditor->markerDeleteAll();
    aEditor->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, inWhiteText);
    aEditor->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0L,
                           aEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
}

// ---- TKelIfps3EditorItem --------------------------------------------------------------------------

TKelIfps3EditorItem::TKelIfps3EditorItem(TKelIfps3EditorList *aList) : List(aList)
{
    SetCaption(QStringLiteral("Unnamed") + QString::number(aList ? aList->GetCounter() : 1));
}

TKelIfps3EditorItem::~TKelIfps3EditorItem()
{
    // the wizard's processor points at the builder: the macro goes first
    OwnedMacro.reset();
    OwnedBuilder.reset();
}

void TKelIfps3EditorItem::SetProcesor(TKelProcesor *aProcesor)
{
    Procesor = aProcesor;
    // The raw pointer alone cannot show that its processor was freed. The weak pointer expires
    // with the object behind Liveness(), and IsAlive() asks it before anyone follows Procesor.
    m_alive = aProcesor ? aProcesor->Liveness() : std::weak_ptr<const void>();
}

bool TKelIfps3EditorItem::IsAlive() const
{
    return Procesor && !m_alive.expired();
}

// ---- TKelIfps3EditorList ----------------------------------------------------------------------------

int TKelIfps3EditorList::FindEditor(TKelProcesor *aProcesor) const
{
    // Two processors also match when they have the same Maker, so the tab found may hold another
    // processor than the one asked for. Dead items are skipped before their Procesor is followed.
    if (!aProcesor)
        return -1;
    for (int i = 0; i < Count(); ++i) {
        const TKelIfps3EditorItem *item = m_items[size_t(i)].get();
        if (!item->IsAlive())
            continue;
        if (item->Procesor == aProcesor || (aProcesor->Maker && item->Procesor->Maker == aProcesor->Maker))
            return i;
    }
    return -1;
}

TKelIfps3EditorItem *TKelIfps3EditorList::Item(int i) const
{
    if (i < 0 || i >= Count())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
    return m_items[size_t(i)].get();
}

TKelProcesor *TKelIfps3EditorList::GetProcesor(int i) const
{
    // The pointer is returned without asking whether it is alive. TabsChange therefore closes the
    // freed tabs first.
    return Item(i)->Procesor;
}

TKelIfps3EditorItem *TKelIfps3EditorList::Add(std::unique_ptr<TKelIfps3EditorItem> aItem)
{
    // The list owns the item. The returned pointer stays valid while the vector grows, because
    // only the unique_ptr moves and not the item.
    m_items.push_back(std::move(aItem));
    return m_items.back().get();
}

void TKelIfps3EditorList::Delete(int i)
{
    // Called only for its range check: it throws EListError before erase could be given an
    // iterator outside the vector.
    Item(i);
    m_items.erase(m_items.begin() + i);
}

// ---- TKelCompletionPopup ----------------------------------------------------------------------------

TKelCompletionPopup::TKelCompletionPopup(QsciScintilla *aEditor, const QString &aTitle, int aWidth,
                                         int aLines)
    : QFrame(aEditor), m_editor(aEditor), m_title(new QLabel(aTitle, this)), m_list(new QListWidget(this)),
      m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("scpDemo"));
    setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_title->setObjectName(QStringLiteral("scpDemoTitle"));
    layout->addWidget(m_title);
    layout->addWidget(m_list);
    // The list never takes the focus by itself: typing goes on in the editor, whose keys reach the
    // popup through the event filter installed below.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setUniformItemSizes(true);
    const int rowHeight = m_list->fontMetrics().height() + 2;
    // The height is the title, the wanted rows and 4 pixels for the frame. With rows of 19, a
    // title of 17 and 10 lines that is 17 + 190 + 4 = 211.
    resize(aWidth, m_title->sizeHint().height() + aLines * rowHeight + 4);
    hide();
    m_timer->setSingleShot(true);
    // The popup opens one second after the "."; each further "." starts the wait again.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Only while the user still types right after the "."
        if (m_editor->hasFocus() && m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) == m_dotPos)
            Activate();
    });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { Accept(); });
    m_editor->installEventFilter(this);
}

void TKelCompletionPopup::LoadFromFile(const QString &aFileName)
{
    // Both lists are emptied first, so a missing or unreadable file leaves no completion entries.
    // InsertList and ItemList run in parallel: entry i of one belongs to entry i of the other.
    InsertList.clear();
    ItemList.clear();
    if (!QFileInfo(aFileName).isFile())
        return;
    TStringList lines;
    try {
        lines.LoadFromFile(aFileName);
    } catch (const Exception &) {
        return; // no completion rather than no editor
    }
    for (int i = 0; i < lines.Count(); ++i) {
        const QString &line = lines[i];
        // A line is "key|text". "Length|function Length(S)" inserts "Length", found at position 9
        // of the text, and is kept as "function ", tab, "Length", tab, "(S)". Lines without a bar
        // are skipped.
        const qsizetype bar = line.indexOf(u'|');
        if (bar < 0)
            continue;
        const QString key = line.left(bar);
        const QString rest = line.mid(bar + 1).left(255);
        const qsizetype p = key.isEmpty() ? -1 : rest.indexOf(key);
        InsertList.append(key);
        // A key that does not occur in its text is put in front of it, so that the user still sees
        // what will be inserted.
        if (p < 0)
            ItemList.append(u'\t' + key + u'\t' + rest);
        else
            ItemList.append(rest.left(p) + u'\t' + key + u'\t' + rest.mid(p + key.size()).left(255));
    }
}

// Walks back from the caret to the nearest character of wordEnds and returns the column after it.
// In "x := Stock.Na" with the caret at 13 it stops behind the "." and returns 11, with the word
// "Na".
int TKelCompletionPopup::wordStart(QString *aWord) const
{
    int line = 0, index = 0;
    m_editor->getCursorPosition(&line, &index);
    const QString text = m_editor->text(line);
    int start = std::min(index, int(text.size()));
    while (start > 0 && !wordEnds.contains(text[start - 1]))
        --start;
    if (aWord)
        *aWord = text.mid(start, index - start);
    return start;
}

QString TKelCompletionPopup::qualifierBefore(int aStart) const
{
    int line = 0, index = 0;
    m_editor->getCursorPosition(&line, &index);
    const QString text = m_editor->text(line);
    // Only a word directly after a "." has a qualifier. With aStart 11 in "x := Stock.Na" the "."
    // is at 10, the walk back ends at 5 and the result is "Stock". For "a.b." only "b" is
    // returned, since a "." ends the walk.
    if (aStart < 1 || aStart > text.size() || text[aStart - 1] != u'.')
        return {};
    int start = aStart - 1;
    while (start > 0 && !wordEnds.contains(text[start - 1]))
        --start;
    QString name = text.mid(start, aStart - 1 - start);
    // "Stock". names Stock.
    if (name.size() >= 2 && (name.front() == u'"' || name.front() == u'`') && name.back() == name.front())
        name = name.mid(1, name.size() - 2);
    return name;
}

void TKelCompletionPopup::filter()
{
    QString word;
    const int start = wordStart(&word);
    m_list->clear();
    QStringList inserts, items;
    if (MemberEntries) {
        // The members of the name before the "." are tried first. Without a qualifier, or when the
        // callback adds nothing, the general lists from the file are used instead.
        const QString qualifier = qualifierBefore(start);
        if (!qualifier.isEmpty())
            MemberEntries(qualifier, inserts, items);
    }
    if (inserts.isEmpty()) {
        inserts = InsertList;
        items = ItemList;
    }
    for (int i = 0; i < inserts.size(); ++i) {
        // The typed word is matched as a prefix without regard to case; an empty word, as right
        // after the ".", lets every entry through.
        if (!inserts[i].startsWith(word, Qt::CaseInsensitive))
            continue;
        QString shown = items.value(i);
        // The tabs only separate the parts of an entry, so they are dropped for display. The text
        // to insert travels with the row as user data, which Accept reads.
        shown.remove(u'\t');
        auto *item = new QListWidgetItem(shown, m_list);
        item->setData(Qt::UserRole, inserts[i]);
    }
    if (m_list->count() == 0) {
        hide();
        return;
    }
    // The first row is always selected, so Enter or Tab has an entry to accept without a move
    // through the list first.
    m_list->setCurrentRow(0);
}

void TKelCompletionPopup::Activate()
{
    // Ctrl+Space may come while the wait after a "." is still running; without the stop the popup
    // would be filled and placed a second time.
    m_timer->stop();
    filter();
    if (m_list->count() == 0)
        return;
    // below the caret, kept inside the editor
    const long pos = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const int x = int(m_editor->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, pos));
    const int y = int(m_editor->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, pos));
    const int lineHeight = int(m_editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL, 0L));
    // Scintilla gives the caret relative to its viewport, while the popup is a child of the editor
    // itself, so the point is mapped before use.
    QPoint at = m_editor->viewport()->mapTo(m_editor, QPoint(x, y + lineHeight));
    // In an editor 600 wide a popup of 300 wanted at 450 moves back to 300. The inner max keeps
    // the upper bound from going below 0 when the popup is larger than the editor, as std::clamp
    // needs its bounds in order.
    at.setX(std::clamp(at.x(), 0, std::max(0, m_editor->width() - width())));
    at.setY(std::clamp(at.y(), 0, std::max(0, m_editor->height() - height())));
    move(at);
    show();
    raise();
}

void TKelCompletionPopup::Accept()
{
    QListWidgetItem *item = m_list->currentItem();
    hide();
    if (!item)
        return;
    int line = 0, index = 0;
    m_editor->getCursorPosition(&line, &index);
    const int start = wordStart(nullptr);
    // The typed part is selected and replaced as a whole, so "Stock.na" with the entry "Name"
    // becomes "Stock.Name" and takes the case of the entry.
    m_editor->setSelection(line, start, line, index);
    m_editor->replaceSelectedText(item->data(Qt::UserRole).toString());
}

QStringList TKelCompletionPopup::ShownInserts() const
{
    QStringList shown;
    // The list keeps its rows after hide(), so a hidden popup has to be answered for separately.
    if (!isVisible())
        return shown;
    for (int i = 0; i < m_list->count(); ++i)
        shown.append(m_list->item(i)->data(Qt::UserRole).toString());
    return shown;
}

namespace
{

// The "." at aPos stands in a number, a string or a comment: no name is completed there.
bool dotInLiteral(QsciScintilla *aEditor, long aPos)
{
    if (aPos <= 0)
        return false;
    // "1.25": the "." follows a number (digits not ending a name).
    long start = aPos;
    while (start > 0 &&
           QChar(char16_t(aEditor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, start - 1))).isDigit())
        --start;
    // Digits before the "." make a number only when no name runs into them: in "1." the "." is
    // part of a number, in "Tab1." the "b" before the digit shows that a name ends there.
    if (start < aPos) {
        const QChar before =
            start > 0 ? QChar(char16_t(aEditor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, start - 1)))
                      : QChar(u' ');
        if (!before.isLetterOrNumber() && before != u'_')
            return true;
    }
    QsciLexer *lexer = aEditor->lexer();
    if (!lexer)
        return false;
    // The lexer may not have styled the character just typed yet, so styling up to and including
    // the "." is forced before the styles are read.
    aEditor->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, aPos + 1);
    for (long at : {aPos - 1, aPos}) {
        const int style = int(aEditor->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, at)) & 0xff;
        // The kind is recognised by words in the lexer's own style descriptions, not by style
        // numbers. Another lexer works here only if its descriptions use the same words.
        const QString kind = lexer->description(style).toLower();
        if (kind.contains(QLatin1String("comment")) || kind.contains(QLatin1String("string")) ||
            kind.contains(QLatin1String("number")))
            return true;
    }
    return false;
}

} // namespace

void TKelCompletionPopup::StartTimer()
{
    // Just typed: the "." stands before the caret.
    const long pos = m_editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    if (dotInLiteral(m_editor, pos - 1))
        return;
    // The position is remembered and compared when the timer fires: if the caret has moved by
    // then, nothing opens.
    m_dotPos = pos;
    m_timer->start();
}

void TKelCompletionPopup::Cancel()
{
    m_timer->stop();
    hide();
}

bool TKelCompletionPopup::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // The list belongs to the editor while the user types in it.
    if (aWatched == m_editor && aEvent->type() == QEvent::FocusOut &&
        !isAncestorOf(QApplication::focusWidget()))
        Cancel();
    // From here on only key presses in the editor count. Ctrl+Space is handled even while the
    // popup is hidden; the other keys are taken over only while it is visible.
    if (aWatched != m_editor || aEvent->type() != QEvent::KeyPress)
        return QFrame::eventFilter(aWatched, aEvent);
    auto *key = static_cast<QKeyEvent *>(aEvent);
    if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) {
        Activate();
        return true;
    }
    if (!isVisible())
        return false;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QCoreApplication::sendEvent(m_list, key);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        Accept();
        return true;
    case Qt::Key_Escape:
        hide();
        return true;
    default:
        break;
    }
    // the editor takes the key first, then the list follows the word
    m_editor->removeEventFilter(this);
    QCoreApplication::sendEvent(m_editor, key);
    // The filter is off only while the key is sent again, since otherwise that key would come
    // straight back into this method. Returning true then keeps the editor from handling it a
    // second time.
    m_editor->installEventFilter(this);
    filter();
    return true;
}

// ---- TFrmIfps3Editor --------------------------------------------------------------------------------

TFrmIfps3Editor::TFrmIfps3Editor(QWidget *aOwner) : TFrmLanguage(aOwner)
{
    setObjectName(QStringLiteral("FrmIfps3Editor"));
    setWindowTitle(QStringLiteral("Script editor"));
    resize(640, 480);

    actRun = makeAction(this, "actRun", "Run", QKeySequence(Qt::Key_F9));
    actCompile = makeAction(this, "actCompile", "Compile", QKeySequence(Qt::CTRL | Qt::Key_F9));
    actClearMessages = makeAction(this, "actClearMessages", "Clear Messages");
    actBreakPoint = makeAction(this, "actBreakPoint", "Set/Clear Breakpoint", QKeySequence(Qt::Key_F5));
    actStepOver = makeAction(this, "actStepOver", "Step Over", QKeySequence(Qt::Key_F8));
    actStepInto = makeAction(this, "actStepInto", "Step Into", QKeySequence(Qt::Key_F7));
    actReset = makeAction(this, "actReset", "Reset", QKeySequence(Qt::CTRL | Qt::Key_F2));
    actLoad = makeAction(this, "actLoad", "Load");
    actSave = makeAction(this, "actSave", "Save as");
    actInsertText = makeAction(this, "actInsertText", "Code wizard");
    // Each action is paired with its method here and connected in one loop, so a new action needs
    // an entry in this table to do anything.
    const std::pair<QAction *, void (TFrmIfps3Editor::*)()> handlers[] = {
        {actRun, &TFrmIfps3Editor::actRunExecute},
        {actCompile, &TFrmIfps3Editor::actCompileExecute},
        {actClearMessages, &TFrmIfps3Editor::actClearMessagesExecute},
        {actBreakPoint, &TFrmIfps3Editor::actBreakPointExecute},
        {actStepOver, &TFrmIfps3Editor::actStepOverExecute},
        {actStepInto, &TFrmIfps3Editor::actStepIntoExecute},
        {actReset, &TFrmIfps3Editor::actResetExecute},
        {actLoad, &TFrmIfps3Editor::actLoadExecute},
        {actSave, &TFrmIfps3Editor::actSaveExecute},
        {actInsertText, &TFrmIfps3Editor::actInsertTextExecute},
    };
    // The handler is copied into the lambda by an init capture, because the loop variable is gone
    // by the time the action is triggered.
    for (const auto &[action, handler] : handlers)
        connect(action, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    QMenu *file = MainMenu1->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("File1"));
    file->addAction(actLoad);
    file->addAction(actSave);
    QMenu *insert = MainMenu1->addMenu(QStringLiteral("Insert"));
    insert->setObjectName(QStringLiteral("Insert1"));
    insert->addAction(actInsertText);
    QMenu *script = MainMenu1->addMenu(QStringLiteral("Script"));
    script->setObjectName(QStringLiteral("Script1"));
    script->addAction(actCompile);
    script->addSeparator();
    script->addAction(actBreakPoint);
    script->addAction(actStepOver);
    script->addAction(actStepInto);
    script->addAction(actReset);
    script->addSeparator();
    script->addAction(actRun);
    layout->setMenuBar(MainMenu1);

    Tabs = new QTabBar(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    Tabs->setFixedHeight(33);
    Tabs->setExpanding(false);
    layout->addWidget(Tabs);
    connect(Tabs, &QTabBar::currentChanged, this, [this](int aIndex) { TabsChange(aIndex); });

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    layout->addWidget(Splitter1, 1);

    eSource = new QsciScintilla(Splitter1);
    eSource->setObjectName(QStringLiteral("eSource"));
    KelSetupScriptSource(eSource);
    eSource->setText(QStringLiteral("Program test;\nbegin\nend."));
    connect(eSource, &QsciScintilla::marginClicked, this,
            [this](int aMargin, int aLine, Qt::KeyboardModifiers) { eSourceGutterClick(aMargin, aLine); });
    pmEditor = new QMenu(this);
    pmEditor->setObjectName(QStringLiteral("pmEditor"));
    pmEditor->addAction(actBreakPoint);
    eSource->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(eSource, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aAt) { pmEditor->popup(eSource->mapToGlobal(aAt)); });

    eMessages = new QListWidget(Splitter1);
    eMessages->setObjectName(QStringLiteral("eMessages"));
    Splitter1->setStretchFactor(0, 1);
    // The starting heights follow the form's 480 pixels: 33 for the tabs and 97 for the messages
    // leave 350 for the source.
    Splitter1->setSizes({480 - 33 - 97, 97});
    pmMessages = new QMenu(this);
    pmMessages->setObjectName(QStringLiteral("pmMessages"));
    pmMessages->addAction(actClearMessages);
    eMessages->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(eMessages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &aAt) { pmMessages->popup(eMessages->mapToGlobal(aAt)); });
    connect(eMessages, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *aItem) { eMessagesClick(eMessages->row(aItem)); });

    scpDemo = new TKelCompletionPopup(eSource);
    // Scintilla sends this for typed characters and not for text set by the program, so loading a
    // script does not open the completion.
    connect(eSource, &QsciScintillaBase::SCN_CHARADDED, this, [this](int aChar) {
        if (aChar == '.')
            scpDemo->StartTimer();
    });

    TranslateForm();
    EditorList = std::make_unique<TKelIfps3EditorList>(this);
    // The window registers itself as the one script editor. ShowEditor and the two functions
    // before it find it here, and closing takes the entry out again.
    if (Properties)
        Properties->ScriptEditor = this;
    LoadCompletion();
    SetEnabled();
}

TFrmIfps3Editor::~TFrmIfps3Editor()
{
    // After closeEvent the callbacks are already gone. Otherwise they are taken out now, while
    // EditorList still exists, because disarmAll walks through it.
    if (!m_closed)
        disarmAll();
    if (Properties && Properties->ScriptEditor == this)
        Properties->ScriptEditor = nullptr;
    EditorList.reset();
}

void TFrmIfps3Editor::LoadCompletion()
{
    scpDemo->LoadFromFile(appDirectory() + QStringLiteral("completion.txt"));
}

bool TFrmIfps3Editor::procesorAlive() const
{
    return Procesor && !m_procesorAlive.expired();
}

TKelProcesor *TFrmIfps3Editor::GetProcesor() const
{
    // This is the processor of the last tab, which need not be the one shown; the shown one is the
    // field Procesor.
    const int count = EditorList->Count();
    return count > 0 ? EditorList->GetProcesor(count - 1) : nullptr;
}

void TFrmIfps3Editor::SetEnabled()
{
    const bool has = Procesor != nullptr;
    actRun->setEnabled(has);
    actCompile->setEnabled(has);
}

QString TFrmIfps3Editor::sourceText() const
{
    return eSource->text();
}

bool TFrmIfps3Editor::isOwnFile(const QString &aFileName) const
{
    // An empty name stands for the script itself and not an included file. The Maker's own file
    // name counts as the same source.
    if (aFileName.isEmpty())
        return true;
    return procesorAlive() && Procesor->Maker && aFileName == Procesor->Maker->GetFileName();
}

void TFrmIfps3Editor::setCaret(int aRow, int aCol)
{
    // Row and column count from 1 and row 0 means "no place". A column of 0 is raised to the start
    // of the line.
    if (aRow <= 0)
        return;
    eSource->setCursorPosition(aRow - 1, std::max(0, aCol - 1));
    eSource->ensureLineVisible(aRow - 1);
}

// Assigning replaces whatever callbacks the engine had, so arming the same processor again is
// harmless. execute() relies on this.
void TFrmIfps3Editor::arm(TKelProcesor *aProcesor)
{
    ScriptEngine *engine = aProcesor->CE.get();
    engine->OnLineInfo = LineHook{this, aProcesor};
    engine->OnIdle = IdleHook{this, aProcesor};
    engine->OnBusy = BusyHook{this};
    engine->OnAfterExecute = AfterHook{this, aProcesor};
}

void TFrmIfps3Editor::disarm(TKelProcesor *aProcesor)
{
    ScriptEngine *engine = aProcesor->CE.get();
    // A script waiting at a breakpoint goes on without the debugger: nobody could resume it.
    if (engine->GetRunning() && engine->OnIdle.target<IdleHook>())
        engine->Resume();
    // target() gives null when the callback is of another type, so a callback installed by other
    // code stays in place. A plain lambda in arm() could not be recognised here.
    if (engine->OnLineInfo.target<LineHook>())
        engine->OnLineInfo = nullptr;
    if (engine->OnIdle.target<IdleHook>())
        engine->OnIdle = nullptr;
    if (engine->OnBusy.target<BusyHook>())
        engine->OnBusy = nullptr;
    if (engine->OnAfterExecute.target<AfterHook>())
        engine->OnAfterExecute = nullptr;
}

void TFrmIfps3Editor::disarmAll()
{
    // The shown processor is handled on its own because SetProcesor can show one that has no tab.
    // The loop then leaves it out.
    if (procesorAlive())
        disarm(Procesor);
    for (int i = 0; i < EditorList->Count(); ++i) {
        TKelIfps3EditorItem *item = EditorList->Item(i);
        if (item->IsAlive() && item->Procesor != Procesor)
            disarm(item->Procesor);
    }
}

void TFrmIfps3Editor::SetProcesor(TKelProcesor *aProcesor)
{
    // The same pointer is not enough to return early: if the old processor was freed, a new one
    // may stand at the same address and has to be shown and armed.
    if (aProcesor == Procesor && (!aProcesor || procesorAlive()))
        return;
    showProcesor(aProcesor);
}

// The editor's text is replaced by the processor's source, so unsaved edits are lost unless
// NastavZdroj ran before, as TabsChange makes sure. A null processor empties the editor and
// disables Run and Compile.
void TFrmIfps3Editor::showProcesor(TKelProcesor *aProcesor)
{
    Procesor = aProcesor;
    m_procesorAlive = aProcesor ? aProcesor->Liveness() : std::weak_ptr<const void>();
    CurrentLine = 0;
    if (aProcesor) {
        arm(aProcesor);
        const TStringList *lines = aProcesor->SourceCode();
        eSource->setText(lines ? lines->toQStringList().join(u'\n') : QString());
    } else {
        eSource->clear();
    }
    SetEnabled();
    RepaintSource();
}

void TFrmIfps3Editor::ShowSourceAgain()
{
    if (procesorAlive())
        showProcesor(Procesor);
}

void TFrmIfps3Editor::AddProcesor(TKelProcesor *aProcesor)
{
    if (!aProcesor)
        return;
    closeFreedTabs();
    int index = EditorList->FindEditor(aProcesor);
    if (index < 0) {
        auto item = std::make_unique<TKelIfps3EditorItem>(EditorList.get());
        item->SetProcesor(aProcesor);
        const QString caption = item->Caption;
        // Item i of the list and tab i of the bar belong together, so both are added at the end.
        // The tab bar's signals are blocked because the first tab added becomes current at once
        // and would call TabsChange.
        EditorList->Add(std::move(item));
        const QSignalBlocker blocker(Tabs);
        index = Tabs->addTab(caption);
    }
    if (Tabs->currentIndex() != index)
        Tabs->setCurrentIndex(index); // TabsChange
    // When the tab was already current, as with the first one, no tab change is signalled and the
    // source is shown from here. After a real tab change this returns early if the processor is
    // already shown.
    SetProcesor(aProcesor);
}

void TFrmIfps3Editor::TabsChange(int aIndex)
{
    // A tab change signalled while another is being handled is ignored.
    if (m_switching)
        return;
    m_switching = true;
    // The text must be stored before the switch, because NastavZdroj writes into the processor
    // still held in Procesor. The index is read again afterwards, since closing freed tabs moves
    // the ones behind them.
    NastavZdroj();
    closeFreedTabs();
    aIndex = Tabs->currentIndex();
    SetProcesor(aIndex >= 0 && aIndex < EditorList->Count() ? EditorList->GetProcesor(aIndex) : nullptr);
    m_switching = false;
}

// Returns true when the source on screen belonged to a freed processor and was replaced. The
// commands then stop, as the user meant a script that is gone.
bool TFrmIfps3Editor::closeFreedTabs()
{
    bool shownClosed = false;
    // The loop runs backwards so that removing a tab does not shift the ones still to be checked.
    // A dead processor is only compared by address, never followed.
    for (int i = EditorList->Count() - 1; i >= 0; --i) {
        if (EditorList->Item(i)->IsAlive())
            continue;
        if (EditorList->Item(i)->Procesor == Procesor)
            shownClosed = true;
        EditorList->Delete(i);
        const QSignalBlocker blocker(Tabs);
        Tabs->removeTab(i);
    }
    if (Procesor && !procesorAlive())
        shownClosed = true;
    if (shownClosed) {
        const int index = Tabs->currentIndex();
        showProcesor(index >= 0 && index < EditorList->Count() ? EditorList->GetProcesor(index) : nullptr);
    }
    return shownClosed;
}

void TFrmIfps3Editor::NastavZdroj()
{
    if (!procesorAlive())
        return;
    TStringList *lines = Procesor->SourceCode();
    if (!lines && Procesor->Maker) {
        // the script file is missing: the edited text is kept in memory rather than lost
        Procesor->Maker->Source = std::make_unique<TStringList>();
        lines = Procesor->Maker->Source.get();
    }
    if (!lines)
        return;
    // The text is compared with trailing blanks cut, and an equal text ends here. The Maker is
    // therefore told of a change only when the stored lines really differ.
    const QStringList text = trimmedLines(sourceText());
    if (lines->toQStringList() == text)
        return;
    lines->fromQStringList(text);
    if (Procesor->Maker)
        Procesor->Maker->hndlChangeSource(Procesor->Maker);
}

void TFrmIfps3Editor::ShowCompileMessages()
{
    if (!procesorAlive())
        return;
    // All messages are listed, but only those of the script itself move the caret, so it ends at
    // the last of them. Messages with row 0 or from an included file leave it where it is.
    for (const TKelCompMessage &m : Procesor->Messages) {
        eMessages->addItem(m.ToString());
        if (m.Row != 0 && isOwnFile(m.FileName))
            setCaret(m.Row, m.Col);
    }
    RepaintSource();
}

void TFrmIfps3Editor::ShowExecuteMessages()
{
    if (procesorAlive() && Procesor->ExError != kelscript::ErNoError) {
        const QList<QVariant> args{Procesor->ExErrorToString, Procesor->ExErrorRow, Procesor->ExErrorCol};
        QString text;
        const QString format = KelText(QStringLiteral("kelfifps3editor.runtime_error__s_at___d__d_"));
        // A translated format may not fit the text and two numbers passed to it. An empty or
        // failing one falls back to the English text, for example ending "at [12:5]" for row 12,
        // column 5.
        try {
            if (!format.isEmpty())
                text = Format(format, args);
        } catch (const Exception &) {
            text.clear(); // a language text that does not fit the three values
        }
        if (text.isEmpty())
            text = Format(QStringLiteral("Runtime error %s at [%d:%d]"), args);
        if (Properties)
            Properties->WriteToLog(text);
        eMessages->addItem(text);
        if (isOwnFile(Procesor->ExErrorFile))
            setCaret(Procesor->ExErrorRow, Procesor->ExErrorCol);
    }
    RepaintSource();
}

// Turns a row of the editor into a row of the compiled text, where included files are spread out.
// Entry i of LineMap describes engine row i + 1. If the map holds row 1, three rows of an include
// and row 3, source row 3 is engine row 5, and row 2, which has no entry, is counted on from row 1
// as 2.
int TFrmIfps3Editor::EngineRow(int aSourceRow) const
{
    if (!procesorAlive() || Procesor->LineMap.isEmpty())
        return aSourceRow;
    const QList<TKelSourceLine> &map = Procesor->LineMap;
    int before = 0, beforeRow = 0;
    for (int i = 0; i < map.size(); ++i) {
        if (!map[i].FileName.isEmpty())
            continue;
        if (map[i].Row == aSourceRow)
            return i + 1;
        if (map[i].Row < aSourceRow && map[i].Row > beforeRow) {
            beforeRow = map[i].Row;
            before = i + 1;
        }
    }
    // a row added or an include line since the compile: counted on from the row above it
    return before ? before + (aSourceRow - beforeRow) : aSourceRow;
}

int TFrmIfps3Editor::SourceRow(int aEngineRow) const
{
    if (!procesorAlive() || Procesor->LineMap.isEmpty())
        return aEngineRow;
    const TKelSourceLine origin = Procesor->SourceLine(aEngineRow);
    // A row from an included file gives 0, which the painting, setCaret and compileHere all treat
    // as "not in this source".
    return origin.FileName.isEmpty() ? origin.Row : 0;
}

// Gives for every line what EngineRow would give, but with one pass over the map instead of one
// per line. Entry 0 is a filler so that rows can be indexed from 1. A change to the rule in
// EngineRow has to be made here too.
std::vector<int> TFrmIfps3Editor::engineRows(int aLines) const
{
    std::vector<int> rows(size_t(aLines) + 1);
    for (int line = 0; line <= aLines; ++line)
        rows[size_t(line)] = line;
    if (!procesorAlive() || Procesor->LineMap.isEmpty())
        return rows;
    std::vector<int> own(size_t(aLines) + 1, 0);
    const QList<TKelSourceLine> &map = Procesor->LineMap;
    for (int i = 0; i < map.size(); ++i) {
        const int row = map[i].Row;
        // Only the first engine row of a source row is kept, just as EngineRow returns the first
        // match.
        if (map[i].FileName.isEmpty() && row >= 1 && row <= aLines && own[size_t(row)] == 0)
            own[size_t(row)] = i + 1;
    }
    int before = 0, beforeRow = 0;
    for (int line = 1; line <= aLines; ++line) {
        if (own[size_t(line)]) {
            before = own[size_t(line)];
            beforeRow = line;
            rows[size_t(line)] = before;
        } else {
            rows[size_t(line)] = before ? before + (line - beforeRow) : line;
        }
    }
    return rows;
}

void TFrmIfps3Editor::eSourceSpecialLineColors(int aLine, bool &aSpecial, QColor &aFG, QColor &aBG) const
{
    lineColors(aLine, EngineRow(aLine), aSpecial, aFG, aBG);
}

void TFrmIfps3Editor::lineColors(int aLine, int aEngineRow, bool &aSpecial, QColor &aFG, QColor &aBG) const
{
    aSpecial = false;
    if (!procesorAlive())
        return;
    const ScriptEngine *engine = Procesor->CE.get();
    // Two row counts meet here: breakpoints are kept by engine row, the current line by row of the
    // editor.
    aSpecial = KelScriptLineColors(engine->HasBreakPoint(aEngineRow), aLine == CurrentLine,
                                   engine->GetRunning(), aFG, aBG);
}

void TFrmIfps3Editor::paintRow(int aLine, int aEngineRow)
{
    if (!procesorAlive()) {
        KelPaintScriptLine(eSource, aLine, false, false, false);
        return;
    }
    const ScriptEngine *engine = Procesor->CE.get();
    KelPaintScriptLine(eSource, aLine, engine->HasBreakPoint(aEngineRow), aLine == CurrentLine,
                       engine->GetRunning());
}

void TFrmIfps3Editor::RepaintSource()
{
    KelClearScriptLines(eSource);
    if (!procesorAlive())
        return;
    // After the clearing only rows with something to show are painted. The count is tested first,
    // so without breakpoints the engine is not asked about each line.
    const int lines = eSource->lines();
    const std::vector<int> rows = engineRows(lines);
    const ScriptEngine *engine = Procesor->CE.get();
    for (int line = 1; line <= lines; ++line) {
        if (line == CurrentLine ||
            (engine->GetBreakPointCount() > 0 && engine->HasBreakPoint(rows[size_t(line)])))
            paintRow(line, rows[size_t(line)]);
    }
}

void TFrmIfps3Editor::ToggleBreakPoint(int aLine)
{
    // The freed tabs are closed first; if that replaced the shown source, the clicked row belonged
    // to another script and the click is dropped.
    if (closeFreedTabs() || !procesorAlive() || aLine <= 0)
        return;
    ScriptEngine *engine = Procesor->CE.get();
    const int row = EngineRow(aLine);
    if (engine->HasBreakPoint(row))
        engine->ClearBreakPoint(row);
    else
        engine->SetBreakPoint(row);
    RepaintSource();
}

void TFrmIfps3Editor::actBreakPointExecute()
{
    int line = 0, index = 0;
    eSource->getCursorPosition(&line, &index);
    ToggleBreakPoint(line + 1);
}

void TFrmIfps3Editor::eSourceGutterClick(int, int aLine)
{
    ToggleBreakPoint(aLine + 1);
}

bool TFrmIfps3Editor::compileHere()
{
    NastavZdroj();
    // Compiling hands the macro's own breakpoints to the engine; those set here stay.
    QList<int> rows;
    // Breakpoints are remembered by source row, because compiling may move the engine rows. When
    // an include in row 2 grows from 3 to 4 lines, source row 3 moves from engine row 5 to 6, and
    // the breakpoint follows. Callers must have checked procesorAlive().
    ScriptEngine *engine = Procesor->CE.get();
    for (int i = 0; i < engine->GetBreakPointCount(); ++i)
        if (const int row = SourceRow(engine->GetBreakPoint(i)); row > 0)
            rows.append(row);
    const bool result = Procesor->Compile();
    // Everything the engine now holds is cleared, including what the compile put there, and then
    // the remembered rows are set through the new map. The loop runs backwards because each
    // clearing shortens the list.
    for (int i = engine->GetBreakPointCount() - 1; i >= 0; --i)
        engine->ClearBreakPoint(engine->GetBreakPoint(i));
    for (int row : rows)
        engine->SetBreakPoint(EngineRow(row));
    eMessages->clear();
    ShowCompileMessages();
    return result;
}

void TFrmIfps3Editor::execute()
{
    // The run lets events in, so the user can change tabs and with them Procesor. The local copy
    // keeps hold of the script that was started.
    TKelProcesor *procesor = Procesor;
    // a run through the macro in the meantime pointed the callbacks elsewhere
    arm(procesor);
    QPointer<TFrmIfps3Editor> self(this);
    // Counts the runs of this window still on the stack, as a second one can start while the first
    // handles events. While it is above 0, closeEvent must not let the window be deleted.
    ++m_runDepth;
    const bool result = procesor->Execute();
    if (!self)
        return;
    --m_runDepth;
    // The window was closed during the run. The outermost run to return deletes it, and nothing
    // more is shown.
    if (m_closed) {
        if (m_runDepth == 0)
            deleteLater();
        return;
    }
    // A script ended by Reset gets its own message instead of a runtime error.
    if (procesor->CE->GetStopped()) {
        eMessages->addItem(
            KelTextOr(QStringLiteral("kelfifps3editor.script_stopped"), QStringLiteral("Script stopped")));
        return;
    }
    if (result)
        return;
    if (procesor != Procesor) {
        // the user went to another tab meanwhile: the error is shown where it happened
        const int index = EditorList->FindEditor(procesor);
        if (index < 0)
            return;
        Tabs->setCurrentIndex(index);
    }
    if (procesorAlive())
        ShowExecuteMessages();
}

void TFrmIfps3Editor::actRunExecute()
{
    eMessages->clear();
    if (closeFreedTabs() || !procesorAlive())
        return;
    NastavZdroj();
    // During a run this only leaves a request. ceIdle picks it up while the script waits and
    // resumes the engine there.
    if (Procesor->CE->GetRunning()) {
        ResumeRequested = true;
        return;
    }
    if (Properties && Properties->Progress)
        Properties->Progress->ClearAll();
    // A script already compiled is run as it is. After a failed compile the messages are already
    // shown by compileHere.
    if (!Procesor->Compiled && !compileHere())
        return;
    execute();
}

void TFrmIfps3Editor::actCompileExecute()
{
    if (closeFreedTabs() || !procesorAlive())
        return;
    const bool result = compileHere();
    if (result) {
        eMessages->addItem(KelTextOr(QStringLiteral("kelfifps3editor.succesfully_compiled"),
                                     QStringLiteral("Succesfully compiled")));
    }
}

void TFrmIfps3Editor::step(bool aInto)
{
    if (closeFreedTabs() || !procesorAlive())
        return;
    ScriptEngine *engine = Procesor->CE.get();
    // While a script is running the engine is only told how to go on; starting a second run from
    // here would nest it in the first.
    if (engine->GetRunning()) {
        if (aInto)
            engine->StepInto();
        else
            engine->StepOver();
        return;
    }
    // the text in the editor is what runs, not the one compiled before
    if (!compileHere())
        return;
    // The step is asked for before execute(), because that call returns only once the whole run
    // has ended.
    if (aInto)
        engine->StepInto();
    else
        engine->StepOver();
    execute();
}

void TFrmIfps3Editor::actStepOverExecute()
{
    step(false);
}

void TFrmIfps3Editor::actStepIntoExecute()
{
    step(true);
}

void TFrmIfps3Editor::actResetExecute()
{
    if (Properties && Properties->Progress)
        Properties->Progress->ClearAll();
    if (closeFreedTabs() || !procesorAlive())
        return;
    // Stop() is called from within the events of the running script. The message about it comes
    // from execute(), once Execute() has returned.
    if (Procesor->CE->GetRunning())
        Procesor->CE->Stop();
}

void TFrmIfps3Editor::actClearMessagesExecute()
{
    eMessages->clear();
}

void TFrmIfps3Editor::eMessagesClick(int aRow)
{
    if (aRow < 0 || aRow >= eMessages->count())
        return;
    KelShowMessage(eMessages->item(aRow)->text());
}

void TFrmIfps3Editor::actLoadExecute()
{
    const QString name = askScriptFile(TFileDialogRequest::OpenFile);
    TStringList lines;
    if (name.isEmpty() || !readLines(name, lines))
        return;
    // Only the text in the editor changes here. The processor receives it with the next
    // NastavZdroj, for example when running, compiling, changing the tab or closing.
    eSource->setText(lines.toQStringList().join(u'\n'));
    RepaintSource();
}

void TFrmIfps3Editor::actSaveExecute()
{
    QString name = askScriptFile(TFileDialogRequest::SaveFile);
    if (name.isEmpty())
        return;
    // A name without an extension gets one, so "test" is saved as "test.ifps3". The file is a
    // copy: the processor's source is not touched.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".ifps3");
    TStringList lines;
    lines.fromQStringList(trimmedLines(sourceText()));
    try {
        lines.SaveToFile(name);
    } catch (const Exception &e) {
        KelShowMessage(e.Message());
    }
}

void TFrmIfps3Editor::actInsertTextExecute()
{
    const QString name =
        askScriptFile(TFileDialogRequest::OpenFile, appDirectory() + QStringLiteral("Editor Wizards/"));
    TStringList wizardLines;
    if (name.isEmpty() || !readLines(name, wizardLines))
        return;
    int line = 0, index = 0;
    eSource->getCursorPosition(&line, &index);
    // The builder holds a copy of the source and the caret, counted from 1, for the wizard script
    // to work on. The editor takes over the result only after a successful run, so a failing
    // wizard leaves the text unchanged.
    auto builder = std::make_unique<TKelIfps3ParseEditor>(nullptr);
    builder->CursorX = index + 1;
    builder->CursorY = line + 1;
    builder->SetScript(sourceText());
    // Declared after the builder, so every return from this method destroys the macro first, while
    // the builder its processor points at still exists.
    auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
    macro->Source->Assign(wizardLines);
    TKelProcesor *wizard = macro->GetProcesor();
    wizard->Data = procesorAlive() ? Procesor->Data : nullptr;
    wizard->Editor = builder.get();
    // a wizard that fails stays open in a tab of its own, which keeps it
    auto keepOpen = [&](bool aCompiled) {
        QPointer<TFrmIfps3Editor> self(this);
        ShowEditor(wizard);
        // ShowEditor uses the registered editor window, which may be another one than this, so the
        // tab is looked for there.
        auto *editor = qobject_cast<TFrmIfps3Editor *>(Properties ? Properties->ScriptEditor : this);
        if (!editor)
            editor = self;
        if (!editor)
            return;
        const int tab = editor->EditorList->FindEditor(wizard);
        if (tab >= 0) {
            TKelIfps3EditorItem *item = editor->EditorList->Item(tab);
            // The tab now owns both objects. Without a tab they stay with this method and are
            // freed when it returns.
            item->OwnedMacro = std::move(macro);
            item->OwnedBuilder = std::move(builder);
        }
        editor->eMessages->clear();
        if (aCompiled)
            editor->ShowExecuteMessages();
        else
            editor->ShowCompileMessages();
    };
    if (!wizard->Compile()) {
        keepOpen(false);
        return;
    }
    // The wizard's run may handle events that close this window, so its members are used again
    // only after this check.
    QPointer<TFrmIfps3Editor> self(this);
    const bool ran = wizard->Execute();
    if (!self)
        return;
    if (!ran) {
        keepOpen(true);
        return;
    }
    eSource->setText(builder->ScriptList->toQStringList().join(u'\n'));
    // Setting the whole text loses the caret, so it is placed afterwards, where the wizard left
    // it.
    setCaret(builder->CursorY, builder->CursorX);
    macro.reset();
    builder.reset();
    RepaintSource();
}

void TFrmIfps3Editor::ceLineInfo(TKelProcesor *Sender, quint32, int Row, int)
{
    if (Sender != Procesor || !procesorAlive())
        return;
    // In an included file the row is 0, so no row stays marked until the script comes back to this
    // source.
    const int row = SourceRow(Row);
    if (row == CurrentLine)
        return;
    // only the rows that change: this runs for every statement while debugging
    const int old = CurrentLine;
    CurrentLine = row;
    // CurrentLine already holds the new row, so painting the old one takes its colour away, or
    // leaves only that of its breakpoint. Row 0 is ignored by the painting.
    paintRow(old, EngineRow(old));
    paintRow(row, EngineRow(row));
}

void TFrmIfps3Editor::ceIdle(TKelProcesor *Sender)
{
    QPointer<TFrmIfps3Editor> self(this);
    if (Sender == Procesor && CurrentLine > 0)
        eSource->ensureLineVisible(CurrentLine - 1);
    // Waiting for input handles any event, including one that closes this window, hence the check
    // of self right after it.
    waitForInput();
    if (!self)
        return;
    if (ResumeRequested && Sender == Procesor && procesorAlive()) {
        // The request is used up before resuming, so that it lets the script past one stop only.
        ResumeRequested = false;
        Procesor->CE->Resume();
        CurrentLine = 0;
        RepaintSource();
    }
}

void TFrmIfps3Editor::waitForInput()
{
    // sleeps until the user (or anything else) gives the application something to do
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TFrmIfps3Editor::ceAfterExecute(TKelProcesor *Sender)
{
    if (Sender != Procesor)
        return;
    CurrentLine = 0;
    // A request that no pause has used is dropped, as it would otherwise carry the next run past
    // its first stop.
    ResumeRequested = false;
    RepaintSource();
}

void TFrmIfps3Editor::closeEvent(QCloseEvent *aEvent)
{
    NastavZdroj();
    // A script waiting at a breakpoint is resumed by this, so that its Execute() can come to an
    // end. The text is stored before that, while the processor is still shown.
    disarmAll();
    m_closed = true;
    if (Properties && Properties->ScriptEditor == this)
        Properties->ScriptEditor = nullptr;
    // a run started here is still on the stack: the window goes once it has returned
    if (m_runDepth > 0)
        setAttribute(Qt::WA_DeleteOnClose, false);
    TFrmLanguage::closeEvent(aEvent);
}

void KelTakeEditedSource()
{
    // The cast gives null for a missing editor or a window of another class, and then there is
    // nothing to store.
    if (auto *editor = Properties ? qobject_cast<TFrmIfps3Editor *>(Properties->ScriptEditor) : nullptr)
        editor->NastavZdroj();
}

void KelShowReplacedSource(TKelProcesor *aProcesor)
{
    auto *editor = Properties ? qobject_cast<TFrmIfps3Editor *>(Properties->ScriptEditor) : nullptr;
    // Only the processor on screen is reloaded, and the editor's text is overwritten by it. One in
    // another tab is read anew when its tab is chosen.
    if (editor && aProcesor && editor->Procesor == aProcesor)
        editor->ShowSourceAgain();
}

void ShowEditor(TKelProcesor *aProcesor)
{
    auto *editor = Properties ? qobject_cast<TFrmIfps3Editor *>(Properties->ScriptEditor) : nullptr;
    if (!editor) {
        editor = new TFrmIfps3Editor(nullptr); // frees itself when closed
        editor->show();
        // The processor is shown before the messages are asked for, since both message methods
        // read from the shown one. Results from a run before the editor existed appear this way.
        editor->SetProcesor(aProcesor);
        editor->eMessages->clear();
        editor->ShowCompileMessages();
        editor->ShowExecuteMessages();
    }
    // Opened from a modal window (a wizard's "Advanced..."): the editor takes the user's input
    // while that window waits, as a window of its own would.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != editor->window()) {
        // winId() makes Qt create the native window; before that windowHandle() may be null and no
        // transient parent could be set.
        editor->winId();
        modal->winId();
        if (QWindow *window = editor->windowHandle())
            window->setTransientParent(modal->windowHandle());
    }
    // For a new window the source is already shown and this adds its tab; for an open one it finds
    // or adds the tab and switches to it. A null processor adds nothing.
    editor->AddProcesor(aProcesor);
}
