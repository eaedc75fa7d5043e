// The station's name, settings file and its check: all nuvctl needs of the
// window's start-up, apart from the rest so that it links no Qt Quick.
#include "appstartup.h"

#include "settingsfilecheck.h"

#include <QCoreApplication>
#include <QStandardPaths>

const char *AppStartup::organizationName()
{
    return "Nuvanta Industries, LLC";
}

const char *AppStartup::applicationName()
{
    return "NUV LED Driver Configurator";
}

const char *AppStartup::organizationDomain()
{
    return "nuvanta-industries.com";
}

void AppStartup::setIdentity()
{
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomain()));
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationName()));
    QCoreApplication::setOrganizationName(QString::fromLatin1(organizationName()));
}

QString AppStartup::settingsFilePath()
{
    // where QSettings keeps a user's INI file; asking QSettings would load it
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + QCoreApplication::organizationName() + QLatin1Char('/') +
           QCoreApplication::applicationName() + QStringLiteral(".ini");
}

QStringList AppStartup::checkSettingsFile()
{
    return SettingsFileCheck::run(settingsFilePath());
}
