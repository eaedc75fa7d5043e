/*
 * Drives a DriverSimulator through a raw, nonblocking pseudo-terminal client and checks the exact
 * bytes it answers with. Each test gets a fresh simulator from init() and a client descriptor
 * opened on its device path, and cleanup() closes the descriptor before destroying the simulator.
 * send() writes one built request frame. answers() polls the descriptor into m_rx, cuts out
 * complete frames between the start and end markers, and keeps any unfinished tail in m_rx for the
 * next call. Past the wire, the tests inspect the simulator's logs, signals, injected faults and
 * lots, its console, and a host that runs it on another thread.
 */
#include "testenvironment.h"

#include "crc16.h"
#include "drivercommand.h"
#include "driversimulator.h"
#include "lottimer.h"
#include "pacedwriter.h"
#include "simconsole.h"
#include "simulatorhost.h"
#include "testfiles.h"
#include "tulserial.h"

#include <QElapsedTimer>
#include <QtTest>

#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace DriverCommand;

// The adapter seen from a raw client of its pseudo-terminal: exact bytes on
// the wire, no configurator code involved.
class TestDriverSimulator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answerFraming_data();
    void answerFraming();
    void requestWithWrongCrcIsNotAnswered();
    void incompleteRequestAnsweredAfterPause();
    void faultsPickTheirRequests_data();
    void faultsPickTheirRequests();
    void wrongCrcAndNoiseOnTheWire();
    void lateAnswerAndThinkTimeAndPacing();
    void writesKeepNackAndReadBack();
    void unplugSilencesAndReplugBringsADriver();
    void delayedFaultsFromSpecs();
    void lotPlugsDriversInTurn();
    void lotTimerRunsTheLot();
    void commandLogAndSignalsFollowRequests();
    void consoleCommands();
    void hostKeepsAnsweringWhileCallerBlocks();

private:
    static DriverProfile plainProfile();
    void openClient(const QString &path);
    // Builds one request with TULSerial::buildFrame and fails the test unless the whole frame goes
    // out in a single write.
    void send(quint8 cmd, const QByteArray &payload = {}, bool crc = false);
    // Answers (the bytes between the markers) once `count` have arrived.
    QVector<QByteArray> answers(int count, int timeoutMs = 5000);
    // Reads everything available without blocking and appends it to m_rx. It returns all of m_rx,
    // including bytes kept from earlier calls.
    QByteArray drain();

    // Recreated for every test by init(). hostKeepsAnsweringWhileCallerBlocks drops it so that it
    // can use its own host instead.
    std::unique_ptr<DriverSimulator> m_sim;
    // Client end of the simulator's pseudo-terminal, or -1 while closed.
    int m_fd = -1;
    // Bytes after the last complete frame that answers() cut out, such as a frame still arriving.
    QByteArray m_rx;
};

namespace
{
using TestFiles::driverFile;

const QByteArray kStart = QByteArray::fromHex("5aa5");
const QByteArray kEnd = QByteArray::fromHex("55aa");

// Splits a byte stream into the contents of complete frames by pairing each start marker with the
// next end marker after it and returning the bytes strictly between them. Scanning stops at the
// first start marker that has no end marker. rest receives everything after the last end marker.
// For the stream "ab S x y E S z", the output is ["xy"] and rest is "S z".
QVector<QByteArray> cutFrames(const QByteArray &stream, QByteArray *rest = nullptr)
{
    QVector<QByteArray> out;
    int pos = 0;
    for (;;) {
        const int s = stream.indexOf(kStart, pos);
        // The end-marker search begins past the start marker's two bytes, so the two markers
        // cannot overlap.
        const int e = s < 0 ? -1 : stream.indexOf(kEnd, s + 2);
        if (e < 0)
            break;
        out.append(stream.mid(s + 2, e - s - 2));
        pos = e + 2;
    }
    if (rest)
        *rest = stream.mid(pos);
    return out;
}

// Returns the third byte of an answer, the byte the tests compare against response codes, or -1
// for two bytes or fewer. An empty answer from value(0) gives -1, so a missing answer fails a
// comparison instead of indexing out of range.
int codeOf(const QByteArray &answer)
{
    return answer.size() > 2 ? quint8(answer[2]) : -1;
}
} // namespace

