// One lot run by one nuvctl over several programming fixtures: the adapters of
// one nuvsim --adapters K, paced at the line speed, each fixture with an
// operator's hands of its own. Prints figures; not a test.
//
// bench_gang [--speed | --soak] [DRIVERS]     (or BENCH_GANG_DRIVERS=N; 200 unless given)
//   --speed  the lot over 1, 2, 4 and 8 fixtures: drivers per hour, nuvctl's CPU
//            and peak memory, the time from plugging a driver to its verdict.
//   --soak   the lot over 4 fixtures with drivers swapped at random moments,
//            answers refused, lost or late, and drivers of another model mixed
//            in; after a verdict, with the driver still in, one idle answer in
//            pieces, damaged, late, refused or lost, or the adapter pulled out
//            and put back; audits the simulator's command logs and the lot's
//            CSV log and exits 1 on any violation.
//   neither  both, the speed first.
// BENCH_GANG_SEED sets the soak's random seed (printed); BENCH_GANG_VERBOSE=1 echoes
// nuvctl's lines on stderr.
#include "driverprofile.h"
#include "simlauncher.h"
#include "simstation.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <unistd.h>

namespace
{
// The operator at each fixture has hands of their own: the fixtures are not
// loaded one after another by one pair of hands.
constexpr int UnplugMs = 1500; // from the prompt to remove a driver to it being out
constexpr int PlugMs = 1500;   // from the prompt for the next driver to it being in
constexpr int SoakFixtures = 4;
constexpr int DefaultDrivers = 200;
// soak: chances per plugged driver
constexpr double FaultChance = 0.25; // one answer refused, lost or late
constexpr double SwapChance = 0.15;  // taken out mid-run and the next one put in
// after a verdict, the driver still in: one idle answer goes wrong, or the
// adapter is pulled out and put back, and the driver is taken out later
constexpr double IdleFaultChance = 0.35;
constexpr int IdleHoldMs = 4500; // from the prompt to remove it to it being out
constexpr int PulledOutMs = 800; // a USB adapter's reset
const char *const IdleFaults[] = {
    "split:cmd=READFW,count=1,size=3,ms=120",
    "split:cmd=READBARCODE,count=1,size=3,ms=120",
    "wrong-crc:cmd=READFW,count=1",
    "wrong-crc:cmd=READBARCODE,count=1",
    "late:cmd=READFW,count=1,ms=1200",
    "late:cmd=READFW,count=1,ms=2500",
    "late:cmd=READBARCODE,count=1,ms=1200",
    "late:cmd=READBARCODE,count=1,ms=2500",
    "late:cmd=READFW,count=1,ms=300",
    "nack:cmd=READFW,count=1",
    "no-answer:cmd=READFW,count=1",
    "no-answer:cmd=READFW,count=5",
    "noise:cmd=READFW,count=1,bytes=c3",
    "noise:cmd=READFW,count=1,bytes=5aa50fff0141",
    "pull", // and return
};
constexpr int IdleFaultKinds = int(sizeof(IdleFaults) / sizeof(IdleFaults[0]));
constexpr int OtherModelEvery = 9; // every 9th driver of the soak is of another model

const QString LotModel = QStringLiteral("VQD50W-1200-42");
const QString OtherModel = QStringLiteral("VQD30W-0700-42");

// The stretch of an adapter's command log [from, to) while one driver was in.
struct Segment {
    QString identity; // "FIRMWARE BARCODE MODEL"
    int from = 0;
    int to = 0;
};

// An idle fault given to a driver that had its verdict: whatever is written
// to it from `logAt` on is a good driver written again.
struct IdleFault {
    int kind = 0; // index into IdleFaults
    QString identity;
    int logAt = 0;
};

struct Fixture {
    int adapter = 0; // 1-based, as the simulator's console counts
    QString port;
    bool plugged = true; // the simulator puts each adapter's first driver in
    bool handsBusy = false;
    bool wantsRemoval = false;
    bool wantsDriver = false;
    bool outOfDrivers = false;
    int generation = 0;  // plugs so far: a swap meant for an earlier driver is dropped
    qint64 plugAt = -1;  // run clock (ms) when the present driver went in; -1: its verdict came
    QString identity;    // soak: who is in
    int segmentFrom = 0; // soak: where the present driver's stretch of the log starts
    QVector<Segment> segments;
    QVector<IdleFault> idleFaults;
    QStringList log; // soak: the whole command log at the end
};

struct LotRun {
    int fixtures = 0;
    int qty = 0;
    bool soak = false;
    bool timedOut = false;
    bool ranOut = false; // the simulator's lot had no driver left for any fixture
    int exitCode = -1;
    qint64 wallMs = 0;
    double cpuMs = -1;
    long hwmKb = -1;
    QList<QJsonObject> out;    // stdout's JSON lines
    QList<QJsonObject> events; // stderr's JSON lines
    QStringList otherText;     // lines of either stream that are not JSON
    QJsonObject summary;
    QVector<double> plugToVerdictMs;
    QVector<Fixture> fx;
    int swaps = 0;
    int faults = 0;
    int idleFaults = 0;
    int plugs = 0;
    QString error;
};

QString writeDriver(const QString &dir, const QString &barcode, bool otherModel)
{
    DriverProfile p = SimStation::driverWithBarcode(barcode);
    if (otherModel) {
        // its own model's limits: a read finds nothing to correct in it
        p.model = OtherModel;
        p.setFieldValue(QStringLiteral("lowmaxCurr"), 700);
        p.setFieldValue(QStringLiteral("himaxCurr"), 700);
        p.setFieldValue(QStringLiteral("oprCurr"), 500);
    }
    const QString path = dir + QLatin1Char('/') + barcode + QStringLiteral(".json");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(QJsonDocument(p.toJson()).toJson());
    return path;
}

QString writeList(const QString &dir)
{
    QJsonObject c = SimStation::standardConfig(LotModel);
    c.insert(QStringLiteral("desCription"), QStringLiteral("nine hundred"));
    c.insert(QStringLiteral("oprCurr"), QStringLiteral("900"));
    QJsonObject top;
    top.insert(LotModel, QJsonArray{c});
    const QString path = dir + QStringLiteral("/list.json");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(QJsonDocument(top).toJson());
    return path;
}

// Unique over the whole program: the records may remember an earlier run's barcodes.
QString barcode(int run, int i)
{
    return QStringLiteral("VQWB82405A%1").arg(run * 2000 + i, 5, 10, QLatin1Char('0'));
}

// CPU (user+sys, ms) and peak resident memory (kB) of a running process.
void sampleProcess(qint64 pid, double *cpuMs, long *hwmKb)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // the name in parentheses may hold spaces: count from after it
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 12)
            *cpuMs = (f.at(11).toDouble() + f.at(12).toDouble()) * 1000.0 / sysconf(_SC_CLK_TCK);
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                *hwmKb = line.mid(6).trimmed().split(' ').first().toLong();
}

