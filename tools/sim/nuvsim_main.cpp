// nuvsim: a programming adapter with a simulated LED driver on a
// pseudo-terminal. Prints "PORT <device>" as its first line on stdout, then
// serves until SIGTERM or SIGINT. Reads console commands from stdin.

#include "driversimulator.h"
#include "lottimer.h"
#include "simbootloader.h"
#include "simbootloaderchip.h"
#include "simconsole.h"
#include "unixsignalwatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{

constexpr int kUsageError = 2;
constexpr int kStartError = 1;

int usageError(const QString &message)
{
    std::fprintf(stderr, "nuvsim: %s\n(see nuvsim --help)\n", qPrintable(message));
    return kUsageError;
}

bool readMs(const QCommandLineParser &parser, const QString &option, int *out)
{
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const int v = parser.value(option).toInt(&ok);
    if (!ok || v < 0)
        return false;
    *out = v;
    return true;
}

void reply(const QString &text)
{
    std::fprintf(stdout, "%s\n", qPrintable(text));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nuvsim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NUV_VERSION));
    qSetMessagePattern(QStringLiteral("nuvsim: %{message}"));
    std::signal(SIGPIPE, SIG_IGN); // a reader that went away must not kill us

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Programming adapter with a simulated NUV LED driver on a pseudo-terminal.\n"
                       "Prints \"PORT <device>\" on stdout, then serves until SIGTERM or SIGINT.\n"
                       "Console commands on stdin: ") +
        SimConsole::help() +
        QStringLiteral("\nFault SPEC: NAME[:KEY=VALUE,...], names no-answer, late, nack, "
                       "wrong-crc, noise, split, keep, unplug, replug; keys cmd, count, "
                       "skip, at, ms, size, bytes, field, driver."));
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
    parser.addOptions({driverOpt, paceOpt, thinkOpt, noTermOpt, copiesOpt, lotOpt, dwellOpt, gapOpt,
                       faultOpt, verboseOpt, parentOpt, lostAckOpt, readProtectedOpt, smallPagesOpt,
                       inBootloaderOpt});
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    // --help-all too: a help asked for never starts the simulator
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("nuvsim %s\n", NUV_VERSION);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument ") +
                          parser.positionalArguments().first());
    if (parser.isSet(driverOpt) && parser.isSet(lotOpt))
        return usageError(QStringLiteral("--driver and --lot exclude each other"));
    const bool withParent = parser.isSet(parentOpt);
    if (withParent) {
        const pid_t parent = ::getppid();
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            return 0; // it is gone already
    }

    int thinkMs = parser.isSet(paceOpt) ? 5 : 0;
    int dwellMs = 10000;
    int gapMs = 2000;
    if (!readMs(parser, QStringLiteral("think"), &thinkMs) ||
        !readMs(parser, QStringLiteral("lot-dwell"), &dwellMs) ||
        !readMs(parser, QStringLiteral("lot-gap"), &gapMs))
        return usageError(QStringLiteral("times are whole milliseconds"));
    int lostWriteAck = 0;
    if (parser.isSet(lostAckOpt)) {
        bool ok = false;
        lostWriteAck = parser.value(lostAckOpt).toInt(&ok);
        if (!ok || lostWriteAck < 1)
            return usageError(QStringLiteral("--lost-write-ack takes a whole number from 1"));
    }
    DriverProfile::Copies copies = DriverProfile::Copies::Separate;
    if (parser.isSet(copiesOpt) && !DriverProfile::copiesFromName(parser.value(copiesOpt), &copies))
        return usageError(QStringLiteral("--copies takes separate or shared"));
    QLoggingCategory::setFilterRules(parser.isSet(verboseOpt)
                                         ? QStringLiteral("nuv.sim.info=true\nnuv.sim.debug=true")
                                         : QStringLiteral("nuv.sim.info=true"));

    DriverSimulator sim;
    sim.setTerminatorOmitted(parser.isSet(noTermOpt));
    if (parser.isSet(copiesOpt))
        sim.setCopies(copies);
    sim.setPaced(parser.isSet(paceOpt));
    sim.setThinkTime(thinkMs);
    if (lostWriteAck > 0)
        sim.bootloader()->chip().setLostWriteAck(lostWriteAck);
    if (parser.isSet(readProtectedOpt))
        sim.bootloader()->chip().setReadProtected(true);
    if (parser.isSet(smallPagesOpt))
        sim.bootloader()->chip().setSmallPages(true);

    QString error;
    if (parser.isSet(driverOpt)) {
        DriverProfile profile;
        if (!DriverProfile::load(parser.value(driverOpt), &profile, &error))
            return usageError(error);
        sim.setDriver(profile);
    }
    const bool lotMode = parser.isSet(lotOpt);
    if (lotMode) {
        QVector<DriverProfile> lot;
        for (const QString &file : parser.value(lotOpt).split(QLatin1Char(','))) {
            DriverProfile profile;
            if (!DriverProfile::load(file.trimmed(), &profile, &error))
                return usageError(error);
            lot.append(profile);
        }
        sim.setLot(lot);
    }
    for (const QString &spec : parser.values(faultOpt)) {
        SimFault fault;
        if (!SimFault::parse(spec, &fault, &error))
            return usageError(error);
    }

    UnixSignalWatcher sigWatcher;
    if (!sigWatcher.watch(SIGTERM) || !sigWatcher.watch(SIGINT)) {
        std::fprintf(stderr, "nuvsim: cannot catch SIGTERM/SIGINT\n");
        return kStartError;
    }
    QObject::connect(&sigWatcher, &UnixSignalWatcher::signalReceived, &app, [](int signum) {
        qCInfo(lcNuvSim) << "signal" << signum << "- stopping";
        QCoreApplication::quit();
    });

    if (!sim.start(&error)) {
        std::fprintf(stderr, "nuvsim: cannot open a pseudo-terminal: %s\n", qPrintable(error));
        return kStartError;
    }
    for (const QString &spec : parser.values(faultOpt)) {
        if (!sim.inject(spec, &error)) {
            std::fprintf(stderr, "nuvsim: %s\n", qPrintable(error));
            return kUsageError;
        }
    }

    if (parser.isSet(inBootloaderOpt))
        sim.enterBootloader();

    LotTimer lotTimer(&sim, dwellMs, gapMs);
    if (lotMode) {
        QObject::connect(&lotTimer, &LotTimer::lotFinished, &app,
                         [] { qCInfo(lcNuvSim) << "all lot drivers done; adapter stays empty"; });
        lotTimer.start();
    }

    // the one line the starter reads
    std::fprintf(stdout, "PORT %s\n", qPrintable(sim.devicePath()));
    std::fflush(stdout);

    SimConsole console(&sim);
    QByteArray pendingInput;
    QSocketNotifier stdinNotifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&stdinNotifier, &QSocketNotifier::activated, &app, [&] {
        char buf[512];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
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
        while ((eol = pendingInput.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(pendingInput.left(eol)).trimmed();
            pendingInput.remove(0, eol + 1);
            if (!line.isEmpty())
                reply(console.execute(line));
        }
    });

    const int rc = app.exec();
    sim.stop();
    return rc;
}
