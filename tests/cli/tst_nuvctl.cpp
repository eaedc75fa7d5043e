/*
 * Runs the built nuvctl binary as a separate process against nuvsim simulators, which SimLauncher
 * starts on pseudo-terminals. Each test is judged by nuvctl's exit code, its JSON result lines on
 * stdout and its events on stderr. The helpers in the anonymous namespace start processes and
 * build driver, list and firmware files. They also play the operator: they watch the prompts and
 * answer with simulator console commands such as unplug, next, pull and return. Tests that point
 * the records store somewhere go through useRecords and must call cleanupRecords afterwards,
 * because those settings stay on disk. Many tests read the simulator's command log, bootloader log
 * or status to show what reached a unit and what did not.
 */
#include "configfile.h"
#include "configrecord.h"
#include "driverprofile.h"
#include "hexwriter.h"
#include "nuvctlexit.h"
#include "pgserver.h"
#include "productionlog.h"
#include "productionrecord.h"
#include "recordsconfig.h"
#include "recordsstore.h"
#include "simlabelprinter.h"
#include "simlauncher.h"
#include "simstation.h"
#include "smalldisk.h"
#include "storelock.h"
#include "testenvironment.h"
#include "tulnuvsettings.h"
#include "tulserial.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Programs are looked up beside the test executable; initTestCase checks that nuvctl and nuvsim
// are there, and one test also starts nuvconfig from here.
QString binary(const char *name)
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(name);
}

using SimProcess = SimLauncher;

// Collects what finish() read from a process. exitCode stays -1 when no process ran, for example
// when a store lock could not be taken, and -2 means the process did not exit normally.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QList<QJsonObject> lines; // stdout as JSON lines
};

// Waits for nuvctl to end while this process's event loop runs (a label
// printer simulated here answers meanwhile).
Run finish(QProcess &p, int timeoutMs)
{
    // On timeout the process is killed and given up to 2 s to end; its exit status is then a
    // crash, so exitCode becomes -2.
    Run r;
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs)) {
        p.kill();
        p.waitForFinished(2000);
    }
    // Any abnormal end, including SIGKILL from operateLot or this function, reads as -2, which no
    // nuvctl exit code can be.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    // Every non-blank stdout line is parsed; a line that is not JSON, as in text mode, gives an
    // empty object, so lines still has one entry per line.
    for (const QByteArray &line : r.out.split('\n'))
        if (!line.trimmed().isEmpty())
            r.lines << QJsonDocument::fromJson(line).object();
    return r;
}

void start(QProcess &p, const QStringList &args)
{
    // Fails silently if the binary will not start; the following finish() then reports whatever
    // the process state gives.
    p.start(binary("nuvctl"), args);
    p.waitForStarted(5000);
    // Closing stdin at once means nuvctl reads end of file there, rather than a channel the test
    // never writes to.
    p.closeWriteChannel();
}

// The lot's drivers change when the test says so, never on a timer.
const char kNoDwell[] = "3600000";

// Plain run with a 60 s bound by default; tests that expect a quick refusal pass a shorter bound
// so that a wait for a driver shows up as a failure.
Run nuvctl(const QStringList &args, int timeoutMs = 60000)
{
    QProcess p;
    start(p, args);
    return finish(p, timeoutMs);
}

// nuvctl with a home and a working folder of its own: what it leaves there shows.
Run nuvctlIn(const QString &home, const QStringList &args)
{
    // Starts from the test's own environment and replaces only the two config locations and the
    // working folder.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    // Both HOME and XDG_CONFIG_HOME are moved, so settings written under either default location
    // land in the given folder, where fixtureKeepsItsOwnFilesAndHistory looks for strays.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home);
    start(p, args);
    return finish(p, 60000);
}

// The progress event of a stage's percentage, as nuvctl --json writes it.
QByteArray progressEvent(const char *stage, int percent)
{
    // Compared byte for byte against stderr, so the compact form and key order must match nuvctl's
    // own line; QJsonObject keeps its keys sorted, which gives the alphabetical order here.
    return QJsonDocument(QJsonObject{{"event", "progress"},
                                     {"percent", percent},
                                     {"schema", 1},
                                     {"stage", QLatin1String(stage)}})
        .toJson(QJsonDocument::Compact);
}

// The bootloader commands the simulator's chip received, as hexadecimal codes.
QStringList bootloaderCommands(SimLauncher &sim, int adapter = 0)
{
    // "bootlog" asks the single adapter, "bootlog N" asks adapter N. A good reply starts with "OK"
    // and then lists the codes separated by spaces; mid(2) drops the "OK".
    const QString reply = sim.console(
        adapter > 0 ? QByteArray("bootlog ") + QByteArray::number(adapter) : QByteArray("bootlog"));
    if (!reply.startsWith(QLatin1String("OK")))
        return {QStringLiteral("no answer: ") + reply};
    return reply.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The files in a folder and below it.
QStringList filesUnder(const QString &dir)
{
    QStringList out;
    // Hidden files are included, so a dot-folder such as .config left in a home folder still
    // counts as a stray file.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    return out;
}

QStringList fileLines(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty list; callers that take last() of it must have
    // checked that the log exists.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Plays the operator of a lot on a simulator holding the lot's drivers: a
// driver comes out when nuvctl asks for its removal and the next goes in when
// it asks for one. With `interrupt`, the run is stopped by that signal once
// the first driver is done; with `killAfterPasses`, it is killed (SIGKILL)
// once that many drivers have passed. `whileRunning` receives what the
// results' pipe held when the first driver's line came, the run still going.
Run operateLot(SimProcess &sim, const QStringList &args, int interrupt = 0, int killAfterPasses = 0,
               QByteArray *whileRunning = nullptr)
{
    // removed and plugged count the prompts already answered. Because err only grows, each new
    // "remove" or "connect" prompt raises the count once and sends exactly one console command.
    QProcess p;
    start(p, args);
    QByteArray err;
    int removed = 0;
    int plugged = 0;
    bool interrupted = false;
    const bool ended = QTest::qWaitFor(
        [&] {
            err += p.readAllStandardError();
            // Captured once, at the first tab-separated Pass line seen while the process still
            // runs: it shows that the line reached the pipe before nuvctl ended.
            if (whileRunning && whileRunning->isEmpty() && p.state() == QProcess::Running &&
                p.peek(1 << 20).contains("\tPass\t"))
                *whileRunning = p.peek(1 << 20);
            // The signal goes out once, when the first driver line shows; interrupted also stops
            // the kill-after-passes branch from firing afterwards.
            if (interrupt && !interrupted && p.peek(1 << 20).contains("\"event\":\"driver\"")) {
                ::kill(pid_t(p.processId()), interrupt);
                interrupted = true;
            }
            // Counts Pass verdicts in the JSON results so far; once the count reaches
            // killAfterPasses, SIGKILL ends the run with no chance to clean up.
            if (killAfterPasses > 0 && !interrupted &&
                p.peek(1 << 20).count("\"verdict\":\"Pass\"") >= killAfterPasses) {
                ::kill(pid_t(p.processId()), SIGKILL);
                interrupted = true;
            }
            // a driver of another model waits for the operator to take it out too
            if (err.count("Please remove driver") + err.count("waiting for a driver of the lot's") >
                removed) {
                // One unplug for each newly seen prompt; a prompt about a driver of another model
                // counts as a removal too, since the operator takes that driver out as well.
                ++removed;
                sim.console("unplug");
            }
            // "next" puts the simulator's next lot driver into the adapter, matching each "connect
            // the next driver" prompt once.
            if (err.count("Please connect the next driver") > plugged) {
                ++plugged;
                sim.console("next");
            }
            return p.state() == QProcess::NotRunning;
        },
        120000);
    // When the 120 s bound ran out, finish gets a zero bound and kills the process at once;
    // otherwise it has a second to collect the last output.
    Run r = finish(p, ended ? 1000 : 0);
    // Stderr already drained inside the loop is placed in front of whatever finish reads, so r.err
    // holds the whole stream.
    r.err.prepend(err);
    return r;
}

// One operator per fixture of a lot run over the simulator's adapters (nuvctl
// with --json): a fixture's driver comes out when nuvctl asks for that at
// that fixture, and the adapter's next driver goes in when it asks for one.
// `during` sees the results so far on every turn and may steer the
// simulator or the process; it returns true once it has nothing more to do.
// While `held` says so of an adapter, its prompts are left to `during`.
Run operateFixtures(SimProcess &sim, const QStringList &args,
                    const std::function<bool(QProcess &, const QList<QJsonObject> &)> &during = {},
                    const std::function<bool(int)> &held = {})
{
    // Unlike operateLot, this parses stderr as JSON events and routes each prompt to the adapter
    // named by its fixture.
    QProcess p;
    start(p, args);
    QByteArray err;
    // pending holds a partial stderr line until its newline arrives, so an event split across two
    // reads is parsed whole.
    QByteArray pending;
    QList<QJsonObject> results;
    QByteArray outSoFar;
    // Starts out true when no during callback is given, so that it is never called; once during
    // returns true, it is not called again.
    bool steered = !during;
    const bool ended = QTest::qWaitFor(
        [&] {
            const QByteArray more = p.readAllStandardError();
            err += more;
            pending += more;
            int nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QJsonObject e = QJsonDocument::fromJson(pending.left(nl)).object();
                pending.remove(0, nl + 1);
                // indexOf gives -1 for a fixture that is not a simulator port, which makes the
                // adapter 0; adapters are numbered from 1.
                int adapter = sim.ports().indexOf(e.value("fixture").toString()) + 1;
                // one port is a lot of its own: its lines name no fixture
                if (adapter < 1 && sim.ports().size() == 1)
                    adapter = 1;
                // Anything other than a prompt, a prompt for an unknown fixture, or one for an
                // adapter that held() claims is left alone.
                if (e.value("event").toString() != QLatin1String("prompt") || adapter < 1 ||
                    (held && held(adapter)))
                    continue;
                // The prompt's message text decides the console command, addressed to that adapter
                // by number.
                const QString m = e.value("message").toString();
                // a driver of another model, or one the lot has no place for, comes out too
                if (m.contains("Please remove driver") || m.contains("Incompatible driver"))
                    sim.console(QByteArray("unplug ") + QByteArray::number(adapter));
                else if (m.contains("Please connect the next driver"))
                    sim.console(QByteArray("next ") + QByteArray::number(adapter));
            }
            // peek leaves stdout in the process buffer, so finish can still read all of it.
            // results is rebuilt from up to 4 MiB of output on every turn.
            outSoFar = p.peek(1 << 22);
            results.clear();
            for (const QByteArray &line : outSoFar.split('\n'))
                if (!line.trimmed().isEmpty())
                    results << QJsonDocument::fromJson(line).object();
            if (!steered)
                steered = during(p, results);
            return p.state() == QProcess::NotRunning;
        },
        180000);
    // Same end as operateLot: a zero bound on timeout, and the drained stderr put back in front.
    Run r = finish(p, ended ? 1000 : 0);
    r.err.prepend(err);
    return r;
}

// The commands adapter N received, oldest first.
QStringList commandLogOf(SimProcess &sim, int adapter)
{
    // "log N" returns the commands adapter N received after "OK"; a reply without "OK" gives an
    // empty list rather than an error entry.
    const QString reply = sim.console("log " + QByteArray::number(adapter));
    if (!reply.startsWith(QLatin1String("OK")))
        return {};
    return reply.mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The result lines of one event.
QList<QJsonObject> eventsOf(const QList<QJsonObject> &lines, const char *event)
{
    // Keeps the order of the input lines, so sequence checks can rely on an event's position.
    QList<QJsonObject> out;
    for (const QJsonObject &line : lines)
        if (line.value("event").toString() == QLatin1String(event))
            out << line;
    return out;
}

// A driver file: a ready one with another barcode, model or operating current.
QString driverFile(const QString &dir, const QString &name, const QString &barcode,
                   int oprCurr = -1, const QString &model = QString())
{
    // Starts from the simulator's mv5_ntc_crc.json profile; a negative oprCurr or an empty model
    // keeps the profile's own value.
    DriverProfile p = SimStation::profile(QStringLiteral("mv5_ntc_crc.json"));
    p.barcode = barcode;
    if (!model.isEmpty())
        p.model = model;
    if (oprCurr >= 0)
        p.setFieldValue(QStringLiteral("oprCurr"), oprCurr);
    // The file lands in dir under name, so two calls with the same dir and name overwrite each
    // other.
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QJsonDocument(p.toJson()).toJson());
    // The path is returned even when the file could not be written; the simulator then reports the
    // missing driver.
    return path;
}

// `count` ready drivers of the lot's model, barcodes numbered from `first`.
QStringList lotDrivers(const QString &dir, int count, int first)
{
    // Files are named d0.json, d1.json and so on in dir, so two calls on one dir overwrite each
    // other's files. Barcodes are zero-padded to five digits: first 700 and i 3 give
    // VQWB82405A00703.
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << driverFile(dir, QStringLiteral("d%1.json").arg(i),
                            QStringLiteral("VQWB82405A%1").arg(first + i, 5, 10, QLatin1Char('0')));
    return files;
}

QString writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
    return path;
}

// A configuration list holding the given configurations, by model.
QString listFile(const QString &dir, const QList<QJsonObject> &configs)
{
    // Same grouping as a configuration list: one key per type, each holding that type's
    // configurations in the order given.
    QJsonObject top;
    for (const QJsonObject &c : configs) {
        const QString model = c.value(QLatin1String("type")).toString();
        QJsonArray arr = top.value(model).toArray();
        arr.append(c);
        top.insert(model, arr);
    }
    // Always named list.json in dir, so a second call on the same dir replaces the first list.
    return writeFile(dir + QStringLiteral("/list.json"), QJsonDocument(top).toJson());
}

QJsonObject config(const QString &description, int oprCurr,
                   const QString &type = QStringLiteral("VQD50W-1200-42"))
{
    // The simulator's standard configuration for the type, with the description under the
    // "desCription" spelling and oprCurr stored as text, the way a list keeps it.
    QJsonObject c = SimStation::standardConfig(type);
    c.insert(QStringLiteral("desCription"), description);
    c.insert(QStringLiteral("oprCurr"), QString::number(oprCurr));
    return c;
}

// nuvctl with `lockDir` as the system's lock directory: a mount namespace of
// its own binds it there, so the serial port library and nuvctl both see
// only its lock files. Null when namespaces cannot be had here.
Run nuvctlWithLockDir(const QString &lockDir, const QStringList &args, bool *possible)
{
    *possible = false;
    // canonicalFilePath resolves /var/lock to its real location and is empty if it does not exist;
    // the bind mount has to target that real path.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    const QString systemLocks = QFileInfo(QStringLiteral("/var/lock")).canonicalFilePath();
    if (unshare.isEmpty() || systemLocks.isEmpty())
        return Run();
    // as root a mount namespace; otherwise a user namespace that maps us to root
    const QStringList ns = ::geteuid() == 0 ? QStringList{"-m"} : QStringList{"-r", "-m"};
    // sh -c binds lockDir ($1) over the system lock folder ($2), shifts both away and execs nuvctl
    // with the remaining arguments; the "sh" right after the script becomes $0.
    QProcess p;
    p.start(unshare, ns +
                         QStringList{"--propagation", "private", "sh", "-c",
                                     "mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\"", "sh",
                                     lockDir, systemLocks, binary("nuvctl")} +
                         args);
    // Stdin is closed as in start(), so nuvctl reads end of file there.
    p.waitForStarted(5000);
    p.closeWriteChannel();
    const Run r = finish(p, 60000);
    // These texts in stderr come from unshare, mount or the kernel refusing the namespace;
    // possible stays false and the caller skips the test.
    if (r.err.contains("unshare failed") || r.err.contains("mount:") ||
        r.err.contains("Operation not permitted"))
        return Run();
    *possible = true;
    return r;
}
} // namespace

// nuvctl as a script on a production line runs it: the built program on
// simulators over pseudo-terminals, judged by its exit code and its output.
class TestNuvctl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usage_data();
    void usage();
    void helpAndVersion();
    void portsAndDriver_data();
    void portsAndDriver();
    void readPrintsTheDriver();
    void program_data();
    void program();
    void programFromABinaryFile();
    void programmedVoltageLimitedByTheFamily();
    void takenAdapterRefusedByAnyName_data();
    void takenAdapterRefusedByAnyName();
    void anotherProgramsLockFileLeavesThePortAlone_data();
    void anotherProgramsLockFileLeavesThePortAlone();
    void portThatCanNeverOpenFailsAtOnce_data();
    void portThatCanNeverOpenFailsAtOnce();
    void portsTextEscapesControlCharacters();
    void settingsNeverWrittenThroughALink_data();
    void settingsNeverWrittenThroughALink();
    void recordsStoreThatIsTheSpoolRefused_data();
    void recordsStoreThatIsTheSpoolRefused();
    void unreadableFiles_data();
    void unreadableFiles();
    void upgrade_data();
    void upgrade();
    void upgradeInBootloader_data();
    void upgradeInBootloader();
    void gangUpgradeGoesOnPastAPulledAdapter();
    void gangUpgradeIsRecordedAndInHistory();
    void signalDuringGangUpgradeWaitsForEveryUnit();
    void gangUpgradeNotRecordedIsSaid_data();
    void gangUpgradeNotRecordedIsSaid();
    void upgradeOnOnePortIsRecorded_data();
    void upgradeOnOnePortIsRecorded();
    void gangUpgradeRefusesTheImageOnce_data();
    void gangUpgradeRefusesTheImageOnce();
    void refusedFirmwareSendsNoJump_data();
    void refusedFirmwareSendsNoJump();
    void imageOutsideTheFlashLeavesTheUnitUntouched_data();
    void imageOutsideTheFlashLeavesTheUnitUntouched();
    void failedUpgradeLeavesTheUnitToRecover_data();
    void failedUpgradeLeavesTheUnitToRecover();
    void wrongWayToTheUnitIsNamed_data();
    void wrongWayToTheUnitIsNamed();
    void signalDuringUpgradeIsHeldAndSaid_data();
    void signalDuringUpgradeIsHeldAndSaid();
    void lotOfThreeWithADuplicate();
    void lotPrintsItsLabels();
    void lotOverFixturesPrintsOnTheOnePrinter_data();
    void lotOverFixturesPrintsOnTheOnePrinter();
    void lotGoesPastAnotherModelWhenToldTo();
    void lotStops_data();
    void lotStops();
    void lotOverThreeFixtures();
    void fixturePulledOutAndPutBack();
    void passedDriverStillThereIsNotWrittenAgain_data();
    void passedDriverStillThereIsNotWrittenAgain();
    void passedDriverStillThereOverFixtures_data();
    void passedDriverStillThereOverFixtures();
    void lotOverFixturesInterrupted();
    void abortWithTheStoreLockedEndsEveryTime();
    void killedWithTheStoreLockedLosesNoRecord();
    void duplicateCheckThatCannotBeMade_data();
    void duplicateCheckThatCannotBeMade();
    void recordsKeptNowhereFailTheLot_data();
    void recordsKeptNowhereFailTheLot();
    void tableLockedOnTheServerTheRunEnds();
    void fullDataFolderOverFixturesTellsNoVerdictWithoutItsRecord();
    void stationsSharingADataFolderEachSendOnlyTheirOwnRecords();
    void sameLotNameInTheSameSecondGetsALogOfItsOwn();
    void usbFixturesFollowTheirAdaptersWhenTheySwapPaths();
    void usbAdapterPluggedInAfterTheStartJoinsTheLot();
    void logAcceptedByEveryCommand_data();
    void logAcceptedByEveryCommand();
    void jsonLinesForScripts();
    void fixtureKeepsItsOwnFilesAndHistory();
    void dryRunWritesNothing_data();
    void dryRunWritesNothing();
    void historyAsJsonLines_data();
    void historyAsJsonLines();
    void readsCorrectionHeld_data();
    void readsCorrectionHeld();
    void resultLinesReachAPipeAtOnce();

private:
    // The faults an idle answer can meet, as rows for `fixtures` fixtures.
    static void idleFaultRows(int fixtures);
    // A passed driver stays in adapter 1 through the row's fault.
    static void passedDriverStaysThrough(int fixtures, const QString &fault);
    // The production records in a data folder of the test's own; the store
    // the settings name unless `store` is given.
    static void useRecords(const QString &dataFolder, const QString &store = QString(),
                           bool duplicateIsFailure = false);
    // Removes what useRecords set. The settings live in a file that later tests and later nuvctl
    // runs read, so each test that called useRecords calls this before its checks can fail.
    static void cleanupRecords();
    // Each record in the file, by barcode: how many times.
    static QMap<QString, int> recordsIn(const RecordsTarget &target);

    // A temporary folder shared by every test of the object; initTestCase checks it was created,
    // and a few tests place non-existent port paths in it.
    QTemporaryDir m_dir;
};

void TestNuvctl::useRecords(const QString &dataFolder, const QString &store,
                            bool duplicateIsFailure)
{
    // The same settings class nuvctl reads, so the keys set here are the ones the launched process
    // sees.
    tulNUVSettings settings;
    // Dropping the whole Records group first keeps a connection or flag from an earlier test from
    // carrying over.
    settings.remove(QStringLiteral("Records"));
    settings.setValue(QStringLiteral("userDataFolder"), dataFolder);
    if (!store.isEmpty())
        settings.setValue(QStringLiteral("Records/connection"), store);
    settings.setValue(QStringLiteral("Records/duplicateIsFailure"), duplicateIsFailure);
    // sync() writes to disk before nuvctl starts as a separate process and reads the file.
    settings.sync();
}

void TestNuvctl::cleanupRecords()
{
    tulNUVSettings settings;
    settings.remove(QStringLiteral("Records"));
    settings.remove(QStringLiteral("userDataFolder"));
    settings.sync();
}

QMap<QString, int> TestNuvctl::recordsIn(const RecordsTarget &target)
{
    QMap<QString, int> out;
    RecordsStore store;
    // A store that cannot be opened yields an empty map, so a missing record shows as a count of
    // 0, not as an error.
    if (!store.open(target))
        return out;
    // Counts at most the 1000 oldest rows, far more than any lot here writes; row.second is the
    // record itself.
    for (const auto &row : store.oldest(1000))
        ++out[row.second.barcode];
    return out;
}

void TestNuvctl::initTestCase()
{
    // The binaries are found with binary(), which uses the test executable's own folder.
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(binary("nuvctl")) && QFile::exists(binary("nuvsim")),
             "nuvctl and nuvsim are built beside the tests");
}

