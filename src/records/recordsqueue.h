#pragma once

#include "productionrecord.h"
#include "recordstarget.h"

#include <QObject>
#include <QThread>
#include <QVector>

class RecordsWriter;

// The controller's side of the records: hands each record to a writer in a
// thread of its own and passes its answers back on this thread.
class RecordsQueue : public QObject
{
    Q_OBJECT

public:
    RecordsQueue(const RecordsTarget &target, const QString &spoolPath, int retryMs = 3000,
                 QObject *parent = nullptr);
    // Waits for the writer to keep what it holds.
    ~RecordsQueue() override;

    void enqueue(const ProductionRecord &r);
    void check(const ProductionRecord &probe);
    // The records of the probe's lot at its station, answered by lotRead.
    void readLot(const ProductionRecord &probe);

signals:
    void programmedBefore(const ProductionRecord &record, const ProductionRecord &earlier);
    void checked(const ProductionRecord &probe, bool found, const ProductionRecord &earlier);
    void failed(const QString &why);
    void recovered();
    void stored(const QString &uid);
    void lotRead(const ProductionRecord &probe, const QVector<ProductionRecord> &records, bool ok);

private:
    QThread m_thread;
    RecordsWriter *m_writer = nullptr;
};
