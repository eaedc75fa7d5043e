#pragma once

#include "productionrecord.h"
#include "recordstarget.h"
#include "upgraderecord.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

class QSqlDatabase;
class QSqlQuery;

// The production records on Qt SQL, one connection of its own: creates and
// migrates the schema, stores records and finds them by barcode. Used from
// one thread only (the one that opened it).
class RecordsStore
{
public:
    // The schema this program writes; a store with a newer one is refused.
    static constexpr int SchemaVersion = 3;
    // How long one statement may wait for a lock another connection holds.
    static constexpr int StatementTimeoutMs = 5000;

    RecordsStore();
    ~RecordsStore();
    RecordsStore(const RecordsStore &) = delete;
    RecordsStore &operator=(const RecordsStore &) = delete;

    // Opens (creating a new SQLite file) and brings the schema up to date.
    // Refuses, leaving it untouched, a file that is not a records database
    // or a store of a newer schema.
    // `synced`: every commit reaches the disk before it returns (the spool).
    bool open(const RecordsTarget &target, bool synced = false);
    void close();
    bool isOpen() const;
    QString lastError() const { return m_error; }
    const RecordsTarget &target() const { return m_target; }

    enum class Insert { Stored, AlreadyThere, Failed };
    Insert insert(const ProductionRecord &r);
    // Many records in one transaction: all or none.
    bool insertAll(const QVector<ProductionRecord> &records);

    // Every record of a barcode, newest first. `ok` false on a failed query.
    QVector<ProductionRecord> byBarcode(const QString &barcode, bool *ok = nullptr);
    // The newest other record of this barcode from another lot or another
    // station, if there is one.
    bool programmedBefore(const ProductionRecord &r, ProductionRecord *earlier, bool *ok = nullptr);

    // A lot's records at one station, in the order they were written.
    QVector<ProductionRecord> lotRecords(const QString &station, const QString &lotName,
                                         const QString &lotStart, bool *ok = nullptr);
    // Those written after the record `*lastId`, which becomes the last one read.
    QVector<ProductionRecord> lotRecordsAfter(const QString &station, const QString &lotName,
                                              const QString &lotStart, qint64 *lastId,
                                              bool *ok = nullptr);

    // A unit's firmware upgrade, kept beside the production records. One sent
    // again after a cut (same station, time, port and image) is kept once.
    bool insertUpgrade(const UpgradeRecord &u);
    // Every upgrade of a barcode, newest first. `ok` false on a failed query.
    QVector<UpgradeRecord> upgradesByBarcode(const QString &barcode, bool *ok = nullptr);
    // The oldest upgrades with their row ids, for sending on from a spool.
    QVector<QPair<qint64, UpgradeRecord>> oldestUpgrades(int limit, bool *ok = nullptr);
    bool removeUpgrade(qint64 id);
    // The same upgrade as the unit told it once started (its barcode, firmware
    // after and verdict); the rows changed, -1 on a failed query.
    int completeUpgrade(const UpgradeRecord &u);

    // The oldest records with their row ids, for sending on in order; only
    // those of `station` when one is given.
    QVector<QPair<qint64, ProductionRecord>> oldest(int limit, bool *ok = nullptr,
                                                    const QString &station = QString());
    bool remove(qint64 id);
    qint64 count(bool *ok = nullptr);

    // Texts are kept with backslash and NUL escaped: PostgreSQL text holds no NUL.
    static QString escape(const QString &s);
    static QString unescape(const QString &s);

private:
    bool openSqlite();
    bool openPostgres();
    bool migrate();
    bool applyMigration(int version);
    bool fail(const QString &what, const QString &why);
    QSqlDatabase db() const;
    ProductionRecord fromRow(const QSqlQuery &q, int first) const;
    // The records matching `condition` (its placeholders bound to `values`
    // in order), in the order it gives.
    QVector<ProductionRecord> select(const QString &condition, const QVariantList &values, bool *ok,
                                     qint64 *lastId = nullptr);
    static QString selectColumns();

    QString m_name; // the Qt SQL connection name, unique to this object
    RecordsTarget m_target;
    QString m_error;
    bool m_open = false;
};
