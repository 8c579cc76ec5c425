// Pascal-script engine: the compiler, which turns script text into a code tree, and the
// compiled program it produces.
#pragma once

#include "pslexer.h"
#include "psnodes.h"

#include <QHash>

namespace kelscript
{

struct Resolved;

// A compiled script: its types, routines, global slots and main block.
class Program
{
public:
    std::shared_ptr<const Resolved> resolved; // the host declarations it uses
    TypePool types;
    std::vector<std::unique_ptr<Routine>> routines;
    std::vector<std::unique_ptr<Routine>> hostRoutines; // constructors of particular classes
    QHash<QString, int> registered;                     // registered variable -> global slot
    std::vector<const Type *> globals;
    std::vector<std::pair<int, int>> globalPos; // row and column of each global's declaration
    StmtP main;
};

struct Symbol {
    enum Kind { Const, TypeSym, Var, Proc, Intrinsic } kind = Const;
    QString name;
    const Type *type = nullptr;
    Value value;           // Const
    int slot = 0;          // Var
    bool global = false;   // Var
    bool byRef = false;    // var parameter
    bool readOnly = false; // const parameter, for-loop variable
    bool used = false;
    Routine *routine = nullptr;
    int intrinsic = 0;
    int row = 0, col = 0;
};
using SymbolTable = QHash<QString, Symbol>;

// Host declarations kept by a ScriptLibrary.
struct LibraryDecls {
    TypePool types;
    std::vector<std::unique_ptr<Routine>> routines;
    std::vector<std::unique_ptr<ClassInfo>> classes;
    SymbolTable symbols;
};

struct CompileError {
    QString text;
    int row = 0, col = 0;
};

// How a host declaration names its routine.
struct HeadingInfo {
    enum Kind { Procedure, Function, Constructor, Destructor, Bare } kind = Procedure;
    bool isVirtual = false;
    bool isAbstract = false;
};
// Called for a type name nobody declared; answers the symbol that stands for it.
using UnknownTypeFn = std::function<Symbol *(const QString &name)>;

class Compiler
{
public:
    // Libraries are searched in order after the script's own names and before the built-ins.
    Compiler(std::vector<const LibraryDecls *> libraries, QList<CompilerMessage> &messages);
    ~Compiler();
    // Registered variables of the host become globals of the program.
    std::unique_ptr<Program> compile(const QString &text, std::shared_ptr<const Resolved> resolved = {});
    // Parses a routine heading for a host declaration; throws CompileError. Names declared by
    // the text (enumeration values) go to into; other names are looked up in into, then also.
    static std::unique_ptr<Routine> parseHeading(const QString &text, LibraryDecls &into,
                                                 HeadingInfo *info = nullptr,
                                                 const std::vector<const LibraryDecls *> &also = {},
                                                 UnknownTypeFn unknown = {});
    // A type from its declaration text ("(a, b)", "set of T", "record ... end", "procedure(...)",
    // a type name); throws CompileError.
    static const Type *parseTypeText(const QString &name, const QString &text, LibraryDecls &into,
                                     const std::vector<const LibraryDecls *> &also, UnknownTypeFn unknown);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The built-in names (types, constants, intrinsics) and the standard routines, made once.
const SymbolTable &builtinSymbols();
const LibraryDecls &stdDecls();
void formatArgs(Ctx &c, const QString &fmt, const std::vector<std::pair<const Type *, Value>> &args,
                Value &out, int row, int col);
// Intrinsic routines the compiler expands itself.
enum Intrinsic {
    inLength = 1,
    inSetLength,
    inHigh,
    inLow,
    inInc,
    inDec,
    inOrd,
    inChr,
    inSucc,
    inPred,
    inAssigned,
    inAbs,
    inRandom,
    inFormat,
    inRaiseException,
    inExit,
    inBreak,
    inContinue,
    inExceptionType,
    inExceptionParam
};

} // namespace kelscript