void TestNuvctl::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("command"); // in the result line; empty: none recognised
    // The command column is empty when nuvctl recognised no command; usage() then expects a JSON
    // null in the result line.
    QTest::newRow("no command") << QStringList{} << "no command given"
                                << "";
    QTest::newRow("unknown command") << QStringList{"erase"} << "unknown command erase"
                                     << "";
    QTest::newRow("unknown option") << QStringList{"read", "--force"} << "unknown option --force"
                                    << "read";
    QTest::newRow("program without a file") << QStringList{"program"} << "program needs a file"
                                            << "program";
    QTest::newRow("history without a barcode")
        << QStringList{"history"} << "history needs a barcode"
        << "history";
    // An option valid for another command is refused by name, so a script learns which command
    // rejected it.
    QTest::newRow("an option of another command")
        << QStringList{"read", "--qty", "3"} << "read takes no --qty"
        << "read";
    QTest::newRow("a port to look up records on")
        << QStringList{"history", "B1", "--port", "COM1"} << "history takes no --port"
        << "history";
    QTest::newRow("lot without its name")
        << QStringList{"lot", "list.json", "--qty", "3"} << "lot needs --lot NAME and --qty N"
        << "lot";
    QTest::newRow("quantity not a number")
        << QStringList{"lot", "list.json", "--lot", "L", "--qty=many"} << "--qty takes"
        << "lot";
    QTest::newRow("index without model")
        << QStringList{"program", "list.json", "--index", "2"} << "--index needs --model"
        << "program";
    QTest::newRow("model and description")
        << QStringList{"program", "list.json", "--model", "M", "--description", "D"}
        << "--description excludes"
        << "program";
    QTest::newRow("value missing") << QStringList{"read", "--port"} << "--port needs a value"
                                   << "read";
    QTest::newRow("option given twice")
        << QStringList{"read", "--port", "A", "--port=B"} << "--port given twice"
        << "read";
    QTest::newRow("the same fixture twice")
        << QStringList{"lot",    "list.json", "--lot",  "L", "--qty",  "3",
                       "--port", "A",         "--port", "B", "--port", "A"}
        << "--port A given twice"
        << "lot";
    // A dry run reads one driver, so several --port options with --dry-run are a usage error.
    QTest::newRow("a dry run over several fixtures")
        << QStringList{"lot",    "list.json", "--lot",  "L", "--qty",    "3",
                       "--port", "A",         "--port", "B", "--dry-run"}
        << "lot --dry-run reads one driver"
        << "lot";
    QTest::newRow("extra argument") << QStringList{"ports", "COM1"} << "unexpected argument COM1"
                                    << "ports";
    QTest::newRow("bootloader without a port")
        << QStringList{"upgrade", "fw.hex", "--bootloader"} << "upgrade --bootloader needs --port"
        << "upgrade";
    QTest::newRow("bootloader on another command")
        << QStringList{"read", "--bootloader", "--port", "COM1"} << "read takes no --bootloader"
        << "read";
    QTest::newRow("dry run of a read")
        << QStringList{"read", "--dry-run"} << "read takes no --dry-run"
        << "read";
    QTest::newRow("no correction in a program run")
        << QStringList{"program", "list.json", "--no-correct"} << "program takes no --no-correct"
        << "program";
    QTest::newRow("log rule not a rule")
        << QStringList{"read", "--log", "nuv.link=maybe"} << "is not CATEGORY[.LEVEL]=true|false"
        << "read";
    QTest::newRow("settings file not an INI file")
        << QStringList{"read", "--settings", "station.conf"}
        << "a settings file's name ends in .ini"
        << "read";
}

void TestNuvctl::usage()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QFETCH(QString, command);
    // --json is added so that even a usage error yields one parseable result line; exit code 2 is
    // "usage".
    const Run r = nuvctl(args << "--json");
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
    // a script reading the results learns it too, and nothing else
    QCOMPARE(r.lines.size(), 1);
    QCOMPARE(r.lines.at(0).value("exitName").toString(), QStringLiteral("usage"));
    QCOMPARE(r.lines.at(0).value("schema").toInt(), 1);
    // the command, when one was recognised
    QCOMPARE(r.lines.at(0).value("command"),
             command.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(command));
}

void TestNuvctl::helpAndVersion()
{
    // Help goes to stdout with nothing on stderr, so a script can pipe it.
    const Run help = nuvctl({"--help"});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("Usage: nuvctl COMMAND"));
    // the exit-code table, every code named
    for (const char *line :
         {"   0  success", "   2  usage", "   3  no-adapter", "   4  no-driver", "   5  corrected",
          "   6  mismatch", "   7  barcode-rejected", "   8  upgrade-failed",
          "   9  file-unreadable", "  10  needs-yes", "  11  no-duplicate-check",
          "  12  port-taken", "  13  port-unusable", " 130  interrupted", " 143  terminated"})
        QVERIFY2(help.out.contains(line), line);
    QVERIFY(help.err.isEmpty());
    const Run version = nuvctl({"--version"});
    QCOMPARE(version.exitCode, 0);
    // Only the program's name is checked at the start of the version line, not the version itself.
    QVERIFY(version.out.startsWith("nuvctl "));
}

void TestNuvctl::portsAndDriver_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("unplugged");
    QTest::addColumn<QString>("missingPort"); // a port given that no adapter has
    QTest::addColumn<int>("exitCode");
    // Exit codes from the help table: 0 success, 3 no-adapter when the port is missing, 4
    // no-driver when the adapter is empty.
    QTest::newRow("ports, driver there") << "ports" << false << QString() << 0;
    QTest::newRow("ports, adapter empty") << "ports" << true << QString() << 4;
    QTest::newRow("ports, no port") << "ports" << false << "no-such-tty" << 3;
    // A usb: port is looked up by the adapter's USB serial number; none has this one, so
    // no-adapter (3).
    QTest::newRow("read, no adapter of that USB serial number")
        << "read" << false << "usb:NO-SUCH-SERIAL" << 3;
    QTest::newRow("read, adapter empty") << "read" << true << QString() << 4;
    QTest::newRow("read, no port") << "read" << false << "no-such-tty" << 3;
}

void TestNuvctl::portsAndDriver()
{
    QFETCH(QString, command);
    QFETCH(bool, unplugged);
    QFETCH(QString, missingPort);
    QFETCH(int, exitCode);
    // A simulator with no arguments gives one adapter holding its default driver.
    SimProcess sim({});
    QVERIFY(!sim.port().isEmpty());
    if (unplugged)
        QVERIFY(sim.console("unplug").startsWith(QLatin1String("OK")));
    // An empty missingPort uses the simulator's port, a usb: form is passed on as it is, and
    // anything else becomes a path in m_dir that does not exist.
    const QString port = missingPort.isEmpty()            ? sim.port()
                         : missingPort.startsWith("usb:") ? missingPort
                                                          : m_dir.filePath(missingPort);
    // --timeout 2 keeps the wait on an empty adapter short before nuvctl gives up with no-driver.
    const Run r = nuvctl({command, "--port", port, "--timeout", "2", "--json"});
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.lines.size(), 1);
    const QJsonObject result = r.lines.at(0);
    // The exit code appears in the result line as well as in the process status.
    QCOMPARE(result.value("exit").toInt(), exitCode);
    QCOMPARE(result.value("command").toString(), command);
    // the adapter asked for is named in the answer
    if (missingPort.startsWith("usb:"))
        QVERIFY2(result.value("message").toString().contains(missingPort), r.out.constData());
    if (command == QLatin1String("ports") && missingPort.isEmpty()) {
        const QJsonArray ports = result.value("ports").toArray();
        QCOMPARE(ports.size(), 1);
        const QJsonObject p = ports.at(0).toObject();
        QCOMPARE(p.value("port").toString(), sim.port());
        QCOMPARE(p.value("driver").toBool(), !unplugged);
        // No other station holds the port, so taken must be false.
        QCOMPARE(p.value("taken").toBool(), false);
        // a pseudo-terminal: nothing known of it, and nothing made up
        for (const char *key : {"vendorId", "productId", "serialNumber", "description"})
            QVERIFY2(!p.contains(QLatin1String(key)), key);
    }
}

void TestNuvctl::readPrintsTheDriver()
{
    // The barcode is set by driverFile; the 12 thermal faults and 34 settings checked below come
    // from the mv5_ntc_crc.json profile.
    SimProcess sim({"--driver", driverFile(m_dir.path(), "read.json", "VQWB82405A00417")});
    QVERIFY(!sim.port().isEmpty());
    const Run json = nuvctl({"read", "--port", sim.port(), "--json"});
    QCOMPARE(json.exitCode, 0);
    QCOMPARE(json.lines.size(), 1);
    const QJsonObject d = json.lines.at(0);
    QCOMPARE(d.value("barcode").toString(), QStringLiteral("VQWB82405A00417"));
    QCOMPARE(d.value("model").toString(), QStringLiteral("VQD50W-1200-42"));
    QCOMPARE(d.value("port").toString(), sim.port());
    QCOMPARE(d.value("counters").toObject().value("thermalFault").toInt(), 12);
    QCOMPARE(d.value("settings").toObject().size(), 34);
    // A read that changes nothing carries no "corrected" key at all.
    QVERIFY(!d.contains("corrected"));
    // progress only on the other stream
    QVERIFY(json.err.contains("waiting for a driver"));

    // Without --json, the same read prints an aligned text block on stdout and no progress there.
    const Run text = nuvctl({"read", "--port", sim.port()});
    QCOMPARE(text.exitCode, 0);
    QVERIFY(text.out.contains("barcode   VQWB82405A00417\n"));
    QVERIFY(text.out.contains("thermalFault"));
    // Progress goes to stderr in text mode too, so stdout has no "waiting" line.
    QVERIFY(!text.out.contains("waiting"));

    // an operating current below the family's floor is corrected during the read
    SimProcess low({"--driver", driverFile(m_dir.path(), "low.json", "VQWB82405A00418", 100)});
    // Exit code 5 is "corrected": the driver's current of 100 is raised to 600 and named in
    // "corrected".
    const Run corrected = nuvctl({"read", "--port", low.port(), "--json"});
    QCOMPARE(corrected.exitCode, 5);
    QCOMPARE(corrected.lines.at(0).value("corrected").toArray(), QJsonArray{"current"});
    QCOMPARE(corrected.lines.at(0).value("settings").toObject().value("oprCurr").toInt(), 600);
}

void TestNuvctl::program_data()
{
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("choice");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("expect"); // in the result line
    const QStringList none;
    // --index counts among that model's configurations: 2 is the second of the two VQD50W entries,
    // and 3 is refused below as past them.
    QTest::newRow("by model and index")
        << "VQWB82405A00417" << none << QStringList{"--model", "VQD50W-1200-42", "--index", "2"}
        << 0 << "\"verdict\":\"Pass\"";
    QTest::newRow("by description")
        << "VQWB82405A00417" << none << QStringList{"--description", "eight hundred"} << 0
        << "\"oprCurr\":800";
    // Three configurations and no choice is a usage error (2); the message gives the count.
    QTest::newRow("ambiguous") << "VQWB82405A00417" << none << QStringList{} << 2
                               << "the file holds 3 configurations";
    QTest::newRow("no such index")
        << "VQWB82405A00417" << none << QStringList{"--model", "VQD50W-1200-42", "--index", "3"}
        << 2 << "has 2 configuration(s), not 3";
    // The simulator keeps its own oprCurr whatever is written, so verification finds the
    // difference: mismatch (6), with the field named.
    QTest::newRow("value kept by the driver")
        << "VQWB82405A00417" << QStringList{"--fault", "keep:field=oprCurr"}
        << QStringList{"--description", "eight hundred"} << 6 << "\"mismatch\":[\"oprCurr\"]";
    // A test barcode is refused before any write, as barcode-rejected (7).
    QTest::newRow("test barcode") << "EWXXXXXXXXXXXXATEST1" << none
                                  << QStringList{"--description", "eight hundred"} << 7
                                  << "test barcode";
    // "other model" is a VQD30W-0700-42 configuration, which does not fit the driver's model, so
    // again barcode-rejected (7).
    QTest::newRow("wrong model") << "VQWB82405A00417" << none
                                 << QStringList{"--description", "other model"} << 7
                                 << "wrong model";
    // The WRITECURRENT command goes unanswered, which ends as no-driver (4) with the message
    // saying the driver stopped answering.
    QTest::newRow("write never answered")
        << "VQWB82405A00417" << QStringList{"--fault", "no-answer:cmd=WRITECURRENT"}
        << QStringList{"--description", "eight hundred"} << 4 << "stopped answering";
}

void TestNuvctl::program()
{
    QFETCH(QString, barcode);
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, choice);
    QFETCH(int, exitCode);
    QFETCH(QString, expect);
    QTemporaryDir work;
    // Two of the three configurations share the driver's model, which is what gives --index
    // something to choose between.
    const QString list =
        listFile(work.path(), {config("nine hundred", 900), config("eight hundred", 800),
                               config("other model", 500, QStringLiteral("VQD30W-0700-42"))});
    // The row's simArgs are added after the driver, so faults apply to this driver.
    SimProcess sim(QStringList{"--driver", driverFile(work.path(), "d.json", barcode)} + simArgs);
    QVERIFY(!sim.port().isEmpty());
    const Run r = nuvctl(QStringList{"program", list, "--port", sim.port(), "--json"} + choice);
    // On failure, both streams are shown.
    QVERIFY2(r.exitCode == exitCode, r.out + r.err);
    QCOMPARE(r.lines.size(), 1);
    QVERIFY2(r.out.contains(expect.toUtf8()), r.out.constData());
    if (exitCode == 0) {
        // the driver holds it: a read afterwards finds the programmed value
        const Run after = nuvctl({"read", "--port", sim.port(), "--json"});
        QCOMPARE(after.exitCode, 0);
        QCOMPARE(after.lines.at(0).value("settings").toObject().value("oprCurr"),
                 r.lines.at(0).value("settings").toObject().value("oprCurr"));
    }
}

void TestNuvctl::programFromABinaryFile()
{
    QTemporaryDir work;
    // the values a binary file holds, the driver's own but for the current
    ConfigRecord mine;
    // Every value a binary record holds is set; apart from the current, they match the driver's
    // own values, so only oprCurr changes.
    mine.setModel(QStringLiteral("VQD50W-1200-42"));
    mine.setOprCurr(800);
    mine.setOprVolt(42);
    mine.setLowMaxVolt(42);
    mine.setRange(1);
    mine.setNtcFunc(1);
    mine.setNtcRel(10000);
    mine.setNtcTop(4700);
    mine.setNtcBot(2200);
    mine.setNtcMin(20);
    mine.setXferAnalogFunctionNum(3);
    mine.setXferAnalogOutputMin(100);
    mine.setXferAnalogSetpointMin(1500);
    mine.setXferAnalogSetpointMax(9000);
    mine.setXferAnalogShutdownOff(600);
    mine.setXferAnalogShutdownOn(800);
    mine.setXferTriacFunctionNum(65535);
    mine.setXferTriacOutputMin(100);
    mine.setXferTriacSetpointMin(1500);
    mine.setXferTriacSetpointMax(9000);
    // engineering values the driver keeps: a binary file holds no maximum values
    mine.setSoftStartCurr(99);
    // other copies every value and differs only in model; it goes first in the file, so --model
    // has to skip it.
    ConfigRecord other = mine;
    other.setModel(QStringLiteral("VQD30W-0700-42"));
    const QString file = work.filePath("stock.ecfg");
    QString error;
    QVERIFY2(ConfigFile::writeConfigFile(error, QUrl::fromLocalFile(file), {other, mine}),
             qPrintable(error));
    SimProcess sim({"--driver", driverFile(work.path(), "d.json", "VQWB82405A00417")});
    QVERIFY(!sim.port().isEmpty());
    // --model picks the VQD50W record among the two in the binary file.
    const QStringList args{"program", file,       "--model", "VQD50W-1200-42",
                           "--port",  sim.port(), "--json"};
    // a dry run of the file keeps the driver's engineering values, as the run does
    const Run dry = nuvctl(args + QStringList{"--dry-run"});
    QVERIFY2(dry.exitCode == 0, dry.out + dry.err);
    const QJsonObject announced = dry.lines.at(0).value("write").toObject();
    // The file says 99, but the driver's own 30 is what the dry run announces to write.
    QCOMPARE(announced.value("softStartCurr").toInt(), 30);
    const Run r = nuvctl(args);
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    const QJsonObject settings = r.lines.at(0).value("settings").toObject();
    QCOMPARE(settings.value("oprCurr").toInt(), 800);
    // The real run leaves softStartCurr at 30 as well, matching the dry run.
    QCOMPARE(settings.value("softStartCurr").toInt(), 30);
    // The settings read back after the run equal the dry run's announced write, key for key.
    QCOMPARE(settings, announced);
}

void TestNuvctl::programmedVoltageLimitedByTheFamily()
{
    QTemporaryDir work;
    // the constant-voltage driver's own values (in mV), but 30 V asked of a 24 V driver
    QJsonObject c = config("too high", 4000, QStringLiteral("VCV100W-4000-24"));
    // Values are in mV and mA as strings, the way a list stores them; oprVolt of 30000 is above
    // the 24000 maximum the same configuration gives.
    const QVariantMap own{{"maxCurr", "4000"},    {"maxCurrHi", "4000"}, {"maxVolt", "24000"},
                          {"maxVoltHi", "24000"}, {"oprVolt", "30000"},  {"ocVolt", "27"},
                          {"ssVolt", "100"},      {"rdVolt", "50"},      {"offsCurr", "0"},
                          {"ntcFunc", "0"},       {"ntcRel", "0"},       {"ntcTop", "0"},
                          {"ntcBot", "0"},        {"ntcMin", "0"}};
    for (auto it = own.begin(); it != own.end(); ++it)
        c.insert(it.key(), it.value().toString());
    const QString list = listFile(work.path(), {c});
    // The constant-voltage profile from the simulator's own driver folder; the path comes from a
    // build-time macro.
    SimProcess sim({"--driver", QStringLiteral(NUV_SIM_DRIVERS_DIR "/mv5_cv.json")});
    QVERIFY(!sim.port().isEmpty());
    const Run r = nuvctl({"program", list, "--port", sim.port(), "--json"});
    // Corrected (5): oprVolt is cut to 24000, the verdict stays Pass, and only that field is
    // listed.
    QVERIFY2(r.exitCode == 5, r.out + r.err);
    QCOMPARE(r.lines.at(0).value("corrected").toArray(), QJsonArray{"oprVolt"});
    QCOMPARE(r.lines.at(0).value("verdict").toString(), QStringLiteral("Pass"));
    QCOMPARE(r.lines.at(0).value("settings").toObject().value("oprVolt").toInt(), 24000);
}

void TestNuvctl::takenAdapterRefusedByAnyName_data()
{
    QTest::addColumn<bool>("secondName");   // through a link of its own, as /dev/serial/by-id
    QTest::addColumn<bool>("unprivileged"); // as "nobody" in dialout, not as root
    QTest::addColumn<QStringList>("command");
    const QStringList read{"read"};
    QTest::newRow("same name, root") << false << false << read;
    QTest::newRow("second name, root") << true << false << read;
    QTest::newRow("same name, dialout user") << false << true << read;
    QTest::newRow("second name, dialout user") << true << true << read;
    // Upgrade in the bootloader opens the port without waiting for a driver, and a taken port must
    // stop it just as early.
    QTest::newRow("second name, root, upgrade in the bootloader")
        << true << false << QStringList{"upgrade", "fw.hex", "--bootloader", "--yes"};
}

void TestNuvctl::takenAdapterRefusedByAnyName()
{
    QFETCH(bool, secondName);
    QFETCH(bool, unprivileged);
    QFETCH(QStringList, command);
    // Both look-ups return null when the account or group is missing, and the rows that need them
    // are then skipped.
    const passwd *nobody = ::getpwnam("nobody");
    const group *dialout = ::getgrnam("dialout");
    if (unprivileged && (::geteuid() != 0 || !nobody || !dialout ||
                         QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()))
        QSKIP("runs nuvctl as nobody in dialout, which needs root, setpriv and those accounts");

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // Read and search rights for group and others, so nobody can reach the HEX file and the link
    // in the folder.
    QVERIFY(QFile::setPermissions(work.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                   QFileDevice::ExeGroup));
    // Only the upgrade row uses the image; it is written for every row because the arguments are
    // the same for all.
    QVERIFY(
        HexWriter::writeFile(work.filePath("fw.hex"), HexWriter::sampleImage(4096, 7), 0x08000000));
    SimProcess sim({});
    QVERIFY(!sim.port().isEmpty());
    QString name = sim.port();
    if (secondName) {
        // A second name for the same device, in a path under work; nuvctl has to see through it to
        // find the port already held.
        name = work.filePath("usb-FTDI_FT232R_A1B2-if00-port0");
        QVERIFY(QFile::link(sim.port(), name));
    }
    // the station that holds the adapter: this process, by the adapter's own name
    TULSerial holder;
    // The test process opens the port by its real name and keeps it open for the whole run.
    holder.openPort(sim.port());
    QVERIFY(holder.isOpen());
    // Counts every byte the driver sends to the holder; it must stay 0, because nuvctl may not
    // send anything that makes the driver answer.
    QSignalSpy answers(&holder, &TULSerial::rawData);

    QProcess p;
    p.setWorkingDirectory(work.path());
    const QStringList args = QStringList(command) << "--port" << name << "--json"
                                                  << "--timeout"
                                                  << "60";
    if (unprivileged) {
        // the user's own home, and the adapter as the udev rule gives it
        const QString home = work.filePath("home");
        // Owned by nobody below, so nuvctl can write its settings in its home folder.
        QVERIFY(QDir().mkpath(home));
        QCOMPARE(::chown(QFile::encodeName(home).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        // Device owned by root with group dialout and mode 0660, so only membership of dialout
        // lets nobody open it.
        QCOMPARE(::chown(QFile::encodeName(sim.port()).constData(), 0, dialout->gr_gid), 0);
        QCOMPARE(::chmod(QFile::encodeName(sim.port()).constData(), 0660), 0);
        // a clean environment, but the sanitizers' settings of the run stay
        QStringList env{"HOME=" + home, "PATH=/usr/bin:/bin"};
        // env -i starts from an empty environment; only HOME, PATH and the sanitizer options set
        // for the test run are passed on.
        for (const char *keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
            if (qEnvironmentVariableIsSet(keep))
                env << QLatin1String(keep) + QLatin1Char('=') + qEnvironmentVariable(keep);
        // setpriv switches the real and effective user and group to nobody's, sets dialout as the
        // only supplementary group and clears inheritable capabilities before env runs nuvctl.
        p.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                            QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                            QStringLiteral("--groups=%1").arg(dialout->gr_gid), "--inh-caps=-all",
                            "env", "-i"} +
                    env + QStringList{binary("nuvctl")} + args);
    } else {
        start(p, args);
    }
    QVERIFY(p.waitForStarted(5000));
    p.closeWriteChannel();
    // The bound is twice the --timeout of 60 s; port-taken (12) has to come well before either.
    const Run r = finish(p, 120000);
    // refused at once: never the wait for a driver that ends in no-driver
    QVERIFY2(r.exitCode == 12, r.out + r.err);
    QCOMPARE(r.lines.size(), 1);
    QCOMPARE(r.lines.at(0).value("exitName").toString(), QStringLiteral("port-taken"));
    // takenPorts names the port as it was given, whether that is the link or the device.
    QCOMPARE(r.lines.at(0).value("takenPorts").toArray(), QJsonArray{name});
    // nothing went down the line: the driver never answered anyone
    QCOMPARE(sim.console("status").contains(QLatin1String("jumps=0")), true);
    QCOMPARE(answers.count(), 0);
    // The holder still has the port after nuvctl ends, so nuvctl did not take it over.
    QVERIFY(holder.isOpen());
    holder.closePort();
}

void TestNuvctl::anotherProgramsLockFileLeavesThePortAlone_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("alive");
    // Each format is a way another program may write its lock file; the port must be seen as taken
    // in every one of them.
    for (const char *format : {"hdb", "text with newline", "text without newline", "binary",
                               "qt lock file", "by the device's link"})
        QTest::addRow("read, %s", format) << "read" << format << true;
    QTest::newRow("ports, hdb") << "ports"
                                << "hdb" << true;
    // The lock's process has ended, so the lock is stale and the read has to go ahead and succeed.
    QTest::newRow("read, hdb of a process that has ended") << "read"
                                                           << "hdb" << false;
}