// Loads the plain test driver and aborts the whole run with the load error if the file cannot be
// read, since callers use the result directly.
DriverProfile TestDriverSimulator::plainProfile()
{
    DriverProfile p;
    QString error;
    if (!DriverProfile::load(driverFile("mv1_plain.json"), &p, &error))
        qFatal("%s", qPrintable(error));
    return p;
}

void TestDriverSimulator::init()
{
    m_sim.reset(new DriverSimulator);
    QString error;
    // A simulator that fails to start fails the test with its error, before any client is opened.
    QVERIFY2(m_sim->start(&error), qPrintable(error));
    openClient(m_sim->devicePath());
}

// Closes the client before destroying the simulator and clears leftover bytes, so no answer leaks
// into the next test.
void TestDriverSimulator::cleanup()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_rx.clear();
    m_sim.reset();
}

// Reopens the client on path, closing any previous descriptor first. O_NONBLOCK lets drain() stop
// when nothing is left, and raw mode makes the terminal layer pass every byte unchanged, with no
// echo or line editing.
void TestDriverSimulator::openClient(const QString &path)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(m_fd >= 0);
    struct termios tio;
    QCOMPARE(tcgetattr(m_fd, &tio), 0);
    cfmakeraw(&tio);
    QCOMPARE(tcsetattr(m_fd, TCSANOW, &tio), 0);
}

void TestDriverSimulator::send(quint8 cmd, const QByteArray &payload, bool crc)
{
    const QByteArray frame = TULSerial::buildFrame(cmd, payload, crc, 0xFF);
    QCOMPARE(::write(m_fd, frame.constData(), size_t(frame.size())), ssize_t(frame.size()));
}

QByteArray TestDriverSimulator::drain()
{
    char buf[512];
    ssize_t n;
    while ((n = ::read(m_fd, buf, sizeof buf)) > 0)
        m_rx.append(buf, int(n));
    return m_rx;
}

// Waits until m_rx holds at least count complete frames or the timeout runs out. It then returns
// every complete frame received so far, which may be fewer or more than count, so callers check
// the size.
QVector<QByteArray> TestDriverSimulator::answers(int count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    (void)QTest::qWaitFor([&] { return cutFrames(drain()).size() >= count; },
                          qMax(0, timeoutMs - int(t.elapsed())));
    QByteArray rest;
    QVector<QByteArray> got = cutFrames(m_rx, &rest);
    // Keeping the tail lets the next call complete a frame that was split across reads.
    m_rx = rest;
    return got;
}

void TestDriverSimulator::answerFraming_data()
{
    QTest::addColumn<bool>("driverCrc");
    QTest::addColumn<bool>("requestCrc");
    QTest::newRow("crc driver, crc request") << true << true;
    QTest::newRow("crc driver, plain request") << true << false;
    QTest::newRow("plain driver, crc request") << false << true;
    QTest::newRow("plain driver, plain request") << false << false;
}

