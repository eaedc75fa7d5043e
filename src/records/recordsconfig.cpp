/*
 * Resolves where records go. --records and --data-folder are kept in process-wide statics by their
 * setters and win over the settings file; load then derives the target, the station name and the
 * spool paths from them. The setters must run before load or dataFolder for them to count.
 */
#include "recordsconfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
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
// Kept apart from the text, so an empty --records given explicitly still replaces the settings'
// connection.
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

QString RecordsConfig::spoolFile(const QString &dataFolder, const RecordsTarget &target)
{
    // the store's identity, the same whichever folder the station was started in
    const QString identity = target.kind == RecordsTarget::Kind::Sqlite
                                 ? QDir::cleanPath(QFileInfo(target.path).absoluteFilePath())
                                 : target.describe();
    // Twelve hex digits of the SHA-1 of that identity name the spool file.
    const QByteArray hash =
        QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QDir(dataFolder)
        .filePath(QStringLiteral("records-spool-") + QString::fromLatin1(hash) +
                  QStringLiteral(".sqlite"));
}

QString RecordsConfig::dataFolder(const QSettings &settings)
{
    // Command line first, then userDataFolder, then NUVConfiguratorData in the home folder; an
    // empty value passes on to the next.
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
    // A name of only spaces counts as none.
    if (c.station.isEmpty())
        c.station = QHostInfo::localHostName();
    c.spoolPath = spoolFile(dataFolder, c.target);
    c.sharedSpoolPath = spoolFile(dataFolder);
    c.duplicateIsFailure = settings.value(QStringLiteral("Records/duplicateIsFailure")).toBool();
    // When the key is absent, records are on.
    c.enabled = settings.value(QStringLiteral("Records/enabled"), true).toBool();
    return c;
}