// Another program's lock file names a running process: the port is its, as
// root too, and the lock file stays as it was. One whose process has ended is stale.
void TestNuvctl::anotherProgramsLockFileLeavesThePortAlone()
{
    QFETCH(QString, command);
    QFETCH(QString, format);
    QFETCH(bool, alive);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString lockDir = work.filePath("lock");
    QVERIFY(QDir().mkpath(lockDir));
    SimProcess sim({});
    QVERIFY(!sim.port().isEmpty());
    // the other program: a process of this test, running or ended
    QProcess other;
    // sleep gives a running process whose id goes into the lock file.
    other.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    QVERIFY(other.waitForStarted(5000));
    const qint64 pid = other.processId();
    // Killed and waited for, so the process id no longer belongs to a running process.
    if (!alive) {
        other.kill();
        QVERIFY(other.waitForFinished(5000));
    }
    // mid(5) drops "/dev/" from the pseudo-terminal's path.
    QString name = sim.port().mid(5); // pts/N
    if (format == QLatin1String("by the device's link")) {
        // the lock names the device; nuvctl is given a link to it
        const QString link = work.filePath("usb-FTDI_FT232R_A1B2-if00-port0");
        QVERIFY(QFile::link(sim.port(), link));
        name = link;
    }
    QByteArray bytes;
    // Fixed width: the id right-aligned in ten characters and then a newline, so 4321 becomes six
    // spaces, "4321" and "\n".
    if (format == QLatin1String("hdb") || format == QLatin1String("by the device's link"))
        bytes = QByteArray::number(pid).rightJustified(10, ' ') + '\n';
    else if (format == QLatin1String("text with newline"))
        bytes = QByteArray::number(pid) + '\n';
    else if (format == QLatin1String("text without newline"))
        bytes = QByteArray::number(pid);
    else if (format == QLatin1String("binary"))
        bytes = QByteArray(reinterpret_cast<const char *>(&pid), 4); // little-endian machine
    else
        bytes =
            QByteArray::number(pid) + "\nminicom\n" + QSysInfo::machineHostName().toUtf8() + '\n';
    // Named "LCK.." plus the device path after /dev/, with slashes turned into underscores:
    // /dev/pts/3 gives LCK..pts_3.
    const QString lockFile = lockDir + QStringLiteral("/LCK..") +
                             sim.port().mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
    writeFile(lockFile, bytes);

    // The link row passes nuvctl the link, while the lock file names the device itself.
    const QString port = format == QLatin1String("by the device's link") ? name : sim.port();
    bool possible = false;
    // Inside its own mount namespace the bound folder covers the system lock folder, so the real
    // lock files are left untouched.
    const Run r = nuvctlWithLockDir(lockDir, {command, "--port", port, "--json", "--timeout", "30"},
                                    &possible);
    if (!possible)
        QSKIP("no mount namespace of its own here");
    if (!alive) {
        // A stale lock does not stop the read, which succeeds with exit 0.
        QVERIFY2(r.exitCode == 0, r.out + r.err);
        return;
    }
    // refused at once, never the wait for a driver that ends in no-driver
    QVERIFY2(r.exitCode == 12, r.out + r.err);
    // last() is used because a refused port may be reported after other lines.
    QCOMPARE(r.lines.last().value("exitName").toString(), QStringLiteral("port-taken"));
    QCOMPARE(r.lines.last().value("takenPorts").toArray(), QJsonArray{port});
    // The refusal's message on stderr names the id that holds the lock.
    QVERIFY2(r.err.contains(QByteArray::number(pid)), r.err.constData());
    // the other program's lock, byte for byte; nothing went down its line
    QFile f(lockFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The other program's lock file must be unchanged byte for byte: not removed, not rewritten.
    QCOMPARE(f.readAll(), bytes);
    QVERIFY(sim.console("status").contains(QLatin1String("jumps=0")));
}

void TestNuvctl::portThatCanNeverOpenFailsAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("words");
    QTest::newRow("folder") << "folder"
                            << "read" << 13 << "it is a folder, not a serial port";
    // Every kind of path that can never be a serial port is refused at once as port-unusable (13),
    // before any wait for a driver.
    QTest::newRow("plain file") << "file"
                                << "read" << 13 << "it is a plain file, not a serial port";
    QTest::newRow("fifo") << "fifo"
                          << "program" << 13 << "it is a FIFO, not a serial port";
    QTest::newRow("no terminal") << "null"
                                 << "read" << 13 << "it is not a terminal";
    QTest::newRow("ports, no terminal") << "null"
                                        << "ports" << 13 << "it is not a terminal";
    // Over two fixtures, one good and one a folder, the whole lot is refused before it starts.
    QTest::newRow("lot over two fixtures, one a folder")
        << "folder"
        << "lot" << 13 << "it is a folder, not a serial port";
    QTest::newRow("upgrade in the bootloader, plain file")
        << "file"
        << "upgrade" << 13 << "it is a plain file, not a serial port";
    // Runs as nobody on a terminal only root may open; the message points to the dialout group.
    QTest::newRow("no access for the user") << "no access"
                                            << "read" << 13 << "is the user in the dialout group?";
    // A path that does not exist is no-adapter (3) rather than port-unusable, since the port may
    // yet appear.
    QTest::newRow("missing") << "missing"
                             << "read" << 3 << "no serial port";
}

void TestNuvctl::portThatCanNeverOpenFailsAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, command);
    QFETCH(int, exitCode);
    QFETCH(QString, words);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const passwd *nobody = ::getpwnam("nobody");
    const bool asNobody = kind == QLatin1String("no access");
    if (asNobody &&
        (::geteuid() != 0 || !nobody || QStandardPaths::findExecutable("setpriv").isEmpty()))
        QSKIP("runs nuvctl as nobody, which needs root, setpriv and that account");
    SimProcess sim({});
    QString port = work.filePath("port");
    // The "missing" kind leaves the path absent.
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(port));
    else if (kind == QLatin1String("file"))
        writeFile(port, "not a serial port\n");
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(port).constData(), 0600), 0);
    else if (kind == QLatin1String("null"))
        port = QStringLiteral("/dev/null");
    else if (asNobody)
        port = sim.port(); // a terminal root keeps to itself
    // Others may read and search the folder for nobody's sake, but the group gets nothing.
    QVERIFY(QFile::setPermissions(work.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                   QFileDevice::ExeOther));
    // A list is written so that program and lot have a readable file, and no file error comes
    // before the port check.
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    QStringList args{command};
    if (command == QLatin1String("program") || command == QLatin1String("lot"))
        args << list;
    if (command == QLatin1String("upgrade")) {
        QVERIFY(HexWriter::writeFile(work.filePath("fw.hex"), HexWriter::sampleImage(4096, 7),
                                     0x08000000));
        args << work.filePath("fw.hex") << "--bootloader"
             << "--yes";
    }
    // The lot also gets the simulator's good port, so it really is a lot over two fixtures with
    // one unusable.
    if (command == QLatin1String("lot"))
        args << "--lot"
             << "L-U"
             << "--qty"
             << "2"
             << "--port" << sim.port();
    // a long time-out: only a refusal at once ends the run within the test's bound
    args << "--port" << port << "--json"
         << "--timeout"
         << "600";
    Run r;
    if (asNobody) {
        // Mode 0600 on the root-owned pseudo-terminal, so nobody cannot open it.
        QCOMPARE(::chmod(QFile::encodeName(sim.port()).constData(), 0600), 0);
        QProcess p;
        p.setWorkingDirectory(work.path());
        // --clear-groups leaves nobody without dialout or any other supplementary group.
        p.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                            QStringLiteral("--regid=%1").arg(nobody->pw_gid), "--clear-groups",
                            "--inh-caps=-all", "env", "HOME=" + work.path(), binary("nuvctl")} +
                    args);
        QVERIFY(p.waitForStarted(5000));
        p.closeWriteChannel();
        // The 30 s bound is far below the 600 s --timeout, so only a refusal at once can pass.
        r = finish(p, 30000);
    } else {
        r = nuvctl(args, 30000);
    }
    QVERIFY2(r.exitCode == exitCode, r.out + r.err);
    const QJsonObject result = r.lines.last();
    // last() because a lot may report before its final line.
    QCOMPARE(result.value("exit").toInt(), exitCode);
    QVERIFY2(result.value("message").toString().contains(words), r.out.constData());
    if (exitCode == 13) {
        QCOMPARE(result.value("exitName").toString(), QStringLiteral("port-unusable"));
        QCOMPARE(result.value("unusablePorts").toArray(), QJsonArray{port});
    }
    // the simulated adapter beside it was never asked anything
    QVERIFY(sim.console("log").trimmed() == QLatin1String("OK"));
}

void TestNuvctl::portsTextEscapesControlCharacters()
{
    QTemporaryDir work;
    SimProcess sim({});
    QVERIFY(!sim.port().isEmpty());
    // a name that would turn the terminal red and ring its bell
    const QString link = work.filePath(QStringLiteral("usb-\x1b[31mRED\x07-port0"));
    QVERIFY(QFile::link(sim.port(), link));
    const Run r = nuvctl({"ports", "--port", link});
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    QVERIFY2(!r.out.contains('\x1b') && !r.out.contains('\x07'), r.out.constData());
    // Each control character is printed as a \x escape: ESC becomes "\x1b" and BEL becomes "\x07".
    QVERIFY2(r.out.contains("usb-\\x1b[31mRED\\x07-port0\tdriver"), r.out.constData());
    // Stderr must not carry the raw escape either.
    QVERIFY(!r.err.contains('\x1b'));
}

void TestNuvctl::settingsNeverWrittenThroughALink_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to another file") << "link";
    QTest::newRow("link to no file yet") << "dangling";
    QTest::newRow("folder") << "folder";
    QTest::newRow("fifo") << "fifo";
}

void TestNuvctl::settingsNeverWrittenThroughALink()
{
    QFETCH(QString, kind);
    QTemporaryDir work;
    // A one-driver lot; it must be refused before the lot begins, so the driver is never touched.
    SimProcess sim(
        {"--lot", driverFile(work.path(), "a.json", "VQWB82405A00417"), "--lot-dwell", kNoDwell});
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    const QString settings = work.filePath("station.ini");
    const QString target = work.filePath("passwd");
    // This text is in the link's target, so any write through the link would show when it is read
    // back.
    const QByteArray targetText = "root:x:0:0:root:/root:/bin/bash\n";
    if (kind == QLatin1String("link")) {
        writeFile(target, targetText);
        QVERIFY(QFile::link(target, settings));
    } else if (kind == QLatin1String("dangling")) {
        // The link points at a file that does not exist yet; if nuvctl wrote through the link, the
        // file would appear.
        QVERIFY(QFile::link(target, settings));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(settings));
    } else {
        QCOMPARE(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    }
    const Run r = nuvctl({"lot", list, "--lot", "L-S", "--qty", "1", "--port", sim.port(),
                          "--settings", settings, "--data-folder", work.filePath("data"), "--json"},
                         30000);
    // Refused as a usage error (2), before any driver is asked anything.
    QVERIFY2(r.exitCode == 2, r.out + r.err);
    QVERIFY2(r.lines.last().value("message").toString().contains(
                 kind == QLatin1String("link") || kind == QLatin1String("dangling")
                     ? QStringLiteral("is a symbolic link")
                     : QStringLiteral("is not a regular file")),
             r.out.constData());
    // nothing written: not the link's target, no lot started
    if (kind == QLatin1String("link")) {
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), targetText);
    }
    if (kind == QLatin1String("dangling"))
        QVERIFY(!QFileInfo::exists(target));
    // A bare "OK" from the console log means the driver received no command.
    QVERIFY(sim.console("log").trimmed() == QLatin1String("OK"));
}

void TestNuvctl::recordsStoreThatIsTheSpoolRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("otherStores");
    // Each way of naming the spool is tried against both the folder's own spool and another
    // store's spool in the same folder.
    for (bool other : {false, true}) {
        const char *whose = other ? "another store's spool" : "the folder's spool";
        QTest::addRow("%s: its path", whose) << "path" << other;
        QTest::addRow("%s: a link to it", whose) << "link" << other;
        QTest::addRow("%s: another name of it", whose) << "hard link" << other;
    }
}

void TestNuvctl::recordsStoreThatIsTheSpoolRefused()
{
    QFETCH(QString, how);
    QFETCH(bool, otherStores);
    QTemporaryDir work;
    SimProcess sim(
        {"--lot", driverFile(work.path(), "a.json", "VQWB82405A00417"), "--lot-dwell", kNoDwell});
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    const QString data = work.filePath("data");
    QVERIFY(QDir().mkpath(data));
    // another station's store keeps its waiting records in a spool of its own here
    const QString spool =
        otherStores ? RecordsConfig::spoolFile(
                          data, RecordsTarget::sqlite(work.filePath("other-station.sqlite")))
                    : RecordsConfig::spoolFile(data);
    // Created as a database beforehand, so the other store's spool already exists as a real file
    // when nuvctl compares paths.
    if (otherStores) {
        RecordsStore made;
        QVERIFY(made.open(RecordsTarget::sqlite(spool)));
        made.close();
    }
    QString store = spool;
    if (how == QLatin1String("link")) {
        store = work.filePath("store.sqlite");
        QVERIFY(QFile::link(spool, store));
    } else if (how == QLatin1String("hard link")) {
        RecordsStore made;
        QVERIFY(made.open(RecordsTarget::sqlite(spool)));
        made.close();
        store = work.filePath("store.sqlite");
        // A second name for the same file, which only a comparison of the files themselves can
        // tell apart from a different file.
        QCOMPARE(::link(QFile::encodeName(spool).constData(), QFile::encodeName(store).constData()),
                 0);
    }
    const Run r = nuvctl({"lot", list, "--lot", "L-R", "--qty", "1", "--port", sim.port(),
                          "--data-folder", data, "--records", store, "--json"},
                         30000);
    // Refused as a usage error (2), with a message that calls the store the spool file.
    QVERIFY2(r.exitCode == 2, r.out + r.err);
    QVERIFY2(
        r.lines.last().value("message").toString().contains(QStringLiteral("is the spool file")),
        r.out.constData());
    // refused before the lot: no driver touched, no log begun
    QVERIFY(sim.console("log").trimmed() == QLatin1String("OK"));
    // No .csv in the data folder means no lot log was begun.
    QVERIFY(QDir(data).entryList({"*.csv"}, QDir::Files).isEmpty());
}

void TestNuvctl::unreadableFiles_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("kind");
    // Twelve rows: each command meets a missing path, a folder, a FIFO and a file with no usable
    // content.
    for (const char *command : {"program", "upgrade", "lot"})
        for (const char *kind : {"missing", "folder", "fifo", "garbage"})
            QTest::addRow("%s %s", command, kind) << command << kind;
}

void TestNuvctl::unreadableFiles()
{
    QFETCH(QString, command);
    QFETCH(QString, kind);
    QTemporaryDir work;
    const QString path = work.filePath("file");
    // For "missing" nothing is created.
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("garbage"))
        writeFile(path, "not a configuration\n");
    // no driver is needed to find the file unusable, and none is touched
    QStringList args{command, path, "--port", work.filePath("no-tty"), "--json"};
    // A lot also needs its name and quantity, so that only the file can be the reason for the
    // refusal.
    if (command == QLatin1String("lot"))
        args << "--lot"
             << "L-1"
             << "--qty"
             << "2";
    const Run r = nuvctl(args, 15000);
    // file-unreadable (9), named in the first result line.
    QVERIFY2(r.exitCode == 9, r.out + r.err);
    QCOMPARE(r.lines.at(0).value("exitName").toString(), QStringLiteral("file-unreadable"));
}

void TestNuvctl::upgrade_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("upgradeResult");
    QTest::addColumn<QString>("message");
    // upgradeResult is -1 when no upgrade began: a declined confirmation ends as needs-yes (10).
    QTest::newRow("upgraded") << QStringList{} << true << 0 << 0 << QString();
    // Without --yes the confirmation box is refused, and the message carries the box's title.
    QTest::newRow("not confirmed") << QStringList{} << false << 10 << -1 << "Ready to Program";
    // the second block's acknowledge never comes: the verification fails (32)
    QTest::newRow("acknowledge lost")
        << QStringList{"--lost-write-ack", "2"} << true << 8 << 32 << "flash verification failed";
    // the protection goes, the unit must be power cycled before it takes an image (16)
    QTest::newRow("read-protected chip")
        << QStringList{"--read-protected"} << true << 8 << 16 << "upgrade failed (16)";
}

void TestNuvctl::upgrade()
{
    QFETCH(QStringList, simArgs);
    QFETCH(bool, yes);
    QFETCH(int, exitCode);
    QFETCH(int, upgradeResult);
    QFETCH(QString, message);
    QTemporaryDir work;
    const QString hex = work.filePath("fw.hex");
    // A sample image of 4096 bytes at the flash's start address, used for all rows.
    QVERIFY(HexWriter::writeFile(hex, HexWriter::sampleImage(4096, 7), 0x08000000));
    SimProcess sim(simArgs);
    QVERIFY(!sim.port().isEmpty());
    QStringList args{"upgrade", hex, "--port", sim.port(), "--json"};
    if (yes)
        args << "--yes";
    const Run r = nuvctl(args);
    QVERIFY2(r.exitCode == exitCode, r.out + r.err);
    QCOMPARE(r.lines.size(), 1);
    const QJsonObject result = r.lines.at(0);
    // The numeric result of the upgrade: 0 on success, the row's code otherwise.
    QCOMPARE(result.value("upgradeResult").toInt(), upgradeResult);
    // The driver's barcode is read before the upgrade and reported with its result.
    QCOMPARE(result.value("barcode").toString(), QStringLiteral("VQWB82405A00417"));
    QVERIFY2(result.value("message").toString().contains(message), r.out.constData());
    if (exitCode == 0) // progress, on its own stream
        QVERIFY2(r.err.contains(progressEvent("Verifying STM chip...", 100)), r.err.constData());
    // what the window's box says, answered by --yes, in a terminal's words
    if (upgradeResult == 16) {
        QVERIFY(r.err.contains("Flash-protect disabled: Flash protection has been disabled."));
        QVERIFY2(r.err.contains("run nuvctl upgrade again"), r.err.constData());
        // The box's text is reworded for a terminal, with no mention of a button to press.
        QVERIFY(!r.err.contains("button"));
    }
}

void TestNuvctl::upgradeInBootloader_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("upgradeResult");
    QTest::addColumn<QString>("message");
    QTest::newRow("unit in its bootloader")
        << QStringList{"--in-bootloader"} << true << 0 << 0 << QString();
    QTest::newRow("not confirmed")
        << QStringList{"--in-bootloader"} << false << 10 << -1 << "Ready to Program";
    QTest::newRow("acknowledge lost") << QStringList{"--in-bootloader", "--lost-write-ack", "2"}
                                      << true << 8 << 32 << "flash verification failed";
}

void TestNuvctl::upgradeInBootloader()
{
    QFETCH(QStringList, simArgs);
    QFETCH(bool, yes);
    QFETCH(int, exitCode);
    QFETCH(int, upgradeResult);
    QFETCH(QString, message);
    QTemporaryDir work;
    const QString hex = work.filePath("fw.hex");
    // The same sample image as upgrade(), so the two commands differ only in how they reach the
    // unit.
    QVERIFY(HexWriter::writeFile(hex, HexWriter::sampleImage(4096, 7), 0x08000000));
    SimProcess sim(simArgs);
    QVERIFY(!sim.port().isEmpty());
    QStringList args{"upgrade", hex, "--bootloader", "--port", sim.port(), "--json"};
    if (yes)
        args << "--yes";
    const Run r = nuvctl(args);
    QVERIFY2(r.exitCode == exitCode, r.out + r.err);
    QCOMPARE(r.lines.size(), 1);
    const QJsonObject result = r.lines.at(0);
    QCOMPARE(result.value("upgradeResult").toInt(), upgradeResult);
    // No barcode is read in the bootloader, so the result line names the port.
    QCOMPARE(result.value("port").toString(), sim.port());
    QVERIFY2(result.value("message").toString().contains(message), r.out.constData());
    // nothing was asked of a driver: no read, no jump request; an image
    // that went in whole was started
    const QString status = sim.console("status");
    QVERIFY2(status.startsWith(QLatin1String("OK")) && status.contains(QLatin1String("jumps=0")),
             qPrintable(status));
    // After an image that went in whole, the unit is started and its status no longer says
    // bootloader; after a failure it stays there.
    QCOMPARE(status.contains(QLatin1String("bootloader")), exitCode != 0);
    // --bootloader skips the wait for a driver altogether.
    QVERIFY2(!r.err.contains("waiting for a driver"), r.err.constData());
}

