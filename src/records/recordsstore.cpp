#include "recordsstore.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QVariant>

#include <unistd.h>

namespace
{
// Shared by all stores so each gets a distinct connection name: the first two stores get
// nuvrecords-0 and nuvrecords-1. A relaxed increment is enough because only uniqueness matters.
QAtomicInt connectionCounter;

const QStringList &textColumns()
{
    // uid must stay first: applyMigration() skips element 0 with mid(1), because it declares uid
    // separately as VARCHAR(64) UNIQUE.
    static const QStringList cols = {QStringLiteral("uid"),         QStringLiteral("station"),
                                     QStringLiteral("lot_name"),    QStringLiteral("lot_start"),
                                     QStringLiteral("recorded_at"), QStringLiteral("barcode"),
                                     QStringLiteral("model"),       QStringLiteral("firmware")};
    return cols;
}

// every column but the id, in the order records are bound and read
QStringList recordColumns()
{
    // The order is the 8 text columns, then every value column, then verdict and failure_code.
    // insert() binds and fromRow() reads in exactly this order.
    QStringList cols = textColumns();
    cols += ProductionRecord::valueColumns();
    cols << QStringLiteral("verdict") << QStringLiteral("failure_code");
    return cols;
}

QString sqlError(const QSqlError &e)
{
    // A blank driver text still yields a readable reason, so a message never ends in a bare colon.
    const QString t = e.text().trimmed();
    return t.isEmpty() ? QStringLiteral("unknown database error") : t;
}

// A full disk or a folder that may not be written makes the database's own
// words ("disk I/O error", "is not a database") mislead: say what it is.
QString folderTrouble(const QString &path)
{
    // Looks at the folder holding the file, since a new database and its journal are created
    // there.
    const QString dir = QFileInfo(path).absolutePath();
    const QStorageInfo volume(dir);
    // access() tests the real permission of this process; a valid volume mounted read-only is
    // reported the same way.
    if (::access(QFile::encodeName(dir).constData(), W_OK) != 0 ||
        (volume.isValid() && volume.isReadOnly()))
        return QStringLiteral("read-only folder");
    // less than a few pages: nothing more can be written
    if (volume.isValid() && volume.bytesAvailable() < 64 * 1024)
        return QStringLiteral("disk full");
    // Empty means the folder is writable and has room, so callers keep the database's own message.
    return QString();
}

QString withTrouble(const QString &path, const QString &why)
{
    const QString trouble = folderTrouble(path);
    // If folderTrouble gives "disk full" and why is "disk I/O error", the result is "disk full
    // (disk I/O error)".
    return trouble.isEmpty() ? why : trouble + QStringLiteral(" (") + why + QLatin1Char(')');
}

QString explained(const RecordsTarget &target, const QString &why)
{
    // Only a SQLite target has a local folder to inspect; PostgreSQL errors are passed on as they
    // are.
    return target.kind == RecordsTarget::Kind::Sqlite ? withTrouble(target.path, why) : why;
}

// Advisory lock key that serialises schema changes between stations.
constexpr qint64 MigrationLock = 14014014;
} // namespace

