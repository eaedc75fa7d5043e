/*
 * Tests DriverMessage, which sends one command over a TULSerial link, resends it on its own timer
 * and reports it through messageSucceeded or messageFailed. The far end is a pseudo-terminal, so
 * the tests read the link's raw output and inject answers with receiveChunk. They cover how often
 * and when a command is resent, which frame form READFW and later commands use, how an unexpected
 * answer restarts the time-out, and sending the next command from a success handler. Each test
 * gets a fresh link from init(), and cleanup() tears it down.
 */
#include "crc16.h"
#include "drivercommand.h"
#include "drivermessage.h"
#include "pseudoterminal.h"
#include "testenvironment.h"
#include "testframes.h"
#include "tulserial.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace TestFrames;

namespace
{
// Splits what the configurator wrote into request frames.
QList<QByteArray> frames(const QByteArray &stream)
{
    // Scans for a start marker, then for the first end marker after it. Each span from start
    // through end is one frame. A trailing start with no end is dropped, so a partly written frame
    // is not returned.
    QList<QByteArray> out;
    int pos = 0;
    for (;;) {
        const int s = stream.indexOf(hex("5aa5"), pos);
        if (s < 0)
            break;
        // The end search begins after the two start bytes, so the start marker itself cannot be
        // taken as the end.
        const int e = stream.indexOf(hex("55aa"), s + 2);
        if (e < 0)
            break;
        out << stream.mid(s, e + 2 - s);
        pos = e + 2;
    }
    return out;
}
} // namespace

class TestDriverMessage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unansweredCommandIsSentThreeTimesThenFails();
    void unansweredProbeFailsAfterOneSecond();
    void readFwAlwaysCarriesCrc();
    void otherCodeRestartsTheTimeout_data();
    void otherCodeRestartsTheTimeout();
    void successHandlerMaySendTheNextCommand();
    void packetBeforeAnyCommandIsIgnored();

private:
    // Returns raw bytes, not frames. Callers pass the result to frames() when they need to count
    // requests.
    QByteArray drainFrames(); // everything written since the last call
    PseudoTerminal *m_peer = nullptr;
    TULSerial *m_link = nullptr;
    DriverMessage *m_msg = nullptr;
    QByteArray m_written;
};

void TestDriverMessage::init()
{
    m_peer = new PseudoTerminal;
    // A pseudo-terminal that cannot open aborts the test here, before any link is built on it.
    QVERIFY2(m_peer->open(), qPrintable(m_peer->errorString()));
    m_link = new TULSerial;
    m_msg = new DriverMessage(m_link);
    m_link->openPort(m_peer->devicePath());
    QVERIFY(m_link->isOpen());
    m_written.clear();
}

void TestDriverMessage::cleanup()
{
    // Objects are deleted in reverse order of creation: m_msg was built on m_link, and m_link has
    // the peer's device open.
    delete m_msg;
    delete m_link;
    delete m_peer;
    m_msg = nullptr;
    m_link = nullptr;
    m_peer = nullptr;
}

QByteArray TestDriverMessage::drainFrames()
{
    // Pending timer events run first, so a due resend is written. The link is then flushed so the
    // peer can read what was queued.
    QCoreApplication::processEvents();
    m_link->flushOut();
    const QByteArray got = m_peer->readAvailable();
    return got;
}

