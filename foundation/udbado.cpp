// The ADO models over ODBC: connection strings translated for unixODBC drivers, statements with
// bound values, the engine's transactions where the driver has them.
#include "udbado.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <limits>

#include "kelsql.h"
#include "olog.h"
#include "rtlformat.h"
#include "rtlpaths.h"
#include "udbstatement.h"

// ---- Connection strings

namespace
{

// One key=value part of a connection string. The key keeps the spelling and blanks inside it that
// the string had, and lookups normalise it on each comparison; the value is held without its
// quotes or braces, which odbcString puts back where they are needed.
struct Attribute {
    QString key;
    QString value;
};

// Positions are counted from 1 in the message, so an index of 0 is shown as character 1. Control
// does not come back, so the parser can go on after a call as if the check had passed.
[[noreturn]] void malformed(qsizetype at, const QString &why)
{
    // The text itself is not repeated: it may hold a password.
    Abort(Format(QStringLiteral("Malformed connection string at character %d: %s"), {int(at + 1), why}));
}

// key=value parts separated by ";"; values may be quoted ('...' or "..." with the quote doubled
// inside) or braced ({...} with "}}" inside).
QList<Attribute> parseConnectionString(const QString &s)
{
    // A single pass with the index i. Order and duplicates are kept, so the callers decide which
    // of two equal keys counts. An empty or blank string gives an empty list, stray ";" are
    // skipped, and "DSN=" gives a key with an empty value.
    QList<Attribute> out;
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto skipBlanks = [&] {
        while (i < n && s[i].isSpace())
            ++i;
    };
    while (i < n) {
        skipBlanks();
        if (i < n && s[i] == u';') {
            ++i;
            continue;
        }
        if (i >= n)
            break;
        const qsizetype keyStart = i;
        // The key scan also stops at ";", so in "DSN;UID=sa" the part "DSN" is refused as having
        // no "=" instead of swallowing the next part into its key.
        while (i < n && s[i] != u'=' && s[i] != u';')
            ++i;
        if (i >= n || s[i] != u'=')
            malformed(keyStart, QStringLiteral("expected key=value"));
        const QString key = s.mid(keyStart, i - keyStart).trimmed();
        if (key.isEmpty())
            malformed(keyStart, QStringLiteral("a value without a key"));
        ++i; // "="
        skipBlanks();
        QString value;
        if (i < n && (s[i] == u'"' || s[i] == u'\'' || s[i] == u'{')) {
            const qsizetype open = i;
            // An opening brace ends at "}", a quote at the same quote character. Inside braces
            // quotes are plain text and the other way round, so {a'b} gives a'b.
            const QChar close = s[i] == u'{' ? QChar(u'}') : s[i];
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == close) {
                    // A doubled closing character stands for one of it and does not end the value:
                    // {a}}b} gives a}b, and "x""y" gives x"y. The look-ahead is bounded by n, so a
                    // closing character at the very end of the string still closes the value.
                    if (i + 1 < n && s[i + 1] == close) {
                        value += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += s[i++];
            }
            if (!closed)
                malformed(open, QStringLiteral("a quoted value without its closing quote"));
            // After the closing quote only blanks may come before ";" or the end. Anything else is
            // an error, because dropping it would silently change the value.
            skipBlanks();
            if (i < n && s[i] != u';')
                malformed(i, QStringLiteral("text after a quoted value"));
        } else {
            const qsizetype start = i;
            while (i < n && s[i] != u';')
                ++i;
            // An unquoted value runs to the next ";" and may hold "=" itself: "A=b=c" gives the
            // value b=c. Blanks at its edges are lost, so a value that needs them has to be quoted
            // or braced.
            value = s.mid(start, i - start).trimmed();
        }
        out << Attribute{key, value};
    }
    return out;
}

// The form in which keys are compared: blanks at the edges dropped, runs of blanks made one, upper
// case. " data   source " becomes DATA SOURCE, so the key literals passed to the lookups must be
// written in upper case with single blanks.
QString normalKey(const QString &key)
{
    return key.simplified().toUpper();
}

// The order of the string decides, not the order of keys: in "SERVER=a;DATA SOURCE=b" a search for
// DATA SOURCE or SERVER finds a. The pointer goes into the caller's list and is valid as long as
// that list is neither changed nor freed; nullptr when no key matches.
const Attribute *findAttribute(const QList<Attribute> &attributes, std::initializer_list<const char *> keys)
{
    for (const Attribute &a : attributes)
        for (const char *k : keys)
            if (normalKey(a.key) == QLatin1String(k))
                return &a;
    return nullptr;
}

// A missing key and a key with an empty value both give an empty string; use findAttribute where
// the difference matters.
QString valueOf(const QList<Attribute> &attributes, std::initializer_list<const char *> keys)
{
    const Attribute *a = findAttribute(attributes, keys);
    return a ? a->value : QString();
}

// A value as an ODBC attribute holds it: braced when it holds separators or edge blanks.
QString odbcValue(const QString &value)
{
    // Braces in the value force bracing too, since a reader would otherwise take them for its own
    // delimiters. The value p;w}d becomes {p;w}}d}, which parseConnectionString reads back as
    // p;w}d.
    const bool plain =
        !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') && value == value.trimmed();
    if (plain)
        return value;
    return QLatin1Char('{') + QString(value).replace(QLatin1String("}"), QLatin1String("}}")) +
           QLatin1Char('}');
}

// The reverse of parseConnectionString, keeping order and key spelling. The original quoting is
// not kept: a value in quotes comes out plain or braced, whichever odbcValue chooses, while DRIVER
// is braced even when it is a single word, as in DRIVER={FreeTDS}.
QString odbcString(const QList<Attribute> &attributes)
{
    QStringList parts;
    for (const Attribute &a : attributes) {
        // Driver names often hold blanks: braced as drivers expect them.
        const bool driver = normalKey(a.key) == u"DRIVER";
        parts << a.key + QLatin1Char('=') +
                     (driver ? QLatin1Char('{') +
                                   QString(a.value).replace(QLatin1String("}"), QLatin1String("}}")) +
                                   QLatin1Char('}')
                             : odbcValue(a.value));
    }
    return parts.join(QLatin1Char(';'));
}

// Must name the same keys that takeCredentials reads: a credential key known there but not here
// would stay in the string handed to the driver as well as going to User or Password.
bool isCredential(const Attribute &a)
{
    const QString k = normalKey(a.key);
    return k == u"UID" || k == u"PWD" || k == u"USER ID" || k == u"PASSWORD";
}

void takeCredentials(const QList<Attribute> &attributes, AdoOdbcTarget &target)
{
    target.User = valueOf(attributes, {"UID", "USER ID"});
    target.Password = valueOf(attributes, {"PWD", "PASSWORD"});
}

// Builds a new FreeTDS string from the few attributes it understands: server, port and database,
// with user and password put aside in the target. Other attributes of the original string are not
// carried over. "Data Source=tcp:db1,1433;Initial Catalog=shop" becomes
// DRIVER={FreeTDS};SERVER=db1;PORT=1433;DATABASE=shop.
AdoOdbcTarget sqlServerTarget(const QList<Attribute> &attributes)
{
    QString server = valueOf(attributes, {"DATA SOURCE", "SERVER", "ADDRESS", "ADDR"}).trimmed();
    if (server.isEmpty())
        Abort(QStringLiteral("The SQL Server connection string names no \"Data Source\""));
    // Refused before anything else is translated, since a login without user and password would
    // otherwise fail later with a message that does not tell the reason.
    const QString security = valueOf(attributes, {"INTEGRATED SECURITY", "TRUSTED_CONNECTION"}).toUpper();
    if (security == u"SSPI" || security == u"TRUE" || security == u"YES")
        Abort(QStringLiteral(
            "Windows authentication (Integrated Security) is not available here: give a user and "
            "password"));
    if (server.startsWith(QLatin1String("tcp:"), Qt::CaseInsensitive))
        server = server.mid(4);
    QString port;
    // SQL Server writes the port after a comma, whereas FreeTDS takes it as an attribute of its
    // own. A comma with nothing after it gives an empty port, which the pattern refuses. The limit
    // of five digits keeps toInt from overflowing before the range 1 to 65535 is checked.
    const qsizetype comma = server.indexOf(u',');
    if (comma >= 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
        static const QRegularExpression digits(QStringLiteral("^\\d{1,5}$"));
        if (!digits.match(port).hasMatch() || port.toInt() < 1 || port.toInt() > 65535)
            Abort(Format(QStringLiteral("The SQL Server port \"%s\" is not a port number"), {port}));
    }
    // Done after the prefix and the port are cut off, so that "tcp:.,1433" also ends as localhost
    // with port 1433.
    if (server == u"." || server.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0)
        server = QStringLiteral("localhost");
    QList<Attribute> odbc{{QStringLiteral("DRIVER"), QStringLiteral("FreeTDS")},
                          {QStringLiteral("SERVER"), server}};
    if (!port.isEmpty())
        odbc << Attribute{QStringLiteral("PORT"), port};
    const QString database = valueOf(attributes, {"INITIAL CATALOG", "DATABASE"});
    if (!database.isEmpty())
        odbc << Attribute{QStringLiteral("DATABASE"), database};
    AdoOdbcTarget target;
    target.ConnectString = odbcString(odbc);
    takeCredentials(attributes, target);
    return target;
}

// The file is looked up without regard to case and the name found on disk goes to the driver,
// because the path in the string may be spelt differently from the file. The error shows the path
// after its translation to a local one.
AdoOdbcTarget jetTarget(const QList<Attribute> &attributes)
{
    const QString source = valueOf(attributes, {"DATA SOURCE"}).trimmed();
    if (source.isEmpty())
        Abort(QStringLiteral("The Access connection string names no \"Data Source\" file"));
    const QString path = ToLocalPath(source);
    const QString found = FindPathNoCase(path);
    if (found.isEmpty() || !FileExists(found))
        Abort(Format(QStringLiteral("File %s does not exist"), {path}));
    AdoOdbcTarget target;
    target.ConnectString =
        odbcString({{QStringLiteral("DRIVER"), QStringLiteral("MDBTools")}, {QStringLiteral("DBQ"), found}});
    // Open turns this flag into a read-only ODBC access mode and keeps it in m_readOnly, by which
    // refuseWrite stops Insert, Update and Delete before they reach the driver.
    target.ReadOnly = true;
    takeCredentials(attributes, target);
    return target;
}

// What QODBC must be given so that the driver sees exactly the string: QODBC sends a name that
// holds neither "DRIVER=" nor "SERVER=" as "DSN=" + name, and one that holds ".dsn" as a file DSN.
QString qodbcDatabaseName(const QString &connectString)
{
    if (connectString.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        Abort(QStringLiteral("A connection string holding \".dsn\" cannot be opened here (file DSNs are not "
                             "supported)"));
    if (connectString.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive) ||
        connectString.contains(QLatin1String("SERVER="), Qt::CaseInsensitive))
        return connectString;
    // Reached when the string names neither a driver nor a server. The value of DSN is moved to
    // the front without its key, because QODBC puts "DSN=" before the name: "APP=x;DSN=sales"
    // becomes "sales;APP=x". A second DSN attribute stays among the rest.
    QList<Attribute> attributes = parseConnectionString(connectString);
    QString dsn;
    QList<Attribute> rest;
    for (const Attribute &a : attributes) {
        if (normalKey(a.key) == u"DSN" && dsn.isEmpty())
            dsn = odbcValue(a.value);
        else
            rest << a;
    }
    return rest.isEmpty() ? dsn : dsn + QLatin1Char(';') + odbcString(rest);
}

// The OPTION flag of the MySQL and MariaDB ODBC drivers that makes an UPDATE count the rows it
// matched rather than those whose values it changed.
constexpr qint64 foundRowsOption = 2;

// The string with that flag set where it names a MySQL or MariaDB driver itself (the flag of a
// data source cannot be read here, and OPTION in the string would replace it); set tells whether
// the driver counts matched rows now.
QString withFoundRows(const QString &connectString, bool &set)
{
    set = false;
    QList<Attribute> attributes = parseConnectionString(connectString);
    const QString driver = valueOf(attributes, {"DRIVER"}).toLower();
    if (findAttribute(attributes, {"DSN"}) ||
        !(driver.contains(QLatin1String("maria")) || driver.contains(QLatin1String("mysql")) ||
          driver.contains(QLatin1String("maodbc")) || driver.contains(QLatin1String("myodbc"))))
        return connectString;
    // If OPTION is given more than once the last one is used. The pointer goes into attributes, so
    // nothing may be appended to the list while it is in use; the append below happens only when
    // no option was found.
    qint64 flags = 0;
    Attribute *option = nullptr;
    for (Attribute &a : attributes)
        if (normalKey(a.key) == u"OPTION" || normalKey(a.key) == u"OPTIONS")
            option = &a;
    if (option && !TryStrToInt64(option->value.trimmed(), flags))
        return connectString; // a value the driver reads its own way
    set = true;
    if (option && (flags & foundRowsOption))
        return connectString;
    // The other flags are kept: OPTION=1 becomes OPTION=3, a string without the attribute gets
    // OPTION=2, and OPTION=3 was returned unchanged above because it already holds the flag.
    const QString value = QString::number(flags | foundRowsOption);
    if (option)
        option->value = value;
    else
        attributes << Attribute{QStringLiteral("OPTION"), value};
    return odbcString(attributes);
}

} // namespace

