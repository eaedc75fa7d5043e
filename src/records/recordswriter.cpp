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

qint64 RecordsWriter::waiting()
{
    qint64 spooled = 0;
    if (QFileInfo::exists(m_spoolPath) && ensureSpool())
        spooled = m_spool.count();
    return spooled + m_queue.size();
}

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
    bool ok = false;
    QString why;
    if (m_failing && m_retry && m_retry->isActive()) {
        // the store failed a moment ago: say so at once rather than wait out its time-out again
        emit checked(probe, Lookup::Unavailable, earlier, m_lastFailure);
        return;
    }
    if (ensureTarget(false)) {
        found = m_store.programmedBefore(probe, &earlier, &ok);
        if (!ok) {
            why = m_store.lastError();
            m_store.close();
        }
    } else {
        why = m_store.lastError();
    }
    // could not look is not "not found"
    const Lookup result = !ok ? Lookup::Unavailable : found ? Lookup::Found : Lookup::NotFound;
    emit checked(probe, result, earlier, why);
}

void RecordsWriter::readLot(const ProductionRecord &probe, qint64 afterId)
{
    QVector<ProductionRecord> records;
    qint64 lastId = afterId;
    bool ok = false;
    // while the store fails the figures wait for it rather than hold the writer
    if (!m_failing && ensureTarget(false)) {
        records =
            m_store.lotRecordsAfter(probe.station, probe.lotName, probe.lotStart, &lastId, &ok);
        if (!ok)
            m_store.close();
    }
    emit lotRead(probe, records, afterId, lastId, ok);
}

bool RecordsWriter::ensureSpool()
{
    if (m_spool.isOpen())
        return true;
    return !m_spoolPath.isEmpty() && m_spool.open(RecordsTarget::sqlite(m_spoolPath), true);
}

void RecordsWriter::targetFailed(const QString &storeWhy)
{
    m_store.close(); // opened again on the next try: the server may have restarted
    QString why = storeWhy;
    if (!m_queue.isEmpty())
        why += QStringLiteral("; the spool cannot keep them either (%1): %2 records in memory "
                              "only, lost if the program ends")
                   .arg(m_spoolError)
                   .arg(m_queue.size());
    // once per outage and once per record it holds back, not on every retry
    m_lastFailure = why;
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
    m_newRecord = true;
    // on the disk before anything else is tried
    if (ensureSpool() && m_spool.insert(r) != RecordsStore::Insert::Failed) {
        m_fresh.insert(r.uid);
    } else {
        const QString why =
            m_spoolPath.isEmpty() ? QStringLiteral("no spool file") : m_spool.lastError();
        qCWarning(lcStorage).noquote() << "records spool:" << why;
        m_spoolError = why;
        m_queue.append(r);
    }
    flush();
}

