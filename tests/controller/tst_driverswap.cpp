// A driver swapped for another at any moment is never written with what was
// read from the first, and is always read from the start.
#include "drivercommand.h"
#include "driverparameters.h"
#include "nuvgui.h"
#include "simstation.h"
#include "testenvironment.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace
{
// Milliseconds each QTRY wait allows for one step of the station.
constexpr int StepTimeout = 20000;

// The default of 600 makes each read end in a correction write; tests passing 30 or 40 stay in
// range, so reading alone writes nothing.
DriverProfile driver(const QString &barcode, int softStartCurr = 600)
{
    DriverProfile p = SimStation::profile("mv5_ntc_crc.json");
    p.barcode = barcode;
    // out of the family's range: every read corrects it with a write
    p.setFieldValue(QStringLiteral("softStartCurr"), softStartCurr);
    return p;
}

// A command whose expected answer is a plain ACK is counted as a write; any other expected code is
// taken as a read.
bool isWrite(quint8 cmd)
{
    return DriverCommand::expectedCodeFor(cmd) == DriverCommand::ACK;
}

// Follows each driver plugged into the simulated adapter and counts the
// writes it received before the station had asked its barcode and model.
class WriteAudit : public QObject
{
public:
    // m_asked is cleared on every plug, so a write is unconfirmed unless READBARCODE and READMODEL
    // both reached this very driver since it went in; writes keeps counting per identity across
    // replugs.
    explicit WriteAudit(DriverSimulator *sim) : m_sim(sim)
    {
        connect(sim, &DriverSimulator::driverPlugged, this, [this](const QString &identity) {
            m_identity = identity;
            m_asked.clear();
        });
        connect(sim, &DriverSimulator::driverUnplugged, this, [this] { m_identity.clear(); });
        connect(sim, &DriverSimulator::commandReceived, this, [this](quint8 cmd) {
            // Commands sent while the adapter is empty reach no driver and are ignored.
            if (!m_sim->isPlugged())
                return;
            // Taken from the simulator on each command, so the count goes to whichever driver is
            // in the adapter at that moment.
            m_identity = m_sim->driver().identity();
            if (isWrite(cmd)) {
                ++writes[m_identity];
                if (!m_asked.contains(DriverCommand::READBARCODE) ||
                    !m_asked.contains(DriverCommand::READMODEL))
                    unconfirmed << QStringLiteral("%1 to %2").arg(cmd).arg(m_identity);
            }
            // Recorded after the check, so a write is judged only by the questions asked before
            // it.
            m_asked.insert(cmd);
        });
    }

    // Writes received per driver identity over the whole test.
    QHash<QString, int> writes;
    // One "command to identity" entry for each write received before both identity questions.
    QStringList unconfirmed;

private:
    DriverSimulator *m_sim;
    QString m_identity;
    QSet<quint8> m_asked;
};
// What the station shows, for a failure's message.
QStringList logRows(const NUVGUI *gui)
{
    // No log file yet gives an empty list rather than a failure.
    QFile f(gui->logFilePath());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList rows = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // the driver rows: after the start line and the header
    return rows.mid(2).filter(QRegularExpression(QStringLiteral(",(Pass|Fail.*)$")));
}

QString stateOf(NUVGUI *gui)
{
    // Used as the failure message of the waits, to show what the station had reached.
    return QStringLiteral("shown %1, reading %2, happening %3, report \"%4\"")
        .arg(gui->displayRecord()->barcode(), gui->readingProgramming())
        .arg(int(gui->whatsHappening()))
        .arg(gui->reportFile());
}
} // namespace

class TestDriverSwap : public QObject
{
    Q_OBJECT

private slots:
    void swapDuringARead_data();
    void swapDuringARead();
    void quickSwapIsNoticed_data();
    void quickSwapIsNoticed();
    void swapBeforeProgrammingWritesNothing();
    void swapBetweenTwoAnswersIsReadWhole_data();
    void swapBetweenTwoAnswersIsReadWhole();
    void badProbeAfterAPassWritesNothing_data();
    void badProbeAfterAPassWritesNothing();
    void quickSwapInALotIsRead_data();
    void quickSwapInALotIsRead();
    void lotSoakWithSwapsAndFaults();
};

