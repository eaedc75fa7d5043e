// The lot's own state with no controller around it: what counts, what is a
// duplicate, when the lot is complete, and the line a held lot owes its log.
#include "lotstate.h"
#include "testenvironment.h"

#include <QtTest>

namespace
{
// Builds a lot that is opened, given the id L1, set to count from zero toward qty and started with
// a configuration, so every test begins with a running lot that judge and enter can act on.
LotState running(short qty)
{
    LotState lot;
    lot.open(QStringLiteral("L1"), QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    lot.setId(QStringLiteral("L1"));
    lot.setQuantity(qty);
    lot.setDone(0);
    lot.start(QJsonObject{{QStringLiteral("type"), QStringLiteral("NUV-1000-C")}});
    return lot;
}
} // namespace

// Qt data-driven tests: each name_data slot fills a table, and the slot of the same name runs once
// for each row of it.
class TestLotState : public QObject
{
    Q_OBJECT

private slots:
    void count_data();
    void count();
    void duplicate_data();
    void duplicate();
    void holdsLot_data();
    void holdsLot();
    void heldLine_data();
    void heldLine();
    void secondHoldKeepsFirstDriver();
    void newLotForgetsLastOne();
};

// Each row replays a list of verdict codes and expects each verdict's counted flag, then the final
// done, complete and warnings. The row names tell what each code means.
void TestLotState::count_data()
{
    QTest::addColumn<bool>("runs");
    QTest::addColumn<short>("qty");
    QTest::addColumn<QList<int>>("codes");
    // per verdict, whether it was counted
    QTest::addColumn<QList<int>>("counted");
    QTest::addColumn<short>("done");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("warnings");

    // With qty 3, the three passing verdicts take done from 0 to 3, which equals qty, so the lot
    // is complete and nothing warned.
    QTest::newRow("every driver passes") << true << short(3) << QList<int>{0, 0, 0}
                                         << QList<int>{1, 1, 1} << short(3) << true << false;
    QTest::newRow("a duplicate neither counts nor warns")
        << true << short(2) << QList<int>{0, 2} << QList<int>{1, 0} << short(1) << false << false;
    QTest::newRow("no barcode warns, not counted")
        << true << short(2) << QList<int>{1, 0} << QList<int>{0, 1} << short(1) << false << true;
    // With qty 2, the middle verdict is not counted but sets warnings, so done reaches 2 only on
    // the third verdict and the lot still completes.
    QTest::newRow("a failed read check warns") << true << short(2) << QList<int>{0, 8, 0}
                                               << QList<int>{1, 0, 1} << short(2) << true << true;
    // With qty 2, the first two verdicts take done to 2 and complete the lot. The third passing
    // verdict and the failing fourth are then neither counted nor warned about, so warnings stays
    // false, unlike the row above.
    QTest::newRow("after completion nothing counts or warns")
        << true << short(2) << QList<int>{0, 0, 0, 8} << QList<int>{1, 1, 0, 0} << short(2) << true
        << false;
    // end() runs before any verdict, so neither verdict counts and done stays 0.
    QTest::newRow("an ended lot counts nothing")
        << false << short(2) << QList<int>{0, 8} << QList<int>{0, 0} << short(0) << false << false;
}

void TestLotState::count()
{
    QFETCH(bool, runs);
    QFETCH(short, qty);
    QFETCH(QList<int>, codes);
    QFETCH(QList<int>, counted);

    LotState lot = running(qty);
    if (!runs)
        lot.end();
    // judge's result is compared as an int against 0 or 1, verdict by verdict, so a row fails at
    // the first verdict that differs.
    for (int i = 0; i < codes.size(); ++i)
        QCOMPARE(int(lot.judge(quint64(codes.at(i)))), counted.at(i));
    QTEST(lot.done(), "done");
    QTEST(lot.complete(), "complete");
    QTEST(lot.warnings(), "warnings");
}

// enter returns whether the barcode was already entered in this lot. The last row shows the match
// is case-sensitive.
void TestLotState::duplicate_data()
{
    QTest::addColumn<QStringList>("barcodes");
    QTest::addColumn<QList<int>>("duplicate");

    QTest::newRow("all different") << QStringList{"BC1", "BC2", "BC3"} << QList<int>{0, 0, 0};
    QTest::newRow("the same driver again") << QStringList{"BC1", "BC1"} << QList<int>{0, 1};
    QTest::newRow("an earlier driver again")
        << QStringList{"BC1", "BC2", "BC3", "BC1"} << QList<int>{0, 0, 0, 1};
    // Every repeat after the first entry is a duplicate, not only the second one.
    QTest::newRow("a third time") << QStringList{"BC1", "BC1", "BC1"} << QList<int>{0, 1, 1};
    QTest::newRow("barcodes differ in case") << QStringList{"bc1", "BC1"} << QList<int>{0, 0};
}

void TestLotState::duplicate()
{
    QFETCH(QStringList, barcodes);
    QFETCH(QList<int>, duplicate);

    LotState lot = running(10);
    for (int i = 0; i < barcodes.size(); ++i)
        QCOMPARE(int(lot.enter(barcodes.at(i))), duplicate.at(i));
    // every driver programmed stays in the lot's list, duplicates too
    QCOMPARE(lot.barcodes(), barcodes);
}

// holds(logged, kept) is expected true only when neither the log line nor the record was kept, and
// the driver did not complete the lot.
void TestLotState::holdsLot_data()
{
    QTest::addColumn<bool>("logged");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("lastDriver");
    QTest::addColumn<bool>("holds");

    QTest::newRow("nothing kept") << false << false << false << true;
    QTest::newRow("only the line written") << true << false << false << false;
    QTest::newRow("only the record kept") << false << true << false << false;
    QTest::newRow("both kept") << true << true << false << false;
    QTest::newRow("nothing kept of the driver completing the lot")
        << false << false << true << false;
}

void TestLotState::holdsLot()
{
    QFETCH(bool, logged);
    QFETCH(bool, kept);
    QFETCH(bool, lastDriver);

    // With qty 2, one passing verdict leaves the lot incomplete. The second verdict of the
    // lastDriver row takes done to 2, and then holds is false even though nothing was kept.
    LotState lot = running(2);
    lot.judge(0);
    if (lastDriver)
        lot.judge(0);
    QTEST(lot.holds(logged, kept), "holds");
}

// logFailed after release is expected false only when a line was held, the earlier log was whole,
// and the held line was written.
void TestLotState::heldLine_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("failedBefore");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("logFailed");

