#pragma once

#include <QByteArray>
#include <QString>

// The design password: only its salted SHA-256 hash is kept, in a small file
// that exists while a password is set.
class DesignPassword
{
public:
    static constexpr char SaltByte = char(0x5C);

    // Lowercase hex SHA-256 of the UTF-8 text (cut at a zero byte) and the salt.
    static QByteArray makeHash(const QString &pwd);

    explicit DesignPassword(const QString &folder);
    QString path() const;

    // Stores the hash of a non-empty password, or removes the file for an empty
    // one; returns the hash now in force: when the file cannot be written the
    // earlier one (or none) stays, so an unsaved password is never reported as set.
    QString store(const QString &pwd);
    // Why the last store() changed nothing; empty when it did what it was asked.
    QString error() const { return m_error; }
    // The stored hash text; empty without a file. Never creates the file. A
    // file that is there but cannot be read gives Unreadable, which no hash
    // matches, so design mode stays locked; why goes to `why`.
    QString stored(QString *why = nullptr) const;
    static const QString Unreadable;

private:
    QString m_folder;
    QString m_error;
};