// Only names the connection; nothing is registered or opened until open().
RecordsStore::RecordsStore()
    : m_name(QStringLiteral("nuvrecords-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

RecordsStore::~RecordsStore()
{
    // Removes the named connection so nothing stays registered under this name after the object is
    // gone.
    close();
}

QSqlDatabase RecordsStore::db() const
{
    // With open set to false, fetching the handle never reopens a closed connection; an
    // unregistered name gives an invalid handle.
    return QSqlDatabase::database(m_name, false);
}

bool RecordsStore::isOpen() const
{
    return m_open;
}

void RecordsStore::close()
{
    m_open = false;
    // Nothing registered, for example after a failed driver check, leaves nothing to close.
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        // The handle lives in its own scope so that no QSqlDatabase copy of it is alive when
        // removeDatabase runs; Qt warns and keeps the connection otherwise.
        QSqlDatabase d = db();
        d.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

// Only notes why: the connection is closed by open() once no query of it is left.
bool RecordsStore::fail(const QString &what, const QString &why)
{
    // fail("Records store x.db", "disk full") gives "Records store x.db: disk full", while an
    // empty why leaves what alone. It returns false so callers can write return fail(...).
    m_error = why.isEmpty() ? what : what + QStringLiteral(": ") + why;
    return false;
}

bool RecordsStore::open(const RecordsTarget &target, bool synced)
{
    // Any earlier connection is dropped first, so one object can be reopened on another target.
    close();
    m_target = target;
    m_error.clear();
    bool ok = false;
    if (target.kind == RecordsTarget::Kind::Sqlite)
        ok = openSqlite();
    else if (target.kind == RecordsTarget::Kind::Postgres)
        ok = openPostgres();
    else
        fail(target.error.isEmpty() ? QStringLiteral("no records store") : target.error, QString());
    // Set before migrate(), which needs the connection open; close() below clears it again on any
    // failure, with m_error already filled in.
    m_open = ok;
    if (!ok || !migrate()) {
        close();
        return false;
    }
    if (target.kind == RecordsTarget::Kind::Sqlite) {
        // only once the file is known to be ours: this rewrites its header
        QSqlQuery q(db());
        q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        // a spooled record must survive a power cut, not only a killed process
        q.exec(synced ? QStringLiteral("PRAGMA synchronous=FULL")
                      : QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    return true;
}

bool RecordsStore::openSqlite()
{
    const QString path = m_target.path;
    const QString where = QStringLiteral("Records store ") + path;
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return fail(where, QStringLiteral("the SQLite driver of Qt SQL is not installed"));
    const QFileInfo fi(path);
    // A dangling symlink makes exists() false but isSymLink() true. It is still checked, and
    // isFile() then refuses it instead of creating a file through it.
    if (fi.exists() || fi.isSymLink()) {
        // a directory, a FIFO or a device would hang or be clobbered
        if (!fi.isFile())
            return fail(where, QStringLiteral("is not a file; left untouched"));
        // An empty file is treated as new, and SQLite writes a fresh database into it.
        if (fi.size() > 0) {
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return fail(where, f.errorString());
            // Every SQLite database begins with this 16-byte header, trailing NUL included;
            // anything else is left alone.
            const QByteArray head = f.read(16);
            if (head != QByteArray("SQLite format 3\0", 16))
                return fail(where,
                            withTrouble(path, QStringLiteral("is not a database; left untouched")));
        }
    } else if (!fi.absoluteDir().exists()) {
        // the data folder is the operator's choice: never made here
        return fail(where, QStringLiteral("its folder does not exist"));
    }
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    d.setDatabaseName(path);
    // A statement waits up to StatementTimeoutMs (5000 ms) for a lock held by another process
    // before it fails as busy.
    d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(StatementTimeoutMs));
    // Opening may fail because of an unwritable folder or a full disk, which withTrouble names
    // ahead of the driver's text.
    if (!d.open())
        return fail(where, withTrouble(path, sqlError(d.lastError())));
    QSqlQuery q(d);
    // the header can be right and the rest damaged
    if (!q.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        const QString trouble = folderTrouble(path);
        if (!trouble.isEmpty())
            return fail(where, trouble + QStringLiteral(" (") + sqlError(q.lastError()) +
                                   QLatin1Char(')'));
        return fail(where, QStringLiteral("is not a database (") + sqlError(q.lastError()) +
                               QStringLiteral("); left untouched"));
    }
    return true;
}

bool RecordsStore::openPostgres()
{
    const QString where = QStringLiteral("Records store ") + m_target.describe();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return fail(where, QStringLiteral("the PostgreSQL driver of Qt SQL is not installed"));
    // Registered under m_name as for SQLite, so db() and close() behave the same for both kinds.
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
    d.setHostName(m_target.host);
    d.setPort(m_target.port);
    d.setUserName(m_target.user);
    d.setPassword(m_target.password);
    d.setDatabaseName(m_target.database);
    // a server that does not answer must not hold the writer for long
    d.setConnectOptions(QStringLiteral("connect_timeout=3"));
    if (!d.open())
        return fail(where, sqlError(d.lastError()));
    // a table another connection locks must not hold the writer, nor the exit, for good
    QSqlQuery q(d);
    // A server-side limit in milliseconds, the same value as the SQLite busy timeout: SET
    // statement_timeout = 5000.
    if (!q.exec(QStringLiteral("SET statement_timeout = %1").arg(StatementTimeoutMs)))
        return fail(where, sqlError(q.lastError()));
    return true;
}

bool RecordsStore::migrate()
{
    const QString where = QStringLiteral("Records store ") + m_target.describe();
    QSqlDatabase d = db();
    const bool pg = m_target.kind == RecordsTarget::Kind::Postgres;
    QSqlQuery q(d);
    // one station at a time reads and changes the schema
    if (!q.exec(pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        return fail(where, explained(m_target, sqlError(q.lastError())));
    // PostgreSQL's plain BEGIN locks nothing, so a transaction-scoped advisory lock makes a second
    // station wait here until the first commits or its connection closes.
    if (pg) {
        q.prepare(QStringLiteral("SELECT pg_advisory_xact_lock(?)"));
        q.addBindValue(MigrationLock);
        if (!q.exec())
            return fail(where, sqlError(q.lastError()));
    }
    // The table list is read only after the lock is held, so it cannot change before the check.
    const QStringList tables = d.tables();
    if (!tables.contains(QStringLiteral("schema_version"))) {
        // A SQLite file with tables but no schema_version belongs to something else. A PostgreSQL
        // database may hold other tables, so there the table is simply added.
        if (!pg && !tables.isEmpty())
            return fail(where, QStringLiteral("is a database of another program; left untouched"));
        if (!q.exec(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)")))
            return fail(where, sqlError(q.lastError()));
    }
    // An empty schema_version gives a NULL max, which is read as 0, so every migration from 1
    // runs.
    int version = 0;
    if (!q.exec(QStringLiteral("SELECT max(version) FROM schema_version")))
        return fail(where, sqlError(q.lastError()));
    if (q.next())
        version = q.value(0).toInt();
    // Version 4 against SchemaVersion 3 is refused here with nothing changed; the open transaction
    // ends when open() closes the connection.
    if (version > SchemaVersion)
        return fail(where, QStringLiteral("was made by a newer program (schema %1, this one knows "
                                          "%2); left untouched")
                               .arg(version)
                               .arg(SchemaVersion));
    // A store at version 1 runs migrations 2 and 3, in that order.
    for (int v = version + 1; v <= SchemaVersion; ++v) {
        if (!applyMigration(v))
            return false;
    }
    // The steps and their version rows become visible together; if any of them fails, nothing is
    // committed.
    if (!q.exec(QStringLiteral("COMMIT")))
        return fail(where, sqlError(q.lastError()));
    return true;
}

// Each version's changes, in order; run inside migrate()'s transaction.
bool RecordsStore::applyMigration(int version)
{
    const QString where = QStringLiteral("Records store ") + m_target.describe();
    const bool pg = m_target.kind == RecordsTarget::Kind::Postgres;
    QStringList steps;
    // Each version adds only its own steps, and stores already past a version never run them
    // again. Changing an old version's steps would therefore not reach existing stores.
    if (version == 1) {
        // The id type differs by engine; both give each row a growing key, which oldest(),
        // lotRecordsAfter() and removal by id rely on.
        QString create = QStringLiteral("CREATE TABLE records (id ") +
                         (pg ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                             : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"));
        create += QStringLiteral(", uid VARCHAR(64) NOT NULL UNIQUE");
        // mid(1) skips uid, which is declared just above with its length and uniqueness.
        for (const QString &c : textColumns().mid(1))
            create += QStringLiteral(", ") + c + QStringLiteral(" TEXT NOT NULL");
        for (const QString &c : ProductionRecord::valueColumns())
            create += QStringLiteral(", ") + c + QStringLiteral(" TEXT NOT NULL");
        // failure_code is BIGINT because fromRow() reads it back as a 64-bit integer.
        create += QStringLiteral(", verdict TEXT NOT NULL, failure_code BIGINT NOT NULL)");
        // Serves byBarcode() and programmedBefore(), which filter by barcode and sort by
        // recorded_at.
        steps << create
              << QStringLiteral("CREATE INDEX records_barcode ON records (barcode, recorded_at)");
    }
    if (version == 2) {
        // the lot panel reads its lot after every driver
        steps << QStringLiteral(
            "CREATE INDEX records_lot ON records (station, lot_name, lot_start)");
    }
    if (version == 3) {
        // firmware upgrades: a store of version 2 keeps its records as they are
        steps << QStringLiteral("CREATE TABLE upgrades (id ") +
                     (pg ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                         : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")) +
                     QStringLiteral(", station TEXT NOT NULL, recorded_at TEXT NOT NULL, "
                                    "barcode TEXT NOT NULL, port TEXT NOT NULL, "
                                    "firmware_before TEXT NOT NULL, firmware_after TEXT NOT NULL, "
                                    "image_sha256 TEXT NOT NULL, image TEXT NOT NULL, "
                                    "result INTEGER NOT NULL, verdict TEXT NOT NULL)")
              << QStringLiteral("CREATE INDEX upgrades_barcode ON upgrades (barcode, recorded_at)");
    }
    QSqlQuery q(db());
    for (const QString &s : steps) {
        if (!q.exec(s))
            return fail(where, sqlError(q.lastError()));
    }
    // Each applied version adds its own row, and migrate() reads the maximum, so rows are never
    // updated in place.
    q.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
    q.addBindValue(version);
    if (!q.exec())
        return fail(where, sqlError(q.lastError()));
    return true;
}

QString RecordsStore::escape(const QString &s)
{
    if (s.isEmpty())
        return QStringLiteral(""); // a missing text is empty, never NULL
    // Most text has neither character and comes back unchanged, without a copy.
    if (!s.contains(QLatin1Char('\\')) && !s.contains(QChar(0)))
        return s;
    QString out;
    out.reserve(s.size() + 4);
    // One backslash becomes two, and a NUL becomes a backslash followed by the digit 0; unescape()
    // reverses both.
    for (const QChar c : s) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QChar(0))
            out += QStringLiteral("\\0");
        else
            out += c;
    }
    return out;
}

QString RecordsStore::unescape(const QString &s)
{
    // Text without a backslash was never changed by escape() and comes back as it is.
    if (!s.contains(QLatin1Char('\\')))
        return s;
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size(); ++i) {
        // A backslash makes the next character literal, except 0, which turns back into NUL. Two
        // backslashes give one, and a lone trailing backslash is kept.
        if (s.at(i) == QLatin1Char('\\') && i + 1 < s.size()) {
            ++i;
            out += s.at(i) == QLatin1Char('0') ? QChar(0) : s.at(i);
        } else {
            out += s.at(i);
        }
    }
    return out;
}

RecordsStore::Insert RecordsStore::insert(const ProductionRecord &r)
{
    // A store that was never opened, or was closed after a failure, keeps the reason open() left;
    // only when there is none is the generic message set.
    if (!m_open) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("records store not open");
        return Insert::Failed;
    }
    // Built once per process from recordColumns(), with one placeholder per column; the same text
    // serves both engines.
    static const QString sql = [] {
        const QStringList cols = recordColumns();
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i)
            marks << QStringLiteral("?");
        return QStringLiteral("INSERT INTO records (") + cols.join(QLatin1Char(',')) +
               QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) +
               QStringLiteral(") ON CONFLICT (uid) DO NOTHING");
    }();
    QSqlQuery q(db());
    q.prepare(sql);
    // The binding order must match textColumns(): uid first, firmware last.
    for (const QString &t :
         {r.uid, r.station, r.lotName, r.lotStart, r.recordedAt, r.barcode, r.model, r.firmware})
        q.addBindValue(escape(t));
    const int n = ProductionRecord::valueColumns().size();
    // Binds exactly one value per value column. A record with fewer values gets empty text for the
    // missing ones through value(i), and extra values are ignored.
    for (int i = 0; i < n; ++i)
        q.addBindValue(escape(r.values.value(i)));
    q.addBindValue(escape(r.verdict));
    // Numeric, so it is bound without escaping.
    q.addBindValue(r.failureCode);
    if (!q.exec()) {
        m_error = QStringLiteral("Records store ") + m_target.describe() + QStringLiteral(": ") +
                  explained(m_target, sqlError(q.lastError()));
        return Insert::Failed;
    }
    // A uid already stored makes ON CONFLICT skip the row, so zero affected rows means a resend. A
    // spooled record sent twice thus reports AlreadyThere, not an error.
    return q.numRowsAffected() == 0 ? Insert::AlreadyThere : Insert::Stored;
}

namespace
{
// An upgrade's columns as upgradesByBarcode and oldestUpgrades select them, from `first` on.
UpgradeRecord upgradeFromRow(const QSqlQuery &q, int first)
{
    // first is 0 for upgradesByBarcode() and 1 for oldestUpgrades(), whose column 0 is the row id.
    const auto text = [&q, first](int i) {
        return RecordsStore::unescape(q.value(first + i).toString());
    };
    UpgradeRecord u;
    u.station = text(0);
    u.recordedAt = text(1);
    u.barcode = text(2);
    u.port = text(3);
    u.firmwareBefore = text(4);
    u.firmwareAfter = text(5);
    u.imageSha256 = text(6);
    u.image = text(7);
    // result is the only numeric column, so it is read as an integer and not unescaped.
    u.result = q.value(first + 8).toInt();
    u.verdict = text(9);
    return u;
}
} // namespace

bool RecordsStore::insertUpgrade(const UpgradeRecord &u)
{
    if (!m_open) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("records store not open");
        return false;
    }
    QSqlQuery q(db());
    // a spooled upgrade stored, its spool row not yet removed when the cut came
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM upgrades WHERE station = ? AND recorded_at = ? "
                             "AND port = ? AND image_sha256 = ?"));
    for (const QString &t : {u.station, u.recordedAt, u.port, u.imageSha256})
        q.addBindValue(escape(t));
    // A failure to run the query or to fetch its single count row is reported as an error.
    if (!q.exec() || !q.next()) {
        m_error = QStringLiteral("Records store ") + m_target.describe() + QStringLiteral(": ") +
                  explained(m_target, sqlError(q.lastError()));
        return false;
    }
    // The same station, time, port and image hash means the upgrade is already stored, which
    // counts as success.
    if (q.value(0).toLongLong() > 0)
        return true;
    // Releases the count result before the same query object is prepared again.
    q.finish();
    q.prepare(QStringLiteral(
        "INSERT INTO upgrades (station, recorded_at, barcode, port, firmware_before, "
        "firmware_after, image_sha256, image, result, verdict) VALUES (?,?,?,?,?,?,?,?,?,?)"));
    for (const QString &t : {u.station, u.recordedAt, u.barcode, u.port, u.firmwareBefore,
                             u.firmwareAfter, u.imageSha256, u.image})
        q.addBindValue(escape(t));
    q.addBindValue(u.result);
    q.addBindValue(escape(u.verdict));
    if (!q.exec()) {
        m_error = QStringLiteral("Records store ") + m_target.describe() + QStringLiteral(": ") +
                  explained(m_target, sqlError(q.lastError()));
        return false;
    }
    return true;
}

