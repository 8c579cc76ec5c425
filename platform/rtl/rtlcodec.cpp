// Text codecs: UTF-8 or Windows-1250 on reading, the "ANSI" and "OEM" code pages, and
// comparison the way the system's Ansi* routines do it.
#include "rtlcodec.h"

#include <QCollator>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <memory>

#include "rtlexceptions.h"
#include "rtlpaths.h"
#include "rtlsavefile.h"

namespace
{

// A single-byte code page as two tables, so that an unencodable character becomes "?"
// (the converters would write 0x1A or drop it).
struct TCodePage {
    bool singleByte = false;
    QByteArray name;
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, char> fromUnicode;
};

std::shared_ptr<const TCodePage> codePage(const QString &name)
{
    static QHash<QString, std::shared_ptr<const TCodePage>> cache;
    const QString key = name.toLower();
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    auto cp = std::make_shared<TCodePage>();
    cp->name = name.toLatin1();
    QStringDecoder probe(cp->name.constData());
    if (!probe.isValid())
        throw EConvertError(QStringLiteral("Unknown code page '%1'").arg(name));
    // A code page is single-byte when every byte decodes alone to at most one character and
    // only a few bytes are undefined (lead bytes of a multi-byte page decode to nothing alone).
    bool single = true;
    int undefined = 0;
    for (int b = 0; b < 256 && single; ++b) {
        // ASCII stays ASCII: ICU's IBM tables rotate some control characters (0x1A, 0x7F).
        if (b < 0x80) {
            cp->toUnicode[size_t(b)] = char16_t(b);
            continue;
        }
        QStringDecoder dec(cp->name.constData(), QStringDecoder::Flag::Stateless);
        const char byte = char(b);
        const QString s = dec.decode(QByteArrayView(&byte, 1));
        if (s.size() > 1) {
            single = false;
            break;
        }
        if (s.isEmpty() || s[0].unicode() == 0xFFFD)
            ++undefined;
        cp->toUnicode[size_t(b)] = s.isEmpty() ? char16_t(0xFFFD) : s[0].unicode();
    }
    if (undefined > 16)
        single = false;
    if (single) {
        cp->singleByte = true;
        // Lower bytes first win, so that a character decoded from two bytes encodes to the first.
        for (int b = 255; b >= 0; --b) {
            const char16_t u = cp->toUnicode[size_t(b)];
            if (u != 0xFFFD)
                cp->fromUnicode.insert(u, char(b));
        }
    }
    cache.insert(key, cp);
    return cp;
}

QString &ansiName()
{
    static QString name = QStringLiteral("windows-1250");
    return name;
}

QString &oemName()
{
    static QString name = QStringLiteral("IBM852");
    return name;
}

QCollator &collator(bool caseSensitive)
{
    static QCollator insensitive = [] {
        QCollator c{QLocale(QLocale::Czech, QLocale::CzechRepublic)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    static QCollator sensitive = [] {
        QCollator c{QLocale(QLocale::Czech, QLocale::CzechRepublic)};
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return caseSensitive ? sensitive : insensitive;
}

int sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

QString DecodeCodePage(const QByteArray &bytes, const QString &name)
{
    const auto cp = codePage(name);
    if (!cp->singleByte) {
        QStringDecoder dec(cp->name.constData());
        return dec.decode(bytes);
    }
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (char b : bytes)
        *dst++ = QChar(cp->toUnicode[uchar(b)]);
    return out;
}

QByteArray EncodeCodePage(const QString &text, const QString &name)
{
    const auto cp = codePage(name);
    if (!cp->singleByte) {
        QStringEncoder enc(cp->name.constData());
        return enc.encode(text);
    }
    QByteArray out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            out += char(u);
            continue;
        }
        auto it = cp->fromUnicode.constFind(u);
        if (it != cp->fromUnicode.constEnd()) {
            out += *it;
        } else {
            // One "?" per character, also for a surrogate pair.
            if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            out += '?';
        }
    }
    return out;
}

QString DecodeText(const QByteArray &bytes, TTextEncoding *detected)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (detected)
            *detected = TTextEncoding::Utf8;
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (detected)
            *detected = TTextEncoding::Utf8;
        return text;
    }
    if (detected)
        *detected = TTextEncoding::Windows1250;
    return DecodeCodePage(bytes, QStringLiteral("windows-1250"));
}

QByteArray EncodeText(const QString &text, TTextEncoding encoding)
{
    if (encoding == TTextEncoding::Utf8)
        return text.toUtf8();
    return EncodeCodePage(text, QStringLiteral("windows-1250"));
}

QByteArray EncodeTextFile(const QString &text, TTextEncoding encoding)
{
    QByteArray bytes = EncodeText(text, encoding);
    if (DecodeText(bytes) == text)
        return bytes;
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString FromAnsi(const QByteArray &bytes)
{
    return DecodeCodePage(bytes, ansiName());
}

QByteArray ToAnsi(const QString &text)
{
    return EncodeCodePage(text, ansiName());
}

QString FromOem(const QByteArray &bytes)
{
    return DecodeCodePage(bytes, oemName());
}

QByteArray ToOem(const QString &text)
{
    return EncodeCodePage(text, oemName());
}

void SetAnsiCodePage(const QString &name)
{
    codePage(name); // unknown names throw here, not at the first conversion
    ansiName() = name;
}

void SetOemCodePage(const QString &name)
{
    codePage(name);
    oemName() = name;
}

QString AnsiCodePage()
{
    return ansiName();
}

QString OemCodePage()
{
    return oemName();
}

QString LoadTextFile(const QString &fileName, TTextEncoding *detected)
{
    QFile f(ToLocalPath(fileName));
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFile::NoError)
        throw EInOutError(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, f.errorString()));
    return DecodeText(bytes, detected);
}

void SaveTextFile(const QString &fileName, const QString &text, TTextEncoding encoding)
{
    // A failed write leaves the old file whole.
    SaveFileBytes(fileName, EncodeTextFile(text, encoding));
}

int AnsiCompareText(const QString &a, const QString &b)
{
    const int r = collator(false).compare(a, b);
    if (r != 0)
        return sign(r);
    // Texts the collation finds equal but that differ stay apart, so sorted lists stay total.
    return sign(QString::compare(a, b, Qt::CaseInsensitive));
}

int AnsiCompareStr(const QString &a, const QString &b)
{
    const int r = collator(true).compare(a, b);
    if (r != 0)
        return sign(r);
    return sign(QString::compare(a, b, Qt::CaseSensitive));
}

bool AnsiSameText(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

QString AnsiUpperCase(const QString &s)
{
    return s.toUpper();
}

QString AnsiLowerCase(const QString &s)
{
    return s.toLower();
}
