/*
 * Runs the real link stack (TULSerial, DriverMessage and the serial port) against a
 * DriverSimulator loaded from a driver profile file. The simulator runs in this thread or in a
 * SimulatorHost thread. exchange() sends one command and blocks in an event loop until it
 * succeeds, fails or times out. The simulator's request log is then checked for the order of
 * commands and which of them carried a CRC. Faults injected into the simulator exercise noise,
 * split or late answers, wrong CRCs, NACKs and missing answers. Tests that unplug or replug check
 * how the link copes with a driver going away or changing. cleanup() resets the members in reverse
 * order, so the message object goes before the serial link it was built on.
 */
#include "testenvironment.h"

#include "drivercommand.h"
#include "drivermessage.h"
#include "driversimulator.h"
#include "simgroups.h"
#include "simulatorhost.h"
#include "testfiles.h"
#include "tulserial.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace DriverCommand;

// The configurator's real link (TULSerial, DriverMessage, QSerialPort)
// against the simulated adapter over a pseudo-terminal.
class TestLinkOnSim : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void fullReadExchange_data();
    void fullReadExchange();
    void writeThenReadBack_data();
    void writeThenReadBack();
    void crcModeFollowsLastResponse();
    void deliveredDespiteFault_data();
    void deliveredDespiteFault();
    void nackIsResentAfterItsInterval();
    void noAnswerFailsAfterThreeTransmissions();
    void unplugThenReplugAsAnotherDriver();

private:
    // Simulator (in this thread or in a host thread) with the link open on it.
    bool setUpRig(const DriverProfile &profile, bool threaded = false, bool paced = false);
    void onSim(const std::function<void(DriverSimulator *)> &fn);
    QVector<SimRequest> requests() const;
    // Sends one command as the controller does; true on messageSucceeded.
    bool exchange(quint8 cmd, const QByteArray &payload = {}, QByteArray *response = nullptr);

    std::unique_ptr<DriverSimulator> m_sim;
    std::unique_ptr<SimulatorHost> m_host;
    std::unique_ptr<TULSerial> m_serial;
    std::unique_ptr<DriverMessage> m_msg;
};

namespace
{
using TestFiles::driverFile;

DriverProfile load(const QString &name)
{
    DriverProfile p;
    QString error;
    if (!DriverProfile::load(driverFile(name), &p, &error))
        qFatal("%s", qPrintable(error));
    return p;
}

// The firmware text as the read cycle takes it: up to the zero byte, CRC
// bytes excluded, less the two checksum characters of a checksum-aware driver.
QString firmwareOf(const QByteArray &packet, bool checksumAware, QString *checksum)
{
    QString text = GroupPayloads::responseText(packet);
    // The checksum is the last two characters of the text. It is written only for a checksum-aware
    // profile, and otherwise left as it was.
    if (checksumAware) {
        *checksum = text.right(2);
        text.chop(2);
    }
    return text;
}
} // namespace

void TestLinkOnSim::cleanup()
{
    m_msg.reset();
    m_serial.reset();
    m_host.reset();
    m_sim.reset();
}

bool TestLinkOnSim::setUpRig(const DriverProfile &profile, bool threaded, bool paced)
{
    QString error;
    QString path;
    // In threaded mode the SimulatorHost owns the simulator and m_sim stays empty. Tests that call
    // m_sim directly therefore use the default in-thread rig.
    if (threaded) {
        m_host.reset(new SimulatorHost);
        if (!m_host->start(profile, &error)) {
            qWarning() << error;
            return false;
        }
        m_host->setPaced(paced);
        path = m_host->devicePath();
    } else {
        m_sim.reset(new DriverSimulator);
        m_sim->setDriver(profile);
        m_sim->setPaced(paced);
        if (!m_sim->start(&error)) {
            qWarning() << error;
            return false;
        }
        path = m_sim->devicePath();
    }
    m_serial.reset(new TULSerial);
    m_msg.reset(new DriverMessage(m_serial.get()));
    // The spy is checked right after openPort, with no event loop in between. The rig only counts
    // as ready if connected is emitted during openPort itself.
    QSignalSpy connected(m_serial.get(), &TULSerial::connected);
    m_serial->openPort(path);
    return connected.count() == 1 && m_serial->isOpen();
}

