// The production records: every verified driver handed to the records
// writer after its CSV line, and the operator told what it answers.
#include "nuvgui.h"

#include "driverparameters.h"
#include "linemetrics.h"
#include "productionrecord.h"
#include "recordsconfig.h"
#include "recordsqueue.h"
#include "tulnuvsettings.h"

#include <QDebug>
#include <QTimer>

RecordsQueue *NUVGUI::records()
{
    const RecordsConfig config = RecordsConfig::load(*m_settings, m_dataFolder);
    m_recordsStation = config.station;
    m_recordsDuplicateIsFailure = config.duplicateIsFailure;
    const QString key = config.target.describe() + QLatin1Char('\n') + config.spoolPath;
    if (m_records && key == m_recordsKey && config.enabled)
        return m_records;
    delete m_records; // keeps what it still holds in its spool
    m_records = nullptr;
    m_recordsKey = key;
    if (!config.enabled)
        return nullptr;
    m_records = new RecordsQueue(config.target, config.spoolPath, 3000, this);
    connect(m_records, &RecordsQueue::programmedBefore, this, &NUVGUI::recordProgrammedBefore);
    connect(m_records, &RecordsQueue::checked, this, &NUVGUI::recordChecked);
    connect(m_records, &RecordsQueue::failed, this, &NUVGUI::recordsFailed);
    connect(m_records, &RecordsQueue::lotRead, this, &NUVGUI::lotRecordsRead);
    return m_records;
}

void NUVGUI::queueRecord(quint64 code, const QDateTime &when)
{
    RecordsQueue *queue = records();
    if (!queue)
        return;
    ProductionRecord r = ProductionRecord::fromDriver(*m_display, code, when);
    r.station = m_recordsStation;
    if (m_lotRunning) {
        r.lotName = m_lotID;
        r.lotStart = ProductionRecord::isoUtc(m_lotStart);
    }
    queue->enqueue(r);
    // queued behind the record: the writer reads the lot once it is stored
    if (m_lotRunning)
        queue->readLot(r);
}

void NUVGUI::refreshLineMetrics()
{
    RecordsQueue *queue = records();
    m_lineRecords.clear();
    if (!queue || !m_lotRunning) {
        m_lineMetrics.clear();
        emit lineMetricsChanged();
        return;
    }
    if (!m_lineMetricsTimer) {
        // a line standing still still sees its recent rate fall
        m_lineMetricsTimer = new QTimer(this);
        m_lineMetricsTimer->setInterval(30000);
        connect(m_lineMetricsTimer, &QTimer::timeout, this, [this] {
            if (!m_lotRunning) {
                m_lineMetricsTimer->stop();
                return;
            }
            m_lineMetrics =
                LineMetrics::compute(m_lineRecords, m_lotStart, QDateTime::currentDateTimeUtc())
                    .toVariant();
            emit lineMetricsChanged();
        });
    }
    m_lineMetricsTimer->start();
    // the empty lot's figures at once, the store's when it answers
    m_lineMetrics =
        LineMetrics::compute({}, m_lotStart, QDateTime::currentDateTimeUtc()).toVariant();
    emit lineMetricsChanged();
    ProductionRecord probe;
    probe.station = m_recordsStation;
    probe.lotName = m_lotID;
    probe.lotStart = ProductionRecord::isoUtc(m_lotStart);
    queue->readLot(probe);
}

void NUVGUI::lotRecordsRead(const ProductionRecord &probe, const QVector<ProductionRecord> &records,
                            bool ok)
{
    // a failed read keeps the last figures; an answer about an earlier lot is
    // late. The lot just ended still takes its last driver.
    if (!ok || probe.lotName != m_lotID || probe.station != m_recordsStation ||
        probe.lotStart != ProductionRecord::isoUtc(m_lotStart))
        return;
    m_lineRecords = records;
    m_lineMetrics =
        LineMetrics::compute(records, m_lotStart, QDateTime::currentDateTimeUtc()).toVariant();
    emit lineMetricsChanged();
}

void NUVGUI::checkPriorRecord()
{
    m_priorBarcode.clear();
    RecordsQueue *queue = records();
    // only asked when the answer can fail the driver; it comes back while it is programmed
    if (!queue || !m_recordsDuplicateIsFailure || !m_lotRunning)
        return;
    ProductionRecord probe;
    probe.barcode = m_display->barcode();
    probe.station = m_recordsStation;
    probe.lotName = m_lotID;
    probe.lotStart = ProductionRecord::isoUtc(m_lotStart);
    queue->check(probe);
}

void NUVGUI::recordChecked(const ProductionRecord &probe, bool found, const ProductionRecord &)
{
    if (found && m_lotRunning && probe.lotName == m_lotID)
        m_priorBarcode = probe.barcode;
}

void NUVGUI::recordProgrammedBefore(const ProductionRecord &record, const ProductionRecord &earlier)
{
    if (m_noticeShown == record.uid)
        return;
    m_noticeShown = record.uid;
    // rework is legitimate: a notice, not a failure
    showAttention(earlier.programmedBeforeNotice(), QStringLiteral("orange"));
}

void NUVGUI::recordsFailed(const QString &why)
{
    // the lot goes on with its CSV; the records wait in the spool
    reportSaveFailure(QStringLiteral("Production records"),
                      m_recordsKey.section(QLatin1Char('\n'), 0, 0), why);
}

void NUVGUI::showAttention(const QString &note, const QString &color)
{
    QString text = m_reportFile;
    if (!text.contains(note))
        text = text.isEmpty() ? note : text + QLatin1Char('\n') + note;
    setReportFile(text);
    // red stays red
    if (m_notificationColor != QLatin1String("red"))
        setNotificationColor(color);
    setNotification(20);
}
