// Who is in a fixture after its driver's verdict: the same driver, a new one,
// or not known yet.
#include "judgeddriver.h"
#include "testenvironment.h"

#include <QtTest>

// Registering the enum as a metatype lets it serve as a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(JudgedDriver::Identity)

class TestJudgedDriver : public QObject
{
    Q_OBJECT

private slots:
    void identify_data();
    void identify();
    void rememberedUntilANewLot();
};

// Barcodes are compared exactly, so one extra character or a change of case makes a new driver. An
// empty barcode on either side is never held the same. When whole is false the answer is
// CouldNotTell, whatever the two barcodes are.
void TestJudgedDriver::identify_data()
{
    using I = JudgedDriver::Identity;
    QTest::addColumn<QString>("judged");
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<I>("expected");
    const QString a = QStringLiteral("VQWB82405A00417");
    const QString b = QStringLiteral("VQWB82405A00418");
    QTest::newRow("the judged driver, still there") << a << a << true << I::Same;
    QTest::newRow("another barcode") << a << b << true << I::New;
    QTest::newRow("a barcode one character longer") << a << a + QLatin1Char('7') << true << I::New;
    QTest::newRow("case differs: another barcode") << a << a.toLower() << true << I::New;
    QTest::newRow("no barcode now, one before") << a << QString() << true << I::New;
    QTest::newRow("nothing judged at this fixture yet") << QString() << a << true << I::New;
    QTest::newRow("neither has a barcode: cannot be held the same")
        << QString() << QString() << true << I::New;
    QTest::newRow("the same barcode in a broken read") << a << a << false << I::CouldNotTell;
    QTest::newRow("another barcode in a broken read") << a << b << false << I::CouldNotTell;
    QTest::newRow("nothing judged, broken read") << QString() << b << false << I::CouldNotTell;
}

// Each row is checked twice: once through the static form, with the judged barcode passed in, and
// once through an instance that was told it with judged(). The two forms must agree.
void TestJudgedDriver::identify()
{
    QFETCH(QString, judged);
    QFETCH(QString, now);
    QFETCH(bool, whole);
    QFETCH(JudgedDriver::Identity, expected);
    QCOMPARE(JudgedDriver::identify(judged, now, whole), expected);
    JudgedDriver fixture;
    fixture.judged(judged);
    QCOMPARE(fixture.identify(now, whole), expected);
}

// Before any verdict, every barcode is new. judged() keeps only the latest barcode, so an earlier
// driver returning reads as new. forget() clears it back to empty.
void TestJudgedDriver::rememberedUntilANewLot()
{
    using I = JudgedDriver::Identity;
    const QString a = QStringLiteral("VQWB82405A00417");
    const QString b = QStringLiteral("VQWB82405A00418");
    JudgedDriver fixture;
    QCOMPARE(fixture.identify(a, true), I::New);
    fixture.judged(a);
    // any number of reads of it: still the same driver
    QCOMPARE(fixture.identify(a, true), I::Same);
    QCOMPARE(fixture.identify(a, true), I::Same);
    // the next one's verdict replaces it: the first one back is a new driver again
    fixture.judged(b);
    QCOMPARE(fixture.identify(a, true), I::New);
    QCOMPARE(fixture.identify(b, true), I::Same);
    fixture.forget();
    QCOMPARE(fixture.identify(b, true), I::New);
    QVERIFY(fixture.barcode().isEmpty());
}

NUV_TEST_MAIN(TestJudgedDriver)
#include "tst_judgeddriver.moc"