QStringList commandLog(SimLauncher &sim, int adapter)
{
    const QString reply = sim.console("log " + QByteArray::number(adapter));
    if (!reply.startsWith(QLatin1String("OK")))
        return {};
    return reply.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString identityOf(SimLauncher &sim, int adapter)
{
    const QString reply = sim.console("status " + QByteArray::number(adapter));
    const int from = reply.indexOf(QLatin1String("driver="));
    const int to = reply.indexOf(QLatin1String(" faults="));
    return from < 0 || to < from ? QString() : reply.mid(from + 7, to - from - 7);
}

QString barcodeOf(const QString &identity)
{
    return identity.section(QLatin1Char(' '), 1, 1);
}

QString modelOf(const QString &identity)
{
    return identity.section(QLatin1Char(' '), 2, 2);
}

double percentile(QVector<double> v, double p)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    const int i = std::max(0, int(std::ceil(p * v.size())) - 1);
    return v.at(std::min(i, v.size() - 1));
}

// Runs the lot: `files` dealt out to `fixtures` adapters, driver i to adapter i mod K.
LotRun runLot(const QStringList &files, int fixtures, int qty, const QString &list,
              const QString &lotName, bool soak, std::mt19937 *rng)
{
    LotRun run;
    run.fixtures = fixtures;
    run.qty = qty;
    run.soak = soak;
    QStringList simArgs{QStringLiteral("--adapters"), QString::number(fixtures),
                        QStringLiteral("--pace"),     QStringLiteral("--lot"),
                        files.join(QLatin1Char(',')), QStringLiteral("--lot-dwell"),
                        QStringLiteral("3600000"),    QStringLiteral("--exit-with-parent")};
    // soak: an adapter pulled out comes back under the same name
    QTemporaryDir links;
    if (soak)
        simArgs << QStringLiteral("--link-dir") << links.path();
    SimLauncher sim(simArgs);
    if (!sim.ok()) {
        run.error = sim.error();
        return run;
    }
    // BENCH_GANG_VERBOSE=1: every line of nuvctl's on this program's stderr
    const bool verbose = qEnvironmentVariableIntValue("BENCH_GANG_VERBOSE") > 0;
    QHash<QString, int> byPort;
    for (int i = 0; i < fixtures; ++i) {
        Fixture f;
        f.adapter = i + 1;
        f.port = sim.ports().at(i);
        // each adapter's first driver is in from the start (one port's lot
        // starts only so); the same head start at any number of fixtures
        if (soak)
            f.identity = identityOf(sim, f.adapter);
        run.fx.append(f);
        byPort.insert(f.port, i);
    }

    QElapsedTimer clock;
    QProcess p;
    QObject timers; // the operators' pending moves end with the run
    const auto n = [](const Fixture &f) { return QByteArray::number(f.adapter); };
    const auto logLength = [&](const Fixture &f) { return commandLog(sim, f.adapter).size(); };

    const auto unplug = [&](Fixture &f) {
        // what reached the adapter around the command is nobody's for sure: left out
        const int before = soak ? logLength(f) : 0;
        sim.console("unplug " + n(f));
        const int after = soak ? logLength(f) : 0;
        if (soak && !f.identity.isEmpty())
            f.segments.append({f.identity, f.segmentFrom, before});
        f.identity.clear();
        f.segmentFrom = after;
        f.plugged = false;
        f.wantsRemoval = false;
    };
    std::function<void(Fixture &)> operate;
    std::function<void(Fixture &)> swap;
    const auto plugNext = [&](Fixture &f) {
        // what reached the adapter around the command counts as the new driver's
        const int before = soak ? logLength(f) : 0;
        const QString reply = sim.console("next " + n(f));
        if (!reply.startsWith(QLatin1String("OK plugged "))) {
            f.outOfDrivers = true;
            f.plugged = false;
            // no fixture can get a driver again: the lot cannot fill, stop it
            if (std::all_of(run.fx.cbegin(), run.fx.cend(),
                            [](const Fixture &x) { return x.outOfDrivers && !x.plugged; }) &&
                !run.ranOut) {
                run.ranOut = true;
                p.terminate();
            }
            return;
        }
        f.identity = reply.mid(11);
        f.segmentFrom = before;
        f.plugged = true;
        f.wantsDriver = false;
        f.plugAt = clock.elapsed();
        ++f.generation;
        ++run.plugs;
        if (!soak)
            return;
        std::uniform_real_distribution<double> chance(0, 1);
        if (chance(*rng) < FaultChance) {
            static const char *const kinds[] = {"nack", "no-answer", "late"};
            const char *kind = kinds[std::uniform_int_distribution<int>(0, 2)(*rng)];
            const int skip = std::uniform_int_distribution<int>(0, 40)(*rng);
            sim.console("fault " + n(f) + ' ' + kind + ":count=1,skip=" + QByteArray::number(skip));
            ++run.faults;
        }
        if (chance(*rng) < SwapChance) {
            // within the driver's read, write and verify (about 0.7 s from plugging)
            const int at = std::uniform_int_distribution<int>(50, 900)(*rng);
            const int generation = f.generation;
            Fixture *fp = &f;
            QTimer::singleShot(at, &timers, [&, fp, generation] {
                if (fp->generation == generation && fp->plugged && !fp->handsBusy &&
                    !fp->wantsRemoval)
                    swap(*fp);
            });
        }
    };
    // a swap by console unplug and next rather than `fault swap`: the log is cut
    // where the driver really changed
    swap = [&](Fixture &f) {
        f.handsBusy = true;
        ++run.swaps;
        unplug(f);
        const int gap = std::uniform_int_distribution<int>(50, 400)(*rng);
        Fixture *fp = &f;
        QTimer::singleShot(gap, &timers, [&, fp] {
            plugNext(*fp);
            fp->handsBusy = false;
            operate(*fp);
        });
    };
    operate = [&](Fixture &f) {
        if (f.handsBusy)
            return;
        Fixture *fp = &f;
        if (f.wantsRemoval && f.plugged) {
            f.handsBusy = true;
            int holdMs = UnplugMs;
            std::uniform_real_distribution<double> chance(0, 1);
            if (soak && chance(*rng) < IdleFaultChance) {
                // its verdict given, the driver stays in while something goes wrong
                IdleFault idle;
                // each kind in turn: every one of them is tried about as often
                idle.kind = run.idleFaults % IdleFaultKinds;
                idle.identity = f.identity;
                idle.logAt = logLength(f);
                const QByteArray spec(IdleFaults[idle.kind]);
                if (spec == "pull") {
                    sim.console("pull " + n(f));
                    QTimer::singleShot(PulledOutMs, &timers,
                                       [&, fp] { sim.console("return " + n(*fp)); });
                } else {
                    sim.console("fault " + n(f) + ' ' + spec);
                }
                f.idleFaults.append(idle);
                ++run.idleFaults;
                holdMs = IdleHoldMs;
            }
            QTimer::singleShot(holdMs, &timers, [&, fp] {
                unplug(*fp);
                fp->handsBusy = false;
                operate(*fp);
            });
        } else if (f.wantsDriver && !f.plugged && !f.outOfDrivers) {
            f.handsBusy = true;
            QTimer::singleShot(PlugMs, &timers, [&, fp] {
                plugNext(*fp);
                fp->handsBusy = false;
                operate(*fp);
            });
        }
    };

    QByteArray outBuf;
    QByteArray errBuf;
    const auto takeLines = [](QByteArray *buf) {
        QList<QByteArray> lines;
        int nl;
        while ((nl = buf->indexOf('\n')) >= 0) {
            lines << buf->left(nl).trimmed();
            buf->remove(0, nl + 1);
        }
        return lines;
    };
    const auto onOut = [&] {
        outBuf += p.readAllStandardOutput();
        for (const QByteArray &line : takeLines(&outBuf)) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty()) {
                if (!line.isEmpty())
                    run.otherText << QString::fromUtf8(line);
                continue;
            }
            run.out << o;
            if (verbose)
                std::fprintf(stderr, "bench_gang: %s\n", line.constData());
            const QString event = o.value(QLatin1String("event")).toString();
            // one port is a lot of its own: its lines name no fixture
            const int i =
                byPort.value(o.value(QLatin1String("fixture")).toString(), fixtures == 1 ? 0 : -1);
            if (event == QLatin1String("driver") && i >= 0 && run.fx[i].plugAt >= 0) {
                run.plugToVerdictMs << double(clock.elapsed() - run.fx[i].plugAt);
                run.fx[i].plugAt = -1;
            }
            if (event == QLatin1String("summary")) {
                run.summary = o;
                run.wallMs = clock.elapsed();
                sampleProcess(p.processId(), &run.cpuMs, &run.hwmKb);
            }
        }
    };
    const auto onErr = [&] {
        errBuf += p.readAllStandardError();
        for (const QByteArray &line : takeLines(&errBuf)) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty()) {
                if (!line.isEmpty())
                    run.otherText << QString::fromUtf8(line);
                continue;
            }
            run.events << o;
            if (verbose)
                std::fprintf(stderr, "bench_gang: %s\n", line.constData());
            const QString message = o.value(QLatin1String("message")).toString();
            int i = byPort.value(o.value(QLatin1String("fixture")).toString(), -1);
            // a message names its fixture in front: "PORT: text"
            if (i < 0)
                i = byPort.value(message.section(QStringLiteral(": "), 0, 0), -1);
            if (i < 0 && fixtures == 1)
                i = 0;
            if (i < 0)
                continue;
            Fixture &f = run.fx[i];
            // the removal prompt also names the next one's: removal first
            if (message.contains(QLatin1String("Please remove driver")) ||
                message.contains(QLatin1String("waiting for a driver of the lot"))) {
                f.wantsRemoval = true;
                f.wantsDriver = false;
            } else if (message.contains(QLatin1String("Please connect the next driver"))) {
                f.wantsDriver = true;
                f.wantsRemoval = false;
            }
            operate(f);
        }
    };
    QObject::connect(&p, &QProcess::readyReadStandardOutput, &timers, onOut);
    QObject::connect(&p, &QProcess::readyReadStandardError, &timers, onErr);

    QStringList args{QStringLiteral("lot"),   list,
                     QStringLiteral("--lot"), lotName,
                     QStringLiteral("--qty"), QString::number(qty)};
    for (const Fixture &f : run.fx)
        args << QStringLiteral("--port") << f.port;
    args << QStringLiteral("--json") << QStringLiteral("--yes");
    clock.start();
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/nuvctl"), args);
    if (!p.waitForStarted(5000)) {
        run.error = QStringLiteral("nuvctl did not start");
        return run;
    }
    p.closeWriteChannel();
    // sampled as it goes too: the summary may not come
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &timers, [&] {
        if (run.summary.isEmpty())
            sampleProcess(p.processId(), &run.cpuMs, &run.hwmKb);
    });
    sampler.start(500);

    QEventLoop loop;
    QObject::connect(&p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    const int limitMs = 120000 + qty * 40000 / fixtures;
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    sampler.stop();
    if (p.state() != QProcess::NotRunning) {
        run.timedOut = true;
        p.kill();
        p.waitForFinished(5000);
    }
    onOut();
    onErr();
    if (run.wallMs == 0)
        run.wallMs = clock.elapsed();
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    QObject::disconnect(&p, nullptr, &timers, nullptr);

    if (soak) {
        for (Fixture &f : run.fx) {
            f.log = commandLog(sim, f.adapter);
            if (!f.identity.isEmpty())
                f.segments.append({f.identity, f.segmentFrom, int(f.log.size())});
        }
    }
    return run;
}

