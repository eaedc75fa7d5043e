// The configuration list and configuration files, as the views use them.
#include "nuvgui.h"

#include "configfile.h"
#include "configtext.h"
#include "driverparameters.h"
#include "knownconfigs.h"
#include "logcategories.h"
#include <QJsonArray>
#include <QJsonDocument>

// Refreshes the cached model list from the store. When the list is not empty, it shows the first
// model's configurations, so the views start on the first entry. An empty list leaves the shown
// configurations as they were.
QStringList NUVGUI::models()
{
    m_models = m_configs->models();
    if (!m_models.isEmpty())
        setJsonstring(m_configs->configsForModel(m_models.first()));
    return m_models;
}

// There is no equality check, so every change is announced, even an array equal to the one held.
// Views reload after each model switch, edit or import.
void NUVGUI::setJsonstring(QJsonArray a)
{
    m_jsonstring = a;
    emit jsonstringChanged(a);
}

// readWriteParameters stores this description with the saved record and the list line. No signal
// is emitted, so it must be set before the save runs.
void NUVGUI::setDescription(QString t)
{
    m_description = t;
}

// While this is set, readWriteParameters does not add the shown driver's line to the configuration
// list. It still writes or imports the file and saves the list.
void NUVGUI::setImportingConfig(bool on)
{
    m_importingConfig = on;
}

// Chooses the branch in readWriteParameters: true writes the shown configuration to the file,
// false imports the file into the list.
void NUVGUI::setTowrite(bool on)
{
    m_towrite = on;
}

void NUVGUI::setParamFile(QUrl t)
{
    // stored and announced every time: choosing the same file again re-runs it
    m_paramFile = t;
    emit paramFileChanged(t);
}

void NUVGUI::setConfigDBStr(QUrl t)
{
    m_configDBStr = t;
    emit configDBStrChanged(t);
}

// Reads the cached m_models rather than asking the store, so it follows the order last taken by
// models(), an edit or a save. With models A and B, t = 1 shows B's configurations.
void NUVGUI::updateJSON(int t)
{
    // an index outside the list shows no configurations
    setJsonstring(m_configs->configsForModel(m_models.value(t)));
}

// Replaces model t's configurations with ja in the local list and shows the result. The model
// cache is refreshed after the edit, because the edit may add or drop a whole model.
void NUVGUI::updateJSON(QString t, QJsonArray ja)
{
    if (m_configs->showsRemote()) {
        // the selection window shows the network database: it stays as it is
        setJsonstring(m_configs->configsForModel(t));
        tellOperator(OperatorNotice::Kind::ConfigNotChanged);
        return;
    }
    setJsonstring(m_configs->editModelConfigs(t, ja));
    m_models = m_configs->models();
    // The outcome is reported under the same label that saveConfigList uses. A later successful
    // save clears a notice raised here, and the other way round.
    if (!m_configs->saveError().isEmpty())
        reportSaveFailure(QStringLiteral("Configuration list"), KnownConfigs::localListPath(),
                          m_configs->saveError());
    else
        clearSaveFailure(QStringLiteral("Configuration list"));
}

// Exports a single configuration object. Success and failure reach the operator through the
// fixture note and the save-failure notice; the returned string is empty in both cases.
QString NUVGUI::exportSelConfig(QJsonObject jo, QUrl filePath)
{
    QString why;
    if (!KnownConfigs::exportSelConfig(jo, filePath, &why)) {
        reportSaveFailure(QStringLiteral("Export"), ConfigFile::localPath(filePath), why);
    } else {
        clearSaveFailure(QStringLiteral("Export"));
        m_fixture->showExportNote(
            (QStringLiteral("Exported 1 configuration to ") + ConfigFile::localPath(filePath)));
    }
    return QString();
}

void NUVGUI::exportConfig(QUrl t)
{
    QString why;
    if (!m_configs->exportConfig(t, &why)) {
        reportSaveFailure(QStringLiteral("Export"), ConfigFile::localPath(t), why);
        return;
    }
    clearSaveFailure(QStringLiteral("Export"));
    // The count comes from parsing allConfigsJson after the export. An array of 3 gives "Exported
    // 3 configurations to …", and an array of 1 takes the singular text.
    const int n = QJsonDocument::fromJson(m_configs->allConfigsJson().toUtf8()).array().size();
    m_fixture->showExportNote(((n == 1 ? QStringLiteral("Exported 1 configuration to ")
                                       : QStringLiteral("Exported %1 configurations to ").arg(n)) +
                               ConfigFile::localPath(t)));
}

