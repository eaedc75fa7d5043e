#pragma once

#include "productionrecord.h"

#include <QDateTime>
#include <QVariantMap>
#include <QVector>

// The line's figures for one lot (or one station's window of records): how
// fast drivers go through, how many pass the first time, what fails, and
// how long each driver took. A pure function of the records and "now".
class LineMetrics
{
public:
    struct Cycle {
        QString barcode;
        double seconds = 0; // since the record before it (the first: since the lot start)
        bool pass = false;
    };
    struct Failure {
        qint64 code = 0;
        int count = 0;
    };

    // The window of the recent rate.
    static constexpr qint64 RecentMs = 10 * 60 * 1000;

    // `records` in the order they were written; `lotStart` may be invalid
    // (then the first record's time starts the lot).
    static LineMetrics compute(const QVector<ProductionRecord> &records, const QDateTime &lotStart,
                               const QDateTime &now);

    int drivers = 0;           // records: a reworked driver counts each time it went through
    int recentDrivers = 0;     // of them in the last ten minutes
    double recentPerHour = -1; // -1: too little time to tell
    double lotPerHour = -1;
    int firstPassDrivers = 0;   // distinct barcodes
    int firstPassPassed = 0;    // of them passed at their first record
    double firstPassYield = -1; // percent; -1 with no driver
    QVector<Failure> failures;  // by code, most frequent first
    QVector<Cycle> cycles;      // one per record with a known time, in order

    // The figures for the window: plain values and lists QML reads.
    QVariantMap toVariant() const;
};
