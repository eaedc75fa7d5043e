#include "devicelock.h"

#include <QFile>
#include <QLockFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace
{
// where the serial port library and other serial programs put their locks
const char kLockDir[] = "/var/lock";

QString devicePath(const QString &portName)
{
    return portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
}
} // namespace

DeviceLock::DeviceLock() = default;

DeviceLock::~DeviceLock()
{
    unlock();
}

QString DeviceLock::lockFilePath(const QString &portName)
{
    struct stat st;
    // stat follows links: every name of the device gives its number
    if (::stat(QFile::encodeName(devicePath(portName)).constData(), &st) != 0 ||
        !S_ISCHR(st.st_mode))
        return QString();
    return QStringLiteral("%1/LCK.dev.%2.%3")
        .arg(QLatin1String(kLockDir))
        .arg(major(st.st_rdev))
        .arg(minor(st.st_rdev));
}

DeviceLock::Outcome DeviceLock::lock(const QString &portName, QString *why)
{
    unlock();
    const QString path = lockFilePath(portName);
    if (path.isEmpty())
        return NoDevice;
    QScopedPointer<QLockFile> file(new QLockFile(path));
    // stale only when its process is gone, never by age: a lot runs for hours
    file->setStaleLockTime(0);
    if (file->tryLock(0)) {
        m_file.swap(file);
        return Locked;
    }
    if (file->error() == QLockFile::LockFailedError)
        return Taken;
    if (why)
        *why = QStringLiteral("its device lock %1 cannot be made").arg(path);
    return NotPossible;
}

void DeviceLock::unlock()
{
    if (m_file)
        m_file->unlock();
    m_file.reset();
}

bool DeviceLock::isLocked() const
{
    return m_file && m_file->isLocked();
}

qint64 DeviceLock::holder(const QString &portName)
{
    const QString path = lockFilePath(portName);
    if (path.isEmpty())
        return 0;
    QLockFile file(path);
    qint64 pid = 0;
    QString host;
    QString app;
    return file.getLockInfo(&pid, &host, &app) ? pid : 0;
}