QVector<UpgradeRecord> RecordsStore::upgradesByBarcode(const QString &barcode, bool *ok)
{
    QVector<UpgradeRecord> out;
    if (ok)
        *ok = false;
    if (!m_open)
        return out;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT station, recorded_at, barcode, port, firmware_before, "
                             "firmware_after, image_sha256, image, result, verdict FROM upgrades "
                             "WHERE barcode = ? ORDER BY recorded_at DESC, id DESC"));
    // Escaped like stored text, so a barcode containing a backslash still matches.
    q.addBindValue(escape(barcode));
    if (!q.exec()) {
        m_error = QStringLiteral("Records store ") + m_target.describe() + QStringLiteral(": ") +
                  explained(m_target, sqlError(q.lastError()));
        return out;
    }
    while (q.next())
        out.append(upgradeFromRow(q, 0));
    if (ok)
        *ok = true;
    return out;
}

QVector<QPair<qint64, UpgradeRecord>> RecordsStore::oldestUpgrades(int limit, bool *ok)
{
    QVector<QPair<qint64, UpgradeRecord>> out;
    if (ok)
        *ok = false;
    if (!m_open)
        return out;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, station, recorded_at, barcode, port, firmware_before, "
                             "firmware_after, image_sha256, image, result, verdict FROM upgrades "
                             "ORDER BY id LIMIT ?"));
    q.addBindValue(limit);
    if (!q.exec()) {
        m_error = sqlError(q.lastError());
        return out;
    }
    while (q.next())
        out.append({q.value(0).toLongLong(), upgradeFromRow(q, 1)});
    if (ok)
        *ok = true;
    return out;
}