// For each of the four combinations, the answer to READCURRENT must equal responseFrame built with
// the driver's own crc setting, minus its two-byte markers at each end.
void TestDriverSimulator::answerFraming()
{
    QFETCH(bool, driverCrc);
    QFETCH(bool, requestCrc);
    DriverProfile p = DriverProfile::defaultProfile();
    p.crc = driverCrc;
    m_sim->setDriver(p);

    send(READCURRENT, {}, requestCrc);
    const QVector<QByteArray> got = answers(1);
    QCOMPARE(got.size(), 1);
    const QByteArray data = SimGroups::encode(p.current);
    // the driver's kind alone decides the framing of its answers
    const QByteArray expected = DriverSimulator::responseFrame(CURRENTRESPONSE, data, driverCrc);
    QCOMPARE(got[0], expected.mid(2, expected.size() - 4));
    QCOMPARE(got[0].left(2), driverCrc ? QByteArray::fromHex("0fff") : QByteArray::fromHex("0000"));
    // A CRC answer carries its CRC in its last two bytes, computed over everything between the two
    // leading bytes and that trailer. A plain answer is just three leading bytes and CURRENTLENGTH
    // data bytes.
    if (driverCrc) {
        const quint16 crc = Crc16::compute(got[0].mid(2, got[0].size() - 4));
        QCOMPARE(GroupPayloads::readU16(got[0], got[0].size() - 2), crc);
    } else {
        QCOMPARE(got[0].size(), 3 + CURRENTLENGTH);
    }
}

// A request whose CRC does not match raises requestRejected, gets no answer and never enters the
// command log. The good request sent after it is answered normally.
void TestDriverSimulator::requestWithWrongCrcIsNotAnswered()
{
    QSignalSpy rejected(m_sim.get(), &DriverSimulator::requestRejected);
    QByteArray bad = TULSerial::buildFrame(READVOLT, {}, true, 0xFF);
    // Flipping bit 0x10 of byte 5 spoils the CRC check without changing the frame's length.
    bad[5] = char(quint8(bad[5]) ^ 0x10);
    QCOMPARE(::write(m_fd, bad.constData(), size_t(bad.size())), ssize_t(bad.size()));
    send(READBARCODE, {}, true);
    const QVector<QByteArray> got = answers(1);
    QCOMPARE(got.size(), 1);
    QCOMPARE(quint8(got[0][2]), BARCODERESPONSE); // the first answer is the good request's
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(m_sim->commandLog(), QVector<quint8>{READBARCODE});
}

void TestDriverSimulator::incompleteRequestAnsweredAfterPause()
{
    // a WRITECURRENT two bytes short is cut at its end marker after the pause, then refused
    send(WRITECURRENT, QByteArray::fromHex("04b0041a04b0"), true);
    const QVector<QByteArray> got = answers(1);
    QCOMPARE(got.size(), 1);
    QCOMPARE(quint8(got[0][2]), NACK);
    // The refused write leaves the stored current untouched.
    QCOMPARE(m_sim->driver().current.oprCurr, DriverProfile::defaultProfile().current.oprCurr);
}

// Each row sends its commands in order under one fault spec. codes holds the expected response
// code per command, with -1 where the fault suppresses the answer. In "nack after a skip", the
// first request passes, the second is refused, and the count of one lets the third through.
void TestDriverSimulator::faultsPickTheirRequests_data()
{
    QTest::addColumn<QString>("spec");
    QTest::addColumn<QVector<quint8>>("commands");
    QTest::addColumn<QVector<int>>("codes"); // -1: no answer

    QTest::newRow("nack once for one command")
        << "nack:cmd=READVOLT,count=1" << QVector<quint8>{READFW, READVOLT, READVOLT}
        << QVector<int>{FWRESPONSE, NACK, VOLTRESPONSE};
    QTest::newRow("nack after a skip")
        << "nack:skip=1,count=1" << QVector<quint8>{READFW, READBARCODE, READMODEL}
        << QVector<int>{FWRESPONSE, NACK, MODELRESPONSE};
    QTest::newRow("no answer to one command, until cleared")
        << "no-answer:cmd=READBARCODE" << QVector<quint8>{READBARCODE, READFW, READBARCODE}
        << QVector<int>{-1, FWRESPONSE, -1};
    QTest::newRow("no answer twice")
        << "no-answer:count=2" << QVector<quint8>{READFW, READMODEL, READMODEL}
        << QVector<int>{-1, -1, MODELRESPONSE};
    QTest::newRow("late answer keeps order")
        << "late:ms=150,cmd=READFW,count=1" << QVector<quint8>{READFW, READBARCODE}
        << QVector<int>{FWRESPONSE, BARCODERESPONSE};
}

