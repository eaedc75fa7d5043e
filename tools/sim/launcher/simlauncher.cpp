#include "simlauncher.h"

#include <QCoreApplication>

SimLauncher::SimLauncher(const QStringList &args)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program(), args);
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start the simulator ") + program();
        return;
    }
    // the simulator announces its device path on the first line
    while (m_port.isEmpty() && m_process.waitForReadyRead(5000)) {
        while (m_port.isEmpty() && m_process.canReadLine()) {
            const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
            if (line.startsWith(QLatin1String("PORT ")))
                m_port = line.mid(5);
        }
    }
    if (m_port.isEmpty()) {
        m_error = QStringLiteral("the simulator gave no port");
        stop();
    }
}

SimLauncher::~SimLauncher()
{
    stop();
}

QString SimLauncher::program()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/nuvsim");
}

QString SimLauncher::console(const QByteArray &command)
{
    m_process.write(command + '\n');
    if (!m_process.waitForBytesWritten(2000))
        return QString();
    while (!m_process.canReadLine() && m_process.waitForReadyRead(5000)) {
    }
    return QString::fromLocal8Bit(m_process.readLine()).trimmed();
}

void SimLauncher::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(1000);
}
