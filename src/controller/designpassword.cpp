#include "designpassword.h"

#include "filesaver.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace
{
// Far more than a hash; whatever else a file holds never matches one.
constexpr qint64 MaxRead = 4096;
} // namespace

const QString DesignPassword::Unreadable = QStringLiteral("(unreadable)");

QByteArray DesignPassword::makeHash(const QString &pwd)
{
    QByteArray bytes = pwd.toUtf8();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    bytes.append(SaltByte);
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

DesignPassword::DesignPassword(const QString &folder) : m_folder(folder) {}

QString DesignPassword::path() const
{
    return m_folder + QStringLiteral("/hashlist.txt");
}

QString DesignPassword::store(const QString &pwd)
{
    m_error.clear();
    if (pwd.isEmpty()) {
        if (QFile::exists(path()) && !QFile::remove(path()))
            m_error = QStringLiteral("cannot be removed");
        return QString();
    }
    const QByteArray hash = makeHash(pwd);
    // written whole or not at all: a half-written hash would lock the operator out
    if (FileSaver::save(path(), hash, &m_error) == FileSaver::Result::Failed)
        return stored();
    return QString::fromLatin1(hash);
}

QString DesignPassword::stored(QString *why) const
{
    const QFileInfo info(path());
    // a dangling link is a file that is there too
    if (!info.exists() && !info.isSymLink())
        return QString();
    QString reason;
    QFile file(path());
    // a FIFO would block the open; a folder opens but has no content
    if (!info.isFile())
        reason = QStringLiteral("not a regular file");
    else if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    if (reason.isEmpty()) {
        const QByteArray bytes = file.read(MaxRead);
        if (file.error() == QFileDevice::NoError)
            return QString::fromUtf8(bytes);
        reason = file.errorString();
    }
    if (why)
        *why = reason;
    return Unreadable;
}
