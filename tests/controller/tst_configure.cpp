/*
 * Tests how the controller configures a driver, using a simulated station. The pure text-to-value
 * conversions and the model normalisation are checked directly. The other tests drive whole runs:
 * a NUVGUI controller reads a simulated driver, is handed a configuration or the editor's values,
 * writes the setting groups and reads them back to verify them. Each run test builds a SimStation
 * from a driver profile and waits in readDriver until the driver is settled. It then clears the
 * simulator's log so that only the run's commands remain. Finally it compares the logged commands
 * and payloads, the status text, the notification colour, the dialog boxes and the verification
 * code. Faults injected into the simulator, such as an unanswered command or a value the driver
 * keeps, drive the error paths.
 */
#include "configtext.h"
#include "drivercommand.h"
#include "driverparameters.h"
#include "drivervalues.h"
#include "grouppayloads.h"
#include "nuvgui.h"
#include "programmingcheck.h"
#include "settinggroup.h"
#include "simstation.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace DriverCommand;

namespace
{
// Upper bound in milliseconds for every qWaitFor and QTRY wait here, so a run that never finishes
// fails the test instead of hanging it.
constexpr int Timeout = 15000;
// Half the wait an unlisted family gets before its verification read: a mark
// that read passes only if it waited, and never reaches if it did not.
constexpr int HalfTheFamilysWaitMs = 1000;
using Commands = QVector<quint8>;

// The station's stored configuration for a model type, used as the base that single tests then
// override key by key.
QJsonObject configFor(const QString &type)
{
    return SimStation::standardConfig(type);
}

// The write commands after `from` in the log, in order.
Commands writesIn(const QVector<quint8> &log)
{
    // Keeps only the six command codes counted as writes, in log order and with duplicates kept,
    // so a resent write shows up twice in the result.
    Commands out;
    for (quint8 c : log)
        if (c == 8 || c == 15 || c == 18 || c == 32 || c == 40 || c == 49)
            out << c;
    return out;
}
} // namespace

// Each slot with a _data partner runs once per row that the partner adds.
class TestConfigure : public QObject
{
    Q_OBJECT

private slots:
    void conversions_data();
    void conversions();
    void modelNormalisation_data();
    void modelNormalisation();
    void storedConfigurationRunsTheWholeSequence_data();
    void storedConfigurationRunsTheWholeSequence();
    void unansweredWriteIsResentAfterBarcodeAndModel_data();
    void unansweredWriteIsResentAfterBarcodeAndModel();
    void keptValueShowsItsMismatchBit();
    void otherModelWritesNothing();
    void constantVoltageClampAndConstantCurrentVoltageRule();
    void announcedPlanIsWhatTheDriverReceives_data();
    void announcedPlanIsWhatTheDriverReceives();
    void editorProgramIsJudgedByItsVerificationRead_data();
    void editorProgramIsJudgedByItsVerificationRead();
    void driverLostBeforeItsVerdictIsNeverProgrammed();

private:
    // Returns null when the driver does not settle within Timeout, so every caller checks the
    // pointer with QVERIFY before using it.
    NUVGUI *readDriver(SimStation &st);
};

void TestConfigure::conversions_data()
{
    // Each row gives a configuration key, its text and the expected integer; the shape of the key
    // picks the converter in conversions().
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("value");
    QTest::newRow("aSpMin volts to mV") << "aSpMin"
                                        << "1.5" << 1500u;
    // 0.0005 V is 0.5 mV, which must round up to 1.
    QTest::newRow("aShOn rounds half up") << "aShOn"
                                          << "0.0005" << 1u;
    // Both degree rows scale by the same factor: 162 gives 9000 and 27 gives 1500, about 55.56 per
    // degree.
    QTest::newRow("tSpMax degrees") << "tSpMax"
                                    << "162" << 9000u;
    QTest::newRow("tSpMin degrees") << "tSpMin"
                                    << "27" << 1500u;
    QTest::newRow("tShOff zero") << "tShOff"
                                 << "0" << 0u;
    // Non-numeric or empty text gives 0 from every converter; "3x" is rejected whole rather than
    // read as 3.
    QTest::newRow("non-number scaled") << "aSpMax"
                                       << "nine" << 0u;
    QTest::newRow("non-number integer") << "aFuncNum"
                                        << "3x" << 0u;
    QTest::newRow("integer") << "tFuncNum"
                             << "65535" << 65535u;
    QTest::newRow("empty") << "aOutMin"
                           << "" << 0u;
}

