/*
 * Table-driven checks of LineMetrics::compute. Each row encodes a lot's records as a short spec,
 * parse builds ProductionRecords from it timed relative to T0, and the row compares drivers, the
 * recent and whole-lot hourly rates, first-pass yield, the failure tally and the per-record cycles
 * as compact strings. The helpers render the figures so that one row reads as one line, with a
 * negative rate printed as "-". A second test checks that toVariant carries the same figures,
 * including a 63-bit failure mask written as a binary string.
 */
#include "linemetrics.h"

#include <QtTest>

namespace
{
using S = QString;
// T0 is both the lot start and the origin of every spec time, and the test's "now" is also given
// in seconds after it.
const QDateTime T0(QDate(2026, 3, 2), QTime(6, 0), Qt::UTC);

// "A@60/2": barcode A written 60 s after T0 with failure code 2 ("-" no
// barcode, "@x" an unreadable time).
QVector<ProductionRecord> parse(const QString &spec)
{
    QVector<ProductionRecord> out;
    // Items are split on spaces with empty pieces skipped, so an empty spec yields no records.
    for (const QString &item : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        ProductionRecord r;
        const QString barcode = item.section(QLatin1Char('@'), 0, 0);
        r.barcode = barcode == QLatin1String("-") ? QString() : barcode;
        const QString rest = item.section(QLatin1Char('@'), 1);
        const QString at = rest.section(QLatin1Char('/'), 0, 0);
        // With no "/" the section is empty and toLongLong gives 0, which the rows treat as a pass.
        r.failureCode = rest.section(QLatin1Char('/'), 1).toLongLong();
        // "x" stores a text that is not an ISO time, so compute meets an unreadable timestamp;
        // fractional seconds are kept as milliseconds.
        r.recordedAt = at == QLatin1String("x")
                           ? QStringLiteral("yesterday")
                           : ProductionRecord::isoUtc(T0.addMSecs(qint64(at.toDouble() * 1000)));
        out.append(r);
    }
    return out;
}

QString rate(double v)
{
    // A negative figure is how compute marks that it has no figure, and it prints as "-" so that
    // rows can expect it.
    return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', 1);
}

QString failures(const LineMetrics &m)
{
    QStringList out;
    for (const auto &f : m.failures)
        out << QStringLiteral("%1x%2").arg(f.code).arg(f.count);
    return out.join(QLatin1Char(' '));
}

QString cycles(const LineMetrics &m)
{
    QStringList out;
    for (const auto &c : m.cycles)
        out << QStringLiteral("%1:%2:%3")
                   .arg(c.barcode.isEmpty() ? QStringLiteral("-") : c.barcode)
                   .arg(c.seconds)
                   .arg(c.pass ? QLatin1Char('P') : QLatin1Char('F'));
    return out.join(QLatin1Char(' '));
}
} // namespace

class TestLineMetrics : public QObject
{
    Q_OBJECT

private slots:
    void figures_data();
    void figures();
    void variantCarriesTheFigures();
};

