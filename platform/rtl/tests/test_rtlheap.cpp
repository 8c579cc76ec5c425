// The program started again for a heap in huge pages: the same process and arguments, the heap
// setting asked for only while it starts, the environment given back afterwards.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

#include "rtlheap.h"

namespace
{

// Appends, because the program writes from before and after its restart into one file. The process
// id shows whether the restart kept the same process.
void note(const char *aFile, const char *aWhat)
{
    const char *tunables = getenv("GLIBC_TUNABLES");
    std::ofstream(aFile, std::ios::app)
        << aWhat << ' ' << getpid() << ' ' << (tunables ? tunables : "<none>") << '\n';
}

// This test program's own arguments, as main got them.
std::vector<std::string> ownArguments()
{
    // The kernel gives the arguments here with a zero byte after each, hence the split at zero.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    while (std::getline(in, arg, '\0'))
        args.push_back(arg);
    return args;
}

} // namespace

// The test plays two parts. Without the variable below it starts this program as a child; with it,
// it is that child and only notes what it sees.
TEST(RtlHugePageHeap, startsTheProgramAgainOnce_withTheHeapSet_andGivesTheEnvironmentBack)
{
    // The started copy of this test: what it sees before and after the call, in the file named.
    if (const char *out = getenv("KEL_HEAP_TEST_OUT")) {
        note(out, "start");
        std::vector<std::string> args = ownArguments();
        // These pointers lead into the strings of args, which must stay alive and unchanged until
        // the call; the list ends with a null as exec expects.
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // On a restart this call does not return: the program begins anew, notes a second start,
        // and its own call then returns.
        RtlHugePageHeap(argv.data());
        note(out, "after");
        return;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("seen.txt");
    const struct {
        const char *name;
        QString tunables; // empty: none in the environment
        bool startsAgain;
    } cases[] = {
        {"none before", {}, true},
        {"another setting before", QStringLiteral("glibc.malloc.check=0"), true},
        {"the user's own choice", QStringLiteral("glibc.malloc.hugetlb=0"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The notes are appended, so lines of the case before would be counted again.
        QFile::remove(out);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KEL_HEAP_TEST_OUT", out);
        env.remove("GLIBC_TUNABLES");
        if (!c.tunables.isEmpty())
            env.insert("GLIBC_TUNABLES", c.tunables);
        child.setProcessEnvironment(env);
        // The filter keeps the child to this one test.
        child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                    {QStringLiteral("--gtest_filter=RtlHugePageHeap.*")});
        ASSERT_TRUE(child.waitForStarted(60000));
        // Read while the child runs, since QProcess gives 0 once it has ended.
        const QString pid = QString::number(child.processId());
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        QFile seen(out);
        ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(seen.readAll()).split('\n', Qt::SkipEmptyParts);
        const QString given = c.tunables.isEmpty() ? QStringLiteral("<none>") : c.tunables;
        QStringList expected{QStringLiteral("start %1 %2").arg(pid, given)};
        // With glibc.malloc.check=0 set before, the lines are a start with that value, a start
        // with :glibc.malloc.hugetlb=1 added, and an after with the first value again. Where huge
        // pages are not on request, or the user has chosen, the middle line is absent.
        if (c.startsAgain && RtlHugePagesOnRequest())
            expected << QStringLiteral("start %1 %2")
                            .arg(pid, c.tunables.isEmpty()
                                          ? QStringLiteral("glibc.malloc.hugetlb=1")
                                          : c.tunables + QStringLiteral(":glibc.malloc.hugetlb=1"));
        expected << QStringLiteral("after %1 %2").arg(pid, given);
        EXPECT_EQ(lines, expected);
    }
}
