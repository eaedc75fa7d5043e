// nuvsim: programming adapters with simulated LED drivers, each on a
// pseudo-terminal. Prints one "PORT <device>" line per adapter (its link with
// --link-dir) on stdout, then
// serves until SIGTERM or SIGINT. Reads console commands from stdin.

#include "driversimulator.h"
#include "lottimer.h"
#include "simadapters.h"
#include "simbootloader.h"
#include "simbootloaderchip.h"
#include "simconsole.h"
#include "simulatorhost.h"
#include "unixsignalwatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{

// Exit status for bad command lines; kStartError is for failures after the options were accepted.
constexpr int kUsageError = 2;
constexpr int kStartError = 1;
constexpr int kMaxAdapters = 64; // a station has a few fixtures, not a rack

// The values of a per-adapter option: one for all, or one per adapter.
// Without --adapters the last one given counts, as it always has.
bool perAdapter(const QCommandLineParser &parser, const QCommandLineOption &option,
                bool adaptersSet, int adapters, QStringList *out)
{
    *out = parser.values(option);
    // Example: "--driver a --driver b" without --adapters keeps only b. With --adapters 2 both are
    // kept, and with --adapters 3 the two values fail the count check.
    if (!adaptersSet && out->size() > 1)
        *out = QStringList{out->last()};
    // Zero values pass too, leaving `out` empty.
    return out->size() <= 1 || out->size() == adapters;
}

bool loadLot(const QString &files, QVector<DriverProfile> *lot, QString *error)
{
    // Each comma-separated name is trimmed and loaded in order. The first file that fails stops
    // the loop, with `error` filled by DriverProfile::load.
    for (const QString &file : files.split(QLatin1Char(','))) {
        DriverProfile profile;
        if (!DriverProfile::load(file.trimmed(), &profile, error))
            return false;
        lot->append(profile);
    }
    return true;
}

int usageError(const QString &message)
{
    // Usage errors go to stderr, so stdout carries only PORT lines and console replies.
    std::fprintf(stderr, "nuvsim: %s\n(see nuvsim --help)\n", qPrintable(message));
    return kUsageError;
}

bool readMs(const QCommandLineParser &parser, const QString &option, int *out)
{
    // An unset option leaves *out untouched, so the caller's default stays.
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const int v = parser.value(option).toInt(&ok);
    // "--think 7" gives 7; "--think -1" or "--think x" is rejected.
    if (!ok || v < 0)
        return false;
    *out = v;
    return true;
}

void reply(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    // Flushed at once so a reader on a pipe sees each reply as soon as it is written, not when the
    // stdio buffer fills.
    std::fflush(stdout);
}

} // namespace

