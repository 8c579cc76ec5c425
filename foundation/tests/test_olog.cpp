/*
 * Checks a log that writes stamped lines to a file beside a database and masks passwords before
 * they reach the disk. The log file takes the database's path with the extension changed to .log,
 * so databases that differ just in extension share one log. Each entry is a date and time, a label
 * for the kind of statement and the text. The tests read the file back, partly while the log
 * object still exists and partly through a second object that loads the earlier entries.
 * HidePasswords is also tested directly, with a table of inputs and expected results.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "olog.h"

TEST(MavLog, writesStampedLinesBesideTheFileAtOnce)
{
    QTemporaryDir tmp;
    const QString db = tmp.filePath(QStringLiteral("db.gdb"));
    {
        TMavLog log(db);
        EXPECT_EQ(log.LogFileName(), tmp.filePath(QStringLiteral("db.log")));
        EXPECT_EQ(log.Count(), 0);
        log.addlog(lt_dbinsert, QStringLiteral("INSERT INTO t VALUES (1)"));
        // The log is still open here, so the entry must already have been written out and not be
        // waiting for the destructor.
        QFile f(tmp.filePath(QStringLiteral("db.log")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString line = QString::fromUtf8(f.readAll()).trimmed();
        // Labels are right-aligned to six characters after two blanks, so "none" below has four
        // blanks before it.
        EXPECT_TRUE(line.endsWith(QStringLiteral("  INSERT - INSERT INTO t VALUES (1)")))
            << line.toStdString();
        // The stamp is the date and time in the settings' format.
        const QString stamp = line.left(line.indexOf(QStringLiteral("  INSERT")));
        TDateTime when = 0;
        EXPECT_TRUE(TryStrToDateTime(stamp, when)) << stamp.toStdString();
        log.addlog(lt_none, QStringLiteral("x"));
        log.addlog(lt_dbselect, QStringLiteral("s"));
        log.addlog(lt_dbdelete, QStringLiteral("d"));
        log.addlog(lt_dbupdate, QStringLiteral("u"));
    }
    // A different extension leads to the same db.log, and the five entries of the first object are
    // loaded from it.
    TMavLog again(tmp.filePath(QStringLiteral("db.fdb")));
    ASSERT_EQ(again.Count(), 5);
    EXPECT_TRUE(again[1].endsWith(QStringLiteral("    none - x")));
    EXPECT_TRUE(again[2].endsWith(QStringLiteral("  SELECT - s")));
    EXPECT_TRUE(again[3].endsWith(QStringLiteral("  DELETE - d")));
    EXPECT_TRUE(again[4].endsWith(QStringLiteral("  UPDATE - u")));
    EXPECT_EQ(TMavLog(QStringLiteral("C:\\data\\db.gdb")).LogFileName(), QStringLiteral("C:\\data\\db.log"));
}

TEST(MavLog, passwordsAreHidden)
{
    // A quoted value runs to its closing quote, with a doubled quote counted as part of it; a
    // braced value is hidden whole, and a bare one ends at ";". In an address, text between ":"
    // and "@" is hidden in the user part but not in the path. "passwords" is a different word and
    // stays. The long s (C5 BF) matches "s" without regard to case, while the dotted capital I (C4
    // B0) does not match "i". That literal is split because the D after it would be read as
    // another hex digit.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"DRIVER={FreeTDS};UID=sa;PWD=secret;DATABASE=x", "DRIVER={FreeTDS};UID=sa;PWD=***;DATABASE=x"},
        {"user=sysdba password = masterkey", "user=sysdba password = ***"},
        {"UPDATE users SET Password='it''s;secret' WHERE id=1", "UPDATE users SET Password=*** WHERE id=1"},
        {"CREATE USER bob PASSWORD 'pw'", "CREATE USER bob PASSWORD ***"},
        {"PWD={a;b}", "PWD=***"},
        {"SELECT passwords FROM t", "SELECT passwords FROM t"},
        {"CREATE USER 'u'@'%' IDENTIFIED BY 'LeakMe123'", "CREATE USER 'u'@'%' IDENTIFIED BY ***"},
        {"ALTER USER u IDENTIFIED BY 'it''s', d", "ALTER USER u IDENTIFIED BY ***, d"},
        {"GRANT ALL ON *.* TO u IDENTIFIED BY PASSWORD '*94BDCEBE'",
         "GRANT ALL ON *.* TO u IDENTIFIED BY PASSWORD ***"},
        {"CREATE USER u IDENTIFIED WITH mysql_native_password BY 'pw1'",
         "CREATE USER u IDENTIFIED WITH mysql_native_password BY ***"},
        {"CREATE USER scott IDENTIFIED BY tiger;", "CREATE USER scott IDENTIFIED BY ***;"},
        {"DSN=sales;UID=scott;PASSWD=tiger", "DSN=sales;UID=scott;PASSWD=***"},
        {" passwd = 'row-secret' AND login = 'me'", " passwd = *** AND login = 'me'"},
        {"SET PASSWORD = PASSWORD('x1')", "SET PASSWORD = PASSWORD(***)"},
        {"SET PASSWORD FOR 'u'@'h' = 'x2'", "SET PASSWORD FOR 'u'@'h' = ***"},
        {"SELECT OLD_PASSWORD(\"x3\")", "SELECT OLD_PASSWORD(***)"},
        {"mysql://root:s3cret@db:3306/x", "mysql://root:***@db:3306/x"},
        {"see https://example.org/a:b@c", "see https://example.org/a:b@c"},
        {"postgresql://u@host/db", "postgresql://u@host/db"},
        {"IDENTIFIED BY", "IDENTIFIED BY"},
        // texts with letters beyond ASCII, and ones that only come near a rule
        {"INSERT INTO t (city) VALUES ('Plzeň') pwd='Žluť'", "INSERT INTO t (city) VALUES ('Plzeň') pwd=***"},
        {"pa\xc5\xbf\xc5\xbfword=x1", "pa\xc5\xbf\xc5\xbfword=***"},
        {"\xc4\xb0"
         "DENTIFIED BY x2",
         "\xc4\xb0"
         "DENTIFIED BY x2"},
        {"id = 1 AND name = 'Třeboň' AND price = 1,25", "id = 1 AND name = 'Třeboň' AND price = 1,25"},
        {"PASS WORD=x; P W D=y; identifie BY z; a:/b:c@d", "PASS WORD=x; P W D=y; identifie BY z; a:/b:c@d"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HidePasswords(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    QTemporaryDir tmp;
    TMavLog log(tmp.filePath(QStringLiteral("db.gdb")));
    // Goes through addlog to show that the masking happens on the way to the file, not just when
    // HidePasswords is called directly.
    log.addlog(lt_dbupdate, QStringLiteral("ALTER USER x PASSWORD 'topsecret'"));
    QFile f(log.LogFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("topsecret"));
}

TEST(MavLog, anUnwritableLogReportsTheFailure)
{
    QTemporaryDir tmp;
    TMavLog log(tmp.filePath(QStringLiteral("no/dir/db.gdb")));
    // Creating the log in a missing directory raises nothing; the first entry does, so a caller
    // must expect the error from addlog.
    EXPECT_THROW(log.addlog(lt_dbselect, QStringLiteral("SELECT 1")), EInOutError);
}
