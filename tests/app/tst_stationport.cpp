/*
 * Runs the configurator against simulated serial adapters and checks that its hold on a port is
 * dropped on every way out. That hold is the lock file naming its process and the device's
 * exclusive mode, and the ways out are closing the main window in this process, or SIGTERM, SIGINT
 * and SIGHUP sent to the built program running as a child. A signal arriving while a startup
 * message box is up must still end the program normally with its settings saved. A second station
 * must find a port held by another process, report it as in use, keep off it, and take it once the
 * holder exits. Helpers read the lock file, probe exclusive mode with ioctl, try a reopen, and
 * start the child and wait for its firmware line.
 */
#include "appstartup.h"
#include "driversimulator.h"
#include "nuvgui.h"
#include "scripteddialogs.h"
#include "serialportcatalog.h"
#include "simlauncher.h"
#include "simstation.h"
#include "testenvironment.h"
#include "testfiles.h"
#include "tulserial.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

// The station and its serial port: released at every way out, so the next
// program can open it; and a port another program holds is left alone.
class TestStationPort : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void windowClosedReleasesThePort();
    void signalReleasesThePort_data();
    void signalReleasesThePort();
    void signalEndsTheStationWhileABoxIsUp_data();
    void signalEndsTheStationWhileABoxIsUp();
    void secondStationLeavesATakenPortAlone();

private:
    // Slots that need the child look for it beside the test binary and skip when it is absent.
    static QString program() { return QCoreApplication::applicationDirPath() + "/nuvconfig"; }
    // The process id in the lock file naming the device, 0 when there is none.
    static qint64 lockOwner(const QString &device);
    // Whether the device is in exclusive mode.
    static bool exclusive(const QString &device);
    // True when a fresh QSerialPort can open the device read-write, so no lock or exclusive mode
    // is still in the way; the port is closed again at once.
    static bool reopens(const QString &device);
    // Starts the program on that one port with system ports off and protocol debug logging, and
    // returns true once its output shows "firmware is:" within 20 s.
    static bool startStation(QProcess &station, const QString &device);
    // The caller owns the returned engine; gui is set to null when no root object or no NUVGUI
    // child was made.
    static QQmlApplicationEngine *openWindow(NUVGUI **gui);
};

qint64 TestStationPort::lockOwner(const QString &device)
{
    // Lock files are named LCK.. plus the device path without /dev/, with the remaining slashes as
    // underscores: /dev/pts/3 gives LCK..pts_3.
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    // wherever the serial port library keeps its lock files
    for (const char *dir : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp",
                            "/tmp", "/var/tmp", "/var/lock/lockdev", "/run/lock"}) {
        QFile f(QString::fromLatin1(dir) + QStringLiteral("/LCK..") + name);
        // The first readable file wins; its first line, trimmed, is read as the pid, and anything
        // that is not a number gives 0.
        if (f.open(QIODevice::ReadOnly))
            return f.readLine().trimmed().toLongLong();
    }
    return 0;
}

bool TestStationPort::exclusive(const QString &device)
{
    // O_NONBLOCK keeps open from waiting on modem lines, and O_NOCTTY keeps the device from
    // becoming this process's controlling terminal.
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // Any other open failure counts as not exclusive.
    if (fd < 0)
        return errno == EBUSY; // what exclusive mode tells anyone but root
    int excl = 0;
    // A failed ioctl also counts as not exclusive, since known must hold as well.
    const bool known = ::ioctl(fd, TIOCGEXCL, &excl) == 0;
    ::close(fd);
    return known && excl != 0;
}

bool TestStationPort::reopens(const QString &device)
{
    QSerialPort port(device);
    const bool ok = port.open(QIODevice::ReadWrite);
    port.close();
    return ok;
}

bool TestStationPort::startStation(QProcess &station, const QString &device)
{
    // Merging the channels lets the wait below see log lines whether they go to stdout or stderr.
    station.setProcessChannelMode(QProcess::MergedChannels);
    station.start(program(), {QStringLiteral("--no-system-ports"), QStringLiteral("--port"), device,
                              QStringLiteral("--log"), QStringLiteral("nuv.protocol.debug=true")});
    if (!station.waitForStarted(5000))
        return false;
    QByteArray out;
    // the simulator answers from this test's event loop
    QElapsedTimer t;
    t.start();
    // QTest::qWait keeps this process's event loop running, which the simulator needs in order to
    // answer; the output accumulates because the text may arrive split across reads.
    while (!(out += station.readAll()).contains("firmware is:") && t.elapsed() < 20000)
        QTest::qWait(20);
    return out.contains("firmware is:");
}

