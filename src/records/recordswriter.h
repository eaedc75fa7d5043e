#pragma once

#include "productionrecord.h"
#include "recordsstore.h"
#include "recordstarget.h"

#include <QObject>
#include <QVector>

class QTimer;

// Sends records to the store in the order they came, off the programming
// path (it lives in a thread of its own). While the store fails, records
// wait in a local SQLite spool and are sent on when it answers again; a
// record resent after a cut is not stored twice (its uid is unique).
class RecordsWriter : public QObject
{
    Q_OBJECT

public:
    RecordsWriter(const RecordsTarget &target, const QString &spoolPath, QObject *parent = nullptr);
    ~RecordsWriter() override;

    void setRetryInterval(int ms) { m_retryMs = ms; }
    // Records not yet in the store (spooled or held in memory).
    qint64 waiting() const { return m_spooled + m_queue.size(); }

public slots:
    void write(const ProductionRecord &r);
    // Looks a driver up before it is written (found false when the store
    // does not answer).
    void check(const ProductionRecord &probe);
    // Reads the lot of `probe` (station, lot name and start) once what came
    // before it has been sent; ok false when the store does not answer.
    void readLot(const ProductionRecord &probe);
    // Sends what waits; called by the retry timer.
    void flush();
    // Spools anything still in memory and closes the connections.
    void shutdown();

signals:
    void programmedBefore(const ProductionRecord &record, const ProductionRecord &earlier);
    void checked(const ProductionRecord &probe, bool found, const ProductionRecord &earlier);
    void failed(const QString &why);
    // Everything that waited has reached the store.
    void recovered();
    void stored(const QString &uid);
    void lotRead(const ProductionRecord &probe, const QVector<ProductionRecord> &records, bool ok);

private:
    bool ensureTarget(bool report = true);
    bool ensureSpool();
    bool drainSpool();
    bool storeOne(const ProductionRecord &r, bool checkBefore);
    void spoolQueue();
    void targetFailed(const QString &why);

    RecordsTarget m_target;
    QString m_spoolPath;
    RecordsStore m_store;
    RecordsStore m_spool;
    QVector<ProductionRecord> m_queue; // not yet stored nor spooled, oldest first
    qint64 m_spooled = 0;
    bool m_failing = false;
    bool m_newRecord = false; // a record came since the last report: the operator hears again
    int m_retryMs = 3000;
    QTimer *m_retry = nullptr;
};
