#pragma once

#include "productionrecord.h"
#include "recordsstore.h"
#include "recordstarget.h"
#include "upgraderecord.h"

#include <QObject>
#include <QSet>
#include <QVector>

class QTimer;

// Sends records to the store in the order they came, off the programming
// path (it lives in a thread of its own). Each record is first written to a
// local SQLite spool (committed and synced), then sent to the store and
// taken out of the spool once the store has it; a record resent after a cut
// is not stored twice (its uid is unique). Only a record the spool refuses
// waits in memory.
class RecordsWriter : public QObject
{
    Q_OBJECT

public:
    // What a look-up for an earlier record of a barcode found.
    enum class Lookup { NotFound, Found, Unavailable };
    Q_ENUM(Lookup)

    RecordsWriter(const RecordsTarget &target, const QString &spoolPath, QObject *parent = nullptr);
    ~RecordsWriter() override;

    void setRetryInterval(int ms) { m_retryMs = ms; }
    // The spool earlier versions shared between every store of a data folder:
    // its rows say no store, so only this station's are sent, into this store.
    void setSharedSpool(const QString &path, const QString &station);
    // Records not yet in the store (spooled or held in memory).
    qint64 waiting();
    // Records neither in the store nor in the spool: lost if the program ends now.
    int held() const { return m_queue.size(); }

public slots:
    void write(const ProductionRecord &r);
    // A record already in the spool (written there by the caller): sent on,
    // and looked up for an earlier one on the way.
    void spooled(const QString &uid);
    // Looks a driver up before it is written: Unavailable, with why, when
    // the store could not be asked.
    void check(const ProductionRecord &probe);
    // Reads the lot of `probe` (station, lot name and start) after record
    // `afterId` once what came before it has been sent; ok false when the
    // store does not answer.
    void readLot(const ProductionRecord &probe, qint64 afterId);
    // Sends what waits; called by the retry timer.
    void flush();
    // Tries once more to keep what only memory holds; returns how many are still there.
    int keepHeld();
    // Keeps what memory holds where it can and closes the connections.
    void shutdown();
    // An upgrade the caller could not spool: into the spool or the store from
    // here; false with why when neither took it.
    bool keepUpgrade(const UpgradeRecord &u, QString *why);
    // A kept upgrade completed where it is now: the spool, else the store.
    void completeUpgrade(const UpgradeRecord &u);

signals:
    void programmedBefore(const ProductionRecord &record, const ProductionRecord &earlier);
    void checked(const ProductionRecord &probe, RecordsWriter::Lookup result,
                 const ProductionRecord &earlier, const QString &why);
    void failed(const QString &why);
    // Everything that waited has reached the store.
    void recovered();
    void stored(const QString &uid);
    void lotRead(const ProductionRecord &probe, const QVector<ProductionRecord> &records,
                 qint64 afterId, qint64 lastId, bool ok);

private:
    bool ensureTarget(bool report = true);
    bool ensureSpool();
    enum class Drain { Done, StoreFailed, SpoolFailed };
    Drain drainSpool();
    Drain drainUpgrades();
    void drainSharedSpool();
    bool storeOne(const ProductionRecord &r, bool checkBefore);
    void spoolQueue();
    void targetFailed(const QString &why);

    RecordsTarget m_target;
    QString m_spoolPath;
    RecordsStore m_store;
    RecordsStore m_spool;
    QString m_sharedSpoolPath;
    QString m_station; // whose rows of the shared spool are this store's
    RecordsStore m_sharedSpool;
    bool m_sharedSpoolSaid = false;    // its failure is said once
    QVector<ProductionRecord> m_queue; // refused by the spool and not yet stored, oldest first
    QSet<QString> m_fresh;             // spooled records of this run not yet looked up
    QString m_spoolError;              // why the spool refused what m_queue holds
    QString m_lastFailure;             // why the store failed last
    bool m_failing = false;
    bool m_newRecord = false; // a record came since the last report: the operator hears again
    int m_retryMs = 3000;
    QTimer *m_retry = nullptr;
};
