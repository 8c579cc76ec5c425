// Script import of unit codes.
#include "kelc_codes.h"

#include "codes.h"
#include "kelscript.h"

using namespace kelscript;

namespace
{

// Scripts may pass a longer text where one character is declared: "abc" gives 'a'. An empty text
// gives the null character, so the routine is still called instead of an index going out of range.
QChar charArg(const NativeCall &call, int i)
{
    const QString s = call.toString(i);
    return s.isEmpty() ? QChar() : s[0];
}

// The script value arrives as 64 bits and is narrowed to an int, which keeps the low 32 bits:
// 4294967297 becomes 1. Where the size of an argument matters, test it before narrowing, as
// widthArg does.
int intArg(const NativeCall &call, int i)
{
    return int(call.toInt(i));
}

// The width a text is padded to: no longer than the longest string a script may hold (2^27
// characters), which would only take the memory and time of the program.
int widthArg(const NativeCall &call, int i)
{
    // Kept in 64 bits until the limit has been tested. Narrowed first, 4294967301 would turn into
    // 5 and pass. A width of exactly 134217728 is still accepted, and a negative one goes on to
    // the padding routine unchanged.
    const qint64 width = call.toInt(i);
    if (width > (qint64(1) << 27))
        call.raise(erCustomError, QStringLiteral("A text of %1 characters is too long").arg(width));
    return int(width);
}

// Pairs the declaration in script syntax with the function that runs for it. Nothing compares the
// two here: the indexes used in the function must follow the parameter order of the declaration,
// counted from 0, and the type given to setResult must suit the declared result.
struct CodesRoutine {
    const char *declaration;
    NativeFunction bind;
};

} // namespace

