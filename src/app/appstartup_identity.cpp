// The station's name and settings file, kept by the storage layer: the window
// asks for them as nuvctl does.
#include "appstartup.h"

#include "stationidentity.h"

const char *AppStartup::organizationName()
{
    return StationIdentity::organizationName();
}

const char *AppStartup::applicationName()
{
    return StationIdentity::applicationName();
}

const char *AppStartup::organizationDomain()
{
    return StationIdentity::organizationDomain();
}

void AppStartup::setIdentity()
{
    StationIdentity::set();
}

QString AppStartup::settingsFilePath()
{
    return StationIdentity::settingsFilePath();
}

QStringList AppStartup::checkSettingsFile()
{
    return StationIdentity::checkSettingsFile();
}
