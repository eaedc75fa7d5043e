/*
 * Runs the controller against simulated drivers on pseudo-terminals and checks the read cycle from
 * end to end: the port scan, the read order for each firmware family, storing and correcting
 * values, write-back runs, unplug and replug, failed writes and diode-drop adjustment. Each test
 * builds a SimStation from driver profiles, optionally injects a simulator fault, and creates the
 * controller. It then waits with QTRY macros until the controller reports READDONE or
 * driverSettled(). Finally it compares the simulator's command log and stored fields with the
 * controller's display record. The numeric command lists use the codes named in the comment on the
 * correction table.
 */
#include "driverparameters.h"
#include "nuvgui.h"
#include "simstation.h"
#include "testenvironment.h"
#include "tulnuvsettings.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

namespace
{
// Upper bound in milliseconds for each QTRY wait that covers a scan or a whole read over the
// pseudo-terminal; waits for a single state change use shorter literal timeouts.
constexpr int ReadTimeout = 10000;

using Commands = QVector<quint8>;

// Returns a copy with one field set. An unknown field name only warns and returns the profile
// unchanged, so a typo surfaces later as a failed comparison rather than here.
DriverProfile withField(DriverProfile p, const QString &field, int value)
{
    if (!p.setFieldValue(field, value))
        qWarning("unknown field %s", qPrintable(field));
    return p;
}
} // namespace

// The read cycle end to end: the controller reads a simulated driver over a
// real pseudo-terminal, with its watch, timers and the simulator's faults. The
// cycle's own decisions, without port or event loop, are in tst_readcycleunit.
class TestReadCycleEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void scanFindsTheDriverOnTheFirstOfTwoPorts();
    void readCycle_data();
    void readCycle();
    void everyValueIsStoredWhereTheDriverSendsIt();
    void correctionIsWrittenOnceAndReadAgain_data();
    void correctionIsWrittenOnceAndReadAgain();
    void silentCorrectionStartsAWriteBackRun();
    void removedDriverClearsTheRecordAndReplugReadsAgain();
    void failedWriteLetsTheWatchResume();
    void diodeDropIsTakenOffWhenReadingAndAddedWhenWriting();
};

// Port 0 gets a real profile and port 1 a default-constructed one. The scan must try port 1 before
// port 0, settle on port 0, store that port in the settings, and then read the driver.
void TestReadCycleEndToEnd::scanFindsTheDriverOnTheFirstOfTwoPorts()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json"), DriverProfile()});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    int probesOnSecondBeforeFirst = -1;
    // The sim(0) context disconnects the lambda with the simulator. The guard keeps only the first
    // firmware probe on port 0, when it snapshots how many probes port 1 has already seen.
    QObject::connect(st.sim(0), &DriverSimulator::commandReceived, st.sim(0), [&](quint8 cmd) {
        if (cmd == 1 && probesOnSecondBeforeFirst < 0)
            probesOnSecondBeforeFirst = st.sim(1)->countOf(1);
    });
    NUVGUI *gui = st.createController();
    QCOMPARE(gui->ports(), (QStringList{st.sim(0)->devicePath(), st.sim(1)->devicePath()}));

    QTRY_COMPARE_WITH_TIMEOUT(gui->lastKnownPort(), st.sim(0)->devicePath(), ReadTimeout);
    // Any value of 1 or more means port 1 was probed before port 0 got its first probe; -1 would
    // mean port 0 was never probed.
    QVERIFY2(probesOnSecondBeforeFirst >= 1, "the end of the port list is probed first");
    QCOMPARE(
        gui->settings()->readSettingData(QStringLiteral("serialParameter/serialPort")).toString(),
        st.sim(0)->devicePath());
    // the next tick probes the known port and reads the driver
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), ReadTimeout);
    // constatus 2 is the state the read-cycle tests expect once a driver has been read.
    QCOMPARE(gui->constatus(), short(2));
    QCOMPARE(gui->displayRecord()->barcode(), QStringLiteral("VQWB82405A00417"));
}

