#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A private home, settings folder and working folder for a benchmark, so the
// program's files stay out of the way; made before the application object.
class BenchEnvironment
{
public:
    BenchEnvironment()
    {
        qputenv("HOME", m_dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QDir::setCurrent(m_dir.path());
    }

    // Time the driver link at 19200 baud (10 bits a byte) needs for `bytes`.
    static double wireMs(qint64 bytes) { return bytes * 10.0 * 1000.0 / 19200.0; }

private:
    QTemporaryDir m_dir;
};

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
