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

QJsonObject SerialPortCatalog::identity(const QString &name)
{
    QJsonObject out;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        if (info.portName() != name && info.systemLocation() != name)
            continue;
        auto hex = [](quint16 v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')); };
        if (info.hasVendorIdentifier())
            out.insert(QStringLiteral("vendorId"), hex(info.vendorIdentifier()));
        if (info.hasProductIdentifier())
            out.insert(QStringLiteral("productId"), hex(info.productIdentifier()));
        if (!info.serialNumber().isEmpty())
            out.insert(QStringLiteral("serialNumber"), info.serialNumber());
        if (!info.manufacturer().isEmpty())
            out.insert(QStringLiteral("manufacturer"), info.manufacturer());
        if (!info.description().isEmpty())
            out.insert(QStringLiteral("description"), info.description());
        break;
    }
    return out;
}

QString SerialPortCatalog::shownName(const QString &name, const QJsonObject &identity)
{
    QStringList parts;
    const QString maker = identity.value(QLatin1String("manufacturer")).toString();
    parts << (maker.isEmpty() ? identity.value(QLatin1String("description")).toString() : maker);
    const QString vendor = identity.value(QLatin1String("vendorId")).toString();
    const QString product = identity.value(QLatin1String("productId")).toString();
    if (!vendor.isEmpty() || !product.isEmpty())
        parts << QStringLiteral("%1:%2").arg(vendor, product);
    const QString serial = identity.value(QLatin1String("serialNumber")).toString();
    if (!serial.isEmpty())
        parts << QStringLiteral("SN ") + serial;
    parts.removeAll(QString());
    return parts.isEmpty() ? name
                           : QStringLiteral("%1 \u2014 %2").arg(name, parts.join(QLatin1Char(' ')));
}

QString SerialPortCatalog::portBySerialNumber(const QString &serialNumber)
{
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        if (!serialNumber.isEmpty() && info.serialNumber() == serialNumber)
            return info.systemLocation();
    return QString();
}
