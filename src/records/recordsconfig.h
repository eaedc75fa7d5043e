#pragma once

#include "recordstarget.h"

#include <QString>

class QSettings;

// Where this station's records go, from the settings file's "Records" group
// (connection, station, duplicateIsFailure, enabled) and the command line.
struct RecordsConfig {
    RecordsTarget target;
    QString station;                 // the host name unless the settings name one
    QString spoolPath;               // records wait here while the store fails: this store's own
    QString sharedSpoolPath;         // the spool of earlier versions, its rows of no one store
    bool duplicateIsFailure = false; // programmed before counts as a duplicate barcode
    bool enabled = true;             // false: the CSV log only

    static RecordsConfig load(const QSettings &settings, const QString &dataFolder);
    // The data folder as the settings name it, or the default one; made by nobody.
    static QString dataFolder(const QSettings &settings);
    // --records TEXT: wins over the settings file for this process.
    static void setCommandLineStore(const QString &text);
    // --data-folder DIR: wins over the settings file for this process.
    static void setCommandLineDataFolder(const QString &dir);
    static QString commandLineDataFolder();

    static QString defaultFile(const QString &dataFolder);
    // The spool of a store: stations sharing a data folder with stores of
    // their own each keep and send only their own store's records.
    static QString spoolFile(const QString &dataFolder, const RecordsTarget &target);
    // The one spool of a data folder earlier versions kept, whatever the store.
    static QString spoolFile(const QString &dataFolder);
};