void TestConfigure::conversions()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(uint, value);
    uint got = 0;
    // An 'a' key containing "Sp" or "Sh" is converted from volts to millivolts, and a 't' key
    // containing them from degrees; every other key, such as "aFuncNum" or "tFuncNum", is a plain
    // integer.
    if (key.startsWith('a') && (key.contains("Sp") || key.contains("Sh")))
        got = ConfigText::voltsToMillivolts(text);
    else if (key.startsWith('t') && (key.contains("Sp") || key.contains("Sh")))
        got = ConfigText::degreesToAngle(text);
    else
        got = uint(ConfigText::toInteger(text));
    QCOMPARE(got, value);
}

void TestConfigure::modelNormalisation_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("model");
    // A trailing "-ISO", a one-letter "-S" or "-T" and the pair "-T-ISO" are stripped; a longer
    // segment such as "-SX" is kept, and a model without suffix comes back unchanged.
    QTest::newRow("ISO") << "VQD50W-1200-42-ISO"
                         << "VQD50W-1200-42";
    QTest::newRow("S segment at the end") << "VQD50W-1200-42-S"
                                          << "VQD50W-1200-42";
    QTest::newRow("T segment then ISO") << "VQD50W-1200-42-T-ISO"
                                        << "VQD50W-1200-42";
    QTest::newRow("longer segment kept") << "VQD50W-1200-42-SX"
                                         << "VQD50W-1200-42-SX";
    QTest::newRow("plain") << "VQD50W-1200-42"
                           << "VQD50W-1200-42";
}

void TestConfigure::modelNormalisation()
{
    QFETCH(QString, type);
    QFETCH(QString, model);
    QCOMPARE(ConfigText::normaliseModel(type), model);
}

NUVGUI *TestConfigure::readDriver(SimStation &st)
{
    NUVGUI *gui = st.createController();
    // qWaitFor runs the event loop, so the simulated driver can answer the controller's read while
    // the test waits.
    if (!QTest::qWaitFor([&] { return gui->driverSettled(); }, Timeout))
        return nullptr;
    return gui;
}

void TestConfigure::storedConfigurationRunsTheWholeSequence_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("engineering");
    QTest::addColumn<Commands>("writes");
    QTest::addColumn<bool>("nfcWait");
    // Columns: the profile file, a firmware override, whether engineering values may be written,
    // the expected writes and whether the verification read must wait. With engineering allowed,
    // write 32 is expected as well; without it the driver's own values stand and 32 is not sent.
    QTest::newRow("NTC family, engineering values")
        << "mv5_ntc_crc.json"
        << "" << true << Commands{18, 32, 40, 15, 49} << false;
    QTest::newRow("NTC family, driver's own engineering values")
        << "mv5_ntc_crc.json"
        << "" << false << Commands{18, 40, 15, 49} << false;
    // The firmware is replaced so that the driver belongs to a family outside the listed ones, and
    // the row expects a delay before its verification read.
    QTest::newRow("unlisted family waits 2 s")
        << "mv5_ntc_crc.json"
        << "MV5DCO_NTC_2.0.1" << false << Commands{18, 40, 15, 49} << true;
}