void TestDriverSwap::swapDuringARead_data()
{
    QTest::addColumn<int>("trigger"); // the command during which the driver is pulled
    QTest::addColumn<int>("gapMs");   // how long the adapter stays empty
    using namespace DriverCommand;
    // Each command of the read is tried as the moment of the pull; the voltage and correction rows
    // also vary the gap.
    QTest::newRow("barcode, 0.6 s") << int(READBARCODE) << 600;
    QTest::newRow("model, 0.6 s") << int(READMODEL) << 600;
    QTest::newRow("faults, 0.6 s") << int(READFAULTS) << 600;
    QTest::newRow("NTC, 0.6 s") << int(READNTC) << 600;
    QTest::newRow("voltage, 0.3 s") << int(READVOLT) << 300;
    QTest::newRow("voltage, 1.0 s") << int(READVOLT) << 1000;
    QTest::newRow("current, 0.6 s") << int(READCURRENT) << 600;
    QTest::newRow("soft start, 0.6 s") << int(READSOFTSTART) << 600;
    QTest::newRow("the correction's write, 0.3 s") << int(WRITESOFTSTART) << 300;
    QTest::newRow("the correction's write, 1.0 s") << int(WRITESOFTSTART) << 1000;
}

void TestDriverSwap::swapDuringARead()
{
    QFETCH(int, trigger);
    QFETCH(int, gapMs);
    SimStation st({driver(QStringLiteral("SWAP-A"))});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    DriverSimulator *sim = st.sim();
    WriteAudit audit(sim);
    const DriverProfile b = driver(QStringLiteral("SWAP-B"), 700);
    bool swapped = false;
    // Connected after WriteAudit, so for the same command the audit runs first and books it to
    // SWAP-A before the pull.
    connect(sim, &DriverSimulator::commandReceived, sim, [&](quint8 cmd) {
        // Only the first matching command sent to SWAP-A pulls it; repeats and commands to SWAP-B
        // do nothing.
        if (swapped || cmd != trigger || sim->driver().barcode != QLatin1String("SWAP-A"))
            return;
        swapped = true;
        sim->unplug();
        // The test frame stays alive until SWAP-B is shown, which needs this replug, so capturing
        // sim and b by reference is sound.
        QTimer::singleShot(gapMs, sim, [&] { sim->replug(b); });
    });
    NUVGUI *gui = st.createController();
    QTRY_VERIFY_WITH_TIMEOUT(swapped, StepTimeout);
    // the new driver is read whole, its own correction written, and shown
    QTRY_VERIFY2_WITH_TIMEOUT(gui->displayRecord()->barcode() == QLatin1String("SWAP-B") &&
                                  gui->driverSettled(),
                              qPrintable(stateOf(gui)), StepTimeout);
    int stored = 0;
    // B was built with 700; the correction must bring it to 30 on the driver and in the shown
    // record.
    QTRY_VERIFY_WITH_TIMEOUT(sim->driver().fieldValue(QStringLiteral("softStartCurr"), &stored) &&
                                 stored == 30,
                             StepTimeout);
    QCOMPARE(int(gui->displayRecord()->softStartCurr()), 30);
    // Neither driver may have been written before both of its identity questions.
    QVERIFY2(audit.unconfirmed.isEmpty(), qPrintable(audit.unconfirmed.join("; ")));
}

void TestDriverSwap::quickSwapIsNoticed_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::newRow("0.3 s") << 300;
    QTest::newRow("0.5 s") << 500;
    QTest::newRow("0.7 s") << 700;
}

