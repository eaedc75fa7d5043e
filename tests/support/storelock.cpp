/*
 * Opens a second connection to a records store and holds a write lock through it until the object
 * is destroyed. The constructor first opens a RecordsStore once so the schema exists, then opens
 * its own named connection and takes the lock. The destructor rolls back and removes that
 * connection. On any failure held() stays false and error() holds the driver's text.
 */
#include "storelock.h"

#include "recordsstore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace
{
// Each instance gets a distinct connection name, because QSqlDatabase keeps connections in a
// process-wide registry keyed by name.
int counter = 0;
}

StoreLock::StoreLock(const RecordsTarget &target)
    : m_name(QStringLiteral("test-store-lock-%1").arg(++counter))
{
    {
        // The inner block destroys this store before the lock connection is made.
        RecordsStore made; // the schema first: the lock is on a real store
        if (!made.open(target)) {
            m_error = made.lastError();
            return;
        }
    }
    const bool pg = target.kind == RecordsTarget::Kind::Postgres;
    QSqlDatabase d =
        QSqlDatabase::addDatabase(pg ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
    if (pg) {
        d.setHostName(target.host);
        d.setPort(target.port);
        d.setUserName(target.user);
        d.setPassword(target.password);
        d.setDatabaseName(target.database);
    } else {
        d.setDatabaseName(target.path);
    }
    if (!d.open()) {
        m_error = d.lastError().text();
        return;
    }
    QSqlQuery q(d);
    // PostgreSQL holds LOCK TABLE only until its transaction ends, so BEGIN must come first.
    // SQLite's BEGIN EXCLUSIVE takes the write lock at once.
    m_held = pg ? q.exec(QStringLiteral("BEGIN")) &&
                      q.exec(QStringLiteral("LOCK TABLE records IN ACCESS EXCLUSIVE MODE"))
                : q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
    if (!m_held)
        m_error = q.lastError().text();
}

StoreLock::~StoreLock()
{
    // No connection was registered when the constructor returned before addDatabase.
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        // False means the connection is not reopened. The block releases this handle before
        // removeDatabase, which expects no handle still in use.
        QSqlDatabase d = QSqlDatabase::database(m_name, false);
        if (d.isOpen()) {
            // The rollback ends the transaction and with it the lock.
            QSqlQuery(d).exec(QStringLiteral("ROLLBACK"));
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(m_name);
}
