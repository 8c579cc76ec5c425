// Fuzz target of the text-table readers: a definition, row lines and a long-text file (the
// input's three parts, split at NUL bytes) are read as a table is read; escaping, column lines
// and long texts must read back what was written.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <cstdint>

#include "fuzzsupport.h"
#include "inifile.h"
#include "rtl.h"
#include "txtformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0');
    const QByteArray defBytes = parts.value(0);
    const QByteArray rowBytes = parts.value(1);
    const QByteArray bigBytes = parts.value(2);

    const FuzzTempDir dir("txt");
    if (!dir.isValid())
        return 0;
    // Definition and long texts in one ini file: their sections differ, and each read of a file
    // costs more than the reading itself.
    const QString path = dir.write(QStringLiteral("t.ini"), defBytes + "\r\n" + bigBytes);
    if (path.isEmpty())
        return 0;
    TIniFile def(path);
    def.Reload();
    for (const QString &key : def.ReadSection(QStringLiteral("DEFINE TABLE"))) {
        const TTxtColumnDef c = TxtReadColumn(def.ReadString(QStringLiteral("DEFINE TABLE"), key, QString()));
        if (!c.Name.contains(u'|') && !c.TypeName.contains(u'|')) {
            const TTxtColumnDef back = TxtReadColumn(TxtWriteColumn(c));
            fuzzCheck(back.Name == c.Name && back.TypeName == c.TypeName && back.Length == c.Length &&
                      back.Scale == c.Scale && back.NotNull == c.NotNull);
        }
    }
    for (const QString &key : def.ReadSection(QStringLiteral("DEFINE INDEX")))
        TxtReadIndex(def.ReadString(QStringLiteral("DEFINE INDEX"), key, QString()),
                     key == QStringLiteral("PRIMARY"));
    def.ReadInteger(QStringLiteral("TABLE PROPERTIES"), QStringLiteral("BLOB_ID"), 0);

    const QStringList lines = DecodeText(rowBytes).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        const QStringList cells = TxtSplitRow(line);
        for (int i = 0; i < cells.size(); ++i) {
            QString piece;
            TxtPiece(line, i + 1, piece);
            fuzzCheck(piece == cells[i]);
            const QString value = TxtUnescape(cells[i]);
            fuzzCheck(TxtUnescape(TxtEscape(value)) == value);
            double number = 0;
            if (TxtReadDateCell(cells[i], number))
                TxtDateCell(number, true);
            TxtReadFloatCell(cells[i], number);
        }
    }

    TIniFile &big = def;
    for (const QString &section : big.ReadSections()) {
        QStringList values;
        for (const QString &key : big.ReadSection(section))
            values << big.ReadString(section, key, QString());
        const QString text = TxtDecodeMemo(values);
        fuzzCheck(TxtDecodeMemo(TxtEncodeMemo(text)) == text);
    }
    return 0;
}
