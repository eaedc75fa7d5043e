#include "filesaver.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace
{
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text.isEmpty() || text == QLatin1String("Unknown error")
                     ? QStringLiteral("write failed")
                     : text;
}
} // namespace

bool FileSaver::isUsablePath(const QString &path, QString *error)
{
    if (path.isEmpty()) {
        setError(error, QStringLiteral("no file name"));
        return false;
    }
    const QFileInfo info(path);
    // a FIFO would block the station, a device or folder is no file to replace
    if (info.exists() && !info.isFile()) {
        setError(error, QStringLiteral("not a regular file"));
        return false;
    }
    return true;
}

FileSaver::Result FileSaver::save(const QString &path, const QByteArray &content, QString *error)
{
    if (!isUsablePath(path, error))
        return Result::Failed;
    {
        QFile old(path);
        if (old.exists() && old.size() == content.size() && old.size() <= MaxCompareBytes &&
            old.open(QIODevice::ReadOnly) && old.readAll() == content)
            return Result::Unchanged;
    }
    QSaveFile file(path);
    // where no temporary file can be made beside it, a writable file is still written
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        setError(error, file.errorString());
        return Result::Failed;
    }
    // The bytes may still sit in the buffer after write() has counted them:
    // only a successful flush shows they reached the file. A failure found
    // at commit's own flush would not stop the commit.
    if (file.write(content) != content.size() || !file.flush()) {
        setError(error, file.errorString());
        file.cancelWriting();
        file.commit();
        return Result::Failed;
    }
    if (!file.commit()) {
        setError(error, file.errorString());
        return Result::Failed;
    }
    return Result::Written;
}

bool FileSaver::append(const QString &path, const QByteArray &bytes, QString *error)
{
    if (!isUsablePath(path, error))
        return false;
    QFile file(path);
    // unbuffered, so a failed write cannot be retried behind our back at close
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        setError(error, file.errorString());
        return false;
    }
    const qint64 before = file.size();
    const bool ok = file.write(bytes) == bytes.size();
    if (!ok) {
        setError(error, file.errorString());
        // what made it to the disk of a short append is taken back
        file.resize(before);
    }
    file.close();
    return ok;
}
