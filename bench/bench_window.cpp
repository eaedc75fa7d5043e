// The window's figures: start-up to the first frame of the main window with
// the lot panel and the resident memory after it; the configuration selection
// window opening on a model with 1,000 configurations and switching models;
// resident memory over a lot run through the window (per driver after the
// first). Prints figures; not a test.
//
//   bench_window [--xcb] [--drivers N]     (N: lot size, default 200)
//   bench_window [--xcb] --fixtures K [--per-fixture N]
//       the window over K fixtures of nuvsim --adapters K --pace instead: start-up
//       to the first frame with the fixtures' rows, idle CPU with a driver in at
//       every fixture, and a lot of N drivers a fixture (default 3) started by
//       clicks, each fixture's operator taking a driver out 300 ms after its
//       verdict and putting the next in 300 ms later.
#include "appstartup.h"
#include "benchfigures.h"
#include "driverprofile.h"
#include "driversimulator.h"
#include "fixturegang.h"
#include "nuvgui.h"
#include "operatornotice.h"
#include "serialportcatalog.h"
#include "simlauncher.h"
#include "simstation.h"
#include "testenvironment.h"
#include "windowactions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace
{
using namespace WindowActions;

// The model that gets the 1,000 configurations in the list file and that the lot runs on.
const QString LotModel = QStringLiteral("VQD50W-1200-42");

// Each entry starts from the simulator's standard configuration for the lot model, with the index
// written into its "desCription" text so the 1,000 entries differ.
QJsonObject config(int i)
{
    QJsonObject o = SimStation::standardConfig(LotModel);
    o.remove(QStringLiteral("description"));
    o.insert(QStringLiteral("voltRange"), QStringLiteral("20 to 42"));
    o.insert(QStringLiteral("power"), QStringLiteral("37800"));
    o.insert(QStringLiteral("desCription"), QStringLiteral("bench configuration %1").arg(i));
    return o;
}

// Writes ConfigurationList.json into the current folder with `count` configurations under the lot
// model and one under a second model, giving the selection window one large model and one small
// one to switch between.
void writeList(int count)
{
    QJsonArray many;
    for (int i = 0; i < count; ++i)
        many.append(config(i));
    QJsonObject other = config(0);
    other.insert(QStringLiteral("type"), QStringLiteral("VQD99W-0500-20"));
    QJsonObject top{{LotModel, many}, {QStringLiteral("VQD99W-0500-20"), QJsonArray{other}}};
    QFile f(QStringLiteral("ConfigurationList.json"));
    if (f.open(QIODevice::WriteOnly))
        f.write(QJsonDocument(top).toJson());
}

constexpr int HandsMs = 300; // the gang's operators: verdict to out, out to the next in

// The window over `fixtures` fixtures: start, idle and a lot by clicks.
int gangFigures(int fixtures, int perFixture, bool xcb)
{
    // The folder is declared before the simulator, so the simulator is destroyed first and the
    // driver files stay in place for as long as it runs.
    QTemporaryDir dir;
    QStringList files;
    // each adapter one spare: no fixture waits for a driver the lot still needs
    for (int i = 0; i < fixtures * (perFixture + 1); ++i) {
        const QString path = dir.filePath(QStringLiteral("d%1.json").arg(i));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        // Barcodes carry the index zero-padded to 8 digits, so i = 7 ends in 00000007 and every
        // driver in the lot is distinct.
        f.write(QJsonDocument(SimStation::driverWithBarcode(
                                  QStringLiteral("VQWB824%1").arg(i, 8, 10, QLatin1Char('0')))
                                  .toJson())
                    .toJson());
        files << path;
    }
    SimLauncher sim({QStringLiteral("--adapters"), QString::number(fixtures),
                     QStringLiteral("--pace"), QStringLiteral("--lot"),
                     files.join(QLatin1Char(',')), QStringLiteral("--lot-dwell"),
                     QStringLiteral("3600000"), QStringLiteral("--exit-with-parent")});
    // One port per fixture is required, since the gang is built from these ports.
    if (!sim.ok() || sim.ports().size() != fixtures) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(sim.error()));
        return 1;
    }
    // Hiding system ports leaves the simulator's ports as the only ones the window can find.
    SerialPortCatalog::setSystemPortsIncluded(false);
    SerialPortCatalog::setExtraPorts(sim.ports());

    // Clock and CPU baseline are taken before the engine exists, so start-up covers loading the
    // main window, starting the gang and showing the window.
    QElapsedTimer start;
    start.start();
    const double cpuBefore = processCpuMs();
    QQmlApplicationEngine engine;
    NUVGUI *gui = nullptr;
    QQuickWindow *win = loadMainWindow(&engine, &gui);
    if (!win)
        return 1;
    std::unique_ptr<FixtureGang> gang =
        AppStartup::startGang(win, gui, AppStartup::fixturePorts(sim.ports(), {}));
    if (!gang || !showMainWindow(win))
        return 1;
    const qint64 startupMs = start.elapsed();
    const double startCpu = processCpuMs() - cpuBefore;
    std::printf("platform %s, %d fixtures of nuvsim --adapters %d --pace\n",
                xcb ? "xcb (Xvfb)" : "offscreen", fixtures, fixtures);
    std::printf("start-up to first frame with the rows  %6lld ms  (CPU %.0f ms; target < 1000)\n",
                static_cast<long long>(startupMs), startCpu);
    std::printf("resident memory after start           %6ld kB\n", rssKb());

    click(item(win, QStringLiteral("productionModeButton")));
    // every fixture's driver read before the idle figure
    int read = 0;
    // The reader object is the connections' context; it is destroyed before the gang and before
    // `read` goes out of scope, which ends the connections first.
    QObject reader;
    for (int i = 0; i < fixtures; ++i)
        QObject::connect(gang->controller(i), &FixtureController::driverReadDone, &reader,
                         [&] { ++read; });
    // Waits up to 60 s for every fixture's first read; if some fail to read, the idle figure is
    // still taken and the count is printed with it.
    if (!QTest::qWaitFor([&] { return read >= fixtures; }, 60000))
        std::fprintf(stderr, "bench_window: only %d of %d fixtures read a driver\n", read,
                     fixtures);
    idle(2);
    const double idleFrom = processCpuMs();
    const double idleSeconds = 10;
    idle(idleSeconds);
    const double idleCpu = processCpuMs() - idleFrom;
    // CPU milliseconds per second divided by 10 is the percentage of a core: 25 ms a second is 2.5
    // %.
    std::printf("idle with a driver at each fixture     %6.1f ms CPU a second (%.2f%% of a core), "
                "%.2f ms a second a fixture; %d of %d fixtures had read their driver\n",
                idleCpu / idleSeconds, idleCpu / idleSeconds / 10.0,
                idleCpu / idleSeconds / fixtures, read, fixtures);

    // the operators: each fixture's driver out after its verdict, the next one in
    QObject hands;
    // Set once the lot ends, so pending timers still unplug their driver but put no next one in.
    bool ending = false;
    int settled = 0;
    // Each verdict counts and starts the fixture's hands: unplug after 300 ms, then the next
    // driver after another 300 ms. Fixture i is addressed as i + 1 on the simulator console; n is
    // copied into the timers because the slot returns before they fire.
    QObject::connect(gang.get(), &FixtureGang::driverSettled, &hands,
                     [&](int i, quint64, const QString &, quint64, bool) {
                         ++settled;
                         const QByteArray n = QByteArray::number(i + 1);
                         QTimer::singleShot(HandsMs, &hands, [&, n] {
                             sim.console("unplug " + n);
                             QTimer::singleShot(HandsMs, &hands, [&, n] {
                                 if (!ending)
                                     sim.console("next " + n);
                             });
                         });
                     });
    const int qty = fixtures * perFixture;
    QElapsedTimer lot;
    lot.start();
    const double lotCpuFrom = processCpuMs();
    const long rssFrom = rssKb();
    startLotFromSelection(win, QStringLiteral("BENCHGANG"), QString::number(qty));
    // Read right after the clicks, this shows whether the lot started at all; the line printed
    // later and the exit code both use it.
    const bool running = gui->lotRunning();
    // The timeout grows with drivers per fixture: 12 drivers over 4 fixtures allow 60000 + 12 ×
    // 20000 / 4 = 120000 ms.
    if (!QTest::qWaitFor([&] { return !gui->lotRunning(); }, 60000 + qty * 20000 / fixtures))
        std::fprintf(stderr, "bench_window: the lot did not end in time\n");
    ending = true;
    const qint64 lotMs = lot.elapsed();
    const double lotCpu = processCpuMs() - lotCpuFrom;
    const int done = gui->lotQtyDone();
    // Throughput scales the done count to an hour: 12 drivers in 60 s give 12 × 3600000 / 60000 =
    // 720 drivers/hour.
    std::printf("lot of %d by clicks (%s): %d done, %d verdicts, in %.1f s: %.0f drivers/hour\n",
                qty, running ? "started" : "did not start", done, settled, lotMs / 1000.0,
                lotMs > 0 ? done * 3600000.0 / lotMs : 0);
    std::printf("  window CPU %.0f ms = %.1f ms a driver, %.1f%% of a core; resident memory "
                "%ld -> %ld kB\n",
                lotCpu, done > 0 ? lotCpu / done : 0, lotMs > 0 ? 100.0 * lotCpu / lotMs : 0,
                rssFrom, rssKb());
    // The gang is detached from the window before it is destroyed, so the window holds no pointer
    // to a deleted gang.
    AppStartup::setGang(win, nullptr);
    gang.reset();
    return running && done == qty ? 0 : 1;
}
} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment env;
    TestEnvironment::useOffscreen();
    int drivers = 200;
    int fixtures = 0;
    int perFixture = 3;
    bool xcb = false;
    // Unknown arguments are ignored; a flag without a value after it is skipped. --fixtures is
    // clamped to 1..64, --per-fixture to at least 1 and --drivers to at least 2, so the per-driver
    // growth figure has a second driver to measure from.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--xcb") == 0)
            xcb = true;
        else if (qstrcmp(argv[i], "--fixtures") == 0 && i + 1 < argc)
            fixtures = qBound(1, atoi(argv[++i]), 64);
        else if (qstrcmp(argv[i], "--per-fixture") == 0 && i + 1 < argc)
            perFixture = qMax(1, atoi(argv[++i]));
        else if (qstrcmp(argv[i], "--drivers") == 0 && i + 1 < argc)
            drivers = qMax(2, atoi(argv[++i]));
    }
    if (xcb)
        qputenv("QT_QPA_PLATFORM", "xcb");
    else
        qputenv("QT_QUICK_BACKEND", "software");
    // The list is written before the application starts, so it is already on disk when the window
    // loads its configurations.
    writeList(1000);

    // The start-up clock runs from before the application object, so creating QApplication is part
    // of the start-up figure.
    QElapsedTimer start;
    start.start();
    QApplication app(argc, argv);
    AppStartup::setIdentity();
    AppStartup::registerQmlTypes();
    if (fixtures > 0)
        return gangFigures(fixtures, perFixture, xcb);

    DriverProfile profile;
    QString error;
    // The lot's drivers are copies of one simulated profile, differing only in barcode.
    if (!DriverProfile::load(QStringLiteral(NUV_SIM_DRIVERS_DIR "/mv5_ntc_crc.json"), &profile,
                             &error)) {
        std::fprintf(stderr, "driver: %s\n", qPrintable(error));
        return 1;
    }
    QVector<DriverProfile> lot;
    for (int i = 0; i < drivers; ++i) {
        DriverProfile p = profile;
        p.barcode = QStringLiteral("VQWB824%1").arg(i, 8, 10, QLatin1Char('0'));
        lot << p;
    }
    DriverSimulator sim;
    sim.setDriver(profile);
    if (!sim.start(&error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    // The simulator starts with the profile alone; the lot is handed to it afterwards and is drawn
    // on by plugNextLotDriver.
    sim.setLot(lot);
    SerialPortCatalog::setSystemPortsIncluded(false);
    SerialPortCatalog::setExtraPorts({sim.devicePath()});

    QQmlApplicationEngine engine;
    engine.load(QUrl(QString::fromLatin1(AppStartup::mainQml())));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *win = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QSignalSpy firstFrame(win, &QQuickWindow::frameSwapped);
    // If a frame has already swapped by now, it counts as the first and no wait is made; otherwise
    // the wait is up to 10 s.
    if (firstFrame.isEmpty() && !firstFrame.wait(10000))
        return 1;
    const qint64 startupMs = start.elapsed();
    std::printf("platform %s\n", xcb ? "xcb (Xvfb)" : "offscreen");
    std::printf("start-up to first frame      %6lld ms  (target < 1000)\n",
                static_cast<long long>(startupMs));
    std::printf("resident memory after start  %6ld kB  (target < 150 MB)\n", rssKb());

    auto *gui = win->findChild<NUVGUI *>(QStringLiteral("nuvGui"));
    QObject *mode = findNamed(win->contentItem(), QStringLiteral("productionDialog"));
    // The production dialog is closed so that the window goes on to read the driver; a read that
    // does not reach READDONE within 20 s is reported and the bench goes on.
    QMetaObject::invokeMethod(mode, "close");
    if (!QTest::qWaitFor([&] { return gui->readingProgramming() == QLatin1String("READDONE"); },
                         20000))
        std::printf("the driver was not read\n");

    QObject *panel = findNamed(win->contentItem(), QStringLiteral("stockConfigView"));
    QElapsedTimer t;
    t.start();
    // The time runs from the call to the selection window's first frame, with the 1,000
    // configurations loaded.
    QMetaObject::invokeMethod(panel, "openSelection");
    QQuickWindow *dlg = selectionWindow();
    if (!dlg || !waitFrame(dlg))
        return 1;
    std::printf("selection window, 1000 configurations  %5lld ms  (target < 300)\n",
                static_cast<long long>(t.elapsed()));
    QObject *models = findNamed(dlg->contentItem(), QStringLiteral("modelList"));
    // Index 1 is the model with one configuration, then index 0 returns to the 1,000; the printed
    // counts come from that same assumption.
    for (int index : {1, 0}) {
        t.restart();
        models->setProperty("currentIndex", index);
        waitFrame(dlg);
        std::printf("switch to model %d (%4d configurations)  %5lld ms\n", index,
                    index == 0 ? 1000 : 1, static_cast<long long>(t.elapsed()));
    }

    // a lot through the panel, as the window starts it
    dlg->setProperty("selRow", 0);
    // Row, lot ID and quantity are set before the dialog closes; after the close, the loop below
    // expects the lot to be running.
    dlg->setProperty("lotID", QStringLiteral("BENCH"));
    dlg->setProperty("quantity", drivers);
    dlg->close();
    // A short wait lets the close and its effects run before the first notice check.
    QTest::qWait(10);
    // Stays at -1 if no driver reached the removal notice.
    long afterFirst = -1;
    // Each pass plays the operator: wait for the removal notice or the lot's end, unplug, wait for
    // the request for a driver, plug the next one. Any 30 s timeout ends the loop.
    for (int i = 0; i < drivers; ++i) {
        if (!QTest::qWaitFor(
                [&] { return OperatorNotice::asksRemoval(gui->notice()) || !gui->lotRunning(); },
                30000))
            break;
        // Memory is sampled after the first driver, so the growth figure leaves out what the first
        // driver allocates once.
        if (i == 0)
            afterFirst = rssKb();
        if (!gui->lotRunning())
            break;
        sim.unplug();
        if (!QTest::qWaitFor([&] { return OperatorNotice::asksForDriver(gui->notice()); }, 30000))
            break;
        sim.plugNextLotDriver();
    }
    if (!QTest::qWaitFor([&] { return !gui->lotRunning(); }, 30000))
        std::printf("the lot did not end\n");
    const long afterLot = rssKb();
    const int done = gui->lotQtyDone();
    std::printf("lot of %d through the window: %d done\n", drivers, done);
    std::printf("resident memory after driver 1  %6ld kB\n", afterFirst);
    std::printf("resident memory after driver %d %6ld kB\n", done, afterLot);
    // Growth is spread over the drivers after the first: 1990 kB more after 200 drivers gives 1990
    // / 199 = 10.0 kB.
    if (done > 1)
        std::printf("growth per driver after the first  %.1f kB  (target < 10)\n",
                    double(afterLot - afterFirst) / (done - 1));
    return 0;
}
