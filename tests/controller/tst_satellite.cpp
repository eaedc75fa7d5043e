/*
 * Runs the controller in a private network namespace and checks that configuring a lot sends one
 * UDP datagram of indented JSON carrying the lot's settings. The test slot launches the test
 * binary again under unshare, through a shell that creates a veth pair, brings the links up and
 * routes the all-ones broadcast address onto the pair. It marks the child with NUV_IN_NETNS, so
 * the same slot then takes the receiving path. The parent judges only the child's outcome: it
 * skips when unshare or ip is absent or namespaces are refused, fails on a timeout, and otherwise
 * requires exit code 0.
 */
#include "nuvgui.h"
#include "serialportcatalog.h"
#include "testenvironment.h"

#include <QApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUdpSocket>
#include <QtTest>

// The satellite handover goes out as a broadcast datagram. It is only ever
// sent inside a network namespace this test makes for itself, never on the
// machine's own interfaces.
class TestSatellite : public QObject
{
    Q_OBJECT

private slots:
    void datagramReachesTheSatellite();

private:
    void receiveInsideNamespace();
};

namespace
{
// The lot configuration handed to configLot. The datagram must carry exactly these keys and values
// plus LotID and Quantity, so any change here changes both sides of the final comparison.
QJsonObject config()
{
    return QJsonObject{{"type", "VQD50W-1200-42"},
                       {"engineering", "Factory"},
                       {"oprCurr", "900"},
                       {"description", "to satellite"}};
}
} // namespace

void TestSatellite::datagramReachesTheSatellite()
{
    // The child started below takes this branch, so one slot name serves both processes.
    if (qgetenv("NUV_IN_NETNS") == "1") {
        receiveInsideNamespace();
        return;
    }
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"));
    if (unshare.isEmpty() || ip.isEmpty())
        QSKIP("unshare or ip is missing: the broadcast is not tested outside a namespace");

    // In sh -c, "$0" is the first argument after the script, which is the test binary's path, so
    // exec replaces the shell with the test limited to this slot. The route is needed because a
    // fresh namespace has no route for the broadcast. Any failing step stops the chain before exec
    // and gives a nonzero exit.
    const QString setup = QStringLiteral(
        "ip link add nuv0 type veth peer name nuv1 && ip link set lo up && "
        "ip link set nuv0 up && ip link set nuv1 up && "
        "ip addr add 10.77.0.1/24 dev nuv0 && ip addr add 10.77.0.2/24 dev nuv1 && "
        "ip route add 255.255.255.255 dev nuv0 && exec \"$0\" datagramReachesTheSatellite");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NUV_IN_NETNS"), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Merged channels put unshare's error text into the output searched below.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare, {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"), setup,
                          QCoreApplication::applicationFilePath()});
    QVERIFY(child.waitForStarted(5000));
    if (!child.waitForFinished(60000)) {
        // Killing and briefly waiting reaps the child before the failure ends the slot.
        child.kill();
        child.waitForFinished(2000);
        QFAIL("the namespace test did not finish");
    }
    const QByteArray out = child.readAll();
    // Only a refusal to create the namespace becomes a skip; any other nonzero exit fails, with
    // the child's output as the message.
    if (child.exitCode() != 0 &&
        (out.contains("Operation not permitted") || out.contains("unshare failed")))
        QSKIP("network namespaces are not available here");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
}

void TestSatellite::receiveInsideNamespace()
{
    SerialPortCatalog::setSystemPortsIncluded(false);
    QUdpSocket satellite;
    // Bound before configLot, so a datagram sent during that call is queued rather than lost.
    QVERIFY(satellite.bind(QHostAddress::AnyIPv4, 45454, QUdpSocket::ShareAddress));
    NUVGUI gui;
    QSignalSpy invalid(&gui, &NUVGUI::invalidStockConfigValues);
    gui.configLot(config(), QStringLiteral("SAT-7"), 40, 1);
    // This configuration is reported as invalid exactly once and starts no lot, yet the handover
    // datagram must still go out.
    QCOMPARE(invalid.count(), 1);
    QVERIFY(!gui.lotRunning());
    QTRY_VERIFY_WITH_TIMEOUT(satellite.hasPendingDatagrams(), 5000);
    // The buffer is sized to the pending datagram so that one read takes all of it.
    QByteArray datagram(int(satellite.pendingDatagramSize()), '\0');
    satellite.readDatagram(datagram.data(), datagram.size());
    QVERIFY(datagram.contains("\n    \"")); // indented JSON
    QJsonObject jo = QJsonDocument::fromJson(datagram).object();
    QCOMPARE(jo.value("LotID").toString(), QStringLiteral("SAT-7"));
    QCOMPARE(jo.value("Quantity").toString(), QStringLiteral("40"));
    jo.remove("LotID");
    jo.remove("Quantity");
    // With the two lot fields removed, only what config() supplied may remain; an extra or missing
    // key fails here.
    QCOMPARE(jo, config());
}

NUV_TEST_MAIN(TestSatellite)
#include "tst_satellite.moc"