int countEvent(const QList<QJsonObject> &lines, const char *event)
{
    int count = 0;
    for (const QJsonObject &o : lines)
        count += o.value(QLatin1String("event")).toString() == QLatin1String(event) ? 1 : 0;
    return count;
}

int passes(const LotRun &run)
{
    int count = 0;
    for (const QJsonObject &o : run.out)
        count += o.value(QLatin1String("event")).toString() == QLatin1String("driver") &&
                         o.value(QLatin1String("verdict")).toString() == QLatin1String("Pass")
                     ? 1
                     : 0;
    return count;
}

void printRunTrouble(const LotRun &run)
{
    if (!run.error.isEmpty())
        std::printf("    not run: %s\n", qPrintable(run.error));
    if (run.timedOut)
        std::printf("    nuvctl did not end in time; killed\n");
    if (run.ranOut)
        std::printf("    the simulator's lot ran out of drivers on every fixture; nuvctl "
                    "stopped (SIGTERM)\n");
    if (run.summary.isEmpty())
        std::printf("    no summary line; exit %d\n", run.exitCode);
    for (int i = 0; i < std::min(5, int(run.otherText.size())); ++i)
        std::printf("    said: %s\n", qPrintable(run.otherText.at(i)));
    if (run.timedOut || run.summary.isEmpty())
        for (int i = std::max(0, int(run.events.size()) - 5); i < run.events.size(); ++i)
            std::printf("    last: %s\n",
                        QJsonDocument(run.events.at(i)).toJson(QJsonDocument::Compact).constData());
}

