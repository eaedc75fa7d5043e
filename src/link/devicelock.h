#pragma once

#include <QScopedPointer>
#include <QString>

class QLockFile;

// A lock on a serial device itself, not on the name it was opened by: every
// name of one adapter (its /dev node, a /dev/serial/by-id link) comes to the
// same lock file, keyed on the device number. The serial port library's own
// lock is keyed on the name, and root passes its exclusive mode, so without
// this two programs could share an adapter through two names.
class DeviceLock
{
public:
    enum Outcome {
        Locked,      // this process holds the device
        Taken,       // another process holds it
        NotPossible, // no lock file could be made (the reason in `why`)
        NoDevice,    // the name is not a character device: nothing to key on
    };

    DeviceLock();
    ~DeviceLock();
    DeviceLock(const DeviceLock &) = delete;
    DeviceLock &operator=(const DeviceLock &) = delete;

    // Takes the lock of the device behind `portName` (a path, or a name in
    // /dev), letting go of any held before. Taken too when another program's
    // lock file for it names a process that runs (`why` says which).
    Outcome lock(const QString &portName, QString *why = nullptr);
    void unlock();
    bool isLocked() const;

    // The lock file of the device behind `portName`; empty when it is not a
    // character device.
    static QString lockFilePath(const QString &portName);
    // The process holding the device's lock; 0 when none does.
    static qint64 holder(const QString &portName);

    // The running process that another program's lock file names for the
    // port behind `portName`: "LCK..name" for each of its names (the link
    // and the device it leads to) or "LK.fs.major.minor" for its device,
    // in any format (HDB, plain text, a binary number); 0 when none does.
    // `file` gets the lock file that names it.
    static qint64 foreignHolder(const QString &portName, QString *file = nullptr);
    // The process a lock file's bytes name; 0 when they name none.
    static qint64 pidInLockFile(const QByteArray &bytes);

    // Where lock files are; the system's lock directory unless a test sets another.
    static QString lockFolder();
    static void setLockFolder(const QString &folder);

private:
    QScopedPointer<QLockFile> m_file;
};
