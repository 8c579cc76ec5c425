// The program Kelbase as a user starts it: offscreen, in an application directory of its own.
#include "firebirdtest.h"
#include "keltestpaths.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

namespace
{

QByteArray readAll(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class Program : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        app = home.path() + u'/';
    }
    // Runs Kelbase with the arguments; false when it did not end within 60 s. Numbers and dates
    // are Czech unless the test gives a locale; the user's files go to $KELBASE_HOME = app unless
    // the test gives its own home.
    bool run(const QStringList &aArgs, const QString &aLocale = QStringLiteral("C.UTF-8"),
             bool aOwnHome = false)
    {
        start(aArgs, aLocale, aOwnHome);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return false;
        }
        return true;
    }
    // Starts Kelbase as run() does, without waiting for its end.
    void start(const QStringList &aArgs, const QString &aLocale = QStringLiteral("C.UTF-8"),
               bool aOwnHome = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), aLocale);
        if (aOwnHome) {
            env.remove(QStringLiteral("KELBASE_HOME"));
            env.insert(QStringLiteral("HOME"), app);
            env.insert(QStringLiteral("XDG_DATA_HOME"), app + QLatin1String(".local/share"));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), app + QLatin1String(".config"));
        } else {
            env.insert(QStringLiteral("KELBASE_HOME"), app);
        }
        env.insert(QStringLiteral("KELBASE_REGISTRY"), app + QLatin1String("registry.ini"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(app);
        process.start(QStringLiteral(KEL_BIN_DIR "/Kelbase"), aArgs);
    }
    QTemporaryDir home;
    QString app;
    QProcess process;
};

} // namespace

