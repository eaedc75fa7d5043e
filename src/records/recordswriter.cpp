#include "recordswriter.h"

#include "logcategories.h"

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

namespace
{
constexpr int DrainBatch = 200;
}

RecordsWriter::RecordsWriter(const RecordsTarget &target, const QString &spoolPath, QObject *parent)
    : QObject(parent), m_target(target), m_spoolPath(spoolPath)
{
}

RecordsWriter::~RecordsWriter() = default;

bool RecordsWriter::ensureTarget(bool report)
{
    if (m_store.isOpen())
        return true;
    if (m_store.open(m_target))
        return true;
    if (report)
        targetFailed(m_store.lastError());
    return false;
}

void RecordsWriter::check(const ProductionRecord &probe)
{
    ProductionRecord earlier;
    bool found = false;
    if (ensureTarget(false)) {
        bool ok = false;
        found = m_store.programmedBefore(probe, &earlier, &ok);
        if (!ok)
            m_store.close();
    }
    emit checked(probe, found, earlier);
}

void RecordsWriter::readLot(const ProductionRecord &probe)
{
    QVector<ProductionRecord> records;
    bool ok = false;
    // while the store fails the figures wait for it rather than hold the writer
    if (!m_failing && ensureTarget(false)) {
        records = m_store.lotRecords(probe.station, probe.lotName, probe.lotStart, &ok);
        if (!ok)
            m_store.close();
    }
    emit lotRead(probe, records, ok);
}

bool RecordsWriter::ensureSpool()
{
    if (m_spool.isOpen())
        return true;
    if (m_spoolPath.isEmpty() || !m_spool.open(RecordsTarget::sqlite(m_spoolPath)))
        return false;
    bool ok = false;
    m_spooled = m_spool.count(&ok);
    return ok;
}

void RecordsWriter::targetFailed(const QString &why)
{
    m_store.close(); // opened again on the next try: the server may have restarted
    // once per outage and once per record it holds back, not on every retry
    if (!m_failing || m_newRecord) {
        qCWarning(lcStorage).noquote() << "records:" << why;
        emit failed(why);
    }
    m_failing = true;
    m_newRecord = false;
    if (!m_retry) {
        m_retry = new QTimer(this);
        m_retry->setSingleShot(true);
        connect(m_retry, &QTimer::timeout, this, &RecordsWriter::flush);
    }
    m_retry->start(m_retryMs);
}

void RecordsWriter::write(const ProductionRecord &r)
{
    m_queue.append(r);
    m_newRecord = true;
    flush();
}

bool RecordsWriter::storeOne(const ProductionRecord &r, bool checkBefore)
{
    if (!ensureTarget())
        return false;
    if (checkBefore) {
        ProductionRecord earlier;
        bool ok = false;
        if (m_store.programmedBefore(r, &earlier, &ok))
            emit programmedBefore(r, earlier);
        if (!ok) {
            targetFailed(m_store.lastError());
            return false;
        }
    }
    if (m_store.insert(r) == RecordsStore::Insert::Failed) {
        targetFailed(m_store.lastError());
        return false;
    }
    emit stored(r.uid);
    return true;
}

bool RecordsWriter::drainSpool()
{
    if (m_spooled == 0 && !QFileInfo::exists(m_spoolPath))
        return true;
    if (!ensureSpool())
        return m_spooled == 0;
    while (m_spooled > 0) {
        bool ok = false;
        const auto batch = m_spool.oldest(DrainBatch, &ok);
        if (!ok)
            return false;
        if (batch.isEmpty()) {
            m_spooled = 0;
            break;
        }
        for (const auto &row : batch) {
            // stored but not yet removed after a cut: the uid keeps it single
            if (!storeOne(row.second, false))
                return false;
            if (!m_spool.remove(row.first))
                return false;
            --m_spooled;
        }
    }
    return true;
}

void RecordsWriter::flush()
{
    const bool wasFailing = m_failing;
    if (!drainSpool()) {
        spoolQueue();
        return;
    }
    while (!m_queue.isEmpty()) {
        if (!storeOne(m_queue.constFirst(), true)) {
            spoolQueue();
            return;
        }
        m_queue.removeFirst();
    }
    m_failing = false;
    if (wasFailing)
        emit recovered();
}

void RecordsWriter::spoolQueue()
{
    if (m_queue.isEmpty() || !ensureSpool())
        return; // kept in memory, tried again with the next record or retry
    while (!m_queue.isEmpty()) {
        if (m_spool.insert(m_queue.constFirst()) == RecordsStore::Insert::Failed) {
            qCWarning(lcStorage).noquote() << "records spool:" << m_spool.lastError();
            return;
        }
        m_queue.removeFirst();
        ++m_spooled;
    }
}

void RecordsWriter::shutdown()
{
    if (m_retry)
        m_retry->stop();
    if (!m_queue.isEmpty())
        flush();
    spoolQueue();
    if (!m_queue.isEmpty())
        qCWarning(lcStorage) << "records: " << m_queue.size() << "records could not be kept";
    m_store.close();
    m_spool.close();
}
