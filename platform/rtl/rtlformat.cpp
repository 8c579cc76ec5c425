// Delphi's Format over QVariant arguments, parsed by hand so that a bad format from a language
// file can only raise an error.
#include "rtlformat.h"

#include <QMetaType>

#include "rtlconvert.h"
#include "rtlexceptions.h"

namespace
{

[[noreturn]] void badFormat(const QString &format)
{
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// Decides by the stored type, not by whether the value could be converted: a bool, a double or the
// text "5" is refused for %d.
bool isIntegerArg(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatArg(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::Double || t == QMetaType::Float || isIntegerArg(v);
}

// Numbers are not turned into text here: %s with the integer 5 raises the error.
bool isStringArg(const QVariant &v)
{
    const int t = v.typeId();
    return t == QMetaType::QString || t == QMetaType::QByteArray || t == QMetaType::QChar ||
           t == QMetaType::Char;
}

QString stringArg(const QVariant &v)
{
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    // The cast to uchar keeps a byte above 0x7F from turning negative where char is signed; the
    // byte becomes the character of the same code.
    if (v.typeId() == QMetaType::Char)
        return QString(QChar(uchar(v.value<char>())));
    return v.toString();
}

// For the integer directives the precision is the least number of digits: -5 with precision 3
// gives "-005", and a longer number is left whole.
QString zeroPadded(const QString &digits, int precision)
{
    // The sign stays in front of the padding.
    const bool negative = digits.startsWith(u'-');
    QString body = negative ? digits.mid(1) : digits;
    if (body.size() < precision)
        body = QString(precision - body.size(), u'0') + body;
    return negative ? u'-' + body : body;
}

} // namespace

QString Format(const QString &format, const QList<QVariant> &args)
{
    QString out;
    const int n = format.size();
    int argIndex = 0;
    int i = 0;
    // Moves on by one after each use. An index in a directive sets argIndex, so the directives
    // after it go on from there: "%1:s %s" takes arguments 1 and 2, counted from 0. The lower
    // bound matters because an index given by "*" can be negative.
    auto nextArg = [&]() -> const QVariant & {
        if (argIndex < 0 || argIndex >= args.size())
            badFormat(format);
        return args[argIndex++];
    };
    // A number in the directive or "*" taking the next argument.
    auto readNumber = [&](int &value) -> bool {
        if (i < n && format[i] == u'*') {
            const QVariant &v = nextArg();
            if (!isIntegerArg(v))
                badFormat(format);
            value = v.toInt();
            ++i;
            return true;
        }
        // False means that no number stands here and i has not moved, so the caller can try
        // another reading at the same place.
        if (i >= n || format[i] < u'0' || format[i] > u'9')
            return false;
        qint64 v = 0;
        while (i < n && format[i] >= u'0' && format[i] <= u'9') {
            v = v * 10 + (format[i].unicode() - u'0');
            // Checked at each digit, so v cannot overflow however long the run of digits is, and
            // the cast to int below is exact.
            if (v > 100000)
                badFormat(format); // no width or index of this size is meant
            ++i;
        }
        value = int(v);
        return true;
    };

    while (i < n) {
        const QChar c = format[i];
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= n)
            badFormat(format);
        // Tested before anything else is read, so "%%" uses up no argument.
        if (format[i] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        bool leftAlign = false;
        int width = -1;
        int precision = -1;
        int number = 0;
        // The first number may be an index or a width, and only the ":" after it tells which.
        // "%2:-10s" reads 2, sees ":", then reads "-" and the width 10; "%10s" finds no ":" and
        // keeps 10 as the width. In "%-10s" no number comes first, so the "-" is handled in the
        // outer else.
        if (readNumber(number)) {
            if (i < n && format[i] == u':') {
                argIndex = number;
                ++i;
                if (i < n && format[i] == u'-') {
                    leftAlign = true;
                    ++i;
                }
                if (readNumber(number))
                    width = number;
            } else {
                width = number;
            }
        } else {
            if (i < n && format[i] == u'-') {
                leftAlign = true;
                ++i;
            }
            if (readNumber(number))
                width = number;
        }
        if (i < n && format[i] == u'.') {
            ++i;
            // A point needs a number after it: "%.f" is an error, not precision 0.
            if (!readNumber(number))
                badFormat(format);
            precision = number;
        }
        if (i >= n)
            badFormat(format);
        const QChar type = format[i].toLower();
        ++i;
        // Taken only after width and precision, because each "*" uses an argument before the value
        // does: "%*.*f" with 8, 2 and 1.5 gets width 8, precision 2 and value 1.5.
        const QVariant &arg = nextArg();
        QString text;
        switch (type.unicode()) {
        case u'd':
            if (!isIntegerArg(arg))
                badFormat(format);
            // An unsigned 64-bit value above the signed maximum would come out negative through
            // toLongLong, so that type is read on its own.
            text = arg.typeId() == QMetaType::ULongLong ? QString::number(arg.toULongLong())
                                                        : QString::number(arg.toLongLong());
            if (precision >= 0)
                text = zeroPadded(text, precision);
            break;
        case u'u':
            if (!isIntegerArg(arg))
                badFormat(format);
            // Delphi prints the unsigned 32-bit value of a negative integer.
            text = arg.toLongLong() < 0 && arg.typeId() == QMetaType::Int
                       ? QString::number(quint32(arg.toInt()))
                       : QString::number(arg.toULongLong());
            if (precision >= 0)
                text = zeroPadded(text, precision);
            break;
        case u'x':
            if (!isIntegerArg(arg))
                badFormat(format);
            // An Int is cut to 32 bits first, so -1 gives "FFFFFFFF"; the other types are widened
            // to 64 bits, where a negative value gives 16 digits.
            text = arg.typeId() == QMetaType::Int ? QString::number(quint32(arg.toInt()), 16).toUpper()
                                                  : QString::number(arg.toULongLong(), 16).toUpper();
            if (precision >= 0)
                text = zeroPadded(text, precision);
            break;
        case u'e':
            if (!isFloatArg(arg))
                badFormat(format);
            // For e and g the precision goes in as the third argument, 15 when none is given; f, n
            // and m pass 18 there and put the precision fourth.
            text = FloatToStrF(arg.toDouble(), TFloatFormat::ffExponent, precision < 0 ? 15 : precision, 3);
            break;
        case u'f':
            if (!isFloatArg(arg))
                badFormat(format);
            text = FloatToStrF(arg.toDouble(), TFloatFormat::ffFixed, 18, precision < 0 ? 2 : precision);
            break;
        case u'g':
            if (!isFloatArg(arg))
                badFormat(format);
            text = FloatToStrF(arg.toDouble(), TFloatFormat::ffGeneral, precision < 0 ? 15 : precision, 3);
            break;
        case u'n':
            if (!isFloatArg(arg))
                badFormat(format);
            text = FloatToStrF(arg.toDouble(), TFloatFormat::ffNumber, 18, precision < 0 ? 2 : precision);
            break;
        case u'm':
            if (!isFloatArg(arg))
                badFormat(format);
            text = FloatToStrF(arg.toDouble(), TFloatFormat::ffCurrency, 18,
                               precision < 0 ? FormatSettings().CurrencyDecimals : precision);
            break;
        case u's':
            if (!isStringArg(arg))
                badFormat(format);
            text = stringArg(arg);
            // For text the precision is a maximum, the reverse of its meaning for integers: "%.3s"
            // with "abcdef" gives "abc".
            if (precision >= 0 && text.size() > precision)
                text.truncate(precision);
            break;
        default:
            badFormat(format);
        }
        // The width only pads and never cuts: "%5d" with 42 gives three spaces and "42". A width
        // of -1 (none given) or a negative one from "*" is never above the size, so it adds
        // nothing.
        if (width > text.size()) {
            const QString fill(width - text.size(), u' ');
            text = leftAlign ? text + fill : fill + text;
        }
        out += text;
    }
    return out;
}
