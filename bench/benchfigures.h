#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <sys/resource.h>

// Readings the benchmarks print.

// Time the driver link at 19200 baud (10 bits a byte) needs for `bytes`.
inline double wireMs(qint64 bytes)
{
    return bytes * 10.0 * 1000.0 / 19200.0;
}

// The process's resident memory in kB; -1 where the system does not say.
inline long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// CPU time of the whole process, all its threads, so far.
inline double processCpuMs()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// An idle wait in the event loop itself (QTest::qWait polls and would be counted).
inline void idle(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}
