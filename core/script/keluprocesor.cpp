// Script processor of Kelbase.
#include "keluprocesor.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "codes.h"
#include "kelc_codes.h"
#include "kelc_global.h"
#include "kelc_keluaction.h"
#include "kelc_keluobject.h"
#include "kelc_mavfields.h"
#include "kelc_procesor.h"
#include "kelc_wizard.h"
#include "kelfview.h"
#include "kelscriptui.h"
#include "keluaction.h"
#include "keludllreg.h"
#include "keluerror.h"
#include "kelufilescript.h"
#include "keluglobal.h"
#include "keluprogress.h"
#include "keluservices.h"
#include "rtl.h"
#include "rtlwait.h"
#include "utbfields.h"

using namespace kelscript;

namespace
{

// Compiles and runs scripts for macros and event messages and reports their errors. A
// TKelScriptMaker owns the source, the breakpoints and one TKelProcesor, which expands include
// lines, compiles through its ScriptEngine, maps engine rows back to file rows and records the
// outcome. The maker's Execute prepares the engine's callbacks, compiles, then runs; RunningMacro,
// kelProcesors and runningEvents say what is under way. UnfollowedRuns keeps the program
// responsive during runs without a debugger. The later part holds a text builder that inserts
// variables and lines into a script, and the library shared by all engines.
QString fieldText(const TKelItemObject *item, const char *name)
{
    const TMavField *field = item->GetFBN(QString::fromLatin1(name));
    return field ? field->GetValue() : QString();
}

// Without Properties the text is dropped, so callers need no check of their own.
void writeLog(const QString &aTxt)
{
    if (Properties)
        Properties->WriteToLog(aTxt);
}

// Macros are not stored rows: each gets an identifier of its own, so that a command can name it.
qint32 nextMacroId = 0;

// The objects whose event scripts run now, the innermost last; watched, as another way may
// still free one of them.
std::vector<std::pair<const TKelObject *, std::weak_ptr<const void>>> runningEvents;

// Runs the event script of a type: the child named like the message in the macro "Events".
class TKelEventScriptRunner : public IKelScriptRunner
{
public:
    // Answers for the type as a whole: true says that its "Events" macro has a list of nested
    // macros, not that one of them is named like a particular message.
    bool HasEventScripts(quint16 aTypeObject) override
    {
        if (!LibraryList || !LibraryList->Scripts || LibraryList->Scripts->Count() == 0)
            return false;
        try {
            TKelObjectScriptItem *events =
                LibraryList->Scripts->GetActionsByType(aTypeObject)->GetMacroByName(QStringLiteral("Events"));
            return events && events->HasChildren();
        } catch (const std::exception &) {
            // Saying yes leaves the failure to RunEventScript, which catches it too and writes it
            // to the log with the message and the type.
            return true;
        }
    }
    // Looks up the macro "Events" of the type by its exact name, then its child by the message
    // name in any letter case. If either is missing nothing happens. Exceptions end in the log and
    // do not reach the sender of the message.
    void RunEventScript(quint16 aTypeObject, const QString &aMessage, TKelObject *aSelf) override
    {
        // An empty library caches no empty reference list that a later load could not refill.
        if (!LibraryList || !LibraryList->Scripts || LibraryList->Scripts->Count() == 0)
            return;
        try {
            TKelObjectScriptItem *events =
                LibraryList->Scripts->GetActionsByType(aTypeObject)->GetMacroByName(QStringLiteral("Events"));
            if (!events || !events->HasChildren())
                return;
            TKelObjectScriptItem *macro = events->GetChildren()->GetScriptByName(aMessage);
            if (!macro)
                return;
            TKelProcesor *procesor = macro->GetProcesor();
            // A message sent by the event script itself does not start it a second time.
            if (procesor->CE->GetRunning())
                return;
            // Errors go where the running macro reports its own, for this run only: a handler
            // left behind could outlive whoever set it.
            const TProcErrorLine ownHandler = macro->OnErrorLine;
            if (RunningMacro && RunningMacro != macro && RunningMacro->OnErrorLine)
                macro->OnErrorLine = RunningMacro->OnErrorLine;
            // Undone by destructors, so an exception from the script also restores the handler and
            // clears Data. The processor lives on with its macro and would otherwise keep a
            // pointer to an object that may be gone by the next run.
            struct Restore {
                TKelObjectScriptItem *macro;
                TProcErrorLine handler;
                ~Restore()
                {
                    macro->OnErrorLine = handler;
                    macro->GetProcesor()->Data = nullptr;
                }
            } restore{macro, ownHandler};
            struct Running {
                explicit Running(TKelObject *aSelf)
                {
                    // A null aSelf gets an empty weak pointer, which counts as expired, so
                    // KelEventScriptRunsWithin passes over the entry.
                    runningEvents.emplace_back(aSelf,
                                               aSelf ? aSelf->Liveness() : std::weak_ptr<const void>());
                }
                // Taking the last entry is right because runs nest: a script started from inside
                // this one has ended, and removed its own entry, before this one ends.
                ~Running() { runningEvents.pop_back(); }
            } running{aSelf};
            // Has to be set before Execute: compiling picks the script class of Self and Data from
            // this object, and the start of the run binds it.
            procesor->Data = aSelf;
            macro->Execute();
        } catch (const std::exception &e) {
            writeLog(QStringLiteral("Event script %1 of type %2: %3")
                         .arg(aMessage)
                         .arg(aTypeObject)
                         .arg(QString::fromUtf8(e.what())));
        }
    }

