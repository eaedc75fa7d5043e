#pragma once

#include <QString>
#include <QStringList>

// The steps of process start-up that need no event loop, shared by the
// program and its tests.
class AppStartup
{
public:
    static const char *organizationName();
    static const char *applicationName();
    static const char *organizationDomain();
    static const char *mainQml();

    // Before the application object exists.
    static void setAttributes();
    // Identity under which the settings file is kept.
    static void setIdentity();
    static void registerQmlTypes();

    struct Options {
        QStringList ports; // --port NAME, repeatable
        bool demo = false; // --demo: run on the simulator
        QString demoDriver;
        QString error;
    };
    static Options parseArguments(const QStringList &arguments);
};
