// The window's figures: start-up to the first frame of the main window with
// the lot panel and the resident memory after it; the configuration selection
// window opening on a model with 1,000 configurations and switching models;
// resident memory over a lot run through the window (per driver after the
// first). Prints figures; not a test.
//
//   bench_window [--xcb] [--drivers N]     (N: lot size, default 200)
#include "appstartup.h"
#include "benchfigures.h"
#include "driverprofile.h"
#include "driversimulator.h"
#include "nuvgui.h"
#include "serialportcatalog.h"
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
#include <QtTest>

#include <cstdio>

namespace
{
using namespace WindowActions;

const QString LotModel = QStringLiteral("VQD50W-1200-42");

QJsonObject config(int i)
{
    QJsonObject o = SimStation::standardConfig(LotModel);
    o.remove(QStringLiteral("description"));
    o.insert(QStringLiteral("voltRange"), QStringLiteral("20 to 42"));
    o.insert(QStringLiteral("power"), QStringLiteral("37800"));
    o.insert(QStringLiteral("desCription"), QStringLiteral("bench configuration %1").arg(i));
    return o;
}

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

} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment env;
    TestEnvironment::useOffscreen();
    int drivers = 200;
    bool xcb = false;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--xcb") == 0)
            xcb = true;
        else if (qstrcmp(argv[i], "--drivers") == 0 && i + 1 < argc)
            drivers = qMax(2, atoi(argv[++i]));
    }
    if (xcb)
        qputenv("QT_QPA_PLATFORM", "xcb");
    else
        qputenv("QT_QUICK_BACKEND", "software");
    writeList(1000);

    QElapsedTimer start;
    start.start();
    QApplication app(argc, argv);
    AppStartup::setIdentity();
    AppStartup::registerQmlTypes();

    DriverProfile profile;
    QString error;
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
    sim.setLot(lot);
    SerialPortCatalog::setSystemPortsIncluded(false);
    SerialPortCatalog::setExtraPorts({sim.devicePath()});

    QQmlApplicationEngine engine;
    engine.load(QUrl(QString::fromLatin1(AppStartup::mainQml())));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *win = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QSignalSpy firstFrame(win, &QQuickWindow::frameSwapped);
    if (firstFrame.isEmpty() && !firstFrame.wait(10000))
        return 1;
    const qint64 startupMs = start.elapsed();
    std::printf("platform %s\n", xcb ? "xcb (Xvfb)" : "offscreen");
    std::printf("start-up to first frame      %6lld ms  (target < 1000)\n",
                static_cast<long long>(startupMs));
    std::printf("resident memory after start  %6ld kB  (target < 150 MB)\n", rssKb());

    auto *gui = win->findChild<NUVGUI *>(QStringLiteral("nuvGui"));
    QObject *mode = findNamed(win->contentItem(), QStringLiteral("productionDialog"));
    QMetaObject::invokeMethod(mode, "close");
    if (!QTest::qWaitFor([&] { return gui->readingProgramming() == QLatin1String("READDONE"); },
                         20000))
        std::printf("the driver was not read\n");

    QObject *panel = findNamed(win->contentItem(), QStringLiteral("stockConfigView"));
    QElapsedTimer t;
    t.start();
    QMetaObject::invokeMethod(panel, "openSelection");
    QQuickWindow *dlg = selectionWindow();
    if (!dlg || !waitFrame(dlg))
        return 1;
    std::printf("selection window, 1000 configurations  %5lld ms  (target < 300)\n",
                static_cast<long long>(t.elapsed()));
    QObject *models = findNamed(dlg->contentItem(), QStringLiteral("modelList"));
    for (int index : {1, 0}) {
        t.restart();
        models->setProperty("currentIndex", index);
        waitFrame(dlg);
        std::printf("switch to model %d (%4d configurations)  %5lld ms\n", index,
                    index == 0 ? 1000 : 1, static_cast<long long>(t.elapsed()));
    }

    // a lot through the panel, as the window starts it
    dlg->setProperty("selRow", 0);
    dlg->setProperty("lotID", QStringLiteral("BENCH"));
    dlg->setProperty("quantity", drivers);
    dlg->close();
    QTest::qWait(10);
    long afterFirst = -1;
    for (int i = 0; i < drivers; ++i) {
        if (!QTest::qWaitFor(
                [&] {
                    return gui->reportFile().contains(QLatin1String("Please remove driver")) ||
                           !gui->lotRunning();
                },
                30000))
            break;
        if (i == 0)
            afterFirst = rssKb();
        if (!gui->lotRunning())
            break;
        sim.unplug();
        if (!QTest::qWaitFor(
                [&] {
                    return gui->reportFile().startsWith(QLatin1String("Please connect the next"));
                },
                30000))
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
    if (done > 1)
        std::printf("growth per driver after the first  %.1f kB  (target < 10)\n",
                    double(afterLot - afterFirst) / (done - 1));
    return 0;
}