    // A macro chosen from an action menu: Stock and Data for this run; its errors go to the
    // command, whose handler must not stay behind once the run is over.
    bool RunMacro(TKelObjectScriptItem *aMacro, TKelActionStock *aStock, TKelObject *aData,
                  const TMacroError &aOnError) override
    {
        if (!aMacro)
            return false;
        TKelProcesor *procesor = aMacro->GetProcesor();
        // Stock and Data go back to null rather than to earlier values, since they belong to this
        // one run. The handler is restored too, as the lambda set below holds the command's
        // callback.
        struct Restore {
            TKelObjectScriptItem *macro;
            TProcErrorLine handler;
            ~Restore()
            {
                macro->OnErrorLine = handler;
                macro->GetProcesor()->Stock = nullptr;
                macro->GetProcesor()->Data = nullptr;
            }
        } restore{aMacro, aMacro->OnErrorLine};
        // The macro reports column before row and the command's callback takes them the other way
        // round: an error at row 12, column 5 arrives as aX 5, aY 12 and is passed on as (12, 5,
        // text).
        aMacro->OnErrorLine = [aOnError](TKelScriptMaker *, int aX, int aY, const QString &aMsg) {
            if (aOnError)
                aOnError(aY, aX, aMsg);
        };
        procesor->Stock = aStock;
        procesor->Data = aData;
        return aMacro->Execute();
    }
};

TKelEventScriptRunner eventScriptRunner;

std::unique_ptr<TKelProcesorList> processorList;

// The unit's start: the processor list and the script runner of the message broadcast.
struct UnitInit {
    // unitInit is defined after eventScriptRunner and processorList, so both exist before this
    // runs and are destroyed after it. kelProcesors is defined further down, but its null is a
    // constant initialiser that is in place before any constructor runs and cannot overwrite the
    // pointer set here.
    UnitInit()
    {
        processorList = std::make_unique<TKelProcesorList>();
        kelProcesors = processorList.get();
        SetKelScriptRunner(&eventScriptRunner);
    }
    // The runner is withdrawn first. With kelProcesors null, a processor destroyed later skips its
    // Remove call and does not touch the freed list.
    ~UnitInit()
    {
        SetKelScriptRunner(nullptr);
        // freed without its processors, which outlive the list only at unload
        kelProcesors = nullptr;
        processorList.reset();
    }
} unitInit;

// ---- reading a script text: tokens, the program header and the main block -----------------------

struct Token {
    QString word; // lower case; a symbol is one character
    int row = 0;
};

// Words and symbols of a Pascal text with comments and strings left out.
QList<Token> scanTokens(const TStringList &lines)
{
    // The state is kept from row to row, because brace and parenthesis comments may span several.
    // Strings end with their row at the latest, as the inner loop stops at n.
    QList<Token> tokens;
    enum { Code, Brace, Paren } state = Code;
    for (int r = 0; r < lines.Count(); ++r) {
        const QString &s = lines[r];
        int i = 0;
        const int n = int(s.size());
        while (i < n) {
            // Inside a comment nothing but its own closing sign is looked for, so "(*" or "//"
            // within braces has no effect, nor has "{" within a "(*" comment.
            if (state == Brace) {
                const int end = int(s.indexOf(u'}', i));
                if (end < 0) {
                    i = n;
                } else {
                    i = end + 1;
                    state = Code;
                }
                continue;
            }
            if (state == Paren) {
                const int end = int(s.indexOf(QLatin1String("*)"), i));
                if (end < 0) {
                    i = n;
                } else {
                    i = end + 2;
                    state = Code;
                }
                continue;
            }
            const QChar c = s[i];
            // The rest of the row is a comment. The test comes after the two comment states, so
            // slashes inside a block comment do not cut off its closing sign.
            if (c == u'/' && i + 1 < n && s[i + 1] == u'/')
                break;
            if (c == u'{') {
                state = Brace;
                ++i;
            } else if (c == u'(' && i + 1 < n && s[i + 1] == u'*') {
                state = Paren;
                i += 2;
            } else if (c == u'\'') {
                // The text of a string yields one '' token, so a "begin" or "end" inside it is not
                // counted as a block. A doubled quote as in 'it''s' reads as two strings side by
                // side, which makes no difference to shapeOf.
                ++i;
                while (i < n && s[i] != u'\'')
                    ++i;
                ++i;
                tokens.append({QStringLiteral("''"), r});
            } else if (c.isLetter() || c == u'_') {
                const int start = i;
                while (i < n && (s[i].isLetterOrNumber() || s[i] == u'_'))
                    ++i;
                tokens.append({s.mid(start, i - start).toLower(), r});
            } else if (c.isSpace()) {
                ++i;
            } else {
                // Digits land here too, so 25 gives the tokens "2" and "5". That is enough for
                // shapeOf, which looks at words and a few signs.
                tokens.append({QString(c), r});
                ++i;
            }
        }
    }
    return tokens;
}

// Rows count from 0. For the rows "program P;", "uses A;" and "begin", headerEnd is 2 and
// mainBegin is 2 as well: a row inserted at headerEnd lands below the uses clause and above the
// main block.
struct TextShape {
    int headerEnd = 0;  // first row after "program ...;" and "uses ...;"
    int mainBegin = -1; // row of the main block's "begin"; -1 when none
};

bool isRoutineWord(const QString &w)
{
    return w == QLatin1String("procedure") || w == QLatin1String("function") ||
           w == QLatin1String("constructor") || w == QLatin1String("destructor");
}

// The program header and the "begin" of the main block: a whole word "begin" at the outer level
// that is not the body of a routine (nor part of a longer identifier such as beginDate).
TextShape shapeOf(const TStringList &lines)
{
    TextShape shape;
    const QList<Token> tokens = scanTokens(lines);
    int t = 0;
    // Moves the shared position t past one clause, up to its first semicolon, so "program" has to
    // be tried before "uses". If the semicolon is missing, the tokens run out, headerEnd stays as
    // it was and no main block is found.
    auto skipClause = [&](const char *keyword) {
        if (t < tokens.size() && tokens[t].word == QLatin1String(keyword)) {
            while (t < tokens.size() && tokens[t].word != QLatin1String(";"))
                ++t;
            if (t < tokens.size()) {
                shape.headerEnd = tokens[t].row + 1;
                ++t;
            }
        }
    };
    skipClause("program");
    skipClause("uses");
    // depth counts the blocks still waiting for their "end". In "procedure P; begin end; begin
    // end." the word procedure sets inRoutine, the first begin raises depth to 1, its end brings
    // it back to 0 and clears inRoutine, and the second begin is therefore the main block.
    int depth = 0;
    bool inRoutine = false;
    QString previous;
    for (; t < tokens.size(); ++t) {
        const QString &w = tokens[t].word;
        // After "=" or ":" the word belongs to a procedural type, as in "T = procedure" or "H:
        // function: Integer". Such a type has no body, and marking it as a routine would hide the
        // main block.
        if (isRoutineWord(w) && depth == 0 && previous != QLatin1String("=") &&
            previous != QLatin1String(":")) {
            inRoutine = true;
        } else if ((w == QLatin1String("forward") || w == QLatin1String("external")) && depth == 0) {
            // A routine declared this way has no body here, so the next outer "begin" is not taken
            // for one.
            inRoutine = false;
        } else if (w == QLatin1String("begin")) {
            if (depth == 0 && !inRoutine) {
                shape.mainBegin = tokens[t].row;
                return shape;
            }
            ++depth;
        } else if (w == QLatin1String("case") || w == QLatin1String("try") || w == QLatin1String("record") ||
                   w == QLatin1String("asm")) {
            // These are closed by an "end" of their own. If "case" were not counted, its "end"
            // inside a routine would bring depth to 0 too early, and a later "begin" of the same
            // routine would pass for the main block.
            ++depth;
        } else if (w == QLatin1String("end")) {
            // An "end" without an open block is ignored, so depth does not fall below 0.
            if (depth > 0 && --depth == 0)
                inRoutine = false;
        }
        previous = w;
    }
    return shape;
}

// The include file named on an include line (the line trimmed; its case kept).
QString includeName(const QString &trimmed)
{
    return ExpandWord(trimmed, QStringLiteral(" }"), 2);
}

// The prefix is ten characters long with its closing blank: "{$INCLUDE a.pas}" matches,
// "{$include}" does not. The line must be trimmed before, as the comparison starts at its first
// character.
bool isIncludeLine(const QString &trimmed)
{
    return trimmed.left(10).compare(QLatin1String("{$include "), Qt::CaseInsensitive) == 0;
}

// While a script runs with no debugger following it, the engine lets the application's events in
// (OnBusy), so that the program does not freeze. Only what starts no command passes: Esc stops
// every such run, other keys, clicks and shortcuts are dropped, and a window asked to close stops
// the runs first and is closed once they have ended. A modal window that opens meanwhile takes
// its input as usual.
class UnfollowedRuns final : public QObject
{
public:
    // The engine's OnBusy for a run no debugger follows.
    struct Busy {
        void operator()(ScriptEngine &aEngine) const { UnfollowedRuns::pass(aEngine); }
    };
    // Recognises the callback by its type. target finds it only if OnBusy holds a Busy object
    // itself, so MacroPrepare must store Busy{}; a lambda that calls pass would not be found, and
    // Esc would not stop that run.
    static bool isBusy(const ScriptEngine &aEngine) { return aEngine.OnBusy.target<Busy>() != nullptr; }

