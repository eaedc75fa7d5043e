// CPU time of the idle connection watch, the whole station process with all
// its threads, while nothing happens: an adapter without a driver, then a
// driver connected and read. The simulator runs as a program of its own
// (nuvsim), so none of its time is counted. With --window the station is the
// whole window, drawn offscreen in software. Prints figures; not a test.
// bench_idle [SECONDS] [--window]
#include "appstartup.h"
#include "benchfigures.h"
#include "nuvgui.h"
#include "serialportcatalog.h"
#include "simlauncher.h"
#include "testenvironment.h"
#include "tulserial.h"

#include <QApplication>
#include <QEventLoop>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <sys/resource.h>

namespace
{
long contextSwitches()
{
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

bool console(SimLauncher &sim, const QByteArray &line)
{
    return sim.console(line).startsWith(QLatin1String("OK"));
}

// Commands the simulated adapter has received so far: what the watch does on
// the wire, which its costs may not change.
int commandsSoFar(SimLauncher &sim)
{
    return sim.console("log").split(QLatin1Char(' ')).size() - 1;
}

int gFrames = 0; // frames the window drew

void measure(SimLauncher &sim, const char *what, double seconds)
{
    idle(1.0); // let the watch settle
    const int commands0 = commandsSoFar(sim);
    const double cpu0 = processCpuMs();
    const long switches0 = contextSwitches();
    const int frames0 = gFrames;
    idle(seconds);
    const double perMinute = (processCpuMs() - cpu0) / seconds * 60.0;
    const double wakes = (contextSwitches() - switches0) / seconds;
    const double frames = (gFrames - frames0) / seconds;
    const double commands = (commandsSoFar(sim) - commands0) / seconds;
    std::printf("  %-18s %7.0f ms CPU a minute = %6.3f %% of a core; a second: %5.1f context "
                "switches, %4.1f frames, %4.1f commands on the wire\n",
                what, perMinute, perMinute / 600.0, wakes, frames, commands);
}
} // namespace

int main(int argc, char **argv)
{
    TestEnvironment environment;
    TestEnvironment::useOffscreen();
    QApplication app(argc, argv);
    AppStartup::setIdentity();
    const QStringList args = app.arguments();
    const bool window = args.contains(QStringLiteral("--window"));
    double seconds = 20.0;
    for (const QString &a : args.mid(1))
        if (a.toDouble() > 0)
            seconds = a.toDouble();

    SimLauncher sim({QStringLiteral("--pace"), QStringLiteral("--exit-with-parent")});
    if (!sim.ok() || !console(sim, "unplug")) {
        std::fprintf(stderr, "nuvsim did not start or answer\n");
        return 1;
    }
    SerialPortCatalog::setSystemPortsIncluded(false);
    SerialPortCatalog::setExtraPorts({sim.port()});

    QScopedPointer<NUVGUI> own;
    QQmlApplicationEngine engine;
    NUVGUI *gui = nullptr;
    if (window) {
        AppStartup::registerQmlTypes();
        AppStartup::chooseRenderer();
        engine.load(QUrl(QString::fromLatin1(AppStartup::mainQml())));
        if (!engine.rootObjects().isEmpty()) {
            gui = engine.rootObjects().constFirst()->findChild<NUVGUI *>();
            if (auto *w = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst()))
                QObject::connect(w, &QQuickWindow::frameSwapped, w, [] { ++gFrames; });
        }
    } else {
        own.reset(new NUVGUI);
        gui = own.data();
    }
    if (!gui) {
        std::fprintf(stderr, "the window did not load\n");
        return 1;
    }
    std::printf("idle connection watch, pinger %d ms, %.0f s each, station process only, %s\n",
                gui->pingTimerValue(), seconds,
                window ? "the window drawn offscreen" : "the controller without a window");
    measure(sim, "no driver", seconds);
    if (!console(sim, "replug") ||
        !QTest::qWaitFor([&] { return gui->readingProgramming() == QLatin1String("READDONE"); },
                         20000)) {
        std::fprintf(stderr, "the driver was not read\n");
        return 1;
    }
    measure(sim, "driver connected", seconds);
    std::printf("target: under 0.5 %% of a core each\n");
    return 0; // the simulator ends with its launcher
}