// Missing answers are dropped from the expected list. For "no answer twice", codes {-1, -1,
// MODELRESPONSE} become {MODELRESPONSE}; POWERFAILRESPONSE is then appended and two answers are
// awaited.
void TestDriverSimulator::faultsPickTheirRequests()
{
    QFETCH(QString, spec);
    QFETCH(QVector<quint8>, commands);
    QFETCH(QVector<int>, codes);

    QString error;
    QVERIFY2(m_sim->inject(spec, &error), qPrintable(error));
    QVector<int> expected;
    for (int c : codes)
        if (c >= 0)
            expected << c;
    for (quint8 cmd : commands)
        send(cmd);
    // a final probe proves that the missing answers are missing, not late
    send(READPOWERFAIL);
    expected << POWERFAILRESPONSE;

    QVector<int> got;
    for (const QByteArray &a : answers(expected.size()))
        got << quint8(a[2]);
    QCOMPARE(got, expected);
    // Every request is logged, whether it was answered, refused or ignored, plus the final probe.
    QCOMPARE(m_sim->commandLog().size(), commands.size() + 1);
}

void TestDriverSimulator::wrongCrcAndNoiseOnTheWire()
{
    m_sim->setDriver(plainProfile());
    // count=1 applies the fault to a single answer.
    QVERIFY(m_sim->inject(QStringLiteral("wrong-crc:count=1")));
    send(READPOWERFAIL);
    QVector<QByteArray> got = answers(1);
    QCOMPARE(got.size(), 1);
    // a plain driver's answer made CRC-protected, with a CRC that does not match
    QCOMPARE(got[0].left(3), QByteArray::fromHex("0fff0c"));
    // The CRC covers everything after the two leading bytes except the two trailing bytes that
    // carry it.
    const QByteArray covered = got[0].mid(2, got[0].size() - 4);
    const quint16 carried = GroupPayloads::readU16(got[0], got[0].size() - 2);
    QVERIFY(Crc16::compute(covered) != carried);

    const QByteArray noise = QByteArray::fromHex("0013a55a37");
    // The noise fault is also limited to one READFW, so both injected faults are used up after
    // this request.
    QVERIFY(m_sim->inject(SimFault::noiseBefore(noise, READFW, 1)));
    send(READFW);
    got = answers(1);
    QCOMPARE(got.size(), 1);
    QCOMPARE(quint8(got[0][2]), FWRESPONSE);
    // the noise itself went out before the frame (and was cut away above)
    QVERIFY(m_sim->faults().isEmpty());
}

void TestDriverSimulator::lateAnswerAndThinkTimeAndPacing()
{
    // lower bounds only: a loaded machine may be slower, never faster
    QElapsedTimer t;
    // A think time of 40 delays each answer, so the round trip cannot finish sooner.
    m_sim->setThinkTime(40);
    t.start();
    send(READFW);
    QCOMPARE(answers(1).size(), 1);
    QVERIFY2(t.elapsed() >= 40, qPrintable(QString::number(t.elapsed())));

    m_sim->setThinkTime(0);
    // Think time is cleared first, so the measured 200 ms delay comes from the late fault alone.
    QVERIFY(m_sim->inject(SimFault::late(200, READBARCODE, 1)));
    t.restart();
    send(READBARCODE);
    QCOMPARE(answers(1).size(), 1);
    QVERIFY2(t.elapsed() >= 200, qPrintable(QString::number(t.elapsed())));

    // paced: the request and a 40-byte answer each take their time on the line
    DriverProfile p = DriverProfile::defaultProfile();
    p.barcode = QString(32, QLatin1Char('7'));
    m_sim->setDriver(p);
    // Pacing is switched on after the new driver with its 32-character barcode is set, so the long
    // answer is paced.
    m_sim->setPaced(true);
    QVERIFY(m_sim->isPaced());
    t.restart();
    send(READBARCODE, {}, true);
    const QVector<QByteArray> got = answers(1);
    QCOMPARE(got.size(), 1);
    // The minimum is lineTimeUs(9) for the request plus the answer with its 4 marker bytes added
    // back, since cutFrames stripped them. The check allows 1000 µs less than that sum.
    const qint64 minUs = PacedWriter::lineTimeUs(9) + PacedWriter::lineTimeUs(got[0].size() + 4);
    QVERIFY2(t.nsecsElapsed() / 1000 >= minUs - 1000, qPrintable(QString::number(t.elapsed())));
}

