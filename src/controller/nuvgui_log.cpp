// The production log of a lot.
#include "nuvgui.h"

#include "driverparameters.h"
#include "logcategories.h"
#include "productionlog.h"

#include <QDateTime>

QString NUVGUI::logFilePath() const
{
    return ProductionLog::filePath(m_dataFolder, m_logName);
}

QString NUVGUI::buildLogRow()
{
    return ProductionLog::buildRow(*m_display, verifyProgramming(), QDateTime::currentDateTime());
}

bool NUVGUI::writeLogLine(QString name, QString line)
{
    qCDebug(lcController) << "logName is: " << name;
    const QString path = ProductionLog::filePath(m_dataFolder, name);
    QString why;
    if (ProductionLog::appendLine(path, line, &why))
        return true;
    m_logFailed = true;
    reportLogFailure(path, why);
    return false;
}

void NUVGUI::reportLogFailure(const QString &path, const QString &why)
{
    // a production record that silently goes missing is worse than a stopped line
    reportSaveFailure(QStringLiteral("Production log"), path, why);
}

void NUVGUI::reportSaveFailure(const QString &what, const QString &path, const QString &why)
{
    qCWarning(lcController).noquote() << what << "not written:" << path << why;
    QString text = m_reportFile;
    const QString note = what + QStringLiteral(" NOT written: ") + path;
    if (!text.contains(note))
        text = text.isEmpty() ? note : text + QLatin1Char('\n') + note;
    setReportFile(text);
    setNotificationColor(QStringLiteral("red"));
    setNotification(20);
}