void TestDriverMessage::unansweredCommandIsSentThreeTimesThenFails()
{
    QSignalSpy failed(m_msg, &DriverMessage::messageFailed);
    QList<qint64> sentAt;
    QElapsedTimer clock;
    clock.start();
    // The 2 here sits where the simulator tests pass CODEINDEX. The retry count and time-out are
    // the ones normal commands use.
    m_msg->sendMessage(DriverCommand::READBARCODE, DriverCommand::BARCODERESPONSE, {}, 2,
                       DriverCommand::COMMANDRETRIES, DriverCommand::COMMANDTIMEOUTSECONDS);
    qint64 failedAt = -1;
    (void)QTest::qWaitFor(
        [&] {
            // Each poll may drain zero, one or several frames. Every frame drained gets the poll's
            // timestamp.
            for (int i = frames(drainFrames()).size(); i > 0; --i)
                sentAt << clock.elapsed();
            if (!failed.isEmpty())
                failedAt = clock.elapsed();
            return failedAt >= 0;
        },
        9000);
    // Three transmissions in all, the first plus two resends. The gaps and the failure time are
    // lower bounds only, so a late timer cannot fail the test.
    QCOMPARE(sentAt.size(), 3);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(int(failed.at(0).at(0).value<quint8>()), int(DriverCommand::READBARCODE));
    // resends follow the 2 s interval (polling blurs the moments a little); failure after the third
    QVERIFY2(sentAt[1] - sentAt[0] >= 1700, qPrintable(QString::number(sentAt[1] - sentAt[0])));
    QVERIFY(sentAt[2] - sentAt[1] >= 1700);
    QVERIFY2(failedAt >= 5700, qPrintable(QString::number(failedAt)));
    // and nothing is left to send anything afterwards
    QVERIFY(!m_msg->waiting());
    QVERIFY(frames(drainFrames()).isEmpty());
}

void TestDriverMessage::unansweredProbeFailsAfterOneSecond()
{
    QSignalSpy failed(m_msg, &DriverMessage::messageFailed);
    QElapsedTimer clock;
    clock.start();
    m_msg->sendMessage(DriverCommand::READFW, DriverCommand::FWRESPONSE, {}, 2,
                       DriverCommand::PROBERETRIES, DriverCommand::PROBETIMEOUTSECONDS);
    // A probe is sent only once and fails when its one-second time-out ends. The first check below
    // allows 50 ms of timer slack.
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 4000);
    QVERIFY(clock.elapsed() >= 950);
    QCOMPARE(int(failed.at(0).at(0).value<quint8>()), 1);
    const QList<QByteArray> sent = frames(drainFrames());
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).toHex(), hex("5aa5fff001f1d155aa").toHex());
}

void TestDriverMessage::readFwAlwaysCarriesCrc()
{
    // a plain driver's answer switched the link's CRC mode off...
    m_link->receiveChunk(plainFrame(hex("0a00000000")));
    QVERIFY(!m_link->crcMode());
    QSignalSpy ok(m_msg, &DriverMessage::messageSucceeded);
    m_msg->sendMessage(DriverCommand::READFW, DriverCommand::FWRESPONSE, {}, 2, 0, 1);
    // The frame can arrive over several polls, so every drain is appended to m_written until
    // something has been written.
    QTRY_VERIFY(m_written.append(drainFrames()).size() > 0);
    QCOMPARE(frames(m_written).value(0).toHex(), hex("5aa5fff001f1d155aa").toHex());
    // ...the plain answer to READFW switches it off again for the next command
    m_link->receiveChunk(plainFrame(QByteArray("\x02NUV5", 5)));
    // The answer is handled synchronously inside receiveChunk, so no waiting is needed before the
    // count is checked.
    QCOMPARE(ok.count(), 1);
    m_written.clear();
    m_msg->sendMessage(DriverCommand::READBARCODE, DriverCommand::BARCODERESPONSE, {}, 2, 2, 2);
    QTRY_VERIFY(m_written.append(drainFrames()).size() > 0);
    // This frame is shorter than the READFW frame because it is sent without CRC. The plain answer
    // just received left the link in plain mode.
    QCOMPARE(frames(m_written).value(0).toHex(), hex("5aa5ff000355aa").toHex());
    // a CRC-protected answer keeps the next command framed with CRC
    m_link->receiveChunk(crcFrame(QByteArray("\x04"
                                             "123",
                                             4)));
    QCOMPARE(ok.count(), 2);
    m_written.clear();
    m_msg->sendMessage(DriverCommand::READMODEL, DriverCommand::MODELRESPONSE, {}, 2, 2, 2);
    QTRY_VERIFY(m_written.append(drainFrames()).size() > 0);
    // Only byte 3 is compared. In the two frames above, this byte differs between the CRC-framed
    // form and the plain form.
    QCOMPARE(quint8(frames(m_written).value(0).at(3)), quint8(0xF0));
    // Stops the pending command's timer, so nothing fires after the test ends and cleanup deletes
    // the objects.
    m_msg->cancel();
}