    // Counts the runs no debugger follows that are under way (the first of them tells the log).
    // Once they have run for a while, the status bars say that Esc stops them and the busy
    // cursor shows, until the outermost one ends.
    static void begin() { ++s_runs; }
    static void end()
    {
        // s_self is null when no run has yet been long enough for the engine to call OnBusy; there
        // is nothing to hide then.
        if (--s_runs == 0 && s_self)
            s_self->hideRunning();
    }
    static bool outermost() { return s_runs == 0; }

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override
    {
        // True swallows an event and false lets it through. If the active modal window is no
        // longer the one from the start of this pass, a new one has opened or the old one has
        // closed, and input goes its normal way.
        if (QApplication::activeModalWidget() != m_modal)
            return false;
        switch (aEvent->type()) {
        case QEvent::ShortcutOverride:
            aEvent->accept(); // no shortcut: the key comes as a key press
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(aEvent)->key() == Qt::Key_Escape)
                stopAll();
            return true;
        case QEvent::InputMethod:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        case QEvent::Close: {
            auto *window = qobject_cast<QWidget *>(aWatched);
            // Popups, tool windows and child widgets fall through here and close normally;
            // ordinary windows and dialogs have to wait.
            if (!window || !window->isWindow() ||
                (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog))
                return false;
            aEvent->ignore();
            // Several clicks on the close button still give one entry, so the window is asked to
            // close once.
            if (!m_closes.contains(window))
                m_closes.append(window);
            stopAll();
            m_release.start();
            return true;
        }
        default:
            return KelIsUserInput(aEvent->type()); // the rest of the user's input is dropped
        }
    }

private:
    // Handles waiting events for up to about 50 ms with the filter installed, then lets the script
    // go on. The filter is on the application only during a pass.
    static void pass(ScriptEngine &aEngine)
    {
        auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
        // Without a QApplication there are no widgets whose input would need filtering, so the
        // events are simply handled.
        if (!app) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            return;
        }
        // Owned by the application and deleted with it; the QPointer then turns null by itself.
        if (!s_self)
            s_self = new UnfollowedRuns(app);
        UnfollowedRuns &self = *s_self;
        // Passes can nest, when an event handled here starts another script. The outer pass's
        // modal window and engine are kept aside and put back by Leave, and m_passes makes the
        // first pass install the filter and the last one remove it.
        const QPointer<QWidget> modal = std::exchange(self.m_modal, QApplication::activeModalWidget());
        ScriptEngine *engine = std::exchange(self.m_engine, &aEngine);
        if (self.m_passes++ == 0)
            app->installEventFilter(&self);
        struct Leave {
            UnfollowedRuns &self;
            QPointer<QWidget> modal;
            ScriptEngine *engine;
            ~Leave()
            {
                if (--self.m_passes == 0)
                    QCoreApplication::instance()->removeEventFilter(&self);
                self.m_modal = modal;
                self.m_engine = engine;
            }
        } leave{self, modal, engine};
        // Set before the events are handled, so the status text can be painted in this same pass.
        // m_shown keeps later passes from doing it again.
        if (s_runs > 0 && !self.m_shown)
            self.showRunning();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    void showRunning()
    {
        m_shown = true;
        const QString text = KelTextOr(QStringLiteral("macro.running_esc"),
                                       QStringLiteral("A script is running. Press Esc to stop it."));
        for (QWidget *top : QApplication::topLevelWidgets())
            for (QStatusBar *bar : top->findChildren<QStatusBar *>()) {
                bar->showMessage(text);
                m_bars.append(bar);
            }
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    void hideRunning()
    {
        // The flag makes a second call do nothing. Override cursors form a stack, so each
        // setOverrideCursor must be matched by exactly one restoreOverrideCursor.
        if (!std::exchange(m_shown, false))
            return;
        for (const QPointer<QStatusBar> &bar : std::exchange(m_bars, {}))
            if (bar)
                bar->clearMessage();
        QGuiApplication::restoreOverrideCursor();
    }
    // Asks every run no debugger follows to stop at its next statement.
    void stopAll()
    {
        // The engine of the current pass is stopped directly and may be told again by the loop.
        // Engines followed by a debugger are left running, as isBusy is false for them.
        if (m_engine)
            m_engine->Stop();
        for (int i = 0; kelProcesors && i < kelProcesors->Count(); ++i)
            if (ScriptEngine *engine = kelProcesors->GetProcesor(i)->CE.get();
                engine->GetRunning() && isBusy(*engine))
                engine->Stop();
    }
    static bool anyRunning()
    {
        for (int i = 0; kelProcesors && i < kelProcesors->Count(); ++i) {
            const ScriptEngine *engine = kelProcesors->GetProcesor(i)->CE.get();
            if (engine->GetRunning() && isBusy(*engine))
                return true;
        }
        return false;
    }
    explicit UnfollowedRuns(QObject *aParent) : QObject(aParent)
    {
        // the closes held back happen once every such run has returned
        m_release.setInterval(50);
        // Asks again every 50 ms until no such run is left, because Stop is a request and the
        // script ends some time later.
        connect(&m_release, &QTimer::timeout, this, [this] {
            if (anyRunning())
                return;
            // The timer is stopped and m_closes emptied before the first close(), whose handlers
            // may start another script and hold back closes anew. A window destroyed in the
            // meantime has become null and is skipped.
            m_release.stop();
            for (const QPointer<QWidget> &window : std::exchange(m_closes, {}))
                if (window)
                    window->close();
        });
    }

    static inline QPointer<UnfollowedRuns> s_self;
    // Static, because runs are counted from their start, before the first pass has created the
    // object.
    static inline int s_runs = 0;
    int m_passes = 0;
    bool m_shown = false; // the status text and the busy cursor
    QList<QPointer<QStatusBar>> m_bars;
    QPointer<QWidget> m_modal;        // the modal window when the pass began
    ScriptEngine *m_engine = nullptr; // the engine whose pass this is
    QList<QPointer<QWidget>> m_closes;
    QTimer m_release;
};

} // namespace

TKelProcesorList *kelProcesors = nullptr;
// The outermost macro under way. run() sets it when it is null and clears it again; macros started
// from inside leave it alone, and a maker that is destroyed removes itself.
TKelScriptMaker *RunningMacro = nullptr;

// ---- TKelCompMessage ------------------------------------------------------------------------------

QString TKelCompMessage::ToString() const
{
    // Gives "[Error] a.pas (3:5): text", or "[Error] (3:5): text" without a file name. The message
    // text is put in last, so a percent sign with a digit in it is not mistaken for a place
    // marker.
    const char *kind = Kind == MessageKind::Hint      ? "Hint"
                       : Kind == MessageKind::Warning ? "Warning"
                                                      : "Error";
    const QString where = FileName.isEmpty() ? QString() : FileName + u' ';
    return QStringLiteral("[%1] %2(%3:%4): %5").arg(QLatin1String(kind), where).arg(Row).arg(Col).arg(Text);
}

// ---- TKelProcesor -----------------------------------------------------------------------------------

