// The data folder for the production logs and the source of the
// configuration list (the local file or a remote one).
#include "nuvgui.h"

#include "knownconfigs.h"
#include "logcategories.h"
#include "recordsconfig.h"
#include "tulnuvsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace
{
const QString kDataFolderName = QStringLiteral("NUVConfiguratorData");

QString homeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
}

QString locateDataFolder()
{
    const QString path = homeFolder() + QLatin1Char('/') + kDataFolderName;
    return QFileInfo(path).isDir() ? path : QString();
}
} // namespace

// Resolves the data folder in this order: a folder given on the command line, then the operator's
// stored userDataFolder, then the default folder under the home location. The default folder is
// created when it is missing. The result is the default path only if it now exists as a directory,
// and an empty string otherwise.
QString NUVGUI::resolveUserDataFolder()
{
    // a folder given on the command line, as a fixture's own
    if (!RecordsConfig::commandLineDataFolder().isEmpty())
        return RecordsConfig::commandLineDataFolder();
    // Computed before the stored choice is looked at, but used only to decide whether the default
    // folder has to be created.
    const QString found = locateDataFolder();
    // read without creating the key: it stays absent until the operator picks a folder
    const QString chosen = m_settings->value(QStringLiteral("userDataFolder")).toString();
    if (!chosen.isEmpty())
        return chosen;
    if (found.isEmpty()) {
        const QString path = homeFolder() + QLatin1Char('/') + kDataFolderName;
        // If the folder cannot be created, locateDataFolder returns empty unless the folder has
        // appeared by other means, so callers see an empty path.
        if (!QDir().mkpath(path))
            return locateDataFolder();
    }
    // This value is only logged; the folder returned comes from locateDataFolder, not from this
    // setting.
    const QString stored =
        m_settings
            ->readSettingData(QStringLiteral("dataFolder"),
                              homeFolder() + QLatin1Char('/') + kDataFolderName, true)
            .toString();
    qCDebug(lcController) << "data folder is line 151: " << stored;
    return locateDataFolder();
}

// Loads the remote flag into m_useRemoteConfig and signals only when it is on. The stored remote
// file path is returned either way, so the caller can show it even while the local list is in use.
QString NUVGUI::loadRemoteConfigSetting()
{
    m_useRemoteConfig = m_settings->readSettingData(QStringLiteral("useRemoteConfig")).toBool();
    qCDebug(lcController) << "loadRemoteConfig loaded 295 loadRemoteConfig"
                          << (m_useRemoteConfig ? "true" : "false");
    // the stored file is shown whether or not it is in use
    if (m_useRemoteConfig)
        emit useRemoteConfigChanged();
    return m_settings->readSettingData(QStringLiteral("remoteConfigFile")).toString();
}

// Unsaved changes are saved before any load. If the save fails, the failure is reported and the
// list in memory is kept as it is, so nothing is reloaded.
void NUVGUI::reloadConfigList(bool remote)
{
    // reading a list over configurations not yet on disk would drop them
    if (m_configs->hasUnsavedChanges()) {
        if (!m_configs->saveList()) {
            reportSaveFailure(QStringLiteral("Configuration list"), KnownConfigs::localListPath(),
                              m_configs->saveError());
            qCWarning(lcController) << "configuration list not reloaded: it holds changes that "
                                       "could not be saved";
            return;
        }
        // The name must match the one given to reportSaveFailure, because the note is found by the
        // prefix built from it.
        clearSaveFailure(QStringLiteral("Configuration list"));
    }
    if (remote) {
        // The remote path is set before the load, so the list comes from the current
        // m_remoteConfigFile, not from an earlier one.
        m_configs->setRemotePath(m_remoteConfigFile);
        m_configs->loadRemoteList();
    } else {
        m_configs->loadLocalList();
    }
    qCDebug(lcController) << "m_models is:" << m_configs->models();
}

// Stores and signals even when the value is unchanged; none of the three setters here writes the
// settings.
void NUVGUI::setDataFolder(QString t)
{
    m_dataFolder = t;
    emit dataFolderChanged();
}

void NUVGUI::setRemoteConfigFile(QString t)
{
    m_remoteConfigFile = t;
    emit remoteConfigFileChanged();
}

void NUVGUI::setUseRemoteConfig(bool on)
{
    m_useRemoteConfig = on;
    emit useRemoteConfigChanged();
}

// Normalises the separators and persists the folder; this is the write that creates the
// userDataFolder key.
void NUVGUI::fixDatafolderSeparators()
{
    m_dataFolder = QDir::toNativeSeparators(m_dataFolder);
    m_settings->writeSettingData(QStringLiteral("userDataFolder"), m_dataFolder);
    qCDebug(lcController) << "userDataFolder is line 123:"
                          << m_settings->value(QStringLiteral("userDataFolder")).toString();
}

void NUVGUI::fixConfigFolderSeparators()
{
    m_remoteConfigFile = QDir::toNativeSeparators(m_remoteConfigFile);
    m_settings->writeSettingData(QStringLiteral("remoteConfigFile"), m_remoteConfigFile);
    // Reloads from whichever source the current flag names; the reload does nothing if pending
    // list changes cannot be saved.
    reloadConfigList(m_useRemoteConfig);
}

// The list is reloaded before the flag is persisted, and the flag is written even when the reload
// stopped on a failed save.
void NUVGUI::useRemoteConfigSetting()
{
    reloadConfigList(m_useRemoteConfig);
    m_settings->writeSettingData(QStringLiteral("useRemoteConfig"), m_useRemoteConfig);
}
