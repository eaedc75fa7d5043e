#include "devicelock.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{
// where the serial port library and other serial programs put their locks
const char kLockDir[] = "/var/lock";

QString &lockFolderSet()
{
    static QString folder;
    return folder;
}

QString devicePath(const QString &portName)
{
    return portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
}

// "LCK..name" as UUCP programs and the serial port library name it: the
// name without "/dev/", every other slash an underscore
QString nameLockFile(QString path)
{
    if (path.startsWith(QLatin1String("/dev/")))
        path = path.mid(5);
    path.replace(QLatin1Char('/'), QLatin1Char('_'));
    return DeviceLock::lockFolder() + QStringLiteral("/LCK..") + path;
}

// Another program's lock files that could name the port.
QStringList foreignLockFiles(const QString &portName)
{
    const QString path = devicePath(portName);
    QStringList files{nameLockFile(path)};
    // a link (a /dev/serial/by-id name) is locked by the device's own name too
    const QString target = QFileInfo(path).canonicalFilePath();
    if (!target.isEmpty() && target != path)
        files << nameLockFile(target);
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode))
        // as lockdev names it: the device's file system, major and minor
        files << QStringLiteral("%1/LK.%2.%3.%4")
                     .arg(DeviceLock::lockFolder())
                     .arg(major(st.st_dev), 3, 10, QLatin1Char('0'))
                     .arg(major(st.st_rdev), 3, 10, QLatin1Char('0'))
                     .arg(minor(st.st_rdev), 3, 10, QLatin1Char('0'));
    return files;
}

bool running(qint64 pid)
{
    // another user's process answers "not permitted", but it runs
    return pid > 0 && pid <= INT_MAX && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}
} // namespace

QString DeviceLock::lockFolder()
{
    return lockFolderSet().isEmpty() ? QLatin1String(kLockDir) : lockFolderSet();
}

void DeviceLock::setLockFolder(const QString &folder)
{
    lockFolderSet() = folder;
}

qint64 DeviceLock::pidInLockFile(const QByteArray &bytes)
{
    // text: the number alone on the first line, blanks around it (HDB pads
    // it to ten characters), with or without the line's end
    const int nl = bytes.indexOf('\n');
    const QByteArray first = (nl < 0 ? bytes : bytes.left(nl)).trimmed();
    bool digits = !first.isEmpty();
    for (const char c : first)
        digits = digits && c >= '0' && c <= '9';
    if (digits)
        return qMax<qint64>(0, first.toLongLong());
    // the old binary form: the number itself in four bytes, in the machine's order
    if (bytes.size() == 4) {
        qint32 pid = 0;
        std::memcpy(&pid, bytes.constData(), sizeof pid);
        return qMax<qint64>(0, pid);
    }
    return 0;
}

qint64 DeviceLock::foreignHolder(const QString &portName, QString *file)
{
    for (const QString &path : foreignLockFiles(portName)) {
        // anyone may write the lock directory: a FIFO or a link put there
        // must not hold this up, and only a plain file is a lock
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        char buf[128]; // a lock file is a line or a few bytes
        ssize_t n = -1;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        if (n < 0)
            continue;
        const qint64 pid = pidInLockFile(QByteArray(buf, int(n)));
        if (running(pid)) {
            if (file)
                *file = path;
            return pid;
        }
    }
    return 0;
}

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
        .arg(lockFolder())
        .arg(major(st.st_rdev))
        .arg(minor(st.st_rdev));
}

DeviceLock::Outcome DeviceLock::lock(const QString &portName, QString *why)
{
    unlock();
    // another program's lock, whatever its form: the port is its while its process runs
    QString foreign;
    if (const qint64 pid = foreignHolder(portName, &foreign)) {
        if (why)
            *why = QStringLiteral("its lock file %1 names process %2, which is running")
                       .arg(foreign)
                       .arg(pid);
        return Taken;
    }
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