void TestNuvctl::gangUpgradeGoesOnPastAPulledAdapter()
{
    QTemporaryDir work;
    const QString hex = work.filePath("fw.hex");
    // long enough on a paced line to pull an adapter while it is written
    QVERIFY(HexWriter::writeFile(hex, HexWriter::sampleImage(24 * 1024, 5), 0x08000000));
    // --pace runs the simulated line at its own rate, so a 24 KiB image takes long enough to pull
    // an adapter part way through.
    SimProcess sim({"--adapters", "3", "--in-bootloader", "--pace"});
    QCOMPARE(sim.ports().size(), 3);
    // Every simulator port gets a --port of its own, which makes them one gang of three fixtures.
    QStringList args{"upgrade", hex, "--bootloader", "--yes", "--json"};
    for (const QString &port : sim.ports())
        args << "--port" << port;
    QProcess p;
    start(p, args);
    // adapter 2 goes once its first block is being written (Write Memory: 31)
    QVERIFY(QTest::qWaitFor(
        [&] { return sim.console("bootlog 2").split(' ').contains(QLatin1String("31")); }, 30000));
    // The console's exact reply confirms the pull happened while nuvctl was writing.
    QCOMPARE(sim.console("pull 2"), QStringLiteral("OK pulled"));
    const Run r = finish(p, 60000);
    QVERIFY2(r.exitCode == 8, r.out + r.err);
    // One result line per fixture and then a summary.
    QCOMPARE(r.lines.size(), 4);
    QMap<QString, QJsonObject> byPort;
    // The fixtures' lines may arrive in any order, so they are looked up by port.
    for (int i = 0; i < 3; ++i)
        byPort.insert(r.lines.at(i).value("fixture").toString(), r.lines.at(i));
    QCOMPARE(byPort.keys().size(), 3);
    for (int n = 1; n <= 3; ++n) {
        const QJsonObject line = byPort.value(sim.ports().at(n - 1));
        QCOMPARE(line.value("command").toString(), QStringLiteral("upgrade"));
        QCOMPARE(line.value("verified").toBool(), n != 2);
        // Only the pulled adapter fails (8); the others report 0 and were verified.
        QCOMPARE(line.value("exit").toInt(), n == 2 ? 8 : 0);
        if (n == 2) {
            QVERIFY(line.value("upgradeResult").toInt() != 0);
            // The pulled unit's message names --bootloader, the option for recovering a unit left
            // in its bootloader.
            QVERIFY2(line.value("message").toString().contains("--bootloader"), r.out.constData());
            continue;
        }
        QCOMPARE(line.value("upgradeResult").toInt(), 0);
        // verified in whole and started: Read Memory then Go
        const QStringList boot = bootloaderCommands(sim, n);
        QVERIFY2(boot.contains("11") && boot.last() == QLatin1String("21"),
                 qPrintable(boot.join(' ')));
        QVERIFY(!sim.console("status " + QByteArray::number(n)).contains("bootloader"));
    }
    // The summary comes last, with counts of fixtures, upgraded and failed, and the gang's exit
    // code.
    const QJsonObject summary = r.lines.at(3);
    QCOMPARE(summary.value("fixtures").toInt(), 3);
    QCOMPARE(summary.value("upgraded").toInt(), 2);
    QCOMPARE(summary.value("failed").toInt(), 1);
    QCOMPARE(summary.value("exit").toInt(), 8);
}

void TestNuvctl::gangUpgradeIsRecordedAndInHistory()
{
    QTemporaryDir work;
    const QString hex = work.filePath("fw.hex");
    const QByteArray image = HexWriter::sampleImage(4096, 9);
    QVERIFY(HexWriter::writeFile(hex, image, 0x08000000));
    // SHA-256 of the image bytes rather than of the HEX text, as hex digits; the result lines and
    // the history must give the same value.
    const QString sha =
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex());
    const QStringList barcodes{"VQWB82405A00501", "VQWB82405A00502"};
    SimProcess sim({"--adapters", "2", "--driver",
                    driverFile(work.path(), "a.json", barcodes.at(0)), "--driver",
                    driverFile(work.path(), "b.json", barcodes.at(1))});
    QCOMPARE(sim.ports().size(), 2);
    const QString store = work.filePath("records.sqlite");
    const QString data = work.filePath("data");
    // Without --bootloader each unit runs its firmware and is asked to jump first, hence jumps=1
    // below.
    const Run r = nuvctl({"upgrade", hex, "--port", sim.ports().at(0), "--port", sim.ports().at(1),
                          "--yes", "--json", "--data-folder", data, "--records", store});
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    QCOMPARE(r.lines.size(), 3);
    for (int i = 0; i < 2; ++i) {
        const QJsonObject line = r.lines.at(i);
        // n indexes ports from 0; the simulator numbers adapters from 1, hence n + 1.
        const int n = sim.ports().indexOf(line.value("fixture").toString());
        QVERIFY2(n >= 0, r.out.constData());
        QCOMPARE(line.value("barcode").toString(), barcodes.at(n));
        QVERIFY(!line.value("firmwareBefore").toString().isEmpty());
        QVERIFY2(!line.value("firmwareAfter").toString().isEmpty(), r.out.constData());
        QCOMPARE(line.value("verified").toBool(), true);
        QCOMPARE(line.value("recorded").toBool(), true);
        QCOMPARE(line.value("imageSha256").toString(), sha);
        // one jump request each, the image verified and started
        QVERIFY(sim.console("status " + QByteArray::number(n + 1)).contains("jumps=1"));
        QCOMPARE(bootloaderCommands(sim, n + 1).last(), QStringLiteral("21"));
    }
    QCOMPARE(r.lines.at(2).value("upgraded").toInt(), 2);

    const Run table = nuvctl({"history", barcodes.at(1), "--records", store});
    QVERIFY2(table.exitCode == 0, table.out + table.err);
    // The text table shows the first 12 hex digits of the hash, the port and the word "verified".
    QVERIFY2(table.out.contains("Firmware upgrades") &&
                 table.out.contains(sha.left(12).toLatin1()) &&
                 table.out.contains(sim.ports().at(1).toUtf8()) && table.out.contains("verified"),
             table.out.constData());
    const Run json = nuvctl({"history", barcodes.at(0), "--records", store, "--json"});
    QVERIFY2(json.exitCode == 0, json.out + json.err);
    // One line: the only record for this barcode is its upgrade.
    QCOMPARE(json.lines.size(), 1);
    const QJsonObject up = json.lines.at(0);
    QCOMPARE(up.value("kind").toString(), QStringLiteral("upgrade"));
    QCOMPARE(up.value("command").toString(), QStringLiteral("history"));
    QCOMPARE(up.value("exit").toInt(), 0);
    QCOMPARE(up.value("imageSha256").toString(), sha);
    QCOMPARE(up.value("upgradeResult").toInt(), 0);
    QCOMPARE(up.value("port").toString(), sim.ports().at(0));
    // firmwareBefore must match whichever result line belonged to port 0, since the lines may come
    // in either order.
    QCOMPARE(up.value("firmwareBefore").toString(),
             r.lines.at(0).value("fixture") == sim.ports().at(0)
                 ? r.lines.at(0).value("firmwareBefore").toString()
                 : r.lines.at(1).value("firmwareBefore").toString());
    QVERIFY(!up.value("firmwareAfter").toString().isEmpty());
}

void TestNuvctl::signalDuringGangUpgradeWaitsForEveryUnit()
{
    QTemporaryDir work;
    const QString hex = work.filePath("fw.hex");
    QVERIFY(HexWriter::writeFile(hex, HexWriter::sampleImage(16384, 4), 0x08000000));
    SimProcess sim({"--adapters", "2", "--in-bootloader", "--pace"});
    QCOMPARE(sim.ports().size(), 2);
    QProcess p;
    start(p, {"upgrade", hex, "--bootloader", "--yes", "--json", "--port", sim.ports().at(0),
              "--port", sim.ports().at(1)});
    // Waits for a Write Memory command on adapter 2 before sending SIGTERM, so the signal arrives
    // while an image is being written.
    QVERIFY(QTest::qWaitFor(
        [&] { return sim.console("bootlog 2").split(' ').contains(QLatin1String("31")); }, 30000));
    ::kill(pid_t(p.processId()), SIGTERM);
    const Run r = finish(p, 60000);
    // 143 is 128 plus SIGTERM's 15, the code a shell gives for that signal.
    QVERIFY2(r.exitCode == 143, r.out + r.err);
    QCOMPARE(r.lines.size(), 3);
    // both units written whole, verified and started before the run ended
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(r.lines.at(i).value("verified").toBool(), true);
        QVERIFY(!sim.console("status " + QByteArray::number(i + 1)).contains("bootloader"));
    }
    // The summary names the signal that was held until both units were safe.
    QCOMPARE(r.lines.at(2).value("deferredSignal").toString(), QStringLiteral("SIGTERM"));
    QCOMPARE(r.lines.at(2).value("upgraded").toInt(), 2);
}

void TestNuvctl::gangUpgradeNotRecordedIsSaid_data()
{
    QTest::addColumn<bool>("spoolCanKeep");
    QTest::newRow("a store that is no database: kept in the spool") << true;
    QTest::newRow("neither store nor spool can keep them") << false;
}

// Every unit upgraded is traceable, or the run says it is not: the records go
// through the spool, as on one port, and only what nothing kept is not recorded.
void TestNuvctl::gangUpgradeNotRecordedIsSaid()
{
    QFETCH(bool, spoolCanKeep);
    QTemporaryDir work;
    const QString hex = work.filePath("fw.hex");
    QVERIFY(HexWriter::writeFile(hex, HexWriter::sampleImage(4096, 2), 0x08000000));
    const QString store = work.filePath("notes.sqlite");
    const QString data = work.filePath("data");
    // The spool nuvctl uses for this store inside the data folder.
    const QString spoolPath = RecordsConfig::spoolFile(data, RecordsTarget::sqlite(store));
    QFile notes(store);
    if (spoolCanKeep) {
        // The store path holds a text file of 12 bytes that is not a database; the records have to
        // go to the spool and leave it alone.
        QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("shift notes\n") > 0);
        notes.close();
    } else {
        // The store and its spool are both folders, so neither can be opened.
        QVERIFY(QDir().mkpath(store));
        QVERIFY(QDir().mkpath(spoolPath));
    }
    SimProcess sim({"--adapters", "2", "--in-bootloader"});
    QCOMPARE(sim.ports().size(), 2);
    const Run r =
        nuvctl({"upgrade", hex, "--bootloader", "--yes", "--json", "--port", sim.ports().at(0),
                "--port", sim.ports().at(1), "--data-folder", data, "--records", store});
    // Exit 1 when upgrades went unrecorded, even though every unit was verified.
    QVERIFY2(r.exitCode == (spoolCanKeep ? 0 : 1), r.out + r.err);
    QCOMPARE(r.lines.size(), 3);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(r.lines.at(i).value("verified").toBool(), true);
        // The default passed to toBool is the wrong answer, so a missing "recorded" key fails the
        // comparison.
        QCOMPARE(r.lines.at(i).value("recorded").toBool(!spoolCanKeep), spoolCanKeep);
        QCOMPARE(r.lines.at(i).value("recordError").toString().isEmpty(), spoolCanKeep);
    }
    if (!spoolCanKeep) {
        QCOMPARE(r.lines.at(2).value("notRecorded").toInt(), 2);
        return;
    }
    QVERIFY(!r.lines.at(2).contains("notRecorded"));
    // the notes are left as they were; the records wait in the spool for a store
    QCOMPARE(notes.size(), qint64(12));
    RecordsStore spool;
    QVERIFY(spool.open(RecordsTarget::sqlite(spoolPath)));
    // Both upgrades wait in the spool.
    QCOMPARE(spool.oldestUpgrades(10).size(), 2);
}

void TestNuvctl::upgradeOnOnePortIsRecorded_data()
{
    QTest::addColumn<QString>("store"); // answers, locked (kept in the spool), nowhere
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the store answers") << "answers" << 0;
    QTest::newRow("the store locked: kept in the spool") << "locked" << 0;
    QTest::newRow("neither store nor spool can keep it") << "nowhere" << 1;
}

// The unit upgraded on one port is traceable too, or the run says it is not.
void TestNuvctl::upgradeOnOnePortIsRecorded()
{
    QFETCH(QString, store);
    QFETCH(int, exitCode);
    QTemporaryDir work;
    const QString hex = work.filePath("fw.hex");
    const QByteArray image = HexWriter::sampleImage(4096, 5);
    QVERIFY(HexWriter::writeFile(hex, image, 0x08000000));
    const QString path = work.filePath("records.sqlite");
    const QString data = work.filePath("data");
    const RecordsTarget target = RecordsTarget::sqlite(path);
    const QString spoolPath = RecordsConfig::spoolFile(data, target);
    QScopedPointer<StoreLock> lock;
    if (store == QLatin1String("locked")) {
        RecordsStore made;
        // Created first, so the lock can be taken on an existing store.
        QVERIFY(made.open(target));
        made.close();
        // The lock is held for the whole run; nuvctl has to fall back to the spool.
        lock.reset(new StoreLock(target));
        QVERIFY2(lock->held(), qPrintable(lock->error()));
    } else if (store == QLatin1String("nowhere")) {
        QVERIFY(QDir().mkpath(path));
        QVERIFY(QDir().mkpath(spoolPath));
    }
    SimProcess sim({});
    QVERIFY(!sim.port().isEmpty());
    const Run r = nuvctl({"upgrade", hex, "--port", sim.port(), "--yes", "--json", "--data-folder",
                          data, "--records", path});
    QVERIFY2(r.exitCode == exitCode, r.out + r.err);
    QCOMPARE(r.lines.size(), 1);
    const QJsonObject line = r.lines.at(0);
    QCOMPARE(line.value("upgradeResult").toInt(), 0);
    // recorded is true whenever the exit code is 0, including when the record waits in the spool.
    QCOMPARE(line.value("recorded").toBool(), exitCode == 0);
    if (exitCode != 0) {
        QVERIFY2(!line.value("recordError").toString().isEmpty(), r.out.constData());
        QVERIFY2(line.value("message").toString().contains("the upgrade record was NOT stored"),
                 r.out.constData());
        return;
    }
    // Releases the store, so that the later run can send the spooled record on.
    lock.reset();
    if (store == QLatin1String("locked")) {
        // it waits in the spool for the store; the next run sends it on
        RecordsStore spool;
        QVERIFY(spool.open(RecordsTarget::sqlite(spoolPath)));
        QCOMPARE(spool.oldestUpgrades(10).size(), 1);
        spool.close();
        // Any later run with the same data folder and store, a read here, sends the waiting record
        // on.
        const Run again = nuvctl(
            {"read", "--port", sim.port(), "--json", "--data-folder", data, "--records", path});
        // After that run, history finds the upgrade in the store itself.
        QVERIFY2(again.exitCode == 0, again.out + again.err);
    }
    const Run json = nuvctl({"history", "VQWB82405A00417", "--records", path, "--json"});
    QVERIFY2(json.exitCode == 0, json.out + json.err);
    QCOMPARE(json.lines.size(), 1);
    const QJsonObject up = json.lines.at(0);
    QCOMPARE(up.value("kind").toString(), QStringLiteral("upgrade"));
    QCOMPARE(up.value("upgradeResult").toInt(), 0);
    QCOMPARE(up.value("port").toString(), sim.port());
    QVERIFY(!up.value("firmwareBefore").toString().isEmpty());
    QCOMPARE(
        up.value("imageSha256").toString(),
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()));
}

void TestNuvctl::gangUpgradeRefusesTheImageOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("outside the flash") << "outside"
                                       << "does not fit the flash";
    QTest::newRow("not a HEX file") << "junk"
                                    << "no Intel HEX record in it";
}

void TestNuvctl::gangUpgradeRefusesTheImageOnce()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir work;
    const QString hex = work.filePath("fw.hex");
    if (kind == QLatin1String("outside")) {
        // 0x20000000 lies outside the 0x08000000 flash range, so the image cannot fit.
        QVERIFY(HexWriter::writeFile(hex, HexWriter::sampleImage(4096, 3), 0x20000000));
    } else {
        QFile f(hex);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("this is no firmware\n");
    }
    SimProcess sim({"--adapters", "3", "--in-bootloader"});
    QCOMPARE(sim.ports().size(), 3);
    QStringList args{"upgrade", hex, "--bootloader", "--yes", "--json"};
    for (const QString &port : sim.ports())
        args << "--port" << port;
    const Run r = nuvctl(args);
    // Refused once for the whole gang: a single result line, no fixture key, and no bootloader
    // command on any adapter.
    QVERIFY2(r.exitCode == 9, r.out + r.err);
    QCOMPARE(r.lines.size(), 1);
    QVERIFY2(r.lines.at(0).value("message").toString().contains(why), r.out.constData());
    QVERIFY(!r.lines.at(0).contains("fixture"));
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(bootloaderCommands(sim, n), QStringList());
}

void TestNuvctl::refusedFirmwareSendsNoJump_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::newRow("junk") << "junk"
                          << "no Intel HEX record in it";
    // 3 GiB is 3 × 1024 × 1024 × 1024 = 3221225472 bytes, the number the message must quote.
    QTest::newRow("3 GB sparse file") << "sparse"
                                      << "3221225472 bytes, more than";
    QTest::newRow("bad checksum") << "checksum"
                                  << "line 3: checksum error";
}

void TestNuvctl::refusedFirmwareSendsNoJump()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir work;
    QFile file(work.filePath("fw.hex"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    if (kind == QLatin1String("sparse")) {
        // resize() extends the file without writing its contents, so the test needs no real 3 GiB
        // of disk.
        QVERIFY(file.resize(3LL * 1024 * 1024 * 1024));
    } else if (kind == QLatin1String("checksum")) {
        QByteArray text = HexWriter::toHex(HexWriter::sampleImage(4096, 7), 0x08000000);
        // The first ':' is at 0; the next search from 1 finds the second record, and one more
        // search finds the third.
        const int third = text.indexOf(':', text.indexOf(':', 1) + 1);
        text[third + 12] = text.at(third + 12) == '0' ? '1' : '0';
        file.write(text);
    } else {
        // Plain text with no Intel HEX record in it.
        file.write("Release notes, firmware 2.2\n\nFixes the NTC derating.\n");
    }
    file.close();
    SimProcess sim({});
    QVERIFY(!sim.port().isEmpty());
    const Run r = nuvctl({"upgrade", file.fileName(), "--port", sim.port(), "--yes", "--json"});
    QVERIFY2(r.exitCode == 9, r.out + r.err);
    QCOMPARE(r.lines.at(0).value("exitName").toString(), QStringLiteral("file-unreadable"));
    QVERIFY2(r.lines.at(0).value("message").toString().contains(why), r.out.constData());
    const QString status = sim.console("status");
    // The unit was asked nothing and stays running its firmware: no jump request and no
    // bootloader.
    QVERIFY2(status.startsWith(QLatin1String("OK")) && status.contains(QLatin1String("jumps=0")) &&
                 !status.contains(QLatin1String("bootloader")),
             qPrintable(status));
}

void TestNuvctl::imageOutsideTheFlashLeavesTheUnitUntouched_data()
{
    QTest::addColumn<quint32>("address");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("inBootloader"); // the unit, and --bootloader given

    // The flash runs from 0x08000000 to 0x0801FFFF, 128 KiB, so 200 KiB from its start overruns
    // it.
    QTest::newRow("200 KiB into 128 KiB") << 0x08000000u << 200 * 1024 << false;
    QTest::newRow("64 KiB at 0x08100000") << 0x08100000u << 65536 << false;
    QTest::newRow("4 KiB at 0x20000000") << 0x20000000u << 4096 << false;
    QTest::newRow("64 KiB at 0x0") << 0x0u << 65536 << false;
    QTest::newRow("64 KiB at 0x00010000") << 0x10000u << 65536 << false;
    // 0x0801F001 plus 4096 bytes ends at 0x08020000, one byte past the last flash address
    // 0x0801FFFF.
    QTest::newRow("one byte past the flash's end") << 0x0801F001u << 4096 << false;
    QTest::newRow("200 KiB, unit in its bootloader") << 0x08000000u << 200 * 1024 << true;
    QTest::newRow("64 KiB at 0x0, unit in its bootloader") << 0x0u << 65536 << true;
}

void TestNuvctl::imageOutsideTheFlashLeavesTheUnitUntouched()
{
    QFETCH(quint32, address);
    QFETCH(int, size);
    QFETCH(bool, inBootloader);
    QTemporaryDir work;
    const QString hex = work.filePath("fw.hex");
    // The row's size at the row's address, so the whole image lies where the row says.
    QVERIFY(HexWriter::writeFile(hex, HexWriter::sampleImage(size, 7), address));
    SimProcess sim(inBootloader ? QStringList{"--in-bootloader"} : QStringList{});
    QVERIFY(!sim.port().isEmpty());
    QStringList args{"upgrade", hex, "--port", sim.port(), "--yes", "--json"};
    if (inBootloader)
        args << "--bootloader";
    const Run r = nuvctl(args, 30000);
    QVERIFY2(r.exitCode == 9, r.out + r.err);
    QCOMPARE(r.lines.at(0).value("exitName").toString(), QStringLiteral("file-unreadable"));
    QVERIFY2(r.lines.at(0).value("message").toString().contains(
                 "does not fit the flash (0x08000000 to 0x0801FFFF, 128 KiB)"),
             r.out.constData());
    // nothing reached the unit: no read, no jump request, no bootloader command
    const QString status = sim.console("status");
    QVERIFY2(status.startsWith(QLatin1String("OK")) && status.contains(QLatin1String("jumps=0")),
             qPrintable(status));
    // A unit that started in its bootloader stays there untouched; one that runs its firmware was
    // never sent there.
    QCOMPARE(status.contains(QLatin1String("bootloader")), inBootloader);
    QCOMPARE(sim.console("log").trimmed(), QStringLiteral("OK"));
    QCOMPARE(bootloaderCommands(sim), QStringList());
}

void TestNuvctl::failedUpgradeLeavesTheUnitToRecover_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("firstResult");
    QTest::addColumn<int>("secondExit");
    QTest::addColumn<int>("secondResult");

    // the second attempt follows at once, no power cycle between: the
    // bootloader is still synchronised
    QTest::newRow("write not acknowledged, then recovered")
        << QStringList{"--lost-write-ack", "2"} << 32 << 0 << 0;
    // The page keeps failing to erase, so both attempts end in 16 and exit 8.
    QTest::newRow("a page that no longer erases, tried again")
        << QStringList{"--bad-page", "40"} << 16 << 8 << 16;
}

