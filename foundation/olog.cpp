// Unit olog: SQL log list.
#include "olog.h"

#include <QRegularExpression>

namespace
{

// False only when no rule below can match: each needs one of these words, matched without
// case. Besides ASCII letters the rules' case folding takes "ſ" for "s"; the dotted and dotless
// i are left to the rules themselves.
bool mayHoldPassword(const QString &text)
{
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    // a character as the rules fold it: ASCII lower-cased, "ſ" as "s", anything else no letter
    auto folded = [s](qsizetype i) -> char {
        const char16_t u = s[i];
        return u < 128 ? char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u) : u == 0x17F ? 's' : '\x01';
    };
    auto at = [&](qsizetype i, const char *word) {
        for (; *word; ++word, ++i)
            if (i >= n || folded(i) != *word)
                return false;
        return true;
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == 0x130 || s[i] == 0x131)
            return true;
        const char c = folded(i);
        if ((c == 'p' && (at(i, "passw") || at(i, "pwd"))) || (c == 'i' && at(i, "identified")) ||
            (c == ':' && at(i, "://")))
            return true;
    }
    return false;
}

} // namespace

QString HidePasswords(const QString &text)
{
    if (!mayHoldPassword(text))
        return text;
    // A quoted, braced or bare value.
    static const QString value = QStringLiteral(R"(('(?:[^']|'')*'?|"(?:[^"]|"")*"?|\{[^}]*\}?|[^;\s,)]*))");
    // A value that is itself PASSWORD('x') is hidden by its own rule below.
    static const QString notFunction = QStringLiteral(R"((?!\s*(?:OLD_)?PASSWORD\s*\())");
    constexpr auto ci = QRegularExpression::CaseInsensitiveOption;
    static const QRegularExpression rules[] = {
        // MySQL's PASSWORD('x') and OLD_PASSWORD('x').
        QRegularExpression(
            QStringLiteral(R"(\b((?:OLD_)?PASSWORD)(\s*\(\s*)('(?:[^']|'')*'?|"(?:[^"]|"")*"?))"), ci),
        // PASSWORD=x, PASSWD='x', PWD={x}, password = "x;y" (connection strings, settings, SQL).
        QRegularExpression(QStringLiteral(R"((PASSWORD|PASSWD|PWD)(\s*=\s*))") + notFunction + value, ci),
        // SET PASSWORD [FOR user] = 'x'.
        QRegularExpression(QStringLiteral(R"((\bSET\s+PASSWORD\b[^=;]*)(=\s*))") + notFunction + value, ci),
        // CREATE/ALTER USER ... PASSWORD 'x' and WITH PASSWORD 'x'.
        QRegularExpression(QStringLiteral(R"(\b(PASSWORD)(\s+)('(?:[^']|'')*'?|"(?:[^"]|"")*"?))"), ci),
        // IDENTIFIED BY 'x', IDENTIFIED BY PASSWORD 'hash', IDENTIFIED WITH plugin BY|AS 'x', Oracle's
        // bare IDENTIFIED BY x.
        QRegularExpression(
            QStringLiteral(
                R"(\b(IDENTIFIED\b(?:\s+(?:WITH|VIA)\s+[\w'"`]+)?\s+(?:BY|AS|USING))(\s+(?:PASSWORD\s+)?))") +
                value,
            ci),
        // scheme://user:secret@host
        QRegularExpression(QStringLiteral(R"(\b([A-Za-z][A-Za-z0-9+.-]*://[^/\s:@]*)(:)[^@\s/]*(?=@))"), ci),
    };
    QString out = text;
    for (const QRegularExpression &rule : rules)
        out.replace(rule, QStringLiteral("\\1\\2***"));
    return out;
}

QString HidePasswords(const QString &text, const QString &password)
{
    QString out = HidePasswords(text);
    if (password.size() >= 3)
        out.replace(password, QStringLiteral("***"));
    return out;
}

TMavLog::TMavLog(const QString &fileName) : m_logFileName(ChangeFileExt(fileName, QStringLiteral(".log")))
{
    load();
}

TMavLog::~TMavLog()
{
    try {
        save();
    } catch (const Exception &) {
        // The last save of a log must not take the program down.
    }
}

void TMavLog::addlog(TMavLogType logType, const QString &text)
{
    static const char *const kinds[] = {"    none", "  SELECT", "  INSERT", "  DELETE", "  UPDATE"};
    const int k = logType >= lt_none && logType <= lt_dbupdate ? int(logType) : 0;
    Add(DateTimeToStr(Now()) + QLatin1String(kinds[k]) + QStringLiteral(" - ") + HidePasswords(text));
    save();
}

void TMavLog::load()
{
    if (!FileExists(m_logFileName)) {
        Clear();
        return;
    }
    LoadFromFile(m_logFileName);
}

void TMavLog::save()
{
    SaveToFile(m_logFileName);
}