// The key is matched as normalKey forms it and the first match counts. Empty when the key is
// missing; a malformed string raises an error even if the key stands before the bad part, since
// the whole string is parsed first.
QString AdoStringAttribute(const QString &aConnectionString, const QString &aKey)
{
    const QList<Attribute> attributes = parseConnectionString(aConnectionString);
    const QString key = normalKey(aKey);
    for (const Attribute &a : attributes)
        if (normalKey(a.key) == key)
            return a.value;
    return {};
}

// Replaces the first attribute with that key and removes its duplicates, or appends the attribute
// when there is none; an empty value removes the key. With "A=1;B=2;a=3", setting a to 9 gives
// "A=9;B=2" and setting it to empty gives "B=2".
QString AdoSetStringAttribute(const QString &aConnectionString, const QString &aKey, const QString &aValue)
{
    QList<Attribute> attributes = parseConnectionString(aConnectionString);
    const QString key = normalKey(aKey);
    bool placed = false;
    for (qsizetype i = 0; i < attributes.size();) {
        if (normalKey(attributes[i].key) != key) {
            ++i;
        } else if (!placed && !aValue.isEmpty()) {
            attributes[i].value = aValue;
            placed = true;
            ++i;
        } else {
            // The index stays where it is, since the next attribute has moved into this place.
            attributes.removeAt(i);
        }
    }
    if (!placed && !aValue.isEmpty())
        attributes << Attribute{aKey, aValue};
    return odbcString(attributes);
}