TKelProcesor::TKelProcesor(TKelObject *aData)
    : Data(aData), CE(std::make_unique<ScriptEngine>(kelscriptui::StandardControls()))
{
    // the engine's standard controls and forms come first: the core's forms derive from them
    CE->addLibrary(KelScriptLibrary());
    if (Properties) {
        for (const auto &plugin : Properties->IFPS3Plugins) {
            if (auto *p = dynamic_cast<TIFPS3Plugin *>(plugin.get()); p && p->Library)
                CE->addLibrary(p->Library);
        }
    }
    CE->OnCompile = [this](ScriptEngine &e) { hndlCompile(&e); };
    CE->OnExecute = [this](ScriptEngine &e) { hndlExecute(&e); };
    // A default for processors used without a maker; MacroPrepare replaces it with a handler that
    // reports to the maker.
    CE->OnLineInfo = [this](quint32 position, int row, int col) {
        hndlLineInfo(CE.get(), position, row, col);
    };
}

TKelProcesor::~TKelProcesor()
{
    // Members are freed after this body ends, so each object is still whole while NotifyDestroyed
    // is called for it. The fields are reported before the list that holds them.
    if (kelProcesors)
        kelProcesors->Remove(this);
    NotifyDestroyed(this);
    NotifyDestroyed(CE.get());
    if (m_source)
        NotifyDestroyed(m_source.get());
    if (m_values) {
        for (TMavField *field : *m_values)
            NotifyDestroyed(field);
        NotifyDestroyed(m_values.get());
    }
}

TMavFields *TKelProcesor::GetValues()
{
    if (!m_values)
        m_values = std::make_unique<TMavFields>();
    return m_values.get();
}

TStringList *TKelProcesor::SourceCode()
{
    // With a maker the result can be null, when its script file is missing or the macro has none.
    // Without one the list is created on demand and is not null.
    if (Maker)
        return Maker->GetSource();
    if (!m_source)
        m_source = std::make_unique<TStringList>();
    return m_source.get();
}

void TKelProcesor::OutPutTxt(const QString &aTxt)
{
    if (OnOutPutLine)
        OnOutPutLine(aTxt);
    writeLog(aTxt);
}

void TKelProcesor::ErrorLine(quint32 aPosition, const QString &aMsg)
{
    OutPutTxt(aMsg);
    if (OnErrorLine)
        OnErrorLine(aPosition, aMsg);
}

void TKelProcesor::hndlCompile(ScriptEngine *Sender)
{
    Sender->addFunction(QStringLiteral("procedure Writeln(aTxt: String)"),
                        [this](NativeCall &call) { OutPutTxt(call.toString(0)); });
    Sender->addFunction(QStringLiteral("procedure WriteToLog(aTxt: String)"),
                        [this](NativeCall &call) { OutPutTxt(call.toString(0)); });
    // Self and Data have the class of the object, so that an item's fields read as Self['name'].
    const QString dataClass = dynamic_cast<TKelItemObject *>(Data)   ? QStringLiteral("TKelItemObject")
                              : dynamic_cast<TKelListObject *>(Data) ? QStringLiteral("TKelListObject")
                                                                     : QStringLiteral("TKelObject");
    // Each name in this table has its counterpart in hndlExecute, written there in capitals. A
    // variable added here needs a SetVarToInstance there.
    const std::pair<const char *, QString> variables[] = {
        {"Self", dataClass},
        {"Data", dataClass},
        {"Values", QStringLiteral("TMavFields")},
        {"Editor", QStringLiteral("TKelIfps3ParseEditor")},
        {"Stock", QStringLiteral("TKelActionStock")},
        {"ActionNames", QStringLiteral("TStringList")},
        {"Projects", QStringLiteral("TKelProjectList")},
        {"Properties", QStringLiteral("TKelProperties")},
        {"ProgressList", QStringLiteral("TKelProgressList")},
    };
    for (const auto &[name, type] : variables)
        Sender->AddRegisteredVariable(QString::fromLatin1(name), type);
    if (OnCompile)
        OnCompile(Sender);
}

// Runs at each start, not at compile time, so one compiled script can be run again with another
// Data or Stock. Values is created if need be; the other objects may be null.
void TKelProcesor::hndlExecute(ScriptEngine *Sender)
{
    Sender->SetVarToInstance(QStringLiteral("SELF"), Data);
    Sender->SetVarToInstance(QStringLiteral("DATA"), Data);
    Sender->SetVarToInstance(QStringLiteral("VALUES"), GetValues());
    Sender->SetVarToInstance(QStringLiteral("EDITOR"), Editor);
    Sender->SetVarToInstance(QStringLiteral("STOCK"), Stock);
    Sender->SetVarToInstance(QStringLiteral("ACTIONNAMES"), ActionNames);
    Sender->SetVarToInstance(QStringLiteral("PROJECTS"), LibraryList ? &LibraryList->Projects : nullptr);
    Sender->SetVarToInstance(QStringLiteral("PROPERTIES"), Properties);
    Sender->SetVarToInstance(QStringLiteral("PROGRESSLIST"),
                             Properties ? Properties->Progress.get() : nullptr);
    if (OnExecute)
        OnExecute(Sender);
}

// Does nothing by itself; it is the target of the handler set in the constructor.
void TKelProcesor::hndlLineInfo(void *, quint32, int, int) {}

// Puts the lines of the named file in place of each include line and gives aMap one entry per
// resulting line. With three own lines, the second including a file of two, the map reads own 1,
// file 1, file 2, own 3. Included lines are copied as they stand, so this goes one level deep. A
// faulty include adds an error and the loop goes on, so several are reported together.
std::unique_ptr<TStringList> TKelProcesor::AddIncludes(const TStringList &aLines, const QString &aPath,
                                                       QList<TKelSourceLine> *aMap,
                                                       QList<TKelCompMessage> *aErrors) const
{
    auto result = std::make_unique<TStringList>();
    const QString ownFile = Maker ? Maker->GetFileName() : QString();
    auto fail = [&](int row, int col, const QString &text) {
        if (aErrors)
            aErrors->append({MessageKind::Error, ownFile, row, col, text});
    };
    for (int i = 0; i < aLines.Count(); ++i) {
        const QString &line = aLines[i];
        const QString trimmed = line.trimmed();
        if (!isIncludeLine(trimmed)) {
            result->Add(line);
            if (aMap)
                aMap->append({QString(), i + 1});
            continue;
        }
        // Columns count from 1: a brace after two blanks is in column 3.
        const int col = int(line.indexOf(u'{')) + 1;
        const QString name = includeName(trimmed);
        if (name.isEmpty()) {
            fail(i + 1, col, QStringLiteral("Include without a file name"));
            continue;
        }
        // The two parts are joined as they are, so aPath must bring its own closing separator;
        // Compile passes the directory of the maker's file.
        const QString wanted = QDir::cleanPath(ToLocalPath(aPath + name));
        const QString found = FindPathNoCase(wanted);
        if (found.isEmpty() || !QFileInfo(found).isFile()) {
            fail(i + 1, col, QStringLiteral("Include file not found: %1").arg(wanted));
            continue;
        }
        TStringList included;
        try {
            included.LoadFromFile(found);
        } catch (const Exception &e) {
            fail(i + 1, col, QStringLiteral("Include file %1 cannot be read: %2").arg(found, e.Message()));
            continue;
        }
        for (int j = 0; j < included.Count(); ++j) {
            result->Add(included[j]);
            if (aMap)
                aMap->append({found, j + 1});
        }
    }
    return result;
}

