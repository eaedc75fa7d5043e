#include "tulnuvsettings.h"

#include <QCoreApplication>

namespace
{
const QString kSerialPortKey = QStringLiteral("serialParameter/serialPort");
const QString kBaudRateKey = QStringLiteral("serialParameter/baudrate");
const QString kUserNameKey = QStringLiteral("accessControl/username");
const QString kPasswordKey = QStringLiteral("accessControl/password");
} // namespace

tulNUVSettings::tulNUVSettings(QObject *parent)
    : QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                QCoreApplication::applicationName(), parent)
{
}

void tulNUVSettings::writeSettingData(const QString &key, const QVariant &dt)
{
    setValue(key, dt);
}

QVariant tulNUVSettings::readSettingData(const QString &key, const QVariant &defaultVal,
                                         bool writeDefVal)
{
    if (writeDefVal)
        setValue(key, defaultVal);
    // Absent keys are created so that the file lists every setting in use.
    if (!contains(key))
        setValue(key, defaultVal);
    return value(key, defaultVal);
}

QVariant tulNUVSettings::readSettingData(const QString &key, const QVariant &defaultVal)
{
    return readSettingData(key, defaultVal, false);
}

QVariant tulNUVSettings::readSettingData(const QString &key)
{
    return readSettingData(key, QVariant(), false);
}

QString tulNUVSettings::serialPort()
{
    return readSettingData(kSerialPortKey).toString();
}

int tulNUVSettings::baudRate()
{
    return readSettingData(kBaudRateKey).toInt();
}

QString tulNUVSettings::userName()
{
    return readSettingData(kUserNameKey).toString();
}

QString tulNUVSettings::password()
{
    return readSettingData(kPasswordKey).toString();
}

void tulNUVSettings::setSerialPort(const QString &sp)
{
    writeSettingData(kSerialPortKey, sp);
    emit serialPortChanged(sp);
}

void tulNUVSettings::setBaudRate(int b)
{
    writeSettingData(kBaudRateKey, b);
    emit baudRateChanged(b);
}

void tulNUVSettings::setUserName(const QString &un)
{
    writeSettingData(kUserNameKey, un);
    emit userNameChanged(un);
}

void tulNUVSettings::setPassword(const QString &pw)
{
    writeSettingData(kPasswordKey, pw);
    emit passwordChanged(pw);
}
