/*
 * Turns a verified driver into the record the store keeps, and formats its fields. values,
 * valueColumns and valueHeaders all follow DriverValues::inLogOrder, so index i of one matches
 * index i of the others.
 */
#include "productionrecord.h"

#include "driverparameters.h"
#include "drivervalues.h"
#include "productionlog.h"

#include <QDateTime>
#include <QUuid>

ProductionRecord ProductionRecord::fromDriver(const DriverParameters &r, quint64 code,
                                              const QDateTime &when)
{
    ProductionRecord rec;
    // Every call makes a new uid, even for the same driver read twice.
    rec.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    rec.recordedAt = isoUtc(when);
    rec.barcode = r.barcode();
    rec.model = r.modelNumber();
    rec.firmware = r.frmVersion();
    // the log's column order, whatever order the table lists them in
    for (const DriverValues::Value *v : DriverValues::inLogOrder())
        rec.values.append(DriverValues::logText(*v, v->read(r)));
    rec.verdict = ProductionLog::verdict(code);
    // Stored as qint64: the same 64 bits, so a code with its top bit set reads negative.
    rec.failureCode = qint64(code);
    return rec;
}

const QStringList &ProductionRecord::valueColumns()
{
    static const QStringList names = [] {
        QStringList out;
        for (const DriverValues::Value *v : DriverValues::inLogOrder())
            out.append(QStringLiteral("v_") + QString::fromLatin1(v->name).toLower());
        return out;
    }();
    return names;
}

const QStringList &ProductionRecord::valueHeaders()
{
    static const QStringList names = [] {
        QStringList out;
        for (const DriverValues::Value *v : DriverValues::inLogOrder())
            out.append(QString::fromLatin1(v->csvHeader));
        return out;
    }();
    return names;
}

QString ProductionRecord::isoUtc(const QDateTime &when)
{
    return when.toUTC().toString(Qt::ISODateWithMs);
}

QString ProductionRecord::programmedBeforeNotice() const
{
    // An unparsable recordedAt is shown as it stands rather than dropped, and an empty lot shows
    // as "(none)".
    const QDateTime when = QDateTime::fromString(recordedAt, Qt::ISODateWithMs);
    const QString date = when.isValid()
                             ? when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"))
                             : recordedAt;
    return QStringLiteral("Barcode %1 was programmed before: lot %2, station %3, %4")
        .arg(barcode, lotName.isEmpty() ? QStringLiteral("(none)") : lotName, station, date);
}