// Saves the shown driver. Its values and the current description go into the configuration record,
// and its line is added to the list unless an import is under way. The file is then written or
// imported, depending on m_towrite.
void NUVGUI::readWriteParameters(QUrl t)
{
    qCInfo(lcController) << "Got to save Now!! File name - " << m_paramFile.toString();
    m_shown->configRecord().copyFromDriver(*m_shown->displayRecord());
    m_shown->configRecord().setDescription(m_description);
    if (!m_importingConfig)
        m_configs->addConfig(ConfigText::configLine(*m_shown->displayRecord(), m_description));

    if (m_towrite) {
        QString error;
        if (!ConfigFile::writeConfigFile(error, t, {m_shown->configRecord()}))
            reportSaveFailure(QStringLiteral("Configuration file"), ConfigFile::localPath(t),
                              error);
    } else {
        importInto(t);
    }
    // The list is saved after either branch, so an added line or imported configurations reach
    // disk. Then the model cache and the first model's view are refreshed, and the file name is
    // kept.
    saveConfigList();
    m_models = m_configs->models();
    if (!m_models.isEmpty())
        setJsonstring(m_configs->configsForModel(m_models.first()));
    m_curfileName = t.fileName();
    emit stockConfigValuesChanged();
}

void NUVGUI::importInto(const QUrl &t)
{
    const QString name = ConfigFile::localPath(t);
    int added = 0;
    // Imports are reported by kind; added counts the configurations taken in. For example, 2 gives
    // "Imported 2 configurations from …".
    switch (m_configs->importConfigFile(t, nullptr, &added)) {
    case KnownConfigs::ImportKind::JsonFile:
        tellOperator(QStringLiteral("green"),
                     added == 1
                         ? QStringLiteral("Imported 1 configuration from ") + name
                         : QStringLiteral("Imported %1 configurations from ").arg(added) + name);
        break;
    case KnownConfigs::ImportKind::BinaryFile:
        // its records are not taken into the list
        tellOperator(QStringLiteral("orange"),
                     QStringLiteral("Nothing imported: ") + name +
                         QStringLiteral(" is a driver configuration file, not a list"));
        break;
    case KnownConfigs::ImportKind::Unreadable:
        tellOperator(OperatorNotice::Kind::ImportUnreadable, {name});
        break;
    }
}

// On failure it raises the list's save notice and returns false. On success it clears that notice,
// so a resolved failure stops showing.
bool NUVGUI::saveConfigList()
{
    // the station's own list only: a remote one is held apart and never written
    if (!m_configs->saveList()) {
        reportSaveFailure(QStringLiteral("Configuration list"), KnownConfigs::localListPath(),
                          m_configs->saveError());
        return false;
    }
    clearSaveFailure(QStringLiteral("Configuration list"));
    return true;
}

// Returns the text shown to the operator. Nothing is changed when no model number was read or when
// the network database is in use; those checks run in that order.
QString NUVGUI::addConnectedDriver(const QString &description)
{
    // the driver the operator looks at, into the station's one list
    const DriverParameters &driver = *m_shown->displayRecord();
    if (driver.modelNumber().isEmpty())
        return QStringLiteral("No driver read: nothing added");
    if (m_useRemoteConfig) {
        tellOperator(OperatorNotice::Kind::ConfigNotAdded);
        return QStringLiteral("Driver Config NOT added (network database in use)");
    }
    m_shown->configRecord().copyFromDriver(driver);
    m_shown->configRecord().setDescription(description);
    // false means the line was already held. The views are refreshed either way, but nothing is
    // saved in that case.
    const bool added = m_configs->addConfig(ConfigText::configLine(driver, description));
    m_models = m_configs->models();
    if (!m_models.isEmpty())
        setJsonstring(m_configs->configsForModel(m_models.first()));
    emit stockConfigValuesChanged();
    if (!added)
        return QStringLiteral("Driver Config already in Database");
    if (!saveConfigList())
        return QStringLiteral("Driver Config NOT saved: ") + m_configs->saveError();
    return QStringLiteral("Driver Config Added to Database");
}
