/*
 * Fixes the organisation, application and domain names on QCoreApplication, builds the INI path
 * QSettings uses under them, and runs SettingsFileCheck on that file.
 */
#include "stationidentity.h"

#include "settingsfilecheck.h"

#include <QCoreApplication>
#include <QStandardPaths>

const char *StationIdentity::organizationName()
{
    return "Nuvanta Industries, LLC";
}

const char *StationIdentity::applicationName()
{
    return "NUV LED Driver Configurator";
}

const char *StationIdentity::organizationDomain()
{
    return "nuvanta-industries.com";
}

void StationIdentity::set()
{
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomain()));
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationName()));
    QCoreApplication::setOrganizationName(QString::fromLatin1(organizationName()));
}

// Reads the names from QCoreApplication, so it gives the right path only after set() has run.
QString StationIdentity::settingsFilePath()
{
    // where QSettings keeps a user's INI file; asking QSettings would load it
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + QCoreApplication::organizationName() + QLatin1Char('/') +
           QCoreApplication::applicationName() + QStringLiteral(".ini");
}

QStringList StationIdentity::checkSettingsFile()
{
    return SettingsFileCheck::run(settingsFilePath());
}