// Turns a row of the expanded text into a row of the file it came from: in the example at
// AddIncludes, engine row 4 is row 3 of the own source. A row outside the map comes back
// unchanged.
TKelSourceLine TKelProcesor::SourceLine(int aEngineRow) const
{
    if (aEngineRow >= 1 && aEngineRow <= LineMap.size())
        return LineMap[aEngineRow - 1];
    return {QString(), aEngineRow};
}

// The reverse of SourceLine, for the macro's own text. In the same example row 3 gives 4 and row
// 2, the include line, gives 0, as do rows past the end; BreakAssign then sets no breakpoint.
int TKelProcesor::EngineRow(int aSourceRow) const
{
    for (int i = 0; i < LineMap.size(); ++i) {
        if (LineMap[i].FileName.isEmpty() && LineMap[i].Row == aSourceRow)
            return i + 1;
    }
    return 0;
}

QString TKelProcesor::fileOf(const TKelSourceLine &aLine) const
{
    if (!aLine.FileName.isEmpty())
        return aLine.FileName;
    return Maker ? Maker->GetFileName() : QString();
}

// Clears the former outcome, expands the includes, compiles, and turns the engine's rows back into
// file rows. Any include error ends it before the engine sees the text, since the rows would no
// longer fit the source.
bool TKelProcesor::Compile()
{
    Compiled = false;
    Messages.clear();
    LineMap.clear();
    TStringList *source = SourceCode();
    // Without a maker SourceCode() does not return null, so Count can be asked before the null
    // test below.
    if (!Maker && source->Count() == 0) {
        Messages.append({MessageKind::Error, QString(), 0, 0, QStringLiteral("No script to compile")});
        writeLog(Messages.last().ToString());
        return false;
    }
    if (!source) {
        Messages.append(
            {MessageKind::Error, Maker->GetFileName(), 0, 0, QStringLiteral("The script has no source")});
        return false;
    }
    const QString base = Maker ? ExtractFilePath(Maker->GetFileName()) : QString();
    std::unique_ptr<TStringList> lines = AddIncludes(*source, base, &LineMap, &Messages);
    if (!Messages.isEmpty()) {
        for (const TKelCompMessage &m : Messages)
            writeLog(m.ToString());
        return false;
    }
    CE->SetScript(lines->toQStringList());
    lines.reset();
    try {
        Compiled = CE->Compile();
    } catch (const Exception &e) {
        // An exception leaves Compiled false, as the assignment did not happen. Messages the
        // engine gathered up to then are still collected below.
        Messages.append({MessageKind::Error, Maker ? Maker->GetFileName() : QString(), 0, 0, e.Message()});
    }
    for (int i = 0; i < CE->GetCompMsgCount(); ++i) {
        const CompilerMessage &m = CE->GetCompMsg(i);
        const TKelSourceLine origin = SourceLine(m.row);
        Messages.append({m.kind, fileOf(origin), origin.Row, m.col, m.text});
    }
    for (const TKelCompMessage &m : Messages)
        writeLog(m.ToString());
    // The breakpoints set by MacroPrepare were placed with the line map of the compile before. The
    // includes may have changed since, so they are placed again with the new map.
    if (Compiled && Maker)
        Maker->BreakAssign();
    return Compiled;
}

void TKelProcesor::recordRun()
{
    ExError = CE->GetExecErrorCode();
    ExProcNo = CE->GetExecErrorProcNo();
    ExPosition = CE->GetExecErrorPosition();
    ExErrorToString = CE->GetExecErrorString();
    const TKelSourceLine origin = SourceLine(CE->GetExecErrorRow());
    ExErrorRow = ExError == ErNoError ? 0 : origin.Row;
    ExErrorCol = ExError == ErNoError ? 0 : CE->GetExecErrorCol();
    ExErrorFile = ExError == ErNoError ? QString() : fileOf(origin);
}

// False can mean that the script is running already, that it did not compile or that it ended with
// an error. The Ex fields are filled in the last case alone, and on success.
bool TKelProcesor::Execute()
{
    if (CE->GetRunning())
        return false; // the running script keeps its own outcome
    if (!Compiled && !Compile())
        return false;
    CE->Execute(); // binds the variables through hndlExecute first
    recordRun();
    return ExError == ErNoError;
}

// ---- TKelProcesorList -------------------------------------------------------------------------------

TKelProcesor *TKelProcesorList::FindByExec(const ScriptEngine *aExec) const
{
    for (TKelProcesor *p : m_items)
        if (p->CE.get() == aExec)
            return p;
    return nullptr;
}