int speed(int drivers, const QString &dir, const QString &list)
{
    std::printf("lot of %d drivers by one nuvctl over K fixtures of nuvsim --adapters K --pace "
                "(19200 baud); each fixture's operator takes a driver out %d ms after the "
                "prompt to remove it and puts the next in %d ms after the prompt for it, "
                "hands of their own at each fixture\n",
                drivers, UnplugMs, PlugMs);
    bool ok = true;
    double perHourOne = -1;
    QVector<double> verdictOne;
    QVector<double> verdictEight;
    int run = 0;
    for (int fixtures : {1, 2, 4, 8}) {
        ++run;
        // each adapter one spare: no fixture waits for a driver the lot still needs
        const int perAdapter = (drivers + fixtures - 1) / fixtures + 1;
        QStringList files;
        for (int i = 0; i < perAdapter * fixtures; ++i)
            files << writeDriver(dir, barcode(run, i), false);
        std::mt19937 unused;
        const LotRun r = runLot(files, fixtures, drivers, list,
                                QStringLiteral("GANG-%1").arg(fixtures), false, &unused);
        if (!r.error.isEmpty()) {
            std::printf("  %d fixtures: not run: %s\n", fixtures, qPrintable(r.error));
            ok = false;
            continue;
        }
        const int done = r.summary.value(QLatin1String("done")).toInt(passes(r));
        const double perHour = r.wallMs > 0 ? done * 3600000.0 / r.wallMs : 0;
        if (fixtures == 1)
            perHourOne = perHour;
        if (fixtures == 1)
            verdictOne = r.plugToVerdictMs;
        if (fixtures == 8)
            verdictEight = r.plugToVerdictMs;
        std::printf("  %d fixture%s: %d of %d done (%d passed) in %.1f s, exit %d: %.0f "
                    "drivers/hour, %.2f times 1 fixture (target at least %.1f)\n",
                    fixtures, fixtures == 1 ? " " : "s", done, drivers, passes(r),
                    r.wallMs / 1000.0, r.exitCode, perHour,
                    perHourOne > 0 ? perHour / perHourOne : 0, 0.9 * fixtures);
        std::printf("    nuvctl CPU %.2f s (user+sys) = %.2f s per fixture, %.1f ms per driver, "
                    "%.1f%% of one core; peak resident %ld kB\n",
                    r.cpuMs / 1000.0, r.cpuMs / 1000.0 / fixtures, done > 0 ? r.cpuMs / done : 0,
                    r.wallMs > 0 ? 100.0 * r.cpuMs / r.wallMs : 0, r.hwmKb);
        std::printf("    plug to verdict over %d drivers: median %.0f ms, 95th %.0f ms\n",
                    int(r.plugToVerdictMs.size()), percentile(r.plugToVerdictMs, 0.5),
                    percentile(r.plugToVerdictMs, 0.95));
        printRunTrouble(r);
        if (!r.error.isEmpty() || r.timedOut || r.ranOut || r.summary.isEmpty() || done < drivers)
            ok = false;
        if (fixtures == 8)
            std::printf("  peak resident memory of nuvctl at 8 fixtures: %ld kB (VmHWM)\n",
                        r.hwmKb);
    }
    const double m1 = percentile(verdictOne, 0.5);
    const double m8 = percentile(verdictEight, 0.5);
    const double p1 = percentile(verdictOne, 0.95);
    const double p8 = percentile(verdictEight, 0.95);
    std::printf("  plug to verdict, 8 fixtures against 1: median %.0f vs %.0f ms (%.2f times), "
                "95th %.0f vs %.0f ms (%.2f times); target at most 1.1 times\n",
                m8, m1, m1 > 0 ? m8 / m1 : 0, p8, p1, p1 > 0 ? p8 / p1 : 0);
    return ok ? 0 : 1;
}

