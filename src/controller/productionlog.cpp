/*
 * Produces the lot's CSV production log: the header row, one row per driver built from its
 * parameters and a result code, the log's file path from the lot id and start time, and appending
 * a line to the file. buildRow() emits 40 fields in the same order as the header's 40 columns, so
 * a new column must be added to both at the same position. filePath() strips characters that are
 * not allowed in file names from the name, and logName() first replaces the colons of the start
 * time so that part stays readable.
 */
#include "productionlog.h"

#include "filesaver.h"

#include "driverparameters.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextStream>

const QString &ProductionLog::header()
{
    static const QString h = QStringLiteral(
        "Date,Time,Barcode,Model,Firmware,Operating Current,HiRange Max Current,LowRange Max "
        "Current,HiCurrent Offset,Current Start Delay,Current Soft Start,Operating "
        "Voltage,HiRange Max Voltage,LowRange Max Voltage,Voltage Offset,Voltage Start "
        "Delay,Voltage Soft Start,Range,Open Circuit Volt,Thermal Reboot,Triac Dim "
        "Slew-Rate,0-10V Dim Slew-Rate,0-10V Xfer Function,0-10V Min Point,0-10V Max "
        "Point,0-10V Out Min,0-10V Off Point,0-10V On Point,TRIAC Xfer Function,TRIAC Min "
        "Point,TRIAC Max Point,TRIAC Out Min,TRIAC Off Point,TRIAC On Point,NTC "
        "Functionality,NTC Recovery,NTC Top Trigger,NTC Bot Trigger,Min Throttle,Pass/Fail "
        "(Checksum");
    return h;
}

// Removes each character listed in illegal from fileName in place. The loop walks a copy because
// fileName shrinks, and pos is the index in the shrinking string: it only moves past kept
// characters. For example, "a:b/c" loses ':' at pos 1 and '/' at pos 2 and becomes "abc". Since
// '/' and '\' are removed, a name cannot point into a subfolder.
void ProductionLog::sanitizeFileName(QString &fileName)
{
    static const QString illegal = QStringLiteral("<>:\"/\\|?*");
    int pos = 0;
    const QString original = fileName;
    for (const QChar c : original) {
        if (illegal.contains(c)) {
            qDebug() << "found illegal" << c;
            fileName.remove(pos, 1);
        } else {
            ++pos;
        }
    }
}

// Only the name is cleaned; dataFolder is kept as given. For example, folder "data" and name "A|B"
// give "data/AB.csv" with the platform's separators.
QString ProductionLog::filePath(const QString &dataFolder, const QString &name)
{
    QString clean = name;
    sanitizeFileName(clean);
    return QDir::toNativeSeparators(dataFolder + QLatin1Char('/') + clean + QStringLiteral(".csv"));
}

// The code is written out in binary. 0 is Pass, 1 and 3 ("11") are an invalid barcode, 2 ("10") is
// a duplicate, and any other code shows its bits, e.g. 5 gives "Fail: (101)".
QString ProductionLog::verdict(quint64 code)
{
    const QString bits = QString::number(code, 2);
    if (bits == QLatin1String("0"))
        return QStringLiteral("Pass");
    if (bits == QLatin1String("1") || bits == QLatin1String("11"))
        return QStringLiteral("Fail: (1), Invalid Barcode");
    if (bits == QLatin1String("10"))
        return QStringLiteral("Fail: (10), Duplicate Barcode");
    return QStringLiteral("Fail: (") + bits + QLatin1Char(')');
}

QString ProductionLog::buildRow(const DriverParameters &r, quint64 code, const QDateTime &now)
{
    // Any range value of 2 or more is logged as High, and anything below as Low.
    const QString range = r.range() >= 2 ? QStringLiteral("High") : QStringLiteral("Low");
    const QStringList fields = {
        now.date().toString(Qt::TextDate),
        now.time().toString(Qt::TextDate),
        r.barcode(),
        r.modelNumber(),
        r.frmVersion(),
        QString::number(r.oprCurr()),
        QString::number(r.himaxCurr()),
        QString::number(r.lowmaxCurr()),
        QString::number(r.offsCurr()),
        QString::number(r.rstDlyCurr()),
        QString::number(r.softStartCurr()),
        QString::number(r.oprVolt()),
        QString::number(r.himaxVolt()),
        QString::number(r.lowmaxVolt()),
        QString::number(r.offsVolt()),
        QString::number(r.rstDlyVolt()),
        QString::number(r.softStartVolt()),
        range,
        QString::number(r.openCktVolt()),
        QString::number(r.thermalStbyDly()),
        QString::number(r.dimmerStbyDly()),
        QString::number(r.dimSlewRate()),
        QString::number(r.xferAnalogFunctionNum()),
        QString::number(r.xferAnalogSetpointMin()),
        QString::number(r.xferAnalogSetpointMax()),
        QString::number(r.xferAnalogOutputMin()),
        QString::number(r.xferAnalogShutdownOff()),
        QString::number(r.xferAnalogShutdownOn()),
        QString::number(r.xferTriacFunctionNum()),
        QString::number(r.xferTriacSetpointMin()),
        QString::number(r.xferTriacSetpointMax()),
        QString::number(r.xferTriacOutputMin()),
        QString::number(r.xferTriacShutdownOff()),
        QString::number(r.xferTriacShutdownOn()),
        QString::number(r.ntcFunc()),
        QString::number(r.ntcRel()),
        QString::number(r.ntcTop()),
        QString::number(r.ntcBot()),
        QString::number(r.ntcMin()),
        verdict(code),
    };
    return fields.join(QLatin1Char(','));
}

QString ProductionLog::logName(const QString &lotId, const QDateTime &start)
{
    // The TextDate time contains colons, which sanitizeFileName() would remove. Underscores keep
    // the hours, minutes and seconds apart.
    QString when = start.toString(Qt::TextDate);
    when.replace(QLatin1Char(':'), QLatin1Char('_'));
    return lotId + QLatin1Char('-') + when;
}

// The line gets its newline here and is written as UTF-8. The result and the error text come from
// FileSaver::append().
bool ProductionLog::appendLine(const QString &path, const QString &line, QString *error)
{
    // a line is on the disk whole or not at all
    return FileSaver::append(path, (line + QLatin1Char('\n')).toUtf8(), error);
}
