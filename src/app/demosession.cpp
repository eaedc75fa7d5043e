#include "demosession.h"

#include "demooperator.h"
#include "demosetup.h"

#include <QCoreApplication>
#include <QDir>

DemoSession::DemoSession() = default;

DemoSession::~DemoSession()
{
    stop();
}

QString DemoSession::start(const QString &driverFile, QString *error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no folder for the demo: ") + m_dir.errorString();
        return QString();
    }
    QString driver = driverFile;
    if (driver.isEmpty()) {
        driver = DemoSetup::writeDriver(m_dir.path(), DemoSetup::barcode(0), error);
        if (driver.isEmpty())
            return QString();
        // without a list of its own the demo offers samples from a private
        // working folder, never written among the user's files
        if (!DemoSetup::hasConfigurationList(QDir::currentPath())) {
            const QString work = m_dir.filePath(QStringLiteral("work"));
            if (!QDir().mkpath(work) || !DemoSetup::writeSampleList(work, error))
                return QString();
            if (!QDir::setCurrent(work)) {
                *error = QStringLiteral("cannot work in ") + work;
                return QString();
            }
        }
    }

    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/nuvsim");
    // it goes with the station however the station ends, a crash included
    const QStringList args{QStringLiteral("--pace"), QStringLiteral("--exit-with-parent"),
                           QStringLiteral("--driver"), driver};
    m_sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_sim.start(program, args);
    if (!m_sim.waitForStarted(5000)) {
        *error = QStringLiteral("cannot start the simulator ") + program;
        return QString();
    }
    // the simulator announces its device path on the first line
    QString port;
    while (port.isEmpty() && m_sim.waitForReadyRead(5000)) {
        while (port.isEmpty() && m_sim.canReadLine()) {
            const QString line = QString::fromLocal8Bit(m_sim.readLine()).trimmed();
            if (line.startsWith(QLatin1String("PORT ")))
                port = line.mid(5);
        }
    }
    if (port.isEmpty()) {
        *error = QStringLiteral("the simulator gave no port");
        stop();
        return QString();
    }
    if (driverFile.isEmpty())
        m_operator.reset(new DemoOperator(&m_sim, driver));
    return port;
}

void DemoSession::follow(NUVGUI *gui)
{
    if (m_operator && gui)
        m_operator->follow(gui);
}

void DemoSession::stop()
{
    m_operator.reset();
    if (m_sim.state() == QProcess::NotRunning)
        return;
    m_sim.terminate();
    if (!m_sim.waitForFinished(3000))
        m_sim.kill();
    m_sim.waitForFinished(1000);
}
