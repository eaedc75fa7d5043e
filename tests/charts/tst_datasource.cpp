/*
 * Checks DataSource's waveform series and its dimmer table. The series list holds three point
 * series in degrees: index 0 is a full period, and indexes 1 and 2 are the pieces generateData()
 * rewrites for the type it is given. curvePoints holds a separate reference curve, and update()
 * copies a series into a chart line series. The database slots write tconfig-ids.dat in the
 * working directory before constructing the DataSource, and read the results with no reload call;
 * missingDatabase removes the file first.
 */
#include "datasource.h"
#include "testenvironment.h"

#include <QApplication>
#include <QFile>
#include <QLineSeries>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using Points = QVector<QPointF>;

class TestDataSource : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void conductionPieces_data();
    void conductionPieces();
    void halfCycles_data();
    void halfCycles();
    void referenceCurve();
    void copiesIntoChartSeries();
    void database();
    void missingDatabase();
};

void TestDataSource::construction()
{
    DataSource ds;
    // Series 0 has 720 points over a period, so it steps by 0.5°: index 180 is 90°, where y equals
    // Amplitude.
    QCOMPARE(ds.seriesList().size(), 3);
    QCOMPARE(ds.seriesList().at(0).size(), 720);
    QCOMPARE(ds.seriesList().at(1).last().x(), 45.0);
    QCOMPARE(ds.seriesList().at(2).first().x(), 90.0);
    QCOMPARE(ds.seriesList().at(2).last(), QPointF(180.0, DataSource::ClosingValue));
    QCOMPARE(ds.seriesList().at(0).at(180).y(), DataSource::Amplitude); // a quarter period
}

void TestDataSource::conductionPieces_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("cutoff");
    QTest::addColumn<int>("count");
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("last");
    // 0 to 30 in 0.5° steps gives 61 points, the last at Amplitude times sin 30°.
    QTest::newRow("0 to 30") << 1 << 30.0 << 61 << QPointF(0, 0)
                             << QPointF(30, DataSource::Amplitude * std::sin(M_PI / 6));
    QTest::newRow("0 to 0: closing point only") << 1 << 0.0 << 1 << QPointF(0, 0) << QPointF(0, 0);
    QTest::newRow("180 to 180") << 2 << 180.0 << 1 << QPointF(180, DataSource::ClosingValue)
                                << QPointF(180, DataSource::ClosingValue);
    // Type 2 runs from the cutoff to 180 and ends on ClosingValue rather than on the sine.
    QTest::newRow("90 to 180") << 2 << 90.0 << 61 << QPointF(90, DataSource::Amplitude)
                               << QPointF(180, DataSource::ClosingValue);
    // A cutoff past 180 gives only the closing point, not a backward range.
    QTest::newRow("beyond 180 ends at once")
        << 2 << 200.0 << 1 << QPointF(180, DataSource::ClosingValue)
        << QPointF(180, DataSource::ClosingValue);
}

void TestDataSource::conductionPieces()
{
    QFETCH(int, type);
    QFETCH(double, cutoff);
    QFETCH(int, count);
    QFETCH(QPointF, first);
    QFETCH(QPointF, last);
    DataSource ds;
    ds.generateData(type, cutoff, false);
    const Points p = ds.seriesList().at(type);
    QCOMPARE(p.size(), count);
    QCOMPARE(p.first(), first);
    // Adding 1 to both sides is needed because qFuzzyCompare fails for values at or near zero, as
    // at the 0 endpoints.
    QVERIFY(qFuzzyCompare(p.last().y() + 1, last.y() + 1));
    QCOMPARE(p.last().x(), last.x());
    // Index 59 at 29.5 confirms the 0.5° step in the 61-point row.
    if (type == 1 && count == 61)
        QCOMPARE(p.at(59).x(), 29.5);
}

void TestDataSource::halfCycles_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("lo");
    QTest::addColumn<bool>("leading");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("firstX");
    QTest::addColumn<double>("lastX");
    // Leading with hi above lo yields a single point at 0. Trailing covers lo to hi-1 in whole
    // degrees and then repeats the last point: 40..89 is 50 points plus 1, making 51.
    QTest::newRow("leading, hi above lo: nothing") << 1 << 90.0 << 40.0 << true << 1 << 0.0 << 0.0;
    QTest::newRow("trailing 40..89, last again")
        << 1 << 90.0 << 40.0 << false << 51 << 40.0 << 89.0;
    // Type 2 is shifted by 180: 10..19 becomes 190..199, 10 points plus the repeat, making 11.
    QTest::newRow("negative half shifted") << 2 << 10.0 << 20.0 << true << 11 << 190.0 << 199.0;
    // Type 0 gives 360 whole-degree points with no repeated point.
    QTest::newRow("full period") << 0 << 0.0 << 0.0 << true << 360 << 0.0 << 359.0;
}