namespace
{
// The handler in place before adapterNamingHandler was installed; every message is passed on to
// it.
QtMessageHandler g_nextHandler = nullptr;

// With several adapters each line says whose it is: the adapter's thread is named after it.
void adapterNamingHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const QString thread = QThread::currentThread()->objectName();
    const QString prefix = thread + QStringLiteral(": ");
    // Only threads named "adapter ..." get a prefix, and a text already starting with it is not
    // prefixed twice. Example: thread "adapter 2" logging "hello" passes on "adapter 2: hello".
    const bool named = thread.startsWith(QLatin1String("adapter ")) && !text.startsWith(prefix);
    if (g_nextHandler)
        g_nextHandler(type, context, named ? prefix + text : text);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nuvsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NUV_VERSION));
    qSetMessagePattern(QStringLiteral("nuvsim: %{message}"));
    // Installed after the message pattern is set, so the replaced handler formats the prefixed
    // text with "nuvsim: " in front.
    g_nextHandler = qInstallMessageHandler(adapterNamingHandler);
    std::signal(SIGPIPE, SIG_IGN); // a reader that went away must not kill us

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Programming adapter with a simulated NUV LED driver on a pseudo-terminal.\n"
                       "Prints \"PORT <device>\" on stdout, then serves until SIGTERM or SIGINT.\n"
                       "Console commands on stdin: ") +
        SimAdapters::help() +
        QStringLiteral("\nFault SPEC: NAME[:KEY=VALUE,...], names no-answer, late, nack, "
                       "wrong-crc, noise, split, keep, unplug, replug; keys cmd, count, "
                       "skip, at, ms, size, bytes, field, driver.\n"
                       "With --adapters K: --driver and --lot are given once for all adapters "
                       "or once per adapter in order; a --lot given once with K > 1 is dealt out, "
                       "its driver i going to adapter i mod K; a --fault applies to all adapters "
                       "unless its SPEC ends with @N (adapter N, from 1).\n"
                       "With --link-dir DIR: PORT names DIR/adapterN, a symlink to adapter N's "
                       "pseudo-terminal that pull N removes and return N points at the new "
                       "one."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption driverOpt(QStringLiteral("driver"),
                                       QStringLiteral("Driver JSON file (default: built-in)."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption paceOpt(QStringLiteral("pace"),
                                     QStringLiteral("Send at 19200 baud, think 5 ms per answer."));
    const QCommandLineOption thinkOpt(
        QStringLiteral("think"), QStringLiteral("Pause before each answer."), QStringLiteral("MS"));
    const QCommandLineOption noTermOpt(QStringLiteral("no-terminator"),
                                       QStringLiteral("Texts without their zero byte."));
    const QCommandLineOption copiesOpt(
        QStringLiteral("copies"),
        QStringLiteral("How the driver keeps range and xferAnalogOutputMin, which several groups "
                       "carry: separate (each group its own copy, the default) or shared "
                       "(one value). Overrides the driver files."),
        QStringLiteral("separate|shared"));
    const QCommandLineOption lotOpt(QStringLiteral("lot"),
                                    QStringLiteral("Drivers plugged one after another."),
                                    QStringLiteral("FILE1,FILE2,..."));
    const QCommandLineOption dwellOpt(QStringLiteral("lot-dwell"),
                                      QStringLiteral("Time each lot driver stays (default 10000)."),
                                      QStringLiteral("MS"));
    const QCommandLineOption gapOpt(QStringLiteral("lot-gap"),
                                    QStringLiteral("Time between lot drivers (default 2000)."),
                                    QStringLiteral("MS"));
    const QCommandLineOption faultOpt(QStringLiteral("fault"),
                                      QStringLiteral("Inject a fault (repeatable)."),
                                      QStringLiteral("SPEC"));
    const QCommandLineOption verboseOpt(QStringLiteral("verbose"),
                                        QStringLiteral("Log every request and answer."));
    const QCommandLineOption parentOpt(
        QStringLiteral("exit-with-parent"),
        QStringLiteral("End when the program that started it ends, however that ends."));
    const QCommandLineOption lostAckOpt(
        QStringLiteral("lost-write-ack"),
        QStringLiteral("The bootloader loses the acknowledge of its Nth Write Memory."),
        QStringLiteral("N"));
    const QCommandLineOption badPageOpt(
        QStringLiteral("bad-page"),
        QStringLiteral("The bootloader refuses every erase of flash page N (from 0)."),
        QStringLiteral("N"));
    const QCommandLineOption readProtectedOpt(
        QStringLiteral("read-protected"),
        QStringLiteral("The microcontroller's flash is read-protected."));
    const QCommandLineOption inBootloaderOpt(
        QStringLiteral("in-bootloader"),
        QStringLiteral("The unit starts in its bootloader (blank, or left there by a cut "
                       "upgrade)."));
    const QCommandLineOption smallPagesOpt(
        QStringLiteral("small-pages"),
        QStringLiteral("The microcontroller's flash has pages of 128 bytes (an STM32L0)."));
    const QCommandLineOption adaptersOpt(
        QStringLiteral("adapters"),
        QStringLiteral("Serve K adapters at once, each on its own pseudo-terminal (default 1)."),
        QStringLiteral("K"));
    const QCommandLineOption linkDirOpt(
        QStringLiteral("link-dir"),
        QStringLiteral("Name each adapter's port by a symlink DIR/adapterN (N from 1) that keeps "
                       "its name when the adapter is pulled and returned; removed on exit."),
        QStringLiteral("DIR"));
    parser.addOptions({adaptersOpt, linkDirOpt, driverOpt, paceOpt, thinkOpt, noTermOpt, copiesOpt,
                       lotOpt, dwellOpt, gapOpt, faultOpt, verboseOpt, parentOpt, lostAckOpt,
                       readProtectedOpt, smallPagesOpt, inBootloaderOpt, badPageOpt});
    // parse() rather than process(), so a bad command line ends through usageError with status 2.
    // Help and version are then handled below by hand.
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // --help-all too: a help asked for never starts the simulator
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        // Help goes to stdout and exits 0 before any adapter or signal handling is set up.
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("nuvsim %s\n", NUV_VERSION);
        return 0;
    }
    // The simulator takes no positional arguments.
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument ") +
                          parser.positionalArguments().first());
    if (parser.isSet(driverOpt) && parser.isSet(lotOpt))
        return usageError(QStringLiteral("--driver and --lot exclude each other"));
    const bool withParent = parser.isSet(parentOpt);
    // PR_SET_PDEATHSIG has the kernel send SIGTERM when the parent ends. If the parent ended
    // before the prctl call, no signal will come and getppid() no longer returns the saved id, so
    // the process leaves at once.
    if (withParent) {
        const pid_t parent = ::getppid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            return 0; // it is gone already
    }

    // --pace gives a 5 ms default that an explicit --think overrides, because readMs runs
    // afterwards. "--pace --think 0" thus gives 0.
    int thinkMs = parser.isSet(paceOpt) ? 5 : 0;
    int dwellMs = 10000;
    int gapMs = 2000;
    if (!readMs(parser, QStringLiteral("think"), &thinkMs) ||
        !readMs(parser, QStringLiteral("lot-dwell"), &dwellMs) ||
        !readMs(parser, QStringLiteral("lot-gap"), &gapMs))
        return usageError(QStringLiteral("times are whole milliseconds"));
    // 0 leaves the lost acknowledge off; -1 for badPage below likewise means no bad page.
    int lostWriteAck = 0;
    if (parser.isSet(lostAckOpt)) {
        bool ok = false;
        lostWriteAck = parser.value(lostAckOpt).toInt(&ok);
        if (!ok || lostWriteAck < 1)
            return usageError(QStringLiteral("--lost-write-ack takes a whole number from 1"));
    }
    int badPage = -1;
    if (parser.isSet(badPageOpt)) {
        bool ok = false;
        badPage = parser.value(badPageOpt).toInt(&ok);
        if (!ok || badPage < 0)
            return usageError(QStringLiteral("--bad-page takes a page number from 0"));
    }
    DriverProfile::Copies copies = DriverProfile::Copies::Separate;
    // The parsed value reaches the simulators only when --copies was given (see setup), so driver
    // files otherwise keep their own setting.
    if (parser.isSet(copiesOpt) && !DriverProfile::copiesFromName(parser.value(copiesOpt), &copies))
        return usageError(QStringLiteral("--copies takes separate or shared"));
    // Info lines are always logged; --verbose adds debug lines.
    QLoggingCategory::setFilterRules(parser.isSet(verboseOpt)
                                         ? QStringLiteral("nuv.sim.info=true\nnuv.sim.debug=true")
                                         : QStringLiteral("nuv.sim.info=true"));

    // Kept apart from the count because perAdapter treats "--adapters 1" differently from no
    // --adapters.
    const bool adaptersSet = parser.isSet(adaptersOpt);
    int adapters = 1;
    if (adaptersSet) {
        bool ok = false;
        adapters = parser.value(adaptersOpt).toInt(&ok);
        if (!ok || adapters < 1 || adapters > kMaxAdapters)
            return usageError(
                QStringLiteral("--adapters takes a whole number from 1 to %1").arg(kMaxAdapters));
    }

    QString linkDir;
    if (parser.isSet(linkDirOpt)) {
        const QFileInfo dir(parser.value(linkDirOpt));
        if (!dir.isDir())
            return usageError(QStringLiteral("--link-dir: no folder ") + parser.value(linkDirOpt));
        // Made absolute so the symlink paths do not depend on the working directory; stays empty
        // without --link-dir.
        linkDir = dir.absoluteFilePath();
    }

    QString error;
    QStringList driverFiles;
    if (!perAdapter(parser, driverOpt, adaptersSet, adapters, &driverFiles))
        return usageError(QStringLiteral("--driver is given once or once per adapter"));
    QVector<DriverProfile> drivers;
    // With no --driver the list is empty, and the simulators keep their built-in driver because
    // setDriver is never called.
    for (const QString &file : driverFiles) {
        DriverProfile profile;
        if (!DriverProfile::load(file, &profile, &error))
            return usageError(error);
        drivers.append(profile);
    }
    QStringList lotFiles;
    if (!perAdapter(parser, lotOpt, adaptersSet, adapters, &lotFiles))
        return usageError(QStringLiteral("--lot is given once or once per adapter"));
    // Lot mode is on as soon as any --lot is given.
    const bool lotMode = !lotFiles.isEmpty();
    QVector<QVector<DriverProfile>> lots(adapters);
    // A single lot is dealt out: with 5 drivers and 2 adapters, adapter 0 gets drivers 0, 2, 4 and
    // adapter 1 gets 1 and 3.
    if (lotFiles.size() == 1) {
        QVector<DriverProfile> lot;
        if (!loadLot(lotFiles.first(), &lot, &error))
            return usageError(error);
        // Requiring at least one driver per adapter means no adapter starts with an empty lot.
        if (lot.size() < adapters)
            return usageError(QStringLiteral("--lot has fewer drivers than there are adapters"));
        for (int i = 0; i < lot.size(); ++i)
            lots[i % adapters].append(lot.at(i));
    } else {
        // Here lotFiles holds either nothing or exactly one file per adapter (checked by
        // perAdapter), so index i is always within lots.
        for (int i = 0; i < lotFiles.size(); ++i) {
            if (!loadLot(lotFiles.at(i), &lots[i], &error))
                return usageError(error);
        }
    }
    // per adapter, the specs of the faults it starts with
    QVector<QStringList> faults(adapters);
    // The spec is copied because takeAdapterSuffix strips the "@N" from it. The stored text is
    // what is injected later.
    for (QString spec : parser.values(faultOpt)) {
        const int target = SimAdapters::takeAdapterSuffix(&spec);
        // Target 0 means every adapter; 1 to K names one adapter. Anything else is a usage error.
        if (target < 0 || target > adapters)
            return usageError(QStringLiteral("no adapter for the fault ") + spec);
        SimFault fault;
        // Each spec is parsed here only to check it, so a bad one stops the program before any
        // adapter starts.
        if (!SimFault::parse(spec, &fault, &error))
            return usageError(error);
        for (int i = 0; i < adapters; ++i) {
            if (target == 0 || target == i + 1)
                faults[i].append(spec);
        }
    }

    // SIGTERM and SIGINT only quit the event loop. This lets the code after app.exec(), including
    // station.stop(), run instead of the process dying inside a signal.
    UnixSignalWatcher sigWatcher;
    if (!sigWatcher.watch(SIGTERM) || !sigWatcher.watch(SIGINT)) {
        std::fprintf(stderr, "nuvsim: cannot catch SIGTERM/SIGINT\n");
        return kStartError;
    }
    QObject::connect(&sigWatcher, &UnixSignalWatcher::signalReceived, &app, [](int signum) {
        qCInfo(lcNuvSim) << "signal" << signum << "- stopping";
        QCoreApplication::quit();
    });

    SimAdapters station(adapters);
    station.setLinkDir(linkDir);
    // Configures simulator i. One --driver serves all adapters, while several are taken one per
    // adapter.
    const auto setup = [&](int i, DriverSimulator *sim) {
        sim->setTerminatorOmitted(parser.isSet(noTermOpt));
        if (parser.isSet(copiesOpt))
            sim->setCopies(copies);
        sim->setPaced(parser.isSet(paceOpt));
        sim->setThinkTime(thinkMs);
        if (lostWriteAck > 0)
            sim->bootloader()->chip().setLostWriteAck(lostWriteAck);
        if (badPage >= 0)
            sim->bootloader()->chip().setBadPage(badPage);
        if (parser.isSet(readProtectedOpt))
            sim->bootloader()->chip().setReadProtected(true);
        if (parser.isSet(smallPagesOpt))
            sim->bootloader()->chip().setSmallPages(true);
        if (!drivers.isEmpty())
            sim->setDriver(drivers.size() == 1 ? drivers.first() : drivers.at(i));
        if (lotMode)
            sim->setLot(lots.at(i));
    };
    // A failure to start ends with kStartError and the station's own message.
    if (!station.start(setup, &error)) {
        std::fprintf(stderr, "nuvsim: cannot start the adapters: %s\n", qPrintable(error));
        return kStartError;
    }
    for (int i = 0; i < adapters; ++i) {
        SimulatorHost *host = station.adapter(i);
        for (const QString &spec : faults.at(i)) {
            // Any fault that fails to inject ends the program with the usage status before the
            // PORT lines are printed.
            if (!host->inject(spec, &error)) {
                std::fprintf(stderr, "nuvsim: %s\n", qPrintable(error));
                return kUsageError;
            }
        }
        // Lot messages carry an adapter prefix only when there are several adapters.
        const QString name = adapters > 1 ? QStringLiteral("adapter %1: ").arg(i + 1) : QString();
        host->run([&](DriverSimulator *sim) {
            // The unit is put into its bootloader before any lot timer starts.
            if (parser.isSet(inBootloaderOpt))
                sim->enterBootloader();
            if (!lotMode)
                return;
            // a child of the simulator: it lives in its thread and goes with it
            auto *lotTimer = new LotTimer(sim, dwellMs, gapMs, sim);
            QObject::connect(lotTimer, &LotTimer::lotFinished, sim, [name] {
                qCInfo(lcNuvSim).noquote()
                    << name + QStringLiteral("all lot drivers done; adapter stays empty");
            });
            // Starts the dwell of the driver that setLot left plugged; the timer is a child of sim
            // and goes with it.
            lotTimer->start();
        });
    }

    // the lines the starter reads, in adapter order
    for (int i = 0; i < adapters; ++i)
        std::fprintf(stdout, "PORT %s\n", qPrintable(station.portPath(i)));
    // Flushed so the starter, reading a pipe, gets every PORT line now and not when the buffer
    // fills.
    std::fflush(stdout);

    // Holds bytes of a command line not yet ended by '\n' between reads.
    QByteArray pendingInput;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // End of input or a read error. The notifier is disabled so it stops firing, and without
        // --exit-with-parent serving goes on until a signal.
        if (n <= 0) {
            stdinNotifier.setEnabled(false);
            // the parent's end closes its pipe, even where no signal reaches us
            if (withParent) {
                qCInfo(lcNuvSim) << "input closed - stopping";
                QCoreApplication::quit();
            }
            return;
        }
        pendingInput.append(buf, int(n));
        int eol;
        // Every complete line is executed, and a trailing partial one waits for the next read.
        // Example: "status\nhel" runs "status" and keeps "hel".
        while ((eol = pendingInput.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pendingInput.left(eol)).trimmed();
            pendingInput.remove(0, eol + 1);
            // Blank lines get no reply, so each reply answers exactly one command line.
            if (!line.isEmpty())
                reply(station.execute(line));
        }
    });

    const int rc = app.exec();
    // Runs after the event loop ends, whether by signal or by closed input.
    station.stop();
    return rc;
}
