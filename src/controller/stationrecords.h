#pragma once

#include "operatornotice.h"
#include "productionrecord.h"
#include "recordsconfig.h"
#include "recordswriter.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QVector>

#include <functional>

class DriverParameters;
class QSettings;
class QTimer;
class RecordsQueue;

// This station's production records: the settings that name the store, the
// queue that keeps each verdict's record, the look-up of a lot driver's
// barcode in earlier records and the line's figures for the running lot.
// The controller tells it each verdict; it asks the controller which lot runs.
class StationRecords : public QObject
{
    Q_OBJECT

public:
    struct Lot {
        bool running = false;
        QString name;
        QDateTime start;
    };

    // Reads the records settings once; sends at once what an earlier run left in the spool.
    StationRecords(const QSettings *settings, const QString &dataFolder, QObject *parent = nullptr);
    // Waits for the writer to keep what it holds.
    ~StationRecords() override;

    // The lot the records and the figures belong to, asked at each use.
    void setLotSource(std::function<Lot()> source);

    // Another fixture's records: its queue keeps this one's records too, and
    // answers its look-ups. The lead outlives this.
    void shareQueueOf(StationRecords *lead);

    // The settings read again, after the operator or nuvctl changed them.
    void reload();
    void reload(const QString &dataFolder);
    QString station() const { return m_config.station; }
    // The records are kept at all (not the CSV log only).
    bool enabled() const { return m_config.enabled; }
    bool duplicateIsFailure() const { return m_config.duplicateIsFailure; }

    // The queue for the settings last read, made on first use; none when the
    // records are off.
    RecordsQueue *queue();
    QString spoolError();
    // Records kept neither in the store nor in the spool, after one more try.
    int notKept();
    QString lastFailure() const { return m_lastFailure; }

    // One verdict's record, with this station and the running lot. True when
    // it is durable (in the spool or the store); `why` says why not. `verdict`: the
    // row's verdict text when it says more than the code.
    bool recordVerdict(const DriverParameters &driver, quint64 code, const QDateTime &when,
                       const QString &verdict = QString(), QString *why = nullptr);

    // A unit's firmware upgrade, with this station: true when it is durable
    // (in the spool or the store) or the records are off; `why` says why not.
    bool recordUpgrade(UpgradeRecord u, QString *why = nullptr);
    // The kept upgrade completed with what the started unit told.
    void completeUpgrade(UpgradeRecord u);

    // The look-up of a lot driver's barcode in the earlier records, asked
    // while it is programmed.
    void lookUp(const QString &barcode);
    QString lookupBarcode() const { return m_lookupBarcode; }
    bool lookupPending() const { return m_lookupPending; }
    RecordsWriter::Lookup lookupResult() const { return m_lookupResult; }
    QString lookupWhy() const { return m_lookupWhy; }
    // Shown in red with the driver's verdict.
    QString lookupNote() const { return m_lookupNote; }
    // No answer is awaited any longer: the look-up is unavailable, for `why`.
    // Nothing when it is not pending.
    void giveUpLookup(const QString &why);
    // The note that the look-up of `barcode` was not made, kept and logged.
    QString noteLookupNotMade(const QString &barcode);
    // Programmed in another lot or at another station, and the settings count it.
    bool countsAsDuplicate(const QString &barcode) const;

    QVariantMap metrics() const { return m_metrics; }
    bool metricsShown() const { return m_metricsShown; }
    // Without anything showing them the lot is not read back.
    void setMetricsShown(bool shown) { m_metricsShown = shown; }
    // The figures again from the records of the running lot.
    void refreshMetrics();

signals:
    void metricsChanged();
    // A note for the operator's attention line, in its colour, of its kind.
    void attention(const QString &note, const QString &color, OperatorNotice::Kind kind);
    // The store `store` could not be written; the records wait in the spool.
    void failed(const QString &store, const QString &why);
    // The look-up asked last has its answer (lookupResult), from the store or given up.
    void lookupAnswered();

private:
    void readSettings();
    ProductionRecord lotProbe(const Lot &lot) const;
    void checked(const ProductionRecord &probe, RecordsWriter::Lookup result,
                 const ProductionRecord &earlier, const QString &why);
    void programmedBefore(const ProductionRecord &record, const ProductionRecord &earlier);
    void storeFailed(const QString &why);
    void lotRead(const ProductionRecord &probe, const QVector<ProductionRecord> &records,
                 qint64 afterId, qint64 lastId, bool ok);

    const QSettings *m_settings;
    QString m_dataFolder;
    RecordsConfig m_config;
    std::function<Lot()> m_lot;
    RecordsQueue *m_queue = nullptr;
    StationRecords *m_lead = nullptr;     // whose queue this one uses
    QPointer<RecordsQueue> m_sharedQueue; // the lead's queue, as last connected
    QString m_queueKey;                   // the store and spool m_queue was made for
    QString m_lastFailure;
    QString m_noticeShown; // the record whose "programmed before" notice is up

    QString m_foundBarcode;  // the lot's driver found programmed before
    QString m_lookupBarcode; // the barcode the look-up was asked about
    RecordsWriter::Lookup m_lookupResult = RecordsWriter::Lookup::NotFound;
    bool m_lookupPending = false;
    QString m_lookupWhy; // why the look-up could not be made
    QString m_lookupNote;

    QVariantMap m_metrics;
    QVector<ProductionRecord> m_lotRecords; // the lot's records last read, for the idle refresh
    QTimer *m_metricsTimer = nullptr;
    qint64 m_lastId = 0; // the last record of the lot read
    bool m_metricsShown = false;
};
