// nuvctl: the station without a window, for test fixtures, end-of-line
// testers and scripts. Results on stdout, progress and prompts on stderr,
// the outcome in the exit code.
#include "appstartup.h"
#include "headlessdialogs.h"
#include "logcategories.h"
#include "nuvctlexit.h"
#include "nuvctloptions.h"
#include "nuvctloutput.h"
#include "nuvctlrunner.h"
#include "unixsignalwatcher.h"
#include "userdialogs.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <csignal>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // the window's settings, data folder and configuration list
    AppStartup::setIdentity();
    qSetMessagePattern(QStringLiteral("nuvctl: %{message}"));

    const NuvctlOptions options = NuvctlOptions::parse(app.arguments().mid(1));
    // the station's diagnostics would drown the prompts: warnings and worse
    // unless --verbose or --log say otherwise
    LogRules::apply(options.verbose, options.logRules);
    NuvctlOutput out(options.json);
    if (options.help) {
        std::fputs(qPrintable(NuvctlOptions::usage()), stdout);
        return NuvctlExit::Success;
    }
    AppStartup::checkSettingsFile();
    if (options.version) {
        std::printf("nuvctl %s\n", NUV_VERSION);
        return NuvctlExit::Success;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "nuvctl: %s\n(see nuvctl --help)\n", qPrintable(options.error));
        if (options.json)
            out.result(QJsonObject{{"exit", NuvctlExit::Usage},
                                   {"exitName", NuvctlExit::name(NuvctlExit::Usage)},
                                   {"message", options.error}},
                       QString());
        return NuvctlExit::Usage;
    }

    // a reader that went away must not end a driver half programmed
    std::signal(SIGPIPE, SIG_IGN);

    HeadlessDialogs dialogs(&out, options.yes);
    UserDialogs::setInstance(&dialogs);
    int rc = NuvctlExit::Failure;
    {
        NuvctlRunner runner(options, &out, &dialogs);
        // stopped from outside: a lot is aborted and logged, the ports released
        UnixSignalWatcher stopSignals;
        stopSignals.watch(SIGTERM);
        stopSignals.watch(SIGINT);
        stopSignals.watch(SIGHUP);
        stopSignals.setHeldNotice("nuvctl: stop signal received during the firmware upgrade; "
                                  "nuvctl stops when the upgrade has ended\n");
        QObject::connect(&runner, &NuvctlRunner::firmwareUpgradeRunning, &stopSignals,
                         &UnixSignalWatcher::setHeld);
        QObject::connect(&stopSignals, &UnixSignalWatcher::signalReceived, &runner,
                         [&runner] { runner.interrupt(); });
        QObject::connect(&runner, &NuvctlRunner::finished, &app,
                         [](int code) { QCoreApplication::exit(code); });
        runner.start();
        rc = app.exec();
    }
    UserDialogs::setInstance(nullptr);
    return rc;
}
