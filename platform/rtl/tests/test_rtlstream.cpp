#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fulldisk.h"
#include "rtlexceptions.h"
#include "rtlstream.h"

TEST(MemoryStream, readWriteSeekAndSize)
{
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    s.SetPosition(1);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 4);
    EXPECT_STREQ(buf, "ello");
    EXPECT_EQ(s.Read(buf, 1), 0);
    EXPECT_EQ(s.Seek(-2, soFromEnd), 3);
    EXPECT_THROW(s.ReadBuffer(buf, 3), EInOutError);
    // Writing past the end leaves zeros in the gap.
    s.Seek(8, soFromBeginning);
    s.WriteBuffer("x", 1);
    EXPECT_EQ(s.Data(), QByteArray("hello\0\0\0x", 9));
    s.SetSize(2);
    EXPECT_EQ(s.Position(), 2);
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
}

TEST(MemoryStream, filesAndCopy)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("m.bin"));
    TMemoryStream a;
    a.WriteBuffer("\x00\x01\x02", 3);
    a.SaveToFile(name);
    TMemoryStream b;
    b.LoadFromFile(name);
    EXPECT_EQ(b.Data(), a.Data());
    TMemoryStream c;
    EXPECT_EQ(c.CopyFrom(b, 0), 3);
    EXPECT_EQ(c.Data(), a.Data());
    EXPECT_THROW(b.LoadFromFile(dir.filePath(QStringLiteral("none"))), EInOutError);
}

TEST(FileStream, modes)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("f.bin"));
    EXPECT_THROW(TFileStream(name, TFileStream::fmOpenRead), EInOutError);
    {
        TFileStream w(name, TFileStream::fmCreate);
        w.WriteBuffer("abcdef", 6);
        EXPECT_EQ(w.Size(), 6);
    }
    {
        TFileStream rw(name, TFileStream::fmOpenReadWrite);
        rw.Seek(2, soFromBeginning);
        rw.WriteBuffer("XY", 2);
    }
    TFileStream r(name, TFileStream::fmOpenRead);
    char buf[7] = {};
    r.ReadBuffer(buf, 6);
    EXPECT_STREQ(buf, "abXYef");
    EXPECT_EQ(r.Write("z", 1), 0);
    try {
        TFileStream missing(dir.filePath(QStringLiteral("x/y")), TFileStream::fmCreate);
        FAIL();
    } catch (const EInOutError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("x/y")));
    }
}

// A script's file stream on a full disk: the write that does not fit fails at once, a few bytes
// as well as many, rather than in a flush at the end that nobody sees.
TEST(FileStream, aWriteOnAFullDisk_failsItsWrite)
{
    FullDisk disk;
    if (!disk.ok())
        GTEST_SKIP() << disk.why().toStdString();
    disk.fill();
    for (const qint64 size : {qint64(10), qint64(100000)}) {
        TFileStream stream(disk.path() + "s.bin", TFileStream::fmCreate);
        const QByteArray bytes(size, 's');
        EXPECT_LT(stream.Write(bytes.constData(), size), size) << size;
        EXPECT_THROW(stream.WriteBuffer(bytes.constData(), size), EInOutError) << size;
    }
}

TEST(StringList, textSplitsAtEveryLineEndAndJoinsWithCrLf)
{
    struct Case {
        const char *text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\n", {"a", "b", "c"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\n", {""}},
    };
    TStringList l;
    for (const Case &c : cases) {
        l.SetText(QString::fromUtf8(c.text));
        EXPECT_EQ(l.toQStringList(), c.lines) << c.text;
    }
    l.fromQStringList({QStringLiteral("x"), QStringLiteral("y")});
    EXPECT_EQ(l.Text(), QStringLiteral("x\r\ny\r\n"));
}

