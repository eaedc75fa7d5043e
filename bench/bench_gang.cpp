// One lot run by one nuvctl over several programming fixtures: the adapters of
// one nuvsim --adapters K, paced at the line speed, each fixture with an
// operator's hands of its own. Prints figures; not a test.
//
// bench_gang [--speed | --soak | --start] [--fixtures K,K,...] [--per-fixture N]
//            [--soak-fixtures K] [--start-fixtures K] [--start-runs N] [--disk-locks DIR]
//            [DRIVERS]
//   --start  the start alone: from launching nuvctl over K fixtures (64 unless
//            --start-fixtures) to the first request on every port, with the
//            system's lock folder, with one on tmpfs (/dev/shm) and with one on
//            disk (under --disk-locks DIR, /var/tmp unless given): a fresh
//            folder bound over /var/lock in a mount namespace of nuvctl's own;
//            the median of 3 runs (--start-runs).
//   --speed  the lot over K = 1, 8, 16, 32, 64 fixtures (--fixtures), 6 drivers a
//            fixture (--per-fixture): drivers per hour and the ratio to one
//            fixture, the time from plugging a driver to its verdict (median,
//            95th percentile, against one fixture's), nuvctl's CPU per driver
//            and peak memory, the simulator's CPU per driver, the start; a table.
//   --soak   the lot of DRIVERS (or BENCH_GANG_DRIVERS=N; 200 unless given) over
//            4 fixtures (--soak-fixtures) with drivers swapped at random moments,
//            answers refused, lost or late, and drivers of another model mixed
//            in; after a verdict, with the driver still in, one idle answer in
//            pieces, damaged, late, refused or lost, or the adapter pulled out
//            and put back; audits the simulator's command logs and the lot's
//            CSV log and exits 1 on any violation.
//   none     all three: the start, the speed, the soak.
// BENCH_GANG_SEED sets the soak's random seed (printed); BENCH_GANG_VERBOSE=1 echoes
// nuvctl's lines on stderr.
#include "driverprofile.h"
#include "driververdict.h"
#include "operatornotice.h"
#include "simlauncher.h"
#include "simstation.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <sys/vfs.h>
#include <unistd.h>

