// Script import of the registry and of ini files.
#include "kelc_inireg.h"

#include <algorithm>

#include "rtlconvert.h"
#include "rtlexceptions.h"

using namespace kelscript;

// ---- the registry as an ini file -----------------------------------------------------------

TRegIniFile::TRegIniFile(const QString &aFileName) : FileName(aFileName)
{
    // The file name is a key path here. The key is opened, and created if absent, on this object's
    // own registry; an empty name opens nothing.
    if (!aFileName.isEmpty())
        OpenKey(aFileName, true);
    // The path is fixed once, at construction. Sections are looked up below it, so a later OpenKey
    // on this object does not move them.
    m_base = CurrentPath();
}

// Opens the key of a section on a registry object lent by the caller, below m_base and under this
// object's current RootKey. The result tells whether the key is open; the callers turn a failure
// into a default, an empty list or an exception.
bool TRegIniFile::openSection(TRegistry &aReg, const QString &aSection, bool aCreate) const
{
    // Copied at each call, so a root changed after construction takes effect on the next read or
    // write.
    aReg.RootKey = RootKey;
    QString path = m_base;
    // The separator is added only between two parts: base "Software\App" and section "Window" give
    // "Software\App\Window", while an empty base gives just "Window". An empty section stands for
    // the base key itself.
    if (!aSection.isEmpty())
        path += (path.isEmpty() ? QString() : QStringLiteral("\\")) + aSection;
    // The leading backslash makes the path count from the root key.
    const QString key = u'\\' + path;
    // Reading uses the read-only open, which creates nothing, so looking for a missing section
    // leaves no key behind.
    return aCreate ? aReg.OpenKey(key, true) : aReg.OpenKeyReadOnly(key);
}

// A missing section and a missing value both give the default. A registry object of its own is
// used for the call, so the key this object has open stays as it is.
QString TRegIniFile::ReadString(const QString &aSection, const QString &aIdent, const QString &aDefault) const
{
    TRegistry reg;
    if (!openSection(reg, aSection, false) || !reg.ValueExists(aIdent))
        return aDefault;
    return reg.ReadString(aIdent);
}

int TRegIniFile::ReadInteger(const QString &aSection, const QString &aIdent, int aDefault) const
{
    TRegistry reg;
    // The existence test comes before the read, so the default stands in for an absent value and
    // the read itself is not asked about one.
    if (!openSection(reg, aSection, false) || !reg.ValueExists(aIdent))
        return aDefault;
    // Written as a number or, by other programs, as its text.
    if (reg.GetDataType(aIdent) == rdInteger)
        return reg.ReadInteger(aIdent);
    // A value stored as the text "42" gives 42; text that is no number gives the default.
    return StrToIntDef(reg.ReadString(aIdent), aDefault);
}

// Any number but 0 counts as true, so a stored 5 reads as true. The default travels as 1 or 0, and
// comes back unchanged when the value is missing or is not a number.
bool TRegIniFile::ReadBool(const QString &aSection, const QString &aIdent, bool aDefault) const
{
    return ReadInteger(aSection, aIdent, aDefault ? 1 : 0) != 0;
}

// Creates the section if needed and stores the value as text. A section that cannot be opened
// raises an exception, whereas the reading methods fall back on their default.
void TRegIniFile::WriteString(const QString &aSection, const QString &aIdent, const QString &aValue)
{
    TRegistry reg;
    if (!openSection(reg, aSection, true))
        throw ERegistryException(QStringLiteral("Failed to create key %1").arg(aSection));
    reg.WriteString(aIdent, aValue);
}

void TRegIniFile::WriteInteger(const QString &aSection, const QString &aIdent, int aValue)
{
    TRegistry reg;
    if (!openSection(reg, aSection, true))
        throw ERegistryException(QStringLiteral("Failed to create key %1").arg(aSection));
    // Stored as a number, not as text; ReadInteger tells the two apart by the data type.
    reg.WriteInteger(aIdent, aValue);
}

void TRegIniFile::WriteBool(const QString &aSection, const QString &aIdent, bool aValue)
{
    // Goes through the integer form, so the registry holds the number 1 or 0 and ReadBool finds it
    // by way of ReadInteger.
    WriteInteger(aSection, aIdent, aValue ? 1 : 0);
}

// Gives the names of the values without their contents. A missing section gives the same empty
// list as a section without values; SectionExists tells them apart.
QStringList TRegIniFile::ReadSection(const QString &aSection) const
{
    TRegistry reg;
    return openSection(reg, aSection, false) ? reg.GetValueNames() : QStringList();
}

// The sections are the keys directly below the base key; keys nested deeper are not listed.
QStringList TRegIniFile::ReadSections() const
{
    TRegistry reg;
    return openSection(reg, QString(), false) ? reg.GetKeyNames() : QStringList();
}

// Builds one "name=value" line for each value, with the text chosen by data type. A missing
// section gives no lines.
QStringList TRegIniFile::ReadSectionValues(const QString &aSection) const
{
    QStringList lines;
    TRegistry reg;
    if (!openSection(reg, aSection, false))
        return lines;
    // A number is written in decimal, such as "Width=300"; binary data become lower-case hex
    // digits, so the bytes 0A FF give "0aff". Values of the other types are read as strings.
    for (const QString &name : reg.GetValueNames())
        lines << name + u'=' +
                     (reg.GetDataType(name) == rdInteger ? QString::number(reg.ReadInteger(name))
                      : reg.GetDataType(name) == rdBinary
                          ? QString::fromLatin1(reg.ReadBinaryData(name).toHex())
                          : reg.ReadString(name));
    return lines;
}

void TRegIniFile::EraseSection(const QString &aSection)
{
    TRegistry reg;
    reg.RootKey = RootKey;
    // Deletes the section by its path from the root, without opening it first: base "Software\App"
    // and section "Window" name the key "\Software\App\Window".
    reg.DeleteKey(u'\\' + m_base + u'\\' + aSection);
}

void TRegIniFile::DeleteKey(const QString &aSection, const QString &aIdent)
{
    TRegistry reg;
    // Deleting needs a writable key, and openSection opens one only together with aCreate. A
    // section that was absent therefore exists, empty, after the call.
    if (openSection(reg, aSection, true))
        reg.DeleteValue(aIdent);
}