TKelProcesor *TKelProcesorList::GetProcesor(int i) const
{
    if (i < 0 || i >= m_items.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
    return m_items[i];
}

void TKelProcesorList::Remove(TKelProcesor *aProcesor)
{
    m_items.removeOne(aProcesor);
}

// ---- TKelScriptMaker --------------------------------------------------------------------------------

TKelScriptMaker::TKelScriptMaker(TKelObject *aParent) : TKelItemObject(aParent)
{
    New();
    // Counts up from 1 and does not give a freed macro's number to another. The numbers are not
    // stored, so they hold for this run of the program.
    ID = ++nextMacroId;
}

TKelScriptMaker::~TKelScriptMaker()
{
    // Keeps the global from pointing at a freed maker when this one is destroyed while it is
    // registered there.
    if (RunningMacro == this)
        RunningMacro = nullptr;
    m_breaks.clear();
    ClearSource();
    m_procesor.reset(); // leaves kelProcesors in its destructor
}

// Rebuilds the fields and loses their values. Other methods look fields up by these names, and the
// table in kelufilescript.cpp repeats them for stored macros, so a renamed field has to be changed
// in each place.
void TKelScriptMaker::New()
{
    unbindFields();
    Fields->Clear();
    const std::pair<const char *, TMavFieldType> fields[] = {
        {"name", kft_string},           {"typeobject", kft_integer}, {"cancreateto", kft_memo},
        {"scriptfilename", kft_string}, {"caption", kft_string},     {"description", kft_memo},
        {"icon", kft_stream},           {"state", kft_integer},      {"creator", kft_string},
        {"email", kft_string},          {"datadd", kft_date},        {"web", kft_string},
    };
    for (const auto &[name, type] : fields)
        Fields->AddField(QString::fromLatin1(name), type);
    Fields->FieldByName(QStringLiteral("state"))->SetValue(QStringLiteral("0"));
    Fields->FieldByName(QStringLiteral("datadd"))->SetValue(DateToStr(Date()));
    bindFields();
}

QString TKelScriptMaker::GetCaption()
{
    return fieldText(this, "caption");
}

bool TKelScriptMaker::GetState(int aBit) const
{
    // An empty or non-numeric state counts as 0, with no bit set.
    return GetBit(StrToIntDef(fieldText(this, "state").trimmed(), 0), aBit);
}

QString TKelScriptMaker::GetFileName() const
{
    QString name = fieldText(this, "scriptfilename");
    if (name.isEmpty())
        return name;
    if (Properties)
        name = Properties->kelbDirectory(name);
    // a placeholder's directory ends with a separator, and so does the stored part after it
    name = QDir::cleanPath(ToLocalPath(name));
    const QString found = FindPathNoCase(name);
    // A file that does not exist yet still gives its path, so that an error text can name it and
    // SaveSource can create it.
    return found.isEmpty() ? name : found;
}

void TKelScriptMaker::SetFileName(const QString &aFileName)
{
    QString name = ToLocalPath(aFileName);
    if (Properties) {
        const std::pair<const char *, QString> directories[] = {
            {"{act}", Properties->GetSetting(QStringLiteral("actions_directory"))},
            {"{scr}", Properties->GetSetting(QStringLiteral("scripts_directory"))},
            {"{app}", Properties->AppDir},
        };
        // Replaces a known directory by its placeholder and keeps the separator: with "/k/scr/" as
        // scripts directory, "/k/scr/mail.pas" loses its first six characters and becomes
        // "{scr}/mail.pas". The stored directory must therefore end with a separator. The program
        // directory is tried last, so that an actions or scripts directory below it keeps its own
        // placeholder.
        for (const auto &[placeholder, stored] : directories) {
            const QString dir = ToLocalPath(stored);
            if (!dir.isEmpty() && name.startsWith(dir, Qt::CaseInsensitive))
                name = QLatin1String(placeholder) + name.mid(dir.size() - 1);
        }
    }
    if (TMavField *field = GetFBN(QStringLiteral("scriptfilename")))
        field->SetValue(name);
    const QString shortName = ExtractFileName(ToLocalPath(aFileName));
    // Filled in when empty, so choosing another script file does not rename a macro that already
    // has a name.
    for (const char *key : {"caption", "name"}) {
        TMavField *field = GetFBN(QString::fromLatin1(key));
        if (field && field->GetValue().isEmpty())
            field->SetValue(shortName);
    }
}

// Reads the file on first request and keeps the lines. A macro with state bit 0 gives null without
// a report; a missing or unreadable file gives null with one, and since Source stays null, the
// next call tries again and reports again.
TStringList *TKelScriptMaker::GetSource()
{
    if (!Source && !GetState(0)) {
        const QString fileName = GetFileName();
        if (!fileName.isEmpty() && QFileInfo(fileName).isFile()) {
            auto lines = std::make_unique<TStringList>();
            try {
                lines->LoadFromFile(fileName);
                // Set after the load has succeeded, so a file that fails halfway does not leave
                // part of a text behind. SourceAsRead then remembers the file's condition for
                // SaveSource to compare.
                Source = std::move(lines);
                SourceChanged = false;
                SourceAsRead.Take(fileName);
            } catch (const Exception &e) {
                ErrRaise(0, QStringLiteral("kelProf.so"), QStringLiteral("script_file_doesnt_exists"),
                         fileName + u' ' + e.Message(), {ttError});
            }
        } else {
            ErrRaise(0, QStringLiteral("kelProf.so"), QStringLiteral("script_file_doesnt_exists"), fileName,
                     {ttError});
        }
    }
    return Source.get();
}

// Drops unsaved changes as well, and pointers obtained from GetSource are no longer valid
// afterwards. The notice is sent while the list still exists.
void TKelScriptMaker::ClearSource()
{
    if (Source)
        NotifyDestroyed(Source.get());
    Source.reset();
    SourceChanged = false;
    SourceAsRead.Forget();
}

// Written is also the answer when there was nothing to write. Reloaded means the edits made here
// were given up for the file's text; Kept means nothing was written and the edits are still
// pending.
TKelScriptMaker::TSourceSave TKelScriptMaker::SaveSource()
{
    if (!Source || !SourceChanged)
        return TSourceSave::Written;
    const QString fileName = GetFileName();
    // Another program wrote the file since it was read here: its change is not lost unasked.
    if (SourceAsRead.ChangedSince(fileName)) {
        switch (KelAskChangedFile(fileName)) {
        case TChangedFileAnswer::Overwrite:
            break;
        case TChangedFileAnswer::Reload:
            ClearSource();
            GetSource();
            return TSourceSave::Reloaded;
        case TChangedFileAnswer::Cancel:
            return TSourceSave::Kept;
        }
    }
    // If writing throws, SourceChanged stays true and a later call tries again. Take follows the
    // write, or the next save would see this program's own change as a foreign one.
    Source->SaveToFile(fileName);
    SourceChanged = false;
    SourceAsRead.Take(fileName);
    return TSourceSave::Written;
}

void TKelScriptMaker::hndlChangeSource(void *)
{
    SourceChanged = true;
    if (OnChangeSource)
        OnChangeSource(this);
}

// Row is already a row of the source file, as MacroPrepare's handler maps it first. For a line
// from an include it is the row in that included file.
void TKelScriptMaker::hndlLineInfo(void *Sender, quint32 Position, int Row, int Col)
{
    GetProcesor();
    ActiveLine = Row;
    if (OnLineInfo)
        OnLineInfo(Sender, Position, Row, Col);
}

// Unlike UnfollowedRuns::pass this installs no filter, so the debugger's own commands get through
// while the script is paused or busy.
void TKelScriptMaker::hndlIdle(void *)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Created on first request, without Data; whoever runs the macro sets that before the compile.
// Maker is set before OnGetProcesor is called, so the handler gets a processor that already knows
// its macro.
TKelProcesor *TKelScriptMaker::GetProcesor()
{
    if (!m_procesor) {
        m_procesor = std::make_unique<TKelProcesor>(nullptr);
        m_procesor->Maker = this;
        if (OnGetProcesor)
            OnGetProcesor(m_procesor.get());
        if (kelProcesors)
            kelProcesors->Add(m_procesor.get());
    }
    return m_procesor.get();
}

// Chooses how the coming run is followed, so OnLineInfo must be set before Execute or RunCompiled
// is called. Setting it during a run does not change the callbacks chosen here.
void TKelScriptMaker::MacroPrepare()
{
    TKelProcesor *procesor = GetProcesor();
    procesor->Maker = this;
    procesor->CE->OnLineInfo = [this, procesor](quint32 position, int row, int col) {
        hndlLineInfo(procesor->CE.get(), position, procesor->SourceLine(row).Row, col);
    };
    // A breakpoint pauses only while a debugger follows the lines; otherwise nobody could
    // resume the script and the program would wait for ever.
    if (OnLineInfo) {
        procesor->CE->OnIdle = [this](ScriptEngine &e) { hndlIdle(&e); };
        // A long run lets the events in too, so that the maker's "Reset" is heard.
        procesor->CE->OnBusy = [this](ScriptEngine &e) { hndlIdle(&e); };
    } else {
        procesor->CE->OnIdle = nullptr;
        // Nobody follows the run, yet the program must not freeze: Esc stops it.
        procesor->CE->OnBusy = UnfollowedRuns::Busy{};
    }
    BreakAssign();
    if (OnPrepareMacro)
        OnPrepareMacro(this);
}

bool TKelScriptMaker::Execute()
{
    TKelProcesor *procesor = GetProcesor();
    // Doubles as the debugger's command to go on: a paused script is resumed. True says here that
    // the script is under way, not that it has ended well.
    if (procesor->CE->GetRunning()) {
        if (procesor->CE->GetPaused())
            procesor->CE->Resume();
        return true;
    }
    MacroPrepare();
    auto report = [this, procesor](int aCol, int aRow, const QString &aFile, const QString &aError) {
        // A script run from a text (a command line's script, a pasted one) has no file to name.
        const bool named = !aFile.isEmpty();
        QString text;
        // The language texts take row, column, error and, in the first of the two, the file, in
        // this order. An empty text, or one whose placeholders do not fit, gives way to the
        // English one below.
        const QString format = KelText(named ? QStringLiteral("Macro.execute_error")
                                             : QStringLiteral("Macro.execute_error_text"));
        try {
            if (!format.isEmpty())
                text = named ? Format(format, {aRow, aCol, aError, aFile})
                             : Format(format, {aRow, aCol, aError});
        } catch (const Exception &) {
            text.clear(); // a language text that does not fit the values
        }
        if (text.isEmpty())
            text = QStringLiteral("Error at row %1, column %2: %3").arg(aRow).arg(aCol).arg(aError) +
                   (named ? QStringLiteral(" (%1)").arg(aFile) : QString());
        // The macro's own handler replaces the other way: ErrorLine would write the text to the
        // log, and with a handler set that does not happen here.
        if (OnErrorLine)
            OnErrorLine(this, aCol, aRow, text);
        else
            procesor->ErrorLine(procesor->ExPosition, text);
    };
    // A script that does not compile has not run: the compiler's messages are in the log, and the
    // macro's error handler gets the first error as the compiler put it. Only a run can fail.
    if (!procesor->Compile()) {
        // Warnings and hints are passed over; the first real error is enough for the handler.
        for (const TKelCompMessage &m : procesor->Messages) {
            if (m.Kind == MessageKind::Error) {
                if (OnErrorLine)
                    OnErrorLine(this, m.Col, m.Row, m.ToString());
                break;
            }
        }
        return true;
    }
    const bool result = run();
    if (!result && procesor->ExError != ErNoError)
        report(procesor->ExErrorCol, procesor->ExErrorRow, procesor->ExErrorFile, procesor->ExErrorToString);
    return result;
}

// Runs what is compiled already; the processor compiles by itself only if nothing is. Unlike
// Execute it does not resume a paused script and reports no error, so the caller reads the
// processor's Ex fields.
bool TKelScriptMaker::RunCompiled()
{
    if (GetProcesor()->CE->GetRunning())
        return false;
    MacroPrepare();
    return run();
}

bool TKelScriptMaker::run()
{
    TKelProcesor *procesor = GetProcesor();
    // mine remembers whether this run found RunningMacro empty. A macro started by another one
    // leaves the outer one registered, both now and at its end.
    struct Running {
        TKelScriptMaker *self;
        bool mine;
        ~Running()
        {
            if (mine && RunningMacro == self)
                RunningMacro = nullptr;
        }
    } running{this, RunningMacro == nullptr};
    if (running.mine)
        RunningMacro = this;
    // A run no debugger follows says so when it was stopped (Esc, a close); one inside another
    // such run leaves that to the outer one, which stops with it.
    struct Unfollowed {
        bool active;
        // Worked out while the object is being built, before begin() below raises the counter;
        // asked afterwards, it would be false for every run. It depends on active, which therefore
        // has to be declared first.
        bool outermost = active && UnfollowedRuns::outermost();
        ~Unfollowed()
        {
            if (active)
                UnfollowedRuns::end();
        }
    } unfollowed{UnfollowedRuns::isBusy(*procesor->CE)};
    if (unfollowed.active)
        UnfollowedRuns::begin();
    const bool result = procesor->Execute();
    if (unfollowed.outermost && procesor->CE->GetStopped() && Properties)
        Properties->WriteToLog(
            KelTextOr(QStringLiteral("macro.execute_stopped"), QStringLiteral("Macro stopped.")));
    return result;
}

void TKelScriptMaker::Stop()
{
    // The processor is not created just to be stopped.
    if (m_procesor)
        m_procesor->CE->Stop();
    ActiveLine = 0;
}

void TKelScriptMaker::BreakAdd(int aRow)
{
    if (!m_breaks.contains(aRow))
        m_breaks.append(aRow);
}

void TKelScriptMaker::BreakDel(int aRow)
{
    m_breaks.removeOne(aRow);
}

int TKelScriptMaker::GetBreak(int i) const
{
    if (i < 0 || i >= m_breaks.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
    return m_breaks[i];
}

void TKelScriptMaker::SetBreak(int i, int aRow)
{
    if (i < 0 || i >= m_breaks.size())
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {i}));
    m_breaks[i] = aRow;
}