void TestLinkOnSim::onSim(const std::function<void(DriverSimulator *)> &fn)
{
    if (m_host)
        m_host->run(fn);
    else
        fn(m_sim.get());
}

QVector<SimRequest> TestLinkOnSim::requests() const
{
    // The log comes from whichever simulator this rig created.
    return m_host ? m_host->requestLog() : m_sim->requestLog();
}

bool TestLinkOnSim::exchange(quint8 cmd, const QByteArray &payload, QByteArray *response)
{
    bool succeeded = false;
    bool failed = false;
    // an event loop rather than polling: every chunk is read the moment it arrives
    QEventLoop loop;
    // Both handlers are connected before sending. A result emitted during sendMessage is then
    // still caught.
    const auto ok = connect(m_msg.get(), &DriverMessage::messageSucceeded, this, [&] {
        succeeded = true;
        if (response)
            *response = m_msg->response;
        loop.quit();
    });
    const auto ko = connect(m_msg.get(), &DriverMessage::messageFailed, this, [&](quint8) {
        failed = true;
        loop.quit();
    });
    // If neither signal comes, this guard ends the loop after 20 s. exchange then returns false.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    m_msg->sendMessage(cmd, expectedCodeFor(cmd), payload, CODEINDEX, COMMANDRETRIES,
                       COMMANDTIMEOUTSECONDS);
    // The loop only runs if sendMessage has not already settled the command. A result reported
    // synchronously would otherwise leave exec() waiting for the guard timer.
    if (!succeeded && !failed)
        loop.exec();
    // The lambdas capture this call's locals by reference. They must be disconnected before those
    // locals go out of scope, or the next exchange would reach them.
    disconnect(ok);
    disconnect(ko);
    return succeeded;
}

void TestLinkOnSim::fullReadExchange_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("threaded");
    QTest::addColumn<bool>("paced");
    QTest::addColumn<quint32>("runTime"); // 0: the file's

    for (const char *f : {"mv5_ntc_crc.json", "mv5hp_triac_crc.json", "mv1_plain.json",
                          "mv5_cv.json", "unlisted_plain.json"})
        QTest::newRow(f) << QString::fromLatin1(f) << false << false << 0u;
    QTest::newRow("mv5_ntc_crc.json paced") << "mv5_ntc_crc.json" << false << true << 0u;
    QTest::newRow("mv1_plain.json own thread, paced") << "mv1_plain.json" << true << true << 0u;
    // 23205 is 0x5AA5, the start marker, inside the answer
    QTest::newRow("run time 23205") << "mv5_ntc_crc.json" << false << false << 23205u;
    QTest::newRow("run time 23205, paced") << "mv5_ntc_crc.json" << false << true << 23205u;
    QTest::newRow("run time 23205, plain") << "mv1_plain.json" << false << false << 23205u;
}

