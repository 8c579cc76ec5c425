// A file as read into an editor: a change by another program is told from the file as read,
// whatever its time stamp says; a file only touched, gone, or named otherwise is no change.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "rtlfileasread.h"

namespace
{

void put(const QString &aPath, const QByteArray &aBytes)
{
    QFile file(aPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(aBytes), aBytes.size());
}

} // namespace

TEST(FileAsRead, changesByAnotherProgram_areToldFromTheFileAsRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.xml"));
    struct Case {
        const char *what;
        QByteArray after; // empty: the file removed
        bool keepTime;    // the time stamp put back as read
        bool changed;
    };
    const Case cases[] = {
        {"untouched", "<a>1</a>", false, false},
        {"same bytes written again", "<a>1</a>", false, false},
        {"same size, other bytes, same time", "<a>2</a>", true, true},
        {"other size", "<a>12</a>", false, true},
        {"emptied", QByteArray("", 0), false, true},
        {"removed", QByteArray(), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        put(path, "<a>1</a>");
        FileAsRead read;
        EXPECT_FALSE(read.Known());
        read.Take(path);
        ASSERT_TRUE(read.Known());
        QFile file(path);
        const QDateTime time = QFileInfo(path).lastModified();
        if (c.after.isNull()) {
            ASSERT_TRUE(file.remove());
        } else if (QByteArray(c.what) != "untouched") {
            put(path, c.after);
            if (c.keepTime) {
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
                file.close();
            }
        }
        EXPECT_EQ(read.ChangedSince(path), c.changed);
        EXPECT_FALSE(read.ChangedSince(dir.filePath(QStringLiteral("other.xml"))));
        // written here again: the file as now is the one noted
        put(path, "<b/>");
        read.Take(path);
        EXPECT_FALSE(read.ChangedSince(path));
        read.Forget();
        put(path, "<c/>");
        EXPECT_FALSE(read.ChangedSince(path));
    }
}

TEST(FileAsRead, aFileThatCannotBeRead_isNotNoted)
{
    QTemporaryDir dir;
    FileAsRead read;
    read.Take(dir.filePath(QStringLiteral("missing.xml")));
    EXPECT_FALSE(read.Known());
    read.Take(dir.path()); // a directory
    EXPECT_FALSE(read.Known());
}