void TestLineMetrics::figures_data()
{
    QTest::addColumn<QString>("records");
    QTest::addColumn<bool>("hasLotStart");
    QTest::addColumn<double>("nowSeconds");
    QTest::addColumn<int>("drivers");
    QTest::addColumn<QString>("recentPerHour");
    QTest::addColumn<QString>("lotPerHour");
    QTest::addColumn<QString>("firstPassYield");
    QTest::addColumn<QString>("failures");
    QTest::addColumn<QString>("cycles");

    // With 600 s elapsed and nothing written, both rates are 0.0, but the yield has no units to
    // divide by and prints "-".
    QTest::newRow("empty lot") << S("") << true << 600.0 << 0 << S("0.0") << S("0.0") << S("-")
                               << S("") << S("");
    // Half a second in, the row expects no rate at all rather than a huge or a zero one.
    QTest::newRow("empty lot just started")
        << S("") << true << 0.5 << 0 << S("-") << S("-") << S("-") << S("") << S("");
    // One record at 36 s gives 1 per 36 s, which is 100 per hour, and its cycle runs from the lot
    // start.
    QTest::newRow("one driver") << S("A@36") << true << 36.0 << 1 << S("100.0") << S("100.0")
                                << S("100.0") << S("") << S("A:36:P");
    // Three records in 180 s make 60 per hour. A failed first and B passed, so 1 of 2 barcodes
    // passed first time, giving 50%. The failing A still counts as a driver and still has a 60 s
    // cycle.
    QTest::newRow("rework passes second time")
        << S("A@60/2 B@120 A@180") << true << 180.0 << 3 << S("60.0") << S("60.0") << S("50.0")
        << S("2x1") << S("A:60:F B:60:P A:60:P");
    // At 1200 s only B and C fall after 600 s: 2 in 600 s is 12 per hour, while the whole lot is 3
    // in 1200 s, or 9 per hour. B's cycle is 900 - 60 = 840 s.
    QTest::newRow("record older than ten minutes")
        << S("A@60 B@900 C@1200") << true << 1200.0 << 3 << S("12.0") << S("9.0") << S("100.0")
        << S("") << S("A:60:P B:840:P C:300:P");
    // A at 600 s sits exactly on the ten-minute edge and is not counted, leaving 1 in 600 s, which
    // is 6 per hour.
    QTest::newRow("exactly ten minutes old is out")
        << S("A@600 B@1200") << true << 1200.0 << 2 << S("6.0") << S("6.0") << S("100.0") << S("")
        << S("A:600:P B:600:P");
    // At 1800 s nothing falls in the last ten minutes, so the recent rate is 0.0, while the lot
    // rate is 2 in 1800 s, or 4 per hour.
    QTest::newRow("idle line: the recent rate falls")
        << S("A@60 B@120") << true << 1800.0 << 2 << S("0.0") << S("4.0") << S("100.0") << S("")
        << S("A:60:P B:60:P");
    // With now before the records, the row expects 2 in 120 s, or 60 per hour, as if the span ran
    // to the last record.
    QTest::newRow("now before the last record")
        << S("A@60 B@120") << true << 30.0 << 2 << S("60.0") << S("60.0") << S("100.0") << S("")
        << S("A:60:P B:60:P");
    // B goes back to 50 s, so B has no cycle and C's cycle is 110 - 50 = 60 s. Both rates are 3 in
    // 110 s, which is 98.2 per hour.
    QTest::newRow("clock set back between records")
        << S("A@100 B@50 C@110") << true << 110.0 << 3 << S("98.2") << S("98.2") << S("100.0")
        << S("") << S("A:100:P C:60:P");
    // B's unreadable time still counts toward the lot rate (2 in 60 s is 120 per hour), the yield
    // and the failures. It is left out of the recent rate (1 in 60 s is 60 per hour) and gets no
    // cycle.
    QTest::newRow("unreadable time") << S("A@60 B@x/4") << true << 60.0 << 2 << S("60.0")
                                     << S("120.0") << S("50.0") << S("4x1") << S("A:60:P");
    // Without a lot start the span begins at A: 3 in 90 s is 120 per hour, and A has no cycle.
    QTest::newRow("station window without a lot start")
        << S("A@60 B@120 C@150") << false << 150.0 << 3 << S("120.0") << S("120.0") << S("100.0")
        << S("") << S("B:60:P C:30:P");
    // Four records in 40 s make 360 per hour. Failures are sorted by count descending and then by
    // code ascending, giving 4x2, then 1x1 and 2x1.
    QTest::newRow("failures by count then code")
        << S("A@10/4 B@20/2 C@30/4 D@40/1") << true << 40.0 << 4 << S("360.0") << S("360.0")
        << S("0.0") << S("4x2 1x1 2x1") << S("A:10:F B:10:F C:10:F D:10:F");
    // Each record without a barcode counts as its own unit, so 1 passing out of 3 gives a yield of
    // 33.3.
    QTest::newRow("drivers without barcode each count")
        << S("-@10/1 -@20/1 -@30") << true << 30.0 << 3 << S("360.0") << S("360.0") << S("33.3")
        << S("1x2") << S("-:10:F -:10:F -:10:P");
}

void TestLineMetrics::figures()
{
    QFETCH(QString, records);
    QFETCH(bool, hasLotStart);
    QFETCH(double, nowSeconds);

    // A null QDateTime stands for "no lot start" when the row's flag is false.
    const LineMetrics m = LineMetrics::compute(parse(records), hasLotStart ? T0 : QDateTime(),
                                               T0.addMSecs(qint64(nowSeconds * 1000)));
    QTEST(m.drivers, "drivers");
    QTEST(rate(m.recentPerHour), "recentPerHour");
    QTEST(rate(m.lotPerHour), "lotPerHour");
    QTEST(rate(m.firstPassYield), "firstPassYield");
    QTEST(failures(m), "failures");
    QTEST(cycles(m), "cycles");
}

void TestLineMetrics::variantCarriesTheFigures()
{
    // A fails and then passes, which gives 2 drivers and a yield of 0 because A's first attempt
    // failed. The one failure has code 2, whose bits print as "10".
    const LineMetrics m =
        LineMetrics::compute(parse(QStringLiteral("A@60/2 A@120")), T0, T0.addSecs(120));
    const QVariantMap v = m.toVariant();
    QCOMPARE(v.value(QStringLiteral("drivers")).toInt(), 2);
    QCOMPARE(v.value(QStringLiteral("firstPassYield")).toDouble(), 0.0);
    const QVariantList f = v.value(QStringLiteral("failures")).toList();
    QCOMPARE(f.size(), 1);
    QCOMPARE(f.at(0).toMap().value(QStringLiteral("code")).toLongLong(), 2);
    QCOMPARE(f.at(0).toMap().value(QStringLiteral("bits")).toString(), QStringLiteral("10"));
    // a mask past what a double holds keeps its every bit
    const qint64 wide = (qint64(1) << 62) | 1;
    ProductionRecord r;
    r.failureCode = wide;
    // A lone record with only the failure code set; its bits must come out as 63 characters, a 1,
    // sixty-one 0s and a 1.
    const QVariantMap w = LineMetrics::compute({r}, T0, T0).toVariant();
    QCOMPARE(
        w.value(QStringLiteral("failures")).toList().at(0).toMap().value(QStringLiteral("bits")),
        QVariant(QStringLiteral("1") + QString(61, QLatin1Char('0')) + QStringLiteral("1")));
    const QVariantList c = v.value(QStringLiteral("cycles")).toList();
    QCOMPARE(c.size(), 2);
    QCOMPARE(c.at(0).toMap().value(QStringLiteral("pass")).toBool(), false);
    // The second cycle is 120 - 60 = 60 s.
    QCOMPARE(c.at(1).toMap().value(QStringLiteral("seconds")).toDouble(), 60.0);
}

QTEST_GUILESS_MAIN(TestLineMetrics)
#include "tst_linemetrics.moc"