void TestNuvctl::failedUpgradeLeavesTheUnitToRecover()
{
    QFETCH(QStringList, simArgs);
    QFETCH(int, firstResult);
    QFETCH(int, secondExit);
    QFETCH(int, secondResult);
    QTemporaryDir work;
    const QString hex = work.filePath("fw.hex");
    QVERIFY(HexWriter::writeFile(hex, HexWriter::sampleImage(4096, 7), 0x08000000));
    SimProcess sim(simArgs);
    QVERIFY(!sim.port().isEmpty());

    const Run first = nuvctl({"upgrade", hex, "--port", sim.port(), "--yes", "--json"});
    QVERIFY2(first.exitCode == 8, first.out + first.err);
    QCOMPARE(first.lines.at(0).value("upgradeResult").toInt(), firstResult);
    // The exact recovery command line, with the HEX path and the port, must appear in the message.
    const QString recover =
        QStringLiteral("nuvctl upgrade %1 --port %2 --bootloader").arg(hex, sim.port());
    QVERIFY2(first.lines.at(0).value("message").toString().contains(
                 "the unit stays in its bootloader, its firmware not started; keep it powered and "
                 "recover it with: " +
                 recover),
             first.out.constData());
    // never started: neither Go nor the flag word's clearing after the failure
    const QStringList afterFirst = bootloaderCommands(sim);
    // Go (21) is never sent after a failure, so the unit is left in its bootloader.
    QVERIFY2(!afterFirst.contains(QLatin1String("21")), qPrintable(afterFirst.join(' ')));
    QVERIFY(sim.console("status").contains(QLatin1String("bootloader")));

    const Run second =
        nuvctl({"upgrade", hex, "--port", sim.port(), "--bootloader", "--yes", "--json"}, 30000);
    QVERIFY2(second.exitCode == secondExit, second.out + second.err);
    QCOMPARE(second.lines.at(0).value("upgradeResult").toInt(), secondResult);
    const QString message = second.lines.at(0).value("message").toString();
    QVERIFY2(!message.contains("no bootloader answered") && !message.contains("failed to jump"),
             qPrintable(message));
    // the synchronised bootloader was taken as such: the erase came again
    const QStringList afterSecond = bootloaderCommands(sim).mid(afterFirst.size());
    // mid() keeps only the second run's commands; an erase (44) among them shows the bootloader
    // was taken as already synchronised.
    QVERIFY2(afterSecond.contains(QLatin1String("44")), qPrintable(afterSecond.join(' ')));
    // Go is sent only when the second attempt succeeds.
    QCOMPARE(afterSecond.contains(QLatin1String("21")), secondResult == 0);
    QCOMPARE(sim.console("status").contains(QLatin1String("bootloader")), secondResult != 0);
}

void TestNuvctl::wrongWayToTheUnitIsNamed_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("bootloader");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("words");

    QTest::newRow("--bootloader on a unit running its firmware")
        << QStringList{} << true << 8
        << "upgrade failed (8): no bootloader answered; is the unit running its firmware? try "
           "without --bootloader";
    // A blank unit without --bootloader waits out the 5 s --timeout, ends as no-driver (4) and
    // names the command to use.
    QTest::newRow("a blank unit without --bootloader")
        << QStringList{"--in-bootloader"} << false << 4
        << "no driver answered within 5 s; a blank unit (bootloader only) is upgraded with "
           "--bootloader: nuvctl upgrade ";
}

void TestNuvctl::wrongWayToTheUnitIsNamed()
{
    QFETCH(QStringList, simArgs);
    QFETCH(bool, bootloader);
    QFETCH(int, exitCode);
    QFETCH(QString, words);
    QTemporaryDir work;
    const QString hex = work.filePath("fw.hex");
    QVERIFY(HexWriter::writeFile(hex, HexWriter::sampleImage(4096, 7), 0x08000000));
    SimProcess sim(simArgs);
    QVERIFY(!sim.port().isEmpty());
    // --timeout 5 bounds the driver wait in the second row; the check on the elapsed time requires
    // the first row to end as quickly.
    QStringList args{"upgrade", hex, "--port", sim.port(), "--timeout", "5", "--yes", "--json"};
    if (bootloader)
        args << "--bootloader";
    QElapsedTimer clock;
    clock.start();
    const Run r = nuvctl(args, 60000);
    // a few seconds, not the half minute of a bootloader budget
    QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(r.exitCode == exitCode, r.out + r.err);
    const QString message = r.lines.at(0).value("message").toString();
    // The message must begin with the expected words and must never claim that a jump failed.
    QVERIFY2(message.startsWith(words) && !message.contains("failed to jump"), qPrintable(message));
    // the unit is as it was: running, or in its bootloader with nothing asked of it
    const QString status = sim.console("status");
    QVERIFY2(status.contains(QLatin1String("jumps=0")), qPrintable(status));
    // The status says bootloader only for the blank unit, which is the row without --bootloader.
    QCOMPARE(status.contains(QLatin1String("bootloader")), !bootloader);
    QCOMPARE(bootloaderCommands(sim), QStringList());
}

void TestNuvctl::signalDuringUpgradeIsHeldAndSaid_data()
{
    QTest::addColumn<int>("signum");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGINT") << int(SIGINT) << 130 << "SIGINT";
    QTest::newRow("SIGTERM") << int(SIGTERM) << 143 << "SIGTERM";
}

void TestNuvctl::signalDuringUpgradeIsHeldAndSaid()
{
    QFETCH(int, signum);
    QFETCH(int, exitCode);
    QFETCH(QString, name);
    QTemporaryDir work;
    const QString hex = work.filePath("fw.hex");
    // 16 KiB at the line's paced rate takes a few seconds, long enough to signal mid-write.
    const QByteArray image = HexWriter::sampleImage(16384, 7);
    QVERIFY(HexWriter::writeFile(hex, image, 0x08000000));
    // at the line's own pace the upgrade lasts some seconds
    SimProcess sim({"--pace"});
    QVERIFY(!sim.port().isEmpty());
    QProcess p;
    start(p, {"upgrade", hex, "--port", sim.port(), "--yes", "--json"});
    QByteArray err;
    // with --json the percentages are events on the progress stream
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The 10 % event shows that writing has started before the signal goes out.
            return (err += p.readAllStandardError())
                .contains(progressEvent("Programming STM chip...", 10));
        },
        60000));
    ::kill(pid_t(p.processId()), signum);
    // told at once, while the image still goes in
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Stderr is drained again until the notice of the held signal appears.
            return (err += p.readAllStandardError())
                .contains("stop signal received during the "
                          "firmware upgrade");
        },
        60000));
    // The notice has to come before verification reaches 100 %, that is, while the upgrade still
    // runs.
    const int told = err.indexOf("stop signal received");
    QVERIFY2(!err.mid(0, told).contains(progressEvent("Verifying STM chip...", 100)),
             err.constData());
    // the upgrade ends whole and verified, and is reported as it went; then
    // the signal ends the run
    const Run r = finish(p, 120000);
    // Stderr drained in the loops comes first, then what finish read.
    err += r.err;
    // Ends with the signal's shell code, 130 or 143, after the upgrade.
    QVERIFY2(r.exitCode == exitCode, r.out + err);
    QVERIFY2(err.contains(progressEvent("Verifying STM chip...", 100)), err.constData());
    QCOMPARE(r.lines.size(), 1);
    const QJsonObject result = r.lines.at(0);
    QCOMPARE(result.value("upgradeResult").toInt(), 0);
    QCOMPARE(result.value("deferredSignal").toString(), name);
    // The message's exact wording says the signal was deferred until the unit was upgraded and
    // verified.
    QCOMPARE(result.value("message").toString(),
             name + " came during the upgrade and was deferred until the unit was safe "
                    "(upgraded and verified)");
    // The unit was started, not left in its bootloader.
    QVERIFY(!sim.console("status").contains(QLatin1String("bootloader")));
}

void TestNuvctl::lotOfThreeWithADuplicate()
{
    QTemporaryDir work;
    const QString a = driverFile(work.path(), "a.json", "VQWB82405A00417");
    const QString b = driverFile(work.path(), "b.json", "VQWB82405A00418");
    const QString c = driverFile(work.path(), "c.json", "VQWB82405A00419");
    // the third driver is the first one again (right after it, it would be itself, still there)
    SimProcess sim({"--lot", QStringList{a, b, a, c}.join(','), "--lot-dwell", kNoDwell});
    // Four drivers for a quantity of 3: the duplicate is not counted, so the lot needs one driver
    // more.
    QVERIFY(!sim.port().isEmpty());
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    const Run r = operateLot(
        sim, {"lot", list, "--lot", "L-7", "--qty", "3", "--port", sim.port(), "--json"});
    QVERIFY2(r.exitCode == 7, r.out + r.err);
    // Four driver lines and the summary.
    QCOMPARE(r.lines.size(), 5);
    const QStringList verdicts{"Pass", "Pass", "Fail: (10), Duplicate Barcode", "Pass"};
    const QStringList barcodes{"VQWB82405A00417", "VQWB82405A00418", "VQWB82405A00417",
                               "VQWB82405A00419"};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject d = r.lines.at(i);
        QCOMPARE(d.value("event").toString(), QStringLiteral("driver"));
        QCOMPARE(d.value("barcode").toString(), barcodes.at(i));
        QCOMPARE(d.value("verdict").toString(), verdicts.at(i));
        // and by kind, for scripts
        QCOMPARE(d.value("verdictKind").toString(), QLatin1String(i == 2 ? "duplicate" : "pass"));
    }
    // The duplicate's line names its exit as barcode-rejected, the code the whole run ends with.
    QCOMPARE(r.lines.at(2).value("exitName").toString(), QStringLiteral("barcode-rejected"));
    const QJsonObject summary = r.lines.at(4);
    QCOMPARE(summary.value("event").toString(), QStringLiteral("summary"));
    // done counts only the passes, 3, while drivers counts every verdict, 4.
    QCOMPARE(summary.value("done").toInt(), 3);
    QCOMPARE(summary.value("drivers").toInt(), 4);
    QCOMPARE(summary.value("exit").toInt(), 7);
    // the operator was prompted, on the other stream, as events; and told nothing of sound
    QVERIFY(r.err.contains("Please connect the next driver in lot to be Programmed"));
    QVERIFY(r.err.contains("\"event\":\"prompt\""));
    // a script tells what a prompt asks by its notice's name, not its words
    QVERIFY(r.err.contains("\"notice\":\"connect-next\""));
    QVERIFY(r.err.contains("\"notice\":\"remove-driver\""));
    // No event mentions sound, because a headless run plays none.
    QVERIFY2(!r.err.contains("audio"), r.err.constData());
    // the lot's log: start, header, a row per driver, the end
    QFile log(summary.value("log").toString());
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QStringList lines =
        QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Seven lines: the start, the header, four driver rows and the end; the row at index 4 is the
    // third driver's.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines.at(0), QStringLiteral("Lot configuration for Lot - L-7 of 3 drivers started."));
    QVERIFY(lines.at(4).endsWith(QLatin1String(",Fail: (10), Duplicate Barcode")));
    QCOMPARE(lines.at(6), QStringLiteral("Lot programming for Lot - L-7 of 3 drivers Completed."));
}

void TestNuvctl::lotPrintsItsLabels()
{
    QTemporaryDir work;
    const QString a = driverFile(work.path(), "a.json", "VQWB82405A00417");
    const QString b = driverFile(work.path(), "b.json", "VQWB82405A00418");
    SimProcess sim({"--lot", a + ',' + b, "--lot-dwell", kNoDwell});
    // The simulated printer runs in this process and answers while qWaitFor runs the event loop.
    SimLabelPrinter printer;
    QVERIFY(printer.start());
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    // No --json, so stdout is readable text: a tab-separated line per driver, then the summary.
    const Run r = operateLot(sim, {"lot", list, "--lot", "L-8", "--qty", "2", "--port", sim.port(),
                                   "--printer", printer.devicePath()});
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    // readable text: a line per driver and the summary
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 3);
    // Barcode, verdict and position in the lot, "1/2", separated by tabs.
    QCOMPARE(lines.at(0), QByteArray("VQWB82405A00417\tPass\t1/2"));
    QVERIFY(lines.at(2).startsWith("lot L-8: 2 of 2 done, 2 drivers, log "));
    // the last label went out whole before the program ended (its answers
    // may still be on their way here)
    QTRY_COMPARE_WITH_TIMEOUT(printer.labels().size(), 2, 2000);
    // The label's "L:" field holds the lot name.
    QTRY_COMPARE_WITH_TIMEOUT(printer.labels().at(1).value("L:"), QStringLiteral("L-8"), 2000);
    // "I:" holds 900, the chosen configuration's oprCurr.
    QCOMPARE(printer.labels().at(1).value("I:"), QStringLiteral("900"));
}

// One printer for the station: every fixture's passed driver gets its label
// there, once, and the printer's port is never taken for a fixture. A label
// that could not be printed is said, and the run is no success.
void TestNuvctl::lotOverFixturesPrintsOnTheOnePrinter_data()
{
    QTest::addColumn<bool>("hangUp");
    QTest::newRow("every label printed") << false;
    QTest::newRow("printer switched off after the first label") << true;
}

void TestNuvctl::lotOverFixturesPrintsOnTheOnePrinter()
{
    QFETCH(bool, hangUp);
    QTemporaryDir work;
    // Four lot drivers over two adapters, numbered from 700.
    const QStringList drivers = lotDrivers(work.path(), 4, 700);
    SimProcess sim({"--adapters", "2", "--lot", drivers.join(','), "--lot-dwell", kNoDwell});
    QCOMPARE(sim.ports().size(), 2);
    SimLabelPrinter printer;
    QVERIFY(printer.start());
    int finished = 0;
    // Counts finished labels; after the first, hangUp is queued with a zero timer, so the printer
    // disconnects once that label is done.
    connect(&printer, &SimLabelPrinter::labelFinished, this, [&] {
        if (++finished == 1 && hangUp)
            QTimer::singleShot(0, &printer, &SimLabelPrinter::hangUp);
    });
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    QStringList args{"lot", list,     "--lot", "L-P",       "--qty",
                     "4",   "--json", "--yes", "--printer", printer.devicePath()};
    for (const QString &port : sim.ports())
        args << "--port" << port;
    // Two fixtures of one lot, both printing to the one printer device.
    const Run r = operateFixtures(sim, args);
    QSet<QString> fixtures;
    for (const QJsonObject &d : eventsOf(r.lines, "driver"))
        fixtures << d.value("fixture").toString();
    // Both fixtures passed drivers, so labels came from each.
    QCOMPARE(fixtures.size(), 2);
    if (hangUp) {
        QVERIFY2(r.exitCode == 1, r.out + r.err);
        // Only the label before the hang-up was printed.
        QCOMPARE(finished, 1);
        // The other three passes are counted as not printed, and the run ends with exit 1.
        QCOMPARE(r.lines.last().value("labelsNotPrinted").toInt(), 3);
        QVERIFY2(r.err.contains("label NOT printed: "), r.err.constData());
        return;
    }
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    QVERIFY(!r.lines.last().contains("labelsNotPrinted"));
    QTRY_COMPARE_WITH_TIMEOUT(printer.labels().size(), 4, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(printer.labels().at(3).value("L:"), QStringLiteral("L-P"), 2000);
    for (const auto &label : printer.labels()) {
        QCOMPARE(label.value("L:"), QStringLiteral("L-P"));
        QCOMPARE(label.value("I:"), QStringLiteral("900"));
    }
    // One start sequence per label: each went out once, with no repeats.
    QCOMPARE(printer.startSequences(), 4);
}

void TestNuvctl::lotGoesPastAnotherModelWhenToldTo()
{
    QTemporaryDir work;
    const QString a = driverFile(work.path(), "a.json", "VQWB82405A00417");
    // Another model's driver with oprCurr 500, placed between two of the lot's drivers.
    const QString other =
        driverFile(work.path(), "o.json", "VQWB82405A00600", 500, QStringLiteral("VQD30W-0700-42"));
    const QString b = driverFile(work.path(), "b.json", "VQWB82405A00418");
    SimProcess sim({"--lot", QStringList{a, other, b}.join(','), "--lot-dwell", kNoDwell});
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    // With --yes the lot waits past the other model instead of stopping with barcode-rejected.
    const Run r = operateLot(
        sim, {"lot", list, "--lot", "L-10", "--qty", "2", "--port", sim.port(), "--json", "--yes"});
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    // The notice for the other model is a prompt that operateLot answers with an unplug.
    QVERIFY(r.err.contains("Actual connected Driver is VQD30W-0700-42 - waiting for a driver"));
    // the other model's driver is neither programmed nor counted
    QCOMPARE(r.lines.size(), 3);
    // The second result line is the next driver of the lot, skipping the other model.
    QCOMPARE(r.lines.at(1).value("barcode").toString(), QStringLiteral("VQWB82405A00418"));
    QCOMPARE(r.lines.at(2).value("done").toInt(), 2);
}

void TestNuvctl::lotStops_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // A printer path that does not exist stops the lot before it starts, with exit 1.
    QTest::newRow("printer missing") << "printer" << 1 << "the label printer port";
    // Without --yes, another model's driver stops the lot as barcode-rejected (7).
    QTest::newRow("driver of another model") << "model" << 7 << "wrong model: Incompatible driver";
    // stopped as a shell says it: 128 and the signal's number, after the same clean abort
    QTest::newRow("interrupted") << "SIGINT" << 130 << "interrupted";
    QTest::newRow("terminated") << "SIGTERM" << 143 << "interrupted";
}

void TestNuvctl::lotStops()
{
    QFETCH(QString, how);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir work;
    const QString a = driverFile(work.path(), "a.json", "VQWB82405A00417");
    const QString other =
        driverFile(work.path(), "b.json", "VQWB82405A00600", 500, QStringLiteral("VQD30W-0700-42"));
    SimProcess sim(
        {"--lot", a + ',' + (how == QLatin1String("model") ? other : a), "--lot-dwell", kNoDwell});
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    QStringList args{"lot", list, "--lot", "L-9", "--qty", "3", "--port", sim.port(), "--json"};
    if (how == QLatin1String("printer"))
        args << "--printer" << work.filePath("no-printer");
    // stopped by the operator once the first driver is done
    const int signum = how == QLatin1String("SIGINT")    ? SIGINT
                       : how == QLatin1String("SIGTERM") ? SIGTERM
                                                         : 0;
    // signum 0 means no signal: the printer and model rows stop by themselves.
    const Run r = operateLot(sim, args, signum);
    QVERIFY2(r.exitCode == exitCode, r.out + r.err);
    const QJsonObject summary = r.lines.last();
    // startsWith, so the message may go on with details after the expected words.
    QVERIFY2(summary.value("message").toString().startsWith(message), r.out.constData());
    if (how == QLatin1String("printer"))
        return; // nothing started, nothing logged
    // nuvctl aborts it itself: no window's button to press is mentioned
    QVERIFY2(!r.err.contains("press Abort"), r.err.constData());
    // the lot's log ends as an aborted lot's does
    QCOMPARE(summary.value("done").toInt(), 1);
    // done is 1 because the stop comes after the first driver, and the log's last line marks the
    // lot aborted.
    QCOMPARE(fileLines(summary.value("log").toString()).last(),
             QStringLiteral("Lot programming for Lot - L-9 of 3 drivers Aborted!!"));
}

void TestNuvctl::lotOverThreeFixtures()
{
    QTemporaryDir work;
    // dealt to the adapters in turn: adapter i + 1 holds drivers i, i + 3, ...
    QStringList drivers = lotDrivers(work.path(), 14, 700);
    // adapter 2's second driver is adapter 1's first again; adapter 3's second another model
    drivers[4] = drivers.at(0);
    // Index 5 goes to adapter 3 (5 modulo 3 is 2), and index 4 goes to adapter 2.
    drivers[5] = driverFile(work.path(), "other.json", "VQWB82405A00600", 500,
                            QStringLiteral("VQD30W-0700-42"));
    SimProcess sim({"--adapters", "3", "--lot", drivers.join(','), "--lot-dwell", kNoDwell});
    QCOMPARE(sim.ports().size(), 3);
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    // Of 14 files, index 4 repeats barcode 700 and index 5 is another model; the 12 distinct lot
    // barcodes left (700 to 703 and 706 to 713) make up the quantity.
    QStringList args{"lot", list, "--lot", "L-G", "--qty", "12", "--json", "--yes"};
    for (const QString &port : sim.ports())
        args << "--port" << port;
    const Run r = operateFixtures(sim, args);
    // the duplicate sets the exit code, as on one fixture
    QVERIFY2(r.exitCode == 7, r.out + r.err);
    // 13 verdicts: 12 passes and the duplicate.
    const QList<QJsonObject> done = eventsOf(r.lines, "driver");
    QCOMPARE(done.size(), 13);
    QMap<QString, int> perFixture;
    QStringList passed;
    for (int i = 0; i < done.size(); ++i) {
        const QJsonObject d = done.at(i);
        // every line names its fixture; the verdicts come in the lot's order
        QVERIFY2(sim.ports().contains(d.value("fixture").toString()), r.out.constData());
        // sequence numbers the verdicts across every fixture, from 1 up, in the order they are
        // told.
        QCOMPARE(d.value("sequence").toInt(), i + 1);
        ++perFixture[d.value("fixture").toString()];
        if (d.value("verdict").toString() == QLatin1String("Pass"))
            passed << d.value("barcode").toString();
        else
            QCOMPARE(d.value("verdict").toString(),
                     QStringLiteral("Fail: (10), Duplicate Barcode"));
    }
    QCOMPARE(passed.size(), 12);
    // 12 passes, all different: no driver passed twice.
    QCOMPARE(QSet<QString>(passed.begin(), passed.end()).size(), 12);
    QCOMPARE(perFixture.size(), 3);
    // the other model's driver is neither programmed nor counted
    QVERIFY(!r.out.contains("VQWB82405A00600"));
    QVERIFY(r.err.contains("Actual connected Driver is VQD30W-0700-42 - waiting for a driver"));
    const QJsonObject summary = r.lines.last();
    QCOMPARE(summary.value("event").toString(), QStringLiteral("summary"));
    QCOMPARE(summary.value("done").toInt(), 12);
    QCOMPARE(summary.value("drivers").toInt(), 13);
    // The summary lists all three fixtures.
    QCOMPARE(summary.value("fixtures").toArray().size(), 3);
    // one log: its start, the header, a whole row per verdict in the same order, its end
    const QStringList log = fileLines(summary.value("log").toString());
    // 16 lines: the start, the header, 13 rows and the end.
    QCOMPARE(log.size(), 16);
    QCOMPARE(log.first(), QStringLiteral("Lot configuration for Lot - L-G of 12 drivers started."));
    // The header's comma count is the number of fields minus one, which every row must match.
    const int fields = log.at(1).count(QLatin1Char(','));
    for (int i = 0; i < done.size(); ++i) {
        const QString row = log.at(2 + i);
        const QString verdict = done.at(i).value("verdict").toString();
        // the verdict, the last field, may hold a comma of its own
        QVERIFY2(row.endsWith(QLatin1Char(',') + verdict), qPrintable(row));
        // A row's commas, less any inside its verdict, equal the header's, so the verdict takes up
        // one field.
        QCOMPARE(row.count(QLatin1Char(',')) - verdict.count(QLatin1Char(',')), fields);
        // The third field holds the barcode.
        QCOMPARE(row.section(QLatin1Char(','), 2, 2), done.at(i).value("barcode").toString());
    }
    QCOMPARE(log.last(), QStringLiteral("Lot programming for Lot - L-G of 12 drivers Completed."));
}

