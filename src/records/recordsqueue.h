#pragma once

#include "productionrecord.h"
#include "recordsstore.h"
#include "recordstarget.h"
#include "recordswriter.h"

#include <QObject>
#include <QThread>
#include <QVector>

// The controller's side of the records: writes each record to the local
// spool on the caller's thread, so that it is on the disk before the next
// driver, and hands it to a writer in a thread of its own, which sends it
// on; passes the writer's answers back on this thread.
class RecordsQueue : public QObject
{
    Q_OBJECT

public:
    RecordsQueue(const RecordsTarget &target, const QString &spoolPath, int retryMs = 3000,
                 QObject *parent = nullptr);
    // Waits for the writer to keep what it holds.
    ~RecordsQueue() override;

    // True when the record is durable: on the disk in the spool or, when the
    // spool refuses it, in the store (the writer is waited for). False when
    // only memory holds it (spoolError() says why).
    bool enqueue(const ProductionRecord &r);
    QString spoolError() const { return m_spoolError; }
    // A unit's firmware upgrade, kept as a production record is: true once
    // durable in the spool or the store; false with why when only memory held it.
    bool enqueueUpgrade(const UpgradeRecord &u, QString *why);
    // The unit's new firmware, told once it was read again, added to its kept upgrade.
    void completeUpgrade(const UpgradeRecord &u);
    // Also sends `station`'s rows of the spool earlier versions shared.
    void drainSharedSpool(const QString &path, const QString &station);
    void check(const ProductionRecord &probe);
    // The records of the probe's lot at its station written after record
    // `afterId`, answered by lotRead.
    void readLot(const ProductionRecord &probe, qint64 afterId);
    // Records kept neither in the store nor in the spool, after one more try
    // (waits for the writer).
    int notKept();

signals:
    void programmedBefore(const ProductionRecord &record, const ProductionRecord &earlier);
    void checked(const ProductionRecord &probe, RecordsWriter::Lookup result,
                 const ProductionRecord &earlier, const QString &why);
    void failed(const QString &why);
    void recovered();
    void stored(const QString &uid);
    void lotRead(const ProductionRecord &probe, const QVector<ProductionRecord> &records,
                 qint64 afterId, qint64 lastId, bool ok);

private:
    QThread m_thread;
    RecordsWriter *m_writer = nullptr;
    QString m_spoolPath;
    RecordsStore m_spool; // this thread's connection to the spool
    QString m_spoolError;
};