// Builds a table of declarations with their adapters and hands it to the library row by row. A
// further routine needs only a row in the table; the three helpers at the top cover the common
// signatures and the remaining rows spell out their own argument handling.
void SIRegister_codes(ScriptLibrary &aLibrary)
{
    using S = QString (*)(const QString &);
    // Wraps a routine that takes one string and returns one. The parameter type S makes the
    // compiler pick the matching overload and reject a routine of another signature. The pointer
    // is captured by value, so the adapter does not depend on this function's locals.
    auto text = [](S fn) { return [fn](NativeCall &c) { c.setResult(fn(c.toString(0))); }; };
    // The same for routines that take one string and return a bool, whether they merely test the
    // text or act on it, as CreateFullDirectory does.
    auto test = [](bool (*fn)(const QString &)) {
        return [fn](NativeCall &c) { c.setResult(fn(c.toString(0))); };
    };
    // Gives the routine the script's own list by reference, not a copy, so what is written to it
    // is seen by the script. That is how EncodeMemo and DecodeMemo return their result through the
    // second argument. A nil list is raised as a script error before it could be dereferenced.
    auto lines = [](NativeCall &c, int i) -> TStringList & {
        TStringList *list = c.get<TStringList *>(i);
        if (!list)
            c.raise(erNullPointerException, QStringLiteral("Nil string list"));
        return *list;
    };
    // The declared type decides how an argument is read: CHAR through charArg, INTEGER and BYTE
    // through intArg, TSTRINGS through lines, and TDATETIME as a floating-point number. The two
    // padding routines use widthArg instead of intArg, because the width alone decides how long
    // their result can get. SETBIT shows the numbering: value 0, bit 1, checked 2.
    const CodesRoutine routines[] = {
        {"Procedure ENCODEMEMO( SOURCE, TARGET : TSTRINGS)",
         [lines](NativeCall &c) { EncodeMemo(lines(c, 0), lines(c, 1)); }},
        {"Procedure DECODEMEMO( SOURCE, TARGET : TSTRINGS)",
         [lines](NativeCall &c) { DecodeMemo(lines(c, 0), lines(c, 1)); }},
        {"Function ENCODEPASSWD( TEXT : STRING) : STRING", text(EncodePasswd)},
        {"Function DECODEPASSWD( TEXT : STRING) : STRING", text(DecodePasswd)},
        {"Function ADVENCODEPASSWD( TEXT : STRING) : STRING", text(AdvEncodePasswd)},
        {"Function ADVDECODEPASSWD( TEXT : STRING) : STRING", text(AdvDecodePasswd)},
        {"Function CHANGESTRING( TEXT, FIND, REPLACE : STRING) : STRING",
         [](NativeCall &c) { c.setResult(ChangeString(c.toString(0), c.toString(1), c.toString(2))); }},
        {"Function DELSPACES( TEXT : STRING) : STRING", text(DelSpaces)},
        {"Function DELCHARS( TEXT : STRING; CH : CHAR) : STRING",
         [](NativeCall &c) { c.setResult(DelChars(c.toString(0), charArg(c, 1))); }},
        {"Function WORKSPACES( TEXT, MASK : STRING) : STRING",
         [](NativeCall &c) { c.setResult(WorkSpaces(c.toString(0), c.toString(1))); }},
        {"Function EXPANDWORD( ASOURCE, ACHARS : STRING; AWORD : INTEGER) : STRING",
         [](NativeCall &c) { c.setResult(ExpandWord(c.toString(0), c.toString(1), intArg(c, 2))); }},
        {"Function GETLASTDAY( MONTH, YEAR : INTEGER) : INTEGER",
         [](NativeCall &c) { c.setResult(GetLastDay(intArg(c, 0), intArg(c, 1))); }},
        {"Function BOOLTOSTR( B : BOOLEAN) : STRING",
         [](NativeCall &c) { c.setResult(BoolToStr(c.toBool(0))); }},
        {"Function STRTOBOOL( TEXT : STRING) : BOOLEAN", test(StrToBool)},
        {"Function DELTAGS( TEXT : STRING) : STRING", text(DelTags)},
        {"Function DROPENTERS( TEXT : STRING) : STRING", text(DropEnters)},
        {"Function LEADINGZERO( ANUMBER : INTEGER; ASCALE : BYTE) : STRING",
         [](NativeCall &c) { c.setResult(LeadingZero(intArg(c, 0), intArg(c, 1))); }},
        {"Function LEADINGLEFTCHAR( TEXT : STRING; WIDTH : INTEGER; CH : CHAR) : STRING",
         [](NativeCall &c) { c.setResult(LeadingLeftChar(c.toString(0), widthArg(c, 1), charArg(c, 2))); }},
        {"Function LEADINGRIGHTCHAR( TEXT : STRING; WIDTH : INTEGER; CH : CHAR) : STRING",
         [](NativeCall &c) { c.setResult(LeadingRightChar(c.toString(0), widthArg(c, 1), charArg(c, 2))); }},
        {"Function ISVALIDINTEGER( TEXT : STRING) : BOOLEAN", test(IsValidInteger)},
        {"Function ALPHASORT( TEXT : STRING) : STRING", text(AlphaSort)},
        {"Function CONVERTNUMBER( TEXT : STRING) : STRING", text(ConvertNumber)},
        {"Function STRTOCZDATE( ADATE : STRING) : TDATETIME",
         [](NativeCall &c) { c.setResult(StrToCZDate(c.toString(0))); }},
        {"Function DATETOCZSTR( DATE : TDATETIME) : STRING",
         [](NativeCall &c) { c.setResult(DateToCZStr(c.toFloat(0))); }},
        {"Function RTFTOSTR( LINES : TSTRINGS) : STRING",
         [lines](NativeCall &c) { c.setResult(RtfToStr(lines(c, 0))); }},
        {"Function CHANGECHAR( TEXT, FIND, REPLACE : STRING) : STRING",
         [](NativeCall &c) { c.setResult(ChangeChar(c.toString(0), c.toString(1), c.toString(2))); }},
        {"Function STR2HTML( TEXT : STRING) : STRING", text(Str2HTML)},
        {"Function SELECTNETDIRECTORY( TITLE : STRING) : STRING", text(SelectNetDirectory)},
        {"Function SELECTFILENAME( PATTERN : STRING) : STRING", text(SelectFileName)},
        {"Function SAVEFILENAME( PATTERN : STRING) : STRING", text(SaveFileName)},
        {"Function EXTRACTDIRFILENAME( PATH, DIR : STRING) : STRING",
         [](NativeCall &c) { c.setResult(ExtractDirFileName(c.toString(0), c.toString(1))); }},
        {"Function EXTRACTFILENOEXT( PATH : STRING) : STRING", text(ExtractFileNoExt)},
        {"Procedure ONELINETOSTRINGS( var ASTRINGS : TSTRINGS)",
         [lines](NativeCall &c) { OneLineToStrings(lines(c, 0)); }},
        {"Function BACKSLASHTODIR( DIR : STRING) : STRING", text(BackSlashToDir)},
        {"Procedure NOCOMMENT( var ASL : TSTRINGS)", [lines](NativeCall &c) { NoComment(lines(c, 0)); }},
        {"Function ISBLANKSTRING( TEXT : STRING) : BOOLEAN", test(IsBlankString)},
        {"Procedure EMPTYDIRECTORY( ADIR : STRING; AMASK : STRING)",
         [](NativeCall &c) { EmptyDirectory(c.toString(0), c.toString(1)); }},
        {"Function LONGTIMETOSTR( DATETIME : TDATETIME) : STRING",
         [](NativeCall &c) { c.setResult(LongTimeToStr(c.toFloat(0))); }},
        {"Function GETBIT( AVALUE : INTEGER; ABIT : BYTE) : BOOLEAN",
         [](NativeCall &c) { c.setResult(GetBit(intArg(c, 0), intArg(c, 1))); }},
        {"Function SETBIT( AVALUE : INTEGER; ABIT : BYTE; ACHECKED : BOOLEAN) : INTEGER",
         [](NativeCall &c) { c.setResult(SetBit(intArg(c, 0), intArg(c, 1), c.toBool(2))); }},
        {"Function FILLEDSTR( TEXT : STRING) : BOOLEAN", test(FilledStr)},
        {"Function ENCODEMILTILINESTRING( TEXT : STRING) : STRING", text(EncodeMiltiLineString)},
        {"Function DECODEMILTILINESTRING( TEXT : STRING) : STRING", text(DecodeMiltiLineString)},
        {"Function ENCODEMILTILINEWEBSTRING( TEXT : STRING) : STRING", text(EncodeMiltiLineWebString)},
        {"Function INTTOSTRFILESIZE( AFILESIZE : DOUBLE) : STRING",
         [](NativeCall &c) { c.setResult(IntToStrFileSize(c.toFloat(0))); }},
        {"Function CREATEFULLDIRECTORY( PATH : STRING) : BOOLEAN", test(CreateFullDirectory)},
        {"Function GETFILESIZE( FILENAME : STRING) : INT64",
         [](NativeCall &c) { c.setResult(GetFileSize(c.toString(0))); }},
        {"Function COPYTEXTFILE( SOURCE, TARGET : STRING) : BOOLEAN",
         [](NativeCall &c) { c.setResult(CopyTextFile(c.toString(0), c.toString(1))); }},
        {"Function GETDATESTRING( DATE : TDATETIME) : STRING",
         [](NativeCall &c) { c.setResult(GetDateString(c.toFloat(0))); }},
    };
    // The declarations are plain ASCII, so fromLatin1 converts them without loss; keep new ones to
    // ASCII as well. Routines are added in table order.
    for (const CodesRoutine &r : routines)
        aLibrary.addFunction(QString::fromLatin1(r.declaration), r.bind);
}