void TestLinkOnSim::fullReadExchange()
{
    QFETCH(QString, file);
    QFETCH(bool, threaded);
    QFETCH(bool, paced);
    QFETCH(quint32, runTime);
    DriverProfile p = load(file);
    // A non-zero run time replaces the profile's value before the simulator starts, so the
    // simulator answers with it.
    if (runTime)
        p.runTime = runTime;
    QVERIFY(setUpRig(p, threaded, paced));
    QSignalSpy crcErrors(m_serial.get(), &TULSerial::crcErrorDetected);

    QByteArray r;
    // Every read cycle starts with READFW. Its answer sets the link's CRC mode for the commands
    // that follow.
    QVERIFY(exchange(READFW, {}, &r));
    QCOMPARE(m_serial->crcMode(), p.crc);
    QCOMPARE(GroupPayloads::isCrcProtected(r), p.crc);
    QString checksum;
    QCOMPARE(firmwareOf(r, p.checksumAware, &checksum), p.firmware);
    // A checksum-aware driver's firmware text ends with two checksum characters. They are compared
    // separately from the firmware text.
    if (p.checksumAware)
        QCOMPARE(checksum, p.checksum);

    QVERIFY(exchange(READBARCODE, {}, &r));
    QCOMPARE(GroupPayloads::responseText(r), p.barcode);
    QVERIFY(exchange(READMODEL, {}, &r));
    QCOMPARE(GroupPayloads::responseText(r), p.model);

    GroupPayloads::Faults faults;
    QVERIFY(exchange(READFAULTS, {}, &r));
    QVERIFY(SimGroups::decode(GroupPayloads::responseData(r), &faults));
    QCOMPARE(faults.thermalFault, p.faults.thermalFault);
    QCOMPARE(faults.transientFault, p.faults.transientFault);
    quint16 powerFail = 0;
    QVERIFY(exchange(READPOWERFAIL, {}, &r));
    QVERIFY(GroupPayloads::decodePowerFail(GroupPayloads::responseData(r), &powerFail));
    QCOMPARE(powerFail, p.powerFail);
    quint32 readRunTime = 0;
    QVERIFY(exchange(READRUNTIME, {}, &r));
    QVERIFY(GroupPayloads::decodeRunTime(GroupPayloads::responseData(r), &readRunTime));
    QCOMPARE(readRunTime, p.runTime);

    QVector<quint8> sent = {READFW, READBARCODE, READMODEL, READFAULTS, READPOWERFAIL, READRUNTIME};
    // A profile that lists READNTC as unsupported is not asked for it. The expected request order
    // then skips it.
    if (!p.unsupported.contains(READNTC)) {
        QVERIFY(exchange(READNTC, {}, &r));
        QCOMPARE(GroupPayloads::responseData(r), p.groupBytes(QStringLiteral("ntc")));
        SimGroups::Ntc ntc;
        QVERIFY(SimGroups::decode(GroupPayloads::responseData(r), &ntc));
        QCOMPARE(ntc.ntcFunc, p.ntc.ntcFunc);
        sent << READNTC;
    }
    SimGroups::Voltage v;
    QVERIFY(exchange(READVOLT, {}, &r));
    QVERIFY(SimGroups::decode(GroupPayloads::responseData(r), &v));
    QCOMPARE(v.oprVolt, p.voltage.oprVolt);
    QCOMPARE(v.openCktVolt, p.voltage.openCktVolt);
    SimGroups::Current c;
    QVERIFY(exchange(READCURRENT, {}, &r));
    QVERIFY(SimGroups::decode(GroupPayloads::responseData(r), &c));
    QCOMPARE(c.oprCurr, p.current.oprCurr);
    QCOMPARE(c.range, p.current.range);
    SimGroups::Transfer x;
    QVERIFY(exchange(READXFER, {}, &r));
    QVERIFY(SimGroups::decode(GroupPayloads::responseData(r), &x));
    QCOMPARE(SimGroups::encode(x), p.groupBytes(QStringLiteral("transfer")));
    SimGroups::SoftStart s;
    QVERIFY(exchange(READSOFTSTART, {}, &r));
    QVERIFY(SimGroups::decode(GroupPayloads::responseData(r), &s));
    QCOMPARE(s.offsCurr, p.softStart.offsCurr);
    QCOMPARE(s.offsVolt, p.softStart.offsVolt);
    QCOMPARE(SimGroups::encode(s), p.groupBytes(QStringLiteral("softStart")));
    sent << READVOLT << READCURRENT << READXFER << READSOFTSTART;

    QCOMPARE(crcErrors.count(), 0);
    // READFW always travels with a CRC; the rest as the driver's answers left the link
    const QVector<SimRequest> log = requests();
    QCOMPARE(log.size(), sent.size());
    // The log must match the sent commands one for one, in order. The first entry is READFW, which
    // carries a CRC even for a plain driver.
    for (int i = 0; i < log.size(); ++i) {
        QCOMPARE(log[i].command, sent[i]);
        QCOMPARE(log[i].hasCrc(), i == 0 || p.crc);
    }
}