void TestConfigure::storedConfigurationRunsTheWholeSequence()
{
    QFETCH(QString, file);
    QFETCH(QString, firmware);
    QFETCH(bool, engineering);
    QFETCH(Commands, writes);
    QFETCH(bool, nfcWait);
    DriverProfile p = SimStation::profile(file);
    // An empty firmware keeps the profile's own.
    if (!firmware.isEmpty())
        p.firmware = firmware;
    SimStation st({p});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = readDriver(st);
    QVERIFY(gui);
    // Cleared after the initial read, so the log and writesIn see only this run's commands.
    st.sim()->clearLog();
    gui->setAllowedToEditEngParams(engineering);

    QStringList texts;
    // Records each distinct readingProgramming text in order; a signal that leaves the text
    // unchanged adds nothing.
    connect(gui, &NUVGUI::displayChanged, this, [&] {
        if (texts.isEmpty() || texts.last() != gui->readingProgramming())
            texts << gui->readingProgramming();
    });
    QSignalSpy booked(gui->fixtureController(), &FixtureController::configDone);
    QSignalSpy lotDone(gui, &NUVGUI::lotConfigurationDone);
    // from the last write's arrival: the mark, and the verification read's start
    QStringList afterLastWrite;
    // The singleShot below runs in the context of markLife, so a timer still pending when the test
    // returns is dropped and never touches afterLastWrite.
    QObject markLife; // no mark after the test
    connect(st.sim(), &DriverSimulator::commandReceived, this, [&](quint8 cmd) {
        // Only the first WRITEXFER starts the timeline; a resend finds the list no longer empty
        // and starts no second timer.
        if (cmd == WRITEXFER && afterLastWrite.isEmpty()) {
            afterLastWrite << QStringLiteral("last write");
            // The mark lands 1000 ms after the last write, so whether it comes before or after
            // "verification read" tells whether the read waited.
            QTimer::singleShot(HalfTheFamilysWaitMs, &markLife,
                               [&] { afterLastWrite << QStringLiteral("mark"); });
        }
        // The first READFW after the last write is taken as the verification read; later ones are
        // not recorded.
        if (cmd == READFW && !afterLastWrite.isEmpty() &&
            !afterLastWrite.contains(QStringLiteral("verification read")))
            afterLastWrite << QStringLiteral("verification read");
    });
    gui->configDriver(configFor(p.model));
    // Checked at once after configDriver, before the event loop runs, so these show the state as
    // the run begins.
    QCOMPARE(gui->reportFile(), QStringLiteral("Programming Connected Driver"));
    QCOMPARE(gui->notificationColor(), QStringLiteral("blue"));
    QCOMPARE(gui->confOprCurr(), ushort(900));

    // The completion box appears exactly once for a run the driver took.
    QTRY_COMPARE_WITH_TIMEOUT(st.dialogs().boxes.size(), 1, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(gui->driverSettled(), Timeout);
    QCOMPARE(writesIn(st.sim()->commandLog()), writes);
    // Compared from "PROGRAMMING" on, so texts shown during the initial read do not count.
    QCOMPARE(texts.mid(texts.indexOf("PROGRAMMING")),
             (QStringList{"PROGRAMMING", "PROGRAMMING DONE", "READING", "READDONE"}));
    // the family's wait sits between the last write and the verification read;
    // other families read at once
    QTRY_COMPARE_WITH_TIMEOUT(afterLastWrite.size(), 3, Timeout);
    if (nfcWait)
        QCOMPARE(afterLastWrite, (QStringList{"last write", "mark", "verification read"}));
    else
        QCOMPARE(afterLastWrite, (QStringList{"last write", "verification read", "mark"}));
    // A verification code of 0 means every compared value read back as written.
    QCOMPARE(gui->verifyProgramming(), quint64(0));
    QCOMPARE(int(gui->displayRecord()->oprCurr()), 900);
    QCOMPARE(gui->notificationColor(), QStringLiteral("transparent"));
    // outside a lot nothing is booked or logged
    QCOMPARE(booked.count(), 0);
    QCOMPARE(lotDone.count(), 0);
    QVERIFY(QDir(gui->dataFolder()).entryList({"*.csv"}, QDir::Files).isEmpty());
}

void TestConfigure::unansweredWriteIsResentAfterBarcodeAndModel_data()
{
    QTest::addColumn<int>("write");
    QTest::addColumn<Commands>("writes"); // the run's writes, the resend included
    // Columns: the write the driver ignores once, and the run's whole write sequence, in which
    // that write appears twice.
    QTest::newRow("first write") << int(WRITECURRENT)
                                 << Commands{WRITECURRENT, WRITECURRENT, WRITENTC, WRITEVOLT,
                                             WRITEXFER};
    QTest::newRow("a middle write")
        << int(WRITENTC) << Commands{WRITECURRENT, WRITENTC, WRITENTC, WRITEVOLT, WRITEXFER};
    QTest::newRow("last write") << int(WRITEXFER)
                                << Commands{WRITECURRENT, WRITENTC, WRITEVOLT, WRITEXFER,
                                            WRITEXFER};
}

void TestConfigure::unansweredWriteIsResentAfterBarcodeAndModel()
{
    QFETCH(int, write);
    QFETCH(Commands, writes);
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = readDriver(st);
    QVERIFY(gui);
    gui->setAllowedToEditEngParams(false);
    // the driver stays silent to this write once, and does not carry it out
    QString error;
    // The simulator leaves this one command unanswered once and does not carry it out.
    QVERIFY2(st.sim()->inject(SimFault::noAnswer(quint8(write), 1), &error), qPrintable(error));
    // Cleared after the fault is armed, so the log holds only the run.
    st.sim()->clearLog();
    gui->configDriver(configFor(QStringLiteral("VQD50W-1200-42")));

    QTRY_COMPARE_WITH_TIMEOUT(st.dialogs().boxes.size(), 1, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(gui->driverSettled(), Timeout);
    const Commands log = st.sim()->commandLog();
    QCOMPARE(writesIn(log), writes);
    // another driver may have come meanwhile: who is there is asked before
    // the write goes again, barcode first, then model, and nothing is written
    const int lost = log.indexOf(quint8(write));
    const int resent = log.indexOf(quint8(write), lost + 1);
    const Commands between = log.mid(lost + 1, resent - lost - 1);
    QStringList shown;
    for (quint8 c : between)
        shown << QString::number(c);
    // A barcode read must come first in that slice, and a model read after it.
    const int barcode = between.indexOf(READBARCODE);
    QVERIFY2(
        barcode >= 0 && between.indexOf(READMODEL, barcode + 1) > barcode,
        qPrintable(QStringLiteral("asked between the write and its resend: ") + shown.join(' ')));
    QVERIFY(writesIn(between).isEmpty());
    // and the run ends as it would have without the lost answer
    QCOMPARE(gui->verifyProgramming(), quint64(0));
    QCOMPARE(int(gui->displayRecord()->oprCurr()), 900);
}

void TestConfigure::keptValueShowsItsMismatchBit()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = readDriver(st);
    QVERIFY(gui);
    QString error;
    // The driver keeps its own ntcTop once against the write; inserting "4000" makes the value
    // sent differ from the one that stays.
    QVERIFY2(st.sim()->inject(SimFault::keep(QStringLiteral("ntcTop"), 1), &error),
             qPrintable(error));
    QJsonObject cfg = configFor(QStringLiteral("VQD50W-1200-42"));
    cfg.insert("ntcTop", "4000");
    gui->configDriver(cfg);
    // Red and settled are awaited together, so the checks below run after the verification read
    // has given its verdict.
    QTRY_VERIFY_WITH_TIMEOUT(
        gui->notificationColor() == QLatin1String("red") && gui->driverSettled(), Timeout);
    // "ntcTop" is compared 32nd of 34: bit 2 of the mask, bit 4 of the result
    QCOMPARE(gui->verifyProgramming(), quint64(1) << 4);
    QCOMPARE(gui->fixtureController()->mismatchText(), QStringLiteral("ntcTop"));
    // outside a lot the operator is told so, and never that it was programmed
    QCOMPARE(gui->reportFile(),
             QStringLiteral("Programming Error, read check failed!! \nThe driver did not take: "
                            "ntcTop"));
    // A run the driver did not take gets no completion box.
    QVERIFY(st.dialogs().boxes.isEmpty());
}

void TestConfigure::otherModelWritesNothing()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = readDriver(st);
    QVERIFY(gui);
    st.sim()->clearLog();
    // A configuration for another model than the one connected.
    gui->configDriver(configFor(QStringLiteral("VQD30W-0700-42")));
    QCOMPARE(gui->reportFile(),
             QStringLiteral("Incompatible driver or No driver found!\nRequested to configure "
                            "VQD30W-0700-42\nActual connected Driver is VQD50W-1200-42"));
    QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
    // The run never reaches Programming, so nothing is sent.
    QVERIFY(gui->whatsHappening() != NUVGUI::Programming);
    // Waiting for two probes gives the controller time to act before the log is checked for
    // writes.
    QVERIFY(st.waitForProbes(2));
    QVERIFY(writesIn(st.sim()->commandLog()).isEmpty());
    // "engineering" other than "Factory": ignored without a message
    QJsonObject user = configFor(QStringLiteral("VQD50W-1200-42"));
    user.insert("engineering", "User");
    // The report is cleared first so that an empty report afterwards shows that no message was
    // set.
    gui->setReportFile(QString());
    gui->configDriver(user);
    QVERIFY(gui->reportFile().isEmpty());
    QVERIFY(gui->whatsHappening() != NUVGUI::Programming);
}