int RecordsStore::completeUpgrade(const UpgradeRecord &u)
{
    if (!m_open)
        return -1;
    QSqlQuery q(db());
    // Finds the row by the same four keys insertUpgrade() checks for duplicates. The count
    // returned can be 0 when no such upgrade was stored.
    q.prepare(QStringLiteral("UPDATE upgrades SET barcode = ?, firmware_after = ?, verdict = ? "
                             "WHERE station = ? AND recorded_at = ? AND port = ? AND "
                             "image_sha256 = ?"));
    for (const QString &t :
         {u.barcode, u.firmwareAfter, u.verdict, u.station, u.recordedAt, u.port, u.imageSha256})
        q.addBindValue(escape(t));
    if (!q.exec()) {
        m_error = sqlError(q.lastError());
        return -1;
    }
    return q.numRowsAffected();
}

bool RecordsStore::removeUpgrade(qint64 id)
{
    if (!m_open)
        return false;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM upgrades WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        m_error = sqlError(q.lastError());
        return false;
    }
    return true;
}

bool RecordsStore::insertAll(const QVector<ProductionRecord> &records)
{
    if (!m_open)
        return false;
    QSqlDatabase d = db();
    // Every insert() below runs inside this one transaction. A uid that is already there still
    // counts as success; only Failed rolls all of them back.
    if (!d.transaction()) {
        m_error = sqlError(d.lastError());
        return false;
    }
    for (const ProductionRecord &r : records) {
        // insert() has already written m_error, so the rollback's own result is not checked.
        if (insert(r) == Insert::Failed) {
            d.rollback();
            return false;
        }
    }
    if (!d.commit()) {
        m_error = sqlError(d.lastError());
        // Ends the transaction the failed commit left open, so the connection is usable again.
        d.rollback();
        return false;
    }
    return true;
}