// The lot's CSV log: data lines that do not hold the header's fields, a
// verdict last.
int tornCsvLines(const QString &path, int *dataLines, QStringList *examples)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QStringList lines =
        QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int fields = 0;
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("Date,Time,Barcode,")))
            fields = line.split(QLatin1Char(',')).size();
    if (fields == 0)
        return -1;
    // a verdict may hold commas of its own ("Fail: (10), Duplicate Barcode")
    static const QRegularExpression verdict(QStringLiteral("^(Pass|Fail\\b.*)$"));
    int torn = 0;
    *dataLines = 0;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Date,Time,Barcode,")) ||
            line.startsWith(QLatin1String("Lot ")))
            continue;
        ++*dataLines;
        const QStringList parts = line.split(QLatin1Char(','));
        const bool whole = parts.size() >= fields &&
                           QDate::fromString(parts.at(0), Qt::TextDate).isValid() &&
                           QTime::fromString(parts.at(1), Qt::TextDate).isValid() &&
                           verdict.match(parts.mid(fields - 1).join(QLatin1Char(','))).hasMatch();
        if (!whole) {
            ++torn;
            if (examples->size() < 3)
                *examples << line;
        }
    }
    return torn;
}

bool isWrite(const QString &name)
{
    return name.startsWith(QLatin1String("WRITE"));
}

