#include "recordsconfig.h"

#include <QDir>
#include <QHostInfo>
#include <QSettings>
#include <QStandardPaths>

namespace
{
QString &commandLineStore()
{
    static QString text;
    return text;
}
bool commandLineSet = false;

QString &commandLineFolder()
{
    static QString dir;
    return dir;
}
} // namespace

void RecordsConfig::setCommandLineDataFolder(const QString &dir)
{
    commandLineFolder() = dir;
}

QString RecordsConfig::commandLineDataFolder()
{
    return commandLineFolder();
}

void RecordsConfig::setCommandLineStore(const QString &text)
{
    commandLineStore() = text;
    commandLineSet = true;
}

QString RecordsConfig::defaultFile(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("records.sqlite"));
}

QString RecordsConfig::spoolFile(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("records-spool.sqlite"));
}

QString RecordsConfig::dataFolder(const QSettings &settings)
{
    if (!commandLineFolder().isEmpty())
        return commandLineFolder();
    const QString chosen = settings.value(QStringLiteral("userDataFolder")).toString();
    if (!chosen.isEmpty())
        return chosen;
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation) +
           QStringLiteral("/NUVConfiguratorData");
}

RecordsConfig RecordsConfig::load(const QSettings &settings, const QString &dataFolder)
{
    RecordsConfig c;
    const QString text = commandLineSet
                             ? commandLineStore()
                             : settings.value(QStringLiteral("Records/connection")).toString();
    c.target = RecordsTarget::parse(text, defaultFile(dataFolder));
    c.station = settings.value(QStringLiteral("Records/station")).toString().trimmed();
    if (c.station.isEmpty())
        c.station = QHostInfo::localHostName();
    c.spoolPath = spoolFile(dataFolder);
    c.duplicateIsFailure = settings.value(QStringLiteral("Records/duplicateIsFailure")).toBool();
    c.enabled = settings.value(QStringLiteral("Records/enabled"), true).toBool();
    return c;
}