void TestConfigure::constantVoltageClampAndConstantCurrentVoltageRule()
{
    {
        DriverProfile p = SimStation::profile("mv5_cv.json");
        // The driver's high maximum becomes 48000 mV; the configuration then asks 50000 operating
        // and 52000 maximum, and both values come out clamped to 48000.
        QVERIFY(p.setFieldValue("himaxVolt", 48000));
        SimStation st({p});
        QVERIFY2(st.ok(), qPrintable(st.error()));
        NUVGUI *gui = readDriver(st);
        QVERIFY(gui);
        QVERIFY(gui->cvAware());
        gui->setAllowedToEditEngParams(false);
        QJsonObject cfg = configFor(p.model);
        cfg.insert("oprVolt", "50000");
        cfg.insert("maxVolt", "52000");
        cfg.insert("range", "Single");
        gui->configDriver(cfg);
        QCOMPARE(gui->writeValues().confOprVolt, ushort(48000));
        QCOMPARE(gui->writeValues().confLowMaxVolt, ushort(48000));
        // "Single" is written as range 1.
        QCOMPARE(gui->writeValues().confRange, ushort(1));
        QCOMPARE(gui->confOprVolt(), ushort(48000));
    }
    {
        SimStation st({SimStation::profile("mv5_ntc_crc.json")});
        QVERIFY2(st.ok(), qPrintable(st.error()));
        NUVGUI *gui = readDriver(st);
        QVERIFY(gui);
        QVERIFY(!gui->cvAware());
        // A driver that is not CV aware: "High" is written as range 2, and the operating voltage
        // takes maxVoltHi, 44, instead of oprVolt, 30.
        QJsonObject cfg = configFor(QStringLiteral("VQD50W-1200-42"));
        cfg.insert("oprVolt", "30");
        cfg.insert("maxVolt", "40");
        cfg.insert("maxVoltHi", "44");
        cfg.insert("range", "High");
        gui->configDriver(cfg); // engineering values from the configuration
        QCOMPARE(gui->writeValues().confRange, ushort(2));
        QCOMPARE(gui->writeValues().confOprVolt, ushort(44)); // the high range's maximum
    }
}

