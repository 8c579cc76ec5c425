// Pascal-script engine: the built-in names — types, constants, intrinsics and the standard
// routines (strings, dates, numbers, exception text), on the conversions of the runtime layer.
#include "pscompiler.h"
#include "psops.h"

#include "rtlconvert.h"
#include "rtlexceptions.h"
#include "rtlformat.h"

#include <QVariant>
#include <cmath>

namespace kelscript
{

namespace
{

// Builds the names a script can use without declaring them and carries out Format. stdRoutines
// pairs Pascal headings with C++ lambdas, and stdDecls parses the headings into routines and
// symbols. builtinSymbols holds types, constants and intrinsics, which have no C++ body here. Both
// tables are made on first use and then shared by the whole process. The lambdas reach their
// arguments through A, which follows a var parameter to the caller's own slot, so one call serves
// for reading a value and for writing a variable.
Value &A(Value *args, int i)
{
    return args[i].k == VK::Ref ? *args[i].ref : args[i];
}

struct StdRoutine {
    const char *decl;
    NativeImpl fn;
};

// Takes the text by value, so a fresh conversion result is moved into the slot and not copied.
void strResult(Value &r, QString s)
{
    setStr(r, std::move(s));
}

// The heading text fixes the argument order that the lambda relies on: in Copy, S is argument 0,
// Index 1 and Count 2. Change a heading and the indexes in its lambda must change with it.
std::vector<StdRoutine> stdRoutines()
{
    return {
        {"function IntToStr(Value: Int64): String",
         [](Ctx &, Value *a, Value &r) { strResult(r, IntToStr(A(a, 0).i)); }},
        {"function StrToInt(S: String): Integer",
         [](Ctx &, Value *a, Value &r) { r.setInt(StrToInt(vstr(A(a, 0)))); }},
        {"function StrToIntDef(S: String; Default: Integer): Integer",
         [](Ctx &, Value *a, Value &r) { r.setInt(StrToIntDef(vstr(A(a, 0)), int(A(a, 1).i))); }},
        {"function FloatToStr(Value: Extended): String",
         [](Ctx &, Value *a, Value &r) { strResult(r, FloatToStr(A(a, 0).d)); }},
        {"function StrToFloat(S: String): Extended",
         [](Ctx &, Value *a, Value &r) { r.setFloat(StrToFloat(vstr(A(a, 0)))); }},
        {"function UpperCase(S: String): String",
         [](Ctx &, Value *a, Value &r) { strResult(r, vstr(A(a, 0)).toUpper()); }},
        {"function LowerCase(S: String): String",
         [](Ctx &, Value *a, Value &r) { strResult(r, vstr(A(a, 0)).toLower()); }},
        {"function Trim(S: String): String",
         [](Ctx &, Value *a, Value &r) {
             // Blank here means any code unit up to the space, so tabs, line ends and other
             // control characters go too. For "  a b " the bounds end at b = 2 and e = 5, which
             // leaves "a b".
             const QString &s = vstr(A(a, 0));
             qsizetype b = 0, e = s.size();
             while (b < e && s[b].unicode() <= ' ')
                 ++b;
             // Stopping at b matters for an all-blank text: the first loop has already reached the
             // end, so nothing is looked at twice and the result is empty.
             while (e > b && s[e - 1].unicode() <= ' ')
                 --e;
             strResult(r, s.mid(b, e - b));
         }},
        {"function TrimLeft(S: String): String",
         [](Ctx &, Value *a, Value &r) {
             const QString &s = vstr(A(a, 0));
             qsizetype b = 0;
             while (b < s.size() && s[b].unicode() <= ' ')
                 ++b;
             strResult(r, s.mid(b));
         }},
        {"function TrimRight(S: String): String",
         [](Ctx &, Value *a, Value &r) {
             const QString &s = vstr(A(a, 0));
             qsizetype e = s.size();
             while (e > 0 && s[e - 1].unicode() <= ' ')
                 --e;
             strResult(r, s.left(e));
         }},
        {"function Copy(S: String; Index, Count: Integer): String",
         [](Ctx &, Value *a, Value &r) {
             const QString &s = vstr(A(a, 0));
             qint64 index = A(a, 1).i, count = A(a, 2).i;
             // A start before the text counts as 1 and Count stays as given: Copy('abc', 0, 2)
             // gives 'ab'.
             if (index < 1)
                 index = 1;
             if (index > s.size() || count <= 0) {
                 strResult(r, QString());
                 return;
             }
             // Count is cut down while still 64 bits wide, and mid stops at the end of the text by
             // itself. Copy('hello', 4, 10) becomes mid(3, 5) and gives 'lo'.
             strResult(r, s.mid(qsizetype(index - 1), qsizetype(std::min<qint64>(count, s.size()))));
         }},
        {"function Pos(SubStr, S: String): Integer",
         [](Ctx &, Value *a, Value &r) {
             const QString &sub = vstr(A(a, 0));
             // indexOf counts from 0 and gives -1 for no match, so adding 1 yields both the Pascal
             // position and 0 for "not found". The empty substring needs its own case because
             // indexOf would find it at 0.
             r.setInt(sub.isEmpty() ? 0 : vstr(A(a, 1)).indexOf(sub) + 1);
         }},
        {"procedure Delete(var S: String; Index, Count: Integer)",
         [](Ctx &, Value *a, Value &) {
             Value &v = A(a, 0);
             const qint64 len = vstr(v).size();
             const qint64 index = A(a, 1).i, count = A(a, 2).i;
             // Out-of-range requests leave before mutStr, so the string is neither changed nor
             // made unique for nothing.
             if (index < 1 || index > len || count <= 0)
                 return;
             // Count is limited to what follows Index: with 'hello', Index 4 and Count 10, 5 - 4 +
             // 1 = 2 characters go and 'hel' stays.
             mutStr(v).remove(qsizetype(index - 1), qsizetype(std::min(count, len - index + 1)));
             // The length changed in place, so the cells charged to the memory limit must be
             // worked out again.
             recountStr(v);
         }},
        {"procedure Insert(Source: String; var S: String; Index: Integer)",
         [](Ctx &c, Value *a, Value &) {
             // A copy and not a reference: in Insert(s, s, 1) source and target are the same text,
             // and the source must stay whole while the target is written.
             const QString src = vstr(A(a, 0));
             Value &v = A(a, 1);
             const qint64 len = vstr(v).size();
             qint64 index = A(a, 2).i;
             if (src.isEmpty())
                 return;
             // The full new length is checked before the write, so a refusal leaves the caller's
             // string as it was.
             checkStringSize(c, len + src.size(), 0, 0);
             // An index outside the text goes to the nearer end: for 'abc', 0 inserts in front and
             // 99 becomes 4, which appends.
             index = std::clamp<qint64>(index, 1, len + 1);
             mutStr(v).insert(qsizetype(index - 1), src);
             recountStr(v);
         }},
        {"function Now: TDateTime", [](Ctx &, Value *, Value &r) { r.setFloat(Now()); }},
        {"function Date: TDateTime", [](Ctx &, Value *, Value &r) { r.setFloat(Date()); }},
        {"function Time: TDateTime", [](Ctx &, Value *, Value &r) { r.setFloat(Time()); }},
        {"function DateToStr(D: TDateTime): String",
         [](Ctx &, Value *a, Value &r) { strResult(r, DateToStr(A(a, 0).d)); }},
        {"function StrToDate(S: String): TDateTime",
         [](Ctx &, Value *a, Value &r) { r.setFloat(StrToDate(vstr(A(a, 0)))); }},
        {"function FormatDateTime(Format: String; DateTime: TDateTime): String",
         [](Ctx &, Value *a, Value &r) { strResult(r, FormatDateTime(vstr(A(a, 0)), A(a, 1).d)); }},
        {"function EncodeDate(Year, Month, Day: Word): TDateTime",
         [](Ctx &, Value *a, Value &r) {
             r.setFloat(EncodeDate(int(A(a, 0).i), int(A(a, 1).i), int(A(a, 2).i)));
         }},
        {"procedure DecodeDate(DateTime: TDateTime; var Year, Month, Day: Word)",
         [](Ctx &, Value *a, Value &) {
             int y = 0, m = 0, d = 0;
             DecodeDate(A(a, 0).d, y, m, d);
             // Only the integer part of the slot is written and its kind stays, so this relies on
             // the variable already holding an integer, as the var Word parameters demand.
             A(a, 1).i = y;
             A(a, 2).i = m;
             A(a, 3).i = d;
         }},
        {"function Round(E: Extended): Int64",
         [](Ctx &c, Value *a, Value &r) {
             const double v = A(a, 0).d;
             // NaN and infinities have no integer value, and 9.2e18 lies just below 2^63 (about
             // 9.223e18), so what passes fits an Int64. fail does not return.
             if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
                 c.fail(ErOutOfRange);
             r.setInt(Round(v));
         }},
        {"function Trunc(E: Extended): Int64",
         [](Ctx &c, Value *a, Value &r) {
             const double v = A(a, 0).d;
             if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
                 c.fail(ErOutOfRange);
             r.setInt(Trunc(v));
         }},
        {"function ExceptionToString(Er: TIFException; Param: String): String",
         [](Ctx &, Value *a, Value &r) {
             strResult(r, exceptionText(TIFException(A(a, 0).i), vstr(A(a, 1))));
         }},
    };
}

} // namespace

// The table is made once and not deleted, so routine pointers taken from it stay valid until the
// process ends.
const LibraryDecls &stdDecls()
{
    static const LibraryDecls *decls = [] {
        auto *d = new LibraryDecls;
        for (auto &sr : stdRoutines()) {
            std::unique_ptr<Routine> r = Compiler::parseHeading(QString::fromLatin1(sr.decl), *d);
            r->native = std::move(sr.fn);
            Symbol &s = d->symbols[r->key];
            s.kind = Symbol::Proc;
            s.name = r->name;
            // The symbol only borrows the routine; the list owns it. Moving the unique_ptr into
            // the list does not move the Routine itself, so this pointer stays good.
            s.routine = r.get();
            d->routines.push_back(std::move(r));
        }
        return d;
    }();
    return *decls;
}

const SymbolTable &builtinSymbols()
{
    static const SymbolTable table = [] {
        SymbolTable t;
        const BuiltinTypes &B = builtins();
        // Keys are upper case, which makes lookup independent of case, while the symbol keeps the
        // usual spelling.
        auto type = [&](const char *name, const Type *ty) {
            Symbol s;
            s.kind = Symbol::TypeSym;
            s.name = QString::fromLatin1(name);
            s.type = ty;
            t.insert(s.name.toUpper(), s);
        };
        type("Integer", B.Integer);
        // An alias shares the Type object, so LongInt and Integer are one type and need no
        // conversion.
        type("LongInt", B.Integer);
        type("Cardinal", B.Cardinal);
        type("LongWord", B.Cardinal);
        type("Word", B.Word);
        type("Byte", B.Byte);
        type("SmallInt", B.SmallInt);
        type("ShortInt", B.ShortInt);
        type("Int64", B.Int64);
        type("Boolean", B.Boolean);
        type("Char", B.Char);
        type("String", B.String);
        type("Double", B.Double);
        type("Extended", B.Extended);
        type("Single", B.Single);
        type("Currency", B.Currency);
        type("TDateTime", B.TDateTime);
        type("TObject", B.TObject);
        type("TIFException", B.TIFException);
        auto constant = [&](const QString &name, const Type *ty, qint64 v) {
            Symbol s;
            s.kind = Symbol::Const;
            s.name = name;
            s.type = ty;
            s.value.setInt(v);
            t.insert(name.toUpper(), s);
        };
        constant(QStringLiteral("True"), B.Boolean, 1);
        constant(QStringLiteral("False"), B.Boolean, 0);
        constant(QStringLiteral("MaxInt"), B.Integer, INT32_MAX);
        // A code's value is its place in enumNames. ExceptionToString casts that number back to
        // TIFException, so the list must keep the order of the C++ enum.
        for (size_t n = 0; n < B.TIFException->enumNames.size(); ++n)
            constant(B.TIFException->enumNames[n], B.TIFException, qint64(n));
        // An intrinsic carries an id and no heading, so it is not tied to one parameter list:
        // SetLength takes a string or an array.
        auto intrinsic = [&](const char *name, int id) {
            Symbol s;
            s.kind = Symbol::Intrinsic;
            s.name = QString::fromLatin1(name);
            s.intrinsic = id;
            t.insert(s.name.toUpper(), s);
        };
        intrinsic("Length", inLength);
        intrinsic("SetLength", inSetLength);
        intrinsic("High", inHigh);
        intrinsic("Low", inLow);
        intrinsic("Inc", inInc);
        intrinsic("Dec", inDec);
        intrinsic("Ord", inOrd);
        intrinsic("Chr", inChr);
        intrinsic("Succ", inSucc);
        intrinsic("Pred", inPred);
        intrinsic("Assigned", inAssigned);
        intrinsic("Abs", inAbs);
        intrinsic("Random", inRandom);
        intrinsic("Format", inFormat);
        intrinsic("RaiseException", inRaiseException);
        intrinsic("Exit", inExit);
        intrinsic("Break", inBreak);
        intrinsic("Continue", inContinue);
        intrinsic("ExceptionType", inExceptionType);
        intrinsic("ExceptionParam", inExceptionParam);
        return t;
    }();
    return table;
}

// The declared type picks the conversion, because the slot alone cannot tell a Char or a Boolean
// from an Integer.
void formatArgs(Ctx &c, const QString &fmt, const std::vector<std::pair<const Type *, Value>> &args,
                Value &out, int row, int col)
{
    QList<QVariant> list;
    for (const auto &a : args) {
        const Type *t = a.first;
        switch (t->kind) {
        case TK::Float:
            list.append(a.second.d);
            break;
        case TK::String:
            list.append(vstr(a.second));
            break;
        case TK::Char:
            // The slot holds the character's code; passed on as a number, 'A' would reach Format
            // as 65.
            list.append(QString(QChar(char16_t(a.second.i))));
            break;
        case TK::Boolean:
            list.append(bool(a.second.i));
            break;
        default:
            // Reads the integer part, which suits integers and enumerations. A type that keeps its
            // value elsewhere needs a case of its own.
            list.append(a.second.i);
            break;
        }
    }
    try {
        setStr(out, Format(fmt, list));
    } catch (const Exception &e) {
        // A runtime-layer exception becomes a script error with the same message at the caller's
        // position. Since setStr comes after Format, out is still unchanged.
        c.fail(erException, e.Message(), row, col);
    }
}

} // namespace kelscript