void TestDriverSwap::quickSwapIsNoticed()
{
    QFETCH(int, gapMs);
    // within the family: nothing to correct, so the watch alone must notice
    SimStation st({driver(QStringLiteral("QUICK-A"), 30)});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = st.createController();
    QTRY_VERIFY_WITH_TIMEOUT(gui->driverSettled(), StepTimeout);
    QTest::qWait(300); // the watch settles into probing
    QSignalSpy status(gui, &NUVGUI::constatusChanged);
    st.sim()->unplug();
    QTest::qWait(gapMs);
    // The gap was spent in qWait, so the watch ran with the adapter empty for gapMs.
    st.sim()->replug(driver(QStringLiteral("QUICK-B"), 30));
    QTRY_COMPARE_WITH_TIMEOUT(gui->displayRecord()->barcode(), QStringLiteral("QUICK-B"),
                              StepTimeout);
    // READDONE shows the new driver's read ran to its end, not just its barcode.
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), StepTimeout);
}

void TestDriverSwap::swapBeforeProgrammingWritesNothing()
{
    SimStation st({driver(QStringLiteral("PROG-A"), 30)});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    DriverSimulator *sim = st.sim();
    WriteAudit audit(sim);
    NUVGUI *gui = st.createController();
    QTRY_VERIFY_WITH_TIMEOUT(gui->driverSettled(), StepTimeout);
    // swapped between two probes, faster than the watch can see
    sim->unplug();
    // No event-loop turn passes between unplug and replug, so no probe can see the adapter empty.
    sim->replug(driver(QStringLiteral("PROG-B"), 30));
    // Programming is asked while the station still takes PROG-A to be present.
    gui->setConfOprCurr(700);
    gui->setConfRange(gui->displayRecord()->range()); // the editor's "Program"
    QTRY_COMPARE_WITH_TIMEOUT(gui->displayRecord()->barcode(), QStringLiteral("PROG-B"),
                              StepTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), StepTimeout);
    // PROG-B must receive no write at all; the check at the end shows the request was dropped, not
    // sent to it.
    QCOMPARE(audit.writes.value(sim->driver().identity()), 0);
    QVERIFY2(audit.unconfirmed.isEmpty(), qPrintable(audit.unconfirmed.join("; ")));
    int current = 0;
    QVERIFY(sim->driver().fieldValue(QStringLiteral("oprCurr"), &current));
    QVERIFY(current != 700);
}

void TestDriverSwap::swapBetweenTwoAnswersIsReadWhole_data()
{
    QTest::addColumn<int>("trigger"); // the first command the new driver answers
    using namespace DriverCommand;
    QTest::newRow("before the transfer") << int(READXFER);
    QTest::newRow("before the soft start") << int(READSOFTSTART);
    QTest::newRow("before the voltage") << int(READVOLT);
}

void TestDriverSwap::swapBetweenTwoAnswersIsReadWhole()
{
    QFETCH(int, trigger);
    // both within the family: no correction, no write asks who is there
    SimStation st({driver(QStringLiteral("MIX-A"), 30)});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    DriverSimulator *sim = st.sim();
    DriverProfile b = driver(QStringLiteral("MIX-B"), 40);
    // Values differing from MIX-A's let the record show which driver each field came from.
    QVERIFY(b.setFieldValue(QStringLiteral("oprCurr"), 700));
    bool swapped = false;
    connect(sim, &DriverSimulator::commandReceived, sim, [&](quint8 cmd) {
        if (swapped || cmd != trigger)
            return;
        // out and in between two answers: no command goes unanswered
        swapped = true;
        sim->unplug();
        sim->replug(b);
    });
    NUVGUI *gui = st.createController();
    QTRY_VERIFY_WITH_TIMEOUT(swapped, StepTimeout);
    QTRY_VERIFY2_WITH_TIMEOUT(gui->driverSettled(), qPrintable(stateOf(gui)), StepTimeout);
    const DriverParameters *r = gui->displayRecord();
    // Every field must come from B, so a read that mixed A's earlier answers with B's would fail
    // here.
    QCOMPARE(r->barcode(), QStringLiteral("MIX-B"));
    QCOMPARE(int(r->oprCurr()), 700);
    QCOMPARE(int(r->softStartCurr()), 40);
    QCOMPARE(r->modelNumber(), b.model);
}