// Chooses the translation by the provider. None, or MSDASQL, means the string is already meant for
// ODBC and is passed on without the provider and the credentials; SQL Server and Jet or ACE
// providers get a string built for a driver available here. Other providers are refused by name.
AdoOdbcTarget TranslateAdoConnectionString(const QString &aConnectionString)
{
    const QList<Attribute> attributes = parseConnectionString(aConnectionString);
    if (attributes.isEmpty())
        Abort(QStringLiteral("No connection string given"));
    const QString provider = valueOf(attributes, {"PROVIDER"}).trimmed();
    const QString p = provider.toUpper();
    if (p.isEmpty() || p.startsWith(QLatin1String("MSDASQL"))) {
        if (!findAttribute(attributes, {"DSN", "DRIVER"}))
            Abort(
                QStringLiteral("The connection string names neither an ODBC data source (DSN=) nor a driver "
                               "(DRIVER=)"));
        QList<Attribute> odbc;
        // User and password are taken out because Open hands them to QODBC separately, which adds
        // them to the string again; left in, they would appear twice and could contradict a user
        // set on the model.
        for (const Attribute &a : attributes)
            if (normalKey(a.key) != u"PROVIDER" && !isCredential(a))
                odbc << a;
        AdoOdbcTarget target;
        target.ConnectString = odbcString(odbc);
        takeCredentials(attributes, target);
        return target;
    }
    if (p == u"SQLOLEDB" || p.startsWith(QLatin1String("SQLOLEDB.")) ||
        p.startsWith(QLatin1String("SQLNCLI")))
        return sqlServerTarget(attributes);
    if (p.startsWith(QLatin1String("MICROSOFT.JET.OLEDB")) ||
        p.startsWith(QLatin1String("MICROSOFT.ACE.OLEDB")))
        return jetTarget(attributes);
    Abort(Format(
        QStringLiteral("Provider %s cannot be opened here: give an ODBC connection string (DSN=... or "
                       "DRIVER=...), a SQL Server provider (SQLOLEDB, SQLNCLI) or a Jet database file"),
        {provider}));
}

