#include "appstartup.h"
#include "serialportcatalog.h"
#include "unixsignalwatcher.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QQmlApplicationEngine>

#include <csignal>
#include <cstdio>

namespace
{
// Starts the driver simulator beside this program and returns its port, or an
// empty text when it could not be started.
QString startDemoSimulator(QProcess &sim, const QString &driverFile)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/nuvsim");
    QStringList args;
    args << QStringLiteral("--pace");
    if (!driverFile.isEmpty())
        args << QStringLiteral("--driver") << driverFile;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(program, args);
    if (!sim.waitForStarted(5000)) {
        std::fprintf(stderr, "nuvconfig: cannot start the simulator %s\n", qPrintable(program));
        return QString();
    }
    // the simulator announces its device path on the first line
    while (sim.waitForReadyRead(5000)) {
        while (sim.canReadLine()) {
            const QString line = QString::fromLocal8Bit(sim.readLine()).trimmed();
            if (line.startsWith(QLatin1String("PORT ")))
                return line.mid(5);
        }
    }
    std::fprintf(stderr, "nuvconfig: the simulator gave no port\n");
    return QString();
}
} // namespace

int main(int argc, char *argv[])
{
    AppStartup::setAttributes();
    QApplication app(argc, argv);
    AppStartup::setIdentity();

    const AppStartup::Options options = AppStartup::parseArguments(app.arguments());
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "nuvconfig: %s\n", qPrintable(options.error));
        return 2;
    }

    QProcess simulator;
    if (options.demo) {
        // the demo never touches the machine's own serial ports
        SerialPortCatalog::setSystemPortsIncluded(false);
        const QString port = startDemoSimulator(simulator, options.demoDriver);
        if (port.isEmpty())
            return 1;
        SerialPortCatalog::addExtraPort(port);
    }
    for (const QString &p : options.ports)
        SerialPortCatalog::addExtraPort(p);

    AppStartup::registerQmlTypes();

    // a terminated station shuts down in order, so the demo's simulator goes too
    UnixSignalWatcher signalWatcher;
    signalWatcher.watch(SIGTERM);
    signalWatcher.watch(SIGINT);
    QObject::connect(&signalWatcher, &UnixSignalWatcher::signalReceived, &app,
                     [] { QCoreApplication::quit(); });

    int rc;
    {
        QQmlApplicationEngine engine;
        engine.load(QUrl(QString::fromLatin1(AppStartup::mainQml())));
        rc = app.exec();
    }
    if (simulator.state() != QProcess::NotRunning) {
        simulator.terminate();
        if (!simulator.waitForFinished(3000))
            simulator.kill();
        simulator.waitForFinished(1000);
    }
    return rc;
}