    QTest::newRow("written: the log is whole again") << true << false << true << false;
    QTest::newRow("written: an earlier line is still missing") << true << true << true << true;
    QTest::newRow("let go unwritten") << true << false << false << true;
    QTest::newRow("nothing held: the log stays incomplete") << false << false << true << true;
}

void TestLotState::heldLine()
{
    QFETCH(bool, held);
    QFETCH(bool, failedBefore);
    QFETCH(bool, written);

    LotState lot = running(3);
    // The log is marked failed before any hold, so every row starts with logFailed true, including
    // the row where nothing is held.
    lot.lineNotWritten();
    QVERIFY(lot.logFailed());
    if (held) {
        lot.hold(QStringLiteral("row of BC7"), QStringLiteral("BC7"), failedBefore);
        QVERIFY(lot.held());
        QCOMPARE(lot.paused(), short(1));
        QCOMPARE(lot.heldLine(), QStringLiteral("row of BC7"));
        QCOMPARE(lot.heldBarcode(), QStringLiteral("BC7"));
        // resumed, the line still fails: paused again, the line still owed
        lot.setPaused(0);
        lot.holdAgain();
        QCOMPARE(lot.paused(), short(1));
        QCOMPARE(lot.heldLine(), QStringLiteral("row of BC7"));
    }
    // release runs in every row, also when nothing was held. It clears the held line and leaves
    // the lot running.
    lot.release(written);
    QVERIFY(!lot.held());
    QVERIFY(lot.heldLine().isEmpty());
    QTEST(lot.logFailed(), "logFailed");
    QVERIFY(lot.running());
}

void TestLotState::secondHoldKeepsFirstDriver()
{
    LotState lot = running(3);
    lot.hold(QStringLiteral("row 1"), QStringLiteral("BC1"), false);
    // another fixture's driver held while the first waits; the first line had failed
    lot.hold(QStringLiteral("row 2"), QStringLiteral("BC2"), true, true);
    // the operator is told of the driver that stopped the lot; the log owes both lines
    QCOMPARE(lot.heldBarcode(), QStringLiteral("BC1"));
    QCOMPARE(lot.heldLine(), QStringLiteral("row 1\nrow 2"));
    QVERIFY(lot.recordOwed());
    // The first hold was made with the log whole, so writing both lines clears logFailed even
    // though the second hold reported an earlier failure.
    lot.release(true);
    // both written: the log is whole again, as before the first hold
    QVERIFY(!lot.logFailed());
    QVERIFY(!lot.recordOwed());
}

// The old lot is left with a barcode, a warning, a failed log, a hold and an ended state. clear()
// must drop the barcodes, warnings and hold. open() must then reset the log state and the start
// time, and the lot runs only after start().
void TestLotState::newLotForgetsLastOne()
{
    LotState lot = running(2);
    lot.enter(QStringLiteral("BC1"));
    lot.judge(8);
    lot.lineNotWritten();
    lot.hold(QStringLiteral("row"), QStringLiteral("BC1"), false);
    lot.end();

    lot.clear();
    QVERIFY(lot.barcodes().isEmpty());
    QVERIFY(!lot.warnings());
    QVERIFY(!lot.held());
    QVERIFY(lot.heldLine().isEmpty());
    // BC1 is not a duplicate here because clear() emptied the barcode list.
    QVERIFY(!lot.enter(QStringLiteral("BC1")));

    const QDateTime start(QDate(2026, 3, 2), QTime(9, 30));
    lot.open(QStringLiteral("L2"), start);
    QVERIFY(!lot.logFailed());
    // The log name is expected to begin with the new id and a dash.
    QVERIFY(lot.logName().startsWith(QStringLiteral("L2-")));
    QCOMPARE(lot.started(), start);
    QVERIFY(!lot.running());
    const QJsonObject config{{QStringLiteral("type"), QStringLiteral("NUV-700-C")}};
    lot.start(config);
    QVERIFY(lot.running());
    QCOMPARE(lot.config(), config);
}

NUV_TEST_MAIN(TestLotState)
#include "tst_lotstate.moc"
