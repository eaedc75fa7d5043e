#include "serialportcatalog.h"

#include <QSerialPortInfo>

namespace
{
bool gSystemPorts = true;
QStringList &extras()
{
    static QStringList list;
    return list;
}
} // namespace

QStringList SerialPortCatalog::availablePorts()
{
    QStringList names;
    if (gSystemPorts) {
        const auto infos = QSerialPortInfo::availablePorts();
        for (const QSerialPortInfo &info : infos)
            names << info.portName();
    }
    for (const QString &p : extras())
        if (!names.contains(p))
            names << p;
    return names;
}

void SerialPortCatalog::setSystemPortsIncluded(bool on)
{
    gSystemPorts = on;
}

bool SerialPortCatalog::systemPortsIncluded()
{
    return gSystemPorts;
}

void SerialPortCatalog::setExtraPorts(const QStringList &ports)
{
    extras() = ports;
}

void SerialPortCatalog::addExtraPort(const QString &port)
{
    if (!extras().contains(port))
        extras() << port;
}

void SerialPortCatalog::removeExtraPort(const QString &port)
{
    extras().removeAll(port);
}

QStringList SerialPortCatalog::extraPorts()
{
    return extras();
}
