#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

class DriverParameters;

// The CSV production log of a lot: file naming, the header, one row per
// verified driver with its verdict, and appending lines.
class ProductionLog
{
public:
    static const QString &header();
    // Removes < > : " / \ | ? * in place, logging each one removed.
    static void sanitizeFileName(QString &fileName);
    // dataFolder + "/" + the cleaned name + ".csv", with native separators.
    static QString filePath(const QString &dataFolder, const QString &name);
    static QString verdict(quint64 code);
    // The 40 fields of the record after its verification read.
    static QString buildRow(const DriverParameters &r, quint64 code, const QDateTime &now);
    // The lot's log name: id + "-" + the start time in text form, ":" as "_".
    static QString logName(const QString &lotId, const QDateTime &start);
    // Opens for appending, writes the line and a line end, closes. False (with
    // the reason) when the line could not be written whole.
    static bool appendLine(const QString &path, const QString &line, QString *error = nullptr);
    // Creates the lot's log with its first line, never opening a file that
    // is already there: a name taken (another station, the same lot in the
    // same second) gives "name (2)", "name (3)", ... `name` becomes the one
    // used. False (with the reason) when no log could be created.
    static bool createLog(const QString &dataFolder, QString &name, const QString &firstLine,
                          QString *error = nullptr);
};
