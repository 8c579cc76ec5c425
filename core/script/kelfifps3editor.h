// Script editor and debugger of Kelbase: the one window that shows the source of the script
// processors handed to it, one tab each, and compiles, runs, steps, stops at breakpoints and
// resets them, with a list of compiler and run-time messages, code completion and code wizards.
// The window is not modal: a script paused at a breakpoint waits in the engine's idle loop while
// the window stays usable.
#pragma once

#include <QColor>
#include <QFrame>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "kelflangform.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QSplitter;
class QTabBar;
class QTimer;
class QsciScintilla;
class TFrmIfps3Editor;
class TKelIfps3EditorList;
class TKelIfps3ParseEditor;
class TKelProcesor;
class TKelScriptMaker;
namespace kelscript
{
class ScriptEngine;
}

// One tab of the editor: a processor it shows (not owned: processors belong to their macros).
class TKelIfps3EditorItem
{
public:
    // Remembers the list and takes the caption "Unnamed" and the list's next number.
    explicit TKelIfps3EditorItem(TKelIfps3EditorList *aList);
    ~TKelIfps3EditorItem();
    TKelIfps3EditorItem(const TKelIfps3EditorItem &) = delete;
    TKelIfps3EditorItem &operator=(const TKelIfps3EditorItem &) = delete;

    QString Caption;
    TKelProcesor *Procesor = nullptr;
    TKelIfps3EditorList *List = nullptr;
    // A code wizard's macro (and the text builder its script sees) that failed and stays open
    // here; freed with the tab.
    std::unique_ptr<TKelScriptMaker> OwnedMacro;
    std::unique_ptr<TKelIfps3ParseEditor> OwnedBuilder;

    void SetCaption(const QString &aCaption) { Caption = aCaption; }
    void SetProcesor(TKelProcesor *aProcesor);
    // False once the processor was freed elsewhere (with its macro).
    bool IsAlive() const;

private:
    std::weak_ptr<const void> m_alive;
};

// The tabs of the editor, in tab order (owned).
class TKelIfps3EditorList
{
public:
    explicit TKelIfps3EditorList(TFrmIfps3Editor *aForm) : Form(aForm) {}

    int Counter = 1;
    TFrmIfps3Editor *Form = nullptr;

    // The counter, then counts on.
    int GetCounter() { return Counter++; }
    // The tab showing a processor of the same macro (or that very processor, for one without a
    // macro); -1 for nil or none. Tabs whose processor was freed are never matched.
    int FindEditor(TKelProcesor *aProcesor) const;
    TKelProcesor *GetProcesor(int i) const; // EListError for a bad index
    TKelIfps3EditorItem *Item(int i) const; // EListError for a bad index
    int Count() const { return int(m_items.size()); }
    TKelIfps3EditorItem *Add(std::unique_ptr<TKelIfps3EditorItem> aItem);
    void Delete(int i);

private:
    std::vector<std::unique_ptr<TKelIfps3EditorItem>> m_items;
};

// The completion list of the editor: entries read from "completion.txt", offered in a small
// popup over the text, limited to those that start with the word before the caret.
class TKelCompletionPopup : public QFrame
{
    Q_OBJECT
public:
    // A list titled aTitle, aWidth wide, showing aLines entries at once.
    explicit TKelCompletionPopup(QsciScintilla *aEditor, const QString &aTitle = QStringLiteral("Completion"),
                                 int aWidth = 262, int aLines = 8);

    QStringList InsertList; // what an entry inserts
    QStringList ItemList;   // how it is shown: text before the word, tab, word, tab, the rest
    // The entries of a word that follows "name." (a table's fields, as insert texts and item
    // texts), asked with the name before the "."; the lists above serve when it leaves none.
    std::function<void(const QString &aName, QStringList &aInserts, QStringList &aItems)> MemberEntries;

    // Empties both lists, then reads the file when it exists: one entry per line with a "|".
    void LoadFromFile(const QString &aFileName);
    // Opens the list at the caret, filtered by the word before it; nothing opens without a match.
    void Activate();
    // Inserts the selected entry in place of the word before the caret and closes.
    void Accept();
    bool IsOpen() const { return isVisible(); }
    // The entries shown now (their insert texts), in order.
    QStringList ShownInserts() const;
    QListWidget *List() const { return m_list; }
    // Starts the delay after which a typed "." opens the list: not for a "." in a number, a
    // string or a comment, and the list opens only while the caret still stands after it in the
    // focused editor.
    void StartTimer();
    // Stops the delay and closes the list (a statement runs, the editor's text is replaced).
    void Cancel();
    QTimer *Timer() const { return m_timer; }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    // Where the word before the caret starts (a position of the editor), and the word.
    int wordStart(QString *aWord) const;
    // The name before a "." that directly precedes the word starting at aStart, quotes taken
    // off; empty when no "." stands there.
    QString qualifierBefore(int aStart) const;
    // Shows the entries that match the word; closes when none does.
    void filter();
    QsciScintilla *m_editor;
    QLabel *m_title;
    QListWidget *m_list;
    QTimer *m_timer;
    long m_dotPos = -1; // the caret after the "." that started the timer
};

class TFrmIfps3Editor : public TFrmLanguage
{
    Q_OBJECT
public:
    // Registers itself as the settings object's ScriptEditor and reads the completion list.
    explicit TFrmIfps3Editor(QWidget *aOwner = nullptr);
    // Disarms the callbacks it left on the processors of its tabs, then frees the tabs.
    ~TFrmIfps3Editor() override;

