#include "simstation.h"

#include "nuvgui.h"
#include "serialportcatalog.h"

SimStation::SimStation(const QVector<DriverProfile> &drivers)
{
    QStringList ports;
    for (const DriverProfile &p : drivers) {
        auto *sim = new DriverSimulator;
        sim->setDriver(p.firmware.isEmpty() ? DriverProfile::defaultProfile() : p);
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
    SerialPortCatalog::setExtraPorts(ports);
}

SimStation::~SimStation()
{
    m_gui.reset();
    qDeleteAll(m_sims);
    SerialPortCatalog::setExtraPorts({});
}

NUVGUI *SimStation::createController()
{
    m_gui.reset(new NUVGUI);
    return m_gui.data();
}

QVector<quint8> SimStation::lastReadCycle(const QVector<quint8> &log)
{
    for (int i = log.size() - 2; i >= 0; --i)
        if (log.at(i) == 1 && log.at(i + 1) == 3)
            return log.mid(i);
    return {};
}

DriverProfile SimStation::profile(const QString &fileName)
{
    DriverProfile p;
    QString error;
    if (!DriverProfile::load(QStringLiteral(NUV_SIM_DRIVERS_DIR "/") + fileName, &p, &error))
        qWarning("cannot load driver %s: %s", qPrintable(fileName), qPrintable(error));
    return p;
}
