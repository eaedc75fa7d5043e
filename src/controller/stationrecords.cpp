#include "stationrecords.h"

#include "driverparameters.h"
#include "linemetrics.h"
#include "logcategories.h"
#include "recordsqueue.h"

#include <QDebug>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

StationRecords::StationRecords(const QSettings *settings, const QString &dataFolder,
                               QObject *parent)
    : QObject(parent), m_settings(settings), m_dataFolder(dataFolder)
{
    m_lot = [] { return Lot(); };
    readSettings();
    // records an earlier run could not send go out now, not with the next driver;
    // once the event loop runs, so a fixture that shares another's queue never opens its own
    QTimer::singleShot(0, this, [this] {
        if (!m_lead && (QFileInfo(m_config.spoolPath).isFile() ||
                        QFileInfo(m_config.sharedSpoolPath).isFile()))
            queue();
    });
}

void StationRecords::shareQueueOf(StationRecords *lead)
{
    m_lead = lead == this ? nullptr : lead;
    if (m_lead) {
        delete m_queue; // keeps what it still holds in its spool
        m_queue = nullptr;
    }
}

StationRecords::~StationRecords()
{
    // the records still on their way go to the store or the spool
    delete m_queue;
    m_queue = nullptr;
}

void StationRecords::setLotSource(std::function<Lot()> source)
{
    m_lot = std::move(source);
}

void StationRecords::readSettings()
{
    m_config = RecordsConfig::load(*m_settings, m_dataFolder);
}

void StationRecords::reload()
{
    readSettings();
}

void StationRecords::reload(const QString &dataFolder)
{
    m_dataFolder = dataFolder;
    readSettings();
}

RecordsQueue *StationRecords::queue()
{
    if (m_lead) {
        // one queue for every fixture: the look-ups' answers come to each,
        // each takes only its own barcode's
        RecordsQueue *q = m_lead->queue();
        if (q != m_sharedQueue) {
            if (m_sharedQueue)
                disconnect(m_sharedQueue, nullptr, this, nullptr);
            m_sharedQueue = q;
            if (q)
                connect(q, &RecordsQueue::checked, this, &StationRecords::checked);
        }
        return q;
    }
    const QString key = m_config.target.describe() + QLatin1Char('\n') + m_config.spoolPath;
    if (m_queue && key == m_queueKey && m_config.enabled)
        return m_queue;
    delete m_queue; // keeps what it still holds in its spool
    m_queue = nullptr;
    m_queueKey = key;
    if (!m_config.enabled)
        return nullptr;
    m_queue = new RecordsQueue(m_config.target, m_config.spoolPath, 3000, this);
    // rows an earlier version spooled without their store: this station's own only
    m_queue->drainSharedSpool(m_config.sharedSpoolPath, m_config.station);
    connect(m_queue, &RecordsQueue::programmedBefore, this, &StationRecords::programmedBefore);
    connect(m_queue, &RecordsQueue::checked, this, &StationRecords::checked);
    connect(m_queue, &RecordsQueue::failed, this, &StationRecords::storeFailed);
    connect(m_queue, &RecordsQueue::lotRead, this, &StationRecords::lotRead);
    return m_queue;
}

QString StationRecords::spoolError()
{
    RecordsQueue *q = queue();
    return q ? q->spoolError() : QString();
}

int StationRecords::notKept()
{
    if (m_lead)
        return m_lead->notKept();
    return m_queue ? m_queue->notKept() : 0;
}

ProductionRecord StationRecords::lotProbe(const Lot &lot) const
{
    ProductionRecord probe;
    probe.station = m_config.station;
    probe.lotName = lot.name;
    probe.lotStart = ProductionRecord::isoUtc(lot.start);
    return probe;
}

bool StationRecords::recordVerdict(const DriverParameters &driver, quint64 code,
                                   const QDateTime &when, const QString &verdict, QString *why)
{
    RecordsQueue *q = queue();
    if (!q) {
        if (why)
            *why = QStringLiteral("the records are off");
        return false;
    }
    ProductionRecord r = ProductionRecord::fromDriver(driver, code, when);
    if (!verdict.isEmpty())
        r.verdict = verdict;
    r.station = m_config.station;
    const Lot lot = m_lot();
    if (lot.running) {
        r.lotName = lot.name;
        r.lotStart = ProductionRecord::isoUtc(lot.start);
    }
    const bool onDisk = q->enqueue(r);
    if (!onDisk && why)
        *why = q->spoolError();
    // queued behind the record: the writer reads the lot once it is stored,
    // into the figures of whoever shows them (the lead, for every fixture)
    const StationRecords *shown = m_lead ? m_lead : this;
    if (lot.running && shown->m_metricsShown)
        q->readLot(r, shown->m_lastId);
    return onDisk;
}

bool StationRecords::recordUpgrade(UpgradeRecord u, QString *why)
{
    RecordsQueue *q = queue();
    if (!q)
        return true; // nothing is kept beyond the log: nothing is lost
    u.station = m_config.station;
    QString queueWhy;
    if (q->enqueueUpgrade(u, &queueWhy))
        return true;
    if (why)
        *why = queueWhy;
    return false;
}

void StationRecords::completeUpgrade(UpgradeRecord u)
{
    if (RecordsQueue *q = queue()) {
        u.station = m_config.station;
        q->completeUpgrade(u);
    }
}