void TestDriverSimulator::writesKeepNackAndReadBack()
{
    SimGroups::Current c{1200, 800, 1200, 2};
    // keep leaves the named field at its stored value for one write, while the rest of the group
    // is written.
    QVERIFY(m_sim->inject(SimFault::keep(QStringLiteral("oprCurr"), 1)));
    send(WRITECURRENT, SimGroups::encode(c), true);
    QCOMPARE(codeOf(answers(1).value(0)), int(ACK));
    QCOMPARE(m_sim->driver().current.oprCurr, quint16(1050)); // kept
    QCOMPARE(m_sim->driver().current.range, quint16(2));      // stored

    // the keep fault was used up: the same write now stores everything
    send(WRITECURRENT, SimGroups::encode(c), true);
    QCOMPARE(codeOf(answers(1).value(0)), int(ACK));
    // With the keep used up, oprCurr takes the written 800.
    QCOMPARE(m_sim->driver().current.oprCurr, quint16(800));

    // a NACKed write is not carried out
    QVERIFY(m_sim->inject(SimFault::nack(WRITEVOLT, 1)));
    SimGroups::Voltage v{42, 30, 42, 48, 2};
    send(WRITEVOLT, SimGroups::encode(v), true);
    QCOMPARE(codeOf(answers(1).value(0)), int(NACK));
    QCOMPARE(m_sim->driver().voltage.oprVolt, quint16(42));

    send(READCURRENT, {}, true);
    const QByteArray readBack = answers(1).value(0);
    // The read-back returns the whole second current write, oprCurr included.
    QCOMPARE(GroupPayloads::responseData(readBack), SimGroups::encode(c));
}

void TestDriverSimulator::unplugSilencesAndReplugBringsADriver()
{
    // Spies are set up before any unplug or replug so that every signal is counted.
    QSignalSpy unplugged(m_sim.get(), &DriverSimulator::driverUnplugged);
    QSignalSpy plugged(m_sim.get(), &DriverSimulator::driverPlugged);
    SimGroups::Current c{1200, 900, 1200, 1};
    send(WRITECURRENT, SimGroups::encode(c), true);
    QCOMPARE(answers(1).size(), 1);

    m_sim->unplug();
    QVERIFY(!m_sim->isPlugged());
    send(READFW, {}, true);
    send(READBARCODE, {}, true);
    // QTRY polls because the requests reach the simulator asynchronously. The count of 3 includes
    // the write sent while the driver was plugged.
    QTRY_COMPARE(m_sim->commandLog().size(), 3); // the adapter still hears them

    m_sim->replug(); // the same driver, with what was written to it
    send(READCURRENT, {}, true);
    QVector<QByteArray> got = answers(1);
    QCOMPARE(got.size(), 1); // nothing for the two requests sent while unplugged
    QCOMPARE(GroupPayloads::responseData(got[0]), SimGroups::encode(c));

    m_sim->replug(plainProfile());
    send(READBARCODE, {}, true);
    got = answers(1);
    QCOMPARE(got.size(), 1);
    // The plain profile's barcode answer is compared byte for byte; its 16-byte text field ends in
    // a zero byte.
    QCOMPARE(got[0], QByteArray::fromHex("000004") + QByteArray("VQW072318D00099\0", 16));
    QCOMPARE(unplugged.count(), 1);
    // replug() without a profile also emits driverPlugged, so the two replugs give two signals
    // against one unplug.
    QCOMPARE(plugged.count(), 2);
    QCOMPARE(plugged.last().first().toString(), plainProfile().identity());
}

