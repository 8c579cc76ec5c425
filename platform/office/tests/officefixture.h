// Word packages for tests, written part by part with libzip as Word would save them, and read
// back part by part; python-docx (Debian's /usr/bin/python3) as an independent reader.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <map>
#include <string>
#include <vector>
#include <zip.h>

namespace officetest
{

using Parts = std::vector<std::pair<std::string, std::string>>;

// Binds the prefixes w and r. documentXml puts these declarations on the root element, so a test
// body can use w: and r: names without declaring them itself.
inline const char *const W =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// aMore goes in verbatim after the main part's override, so it must be complete Default or
// Override elements. Parts ending in .rels or .xml already have a default type; another extension,
// such as bin, needs its own entry there.
inline std::string
contentTypes(const std::string &aMainType =
                 "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
             const std::string &aMore = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/word/document.xml\" ContentType=\"" +
           aMainType + "\"/>" + aMore + "</Types>";
}

// Only the relationship type varies; the target stays word/document.xml, so a test can offer the
// same main part under another type.
inline std::string
packageRels(const std::string &aType =
                "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           aType + "\" Target=\"word/document.xml\"/></Relationships>";
}

// A document whose body is aBody.
inline std::string documentXml(const std::string &aBody)
{
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:document ") + W +
           "><w:body>" + aBody + "<w:sectPr/></w:body></w:document>";
}

// The order is relied on: tests replace the content types as [0], the package relationships as [1]
// and the main document as [2], and drop the main document with pop_back().
inline Parts docxParts(const std::string &aBody)
{
    return {{"[Content_Types].xml", contentTypes()},
            {"_rels/.rels", packageRels()},
            {"word/document.xml", documentXml(aBody)}};
}

inline QByteArray zipBytes(const Parts &aParts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    // ZIP_TRUNCATE starts a new archive instead of parsing the empty buffer as an existing one.
    zip_t *archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    // zip_close() gives up the archive's reference to the source. This extra one keeps the
    // finished bytes readable afterwards, until zip_source_free() below.
    zip_source_keep(target);
    for (const auto &[name, text] : aParts) {
        // The last argument 0 leaves the text with the caller: libzip neither copies nor frees it,
        // so aParts must stay unchanged until zip_close().
        zip_source_t *s = zip_source_buffer(archive, text.data(), text.size(), 0);
        zip_file_add(archive, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    }
    // The entries are compressed and written into the buffer only here, so reading it has to come
    // after.
    zip_close(archive);
    QByteArray out;
    zip_source_open(target);
    // The position at the end is the package's length; the second seek goes back to the start for
    // the read.
    zip_source_seek(target, 0, SEEK_END);
    out.resize(zip_source_tell(target));
    zip_source_seek(target, 0, SEEK_SET);
    zip_source_read(target, out.data(), out.size());
    zip_source_close(target);
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

inline void writeFile(const QString &aPath, const QByteArray &aBytes)
{
    QFile f(aPath);
    f.open(QIODevice::WriteOnly);
    f.write(aBytes);
}

inline QByteArray readFile(const QString &aPath)
{
    QFile f(aPath);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Every part of a package: name -> bytes.
inline std::map<std::string, std::string> unzip(const QByteArray &aBytes)
{
    std::map<std::string, std::string> parts;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *src = zip_source_buffer_create(aBytes.constData(), aBytes.size(), 0, &error);
    zip_t *archive = zip_open_from_source(src, ZIP_RDONLY, &error);
    if (!archive) {
        // A failed open leaves the source with the caller. After a successful one the archive owns
        // it, and zip_discard() frees it.
        zip_source_free(src);
        return parts;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, i, 0, &st);
        // st.size is the uncompressed length, so one read can take the whole part.
        std::string data(st.size, '\0');
        zip_file_t *f = zip_fopen_index(archive, i, 0);
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        // The map sorts by name, so the package's order is lost, and a repeated name keeps its
        // last entry.
        parts[st.name] = data;
    }
    zip_discard(archive);
    zip_error_fini(&error);
    return parts;
}

// Runs a python-docx script on a file (sys.argv[1]); answers what it prints (empty on failure,
// with the reason in *aError).
inline QString pythonDocx(const QString &aScript, const QString &aFile, QString *aError = nullptr)
{
    QProcess p;
    // With -c the script's own argv[0] is "-c", which makes the file sys.argv[1].
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), aScript, aFile});
    p.waitForFinished(120000);
    if (aError)
        *aError = QString::fromUtf8(p.readAllStandardError());
    return p.exitCode() == 0 ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// Paragraph texts, one per line, then for each table its rows as cells joined by "|".
inline const char *const docxDump = R"(
import sys, docx
d = docx.Document(sys.argv[1])
for p in d.paragraphs:
    print('P:' + p.text)
for t in d.tables:
    for r in t.rows:
        print('T:' + '|'.join(c.text for c in r.cells))
)";

} // namespace officetest
