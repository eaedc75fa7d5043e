#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class DriverParameters;

// What one driver left the line with: where, when, in which lot, its
// identity, the log row's values and its verdict.
struct ProductionRecord {
    QString uid;        // made once at the station, so a resent record is not stored twice
    QString station;    // the host name unless the settings name one
    QString lotName;    // empty outside a lot
    QString lotStart;   // ISO 8601 UTC, empty outside a lot
    QString recordedAt; // ISO 8601 UTC with milliseconds
    QString barcode;
    QString model;
    QString firmware;
    QStringList values; // the driver's values as the log row shows them, in its order
    QString verdict;
    qint64 failureCode = 0;

    // A record of the driver after its verification read, with a new uid.
    static ProductionRecord fromDriver(const DriverParameters &r, quint64 code,
                                       const QDateTime &when);
    // The database column of each value, from the driver's value table.
    static const QStringList &valueColumns();
    // The log's header of each value, in the same order.
    static const QStringList &valueHeaders();
    static QString isoUtc(const QDateTime &when);
    // "Barcode … was programmed before: lot …, station …, date" for this
    // record's earlier one.
    QString programmedBeforeNotice() const;
};

Q_DECLARE_METATYPE(ProductionRecord)
