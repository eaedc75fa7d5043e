// One lot over several fixtures at once: places claimed against the quantity,
// duplicates across fixtures, places freed by failures and by fixtures gone,
// and the order verdicts settle in; a lot over two fixtures on simulated drivers.
#include "driverparameters.h"
#include "driversimulator.h"
#include "fixturegang.h"
#include "ganglot.h"
#include "nuvgui.h"
#include "settinggroup.h"
#include "simstation.h"
#include "testenvironment.h"

#include <QSignalSpy>
#include <QtTest>

namespace
{
// Opens the lot L1 with a fixed opening time, the given quantity and nothing done yet. Only with
// `runs` is it also started, with no more of a configuration than its type. With `runs` false the
// lot is set up but not running, which the last row of places uses.
void start(GangLot &gang, short qty, bool runs = true)
{
    LotState &lot = gang.lot();
    lot.open(QStringLiteral("L1"), QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    lot.setId(QStringLiteral("L1"));
    lot.setQuantity(qty);
    lot.setDone(0);
    if (runs)
        lot.start(QJsonObject{{QStringLiteral("type"), QStringLiteral("NUV-1000-C")}});
}

// Runs steps such as "A claim", "B enter BC1", "A settle 0", "C release" in
// their order, as the fixtures' controllers would, and tells what each did.
QStringList run(GangLot &gang, const QStringList &steps)
{
    // One word per outcome, in step order, so a whole sequence is compared with one column. Each
    // step is split on single spaces: "enter" and "settle" also read a third word, the barcode or
    // the check value.
    QStringList outcomes;
    for (const QString &step : steps) {
        const QStringList w = step.split(QLatin1Char(' '));
        const QString &fixture = w.at(0);
        const QString &what = w.at(1);
        // claim and release are read as granted and as released; enter is read the other way
        // round, true meaning the barcode is a duplicate; settle is judged by the counted flag of
        // what it returns. An unknown verb stops the whole test binary through qFatal rather than
        // failing one row.
        if (what == QLatin1String("claim"))
            outcomes << (gang.claim(fixture) ? "granted" : "refused");
        else if (what == QLatin1String("enter"))
            outcomes << (gang.enter(fixture, w.at(2)) ? "duplicate" : "new");
        else if (what == QLatin1String("settle"))
            outcomes << (gang.settle(fixture, w.at(2).toULongLong()).counted ? "counted"
                                                                             : "not counted");
        else if (what == QLatin1String("release"))
            outcomes << (gang.release(fixture) ? "released" : "none");
        else
            qFatal("unknown step %s", qPrintable(step));
    }
    return outcomes;
}
} // namespace

class TestGangLot : public QObject
{
    Q_OBJECT

private slots:
    void places_data();
    void places();
    void duplicate_data();
    void duplicate();
    void verdictOrder();
    void newLotForgetsPlaces();
    void driverStopsAnsweringFreesItsPlace();
    void everyFixtureReadsNewDriversAfterTheLot_data();
    void everyFixtureReadsNewDriversAfterTheLot();
    void everyFixtureWritesTheLotAlike_data();
    void everyFixtureWritesTheLotAlike();
    void surfaceShowsTheChosenFixture_data();
    void surfaceShowsTheChosenFixture();
};

// In the steps, settle carries the check value the fixture reports. In these rows 0 is taken as a
// pass, 8 as a failure that warns and 2 as a duplicate that does not, as the row names give them.
// `free` is what the gang reports as still open.
void TestGangLot::places_data()
{
    QTest::addColumn<bool>("runs");
    QTest::addColumn<short>("qty");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("outcomes");
    QTest::addColumn<short>("done");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("warnings");
    QTest::addColumn<int>("free");

    QTest::newRow("one fixture fills the lot, then is refused")
        << true << short(2)
        << QStringList{"A claim", "A settle 0", "A claim", "A settle 0", "A claim"}
        << QStringList{"granted", "counted", "granted", "counted", "refused"} << short(2) << true
        << false << 0;
    QTest::newRow("two fixtures, one place: the second programs nothing")
        << true << short(1) << QStringList{"A claim", "B claim", "A settle 0", "B claim"}
        << QStringList{"granted", "refused", "counted", "refused"} << short(1) << true << false
        << 0;
    QTest::newRow("three fixtures, two places")
        << true << short(2)
        << QStringList{"A claim", "B claim", "C claim", "B settle 0", "A settle 0", "C claim"}
        << QStringList{"granted", "granted", "refused", "counted", "counted", "refused"} << short(2)
        << true << false << 0;
    // Quantity 5, three fixtures each granted and counted: done is 3, the lot is not complete, and
    // 5 − 3 = 2 places stay free.
    QTest::newRow("three fixtures in flight at once")
        << true << short(5)
        << QStringList{"A claim", "B claim", "C claim", "C settle 0", "A settle 0", "B settle 0"}
        << QStringList{"granted", "granted", "granted", "counted", "counted", "counted"} << short(3)
        << false << false << 2;
    // A's second claim is granted but takes no second place, so B gets the other one of two and C
    // is refused; nothing is settled, so done is 0 and free is 0.
    QTest::newRow("claiming again keeps one place")
        << true << short(2) << QStringList{"A claim", "A claim", "B claim", "C claim"}
        << QStringList{"granted", "granted", "granted", "refused"} << short(0) << false << false
        << 0;
    // Quantity 3: after A and B are counted, done is 2 and one place is left. B claims it first,
    // so A is refused both before and after B's third pass completes the lot.
    QTest::newRow("two fixtures race for the last place")
        << true << short(3) << QStringList{"A claim", "B claim", "A settle 0", "B settle 0",
                                           "B claim", "A claim", "B settle 0", "A claim"}
        << QStringList{"granted", "granted", "counted", "counted",
                       "granted", "refused", "counted", "refused"}
        << short(3) << true << false << 0;
    QTest::newRow("a failure frees the place for the refused fixture")
        << true << short(1)
        << QStringList{"A claim", "B claim", "A settle 8", "B claim", "B settle 0", "A claim"}
        << QStringList{"granted", "refused", "not counted", "granted", "counted", "refused"}
        << short(1) << true << true << 0;
    QTest::newRow("a duplicate frees the place without warning")
        << true << short(1) << QStringList{"A claim", "B claim", "A settle 2", "B claim"}
        << QStringList{"granted", "refused", "not counted", "granted"} << short(0) << false << false
        << 0;
    // Quantity 2: A's release frees a place that C, refused before, is then granted. B's failure
    // frees B's place for A's last claim, whose pass makes done 2. The lot is complete and warns
    // because of B.
    QTest::newRow("a fixture pulled out frees its place and rejoins")
        << true << short(2)
        << QStringList{"A claim", "B claim",    "C claim",    "A release", "C claim",
                       "A claim", "C settle 0", "B settle 8", "A claim",   "A settle 0"}
        << QStringList{"granted", "granted", "refused",     "released", "granted",
                       "refused", "counted", "not counted", "granted",  "counted"}
        << short(2) << true << true << 0;
    QTest::newRow("a fixture with no place releases nothing")
        << true << short(1) << QStringList{"A release", "A claim"} << QStringList{"none", "granted"}
        << short(0) << false << false << 0;
    QTest::newRow("a late pass from a fixture let go does not count")
        << true << short(1)
        << QStringList{"A claim", "A release", "B claim", "A settle 0", "B settle 0"}
        << QStringList{"granted", "released", "granted", "not counted", "counted"} << short(1)
        << true << false << 0;
    // The released fixture's failure is not counted and holds no place, so both places of two stay
    // free, yet the lot still warns.
    QTest::newRow("a late failure from a fixture let go still warns")
        << true << short(2) << QStringList{"A claim", "A release", "A settle 8"}
        << QStringList{"granted", "released", "not counted"} << short(0) << false << true << 2;
    // Without a new claim, neither A's second pass nor B's pass counts, so done stays 1 with the
    // quantity of 1 met.
    QTest::newRow("no pass beyond the quantity")
        << true << short(1) << QStringList{"A claim", "A settle 0", "A settle 0", "B settle 0"}
        << QStringList{"granted", "counted", "not counted", "not counted"} << short(1) << true
        << false << 0;
    QTest::newRow("a lot not running grants no place")
        << false << short(2) << QStringList{"A claim", "A settle 0"}
        << QStringList{"refused", "not counted"} << short(0) << false << false << 0;
}

// QTEST compares each value with the row's column of that name. While the lot runs, free is the
// quantity less the passes counted and the places held, as in 5 − 3 = 2; a lot not running reports
// none.
void TestGangLot::places()
{
    QFETCH(bool, runs);
    QFETCH(short, qty);
    QFETCH(QStringList, steps);

    GangLot gang;
    start(gang, qty, runs);
    QTEST(run(gang, steps), "outcomes");
    QTEST(gang.lot().done(), "done");
    QTEST(gang.lot().complete(), "complete");
    QTEST(gang.lot().warnings(), "warnings");
    QTEST(gang.freePlaces(), "free");
}

void TestGangLot::duplicate_data()
{
    QTest::addColumn<short>("qty");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("outcomes");

    QTest::newRow("a different driver on each fixture")
        << short(3)
        << QStringList{"A claim", "A enter BC1", "B claim", "B enter BC2", "C claim", "C enter BC3"}
        << QStringList{"granted", "new", "granted", "new", "granted", "new"};
    QTest::newRow("in flight on another fixture")
        << short(3) << QStringList{"A claim", "A enter BC1", "B claim", "B enter BC1"}
        << QStringList{"granted", "new", "granted", "duplicate"};
    QTest::newRow("passed on another fixture")
        << short(3) << QStringList{"A claim", "A enter BC1", "A settle 0", "B claim", "B enter BC1"}
        << QStringList{"granted", "new", "counted", "granted", "duplicate"};
    QTest::newRow("failed on another fixture, still seen")
        << short(3) << QStringList{"A claim", "A enter BC1", "A settle 8", "B claim", "B enter BC1"}
        << QStringList{"granted", "new", "not counted", "granted", "duplicate"};
    QTest::newRow("on a fixture pulled out, still seen")
        << short(3) << QStringList{"A claim", "A enter BC1", "A release", "B claim", "B enter BC1"}
        << QStringList{"granted", "new", "released", "granted", "duplicate"};
    QTest::newRow("the same fixture again, as with one fixture")
        << short(3) << QStringList{"A claim", "A enter BC1", "A settle 0", "A claim", "A enter BC1"}
        << QStringList{"granted", "new", "counted", "granted", "duplicate"};
    // Quantity 2: A and B hold both places, so C is refused. B's duplicate verdict frees B's place
    // without counting it, so C is then granted, and BC2 is new to the lot.
    QTest::newRow("the duplicate's verdict frees its place")
        << short(2) << QStringList{"A claim", "A enter BC1", "B claim", "B enter BC1",
                                   "C claim", "B settle 2",  "C claim", "C enter BC2"}
        << QStringList{"granted", "new",         "granted", "duplicate",
                       "refused", "not counted", "granted", "new"};
}

void TestGangLot::duplicate()
{
    QFETCH(short, qty);
    QFETCH(QStringList, steps);

    GangLot gang;
    start(gang, qty);
    QTEST(run(gang, steps), "outcomes");
}

// Every settle takes the next sequence number, counted or not, and whether or not its fixture
// still holds a place.
void TestGangLot::verdictOrder()
{
    GangLot gang;
    start(gang, 3);
    for (const char *f : {"A", "B", "C"})
        QVERIFY(gang.claim(QLatin1String(f)));
    // one log in the order the verdicts arrive, whatever the fixture or verdict
    const GangLot::Settled b = gang.settle(QStringLiteral("B"), 0);
    const GangLot::Settled a = gang.settle(QStringLiteral("A"), 8);
    // C is let go before its verdict, so its pass gets sequence 3 but is not counted. A, whose
    // failure freed its place, claims again, and its pass is the second counted, giving done 2.
    QVERIFY(gang.release(QStringLiteral("C")));
    const GangLot::Settled late = gang.settle(QStringLiteral("C"), 0);
    QVERIFY(gang.claim(QStringLiteral("A")));
    const GangLot::Settled again = gang.settle(QStringLiteral("A"), 0);

    QCOMPARE(b.sequence, quint64(1));
    QVERIFY(b.counted);
    QCOMPARE(a.sequence, quint64(2));
    QVERIFY(!a.counted);
    QCOMPARE(late.sequence, quint64(3));
    QVERIFY(!late.counted);
    QCOMPARE(again.sequence, quint64(4));
    QVERIFY(again.counted);
    QCOMPARE(gang.lastSequence(), quint64(4));
    QCOMPARE(gang.lot().done(), short(2));
}

// After clear and a new start, nothing of the old lot is left: no places held, no fixtures in
// flight, sequences from zero, and a barcode of the old lot is new again.
void TestGangLot::newLotForgetsPlaces()
{
    GangLot gang;
    start(gang, 2);
    QVERIFY(gang.claim(QStringLiteral("A")));
    gang.enter(QStringLiteral("A"), QStringLiteral("BC1"));
    QCOMPARE(gang.barcode(QStringLiteral("A")), QStringLiteral("BC1"));
    QVERIFY(gang.claim(QStringLiteral("B")));
    gang.settle(QStringLiteral("B"), 0);
    gang.lot().end();

    // Cleared after the old lot has ended and before the new one starts. The new lot's quantity of
    // 1 gives one free place, and its first settle gets sequence 1 and completes it.
    gang.clear();
    start(gang, 1);
    QVERIFY(!gang.holds(QStringLiteral("A")));
    QCOMPARE(gang.inFlight(), 0);
    QCOMPARE(gang.lastSequence(), quint64(0));
    QCOMPARE(gang.freePlaces(), 1);
    QVERIFY(gang.claim(QStringLiteral("B")));
    QVERIFY(!gang.enter(QStringLiteral("B"), QStringLiteral("BC1")));
    QCOMPARE(gang.settle(QStringLiteral("B"), 0).sequence, quint64(1));
    QVERIFY(gang.lot().complete());
}

// Two fixtures on simulators: the first has two drivers in its lot, the second only one, which
// falls silent once the gang holds a place for it.
void TestGangLot::driverStopsAnsweringFreesItsPlace()
{
    constexpr int StepTimeout = 20000;
    const DriverProfile first = SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00301"));
    const DriverProfile second = SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00302"));
    const DriverProfile taken = SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00303"));
    SimStation st({first, taken});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    st.sim(0)->setLot({first, second});
    // the second fixture's one driver goes silent as it is programmed, its
    // adapter still there, and the operator sets it aside
    st.sim(1)->setLot({taken});
    NUVGUI *lead = st.createController();
    // The gang's lot names each fixture by its port, so holds is asked with the port of the second
    // fixture.
    FixtureGang gang(lead, {st.sim(0)->devicePath(), st.sim(1)->devicePath()});
    const QString silent = gang.port(1);
    // The silencing waits for the gang to hold a place for the second fixture: any command it then
    // receives unplugs the driver while its adapter stays.
    connect(st.sim(1), &DriverSimulator::commandReceived, st.sim(1), [&] {
        if (gang.lot().holds(silent))
            st.sim(1)->unplug();
    });
    QSignalSpy unfinished(&gang, &FixtureGang::driverUnfinished);
    QSignalSpy ended(&gang, &FixtureGang::lotEnded);
    // Both drivers must be read before the lot is configured, or a fixture could still be reading
    // when places are claimed.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return lead->readingProgramming() == QLatin1String("READDONE") &&
                   gang.controller(1)->readingProgramming() == QLatin1String("READDONE");
        },
        StepTimeout));
    lead->configLot(SimStation::standardConfig(), QStringLiteral("L-S"), 2, 0);
    QVERIFY(lead->lotRunning());

    // the silent driver is told of as unfinished: its place is free again
    QTRY_COMPARE_WITH_TIMEOUT(unfinished.count(), 1, StepTimeout);
    // The notice gives the fixture's index and the silent driver's barcode; status 1 is that of a
    // driver missed with its adapter still present.
    QCOMPARE(unfinished.at(0).at(0).toInt(), 1);
    QCOMPARE(unfinished.at(0).at(1).toString(), taken.barcode);
    QCOMPARE(gang.controller(1)->constatus(), short(1));
    QVERIFY(!gang.lot().holds(silent));
    // so the first fixture's two drivers complete the lot
    QVERIFY(st.nextLotDriver(StepTimeout));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, StepTimeout);
    // A true flag here means the lot ended complete, as the abort cases of the next test show by
    // their false flag.
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    QCOMPARE(lead->lotQtyDone(), short(2));
}