void TestLinkOnSim::writeThenReadBack_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<quint8>("write");
    QTest::addColumn<quint8>("read");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QByteArray>("readBack");

    const DriverProfile crc = load(QStringLiteral("mv5_ntc_crc.json"));
    // Arbitrary field values for each group. A row passes only when these values come back
    // unchanged from the read that follows the write.
    SimGroups::Voltage v{42, 36, 42, 50, 2};
    SimGroups::Current c{1200, 700, 1200, 2};
    SimGroups::SoftStart s{100, 20, 60, 10, -12, -3, 4000, 300, 2, 800, 250};
    SimGroups::Ntc n{9000, 5000, 1000, 40, 2};
    SimGroups::Transfer x{2, 100, 200, 300, 1600, 1700, 8000, 8100, 650, 10, 900, 20};
    const QByteArray model =
        GroupPayloads::encodeModelNumber(QStringLiteral("VQD50W-1050-42"), true);
    QTest::newRow("voltage") << "mv5_ntc_crc.json" << WRITEVOLT << READVOLT << SimGroups::encode(v)
                             << "" << SimGroups::encode(v);
    QTest::newRow("current") << "mv5_ntc_crc.json" << WRITECURRENT << READCURRENT
                             << SimGroups::encode(c) << "" << SimGroups::encode(c);
    QTest::newRow("soft start") << "mv5_ntc_crc.json" << WRITESOFTSTART << READSOFTSTART
                                << SimGroups::encode(s) << "" << SimGroups::encode(s);
    QTest::newRow("ntc") << "mv5_ntc_crc.json" << WRITENTC << READNTC << SimGroups::encode(n) << ""
                         << SimGroups::encode(n);
    QTest::newRow("transfer") << "mv5_ntc_crc.json" << WRITEXFER << READXFER << SimGroups::encode(x)
                              << "" << SimGroups::encode(x);
    QTest::newRow("model, long field") << "mv5_ntc_crc.json" << WRITEMODEL << READMODEL << model
                                       << "" << model; // the driver pads its answer to 32 too
    QTest::newRow("current, plain driver") << "mv1_plain.json" << WRITECURRENT << READCURRENT
                                           << SimGroups::encode(c) << "" << SimGroups::encode(c);
    // The expected read-back copies oprCurr from the profile, not from the written value, because
    // the injected keep fault leaves that field as it was.
    SimGroups::Current kept = c;
    kept.oprCurr = crc.current.oprCurr;
    QTest::newRow("current, oprCurr kept")
        << "mv5_ntc_crc.json" << WRITECURRENT << READCURRENT << SimGroups::encode(c) << "oprCurr"
        << SimGroups::encode(kept);
}

void TestLinkOnSim::writeThenReadBack()
{
    QFETCH(QString, file);
    QFETCH(quint8, write);
    QFETCH(quint8, read);
    QFETCH(QByteArray, payload);
    QFETCH(QString, keep);
    QFETCH(QByteArray, readBack);

    QVERIFY(setUpRig(load(file)));
    // keep names the field the simulator leaves unwritten, once.
    if (!keep.isEmpty())
        m_sim->inject(SimFault::keep(keep, 1));
    QByteArray r;
    QVERIFY(exchange(READFW)); // as every read and write cycle starts
    QVERIFY(exchange(write, payload, &r));
    // The answer's code sits at CODEINDEX, and a write is answered with ACK.
    QCOMPARE(quint8(r[CODEINDEX]), ACK);
    QVERIFY(exchange(read, {}, &r));
    QCOMPARE(GroupPayloads::responseData(r), readBack);
    // Entry 0 of the log is the READFW exchange, so entry 1 is the write and its payload must
    // arrive unchanged.
    QCOMPARE(m_sim->requestLog().at(1).payload, payload);
}

void TestLinkOnSim::crcModeFollowsLastResponse()
{
    QVERIFY(setUpRig(load(QStringLiteral("mv1_plain.json"))));
    QSignalSpy aware(m_serial.get(), &TULSerial::crcAwareDetected);
    QSignalSpy unaware(m_serial.get(), &TULSerial::crcUnawareDetected);

    QVERIFY(exchange(READFW));
    QVERIFY(!m_serial->crcMode()); // the plain answer switched it off
    QVERIFY(exchange(READBARCODE));
    QVector<SimRequest> log = m_sim->requestLog();
    QVERIFY(log[0].hasCrc());
    QVERIFY(!log[1].hasCrc());
    // Both plain answers, to READFW and to READBARCODE, report the link as not CRC-aware.
    QCOMPARE(unaware.count(), 2);

    m_sim->replug(load(QStringLiteral("mv5_ntc_crc.json")));
    QVERIFY(exchange(READFW));
    QVERIFY(m_serial->crcMode());
    QVERIFY(exchange(READBARCODE));
    QCOMPARE(aware.count(), 2);

    m_sim->replug(load(QStringLiteral("unlisted_plain.json")));
    // The simulator now answers plainly, but this request still goes out with CRC, since the last
    // answer before the replug had one.
    QVERIFY(exchange(READMODEL)); // still sent with CRC: the last answer had it
    QVERIFY(!m_serial->crcMode());
    QVERIFY(exchange(READFW));
    QVERIFY(exchange(READMODEL));
    log = m_sim->requestLog();
    QCOMPARE(log.size(), 7);
    // In log order: plain READFW (CRC), READBARCODE (plain), then after the first replug READFW
    // and READBARCODE (both CRC). After the second replug come READMODEL (CRC), READFW (CRC
    // always) and READMODEL (plain).
    const QVector<bool> withCrc = {true, false, true, true, true, true, false};
    for (int i = 0; i < log.size(); ++i)
        QCOMPARE(log[i].hasCrc(), withCrc[i]);
}