void TestConfigure::announcedPlanIsWhatTheDriverReceives_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("engineering");
    QTest::addColumn<QString>("oprVolt"); // the configuration's, when not its own
    // Columns: the profile, whether engineering values may be written, and an oprVolt that
    // replaces both oprVolt and maxVolt when not empty.
    QTest::newRow("NTC family, factory values") << "mv5_ntc_crc.json" << true << "";
    QTest::newRow("NTC family, driver's own") << "mv5_ntc_crc.json" << false << "";
    QTest::newRow("MV1, factory values") << "mv1_plain.json" << true << "";
    QTest::newRow("TRIAC family, driver's own") << "mv5hp_triac_crc.json" << false << "";
    // 65000 is above the CV profile's maximum, so plan and writes must both carry the clamped
    // value.
    QTest::newRow("CV above its maximum, driver's own") << "mv5_cv.json" << false << "65000";
    QTest::newRow("HP CV, factory values") << "mv5hp_ntc_cv.json" << true << "30000";
}

// What the station announces before a run (the dry run shows it) is, group
// by group, what the driver receives in the run's writes.
void TestConfigure::announcedPlanIsWhatTheDriverReceives()
{
    QFETCH(QString, file);
    QFETCH(bool, engineering);
    QFETCH(QString, oprVolt);
    const DriverProfile p = SimStation::profile(file);
    SimStation st({p});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = readDriver(st);
    QVERIFY(gui);
    gui->setAllowedToEditEngParams(engineering);
    QJsonObject cfg = configFor(p.model);
    if (!oprVolt.isEmpty()) {
        cfg.insert("oprVolt", oprVolt);
        cfg.insert("maxVolt", oprVolt);
    }
    // The plan is taken before the log is cleared, so any traffic of its own is not counted as
    // part of the run.
    const WritePlan::Plan plan = gui->writePlan(cfg);
    st.sim()->clearLog();
    gui->configDriver(cfg);
    // The first READFW marks the verification read, after which no more writes belong to the run.
    QTRY_VERIFY_WITH_TIMEOUT(st.sim()->countOf(READFW) > 0, Timeout);

    QVector<QPair<quint8, QByteArray>> expected;
    // Builds the expected writes group by group in write order: SoftStart only when the plan
    // includes it, Ntc only when the driver is NTC aware, Transfer only when it is transfer aware,
    // and every other group always. Each payload is the group's words, taken from the plan's
    // values and the diode drop, then encoded.
    for (SettingGroup g : SettingGroups::WriteOrder) {
        const bool written = g == SettingGroup::SoftStart  ? plan.withSoftStart
                             : g == SettingGroup::Ntc      ? gui->ntcAware()
                             : g == SettingGroup::Transfer ? gui->xferAware()
                                                           : true;
        if (written)
            expected << qMakePair(
                SettingGroups::info(g).writeCommand,
                GroupPayloads::encode(DriverValues::words(g, plan.values, gui->diodeDrop())));
    }
    // the run's writes, up to its verification read
    QVector<QPair<quint8, QByteArray>> received;
    // Collects the write requests up to the first READFW; a write repeated with the same command
    // and payload right after itself is counted once.
    for (const SimRequest &r : st.sim()->requestLog()) {
        if (r.command == READFW)
            break;
        // a write sent again after a late answer is the same write
        if (SettingGroups::byWriteCommand(r.command) &&
            (received.isEmpty() || received.last() != qMakePair(r.command, r.payload)))
            received << qMakePair(r.command, r.payload);
    }
    QCOMPARE(received, expected);
}

