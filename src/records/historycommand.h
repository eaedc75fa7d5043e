#pragma once

#include <QString>

class QSettings;
class QTextStream;

// `nuvconfig --history BARCODE [--json]`: the driver's records, newest first
// (with --json one JSON object a line, or one line saying why there is none),
// from the store the settings (or --records) name.
class HistoryCommand
{
public:
    enum ExitCode { Found = 0, NotFound = 1, StoreUnreadable = 3 };
    static int run(const QSettings &settings, const QString &barcode, bool json, QTextStream &out,
                   QTextStream &err);
};