void TestGangLot::everyFixtureReadsNewDriversAfterTheLot_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<QList<int>>("order"); // the fixtures given a new driver, in turn
    QTest::newRow("aborted while the drivers are written")
        << "abort writing" << QList<int>{1, 2, 0};
    QTest::newRow("aborted with the verdicts given") << "abort judged" << QList<int>{1, 2, 0};
    QTest::newRow("aborted, the lead's driver first") << "abort writing" << QList<int>{0, 2, 1};
    QTest::newRow("asked first, written meanwhile, then aborted")
        << "ask writing" << QList<int>{1, 2, 0};
    QTest::newRow("asked first with the verdicts given, then aborted")
        << "ask judged" << QList<int>{2, 1, 0};
    QTest::newRow("completed") << "complete" << QList<int>{1, 2, 0};
}

// However the lot over three fixtures ended, the watch goes on at each: a new
// driver put in at any fixture is read, as at the lead.
void TestGangLot::everyFixtureReadsNewDriversAfterTheLot()
{
    QFETCH(QString, end);
    QFETCH(QList<int>, order);
    // Each fixture's lot is its first driver and then its second, so the driver plugged next at
    // fixture i is second.at(i).
    constexpr int StepTimeout = 40000; // three reads at once under the sanitizers
    constexpr int Fixtures = 3;
    QVector<DriverProfile> first;
    QVector<DriverProfile> second;
    for (int i = 0; i < Fixtures; ++i) {
        first << SimStation::driverWithBarcode(QStringLiteral("VQWB82405A0041%1").arg(i));
        second << SimStation::driverWithBarcode(QStringLiteral("VQWB82405A0042%1").arg(i));
    }
    SimStation st(first);
    QVERIFY2(st.ok(), qPrintable(st.error()));
    for (int i = 0; i < Fixtures; ++i)
        st.sim(i)->setLot({first.at(i), second.at(i)});
    NUVGUI *lead = st.createController();
    QStringList ports;
    for (int i = 0; i < Fixtures; ++i)
        ports << st.sim(i)->devicePath();
    FixtureGang gang(lead, ports);
    QSignalSpy settled(&gang, &FixtureGang::driverSettled);
    QSignalSpy ended(&gang, &FixtureGang::lotEnded);
    const auto allRead = [&gang] {
        for (int i = 0; i < gang.count(); ++i)
            if (gang.controller(i)->readingProgramming() != QLatin1String("READDONE"))
                return false;
        return true;
    };
    QVERIFY(QTest::qWaitFor(allRead, StepTimeout));
    const bool completes = end == QLatin1String("complete");
    // Quantity 3 when the lot is to complete, so the three drivers first present fill it;
    // otherwise 6, which these three cannot fill, so those lots end only by abort.
    lead->configLot(SimStation::standardConfig(), QStringLiteral("L-R"),
                    completes ? Fixtures : 2 * Fixtures, 0);
    QVERIFY(lead->lotRunning());
    // The "writing" cases wait until the second fixture is programming; the "judged" cases wait,
    // with three times the step timeout, until all three verdicts are in.
    if (end.endsWith(QLatin1String("writing")))
        QTRY_VERIFY_WITH_TIMEOUT(
            gang.controller(1)->whatsHappening() == ConnectionWatch::Programming, StepTimeout);
    else if (end.endsWith(QLatin1String("judged")))
        QTRY_COMPARE_WITH_TIMEOUT(settled.count(), Fixtures, 3 * StepTimeout);
    // setPaused is handed 1 as the window would when asking. The gang must first be idle, and a
    // further half second passes before the abort, so it comes after the writes under way have
    // ended.
    if (end.startsWith(QLatin1String("ask"))) {
        // as the window asks first: the writes under way end while the question is up
        lead->setPaused(1);
        QTRY_VERIFY_WITH_TIMEOUT(!gang.busy(), StepTimeout);
        QTest::qWait(500);
    }
    // A completing lot ends on its own after its three passes; every other case must be aborted,
    // and abortLot must accept it.
    if (!completes)
        QVERIFY(gang.abortLot());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 3 * StepTimeout);
    QCOMPARE(ended.at(0).at(0).toBool(), completes);
    QTRY_VERIFY_WITH_TIMEOUT(!gang.busy(), StepTimeout);
    // Before any driver is swapped, each fixture has its driver read again after the lot.
    QVERIFY(QTest::qWaitFor(allRead, StepTimeout));

    // Fixtures are swapped one at a time, in the row's order, so a fixture other than the lead can
    // be first. Each must miss its driver, status below 2, before the next driver of its lot is
    // plugged.
    for (int i : order) {
        FixtureController *g = gang.controller(i);
        st.sim(i)->unplug();
        QTRY_VERIFY2_WITH_TIMEOUT(g->constatus() < 2,
                                  qPrintable(QStringLiteral("fixture %1").arg(i + 1)), StepTimeout);
        QVERIFY(st.sim(i)->plugNextLotDriver());
        // The barcode is checked along with settled, so the wait ends only once the new driver,
        // and not the one before it, has been read.
        const auto readNew = [g, &second, i] {
            return g->driverSettled() && g->displayRecord()->barcode() == second.at(i).barcode;
        };
        QVERIFY2(QTest::qWaitFor(readNew, StepTimeout),
                 qPrintable(QStringLiteral("fixture %1's new driver not read: %2, status %3")
                                .arg(i + 1)
                                .arg(g->readingProgramming())
                                .arg(g->constatus())));
        // and shown in its row
        QTRY_COMPARE(gang.fixtures().at(i).toMap().value(QStringLiteral("barcode")).toString(),
                     second.at(i).barcode);
    }
    // The reads after the lot start no lot of their own: only one end is ever told.
    QCOMPARE(ended.count(), 1);
}