void TestConfigure::editorProgramIsJudgedByItsVerificationRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("copies");
    QTest::addColumn<QString>("keep"); // a value the driver keeps against every write
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("outMin"); // -1: as read
    QTest::addColumn<QString>("differs");
    // MV1 with a real high range; 5 % of 1050 mA of 1200 mA is 438
    const QString mv1 = QStringLiteral("fixture:mv1_ntc.json");
    const QString mv5 = QStringLiteral("mv5_ntc_crc.json");
    QTest::newRow("High chosen, separate copies") << mv1 << "separate"
                                                  << "" << 2 << -1 << "";
    QTest::newRow("High chosen, shared copies") << mv1 << "shared"
                                                << "" << 2 << -1 << "";
    QTest::newRow("5 % minimum, separate copies") << mv5 << "separate"
                                                  << "" << 1 << 438 << "";
    QTest::newRow("5 % minimum, shared copies") << mv5 << "shared"
                                                << "" << 1 << 438 << "";
    // In these rows the driver keeps one field against every write, so the verification read names
    // that field as differing.
    QTest::newRow("High chosen, soft-start range kept") << mv1 << "separate"
                                                        << "softStart.range" << 2 << -1 << "range";
    QTest::newRow("5 % minimum, soft-start minimum kept")
        << mv5 << "separate"
        << "softStart.xferAnalogOutputMin" << 1 << 438 << "xferAnalogOutputMin";
    QTest::newRow("High chosen, shared range kept") << mv1 << "shared"
                                                    << "range" << 2 << -1 << "range";
}

