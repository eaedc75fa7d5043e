/*
 * Runs a RecordsWriter in its own thread and feeds it. enqueue first tries the spool on the
 * caller's thread and only falls back to a blocking call into the writer. Checks, lot reads and
 * upgrade completions go over as queued calls, and their answers come back through the re-emitted
 * writer signals. The writer lives from the constructor to the destructor, which shuts it down
 * before stopping the thread.
 */
#include "recordsqueue.h"

#include "recordswriter.h"

RecordsQueue::RecordsQueue(const RecordsTarget &target, const QString &spoolPath, int retryMs,
                           QObject *parent)
    : QObject(parent), m_spoolPath(spoolPath)
{
    // Registered so that queued signals and calls across the two threads can carry these types.
    qRegisterMetaType<ProductionRecord>();
    qRegisterMetaType<QVector<ProductionRecord>>();
    qRegisterMetaType<RecordsWriter::Lookup>();
    m_writer = new RecordsWriter(target, spoolPath);
    m_writer->setRetryInterval(retryMs);
    m_writer->moveToThread(&m_thread);
    // The writer has no parent so it can move threads; it is deleted in its own thread once the
    // loop ends.
    connect(&m_thread, &QThread::finished, m_writer, &QObject::deleteLater);
    connect(m_writer, &RecordsWriter::programmedBefore, this, &RecordsQueue::programmedBefore);
    connect(m_writer, &RecordsWriter::checked, this, &RecordsQueue::checked);
    connect(m_writer, &RecordsWriter::failed, this, &RecordsQueue::failed);
    connect(m_writer, &RecordsWriter::recovered, this, &RecordsQueue::recovered);
    connect(m_writer, &RecordsWriter::stored, this, &RecordsQueue::stored);
    connect(m_writer, &RecordsWriter::lotRead, this, &RecordsQueue::lotRead);
    m_thread.setObjectName(QStringLiteral("records"));
    m_thread.start();
    // anything spooled by an earlier run goes out without waiting for a record
    QMetaObject::invokeMethod(m_writer, &RecordsWriter::flush, Qt::QueuedConnection);
}

RecordsQueue::~RecordsQueue()
{
    m_spool.close();
    // Shutdown runs while the thread's loop is still up, because a blocking queued call needs it;
    // quitting first would leave this call waiting forever.
    QMetaObject::invokeMethod(m_writer, &RecordsWriter::shutdown, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool RecordsQueue::enqueue(const ProductionRecord &r)
{
    // here, not behind whatever the writer waits for: a killed station keeps it
    const bool spooled =
        !m_spoolPath.isEmpty() &&
        (m_spool.isOpen() || m_spool.open(RecordsTarget::sqlite(m_spoolPath), true)) &&
        m_spool.insert(r) != RecordsStore::Insert::Failed;
    if (spooled) {
        const QString uid = r.uid;
        QMetaObject::invokeMethod(
            m_writer, [w = m_writer, uid] { w->spooled(uid); }, Qt::QueuedConnection);
        m_spoolError.clear();
        return true;
    }
    // Closed so the next record reopens the spool from scratch.
    m_spoolError = m_spoolPath.isEmpty() ? QStringLiteral("no spool") : m_spool.lastError();
    m_spool.close();
    // the writer tries the spool again, then the store: the verdict waits for
    // its answer (bounded by the store's own time-outs), as it is durable only there
    int held = 0;
    QMetaObject::invokeMethod(
        m_writer,
        [w = m_writer, r] {
            w->write(r);
            return w->held();
        },
        Qt::BlockingQueuedConnection, &held);
    // True only when the writer holds nothing back after its tries.
    return held == 0;
}

bool RecordsQueue::enqueueUpgrade(const UpgradeRecord &u, QString *why)
{
    if (!m_spoolPath.isEmpty() &&
        (m_spool.isOpen() || m_spool.open(RecordsTarget::sqlite(m_spoolPath), true)) &&
        m_spool.insertUpgrade(u)) {
        QMetaObject::invokeMethod(m_writer, &RecordsWriter::flush, Qt::QueuedConnection);
        return true;
    }
    m_spool.close();
    bool kept = false;
    QString writerWhy;
    // writerWhy is taken by reference: the blocking call returns only after the lambda has run.
    QMetaObject::invokeMethod(
        m_writer, [w = m_writer, u, &writerWhy] { return w->keepUpgrade(u, &writerWhy); },
        Qt::BlockingQueuedConnection, &kept);
    if (!kept && why)
        *why = writerWhy;
    return kept;
}

void RecordsQueue::completeUpgrade(const UpgradeRecord &u)
{
    QMetaObject::invokeMethod(
        m_writer, [w = m_writer, u] { w->completeUpgrade(u); }, Qt::QueuedConnection);
}

void RecordsQueue::drainSharedSpool(const QString &path, const QString &station)
{
    QMetaObject::invokeMethod(
        m_writer,
        [w = m_writer, path, station] {
            w->setSharedSpool(path, station);
            w->flush();
        },
        Qt::QueuedConnection);
}

void RecordsQueue::check(const ProductionRecord &probe)
{
    QMetaObject::invokeMethod(
        m_writer, [w = m_writer, probe] { w->check(probe); }, Qt::QueuedConnection);
}

void RecordsQueue::readLot(const ProductionRecord &probe, qint64 afterId)
{
    QMetaObject::invokeMethod(
        m_writer, [w = m_writer, probe, afterId] { w->readLot(probe, afterId); },
        Qt::QueuedConnection);
}

int RecordsQueue::notKept()
{
    int held = 0;
    QMetaObject::invokeMethod(
        m_writer, [w = m_writer] { return w->keepHeld(); }, Qt::BlockingQueuedConnection, &held);
    return held;
}
