/*
 * Lists the serial ports the link may try and tells what the system knows of each. identities() is
 * the single source of port identities, taken in this order: the in-process test list when
 * switched on, then (in test builds) a JSON file named by an environment variable, then
 * QSerialPortInfo. availablePorts, identity, portBySerialNumber and devicePath each call it
 * afresh, so each sees the ports as they are at that moment. The switches and the extra-port list
 * are process-wide statics that every caller shares.
 */
#include "serialportcatalog.h"

#include <QSerialPortInfo>

#ifdef NUV_TEST_SEAMS
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#endif

namespace
{
// Whether availablePorts includes the system's ports; on until a caller turns it off.
bool gSystemPorts = true;
// When on, identities() returns testIdentities() and consults nothing else.
bool gTestIdentitiesOn = false;
// A function-local static, built on first use rather than during static initialisation.
QVector<SerialPortCatalog::Identity> &testIdentities()
{
    static QVector<SerialPortCatalog::Identity> list;
    return list;
}

QString hex(quint16 v)
{
    // Zero-padded to four lowercase hex digits: 0x403 gives "0403".
    return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0'));
}

#ifdef NUV_TEST_SEAMS
// The identities a test wrote for the program it started; false when it names none.
bool identitiesFromFile(QVector<SerialPortCatalog::Identity> *out)
{
    const QString path = qEnvironmentVariable("NUV_TEST_PORT_IDENTITIES");
    // An unset or empty variable returns false, and the caller goes on to the system's ports.
    if (path.isEmpty())
        return false;
    QFile f(path);
    out->clear();
    // A file that is missing or cannot be read still counts as named, so the result is an empty
    // list, not the system's ports.
    if (!f.open(QIODevice::ReadOnly))
        return true; // no adapter plugged in
    // Malformed JSON or a non-array gives an empty array, and missing keys give empty strings, so
    // a bad file yields fewer or blank identities rather than an error.
    const QJsonArray list = QJsonDocument::fromJson(f.readAll()).array();
    for (const QJsonValue &v : list) {
        const QJsonObject o = v.toObject();
        SerialPortCatalog::Identity id;
        id.path = o.value(QLatin1String("path")).toString();
        id.serialNumber = o.value(QLatin1String("serialNumber")).toString();
        id.vendorId = o.value(QLatin1String("vendorId")).toString();
        id.productId = o.value(QLatin1String("productId")).toString();
        id.manufacturer = o.value(QLatin1String("manufacturer")).toString();
        id.description = o.value(QLatin1String("description")).toString();
        out->append(id);
    }
    return true;
}
#endif
} // namespace

QVector<SerialPortCatalog::Identity> SerialPortCatalog::identities()
{
    if (gTestIdentitiesOn)
        return testIdentities();
    QVector<Identity> out;
#ifdef NUV_TEST_SEAMS
    if (identitiesFromFile(&out))
        return out;
#endif
    // A vendor or product id stays an empty string when QSerialPortInfo does not report one.
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        Identity id;
        id.path = info.systemLocation();
        id.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier())
            id.vendorId = hex(info.vendorIdentifier());
        if (info.hasProductIdentifier())
            id.productId = hex(info.productIdentifier());
        id.manufacturer = info.manufacturer();
        id.description = info.description();
        out.append(id);
    }
    return out;
}

void SerialPortCatalog::setTestIdentities(const QVector<Identity> &list, bool on)
{
    testIdentities() = list;
    gTestIdentitiesOn = on;
}

bool SerialPortCatalog::isUsbName(const QString &name)
{
    return name.startsWith(QLatin1String("usb:"));
}

QString SerialPortCatalog::devicePath(const QString &name, QString *why)
{
    if (!isUsbName(name))
        return name;
    const QString serial = name.mid(4);
    const QString path = portBySerialNumber(serial);
    if (path.isEmpty() && why)
        *why = QStringLiteral("no USB adapter with serial number %1 is plugged in").arg(serial);
    return path;
}

namespace
{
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
        const auto ids = identities();
        for (const Identity &id : ids)
            names << (id.path.startsWith(QLatin1String("/dev/")) ? id.path.mid(5) : id.path);
    }
    // Extras come after the system ports and skip any name already listed, so an extra equal to a
    // system name appears only once.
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
    // Adding never makes a duplicate, whereas setExtraPorts replaces the list exactly as given.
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

QJsonObject SerialPortCatalog::identity(const QString &name)
{
    QJsonObject out;
    // A usb: name is resolved through its serial number first; with no such adapter, the object
    // comes back empty.
    const QString path = devicePath(name);
    if (path.isEmpty())
        return out;
    const QString shortPath = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    const auto ids = identities();
    for (const Identity &id : ids) {
        // A port may be named with or without "/dev/": "ttyUSB0" matches an identity whose path is
        // "/dev/ttyUSB0".
        if (id.path != path && id.path != QStringLiteral("/dev/") + shortPath)
            continue;
        const auto put = [&out](const char *key, const QString &v) {
            if (!v.isEmpty())
                out.insert(QLatin1String(key), v);
        };
        put("vendorId", id.vendorId);
        put("productId", id.productId);
        put("serialNumber", id.serialNumber);
        put("manufacturer", id.manufacturer);
        put("description", id.description);
        // Only the first matching identity is used.
        break;
    }
    return out;
}

QString SerialPortCatalog::shownName(const QString &name, const QJsonObject &identity)
{
    QStringList parts;
    const QString maker = identity.value(QLatin1String("manufacturer")).toString();
    // The manufacturer is preferred; the description is used only when there is no manufacturer.
    parts << (maker.isEmpty() ? identity.value(QLatin1String("description")).toString() : maker);
    const QString vendor = identity.value(QLatin1String("vendorId")).toString();
    const QString product = identity.value(QLatin1String("productId")).toString();
    if (!vendor.isEmpty() || !product.isEmpty())
        parts << QStringLiteral("%1:%2").arg(vendor, product);
    const QString serial = identity.value(QLatin1String("serialNumber")).toString();
    if (!serial.isEmpty())
        parts << QStringLiteral("SN ") + serial;
    // Drops the empty first part when neither maker nor description is known: with only vendorId
    // 0403, the result is "ttyUSB0 — 0403:".
    parts.removeAll(QString());
    return parts.isEmpty() ? name
                           : QStringLiteral("%1 \u2014 %2").arg(name, parts.join(QLatin1Char(' ')));
}

QString SerialPortCatalog::portBySerialNumber(const QString &serialNumber)
{
    // An empty serial number would match every adapter that reports none, so it finds nothing.
    if (serialNumber.isEmpty())
        return QString();
    const auto ids = identities();
    // When two adapters share a serial number, the first one listed wins.
    for (const Identity &id : ids)
        if (id.serialNumber == serialNumber)
            return id.path;
    return QString();
}
