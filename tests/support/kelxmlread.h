// An XML file as another reader (Qt's QXmlStreamReader) sees it, for tests that check what was
// written: one line per start element (its path from the top, then name=value per attribute in
// order) and one per non-blank text (path, ": " and the trimmed text); a last line "ERROR ..."
// when the file does not parse.
#pragma once

#include <QFile>
#include <QStringList>
#include <QXmlStreamReader>

inline QStringList KelXmlOutline(const QString &aPath)
{
    QFile f(aPath);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("ERROR cannot open ") + aPath};
    QXmlStreamReader r(&f);
    QStringList out;
    QStringList stack;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            stack << r.name().toString();
            QString line = stack.join(u'/');
            for (const QXmlStreamAttribute &a : r.attributes())
                line += u' ' + a.qualifiedName().toString() + u'=' + a.value().toString();
            out << line;
        } else if (r.isEndElement()) {
            stack.removeLast();
        } else if (r.isCharacters() && !r.isWhitespace()) {
            out << stack.join(u'/') + QStringLiteral(": ") + r.text().toString().trimmed();
        }
    }
    if (r.hasError())
        out << QStringLiteral("ERROR ") + r.errorString();
    return out;
}
