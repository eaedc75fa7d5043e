#pragma once

#include <QStringList>

// The ports the link may scan: the operating system's serial ports (unless
// switched off, as tests and the demo do) followed by ports it does not list,
// such as pseudo-terminals or network serial ports given on the command line.
class SerialPortCatalog
{
public:
    static QStringList availablePorts();

    static void setSystemPortsIncluded(bool on);
    static bool systemPortsIncluded();
    static void setExtraPorts(const QStringList &ports);
    static void addExtraPort(const QString &port);
    static void removeExtraPort(const QString &port);
    static QStringList extraPorts();
};
