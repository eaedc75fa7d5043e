#include "recordstarget.h"

#include <QUrl>

RecordsTarget RecordsTarget::sqlite(const QString &path)
{
    RecordsTarget t;
    t.kind = Kind::Sqlite;
    t.path = path;
    return t;
}

RecordsTarget RecordsTarget::parse(const QString &text, const QString &defaultSqlitePath)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return sqlite(defaultSqlitePath);
    const bool pg = trimmed.startsWith(QLatin1String("postgresql://")) ||
                    trimmed.startsWith(QLatin1String("postgres://"));
    if (!pg) {
        // Any other scheme is refused rather than taken as a file name.
        if (trimmed.contains(QLatin1String("://"))) {
            RecordsTarget bad;
            bad.error = QStringLiteral("records store not understood (postgresql://user@host/db "
                                       "or a file): ") +
                        trimmed;
            return bad;
        }
        return sqlite(trimmed);
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    RecordsTarget t;
    t.kind = Kind::Postgres;
    t.user = url.userName(QUrl::FullyDecoded);
    t.password = url.password(QUrl::FullyDecoded);
    t.host = url.host(QUrl::FullyDecoded);
    // 5432, PostgreSQL's standard port, is used when the URL gives none.
    t.port = url.port(5432);
    // Drops the path's leading slash: /lines gives lines, while /a/b is refused below.
    t.database = url.path(QUrl::FullyDecoded).mid(1);
    if (!url.isValid() || t.user.isEmpty() || t.host.isEmpty() || t.database.isEmpty() ||
        t.database.contains(QLatin1Char('/')) || t.port <= 0 || t.port > 65535) {
        RecordsTarget bad;
        bad.error =
            QStringLiteral("records store not understood (postgresql://user@host[:port]/db): ") +
            url.toString(QUrl::RemovePassword);
        return bad;
    }
    return t;
}

QString RecordsTarget::describe() const
{
    switch (kind) {
    case Kind::Sqlite:
        return path;
    case Kind::Postgres:
        // Never includes the password, so it can go into error messages.
        return QStringLiteral("postgresql://%1@%2:%3/%4").arg(user, host).arg(port).arg(database);
    case Kind::None:
        break;
    }
    return QStringLiteral("(none)");
}
