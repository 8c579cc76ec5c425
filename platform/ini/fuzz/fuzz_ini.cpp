// Fuzz target of the ini reader: a file read as the configuration and the text-table definitions
// are read (sections, keys, typed values), then changed, written and read back: what was read
// and what was written must come back.
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdint>

#include "fuzzsupport.h"
#include "inifile.h"
#include "rtlcodec.h"

namespace
{

// Every section and key as ReadString gives it.
QStringList contents(const TIniFile &aIni)
{
    QStringList out;
    for (const QString &section : aIni.ReadSections()) {
        out << u'[' + section + u']';
        for (const QString &key : aIni.ReadSection(section))
            out << key + u'=' + aIni.ReadString(section, key, QString());
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const FuzzTempDir dir("ini");
    if (!dir.isValid())
        return 0;
    const QString path = dir.write(QStringLiteral("t.ini"), data, size);
    if (path.isEmpty())
        return 0;

    const QStringList read = [&] {
        TIniFile ini(path);
        const QStringList sections = ini.ReadSections();
        for (const QString &section : sections.mid(0, 32)) {
            fuzzCheck(ini.SectionExists(section));
            ini.ReadSectionValues(section);
            for (const QString &key : ini.ReadSection(section).mid(0, 32)) {
                fuzzCheck(ini.ValueExists(section, key));
                ini.ReadInteger(section, key, 0);
                ini.ReadBool(section, key, false);
                ini.ReadFloat(section, key, 0);
            }
        }
        return contents(ini);
    }();

    // A private copy made from the lines of another holds the same.
    TIniFile copy(path, TIniSharing::Private);
    fuzzCheck(contents(copy) == read);
    TIniFile other(dir.filePath(QStringLiteral("u.ini")), TIniSharing::Private);
    other.SetStrings(copy.GetStrings());
    fuzzCheck(contents(other) == read);

    // Changes written and read back by another instance. A file is read as UTF-8 when it is valid
    // UTF-8 and else as Windows-1250, and a byte order mark starts UTF-8: only a UTF-8 file
    // without a mark inside reads back in the encoding it was read in, whatever lines go.
    TTextEncoding encoding;
    DecodeText(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), &encoding);
    const bool stable = encoding == TTextEncoding::Utf8 &&
                        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size))
                                .indexOf("\xEF\xBB\xBF", 1) < 0;
    {
        TIniFile ini(path);
        ini.WriteString(QStringLiteral("Kel Fuzz"), QStringLiteral("Key"), QStringLiteral("a=b [c]"));
        const QStringList sections = ini.ReadSections();
        if (!sections.isEmpty()) {
            const QStringList keys = ini.ReadSection(sections.first());
            if (!keys.isEmpty())
                ini.DeleteKey(sections.first(), keys.first());
            ini.EraseSection(sections.last());
        }
        ini.UpdateFile();
        const QStringList written = contents(ini);
        TIniFile back(path, TIniSharing::Private);
        fuzzCheck(!stable || contents(back) == written);
    }
    return 0;
}
