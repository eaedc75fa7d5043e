#include "productionrecord.h"

#include "driverparameters.h"
#include "drivervalues.h"
#include "productionlog.h"

#include <QDateTime>
#include <QUuid>

namespace
{
// as the production log writes it, so both show the same
QString valueText(const DriverValues::Value &v, quint32 value)
{
    if (v.conversion == DriverValues::Conversion::Range)
        return value >= 2 ? QStringLiteral("High") : QStringLiteral("Low");
    if (v.type == DriverValues::Type::I16)
        return QString::number(qint16(value));
    return QString::number(value);
}
} // namespace

ProductionRecord ProductionRecord::fromDriver(const DriverParameters &r, quint64 code,
                                              const QDateTime &when)
{
    ProductionRecord rec;
    rec.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    rec.recordedAt = isoUtc(when);
    rec.barcode = r.barcode();
    rec.model = r.modelNumber();
    rec.firmware = r.frmVersion();
    // the log's column order, whatever order the table lists them in
    QVector<QPair<int, QString>> cols;
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        cols.append({v.csvColumn, valueText(v, v.read(r))});
    }
    std::sort(cols.begin(), cols.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &c : cols)
        rec.values.append(c.second);
    rec.verdict = ProductionLog::verdict(code);
    rec.failureCode = qint64(code);
    return rec;
}

const QStringList &ProductionRecord::valueColumns()
{
    static const QStringList names = [] {
        QVector<QPair<int, QString>> cols;
        for (int i = 0; i < DriverValues::Count; ++i) {
            const DriverValues::Value &v = DriverValues::at(i);
            cols.append(
                {v.csvColumn, QStringLiteral("v_") + QString::fromLatin1(v.name).toLower()});
        }
        std::sort(cols.begin(), cols.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList out;
        for (const auto &c : cols)
            out.append(c.second);
        return out;
    }();
    return names;
}

const QStringList &ProductionRecord::valueHeaders()
{
    static const QStringList names = [] {
        QVector<QPair<int, QString>> cols;
        for (int i = 0; i < DriverValues::Count; ++i) {
            const DriverValues::Value &v = DriverValues::at(i);
            cols.append({v.csvColumn, QString::fromLatin1(v.csvHeader)});
        }
        std::sort(cols.begin(), cols.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        QStringList out;
        for (const auto &c : cols)
            out.append(c.second);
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
    const QDateTime when = QDateTime::fromString(recordedAt, Qt::ISODateWithMs);
    const QString date = when.isValid()
                             ? when.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'"))
                             : recordedAt;
    return QStringLiteral("Barcode %1 was programmed before: lot %2, station %3, %4")
        .arg(barcode, lotName.isEmpty() ? QStringLiteral("(none)") : lotName, station, date);
}