// Four rows: the file picks the simulated driver, terminator toggles whether texts end with a
// terminator, and commands is the expected final read cycle. The two plain rows lack 38 (READNTC),
// so their lists are one entry shorter.
void TestReadCycleEndToEnd::readCycle_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("terminator");
    QTest::addColumn<Commands>("commands");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("crcAware");

    QTest::newRow("CRC-aware with NTC")
        << "mv5_ntc_crc.json" << true << Commands{1, 3, 6, 9, 11, 13, 38, 16, 19, 48, 30, 3}
        << "MV5_NTC_2.1.0" << true;
    QTest::newRow("CRC-aware, texts without terminator")
        << "mv5_ntc_crc.json" << false << Commands{1, 3, 6, 9, 11, 13, 38, 16, 19, 48, 30, 3}
        << "MV5_NTC_2.1.0" << true;
    QTest::newRow("plain MV1 with dimming")
        << "mv1_plain.json" << true << Commands{1, 3, 6, 9, 11, 13, 16, 19, 48, 30, 3}
        << "MV1_DIM_0.9.4" << false;
    QTest::newRow("plain unlisted family")
        << "unlisted_plain.json" << true << Commands{1, 3, 6, 9, 11, 13, 16, 19, 48, 30, 3}
        << "NVX200_3.0.4" << false;
}

void TestReadCycleEndToEnd::readCycle()
{
    QFETCH(QString, file);
    QFETCH(bool, terminator);
    QFETCH(Commands, commands);
    QFETCH(QString, firmware);
    QFETCH(bool, crcAware);

    const DriverProfile p = SimStation::profile(file);
    SimStation st({p});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    // Set before the controller exists, so the option is in force from the first probe; the driver
    // is then plugged in again with the same profile.
    st.sim()->setTerminatorOmitted(!terminator);
    st.sim()->replug(p);
    NUVGUI *gui = st.createController();
    // Created after the controller exists but while the read is still under way, so it counts the
    // display changes at "READING" and at "READDONE".
    QSignalSpy display(gui, &NUVGUI::displayChanged);
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), ReadTimeout);
    QTRY_VERIFY(gui->driverSettled());

    QCOMPARE(SimStation::lastReadCycle(st.sim()->commandLog()), commands);
    QCOMPARE(gui->crcAware(), crcAware);
    const DriverParameters *r = gui->displayRecord();
    QCOMPARE(r->frmVersion(), firmware);
    QCOMPARE(r->barcode(), p.barcode);
    QCOMPARE(r->modelNumber(), p.model);
    // v is reused: each fieldValue call must succeed before its value is compared, or the
    // comparison would use a stale number.
    int v = 0;
    QVERIFY(p.fieldValue(QStringLiteral("oprCurr"), &v));
    QCOMPARE(int(r->oprCurr()), v);
    QCOMPARE(r->runTimeCounter(), uint(p.runTime));
    QVERIFY(p.fieldValue(QStringLiteral("dimSlewRate"), &v));
    QCOMPARE(int(r->dimSlewRate()), v);
    QVERIFY(display.count() >= 2); // at "READING" and at "READDONE"
    QVERIFY(gui->driverSettled());
}