// The editor's "Program" as the window hands it over: every edited value, the
// driver's own for the rest, confRange last. Outside a lot the operator hears
// of it only from the verification read: the completion box when the driver
// holds the program in every copy, the names that differ in red when not.
void TestConfigure::editorProgramIsJudgedByItsVerificationRead()
{
    QFETCH(QString, file);
    QFETCH(QString, copies);
    QFETCH(QString, keep);
    QFETCH(int, range);
    QFETCH(int, outMin);
    QFETCH(QString, differs);
    const QString fixture = QStringLiteral("fixture:");
    DriverProfile p;
    // The part after "fixture:" is a file name under NUV_FIXTURES_DIR/editor, and a failed load
    // fails the test with its error.
    if (!file.startsWith(fixture)) {
        p = SimStation::profile(file);
    } else {
        QString error;
        QVERIFY2(DriverProfile::load(QStringLiteral(NUV_FIXTURES_DIR "/editor/") +
                                         file.mid(fixture.size()),
                                     &p, &error),
                 qPrintable(error));
    }
    // "separate" or "shared" sets how the simulated driver holds its copies of the values.
    QVERIFY(DriverProfile::copiesFromName(copies, &p.copies));
    // The soft-start group before the run; the payload expected later is this group with only
    // range and output minimum replaced.
    const SimGroups::SoftStart before = p.softStart;
    bool verifiedFirst = false; // outlives the station, whose dialogs set it
    SimStation st({p});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = readDriver(st);
    QVERIFY(gui);
    QString error;
    if (!keep.isEmpty())
        QVERIFY2(st.sim()->inject(QStringLiteral("keep:field=") + keep, &error), qPrintable(error));
    st.sim()->clearLog();

    // what stands when the operator is told
    st.dialogs().onBox = [&](const ScriptedDialogs::Box &) {
        const QVector<quint8> log = st.sim()->commandLog();
        const int lastWrite = log.lastIndexOf(49);
        verifiedFirst = !gui->fixtureController()->verifyPending() && lastWrite >= 0 &&
                        log.indexOf(30, lastWrite) > lastWrite; // READSOFTSTART, read last
    };

    gui->setAllowedToEditEngParams(false); // as the window does when the editor closes
    const DriverParameters *r = gui->displayRecord();
    // Sets every setting value except range, the way the editor does: the property is "conf" plus
    // the name with its first letter capitalised, e.g. "xferAnalogOutputMin" becomes
    // "confXferAnalogOutputMin". setProperty returns false for a name without a declared property,
    // which fails the test with that name.
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        const QString name = QLatin1String(v.name);
        if (v.origin != DriverValues::Origin::Setting || name == QLatin1String("range"))
            continue;
        const QByteArray property =
            "conf" + name.left(1).toUpper().toLatin1() + name.mid(1).toLatin1();
        QVERIFY2(gui->setProperty(property.constData(), uint(v.read(*r))), property.constData());
    }
    // -1 keeps the output minimum as read from the driver.
    const uint wantedOutMin = outMin >= 0 ? uint(outMin) : r->xferAnalogOutputMin();
    gui->setConfXferAnalogOutputMin(wantedOutMin);
    // Range goes last, as the window hands it over; by the next line the controller must already
    // be programming.
    gui->setConfRange(ushort(range));
    QCOMPARE(gui->whatsHappening(), NUVGUI::Programming);
    // Waits for both settled and no pending verification, so the verdict is in.
    QTRY_VERIFY_WITH_TIMEOUT(gui->driverSettled() && !gui->fixtureController()->verifyPending(),
                             Timeout);

    // every group that carries an edited value is written, the soft-start
    // group with the driver's own engineering values
    const Commands written = writesIn(st.sim()->commandLog());
    // The first two writes must be 18 then 32; 15 and 49 must come somewhere after them.
    QCOMPARE(written.mid(0, 2), (Commands{18, 32}));
    for (quint8 c : {15, 49})
        QVERIFY(written.contains(c));
    SimGroups::SoftStart sent;
    // Each command-32 payload is decoded into sent, so the last one sent is what gets compared;
    // comparing hex makes a mismatch readable in the output.
    for (const SimRequest &req : st.sim()->requestLog())
        if (req.command == 32)
            QVERIFY(SimGroups::decode(req.payload, &sent));
    SimGroups::SoftStart expected = before;
    expected.range = quint16(range);
    expected.xferAnalogOutputMin = quint16(wantedOutMin);
    QCOMPARE(SimGroups::encode(sent).toHex(), SimGroups::encode(expected).toHex());

    // 0 means the verification read agreed; any other code must fail ProgrammingCheck::agrees.
    const quint64 code = gui->verifyProgramming();
    if (differs.isEmpty()) {
        QCOMPARE(code, quint64(0));
        // the box comes once the read's handler has returned
        QTRY_COMPARE(st.dialogs().boxes.size(), 1);
        QVERIFY(st.dialogs().boxes.first().text.startsWith(
            QLatin1String("Driver Programmed with new output values... \n")));
        QVERIFY2(verifiedFirst, "the completion box came before the verification read");
        QCOMPARE(gui->notificationColor(), QStringLiteral("transparent"));
        QVERIFY(gui->reportFile().isEmpty());
        // the edit stands in every copy the driver has
        const DriverProfile d = st.sim()->driver();
        // Every copy of range and output minimum the driver holds must carry the edit, whether the
        // copies are shared or separate.
        for (const char *g : {"voltage.range", "current.range", "softStart.range"}) {
            int v = -1;
            QVERIFY(d.fieldValue(QLatin1String(g), &v));
            QVERIFY2(v == range, g);
        }
        for (const char *g : {"transfer.xferAnalogOutputMin", "softStart.xferAnalogOutputMin"}) {
            int v = -1;
            QVERIFY(d.fieldValue(QLatin1String(g), &v));
            QVERIFY2(uint(v) == wantedOutMin, g);
        }
        QCOMPARE(int(r->range()), range);
        QCOMPARE(r->xferAnalogOutputMin(), wantedOutMin);
    } else {
        QVERIFY(!ProgrammingCheck::agrees(code));
        QCOMPARE(gui->fixtureController()->mismatchText(), differs);
        QVERIFY2(st.dialogs().boxes.isEmpty(), "a program the driver did not take was announced");
        QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
        QCOMPARE(gui->reportFile(), QStringLiteral("Programming Error, read check failed!! \n"
                                                   "The driver did not take: ") +
                                        differs);
    }
    QVERIFY(!gui->lotRunning());
    QVERIFY(QDir(gui->dataFolder()).entryList({"*.csv"}, QDir::Files).isEmpty());
}

