// One fixture's channel alone on a simulated adapter: the link, the watch and
// its probes, with a small owner that reads a driver's firmware and barcode
// as the window's controller does, and nothing else.
#include "drivercommand.h"
#include "drivermessage.h"
#include "driversimulator.h"
#include "fixturechannel.h"
#include "grouppayloads.h"
#include "simstation.h"
#include "testenvironment.h"
#include "tulserial.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// The owner's part of a read: the firmware, then the barcode; the driver is
// then the one the watch compares its probes with. A command that goes
// unanswered outside the watch says no driver answers.
class Reader : public QObject
{
public:
    explicit Reader(FixtureChannel *channel) : m_channel(channel)
    {
        connect(channel, &FixtureChannel::commandAnswered, this, &Reader::answered);
        connect(channel, &FixtureChannel::commandFailed, this, [this] { m_channel->setStatus(1); });
    }
    int reads() const { return m_reads; }
    QString barcode() const { return m_barcode; }

private:
    void answered()
    {
        using namespace DriverCommand;
        if (m_channel->watch().phase() != ConnectionWatch::Reading)
            return;
        const QByteArray r = m_channel->protocol()->response;
        if (quint8(r.at(CODEINDEX)) == FWRESPONSE) {
            m_firmware = r.mid(DATAINDEX);
            m_channel->protocol()->sendMessage(READBARCODE, BARCODERESPONSE, QByteArray(),
                                               CODEINDEX, COMMANDRETRIES, COMMANDTIMEOUTSECONDS);
            return;
        }
        m_barcode = GroupPayloads::responseText(r);
        m_channel->watch().driverRead(m_firmware, m_barcode);
        m_channel->watch().readEnds();
        ++m_reads;
    }

    FixtureChannel *m_channel;
    QByteArray m_firmware;
    QString m_barcode;
    int m_reads = 0;
};

// A simulated adapter, a channel fixed on it (by `link`, a name linked to its
// device, when given) and the channel's events recorded.
struct Bench {
    explicit Bench(const DriverProfile &driver, const QString &link = QString())
        : port(startSim(driver, link))
    {
        channel.fixOn(port);
        channel.startProbes();
    }
    ~Bench() { sim.stop(); }
    int probes() const { return sim.countOf(DriverCommand::READFW); }

    QString startSim(const DriverProfile &driver, const QString &link)
    {
        sim.setDriver(driver);
        QString error;
        started = sim.start(&error);
        if (!started)
            qWarning("simulator not started: %s", qPrintable(error));
        if (!link.isEmpty() && QFile::link(sim.devicePath(), link))
            return link;
        return sim.devicePath();
    }

    DriverSimulator sim;
    bool started = false;
    QString port;
    FixtureChannel channel{port};
    Reader reader{&channel};
    QSignalSpy status{&channel, &FixtureChannel::statusChanged};
    QSignalSpy gone{&channel, &FixtureChannel::driverGone};
    QSignalSpy reads{&channel, &FixtureChannel::readBegins};
    QSignalSpy missing{&channel, &FixtureChannel::adapterMissing};
    QSignalSpy presence{&channel, &FixtureChannel::adapterPresenceChanged};
};

constexpr int kWaitMs = 20000;
} // namespace

class TestFixtureChannel : public QObject
{
    Q_OBJECT

private slots:
    void driverPluggedIsReadOnceAndMissedWhenUnplugged();
    void disturbedProbes_data();
    void disturbedProbes();
    void adapterPulledAndBack();
    void workflowsHoldTheWatch();
};

void TestFixtureChannel::driverPluggedIsReadOnceAndMissedWhenUnplugged()
{
    Bench b(SimStation::profile("mv5_ntc_crc.json"));
    QVERIFY(b.started);
    QTRY_COMPARE_WITH_TIMEOUT(b.reader.reads(), 1, kWaitMs);
    QCOMPARE(b.channel.status(), short(2));
    QCOMPARE(b.reads.count(), 1);
    QCOMPARE(b.reader.barcode(), b.sim.driver().barcode);
    QCOMPARE(b.channel.portConnected(), b.port);
    QVERIFY(b.channel.watch().settled());
    // a driver read is probed, never read again while it stays
    const int probes = b.probes();
    QTRY_VERIFY_WITH_TIMEOUT(b.probes() >= probes + 4, kWaitMs);
    QCOMPARE(b.reads.count(), 1);
    QCOMPARE(b.gone.count(), 0);
    QCOMPARE(b.channel.status(), short(2));

    // unplugged: missed once its probes run out, the adapter still there
    b.sim.unplug();
    QTRY_VERIFY_WITH_TIMEOUT(b.gone.count() > 0, kWaitMs);
    QCOMPARE(b.channel.status(), short(1));
    QCOMPARE(b.status.last().at(0).value<short>(), short(1));
    QVERIFY(!b.channel.watch().readStarted());
    QCOMPARE(b.presence.count(), 0);

    // another driver plugged in is read from the start
    DriverProfile next = SimStation::driverWithBarcode(QStringLiteral("NEXT-0002"));
    b.sim.replug(next);
    QTRY_COMPARE_WITH_TIMEOUT(b.reader.reads(), 2, kWaitMs);
    QCOMPARE(b.reader.barcode(), QStringLiteral("NEXT-0002"));
    QCOMPARE(b.reads.count(), 2);
    QCOMPARE(b.channel.status(), short(2));
}

