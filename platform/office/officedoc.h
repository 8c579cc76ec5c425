// Word processing documents in the Office Open XML format, made and read without Word: text
// appended as paragraphs, legacy form fields, body tables and protection; saved as .docx.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "rtlexceptions.h"

namespace office
{

// Every failure of this layer: a file that cannot be read or written, a part that is not a
// Word document, a table, row, cell or field that does not exist, a value a field cannot take.
KEL_DECLARE_EXCEPTION(EOfficeError, Exception)

enum class FieldKind { Text, CheckBox, DropDown };
// The numbers Word stores for them.
enum class Protection { TrackedChanges = 0, Comments = 1, Forms = 2 };

struct Limits {
    qint64 maxPartBytes = qint64(256) * 1024 * 1024;  // a larger part of a package is refused
    qint64 maxTotalBytes = qint64(512) * 1024 * 1024; // so is a package whose parts come to more
    int maxDepth = 1000;                              // and a part nested deeper than this
    // and a document that would take more memory than this: the parts' bytes, and for each part
    // read as XML its text again and its elements and attributes (tens of bytes each)
    qint64 maxMemoryBytes = qint64(1024) * 1024 * 1024;
    int convertSeconds = 60; // LibreOffice is killed after this
};

class WordDocument
{
public:
    // The built-in blank document (what "normal.dot" gives Word), saved within aLimits.
    explicit WordDocument(const Limits &aLimits = {});
    ~WordDocument();
    WordDocument(const WordDocument &) = delete;
    WordDocument &operator=(const WordDocument &) = delete;

    // A new document from a template or document: .dotx, .docx, .dotm, .docm; .doc and .dot
    // through LibreOffice. The main part becomes a document's; a macro project is dropped with
    // its relationship. EOfficeError names the file.
    static std::unique_ptr<WordDocument> Open(const QString &aFileName, const Limits &aLimits = {});
    // The same from the bytes of a package; aFileName only names it in errors.
    static std::unique_ptr<WordDocument> FromBytes(const QByteArray &aBytes, const QString &aFileName,
                                                   const Limits &aLimits = {});

    // Appends text at the end of the last paragraph; CR LF, CR or LF ends a paragraph.
    void AppendText(const QString &aText);
    // A legacy form field at the end of the last paragraph, with a bookmark of its name.
    void AddFormField(FieldKind aKind, const QString &aName, const QStringList &aEntries = {});

    // Form fields in document order, indexes from 1 as Word counts them.
    int FieldCount() const;
    // The form data's name, else the name of the bookmark around the field.
    QString FieldName(int aIndex) const;
    FieldKind FieldType(int aIndex) const;
    // The first field of that name (letter case ignored); 0 when none.
    int FindField(const QString &aName) const;
    // The text; "1" or "0" for a check box; the chosen entry of a drop-down.
    QString FieldResult(int aIndex) const;
    // A check box takes "1" or "0", a drop-down one of its entries; anything else is refused.
    void SetFieldResult(int aIndex, const QString &aValue);
    QStringList FieldEntries(int aIndex) const;

    void Protect(Protection aProtection);

    // Tables of the body, rows and cells, indexes from 1.
    int TableCount() const;
    int RowCount(int aTable) const;
    int ColumnCount(int aTable) const;
    // A row like the last one, with empty cells.
    void AddRow(int aTable);
    void DeleteRow(int aTable, int aRow);
    // As Word gives it: paragraphs joined by CR, ending in CR BEL.
    QString CellText(int aTable, int aRow, int aColumn) const;
    // CR, LF or CR LF starts a paragraph; a trailing CR BEL (as read) is left out.
    void SetCellText(int aTable, int aRow, int aColumn, const QString &aText);
    // Visible unless every run of the cell is hidden text.
    bool CellVisible(int aTable, int aRow, int aColumn) const;
    void SetCellVisible(int aTable, int aRow, int aColumn, bool aVisible);

    // The body's paragraphs (outside tables) joined by CR.
    QString Text() const;
    // The package as a .docx.
    QByteArray ToBytes() const;
    // Writes the .docx through a temporary file beside it, then renames it. A name ending in
    // .doc or .dot gets a binary Word 97 file made by LibreOffice (within the document's time
    // limit for conversions).
    void SaveAs(const QString &aFileName) const;

private:
    struct Impl;
    explicit WordDocument(std::unique_ptr<Impl> aImpl);
    std::unique_ptr<Impl> d;
};

// Converts a binary Word file into a .docx (or a .docx into aFormat "doc") in aOutDir with
// LibreOffice (soffice), run with a private profile that disables macros, killed after aSeconds.
// Answers the new file's path.
QString ConvertWithLibreOffice(const QString &aFileName, const QString &aOutDir, int aSeconds,
                               const QString &aFormat = QStringLiteral("docx"));

} // namespace office