    QListWidget *eMessages = nullptr;
    QSplitter *Splitter1 = nullptr;
    QMenuBar *MainMenu1 = nullptr;
    QsciScintilla *eSource = nullptr;
    QMenu *pmMessages = nullptr;
    QMenu *pmEditor = nullptr;
    QTabBar *Tabs = nullptr;
    TKelCompletionPopup *scpDemo = nullptr;
    QAction *actRun = nullptr;
    QAction *actCompile = nullptr;
    QAction *actClearMessages = nullptr;
    QAction *actBreakPoint = nullptr;
    QAction *actStepOver = nullptr;
    QAction *actStepInto = nullptr;
    QAction *actReset = nullptr;
    QAction *actLoad = nullptr;
    QAction *actSave = nullptr;
    QAction *actInsertText = nullptr;

    // Markers of the special rows (QsciScintilla marker numbers).
    static constexpr int mkBreak = 1, mkBreakCurrent = 2, mkCurrent = 3, mkBreakSymbol = 4;

    int CurrentLine = 0; // row (from 1) of the shown source the engine last reported; 0 = none
    bool ResumeRequested = false;
    TKelProcesor *Procesor = nullptr; // shown; not owned
    std::unique_ptr<TKelIfps3EditorList> EditorList;

    // A tab for the processor unless one shows its macro already; selects that tab.
    void AddProcesor(TKelProcesor *aProcesor);
    // Shows the processor's source and points its engine's line, idle and after-run callbacks here.
    void SetProcesor(TKelProcesor *aProcesor);
    // The processor of the last tab; nil without tabs.
    TKelProcesor *GetProcesor() const;
    void SetEnabled();
    // Copies the edited text into the source of the shown processor's macro.
    void NastavZdroj();
    // The shown processor's source, replaced by the program, into the editor.
    void ShowSourceAgain();
    void ShowCompileMessages();
    void ShowExecuteMessages();
    // The colours of a row (from 1): white on purple for a breakpoint on the current row, white on
    // red for another breakpoint, white on blue for the current row of a running script.
    void eSourceSpecialLineColors(int aLine, bool &aSpecial, QColor &aFG, QColor &aBG) const;
    // Redraws the breakpoint and current-row colours.
    void RepaintSource();
    // Toggles the breakpoint of a row (from 1).
    void ToggleBreakPoint(int aLine);
    // Reads "completion.txt" of the application directory into the completion list.
    void LoadCompletion();

    void actRunExecute();
    void actCompileExecute();
    void actClearMessagesExecute();
    void actBreakPointExecute();
    void actStepOverExecute();
    void actStepIntoExecute();
    void actResetExecute();
    void actLoadExecute();
    void actSaveExecute();
    void actInsertTextExecute();
    void TabsChange(int aIndex);
    void eMessagesClick(int aRow);
    void eSourceGutterClick(int aMargin, int aLine);

    // Engine callbacks while a script of a tab runs (Sender is its processor).
    virtual void ceLineInfo(TKelProcesor *Sender, quint32 Position, int Row, int Col);
    virtual void ceIdle(TKelProcesor *Sender);
    virtual void ceAfterExecute(TKelProcesor *Sender);

    // The engine row of a row of the shown source, and back (0: not in the source).
    int EngineRow(int aSourceRow) const;
    int SourceRow(int aEngineRow) const;

protected:
    void closeEvent(QCloseEvent *aEvent) override;
    // While a script waits at a breakpoint: lets the application handle what comes.
    virtual void waitForInput();

private:
    void showProcesor(TKelProcesor *aProcesor);
    // The engine row of every row of the shown source (index = row from 1).
    std::vector<int> engineRows(int aLines) const;
    void lineColors(int aLine, int aEngineRow, bool &aSpecial, QColor &aFG, QColor &aBG) const;
    void paintRow(int aLine, int aEngineRow);
    bool procesorAlive() const;
    // Closes the tabs whose processor was freed; true when the shown one was among them.
    bool closeFreedTabs();
    // Compiles the shown processor keeping the breakpoints set here; shows the messages.
    bool compileHere();
    void step(bool aInto);
    // Runs the shown processor; the window may be closed meanwhile.
    void execute();
    void arm(TKelProcesor *aProcesor);
    void disarm(TKelProcesor *aProcesor);
    void disarmAll();
    void setCaret(int aRow, int aCol);
    QString sourceText() const;
    bool isOwnFile(const QString &aFileName) const;
    std::weak_ptr<const void> m_procesorAlive;
    bool m_switching = false;
    bool m_closed = false;
    int m_runDepth = 0; // commands of this window running a script
};

// Opens the script editor on the processor (creating the window when none is open).
void ShowEditor(TKelProcesor *aProcesor);
// What the open script editor holds typed into its shown tab goes into that macro's source, as a
// compile takes it: a caller about to use the source sees the user's edit.
void KelTakeEditedSource();
// The caller replaced the processor's source: the open script editor shows the new text, so that
// its old one is not written back over it.
void KelShowReplacedSource(TKelProcesor *aProcesor);

// The look of a script source editor (font, Pascal colouring, line numbers, breakpoint gutter,
// tab width 2, the markers of the special rows), shared by the script editor and the macro maker.
void KelSetupScriptSource(QsciScintilla *aEditor);
// The colours of a row: white on purple for a breakpoint on the current row, white on red for
// another breakpoint, white on blue for the current row of a running script; False for a plain row.
bool KelScriptLineColors(bool aBreak, bool aCurrent, bool aRunning, QColor &aFG, QColor &aBG);
// Draws row aLine (from 1) of an editor set up by KelSetupScriptSource in those colours.
void KelPaintScriptLine(QsciScintilla *aEditor, int aLine, bool aBreak, bool aCurrent, bool aRunning);
// Takes every special colour off the rows.
void KelClearScriptLines(QsciScintilla *aEditor);
