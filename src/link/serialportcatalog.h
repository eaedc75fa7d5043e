#pragma once

#include <QJsonObject>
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

    // What the system knows of a port: "vendorId" and "productId" (4 hex
    // digits), "serialNumber", "manufacturer", "description"; a key only
    // where it is known.
    static QJsonObject identity(const QString &name);
    // The port as a person picks it, "ttyUSB0 — FTDI 0403:6001 SN A1B2";
    // the name alone when nothing is known of it.
    static QString shownName(const QString &name, const QJsonObject &identity);
    static QString shownName(const QString &name) { return shownName(name, identity(name)); }
    // The port of the USB adapter with this serial number; empty when none.
    static QString portBySerialNumber(const QString &serialNumber);
};