void TKelScriptMaker::BreakAssign()
{
    ScriptEngine *engine = GetProcesor()->CE.get();
    // Goes backwards because each ClearBreakPoint shortens the list the index runs over.
    for (int i = engine->GetBreakPointCount() - 1; i >= 0; --i)
        engine->ClearBreakPoint(engine->GetBreakPoint(i));
    // rows of the macro's own source, at the rows the engine compiled them to
    for (int row : m_breaks) {
        // Before the first compile there is no map and the row is used as it is; Compile calls
        // this again once the map exists. A row that the map does not know gives 0 and is left
        // out.
        const int engineRow = m_procesor->LineMap.isEmpty() ? row : m_procesor->EngineRow(row);
        if (engineRow > 0)
            engine->SetBreakPoint(engineRow);
    }
}

// ---- TKelSourceScriptMaker ----------------------------------------------------------------------------

TKelSourceScriptMaker::TKelSourceScriptMaker(TKelObject *aParent) : TKelScriptMaker(aParent)
{
    // With Source there from the start, GetSource returns it and does not go looking for a script
    // file.
    Source = std::make_unique<TStringList>();
}

// True if aObject is the object of a running event script or one of its owners. While a script
// runs for an item of a list, asking for the list gives true and asking for a sibling item gives
// false. An object already freed is skipped before its pointer is followed.
bool KelEventScriptRunsWithin(const TKelObject *aObject)
{
    for (const auto &[self, alive] : runningEvents) {
        if (alive.expired())
            continue;
        for (const TKelObject *o = self; o; o = o->Owner)
            if (o == aObject)
                return true;
    }
    return false;
}

// Runs a text that belongs to no stored macro, and frees macro and processor on return. Data is
// set before Execute, which compiles with its class. The result is that of Execute, so a text that
// does not compile also gives true.
bool ExecuteScript(TKelObject *aObject, const QString &aText, TMavField *)
{
    auto macro = std::make_unique<TKelSourceScriptMaker>(nullptr);
    macro->New();
    macro->GetProcesor()->Data = aObject;
    macro->Source->SetText(aText);
    return macro->Execute();
}

// ---- text builder -------------------------------------------------------------------------------------

TKelIfps3Var::TKelIfps3Var(TKelObject *aParent) : TKelItemObject(aParent)
{
    New();
}

void TKelIfps3Var::New()
{
    unbindFields();
    Fields->Clear();
    Fields->AddField(QStringLiteral("name"), kft_string);
    Fields->AddField(QStringLiteral("type"), kft_string);
    bindFields();
}

QString TKelIfps3Var::GetCaption()
{
    return fieldText(this, "name");
}

std::unique_ptr<TKelItemObject> TKelIfps3VarList::NewItem()
{
    return std::make_unique<TKelIfps3Var>(this);
}