void TestDriverMessage::otherCodeRestartsTheTimeout_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("firmware answer to a barcode read") << crcFrame(QByteArray("\x02NUV", 4));
    QTest::newRow("NACK") << crcFrame(hex("21"));
    // A frame that ends right after its header, with no byte at the code position.
    QTest::newRow("too short for a code") << hex("5aa50f55aa");
}

void TestDriverMessage::otherCodeRestartsTheTimeout()
{
    QFETCH(QByteArray, answer);
    QSignalSpy ok(m_msg, &DriverMessage::messageSucceeded);
    QSignalSpy failed(m_msg, &DriverMessage::messageFailed);
    // Zero retries with a one-second time-out. Without a restart the failure would come about 400
    // ms after the answer (1000 − 600).
    m_msg->sendMessage(DriverCommand::READBARCODE, DriverCommand::BARCODERESPONSE, {}, 2, 0, 1);
    QTest::qWait(600);
    QElapsedTimer clock;
    clock.start();
    m_link->receiveChunk(answer);
    QCOMPARE(ok.count(), 0);
    QCOMPARE(failed.count(), 0);
    // the full interval runs again from the unexpected answer
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 4000);
    // Measured from the injected answer, not from the send. That shows the full second ran again.
    QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ok.count(), 0);
}

void TestDriverMessage::successHandlerMaySendTheNextCommand()
{
    const QList<quint8> chain = {DriverCommand::READBARCODE, DriverCommand::READMODEL,
                                 DriverCommand::READFAULTS};
    QList<quint8> sent;
    int step = 0;
    // The handler calls sendMessage from inside the messageSucceeded emission, starting the next
    // command of the chain on each success.
    connect(m_msg, &DriverMessage::messageSucceeded, this, [&] {
        ++step;
        if (step < chain.size()) {
            m_msg->sendMessage(chain[step], DriverCommand::expectedCodeFor(chain[step]), {}, 2, 2,
                               2);
            sent << chain[step];
        }
    });
    m_msg->sendMessage(chain[0], DriverCommand::expectedCodeFor(chain[0]), {}, 2, 2, 2);
    sent << chain[0];
    m_link->receiveChunk(plainFrame(QByteArray("\x04"
                                               "B1",
                                               3)));
    // Once the handler has run, the message object already holds the new command, with its attempt
    // count reset to 1.
    QCOMPARE(m_msg->command(), DriverCommand::READMODEL);
    QCOMPARE(m_msg->attempts(), quint8(1));
    m_link->receiveChunk(plainFrame(QByteArray("\x07"
                                               "M1",
                                               3)));
    m_link->receiveChunk(plainFrame(hex("0a00010002")));
    QCOMPARE(step, 3);
    QCOMPARE(sent, chain);
    // the last accepted packet is the one the handler reads
    QCOMPARE(m_msg->response.toHex(), hex("00000a00010002").toHex());
    m_msg->cancel();
}

void TestDriverMessage::packetBeforeAnyCommandIsIgnored()
{
    QSignalSpy ok(m_msg, &DriverMessage::messageSucceeded);
    QSignalSpy failed(m_msg, &DriverMessage::messageFailed);
    m_link->receiveChunk(plainFrame(QByteArray("\x02NUV", 4)));
    QVERIFY(!m_msg->waiting());
    QCOMPARE(ok.count(), 0);
    QCOMPARE(failed.count(), 0);
    QVERIFY(frames(drainFrames()).isEmpty()); // no command 0 sent on its own
}

NUV_TEST_MAIN(TestDriverMessage)
#include "tst_drivermessage.moc"