void TestNuvctl::fixturePulledOutAndPutBack()
{
    QTemporaryDir work;
    // Ten drivers, numbered from 800, for a lot of six over two adapters.
    const QStringList drivers = lotDrivers(work.path(), 10, 800);
    const QString links = work.filePath("links");
    QVERIFY(QDir().mkpath(links));
    SimProcess sim({"--adapters", "2", "--link-dir", links, "--lot", drivers.join(','),
                    "--lot-dwell", kNoDwell});
    QCOMPARE(sim.ports().size(), 2);
    // Adapter 2's port, pulled out and put back during the lot.
    const QString pulled = sim.ports().at(1);
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    const Run r = operateFixtures(
        sim,
        {"lot", list, "--lot", "L-P", "--qty", "6", "--json", "--port", sim.ports().at(0), "--port",
         pulled},
        [&, stage = 0, passesWhenLost = 0](QProcess &, const QList<QJsonObject> &lines) mutable {
            const QList<QJsonObject> done = eventsOf(lines, "driver");
            // Stage 0: once the first verdict is out, adapter 2 is pulled with its driver still in
            // it.
            if (stage == 0 && !done.isEmpty()) {
                // adapter 2 is pulled out with its driver
                sim.console("pull 2");
                // Stage 1 waits for nuvctl's fixture event about the loss.
                stage = 1;
            } else if (stage == 1 && !eventsOf(lines, "fixture").isEmpty()) {
                // Notes how many verdicts had come when the loss was told.
                passesWhenLost = done.size();
                stage = 2;
            } else if (stage == 2 && done.size() > passesWhenLost) {
                // the lot went on without it; now it is back
                sim.console("return 2");
                // true stops operateFixtures from calling the callback again.
                return true;
            }
            return false;
        });
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    const QList<QJsonObject> fixture = eventsOf(r.lines, "fixture");
    // Two fixture events: "lost" and then "back", both for the pulled port.
    QCOMPARE(fixture.size(), 2);
    QCOMPARE(fixture.at(0).value("fixture").toString(), pulled);
    QCOMPARE(fixture.at(0).value("state").toString(), QStringLiteral("lost"));
    QCOMPARE(fixture.at(1).value("state").toString(), QStringLiteral("back"));
    // between the two, the other fixture kept programming; after, the pulled one again
    const int lost = r.lines.indexOf(fixture.at(0));
    // indexOf finds the first line equal to each event, which is enough because each fixture event
    // is unique.
    const int back = r.lines.indexOf(fixture.at(1));
    bool otherMeanwhile = false;
    bool pulledAfter = false;
    // Looks for a driver line between the loss and the return, and one on the pulled port after
    // the return.
    for (int i = 0; i < r.lines.size(); ++i) {
        const QJsonObject line = r.lines.at(i);
        if (line.value("event").toString() != QLatin1String("driver"))
            continue;
        otherMeanwhile = otherMeanwhile || (i > lost && i < back);
        pulledAfter = pulledAfter || (i > back && line.value("fixture").toString() == pulled);
    }
    QVERIFY2(otherMeanwhile, r.out.constData());
    QVERIFY2(pulledAfter, r.out.constData());
    // no driver passed twice, the lot is whole
    QStringList passed;
    for (const QJsonObject &d : eventsOf(r.lines, "driver"))
        if (d.value("verdict").toString() == QLatin1String("Pass"))
            passed << d.value("barcode").toString();
    // Six distinct passes: the lot is whole and no driver was written twice.
    QCOMPARE(passed.size(), 6);
    QCOMPARE(QSet<QString>(passed.begin(), passed.end()).size(), 6);
    // The summary counts the six as done.
    QCOMPARE(r.lines.last().value("done").toInt(), 6);
}

void TestNuvctl::idleFaultRows(int fixtures)
{
    QTest::addColumn<QString>("fault"); // "pull": the adapter pulled out and put back
    // Each fault string goes to the simulator's "fault 1" console command; "pull" instead pulls
    // adapter 1 and puts it back.
    const QList<QPair<const char *, const char *>> faults{
        {"firmware answer in pieces", "split:cmd=READFW,count=1,size=3,ms=120"},
        {"barcode answer in pieces", "split:cmd=READBARCODE,count=1,size=3,ms=120"},
        {"firmware answer with a wrong CRC", "wrong-crc:cmd=READFW,count=1"},
        {"barcode answer with a wrong CRC", "wrong-crc:cmd=READBARCODE,count=1"},
        {"firmware 1.2 s late", "late:cmd=READFW,count=1,ms=1200"},
        {"firmware 2.5 s late", "late:cmd=READFW,count=1,ms=2500"},
        {"barcode 1.2 s late", "late:cmd=READBARCODE,count=1,ms=1200"},
        {"barcode 2.5 s late", "late:cmd=READBARCODE,count=1,ms=2500"},
        {"firmware 0.3 s late", "late:cmd=READFW,count=1,ms=300"},
        {"firmware refused", "nack:cmd=READFW,count=1"},
        {"firmware missing", "no-answer:cmd=READFW,count=1"},
        {"five probes missing", "no-answer:cmd=READFW,count=5"},
        {"a garbage byte before the answer", "noise:cmd=READFW,count=1,bytes=c3"},
        {"a truncated frame before the answer", "noise:cmd=READFW,count=1,bytes=5aa50fff0141"},
        {"adapter pulled out and put back", "pull"},
    };
    // Row names read like "1 fixture, firmware missing" or "3 fixtures, …", one row per fault.
    for (const auto &f : faults)
        QTest::addRow("%d fixture%s, %s", fixtures, fixtures == 1 ? "" : "s", f.first)
            << QString::fromLatin1(f.second);
}

void TestNuvctl::passedDriverStillThereIsNotWrittenAgain_data()
{
    // The same 15 faults, with a lot over one fixture.
    idleFaultRows(1);
}

void TestNuvctl::passedDriverStillThereIsNotWrittenAgain()
{
    QFETCH(QString, fault);
    passedDriverStaysThrough(1, fault);
}

// the same over several fixtures: the others' drivers come and go meanwhile
void TestNuvctl::passedDriverStillThereOverFixtures_data()
{
    // The same 15 faults over three fixtures.
    idleFaultRows(3);
}

void TestNuvctl::passedDriverStillThereOverFixtures()
{
    QFETCH(QString, fault);
    passedDriverStaysThrough(3, fault);
}

// After its pass, the driver stays in adapter 1 while one idle answer goes
// wrong or the adapter comes and goes; then the operator swaps it for the
// next. It is written once and logged once whatever happened meanwhile.
void TestNuvctl::passedDriverStaysThrough(int fixtures, const QString &fault)
{
    QTemporaryDir work;
    // adapter 1 holds drivers 0 and K; every other adapter one driver; no
    // barcode of an earlier row, which the station's records would remember
    static int row = 0;
    // Every row numbers its barcodes from 2000 + 10 × row (row 0 from 2000, row 1 from 2010), so
    // no barcode is one the records already hold.
    const int first = 2000 + 10 * row++;
    // One driver per fixture plus one more, so adapter 1 gets a second driver after the held one.
    const QStringList drivers = lotDrivers(work.path(), fixtures + 1, first);
    // The first driver's barcode, the one held in adapter 1 after its pass.
    const QString held = QStringLiteral("VQWB82405A%1").arg(first, 5, 10, QLatin1Char('0'));
    const QString links = work.filePath("links");
    QVERIFY(QDir().mkpath(links));
    QStringList simArgs{"--pace",          "--link-dir",  links,   "--lot",
                        drivers.join(','), "--lot-dwell", kNoDwell};
    // --adapters only when there is more than one fixture, so a single adapter runs with the
    // simulator's default.
    if (fixtures > 1)
        simArgs << "--adapters" << QString::number(fixtures);
    SimProcess sim(simArgs);
    QCOMPARE(sim.ports().size(), fixtures);
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    // The quantity is one more than the number of fixtures, so the lot ends only after adapter 1's
    // second driver.
    QStringList args{"lot",    list,   "--lot", "L-H", "--qty", QString::number(fixtures + 1),
                     "--json", "--yes"};
    for (const QString &port : sim.ports())
        args << "--port" << port;

    // Adapter 1's command log, read fresh on each call.
    const auto log = [&] { return commandLogOf(sim, 1); };
    const auto writesIn = [](const QStringList &cmds) {
        // Counts the commands starting with WRITE, the driver writes.
        return int(cmds.filter(QRegularExpression(QStringLiteral("^WRITE"))).size());
    };
    int stage = 0;
    int writesAtPass = -1;
    int writesAtRelease = -1;
    int logAtFault = 0;
    QElapsedTimer out;
    bool returned = false;
    QString faultError;
    const Run r = operateFixtures(
        sim, args,
        [&](QProcess &, const QList<QJsonObject> &lines) {
            // Stage 0 waits until the held barcode has its Pass verdict.
            if (stage == 0) {
                bool passed = false;
                for (const QJsonObject &d : eventsOf(lines, "driver"))
                    passed = passed || (d.value("barcode").toString() == held &&
                                        d.value("verdict").toString() == QLatin1String("Pass"));
                if (!passed)
                    return false;
                // The number of writes at the pass, which the final check must see unchanged.
                writesAtPass = writesIn(log());
                // Either pulls adapter 1 or sets the row's fault on it.
                const QString ok = fault == QLatin1String("pull")
                                       ? sim.console("pull 1")
                                       : sim.console("fault 1 " + fault.toLatin1());
                // Any reply other than OK is kept and fails the test afterwards.
                if (!ok.startsWith(QLatin1String("OK")))
                    faultError = ok;
                // The log's length at the fault, so that later commands can be counted.
                logAtFault = log().size();
                out.start();
                stage = 1;
            } else if (stage == 1 && fault == QLatin1String("pull") && !returned) {
                // out for as long as a USB adapter takes to come back
                if (out.elapsed() < 800)
                    return false;
                // The reply must start with "OK returned"; anything else is kept as the error.
                const QString back = sim.console("return 1");
                if (!back.startsWith(QLatin1String("OK returned")))
                    faultError = back;
                returned = true;
            } else if (stage == 1) {
                // long enough for the fault to be used and a whole read, write and
                // verification to follow it (about 30 commands)
                const QString status = sim.console("status 1");
                // Waits until the fault list is empty and at least 60 more commands are logged, so
                // the fault was used and was followed by a full cycle.
                if (!status.contains(QLatin1String("faults=[]")) || log().size() < logAtFault + 60)
                    return false;
                // The writes at release, which must equal the count at the pass.
                writesAtRelease = writesIn(log());
                // the operator takes it out; the next goes in when asked for
                sim.console("unplug 1");
                // Stage 2 ends the holding of adapter 1 and stops the callback.
                stage = 2;
                return true;
            }
            return false;
        },
        [&](int adapter) { return adapter == 1 && stage < 2; });
    // Any console command that failed during the stages fails the test here.
    QVERIFY2(faultError.isEmpty(), qPrintable(faultError));
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    QVERIFY(writesAtPass > 0);
    // no write went to the passed driver after its pass
    QCOMPARE(writesAtRelease, writesAtPass);
    const QList<QJsonObject> done = eventsOf(r.lines, "driver");
    QStringList barcodes;
    for (const QJsonObject &d : done) {
        QCOMPARE(d.value("verdict").toString(), QStringLiteral("Pass"));
        barcodes << d.value("barcode").toString();
    }
    // The held barcode appears in exactly one driver line.
    QCOMPARE(barcodes.count(held), 1);
    QCOMPARE(done.size(), fixtures + 1);
    QCOMPARE(QSet<QString>(barcodes.begin(), barcodes.end()).size(), fixtures + 1);
    // No duplicate verdict: the driver still in the adapter was not taken as a new one.
    QVERIFY2(!r.out.contains("Duplicate"), r.out.constData());
    // one row in the lot's log for it
    const QStringList rows = fileLines(r.lines.last().value("log").toString());
    QCOMPARE(rows.filter(QLatin1Char(',') + held + QLatin1Char(',')).size(), 1);
    // Every row is a Pass, one per driver.
    QCOMPARE(rows.filter(QRegularExpression(QStringLiteral(",Pass$"))).size(), fixtures + 1);
}

void TestNuvctl::lotOverFixturesInterrupted()
{
    QTemporaryDir work;
    const QStringList drivers = lotDrivers(work.path(), 9, 900);
    // the second and third adapters answer slowly: their drivers are still
    // on their way when the first verdict stops the run
    SimProcess sim({"--adapters", "3", "--pace", "--lot", drivers.join(','), "--lot-dwell",
                    kNoDwell, "--fault", "late:cmd=WRITECURRENT,ms=400,count=0@2", "--fault",
                    "late:cmd=WRITECURRENT,ms=400,count=0@3"});
    // A list with one configuration, of the drivers' model.
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    // Nine drivers over three adapters with a quantity of 9: the signal comes long before the lot
    // could finish.
    QStringList args{"lot", list, "--lot", "L-I", "--qty", "9", "--json"};
    for (const QString &port : sim.ports())
        args << "--port" << port;
    const Run r = operateFixtures(sim, args, [](QProcess &p, const QList<QJsonObject> &lines) {
        // Waits for the first verdict, then sends SIGINT while the other fixtures are at work.
        if (eventsOf(lines, "driver").isEmpty())
            return false;
        // stopped while the other fixtures are still at their drivers
        ::kill(pid_t(p.processId()), SIGINT);
        return true;
    });
    // 130 is 128 plus SIGINT's 2.
    QVERIFY2(r.exitCode == 130, r.out + r.err);
    const QJsonObject summary = r.lines.last();
    QCOMPARE(summary.value("message").toString(), QStringLiteral("interrupted"));
    // aborted over several fixtures, the run still ends with the lot's summary
    QCOMPARE(summary.value("event").toString(), QStringLiteral("summary"));
    // The summary names the lot, so a script can tell which lot was aborted.
    QCOMPARE(summary.value("lot").toString(), QStringLiteral("L-I"));
    QVERIFY(summary.contains("done"));
    // every fixture was at a driver when the run stopped: each driver has its
    // verdict or is told of, at its own fixture, once
    QSet<QString> toldAt;
    // Collects every fixture and barcode told of, by a verdict or as unfinished.
    QStringList told;
    for (const QJsonObject &line : r.lines) {
        const QString event = line.value("event").toString();
        if (event != QLatin1String("driver") && event != QLatin1String("unfinished"))
            continue;
        toldAt << line.value("fixture").toString();
        told << line.value("barcode").toString();
        if (event == QLatin1String("unfinished"))
            QCOMPARE(line.value("message").toString(),
                     QStringLiteral("the lot was aborted before its verdict"));
    }
    const QStringList ports = sim.ports();
    // Every port was told of at least once.
    QVERIFY2(toldAt == QSet<QString>(ports.begin(), ports.end()), r.out.constData());
    // No barcode was told twice.
    QCOMPARE(QSet<QString>(told.begin(), told.end()).size(), told.size());
    // the log says "Aborted!!" once, at its end
    const QStringList log = fileLines(summary.value("log").toString());
    // "Aborted!!" appears only once in the log, on its last line.
    QCOMPARE(log.filter(QStringLiteral("Aborted!!")).size(), 1);
    QCOMPARE(log.last(), QStringLiteral("Lot programming for Lot - L-I of 9 drivers Aborted!!"));
    // every port is let go: another program opens each at once
    for (const QString &port : sim.ports()) {
        TULSerial link;
        link.openPort(port);
        // The port opens at once and isTaken reports it free, so nuvctl left no lock behind.
        QVERIFY2(link.isOpen() && !link.isTaken(port), qPrintable(port));
        link.closePort();
    }
}

// A lot over three fixtures, duplicates counted as failures, the records
// store locked by another connection: a verdict waits for a look-up that
// cannot come, the lot ends (exit 11) or a stop signal ends it. Whatever
// order these come in, the program ends, with its summary, every time.
void TestNuvctl::abortWithTheStoreLockedEndsEveryTime()
{
    // Ten runs with different signals and timings, so any order of the stop and the store's
    // refusal is met.
    constexpr int Runs = 10;
    for (int run = 0; run < Runs; ++run) {
        QTemporaryDir work;
        // Barcodes from 300 + 10 × run, so no run's drivers repeat an earlier run's.
        const QStringList drivers = lotDrivers(work.path(), 9, 300 + 10 * run);
        SimProcess sim({"--adapters", "3", "--lot", drivers.join(','), "--lot-dwell", kNoDwell});
        QCOMPARE(sim.ports().size(), 3);
        const QString list = listFile(work.path(), {config("nine hundred", 900)});
        // Duplicates count as failures, so a verdict needs a duplicate check, which the lock makes
        // impossible.
        useRecords(work.path(), QString(), true);
        QStringList args{"lot", list, "--lot", "L-H", "--qty", "9", "--json"};
        for (const QString &port : sim.ports())
            args << "--port" << port;
        // Even runs send SIGTERM and odd ones SIGINT; for example, run 2 sends SIGTERM after two
        // verdicts.
        const int signal = run % 2 == 0 ? SIGTERM : SIGINT;
        // half the runs are stopped at once, the others once a verdict is out
        const bool early = run % 4 < 2;
        // The lock is held only while the lot runs and is released when the lambda returns, before
        // the records are checked.
        const Run r = [&] {
            StoreLock lock(RecordsTarget::sqlite(RecordsConfig::defaultFile(work.path())));
            // If the lock cannot be taken, the empty Run (exit -1) fails the exit check that
            // follows.
            if (!lock.held())
                return Run();
            return operateFixtures(
                sim, args,
                [signal, early, sent = false](QProcess &p,
                                              const QList<QJsonObject> &lines) mutable {
                    const int done = eventsOf(lines, "driver").size();
                    // Early runs send the signal after the first verdict, the others after the
                    // second.
                    const bool due = early ? done >= 1 : done >= 2;
                    // never a signal to a process id that is no longer this run's
                    if (!sent && due && p.state() == QProcess::Running && p.processId() > 0) {
                        ::kill(pid_t(p.processId()), signal);
                        // sent keeps the signal to one, and returning true ends the callback.
                        sent = true;
                    }
                    return sent;
                });
        }();
        cleanupRecords();
        // ended by itself, not killed by the test's bound
        QVERIFY2(r.exitCode == 11 || r.exitCode == 128 + signal,
                 qPrintable(QStringLiteral("run %1: exit %2\n").arg(run).arg(r.exitCode) + r.out +
                            r.err));
        // Every run ends with a summary, whichever of the two ended it.
        const QJsonObject summary = r.lines.last();
        QCOMPARE(summary.value("event").toString(), QStringLiteral("summary"));
        QCOMPARE(summary.value("lot").toString(), QStringLiteral("L-H"));
        QVERIFY(summary.contains("done"));
        // no driver counted as a pass without its duplicate check
        for (const QJsonObject &d : eventsOf(r.lines, "driver"))
            QVERIFY2(d.value("verdict").toString() != QLatin1String("Pass"), r.out.constData());
        // a driver verified before the end, waiting for its check, has its verdict, its row
        // and its record
        const QStringList rows = fileLines(summary.value("log").toString());
        // The default store file in the work folder, where useRecords pointed the data folder.
        const RecordsTarget store = RecordsTarget::sqlite(RecordsConfig::defaultFile(work.path()));
        const QMap<QString, int> spooled =
            recordsIn(RecordsTarget::sqlite(RecordsConfig::spoolFile(work.path(), store)));
        const QMap<QString, int> stored = recordsIn(store);
        for (const QJsonObject &d : eventsOf(r.lines, "driver")) {
            const QString barcode = d.value("barcode").toString();
            QVERIFY2(rows.filter(QLatin1Char(',') + barcode + QLatin1Char(',')).size() == 1,
                     qPrintable(barcode + '\n' + r.out));
            // Each barcode with a verdict has one record, either in the store or in the spool,
            // never in both.
            QVERIFY2(spooled.value(barcode) + stored.value(barcode) == 1, qPrintable(barcode));
        }
        // every driver on a fixture was being written or waited for its check: none is
        // left unfinished
        QVERIFY2(eventsOf(r.lines, "unfinished").isEmpty(), r.out.constData());
    }
}

void TestNuvctl::killedWithTheStoreLockedLosesNoRecord()
{
    QTemporaryDir work;
    // Four drivers, numbered from 500.
    const QStringList drivers = lotDrivers(work.path(), 4, 500);
    SimProcess sim({"--lot", drivers.join(','), "--lot-dwell", kNoDwell});
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    useRecords(work.path());
    const QString storePath = RecordsConfig::defaultFile(work.path());
    const Run r = [&] {
        // another process holds a write transaction on the store the whole time
        StoreLock lock(RecordsTarget::sqlite(storePath));
        // An empty Run when the lock cannot be taken; its exit of -1 fails the check below.
        if (!lock.held())
            return Run();
        // Killed with SIGKILL after three passes, so nuvctl has no chance to flush anything at the
        // end.
        return operateLot(
            sim, {"lot", list, "--lot", "L-11", "--qty", "4", "--port", sim.port(), "--json"}, 0,
            3);
    }();
    cleanupRecords();
    // -2 is finish's code for a process that did not exit normally.
    QCOMPARE(r.exitCode, -2); // killed
    QStringList passed;
    for (const QJsonObject &line : r.lines)
        if (line.value("verdict").toString() == QLatin1String("Pass"))
            passed << line.value("barcode").toString();
    // At least three passes were told before the kill.
    QVERIFY2(passed.size() >= 3, r.out.constData());
    // every driver that passed is on the disk, once
    const QMap<QString, int> spooled = recordsIn(RecordsTarget::sqlite(
        RecordsConfig::spoolFile(work.path(), RecordsTarget::sqlite(storePath))));
    // Each passed barcode has to be in the store or its spool exactly once.
    const QMap<QString, int> stored = recordsIn(RecordsTarget::sqlite(storePath));
    for (const QString &barcode : passed)
        QVERIFY2(spooled.value(barcode) + stored.value(barcode) == 1, qPrintable(barcode));
}

