#include "appstartup.h"
#include "demosetup.h"
#include "historycommand.h"
#include "logcategories.h"
#include "recordsconfig.h"
#include "serialportcatalog.h"
#include "unixsignalwatcher.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <csignal>
#include <cstdio>

namespace
{
// Starts the driver simulator beside this program, with one driver or a lot
// of drivers that come and go, and returns its port, or an empty text when it
// could not be started.
QString startDemoSimulator(QProcess &sim, const QString &driverFile, const QStringList &lot)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/nuvsim");
    QStringList args;
    // it goes with the station however the station ends, a crash included
    args << QStringLiteral("--pace") << QStringLiteral("--exit-with-parent");
    if (!driverFile.isEmpty())
        args << QStringLiteral("--driver") << driverFile;
    else if (!lot.isEmpty())
        args << QStringLiteral("--lot") << lot.join(QLatin1Char(','))
             << QStringLiteral("--lot-dwell") << QStringLiteral("8000")
             << QStringLiteral("--lot-gap") << QStringLiteral("1500");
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

// A usage error is refused with the usage text; otherwise the log rules apply.
bool acceptOptions(const AppStartup::Options &options)
{
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "nuvconfig: %s\n\n%s", qPrintable(options.error),
                     qPrintable(AppStartup::usage()));
        return false;
    }
    LogRules::apply(options.verbose, options.logRules);
    return true;
}

// --history: no window and no display, only the records store.
int runHistory(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    AppStartup::setIdentity();
    const AppStartup::Options options = AppStartup::parseArguments(app.arguments());
    if (!acceptOptions(options))
        return AppStartup::UsageExitCode;
    if (!options.records.isEmpty())
        RecordsConfig::setCommandLineStore(options.records);
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                             QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    QTextStream out(stdout);
    QTextStream err(stderr);
    return HistoryCommand::run(settings, options.history, options.json, out, err);
}

// --help and --version are answered without a display: before the window's
// application object, which would need one. Returns -1 to start normally.
int answerWithoutDisplay(int argc, char *argv[])
{
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        asked = asked || a == "-h" || a == "--help" || a == "-v" || a == "--version";
    }
    if (!asked)
        return -1;
    QCoreApplication core(argc, argv);
    const AppStartup::Options options = AppStartup::parseArguments(core.arguments());
    // a usage error, or Qt's own options among them: the normal start judges
    if (!options.error.isEmpty())
        return -1;
    if (options.help)
        std::fputs(qPrintable(AppStartup::usage()), stdout);
    else
        std::printf("%s\n", qPrintable(AppStartup::versionLine()));
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    const int answered = answerWithoutDisplay(argc, argv);
    if (answered >= 0)
        return answered;
    if (AppStartup::wantsHistory(argc, argv))
        return runHistory(argc, argv);
    AppStartup::setAttributes();
    QApplication app(argc, argv);
    AppStartup::setIdentity();

    const AppStartup::Options options = AppStartup::parseArguments(app.arguments());
    if (!acceptOptions(options))
        return AppStartup::UsageExitCode;
    if (options.help) {
        std::fputs(qPrintable(AppStartup::usage()), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", qPrintable(AppStartup::versionLine()));
        return 0;
    }

    // a terminated station shuts down in order: the controller saves, the
    // ports are closed and the demo's simulator goes too. Watched before the
    // simulator starts, so no signal can leave it behind.
    UnixSignalWatcher signalWatcher;
    signalWatcher.watch(SIGTERM);
    signalWatcher.watch(SIGINT);
    signalWatcher.watch(SIGHUP); // the terminal closed
    QObject::connect(&signalWatcher, &UnixSignalWatcher::signalReceived, &app,
                     [] { QCoreApplication::quit(); });
    // a log reader that went away (with the terminal) must not kill the
    // station before it has saved
    std::signal(SIGPIPE, SIG_IGN);

    QProcess simulator;
    QTemporaryDir demoDir; // the demo's own files: lot drivers, sample list
    if (options.demo) {
        // the demo never touches the machine's own serial ports
        SerialPortCatalog::setSystemPortsIncluded(false);
        QStringList lot;
        if (options.demoDriver.isEmpty()) {
            QString error;
            if (demoDir.isValid())
                lot = DemoSetup::writeLotDrivers(demoDir.path(), &error);
            if (lot.isEmpty()) {
                std::fprintf(stderr, "nuvconfig: demo lot not prepared: %s\n",
                             qPrintable(demoDir.isValid() ? error : demoDir.errorString()));
                return 1;
            }
            // without a list of its own the demo offers samples from a private
            // working folder, never written among the user's files
            if (!DemoSetup::hasConfigurationList(QDir::currentPath())) {
                const QString work = demoDir.filePath(QStringLiteral("work"));
                if (!QDir().mkpath(work) || !DemoSetup::writeSampleList(work, &error) ||
                    !QDir::setCurrent(work)) {
                    std::fprintf(stderr, "nuvconfig: demo configurations not prepared: %s\n",
                                 qPrintable(error));
                    return 1;
                }
            }
        }
        const QString port = startDemoSimulator(simulator, options.demoDriver, lot);
        if (port.isEmpty())
            return 1;
        SerialPortCatalog::addExtraPort(port);
    }
    if (options.noSystemPorts)
        SerialPortCatalog::setSystemPortsIncluded(false);
    for (const QString &p : options.ports)
        SerialPortCatalog::addExtraPort(p);
    if (!options.records.isEmpty())
        RecordsConfig::setCommandLineStore(options.records);

    AppStartup::registerQmlTypes();
    if (AppStartup::chooseRenderer())
        std::fprintf(stderr, "nuvconfig: no OpenGL on this display; the window is drawn by the "
                             "software renderer\n");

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