void TestDataSource::halfCycles()
{
    QFETCH(int, type);
    QFETCH(double, hi);
    QFETCH(double, lo);
    QFETCH(bool, leading);
    QFETCH(int, count);
    QFETCH(double, firstX);
    QFETCH(double, lastX);
    DataSource ds;
    ds.generateData(type, hi, lo, false, leading);
    const Points p = ds.seriesList().at(type);
    QCOMPARE(p.size(), count);
    QCOMPARE(p.first().x(), firstX);
    QCOMPARE(p.last().x(), lastX);
    if (type != 0 && count > 2)
        QCOMPARE(p.at(count - 1), p.at(count - 2)); // the last point is repeated

    // spans no waveform has end without hanging
    ds.generateData(1, 0.0, 1e30, false, false);
    // A span of 1e30 must end up capped; 100001 is the bound this test allows.
    QVERIFY(ds.seriesList().at(1).size() <= 100001);
}

void TestDataSource::referenceCurve()
{
    DataSource ds;
    ds.generateData();
    QCOMPARE(ds.curvePoints().size(), 11);
    // The curve has 11 points, starting from an infinite y and ending at log(10).
    QVERIFY(std::isinf(ds.curvePoints().first().y()));
    QCOMPARE(ds.curvePoints().last().y(), std::log(10.0));
}

void TestDataSource::copiesIntoChartSeries()
{
    DataSource ds;
    QtCharts::QLineSeries line;
    ds.update(&line, 2);
    QCOMPARE(line.pointsVector(), ds.seriesList().at(2));
    ds.update(&line, 7); // no such series: left as it was
    QCOMPARE(line.pointsVector(), ds.seriesList().at(2));
    // Called with no series; it only has to return.
    ds.update(nullptr, 0);
    ds.generateData();
    // With no index, the line gets the reference curve's 11 points.
    ds.update(&line);
    QCOMPARE(line.count(), 11);
}

void TestDataSource::database()
{
    QFile f(QStringLiteral("tconfig-ids.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Each line holds a hex id, two label parts, then the record fields. The blank line and the
    // one-field lines give nothing, and the four-field line gets a label and an id but no record.
    f.write("12,Lutron,DVCL-153P,5,20,150,10,15,leading\n"
            "\n"
            "x\n"
            "FFFF,Factory,Default,1,27,162,0,0,trailing\n"
            "2A,Leviton,Short,1\n"
            "Ab\n");
    f.close();
    DataSource ds;
    QCOMPARE(ds.dimmers(),
             (QStringList{"Lutron - DVCL-153P", "Factory - Default", "Leviton - Short"}));
    // Ids are parsed as hexadecimal, so "12" becomes 0x12.
    QCOMPARE(ds.dimmerIds(), (QList<uint>{0x12, 0xFFFF, 0x2A}));
    QCOMPARE(ds.jsonstring().size(), 2); // the short line has a label but no record
    // The last field keeps its line break, so the stored value is "leading\n".
    QCOMPARE(ds.jsonstring().at(0).toObject().value("leading").toString(),
             QStringLiteral("leading\n"));
    // Fields are kept as strings, and the sixth field, 162 here, is stored under spmax.
    QCOMPARE(ds.jsonstring().at(1).toObject().value("spmax").toString(), QStringLiteral("162"));
    // An id maps to its position in dimmers(): 0x2A is third, so its index is 2.
    QCOMPARE(ds.getCmbIndex(0x2A), ushort(2));
    QCOMPARE(ds.getCmbIndex(7), ushort(1)); // unknown: the factory default's place
    QFile::remove(QStringLiteral("tconfig-ids.dat"));
}

void TestDataSource::missingDatabase()
{
    QFile::remove(QStringLiteral("tconfig-ids.dat"));
    DataSource ds;
    QVERIFY(ds.dimmers().isEmpty());
    QVERIFY(ds.jsonstring().isEmpty());
    // Without a table, the lookup returns 65535 instead of a position.
    QCOMPARE(ds.getCmbIndex(0x12), ushort(65535));
}

NUV_TEST_MAIN(TestDataSource)
#include "tst_datasource.moc"
