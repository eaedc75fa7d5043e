#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QVector>

// The ports the link may scan: the operating system's serial ports (unless
// switched off, as tests and the demo do) followed by ports it does not list,
// such as pseudo-terminals or network serial ports given on the command line.
class SerialPortCatalog
{
public:
    // What the system tells of one serial port.
    struct Identity {
        QString path; // the device path, "/dev/ttyUSB0"
        QString serialNumber;
        QString vendorId; // 4 hex digits, empty when unknown
        QString productId;
        QString manufacturer;
        QString description;
    };
    // The system's serial ports as they are now: read again on every call,
    // as an adapter may have come, gone or changed its path since.
    static QVector<Identity> identities();
    // Test builds: the identities come from `list` instead of the system
    // (also from the JSON file NUV_TEST_PORT_IDENTITIES names, read on every
    // call, for the programs a test starts); `on` false: the system's again.
    static void setTestIdentities(const QVector<Identity> &list, bool on = true);

    // "usb:SERIAL": a fixture named by its adapter's serial number.
    static bool isUsbName(const QString &name);
    // The device path a port name stands for now: a usb: name's adapter's
    // path, looked up again on each call, empty (with why) when no adapter
    // has that serial number; any other name as it is.
    static QString devicePath(const QString &name, QString *why = nullptr);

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
