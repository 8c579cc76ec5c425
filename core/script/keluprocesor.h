// Script processor of Kelbase: every script the system runs (an object's event script, a macro of
// an action menu, a script file of "-e", an add-in's script) is compiled and run here, with an
// object as Self. Include lines are expanded with a map back to the rows of the files they came
// from, so errors and breakpoints name the file and row the user wrote. Also the small script-text
// builder that the code wizards drive through the script variable Editor.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "kelscript.h"
#include "keluobject.h"
#include "rtlfileasread.h"

class TKelActionStock;
class TKelIfps3ParseEditor;
class TKelProcesor;
class TKelScriptMaker;
class TMavField;
class TMavFields;
class TStringList;

using TProcErrorLineEvent = std::function<void(quint32 aPosition, const QString &aMsg)>;
using TProcOutputLineEvent = std::function<void(const QString &aTxt)>;
using TEProcesorCompile = std::function<void(kelscript::ScriptEngine *Compiler)>;
using TEProcesorExecute = std::function<void(kelscript::ScriptEngine *CE)>;
using TEProcesorGet = std::function<void(TKelProcesor *Procesor)>;
using TEPrepareMacro = std::function<void(TKelScriptMaker *aMaker)>;
// aX is the column and aY the row of the error, in the file the message names.
using TProcErrorLine = std::function<void(TKelScriptMaker *aMacro, int aX, int aY, const QString &aMsg)>;
using TProcLineInfoEvent = std::function<void(void *Sender, quint32 Position, int Row, int Col)>;
using TKelNotify = std::function<void(void *Sender)>;

// A script plug-in component: the declarations and bindings an add-in gives every script.
// Add-ins append theirs to the settings object's IFPS3Plugins in their initialisation; a
// processor takes the plug-ins present when it is made.
class TIFPS3Plugin : public QObject
{
public:
    explicit TIFPS3Plugin(std::shared_ptr<const kelscript::ScriptLibrary> aLibrary)
        : Library(std::move(aLibrary))
    {
    }
    std::shared_ptr<const kelscript::ScriptLibrary> Library;
};

// Where a line of the text handed to the engine came from: a row (from 1) of the macro's own
// source (FileName empty) or of an included file.
struct TKelSourceLine {
    QString FileName;
    int Row = 0;
};

// A compiler message, its row and column in the file it names (the macro's file for its own
// source; empty for a macro held in memory).
struct TKelCompMessage {
    kelscript::MessageKind Kind = kelscript::MessageKind::Error;
    QString FileName;
    int Row = 0;
    int Col = 0;
    QString Text;
    // "[Error] /path/x.ifps3 (3:5): Unknown identifier 'x'"
    QString ToString() const;
};

// One engine instance with the predefined variables and routines; compiles the source of its
// macro (Maker) and runs it.
class TKelProcesor
{
public:
    explicit TKelProcesor(TKelObject *aData);
    virtual ~TKelProcesor();
    TKelProcesor(const TKelProcesor &) = delete;
    TKelProcesor &operator=(const TKelProcesor &) = delete;

    TProcErrorLineEvent OnErrorLine;   // after ErrorLine has written the line out
    TProcOutputLineEvent OnOutPutLine; // every text of Writeln and WriteToLog
    TKelObject *Data = nullptr;        // the script's Self and Data; not owned, may be nil
    std::unique_ptr<kelscript::ScriptEngine> CE;
    bool Compiled = false;
    quint32 ExPosition = 0;
    kelscript::TIFException ExError = kelscript::ErNoError;
    quint32 ExProcNo = 0;
    // The last run-time error: row and column in ExErrorFile (the macro's file, or the included
    // file the failing line came from), and its text.
    int ExErrorRow = 0;
    int ExErrorCol = 0;
    QString ExErrorToString;
    QString ExErrorFile;
    TKelActionStock *Stock = nullptr;       // not owned
    TStringList *ActionNames = nullptr;     // not owned; never filled here
    TKelIfps3ParseEditor *Editor = nullptr; // not owned
    TEProcesorCompile OnCompile;            // at the start of every compilation: declare here
    TEProcesorExecute OnExecute;            // before every run, after the predefined variables are bound
    TKelScriptMaker *Maker = nullptr;       // the macro whose source is compiled; not owned
    QList<TKelCompMessage> Messages;        // of the last Compile, rows mapped to their files
    QList<TKelSourceLine> LineMap;          // per line of the text the engine compiled

    // Writes aMsg out like OutPutTxt, then calls OnErrorLine.
    virtual void ErrorLine(quint32 aPosition, const QString &aMsg);
    virtual void hndlCompile(kelscript::ScriptEngine *Sender);
    virtual void hndlExecute(kelscript::ScriptEngine *Sender);
    virtual void hndlLineInfo(void *Sender, quint32 Position, int Row, int Col);
    // Expands the includes of the source (SourceCode) and compiles it; every message goes to the
    // log. False without source, for a missing include file or a compile error.
    virtual bool Compile();
    // Runs the script (compiling first when needed); True exactly when it ran without error.
    virtual bool Execute();

