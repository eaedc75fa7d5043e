#include "designpassword.h"

#include "filesaver.h"

#include <QCryptographicHash>
#include <QFile>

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

QString DesignPassword::stored() const
{
    QFile file(path());
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