void TestLinkOnSim::deliveredDespiteFault_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("crcError");
    QTest::addColumn<bool>("inChunks");

    QTest::newRow("noise before the frame") << "mv5_ntc_crc.json"
                                            << "noise" << false << false;
    QTest::newRow("single bytes") << "mv5_ntc_crc.json"
                                  << "split:size=1" << false << true;
    QTest::newRow("single bytes, paced") << "mv5_ntc_crc.json"
                                         << "split:size=1,ms=0" << false << true;
    QTest::newRow("two-byte chunks") << "mv1_plain.json"
                                     << "split:size=2" << false << true;
    QTest::newRow("seven-byte chunks") << "mv5_ntc_crc.json"
                                       << "split:size=7" << false << true;
    QTest::newRow("noise, then chunks") << "mv1_plain.json"
                                        << "noise;split:size=3" << false << true;
    QTest::newRow("late within the interval") << "mv5_ntc_crc.json"
                                              << "late:ms=300" << false << false;
    QTest::newRow("wrong crc") << "mv5_ntc_crc.json"
                               << "wrong-crc" << true << false;
    QTest::newRow("wrong crc from a plain driver") << "mv1_plain.json"
                                                   << "wrong-crc" << true << false;
}

void TestLinkOnSim::deliveredDespiteFault()
{
    QFETCH(QString, file);
    QFETCH(QString, fault);
    QFETCH(bool, crcError);
    QFETCH(bool, inChunks);

    const DriverProfile p = load(file);
    // Only the "single bytes, paced" row starts the simulator paced. Every other row runs unpaced.
    QVERIFY(setUpRig(p, false, QTest::currentDataTag() == QByteArray("single bytes, paced")));
    QVERIFY(exchange(READFW));
    for (const QString &spec : fault.split(QLatin1Char(';'))) {
        // The command filter is appended with ',' when the spec already has parameters, and with
        // ':' otherwise. For example, "noise" becomes "noise:cmd=READVOLT,count=1", and
        // "split:size=1" becomes "split:size=1,cmd=READVOLT,count=1".
        const QString sep =
            spec.contains(QLatin1Char(':')) ? QStringLiteral(",") : QStringLiteral(":");
        QVERIFY(m_sim->inject(spec + sep + QStringLiteral("cmd=READVOLT,count=1")));
    }

    QStringList order;
    int chunks = 0;
    connect(m_serial.get(), &TULSerial::rawData, this, [&] { ++chunks; });
    connect(m_serial.get(), &TULSerial::crcErrorDetected, this, [&] { order << "crcError"; });
    connect(m_serial.get(), &TULSerial::packetDataChanged, this, [&] { order << "packet"; });
    QByteArray r;
    QVERIFY(exchange(READVOLT, {}, &r));
    // With a wrong CRC the error is signalled first, and the packet is still delivered after it.
    QCOMPARE(order, crcError ? QStringList({"crcError", "packet"}) : QStringList({"packet"}));
    QCOMPARE(GroupPayloads::responseData(r), p.groupBytes(QStringLiteral("voltage")));
    // A faulty but delivered answer must not cause a resend, so the simulator sees READVOLT only
    // once.
    QCOMPARE(m_sim->countOf(READVOLT), 1); // no resend
    if (inChunks)
        QVERIFY2(chunks > 1, qPrintable(QString::number(chunks)));
    // Each injected fault was limited to one use and must have been used up by this exchange.
    QVERIFY(m_sim->faults().isEmpty());
}