TEST_F(Program, exitSwitch_endsAfterStartUp_andLeavesTheConfigurationAsItWas)
{
    const QByteArray config = "[SETTINGS]\r\nLSTPAGE=5\r\nTEMPORALY_DELETE_ON_EXIT=1\r\n";
    {
        QFile f(app + "Kelbase.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(config);
    }
    ASSERT_TRUE(run({QStringLiteral("-exit")})) << "Kelbase did not end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(readAll(app + "Kelbase.ini"), config);
    // The start-up ran: the log has its banner, the splash recorded the version.
    const QByteArray log = readAll(app + "kelbase.log") + readAll(app + "Kelbase.log");
    EXPECT_TRUE(log.contains("*****")) << QDir(app).entryList().join(' ').toStdString();
    const QByteArray registry = readAll(app + "registry.ini");
    EXPECT_TRUE(registry.contains("[HKEY_LOCAL_MACHINE\\Software\\Tobrisen\\Kelbasedesk\\CurrentVersion]"))
        << registry.toStdString();
    EXPECT_TRUE(registry.contains("Version=s:1.")) << registry.toStdString();
}

TEST_F(Program, aUsersFiles_landInHisHome_notBesideTheProgram_andTheLogIsHisOnly_withLineFeeds)
{
    const QStringList before = QDir(QStringLiteral(KEL_BIN_DIR)).entryList(QDir::Files | QDir::Dirs);
    ASSERT_TRUE(run({QStringLiteral("-exit")}, QStringLiteral("C.UTF-8"), true)) << "Kelbase did not end";
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QString data = app + ".local/share/kelbase/";
    const QByteArray log = readAll(data + "Kelbase.log");
    EXPECT_TRUE(log.contains("*****")) << QDir(data).entryList().join(' ').toStdString();
    EXPECT_TRUE(log.endsWith('\n'));
    EXPECT_FALSE(log.contains('\r'));
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(data + "Kelbase.log").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(QFileInfo::exists(data + "Layout/KelbaseLayout.sqlite"))
        << QDir(data).entryList().join(' ').toStdString();
    EXPECT_EQ(QDir(QStringLiteral(KEL_BIN_DIR)).entryList(QDir::Files | QDir::Dirs), before);
}

TEST_F(Program, numbersAndDates_followTheUsersLocale)
{
    const struct {
        const char *locale;
        const char *stamp; // the log's time stamp: the date as the locale writes it
    } cases[] = {{"en_US.UTF-8", R"(^\d{1,2}/\d{1,2}/\d{4} )"}, {"C.UTF-8", R"(^\d{1,2}\.\d{1,2}\.\d{4} )"}};
    for (const auto &c : cases) {
        QFile::remove(app + "Kelbase.log");
        ASSERT_TRUE(run({QStringLiteral("-exit")}, QString::fromLatin1(c.locale))) << "Kelbase did not end";
        const QString log = QString::fromUtf8(readAll(app + "Kelbase.log"));
        EXPECT_TRUE(log.contains(QRegularExpression(QString::fromLatin1(c.stamp))))
            << c.locale << ": " << log.left(200).toStdString();
    }
}

namespace
{

// Statements run by isql-fb on the database as SYSDBA; what it wrote.
QString isqlFirebird(const QString &aFile, const QString &aStatements)
{
    QProcess p;
    p.start(QStandardPaths::findExecutable(QStringLiteral("isql-fb")), {"-q", "-user", "SYSDBA", aFile});
    p.write(aStatements.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// Waits until the condition holds, the process ends or the bound passes.
bool waitWhileRunning(QProcess &aProcess, const std::function<bool()> &aCondition)
{
    QElapsedTimer since;
    since.start();
    while (aProcess.state() != QProcess::NotRunning && since.elapsed() < 120000) {
        if (aCondition())
            return true;
        aProcess.waitForFinished(50);
    }
    return aCondition();
}

} // namespace

// What the log says once a connection's tables were read.
const QByteArray opened = "LOAD TABLES";

// The program told to end by SIGTERM (a logout, kill) or SIGINT (Ctrl+C) ends as System -> Exit
// ends it: a normal end with code 0. So also after it opened a Firebird database, whose client
// library catches both signals for itself at its first attachment: the engine is shut down and
// lets the file go, which isql-fb then opens.
TEST_F(Program, termAndIntSignals_endItAsExitDoes_alsoWithAFirebirdDatabaseOpen)
{
    const struct {
        const char *what;
        int signal;
        bool firebird;
    } cases[] = {{"SIGTERM, Firebird", SIGTERM, true},
                 {"SIGINT, Firebird", SIGINT, true},
                 {"SIGTERM", SIGTERM, false},
                 {"SIGINT", SIGINT, false}};
    const bool firebird = firebirdAvailable();
    if (!firebird && qEnvironmentVariableIsSet("CI"))
        FAIL() << "Firebird (isql-fb) is missing";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.firebird && !firebird)
            continue;
        QTemporaryDir caseHome;
        ASSERT_TRUE(caseHome.isValid());
        app = caseHome.path() + u'/';
        QString file;
        QStringList args;
        if (c.firebird) {
            QString why;
            file = makeFirebirdDatabase(caseHome.path(), why);
            ASSERT_FALSE(file.isEmpty()) << why.toStdString();
            ASSERT_EQ(isqlFirebird(file, QStringLiteral("CREATE TABLE t (n INTEGER);\nCOMMIT;\n"
                                                        "INSERT INTO t VALUES (7);\nCOMMIT;\n")),
                      QString());
            {
                QFile ini(app + "Kelbase.ini");
                ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
                ini.write("[SETTINGS]\r\nOPEN_LOGIN=SYSDBA\r\n");
            }
            args = QStringList{QStringLiteral("-open"), file};
        }
        start(args);
        ASSERT_TRUE(process.waitForStarted(60000));
        const qint64 pid = process.processId();
        // Started up (the log's banner); with -open, the database attached and its tables read.
        const auto log = [this] { return readAll(app + "Kelbase.log"); };
        ASSERT_TRUE(waitWhileRunning(
            process, [&] { return log().contains("*****") && (!c.firebird || log().contains(opened)); }))
            << log().toStdString() << process.readAllStandardError().toStdString();

        ASSERT_EQ(::kill(pid_t(pid), c.signal), 0);
        ASSERT_TRUE(process.waitForFinished(120000)) << "Kelbase did not end: " << log().toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        if (c.firebird)
            EXPECT_EQ(isqlFirebird(file, QStringLiteral("SELECT n FROM t;\n")).simplified(),
                      QStringLiteral("N ============ 7"));
    }
}