    // The scratch record Values, made on first use; it survives from run to run.
    TMavFields *GetValues();
    // The lines Compile reads: the macro's source (nil when its file is missing), or for a
    // processor without a macro (one a script made) its own lines, made empty on first use.
    TStringList *SourceCode();
    // To OnOutPutLine, then to the application log.
    void OutPutTxt(const QString &aTxt);
    // The lines with every include line replaced by the lines of the file it names, looked up in
    // aPath (exactly, then without case). aMap receives the origin of each resulting line; a
    // missing or unreadable file or an include line without a name adds an error to aErrors and
    // leaves the line out. Included text is not scanned again.
    std::unique_ptr<TStringList> AddIncludes(const TStringList &aLines, const QString &aPath,
                                             QList<TKelSourceLine> *aMap = nullptr,
                                             QList<TKelCompMessage> *aErrors = nullptr) const;
    // The row of the compiled text that holds row aSourceRow of the macro's own source; 0 when
    // that row did not reach the engine (an include line).
    int EngineRow(int aSourceRow) const;
    // Where row aEngineRow of the compiled text came from.
    TKelSourceLine SourceLine(int aEngineRow) const;
    // Expires when the processor is freed: windows that show a processor they do not own (the
    // script editor) test it before use.
    std::weak_ptr<const void> Liveness() const { return m_alive; }

private:
    QString fileOf(const TKelSourceLine &aLine) const;
    void recordRun();
    std::unique_ptr<TMavFields> m_values;
    std::unique_ptr<TStringList> m_source; // without a macro only
    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);
};

// The live processors (not owned).
class TKelProcesorList
{
public:
    void Add(TKelProcesor *aProcesor) { m_items.append(aProcesor); }
    // The processor whose engine is aExec; nil when none.
    TKelProcesor *FindByExec(const kelscript::ScriptEngine *aExec) const;
    TKelProcesor *GetProcesor(int i) const; // EListError for a bad index
    TKelProcesor *Procesor(int i) const { return GetProcesor(i); }
    int Count() const { return int(m_items.size()); }
    // Takes it out of the list when present; does not free it.
    void Remove(TKelProcesor *aProcesor);

private:
    QList<TKelProcesor *> m_items;
};

// The processor list; lives as long as keladdin.
extern TKelProcesorList *kelProcesors;
// The outermost macro whose script is running; nil when none.
extern TKelScriptMaker *RunningMacro;

// A macro: its description in its fields, its source from a script file, its breakpoints and its
// processor. The macro library's items derive from it.
class TKelScriptMaker : public TKelItemObject
{
public:
    explicit TKelScriptMaker(TKelObject *aParent);
    ~TKelScriptMaker() override;

    TKelNotify OnChangeSource;
    TEProcesorGet OnGetProcesor; // once, when the processor has just been made
    TProcErrorLine OnErrorLine;  // a run (or compile) ended with an error
    int ActiveLine = 0;          // row last reported by the engine's line callback
    TProcLineInfoEvent OnLineInfo;
    TEPrepareMacro OnPrepareMacro;
    std::unique_ptr<TStringList> Source; // loaded on demand by GetSource
    bool SourceChanged = false;          // set by hndlChangeSource, cleared by a save
    FileAsRead SourceAsRead;             // the script file as GetSource read it or a save wrote it

    // The twelve fields of a macro.
    void New() override;
    QString GetCaption() override;
    void Load() override {}
    void Save() override {}

    virtual void hndlChangeSource(void *Sender);
    virtual void hndlLineInfo(void *Sender, quint32 Position, int Row, int Col);
    // Lets the application handle pending events while a script waits.
    virtual void hndlIdle(void *Sender);
    // The source lines: loaded from the script file on first call unless bit 0 of "state" is
    // set; a missing file is reported (script_file_doesnt_exists) and gives nil.
    virtual TStringList *GetSource();
    // Connects the processor: with OnLineInfo set a debugger follows the run (breakpoints pause,
    // OnBusy lets every event in); without it the run still lets the events in, but only Esc (which
    // stops the run) and what starts no command pass, and a window's close waits for the run.
    virtual void MacroPrepare();

