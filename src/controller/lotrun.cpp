/*
 * Ties the shared lot to its production log and to one records queue. Each fixture creates its log
 * and appends to it through here, hands its StationRecords in to join the first fixture's queue,
 * and settles its verdicts here, so every fixture hears of a counted pass.
 */
#include "lotrun.h"

#include "productionlog.h"
#include "stationrecords.h"

LotRun::LotRun(QObject *parent) : QObject(parent) {}

bool LotRun::createLog(const QString &dataFolder, const QString &firstLine, QString *path,
                       QString *why)
{
    m_dataFolder = dataFolder;
    // another station on this data folder may have started a lot of this name this second
    QString name = lot().logName();
    const bool created = ProductionLog::createLog(dataFolder, name, firstLine, why);
    // The path is filled in even when creation fails, so the caller can name the file it could not
    // create.
    if (path)
        *path = ProductionLog::filePath(dataFolder, name);
    if (!created)
        return false;
    // The lot keeps the name passed back from createLog, which may differ from the one it asked
    // for.
    lot().setLogName(name);
    return true;
}

bool LotRun::writeLine(const QString &line, QString *why)
{
    if (ProductionLog::appendLine(logPath(), line, why))
        return true;
    lot().lineNotWritten();
    return false;
}

QString LotRun::logPath() const
{
    return ProductionLog::filePath(m_dataFolder, lot().logName());
}

void LotRun::shareRecords(StationRecords *records)
{
    if (!records)
        return;
    if (!m_records) {
        m_records = records;
        return;
    }
    // A later fixture's records take on the first one's queue; the same records given again change
    // nothing.
    if (m_records != records)
        records->shareQueueOf(m_records);
}

GangLot::Settled LotRun::settle(const QString &fixture, quint64 code)
{
    const GangLot::Settled s = m_places.settle(fixture, code);
    if (s.counted)
        emit counted();
    return s;
}