void TestDriverSimulator::delayedFaultsFromSpecs()
{
    QSignalSpy plugged(m_sim.get(), &DriverSimulator::driverPlugged);
    QString error;
    // A spec naming a missing driver file is refused at once, and its error names the path.
    QVERIFY(!m_sim->inject(QStringLiteral("replug:driver=/nonexistent/x.json"), &error));
    QVERIFY(error.contains(QLatin1String("/nonexistent/x.json")));
    QVERIFY(m_sim->inject(QStringLiteral("unplug:at=30")));
    QVERIFY(m_sim->inject(QStringLiteral("replug:at=60,driver=") + driverFile("mv5_cv.json")));
    // at= delays the action, so right after injecting, the driver is still plugged.
    QVERIFY(m_sim->isPlugged());
    QTRY_COMPARE_WITH_TIMEOUT(plugged.count(), 1, 5000);
    // Once the delayed replug has plugged the driver, the simulator serves the driver loaded from
    // mv5_cv.json.
    QCOMPARE(m_sim->driver().firmware, QStringLiteral("MV5_CV_1.2.7"));

    // a swap: out at once, the other one in after the gap
    QSignalSpy unplugged(m_sim.get(), &DriverSimulator::driverUnplugged);
    // swap unplugs synchronously inside inject() and plugs the new driver only after ms.
    QVERIFY(m_sim->inject(QStringLiteral("swap:ms=50,driver=") + driverFile("mv1_plain.json")));
    QCOMPARE(unplugged.count(), 1);
    QVERIFY(!m_sim->isPlugged());
    QTRY_COMPARE_WITH_TIMEOUT(plugged.count(), 2, 5000);
    QCOMPARE(m_sim->driver().identity(), plainProfile().identity());
}

// setLot plugs the first driver, and each plugNextLotDriver() moves to the next one, returning
// true while one exists. After the last driver, it unplugs and returns false, and calling it again
// stays false.
void TestDriverSimulator::lotPlugsDriversInTurn()
{
    const QStringList files = {"mv5_ntc_crc.json", "mv1_plain.json", "unlisted_plain.json"};
    QVector<DriverProfile> lot;
    for (const QString &f : files) {
        DriverProfile p;
        // Passing nullptr for the error is accepted; only success matters here.
        QVERIFY(DriverProfile::load(driverFile(f.toLatin1().constData()), &p, nullptr));
        lot << p;
    }
    m_sim->setLot(lot);
    QCOMPARE(m_sim->lotSize(), 3);
    for (int i = 0; i < lot.size(); ++i) {
        QCOMPARE(m_sim->lotIndex(), i);
        send(READBARCODE, {}, true);
        const QByteArray a = answers(1).value(0);
        QCOMPARE(GroupPayloads::responseText(a), lot[i].barcode);
        QCOMPARE(m_sim->plugNextLotDriver(), i + 1 < lot.size());
    }
    QVERIFY(!m_sim->isPlugged());
    QVERIFY(!m_sim->plugNextLotDriver());
}

