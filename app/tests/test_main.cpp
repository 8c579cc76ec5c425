// The program Kelbase as a user starts it: offscreen, in an application directory of its own.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    // Runs Kelbase with the arguments; false when it did not end within 60 s.
    bool run(const QStringList &aArgs)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KELBASE_HOME"), app);
        env.insert(QStringLiteral("KELBASE_REGISTRY"), app + QLatin1String("registry.ini"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(app);
        process.start(QStringLiteral(KEL_BIN_DIR "/Kelbase"), aArgs);
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return false;
        }
        return true;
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
