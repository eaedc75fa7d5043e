#include "recordsqueue.h"

#include "recordswriter.h"

RecordsQueue::RecordsQueue(const RecordsTarget &target, const QString &spoolPath, int retryMs,
                           QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ProductionRecord>();
    qRegisterMetaType<QVector<ProductionRecord>>();
    m_writer = new RecordsWriter(target, spoolPath);
    m_writer->setRetryInterval(retryMs);
    m_writer->moveToThread(&m_thread);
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
    QMetaObject::invokeMethod(m_writer, &RecordsWriter::shutdown, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void RecordsQueue::enqueue(const ProductionRecord &r)
{
    QMetaObject::invokeMethod(
        m_writer, [w = m_writer, r] { w->write(r); }, Qt::QueuedConnection);
}

void RecordsQueue::check(const ProductionRecord &probe)
{
    QMetaObject::invokeMethod(
        m_writer, [w = m_writer, probe] { w->check(probe); }, Qt::QueuedConnection);
}

void RecordsQueue::readLot(const ProductionRecord &probe)
{
    QMetaObject::invokeMethod(
        m_writer, [w = m_writer, probe] { w->readLot(probe); }, Qt::QueuedConnection);
}