void TestLinkOnSim::nackIsResentAfterItsInterval()
{
    QVERIFY(setUpRig(load(QStringLiteral("mv5_ntc_crc.json"))));
    QVERIFY(exchange(READFW));
    QVERIFY(m_sim->inject(QStringLiteral("nack:cmd=READVOLT,count=1")));
    QVector<quint8> codes;
    connect(m_sim.get(), &DriverSimulator::answerSent, this,
            [&](quint8, quint8 code) { codes << code; });
    QSignalSpy failed(m_msg.get(), &DriverMessage::messageFailed);
    QElapsedTimer t;
    t.start();
    QByteArray r;
    QVERIFY(exchange(READVOLT, {}, &r));
    // the NACK only restarted the time-out; the resend got the answer
    QVERIFY2(t.elapsed() >= 1500, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(codes, QVector<quint8>({NACK, VOLTRESPONSE}));
    QCOMPARE(m_sim->countOf(READVOLT), 2);
    QCOMPARE(quint8(r[CODEINDEX]), VOLTRESPONSE);
    QCOMPARE(failed.count(), 0);
}

void TestLinkOnSim::noAnswerFailsAfterThreeTransmissions()
{
    QVERIFY(setUpRig(load(QStringLiteral("mv5_ntc_crc.json"))));
    QVERIFY(m_sim->inject(QStringLiteral("no-answer:cmd=READBARCODE")));
    QVector<qint64> sentAt;
    QElapsedTimer t;
    t.start();
    connect(m_sim.get(), &DriverSimulator::commandReceived, this,
            [&](quint8 cmd) { sentAt << (cmd == READBARCODE ? t.elapsed() : -1); });
    QSignalSpy failed(m_msg.get(), &DriverMessage::messageFailed);
    QSignalSpy succeeded(m_msg.get(), &DriverMessage::messageSucceeded);

    m_msg->sendMessage(READBARCODE, BARCODERESPONSE, {}, CODEINDEX, COMMANDRETRIES,
                       COMMANDTIMEOUTSECONDS);
    // Three transmissions with their intervals take well over 5 s. The 30 s wait only bounds a
    // hang.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 30000);
    const qint64 failedAt = t.elapsed();
    QCOMPARE(failed.first().first().value<quint8>(), READBARCODE);
    QCOMPARE(succeeded.count(), 0);
    QCOMPARE(sentAt.size(), 3);
    // generous lower bounds only: timers may be late on a loaded machine, never much early
    QVERIFY(sentAt[1] - sentAt[0] >= 1500);
    QVERIFY(sentAt[2] - sentAt[1] >= 1500);
    QVERIFY2(failedAt >= 5000, qPrintable(QString::number(failedAt)));
    // nothing is left to resend it
    QVERIFY(!m_msg->waiting());
    QCOMPARE(m_sim->countOf(READBARCODE), 3);
}

void TestLinkOnSim::unplugThenReplugAsAnotherDriver()
{
    QVERIFY(setUpRig(load(QStringLiteral("mv5_ntc_crc.json"))));
    QVERIFY(exchange(READFW));
    m_sim->unplug();

    // the connection probe: one transmission, failure after its second
    QSignalSpy failed(m_msg.get(), &DriverMessage::messageFailed);
    m_msg->sendMessage(READFW, FWRESPONSE, {}, CODEINDEX, PROBERETRIES, PROBETIMEOUTSECONDS);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 15000);
    // The earlier exchange counts too: one READFW from it and one probe transmission make 2.
    QCOMPARE(m_sim->countOf(READFW), 2);
    QVERIFY(m_serial->isOpen()); // the adapter's port stays

    const DriverProfile other = load(QStringLiteral("mv1_plain.json"));
    m_sim->replug(other);
    QByteArray r;
    QVERIFY(exchange(READFW, {}, &r));
    QString checksum;
    QCOMPARE(firmwareOf(r, other.checksumAware, &checksum), other.firmware);
    QVERIFY(exchange(READBARCODE, {}, &r));
    QCOMPARE(GroupPayloads::responseText(r), other.barcode);
    // The plain driver's answer to READFW switched CRC mode off, so the barcode request was sent
    // without CRC.
    QVERIFY(!m_sim->requestLog().last().hasCrc());
}

NUV_TEST_MAIN(TestLinkOnSim)
#include "tst_linkonsim.moc"