// True as soon as the key can be opened for reading, even when it holds no values. The ini base
// class below judges by the keys in the section instead.
bool TRegIniFile::SectionExists(const QString &aSection) const
{
    TRegistry reg;
    return openSection(reg, aSection, false);
}

bool TRegIniFile::ValueExists(const QString &aSection, const QString &aIdent) const
{
    TRegistry reg;
    // The value is looked up only once the section is open; a missing section answers false.
    return openSection(reg, aSection, false) && reg.ValueExists(aIdent);
}

// ---- ini files -----------------------------------------------------------------------------

bool TCustomIniFile::SectionExists(const QString &aSection)
{
    // A section counts as present when it has at least one key, so an empty one is reported as
    // absent.
    return !ReadSection(aSection).isEmpty();
}

// Searches the key names of the section without regard to case, so "Width" also finds "WIDTH". A
// derived class can answer from its own store, as TScriptIniFile does.
bool TCustomIniFile::ValueExists(const QString &aSection, const QString &aIdent)
{
    return ReadSection(aSection).contains(aIdent, Qt::CaseInsensitive);
}

// Numbers, flags, dates and streams are all kept as text in this class and go through ReadString
// and WriteString, so a derived class has to supply just the text access.
int TCustomIniFile::ReadInteger(const QString &aSection, const QString &aIdent, int aDefault)
{
    // An empty default is passed down, so a missing key and an empty value both end in aDefault,
    // as does text that is no number.
    return StrToIntDef(ReadString(aSection, aIdent, QString()), aDefault);
}

void TCustomIniFile::WriteInteger(const QString &aSection, const QString &aIdent, int aValue)
{
    WriteString(aSection, aIdent, IntToStr(aValue));
}

