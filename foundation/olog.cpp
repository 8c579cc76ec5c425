// Unit olog: SQL log list.
#include "olog.h"

#include <QRegularExpression>

QString HidePasswords(const QString &text)
{
    // PASSWORD=x, PWD='x', password = "x;y" (connection strings and SQL), and the SQL form
    // PASSWORD 'x' (CREATE/ALTER USER).
    static const QRegularExpression assigned(
        QStringLiteral(R"((PASSWORD|PWD)(\s*=\s*)('(?:[^']|'')*'?|"[^"]*"?|\{[^}]*\}?|[^;\s,)]*))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression literal(QStringLiteral(R"(\b(PASSWORD)(\s+)('(?:[^']|'')*'?))"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(assigned, QStringLiteral("\\1\\2***"));
    out.replace(literal, QStringLiteral("\\1\\2***"));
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