void TestNuvctl::duplicateCheckThatCannotBeMade_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict");
    // Without --yes, the check that cannot be made fails the driver, and the lot ends as
    // no-duplicate-check (11).
    QTest::newRow("asked") << false << 11 << "Fail: (10), Duplicate check not made";
    // With --yes, the driver passes with a verdict that says the check was skipped.
    QTest::newRow("--yes") << true << 0 << "Pass (duplicate check skipped)";
}

void TestNuvctl::duplicateCheckThatCannotBeMade()
{
    QFETCH(bool, yes);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);
    QTemporaryDir work;
    const QString a = driverFile(work.path(), "a.json", "VQWB82405A00417");
    // The same driver file twice, so a second driver is there if the lot asks for one; the
    // quantity of 1 needs only the first.
    SimProcess sim({"--lot", a + ',' + a, "--lot-dwell", kNoDwell});
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    // duplicateIsFailure set, so a lookup is required, and the lock makes it impossible.
    useRecords(work.path(), QString(), true);
    QStringList args{"lot", list, "--lot", "L-12", "--qty", "1", "--port", sim.port(), "--json"};
    if (yes)
        args << "--yes";
    const Run r = [&] {
        StoreLock lock(RecordsTarget::sqlite(RecordsConfig::defaultFile(work.path())));
        // An empty Run when the lock cannot be taken.
        return lock.held() ? operateLot(sim, args) : Run();
    }();
    cleanupRecords();
    QVERIFY2(r.exitCode == exitCode, r.out + r.err);
    QVERIFY2(r.lines.size() >= 2, r.out.constData());
    QCOMPARE(r.lines.at(0).value("verdict").toString(), verdict);
    const QJsonObject summary = r.lines.last();
    // The summary's exitName is the name NuvctlExit gives the run's exit code.
    QCOMPARE(summary.value("exitName").toString(), NuvctlExit::name(exitCode));
    if (!yes)
        QVERIFY2(summary.value("message").toString().startsWith(
                     QLatin1String("the duplicate check of VQWB82405A00417 cannot be made")),
                 r.out.constData());
    QVERIFY(r.err.contains("Duplicate check NOT made for barcode VQWB82405A00417"));
    // the log row and the record say so
    QVERIFY(fileLines(summary.value("log").toString()).at(2).endsWith(QLatin1Char(',') + verdict));
    RecordsStore spool;
    QVERIFY(spool.open(RecordsTarget::sqlite(RecordsConfig::spoolFile(
        work.path(), RecordsTarget::sqlite(RecordsConfig::defaultFile(work.path()))))));
    const auto rows = spool.oldest(10);
    // One record, in the spool, since the store is locked.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).second.verdict, verdict);
}

void TestNuvctl::recordsKeptNowhereFailTheLot_data()
{
    // An empty value means the spool path is made a folder rather than written as a file.
    QTest::addColumn<QByteArray>("spool"); // empty: a directory
    QTest::addColumn<int>("fixtures");
    QTest::newRow("spool a directory") << QByteArray() << 1;
    QTest::newRow("spool not a database") << QByteArray("Date,Time,Barcode\n") << 1;
    QTest::newRow("spool of a newer program") << QByteArray("newer") << 1;
    // every fixture's records wait in the one queue: none is lost unsaid
    QTest::newRow("two fixtures, spool a directory") << QByteArray() << 2;
}

void TestNuvctl::recordsKeptNowhereFailTheLot()
{
    QFETCH(QByteArray, spool);
    QFETCH(int, fixtures);
    QTemporaryDir work;
    // one driver on each adapter
    const QStringList drivers = lotDrivers(work.path(), fixtures, 417);
    // One driver per adapter, numbered from 417.
    SimProcess sim({"--adapters", QString::number(fixtures), "--lot", drivers.join(','),
                    "--lot-dwell", kNoDwell});
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    // the store cannot be made: its path is a directory
    const QString store = work.filePath(QStringLiteral("store.sqlite"));
    // The store path is a folder, so no store can be made there.
    QVERIFY(QDir().mkpath(store));
    const QString spoolPath = RecordsConfig::spoolFile(work.path(), RecordsTarget::sqlite(store));
    if (spool.isEmpty()) {
        QVERIFY(QDir().mkpath(spoolPath));
    } else if (spool == "newer") {
        // A real spool database, created first and then given a schema version of 99 so that it
        // claims a newer schema.
        RecordsStore made;
        QVERIFY(made.open(RecordsTarget::sqlite(spoolPath)));
        made.close();
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "newer");
        d.setDatabaseName(spoolPath);
        QVERIFY(d.open());
        QVERIFY(QSqlQuery(d).exec(QStringLiteral("INSERT INTO schema_version VALUES (99)")));
        d.close();
        // The handle is released before removeDatabase, which Qt requires for a connection that is
        // no longer in use.
        d = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
    } else {
        // Plain text where the spool should be.
        writeFile(spoolPath, spool);
    }
    useRecords(work.path(), store);
    QStringList args{"lot", list, "--lot", "L-13", "--qty", QString::number(fixtures), "--json"};
    for (const QString &port : sim.ports())
        args << "--port" << port;
    // One fixture goes through operateLot, two through operateFixtures.
    const Run r = fixtures == 1 ? operateLot(sim, args) : operateFixtures(sim, args);
    cleanupRecords();
    // Exit 1: records that could be kept nowhere fail the lot.
    QVERIFY2(r.exitCode == 1, r.out + r.err);
    // no verdict is told without its record: each driver is said not kept
    QCOMPARE(eventsOf(r.lines, "driver").size(), 0);
    // the lot stands at the first record lost; a driver already being written
    // at another fixture is verified before the lot ends and said not kept
    // too, never unfinished: every record counted is one said not kept
    const int notKept = eventsOf(r.lines, "notKept").size();
    // No driver is left unfinished.
    const int unfinished = eventsOf(r.lines, "unfinished").size();
    // The summary's count of records not kept.
    const int counted = r.lines.last().value("recordsNotKept").toInt();
    // At least one record was not kept, and at most one per fixture, since the lot stops at the
    // first loss.
    QVERIFY2(notKept >= 1 && notKept <= fixtures, r.out.constData());
    QVERIFY2(unfinished == 0, r.out.constData());
    QVERIFY2(counted == notKept, r.out.constData());
    // Stderr says the record could not be kept.
    QVERIFY(r.err.contains("could not be kept"));
}

void TestNuvctl::tableLockedOnTheServerTheRunEnds()
{
    QString why;
    // binDir is empty without the server's binaries, and why then says what is missing.
    if (PgServer::binDir(&why).isEmpty())
        QSKIP(qPrintable(why));
    PgServer pg;
    // A local server for this test; the failure shows pg.error().
    QVERIFY2(pg.start(), qPrintable(pg.error()));
    QTemporaryDir work;
    const QString a = driverFile(work.path(), "a.json", "VQWB82405A00417");
    const QString b = driverFile(work.path(), "b.json", "VQWB82405A00418");
    SimProcess sim({"--lot", a + ',' + b, "--lot-dwell", kNoDwell});
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    // The server's connection text becomes the store in the settings.
    useRecords(work.path(), pg.connectionText());
    // The same text parsed into a target, so the test's lock and nuvctl name the same store.
    const RecordsTarget target = RecordsTarget::parse(pg.connectionText(), QString());
    const Run r = [&] {
        // Holds the table locked for the whole run.
        StoreLock lock(target);
        return lock.held() ? operateLot(sim, {"lot", list, "--lot", "L-14", "--qty", "2", "--port",
                                              sim.port(), "--json"})
                           : Run();
    }();
    cleanupRecords();
    // the lot passed and the program ended; what the server did not take waits in the spool
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    // The records left in the spool.
    const QMap<QString, int> spooled =
        recordsIn(RecordsTarget::sqlite(RecordsConfig::spoolFile(work.path(), target)));
    const QMap<QString, int> stored = recordsIn(target);
    for (const QString &barcode : QStringList{"VQWB82405A00417", "VQWB82405A00418"})
        QCOMPARE(spooled.value(barcode) + stored.value(barcode), 1);
}

namespace
{
// The barcodes of a log's driver rows, each with its verdict field.
QMap<QString, QString> loggedDrivers(const QString &logPath)
{
    QMap<QString, QString> out;
    const QStringList lines = fileLines(logPath);
    // Skips the start line and the header; a row with more than 30 fields is a driver row.
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList fields = lines.at(i).split(QLatin1Char(','));
        // The third field is the barcode; the last piece after a comma is enough to spot a
        // "(record NOT kept)" ending.
        if (fields.size() > 30)
            out.insert(fields.at(2), fields.last());
    }
    return out;
}
} // namespace

void TestNuvctl::fullDataFolderOverFixturesTellsNoVerdictWithoutItsRecord()
{
    QTemporaryDir work;
    // A 4 MB file system mounted at data; the path is empty when it cannot be mounted, and the
    // test is skipped.
    SmallDisk disk(work.filePath(QStringLiteral("data")), "4m");
    if (disk.path.isEmpty())
        QSKIP("a small file system of its own cannot be mounted here");
    // 15 drivers, numbered from 300, for a lot of 12 over three adapters.
    const QStringList drivers = lotDrivers(work.path(), 15, 300);
    SimProcess sim({"--adapters", "3", "--lot", drivers.join(','), "--lot-dwell", kNoDwell});
    QCOMPARE(sim.ports().size(), 3);
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    // No records setting is left from another test, so the store and its spool go in the data
    // folder by default.
    cleanupRecords();
    // the store and its spool in the data folder, as a station keeps them by default
    QStringList args{"lot", list,     "--lot",         "L-F",    "--qty",
                     "12",  "--json", "--data-folder", disk.path};
    for (const QString &port : sim.ports())
        args << "--port" << port;
    // The callback recounts the passes on every turn.
    const Run r = operateFixtures(sim, args, [&](QProcess &, const QList<QJsonObject> &lines) {
        int passes = 0;
        for (const QJsonObject &d : eventsOf(lines, "driver"))
            passes += d.value("verdict").toString() == QLatin1String("Pass");
        // from the second pass on the disk is full, and whatever is freed is taken again
        if (passes >= 2)
            disk.fill();
        // Never returns true, so the disk is filled again on every turn after two passes.
        return false;
    });
    // Exit 1: a record could not be kept.
    QVERIFY2(r.exitCode == 1, r.out + r.err);
    // the lot stopped at the first driver whose record could not be kept, and said so
    const QList<QJsonObject> notKept = eventsOf(r.lines, "notKept");
    // At least one notKept event names the driver whose record was lost.
    QVERIFY2(!notKept.isEmpty(), r.out.constData());
    const QJsonObject summary = r.lines.last();
    QCOMPARE(summary.value("event").toString(), QStringLiteral("summary"));
    // The summary counts at least one record not kept.
    QVERIFY2(summary.value("recordsNotKept").toInt() >= 1, r.out.constData());
    // the operator frees the disk; the station starts again with what is on it
    QVERIFY(disk.free());
    // Reads the store after the disk is freed, as a restarted station would.
    const RecordsTarget store = RecordsTarget::sqlite(RecordsConfig::defaultFile(disk.path));
    QMap<QString, int> kept = recordsIn(store);
    const QMap<QString, int> spooled =
        recordsIn(RecordsTarget::sqlite(RecordsConfig::spoolFile(disk.path, store)));
    // Counts from the store and from the spool are added together per barcode.
    for (auto it = spooled.cbegin(); it != spooled.cend(); ++it)
        kept[it.key()] += it.value();
    // no verdict told without its record on the disk
    for (const QJsonObject &d : eventsOf(r.lines, "driver"))
        QVERIFY2(kept.value(d.value("barcode").toString()) == 1,
                 qPrintable(d.value("barcode").toString()));
    // every driver the log calls done is in the store or the spool; a row
    // whose record was lost says so
    const QMap<QString, QString> logged = loggedDrivers(summary.value("log").toString());
    // Counts the log rows that say their record was lost.
    int markedLost = 0;
    for (auto it = logged.cbegin(); it != logged.cend(); ++it) {
        if (it.value().endsWith(QLatin1String("(record NOT kept)")))
            ++markedLost;
        else
            QVERIFY2(kept.value(it.key()) == 1, qPrintable(it.key()));
    }
    // Rows marked as lost never outnumber the records the summary says were not kept.
    QVERIFY(markedLost <= summary.value("recordsNotKept").toInt());
}

void TestNuvctl::stationsSharingADataFolderEachSendOnlyTheirOwnRecords()
{
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));
    // Both stations use one list, kept in the shared work folder.
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    // Each station has its own store file.
    const QStringList stores{work.filePath(QStringLiteral("a.sqlite")),
                             work.filePath(QStringLiteral("b.sqlite"))};
    QList<QStringList> drivers;
    drivers << lotDrivers(work.path(), 3, 100);
    QTemporaryDir workB;
    // A separate folder, so station B's d0.json to d2.json do not overwrite station A's.
    drivers << lotDrivers(workB.path(), 3, 200);
    cleanupRecords();
    // both stations at once on one data folder, each with its own store
    const auto runBoth = [&](int first, int count) {
        // Two simulators and two nuvctl processes per call, one of each per station.
        QList<QSharedPointer<SimProcess>> sims;
        QList<QSharedPointer<QProcess>> procs;
        for (int s = 0; s < 2; ++s) {
            // Each station's simulator gets `count` of its drivers, starting at `first`.
            sims << QSharedPointer<SimProcess>::create(QStringList{
                "--lot", drivers.at(s).mid(first, count).join(','), "--lot-dwell", kNoDwell});
            procs << QSharedPointer<QProcess>::create();
        }
        QList<QByteArray> errs{{}, {}};
        QList<int> removed{0, 0};
        QList<int> plugged{0, 0};
        for (int s = 0; s < 2; ++s)
            start(*procs[s], {"lot", list, "--lot", QStringLiteral("L-%1").arg(s), "--qty",
                              QString::number(count), "--port", sims[s]->port(), "--json",
                              "--data-folder", data, "--records", stores.at(s)});
        // Answers each station's prompts on its own simulator until both processes end.
        const bool ended = QTest::qWaitFor(
            [&] {
                bool running = false;
                for (int s = 0; s < 2; ++s) {
                    errs[s] += procs[s]->readAllStandardError();
                    if (errs[s].count("Please remove driver") > removed[s]) {
                        ++removed[s];
                        sims[s]->console("unplug");
                    }
                    if (errs[s].count("Please connect the next driver") > plugged[s]) {
                        ++plugged[s];
                        sims[s]->console("next");
                    }
                    running = running || procs[s]->state() != QProcess::NotRunning;
                }
                return !running;
            },
            120000);
        QList<Run> runs;
        for (int s = 0; s < 2; ++s)
            runs << finish(*procs[s], ended ? 1000 : 0);
        return runs;
    };
    // neither store can be written yet (each path a directory): the records wait in the spool
    for (const QString &store : stores)
        QVERIFY(QDir().mkpath(store));
    // The first two drivers of each station, with both stores unwritable, so their records wait in
    // the one data folder's spools.
    for (const Run &r : runBoth(0, 2))
        QVERIFY2(r.exitCode == 0, r.out + r.err);
    // The stores are writable again.
    for (const QString &store : stores)
        QVERIFY(QDir(store).removeRecursively());
    // the stores can be written now: each station sends what waited of its own
    for (const Run &r : runBoth(2, 1))
        QVERIFY2(r.exitCode == 0, r.out + r.err);
    // Each store must hold its own station's three barcodes and none of the other's.
    for (int s = 0; s < 2; ++s) {
        const RecordsTarget target = RecordsTarget::sqlite(stores.at(s));
        // lotDrivers numbers the barcodes from 100 for station A, from 200 for B
        QMap<QString, int> expected;
        for (int i = 0; i < 3; ++i)
            expected.insert(
                QStringLiteral("VQWB82405A%1").arg((s + 1) * 100 + i, 5, 10, QLatin1Char('0')), 1);
        // QTRY waits up to 10 s for the store to hold exactly the expected records.
        QTRY_COMPARE_WITH_TIMEOUT(recordsIn(target), expected, 10000);
        // The station's spool is empty afterwards: everything waiting was sent on.
        QVERIFY(recordsIn(RecordsTarget::sqlite(RecordsConfig::spoolFile(data, target))).isEmpty());
    }
}

void TestNuvctl::sameLotNameInTheSameSecondGetsALogOfItsOwn()
{
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    // another station's lot of this name started in each of the coming seconds
    const QByteArray other = "Lot configuration for Lot - L-S of 5 drivers started.\n";
    // A log of lot L-S exists for each of the next 90 seconds, so whenever the two runs start,
    // their first-choice log name is taken.
    QStringList theirs;
    const QDateTime now = QDateTime::currentDateTime();
    for (int sec = 0; sec < 90; ++sec) {
        // The file names come from ProductionLog itself, so they are the names nuvctl would pick
        // first.
        const QString path =
            ProductionLog::filePath(data, ProductionLog::logName("L-S", now.addSecs(sec)));
        writeFile(path, other);
        theirs << path;
    }
    cleanupRecords();
    QList<QSharedPointer<SimProcess>> sims;
    QList<QSharedPointer<QProcess>> procs;
    // Two simulators, each holding one driver, VQWB82405A00600 and VQWB82405A00601.
    for (int s = 0; s < 2; ++s) {
        sims << QSharedPointer<SimProcess>::create(
            QStringList{"--lot",
                        driverFile(work.path(), QStringLiteral("s%1.json").arg(s),
                                   QStringLiteral("VQWB82405A0060%1").arg(s)),
                        "--lot-dwell", kNoDwell});
        procs << QSharedPointer<QProcess>::create();
    }
    for (int s = 0; s < 2; ++s)
        start(*procs[s], {"lot", list, "--lot", "L-S", "--qty", "1", "--port", sims[s]->port(),
                          "--json", "--data-folder", data});
    QList<QByteArray> errs{{}, {}};
    QList<int> removed{0, 0};
    const bool ended = QTest::qWaitFor(
        [&] {
            bool running = false;
            for (int s = 0; s < 2; ++s) {
                errs[s] += procs[s]->readAllStandardError();
                // A single driver per lot, so only removal prompts need answering.
                if (errs[s].count("Please remove driver") > removed[s]) {
                    ++removed[s];
                    sims[s]->console("unplug");
                }
                running = running || procs[s]->state() != QProcess::NotRunning;
            }
            return !running;
        },
        60000);
    QStringList logs;
    for (int s = 0; s < 2; ++s) {
        const Run r = finish(*procs[s], ended ? 1000 : 0);
        QVERIFY2(r.exitCode == 0, r.out + r.err);
        const QString log = r.lines.last().value("log").toString();
        // Neither station wrote into one of the logs made beforehand.
        QVERIFY2(!theirs.contains(log), qPrintable(log));
        // With the plain name taken, the two runs get names ending " (2)" and " (3)", in either
        // order.
        QVERIFY2(log.endsWith(QLatin1String(" (2).csv")) || log.endsWith(QLatin1String(" (3).csv")),
                 qPrintable(log));
        // each lot's log is whole and its own
        const QStringList lines = fileLines(log);
        // Four lines: the start, the header, one row and the end.
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.first(),
                 QStringLiteral("Lot configuration for Lot - L-S of 1 drivers started."));
        QVERIFY(lines.at(2).contains(QStringLiteral("VQWB82405A0060%1").arg(s)));
        QCOMPARE(lines.last(),
                 QStringLiteral("Lot programming for Lot - L-S of 1 drivers Completed."));
        logs << log;
    }
    // The two stations do not share a log.
    QVERIFY(logs.at(0) != logs.at(1));
    // the other station's logs are as it left them
    for (const QString &path : theirs) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The logs made beforehand keep their one line.
        QCOMPARE(f.readAll(), other);
    }
}