bool TCustomIniFile::ReadBool(const QString &aSection, const QString &aIdent, bool aDefault)
{
    // The text "7" gives true and "0" gives false. For "yes", which is no number, the default
    // passes through as 1 or 0 and is returned.
    return ReadInteger(aSection, aIdent, aDefault ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString &aSection, const QString &aIdent, bool aValue)
{
    // Written as a digit and not as a word, because ReadBool parses a number.
    WriteString(aSection, aIdent, aValue ? QStringLiteral("1") : QStringLiteral("0"));
}

double TCustomIniFile::ReadFloat(const QString &aSection, const QString &aIdent, double aDefault)
{
    // Text that cannot be converted gives the default, with no exception to the caller.
    return StrToFloatDef(ReadString(aSection, aIdent, QString()), aDefault);
}

void TCustomIniFile::WriteFloat(const QString &aSection, const QString &aIdent, double aValue)
{
    // Written by FloatToStr and read by StrToFloatDef; the two must agree on the number format for
    // a value to survive the round trip.
    WriteString(aSection, aIdent, FloatToStr(aValue));
}

// The kind selects the parser: 'd' for a date, 't' for a time, and any other character for both
// together. The script import passes 'x' for the last case.
double TCustomIniFile::ReadDateTime(const QString &aSection, const QString &aIdent, double aDefault,
                                    char aKind)
{
    const QString text = ReadString(aSection, aIdent, QString());
    // A missing or empty value gets the default at once, without the cost of an exception.
    if (text.isEmpty())
        return aDefault;
    try {
        return aKind == 'd' ? StrToDate(text) : aKind == 't' ? StrToTime(text) : StrToDateTime(text);
    } catch (const EConvertError &) {
        // Text in another format counts as no value. Exceptions other than conversion errors still
        // reach the caller.
        return aDefault;
    }
}

void TCustomIniFile::WriteDateTime(const QString &aSection, const QString &aIdent, double aValue, char aKind)
{
    // The same kinds as in ReadDateTime, so a value must be read with the kind it was written
    // with: one written with 'd' has lost its time of day.
    WriteString(aSection, aIdent,
                aKind == 'd'   ? DateToStr(aValue)
                : aKind == 't' ? TimeToStr(aValue)
                               : DateTimeToStr(aValue));
}

// Decodes the hex text of a key into the stream and returns the number of bytes, 0 when there is
// nothing to decode; the stream is then left unchanged.
int TCustomIniFile::ReadBinaryStream(const QString &aSection, const QString &aIdent, TStream &aValue)
{
    const QString text = ReadString(aSection, aIdent, QString());
    // fromHex skips characters that are not hex digits, so blanks between the pairs do no harm:
    // "0A FF" gives two bytes.
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    if (bytes.isEmpty())
        return 0;
    // The bytes go in at the stream's current position, and the position is put back afterwards,
    // so the caller can read them without seeking.
    const qint64 pos = aValue.Position();
    aValue.WriteBuffer(bytes.constData(), bytes.size());
    aValue.SetPosition(pos);
    return int(bytes.size());
}

void TCustomIniFile::WriteBinaryStream(const QString &aSection, const QString &aIdent, TStream &aValue)
{
    // Takes what lies between the position and the end: a stream of 10 bytes at position 4 gives 6
    // bytes, stored as 12 hex digits. A caller who wants the whole stream has to go back to its
    // start first.
    QByteArray bytes(int(aValue.Size() - aValue.Position()), Qt::Uninitialized);
    // Reading moves the position, so the stream stands at its end afterwards.
    aValue.ReadBuffer(bytes.data(), bytes.size());
    // Upper-case digits are written; ReadBinaryStream accepts both cases.
    WriteString(aSection, aIdent, QString::fromLatin1(bytes.toHex().toUpper()));
}

// The settings live in a TIniFile owned by this object and freed with it. The sharing mode is
// passed straight on to it.
TScriptIniFile::TScriptIniFile(const QString &aFileName, TIniSharing aSharing)
    : m_ini(std::make_unique<TIniFile>(aFileName, aSharing))
{
}

QString TScriptIniFile::ReadString(const QString &aSection, const QString &aIdent, const QString &aDefault)
{
    return m_ini->ReadString(aSection, aIdent, aDefault);
}

// Called after each change made through this class. The ini object records a failed write as text,
// and this turns that text into an exception; an empty text means success.
void TScriptIniFile::checkWritten() const
{
    if (!m_ini->LastError().isEmpty())
        throw EInOutError(m_ini->LastError());
}

void TScriptIniFile::WriteString(const QString &aSection, const QString &aIdent, const QString &aValue)
{
    // The change goes to the ini object first, since its LastError is what the check then looks
    // at.
    m_ini->WriteString(aSection, aIdent, aValue);
    checkWritten();
}

void TScriptIniFile::EraseSection(const QString &aSection)
{
    // Erasing changes the file as a write does, so it is followed by the same check.
    m_ini->EraseSection(aSection);
    checkWritten();
}

void TScriptIniFile::DeleteKey(const QString &aSection, const QString &aIdent)
{
    m_ini->DeleteKey(aSection, aIdent);
    checkWritten();
}

bool TScriptIniFile::ValueExists(const QString &aSection, const QString &aIdent)
{
    // Asks the ini object directly and not by listing the section, as the base class would.
    return m_ini->ValueExists(aSection, aIdent);
}

// Passes text access on to the registry-backed object, so the conversions inherited from
// TCustomIniFile work on registry keys too.
QString TRegistryIniFile::ReadString(const QString &aSection, const QString &aIdent, const QString &aDefault)
{
    return m_reg.ReadString(aSection, aIdent, aDefault);
}

void TRegistryIniFile::WriteString(const QString &aSection, const QString &aIdent, const QString &aValue)
{
    // A section that cannot be created raises the exception of TRegIniFile::WriteString; there is
    // no LastError to check here.
    m_reg.WriteString(aSection, aIdent, aValue);
}

// ---- the script import ---------------------------------------------------------------------

namespace
{

// The registry's own errors reach the script as run-time errors with its text.
template <class T, class F> std::function<void(T &, NativeCall &)> guarded(F f)
{
    // The wrapped call is captured by value, because the returned function outlives this one: it
    // is kept in the binding and run when a script calls the method.
    return [f](T &o, NativeCall &c) {
        try {
            f(o, c);
        } catch (const ERegistryException &e) {
            // A new exception is thrown with the text alone. Exceptions of other types pass
            // through unchanged.
            throw Exception(e.Message());
        }
    };
}

// The predefined root handles of Windows are numbered upwards from this value; rootOf, hkeyOf and
// the script constants all derive theirs from it.
constexpr quint32 kHkeyBase = 0x80000000u;

// Turns the number a script uses for a root into the enum of the registry class; hkeyOf is the way
// back, and a root added to one has to be added to the other.
TRootKey rootOf(qint64 aHkey)
{
    // Cut to 32 bits first, so a handle that arrives as a negative number still matches:
    // -2147483647 becomes $80000001, the current user.
    switch (quint32(aHkey)) {
    case kHkeyBase + 0:
        return TRootKey::ClassesRoot;
    case kHkeyBase + 1:
        return TRootKey::CurrentUser;
    case kHkeyBase + 2:
        return TRootKey::LocalMachine;
    case kHkeyBase + 3:
        return TRootKey::Users;
    // The step from 3 to 5 leaves out HKEY_PERFORMANCE_DATA. Scripts know that constant, but it
    // has no TRootKey here and ends in the exception below.
    case kHkeyBase + 5:
        return TRootKey::CurrentConfig;
    default:
        // The number is padded to eight hex digits, so a 5 is shown as $00000005.
        throw Exception(
            QStringLiteral("Invalid root key $%1").arg(quint32(aHkey), 8, 16, QChar(u'0')).toUpper());
    }
}

quint32 hkeyOf(TRootKey aRoot)
{
    switch (aRoot) {
    case TRootKey::ClassesRoot:
        return kHkeyBase + 0;
    case TRootKey::CurrentUser:
        return kHkeyBase + 1;
    case TRootKey::LocalMachine:
        return kHkeyBase + 2;
    case TRootKey::Users:
        return kHkeyBase + 3;
    case TRootKey::CurrentConfig:
        return kHkeyBase + 5;
    }
    // Reached only by a value outside the cases above; the current user is the answer then.
    return kHkeyBase + 1;
}

// Fills a script's string list argument with the lines. The list belongs to the script: its old
// contents are dropped first, and a nil list is passed over without an error.
void toStrings(NativeCall &c, int aIndex, const QStringList &aLines)
{
    if (auto *list = c.get<TStringList *>(aIndex)) {
        list->Clear();
        for (const QString &line : aLines)
            list->Add(line);
    }
}

// Fetches a stream argument for methods that cannot work without one.
TStream &streamArg(NativeCall &c, int aIndex)
{
    auto *stream = c.get<TStream *>(aIndex);
    // A nil stream becomes a script error here, before a reference to it is formed.
    if (!stream)
        c.raise(erNullPointerException, {});
    return *stream;
}

// Declares the registry types and classes for scripts and binds them. Types come before the
// methods that name them, and a base class before the classes derived from it.
void registerRegistry(ScriptLibrary &l)
{
    using R = TScriptRegistry;
    l.addClass(QStringLiteral("EREGISTRYEXCEPTION"), QStringLiteral("TOBJECT"));
    // The values cross over as plain integers, so the names must stand in the order of the C++
    // enum behind them.
    l.addType(QStringLiteral("TREGDATATYPE"),
              QStringLiteral("( RDUNKNOWN, RDSTRING, RDEXPANDSTRING, RDINTEGER, RDBINARY )"));
    // GETDATAINFO fills this record by position: the type first, then the size. Fields moved here
    // have to be moved there too.
    l.addType(QStringLiteral("TREGDATAINFO"),
              QStringLiteral("record REGDATA : TREGDATATYPE; DATASIZE : INTEGER; end"));
    // A 32-bit unsigned number, wide enough for the root handles from $80000000 upwards.
    l.addType(QStringLiteral("HKEY"), QStringLiteral("LongWord"));
    // Scripts have no raw character pointer here; a buffer argument is an ordinary string.
    l.addType(QStringLiteral("PCHAR"), QStringLiteral("String"));
    // Six fields, filled by position in GETKEYINFO.
    l.addType(QStringLiteral("TREGKEYINFO"),
              QStringLiteral("record NUMSUBKEYS : INTEGER; MAXSUBKEYLEN : INTEGER; NUMVALUES : INTEGER; "
                             "MAXVALUELEN : INTEGER; MAXDATALEN : INTEGER; FILETIME : INT64; end"));
    // The position in this array is the offset from the base handle, so the order matters:
    // HKEY_CURRENT_CONFIG at index 5 gets $80000005.
    const char *roots[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",     "HKEY_LOCAL_MACHINE",
                           "HKEY_USERS",        "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG"};
    for (quint32 i = 0; i < 6; ++i)
        l.addConstant(QString::fromLatin1(roots[i]), QStringLiteral("LongWord"), qint64(kHkeyBase + i));

    // No counterpart here: remote registries.
    auto answerFalse = [](R &, NativeCall &c) { c.setResult(false); };
    // The methods below are bound to TScriptRegistry, with arguments counted from 0 in the order
    // of the declaration. A method wrapped in guarded turns a registry exception into a plain one
    // carrying the same text.
    auto reg = l.addClass<R>(QStringLiteral("TREGISTRY"), QStringLiteral("TOBJECT"));
    reg.binding().constructor(QStringLiteral("CREATE"), [](NativeCall &c) { c.setResult(new R); });
    reg.method(QStringLiteral("procedure CLOSEKEY"), [](R &o, NativeCall &) { o.CloseKey(); })
        .method(QStringLiteral("function CREATEKEY(KEY : STRING) : BOOLEAN"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.CreateKey(c.toString(0))); }))
        .method(QStringLiteral("function DELETEKEY(KEY : STRING) : BOOLEAN"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.DeleteKey(c.toString(0))); }))
        .method(QStringLiteral("function DELETEVALUE(NAME : STRING) : BOOLEAN"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.DeleteValue(c.toString(0))); }))
        .method(
            QStringLiteral("function GETDATAINFO(VALUENAME : STRING; var VALUE : TREGDATAINFO) : BOOLEAN"),
            [](R &o, NativeCall &c) {
                const QString name = c.toString(0);
                // Without an open key there is nothing to ask, so this is tested before the value
                // is looked up.
                const bool found = o.HasCurrentKey() && o.ValueExists(name);
                // The record is filled in both cases; a script that ignores the result sees an
                // unknown type of size 0 and no leftovers of an earlier call.
                c.setRecord(1, found ? QVariantList{int(o.GetDataType(name)), o.GetDataSize(name)}
                                     : QVariantList{int(rdUnknown), 0});
                c.setResult(found);
            })
        .method(QStringLiteral("function GETDATASIZE(VALUENAME : STRING) : INTEGER"),
                [](R &o, NativeCall &c) { c.setResult(o.GetDataSize(c.toString(0))); })
        .method(QStringLiteral("function GETDATATYPE(VALUENAME : STRING) : TREGDATATYPE"),
                [](R &o, NativeCall &c) { c.setResult(int(o.GetDataType(c.toString(0)))); })
        .method(QStringLiteral("function GETKEYINFO(var VALUE : TREGKEYINFO) : BOOLEAN"),
                [](R &o, NativeCall &c) {
                    // Zeros in the order of TREGKEYINFO, used as they are when no key is open. The
                    // last one is 64 bits wide to suit the INT64 field.
                    QVariantList info{0, 0, 0, 0, 0, qint64(0)};
                    if (o.HasCurrentKey()) {
                        const QStringList keys = o.GetKeyNames();
                        const QStringList values = o.GetValueNames();
                        // The longest names are measured in characters, the largest value by its
                        // data size. They stay 0 for a key with no subkeys or no values.
                        int maxKey = 0, maxValue = 0, maxData = 0;
                        for (const QString &k : keys)
                            maxKey = std::max(maxKey, int(k.size()));
                        for (const QString &v : values) {
                            maxValue = std::max(maxValue, int(v.size()));
                            maxData = std::max(maxData, o.GetDataSize(v));
                        }
                        // Subkeys "A" and "Settings" give a count of 2 and a longest name of 8.
                        // The file time stays 0 even for an open key.
                        info = {int(keys.size()), maxKey, int(values.size()), maxValue, maxData, qint64(0)};
                    }
                    c.setRecord(0, info);
                    // The result tells whether a key was open, which sets an empty key apart from
                    // none at all.
                    c.setResult(o.HasCurrentKey());
                })
        .method(QStringLiteral("procedure GETKEYNAMES(STRINGS : TSTRINGS)"),
                [](R &o, NativeCall &c) { toStrings(c, 0, o.GetKeyNames()); })
        .method(QStringLiteral("procedure GETVALUENAMES(STRINGS : TSTRINGS)"),
                [](R &o, NativeCall &c) { toStrings(c, 0, o.GetValueNames()); })
        .method(QStringLiteral("function HASSUBKEYS : BOOLEAN"),
                [](R &o, NativeCall &c) { c.setResult(o.HasSubKeys()); })
        .method(QStringLiteral("function KEYEXISTS(KEY : STRING) : BOOLEAN"),
                [](R &o, NativeCall &c) { c.setResult(o.KeyExists(c.toString(0))); })
        .method(QStringLiteral("function LOADKEY(KEY, FILENAME : STRING) : BOOLEAN"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.LoadKey(c.toString(0), c.toString(1))); }))
        .method(QStringLiteral("procedure MOVEKEY(OLDNAME, NEWNAME : STRING; DELETE : BOOLEAN)"),
                guarded<R>([](R &o, NativeCall &c) { o.MoveKey(c.toString(0), c.toString(1), c.toBool(2)); }))
        .method(QStringLiteral("function OPENKEY(KEY : STRING; CANCREATE : BOOLEAN) : BOOLEAN"),
                [](R &o, NativeCall &c) { c.setResult(o.OpenKey(c.toString(0), c.toBool(1))); })
        .method(QStringLiteral("function OPENKEYREADONLY(KEY : STRING) : BOOLEAN"),
                [](R &o, NativeCall &c) { c.setResult(o.OpenKeyReadOnly(c.toString(0))); })
        .method(QStringLiteral("function READCURRENCY(NAME : STRING) : CURRENCY"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.ReadCurrency(c.toString(0))); }))
        // The buffer is a String whose characters carry the bytes.
        .method(
            QStringLiteral(
                "function READBINARYDATA(NAME : STRING; var BUFFER : PCHAR; BUFSIZE : INTEGER) : INTEGER"),
            guarded<R>([](R &o, NativeCall &c) {
                // At most BUFSIZE bytes are handed over, and a negative size counts as 0: a value
                // of 4 bytes read with a size of 2 gives 2.
                const QByteArray data =
                    o.ReadBinaryData(c.toString(0)).left(int(std::max<qint64>(0, c.toInt(2))));
                // Latin-1 maps each byte 0 to 255 to the character of the same number, so no byte
                // is lost on the way into the string.
                c.setString(1, QString::fromLatin1(data));
                // The number of bytes handed over, which is less than the value's full size when
                // BUFSIZE was smaller.
                c.setResult(int(data.size()));
            }))
        .method(QStringLiteral("function READBOOL(NAME : STRING) : BOOLEAN"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.ReadBool(c.toString(0))); }))
        .method(QStringLiteral("function READDATE(NAME : STRING) : TDATETIME"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.ReadDate(c.toString(0))); }))
        .method(QStringLiteral("function READDATETIME(NAME : STRING) : TDATETIME"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.ReadDateTime(c.toString(0))); }))
        .method(QStringLiteral("function READFLOAT(NAME : STRING) : DOUBLE"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.ReadFloat(c.toString(0))); }))
        .method(QStringLiteral("function READINTEGER(NAME : STRING) : INTEGER"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.ReadInteger(c.toString(0))); }))
        .method(QStringLiteral("function READSTRING(NAME : STRING) : STRING"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.ReadString(c.toString(0))); }))
        .method(QStringLiteral("function READTIME(NAME : STRING) : TDATETIME"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.ReadTime(c.toString(0))); }))
        .method(QStringLiteral("function REGISTRYCONNECT(UNCNAME : STRING) : BOOLEAN"), answerFalse)
        .method(QStringLiteral("procedure RENAMEVALUE(OLDNAME, NEWNAME : STRING)"),
                guarded<R>([](R &o, NativeCall &c) { o.RenameValue(c.toString(0), c.toString(1)); }))
        .method(QStringLiteral("function REPLACEKEY(KEY, FILENAME, BACKUPFILENAME : STRING) : BOOLEAN"),
                guarded<R>([](R &o, NativeCall &c) {
                    // Key first, then the new file, then the backup file, as in the declaration;
                    // swapping them would still compile, since all three are strings.
                    c.setResult(o.ReplaceKey(c.toString(0), c.toString(1), c.toString(2)));
                }))
        .method(
            QStringLiteral("function RESTOREKEY(KEY, FILENAME : STRING) : BOOLEAN"),
            guarded<R>([](R &o, NativeCall &c) { c.setResult(o.RestoreKey(c.toString(0), c.toString(1))); }))
        .method(QStringLiteral("function SAVEKEY(KEY, FILENAME : STRING) : BOOLEAN"),
                guarded<R>([](R &o, NativeCall &c) { c.setResult(o.SaveKey(c.toString(0), c.toString(1))); }))
        .method(QStringLiteral("function UNLOADKEY(KEY : STRING) : BOOLEAN"),
                [](R &o, NativeCall &c) { c.setResult(o.UnLoadKey(c.toString(0))); })
        .method(QStringLiteral("function VALUEEXISTS(NAME : STRING) : BOOLEAN"),
                [](R &o, NativeCall &c) { c.setResult(o.ValueExists(c.toString(0))); })
        .method(QStringLiteral("procedure WRITECURRENCY(NAME : STRING; VALUE : CURRENCY)"),
                guarded<R>([](R &o, NativeCall &c) { o.WriteCurrency(c.toString(0), c.toFloat(1)); }))
        .method(
            QStringLiteral("procedure WRITEBINARYDATA(NAME : STRING; var BUFFER : PCHAR; BUFSIZE : INTEGER)"),
            guarded<R>([](R &o, NativeCall &c) {
                // Cut to BUFSIZE before the check, so characters beyond it are neither tested nor
                // written. A buffer shorter than BUFSIZE is written as long as it is.
                const QString buffer = c.toString(1).left(int(std::max<qint64>(0, c.toInt(2))));
                // Tested before the write, because toLatin1 would put a replacement character in
                // place of one it cannot hold. The euro sign, number 8364, is refused here and the
                // stored value stays as it was.
                for (QChar ch : buffer)
                    if (ch.unicode() > 255)
                        throw Exception(QStringLiteral("A binary buffer holds bytes 0-255 only"));
                // The reverse of READBINARYDATA: each character becomes the byte of its number.
                o.WriteBinaryData(c.toString(0), buffer.toLatin1());
            }))
        .method(QStringLiteral("procedure WRITEBOOL(NAME : STRING; VALUE : BOOLEAN)"),
                guarded<R>([](R &o, NativeCall &c) { o.WriteBool(c.toString(0), c.toBool(1)); }))
        .method(QStringLiteral("procedure WRITEDATE(NAME : STRING; VALUE : TDATETIME)"),
                guarded<R>([](R &o, NativeCall &c) { o.WriteDate(c.toString(0), c.toFloat(1)); }))
        .method(QStringLiteral("procedure WRITEDATETIME(NAME : STRING; VALUE : TDATETIME)"),
                guarded<R>([](R &o, NativeCall &c) { o.WriteDateTime(c.toString(0), c.toFloat(1)); }))
        .method(QStringLiteral("procedure WRITETIME(NAME : STRING; VALUE : TDATETIME)"),
                guarded<R>([](R &o, NativeCall &c) { o.WriteTime(c.toString(0), c.toFloat(1)); }))
        .method(QStringLiteral("procedure WRITEFLOAT(NAME : STRING; VALUE : DOUBLE)"),
                guarded<R>([](R &o, NativeCall &c) { o.WriteFloat(c.toString(0), c.toFloat(1)); }))
        .method(QStringLiteral("procedure WRITEINTEGER(NAME : STRING; VALUE : INTEGER)"),
                guarded<R>([](R &o, NativeCall &c) { o.WriteInteger(c.toString(0), int(c.toInt(1))); }))
        .method(QStringLiteral("procedure WRITESTRING(NAME, VALUE : STRING)"),
                guarded<R>([](R &o, NativeCall &c) { o.WriteString(c.toString(0), c.toString(1)); }))
        .method(QStringLiteral("procedure WRITEEXPANDSTRING(NAME, VALUE : STRING)"),
                guarded<R>([](R &o, NativeCall &c) { o.WriteExpandString(c.toString(0), c.toString(1)); }))
        // An opaque number for the open key; 0 with none open.
        .property(QStringLiteral("CURRENTKEY"), QStringLiteral("HKEY"),
                  [](R &o, NativeCall &c) {
                      // The number is a hash of root and path, upper-cased so that the spelling of
                      // the path does not matter. The mask keeps it positive and the lowest bit is
                      // always set, so a hash of 6 gives 7 and an open key is never 0. Two keys
                      // may share a number, so it does not identify a key.
                      c.setResult(
                          o.HasCurrentKey()
                              ? qint64((qHash(TRegistry::SectionOf(o.RootKey, o.CurrentPath()).toUpper()) &
                                        0x7FFFFFFF) |
                                       1)
                              : qint64(0));
                  })
        .property(QStringLiteral("CURRENTPATH"), QStringLiteral("STRING"),
                  [](R &o, NativeCall &c) { c.setResult(o.CurrentPath()); })
        .property(
            QStringLiteral("LAZYWRITE"), QStringLiteral("BOOLEAN"),
            [](R &o, NativeCall &c) { c.setResult(o.LazyWrite); },
            [](R &o, NativeCall &c) { o.LazyWrite = c.toBool(0); })
        .property(
            QStringLiteral("ROOTKEY"), QStringLiteral("HKEY"),
            [](R &o, NativeCall &c) { c.setResult(qint64(hkeyOf(o.RootKey))); },
            [](R &o, NativeCall &c) {
                // As the platform's setter: a new root closes the open key.
                const TRootKey root = rootOf(c.toInt(0));
                // Setting the root it already has keeps the open key. An invalid number has thrown
                // in rootOf by now, before anything was closed.
                if (root != o.RootKey) {
                    // Closed while the old root is still set, since the open key belongs to that
                    // one.
                    o.CloseKey();
                    o.RootKey = root;
                }
            })
        .property(
            QStringLiteral("ACCESS"), QStringLiteral("LONGWORD"),
            [](R &o, NativeCall &c) { c.setResult(qint64(o.Access)); },
            [](R &o, NativeCall &c) { o.Access = quint32(c.toInt(0)); });

    using G = TRegIniFile;
    // Scripts see this class below TREGISTRY, so the registry methods stay available on it.
    // READSTRING, WRITESTRING and their like are declared anew with a section in front, and
    // DELETEKEY takes a section and a value name instead of a key.
    auto regIni = l.addClass<G, R>(QStringLiteral("TREGINIFILE"), QStringLiteral("TREGISTRY"));
    // Takes no argument and passes an empty name on, so no key is opened or created and the
    // sections lie directly below the root key.
    regIni.binding().constructor(QStringLiteral("CREATE"),
                                 [](NativeCall &c) { c.setResult(new G(QString())); });
    regIni
        .method(QStringLiteral("function READSTRING(SECTION, IDENT, DEFAULT : STRING) : STRING"),
                guarded<G>([](G &o, NativeCall &c) {
                    // Section, name and default, in the order of the C++ method; a missing value
                    // therefore comes back as the script's own default.
                    c.setResult(o.ReadString(c.toString(0), c.toString(1), c.toString(2)));
                }))
        .method(QStringLiteral("function READINTEGER(SECTION, IDENT : STRING; DEFAULT : LONGINT) : LONGINT"),
                guarded<G>([](G &o, NativeCall &c) {
                    // The script's number arrives as 64 bits and is cut to the 32 bits of a
                    // LONGINT.
                    c.setResult(o.ReadInteger(c.toString(0), c.toString(1), int(c.toInt(2))));
                }))
        .method(QStringLiteral("procedure WRITEINTEGER(SECTION, IDENT : STRING; VALUE : LONGINT)"),
                guarded<G>([](G &o, NativeCall &c) {
                    o.WriteInteger(c.toString(0), c.toString(1), int(c.toInt(2)));
                }))
        .method(QStringLiteral("procedure WRITESTRING(SECTION, IDENT, VALUE : STRING)"),
                guarded<G>(
                    [](G &o, NativeCall &c) { o.WriteString(c.toString(0), c.toString(1), c.toString(2)); }))
        .method(QStringLiteral("function READBOOL(SECTION, IDENT : STRING; DEFAULT : BOOLEAN) : BOOLEAN"),
                guarded<G>([](G &o, NativeCall &c) {
                    // The flag is decoded in ReadBool by way of the integer, so a value written by
                    // WRITEINTEGER can be read as a Boolean as well.
                    c.setResult(o.ReadBool(c.toString(0), c.toString(1), c.toBool(2)));
                }))
        .method(
            QStringLiteral("procedure WRITEBOOL(SECTION, IDENT : STRING; VALUE : BOOLEAN)"),
            guarded<G>([](G &o, NativeCall &c) { o.WriteBool(c.toString(0), c.toString(1), c.toBool(2)); }))
        .method(QStringLiteral("procedure READSECTION(SECTION : STRING; STRINGS : TSTRINGS)"),
                [](G &o, NativeCall &c) { toStrings(c, 1, o.ReadSection(c.toString(0))); })
        .method(QStringLiteral("procedure READSECTIONS(STRINGS : TSTRINGS)"),
                [](G &o, NativeCall &c) { toStrings(c, 0, o.ReadSections()); })
        .method(QStringLiteral("procedure READSECTIONVALUES(SECTION : STRING; STRINGS : TSTRINGS)"),
                guarded<G>([](G &o, NativeCall &c) { toStrings(c, 1, o.ReadSectionValues(c.toString(0))); }))
        .method(QStringLiteral("procedure ERASESECTION(SECTION : STRING)"),
                guarded<G>([](G &o, NativeCall &c) { o.EraseSection(c.toString(0)); }))
        .method(QStringLiteral("procedure DELETEKEY(SECTION, IDENT : STRING)"),
                guarded<G>([](G &o, NativeCall &c) { o.DeleteKey(c.toString(0), c.toString(1)); }))
        .property(QStringLiteral("FILENAME"), QStringLiteral("STRING"),
                  [](G &o, NativeCall &c) { c.setResult(o.FileName); });

    // The ini base comes first, so that the registry ini file offers its members.
    l.addClass(QStringLiteral("TCUSTOMINIFILE"), QStringLiteral("TOBJECT"));
    // Wraps the registry object in the ini interface, so a script written for ini files can work
    // on the registry. REGINIFILE hands out the address of the object inside the wrapper and not a
    // copy, so it must not be used once the wrapper is freed.
    l.addClass<TRegistryIniFile, TCustomIniFile>(QStringLiteral("TREGISTRYINIFILE"),
                                                 QStringLiteral("TCUSTOMINIFILE"))
        .property(QStringLiteral("REGINIFILE"), QStringLiteral("TREGINIFILE"),
                  [](TRegistryIniFile &o, NativeCall &c) { c.setResult(&o.RegIniFile()); })
        .binding()
        .constructor(QStringLiteral("CREATE"),
                     [](NativeCall &c) { c.setResult(new TRegistryIniFile(c.toString(0))); });
}