void TestFixtureChannel::disturbedProbes_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("reads");   // reads begun in all, the first one included
    QTest::addColumn<bool>("missed"); // the driver was given up at least once
    QTest::newRow("one probe lost") << "no-answer:cmd=READFW,count=1" << 1 << false;
    // taken as another firmware: the barcode asked tells the same driver, read again in place
    QTest::newRow("one answer damaged") << "wrong-crc:cmd=READFW,count=1" << 2 << false;
    QTest::newRow("noise before an answer") << "noise:cmd=READFW,count=1" << 1 << false;
    QTest::newRow("barcode asked refused once") << "nack:cmd=READBARCODE,count=1" << 1 << false;
    QTest::newRow("silent for good") << "no-answer:cmd=READFW" << 1 << true;
}

void TestFixtureChannel::disturbedProbes()
{
    QFETCH(QString, fault);
    QFETCH(int, reads);
    QFETCH(bool, missed);
    Bench b(SimStation::profile("mv5_ntc_crc.json"));
    QVERIFY(b.started);
    QTRY_COMPARE_WITH_TIMEOUT(b.reader.reads(), 1, kWaitMs);
    QString error;
    QVERIFY2(b.sim.inject(fault, &error), qPrintable(error));
    const int probes = b.probes();
    // long enough for the watch to give a silent driver up (three probes of a second each)
    QTRY_VERIFY_WITH_TIMEOUT(b.probes() >= probes + 6, kWaitMs);
    if (missed)
        QTRY_VERIFY_WITH_TIMEOUT(b.gone.count() > 0, kWaitMs);
    QCOMPARE(b.reads.count(), reads);
    QCOMPARE(b.gone.count() > 0, missed);
    QCOMPARE(b.channel.status(), short(missed ? 1 : 2));
    QCOMPARE(b.presence.count(), 0);
}

void TestFixtureChannel::adapterPulledAndBack()
{
    // the adapter by a stable name, as the system links it
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("usb-FTDI_FT232R_A1B2-if00-port0"));
    Bench b(SimStation::profile("mv5_ntc_crc.json"), link);
    QVERIFY(b.started);
    QCOMPARE(b.port, link);
    QTRY_COMPARE_WITH_TIMEOUT(b.reader.reads(), 1, kWaitMs);

    // pulled: the driver falls silent and the adapter's name goes
    b.sim.unplug();
    QVERIFY(QFile::remove(link));
    QTRY_COMPARE_WITH_TIMEOUT(b.presence.count(), 1, kWaitMs);
    QCOMPARE(b.presence.at(0).at(0).toBool(), false);
    const QString why = b.presence.at(0).at(1).toString();
    QVERIFY(!why.isEmpty());
    // told first as missing, for what was in flight on it
    QCOMPARE(b.missing.count(), 1);
    QCOMPARE(b.missing.at(0).at(0).toString(), why);
    QVERIFY(!b.channel.watch().adapterPresent());
    QVERIFY(b.channel.status() < 2);
    QVERIFY(!b.channel.link()->isOpen());
    // told once, however often it is looked for
    const int probes = b.channel.watch().pingCount();
    QTRY_VERIFY_WITH_TIMEOUT(b.channel.watch().pingCount() >= probes + 3, kWaitMs);
    QCOMPARE(b.presence.count(), 1);

    // back, with its driver: present again, and the driver read anew
    QVERIFY(QFile::link(b.sim.devicePath(), link));
    b.sim.replug();
    QTRY_COMPARE_WITH_TIMEOUT(b.presence.count(), 2, kWaitMs);
    QCOMPARE(b.presence.at(1).at(0).toBool(), true);
    QCOMPARE(b.presence.at(1).at(1).toString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(b.reader.reads(), 2, kWaitMs);
    QCOMPARE(b.channel.status(), short(2));
    QCOMPARE(b.missing.count(), 1);
}

void TestFixtureChannel::workflowsHoldTheWatch()
{
    Bench b(SimStation::profile("mv5_ntc_crc.json"));
    QVERIFY(b.started);
    QTRY_COMPARE_WITH_TIMEOUT(b.reader.reads(), 1, kWaitMs);
    bool verdictWaits = true;
    bool abortAsked = true;
    FixtureChannel::Conditions c;
    c.verdictWaits = [&] { return verdictWaits; };
    c.abortAsked = [&] { return abortAsked; };
    b.channel.setConditions(c);

    // a verdict waiting: no tick probes the verified driver
    b.channel.stopProbes();
    const int pings = b.channel.watch().pingCount();
    b.channel.tick();
    QCOMPARE(b.channel.watch().pingCount(), pings);
    // the abort question asked: the probes are not restarted
    b.channel.restartProbes();
    QVERIFY(!b.channel.probesRunning());

    // both answered: the watch goes on at its period
    verdictWaits = false;
    abortAsked = false;
    b.channel.restartProbes();
    QVERIFY(b.channel.probesRunning());
    const int probes = b.probes();
    QTRY_VERIFY_WITH_TIMEOUT(b.probes() >= probes + 2, kWaitMs);
    QCOMPARE(b.reads.count(), 1);
    QCOMPARE(b.channel.status(), short(2));
}

NUV_TEST_MAIN(TestFixtureChannel)
#include "tst_fixturechannel.moc"