QString RecordsStore::selectColumns()
{
    // id comes first, which is why fromRow() is called with first set to 1.
    return QStringLiteral("id,") + recordColumns().join(QLatin1Char(','));
}

ProductionRecord RecordsStore::fromRow(const QSqlQuery &q, int first) const
{
    ProductionRecord r;
    int i = first;
    // Reads in recordColumns() order starting at first; i moves on across the text, value, verdict
    // and failure code columns.
    QString *texts[] = {&r.uid,        &r.station, &r.lotName, &r.lotStart,
                        &r.recordedAt, &r.barcode, &r.model,   &r.firmware};
    for (QString *t : texts)
        *t = unescape(q.value(i++).toString());
    const int n = ProductionRecord::valueColumns().size();
    for (int k = 0; k < n; ++k)
        r.values.append(unescape(q.value(i++).toString()));
    r.verdict = unescape(q.value(i++).toString());
    r.failureCode = q.value(i++).toLongLong();
    return r;
}

QVector<ProductionRecord> RecordsStore::select(const QString &condition, const QVariantList &values,
                                               bool *ok, qint64 *lastId)
{
    QVector<ProductionRecord> out;
    if (ok)
        *ok = false;
    if (!m_open)
        return out;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    // condition is spliced into the statement text; the callers here pass fixed strings and bind
    // every variable part through values.
    q.prepare(QStringLiteral("SELECT ") + selectColumns() + QStringLiteral(" FROM records WHERE ") +
              condition);
    for (const QVariant &v : values)
        q.addBindValue(v.type() == QVariant::String ? QVariant(escape(v.toString())) : v);
    if (!q.exec()) {
        m_error = sqlError(q.lastError());
        return out;
    }
    while (q.next()) {
        out.append(fromRow(q, 1));
        // When rows come in id order, lastId ends at the highest id read; with no rows it keeps
        // its old value.
        if (lastId)
            *lastId = q.value(0).toLongLong();
    }
    if (ok)
        *ok = true;
    return out;
}

