// Unit codes of tb_nonvisual: the small routines every other unit calls — text escaping for
// one-line storage, character and word operations, bit flags, Czech date texts, file and
// directory chores, file dialogs and a keyless password scrambler. Scripts call most of them by
// these names, so their behaviour at the edges is visible to users.
#pragma once

#include <QString>
#include <functional>

#include "rtl.h"

// Escaping and line folding ---------------------------------------------------------------------

// CR LF becomes "\N", a lone CR "\r", a lone LF "\n", "\" becomes "\\": every break comes back
// as it was.
QString MemoToLine(const QString &text);
// The reverse: "\N" gives CR LF, "\r" CR, "\n" LF, "\\" a backslash; any other escape and a
// trailing "\" vanish.
QString LineToMemo(const QString &text);
// Escapes a multi-line text for one ini or language line: CR (with a following LF) becomes "/n",
// "/" becomes "//". (The names are swapped against what they do; scripts call them so.)
QString DecodeMiltiLineString(const QString &text);
// The reverse of DecodeMiltiLineString: "//" gives "/", "/n" CR LF; other escapes vanish.
QString EncodeMiltiLineString(const QString &text);
QString EncodeMiltiLineWebString(const QString &text); // unchanged
// Escapes one field value of a text table: LF "\d", CR "\n", space ".", "." "\.", "\" "\\", "|" "\/".
QString GetRadek(const QString &text);
// Lines escaped with GetRadek, each ended by "\M", joined and cut into lines of 80 characters.
void EncodeMemo(const TStrings &lines, TStrings &out);
// The reverse of EncodeMemo; an escape split over two input lines is joined.
void DecodeMemo(const TStrings &lines, TStrings &out);
QString Str2HTML(const QString &text);   // CR "<br>", LF dropped
QString DropEnters(const QString &text); // CR ";", LF dropped
// Drops markup by counting "<" up and ">" down; text shows only at count 0.
QString DelTags(const QString &text);
// Each CR inside a line starts a new line; characters below a space are dropped.
void OneLineToStrings(TStrings &lines);
// Cuts each line before its first "//" outside quotes (quote state carries over lines).
void NoComment(TStrings &lines);
QString RtfToStr(const TStrings &lines); // each line followed by CR LF
// StrToRtf loads a rich edit control: controls/codesrichedit.h.

// Characters, words and small conversions (positions are 1-based) -------------------------------

int FindLeftChar(const QString &text, int from, QChar ch, int n);
int FindRightChar(const QString &text, int from, QChar ch, int n);
// Each occurrence of find gets its first character replaced by replace's first character.
QString ChangeChar(const QString &text, const QString &find, const QString &replace);
// Replaces occurrences of find, scanning from the end of the text towards its start.
QString ChangeString(const QString &text, const QString &find, const QString &replace);
QString DelSpaces(const QString &text);
QString DelChars(const QString &text, QChar ch);
// The n-th (from 1) non-empty word; words are separated by any of delimiters (without case).
QString ExpandWord(const QString &text, const QString &delimiters, int n);
// Lays a delimited text out in columns: each run of spaces in mask is a column width, each other
// mask character the delimiter that ends the column.
QString WorkSpaces(const QString &text, const QString &mask);
QString AlphaSort(const QString &text);
// The last width characters of value padded with 19 zeros ("007" for 7, 3).
QString LeadingZero(int value, int width);
QString LeadingLeftChar(const QString &text, int width, QChar ch);
QString LeadingRightChar(const QString &text, int width, QChar ch);
bool FilledStr(const QString &text);
bool IsBlankString(const QString &text);
bool IsValidInteger(const QString &text);   // digits only after trimming; "" is valid
QString ConvertNumber(const QString &text); // swaps the first "," to "." or else "." to ","
QString BoolToStr(bool b);                  // "True" / "False"
bool StrToBool(const QString &text);        // "true" in any case or "1"

// Bits 0 to 31 of a 32-bit value; any other bit is never set and cannot be set.
bool GetBit(int value, int bit);
int SetBit(int value, int bit, bool on);

// Dates and times ---------------------------------------------------------------------------------

int GetYear(TDateTime date);
QString GetDateString(TDateTime date);     // "yymmdd"
QString LongTimeToStr(TDateTime dateTime); // "hh:nn:ss.zzz"
QString DateToCZStr(TDateTime date);       // "dd.mm.yyyy"
// Parses "d.m", "d.m.y" (y below 100 is 20yy): EAbort "Chybný formát zápisu data :<text>" for a
// malformed text, EConvertError for an impossible date.
TDateTime StrToCZDate(const QString &text);
int GetLastDay(int month, int year); // 28 to 31; 0 for a month outside 1 to 12

// Files and directories -----------------------------------------------------------------------------

bool CopyTextFile(const QString &source, const QString &target); // false when anything fails
qint64 GetFileSize(const QString &fileName);                     // EInOutError when unreadable
// Creates every missing level of the path ("\" or "/" separated, "/" accepted); false when the
// directory does not exist afterwards or the path names a Windows drive.
bool CreateFullDirectory(const QString &path);
QString IntToStrFileSize(double size); // "999 B", "1,0 kB", "1,500 mB"
// Deletes the files in dir that match mask (hidden ones included, no sub-directories). Throws
// EInOutError, deleting nothing, for an empty directory, "/", the home directory or a mask that
// names another directory; false when a file could not be deleted.
bool EmptyDirectory(const QString &dir, const QString &mask);
QString BackSlashToDir(const QString &dir); // the directory with a trailing separator
// "a.b.c" gives "a.b"; ".profile" stays.
QString ExtractFileNoExt(const QString &path);
// What follows dir in path when path starts with dir (compared without case), else the path;
// the case of the path is kept.
QString ExtractDirFileName(const QString &path, const QString &dir);

// Dialogs ---------------------------------------------------------------------------------------------

// What the three dialogs ask the GUI for. Filter is "*.ext|*.ext" (description|pattern).
struct TFileDialogRequest {
    enum Kind { SelectDirectory, OpenFile, SaveFile };
    Kind kind = OpenFile;
    QString title;
    QString initialDir;
    QString filter;
    QString defaultExt; // without the dot
    QString fileName;   // preset name (save)
    bool promptOverwrite = false;
};
// The GUI sets the hook when it starts (tests set their own); it answers the chosen path or the
// empty text on cancel. Without a hook every dialog answers the empty text.
using TFileDialogHook = std::function<QString(const TFileDialogRequest &)>;
void SetFileDialogHook(TFileDialogHook hook);
const TFileDialogHook &GetFileDialogHook();
// Asks the hook for a dialog described in full (forms that set filter and options themselves).
QString RunFileDialog(const TFileDialogRequest &request);

QString SelectNetDirectory(const QString &title);
int BrowserCallBack(void *wnd, unsigned msg, qintptr lParam, qintptr data); // does nothing, 0
QString SelectFileName(const QString &pattern);
QString SaveFileName(const QString &pattern);

// Password scrambler: keeps a password from being read at a glance, nothing more; it protects
// no secret. Texts are limited to 255 bytes of the ANSI code page.
QString EncodePasswd(const QString &text);
QString DecodePasswd(const QString &text);
QString AdvEncodePasswd(const QString &text);
QString AdvDecodePasswd(const QString &text);