QQmlApplicationEngine *TestStationPort::openWindow(NUVGUI **gui)
{
    auto *engine = new QQmlApplicationEngine;
    engine->load(QUrl(QString::fromLatin1(AppStartup::mainQml())));
    *gui = engine->rootObjects().isEmpty() ? nullptr
                                           : engine->rootObjects().first()->findChild<NUVGUI *>();
    return engine;
}

void TestStationPort::initTestCase()
{
    AppStartup::registerQmlTypes();
    SerialPortCatalog::setSystemPortsIncluded(false); // tests never touch the machine's ports
}

void TestStationPort::cleanup()
{
    // Drops the devices a slot added, so the next slot's catalog starts with no extra ports.
    SerialPortCatalog::setExtraPorts({});
}

void TestStationPort::windowClosedReleasesThePort()
{
    DriverSimulator sim;
    sim.setDriver(SimStation::profile("mv5_ntc_crc.json"));
    QVERIFY(sim.start());
    const QString dev = sim.devicePath();
    // With system ports off, the simulator's device is the only port the window can find.
    SerialPortCatalog::setExtraPorts({dev});
    ScriptedDialogs dialogs;
    NUVGUI *gui = nullptr;
    QScopedPointer<QQmlApplicationEngine> engine(openWindow(&gui));
    QVERIFY(gui);
    // READDONE means the driver was read; the lock and exclusive checks follow only after it.
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), 10000);
    // The station runs in this process, so the lock must name this test's own pid.
    QCOMPARE(lockOwner(dev), QCoreApplication::applicationPid());
    QVERIFY(exclusive(dev));

    // the operator closes the window: the event loop ends, as in the program
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    QVERIFY(window);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // A 10 s fallback quit: if closing the window fails to end exec(), this fires, and the
    // isActive check below then fails.
    QTimer stuck;
    stuck.setSingleShot(true);
    connect(&stuck, &QTimer::timeout, qApp, &QCoreApplication::quit);
    stuck.start(10000);
    // The close is queued so it runs inside exec(), as an operator's close would.
    QTimer::singleShot(0, window, [window] { window->close(); });
    QCOMPARE(QApplication::exec(), 0);
    // Still active means exec() ended through the last window closing, not through the fallback.
    QVERIFY(stuck.isActive());
    QCOMPARE(lastClosed.count(), 1);
    // The engine and its window are destroyed before the port is examined.
    engine.reset();
    QCOMPARE(lockOwner(dev), 0);
    QVERIFY(!exclusive(dev));
    QVERIFY(reopens(dev));
}

