// Catalog adapter of MySQL and MariaDB: tables from SHOW TABLES, columns from SHOW COLUMNS,
// indexes from SHOW INDEX, identity from LAST_INSERT_ID().
#include "sqlcatalog_mysql.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <mysql.h>

#include "rtlformat.h"
#include "sqlconnection.h"

namespace
{

// Server type codes (MYSQL_TYPE_*) of the client protocol.
enum MySQLType {
    // The values are the numbers the server sends, and FieldKind() passes QSqlField::typeID()
    // straight into a switch over them, so none may be renumbered.
    tDecimal = 0,
    tTiny = 1,
    tShort = 2,
    tLong = 3,
    tFloat = 4,
    tDouble = 5,
    tNull = 6,
    tTimestamp = 7,
    tLongLong = 8,
    tInt24 = 9,
    tDate = 10,
    tTime = 11,
    tDateTime = 12,
    tYear = 13,
    tNewDate = 14,
    tVarChar = 15,
    tBit = 16,
    tTimestamp2 = 17,
    tDateTime2 = 18,
    tTime2 = 19,
    tJson = 245,
    tNewDecimal = 246,
    tEnum = 247,
    tSet = 248,
    tTinyBlob = 249,
    tMediumBlob = 250,
    tLongBlob = 251,
    tBlob = 252,
    tVarString = 253,
    tString = 254,
    tGeometry = 255
};

// Accepts ASCII digits alone, so a sign, a space or a digit of another script fails the text. An
// empty text is no number either.
bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// At most nine digits are converted: 999999999 still fits an int, while ten digits could pass
// 2147483647. Longer numbers, other text and the empty part of a missing scale give 0.
int digitsOrZero(const QString &text)
{
    const QString t = text.trimmed();
    return allDigits(t) && t.size() < 10 ? t.toInt() : 0;
}

// The longest member of "'a','bcd'" (quotes doubled inside a member).
int longestMember(const QString &list)
{
    // Counts the characters between quotes. For "'a','it''s'" the first member closes with current
    // at 1, the second counts i, t, one quote and s, and the result is 4. An empty list gives 0.
    int longest = 0, current = 0;
    bool inQuote = false;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QChar c = list[i];
        if (!inQuote) {
            if (c == u'\'') {
                inQuote = true;
                current = 0;
            }
            // Outside quotes nothing counts, which skips the separating commas; a comma inside a
            // member goes through the counting branch below.
            continue;
        }
        if (c == u'\'') {
            // A quote followed by another is one character of the member. Stepping over the second
            // keeps it from being taken for the end of the member, which would split it in two and
            // report too short a length.
            if (i + 1 < list.size() && list[i + 1] == u'\'') {
                ++current;
                ++i;
                continue;
            }
            inQuote = false;
            longest = std::max(longest, current);
        } else {
            ++current;
        }
    }
    return longest;
}

TFieldType kindOfTypeWord(const QString &word)
{
    // The lookup is case-sensitive, so the word must come in lower case, as parseMySQLColumnType()
    // delivers it. The table is built once, at the first call.
    static const QHash<QString, TFieldType> kinds = {
        {QStringLiteral("tinyint"), ftSmallint},
        {QStringLiteral("smallint"), ftSmallint},
        {QStringLiteral("mediumint"), ftInteger},
        {QStringLiteral("int"), ftInteger},
        {QStringLiteral("integer"), ftInteger},
        {QStringLiteral("bigint"), ftLargeint},
        {QStringLiteral("year"), ftInteger},
        {QStringLiteral("float"), ftFloat},
        {QStringLiteral("double"), ftFloat},
        {QStringLiteral("real"), ftFloat},
        {QStringLiteral("decimal"), ftBCD},
        {QStringLiteral("numeric"), ftBCD},
        {QStringLiteral("dec"), ftBCD},
        {QStringLiteral("fixed"), ftBCD},
        {QStringLiteral("char"), ftString},
        {QStringLiteral("varchar"), ftString},
        {QStringLiteral("enum"), ftString},
        {QStringLiteral("set"), ftString},
        {QStringLiteral("tinytext"), ftMemo},
        {QStringLiteral("text"), ftMemo},
        {QStringLiteral("mediumtext"), ftMemo},
        {QStringLiteral("longtext"), ftMemo},
        {QStringLiteral("json"), ftMemo},
        {QStringLiteral("tinyblob"), ftBlob},
        {QStringLiteral("blob"), ftBlob},
        {QStringLiteral("mediumblob"), ftBlob},
        {QStringLiteral("longblob"), ftBlob},
        {QStringLiteral("binary"), ftBytes},
        {QStringLiteral("varbinary"), ftVarBytes},
        {QStringLiteral("bit"), ftBytes},
        {QStringLiteral("date"), ftDate},
        {QStringLiteral("datetime"), ftDateTime},
        {QStringLiteral("timestamp"), ftDateTime},
        {QStringLiteral("time"), ftTime},
    };
    return kinds.value(word, ftUnknown);
}

