// Script import of the script processor.
#include "kelc_procesor.h"

#include "kelscript.h"
#include "keluaction.h"
#include "keluprocesor.h"
#include "rtlstream.h"

using namespace kelscript;

// Publishes the processor, its list and the script text builder by pairing Pascal declarations
// with lambdas that unpack a call's arguments, use the host object and pass back the result. Types
// and classes made here come before the declarations that mention them, while names such as
// TKELOBJECT, TMAVFIELD and TKELACTIONSTOCK have to come from other imports. A processor is
// created on a data object, given its text through SOURCE or SOURCECODE, then compiled and
// executed; the EX members tell how the run ended. Changing the text through SOURCE also marks the
// compiled program as out of date.
void SIRegister_keluprocesor(ScriptLibrary &aLibrary)
{
    // Arguments are fetched by position, counted from 0 in the order of the declaration: 0 is
    // aData, 1 is aScript, 2 is aField. Changing the declaration therefore means renumbering the
    // calls in the lambda.
    aLibrary.addFunction(
        QStringLiteral(
            "Function ExecuteScript(aData : TKelObject; aScript : String; aField : TMavField):Boolean;"),
        [](NativeCall &c) {
            c.setResult(ExecuteScript(c.get<TKelObject *>(0), c.toString(1), c.get<TMavField *>(2)));
        });
    // The parameter list here has to agree with what OnErrorLine passes, because ONERRORLINE below
    // is bound to that member under this type name.
    aLibrary.addType(QStringLiteral("TPROCERRORLINEEVENT"),
                     QStringLiteral("Procedure ( APOSITION : CARDINAL; AMSG : STRING)"));
    // Works the same way for OnOutPutLine, which ONOUTPUTLINE exposes with a single string
    // argument.
    aLibrary.addType(QStringLiteral("TPROCOUTPUTLINEEVENT"), QStringLiteral("Procedure ( ATXT : STRING)"));
    // Another name for TIFException. EXERROR is declared with it, and its getter passes the
    // enumeration value as a plain integer ordinal.
    aLibrary.addType(QStringLiteral("TIFERROR"), QStringLiteral("TIFException"));

    // The engine instance: scripts may hand it around (FINDBYEXEC) and do nothing else with it.
    aLibrary.addClass(QStringLiteral("TIFPSEXEC"), QStringLiteral("TOBJECT"));
    // Ties the host type ScriptEngine to the class name declared just above. CE hands out such a
    // pointer and FINDBYEXEC takes one back.
    aLibrary.bindClass<ScriptEngine>(QStringLiteral("TIFPSEXEC")).setAbstract();
    // Being only another name for TIFPSEXEC, this type lets a script pass the value of CE straight
    // to FINDBYEXEC.
    aLibrary.addType(QStringLiteral("TIFPS3DEBUGCOMPEXEC"), QStringLiteral("TIFPSEXEC"));
    // A plug-in component (Properties.Plugin[i]): scripts may hand it around.
    aLibrary.addClass(QStringLiteral("TIFPS3PLUGIN"), QStringLiteral("TCOMPONENT"));
    // The host base is given as QObject, the counterpart of the TCOMPONENT ancestor that the
    // script class was declared with.
    aLibrary.bindClass<TIFPS3Plugin, QObject>(QStringLiteral("TIFPS3PLUGIN")).setAbstract();

    // declared only: a processor reads no source from a field
    aLibrary.addClass(QStringLiteral("TKELPROCESOR"), QStringLiteral("TOBJECT"))
        .addProperty(QStringLiteral("SOURCEFIELD"), QStringLiteral("TMAVFIELD"), PropAccess::ReadWrite);
    // Uses the same script class name as the untyped call above: that one contributes the bare
    // SOURCEFIELD declaration, this one the host class with its accessors. A property given one
    // lambda has a getter only; SOURCE has two and can also be assigned. The entries made with
    // field point directly at members, so a script's assignment reaches the processor with no
    // check in between.
    aLibrary.addClass<TKelProcesor>(QStringLiteral("TKELPROCESOR"), QStringLiteral("TOBJECT"))
        .constructor(QStringLiteral("constructor CREATE( ADATA : TKELOBJECT)"),
                     [](NativeCall &c) { return new TKelProcesor(c.get<TKelObject *>(0)); })
        .method(QStringLiteral("function COMPILE : BOOLEAN"),
                [](TKelProcesor &p, NativeCall &c) { c.setResult(p.Compile()); })
        .method(QStringLiteral("function EXECUTE : BOOLEAN"),
                [](TKelProcesor &p, NativeCall &c) { c.setResult(p.Execute()); })
        // whether the engine holds a compiled program is the processor's to say
        .property(QStringLiteral("COMPILED"), QStringLiteral("BOOLEAN"),
                  [](TKelProcesor &p, NativeCall &c) { c.setResult(p.Compiled); })
        .property(QStringLiteral("CE"), QStringLiteral("TIFPS3DEBUGCOMPEXEC"),
                  [](TKelProcesor &p, NativeCall &c) { c.setResult(p.CE.get()); })
        .property(QStringLiteral("DATA"), QStringLiteral("TKELOBJECT"),
                  [](TKelProcesor &p, NativeCall &c) { c.setResult(p.Data); })
        // the stock belongs to the window the script was started from: a processor the script
        // keeps cannot be pointed at a stock that goes away before it
        .property(QStringLiteral("STOCK"), QStringLiteral("TKELACTIONSTOCK"),
                  [](TKelProcesor &p, NativeCall &c) { c.setResult(p.Stock); })
        .property(QStringLiteral("ACTIONNAMES"), QStringLiteral("TSTRINGLIST"),
                  [](TKelProcesor &p, NativeCall &c) { c.setResult(p.ActionNames); })
        // the lines the processor compiles: its macro's, or its own when a script made it
        .property(QStringLiteral("SOURCECODE"), QStringLiteral("TSTRINGS"),
                  [](TKelProcesor &p, NativeCall &c) { c.setResult(p.SourceCode()); })
        .property(
            QStringLiteral("SOURCE"), QStringLiteral("STRING"),
            [](TKelProcesor &p, NativeCall &c) {
                // SourceCode() may return null. Reading then gives an empty string instead of an
                // error, whereas the setter below raises, since there is nowhere to put the text.
                const TStringList *lines = p.SourceCode();
                c.setResult(lines ? lines->Text() : QString());
            },
            [](TKelProcesor &p, NativeCall &c) {
                // The null test relies on raise not returning, as lines is used directly after it.
                TStringList *lines = p.SourceCode();
                if (!lines)
                    c.raise(erCustomError,
                            QStringLiteral("The script file of this processor cannot be read"));
                // The text goes into the very list that SourceCode() returned, so whoever else
                // holds that list sees the change. Compiled has to be cleared along with it,
                // otherwise the program built from the old lines would still count as current.
                lines->SetText(c.toString(0));
                p.Compiled = false; // the next Execute runs the new text
            })
        .event(QStringLiteral("ONERRORLINE"), QStringLiteral("TPROCERRORLINEEVENT"),
               &TKelProcesor::OnErrorLine)
        .event(QStringLiteral("ONOUTPUTLINE"), QStringLiteral("TPROCOUTPUTLINEEVENT"),
               &TKelProcesor::OnOutPutLine)
        // the outcome of the last run is the engine's report
        .property(QStringLiteral("EXERROR"), QStringLiteral("TIFERROR"),
                  [](TKelProcesor &p, NativeCall &c) { c.setResult(qint64(p.ExError)); })
        .field(QStringLiteral("EXPROCNO"), QStringLiteral("CARDINAL"), &TKelProcesor::ExProcNo)
        .field(QStringLiteral("EXPOSITION"), QStringLiteral("CARDINAL"), &TKelProcesor::ExPosition)
        .field(QStringLiteral("EXERRORTOSTRING"), QStringLiteral("STRING"), &TKelProcesor::ExErrorToString)
        .field(QStringLiteral("EXERRORROW"), QStringLiteral("INTEGER"), &TKelProcesor::ExErrorRow)
        .field(QStringLiteral("EXERRORCOL"), QStringLiteral("INTEGER"), &TKelProcesor::ExErrorCol);

    // In the PROCESOR declaration the first word is the value type and the second the index type,
    // so for PROCESOR[2] the 2 arrives as argument 0. The index is narrowed to int and its range
    // is left to GetProcesor. binding() moves the chain from the declarations to the host binding,
    // on which setAbstract is called.
    aLibrary.addClass<TKelProcesorList>(QStringLiteral("TKELPROCESORLIST"), QStringLiteral("TLIST"))
        .property(QStringLiteral("COUNT"), QStringLiteral("INTEGER"),
                  [](TKelProcesorList &l, NativeCall &c) { c.setResult(l.Count()); })
        .method(
            QStringLiteral("function FINDBYEXEC( AEXEC : TIFPSEXEC) : TKELPROCESOR"),
            [](TKelProcesorList &l, NativeCall &c) { c.setResult(l.FindByExec(c.get<ScriptEngine *>(0))); })
        .method(QStringLiteral("procedure REMOVE( APROCESOR : TKELPROCESOR)"),
                [](TKelProcesorList &l, NativeCall &c) { l.Remove(c.get<TKelProcesor *>(0)); })
        .property(QStringLiteral("PROCESOR"), QStringLiteral("TKELPROCESOR INTEGER"),
                  [](TKelProcesorList &l, NativeCall &c) { c.setResult(l.GetProcesor(int(c.toInt(0)))); })
        .binding()
        .setAbstract();
    // Adds no members of its own; what scripts can do with it comes from TKELLISTOBJECT. It has to
    // precede the editor class, whose DECLAREVARS property is of this type.
    aLibrary.addClass<TKelIfps3VarList, TKelListObject>(QStringLiteral("TKELIFPS3VARLIST"),
                                                        QStringLiteral("TKELLISTOBJECT"));
    aLibrary.addClass<TKelIfps3Var, TKelItemObject>(QStringLiteral("TKELIFPS3VAR"),
                                                    QStringLiteral("TKELITEMOBJECT"));
    // The editor offers its text in two forms: SCRIPTLIST is the line list itself, handed out as a
    // raw pointer while the editor keeps ownership, and SCRIPT is one string that goes through
    // GetScript and SetScript. CURSORX and CURSORY are plain fields, so setting them runs no
    // editor code.
    aLibrary
        .addClass<TKelIfps3ParseEditor, TKelItemObject>(QStringLiteral("TKELIFPS3PARSEEDITOR"),
                                                        QStringLiteral("TKELITEMOBJECT"))
        .method(QStringLiteral("function ADDVAR( ANAME, ATYPE : STRING) : STRING"),
                [](TKelIfps3ParseEditor &e, NativeCall &c) {
                    c.setResult(e.AddVar(c.toString(0), c.toString(1)));
                })
        .method(QStringLiteral("procedure ADDLINETOCURSOR( ATEXT : STRING)"),
                [](TKelIfps3ParseEditor &e, NativeCall &c) { e.AddLineToCursor(c.toString(0)); })
        .method(QStringLiteral("procedure ADDLINETOMETHOD( ATEXT : STRING)"),
                [](TKelIfps3ParseEditor &e, NativeCall &c) { e.AddLineToMethod(c.toString(0)); })
        .property(QStringLiteral("DECLAREVARS"), QStringLiteral("TKELIFPS3VARLIST"),
                  [](TKelIfps3ParseEditor &e, NativeCall &c) { c.setResult(e.GetDeclareVars()); })
        .property(QStringLiteral("SCRIPTLIST"), QStringLiteral("TSTRINGS"),
                  [](TKelIfps3ParseEditor &e, NativeCall &c) { c.setResult(e.ScriptList.get()); })
        .property(
            QStringLiteral("SCRIPT"), QStringLiteral("STRING"),
            [](TKelIfps3ParseEditor &e, NativeCall &c) { c.setResult(e.GetScript()); },
            [](TKelIfps3ParseEditor &e, NativeCall &c) { e.SetScript(c.toString(0)); })
        .field(QStringLiteral("CURSORX"), QStringLiteral("INTEGER"), &TKelIfps3ParseEditor::CursorX)
        .field(QStringLiteral("CURSORY"), QStringLiteral("INTEGER"), &TKelIfps3ParseEditor::CursorY);
}