TKelIfps3ParseEditor::TKelIfps3ParseEditor(TKelObject *aParent)
    : TKelItemObject(aParent), ScriptList(std::make_unique<TStringList>())
{
}

TKelIfps3ParseEditor::~TKelIfps3ParseEditor()
{
    NotifyDestroyed(ScriptList.get());
}

void TKelIfps3ParseEditor::insertRow(int aRow, const QString &aText)
{
    // A position before the first or behind the last row is moved to the nearest end, so a cursor
    // that lies outside the text does not fail.
    aRow = std::clamp(aRow, 0, ScriptList->Count());
    ScriptList->Insert(aRow, aText);
}

// Reads the declared variables once and keeps them until SetScript. It also sets VarLine and
// MethodLine, the rows where variables and routines are inserted, and may add a "Var" row to the
// script, so it changes the text even when called just to look.
TKelIfps3VarList *TKelIfps3ParseEditor::GetDeclareVars()
{
    if (m_declareVars)
        return m_declareVars.get();
    m_declareVars = std::make_unique<TKelIfps3VarList>(this);
    const int count = ScriptList->Count();
    int varRow = -1;
    // Searches upwards from the row above the cursor for one that holds nothing but "var". A
    // cursor past the end starts at the last row.
    for (int r = CursorY > count ? count - 1 : CursorY - 1; r >= 0; --r) {
        if (r < count && (*ScriptList)[r].trimmed().toLower() == QLatin1String("var")) {
            varRow = r;
            break;
        }
    }
    if (varRow < 0) {
        // The new section goes below the program header and its uses clause.
        const int at = shapeOf(*ScriptList).headerEnd;
        // For "program P;", "begin", "end." with the cursor at 1, "Var" goes in at row 1, the
        // cursor moves to 2 and VarLine becomes 2.
        insertRow(at, QStringLiteral("Var"));
        if (CursorY >= at)
            ++CursorY;
        VarLine = at + 1;
        // The shape is read a second time because the new row has pushed the main block down. In
        // the example it now begins at row 2, which becomes MethodLine.
        const TextShape shape = shapeOf(*ScriptList);
        MethodLine = shape.mainBegin >= 0 ? shape.mainBegin : VarLine + 1;
        return m_declareVars.get();
    }
    VarLine = varRow + 1;
    MethodLine = varRow + 3;
    const TextShape shape = shapeOf(*ScriptList);
    if (shape.mainBegin >= 0)
        MethodLine = shape.mainBegin;
    const int end = shape.mainBegin >= 0 ? shape.mainBegin : count;
    // Starts at the first row and not at the section found above, so names declared in other
    // sections before the main block are known too.
    for (int r = 0; r < end; ++r) {
        QString row = (*ScriptList)[r].trimmed();
        const int colon = int(row.indexOf(u':'));
        if (colon < 0)
            continue;
        // The colons in a routine's heading belong to its parameters or result, not to a variable.
        const QString first = row.section(u' ', 0, 0).toLower();
        if (isRoutineWord(first) || first.startsWith(QLatin1String("program")))
            continue;
        // "Var a, b: Integer;" gives the names "a, b" once the leading word is cut off, and the
        // type "Integer" from between colon and semicolon. The split below turns that into two
        // entries of the same type.
        QString names = row.left(colon).trimmed();
        if (names.left(4).compare(QLatin1String("var "), Qt::CaseInsensitive) == 0)
            names = names.mid(4);
        const int semicolon = int(row.indexOf(u';', colon));
        const QString type =
            (semicolon < 0 ? row.mid(colon + 1) : row.mid(colon + 1, semicolon - colon - 1)).trimmed();
        for (const QString &part : names.split(u',')) {
            const QString name = part.trimmed();
            if (name.isEmpty())
                continue;
            TKelItemObject *item =
                m_declareVars->AdoptItem(std::make_unique<TKelIfps3Var>(m_declareVars.get()));
            item->GetFBN(QStringLiteral("name"))->SetValue(name);
            item->GetFBN(QStringLiteral("type"))->SetValue(type);
            m_declareVars->AddItem(item);
        }
    }
    return m_declareVars.get();
}

// Declares the variable unless the name is known already; the type of a known one is not compared.
// GetDeclareVars has to come first, as it works out VarLine.
QString TKelIfps3ParseEditor::AddVar(const QString &aName, const QString &aType)
{
    TKelIfps3VarList *vars = GetDeclareVars();
    if (vars->Find(QStringLiteral("name"), aName))
        return aName;
    TKelItemObject *item = vars->AdoptItem(std::make_unique<TKelIfps3Var>(vars));
    item->GetFBN(QStringLiteral("name"))->SetValue(aName);
    item->GetFBN(QStringLiteral("type"))->SetValue(aType);
    vars->AddItem(item);
    // Goes in directly below the "Var" row, so the newest variable stands first. Rows from there
    // on move down by one, and the cursor and MethodLine move with them: in the example of
    // GetDeclareVars both go from 2 to 3.
    insertRow(VarLine, QStringLiteral("  %1 : %2;").arg(aName, aType));
    if (CursorY >= VarLine)
        ++CursorY;
    if (MethodLine >= VarLine)
        ++MethodLine;
    return aName;
}

// The cursor moves on by one, so that lines added one after another stay in their order.
void TKelIfps3ParseEditor::AddLineToCursor(const QString &aText)
{
    const int at = CursorY;
    insertRow(at, aText);
    ++CursorY;
    if (MethodLine >= at)
        ++MethodLine;
}

// With a main block found, MethodLine is the row of its "begin", so the text lands above it, and
// repeated calls keep their order. GetDeclareVars works that row out and has to be called before.
void TKelIfps3ParseEditor::AddLineToMethod(const QString &aText)
{
    const int at = MethodLine;
    insertRow(at, aText);
    ++MethodLine;
    if (CursorY >= at)
        ++CursorY;
}

QString TKelIfps3ParseEditor::GetScript() const
{
    return ScriptList->Text();
}

void TKelIfps3ParseEditor::SetScript(const QString &aText)
{
    ScriptList->SetText(aText);
    // A text of a single row is handed to OneLineToStrings to be spread over several, since the
    // methods here work by rows.
    if (ScriptList->Count() == 1)
        OneLineToStrings(*ScriptList);
    m_declareVars.reset(); // read again from the new text
}

// ---- the shared library ---------------------------------------------------------------------------------

std::shared_ptr<const ScriptLibrary> KelScriptLibrary()
{
    // Built on the first call and kept for the life of the program. Each processor's engine is
    // given the same object, and as it is handed out as const, no engine can change it for the
    // others through this pointer.
    static const std::shared_ptr<const ScriptLibrary> library = [] {
        auto lib = std::make_shared<ScriptLibrary>();
        SIRegister_kelflangform(*lib);
        SIRegister_codes(*lib);
        SIRegister_utbfields(*lib);
        SIRegister_unit_keluobject(*lib, true);
        SIRegister_unit_keludllreg(*lib, true);
        SIRegister_keludbcommon(*lib);
        SIRegister_keluprocesor(*lib);
        SIRegister_keluaction(*lib);
        SIRegister_keluprogress(*lib);
        SIRegister_keluglobal(*lib);
        SIRegister_keluwizard(*lib);
        SIRegister_kelfwizard(*lib);
        return std::shared_ptr<const ScriptLibrary>(std::move(lib));
    }();
    return library;
}
