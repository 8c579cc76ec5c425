// Helpers of the dBase engine tests: files in a temporary directory, the outside tools that
// build and read fixtures (Debian's python3-dbf and python3-dbfread), captured user messages.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

#include "dbffile.h"
#include "keltest.h"

namespace dbftest
{

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A new table or memo file, made as the program makes them, to be opened for writing.
inline void newTableFile(const QString &path, const QList<TDbfFieldDef> &defs)
{
    writeAll(path, TDbfFile::NewTable(defs));
}

inline void newMemoFile(const QString &path, xBaseVersion version)
{
    writeAll(path, TDbtFile::NewFile(version));
}

// Runs the compatibility script with Debian's python; returns its standard output.
inline QByteArray runCompat(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{kelSourceRoot() + QStringLiteral("/foundation/tests/dbfcompat.py")} + args);
    p.waitForFinished(60000);
    const QByteArray err = p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), 0) << err.constData();
    return p.readAllStandardOutput();
}

// Records as the outside tool read them, one JSON object per record; extra arguments (the code
// page of the fields) follow the path.
inline QList<QJsonObject> readWithTool(const QString &command, const QString &path,
                                       const QStringList &extra = {})
{
    QList<QJsonObject> rows;
    for (const QByteArray &line : runCompat(QStringList{command, path} + extra).split('\n'))
        if (!line.trimmed().isEmpty())
            rows << QJsonDocument::fromJson(line).object();
    return rows;
}

// An empty single-index file over one field: header page 0, an empty root leaf at page 1.
inline void makeIndex(const QString &path, const QByteArray &field, char keyType, int keyLength,
                      int maxEntries = 0)
{
    const int entrySize = (8 + keyLength + 3) / 4 * 4;
    if (maxEntries == 0)
        maxEntries = (512 - 8) / entrySize;
    QByteArray bytes(1024, '\0');
    auto put = [&](int at, quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            bytes[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put(0, 1, 4); // root page
    put(4, 2, 4); // pages in the file
    bytes[9] = keyType;
    put(12, quint32(keyLength), 2);
    put(14, quint32(maxEntries), 2);
    put(18, quint32(entrySize), 2);
    bytes.replace(24, field.size(), field);
    writeAll(path, bytes);
}

// Collects the messages the engine shows the user while it lives.
class MessageCapture
{
public:
    MessageCapture() : m_saved(DbfShowMessage)
    {
        DbfShowMessage = [this](const QString &text) { Messages << text; };
    }
    ~MessageCapture() { DbfShowMessage = m_saved; }
    QStringList Messages;

private:
    std::function<void(const QString &)> m_saved;
};

} // namespace dbftest