void TestNuvctl::usbFixturesFollowTheirAdaptersWhenTheySwapPaths()
{
    QTemporaryDir work;
    // adapter 1 holds drivers 400 and 402, adapter 2 drivers 401 and 403
    const QStringList drivers = lotDrivers(work.path(), 4, 400);
    // Two adapters: odd-position drivers go to adapter 2.
    SimProcess sim({"--adapters", "2", "--lot", drivers.join(','), "--lot-dwell", kNoDwell});
    QCOMPARE(sim.ports().size(), 2);
    // what the system tells of the two USB adapters, as the test has it
    const QString identities = work.filePath(QStringLiteral("identities.json"));
    // Writes the USB identities nuvctl reads from the file named by NUV_TEST_PORT_IDENTITIES: the
    // path first given for SN-A, then the one for SN-B.
    const auto plug = [&](const QString &pathOfA, const QString &pathOfB) {
        QJsonArray list;
        list.append(QJsonObject{{"path", pathOfA}, {"serialNumber", "SN-A"}, {"vendorId", "0403"}});
        list.append(QJsonObject{{"path", pathOfB}, {"serialNumber", "SN-B"}, {"vendorId", "0403"}});
        writeFile(identities, QJsonDocument(list).toJson());
    };
    plug(sim.ports().at(0), sim.ports().at(1));
    cleanupRecords();
    QList<QSharedPointer<QProcess>> stations;
    const QStringList serials{"SN-A", "SN-B"};
    for (int s = 0; s < 2; ++s) {
        const QString dir = work.filePath(QStringLiteral("station%1").arg(s));
        QVERIFY(QDir().mkpath(dir));
        // each station its own configuration: a driver written by the other shows
        const QString list = listFile(dir, {config("station", s == 0 ? 700 : 900)});
        // Each station is its own nuvctl process, started with the identities file in its
        // environment.
        auto p = QSharedPointer<QProcess>::create();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NUV_TEST_PORT_IDENTITIES"), identities);
        p->setProcessEnvironment(env);
        // Each station names its adapter by USB serial number, not by path.
        start(*p, {"lot", list, "--lot", QStringLiteral("L-U%1").arg(s), "--qty", "2", "--port",
                   QStringLiteral("usb:") + serials.at(s), "--json", "--data-folder", dir});
        stations << p;
    }
    // the adapter each station's operator sees its driver in
    QList<int> adapterOf{1, 2};
    // Prompts and counts are kept per station.
    QList<QByteArray> errs{{}, {}};
    QList<int> removed{0, 0};
    QList<int> asked{0, 0};
    bool swapped = false;
    QElapsedTimer sinceSwap;
    QList<bool> plugged{false, false};
    const bool ended = QTest::qWaitFor(
        [&] {
            bool running = false;
            for (int s = 0; s < 2; ++s) {
                errs[s] += stations[s]->readAllStandardError();
                // A removal prompt unplugs whichever adapter the station's serial number is at
                // now.
                if (errs[s].count("Please remove driver") > removed[s]) {
                    ++removed[s];
                    sim.console(QByteArray("unplug ") + QByteArray::number(adapterOf[s]));
                }
                // Connect prompts are only counted here; the next drivers go in after the swap.
                if (errs[s].count("Please connect the next driver") > asked[s])
                    ++asked[s];
                running = running || stations[s]->state() != QProcess::NotRunning;
            }
            // Once both stations have asked for their next driver, both adapters are empty, and
            // the identities file swaps the paths of SN-A and SN-B.
            if (!swapped && asked[0] > 0 && asked[1] > 0) {
                // both adapters empty: they re-enumerate in the other order
                plug(sim.ports().at(1), sim.ports().at(0));
                // Each station's adapter now sits at the other path.
                adapterOf = {2, 1};
                swapped = true;
                sinceSwap.start();
            }
            // each station has had time to look for its adapter again: the next drivers go in
            if (swapped && sinceSwap.elapsed() > 3000) {
                // After 3 s, each adapter gets its next driver once.
                for (int s = 0; s < 2; ++s)
                    if (!plugged[s]) {
                        sim.console(QByteArray("next ") + QByteArray::number(adapterOf[s]));
                        plugged[s] = true;
                    }
            }
            return !running;
        },
        120000);
    QVERIFY(ended);
    // Station 0 took 400 on adapter 1 and then 403 on adapter 2, where SN-A moved; station 1 took
    // 401 and then 402.
    const QList<QStringList> expected{{"VQWB82405A00400", "VQWB82405A00403"},
                                      {"VQWB82405A00401", "VQWB82405A00402"}};
    for (int s = 0; s < 2; ++s) {
        const Run r = finish(*stations[s], 1000);
        QVERIFY2(r.exitCode == 0, r.out + errs[s] + r.err);
        QStringList passed;
        for (const QJsonObject &d : eventsOf(r.lines, "driver")) {
            QCOMPARE(d.value("verdict").toString(), QStringLiteral("Pass"));
            passed << d.value("barcode").toString();
        }
        // each station programmed only the drivers of its own adapter, wherever it was
        QCOMPARE(passed, expected.at(s));
    }
}

void TestNuvctl::usbAdapterPluggedInAfterTheStartJoinsTheLot()
{
    QTemporaryDir work;
    // adapter 1 holds drivers 500, 502, 504; adapter 2 drivers 501, 503, 505
    const QStringList drivers = lotDrivers(work.path(), 6, 500);
    SimProcess sim({"--adapters", "2", "--lot", drivers.join(','), "--lot-dwell", kNoDwell});
    QCOMPARE(sim.ports().size(), 2);
    const QString identities = work.filePath(QStringLiteral("identities.json"));
    // Lists the first `count` adapters by path and serial number.
    const auto plug = [&](int count) {
        QJsonArray list;
        const QStringList serials{"SN-A", "SN-B"};
        for (int i = 0; i < count; ++i)
            list.append(QJsonObject{{"path", sim.ports().at(i)}, {"serialNumber", serials.at(i)}});
        writeFile(identities, QJsonDocument(list).toJson());
    };
    // only the first adapter is plugged in when the lot starts
    plug(1);
    // No records setting is left from another test.
    cleanupRecords();
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NUV_TEST_PORT_IDENTITIES"), identities);
    p.setProcessEnvironment(env);
    // Both adapters are named by serial number, though SN-B is not plugged in yet.
    start(p, {"lot", list, "--lot", "L-J", "--qty", "4", "--json", "--data-folder", work.path(),
              "--port", "usb:SN-A", "--port", "usb:SN-B"});
    QByteArray err;
    QByteArray pending;
    bool second = false;
    const bool ended = QTest::qWaitFor(
        [&] {
            const QByteArray more = p.readAllStandardError();
            err += more;
            pending += more;
            int nl;
            // Stderr events are parsed line by line, as in operateFixtures.
            while ((nl = pending.indexOf('\n')) >= 0) {
                const QJsonObject e = QJsonDocument::fromJson(pending.left(nl)).object();
                pending.remove(0, nl + 1);
                const QString fixture = e.value("fixture").toString();
                // Maps each fixture name to the adapter number the simulator uses.
                const QByteArray adapter = fixture == QLatin1String("usb:SN-A")   ? "1"
                                           : fixture == QLatin1String("usb:SN-B") ? "2"
                                                                                  : "";
                // Only prompts for one of the two fixtures get an answer.
                if (e.value("event").toString() != QLatin1String("prompt") || adapter.isEmpty())
                    continue;
                const QString m = e.value("message").toString();
                if (m.contains("Please remove driver"))
                    sim.console("unplug " + adapter);
                else if (m.contains("Please connect the next driver"))
                    sim.console("next " + adapter);
            }
            // the second adapter arrives once the first has programmed a driver
            if (!second && p.peek(1 << 20).contains("\"event\":\"driver\"")) {
                // SN-B is added to the identities once a driver has been programmed on SN-A.
                plug(2);
                second = true;
            }
            return p.state() == QProcess::NotRunning;
        },
        120000);
    Run r = finish(p, ended ? 1000 : 0);
    QVERIFY2(r.exitCode == 0, r.out + err + r.err);
    // it was missing, and said why; then it joined and programmed drivers of its own
    const QList<QJsonObject> fixture = eventsOf(r.lines, "fixture");
    // At least a loss and a return for SN-B.
    QVERIFY2(fixture.size() >= 2, r.out.constData());
    QCOMPARE(fixture.first().value("fixture").toString(), QStringLiteral("usb:SN-B"));
    QCOMPARE(fixture.first().value("state").toString(), QStringLiteral("lost"));
    // The loss's message names the missing serial number.
    QVERIFY2(fixture.first().value("message").toString().contains("SN-B"), r.out.constData());
    QCOMPARE(fixture.last().value("state").toString(), QStringLiteral("back"));
    QStringList onB;
    for (const QJsonObject &d : eventsOf(r.lines, "driver")) {
        QCOMPARE(d.value("verdict").toString(), QStringLiteral("Pass"));
        if (d.value("fixture").toString() == QLatin1String("usb:SN-B"))
            onB << d.value("barcode").toString();
    }
    QVERIFY2(!onB.isEmpty(), r.out.constData());
    // only the second adapter's drivers went through it
    for (const QString &barcode : onB)
        QVERIFY2(barcode.back().digitValue() % 2 == 1, qPrintable(barcode));
    // The lot of four is done.
    QCOMPARE(r.lines.last().value("done").toInt(), 4);
}

void TestNuvctl::logAcceptedByEveryCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    const QString none = m_dir.filePath("none");
    // A path that does not exist, used as a port or as a file.
    QTest::newRow("ports") << QStringList{"ports", "--port", none} << 3;
    QTest::newRow("read") << QStringList{"read", "--port", none} << 3;
    // The file errors (9) come before any port is needed.
    QTest::newRow("program") << QStringList{"program", none} << 9;
    QTest::newRow("lot") << QStringList{"lot", none, "--lot", "L", "--qty", "1"} << 9;
    QTest::newRow("upgrade") << QStringList{"upgrade", none} << 9;
    // as nuvconfig --history ends without its store: 3
    QTest::newRow("history") << QStringList{"history", "NO-SUCH", "--records",
                                            m_dir.filePath("h.sqlite")}
                             << 3;
}

void TestNuvctl::logAcceptedByEveryCommand()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    // Each command is given the same --log rule, which it must accept before it fails for its own
    // reason.
    const Run r = nuvctl(args << "--log"
                              << "nuv.controller.debug=true");
    QVERIFY2(r.exitCode == exitCode, r.out + r.err);
    // Its own failure, never a refusal of --log.
    QVERIFY2(!r.err.contains("takes no --log"), r.err.constData());
}

void TestNuvctl::jsonLinesForScripts()
{
    QTemporaryDir work;
    // ntcMin 25 differs from the driver's value, so the two kept fields both show as mismatches.
    QJsonObject two = config("eight hundred", 800);
    two.insert(QStringLiteral("ntcMin"), QStringLiteral("25"));
    const QString list = listFile(work.path(), {two});
    SimProcess sim({"--driver", driverFile(work.path(), "d.json", "VQWB82405A00417"), "--fault",
                    "keep:field=oprCurr", "--fault", "keep:field=ntcMin"});
    QVERIFY(!sim.port().isEmpty());
    const Run r = nuvctl(
        {"program", list, "--port", sim.port(), "--json", "--log", "nuv.controller.debug=true"});
    // mismatch (6): both fields were kept by the driver.
    QVERIFY2(r.exitCode == 6, r.out + r.err);
    QCOMPARE(r.lines.size(), 1);
    const QJsonObject result = r.lines.at(0);
    QCOMPARE(result.value("schema").toInt(), 1);
    // the names one by one, not run together, and the check bits a number
    QStringList names;
    // Sorted, because the test does not fix the order in which the names come.
    for (const QJsonValue v : result.value("mismatch").toArray())
        names << v.toString();
    names.sort();
    QCOMPARE(names, (QStringList{"ntcMin", "oprCurr"}));
    // verification is a JSON number.
    QVERIFY(result.value("verification").isDouble());
    // the values' bits above the two barcode bits: oprCurr the highest, ntcMin the lowest
    QCOMPARE(quint64(result.value("verification").toDouble()),
             (quint64(1) << 35) | (quint64(1) << 2));
    // the other stream: JSON lines as well, each an event, the diagnostics named by category
    bool log = false;
    // Every stderr line is a JSON event with schema 1.
    for (const QByteArray &line : r.err.trimmed().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        QVERIFY2(event.value("schema").toInt() == 1 && event.contains("event"), line.constData());
        // At least one event is a log line of the nuv.controller category.
        log = log || (event.value("event") == "log" &&
                      event.value("category") == QLatin1String("nuv.controller"));
    }
    QVERIFY2(log, r.err.constData());
    // as text, a diagnostic line names its category as the window's do
    const Run text = nuvctl({"read", "--port", sim.port(), "--log", "nuv.controller.debug=true"});
    QCOMPARE(text.exitCode, 0);
    // In text mode, a diagnostic line begins with "nuvctl: " and the category.
    QVERIFY2(text.err.contains("\nnuvctl: nuv.controller: ") ||
                 text.err.startsWith("nuvctl: nuv.controller: "),
             text.err.constData());
}

void TestNuvctl::fixtureKeepsItsOwnFilesAndHistory()
{
    QTemporaryDir home;
    QTemporaryDir fixture;
    // A list in the fixture's folder, not in home.
    const QString list = listFile(fixture.path(), {config("eight hundred", 800)});
    const QString settings = fixture.filePath("station-1.ini");
    const QString data = fixture.filePath("data-1");
    SimProcess sim({"--driver", driverFile(fixture.path(), "d.json", "VQWB82405A00417")});
    QVERIFY(!sim.port().isEmpty());
    // The fixture's own settings file and data folder, given on every call.
    const QStringList places{"--settings", settings, "--data-folder", data};
    // Runs with home as its home and working folder.
    const Run r = nuvctlIn(home.path(),
                           QStringList{"program", list, "--port", sim.port(), "--json"} + places);
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    // the fixture's settings and records where it said, nothing in the home or the
    // working folder (no branding files of the window's), nothing said of audio
    QVERIFY(QFile::exists(settings));
    // The record ended up in the store or in its spool.
    QVERIFY2(filesUnder(data).contains("records.sqlite") ||
                 filesUnder(data).contains("records-spool.sqlite"),
             qPrintable(filesUnder(data).join(' ')));
    // Nothing was written in home.
    QVERIFY2(filesUnder(home.path()).isEmpty(), qPrintable(filesUnder(home.path()).join(' ')));
    QVERIFY(!r.err.contains("audio"));

    // its history beside the window's: the same lines and exit codes
    const QString store = RecordsConfig::defaultFile(data);
    for (const QString &barcode : {QStringLiteral("VQWB82405A00417"), QStringLiteral("NO-SUCH")}) {
        // nuvctl's history with the fixture's settings and data folder.
        const Run mine = nuvctlIn(home.path(), QStringList{"history", barcode} + places);
        QProcess window;
        // nuvconfig is pointed at the same store directly.
        window.start(binary("nuvconfig"), {"--history", barcode, "--records", store});
        QVERIFY(window.waitForFinished(30000));
        QCOMPARE(mine.exitCode, window.exitCode());
        // Exit codes and stdout must match nuvconfig's.
        QCOMPARE(mine.out, window.readAllStandardOutput());
        // Naming the store directly gives the same exit code.
        const Run byStore = nuvctlIn(home.path(), {"history", barcode, "--records", store});
        QCOMPARE(byStore.exitCode, mine.exitCode);
        // A barcode with no record ends with 1.
        QCOMPARE(byStore.exitCode, barcode == QLatin1String("NO-SUCH") ? 1 : 0);
    }
}

void TestNuvctl::historyAsJsonLines_data()
{
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<bool>("storeThere");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("lots"); // one line each, newest first; empty: one line says why
    QTest::addColumn<QString>("message");
    QTest::newRow("two records") << "VQWB82405A00417" << true << 0 << QStringList{"L-2", "L-1"}
                                 << "";
    QTest::newRow("none of that barcode")
        << "VQWB82405A00999" << true << 1 << QStringList() << "no records of barcode";
    // A store path that does not exist is no-adapter (3), the code nuvconfig --history gives.
    QTest::newRow("no store to look in")
        << "VQWB82405A00417" << false << 3 << QStringList() << "no records store at";
}

void TestNuvctl::historyAsJsonLines()
{
    QFETCH(QString, barcode);
    QFETCH(bool, storeThere);
    QFETCH(int, exitCode);
    QFETCH(QStringList, lots);
    QFETCH(QString, message);
    QTemporaryDir work;
    const QString path = work.filePath("line.sqlite");
    // The column index of v_range in the record's values.
    const int range = ProductionRecord::valueColumns().indexOf(QStringLiteral("v_range"));
    QVERIFY(range >= 0);
    if (storeThere) {
        RecordsStore store;
        QVERIFY2(store.open(RecordsTarget::sqlite(path)), qPrintable(store.lastError()));
        // Two records, at minutes 10 and 20, in lots L-1 and L-2; newest first gives L-2 and then
        // L-1.
        for (int minute : {10, 20}) {
            ProductionRecord r;
            r.uid = QStringLiteral("u-%1").arg(minute);
            r.station = QStringLiteral("bench-1");
            r.lotName = QStringLiteral("L-%1").arg(minute / 10);
            r.recordedAt = QStringLiteral("2026-05-01T07:%1:00.000Z").arg(minute);
            r.barcode = QStringLiteral("VQWB82405A00417");
            r.model = QStringLiteral("VQD50W-1200-42");
            for (int i = 0; i < ProductionRecord::valueColumns().size(); ++i)
                r.values << (i == range ? QStringLiteral("High") : QString::number(i * 10 - 20));
            r.verdict = QStringLiteral("Pass");
            // Each insert must report Stored.
            QCOMPARE(store.insert(r), RecordsStore::Insert::Stored);
        }
    }
    const Run r = nuvctl({"history", barcode, "--records", path, "--json"});
    QCOMPARE(r.exitCode, exitCode);
    // JSON Lines: one object a line, each with the version, the command and the exit code
    QCOMPARE(r.lines.size(), qMax(1, lots.size()));
    // One newline per line: nothing else is on stdout.
    QCOMPARE(r.out.count('\n'), r.lines.size());
    for (const QJsonObject &line : r.lines) {
        QCOMPARE(line.value("schema").toInt(), 1);
        QCOMPARE(line.value("command").toString(), QStringLiteral("history"));
        QCOMPARE(line.value("exit").toInt(), exitCode);
        QCOMPARE(line.value("barcode").toString(), barcode);
    }
    if (lots.isEmpty()) {
        QVERIFY2(r.lines.at(0).value("message").toString().startsWith(message), r.out.constData());
        return;
    }
    for (int i = 0; i < lots.size(); ++i) {
        const QJsonObject line = r.lines.at(i);
        QCOMPARE(line.value("lot").toString(), lots.at(i));
        // the values by the names a read gives them, numbers as numbers
        const QJsonObject settings = line.value("settings").toObject();
        // 34 values, keyed by the names a read uses rather than the column titles.
        QCOMPARE(settings.size(), 34);
        QVERIFY(!settings.contains("Operating Current"));
        QCOMPARE(settings.value("oprCurr"), QJsonValue(-20));
        // The stored "High" comes back as range 2.
        QCOMPARE(settings.value("range"), QJsonValue(2));
        // failureCode is 0 for a Pass.
        QCOMPARE(line.value("failureCode"), QJsonValue(0));
    }
}

void TestNuvctl::dryRunWritesNothing_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::newRow("program") << QStringList{"program"};
    QTest::newRow("lot") << QStringList{"lot", "--lot", "L-15", "--qty", "2"};
}

void TestNuvctl::dryRunWritesNothing()
{
    QFETCH(QStringList, command);
    QTemporaryDir work;
    const QString list = listFile(work.path(), {config("eight hundred", 800)});
    SimProcess sim({"--driver", driverFile(work.path(), "d.json", "VQWB82405A00417")});
    QVERIFY(!sim.port().isEmpty());
    QStringList args = command;
    // The list goes right after the command word, before the lot options.
    args.insert(1, list);
    const Run dry = nuvctl(args + QStringList{"--port", sim.port(), "--json", "--dry-run",
                                              "--data-folder", work.filePath("data")});
    QVERIFY2(dry.exitCode == 0, dry.out + dry.err);
    // A dry run gives a single plan line.
    QCOMPARE(dry.lines.size(), 1);
    const QJsonObject plan = dry.lines.at(0);
    QCOMPARE(plan.value("dryRun").toBool(), true);
    // Only oprCurr would change.
    QCOMPARE(plan.value("changes").toArray(), QJsonArray{"oprCurr"});
    // Every one of the 34 values would be verified.
    QCOMPARE(plan.value("verify").toArray().size(), 34);
    // the driver still holds its own; no write went over the line, and no lot was logged
    QCOMPARE(plan.value("write").toObject().value("oprCurr").toInt(), 800);
    // The driver still reports 1050, its own value, while the plan writes 800.
    QCOMPARE(plan.value("settings").toObject().value("oprCurr").toInt(), 1050);
    const QString log = sim.console("log");
    // The log starts with READFW and has no WRITE in it.
    QVERIFY2(log.startsWith("OK READFW") && !log.contains("WRITE"), qPrintable(log));
    // No lot log was written.
    QVERIFY(filesUnder(work.filePath("data")).filter(".csv").isEmpty());
    // and what it showed is what a real run writes
    const Run real = nuvctl({"program", list, "--port", sim.port(), "--json"});
    QVERIFY2(real.exitCode == 0, real.out + real.err);
    // The real run's settings match what the dry run planned to write.
    QCOMPARE(real.lines.at(0).value("settings").toObject(), plan.value("write").toObject());
}

void TestNuvctl::readsCorrectionHeld_data()
{
    QTest::addColumn<QStringList>("args"); // the list's path and the port follow
    QTest::newRow("program --dry-run") << QStringList{"program", "--dry-run"};
    QTest::newRow("read --no-correct") << QStringList{"read", "--no-correct"};
}

void TestNuvctl::readsCorrectionHeld()
{
    QFETCH(QStringList, args);
    // an operating current below the family's floor: a plain read writes it back
    QTemporaryDir work;
    const QString list = listFile(work.path(), {config("eight hundred", 800)});
    // A driver whose current of 100 is below the floor.
    SimProcess sim({"--driver", driverFile(work.path(), "low.json", "VQWB82405A00418", 100)});
    QVERIFY(!sim.port().isEmpty());
    // Only program takes a list.
    if (args.constFirst() == QLatin1String("program"))
        args << list;
    const Run held = nuvctl(
        args + QStringList{"--port", sim.port(), "--json", "--data-folder", work.filePath("data")});
    // Exit 5 even though nothing was written: the correction is only reported.
    QVERIFY2(held.exitCode == 5, held.out + held.err);
    // readWouldCorrect names what a plain read would correct.
    QCOMPARE(held.lines.at(0).value("readWouldCorrect").toArray(), QJsonArray{"current"});
    QVERIFY(!held.lines.at(0).contains("corrected"));
    const QString log = sim.console("log");
    // Nothing was written to the driver.
    QVERIFY2(log.startsWith("OK READFW") && !log.contains("WRITE"), qPrintable(log));
    // the driver kept its own: the next plain read still finds it to correct
    const Run plain = nuvctl({"read", "--port", sim.port(), "--json"});
    // A plain read then corrects it and exits with 5.
    QCOMPARE(plain.exitCode, 5);
    QCOMPARE(plain.lines.at(0).value("corrected").toArray(), QJsonArray{"current"});
    // This time the log has a WRITE.
    QVERIFY(sim.console("log").contains("WRITE"));
}

void TestNuvctl::resultLinesReachAPipeAtOnce()
{
    QTemporaryDir work;
    const QString a = driverFile(work.path(), "a.json", "VQWB82405A00417");
    const QString b = driverFile(work.path(), "b.json", "VQWB82405A00418");
    // Two drivers for a lot of two.
    SimProcess sim({"--lot", a + ',' + b, "--lot-dwell", kNoDwell});
    const QString list = listFile(work.path(), {config("nine hundred", 900)});
    QByteArray whileRunning;
    // readable text, the stream most often left to a buffer
    const Run r =
        operateLot(sim, {"lot", list, "--lot", "L-16", "--qty", "2", "--port", sim.port()}, 0, 0,
                   &whileRunning);
    // The lot passes.
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    // The first result line was in the pipe while nuvctl still ran.
    QCOMPARE(whileRunning, QByteArray("VQWB82405A00417\tPass\t1/2\n"));
}

NUV_TEST_MAIN(TestNuvctl)
#include "tst_nuvctl.moc"