int soakRun(int drivers, const QString &dir, const QString &list)
{
    quint32 seed = 20240;
    if (qEnvironmentVariableIsSet("BENCH_GANG_SEED"))
        seed = quint32(qEnvironmentVariableIntValue("BENCH_GANG_SEED"));
    std::mt19937 rng(seed);
    // spares for the swapped-out and the other model's, and one per adapter
    const int lotDrivers = drivers + drivers / 2 + 2 * SoakFixtures;
    QStringList files;
    QSet<QString> others;
    for (int i = 0; i < lotDrivers; ++i) {
        // never an adapter's first driver: that one is in before anyone looks
        const bool other = i >= SoakFixtures && i % OtherModelEvery == OtherModelEvery - 1;
        files << writeDriver(dir, barcode(9, i), other);
        if (other)
            others.insert(barcode(9, i));
    }
    std::printf("soak: lot of %d drivers over %d fixtures (%d in the simulator, %d of another "
                "model), seed %u; per driver put in: %.0f%% one answer refused, lost or late, "
                "%.0f%% taken out at a random moment and the next put in; per verdict: "
                "%.0f%% one idle fault (%d kinds, a pull and return among them) with the "
                "driver taken out %d ms after the prompt; operator %d/%d ms\n",
                drivers, SoakFixtures, lotDrivers, int(others.size()), seed, FaultChance * 100,
                SwapChance * 100, IdleFaultChance * 100, IdleFaultKinds, IdleHoldMs, UnplugMs,
                PlugMs);
    const LotRun r = runLot(files, SoakFixtures, drivers, list, QStringLiteral("SOAK"), true, &rng);
    printRunTrouble(r);

    // who each fixture's lines name
    QHash<QString, QString> verdictOf; // fixture + barcode -> verdict
    QSet<QString> reported;            // fixture + barcode: a driver or an unfinished line
    int fails = 0;
    for (const QJsonObject &o : r.out) {
        const QString event = o.value(QLatin1String("event")).toString();
        const QString key = o.value(QLatin1String("fixture")).toString() + QLatin1Char(' ') +
                            o.value(QLatin1String("barcode")).toString();
        if (event == QLatin1String("driver")) {
            verdictOf.insert(key, o.value(QLatin1String("verdict")).toString());
            reported.insert(key);
            fails += o.value(QLatin1String("verdict")).toString() != QLatin1String("Pass");
        } else if (event == QLatin1String("unfinished")) {
            reported.insert(key);
        }
    }

    // the writes the lot makes: every write any passed driver was sent
    QSet<QString> lotWrites;
    for (const Fixture &f : r.fx)
        for (const Segment &s : f.segments)
            if (verdictOf.value(f.port + QLatin1Char(' ') + barcodeOf(s.identity)) ==
                QLatin1String("Pass"))
                for (int i = s.from; i < s.to && i < f.log.size(); ++i)
                    if (isWrite(f.log.at(i)))
                        lotWrites.insert(f.log.at(i));

    int unconfirmedWrites = 0;
    int otherProgrammed = 0;
    int unreported = 0;
    int falsePasses = 0;
    int touched = 0;
    QStringList notes;
    QSet<QString> passChecked;
    for (const Fixture &f : r.fx) {
        for (const Segment &s : f.segments) {
            const QStringList cmds = f.log.mid(s.from, s.to - s.from);
            const int firstRead = cmds.indexOf(QStringLiteral("READBARCODE"));
            int firstWrite = -1;
            for (int i = 0; i < cmds.size() && firstWrite < 0; ++i)
                if (isWrite(cmds.at(i)))
                    firstWrite = i;
            const QString bc = barcodeOf(s.identity);
            const QString key = f.port + QLatin1Char(' ') + bc;
            if (firstWrite >= 0 && (firstRead < 0 || firstRead > firstWrite)) {
                ++unconfirmedWrites;
                notes << QStringLiteral("fixture %1: %2 written before its barcode was read")
                             .arg(f.adapter)
                             .arg(bc);
            }
            if (modelOf(s.identity) != LotModel && firstWrite >= 0) {
                ++otherProgrammed;
                notes << QStringLiteral("fixture %1: %2 of another model written: %3")
                             .arg(f.adapter)
                             .arg(bc, cmds.join(QLatin1Char(' ')));
            }
            if (firstWrite >= 0 && modelOf(s.identity) == LotModel) {
                ++touched;
                if (!reported.contains(key)) {
                    ++unreported;
                    notes << QStringLiteral("fixture %1: %2 written, then neither verified nor "
                                            "reported")
                                 .arg(f.adapter)
                                 .arg(bc);
                }
            }
            if (verdictOf.value(key) != QLatin1String("Pass"))
                continue;
            passChecked.insert(key);
            // a pass holds only when every write went to this driver, after its
            // barcode was read, and each group was read back from it afterwards
            bool holds = modelOf(s.identity) == LotModel && firstWrite >= 0 && firstRead >= 0 &&
                         firstRead < firstWrite;
            for (const QString &w : lotWrites) {
                const int lastWrite = cmds.lastIndexOf(w);
                const QString read = QStringLiteral("READ") + w.mid(5);
                if (lastWrite < 0 || cmds.indexOf(read, lastWrite + 1) < 0)
                    holds = false;
            }
            if (!holds) {
                ++falsePasses;
                notes << QStringLiteral("fixture %1: %2 passed without the lot's writes and "
                                        "their reads on it")
                             .arg(f.adapter)
                             .arg(bc);
            }
        }
    }
    // a pass for a driver never in that fixture, or one of another model
    for (auto it = verdictOf.cbegin(); it != verdictOf.cend(); ++it) {
        if (it.value() != QLatin1String("Pass"))
            continue;
        if (!passChecked.contains(it.key())) {
            ++falsePasses;
            notes << QStringLiteral("%1 passed, never in that fixture").arg(it.key());
        }
        if (others.contains(it.key().section(QLatin1Char(' '), 1, 1))) {
            ++falsePasses;
            notes << QStringLiteral("%1 of another model passed").arg(it.key());
        }
    }

    // drivers that had their verdict, written again while still in after an idle fault
    int rewritten = 0;
    QVector<int> givenOfKind(IdleFaultKinds, 0);
    QVector<int> rewrittenOfKind(IdleFaultKinds, 0);
    for (const Fixture &f : r.fx) {
        for (const IdleFault &idle : f.idleFaults) {
            ++givenOfKind[idle.kind];
            int to = int(f.log.size());
            for (const Segment &s : f.segments)
                if (s.identity == idle.identity && s.from <= idle.logAt && idle.logAt <= s.to)
                    to = s.to;
            int writes = 0;
            for (int i = idle.logAt; i < to && i < f.log.size(); ++i)
                writes += isWrite(f.log.at(i)) ? 1 : 0;
            if (writes == 0)
                continue;
            ++rewritten;
            ++rewrittenOfKind[idle.kind];
            notes << QStringLiteral("fixture %1: %2 written again (%3 writes) after %4")
                         .arg(f.adapter)
                         .arg(barcodeOf(idle.identity))
                         .arg(writes)
                         .arg(QLatin1String(IdleFaults[idle.kind]));
        }
    }
    // a driver logged twice at its fixture
    QHash<QString, int> linesOf;
    for (const QJsonObject &o : r.out)
        if (o.value(QLatin1String("event")).toString() == QLatin1String("driver"))
            ++linesOf[o.value(QLatin1String("fixture")).toString() + QLatin1Char(' ') +
                      o.value(QLatin1String("barcode")).toString()];
    int loggedTwice = 0;
    for (auto it = linesOf.cbegin(); it != linesOf.cend(); ++it)
        if (it.value() > 1) {
            ++loggedTwice;
            notes << QStringLiteral("%1 logged %2 times").arg(it.key()).arg(it.value());
        }

    int dataLines = 0;
    QStringList tornExamples;
    const QString logPath = r.summary.value(QLatin1String("log")).toString();
    const int torn = logPath.isEmpty() ? -1 : tornCsvLines(logPath, &dataLines, &tornExamples);

    const int driverLines = countEvent(r.out, "driver");
    int lost = 0;
    int back = 0;
    for (const QJsonObject &o : r.out) {
        if (o.value(QLatin1String("event")).toString() != QLatin1String("fixture"))
            continue;
        lost += o.value(QLatin1String("state")).toString() == QLatin1String("lost");
        back += o.value(QLatin1String("state")).toString() == QLatin1String("back");
    }
    QStringList writes = lotWrites.values();
    writes.sort();
    std::printf("  %d drivers put in by hand, %d swapped out mid-run, %d answer faults; nuvctl "
                "exit %d after %.1f s, done %d of %d\n",
                r.plugs, r.swaps, r.faults, r.exitCode, r.wallMs / 1000.0,
                r.summary.value(QLatin1String("done")).toInt(), drivers);
    std::printf("  lines: %d driver (%d pass, %d not), %d unfinished, fixture lost %d / back %d; "
                "the lot's writes: %s\n",
                driverLines, driverLines - fails, fails, countEvent(r.out, "unfinished"), lost,
                back, qPrintable(writes.join(QLatin1Char(' '))));
    std::printf("  idle faults after a verdict, the driver still in: %d\n", r.idleFaults);
    for (int k = 0; k < IdleFaultKinds; ++k)
        std::printf("    %-45s %3d given, %d written again\n", IdleFaults[k], givenOfKind.at(k),
                    rewrittenOfKind.at(k));
    std::printf("  good drivers written again:            %d\n", rewritten);
    std::printf("  drivers logged twice at a fixture:     %d\n", loggedTwice);
    std::printf("  false passes:                          %d\n", falsePasses);
    std::printf("  writes before the barcode was read:    %d\n", unconfirmedWrites);
    std::printf("  drivers of another model written:      %d\n", otherProgrammed);
    std::printf("  written, neither verified nor reported: %d (of %d written)\n", unreported,
                touched);
    if (torn < 0)
        std::printf("  CSV log: not found or without its header (%s)\n", qPrintable(logPath));
    else
        std::printf("  CSV data lines not whole:              %d (of %d; %d driver lines)\n", torn,
                    dataLines, driverLines);
    for (const QString &t : tornExamples)
        std::printf("    torn: %s\n", qPrintable(t));
    for (int i = 0; i < std::min(20, int(notes.size())); ++i)
        std::printf("    %s\n", qPrintable(notes.at(i)));
    const bool clean = falsePasses == 0 && unconfirmedWrites == 0 && otherProgrammed == 0 &&
                       unreported == 0 && torn == 0 && rewritten == 0 && loggedTwice == 0;
    const bool complete = r.error.isEmpty() && !r.timedOut && !r.ranOut && !r.summary.isEmpty();
    std::printf("  soak %s%s\n", clean ? "clean" : "VIOLATED",
                complete ? "" : ", and the run did not complete");
    const bool ok = clean && complete;
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char **argv)
{
    TestEnvironment environment;
    QCoreApplication app(argc, argv);
    // a long run's figures show as they come, also into a file
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int drivers = DefaultDrivers;
    if (qEnvironmentVariableIntValue("BENCH_GANG_DRIVERS") > 0)
        drivers = qEnvironmentVariableIntValue("BENCH_GANG_DRIVERS");
    bool doSpeed = true;
    bool doSoak = true;
    for (const QString &a : app.arguments().mid(1)) {
        if (a == QLatin1String("--speed"))
            doSoak = false;
        else if (a == QLatin1String("--soak"))
            doSpeed = false;
        else if (a.toInt() > 0)
            drivers = a.toInt();
    }
    QTemporaryDir dir;
    const QString list = writeList(dir.path());
    if (!dir.isValid() || list.isEmpty()) {
        std::fprintf(stderr, "no folder for the driver files\n");
        return 1;
    }
    int rc = 0;
    if (doSpeed)
        rc |= speed(drivers, dir.path(), list);
    if (doSoak)
        rc |= soakRun(drivers, dir.path(), list);
    return rc;
}
