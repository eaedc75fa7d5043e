// From a simulated driver being plugged, at 19200-baud pacing, to "READDONE",
// beside the wire time of the bytes exchanged plus one pinger tick; and the CPU
// time the idle connection watch uses, with and without a driver. Prints
// figures; not a test.
#include "appstartup.h"
#include "benchfigures.h"
#include "driverprofile.h"
#include "driversimulator.h"
#include "nuvgui.h"
#include "serialportcatalog.h"
#include "simulatorhost.h"
#include "testenvironment.h"
#include "tulserial.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <sys/resource.h>

namespace
{
constexpr int ThinkMs = 5;

// User plus system CPU time of the calling thread only (RUSAGE_THREAD), in milliseconds. Example:
// 1 s user, 0 s system, 250000 µs and 50000 µs gives 1000 + 300 = 1300 ms. Work done on other
// threads is not counted.
double threadCpuMs()
{
    rusage u;
    getrusage(RUSAGE_THREAD, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    TestEnvironment environment;
    TestEnvironment::useOffscreen();
    QApplication app(argc, argv);
    AppStartup::setIdentity();
    // The first argument is the length of each idle measurement in seconds; without one it is 20
    // s.
    const double idleSeconds = argc > 1 ? QString::fromLatin1(argv[1]).toDouble() : 20.0;

    SimulatorHost host;
    QString error;
    DriverProfile profile = DriverProfile::defaultProfile();
    if (!host.start(profile, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    host.setPaced(true);
    host.setThinkTime(ThinkMs);
    // Unplugged before the controller exists, so the first idle measurement runs with no driver
    // present.
    host.unplug();
    SerialPortCatalog::setSystemPortsIncluded(false);
    SerialPortCatalog::setExtraPorts({host.devicePath()});

    // Built after the catalog is narrowed, so the only port it can find is the simulator's.
    NUVGUI gui;
    // idle watch, no driver
    QTest::qWait(1000);
    double cpu0 = threadCpuMs();
    idle(idleSeconds);
    // Scaled to a minute: 10 ms of CPU over 20 s gives 30 ms a minute, and 30 / 600 = 0.05 % of a
    // core, since a minute holds 60000 ms.
    const double idleNoDriver = (threadCpuMs() - cpu0) / idleSeconds * 60.0;

    // plug to READDONE, three times
    std::printf("plug to READDONE, driver %s, 19200 baud paced, think %d ms, pinger %d ms\n",
                qPrintable(profile.identity()), ThinkMs, gui.pingTimerValue());
    for (int round = 0; round < 3; ++round) {
        qint64 rxBytes = 0;
        auto c = QObject::connect(gui.serialLink(), &TULSerial::rawData,
                                  [&](const QByteArray &d) { rxBytes += d.size(); });
        // Cleared so that requestLog holds only this round's commands.
        host.clearLog();
        QElapsedTimer t;
        t.start();
        // A trace connection only; its context is the controller, and it is dropped together with
        // the byte counter once READDONE is seen.
        auto dbg = QObject::connect(
            host.simulator(), &DriverSimulator::commandReceived, &gui, [&](quint8 cmd) {
                // NUV_BENCH_TRACE=1 shows when each command arrived
                if (qEnvironmentVariableIsSet("NUV_BENCH_TRACE"))
                    std::printf("    %6.1f ms cmd %d\n", t.nsecsElapsed() / 1e6, cmd);
            });
        host.replug();
        if (!QTest::qWaitFor([&] { return gui.readingProgramming() == QLatin1String("READDONE"); },
                             20000)) {
            std::fprintf(stderr, "no READDONE\n");
            return 1;
        }
        const double measured = t.nsecsElapsed() / 1e6;
        QObject::disconnect(c);
        QObject::disconnect(dbg);
        qint64 txBytes = 0;
        int answered = 0;
        for (const SimRequest &r : host.requestLog()) {
            // Each request is counted as 9 bytes plus its payload, not by its raw length.
            txBytes += 9 + r.payload.size();
            ++answered;
        }
        // The ideal allows one full pinger interval for noticing the plug, on top of the wire time
        // both ways and one think time per answered command.
        const double ideal = wireMs(txBytes + rxBytes) + answered * ThinkMs + gui.pingTimerValue();
        std::printf("  round %d: %.0f ms measured, %.0f ms wire+think+tick (%lld B out, %lld B "
                    "in, %d commands), ratio %.3f\n",
                    round + 1, measured, ideal, txBytes, rxBytes, answered, measured / ideal);
        // After the third round the driver stays plugged, so the second idle measurement runs with
        // a driver connected.
        if (round < 2) {
            host.unplug();
            // Waits up to 10 s for constatus() to read 1; a timeout is only reported, and the next
            // round still runs.
            if (!QTest::qWaitFor([&] { return gui.constatus() == 1; }, 10000))
                std::fprintf(stderr, "driver removal not noticed\n");
            // A 300 ms gap before the next replug.
            QTest::qWait(300);
        }
    }

    // idle watch with a driver connected
    QTest::qWait(1000);
    cpu0 = threadCpuMs();
    idle(idleSeconds);
    const double idleDriver = (threadCpuMs() - cpu0) / idleSeconds * 60.0;
    std::printf("idle watch CPU per minute: no driver %.0f ms (%.3f %% of a core), driver "
                "connected %.0f ms (%.3f %% of a core); target under 0.5 %%\n",
                idleNoDriver, idleNoDriver / 600.0, idleDriver, idleDriver / 600.0);
    host.stop();
    return 0;
}
