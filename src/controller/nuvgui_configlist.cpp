// The configuration list and configuration files, as the views use them.
#include "nuvgui.h"

#include "configfile.h"
#include "driverparameters.h"
#include "knownconfigs.h"
#include "logcategories.h"

QStringList NUVGUI::models()
{
    m_models = m_configs->models();
    if (!m_models.isEmpty())
        setJsonstring(m_configs->configsForModel(m_models.first()));
    return m_models;
}

void NUVGUI::setJsonstring(QJsonArray a)
{
    m_jsonstring = a;
    emit jsonstringChanged(a);
}

void NUVGUI::setDescription(QString t)
{
    m_description = t;
}

void NUVGUI::setImportingConfig(bool on)
{
    m_importingConfig = on;
}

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

void NUVGUI::updateJSON(int t)
{
    // an index outside the list shows no configurations
    setJsonstring(m_configs->configsForModel(m_models.value(t)));
}

void NUVGUI::updateJSON(QString t, QJsonArray ja)
{
    setJsonstring(m_configs->editModelConfigs(t, ja));
    m_models = m_configs->models();
    if (!m_configs->saveError().isEmpty())
        reportSaveFailure(QStringLiteral("Configuration list"), KnownConfigs::localListPath(),
                          m_configs->saveError());
}

QString NUVGUI::exportSelConfig(QJsonObject jo, QUrl filePath)
{
    QString why;
    if (!KnownConfigs::exportSelConfig(jo, filePath, &why))
        reportSaveFailure(QStringLiteral("Export"), ConfigFile::localPath(filePath), why);
    return QString();
}

void NUVGUI::exportConfig(QUrl t)
{
    QString why;
    if (!m_configs->exportConfig(t, &why))
        reportSaveFailure(QStringLiteral("Export"), ConfigFile::localPath(t), why);
}

void NUVGUI::readWriteParameters(QUrl t)
{
    qCInfo(lcController) << "Got to save Now!! File name - " << m_paramFile.toString();
    m_configRecord.copyFromDriver(*m_display);
    m_configRecord.setDescription(m_description);
    if (!m_importingConfig)
        m_configs->addConfig(KnownConfigs::configLine(*m_display, m_description));
    m_models = m_configs->models();
    if (!m_models.isEmpty())
        setJsonstring(m_configs->configsForModel(m_models.first()));

    if (m_towrite) {
        QString error;
        if (!ConfigFile::writeConfigFile(error, t, {m_configRecord}))
            reportSaveFailure(QStringLiteral("Configuration file"), ConfigFile::localPath(t),
                              error);
    } else {
        m_configs->importConfigFile(t);
    }
    m_curfileName = t.fileName();
    emit stockConfigValuesChanged();
}