// ---- Statements

namespace
{

// ODBC declares each parameter by the type of its value, NULLs included.
const BindStyle adoBinding{BindStyle::Booleans::Bool, true, true, false};

// Record types of dataset kinds, in the three uses the models have for them.
enum class KindUse { TableFields, Header, Properties };

// Sets type in every case, also when it returns false. False means the kind has no record type for
// that use, and GetTableFields then leaves the column out. An unlisted kind is refused for
// TableFields and Header but shown as a string for Properties, so a property list keeps all its
// columns.
bool recordTypeOf(TFieldType kind, KindUse use, TMavFieldType &type)
{
    switch (kind) {
    case ftUnknown:
        type = use == KindUse::TableFields ? kft_none : kft_string;
        return true;
    case ftString:
    case ftFixedChar: // CHAR columns, which the SQL Server templates create, stay visible
    case ftWideString:
        type = kft_string;
        return true;
    case ftSmallint:
        type = kft_smallint;
        return true;
    case ftInteger:
    case ftWord:
    case ftLargeint:
        type = kft_integer;
        return true;
    case ftBoolean:
        type = kft_boolean;
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        type = kft_float;
        return true;
    case ftDate:
        type = kft_date;
        return true;
    case ftDateTime:
    case ftTimeStamp:
        type = kft_datetime;
        return true;
    case ftAutoInc:
        type = kft_autoinc;
        return true;
    case ftBlob:
        type = kft_stream;
        return true;
    case ftMemo:
    case ftFmtMemo:
        type = kft_memo;
        return true;
    default:
        type = kft_string;
        return use == KindUse::Properties;
    }
}

} // namespace

// ---- TMavAdoModel

TMavAdoModel::TMavAdoModel(void *aOwner) : TMavSqlConnModel(aOwner) {}

QString TMavAdoModel::engineMessage(const QString &aMessage) const
{
    return HidePasswords(aMessage);
}

// The way to the open connection for the statements below: it raises an error instead of returning
// a null or closed connection, so callers need no check of their own.
SqlConnection &TMavAdoModel::connection()
{
    if (!m_connection || !m_connection->IsOpen())
        Abort(QStringLiteral("Database is not open"));
    return *m_connection;
}

// Turns an engine or conversion error into an abort that shows the statement first and the message
// after it. Callers rely on it not returning: what follows a catch block that calls it assumes the
// step succeeded.
void TMavAdoModel::raise(const QString &statement, const QString &message)
{
    Abort(statement + QStringLiteral("\r\n") + HidePasswords(message));
}

// Does nothing when already open. The new connection stays local until it is open and its engine
// is known, and only then goes to the model, so a failed attempt leaves m_connection as it was.
void TMavAdoModel::Open()
{
    if (m_connection && m_connection->IsOpen())
        return;
    const AdoOdbcTarget target = TranslateAdoConnectionString(GetAlias());
    auto conn = std::make_unique<SqlConnection>(QStringLiteral("QODBC"));
    bool foundRows = false;
    conn->SetDatabaseName(qodbcDatabaseName(withFoundRows(target.ConnectString, foundRows)));
    // QODBC appends UID and PWD to the string as they are: braces keep separators in them.
    const QString user = User.isEmpty() ? target.User : User;
    // Chosen by User and not by Password, so that the two come from the same source: with a user
    // set on the model and no password there, the password of the connection string is not used
    // for that other user.
    const QString password = User.isEmpty() ? target.Password : Password;
    if (!user.isEmpty())
        conn->SetUserName(odbcValue(user));
    if (!password.isEmpty())
        conn->SetPassword(odbcValue(password));
    QStringList options;
    if (const QString limits = SqlOdbcTimeoutOptions(); !limits.isEmpty())
        options << limits;
    if (target.ReadOnly)
        options << QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY");
    conn->SetConnectOptions(options.join(QLatin1Char(';')));
    try {
        conn->Open();
    } catch (const EDatabaseError &e) {
        conn.reset();
        Abort(HidePasswords(e.Message()));
    }
    // A table read of the model's own streams from a PostgreSQL server.
    conn->SetServerCursors(true);
    const QString engine = conn->Catalog().EngineName();
    // True where a MySQL or MariaDB server counts only rows whose values changed, because the flag
    // could not be set in the string, as with a DSN. Update then has to ask whether a count of 0
    // means that the row is missing.
    m_countsChangedRows = !foundRows && (engine.contains(QLatin1String("mysql"), Qt::CaseInsensitive) ||
                                         engine.contains(QLatin1String("mariadb"), Qt::CaseInsensitive));
    adoptConnection(std::move(conn));
    m_readOnly = target.ReadOnly;
    m_serverTransaction = false;
}

