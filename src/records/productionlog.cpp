/*
 * Builds the lot's CSV log: each row has five identity fields, then the driver values at the
 * columns their table names, then the verdict last, and the header is built the same way.
 * createLog claims a free file name by creating the file exclusively and writes the first line
 * into it, and later rows go through appendLine. File names pass through sanitizeFileName, so the
 * text from logName stays usable as a name.
 */
#include "productionlog.h"

#include "filesaver.h"
#include "logcategories.h"

#include "driverparameters.h"
#include "drivervalues.h"
#include "driververdict.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTextStream>

namespace
{
// The columns around the 34 driver values.
const int FirstValueColumn = 5;
const int ColumnCount = FirstValueColumn + DriverValues::Count + 1;

// A row of ColumnCount empty fields, so the header and each row can be filled by column index; a
// column that no value names stays empty.
QStringList columns()
{
    QStringList out;
    for (int i = 0; i < ColumnCount; ++i)
        out.append(QString());
    return out;
}
} // namespace

const QString &ProductionLog::header()
{
    // Built once, on the first call; each value goes to its own csvColumn, so the table's order
    // need not match the log's.
    static const QString h = [] {
        QStringList names = columns();
        names[0] = QStringLiteral("Date");
        names[1] = QStringLiteral("Time");
        names[2] = QStringLiteral("Barcode");
        names[3] = QStringLiteral("Model");
        names[4] = QStringLiteral("Firmware");
        for (int i = 0; i < DriverValues::Count; ++i) {
            const DriverValues::Value &v = DriverValues::at(i);
            names[v.csvColumn] = QLatin1String(v.csvHeader);
        }
        // the closing parenthesis was never there
        names[ColumnCount - 1] = QStringLiteral("Pass/Fail (Checksum");
        return names.join(QLatin1Char(','));
    }();
    return h;
}

void ProductionLog::sanitizeFileName(QString &fileName)
{
    static const QString illegal = QStringLiteral("<>:\"/\\|?*");
    // pos indexes the shrinking string and advances only past kept characters, so "a:b/c" loses
    // ':' at 1, then '/' at 2, giving "abc".
    int pos = 0;
    const QString original = fileName;
    for (const QChar c : original) {
        if (illegal.contains(c)) {
            qCDebug(lcStorage) << "found illegal" << c;
            fileName.remove(pos, 1);
        } else {
            ++pos;
        }
    }
}

QString ProductionLog::filePath(const QString &dataFolder, const QString &name)
{
    QString clean = name;
    sanitizeFileName(clean);
    return QDir::toNativeSeparators(dataFolder + QLatin1Char('/') + clean + QStringLiteral(".csv"));
}

QString ProductionLog::verdict(quint64 code)
{
    return DriverVerdict::word(code);
}

QString ProductionLog::buildRow(const DriverParameters &r, quint64 code, const QDateTime &now)
{
    QStringList fields = columns();
    fields[0] = now.date().toString(Qt::TextDate);
    fields[1] = now.time().toString(Qt::TextDate);
    fields[2] = r.barcode();
    fields[3] = r.modelNumber();
    fields[4] = r.frmVersion();
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        fields[v.csvColumn] = DriverValues::logText(v, v.read(r));
    }
    fields[ColumnCount - 1] = verdict(code);
    return fields.join(QLatin1Char(','));
}

QString ProductionLog::logName(const QString &lotId, const QDateTime &start)
{
    QString when = start.toString(Qt::TextDate);
    // The text time holds ':', which sanitizeFileName would drop; with '_' instead, a time such as
    // 14:03:07 stays readable as 14_03_07.
    when.replace(QLatin1Char(':'), QLatin1Char('_'));
    return lotId + QLatin1Char('-') + when;
}

bool ProductionLog::appendLine(const QString &path, const QString &line, QString *error)
{
    // a line is on the disk whole or not at all
    return FileSaver::append(path, (line + QLatin1Char('\n')).toUtf8(), error);
}
bool ProductionLog::createLog(const QString &dataFolder, QString &name, const QString &firstLine,
                              QString *error)
{
    // enough for every station on one folder; beyond, something else is wrong
    constexpr int MaxTries = 100;
    QString reason;
    for (int n = 1; n <= MaxTries; ++n) {
        const QString candidate = n == 1 ? name : name + QStringLiteral(" (%1)").arg(n);
        const QString path = filePath(dataFolder, candidate);
        QFile file(path);
        // the name is claimed by creating the file: two stations never share one
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            reason = file.errorString();
            // An existing file, or a symbolic link even when it is dangling, means the name is
            // taken, so the next suffix is tried; any other error ends the search.
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                continue;
            break; // not taken, simply not writable
        }
        file.close();
        if (!appendLine(path, firstLine, &reason)) {
            QFile::remove(path); // empty and ours
            break;
        }
        // name changes only on success; on failure it keeps the caller's text, and error gets the
        // last reason seen.
        name = candidate;
        return true;
    }
    if (error)
        *error = reason;
    return false;
}