namespace
{
// The operator at each fixture has hands of their own: the fixtures are not
// loaded one after another by one pair of hands.
constexpr int UnplugMs = 1500; // from the prompt to remove a driver to it being out
constexpr int PlugMs = 1500;   // from the prompt for the next driver to it being in
constexpr int SoakFixturesByDefault = 4;
constexpr int DefaultDrivers = 200;
constexpr int DefaultPerFixture = 6; // speed: drivers per fixture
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
    double simCpuMs = -1;
    long simHwmKb = -1;
    // the start: from launching nuvctl to the first request at the first and
    // at the last of the ports; -1 when a port had none
    qint64 firstPortMs = -1;
    qint64 allPortsMs = -1;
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

// The system's monotonic clock in ms, as the simulator stamps its first request.
qint64 monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// When the adapter got its first request (monotonic ms); -1 before any.
qint64 firstRequestAt(SimLauncher &sim, int adapter)
{
    const QString reply = sim.console("first " + QByteArray::number(adapter));
    bool ok = false;
    const qint64 at = reply.startsWith(QLatin1String("OK ")) ? reply.mid(3).toLongLong(&ok) : -1;
    return ok ? at : -1;
}

// The lock folder nuvctl sees: the system's, or `lockDir` bound over it in a
// mount namespace of its own (root, or a user namespace mapping us to root).
bool launchArgs(const QString &lockDir, QString *program, QStringList *args)
{
    if (lockDir.isEmpty())
        return true;
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    const QString systemLocks = QFileInfo(QStringLiteral("/var/lock")).canonicalFilePath();
    if (unshare.isEmpty() || systemLocks.isEmpty())
        return false;
    const QStringList ns = ::geteuid() == 0
                               ? QStringList{QStringLiteral("-m")}
                               : QStringList{QStringLiteral("-r"), QStringLiteral("-m")};
    *args = ns +
            QStringList{QStringLiteral("--propagation"),
                        QStringLiteral("private"),
                        QStringLiteral("sh"),
                        QStringLiteral("-c"),
                        QStringLiteral("mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\""),
                        QStringLiteral("sh"),
                        lockDir,
                        systemLocks,
                        *program} +
            *args;
    *program = unshare;
    return true;
}

// The file system a folder is on, by name where it is a common one.
QString fileSystemOf(const QString &folder)
{
    struct statfs st;
    if (::statfs(QFile::encodeName(folder).constData(), &st) != 0)
        return QStringLiteral("?");
    switch (st.f_type) {
    case 0x01021994:
        return QStringLiteral("tmpfs");
    case 0xEF53:
        return QStringLiteral("ext4");
    case 0x58465342:
        return QStringLiteral("xfs");
    case 0x9123683E:
        return QStringLiteral("btrfs");
    case 0x794c7630:
        return QStringLiteral("overlayfs");
    default:
        return QStringLiteral("0x%1").arg(qulonglong(st.f_type), 0, 16);
    }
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
// `startOnly`: nuvctl is stopped once every port had its first request.
// `lockDir`: the lock folder nuvctl sees, the system's when empty.
LotRun runLot(const QStringList &files, int fixtures, int qty, const QString &list,
              const QString &lotName, bool soak, std::mt19937 *rng, bool startOnly = false,
              const QString &lockDir = QString())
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
            // a prompt names its fixture and its notice by key
            int i = byPort.value(o.value(QLatin1String("fixture")).toString(), -1);
            if (i < 0 && fixtures == 1)
                i = 0;
            if (i < 0)
                continue;
            Fixture &f = run.fx[i];
            const OperatorNotice::Kind notice =
                OperatorNotice::fromName(o.value(QLatin1String("notice")).toString());
            // a driver of another model is not programmed: the lot waits for it to go
            if (OperatorNotice::asksRemoval(notice) || notice == OperatorNotice::Kind::WrongModel) {
                f.wantsRemoval = true;
                f.wantsDriver = false;
            } else if (OperatorNotice::asksForDriver(notice)) {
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
    QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/nuvctl");
    if (!launchArgs(lockDir, &program, &args)) {
        run.error = QStringLiteral("no unshare to put the lock folder in place");
        return run;
    }
    clock.start();
    const qint64 launchedAt = monotonicMs();
    p.start(program, args);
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
    // the start alone: ended once every port was asked; the simulator keeps the time
    QTimer startWatch;
    QVector<qint64> firstAt(fixtures, -1);
    const auto lookAtStart = [&] {
        bool all = true;
        for (int i = 0; i < fixtures; ++i) {
            if (firstAt[i] < 0)
                firstAt[i] = firstRequestAt(sim, i + 1);
            all = all && firstAt[i] >= 0;
        }
        return all;
    };
    if (startOnly) {
        QObject::connect(&startWatch, &QTimer::timeout, &timers, [&] {
            if (lookAtStart()) {
                startWatch.stop();
                p.terminate();
            }
        });
        startWatch.start(200);
    }
    const int limitMs = startOnly ? 30000 : 120000 + qty * 40000 / fixtures;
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
    startWatch.stop();
    if (lookAtStart()) {
        const auto [first, last] = std::minmax_element(firstAt.cbegin(), firstAt.cend());
        run.firstPortMs = *first - launchedAt;
        run.allPortsMs = *last - launchedAt;
    }
    sampleProcess(sim.process()->processId(), &run.simCpuMs, &run.simHwmKb);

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

// a driver line's verdict by its kind's name, whatever words it carries
QString passName()
{
    return DriverVerdict::name(DriverVerdict::Kind::Pass);
}

int passes(const LotRun &run)
{
    int count = 0;
    for (const QJsonObject &o : run.out)
        count += o.value(QLatin1String("event")).toString() == QLatin1String("driver") &&
                         o.value(QLatin1String("verdictKind")).toString() == passName()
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

int speed(const QVector<int> &fixtureCounts, int perFixture, const QString &dir,
          const QString &list)
{
    std::printf("lot of %d drivers per fixture by one nuvctl over K fixtures of nuvsim --adapters "
                "K --pace (19200 baud); each fixture's operator takes a driver out %d ms after "
                "the prompt to remove it and puts the next in %d ms after the prompt for it, "
                "hands of their own at each fixture; the lock folder the system's (%s)\n",
                perFixture, UnplugMs, PlugMs,
                qPrintable(fileSystemOf(QStringLiteral("/var/lock"))));
    bool ok = true;
    double perHourOne = -1;
    double medianOne = -1;
    double p95One = -1;
    int run = 0;
    QStringList rows;
    for (int fixtures : fixtureCounts) {
        ++run;
        const int drivers = perFixture * fixtures;
        // each adapter one spare: no fixture waits for a driver the lot still needs
        const int perAdapter = perFixture + 1;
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
        const double median = percentile(r.plugToVerdictMs, 0.5);
        const double p95 = percentile(r.plugToVerdictMs, 0.95);
        if (perHourOne < 0 && fixtures == 1) {
            perHourOne = perHour;
            medianOne = median;
            p95One = p95;
        }
        std::printf("  %d fixture%s: %d of %d done (%d passed) in %.1f s, exit %d\n", fixtures,
                    fixtures == 1 ? "" : "s", done, drivers, passes(r), r.wallMs / 1000.0,
                    r.exitCode);
        printRunTrouble(r);
        if (!r.error.isEmpty() || r.timedOut || r.ranOut || r.summary.isEmpty() || done < drivers)
            ok = false;
        const double ratio = perHourOne > 0 ? perHour / perHourOne : 0;
        rows << QString::asprintf(
            "  %3d %9.0f %6.2f %5.1f %7.0f %5.2f %7.0f %5.2f %8.1f %7.1f %9ld %8.1f %7.0f %7.0f",
            fixtures, perHour, ratio, 0.9 * fixtures, median,
            medianOne > 0 ? median / medianOne : 0, p95, p95One > 0 ? p95 / p95One : 0,
            done > 0 ? r.cpuMs / done : 0, r.wallMs > 0 ? 100.0 * r.cpuMs / r.wallMs : 0, r.hwmKb,
            done > 0 ? r.simCpuMs / done : 0, double(r.firstPortMs), double(r.allPortsMs));
    }
    std::printf(
        "    K  drivers/h  ratio  goal  median  ×one     p95  ×one  ms CPU/  %%core  peak kB  "
        "sim ms/   start ms\n"
        "                                  ms  ≤1.1      ms  ≤1.1   driver           nuvctl  "
        "driver  1st   all\n");
    for (const QString &row : rows)
        std::printf("%s\n", qPrintable(row));
    std::printf("  ratio: drivers per hour against one fixture's (goal at least 0.9 K); median and "
                "p95: plug to verdict, ×one against one fixture's; CPU user+sys; start: launch of "
                "nuvctl to the first request at the first and at the last port\n");
    return ok ? 0 : 1;
}

// The start alone: from launching nuvctl to the first request on every port,
// with the lock folder the system's and `diskLocks` bound over it; `repeats` runs each.
int start(int fixtures, int repeats, const QString &diskLocks, const QString &dir,
          const QString &list)
{
    QStringList files;
    for (int i = 0; i < 2 * fixtures; ++i)
        files << writeDriver(dir, barcode(8, i), false);
    std::printf(
        "start of one nuvctl lot over %d fixtures of nuvsim --adapters %d --pace: launch to "
        "the first request at the first and at the last port (median of %d runs)\n",
        fixtures, fixtures, repeats);
    struct Place {
        QString name;
        QString folder;
    };
    const QVector<Place> places{
        {QStringLiteral("system lock folder"), QString()},
        {QStringLiteral("lock folder on tmpfs"), QStringLiteral("/dev/shm")},
        {QStringLiteral("lock folder on disk"), diskLocks},
    };
    bool ok = true;
    for (const Place &place : places) {
        QVector<double> first;
        QVector<double> all;
        QString trouble;
        for (int i = 0; i < repeats; ++i) {
            // a fresh folder each run: no lock file of a run before
            QTemporaryDir locks(place.folder + QStringLiteral("/bench_gang-locks-XXXXXX"));
            if (!place.folder.isEmpty() && !locks.isValid()) {
                trouble = QStringLiteral("no folder in ") + place.folder;
                break;
            }
            std::mt19937 unused;
            const LotRun r =
                runLot(files, fixtures, fixtures, list, QStringLiteral("START-%1").arg(fixtures),
                       false, &unused, true, place.folder.isEmpty() ? QString() : locks.path());
            if (!r.error.isEmpty() || r.allPortsMs < 0) {
                trouble = r.error.isEmpty() ? QStringLiteral("a port was never asked") : r.error;
                printRunTrouble(r);
                break;
            }
            first << double(r.firstPortMs);
            all << double(r.allPortsMs);
        }
        const QString where = place.folder.isEmpty()
                                  ? QFileInfo(QStringLiteral("/var/lock")).canonicalFilePath()
                                  : place.folder;
        if (!trouble.isEmpty()) {
            std::printf("  %-20s %-10s %s: not measured: %s\n", qPrintable(place.name),
                        qPrintable(fileSystemOf(where)), qPrintable(where), qPrintable(trouble));
            ok = false;
            continue;
        }
        std::printf("  %-20s %-10s first port %5.0f ms, every port %5.0f ms (runs: %s)  %s\n",
                    qPrintable(place.name), qPrintable(fileSystemOf(where)), percentile(first, 0.5),
                    percentile(all, 0.5), qPrintable([&] {
                        QStringList t;
                        for (double v : all)
                            t << QString::number(v, 'f', 0);
                        return t.join(QLatin1Char(' '));
                    }()),
                    qPrintable(where));
    }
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

int soakRun(int drivers, int fixtures, const QString &dir, const QString &list)
{
    quint32 seed = 20240;
    if (qEnvironmentVariableIsSet("BENCH_GANG_SEED"))
        seed = quint32(qEnvironmentVariableIntValue("BENCH_GANG_SEED"));
    std::mt19937 rng(seed);
    // spares for the swapped-out and the other model's, and one per adapter
    const int lotDrivers = drivers + drivers / 2 + 2 * fixtures;
    QStringList files;
    QSet<QString> others;
    for (int i = 0; i < lotDrivers; ++i) {
        // never an adapter's first driver: that one is in before anyone looks
        const bool other = i >= fixtures && i % OtherModelEvery == OtherModelEvery - 1;
        files << writeDriver(dir, barcode(9, i), other);
        if (other)
            others.insert(barcode(9, i));
    }
    std::printf("soak: lot of %d drivers over %d fixtures (%d in the simulator, %d of another "
                "model), seed %u; per driver put in: %.0f%% one answer refused, lost or late, "
                "%.0f%% taken out at a random moment and the next put in; per verdict: "
                "%.0f%% one idle fault (%d kinds, a pull and return among them) with the "
                "driver taken out %d ms after the prompt; operator %d/%d ms\n",
                drivers, fixtures, lotDrivers, int(others.size()), seed, FaultChance * 100,
                SwapChance * 100, IdleFaultChance * 100, IdleFaultKinds, IdleHoldMs, UnplugMs,
                PlugMs);
    const LotRun r = runLot(files, fixtures, drivers, list, QStringLiteral("SOAK"), true, &rng);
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
            verdictOf.insert(key, o.value(QLatin1String("verdictKind")).toString());
            reported.insert(key);
            fails += o.value(QLatin1String("verdictKind")).toString() != passName();
        } else if (event == QLatin1String("unfinished")) {
            reported.insert(key);
        }
    }

    // the writes the lot makes: every write any passed driver was sent
    QSet<QString> lotWrites;
    for (const Fixture &f : r.fx)
        for (const Segment &s : f.segments)
            if (verdictOf.value(f.port + QLatin1Char(' ') + barcodeOf(s.identity)) == passName())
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
            if (verdictOf.value(key) != passName())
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
        if (it.value() != passName())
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
    QVector<int> fixtureCounts{1, 8, 16, 32, 64};
    int perFixture = DefaultPerFixture;
    int startFixtures = 64;
    int soakFixtures = SoakFixturesByDefault;
    int startRepeats = 3;
    QString diskLocks = QStringLiteral("/var/tmp");
    bool doSpeed = true;
    bool doSoak = true;
    bool doStart = true;
    const QStringList a = app.arguments().mid(1);
    const auto usage = [] {
        std::fprintf(stderr,
                     "bench_gang [--speed | --soak | --start] [--fixtures K,K,...] "
                     "[--per-fixture N] [--soak-fixtures K] [--start-fixtures K] [--start-runs N] "
                     "[--disk-locks DIR] [DRIVERS]\n");
        return 2;
    };
    for (int i = 0; i < a.size(); ++i) {
        const QString &arg = a.at(i);
        const bool hasValue = i + 1 < a.size();
        if (arg == QLatin1String("--speed")) {
            doSoak = doStart = false;
        } else if (arg == QLatin1String("--soak")) {
            doSpeed = doStart = false;
        } else if (arg == QLatin1String("--start")) {
            doSpeed = doSoak = false;
        } else if (arg == QLatin1String("--fixtures") && hasValue) {
            fixtureCounts.clear();
            for (const QString &k : a.at(++i).split(QLatin1Char(','), Qt::SkipEmptyParts))
                if (k.toInt() > 0 && k.toInt() <= 64)
                    fixtureCounts << k.toInt();
            if (fixtureCounts.isEmpty())
                return usage();
        } else if (arg == QLatin1String("--per-fixture") && hasValue && a.at(i + 1).toInt() > 0) {
            perFixture = a.at(++i).toInt();
        } else if (arg == QLatin1String("--start-fixtures") && hasValue &&
                   a.at(i + 1).toInt() > 0 && a.at(i + 1).toInt() <= 64) {
            startFixtures = a.at(++i).toInt();
        } else if (arg == QLatin1String("--soak-fixtures") && hasValue && a.at(i + 1).toInt() > 0 &&
                   a.at(i + 1).toInt() <= 64) {
            soakFixtures = a.at(++i).toInt();
        } else if (arg == QLatin1String("--start-runs") && hasValue && a.at(i + 1).toInt() > 0) {
            startRepeats = a.at(++i).toInt();
        } else if (arg == QLatin1String("--disk-locks") && hasValue) {
            diskLocks = a.at(++i);
        } else if (arg.toInt() > 0) {
            drivers = arg.toInt();
        } else {
            return usage();
        }
    }
    QTemporaryDir dir;
    const QString list = writeList(dir.path());
    if (!dir.isValid() || list.isEmpty()) {
        std::fprintf(stderr, "no folder for the driver files\n");
        return 1;
    }
    int rc = 0;
    if (doStart)
        rc |= start(startFixtures, startRepeats, diskLocks, dir.path(), list);
    if (doSpeed)
        rc |= speed(fixtureCounts, perFixture, dir.path(), list);
    if (doSoak)
        rc |= soakRun(drivers, soakFixtures, dir.path(), list);
    return rc;
}
