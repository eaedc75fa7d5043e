/*
 * Builds a test station of simulated drivers and a controller. The constructor starts one
 * DriverSimulator per profile and offers only their device paths to SerialPortCatalog.
 * createController() gives the station ownership of an NUVGUI, which the destructor deletes before
 * the simulators. The wait helpers poll simulator command counts or the controller's notice
 * through QTest::qWaitFor, and lastReadCycle() picks a read out of a command log.
 */
#include "simstation.h"

#include "nuvgui.h"
#include "serialportcatalog.h"

#include "testfiles.h"

#include <QFile>
#include <QTest>

SimStation::SimStation(const QVector<DriverProfile> &drivers)
{
    QStringList ports;
    for (const DriverProfile &p : drivers) {
        auto *sim = new DriverSimulator;
        // A profile without firmware still starts a simulator, on the default profile, and then
        // unplugs it, so its port exists with no driver.
        sim->setDriver(p.firmware.isEmpty() ? DriverProfile::defaultProfile() : p);
        // The first simulator that fails to start ends the loop: ok() turns false and the later
        // profiles get no simulator.
        if (!sim->start(&m_error)) {
            m_ok = false;
            delete sim;
            break;
        }
        if (p.firmware.isEmpty())
            sim->unplug();
        m_sims << sim;
        ports << sim->devicePath();
    }
    // the machine's own serial ports are never touched by tests
    SerialPortCatalog::setSystemPortsIncluded(false);
    // Only the paths of simulators that started are listed.
    SerialPortCatalog::setExtraPorts(ports);
}

SimStation::~SimStation()
{
    // The controller goes before the simulators it talks to, and the catalog is emptied last.
    m_gui.reset();
    qDeleteAll(m_sims);
    SerialPortCatalog::setExtraPorts({});
}

NUVGUI *SimStation::createController()
{
    // reset() deletes any controller made before.
    m_gui.reset(new NUVGUI);
    return m_gui.data();
}

bool SimStation::waitForProbes(int count, int timeoutMs, int i) const
{
    DriverSimulator *s = sim(i);
    // The target counts from now: with 4 probes already seen and count 2, the wait ends at 6.
    const int target = s->countOf(1) + count;
    return QTest::qWaitFor([&] { return s->countOf(1) >= target; }, timeoutMs);
}

QVector<quint8> SimStation::lastReadCycle(const QVector<quint8> &log)
{
    // a read asks the model after the barcode; the watch's probes do not
    for (int i = log.size() - 3; i >= 0; --i) {
        // Scans backwards for the last 1, 3, 6 run. For example, the log [1,3,1,3,6,9,1,1,3]
        // matches at index 2.
        if (log.at(i) != 1 || log.at(i + 1) != 3 || log.at(i + 2) != 6)
            continue;
        QVector<quint8> cycle = log.mid(i);
        // Trailing probes are cut off, either a lone 1 or a 1 followed by 3, so the example's tail
        // [1,3,6,9,1,1,3] ends as [1,3,6,9].
        while (!cycle.isEmpty()) {
            const int n = cycle.size();
            if (cycle.last() == 1)
                cycle.removeLast();
            else if (n >= 2 && cycle.at(n - 1) == 3 && cycle.at(n - 2) == 1)
                cycle.resize(n - 2);
            else
                break;
        }
        return cycle;
    }
    // A log with no such run, including one shorter than three entries, gives an empty cycle.
    return {};
}

DriverProfile SimStation::profile(const QString &fileName)
{
    DriverProfile p;
    QString error;
    // On failure only a warning is printed, and the profile comes back as load() left it.
    if (!DriverProfile::load(TestFiles::driverFile(fileName), &p, &error))
        qWarning("cannot load driver %s: %s", qPrintable(fileName), qPrintable(error));
    return p;
}

DriverProfile SimStation::driverWithBarcode(const QString &barcode)
{
    DriverProfile p = profile(QStringLiteral("mv5_ntc_crc.json"));
    p.barcode = barcode;
    return p;
}

QStringList SimStation::logLines(const NUVGUI *gui)
{
    QFile f(gui->logFilePath());
    // A missing or unreadable log gives no lines, and empty lines are dropped.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QJsonObject SimStation::standardConfig(const QString &type)
{
    // Every value is given as a string; only type comes from the caller.
    const QVariantMap m{{"type", type},          {"engineering", "Factory"},
                        {"description", "test"}, {"oprCurr", "900"},
                        {"maxCurr", "1200"},     {"maxCurrHi", "1200"},
                        {"range", "Low"},        {"oprVolt", "42"},
                        {"maxVolt", "42"},       {"maxVoltHi", "42"},
                        {"ocVolt", "48"},        {"ssCurr", "30"},
                        {"ssVolt", "0"},         {"rdCurr", "50"},
                        {"rdVolt", "0"},         {"offsCurr", "-3"},
                        {"offsVolt", "0"},       {"dimSlewRate", "500"},
                        {"tsStbDly", "5000"},    {"dimStbDly", "30"},
                        {"ntcFunc", "1"},        {"ntcRel", "10000"},
                        {"ntcTop", "4700"},      {"ntcBot", "2200"},
                        {"ntcMin", "20"},        {"aFuncNum", "3"},
                        {"aOutMin", "100"},      {"aSpMin", "1.5"},
                        {"aSpMax", "9"},         {"aShOff", "0.6"},
                        {"aShOn", "0.8"},        {"tFuncNum", "65535"},
                        {"tOutMin", "100"},      {"tSpMin", "27"},
                        {"tSpMax", "162"},       {"tShOff", "0"},
                        {"tShOn", "0"}};
    return QJsonObject::fromVariantMap(m);
}

bool SimStation::waitForRemovalPrompt(int timeoutMs) const
{
    NUVGUI *gui = m_gui.data();
    // An ended lot also ends the wait, so true alone does not mean the prompt appeared.
    return QTest::qWaitFor(
        [&] { return OperatorNotice::asksRemoval(gui->notice()) || !gui->lotRunning(); },
        timeoutMs);
}

bool SimStation::nextLotDriver(int timeoutMs)
{
    NUVGUI *gui = m_gui.data();
    // False when the lot ended instead of prompting for removal.
    if (!waitForRemovalPrompt(timeoutMs) || !gui->lotRunning())
        return false;
    sim()->unplug();
    // The next driver is plugged only once the controller asks for one.
    if (!QTest::qWaitFor([&] { return OperatorNotice::asksForDriver(gui->notice()); }, timeoutMs))
        return false;
    return sim()->plugNextLotDriver();
}
