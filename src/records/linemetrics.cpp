#include "linemetrics.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace
{
constexpr double MsPerHour = 3600.0 * 1000.0;
// below this span a rate would be noise (one driver in 50 ms is not 72 000/h)
constexpr qint64 MinSpanMs = 1000;

QDateTime parseUtc(const QString &s)
{
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(s, Qt::ISODate);
    return t.isValid() ? t.toUTC() : QDateTime();
}

double perHour(int count, qint64 spanMs)
{
    return spanMs < MinSpanMs ? -1 : count * MsPerHour / double(spanMs);
}
} // namespace

LineMetrics LineMetrics::compute(const QVector<ProductionRecord> &records,
                                 const QDateTime &lotStart, const QDateTime &now)
{
    LineMetrics m;
    m.drivers = records.size();
    QVector<QDateTime> times;
    times.reserve(records.size());
    QDateTime newest;
    QDateTime start = lotStart.isValid() ? lotStart.toUTC() : QDateTime();
    for (const ProductionRecord &r : records) {
        const QDateTime t = parseUtc(r.recordedAt);
        times.append(t);
        if (!t.isValid())
            continue;
        if (!newest.isValid() || t > newest)
            newest = t;
        if (!lotStart.isValid() && (!start.isValid() || t < start))
            start = t;
    }
    // a clock set back must not make the lot end before its last driver
    QDateTime end = now.toUTC();
    if (newest.isValid() && (!end.isValid() || newest > end))
        end = newest;

    if (start.isValid() && end.isValid()) {
        const qint64 lotMs = start.msecsTo(end);
        m.lotPerHour = perHour(m.drivers, lotMs);
        const QDateTime from = end.addMSecs(-RecentMs);
        for (const QDateTime &t : times) {
            if (t.isValid() && t > from && t <= end)
                ++m.recentDrivers;
        }
        // a lot younger than the window is measured over its own age
        m.recentPerHour = perHour(m.recentDrivers, std::min(lotMs, RecentMs));
    }

    QSet<QString> seen;
    QHash<qint64, int> byCode;
    // without a lot start the first record has nothing to be timed from
    QDateTime previous = lotStart.isValid() ? start : QDateTime();
    for (int i = 0; i < records.size(); ++i) {
        const ProductionRecord &r = records.at(i);
        const bool pass = r.failureCode == 0;
        if (!pass)
            ++byCode[r.failureCode];
        // a driver without a barcode cannot be met again: each is its own
        if (r.barcode.isEmpty()) {
            ++m.firstPassDrivers;
            if (pass)
                ++m.firstPassPassed;
        } else if (!seen.contains(r.barcode)) {
            seen.insert(r.barcode);
            ++m.firstPassDrivers;
            if (pass)
                ++m.firstPassPassed;
        }
        const QDateTime t = times.at(i);
        if (!t.isValid())
            continue;
        // a step of the clock backwards gives no cycle, only a new reference
        if (previous.isValid() && previous <= t)
            m.cycles.append({r.barcode, previous.msecsTo(t) / 1000.0, pass});
        previous = t;
    }
    if (m.firstPassDrivers > 0)
        m.firstPassYield = 100.0 * m.firstPassPassed / m.firstPassDrivers;
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it)
        m.failures.append({it.key(), it.value()});
    std::sort(m.failures.begin(), m.failures.end(), [](const Failure &a, const Failure &b) {
        return a.count != b.count ? a.count > b.count : a.code < b.code;
    });
    return m;
}

QVariantMap LineMetrics::toVariant() const
{
    QVariantList fails;
    for (const Failure &f : failures)
        // the bits as text: a JavaScript number loses the high bits of a 64-bit mask
        fails.append(QVariantMap{{QStringLiteral("code"), f.code},
                                 {QStringLiteral("bits"), QString::number(quint64(f.code), 2)},
                                 {QStringLiteral("count"), f.count}});
    QVariantList cyc;
    for (const Cycle &c : cycles)
        cyc.append(QVariantMap{{QStringLiteral("barcode"), c.barcode},
                               {QStringLiteral("seconds"), c.seconds},
                               {QStringLiteral("pass"), c.pass}});
    return {{QStringLiteral("drivers"), drivers},
            {QStringLiteral("recentDrivers"), recentDrivers},
            {QStringLiteral("recentPerHour"), recentPerHour},
            {QStringLiteral("lotPerHour"), lotPerHour},
            {QStringLiteral("firstPassDrivers"), firstPassDrivers},
            {QStringLiteral("firstPassPassed"), firstPassPassed},
            {QStringLiteral("firstPassYield"), firstPassYield},
            {QStringLiteral("failures"), fails},
            {QStringLiteral("cycles"), cyc}};
}