TEST(StringList, indexErrorsAndObjects)
{
    TStringList l;
    int tag = 0;
    l.AddObject(QStringLiteral("a"), &tag);
    l.Add(QStringLiteral("b"));
    EXPECT_EQ(l.Objects(0), &tag);
    EXPECT_EQ(l.IndexOfObject(&tag), 0);
    EXPECT_THROW(l[2], EListError);
    EXPECT_THROW(l.Delete(-1), EListError);
    EXPECT_THROW(l.Insert(3, QStringLiteral("x")), EListError);
    l.Move(0, 1);
    EXPECT_EQ(l.toQStringList(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(l.Objects(1), &tag);
    l.Exchange(0, 1);
    EXPECT_EQ(l[0], QStringLiteral("a"));
    EXPECT_EQ(l.IndexOf(QStringLiteral("B")), 1);
    l.SetCaseSensitive(true);
    EXPECT_EQ(l.IndexOf(QStringLiteral("B")), -1);
}

TEST(StringList, namesAndValues)
{
    TStringList l;
    l.SetText(QStringLiteral("Driver=QODBC\r\nuser = sa\r\nnoequals\r\nPath=a=b"));
    EXPECT_EQ(l.Values(QStringLiteral("DRIVER")), QStringLiteral("QODBC"));
    EXPECT_EQ(l.Values(QStringLiteral("path")), QStringLiteral("a=b"));
    EXPECT_EQ(l.Values(QStringLiteral("user")), QString()); // the name is "user "
    EXPECT_EQ(l.Names(2), QString());
    EXPECT_EQ(l.IndexOfName(QStringLiteral("noequals")), -1);
    l.SetValues(QStringLiteral("driver"), QStringLiteral("QIBASE"));
    EXPECT_EQ(l[0], QStringLiteral("driver=QIBASE"));
    l.SetValues(QStringLiteral("new"), QStringLiteral("1"));
    EXPECT_EQ(l[4], QStringLiteral("new=1"));
    l.SetValues(QStringLiteral("Path"), QString());
    EXPECT_EQ(l.IndexOfName(QStringLiteral("Path")), -1);
    EXPECT_EQ(l.ValueFromIndex(0), QStringLiteral("QIBASE"));
}

TEST(StringList, sortedListsKeepOrderAndHandleDuplicates)
{
    TStringList l;
    l.SetSorted(true);
    for (const char *s : {"delta", "Alfa", "charlie", "bravo", "ALFA"})
        l.Add(QString::fromUtf8(s));
    EXPECT_EQ(l.toQStringList(), (QStringList{QStringLiteral("Alfa"), QStringLiteral("bravo"),
                                              QStringLiteral("delta"), QStringLiteral("charlie")}));
    EXPECT_EQ(l.IndexOf(QStringLiteral("CHARLIE")), 3);
    EXPECT_EQ(l.IndexOf(QStringLiteral("echo")), -1);
    EXPECT_THROW(l.Insert(0, QStringLiteral("x")), EListError);
    l.SetDuplicates(TStringList::dupError);
    EXPECT_THROW(l.Add(QStringLiteral("bravo")), EListError);
    l.SetDuplicates(TStringList::dupAccept);
    l.Add(QStringLiteral("BRAVO"));
    EXPECT_EQ(l.Count(), 5);
}

TEST(StringList, commaAndDelimitedText)
{
    struct Case {
        const char *text;
        QStringList items;
    } cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"\"a b\",c", {"a b", "c"}},
        {"a b", {"a", "b"}}, // blanks delimit unquoted items
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
        {"a,", {"a", ""}},
        {" a , b ", {"a", "b"}},
        {"", {}},
        {",", {"", ""}},
    };
    TStringList l;
    for (const Case &c : cases) {
        l.SetCommaText(QString::fromUtf8(c.text));
        EXPECT_EQ(l.toQStringList(), c.items) << c.text;
    }
    l.fromQStringList({QStringLiteral("a b"), QStringLiteral("c"), QStringLiteral("q\"x"), QString()});
    EXPECT_EQ(l.CommaText(), QStringLiteral("\"a b\",c,\"q\"\"x\","));
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(back.toQStringList(), l.toQStringList());
    l.SetDelimitedText(QStringLiteral("x;'y;z'"), u';', u'\'');
    EXPECT_EQ(l.toQStringList(), (QStringList{QStringLiteral("x"), QStringLiteral("y;z")}));
}

TEST(StringList, filesAreWrittenBackInTheEncodingTheyWereReadIn)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("l.txt"));
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("k\xF8\xED\x9A\r\nline2\n"); // "křís" in Windows-1250
    }
    TStringList l;
    l.LoadFromFile(name);
    EXPECT_EQ(l.Encoding(), TTextEncoding::Windows1250);
    EXPECT_EQ(l[0], QStringLiteral("kříš"));
    l.Add(QStringLiteral("čau"));
    l.SaveToFile(name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("k\xF8\xED\x9A\r\nline2\r\n\xE8"
                                      "au\r\n"));
    TStringList fresh;
    fresh.Add(QStringLiteral("č"));
    fresh.SaveToFile(name);
    l.LoadFromFile(name);
    EXPECT_EQ(l.Encoding(), TTextEncoding::Utf8);
    EXPECT_THROW(l.LoadFromFile(dir.filePath(QStringLiteral("none"))), EInOutError);
}
