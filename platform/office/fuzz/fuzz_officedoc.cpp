// Fuzz target of the Word package reader: the zip directory and parts, the package's
// relationships and content types, the main part's form fields, tables and text; then the
// document changed, written as a package and read back.
// Input: a package; or, starting with "<", the main part of a package made around it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <zip.h>

#include "officedoc.h"

namespace
{

const char contentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(</Types>)";
const char packageRels[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

// A package of the content types, the relationships and aMain as word/document.xml.
QByteArray packageAround(const QByteArray &aMain)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    zip_t *archive = target ? zip_open_from_source(target, ZIP_TRUNCATE, nullptr) : nullptr;
    if (!archive) {
        if (target)
            zip_source_free(target);
        return {};
    }
    zip_source_keep(target);
    const std::pair<const char *, QByteArray> parts[] = {
        {"[Content_Types].xml", contentTypes}, {"_rels/.rels", packageRels}, {"word/document.xml", aMain}};
    for (const auto &[name, bytes] : parts) {
        zip_source_t *s = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (s && zip_file_add(archive, name, s, 0) < 0)
            zip_source_free(s);
    }
    QByteArray out;
    if (zip_close(archive) != 0) {
        zip_discard(archive);
    } else if (zip_source_open(target) == 0) {
        zip_source_seek(target, 0, SEEK_END);
        out.resize(qsizetype(zip_source_tell(target)));
        zip_source_seek(target, 0, SEEK_SET);
        if (zip_source_read(target, out.data(), zip_uint64_t(out.size())) != out.size())
            out.clear();
        zip_source_close(target);
    }
    zip_source_free(target);
    return out;
}

// Every reading call on every field and on the first cells, then changes that keep the
// document a document.
void exercise(office::WordDocument &aDoc)
{
    (void)aDoc.Text();
    const int fields = std::min(aDoc.FieldCount(), 16);
    for (int i = 1; i <= fields; ++i) {
        (void)aDoc.FieldName(i);
        (void)aDoc.FieldType(i);
        (void)aDoc.FieldEntries(i);
        (void)aDoc.FieldResult(i);
        try {
            aDoc.SetFieldResult(i, i % 2 ? QStringLiteral("1") : QStringLiteral("a\r\nb"));
        } catch (const office::EOfficeError &) {
        }
    }
    (void)aDoc.FindField(QStringLiteral("name"));
    const int tables = std::min(aDoc.TableCount(), 4);
    for (int t = 1; t <= tables; ++t) {
        const int rows = std::min(aDoc.RowCount(t), 8);
        const int columns = std::min(aDoc.ColumnCount(t), 8);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c)
                try {
                    (void)aDoc.CellText(t, r, c);
                    (void)aDoc.CellVisible(t, r, c);
                    aDoc.SetCellText(t, r, c, QStringLiteral("x\ty"));
                    aDoc.SetCellVisible(t, r, c, c % 2);
                } catch (const office::EOfficeError &) {
                }
        try {
            aDoc.AddRow(t);
            aDoc.DeleteRow(t, 1);
        } catch (const office::EOfficeError &) {
        }
    }
    aDoc.AppendText(QStringLiteral("one\r\ntwo"));
    aDoc.AddFormField(office::FieldKind::DropDown, QStringLiteral("Kind"), {QStringLiteral("a")});
    aDoc.Protect(office::Protection::Forms);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray bytes = input.startsWith('<') ? packageAround(input) : input;
    // the program's own limits: what a user's file meets
    const office::Limits limits;
    try {
        auto doc = office::WordDocument::FromBytes(bytes, QStringLiteral("fuzz.docx"), limits);
        exercise(*doc);
        auto back = office::WordDocument::FromBytes(doc->ToBytes(), QStringLiteral("fuzz.docx"), limits);
        (void)back->Text();
        (void)back->FieldCount();
    } catch (const office::EOfficeError &) {
    }
    return 0;
}
