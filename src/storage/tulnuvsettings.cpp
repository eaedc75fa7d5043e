/*
 * Implements a QSettings over an INI file: the user's by default, or one picked with useFile().
 * The chosen path is held in a function-local static and changes the organisation and application
 * names the constructor passes on, so only objects built after useFile() open the chosen file.
 * Reads through readSettingData() create absent keys, and the setters write and then emit.
 */
#include "tulnuvsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace
{
// "section/key": the part before the slash is the INI section the value is written under.
const QString kSerialPortKey = QStringLiteral("serialParameter/serialPort");
const QString kBaudRateKey = QStringLiteral("serialParameter/baudrate");
const QString kUserNameKey = QStringLiteral("accessControl/username");
const QString kPasswordKey = QStringLiteral("accessControl/password");
const QString kFixturePortsKey = QStringLiteral("serialParameter/fixturePorts");
const QString kPrinterPortKey = QStringLiteral("serialParameter/printerPort");
// A function-local static that only useFile() writes; it holds for the whole process.
QString &chosenFile()
{
    static QString path;
    return path;
}

// With a file chosen, QSettings finds it as the "organisation" file of a
// nameless application in the file's folder: DIR/NAME.ini.
QString organization()
{
    // For "/data/st/lot.ini", the organisation is "lot" and the application is empty, which with
    // the folder set by useFile() opens /data/st/lot.ini.
    return chosenFile().isEmpty() ? QCoreApplication::organizationName()
                                  : QFileInfo(chosenFile()).completeBaseName();
}

QString application()
{
    return chosenFile().isEmpty() ? QCoreApplication::applicationName() : QString();
}
} // namespace

// The file is chosen here, from whatever useFile() had set by then.
tulNUVSettings::tulNUVSettings(QObject *parent)
    : QSettings(QSettings::IniFormat, QSettings::UserScope, organization(), application(), parent)
{
}

bool tulNUVSettings::useFile(const QString &path, QString *why)
{
    const QFileInfo info(path);
    // The suffix test is case-sensitive, and a bare ".ini" is refused because its base name is
    // empty.
    if (info.suffix() != QLatin1String("ini") || info.completeBaseName().isEmpty()) {
        *why = QStringLiteral("%1: a settings file's name ends in .ini").arg(path);
        return false;
    }
    if (!info.absoluteDir().exists()) {
        *why = QStringLiteral("%1: no folder %2").arg(path, info.absolutePath());
        return false;
    }
    // A path that does not exist yet passes, so a new file may be named.
    const QString refused = refusal(path);
    if (!refused.isEmpty()) {
        *why = refused;
        return false;
    }
    chosenFile() = info.absoluteFilePath();
    // setPath() is process-wide: it affects every IniFormat QSettings in user scope, not only this
    // class.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, info.absolutePath());
    // no machine-wide settings behind it: the file alone decides
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope,
                       info.absolutePath() + QStringLiteral("/.no-system-settings"));
    return true;
}

QString tulNUVSettings::refusal(const QString &path)
{
    struct stat st;
    // the name itself, not what a link leads to
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return QString();
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("settings file %1 is a symbolic link: settings are only written to "
                              "a file of their own (name the file itself)")
            .arg(path);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("settings file %1 is not a regular file (%2)")
            .arg(path, S_ISDIR(st.st_mode)    ? QStringLiteral("a folder")
                       : S_ISFIFO(st.st_mode) ? QStringLiteral("a FIFO")
                                              : QStringLiteral("a device or socket"));
    return QString();
}

QString tulNUVSettings::fileInUse()
{
    return chosenFile();
}

void tulNUVSettings::writeSettingData(const QString &key, const QVariant &dt)
{
    setValue(key, dt);
}

QVariant tulNUVSettings::readSettingData(const QString &key, const QVariant &defaultVal,
                                         bool writeDefVal)
{
    // With writeDefVal set, the stored value is overwritten, so the default is what is returned.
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

QStringList tulNUVSettings::fixturePorts() const
{
    // not created when absent: an empty list would be written as "@Invalid()"
    return value(kFixturePortsKey).toStringList();
}

QString tulNUVSettings::printerPort() const
{
    // A plain read: an absent key stays absent.
    return value(kPrinterPortKey).toString();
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
    // Emitted after the write, whether or not the value changed.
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