void TestGangLot::everyFixtureWritesTheLotAlike_data()
{
    // the choice at the fixture that starts the lot, and at another fixture
    // before (the program editor leaves it off where it was opened); the
    // fixture shown when the lot starts, and the choice made for the lot there
    QTest::addColumn<bool>("leadChoice");
    QTest::addColumn<bool>("otherChoice");
    QTest::addColumn<int>("shown");
    QTest::addColumn<bool>("lotChoice");
    QTest::newRow("engineering values, the editor opened at fixture 2")
        << true << false << 0 << true;
    QTest::newRow("the driver's own, fixture 2 left with engineering values")
        << false << true << 0 << false;
    QTest::newRow("started with fixture 2 shown, the editor opened at fixture 1")
        << false << false << 1 << true;
    QTest::newRow("the driver's own chosen with fixture 2 shown") << true << true << 1 << false;
}

// One lot, one configuration: what a driver receives does not depend on the
// fixture it is put in, whatever was done at that fixture before.
void TestGangLot::everyFixtureWritesTheLotAlike()
{
    QFETCH(bool, leadChoice);
    QFETCH(bool, otherChoice);
    QFETCH(int, shown);
    QFETCH(bool, lotChoice);
    constexpr int StepTimeout = 40000;
    SimStation st({SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00430")),
                   SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00431"))});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *lead = st.createController();
    FixtureGang gang(lead, {st.sim(0)->devicePath(), st.sim(1)->devicePath()});
    QSignalSpy settled(&gang, &FixtureGang::driverSettled);
    QTRY_VERIFY_WITH_TIMEOUT(
        gang.controller(0)->driverSettled() && gang.controller(1)->driverSettled(), StepTimeout);
    gang.controller(1)->setAllowedToEditEngParams(otherChoice);
    // Each fixture is given its own choice, the other fixture first; the lead's own controller
    // then decides which one applies to the lot.
    gang.controller(0)->setAllowedToEditEngParams(leadChoice);
    // the lot panel makes its choice on the controller, as the window shows it
    lead->setShownFixture(shown);
    // The lot's choice is set through the lead only where it differs from that of the fixture
    // shown. For the third row, with fixture 2 shown, its choice false and the lot's true, the
    // setter is called; for the first row, with the lead shown and both true, it is not.
    if (lotChoice != (shown == 0 ? leadChoice : otherChoice))
        lead->setAllowedToEditEngParams(lotChoice);
    // Cleared after the first reads, so the logs compared hold only what the lot sent.
    st.sim(0)->clearLog();
    st.sim(1)->clearLog();
    lead->configLot(SimStation::standardConfig(), QStringLiteral("L-A"), 2, 0);
    QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 2, 2 * StepTimeout);
    // Keeps, in order, only requests whose command belongs to a setting group's writes, and drops
    // a request identical in command and payload to the one kept just before it, so a write
    // repeated back to back counts once.
    const auto writes = [](const QVector<SimRequest> &log) {
        QVector<QPair<quint8, QByteArray>> out;
        for (const SimRequest &r : log)
            if (SettingGroups::byWriteCommand(r.command) &&
                (out.isEmpty() || out.last() != qMakePair(r.command, r.payload)))
                out << qMakePair(r.command, r.payload);
        return out;
    };
    const auto atLead = writes(st.sim(0)->requestLog());
    QVERIFY(!atLead.isEmpty());
    // The same writes with the same payloads, in the same order, at both fixtures.
    QCOMPARE(writes(st.sim(1)->requestLog()), atLead);
    // with the choice made for the lot, wherever it was made
    QCOMPARE(gang.controller(0)->allowedToEditEngParams(), lotChoice);
    QCOMPARE(gang.controller(1)->allowedToEditEngParams(), lotChoice);
}

void TestGangLot::surfaceShowsTheChosenFixture_data()
{
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("shown"); // the fixture the surface then shows
    QTest::newRow("the second fixture") << 1 << 1;
    QTest::newRow("the third fixture") << 2 << 2;
    // A choice outside the fixtures, past the last or below the first, falls back to the station's
    // own fixture, index 0.
    QTest::newRow("beyond the last: the station's own") << 3 << 0;
    QTest::newRow("before the first: the station's own") << -1 << 0;
}

// The window's controller shows the driver of the fixture the operator chose;
// the lot and the notification box stay the station's, and a driver coming
// or going at a fixture not shown never reaches the sidebar.
void TestGangLot::surfaceShowsTheChosenFixture()
{
    QFETCH(int, chosen);
    QFETCH(int, shown);
    constexpr int StepTimeout = 20000;
    SimStation st({SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00501")),
                   SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00502")),
                   SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00503"))});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *lead = st.createController();
    {
        FixtureGang gang(
            lead, {st.sim(0)->devicePath(), st.sim(1)->devicePath(), st.sim(2)->devicePath()});
        QTRY_VERIFY_WITH_TIMEOUT(gang.controller(0)->driverSettled() &&
                                     gang.controller(1)->driverSettled() &&
                                     gang.controller(2)->driverSettled(),
                                 StepTimeout);
        // Compared as pointers: the lead shows the very record of its own fixture before anything
        // is chosen.
        QCOMPARE(lead->displayRecord(), gang.controller(0)->displayRecord());
        QSignalSpy shownChanged(lead, &NUVGUI::shownFixtureChanged);
        QSignalSpy status(lead, &NUVGUI::constatusChanged);
        lead->setShownFixture(chosen);
        QCOMPARE(lead->shownFixture(), shown);
        // The lead already shows fixture 0, so falling back to it tells no change; choosing
        // fixture 1 or 2 tells one.
        QCOMPARE(shownChanged.count(), shown == 0 ? 0 : 1);
        FixtureController *f = gang.controller(shown);
        QCOMPARE(lead->displayRecord(), f->displayRecord());
        QCOMPARE(lead->portConnected(), f->portConnected());
        QCOMPARE(lead->displayRecord()->barcode(), st.sim(shown)->driver().barcode);
        // the box is the station's, whichever driver is shown
        QCOMPARE(lead->reportFile(), gang.controller(0)->reportFile());
        // the editor's choice is the shown fixture's alone
        const bool before = gang.controller(shown == 0 ? 1 : 0)->allowedToEditEngParams();
        lead->setAllowedToEditEngParams(!f->allowedToEditEngParams());
        QCOMPARE(lead->allowedToEditEngParams(), f->allowedToEditEngParams());
        QCOMPARE(gang.controller(shown == 0 ? 1 : 0)->allowedToEditEngParams(), before);

        // a driver leaving a fixture not shown says nothing to the sidebar
        // (the own fixture, shown before, when another is shown now)
        const int other = shown == 0 ? 1 : 0;
        status.clear();
        st.sim(other)->unplug();
        QTRY_VERIFY_WITH_TIMEOUT(gang.controller(other)->constatus() < 2, StepTimeout);
        // Leaves time for any late status notice to arrive before the notices are checked.
        QTest::qWait(300);
        // (the watch confirms the shown driver's status at every probe)
        for (const QList<QVariant> &told : qAsConst(status))
            QCOMPARE(told.at(0).value<short>(), short(2));
        QCOMPARE(lead->constatus(), short(2));
        // the shown one's does
        st.sim(shown)->unplug();
        QTRY_VERIFY_WITH_TIMEOUT(lead->constatus() < 2, StepTimeout);
        QVERIFY(!status.isEmpty() && status.last().at(0).value<short>() < 2);
    }
    // the gang gone, the station shows its own fixture again
    QCOMPARE(lead->shownFixture(), 0);
    QCOMPARE(lead->displayRecord(), lead->fixtureController()->displayRecord());
}

NUV_TEST_MAIN(TestGangLot)
#include "tst_ganglot.moc"