void TMavAdoModel::Close()
{
    m_serverTransaction = false;
    TMavSqlConnModel::Close();
}

// Tells what the driver can do, not whether a transaction is running; false while the database is
// closed. BeginWork asks once and keeps the answer in m_serverTransaction.
bool TMavAdoModel::ServerTransactions() const
{
    if (!m_connection || !m_connection->IsOpen())
        return false;
    const QSqlDriver *driver = m_connection->Database().driver();
    return driver && driver->hasFeature(QSqlDriver::Transactions);
}

// Called before a statement runs, so one that fails halfway counts as a write too. RollBackWork
// reads the flag when the driver has no transactions, to decide whether something may have stayed
// in the database.
void TMavAdoModel::noteWrite()
{
    if (InTransaction)
        m_wroteInTransaction = true;
}

void TMavAdoModel::refuseWrite(const QString &statement)
{
    if (m_readOnly)
        Abort(statement + QStringLiteral("\r\n") +
              QStringLiteral("The Access database is open read-only: mdbtools does not write"));
}

void TMavAdoModel::ExecSQL_(TStringList *aSQL)
{
    if (OnCommand)
        OnCommand(this, aSQL);
    // Joined after OnCommand has run, so a change the handler makes to the list is part of what is
    // executed. The text counts as a write whatever it holds, since it is not parsed here.
    const QString sql = aSQL->toQStringList().join(QLatin1Char('\n'));
    noteWrite();
    try {
        connection().Execute(sql);
    } catch (const EDatabaseError &e) {
        Abort(HidePasswords(e.Message()));
    }
}

int TMavAdoModel::GetDBIdent(const QString &)
{
    return 0;
}

QString TMavAdoModel::QuoteName(const QString &aName)
{
    static const QRegularExpression qualified(
        QStringLiteral("^([A-Za-z_][A-Za-z0-9_$]*)\\.([A-Za-z_][A-Za-z0-9_$]*)$"));
    CheckIdentifier(aName);
    const QSqlDriver *driver = m_connection ? m_connection->Database().driver() : nullptr;
    if (!driver)
        return TMavDBModel::QuoteName(aName);
    // The driver is asked to quote a one-letter name, and the first character of the answer is its
    // quote. If the letter itself comes back the driver quotes nothing, and the rule of the base
    // class applies.
    const QString quote = driver->escapeIdentifier(QStringLiteral("x"), QSqlDriver::FieldName).left(1);
    if (quote.isEmpty() || quote == u"x")
        return TMavDBModel::QuoteName(aName);
    // Every name in the driver's quotes, so that the server finds it as it is spelt (a mixed-case
    // name, a reserved word, one of two names that differ in case only). QODBC would split at
    // ".": "owner.table" names two, any other name is one identifier.
    const QString close = quote == u"[" ? QStringLiteral("]") : quote;
    // The closing quote is doubled inside the name so that it cannot end the identifier early:
    // with square brackets a]b becomes [a]]b].
    const auto quoted = [&](const QString &aPart) {
        return quote + QString(aPart).replace(close, close + close) + close;
    };
    // Just one dot between two plain identifiers splits the name: with double quotes
    // sales.Customer becomes "sales"."Customer", while "price v1.2" holds a blank and stays one
    // identifier.
    const QRegularExpressionMatch parts = qualified.match(aName);
    if (parts.hasMatch())
        return quoted(parts.captured(1)) + u'.' + quoted(parts.captured(2));
    return quoted(aName);
}

// Opens the cursor, hands it to takeResult and then fetches. Conversion and engine errors are
// raised with the statement shown. An error during the fetch arrives through OnFetchError, which
// keeps the message in m_fetchError and cuts the result; who reports it depends on whether the
// selector is threaded.
void TMavAdoModel::Select(TMavSelector *aSelector)
{
    TMavDBModel::Select(aSelector);
    m_fetchError.clear();
    BoundStatement st(this, adoBinding);
    try {
        st.addSelect(aSelector);
    } catch (const EConvertError &e) {
        raise(st.text(false), e.Message());
    }
    std::unique_ptr<SqlCursor> cursor;
    try {
        // A statement the user typed runs once, as written.
        cursor = connection().OpenCursor(st.sql(), st.params, !aSelector->GetIsText(),
                                         aSelector->Threaded ? SqlRowCount::AsRead : SqlRowCount::First);
    } catch (const EDatabaseError &e) {
        raise(st.text(false), e.Message());
    }
    cursor->OnFetchError = [this](const QString &message) {
        m_fetchError = message;
        FetchCut(message);
    };
    st.log(Log, lt_dbselect);
    takeResult(aSelector, std::move(cursor), [](TFieldType aDataType, TMavFieldType &aType) {
        return recordTypeOf(aDataType, KindUse::Header, aType);
    });
    // Read before the fetch, because FetchRows can end with the model gone. The life token is
    // tested before m_fetchError for the same reason, so the order of the conditions below
    // matters. For a threaded selector no error is raised here; thrNext stops the reading instead.
    const bool paced = aSelector->Threaded;
    const std::weak_ptr<void> life = LifeToken();
    FetchRows(aSelector);
    // A result that broke off is not a complete one.
    if (!paced && !life.expired() && !m_fetchError.isEmpty())
        raise(st.text(false), m_fetchError);
}