// Reads an unlisted family whose firmware name carries NTC, so all five groups are read. It checks
// that each value sent lands in the matching record property and that nothing is corrected.
void TestReadCycleEndToEnd::everyValueIsStoredWhereTheDriverSendsIt()
{
    // an unlisted family with NTC: every group is read and nothing is corrected
    DriverProfile p = SimStation::profile("unlisted_plain.json");
    p.firmware = QStringLiteral("NVX200_NTC_3.0.4");
    // each field its own value: high byte the group, low byte the position
    const QVector<QPair<const char *, int>> sent = {
        {"voltage.lowmaxVolt", 0x1100},
        {"voltage.oprVolt", 0x1101},
        {"voltage.himaxVolt", 0x1102},
        {"voltage.openCktVolt", 0x1103},
        {"voltage.range", 0x1104},
        {"current.lowmaxCurr", 0x2200},
        {"current.oprCurr", 0x2201},
        {"current.himaxCurr", 0x2202},
        {"current.range", 0x2203},
        {"softStart.softStartCurr", 0x3300},
        {"softStart.softStartVolt", 0x3301},
        {"softStart.rstDlyCurr", 0x3302},
        {"softStart.rstDlyVolt", 0x3303},
        {"softStart.offsCurr", -2},
        {"softStart.offsVolt", -3},
        {"softStart.thermalStbyDly", 0x3306},
        {"softStart.dimmerStbyDly", 0x3307},
        {"softStart.range", 0x3308},
        {"softStart.dimSlewRate", 0x3309},
        {"softStart.xferAnalogOutputMin", 0x330A},
        {"ntc.ntcRel", 0x4400},
        {"ntc.ntcTop", 0x4401},
        {"ntc.ntcBot", 0x4402},
        {"ntc.ntcMin", 0x4403},
        {"ntc.ntcFunc", 0x4404},
        {"transfer.xferAnalogFunctionNum", 0x5500},
        {"transfer.xferTriacFunctionNum", 0x5501},
        {"transfer.xferAnalogOutputMin", 0x5502},
        {"transfer.xferTriacOutputMin", 0x5503},
        {"transfer.xferAnalogSetpointMin", 0x5504},
        {"transfer.xferTriacSetpointMin", 0x5505},
        {"transfer.xferAnalogSetpointMax", 0x5506},
        {"transfer.xferTriacSetpointMax", 0x5507},
        {"transfer.xferAnalogShutdownOff", 0x5508},
        {"transfer.xferTriacShutdownOff", 0x5509},
        {"transfer.xferAnalogShutdownOn", 0x550A},
        {"transfer.xferTriacShutdownOn", 0x550B},
    };
    // Field names here are "group.field". QVERIFY2 names the field if the profile does not know
    // it, so a typo fails at once instead of sending a default.
    for (const auto &f : sent)
        QVERIFY2(p.setFieldValue(QLatin1String(f.first), f.second), f.first);
    SimStation st({p});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = st.createController();
    QTRY_VERIFY_WITH_TIMEOUT(gui->driverSettled(), ReadTimeout);

    // range and the 0-10 V output minimum come in several groups: the soft-start
    // group, read last, gives them
    const QVector<QPair<const char *, int>> expected = {
        {"lowmaxVolt", 0x1100},
        {"oprVolt", 0x1101},
        {"himaxVolt", 0x1102},
        {"openCktVolt", 0x1103},
        {"lowmaxCurr", 0x2200},
        {"oprCurr", 0x2201},
        {"himaxCurr", 0x2202},
        {"softStartCurr", 0x3300},
        {"softStartVolt", 0x3301},
        {"rstDlyCurr", 0x3302},
        {"rstDlyVolt", 0x3303},
        {"offsCurr", -2},
        {"offsVolt", -3},
        {"thermalStbyDly", 0x3306},
        {"dimmerStbyDly", 0x3307},
        {"range", 0x3308},
        {"dimSlewRate", 0x3309},
        {"xferAnalogOutputMin", 0x330A},
        {"ntcRel", 0x4400},
        {"ntcTop", 0x4401},
        {"ntcBot", 0x4402},
        {"ntcMin", 0x4403},
        {"ntcFunc", 0x4404},
        {"xferAnalogFunctionNum", 0x5500},
        {"xferTriacFunctionNum", 0x5501},
        {"xferTriacOutputMin", 0x5503},
        {"xferAnalogSetpointMin", 0x5504},
        {"xferTriacSetpointMin", 0x5505},
        {"xferAnalogSetpointMax", 0x5506},
        {"xferTriacSetpointMax", 0x5507},
        {"xferAnalogShutdownOff", 0x5508},
        {"xferTriacShutdownOff", 0x5509},
        {"xferAnalogShutdownOn", 0x550A},
        {"xferTriacShutdownOn", 0x550B},
    };
    const DriverParameters *r = gui->displayRecord();
    // Properties are looked up by name through the meta-object; an unknown name gives an invalid
    // QVariant whose toInt() is 0. The message shows the actual value, e.g. range is expected as
    // 0x3308 from the soft-start group, not 0x1104 (voltage) or 0x2203 (current).
    for (const auto &e : expected)
        QVERIFY2(r->property(e.first).toInt() == e.second,
                 qPrintable(QStringLiteral("%1 is %2")
                                .arg(QLatin1String(e.first))
                                .arg(r->property(e.first).toInt())));
}

