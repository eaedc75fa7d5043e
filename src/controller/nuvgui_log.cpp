// The production log of a lot.
#include "nuvgui.h"

#include "driverparameters.h"
#include "productionlog.h"

#include <QDateTime>
#include <QDebug>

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
    qDebug() << "logName is: " << name;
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
    qDebug() << "production log not written:" << path << why;
    QString text = m_reportFile;
    const QString note = QStringLiteral("Production log NOT written: ") + path;
    if (!text.contains(note))
        text = text.isEmpty() ? note : text + QLatin1Char('\n') + note;
    setReportFile(text);
    setNotificationColor(QStringLiteral("red"));
    setNotification(20);
}
