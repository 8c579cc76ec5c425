// Unit tbctrls: placeholder replacer.
#include "tbctrls.h"

QString TTbReplaceObject::FindReplace(const QString &name)
{
    QString result;
    if (OnReplace)
        OnReplace(name, result);
    return result;
}

void TTbReplaceObject::Execute()
{
    ResultLines.Clear();
    for (int l = 0; l < SourceLines.Count(); ++l) {
        const QString &line = SourceLines[l];
        QString out;
        int i = 0;
        const int n = line.size();
        while (i < n) {
            const QChar c = line[i];
            // An empty delimiter marks nothing, so the whole line is copied unchanged.
            if (Delimiter.isEmpty() || !Delimiter.contains(c)) {
                out += c;
                ++i;
                continue;
            }
            // A placeholder: its name runs up to the next character equal to the delimiter.
            int close = i + 1;
            while (close < n && QString(line[close]) != Delimiter)
                ++close;
            if (close >= n)
                break; // left open: dropped with its opening delimiter
            const QString name = line.mid(i + 1, close - i - 1);
            // Upper case matches the way AddWord stores its words. In "A%b%C" i is 1 and close is
            // 3, so the name is "b", FindReplace gets "B" and the scan goes on at 4, the C.
            out += name.isEmpty() ? Delimiter : FindReplace(AnsiUpperCase(name));
            i = close + 1;
        }
        ResultLines.Add(out);
    }
}

void TTbConstReplace::AddWord(const QString &name, const QString &value)
{
    Words.Add(AnsiUpperCase(name));
    Values.Add(value);
}

QString TTbConstReplace::FindReplace(const QString &name)
{
    const int i = Words.IndexOf(name);
    // Both lists are public and may differ in length; a word without a value falls through to the
    // handler.
    if (i >= 0 && i < Values.Count())
        return Values[i];
    return TTbReplaceObject::FindReplace(name);
}

void TTbConstEasyReplace::Execute()
{
    ResultLines.Clear();
    for (int l = 0; l < SourceLines.Count(); ++l) {
        QString line = SourceLines[l];
        // The words run one after another over the same line, so a later word also changes text
        // that an earlier value brought in.
        for (int w = 0; w < Words.Count() && w < Values.Count(); ++w) {
            const QString &word = Words[w];
            // An empty word is found at every position, so the inner loop would never end with it.
            if (word.isEmpty())
                continue;
            const QString &value = Values[w];
            int from = 0;
            int at;
            while ((at = line.indexOf(word, from, Qt::CaseInsensitive)) >= 0) {
                line.replace(at, word.size(), value);
                // Going on behind the inserted value lets "A" become "AA" without matching its own
                // result for ever.
                from = at + value.size();
            }
        }
        ResultLines.Add(line);
    }
}