// Each of the five groups yields two rows with the same command list. In the second, a keep fault
// makes the simulator ignore the write, and the list still holds exactly one write, so the cycle
// does not retry.
void TestReadCycleEndToEnd::correctionIsWrittenOnceAndReadAgain_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("wrong");
    QTest::addColumn<int>("corrected");
    QTest::addColumn<QString>("keep");
    QTest::addColumn<Commands>("commands");

    // on the NTC driver: READFW, READBARCODE, READMODEL, READFAULTS,
    // READPOWERFAIL, READRUNTIME, READNTC, READVOLT, READCURRENT, READXFER,
    // READSOFTSTART, READBARCODE once more; each correction asks the driver's barcode and model
    // again, writes its group once and reads it again
    struct Row {
        const char *group;
        const char *field;
        int wrong, corrected;
        Commands commands;
    };
    // Worked trace for the voltage row: after READVOLT (16) come READBARCODE and READMODEL (3, 6),
    // the single write 15, READVOLT again, and then the read resumes at READCURRENT (19). The
    // model row repeats 3, 6 right after the first model read, then writes with 8 and reads 6
    // again.
    const Row rows[] = {
        {"voltage", "oprVolt", 10, 42, {1, 3, 6, 9, 11, 13, 38, 16, 3, 6, 15, 16, 19, 48, 30, 3}},
        {"current", "oprCurr", 100, 600, {1, 3, 6, 9, 11, 13, 38, 16, 19, 3, 6, 18, 19, 48, 30, 3}},
        {"transfer",
         "xferAnalogFunctionNum",
         9,
         5,
         {1, 3, 6, 9, 11, 13, 38, 16, 19, 48, 3, 6, 49, 48, 30, 3}},
        {"softStart",
         "softStartCurr",
         600,
         30,
         {1, 3, 6, 9, 11, 13, 38, 16, 19, 48, 30, 3, 6, 32, 30, 3}},
        // "-CR" does not belong on MV5 firmware (wrong 1: the suffix, corrected 0: without)
        {"model", "model", 1, 0, {1, 3, 6, 3, 6, 8, 6, 9, 11, 13, 38, 16, 19, 48, 30, 3}},
    };
    for (const Row &r : rows) {
        const QString field = r.field;
        // The keep fault is named "group.field", except for the model, which is named just
        // "model".
        const QString keep =
            field == QLatin1String("model") ? field : QString::fromLatin1(r.group) + '.' + field;
        QTest::addRow("%s corrected", r.group)
            << field << r.wrong << r.corrected << QString() << r.commands;
        // a driver that keeps the wrong value is written once, not in a loop
        QTest::addRow("%s kept by the driver", r.group)
            << field << r.wrong << r.corrected << keep << r.commands;
    }
}

void TestReadCycleEndToEnd::correctionIsWrittenOnceAndReadAgain()
{
    QFETCH(QString, field);
    QFETCH(int, wrong);
    QFETCH(int, corrected);
    QFETCH(QString, keep);
    QFETCH(Commands, commands);

    const bool model = field == QLatin1String("model");
    const QString goodModel = QStringLiteral("VQD50W-1200-42");
    DriverProfile p = SimStation::profile("mv5_ntc_crc.json");
    // The wrong model is the good one with "-CR" appended; the other fields get the wrong number
    // through withField.
    if (model)
        p.model = goodModel + QStringLiteral("-CR");
    else
        p = withField(p, field, wrong);
    SimStation st({p});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QString error;
    // Only the "kept by the driver" rows carry a keep name; the "corrected" rows pass an empty one
    // and inject nothing.
    if (!keep.isEmpty())
        QVERIFY2(st.sim()->inject(SimFault::keep(keep), &error), qPrintable(error));
    NUVGUI *gui = st.createController();
    QTRY_VERIFY_WITH_TIMEOUT(gui->driverSettled(), ReadTimeout);

    QCOMPARE(SimStation::lastReadCycle(st.sim()->commandLog()), commands);
    // writeStep() is back at 0 once the controller has settled, so the correction does not leave a
    // write run in progress.
    QCOMPARE(gui->fixtureController()->writeStep(), 0);
    const DriverParameters *r = gui->displayRecord();
    if (model) {
        QCOMPARE(r->modelNumber(), goodModel);
        // The record always shows the good model, but the simulated driver holds it only when it
        // accepted the write.
        QCOMPARE(st.sim()->driver().model, keep.isEmpty() ? goodModel : p.model);
        return;
    }
    // the record shows the corrected value; the driver holds it unless it keeps its own
    QCOMPARE(r->property(qPrintable(field)).toInt(), corrected);
    int stored = 0;
    QVERIFY(st.sim()->driver().fieldValue(field, &stored));
    // A kept row leaves the driver with its wrong value while the record still shows the corrected
    // one.
    QCOMPARE(stored, keep.isEmpty() ? corrected : wrong);
}