    // Compiles and runs the source with the processor's Data as Self. False on a run-time error,
    // which OnErrorLine receives (the log when it is not assigned). A script that does not
    // compile answers True: its compiler messages are in the log, and OnErrorLine gets the first
    // error as the compiler put it. While the script is already running (paused or stepping) it
    // is only resumed. A run no debugger follows that was stopped writes "Macro stopped." to the
    // log (the outermost such run only).
    bool Execute();
    // Runs the compiled program again, as Execute does (Esc stops a run no debugger follows),
    // without compiling it and without reporting its error: the caller reads the processor's
    // ExError, and CE's GetStopped tells a stopped run. False on a run-time error or while the
    // script is already running.
    bool RunCompiled();
    TKelProcesor *GetProcesor();
    bool HasProcesor() const { return bool(m_procesor); }
    // "scriptfilename" with its directory placeholders expanded, as a local path; an existing
    // file whose name differs only in case is found.
    QString GetFileName() const;
    // Stores the file name with "{act}", "{scr}" or "{app}" in place of the directory it lies in;
    // the name keeps its case. An empty caption and name become the file name.
    void SetFileName(const QString &aFileName);
    void ClearSource();
    // How SaveSource ended.
    enum class TSourceSave { Written, Reloaded, Kept };
    // Writes the changed source lines to the script file (Written also when there was nothing to
    // write); EInOutError when the file cannot be written. A file another program changed since
    // it was read is written over only when the user says so (KelAskChangedFile): reloaded
    // instead, Source holds the file as it is now; kept, nothing is written and the edit stays.
    TSourceSave SaveSource();

    void BreakAdd(int aRow);
    void BreakDel(int aRow);
    bool BreakHas(int aRow) const { return m_breaks.contains(aRow); }
    int BreakCount() const { return int(m_breaks.size()); }
    int GetBreak(int i) const;      // EListError for a bad index
    void SetBreak(int i, int aRow); // EListError for a bad index
    const QList<int> &Breaks() const { return m_breaks; }
    // Replaces the engine's breakpoints by the macro's (rows of its own source).
    void BreakAssign();
    void Stop();
    bool GetState(int aBit) const;

private:
    // The run of a prepared, compiled program; the one place such runs start.
    bool run();

    std::unique_ptr<TKelProcesor> m_procesor;
    QList<int> m_breaks;
};

// A macro whose source is held in memory: GetSource never reads a file.
class TKelSourceScriptMaker : public TKelScriptMaker
{
public:
    explicit TKelSourceScriptMaker(TKelObject *aParent);
};

// Runs the text once with aObject (nil allowed) as Self and Data; aField is not used. False on
// a run-time error only: a text that does not compile answers True (see TKelScriptMaker::Execute).
bool ExecuteScript(TKelObject *aObject, const QString &aText, TMavField *aField = nullptr);

// Whether an event script runs for aObject or for an object below it: whoever sent the event
// still holds that object, so a script may not free it.
bool KelEventScriptRunsWithin(const TKelObject *aObject);

// A declared variable of a script text: fields "name" and "type".
class TKelIfps3Var : public TKelItemObject
{
public:
    explicit TKelIfps3Var(TKelObject *aParent);
    void New() override;
    QString GetCaption() override;
    void Load() override {}
    void Save() override {}
};

class TKelIfps3VarList : public TKelListObject
{
public:
    explicit TKelIfps3VarList(TKelObject *aParent) : TKelListObject(aParent) {}
    void Load() override {}
    void Save() override {}

protected:
    std::unique_ptr<TKelItemObject> NewItem() override;
};

// Builds a script text: declares variables in its var section, inserts lines at a cursor and
// lines before the main block. Rows are 0-based indexes into ScriptList.
class TKelIfps3ParseEditor : public TKelItemObject
{
public:
    explicit TKelIfps3ParseEditor(TKelObject *aParent);
    ~TKelIfps3ParseEditor() override;

    int VarLine = 0;    // where AddVar inserts
    int MethodLine = 0; // where AddLineToMethod inserts: the row of the main block's "begin"
    std::unique_ptr<TStringList> ScriptList;
    int CursorY = 0;
    int CursorX = 0;

    QString GetCaption() override { return QStringLiteral("Editor"); }
    void Load() override {}
    void Save() override {}

    // The declared variables, read from the text on first use; a text without a var section
    // gets one after its program header.
    TKelIfps3VarList *GetDeclareVars();
    TKelIfps3VarList *DeclareVars() { return GetDeclareVars(); }
    // Declares aName unless it is declared already (without regard to case); answers aName.
    QString AddVar(const QString &aName, const QString &aType);
    void AddLineToCursor(const QString &aText);
    void AddLineToMethod(const QString &aText);
    QString GetScript() const;
    // Replaces the text; a text that came as one line is split at its line breaks.
    void SetScript(const QString &aText);

private:
    // Inserts a row; rows at or below it move down one.
    void insertRow(int aRow, const QString &aText);
    std::unique_ptr<TKelIfps3VarList> m_declareVars;
};

// The core's script bindings, shared by every processor: field records, codes routines, the
// object model, projects, behaviour classes, the processor, progress, settings and forms.
std::shared_ptr<const kelscript::ScriptLibrary> KelScriptLibrary();
