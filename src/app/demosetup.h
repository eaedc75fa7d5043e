#pragma once

#include <QString>
#include <QStringList>

// What `--demo` prepares beside the simulator: the drivers of a demo lot and,
// when the working folder holds no configuration list, a private working
// folder with sample configurations, so the user's own files stay untouched.
class DemoSetup
{
public:
    // The barcodes of the demo lot, in order: one is repeated, so a lot of 5
    // needs all six.
    static QStringList lotBarcodes();

    // Writes one driver file per lot barcode into `dir`; the file names, or
    // an empty list with `error` set.
    static QStringList writeLotDrivers(const QString &dir, QString *error);

    // True when `dir` has a configuration list of its own.
    static bool hasConfigurationList(const QString &dir);

    // Puts the sample configuration list into `dir` (a private folder).
    static bool writeSampleList(const QString &dir, QString *error);
};
