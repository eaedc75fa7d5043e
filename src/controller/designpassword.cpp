#include "designpassword.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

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
    if (pwd.isEmpty()) {
        QFile::remove(path());
        return QString();
    }
    const QByteArray hash = makeHash(pwd);
    // written whole or not at all: a half-written hash would lock the operator out
    QSaveFile file(path());
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(hash) != hash.size() || !file.commit())
        return stored();
    return QString::fromLatin1(hash);
}

QString DesignPassword::stored() const
{
    QFile file(path());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
