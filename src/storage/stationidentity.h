#pragma once

#include <QString>
#include <QStringList>

// The station's name, under which its settings file is kept, and that file's
// check before anything loads it: shared by the window, nuvctl and their tests.
class StationIdentity
{
public:
    static const char *organizationName();
    static const char *applicationName();
    static const char *organizationDomain();

    // The identity of the running program: where QSettings looks.
    static void set();
    // The settings file of that identity, found without loading it.
    static QString settingsFilePath();
    // Before anything loads the settings: values Qt cannot load safely are
    // taken out (their defaults apply) and said on standard error.
    static QStringList checkSettingsFile();
};
