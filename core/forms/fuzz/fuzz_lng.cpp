// Fuzz target of the language files: one or two files (the input's parts, split at a NUL byte)
// loaded as the program loads its languages, every key's text taken, missing keys asked for (which
// marks a file to be written back), the files written back and read again: a key the file held
// once keeps its text.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <cstdint>

#include "fuzzsupport.h"
#include "kelflangform.h"
#include "keluglobal.h"
#include "rtlcodec.h"

// The program's settings and log: the language files reach them only to report a failure.
TKelProperties *Properties = nullptr;
void KelLogLine(const QString &) {}

namespace
{

// The texts of the keys that appear once in their file, and only in one file.
QHash<QString, QString> uniqueTexts(TKelLanguageList &aList)
{
    QHash<QString, int> seen;
    for (int i = 0; i < aList.Count(); ++i) {
        TKelLanguage *language = aList.GetLanguage(i);
        for (int line = 0; line < language->Count(); ++line)
            ++seen[language->Names(line).toCaseFolded()];
    }
    QHash<QString, QString> texts;
    for (int i = 0; i < aList.Count(); ++i) {
        TKelLanguage *language = aList.GetLanguage(i);
        for (int line = 0; line < std::min(language->Count(), 64); ++line) {
            const QString name = language->Names(line);
            if (!name.isEmpty() && seen.value(name.toCaseFolded()) == 1)
                texts.insert(name, aList.GetText(name));
        }
    }
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const FuzzTempDir dir("lng");
    if (!dir.isValid())
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = input.indexOf('\0');
    const QByteArray parts[] = {cut < 0 ? input : input.left(cut),
                                cut < 0 ? QByteArray() : input.mid(cut + 1)};
    for (int i = 0; i < (cut < 0 ? 1 : 2); ++i)
        if (dir.write(i ? QStringLiteral("b.lng") : QStringLiteral("a.lng"), parts[i]).isEmpty())
            return 0;

    QHash<QString, QString> before;
    {
        TKelLanguageList list;
        list.LoadAll(dir.path());
        before = uniqueTexts(list);
        list.GetText(QStringLiteral("Fuzz.Missing"));
        list.GetText(QStringLiteral("NoDot"));
        list.LangByObject(QStringLiteral("Action"));
        if (list.Count() > 0)
            list.GetLanguage(0)->AddLang(QStringLiteral("Fuzz.Added"), QStringLiteral("added // note /n"));
    } // written back here
    // A file is read as UTF-8 when it is valid UTF-8 and else as Windows-1250, and a byte order
    // mark starts UTF-8: only UTF-8 files without a mark inside read back in the encoding they
    // were read in, however their lines are sorted.
    bool stable = true;
    for (const QByteArray &part : parts) {
        TTextEncoding encoding;
        DecodeText(part, &encoding);
        stable = stable && encoding == TTextEncoding::Utf8 && part.indexOf("\xEF\xBB\xBF", 1) < 0;
    }
    TKelLanguageList list;
    list.LoadAll(dir.path());
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        fuzzCheck(!stable || list.GetText(it.key()) == it.value());
    return 0;
}