void TestDriverSimulator::lotTimerRunsTheLot()
{
    // Three copies of the default profile, differing only in their barcodes.
    QVector<DriverProfile> lot(3, DriverProfile::defaultProfile());
    for (int i = 0; i < lot.size(); ++i)
        lot[i].barcode = QStringLiteral("VQWB8240%1A0041%1").arg(i);
    m_sim->setLot(lot);
    QStringList seen;
    QVector<bool> pluggedBetween;
    connect(m_sim.get(), &DriverSimulator::driverPlugged, this,
            [&](const QString &identity) { seen << identity; });
    connect(m_sim.get(), &DriverSimulator::driverUnplugged, this,
            [&] { pluggedBetween << m_sim->isPlugged(); });
    LotTimer timer(m_sim.get(), 60, 30);
    QSignalSpy finished(&timer, &LotTimer::lotFinished);
    timer.start();
    // The whole lot must run through to lotFinished within 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(seen, QStringList({lot[1].identity(), lot[2].identity()}));
    QCOMPARE(pluggedBetween, QVector<bool>(3, false)); // each driver removed, the last too
    QVERIFY(!m_sim->isPlugged());
}

// Only READFW is sent with a CRC, which is why the request log's first entry has one and its last
// does not.
void TestDriverSimulator::commandLogAndSignalsFollowRequests()
{
    QVector<quint8> received;
    QVector<QPair<quint8, quint8>> sent;
    connect(m_sim.get(), &DriverSimulator::commandReceived, this,
            [&](quint8 cmd, const QByteArray &) { received << cmd; });
    connect(m_sim.get(), &DriverSimulator::answerSent, this,
            [&](quint8 cmd, quint8 code) { sent << qMakePair(cmd, code); });
    const QVector<quint8> order = {READFW, READBARCODE, READMODEL, READFAULTS, READPOWERFAIL};
    for (quint8 cmd : order) {
        send(cmd, {}, cmd == READFW);
        QCOMPARE(answers(1).size(), 1);
    }
    QCOMPARE(received, order);
    QCOMPARE(m_sim->commandLog(), order);
    // countOf counts one command's entries in the log.
    QCOMPARE(m_sim->countOf(READMODEL), 1);
    QCOMPARE(sent.size(), order.size());
    QCOMPARE(sent[1], qMakePair(READBARCODE, BARCODERESPONSE));
    QCOMPARE(m_sim->answersSent(), order.size());
    QVERIFY(m_sim->requestLog().first().hasCrc());
    QVERIFY(!m_sim->requestLog().last().hasCrc());

    // a receiver may pull the driver the moment a command arrives
    connect(m_sim.get(), &DriverSimulator::commandReceived, this, [&](quint8 cmd) {
        if (cmd == READRUNTIME)
            m_sim->unplug();
    });
    send(READRUNTIME);
    send(READNTC);
    // received counts both requests, so READNTC still reached the simulator after the unplug
    // inside the receiver.
    QTRY_COMPARE(received.size(), order.size() + 2);
    // nothing was answered meanwhile: after replugging, the next answer is the first
    m_sim->replug();
    send(READFW, {}, true);
    const QVector<QByteArray> next = answers(1);
    QCOMPARE(next.size(), 1);
    QCOMPARE(quint8(next.first().at(2)), FWRESPONSE);
    // clearLog() empties the command log and also resets the answer counter.
    m_sim->clearLog();
    QVERIFY(m_sim->commandLog().isEmpty());
    QCOMPARE(m_sim->answersSent(), 0);
}