QVector<ProductionRecord> RecordsStore::byBarcode(const QString &barcode, bool *ok)
{
    return select(QStringLiteral("barcode = ? ORDER BY recorded_at DESC, id DESC"), {barcode}, ok);
}

bool RecordsStore::programmedBefore(const ProductionRecord &r, ProductionRecord *earlier, bool *ok)
{
    // uid <> ? leaves out the record itself, and another record only counts if its station, lot
    // name or lot start differs. The same barcode written again in the same lot at the same
    // station is not reported.
    const QVector<ProductionRecord> found =
        select(QStringLiteral("barcode = ? AND uid <> ? AND (station <> ? OR lot_name <> ? OR "
                              "lot_start <> ?) ORDER BY recorded_at DESC, id DESC LIMIT 1"),
               {r.barcode, r.uid, r.station, r.lotName, r.lotStart}, ok);
    // A failed query also gives an empty list; callers tell the two cases apart through ok.
    if (found.isEmpty())
        return false;
    if (earlier)
        *earlier = found.constFirst();
    return true;
}

QVector<ProductionRecord> RecordsStore::lotRecords(const QString &station, const QString &lotName,
                                                   const QString &lotStart, bool *ok)
{
    return select(QStringLiteral("station = ? AND lot_name = ? AND lot_start = ? ORDER BY id"),
                  {station, lotName, lotStart}, ok);
}