// A driver outside the allowed range whose correction is written silently. Its transfer setpoint
// maximum of 20000 must end up as 9000 in both the driver and the record, through one write-back
// run started by the watch.
void TestReadCycleEndToEnd::silentCorrectionStartsAWriteBackRun()
{
    DriverProfile p = SimStation::profile("unlisted_plain.json");
    p.firmware = QStringLiteral("MV5DCO_2.0.1"); // corrected silently: gate holds, family unlisted
    p = withField(p, "xferAnalogSetpointMax", 20000);
    SimStation st({p});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = st.createController();

    // Exactly one WRITECURRENT (18) marks the start of the write-back run.
    QTRY_VERIFY_WITH_TIMEOUT(st.sim()->countOf(18) == 1, ReadTimeout); // WRITECURRENT
    // Right after that write, either an NFC fix or a verification read must still be pending.
    QVERIFY(gui->fixtureController()->nfcFixPending() || gui->fixtureController()->verifyPending());
    // the run ends with the family's 2 s wait and a verification read
    QTRY_VERIFY_WITH_TIMEOUT(gui->driverSettled(), ReadTimeout);
    int stored = 0;
    QVERIFY(st.sim()->driver().fieldValue(QStringLiteral("xferAnalogSetpointMax"), &stored));
    QCOMPARE(stored, 9000);
    QCOMPARE(int(gui->displayRecord()->xferAnalogSetpointMax()), 9000);
    // A silent correction must not open a completion box.
    QVERIFY2(st.dialogs().boxes.isEmpty(), "a silent fix shows no completion box");
    // the watch goes on probing; no second run started meanwhile
    QVERIFY(st.waitForProbes(3));
    QCOMPARE(st.sim()->countOf(18), 1);
}

void TestReadCycleEndToEnd::removedDriverClearsTheRecordAndReplugReadsAgain()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = st.createController();
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), ReadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(gui->constatus(), short(2), 2000);

    // The probe count is taken before the unplug, so the lambda counts only the probes sent since
    // then, up to the moment the connection status first falls to 1.
    const int probesBefore = st.sim()->countOf(1);
    int unansweredAtLoss = -1;
    connect(gui, &NUVGUI::constatusChanged, this, [&](short t) {
        if (t == 1 && unansweredAtLoss < 0)
            unansweredAtLoss = st.sim()->countOf(1) - probesBefore;
    });
    st.sim()->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(gui->constatus(), short(1), 5000);
    // The loss is reported on the probe after the watch's exhaustion limit; with a limit of 3, the
    // fourth unanswered probe changes the status.
    QCOMPARE(unansweredAtLoss, gui->fixtureController()->channel()->watch().exhaustion() + 1);
    QVERIFY(!gui->fixtureController()->readStarted());
    QVERIFY(gui->displayRecord()->barcode().isEmpty());
    QCOMPARE(int(gui->displayRecord()->oprCurr()), 0);

    // A different barcode proves that the replug triggers a fresh read rather than a stale record
    // coming back.
    DriverProfile other = SimStation::profile("mv5_ntc_crc.json");
    other.barcode = QStringLiteral("VQWB82405A00999");
    st.sim()->replug(other);
    QTRY_COMPARE_WITH_TIMEOUT(gui->displayRecord()->barcode(), other.barcode, ReadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), ReadTimeout);
}

void TestReadCycleEndToEnd::failedWriteLetsTheWatchResume()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = st.createController();
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), ReadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(gui->driverSettled(), 2000);

    QString error;
    // WRITECURRENT (18) gets no answer, so the programming run started below cannot finish.
    QVERIFY2(st.sim()->inject(SimFault::noAnswer(18), &error), qPrintable(error));
    gui->setAllowedToEditEngParams(false);
    gui->setConfOprCurr(900);
    gui->setConfRange(1); // starts programming
    QCOMPARE(gui->whatsHappening(), NUVGUI::Programming);
    // The pinger is stopped while programming, so probes do not interleave with the write.
    QVERIFY(!gui->pingerRunning());

    // Three WRITECURRENT attempts within 8 s show the write is retried before the run gives up;
    // the pinger must then resume with the write step back at 0.
    QTRY_COMPARE_WITH_TIMEOUT(st.sim()->countOf(18), 3, 8000);
    QTRY_VERIFY_WITH_TIMEOUT(gui->pingerRunning(), 4000);
    QCOMPARE(gui->fixtureController()->writeStep(), 0);
    // the watch finds the driver again and reads it afresh
    st.sim()->clearFaults();
    st.sim()->clearLog();
    QTRY_VERIFY_WITH_TIMEOUT(SimStation::lastReadCycle(st.sim()->commandLog()).size() >= 10,
                             ReadTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), ReadTimeout);
}

