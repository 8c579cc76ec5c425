// Number and date conversions with Delphi's rules, driven by one format-settings object (Czech
// defaults: "," and d.M.yyyy), filled from the user's locale at start (see rtluser.h).
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Days since 30.12.1899, the time of day as the fraction.
using TDateTime = double;

struct TFormatSettings {
    QChar DecimalSeparator = u',';
    QChar ThousandSeparator = QChar(0xA0);
    QChar DateSeparator = u'.';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("d.M.yyyy");
    QString LongDateFormat = QStringLiteral("d. MMMM yyyy");
    QString ShortTimeFormat = QStringLiteral("h:mm");
    QString LongTimeFormat = QStringLiteral("h:mm:ss");
    QString TimeAMString;
    QString TimePMString;
    QString CurrencyString = QStringLiteral("Kč");
    int CurrencyDecimals = 2;
    // Names for "mmm", "mmmm", "ddd", "dddd" (January and Sunday first).
    QStringList ShortMonthNames = {QStringLiteral("led"), QStringLiteral("úno"), QStringLiteral("bře"),
                                   QStringLiteral("dub"), QStringLiteral("kvě"), QStringLiteral("čvn"),
                                   QStringLiteral("čvc"), QStringLiteral("srp"), QStringLiteral("zář"),
                                   QStringLiteral("říj"), QStringLiteral("lis"), QStringLiteral("pro")};
    QStringList LongMonthNames = {
        QStringLiteral("leden"),    QStringLiteral("únor"),     QStringLiteral("březen"),
        QStringLiteral("duben"),    QStringLiteral("květen"),   QStringLiteral("červen"),
        QStringLiteral("červenec"), QStringLiteral("srpen"),    QStringLiteral("září"),
        QStringLiteral("říjen"),    QStringLiteral("listopad"), QStringLiteral("prosinec")};
    QStringList ShortDayNames = {QStringLiteral("ne"), QStringLiteral("po"), QStringLiteral("út"),
                                 QStringLiteral("st"), QStringLiteral("čt"), QStringLiteral("pá"),
                                 QStringLiteral("so")};
    QStringList LongDayNames = {QStringLiteral("neděle"), QStringLiteral("pondělí"), QStringLiteral("úterý"),
                                QStringLiteral("středa"), QStringLiteral("čtvrtek"), QStringLiteral("pátek"),
                                QStringLiteral("sobota")};
};

// The one settings object of the process; changing it changes every conversion.
TFormatSettings &FormatSettings();
// Back to the Czech defaults (tests).
void ResetFormatSettings();

// Integers. StrToInt accepts optional sign, blanks around, "$" or "0x" hex; else EConvertError
// ("'%s' is not a valid integer value").
int StrToInt(const QString &s);
qint64 StrToInt64(const QString &s);
int StrToIntDef(const QString &s, int def);
qint64 StrToInt64Def(const QString &s, qint64 def);
bool TryStrToInt(const QString &s, int &value);
bool TryStrToInt64(const QString &s, qint64 &value);
QString IntToStr(qint64 value);
QString IntToHex(qint64 value, int digits);

// Floats use FormatSettings().DecimalSeparator. StrToFloat throws EConvertError
// ("'%s' is not a valid floating point value").
double StrToFloat(const QString &s);
double StrToFloatDef(const QString &s, double def);
bool TryStrToFloat(const QString &s, double &value);
// 15 significant digits, general format ("1,5", "1E20", "0,1"), as Delphi's FloatToStr.
QString FloatToStr(double value);
// FloatToStr's text written to `out` (room for kFloatCharsMax characters); its end.
constexpr int kFloatCharsMax = 48;
char16_t *FloatToChars(double value, char16_t *out);
enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
// ffFixed and ffNumber with Digits decimals round half away from zero on the printed digits.
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);
// Round halves to even (banker's rounding), as Delphi's Round; Trunc towards zero.
qint64 Round(double value);
qint64 Trunc(double value);

// Dates. StrToDate is lenient: day, month and optional year (current year when missing,
// two-digit years windowed to 1950..2049) separated by the date separator, "/", "-" or ".".
TDateTime EncodeDate(int year, int month, int day);         // EConvertError when invalid
TDateTime EncodeTime(int hour, int min, int sec, int msec); // EConvertError when invalid
bool TryEncodeDate(int year, int month, int day, TDateTime &value);
void DecodeDate(TDateTime date, int &year, int &month, int &day);
void DecodeTime(TDateTime time, int &hour, int &min, int &sec, int &msec);
int DayOfWeek(TDateTime date); // 1 = Sunday
bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
TDateTime Now();
TDateTime Date();
TDateTime Time();
QString DateToStr(TDateTime date);
QString TimeToStr(TDateTime time);
QString DateTimeToStr(TDateTime dateTime); // time part left out when it is 0
// DateToStr's (withTime: DateTimeToStr's) text written to `out`; its end, or nullptr when it
// takes more than `room` characters.
char16_t *DateToChars(TDateTime date, bool withTime, char16_t *out, qsizetype room);
TDateTime StrToDate(const QString &s);
TDateTime StrToTime(const QString &s);
TDateTime StrToDateTime(const QString &s);
bool TryStrToDate(const QString &s, TDateTime &value);
bool TryStrToDateTime(const QString &s, TDateTime &value);
// Delphi's FormatDateTime patterns: d dd ddd dddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz
// am/pm c t tt "quoted" 'quoted' / :
QString FormatDateTime(const QString &format, TDateTime dateTime);
// Between TDateTime and Qt's types (local time, no time zone shift).
class QDateTime;
class QDate;
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime &value);
QDate DateTimeToQDate(TDateTime value);
TDateTime QDateToDateTime(const QDate &value);