QString quoted(const QString &name)
{
    // A backtick inside the name is doubled, so that a`b becomes `a``b` and cannot end the
    // identifier early. QString(name) makes a copy because replace() changes its string in place.
    return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QLatin1String("``")) + QLatin1Char('`');
}

// A column of a SHOW result by its name (the servers differ in letter case).
int columnOf(const QSqlQuery &q, const char *name)
{
    // Needs a query that has been executed, as the record describes its result. A missing column
    // throws instead of giving -1, so callers use the positions unchecked.
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        if (r.fieldName(i).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return i;
    throw EDatabaseError(
        Format(QStringLiteral("The server's answer has no column %s"), {QString::fromLatin1(name)}));
}

// KILL QUERY of the connection's thread on a second connection with the same login (the
// password only handed to the client library). Fails soon when the server does not answer.
std::function<bool()> mySQLStopper(SqlConnection &connection)
{
    // What the stop needs is copied here, while the connection is at hand. The returned function
    // captures the Login alone and touches neither the SqlConnection nor its MYSQL handle.
    const QSqlDatabase &db = connection.Database();
    MYSQL *mysql = MySQLHandle(db);
    // The empty std::function tests as false, which tells the caller that there is nothing to stop
    // with.
    if (!mysql)
        return {};
    struct Login {
        QByteArray host, user, password, socket;
        std::vector<std::pair<mysql_option, QByteArray>> ssl;
        unsigned port = 0;
        unsigned long thread = 0;
    };
    auto login = std::make_shared<Login>();
    login->host = db.hostName().toUtf8();
    login->user = db.userName().toUtf8();
    login->password = db.password().toUtf8();
    // QSqlDatabase::port() is -1 when no port was set; it becomes 0, which the client library
    // reads as its default port.
    login->port = unsigned(qMax(0, db.port()));
    // The id names the present server session. After a reconnect the session has another one, so a
    // function made before it no longer fits.
    login->thread = mysql_thread_id(mysql);
    static const std::pair<const char *, mysql_option> sslOptions[] = {
        {"SSL_KEY", MYSQL_OPT_SSL_KEY},       {"SSL_CERT", MYSQL_OPT_SSL_CERT},
        {"SSL_CA", MYSQL_OPT_SSL_CA},         {"SSL_CAPATH", MYSQL_OPT_SSL_CAPATH},
        {"SSL_CIPHER", MYSQL_OPT_SSL_CIPHER},
    };
    // Options have the form "NAME=value;NAME=value". The value is everything after the first
    // equals sign, so "SSL_CIPHER=a=b" yields "a=b". Names other than UNIX_SOCKET and those in
    // sslOptions are passed over.
    for (const QString &option : db.connectOptions().split(u';', Qt::SkipEmptyParts)) {
        const QString name = option.section(u'=', 0, 0).trimmed();
        const QByteArray value = option.section(u'=', 1).trimmed().toUtf8();
        if (name == u"UNIX_SOCKET")
            login->socket = value;
        for (const auto &[word, code] : sslOptions)
            if (name == QLatin1String(word))
                login->ssl.emplace_back(code, value);
    }
    return [login] {
        // A separate handle is needed because the connection's own one is waiting for the answer
        // of the statement to be stopped and can send no second command meanwhile.
        MYSQL *kill = mysql_init(nullptr);
        if (!kill)
            return false;
        // The client library takes these timeouts in whole seconds through a pointer to unsigned;
        // the division drops any fraction.
        const unsigned seconds = SqlStallWatch::StopAnswerMs / 1000;
        mysql_options(kill, MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
        mysql_options(kill, MYSQL_OPT_READ_TIMEOUT, &seconds);
        mysql_options(kill, MYSQL_OPT_WRITE_TIMEOUT, &seconds);
        // TLS settings have an effect only when made before mysql_real_connect().
        for (const auto &[code, value] : login->ssl)
            mysql_options(kill, code, value.constData());
        // An empty QByteArray still points to an empty C string. The null pointer makes the client
        // library use its default host or socket instead.
        const auto text = [](const QByteArray &a) { return a.isEmpty() ? nullptr : a.constData(); };
        bool asked = false;
        if (mysql_real_connect(kill, text(login->host), login->user.constData(), login->password.constData(),
                               nullptr, login->port, text(login->socket), 0)) {
            // KILL QUERY ends the statement and leaves the session open; a plain KILL would close
            // the connection too.
            const QByteArray sql = "KILL QUERY " + QByteArray::number(quint64(login->thread));
            // True means that the server accepted the request, not that the statement has already
            // ended.
            asked = mysql_real_query(kill, sql.constData(), sql.size()) == 0;
        }
        // The handle from mysql_init() has to be released whether or not the connection came
        // about.
        mysql_close(kill);
        return asked;
    };
}

// Adds no state of its own: answers come from the connection, query or field passed in, and the
// work on texts and codes lies in the free functions below the class.
class MySQLCatalog : public SqlCatalog
{
public:
    QStringList Tables(SqlConnection &connection) override
    {
        QSqlQuery q(connection.Database());
        // Views are left out, as on every other engine.
        connection.Exec(q, QStringLiteral("SHOW FULL TABLES WHERE Table_type = 'BASE TABLE'"), {}, true);
        QStringList names;
        // The name is read by position, since the heading of this column contains the database's
        // name and so cannot be looked up with columnOf().
        while (q.next())
            names << q.value(0).toString();
        names.sort(Qt::CaseInsensitive);
        return names;
    }

    QList<SqlColumnInfo> Columns(SqlConnection &connection, const QString &table) override
    {
        QSqlQuery q(connection.Database());
        connection.Exec(q, QStringLiteral("SHOW COLUMNS FROM ") + quoted(table), {}, true);
        // The positions are looked up once, before the rows; if one is missing, the call throws
        // without a partial list.
        const int field = columnOf(q, "Field"), type = columnOf(q, "Type"), null = columnOf(q, "Null"),
                  key = columnOf(q, "Key"), extra = columnOf(q, "Extra");
        QList<SqlColumnInfo> columns;
        while (q.next()) {
            SqlColumnInfo c;
            c.Name = q.value(field).toString();
            c.DeclaredType = q.value(type).toString();
            const MySQLColumnType t = parseMySQLColumnType(c.DeclaredType);
            c.Length = t.Length;
            c.Scale = t.Scale;
            c.NotNull = q.value(null).toString().compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0;
            c.PrimaryKey = q.value(key).toString().compare(QLatin1String("PRI"), Qt::CaseInsensitive) == 0;
            c.AutoIncrement =
                q.value(extra).toString().contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
            // Auto-increment wins over the declared word: an "int" and a "bigint" key both become
            // ftAutoInc. DeclaredType still holds the original text.
            c.Type = c.AutoIncrement ? ftAutoInc : kindOfTypeWord(t.Word);
            columns << c;
        }
        return columns;
    }

    QList<SqlIndexInfo> Indexes(SqlConnection &connection, const QString &table) override
    {
        QSqlQuery q(connection.Database());
        connection.Exec(q, QStringLiteral("SHOW INDEX FROM ") + quoted(table), {}, true);
        const int nonUnique = columnOf(q, "Non_unique"), keyName = columnOf(q, "Key_name"),
                  seq = columnOf(q, "Seq_in_index"), column = columnOf(q, "Column_name"),
                  collation = columnOf(q, "Collation");
        QList<MySQLIndexRow> rows;
        while (q.next()) {
            MySQLIndexRow r;
            r.KeyName = q.value(keyName).toString();
            // The server gives 0 for a unique index. Any other text, an empty one included, counts
            // as not unique.
            r.NonUnique = q.value(nonUnique).toString() != u"0";
            r.SeqInIndex = q.value(seq).toInt();
            // A key part that is an expression has NULL here, which becomes an empty name;
            // groupMySQLIndexRows() leaves such parts out of the columns.
            r.ColumnName = q.value(column).toString();
            r.Collation = q.value(collation).toString();
            rows << r;
        }
        return groupMySQLIndexRows(rows);
    }

    qint64 LastIdentity(SqlConnection &connection, const QString &) override
    {
        // The server keeps this value per session, so the query must go over the connection that
        // did the insert; inserts of other sessions do not disturb it. The table name is not
        // needed.
        QSqlQuery q(connection.Database());
        connection.Exec(q, QStringLiteral("SELECT LAST_INSERT_ID()"), {}, true);
        return q.next() ? q.value(0).toLongLong() : 0;
    }

    TFieldType ColumnKind(const QSqlQuery &query, int column, int *size) override
    {
        return FieldKind(query.record().field(column), size);
    }

    TFieldType FieldKind(const QSqlField &f, int *size) override
    {
        // The type code alone is not enough: the value type separates unsigned from signed numbers
        // and blobs from texts that share a code.
        const TFieldType kind =
            mySQLColumnKind(f.typeID(), QMetaType::Type(f.metaType().id()), f.isAutoValue());
        // Only ftString reports a size. An unknown length, negative in QSqlField, becomes 0, and
        // callers that need no size may pass null.
        if (size)
            *size = kind == ftString && f.length() > 0 ? f.length() : 0;
        return kind;
    }

    // -1 means that the column has no scale: a DECIMAL(10,2) gives 2, an INT gives -1.
    int FieldScale(const QSqlField &f, TFieldType kind) override
    {
        // The decimals of a DOUBLE are no scale (31 when not fixed).
        return kind == ftBCD && f.precision() >= 0 ? f.precision() : -1;
    }

    bool IsConnectionLost(const QSqlError &error) const override
    {
        // The general test comes first; the native code then catches losses that the base class
        // does not recognize.
        return SqlCatalog::IsConnectionLost(error) || isMySQLConnectionLost(error.nativeErrorCode());
    }

    std::function<bool()> Stopper(SqlConnection &connection) override { return mySQLStopper(connection); }
};

// Constructed during static initialization, so the adapter is registered under its driver name
// before main() runs. The factory makes a new catalog at each call.
const SqlCatalogRegistrar registrar(QStringLiteral("QMYSQL"),
                                    [] { return std::make_unique<MySQLCatalog>(); });

} // namespace

MySQLColumnType parseMySQLColumnType(const QString &type)
{
    // For "enum('a)','it''s')" the word ends at the parenthesis, the ")" inside quotes is passed
    // over, and the length is that of "it's", 4.
    MySQLColumnType result;
    const QString t = type.trimmed();
    qsizetype end = 0;
    while (end < t.size() && t[end] != u'(' && t[end] != u' ')
        ++end;
    result.Word = t.left(end).toLower();
    // Types without parentheses, such as "text" or "double unsigned", keep length and scale 0.
    if (end >= t.size() || t[end] != u'(')
        return result;
    // The text in parentheses, up to the closing one outside quotes.
    qsizetype close = end + 1;
    bool inQuote = false;
    for (; close < t.size(); ++close) {
        if (t[close] == u'\'')
            inQuote = !inQuote; // a doubled quote toggles twice
        else if (t[close] == u')' && !inQuote)
            break;
    }
    // In "decimal(10,2)" end is 7 and close is 12, so four characters from position 8 are taken:
    // "10,2". Without a closing parenthesis close equals the size and the rest of the text is
    // taken.
    const QString inside = t.mid(end + 1, close - end - 1);
    // Must come before the split at commas, as members may contain commas themselves.
    if (result.Word == u"enum" || result.Word == u"set") {
        result.Length = longestMember(inside);
        return result;
    }
    // QStringList::value() gives an empty string past the end, so "varchar(40)" has length 40 and
    // scale 0.
    const QStringList parts = inside.split(QLatin1Char(','));
    result.Length = digitsOrZero(parts.value(0));
    result.Scale = digitsOrZero(parts.value(1));
    return result;
}

QList<SqlIndexInfo> groupMySQLIndexRows(const QList<MySQLIndexRow> &rows)
{
    // Collecting the names first keeps their order of appearance and lets the rows of one index
    // lie apart.
    QStringList names;
    for (const MySQLIndexRow &r : rows)
        if (!names.contains(r.KeyName))
            names << r.KeyName;
    QList<SqlIndexInfo> indexes;
    for (const QString &name : names) {
        QList<MySQLIndexRow> parts;
        for (const MySQLIndexRow &r : rows)
            if (r.KeyName == name)
                parts << r;
        // Sorting comes before parts.first() is read below, because Descending has to come from
        // the leading column.
        std::stable_sort(parts.begin(), parts.end(), [](const MySQLIndexRow &a, const MySQLIndexRow &b) {
            return a.SeqInIndex < b.SeqInIndex;
        });
        SqlIndexInfo ix;
        ix.Name = name;
        ix.Primary = name == u"PRIMARY";
        // parts holds at least one row, since each name was taken from one.
        ix.Unique = !parts.first().NonUnique;
        // The direction of the leading column stands for the whole index: (a, b DESC) counts as
        // ascending.
        ix.Descending = parts.first().Collation.compare(QLatin1String("D"), Qt::CaseInsensitive) == 0;
        for (const MySQLIndexRow &r : parts)
            if (!r.ColumnName.isEmpty())
                ix.Columns << r.ColumnName;
        indexes << ix;
    }
    return indexes;
}

TFieldType mySQLColumnKind(int typeCode, QMetaType::Type valueType, bool autoIncrement)
{
    switch (typeCode) {
    case tTiny:
    case tShort:
    case tLong:
    case tInt24:
    case tLongLong:
        // Tested before the widths, so an auto-increment column is ftAutoInc whether it is a
        // TINYINT or a BIGINT.
        if (autoIncrement)
            return ftAutoInc;
        // A UInt value can reach 4294967295, which a signed 32-bit field cannot hold, so it takes
        // the 64-bit kind.
        if (typeCode == tLongLong || valueType == QMetaType::UInt)
            return ftLargeint;
        // An unsigned SMALLINT reaches 65535, beyond a signed 16-bit field, hence ftWord.
        if (typeCode == tShort && valueType == QMetaType::UShort)
            return ftWord;
        return typeCode == tTiny || typeCode == tShort ? ftSmallint : ftInteger;
    case tYear:
        return ftInteger;
    case tFloat:
    case tDouble:
        return ftFloat;
    case tDecimal:
    case tNewDecimal:
        return ftBCD;
    case tDate:
    case tNewDate:
        return ftDate;
    case tTimestamp:
    case tDateTime:
    case tTimestamp2:
    case tDateTime2:
        return ftDateTime;
    case tTime:
    case tTime2:
        return ftTime;
    case tVarChar:
    case tVarString:
    case tString:
    case tEnum:
    case tSet:
        // Text with a binary collation comes flagged as binary too: it stays text.
        return ftString;
    case tTinyBlob:
    case tMediumBlob:
    case tLongBlob:
    case tBlob:
        // The server uses the same codes for TEXT and BLOB columns; the type of the driver's value
        // tells them apart.
        return valueType == QMetaType::QByteArray ? ftBlob : ftMemo;
    case tJson:
        return ftMemo;
    case tBit:
        return ftBytes; // the driver hands bits over as raw bytes
    case tGeometry:
        return ftGraphic;
    default:
        return ftUnknown;
    }
}

QString MySQLServerVersion(SqlConnection &connection)
{
    // A failed query gives the same empty text as a missing row. mySQLInsertReturning() answers
    // false to it, so callers need no error handling of their own.
    try {
        QSqlQuery q(connection.Database());
        connection.Exec(q, QStringLiteral("SELECT VERSION()"), {}, true);
        return q.next() ? q.value(0).toString() : QString();
    } catch (const EDatabaseError &) {
        return {}; // not told: what needs it is not used
    }
}

bool mySQLInsertReturning(const QString &version)
{
    static const QRegularExpression number(QStringLiteral("^(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch m = number.match(version.trimmed());
    if (!m.hasMatch() || !version.contains(QLatin1String("mariadb"), Qt::CaseInsensitive))
        return false;
    // The parts are compared as numbers: 10.11 is later than 10.5, though as text it would sort
    // before it.
    const int major = m.captured(1).toInt(), minor = m.captured(2).toInt();
    return major > 10 || (major == 10 && minor >= 5);
}

bool isMySQLConnectionLost(const QString &nativeErrorCode)
{
    // Compared as text, so an error without a native code is simply not a lost connection.
    const QString code = nativeErrorCode.trimmed();
    return code == u"2006" || code == u"2013" || code == u"2055" || code == u"1927";
}