// The driver holds its 0-10 V levels with a 600 drop included. Reading subtracts it, e.g. 1600 -
// 600 = 1000, and the 500 setpoint minimum shows as 0, not as a negative value.
void TestReadCycleEndToEnd::diodeDropIsTakenOffWhenReadingAndAddedWhenWriting()
{
    // a listed diode-drop board: revision B6 of VQD50W-1200-42 on firmware MV5_1.3.0
    DriverProfile p = SimStation::profile("mv5_ntc_crc.json");
    p.firmware = QStringLiteral("MV5_1.3.0");
    p.barcode = QStringLiteral("VQWB8240B62405A00417");
    p.model = QStringLiteral("VQD50W-1200-42");
    p = withField(p, "xferAnalogSetpointMin", 500);
    p = withField(p, "xferAnalogSetpointMax", 1600);
    p = withField(p, "xferAnalogShutdownOff", 600);
    p = withField(p, "xferAnalogShutdownOn", 700);
    p = withField(p, "xferAnalogFunctionNum", 3);
    SimStation st({p});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = st.createController();
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), ReadTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(gui->driverSettled(), 2000);
    QCOMPARE(int(gui->diodeDrop()), 600);
    const DriverParameters *r = gui->displayRecord();
    QCOMPARE(int(r->xferAnalogSetpointMin()), 0);
    QCOMPARE(int(r->xferAnalogSetpointMax()), 1000);
    QCOMPARE(int(r->xferAnalogShutdownOff()), 0);
    QCOMPARE(int(r->xferAnalogShutdownOn()), 0);

    st.sim()->clearLog();
    gui->setAllowedToEditEngParams(false);
    gui->setConfOprCurr(r->oprCurr());
    gui->setConfXferAnalogFunctionNum(3);
    gui->setConfXferAnalogOutputMin(100);
    gui->setConfXferAnalogSetpointMin(0);
    gui->setConfXferAnalogSetpointMax(1000);
    gui->setConfXferAnalogShutdownOff(0);
    gui->setConfXferAnalogShutdownOn(0);
    gui->setConfXferTriacFunctionNum(65535);
    // Setting the range starts the programming run, as in the failed-write test; the other setters
    // must come first so their values are part of the write.
    gui->setConfRange(1);
    QTRY_COMPARE_WITH_TIMEOUT(st.sim()->countOf(49), 1, ReadTimeout); // WRITEXFER
    // The loop keeps the payload of the last WRITEXFER (49) request; the wait above guarantees
    // there is exactly one.
    QByteArray payload;
    for (const SimRequest &req : st.sim()->requestLog())
        if (req.command == 49)
            payload = req.payload;
    SimGroups::Transfer sent;
    QVERIFY(SimGroups::decode(payload, &sent));
    // Writing adds the drop back: 0 + 600 = 600 and 1000 + 600 = 1600. Both shutdown levels, set
    // to 0, go out as 600.
    QCOMPARE(int(sent.xferAnalogSetpointMin), 600);
    QCOMPARE(int(sent.xferAnalogSetpointMax), 1600);
    QCOMPARE(int(sent.xferAnalogShutdownOff), 600);
    QCOMPARE(int(sent.xferAnalogShutdownOn), 600);
    QCOMPARE(int(sent.xferTriacSetpointMin), 0); // phase-cut levels carry no drop
    // the completion box comes once, then the verification read
    QTRY_COMPARE_WITH_TIMEOUT(st.dialogs().boxes.size(), 1, ReadTimeout);
    QVERIFY(st.dialogs().boxes.at(0).text.startsWith(
        QLatin1String("Driver Programmed with new output values... \n")));
    // After the box, the verification read must settle with verifyProgramming() at 0.
    QTRY_VERIFY_WITH_TIMEOUT(gui->driverSettled(), ReadTimeout);
    QCOMPARE(gui->verifyProgramming(), quint64(0));
}

NUV_TEST_MAIN(TestReadCycleEndToEnd)
#include "tst_readcycleendtoend.moc"