void TestDriverSwap::badProbeAfterAPassWritesNothing_data()
{
    QTest::addColumn<QString>("fault");
    // Each row is a fault spec for the simulator's inject, aimed at the probes the watch sends
    // while the passed driver waits.
    QTest::newRow("unanswered") << "no-answer:cmd=READFW,count=1";
    QTest::newRow("NACK") << "nack:cmd=READFW,count=1";
    QTest::newRow("late") << "late:cmd=READFW,count=1,ms=400";
    QTest::newRow("split") << "split:cmd=READFW,count=1,size=1,ms=25";
    QTest::newRow("barcode question unanswered") << "no-answer:cmd=READBARCODE,count=1";
    QTest::newRow("two unanswered") << "no-answer:cmd=READFW,count=2";
}

void TestDriverSwap::badProbeAfterAPassWritesNothing()
{
    QFETCH(QString, fault);
    const QVector<DriverProfile> lot{driver(QStringLiteral("KEEP-A"), 30),
                                     driver(QStringLiteral("KEEP-B"), 30)};
    SimStation st({lot.first()});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    DriverSimulator *sim = st.sim();
    // Later plugs in the lot take these drivers in turn.
    sim->setLot(lot);
    WriteAudit audit(sim);
    NUVGUI *gui = st.createController();
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), StepTimeout);
    gui->setAllowedToEditEngParams(true);
    // A lot of two under the name KEEP with the standard configuration; the first driver is
    // already in.
    gui->configLot(SimStation::standardConfig(), QStringLiteral("KEEP"), 2, 0);
    QVERIFY(st.waitForRemovalPrompt(StepTimeout));
    QCOMPARE(gui->lotQtyDone(), short(1));
    // The writes of KEEP-A's own pass; the baseline for the check after the bad probe.
    const int writes = audit.writes.value(sim->driver().identity());
    QVERIFY(writes > 0);

    // the passed driver stays in the adapter; one probe goes wrong
    QString error;
    QVERIFY2(sim->inject(fault, &error), qPrintable(error));
    // Eight probes give the watch room to recover even when two answers in a row are lost.
    QVERIFY(st.waitForProbes(8));
    // No extra write and no second log row: a failed probe must not be taken as a new driver.
    QCOMPARE(audit.writes.value(sim->driver().identity()), writes);
    QCOMPARE(logRows(gui).size(), 1);
    QVERIFY2(gui->reportFile().contains(QLatin1String("Please remove driver")),
             qPrintable(stateOf(gui)));

    // taken out for real, the next one makes the lot
    QVERIFY(st.nextLotDriver(StepTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    const QStringList rows = logRows(gui);
    QCOMPARE(rows.size(), 2);
    // Both rows must pass: KEEP-A once, and KEEP-B once.
    QVERIFY2(rows.filter(QStringLiteral(",Pass")).size() == 2, qPrintable(rows.join('\n')));
    QCOMPARE(gui->lotQtyDone(), short(2));
}

void TestDriverSwap::quickSwapInALotIsRead_data()
{
    QTest::addColumn<int>("gapMs");
    // Both gaps are shorter than one probe period, as the loop's comment says.
    QTest::newRow("0.1 s") << 100;
    QTest::newRow("0.02 s") << 20;
}

void TestDriverSwap::quickSwapInALotIsRead()
{
    QFETCH(int, gapMs);
    const QVector<DriverProfile> lot{driver(QStringLiteral("FAST-A"), 30),
                                     driver(QStringLiteral("FAST-B"), 30),
                                     driver(QStringLiteral("FAST-C"), 30)};
    SimStation st({lot.first()});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    DriverSimulator *sim = st.sim();
    sim->setLot(lot);
    NUVGUI *gui = st.createController();
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), StepTimeout);
    gui->setAllowedToEditEngParams(true);
    gui->configLot(SimStation::standardConfig(), QStringLiteral("FAST"), 3, 0);
    for (int i = 1; i < lot.size(); ++i) {
        QVERIFY(st.waitForRemovalPrompt(StepTimeout));
        QTRY_VERIFY_WITH_TIMEOUT(gui->lotQtyDone() == i, StepTimeout);
        // the operator is quicker than one probe
        QString error;
        // The gap is given to the injected swap fault.
        QVERIFY2(sim->inject(SimFault::swap(gapMs), &error), qPrintable(error));
        // Either the count moves on or the lot ends; a stalled count times out with the station's
        // state.
        QTRY_VERIFY2_WITH_TIMEOUT(gui->lotQtyDone() == i + 1 || !gui->lotRunning(),
                                  qPrintable(stateOf(gui)), StepTimeout);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    const QStringList rows = logRows(gui);
    QCOMPARE(rows.size(), 3);
    // Rows follow the lot's order, each with its own barcode and Pass, so none is skipped or
    // repeated.
    for (int i = 0; i < lot.size(); ++i)
        QVERIFY2(rows.at(i).contains(lot.at(i).barcode) && rows.at(i).endsWith(",Pass"),
                 qPrintable(rows.at(i)));
}