QVector<ProductionRecord> RecordsStore::lotRecordsAfter(const QString &station,
                                                        const QString &lotName,
                                                        const QString &lotStart, qint64 *lastId,
                                                        bool *ok)
{
    // Called again with the same lastId, it returns only rows added since. With lastId at 40 and
    // new ids 41 and 42, it returns both and leaves lastId at 42.
    return select(QStringLiteral("station = ? AND lot_name = ? AND lot_start = ? AND id > ? "
                                 "ORDER BY id"),
                  {station, lotName, lotStart, *lastId}, ok, lastId);
}

QVector<QPair<qint64, ProductionRecord>> RecordsStore::oldest(int limit, bool *ok,
                                                              const QString &station)
{
    QVector<QPair<qint64, ProductionRecord>> out;
    if (ok)
        *ok = false;
    if (!m_open)
        return out;
    QSqlQuery q(db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT ") + selectColumns() + QStringLiteral(" FROM records ") +
              (station.isEmpty() ? QString() : QStringLiteral("WHERE station = ? ")) +
              QStringLiteral("ORDER BY id LIMIT ?"));
    // Placeholders are positional, so the station is bound before the limit, in the order they
    // appear in the text.
    if (!station.isEmpty())
        q.addBindValue(escape(station));
    q.addBindValue(limit);
    if (!q.exec()) {
        m_error = sqlError(q.lastError());
        return out;
    }
    while (q.next())
        out.append({q.value(0).toLongLong(), fromRow(q, 1)});
    if (ok)
        *ok = true;
    return out;
}

bool RecordsStore::remove(qint64 id)
{
    if (!m_open)
        return false;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("DELETE FROM records WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        m_error = sqlError(q.lastError());
        return false;
    }
    return true;
}

qint64 RecordsStore::count(bool *ok)
{
    if (ok)
        *ok = false;
    if (!m_open)
        return 0;
    QSqlQuery q(db());
    // count(*) always yields one row, so a missing row is treated as a failure too.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM records")) || !q.next()) {
        m_error = sqlError(q.lastError());
        return 0;
    }
    if (ok)
        *ok = true;
    return q.value(0).toLongLong();
}
