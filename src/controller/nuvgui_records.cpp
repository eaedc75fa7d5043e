// The production records: every verified driver handed to the records
// writer after its CSV line, and the operator told what it answers.
#include "nuvgui.h"

#include "driverparameters.h"
#include "linemetrics.h"
#include "logcategories.h"
#include "productionrecord.h"
#include "recordsconfig.h"
#include "recordsqueue.h"
#include "tulnuvsettings.h"
#include "userdialogs.h"

#include <QDebug>
#include <QEventLoop>
#include <QTimer>

namespace
{
// the writer answers within its own time-outs (connect, busy, statement); this only
// keeps a writer that never answers from holding the lot
constexpr int PriorCheckWaitMs = 20000;
} // namespace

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

int NUVGUI::recordsNotKept()
{
    return m_records ? m_records->notKept() : 0;
}

bool NUVGUI::queueRecord(quint64 code, const QDateTime &when, const QString &verdict, QString *why)
{
    RecordsQueue *queue = records();
    if (!queue) {
        if (why)
            *why = QStringLiteral("the records are off");
        return false;
    }
    ProductionRecord r = ProductionRecord::fromDriver(*m_display, code, when);
    if (!verdict.isEmpty())
        r.verdict = verdict;
    r.station = m_recordsStation;
    if (m_lotRunning) {
        r.lotName = m_lotID;
        r.lotStart = ProductionRecord::isoUtc(m_lotStart);
    }
    const bool onDisk = queue->enqueue(r);
    if (!onDisk && why)
        *why = queue->spoolError();
    // queued behind the record: the writer reads the lot once it is stored
    if (m_lotRunning && m_lineMetricsShown)
        queue->readLot(r, m_lineLastId);
    return onDisk;
}

void NUVGUI::refreshLineMetrics()
{
    RecordsQueue *queue = records();
    m_lineRecords.clear();
    m_lineLastId = 0;
    if (!queue || !m_lotRunning || !m_lineMetricsShown) {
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
    queue->readLot(probe, 0);
}

void NUVGUI::lotRecordsRead(const ProductionRecord &probe, const QVector<ProductionRecord> &records,
                            qint64 afterId, qint64 lastId, bool ok)
{
    // a failed read keeps the last figures; an answer about an earlier lot is
    // late. The lot just ended still takes its last driver.
    if (!ok || probe.lotName != m_lotID || probe.station != m_recordsStation ||
        probe.lotStart != ProductionRecord::isoUtc(m_lotStart))
        return;
    if (afterId != m_lineLastId) {
        // asked before an earlier answer came: part of it is already here, the rest is asked anew
        if (lastId > m_lineLastId && m_records)
            m_records->readLot(probe, m_lineLastId);
        return;
    }
    m_lineRecords += records;
    m_lineLastId = lastId;
    m_lineMetrics = LineMetrics::compute(m_lineRecords, m_lotStart, QDateTime::currentDateTimeUtc())
                        .toVariant();
    emit lineMetricsChanged();
}

void NUVGUI::checkPriorRecord()
{
    m_priorBarcode.clear();
    m_priorProbe.clear();
    m_priorPending = false;
    m_priorResult = RecordsWriter::Lookup::NotFound;
    m_priorWhy.clear();
    m_priorNote.clear();
    RecordsQueue *queue = records();
    const QString barcode = m_display->barcode();
    // it comes back while the driver is programmed; a driver without a barcode is no one's repeat
    if (!queue || !m_lotRunning || barcode.isEmpty())
        return;
    ProductionRecord probe;
    probe.barcode = barcode;
    probe.station = m_recordsStation;
    probe.lotName = m_lotID;
    probe.lotStart = ProductionRecord::isoUtc(m_lotStart);
    m_priorProbe = barcode;
    m_priorPending = true;
    queue->check(probe);
}

void NUVGUI::recordChecked(const ProductionRecord &probe, RecordsWriter::Lookup result,
                           const ProductionRecord &, const QString &why)
{
    if (!m_priorPending || probe.lotName != m_lotID || probe.barcode != m_priorProbe)
        return;
    m_priorPending = false;
    m_priorResult = result;
    m_priorWhy = why;
    if (result == RecordsWriter::Lookup::Found)
        m_priorBarcode = probe.barcode;
    if (result == RecordsWriter::Lookup::Unavailable && !m_recordsDuplicateIsFailure) {
        // nothing waits for it: the operator hears now, and again with the verdict
        m_priorNote = QStringLiteral("Duplicate check NOT made for barcode %1: %2")
                          .arg(probe.barcode, why.simplified());
        qCWarning(lcController).noquote() << m_priorNote;
        showAttention(m_priorNote, QStringLiteral("red"));
    }
}

QString NUVGUI::settlePriorCheck()
{
    m_duplicateCheckDeclined = false;
    const QString barcode = m_display->barcode();
    if (!m_lotRunning || m_priorProbe.isEmpty() || barcode != m_priorProbe)
        return QString();
    // no driver is watched while the verdict waits or asks: a read started now would
    // program the driver again under this verdict
    const bool watching = m_pingTimer->isActive();
    m_pingTimer->stop();
    const QString mark = judgePriorCheck(barcode);
    if (watching && m_lotRunning)
        m_pingTimer->start();
    return mark;
}

QString NUVGUI::judgePriorCheck(const QString &barcode)
{
    if (m_priorPending && m_recordsDuplicateIsFailure && m_records) {
        // not answered yet is not "not found": the verdict waits for it
        QEventLoop wait;
        QTimer bound;
        bound.setSingleShot(true);
        connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
        connect(m_records, &RecordsQueue::checked, &wait, &QEventLoop::quit, Qt::QueuedConnection);
        bound.start(PriorCheckWaitMs);
        while (m_priorPending && bound.isActive())
            wait.exec();
        if (m_priorPending) {
            m_priorPending = false;
            m_priorResult = RecordsWriter::Lookup::Unavailable;
            m_priorWhy = QStringLiteral("the records store did not answer within %1 s")
                             .arg(PriorCheckWaitMs / 1000);
        }
        if (!m_lotRunning)
            return QString();
    }
    if (m_priorResult == RecordsWriter::Lookup::Found && m_recordsDuplicateIsFailure) {
        // an answer that came after the verification read still fails the driver
        m_duplicateBarcodeFlag = true;
        return QString();
    }
    if (m_priorPending || m_priorResult != RecordsWriter::Lookup::Unavailable ||
        !m_recordsDuplicateIsFailure)
        return QString();
    m_priorNote = QStringLiteral("Duplicate check NOT made for barcode %1: %2")
                      .arg(barcode, m_priorWhy.simplified());
    qCWarning(lcController).noquote() << m_priorNote;
    // a driver already failing needs no answer: it does not pass either way
    if (verifyProgramming() != 0)
        return QStringLiteral("skipped");
    const QMessageBox::StandardButton answer = UserDialogs::instance()->messageBox(
        QMessageBox::Warning, QStringLiteral("Duplicate check"),
        QStringLiteral("The duplicate check of barcode %1 cannot be made: %2.")
            .arg(barcode, m_priorWhy.simplified()),
        QStringLiteral("Go on without it? (No: the driver does not pass.)"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        return QStringLiteral("skipped");
    m_duplicateCheckDeclined = true;
    m_duplicateBarcodeFlag = true;
    return QStringLiteral("declined");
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
    m_recordsLastFailure = why;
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