void TestDriverSwap::lotSoakWithSwapsAndFaults()
{
    // NUV_SOAK_DRIVERS sets the lot size when it is positive; otherwise the lot has 50 drivers.
    const int lotSize = qEnvironmentVariableIntValue("NUV_SOAK_DRIVERS") > 0
                            ? qEnvironmentVariableIntValue("NUV_SOAK_DRIVERS")
                            : 50;
    QVector<DriverProfile> lot;
    for (int i = 0; i < lotSize; ++i)
        lot << driver(QStringLiteral("SOAK%1").arg(i, 3, 10, QLatin1Char('0')), 30);
    SimStation st({lot.first()});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    DriverSimulator *sim = st.sim();
    sim->setLot(lot);
    WriteAudit audit(sim);
    NUVGUI *gui = st.createController();
    // Mismatch texts are only printed, to explain a failure.
    connect(gui->fixtureController(), &FixtureController::configDone, gui, [gui] {
        if (!gui->fixtureController()->mismatchText().isEmpty())
            qInfo().noquote() << "mismatch:" << gui->fixtureController()->mismatchText();
    });
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), StepTimeout);
    gui->setAllowedToEditEngParams(true);
    gui->configLot(SimStation::standardConfig(), QStringLiteral("SOAK"), short(lotSize), 0);
    QVERIFY(gui->lotRunning());

    // at random moments the present driver is pulled and the next one put in
    // after a random gap; some commands go unanswered or come back damaged
    QRandomGenerator rng(20261212);
    int swaps = 0;
    QStringList rewritten; // passed drivers written or logged again while still there
    bool pulling = false;
    static const char *const faults[] = {"no-answer:count=1", "wrong-crc:count=1", "nack:count=1",
                                         "noise:count=1"};
    connect(sim, &DriverSimulator::commandReceived, sim, [&](quint8 cmd) {
        // About 2 in 100 commands get a one-shot fault on this answer, never while a pull is
        // pending.
        if (!pulling && sim->isPlugged() && rng.bounded(100) < 2)
            sim->inject(QString::fromLatin1(faults[rng.bounded(4)])); // this very answer
        // About 4 in 100 commands pull the driver, only when one is in and no pull is pending.
        if (pulling || !sim->isPlugged() || rng.bounded(100) >= 4)
            return;
        // During READFW half of these pulls are dropped, so about 2 in 100 firmware commands pull.
        if (cmd == DriverCommand::READFW && rng.bounded(2) == 0)
            return;
        pulling = true;
        ++swaps;
        sim->unplug();
        // bounded excludes its upper end, so the adapter stays empty 50 to 999 ms; pulling clears
        // first so the next pull can start.
        QTimer::singleShot(int(rng.bounded(50, 1000)), sim, [&] {
            pulling = false;
            sim->plugNextLotDriver();
        });
    });

    // the operator takes each driver out when told to and puts the next in
    const auto lastHandled = [&] {
        // The last lot driver has been plugged, and it is out or the station asks for its removal.
        return sim->lotIndex() >= lotSize - 1 &&
               (!sim->isPlugged() || gui->reportFile().contains(QLatin1String("Please remove")));
    };
    while (gui->lotRunning() && !lastHandled()) {
        // Up to three step timeouts for the lot to end, the last driver to be handled, or a
        // removal prompt with no random pull pending.
        if (!QTest::qWaitFor(
                [&] {
                    return !gui->lotRunning() || lastHandled() ||
                           (!pulling && gui->reportFile().contains(QLatin1String("Please remove")));
                },
                StepTimeout * 3))
            QFAIL(qPrintable("the lot stalls: " + gui->reportFile()));
        if (!gui->lotRunning() || lastHandled())
            break;
        // Set so the random handler neither pulls nor injects while the operator acts.
        pulling = true;
        if (rng.bounded(2) == 0) {
            // one bad probe while the passed driver waits to be taken out
            static const char *const probeFaults[] = {
                "no-answer:cmd=READFW,count=1", "nack:cmd=READFW,count=1",
                "late:cmd=READFW,count=1,ms=400", "split:cmd=READFW,count=1,size=1,ms=25"};
            const QString identity = sim->driver().identity();
            const int writes = audit.writes.value(identity);
            const int rowsBefore = logRows(gui).size();
            sim->inject(QString::fromLatin1(probeFaults[rng.bounded(4)]));
            // Six probes after the fault give the watch time to meet it and recover.
            if (!st.waitForProbes(6))
                QFAIL("the watch stopped probing");
            // A new write or log row means the passed driver was treated as a fresh one.
            if (audit.writes.value(identity) != writes || logRows(gui).size() != rowsBefore)
                rewritten << identity;
        }
        sim->unplug();
        // The next driver goes in only once the station asks for it.
        if (!QTest::qWaitFor(
                [&] {
                    return !gui->lotRunning() ||
                           gui->reportFile().startsWith(QLatin1String("Please connect"));
                },
                StepTimeout))
            QFAIL(qPrintable("no prompt for the next driver: " + gui->reportFile()));
        pulling = false;
        sim->plugNextLotDriver();
    }

    // every driver counted as done has one passing row, and no driver two
    QFile log(gui->logFilePath());
    QVERIFY(log.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList rows = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    QStringList passed;
    for (const QString &row : rows) {
        // The third comma-separated field is the barcode.
        if (row.endsWith(QLatin1String(",Pass")))
            passed << row.section(QLatin1Char(','), 2, 2);
        else if (row != rows.first())
            qInfo().noquote() << "reported:" << row.section(QLatin1Char(','), 2, 2)
                              << row.section(QLatin1Char(','), -1);
    }
    // Each counted driver has exactly one passing row, and no barcode passes twice.
    QCOMPARE(passed.size(), int(gui->lotQtyDone()));
    QCOMPARE(QSet<QString>(passed.begin(), passed.end()).size(), passed.size());
    QVERIFY2(rewritten.isEmpty(), qPrintable(rewritten.join("; ")));
    // no driver is presented twice, so none is logged twice
    QStringList barcodes;
    // Pass and fail rows alike: each barcode may appear at most once.
    for (const QString &row : logRows(gui))
        barcodes << row.section(QLatin1Char(','), 2, 2);
    QCOMPARE(QSet<QString>(barcodes.begin(), barcodes.end()).size(), barcodes.size());
    qInfo() << "lot of" << lotSize << "with" << swaps
            << "swaps; drivers written:" << audit.writes.size() << "verified:" << gui->lotQtyDone()
            << "log rows:" << rows.size() - 1;
    QVERIFY2(audit.unconfirmed.isEmpty(), qPrintable(audit.unconfirmed.join("; ")));
    // The run must have swapped at least once and verified at least one driver, or the checks
    // above prove nothing.
    QVERIFY(swaps > 0);
    QVERIFY(gui->lotQtyDone() > 0);
}

NUV_TEST_MAIN(TestDriverSwap)
#include "tst_driverswap.moc"