// The verification read never ends: no "programmed", and the operator is not
// left with "Programming Connected Driver".
void TestConfigure::driverLostBeforeItsVerdictIsNeverProgrammed()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = readDriver(st);
    QVERIFY(gui);
    QString error;
    // Every READSOFTSTART goes unanswered, so the verification read never completes.
    QVERIFY2(st.sim()->inject(QStringLiteral("no-answer:cmd=READSOFTSTART"), &error),
             qPrintable(error));
    gui->setAllowedToEditEngParams(false);
    // Setting the current and then the range starts a run without configDriver, and at once the
    // report shows programming.
    gui->setConfOprCurr(900);
    gui->setConfRange(1);
    QCOMPARE(gui->reportFile(), QStringLiteral("Programming Connected Driver"));
    QTRY_COMPARE_WITH_TIMEOUT(gui->notificationColor(), QStringLiteral("red"), Timeout);
    QCOMPARE(gui->reportFile(),
             QStringLiteral("Programming Error, program not verified!! \nThe driver was lost "
                            "before its verification read: program it again."));
    // Command 32 went out exactly once.
    QVERIFY(st.sim()->countOf(32) == 1); // it was written, only not read back
    // Once faults are cleared the driver answers again; after it settles, the lost verdict must
    // still stand: red, and no completion box.
    st.sim()->clearFaults();
    QTRY_VERIFY_WITH_TIMEOUT(gui->driverSettled(), Timeout);
    QVERIFY(st.dialogs().boxes.isEmpty());
    QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
}

NUV_TEST_MAIN(TestConfigure)
#include "tst_configure.moc"
