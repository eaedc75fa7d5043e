#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

// A small file system of its own (tmpfs) for a data folder, to be filled at
// will; `path` empty when this machine lets no one mount one (not root).
// Unmounted when it goes.
struct SmallDisk {
    QString path;

    SmallDisk(const QString &dir, const char *size)
    {
        QDir().mkpath(dir);
        const QStringList args{
            QStringLiteral("-t"),    QStringLiteral("tmpfs"),
            QStringLiteral("-o"),    QStringLiteral("size=") + QLatin1String(size),
            QStringLiteral("tmpfs"), dir};
        if (QProcess::execute(QStringLiteral("mount"), args) == 0)
            path = dir;
    }
    ~SmallDisk()
    {
        if (!path.isEmpty())
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), path});
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    QString fillerPath() const { return path + QStringLiteral("/filler"); }
    // Writes until the disk takes nothing more; again, whatever was freed since.
    void fill() const
    {
        QFile f(fillerPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return;
        const QByteArray chunk(4096, 'x');
        while (f.write(chunk) == chunk.size()) {
        }
        const QByteArray byte(1, 'x');
        while (f.write(byte) == 1) {
        }
    }
    // The operator frees the disk.
    bool free() const { return QFile::remove(fillerPath()); }
};
