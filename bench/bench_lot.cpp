// A lot (20 drivers unless given: bench_lot [DRIVERS] [--no-records]) on the simulated driver at
// 19200-baud pacing: machine time per driver (from plugging it to the prompt to remove it; the
// simulated operator's unplug and replug are not counted) beside the wire time of what was
// exchanged plus the driver's think time and one pinger tick. Prints drivers per hour and the
// ratio, and the resident memory's growth per driver (from the second driver to the last); not a
// test.
#include "appstartup.h"
#include "benchfigures.h"
#include "driverprofile.h"
#include "driversimulator.h"
#include "nuvgui.h"
#include "operatornotice.h"
#include "serialportcatalog.h"
#include "simulatorhost.h"
#include "testenvironment.h"
#include "tulserial.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

#include <cstdio>

namespace
{
constexpr int ThinkMs = 5;
int Drivers = 20;
constexpr int OperatorMs = 400; // hands between removing one driver and plugging the next

QJsonObject lotConfig()
{
    const QVariantMap m{{"type", "VQD50W-1200-42"},
                        {"engineering", "Factory"},
                        {"description", "bench"},
                        {"oprCurr", "900"},
                        {"maxCurr", "1200"},
                        {"maxCurrHi", "1200"},
                        {"range", "Low"},
                        {"oprVolt", "42"},
                        {"maxVolt", "42"},
                        {"maxVoltHi", "42"},
                        {"ocVolt", "48"},
                        {"ssCurr", "30"},
                        {"ssVolt", "0"},
                        {"rdCurr", "50"},
                        {"rdVolt", "0"},
                        {"offsCurr", "-3"},
                        {"offsVolt", "0"},
                        {"dimSlewRate", "500"},
                        {"tsStbDly", "5000"},
                        {"dimStbDly", "30"},
                        {"ntcFunc", "1"},
                        {"ntcRel", "10000"},
                        {"ntcTop", "4700"},
                        {"ntcBot", "2200"},
                        {"ntcMin", "20"},
                        {"aFuncNum", "3"},
                        {"aOutMin", "100"},
                        {"aSpMin", "1.5"},
                        {"aSpMax", "9"},
                        {"aShOff", "0.6"},
                        {"aShOn", "0.8"},
                        {"tFuncNum", "65535"},
                        {"tOutMin", "100"},
                        {"tSpMin", "27"},
                        {"tSpMax", "162"},
                        {"tShOff", "0"},
                        {"tShOn", "0"}};
    return QJsonObject::fromVariantMap(m);
}
} // namespace

int main(int argc, char **argv)
{
    TestEnvironment environment;
    TestEnvironment::useOffscreen();
    QApplication app(argc, argv);
    AppStartup::setIdentity();
    bool records = true;
    for (const QString &a : app.arguments().mid(1)) {
        if (a == QLatin1String("--no-records"))
            records = false;
        else if (a.toInt() > 0)
            Drivers = a.toInt();
    }
    {
        // the production records in the data folder, or the CSV log alone
        QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                           QCoreApplication::organizationName(),
                           QCoreApplication::applicationName());
        settings.setValue(QStringLiteral("Records/enabled"), records);
    }

    DriverProfile profile = DriverProfile::defaultProfile();
    profile.barcode = QStringLiteral("VQWB82405A10000");
    SimulatorHost host;
    QString error;
    if (!host.start(profile, &error)) {
        std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
        return 1;
    }
    host.setPaced(true);
    host.setThinkTime(ThinkMs);
    SerialPortCatalog::setSystemPortsIncluded(false);
    SerialPortCatalog::setExtraPorts({host.devicePath()});

    NUVGUI gui;
    if (!QTest::qWaitFor([&] { return gui.readingProgramming() == QLatin1String("READDONE"); },
                         20000)) {
        std::fprintf(stderr, "first driver not read\n");
        return 1;
    }
    qint64 rxBytes = 0;
    QObject::connect(gui.serialLink(), &TULSerial::rawData,
                     [&](const QByteArray &d) { rxBytes += d.size(); });

    double machineMs = 0;
    double idealMs = 0;
    // from the second driver on: the first one's allocations are the start, not growth
    long rssFirst = -1;
    int rssFrom = 0;
    int done = 0;
    QElapsedTimer t;
    auto removalPrompted = [&] {
        return OperatorNotice::asksRemoval(gui.notice()) || !gui.lotRunning();
    };
    for (int i = 0; i < Drivers; ++i) {
        rxBytes = 0;
        host.clearLog();
        t.start();
        if (i == 0) {
            gui.setAllowedToEditEngParams(true);
            gui.configLot(lotConfig(), QStringLiteral("BENCH"), Drivers, 0);
        } else {
            DriverProfile p = profile;
            p.barcode = QStringLiteral("VQWB82405A1%1").arg(i, 4, 10, QLatin1Char('0'));
            host.replug(p);
        }
        if (!QTest::qWaitFor(removalPrompted, 30000)) {
            std::fprintf(stderr, "driver %d: no removal prompt\n", i + 1);
            return 1;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        qint64 txBytes = 0;
        int commands = 0;
        for (const SimRequest &r : host.requestLog()) {
            txBytes += r.raw.size();
            ++commands;
        }
        // the first driver was already read when the lot started: no pinger tick
        const double ideal =
            wireMs(txBytes + rxBytes) + commands * ThinkMs + (i == 0 ? 0 : gui.pingTimerValue());
        machineMs += ms;
        idealMs += ideal;
        done = i + 1;
        if (i == 0) {
            rssFirst = rssKb();
            rssFrom = done;
        }
        if (!gui.lotRunning())
            break;
        // the operator removes the driver, waits for the prompt, plugs the next
        host.unplug();
        if (!QTest::qWaitFor([&] { return OperatorNotice::asksForDriver(gui.notice()); }, 10000)) {
            std::fprintf(stderr, "no prompt for the next driver\n");
            return 1;
        }
        QTest::qWait(OperatorMs);
    }
    const long rssLast = rssKb();
    const double perDriver = machineMs / Drivers;
    std::printf("lot of %d drivers, 19200 baud paced, think %d ms, operator %d ms between "
                "drivers (not counted), production records %s\n",
                Drivers, ThinkMs, OperatorMs, records ? "on" : "off");
    std::printf("machine time per driver %.0f ms, wire+think+tick %.0f ms, ratio %.3f (target at "
                "most 1.3)\n",
                perDriver, idealMs / Drivers, machineMs / idealMs);
    std::printf("drivers per hour, machine time only: %.0f; with the operator's %d ms and the "
                "removal detection: see lot done %d of %d\n",
                3600000.0 / perDriver, OperatorMs, int(gui.lotQtyDone()), Drivers);
    if (done > rssFrom && rssFirst > 0)
        std::printf(
            "resident memory %ld kB after driver %d, %ld kB after driver %d: growth %.2f kB "
            "per driver (records %s; target: flat)\n",
            rssFirst, rssFrom, rssLast, done, double(rssLast - rssFirst) / (done - rssFrom),
            records ? "on" : "off");
    host.stop();
    return 0;
}
