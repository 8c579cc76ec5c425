// Fuzz target: the runtime's text parsers (Format, dates, numbers) and the escaping decoders of
// the codes unit, with the round trips they promise.
#include <cstdlib>

#include "codes.h"
#include "fuzzsupport.h"

namespace
{

template <class F> void tolerant(F f)
{
    try {
        f();
    } catch (const Exception &) {
        // Clear errors are the expected answer to bad input.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const QString text = QString::fromUtf8(bytes);

    // A format from a language file with whatever arguments: a result or EConvertError.
    tolerant([&] { Format(text, {}); });
    tolerant([&] {
        Format(text, {QStringLiteral("abc"), 42, 1.5, qint64(-7), QChar(u'č'), QByteArray("x")});
    });
    tolerant([&] { Format(text, {1, 2, 3, 4, 5, 6, 7, 8}); });

    tolerant([&] { StrToDate(text); });
    tolerant([&] { StrToDateTime(text); });
    tolerant([&] { StrToTime(text); });
    tolerant([&] { StrToCZDate(text); });
    tolerant([&] { FormatDateTime(text, 38058.4375); });
    tolerant([&] {
        const double v = StrToFloat(text);
        FloatToStr(v);
        FloatToStrF(v, TFloatFormat::ffFixed, 15, 2);
        FloatToStrF(v, TFloatFormat::ffNumber, 18, 4);
        FloatToStrF(v, TFloatFormat::ffExponent, 10, 3);
    });
    tolerant([&] { StrToInt64(text); });

    // Escaping round trips.
    const QString line = MemoToLine(text);
    fuzzCheck(LineToMemo(line) == text && !line.contains(u'\r') && !line.contains(u'\n'));
    LineToMemo(text);
    const QString lonelyCr = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\r"));
    fuzzCheck(EncodeMiltiLineString(DecodeMiltiLineString(text)) ==
              QString(lonelyCr).replace(u'\r', QLatin1String("\r\n")));
    EncodeMiltiLineString(text);

    TStringList source;
    source.SetText(text);
    TStringList memo, back;
    EncodeMemo(source, memo);
    DecodeMemo(memo, back);
    fuzzCheck(back.toQStringList() == source.toQStringList());
    DecodeMemo(source, back);

    NoComment(source);
    OneLineToStrings(source);
    DelTags(text);
    ExpandWord(text, QStringLiteral(",; "), 3);
    WorkSpaces(text, QStringLiteral("    ;   |  "));
    WorkSpaces(QStringLiteral("a;b|c"), text);
    DecodePasswd(text);
    AdvDecodePasswd(text);
    const QString password = text.left(255);
    fuzzCheck(DecodePasswd(EncodePasswd(password)) == FromAnsi(ToAnsi(password)));
    fuzzCheck(AdvDecodePasswd(AdvEncodePasswd(password)) == FromAnsi(ToAnsi(password)));
    return 0;
}