void TestStationPort::signalReleasesThePort_data()
{
    QTest::addColumn<int>("signum");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestStationPort::signalReleasesThePort()
{
    QFETCH(int, signum);
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    DriverSimulator sim;
    sim.setDriver(SimStation::profile("mv5_ntc_crc.json"));
    QVERIFY(sim.start());
    const QString dev = sim.devicePath();
    // The child works in a temporary directory, so anything it writes by relative path stays out
    // of the test's directory.
    QTemporaryDir work;
    QProcess station;
    station.setWorkingDirectory(work.path());
    QVERIFY(startStation(station, dev));
    // The lock must name the child, not this test process.
    QCOMPARE(lockOwner(dev), station.processId());
    QVERIFY(exclusive(dev));

    ::kill(pid_t(station.processId()), signum);
    // A normal exit with code 0 shows the program handled the signal itself rather than being
    // ended by its default action.
    QTRY_COMPARE_WITH_TIMEOUT(station.state(), QProcess::NotRunning, 10000);
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    QCOMPARE(station.exitCode(), 0);
    // No lock file, no exclusive mode, and a working reopen: the port is free by every measure
    // this test has.
    QCOMPARE(lockOwner(dev), 0);
    QVERIFY(!exclusive(dev));
    QVERIFY(reopens(dev));
}

void TestStationPort::signalEndsTheStationWhileABoxIsUp_data()
{
    // The same three signals as signalReleasesThePort.
    signalReleasesThePort_data();
}

void TestStationPort::signalEndsTheStationWhileABoxIsUp()
{
    QFETCH(int, signum);
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    QTemporaryDir work;
    // A separate config directory passed as XDG_CONFIG_HOME, so the settings read at the end can
    // only come from this run.
    QTemporaryDir config;
    // a logo file that is a folder is refused with a box at start
    QVERIFY(QDir().mkpath(work.filePath(QStringLiteral("CustomerLogo.txt"))));
    QProcess station;
    station.setWorkingDirectory(work.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // The offscreen platform lets the child show its window and box without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.setProcessEnvironment(env);
    station.setProcessChannelMode(QProcess::MergedChannels);
    station.start(program(), {QStringLiteral("--no-system-ports")});
    QVERIFY(station.waitForStarted(5000));
    // Kills the child if a failed check leaves the slot early, so no station outlives it.
    auto stop = qScopeGuard([&] {
        if (station.state() != QProcess::NotRunning) {
            station.kill();
            station.waitForFinished(5000);
        }
    });
    QByteArray out;
    // Waits for the log line that comes with the refused logo file, so the signal arrives while
    // the box is up.
    QTRY_VERIFY_WITH_TIMEOUT((out += station.readAll()).contains("branding file not read"), 20000);

    ::kill(pid_t(station.processId()), signum);
    // If the child does not end, the output so far is printed.
    QTRY_VERIFY2_WITH_TIMEOUT(station.state() == QProcess::NotRunning, out.constData(), 10000);
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    QCOMPARE(station.exitCode(), 0);
    // the controller went out in order: its settings are in the file
    QSettings saved(
        config.filePath(QStringLiteral("Nuvanta Industries, LLC/NUV LED Driver Configurator.ini")),
        QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("accessControl/username")).toString(),
             QStringLiteral("redir"));
}

void TestStationPort::secondStationLeavesATakenPortAlone()
{
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    // the adapter in a process of its own, so that nothing this process does
    // (drawing the window) delays its answers to the first station
    SimLauncher sim({QStringLiteral("--driver"), TestFiles::driverFile("mv5_ntc_crc.json")});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    const QString dev = sim.port();
    QTemporaryDir work;
    QProcess first;
    first.setWorkingDirectory(work.path());
    // The first station runs as a child and holds the port from here on.
    QVERIFY(startStation(first, dev));

    // the second station, in this process, on the same adapter
    SerialPortCatalog::setExtraPorts({dev});
    // Declared before the window opens so the warning is matched when it comes; if it never comes,
    // QtTest fails the slot.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "serial port .* is in use by another program")));
    ScriptedDialogs dialogs;
    NUVGUI *gui = nullptr;
    QScopedPointer<QQmlApplicationEngine> engine(openWindow(&gui));
    QVERIFY(gui);
    QSignalSpy opened(gui->serialLink(), &TULSerial::connected);
    const QString taken = dev + QStringLiteral(" in use by another program");
    // portConnected carries the device name with an in-use suffix instead of the bare name, and
    // the lamp's title below repeats it.
    QTRY_COMPARE_WITH_TIMEOUT(gui->portConnected(), taken, 3000);
    QCOMPARE(gui->constatus(), short(1));
    QObject *sidebar = engine->rootObjects().first()->findChild<QObject *>("sidebar");
    QVERIFY(sidebar);
    // The lamp is found through the object name "sidebar" and its indicator property, so renaming
    // either in the QML breaks these checks.
    QObject *lamp = sidebar->property("indicator").value<QObject *>();
    QVERIFY(lamp);
    QCOMPARE(lamp->property("title").toString(),
             QStringLiteral("Driver Not Connected \nPort - ") + taken);
    QCOMPARE(lamp->property("ledColor").value<QColor>(), QColor("#FF0000"));

    // it keeps off the port, tick after tick
    QSignalSpy ticks(gui, &NUVGUI::constatusChanged);
    // At least 12 status changes within 5 s show the station keeps polling; in all that time
    // connected must not fire, and the lock must still name the first child.
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 12, 5000);
    QCOMPARE(opened.count(), 0);
    QCOMPARE(gui->portConnected(), taken);
    QCOMPARE(lockOwner(dev), first.processId());

    // the first station leaves: the port is free, and the second reads the driver
    ::kill(pid_t(first.processId()), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, 10000);
    // Once SIGTERM frees the port, the second station must open it by itself, with no restart, and
    // read the driver.
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), 10000);
    QCOMPARE(gui->portConnected(), dev);
    QCOMPARE(lamp->property("ledColor").value<QColor>(), QColor("#00FF00"));
    // The lock now names this test process.
    QCOMPARE(lockOwner(dev), QCoreApplication::applicationPid());
}

NUV_TEST_MAIN(TestStationPort)
#include "tst_stationport.moc"