void StationRecords::refreshMetrics()
{
    RecordsQueue *q = queue();
    const Lot lot = m_lot();
    m_lotRecords.clear();
    m_lastId = 0;
    if (!q || !lot.running || !m_metricsShown) {
        m_metrics.clear();
        emit metricsChanged();
        return;
    }
    if (!m_metricsTimer) {
        // a line standing still still sees its recent rate fall
        m_metricsTimer = new QTimer(this);
        m_metricsTimer->setInterval(30000);
        connect(m_metricsTimer, &QTimer::timeout, this, [this] {
            const Lot now = m_lot();
            if (!now.running) {
                m_metricsTimer->stop();
                return;
            }
            m_metrics =
                LineMetrics::compute(m_lotRecords, now.start, QDateTime::currentDateTimeUtc())
                    .toVariant();
            emit metricsChanged();
        });
    }
    m_metricsTimer->start();
    // the empty lot's figures at once, the store's when it answers
    m_metrics = LineMetrics::compute({}, lot.start, QDateTime::currentDateTimeUtc()).toVariant();
    emit metricsChanged();
    q->readLot(lotProbe(lot), 0);
}

void StationRecords::lotRead(const ProductionRecord &probe,
                             const QVector<ProductionRecord> &records, qint64 afterId,
                             qint64 lastId, bool ok)
{
    // a failed read keeps the last figures; an answer about an earlier lot is
    // late. The lot just ended still takes its last driver.
    const Lot lot = m_lot();
    if (!ok || probe.lotName != lot.name || probe.station != m_config.station ||
        probe.lotStart != ProductionRecord::isoUtc(lot.start))
        return;
    if (afterId != m_lastId) {
        // asked before an earlier answer came: part of it is already here, the rest is asked anew
        if (lastId > m_lastId && m_queue)
            m_queue->readLot(probe, m_lastId);
        return;
    }
    m_lotRecords += records;
    m_lastId = lastId;
    m_metrics =
        LineMetrics::compute(m_lotRecords, lot.start, QDateTime::currentDateTimeUtc()).toVariant();
    emit metricsChanged();
}

void StationRecords::lookUp(const QString &barcode)
{
    m_foundBarcode.clear();
    m_lookupBarcode.clear();
    m_lookupPending = false;
    m_lookupResult = RecordsWriter::Lookup::NotFound;
    m_lookupWhy.clear();
    m_lookupNote.clear();
    RecordsQueue *q = queue();
    const Lot lot = m_lot();
    // it comes back while the driver is programmed; a driver without a barcode is no one's repeat
    if (!q || !lot.running || barcode.isEmpty())
        return;
    ProductionRecord probe = lotProbe(lot);
    probe.barcode = barcode;
    m_lookupBarcode = barcode;
    m_lookupPending = true;
    q->check(probe);
}

void StationRecords::checked(const ProductionRecord &probe, RecordsWriter::Lookup result,
                             const ProductionRecord &, const QString &why)
{
    if (!m_lookupPending || probe.lotName != m_lot().name || probe.barcode != m_lookupBarcode)
        return;
    m_lookupPending = false;
    m_lookupResult = result;
    m_lookupWhy = why;
    if (result == RecordsWriter::Lookup::Found)
        m_foundBarcode = probe.barcode;
    if (result == RecordsWriter::Lookup::Unavailable && !m_config.duplicateIsFailure) {
        // nothing waits for it: the operator hears now, and again with the verdict
        emit attention(noteLookupNotMade(probe.barcode),
                       OperatorNotice::color(OperatorNotice::Kind::LookupNotMade),
                       OperatorNotice::Kind::LookupNotMade);
    }
    emit lookupAnswered();
}

void StationRecords::giveUpLookup(const QString &why)
{
    if (!m_lookupPending)
        return;
    // not answered is not "not found"
    m_lookupPending = false;
    m_lookupResult = RecordsWriter::Lookup::Unavailable;
    m_lookupWhy = why;
    emit lookupAnswered();
}

QString StationRecords::noteLookupNotMade(const QString &barcode)
{
    m_lookupNote = OperatorNotice::text(OperatorNotice::Kind::LookupNotMade,
                                        {barcode, m_lookupWhy.simplified()});
    qCWarning(lcController).noquote() << m_lookupNote;
    return m_lookupNote;
}

bool StationRecords::countsAsDuplicate(const QString &barcode) const
{
    return m_config.duplicateIsFailure && !barcode.isEmpty() && barcode == m_foundBarcode;
}

void StationRecords::programmedBefore(const ProductionRecord &record,
                                      const ProductionRecord &earlier)
{
    if (m_noticeShown == record.uid)
        return;
    m_noticeShown = record.uid;
    // rework is legitimate: a notice, not a failure
    const OperatorNotice::Kind kind = OperatorNotice::Kind::ProgrammedBefore;
    emit attention(OperatorNotice::text(kind, {earlier.programmedBeforeNotice()}),
                   OperatorNotice::color(kind), kind);
}

void StationRecords::storeFailed(const QString &why)
{
    m_lastFailure = why;
    // the lot goes on with its CSV; the records wait in the spool
    emit failed(m_queueKey.section(QLatin1Char('\n'), 0, 0), why);
}
