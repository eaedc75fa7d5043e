#include "appstartup.h"
#include "demosession.h"
#include "deviceplayer.h"
#include "fixturegang.h"
#include "historycommand.h"
#include "logcategories.h"
#include "nuvgui.h"
#include "recordsconfig.h"
#include "serialportcatalog.h"
#include "tulnuvsettings.h"
#include "unixsignalwatcher.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QTextStream>

#include <csignal>
#include <cstdio>

namespace
{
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
    AppStartup::checkSettingsFile();
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                             QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    QTextStream out(stdout);
    QTextStream err(stderr);
    return HistoryCommand::run(settings, options.history, options.json, out, err);
}

// --help, --version and a usage error are answered without a display: before
// the window's application object, which would need one. Returns -1 to start
// normally.
int answerWithoutDisplay(int argc, char *argv[])
{
    QCoreApplication core(argc, argv);
    const AppStartup::Options options =
        AppStartup::parseArguments(AppStartup::withoutQtOptions(core.arguments()));
    if (!acceptOptions(options))
        return AppStartup::UsageExitCode;
    if (!options.help && !options.version)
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
    // never written through a link or into what is no file
    const QString settingsRefused = tulNUVSettings::refusal(AppStartup::settingsFilePath());
    if (!settingsRefused.isEmpty()) {
        std::fprintf(stderr, "nuvconfig: %s\n", qPrintable(settingsRefused));
        return AppStartup::UsageExitCode;
    }
    AppStartup::checkSettingsFile();
    // the sound cues on the audio device
    DevicePlayer sounds;
    SoundPlayer::setInstance(&sounds);

    // a terminated station shuts down in order: the controller saves, the
    // ports are closed and the demo's simulator goes too. Watched before the
    // simulator starts, so no signal can leave it behind.
    UnixSignalWatcher signalWatcher;
    signalWatcher.watch(SIGTERM);
    signalWatcher.watch(SIGINT);
    signalWatcher.watch(SIGHUP); // the terminal closed
    signalWatcher.setHeldNotice("nuvconfig: stop signal received during the firmware upgrade; "
                                "the station stops when the upgrade has ended\n");
    bool stopping = false;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::signalReceived, &app, [&stopping] {
        stopping = true;
        // a box up runs an event loop of its own, before the main one or
        // inside it: close it, or the station waits for an operator who is gone
        while (QWidget *modal = QApplication::activeModalWidget()) {
            auto *dialog = qobject_cast<QDialog *>(modal);
            if (!dialog || !dialog->isVisible())
                break;
            dialog->reject();
        }
        QCoreApplication::quit();
    });
    // a log reader that went away (with the terminal) must not kill the
    // station before it has saved
    std::signal(SIGPIPE, SIG_IGN);

    DemoSession demo;
    if (options.demo) {
        // the demo never touches the machine's own serial ports
        SerialPortCatalog::setSystemPortsIncluded(false);
        QString error;
        const QString port = demo.start(options.demoDriver, &error);
        if (port.isEmpty()) {
            std::fprintf(stderr, "nuvconfig: the demo cannot start: %s\n", qPrintable(error));
            return 1;
        }
        SerialPortCatalog::addExtraPort(port);
    }
    if (options.noSystemPorts)
        SerialPortCatalog::setSystemPortsIncluded(false);
    const tulNUVSettings stationSettings;
    // the label printer's port is never probed for a driver
    const QString printerPort =
        AppStartup::printerPort(options.printer, stationSettings.printerPort());
    for (const QString &p : options.ports)
        if (p.trimmed() != printerPort)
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
        QObject *window =
            engine.rootObjects().isEmpty() ? nullptr : engine.rootObjects().constFirst();
        NUVGUI *gui = window ? window->findChild<NUVGUI *>(QStringLiteral("nuvGui")) : nullptr;
        if (gui) {
            demo.follow(gui);
            QObject::connect(gui, &NUVGUI::firmwareUpgradeRunning, &signalWatcher,
                             &UnixSignalWatcher::setHeld);
        }
        // several fixtures: the window's controller leads, one follower a further port
        AppStartup::openPrinter(window, printerPort);
        std::unique_ptr<FixtureGang> gang = AppStartup::startGang(
            window, gui,
            AppStartup::fixturePorts(options.ports, stationSettings.fixturePorts(), printerPort));
        // a stop signal waits for an upgrade on any fixture
        for (int i = 1; gang && i < gang->count(); ++i)
            QObject::connect(gang->controller(i), &FixtureController::firmwareUpgradeRunning,
                             &signalWatcher, &UnixSignalWatcher::setHeld);
        // a quit while a box held up the start is forgotten by exec(): not started then
        rc = stopping ? 0 : app.exec();
        // the followers go before the lead and the window
        AppStartup::setGang(window, nullptr);
        gang.reset();
    }
    demo.stop();
    return rc;
}