// Declares and binds the ini classes and the small containers that go with them. TCUSTOMINIFILE
// gets its members here; the derived classes below it add a constructor and what is special to
// them.
void registerIniFiles(ScriptLibrary &l)
{
    using I = TCustomIniFile;
    // Declared by name alone, with no C++ class bound to it.
    l.addClass(QStringLiteral("EINIFILEEXCEPTION"), QStringLiteral("TOBJECT"));
    // Makes the three date readers from one body: the kind is captured by value and is all that
    // differs between READDATE, READTIME and READDATETIME.
    auto dateRead = [](char aKind) {
        return [aKind](I &o, NativeCall &c) {
            c.setResult(o.ReadDateTime(c.toString(0), c.toString(1), c.toFloat(2), aKind));
        };
    };
    // The counterpart for writing; each writer must be given the same kind as its reader.
    auto dateWrite = [](char aKind) {
        return [aKind](I &o, NativeCall &c) {
            o.WriteDateTime(c.toString(0), c.toString(1), c.toFloat(2), aKind);
        };
    };
    // The constructor is declared but not bound at this level, since the derived classes bring
    // their own. The methods are bound to the C++ base class, and calls on it reach the text
    // access of the derived object.
    l.addClass<I>(QStringLiteral("TCUSTOMINIFILE"), QStringLiteral("TOBJECT"))
        .declare(QStringLiteral("constructor CREATE(FILENAME : STRING)"))
        .method(QStringLiteral("function SECTIONEXISTS(SECTION : STRING) : BOOLEAN; virtual"),
                [](I &o, NativeCall &c) { c.setResult(o.SectionExists(c.toString(0))); })
        .method(QStringLiteral("function READSTRING(SECTION, IDENT, DEFAULT : STRING) : STRING; virtual"),
                [](I &o, NativeCall &c) {
                    // Returns the stored text, or the third argument when the key is missing; the
                    // typed readers below build on the same call.
                    c.setResult(o.ReadString(c.toString(0), c.toString(1), c.toString(2)));
                })
        .method(QStringLiteral("procedure WRITESTRING(SECTION, IDENT, VALUE : STRING); virtual"),
                [](I &o, NativeCall &c) { o.WriteString(c.toString(0), c.toString(1), c.toString(2)); })
        .method(QStringLiteral(
                    "function READINTEGER(SECTION, IDENT : STRING; DEFAULT : LONGINT) : LONGINT; virtual"),
                [](I &o, NativeCall &c) {
                    c.setResult(o.ReadInteger(c.toString(0), c.toString(1), int(c.toInt(2))));
                })
        .method(QStringLiteral("procedure WRITEINTEGER(SECTION, IDENT : STRING; VALUE : LONGINT); virtual"),
                [](I &o, NativeCall &c) { o.WriteInteger(c.toString(0), c.toString(1), int(c.toInt(2))); })
        .method(
            QStringLiteral(
                "function READBOOL(SECTION, IDENT : STRING; DEFAULT : BOOLEAN) : BOOLEAN; virtual"),
            [](I &o, NativeCall &c) { c.setResult(o.ReadBool(c.toString(0), c.toString(1), c.toBool(2))); })
        .method(QStringLiteral("procedure WRITEBOOL(SECTION, IDENT : STRING; VALUE : BOOLEAN); virtual"),
                [](I &o, NativeCall &c) { o.WriteBool(c.toString(0), c.toString(1), c.toBool(2)); })
        .method(QStringLiteral(
                    "function READBINARYSTREAM(SECTION, NAME : STRING; VALUE : TSTREAM) : INTEGER; virtual"),
                [](I &o, NativeCall &c) {
                    // streamArg stops the call with a script error if the stream is nil; otherwise
                    // the result is the number of bytes decoded.
                    c.setResult(o.ReadBinaryStream(c.toString(0), c.toString(1), streamArg(c, 2)));
                })
        .method(QStringLiteral(
                    "function READDATE(SECTION, NAME : STRING; DEFAULT : TDATETIME) : TDATETIME; virtual"),
                dateRead('d'))
        .method(
            QStringLiteral(
                "function READDATETIME(SECTION, NAME : STRING; DEFAULT : TDATETIME) : TDATETIME; virtual"),
            dateRead('x'))
        .method(
            QStringLiteral("function READFLOAT(SECTION, NAME : STRING; DEFAULT : DOUBLE) : DOUBLE; virtual"),
            [](I &o, NativeCall &c) { c.setResult(o.ReadFloat(c.toString(0), c.toString(1), c.toFloat(2))); })
        .method(QStringLiteral(
                    "function READTIME(SECTION, NAME : STRING; DEFAULT : TDATETIME) : TDATETIME; virtual"),
                dateRead('t'))
        .method(
            QStringLiteral("procedure WRITEBINARYSTREAM(SECTION, NAME : STRING; VALUE : TSTREAM); virtual"),
            [](I &o, NativeCall &c) { o.WriteBinaryStream(c.toString(0), c.toString(1), streamArg(c, 2)); })
        .method(QStringLiteral("procedure WRITEDATE(SECTION, NAME : STRING; VALUE : TDATETIME); virtual"),
                dateWrite('d'))
        .method(QStringLiteral("procedure WRITEDATETIME(SECTION, NAME : STRING; VALUE : TDATETIME); virtual"),
                dateWrite('x'))
        .method(QStringLiteral("procedure WRITEFLOAT(SECTION, NAME : STRING; VALUE : DOUBLE); virtual"),
                [](I &o, NativeCall &c) { o.WriteFloat(c.toString(0), c.toString(1), c.toFloat(2)); })
        .method(QStringLiteral("procedure WRITETIME(SECTION, NAME : STRING; VALUE : TDATETIME); virtual"),
                dateWrite('t'))
        .method(QStringLiteral("procedure READSECTION(SECTION : STRING; STRINGS : TSTRINGS); virtual"),
                [](I &o, NativeCall &c) { toStrings(c, 1, o.ReadSection(c.toString(0))); })
        .method(QStringLiteral("procedure READSECTIONS(STRINGS : TSTRINGS); virtual"),
                [](I &o, NativeCall &c) { toStrings(c, 0, o.ReadSections()); })
        .method(QStringLiteral("procedure READSECTIONVALUES(SECTION : STRING; STRINGS : TSTRINGS); virtual"),
                [](I &o, NativeCall &c) { toStrings(c, 1, o.ReadSectionValues(c.toString(0))); })
        .method(QStringLiteral("procedure ERASESECTION(SECTION : STRING); virtual"),
                [](I &o, NativeCall &c) { o.EraseSection(c.toString(0)); })
        .method(QStringLiteral("procedure DELETEKEY(SECTION, IDENT : STRING); virtual"),
                [](I &o, NativeCall &c) { o.DeleteKey(c.toString(0), c.toString(1)); })
        .method(QStringLiteral("procedure UPDATEFILE; virtual"), [](I &o, NativeCall &) { o.UpdateFile(); })
        .method(QStringLiteral("function VALUEEXISTS(SECTION, IDENT : STRING) : BOOLEAN; virtual"),
                [](I &o, NativeCall &c) { c.setResult(o.ValueExists(c.toString(0), c.toString(1))); })
        .property(QStringLiteral("FILENAME"), QStringLiteral("STRING"),
                  [](I &o, NativeCall &c) { c.setResult(o.FileName()); });

    // A table from text to integer. Its VALUEOF answers -1 for a key that is not there, so a
    // stored -1 cannot be told from a missing key.
    l.addClass<TStringHash>(QStringLiteral("TSTRINGHASH"), QStringLiteral("TOBJECT"))
        .constructor(QStringLiteral("constructor CREATE(SIZE : INTEGER)"),
                     [](NativeCall &c) { return new TStringHash(int(c.toInt(0))); })
        .method(QStringLiteral("procedure ADD(KEY : STRING; VALUE : INTEGER)"),
                [](TStringHash &o, NativeCall &c) { o.Items.insert(c.toString(0), int(c.toInt(1))); })
        .method(QStringLiteral("procedure CLEAR"), [](TStringHash &o, NativeCall &) { o.Items.clear(); })
        .method(QStringLiteral("procedure REMOVE(KEY : STRING)"),
                [](TStringHash &o, NativeCall &c) { o.Items.remove(c.toString(0)); })
        .method(QStringLiteral("function MODIFY(KEY : STRING; VALUE : INTEGER) : BOOLEAN"),
                [](TStringHash &o, NativeCall &c) {
                    auto it = o.Items.find(c.toString(0));
                    // Changes an existing entry and adds none; a missing key leaves the table as
                    // it was and gives False.
                    if (it != o.Items.end())
                        *it = int(c.toInt(1));
                    // Assigning through the iterator does not move it, so the same test still
                    // tells whether the key was found.
                    c.setResult(it != o.Items.end());
                })
        .method(QStringLiteral("function VALUEOF(KEY : STRING) : INTEGER"),
                [](TStringHash &o, NativeCall &c) { c.setResult(o.Items.value(c.toString(0), -1)); });
    // First declared for the script compiler, then bound to its C++ class by the call below. The
    // list methods come from TSTRINGLIST.
    l.addClass(QStringLiteral("THASHEDSTRINGLIST"), QStringLiteral("TSTRINGLIST"));
    l.bindClass<THashedStringList, TStringList>(QStringLiteral("THASHEDSTRINGLIST"))
        .constructor(QStringLiteral("CREATE"), [](NativeCall &c) { c.setResult(new THashedStringList); });

    using M = TMemIniFile;
    // Bound below TScriptIniFile in C++ but declared directly below TCUSTOMINIFILE for scripts.
    // What the base lacks is reached through Ini(), the ini object itself.
    l.addClass<M, TScriptIniFile, TCustomIniFile>(QStringLiteral("TMEMINIFILE"),
                                                  QStringLiteral("TCUSTOMINIFILE"))
        .constructor(QStringLiteral("constructor CREATE(FILENAME : STRING)"),
                     [](NativeCall &c) { return new M(c.toString(0)); })
        .method(QStringLiteral("procedure CLEAR"), [](M &o, NativeCall &) { o.Ini().Clear(); })
        .method(QStringLiteral("procedure GETSTRINGS(LIST : TSTRINGS)"),
                [](M &o, NativeCall &c) { toStrings(c, 0, o.Ini().GetStrings()); })
        .method(QStringLiteral("procedure RENAME(FILENAME : STRING; RELOAD : BOOLEAN)"),
                [](M &o, NativeCall &c) { o.Ini().Rename(c.toString(0), c.toBool(1)); })
        .method(QStringLiteral("procedure SETSTRINGS(LIST : TSTRINGS)"),
                [](M &o, NativeCall &c) {
                    // The list may be nil; an empty list is passed on then.
                    auto *list = c.get<TStringList *>(0);
                    // The lines are converted into a Qt list for the call, so the script keeps its
                    // own list and may free it afterwards.
                    o.Ini().SetStrings(list ? list->toQStringList() : QStringList());
                })
        .property(
            QStringLiteral("CASESENSITIVE"), QStringLiteral("BOOLEAN"),
            [](M &o, NativeCall &c) { c.setResult(o.Ini().CaseSensitive()); },
            [](M &o, NativeCall &c) { o.Ini().SetCaseSensitive(c.toBool(0)); });

    // Inherits all its members from TCUSTOMINIFILE and adds just the constructor.
    l.addClass(QStringLiteral("TINIFILE"), QStringLiteral("TCUSTOMINIFILE"));
    l.bindClass<TScriptIniFile, TCustomIniFile>(QStringLiteral("TINIFILE"))
        .constructor(QStringLiteral("CREATE"), [](NativeCall &c) {
            // Scripts do not choose the sharing mode: a TINIFILE created by one is opened as
            // Shared.
            c.setResult(new TScriptIniFile(c.toString(0), TIniSharing::Shared));
        });
}

} // namespace

// Entry point for a library that is to offer both parts.
void SIRegister_IniReg(ScriptLibrary &aLibrary)
{
    // The registry part comes first: it declares TCUSTOMINIFILE for its own TREGISTRYINIFILE, and
    // the second call then fills that class with its members.
    registerRegistry(aLibrary);
    registerIniFiles(aLibrary);
}

TIFPS3CE_IniReg::TIFPS3CE_IniReg()
    : TIFPS3Plugin([] {
          // Built and filled inside the initialiser, because the base class takes the finished
          // library as its argument. The shared pointer keeps the library alive for as long as
          // somebody holds it.
          auto library = std::make_shared<ScriptLibrary>();
          SIRegister_IniReg(*library);
          return library;
      }())
{
}
