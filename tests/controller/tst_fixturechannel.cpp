// One fixture's channel alone on a simulated adapter: the link, the watch and
// its probes, the read of the driver there and a programming run with its
// verification, told as events and with no window's controller above.
#include "drivercommand.h"
#include "drivermessage.h"
#include "driverparameters.h"
#include "driversimulator.h"
#include "fixturechannel.h"
#include "programmingcheck.h"
#include "simstation.h"
#include "testenvironment.h"
#include "tulserial.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// What the channel told of the reads and runs of its drivers.
class Events : public QObject
{
public:
    explicit Events(FixtureChannel *channel) : m_channel(channel)
    {
        connect(channel, &FixtureChannel::driverRead, this, [this] {
            const DriverParameters *r = m_channel->record();
            read << QStringLiteral("%1 %2").arg(r->barcode()).arg(r->oprCurr());
        });
        connect(channel, &FixtureChannel::readEnded, this, [this](const WriteRun::ReadEnd &e) {
            if (!e.verification)
                ++m_reads;
        });
        connect(channel, &FixtureChannel::programmed, this, [this] { ++programmed; });
        connect(channel, &FixtureChannel::verified, this, [this](quint64 c) { checks << c; });
        connect(channel, &FixtureChannel::runEnded, this,
                [this](FixtureChannel::RunEnd reason, const QString &why) {
                    runEnds << int(reason);
                    QVERIFY(!why.isEmpty());
                });
    }
    // Drivers read whole, other than to verify a run.
    int reads() const { return m_reads; }
    QString barcode() const { return m_channel->record()->barcode(); }

    QStringList read; // barcode and current of each record told read
    int programmed = 0;
    QList<quint64> checks;
    QList<int> runEnds;

private:
    FixtureChannel *m_channel;
    int m_reads = 0;
};

DriverProfile driver(const QString &barcode, int oprCurr = 0)
{
    DriverProfile p = SimStation::profile("mv5_ntc_crc.json");
    p.barcode = barcode;
    if (oprCurr > 0)
        p.setFieldValue(QStringLiteral("oprCurr"), oprCurr);
    return p;
}

int writesTo(const DriverSimulator &sim)
{
    using namespace DriverCommand;
    int n = 0;
    for (quint8 cmd : {WRITEMODEL, WRITEVOLT, WRITECURRENT, WRITESOFTSTART, WRITENTC, WRITEXFER})
        n += sim.countOf(cmd);
    return n;
}

