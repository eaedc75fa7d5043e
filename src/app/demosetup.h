#pragma once

#include <QString>

// What `--demo` prepares beside the simulator: the files of the drivers its
// operator presents and, when the working folder holds no configuration list,
// a private working folder with sample configurations, so the user's own
// files stay untouched.
class DemoSetup
{
public:
    // The barcode of the n-th driver the demo presents (from 0). In every six
    // drivers one comes twice in a row, so a lot shows the duplicate check;
    // the others are never seen before, so a lot of any size can complete.
    static QString barcode(int n);

    // Writes the file of a demo driver with `barcode` into `dir`; its name,
    // or an empty text with `error` set.
    static QString writeDriver(const QString &dir, const QString &barcode, QString *error);

    // True when `dir` has a configuration list of its own.
    static bool hasConfigurationList(const QString &dir);

    // Puts the sample configuration list into `dir` (a private folder).
    static bool writeSampleList(const QString &dir, QString *error);
};