void TMavAdoModel::thrNext(bool &aNext)
{
    // Remembers whether the result was already cut, so that an older cut is not recorded as an
    // error of this step. Selector is tested again after the call, as the step may have changed
    // it. Any stored fetch error ends the loop through aNext.
    const bool cutBefore = Selector && !Selector->Incomplete.isEmpty();
    TMavDBModel::thrNext(aNext);
    // A record the step could not read ended the fetch (the step cut it): that is the fetch's error.
    if (!cutBefore && Selector && !Selector->Incomplete.isEmpty() && m_fetchError.isEmpty())
        m_fetchError = Selector->Incomplete;
    if (!m_fetchError.isEmpty())
        aNext = false;
}

// Builds the statement twice, once with "?" marks for the engine and once with names for messages
// and the log. Null fields are left out, so the database fills those columns itself. Afterwards
// LastIdent holds the identity of the new row, or 0 when it could not be learned.
void TMavAdoModel::Insert(TMavFields *aFields, const QString &aTable)
{
    const QStringList keys = returnedColumns(aFields); // keys a trigger fills
    LastIdent = 0;
    TMavField *identity = nullptr;
    QString generated; // an autoincrement field left null: the engine gives its value
    BoundStatement st(this, adoBinding);
    QStringList names, marks, shownNames, shownMarks;
    try {
        for (TMavField *f : *aFields) {
            if (f->FieldType() == kft_autoinc && f->GetIsNull())
                generated = f->Name();
            if (f->FieldType() >= 10 || f->GetIsNull())
                continue;
            if (f->FieldType() == kft_autoinc)
                identity = f; // the last one wins
            // Names, marks and parameters grow together in one step; the engine matches values to
            // columns by position alone, so a field skipped in one list must be skipped in all.
            names << QuoteName(f->Name());
            marks << QStringLiteral("?");
            shownNames << f->Name();
            shownMarks << QLatin1Char(':') + f->Name();
            st.params << st.paramOf(f);
        }
    } catch (const EConvertError &e) {
        raise(QStringLiteral("INSERT INTO ") + aTable + QLatin1Char(' '), e.Message());
    }
    st.add(QStringLiteral("INSERT INTO ") + QuoteName(aTable), QStringLiteral("INSERT INTO ") + aTable);
    // An empty column list is not valid SQL in general, so a record without any value to write
    // uses the DEFAULT VALUES form.
    if (names.isEmpty()) {
        st.lines.last() += QStringLiteral(" DEFAULT VALUES");
        st.shown.last() += QStringLiteral(" DEFAULT VALUES");
    } else {
        st.add(QLatin1Char('(') + names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES "),
               QLatin1Char('(') + shownNames.join(QStringLiteral(", ")) + QStringLiteral(") VALUES "));
        st.add(QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
               QLatin1Char('(') + shownMarks.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    // Placed after the statement is complete, so that the refusal can show it, and before
    // BeforeIdent, so that nothing is prepared for an insert that will not run.
    refuseWrite(st.text(true));
    if (identity)
        BeforeIdent(aTable, identity->Name());
    // Where the engine's last identity may be another table's, the insert returns the value; keys
    // a trigger fills come back with it.
    const bool returning = !generated.isEmpty() && connection().Catalog().InsertReturning();
    // The generated column must come first, since its value is read from column 0 and the trigger
    // keys from column 1 on. With generated "id" and keys ID and stamp the clause is RETURNING id,
    // stamp: the key equal to the generated column is not asked for twice.
    QStringList returnedNames, returnedQuoted;
    if (returning)
        returnedNames << generated;
    for (const QString &name : keys)
        if (name.compare(generated, Qt::CaseInsensitive) != 0)
            returnedNames << name;
    for (const QString &name : std::as_const(returnedNames))
        returnedQuoted << QuoteName(name);
    if (!returnedNames.isEmpty()) {
        st.lines.last() += QStringLiteral(" RETURNING ") + returnedQuoted.join(QStringLiteral(", "));
        st.shown.last() += QStringLiteral(" RETURNING ") + returnedNames.join(QStringLiteral(", "));
    }
    noteWrite();
    qint64 returned = 0;
    try {
        if (!returnedNames.isEmpty()) {
            QSqlQuery q(connection().Database());
            connection().Exec(q, st.sql(), st.params, true);
            if (q.next()) {
                if (returning)
                    returned = q.value(0).toLongLong();
                takeReturned(aFields, returnedNames.mid(returning ? 1 : 0), q, returning ? 1 : 0);
            }
        } else {
            connection().Execute(st.sql(), st.params);
        }
    } catch (const EDatabaseError &e) {
        raise(st.text(true), e.Message());
    }
    if (identity) {
        AfterIdent(aTable, identity->Name());
        // The row is written: its identity is the value written unless a provider said otherwise.
        if (LastIdent < 1) {
            qint64 written = 0;
            if (TryStrToInt64(identity->GetValue(), written) && written > 0 &&
                written <= std::numeric_limits<int>::max())
                LastIdent = int(written);
        }
    } else if (!generated.isEmpty()) {
        // The engine numbered the row: its identity is what the engine says it gave, so that the
        // caller can name the row.
        AfterIdent(aTable, generated);
        // A value set during AfterIdent is kept. Otherwise the one from RETURNING is used if it
        // fits an int, and failing that the engine is asked for its last identity.
        if (LastIdent < 1)
            LastIdent = returned > 0 && returned <= std::numeric_limits<int>::max() ? int(returned)
                                                                                    : readIdentity(aTable);
    }
    st.log(Log, lt_dbinsert);
}

// Gives 0 for an unknown or too large identity and swallows errors. The row is already written at
// this point, so an exception would make a successful insert look like a failed one.
int TMavAdoModel::readIdentity(const QString &aTable)
{
    try {
        const qint64 id = connection().LastInsertId(aTable);
        return id > 0 && id <= std::numeric_limits<int>::max() ? int(id) : 0;
    } catch (const Exception &) {
        return 0;
    }
}

void TMavAdoMSSQLModel::Insert(TMavFields *aFields, const QString &aTable)
{
    TMavAdoModel::Insert(aFields, aTable);
}

void TMavAdoMSAccessModel::Insert(TMavFields *aFields, const QString &aTable)
{
    TMavAdoModel::Insert(aFields, aTable);
}

// Returns without running or logging anything when addUpdate finds nothing to build. RowsAffected
// is meant as the number of rows the conditions matched, for which MySQL and MariaDB may need the
// second question below.
void TMavAdoModel::Update(TMavFields *aFields, TMavFields *aWhere, const QString &aTable)
{
    BoundStatement st(this, adoBinding);
    try {
        // Without conditions ADO's statement has no WHERE line at all.
        if (!st.addUpdate(aFields, aWhere, aTable, {}, false))
            return;
    } catch (const EConvertError &e) {
        raise(st.text(false), e.Message());
    }
    refuseWrite(st.text(false));
    noteWrite();
    try {
        RowsAffected = connection().ExecuteCount(st.sql(), st.params);
        // A row that kept its values counts as not changed there: whether it is still there is asked.
        if (RowsAffected == 0 && m_countsChangedRows && aWhere && aWhere->Count() > 0)
            RowsAffected = matchingRows(aWhere, aTable);
    } catch (const EDatabaseError &e) {
        raise(st.text(false), e.Message());
    }
    st.log(Log, lt_dbupdate);
}

// Counts the rows that meet the conditions of an update. Engine errors go to the handler in
// Update, which shows the update statement and not this query. Gives -1 if the count itself
// returns no row.
int TMavAdoModel::matchingRows(TMavFields *aWhere, const QString &aTable)
{
    BoundStatement count(this, adoBinding);
    count.add(QStringLiteral("SELECT COUNT(*) FROM ") + QuoteName(aTable),
              QStringLiteral("SELECT COUNT(*) FROM ") + aTable);
    count.addWhere(aWhere);
    const std::unique_ptr<SqlCursor> cursor = connection().OpenCursor(count.sql(), count.params, false);
    return cursor->Eof() ? -1 : int(cursor->Fields(0)->AsInteger());
}

void TMavAdoModel::Delete(TMavFields *aWhere, const QString &aTable)
{
    BoundStatement st(this, adoBinding);
    st.add(QStringLiteral("delete from ") + QuoteName(aTable), QStringLiteral("delete from ") + aTable);
    try {
        st.addWhere(aWhere);
    } catch (const EConvertError &e) {
        raise(st.text(false), e.Message());
    }
    // The statement is built with its conditions before this check, so the refusal shows what
    // would have been deleted. The write is noted after the check, since a refused statement
    // changes nothing.
    refuseWrite(st.text(false));
    noteWrite();
    try {
        RowsAffected = connection().ExecuteCount(st.sql(), st.params);
    } catch (const EDatabaseError &e) {
        raise(st.text(false), e.Message());
    }
    st.log(Log, lt_dbdelete);
}

std::unique_ptr<TMavFields> TMavAdoModel::GetTableFields(const QString &aTable)
{
    // The condition is false for every row, so the engine describes the columns without sending
    // data.
    const QString sql = QStringLiteral("SELECT * FROM ") + QuoteName(aTable) + QStringLiteral("\nWHERE 0=1");
    std::unique_ptr<SqlCursor> cursor;
    try {
        cursor = connection().OpenCursor(sql, {}, false); // no rows: nothing to stream
    } catch (const EDatabaseError &e) {
        raise(QStringLiteral("SELECT * FROM ") + aTable + QStringLiteral("WHERE 0=1"), e.Message());
    }
    auto fields = std::make_unique<TMavFields>();
    for (int i = 0; i < cursor->FieldCount(); ++i) {
        TField *column = cursor->Fields(i);
        TMavFieldType type;
        // Columns whose kind has no record type for this use, such as fixed or variable bytes, are
        // left out of the list. The others keep their spelling through TMavKeepCase, and the scale
        // is set on the added field.
        if (recordTypeOf(column->DataType(), KindUse::TableFields, type))
            fields->AddField(shownName(column->FieldName()), type, {}, TMavKeepCase{})
                ->SetScale(column->Scale());
    }
    return fields;
}

void TMavAdoModel::GetTableProperties(const QString &aTable, TMavTableProperties *aProperties)
{
    QList<SqlColumnInfo> columns;
    QList<SqlIndexInfo> indexes;
    try {
        // Both lists are read before aProperties is cleared, so an engine error leaves the
        // previous properties as they were.
        columns = connection().Catalog().Columns(connection(), aTable);
        indexes = connection().Catalog().Indexes(connection(), aTable);
    } catch (const EDatabaseError &e) {
        Abort(HidePasswords(e.Message()));
    }
    aProperties->Fields->Clear();
    aProperties->Indexes->Clear();
    aProperties->SetTableName(aTable);
    // Filled from the primary index while the indexes are copied, which is why they come before
    // the columns: a key column is marked as refusing nulls even if the catalog does not report it
    // so.
    QStringList primaryColumns;
    for (const SqlIndexInfo &ix : indexes) {
        TIndexOptions options;
        if (ix.Primary)
            options.Include(ixPrimary);
        if (ix.Unique)
            options.Include(ixUnique);
        if (ix.Descending)
            options.Include(ixDescending);
        TMavIndexFields *index = aProperties->Indexes->AddIndex(ix.Name, aTable, options);
        for (const QString &column : ix.Columns) {
            index->Add(column);
            if (ix.Primary)
                primaryColumns << column;
        }
    }
    for (const SqlColumnInfo &c : columns) {
        TMavFieldType type;
        // An autoincrement column gets that type whatever its storage type is, while the sizes
        // below still follow the storage type. The result is not tested, because for Properties
        // every kind has a type.
        recordTypeOf(c.AutoIncrement ? ftAutoInc : c.Type, KindUse::Properties, type);
        // Sizes as the provider describes them: characters and bytes for text and binary columns,
        // precision and scale for numbers.
        int length = 0, scale = 0;
        switch (c.Type) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftBytes:
        case ftVarBytes:
            length = c.Length;
            break;
        case ftSmallint:
        case ftInteger:
        case ftLargeint:
        case ftAutoInc:
        case ftFloat:
        case ftBCD:
        case ftFMTBcd:
        case ftCurrency:
            length = c.Length;
            scale = c.Scale;
            break;
        default:
            break;
        }
        TMavTableField *f = aProperties->Fields->AddField(c.Name, type, length, scale);
        // Despite its name the setter gets true for a column that does not accept nulls.
        f->SetNull(c.NotNull || primaryColumns.contains(c.Name));
    }
}

// A second begin rolls the open transaction back and then fails, so the work of both is refused.
// If that rollback raises an error itself, its message is the one the caller sees. Without driver
// transactions InTransaction is still set, and statements take effect at once.
void TMavAdoModel::BeginWork()
{
    if (InTransaction) {
        RollBackWork();
        Abort(QStringLiteral("Dalsi BEGINWORK"));
    }
    // The answer is kept for the whole transaction, so that commit and rollback act on what was
    // really begun. It is taken back if the engine refuses to begin, and InTransaction is not set
    // in that case.
    m_serverTransaction = ServerTransactions();
    if (m_serverTransaction) {
        try {
            connection().BeginTransaction();
        } catch (const EDatabaseError &e) {
            m_serverTransaction = false;
            Abort(HidePasswords(e.Message()));
        }
    }
    m_wroteInTransaction = false;
    InTransaction = true;
}

void TMavAdoModel::RollBackWork()
{
    if (!InTransaction)
        Abort(QStringLiteral("ROLLBACKWORK bez transakce"));
    // Both flags are cleared before the engine is called, so a failing rollback does not leave the
    // model believing it is still inside a transaction. Without a server transaction the rollback
    // is silent if nothing was written, and an error otherwise, as the rows cannot be taken back.
    InTransaction = false;
    const bool server = m_serverTransaction;
    m_serverTransaction = false;
    if (server) {
        try {
            connection().Rollback();
        } catch (const EDatabaseError &e) {
            Abort(HidePasswords(e.Message()));
        }
    } else if (m_wroteInTransaction) {
        Abort(
            QStringLiteral("ROLLBACKWORK: the driver has no transactions, the statements run since BEGINWORK "
                           "stay written"));
    }
}

void TMavAdoModel::CommitWork()
{
    if (!InTransaction)
        Abort(QStringLiteral("COMMITWORK bez transakce"));
    InTransaction = false;
    const bool server = m_serverTransaction;
    m_serverTransaction = false;
    // Without a server transaction each statement took effect when it ran, so there is nothing
    // left to commit.
    if (!server)
        return;
    try {
        connection().Commit();
    } catch (const EDatabaseError &e) {
        // A commit the engine refused leaves no transaction open behind the caller's back.
        try {
            // An error of this rollback is dropped on purpose: the message of the refused commit
            // is the one that tells the caller what went wrong.
            connection().Rollback();
        } catch (const EDatabaseError &) {
        }
        Abort(HidePasswords(e.Message()));
    }
}

void TMavAdoModel::InfoTables()
{
    TMavSqlConnModel::InfoTables();
    Tables->Sort();
}

namespace
{

// These constants are built during static initialisation, each giving a model name together with
// the function that makes such a model for an owner. Nothing else here refers to them.
const TMavModelRegistrar adoRegistrar(QStringLiteral("ADO"),
                                      [](void *owner) { return std::make_unique<TMavAdoModel>(owner); });
const TMavModelRegistrar adoMSSQLRegistrar(QStringLiteral("ADO-MSSQL"), [](void *owner) {
    return std::make_unique<TMavAdoMSSQLModel>(owner);
});
const TMavModelRegistrar adoMSAccessRegistrar(QStringLiteral("ADO-MSACCESS"), [](void *owner) {
    return std::make_unique<TMavAdoMSAccessModel>(owner);
});

} // namespace