// A simulated adapter, a channel fixed on it (by `link`, a name linked to its
// device, when given) and the channel's events recorded; `probe`: the probes
// start at once.
struct Bench {
    explicit Bench(const DriverProfile &driver, const QString &link = QString(), bool probe = true)
        : port(startSim(driver, link))
    {
        channel.fixOn(port);
        if (probe)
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
    Events events{&channel};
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
    void disturbedRead_data();
    void disturbedRead();
    void programmingRun_data();
    void programmingRun();
    void runEnded_data();
    void runEnded();
    void adapterPulledMidRun();
};

void TestFixtureChannel::driverPluggedIsReadOnceAndMissedWhenUnplugged()
{
    Bench b(SimStation::profile("mv5_ntc_crc.json"));
    QVERIFY(b.started);
    QTRY_COMPARE_WITH_TIMEOUT(b.events.reads(), 1, kWaitMs);
    QCOMPARE(b.channel.status(), short(2));
    QCOMPARE(b.reads.count(), 1);
    QCOMPARE(b.events.barcode(), b.sim.driver().barcode);
    QCOMPARE(b.channel.portConnected(), b.port);
    QVERIFY(b.channel.watch().settled());
    // read whole by the channel alone: the record, and the family from its firmware
    const DriverParameters *r = b.channel.record();
    QCOMPARE(r->modelNumber(), b.sim.driver().model);
    int current = 0;
    QVERIFY(b.sim.driver().fieldValue(QStringLiteral("oprCurr"), &current));
    QCOMPARE(int(r->oprCurr()), current);
    QVERIFY(!r->frmVersion().isEmpty());
    QVERIFY(!b.channel.family().morvaType.isEmpty());
    QCOMPARE(b.events.read, QStringList{QStringLiteral("%1 %2").arg(r->barcode()).arg(current)});
    QCOMPARE(b.channel.readingProgramming(), QStringLiteral("READDONE"));
    QVERIFY(b.channel.settled());
    QCOMPARE(writesTo(b.sim), 0);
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
    // what was read of it goes with it
    QVERIFY(b.channel.record()->barcode().isEmpty());
    QVERIFY(b.channel.run().idle());

    // another driver plugged in is read from the start
    DriverProfile next = SimStation::driverWithBarcode(QStringLiteral("NEXT-0002"));
    b.sim.replug(next);
    QTRY_COMPARE_WITH_TIMEOUT(b.events.reads(), 2, kWaitMs);
    QCOMPARE(b.events.barcode(), QStringLiteral("NEXT-0002"));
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
    QTRY_COMPARE_WITH_TIMEOUT(b.events.reads(), 1, kWaitMs);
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
    QTRY_COMPARE_WITH_TIMEOUT(b.events.reads(), 1, kWaitMs);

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
    QTRY_COMPARE_WITH_TIMEOUT(b.events.reads(), 2, kWaitMs);
    QCOMPARE(b.channel.status(), short(2));
    QCOMPARE(b.missing.count(), 1);
}

void TestFixtureChannel::workflowsHoldTheWatch()
{
    Bench b(SimStation::profile("mv5_ntc_crc.json"));
    QVERIFY(b.started);
    QTRY_COMPARE_WITH_TIMEOUT(b.events.reads(), 1, kWaitMs);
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

void TestFixtureChannel::disturbedRead_data()
{
    QTest::addColumn<int>("swapBefore"); // the first command another driver answers; 0: none
    QTest::addColumn<QString>("fault");
    using namespace DriverCommand;
    QTest::newRow("swapped before the transfer") << int(READXFER) << QString();
    QTest::newRow("swapped before the voltage") << int(READVOLT) << QString();
    QTest::newRow("one answer damaged") << 0 << "wrong-crc:cmd=READVOLT,count=1";
    QTest::newRow("one answer lost") << 0 << "no-answer:cmd=READSOFTSTART,count=1";
    QTest::newRow("one answer refused") << 0 << "nack:cmd=READCURRENT,count=1";
}

void TestFixtureChannel::disturbedRead()
{
    QFETCH(int, swapBefore);
    QFETCH(QString, fault);
    Bench b(driver(QStringLiteral("READ-A"), 650), QString(), false);
    QVERIFY(b.started);
    const DriverProfile other = driver(QStringLiteral("READ-B"), 700);
    bool swapped = false;
    QObject::connect(&b.sim, &DriverSimulator::commandReceived, &b.sim, [&](quint8 cmd) {
        if (swapBefore == 0 || swapped || cmd != swapBefore)
            return;
        // out and in between two answers
        swapped = true;
        b.sim.unplug();
        b.sim.replug(other);
    });
    QString error;
    if (!fault.isEmpty())
        QVERIFY2(b.sim.inject(fault, &error), qPrintable(error));
    b.channel.startProbes();

    QTRY_COMPARE_WITH_TIMEOUT(b.events.reads(), 1, kWaitMs);
    QCOMPARE(swapped, swapBefore != 0);
    // told once, and of the driver there, never of a mix of two
    const QString expected =
        swapBefore != 0 ? QStringLiteral("READ-B 700") : QStringLiteral("READ-A 650");
    QCOMPARE(b.events.read, QStringList{expected});
    QCOMPARE(b.channel.record()->modelNumber(), other.model);
    QCOMPARE(b.channel.status(), short(2));
    QCOMPARE(writesTo(b.sim), 0);
    // and probed from then on, not read again
    const int probes = b.probes();
    QTRY_VERIFY_WITH_TIMEOUT(b.probes() >= probes + 3, kWaitMs);
    QCOMPARE(b.events.reads(), 1);
    QVERIFY(b.events.runEnds.isEmpty());
}

void TestFixtureChannel::programmingRun_data()
{
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<quint64>("testBit"); // the check's bit of a test driver
    QTest::addColumn<bool>("agrees");     // the verification read holds what was written
    QTest::newRow("held") << "PROG-0001" << QString() << quint64(0) << true;
    QTest::newRow("a test driver") << "TEST-0002" << QString() << quint64(1) << true;
    QTest::newRow("a write acknowledged, not kept") << "PROG-0003"
                                                    << "keep:field=oprCurr" << quint64(0) << false;
}

void TestFixtureChannel::programmingRun()
{
    QFETCH(QString, barcode);
    QFETCH(QString, fault);
    QFETCH(quint64, testBit);
    QFETCH(bool, agrees);
    Bench b(driver(barcode, 650));
    QVERIFY(b.started);
    QTRY_COMPARE_WITH_TIMEOUT(b.events.reads(), 1, kWaitMs);
    QString error;
    if (!fault.isEmpty())
        QVERIFY2(b.sim.inject(fault, &error), qPrintable(error));

    WriteValues &w = b.channel.run().values();
    w.takeAll(*b.channel.record());
    w.confOprCurr = 700;
    b.channel.beginProgramming();
    QVERIFY(!b.channel.probesRunning());
    b.channel.startWriting(false);
    QTRY_COMPARE_WITH_TIMEOUT(b.events.checks.size(), 1, kWaitMs);
    QCOMPARE(b.events.programmed, 1);
    const quint64 check = b.events.checks.constFirst();
    QCOMPARE(check & 3u, testBit); // a duplicate is never the channel's to tell
    QCOMPARE(ProgrammingCheck::agrees(check), agrees);
    QCOMPARE(int(b.channel.record()->oprCurr()), agrees ? 700 : 650);
    int current = 0;
    QVERIFY(b.sim.driver().fieldValue(QStringLiteral("oprCurr"), &current));
    QCOMPARE(current, agrees ? 700 : 650);
    QVERIFY(writesTo(b.sim) > 0);
    QVERIFY(b.events.runEnds.isEmpty());
    // the verification read is no new driver's read
    QCOMPARE(b.events.reads(), 1);
    QCOMPARE(b.channel.readingProgramming(), QStringLiteral("READDONE"));
}

void TestFixtureChannel::runEnded_data()
{
    QTest::addColumn<bool>("swap"); // another driver plugged while the probes stood still
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("written"); // a write reached the driver there
    QTest::newRow("another driver answers")
        << true << QString() << int(FixtureChannel::RunEnd::IdentityLost) << false;
    QTest::newRow("a write unanswered for good")
        << false << "no-answer:cmd=WRITECURRENT" << int(FixtureChannel::RunEnd::WriteFailed)
        << true;
}

void TestFixtureChannel::runEnded()
{
    QFETCH(bool, swap);
    QFETCH(QString, fault);
    QFETCH(int, reason);
    QFETCH(bool, written);
    Bench b(driver(QStringLiteral("RUN-A"), 650));
    QVERIFY(b.started);
    QTRY_COMPARE_WITH_TIMEOUT(b.events.reads(), 1, kWaitMs);
    WriteValues &w = b.channel.run().values();
    w.takeAll(*b.channel.record());
    w.confOprCurr = 700;
    b.channel.beginProgramming();
    if (swap) {
        b.sim.unplug();
        b.sim.replug(driver(QStringLiteral("RUN-B"), 600));
    }
    QString error;
    if (!fault.isEmpty())
        QVERIFY2(b.sim.inject(fault, &error), qPrintable(error));
    b.channel.startWriting(false);

    QTRY_COMPARE_WITH_TIMEOUT(b.events.runEnds.size(), 1, kWaitMs);
    QCOMPARE(b.events.runEnds.constFirst(), reason);
    QCOMPARE(b.events.programmed, 0);
    QVERIFY(b.events.checks.isEmpty());
    QCOMPARE(writesTo(b.sim) > 0, written);
    // the watch goes on: the driver there is read afresh, nothing written to it
    QTRY_COMPARE_WITH_TIMEOUT(b.events.reads(), 2, kWaitMs);
    QCOMPARE(b.events.barcode(), b.sim.driver().barcode);
    if (swap) {
        int current = 0;
        QVERIFY(b.sim.driver().fieldValue(QStringLiteral("oprCurr"), &current));
        QCOMPARE(current, 600);
    }
    QCOMPARE(b.events.runEnds.size(), 1);
}

void TestFixtureChannel::adapterPulledMidRun()
{
    Bench b(driver(QStringLiteral("PULL-A"), 650));
    QVERIFY(b.started);
    QTRY_COMPARE_WITH_TIMEOUT(b.events.reads(), 1, kWaitMs);
    QString error;
    // the write waits long enough for the adapter to go under it
    QVERIFY2(b.sim.inject(QStringLiteral("late:cmd=WRITECURRENT,ms=1500,count=1"), &error),
             qPrintable(error));
    bool pulled = false;
    QObject::connect(&b.sim, &DriverSimulator::commandReceived, &b.channel, [&](quint8 cmd) {
        if (cmd == DriverCommand::WRITECURRENT && !pulled) {
            pulled = true;
            QTimer::singleShot(100, &b.channel, [&] { b.sim.stop(); });
        }
    });
    WriteValues &w = b.channel.run().values();
    w.takeAll(*b.channel.record());
    w.confOprCurr = 700;
    b.channel.beginProgramming();
    b.channel.startWriting(false);

    QTRY_COMPARE_WITH_TIMEOUT(b.events.runEnds.size(), 1, kWaitMs);
    QVERIFY(pulled);
    QCOMPARE(b.events.runEnds.constFirst(), int(FixtureChannel::RunEnd::LinkBroken));
    QCOMPARE(b.channel.status(), short(0));
    QVERIFY(b.channel.run().idle());
    QCOMPARE(b.events.programmed, 0);
    QVERIFY(b.events.checks.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(b.presence.count() > 0, kWaitMs);
    QCOMPARE(b.presence.constFirst().at(0).toBool(), false);
}

NUV_TEST_MAIN(TestFixtureChannel)
#include "tst_fixturechannel.moc"