void RecordsWriter::spooled(const QString &uid)
{
    m_fresh.insert(uid);
    if (m_failing && m_retry && m_retry->isActive()) {
        // it is on the disk; the retry sends it. Trying now would pile a time-out per driver
        // in front of the next look-up and of the exit
        qCWarning(lcStorage).noquote() << "records:" << m_lastFailure;
        emit failed(m_lastFailure);
        return;
    }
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

RecordsWriter::Drain RecordsWriter::drainSpool()
{
    if (!QFileInfo::exists(m_spoolPath))
        return Drain::Done;
    if (!ensureSpool())
        return Drain::SpoolFailed;
    for (;;) {
        bool ok = false;
        const auto batch = m_spool.oldest(DrainBatch, &ok);
        if (!ok)
            return Drain::SpoolFailed;
        if (batch.isEmpty())
            return drainUpgrades();
        for (const auto &row : batch) {
            // stored but not yet removed after a cut: the uid keeps it single
            if (!storeOne(row.second, m_fresh.contains(row.second.uid)))
                return Drain::StoreFailed;
            m_fresh.remove(row.second.uid);
            if (!m_spool.remove(row.first))
                return Drain::SpoolFailed;
        }
    }
}

RecordsWriter::Drain RecordsWriter::drainUpgrades()
{
    for (;;) {
        bool ok = false;
        const auto batch = m_spool.oldestUpgrades(DrainBatch, &ok);
        if (!ok)
            return Drain::SpoolFailed;
        if (batch.isEmpty())
            return Drain::Done;
        for (const auto &row : batch) {
            if (!ensureTarget())
                return Drain::StoreFailed;
            if (!m_store.insertUpgrade(row.second)) {
                targetFailed(m_store.lastError());
                return Drain::StoreFailed;
            }
            if (!m_spool.removeUpgrade(row.first))
                return Drain::SpoolFailed;
        }
    }
}

void RecordsWriter::completeUpgrade(const UpgradeRecord &u)
{
    // not yet sent on: completed in the spool, and sent whole
    if (ensureSpool() && m_spool.completeUpgrade(u) > 0)
        return;
    if (ensureTarget(false) && m_store.completeUpgrade(u) >= 0)
        return;
    qCWarning(lcStorage).noquote() << "records: the upgrade of" << u.port << "at" << u.recordedAt
                                   << "kept without its new firmware:" << m_store.lastError();
}

bool RecordsWriter::keepUpgrade(const UpgradeRecord &u, QString *why)
{
    if (ensureSpool() && m_spool.insertUpgrade(u)) {
        flush();
        return true;
    }
    const QString spoolWhy =
        m_spoolPath.isEmpty() ? QStringLiteral("no spool file") : m_spool.lastError();
    m_spool.close();
    if (ensureTarget(false) && m_store.insertUpgrade(u))
        return true;
    *why = QStringLiteral("the spool refused it (%1) and so did the store (%2)")
               .arg(spoolWhy, m_store.lastError());
    m_store.close();
    return false;
}

void RecordsWriter::setSharedSpool(const QString &path, const QString &station)
{
    m_sharedSpoolPath = path;
    m_station = station;
}

void RecordsWriter::drainSharedSpool()
{
    if (m_sharedSpoolPath.isEmpty() || m_station.isEmpty() ||
        !QFileInfo(m_sharedSpoolPath).isFile())
        return;
    if (!m_sharedSpool.isOpen() &&
        !m_sharedSpool.open(RecordsTarget::sqlite(m_sharedSpoolPath), true)) {
        // another version's file: what this store holds is not held up by it
        if (!m_sharedSpoolSaid)
            qCWarning(lcStorage).noquote()
                << "records: the shared spool cannot be read:" << m_sharedSpool.lastError();
        m_sharedSpoolSaid = true;
        return;
    }
    for (;;) {
        bool ok = false;
        const auto batch = m_sharedSpool.oldest(DrainBatch, &ok, m_station);
        if (ok && batch.isEmpty())
            m_sharedSpoolPath.clear(); // nothing of this station's left: not opened again
        if (!ok || batch.isEmpty())
            break;
        for (const auto &row : batch) {
            if (!storeOne(row.second, false) || !m_sharedSpool.remove(row.first)) {
                m_sharedSpool.close();
                return;
            }
        }
    }
    m_sharedSpool.close(); // another station on this folder may want it
}

void RecordsWriter::flush()
{
    const bool wasFailing = m_failing;
    const Drain drained = drainSpool();
    if (drained == Drain::StoreFailed) {
        spoolQueue();
        return;
    }
    if (drained == Drain::Done)
        drainSharedSpool();
    if (drained == Drain::SpoolFailed) {
        qCWarning(lcStorage).noquote() << "records spool:" << m_spool.lastError();
        m_spool.close();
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
        m_fresh.insert(m_queue.constFirst().uid);
        m_queue.removeFirst();
        m_spoolError.clear();
    }
}

int RecordsWriter::keepHeld()
{
    if (!m_queue.isEmpty())
        flush();
    return m_queue.size();
}

void RecordsWriter::shutdown()
{
    if (m_retry)
        m_retry->stop();
    // what the spool holds stays there for the next run; only memory is tried
    keepHeld();
    if (!m_queue.isEmpty())
        qCWarning(lcStorage).noquote()
            << "records:" << m_queue.size() << "records could not be kept anywhere and are lost";
    m_store.close();
    m_spool.close();
    m_sharedSpool.close();
}