// Every console reply starts with OK or ERR. An unknown fault command, a missing file, next
// without a lot and an unknown command each give ERR.
void TestDriverSimulator::consoleCommands()
{
    SimConsole console(m_sim.get());
    QVERIFY(console.execute(QStringLiteral("fault nack:cmd=READFW,count=1")).startsWith("OK"));
    QVERIFY(console.execute(QStringLiteral("status")).contains(QLatin1String("nack:cmd=READFW")));
    QVERIFY(console.execute(QStringLiteral("fault nack:cmd=NOPE")).startsWith("ERR"));
    QCOMPARE(console.execute(QStringLiteral("first")), QStringLiteral("OK none"));
    // Reads CLOCK_MONOTONIC in milliseconds, the clock the console's first time is checked
    // against.
    const auto monotonicMs = [] {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    const qint64 sentFrom = monotonicMs();
    send(READFW, {}, true);
    QCOMPARE(codeOf(answers(1).value(0)), int(NACK));
    QCOMPARE(console.execute(QStringLiteral("log")), QStringLiteral("OK READFW"));
    // the first request's time on the clock other processes read, kept after later ones
    const QString first = console.execute(QStringLiteral("first"));
    QVERIFY2(first.startsWith(QLatin1String("OK ")), qPrintable(first));
    // Skips the "OK " prefix to read the millisecond value.
    const qint64 firstAt = first.mid(3).toLongLong();
    QVERIFY2(firstAt >= sentFrom && firstAt <= monotonicMs(), qPrintable(first));
    send(READFW, {}, true);
    answers(1);
    // A later request does not change the first time.
    QCOMPARE(console.execute(QStringLiteral("first")), first);
    QVERIFY(console.execute(QStringLiteral("unplug")).startsWith("OK"));
    QVERIFY(!m_sim->isPlugged());
    const QString replug =
        console.execute(QStringLiteral("replug ") + driverFile("mv1_plain.json"));
    QVERIFY2(replug.contains(QLatin1String("MV1_DIM_0.9.4")), qPrintable(replug));
    QVERIFY(m_sim->isPlugged());
    QVERIFY(console.execute(QStringLiteral("replug /no/such.json")).startsWith("ERR"));
    QVERIFY(console.execute(QStringLiteral("next")).startsWith("ERR")); // no lot
    QVERIFY(console.execute(QStringLiteral("clear")).startsWith("OK"));
    QVERIFY(console.execute(QStringLiteral("dance")).startsWith("ERR"));
}

void TestDriverSimulator::hostKeepsAnsweringWhileCallerBlocks()
{
    // Drops the per-test simulator and client; the client is then reopened on the host's device.
    cleanup();
    SimulatorHost host;
    QString error;
    QVERIFY2(host.start(plainProfile(), &error), qPrintable(error));
    // A second start while running fails.
    QVERIFY(!host.start(plainProfile(), &error)); // one simulator per host
    openClient(host.devicePath());
    QVERIFY(host.simulator());
    QVERIFY(host.simulator()->thread() != QThread::currentThread());
    QSignalSpy received(host.simulator(), &DriverSimulator::commandReceived);

    // this thread blocks in poll(): only the host's thread can answer
    QVERIFY(host.inject(QStringLiteral("late:ms=50,count=1")));
    send(READFW, {}, true);
    struct pollfd pfd = {m_fd, POLLIN, 0};
    QByteArray got;
    // Polls in 100 ms slices, at most 100 times, until a complete frame has arrived.
    for (int i = 0; i < 100 && cutFrames(got).isEmpty(); ++i) {
        if (::poll(&pfd, 1, 100) > 0)
            got += drain();
    }
    QCOMPARE(cutFrames(got).size(), 1);
    QCOMPARE(quint8(cutFrames(got)[0][2]), FWRESPONSE);
    QCOMPARE(host.commandLog(), QVector<quint8>{READFW});
    QTRY_COMPARE(received.count(), 1); // queued over to this thread

    host.unplug();
    host.replug(DriverProfile::defaultProfile());
    bool crc = false;
    // run() hands the simulator to the callable. After the replug, the default profile reads back
    // as a CRC driver.
    host.run([&crc](DriverSimulator *sim) { crc = sim->driver().crc; });
    QVERIFY(crc);

    host.stop();
    host.stop(); // idempotent
    QVERIFY(!host.isRunning());
    // stop() leaves the host not running with an empty command log, and a new start() serves a
    // device that exists again.
    QVERIFY(host.commandLog().isEmpty());
    QVERIFY(host.start(DriverProfile::defaultProfile(), &error)); // and again
    QVERIFY(QFile::exists(host.devicePath()));
}

NUV_TEST_MAIN(TestDriverSimulator)
#include "tst_driversimulator.moc"
