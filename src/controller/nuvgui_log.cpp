// The production log of a lot.
#include "nuvgui.h"

#include "driverparameters.h"
#include "logcategories.h"
#include "productionlog.h"

#include <QDateTime>

#include <algorithm>

QString NUVGUI::logFilePath() const
{
    return ProductionLog::filePath(m_dataFolder, lot().logName());
}

QString NUVGUI::buildLogRow()
{
    return ProductionLog::buildRow(*m_display, verifyProgramming(), QDateTime::currentDateTime());
}

bool NUVGUI::writeLogLine(QString name, QString line, QString *why)
{
    qCDebug(lcController) << "logName is: " << name;
    const QString path = ProductionLog::filePath(m_dataFolder, name);
    QString reason;
    if (ProductionLog::appendLine(path, line, &reason))
        return true;
    lot().lineNotWritten();
    reportLogFailure(path, reason);
    if (why)
        *why = reason;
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
void NUVGUI::clearSaveFailure(const QString &what)
{
    // the cause is gone: its red note goes too, other notes stay
    const QString prefix = what + QStringLiteral(" NOT written: ");
    QStringList lines = m_reportFile.split(QLatin1Char('\n'));
    const int before = lines.size();
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [&](const QString &l) { return l.startsWith(prefix); }),
                lines.end());
    if (lines.size() == before)
        return;
    const QString text = lines.join(QLatin1Char('\n'));
    setReportFile(text);
    if (text.isEmpty())
        setNotificationColor(QStringLiteral("transparent"));
    setNotification(20);
}

void NUVGUI::tellOperator(const QString &color, const QString &text)
{
    setReportFile(text);
    setNotificationColor(color);
    setNotification(color == QLatin1String("red") || color == QLatin1String("orange") ? 20 : 0);
}
