// What a benchmark reads of its own process and of the machine: memory figures from
// /proc/self/status and the load average the figures were taken under.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A "VmRSS:"-style line of /proc/self/status in KiB, 0 when missing.
inline qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toLongLong();
    return 0;
}

// The 1, 5 and 15 minute load averages.
inline QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QString();
}
