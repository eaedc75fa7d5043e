/*
 * Runs the nuvsim program as a separate process and talks to it through the ports it prints, its
 * stdin console and its exit status. start() launches it and returns the first stdout line, which
 * is expected to be a PORT line. SimLauncher does the same for multi-adapter runs and exposes
 * ports(), console() and process(). openRaw() opens a port in raw nonblocking mode, and ask()
 * sends one request and waits for one framed answer. The tests cover rejected arguments, signals
 * and end of input, lots, shared copies, per-adapter drivers, faults and logs, verbose lines, and
 * pulling and returning an adapter.
 */
#include "testenvironment.h"

#include "drivercommand.h"
#include "grouppayloads.h"
#include "simgroups.h"
#include "simlauncher.h"
#include "testfiles.h"
#include "tulserial.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace DriverCommand;

// The nuvsim program as nuvconfig --demo and scripts use it.
class TestNuvsimCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usage_data();
    void usage();
    void printsPortServesAndStopsOnSignal_data();
    void printsPortServesAndStopsOnSignal();
    void lotDriversFollowEachOther();
    void endsWithItsParentsInput();
    void sharedCopiesFromTheCommandLine();
    void adaptersServeTheirOwnDrivers_data();
    void adaptersServeTheirOwnDrivers();
    void faultStaysOnItsAdapter_data();
    void faultStaysOnItsAdapter();
    void eachAdapterLogsItsOwnCommands();
    void verboseLinesNameTheirAdapter();
    void adapterPulledAndReturned_data();
    void adapterPulledAndReturned();

private:
    // Starts nuvsim and reads its PORT line; empty on failure.
    QString start(QProcess &proc, const QStringList &args);
    // Path of the nuvsim binary. Every test is skipped when this path is not executable.
    QString m_program;
};

namespace
{
using TestFiles::driverFile;

// Opens a port nonblocking without a controlling terminal and switches it to raw mode. It returns
// -1, with errno set by open(), when opening fails; termios errors are ignored.
int openRaw(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        struct termios tio;
        tcgetattr(fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// Sends one request and returns the bytes between the markers of the answer.
QByteArray ask(int fd, quint8 cmd, bool crc, int timeoutMs = 5000,
               const QByteArray &payload = QByteArray())
{
    const QByteArray frame = TULSerial::buildFrame(cmd, payload, crc, 0xFF);
    if (::write(fd, frame.constData(), size_t(frame.size())) != frame.size())
        return QByteArray();
    // rx gathers every byte read, but only the first complete frame is kept in packet. Bytes after
    // that frame are lost when ask() returns, so each call waits for a fresh answer.
    QByteArray rx;
    QByteArray packet;
    (void)QTest::qWaitFor(
        [&] {
            char buf[256];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0)
                rx.append(buf, int(n));
            // Each poll rescans rx from the start, so a frame split across reads is found once its
            // end marker arrives.
            const int s = rx.indexOf(QByteArray::fromHex("5aa5"));
            const int e = s < 0 ? -1 : rx.indexOf(QByteArray::fromHex("55aa"), s + 2);
            if (e >= 0)
                packet = rx.mid(s + 2, e - s - 2);
            return e >= 0;
        },
        timeoutMs);
    // Returns empty when the write fell short or no full frame arrived within timeoutMs.
    return packet;
}
} // namespace

void TestNuvsimCli::initTestCase()
{
    m_program = SimLauncher::program();
    if (!QFileInfo(m_program).isExecutable())
        QSKIP("nuvsim is not built next to the tests");
}

// Waits up to 10 s for the process to start, then up to 20 s for a complete first line while it
// runs. If the process exits or time runs out, readLine() gives whatever partial or empty text
// there is.
QString TestNuvsimCli::start(QProcess &proc, const QStringList &args)
{
    proc.start(m_program, args);
    if (!proc.waitForStarted(10000))
        return QString();
    QElapsedTimer t;
    t.start();
    while (!proc.canReadLine() && t.elapsed() < 20000 && proc.state() == QProcess::Running)
        proc.waitForReadyRead(200);
    return QString::fromLocal8Bit(proc.readLine()).trimmed();
}

// Each row gives the arguments, the expected exit code (0 for help and version, 2 for any rejected
// argument) and a word the output must contain, usually the bad value or the option at fault.
// Adapter counts must be 1 to 64, and a fault's @ suffix must name an existing adapter, so @0 and
// @3 with two adapters are refused.
void TestNuvsimCli::usage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("mentions");

    QTest::newRow("help") << QStringList{"--help"} << 0 << "--fault";
    QTest::newRow("help with Qt's options") << QStringList{"--help-all"} << 0 << "--fault";
    QTest::newRow("version") << QStringList{"--version"} << 0 << "nuvsim 1.0";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "bogus";
    QTest::newRow("missing driver file")
        << QStringList{"--driver", "/no/such/driver.json"} << 2 << "/no/such/driver.json";
    QTest::newRow("bad fault") << QStringList{"--fault", "explode"} << 2 << "explode";
    QTest::newRow("bad think time") << QStringList{"--think", "soon"} << 2 << "milliseconds";
    QTest::newRow("driver and lot")
        << QStringList{"--driver", driverFile("mv1_plain.json"), "--lot", driverFile("mv5_cv.json")}
        << 2 << "--lot";
    QTest::newRow("bad copies") << QStringList{"--copies", "both"} << 2 << "--copies";
    QTest::newRow("bad lot file") << QStringList{"--lot", driverFile("mv5_cv.json") + ",/no/x.json"}
                                  << 2 << "/no/x.json";
    QTest::newRow("no adapters") << QStringList{"--adapters", "0"} << 2 << "--adapters";
    QTest::newRow("more adapters than a station")
        << QStringList{"--adapters", "65"} << 2 << "from 1 to 64";
    QTest::newRow("adapters not a number") << QStringList{"--adapters", "two"} << 2 << "--adapters";
    QTest::newRow("fewer drivers than adapters")
        << QStringList{"--adapters", "3",
                       "--driver",   driverFile("mv1_plain.json"),
                       "--driver",   driverFile("mv5_cv.json")}
        << 2 << "--driver";
    QTest::newRow("lot shorter than adapters")
        << QStringList{"--adapters", "3", "--lot",
                       driverFile("mv1_plain.json") + "," + driverFile("mv5_cv.json")}
        << 2 << "--lot";
    QTest::newRow("fault for a missing adapter")
        << QStringList{"--adapters", "2", "--fault", "nack@3"} << 2 << "nack";
    QTest::newRow("fault for adapter 0")
        << QStringList{"--adapters", "2", "--fault", "nack@0"} << 2 << "nack";
    QTest::newRow("missing link folder")
        << QStringList{"--adapters", "2", "--link-dir", "/no/such/links"} << 2 << "/no/such/links";
    QTest::newRow("link folder is a file")
        << QStringList{"--link-dir", driverFile("mv1_plain.json")} << 2 << "--link-dir";
}

void TestNuvsimCli::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, mentions);
    QProcess proc;
    proc.start(m_program, args);
    QVERIFY(proc.waitForFinished(20000));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), exitCode);
    // stdout and stderr are joined so the mention may appear in either, and no row may get as far
    // as printing a PORT line.
    const QString out =
        QString::fromLocal8Bit(proc.readAllStandardOutput() + proc.readAllStandardError());
    QVERIFY2(out.contains(mentions), qPrintable(out));
    QVERIFY(!out.contains(QLatin1String("PORT /dev")));
}

void TestNuvsimCli::printsPortServesAndStopsOnSignal_data()
{
    QTest::addColumn<int>("signum");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestNuvsimCli::printsPortServesAndStopsOnSignal()
{
    QFETCH(int, signum);
    QProcess proc;
    // One run with pacing, a plain driver and a one-time NACK for READMODEL.
    const QString line = start(proc, {"--pace", "--driver", driverFile("mv1_plain.json"), "--fault",
                                      "nack:cmd=READMODEL,count=1"});
    // The whole line must be PORT followed by a /dev/pts path and nothing else.
    const QRegularExpression portLine(QStringLiteral("^PORT (/dev/pts/\\d+)$"));
    const QRegularExpressionMatch m = portLine.match(line);
    QVERIFY2(m.hasMatch(), qPrintable(line + proc.readAllStandardError()));

    const int fd = openRaw(m.captured(1));
    QVERIFY(fd >= 0);
    const QByteArray fw = ask(fd, READFW, true);
    QCOMPARE(GroupPayloads::responseText(fw), QStringLiteral("MV1_DIM_0.9.4"));
    QCOMPARE(fw.left(2), QByteArray::fromHex("0000")); // a plain driver
    const QByteArray model = ask(fd, READMODEL, false);
    // A plain NACK answer is just its three leading bytes.
    QCOMPARE(model.size(), 3);
    QCOMPARE(quint8(model[2]), NACK);

    // console commands on stdin, one reply line each
    proc.write("log\n");
    // Each console command written to stdin produces one stdout reply line.
    QTRY_VERIFY_WITH_TIMEOUT(proc.canReadLine(), 10000);
    QCOMPARE(QString::fromLocal8Bit(proc.readLine()).trimmed(),
             QStringLiteral("OK READFW READMODEL"));

    // the end of stdin does not end the simulator; only the signal does
    proc.closeWriteChannel();
    QCOMPARE(GroupPayloads::responseText(ask(fd, READFW, true)), QStringLiteral("MV1_DIM_0.9.4"));
    ::close(fd);
    // stdin has ended, yet the process still answers requests and keeps running.
    QCOMPARE(proc.state(), QProcess::Running);
    ::kill(pid_t(proc.processId()), signum);
    QVERIFY(proc.waitForFinished(20000));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 0);
    // After the PORT line and the log reply, nothing else goes to stdout; the shutdown notice goes
    // to stderr.
    QVERIFY(proc.readAllStandardOutput().isEmpty());
    const QString err = QString::fromLocal8Bit(proc.readAllStandardError());
    QVERIFY2(err.contains(QLatin1String("stopping")), qPrintable(err));
}

void TestNuvsimCli::lotDriversFollowEachOther()
{
    QProcess proc;
    // Two drivers in a lot, with --lot-dwell 600 and --lot-gap 100, so the first driver answers
    // for a while before the second replaces it.
    const QString line =
        start(proc, {"--lot", driverFile("mv5_ntc_crc.json") + "," + driverFile("mv5_cv.json"),
                     "--lot-dwell", "600", "--lot-gap", "100"});
    QVERIFY2(line.startsWith(QLatin1String("PORT ")), qPrintable(line));
    const int fd = openRaw(line.mid(5));
    QVERIFY(fd >= 0);
    QStringList barcodes;
    QElapsedTimer t;
    t.start();
    // probe like the configurator's pinger until the second driver shows up
    while (t.elapsed() < 20000 && !barcodes.contains(QLatin1String("VQWA21223A01112"))) {
        // Short 50 ms probes keep polling often. An empty answer gives no barcode and is skipped,
        // and each distinct barcode is recorded once, in the order first seen.
        const QString bc = GroupPayloads::responseText(ask(fd, READBARCODE, true, 50));
        if (!bc.isEmpty() && !barcodes.contains(bc))
            barcodes << bc;
    }
    ::close(fd);
    // The list proves the order: the ntc driver came first, the cv driver second.
    QCOMPARE(barcodes, QStringList({"VQWB82405A00417", "VQWA21223A01112"}));
    proc.terminate();
    QVERIFY(proc.waitForFinished(20000));
    QCOMPARE(proc.exitCode(), 0);
}

// Started by a program with --exit-with-parent, the end of its input (the
// parent's pipe closing) ends it, as when the parent is killed.
void TestNuvsimCli::endsWithItsParentsInput()
{
    QProcess proc;
    const QString line = start(proc, {"--exit-with-parent"});
    QVERIFY2(line.startsWith(QLatin1String("PORT ")), qPrintable(line));
    // Closing stdin alone ends this run, with a normal exit and code 0.
    proc.closeWriteChannel();
    QVERIFY(proc.waitForFinished(10000));
    QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
    QCOMPARE(proc.exitCode(), 0);
}

// --copies shared: the soft-start group reads back the range a current write set.
void TestNuvsimCli::sharedCopiesFromTheCommandLine()
{
    QProcess proc;
    const QString line =
        start(proc, {"--copies", "shared", "--driver", driverFile("mv5_ntc_crc.json")});
    QVERIFY2(line.startsWith(QLatin1String("PORT ")), qPrintable(line));
    const int fd = openRaw(line.mid(5));
    QVERIFY(fd >= 0);
    const SimGroups::Current current{1200, 1050, 1200, 2};
    // The current write must be acknowledged before the soft-start group is read.
    const QByteArray ack = ask(fd, WRITECURRENT, true, 5000, SimGroups::encode(current));
    QVERIFY(ack.size() > 2);
    QCOMPARE(quint8(ack[2]), ACK);
    const QByteArray answer = ask(fd, READSOFTSTART, true);
    SimGroups::SoftStart soft;
    // Skips the answer's three leading bytes and decodes the soft-start group from the bytes after
    // them. Its range must be the 2 that the current write stored.
    QVERIFY(SimGroups::decode(answer.mid(3, 22), &soft));
    QCOMPARE(int(soft.range), 2);
    ::close(fd);
    proc.terminate();
    QVERIFY(proc.waitForFinished(20000));
    QCOMPARE(proc.exitCode(), 0);
}

namespace
{
const QString kPlain = QStringLiteral("VQW072318D00099");
const QString kCv = QStringLiteral("VQWA21223A01112");
const QString kNtc = QStringLiteral("VQWB82405A00417");
} // namespace

void TestNuvsimCli::adaptersServeTheirOwnDrivers_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("barcodes");

    const QString plain = driverFile("mv1_plain.json");
    const QString cv = driverFile("mv5_cv.json");
    const QString ntc = driverFile("mv5_ntc_crc.json");
    QTest::newRow("a driver per adapter")
        << QStringList{"--driver", plain, "--driver", cv, "--driver", ntc}
        << QStringList{kPlain, kCv, kNtc};
    // A single --driver serves every adapter.
    QTest::newRow("one driver for all")
        << QStringList{"--driver", cv} << QStringList{kCv, kCv, kCv};
    // driver i of the lot goes to adapter i mod 3: the first three start the lots
    QTest::newRow("one lot dealt out")
        << QStringList{"--lot", ntc + "," + plain + "," + cv + "," + plain}
        << QStringList{kNtc, kPlain, kCv};
    // With one --lot per adapter, each adapter starts on the first driver of its own lot.
    QTest::newRow("a lot per adapter")
        << QStringList{"--lot", cv + "," + plain, "--lot", ntc, "--lot", plain}
        << QStringList{kCv, kNtc, kPlain};
}

void TestNuvsimCli::adaptersServeTheirOwnDrivers()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, barcodes);
    // Three adapters are prepended to the row's arguments. SimLauncher starts the program and
    // gathers every port.
    SimLauncher sim(QStringList{"--adapters", "3"} + args);
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    const QStringList ports = sim.ports();
    QCOMPARE(ports.size(), 3);
    // port() is the first adapter's port, and the three ports are all distinct.
    QCOMPARE(sim.port(), ports.first());
    QCOMPARE(QSet<QString>(ports.begin(), ports.end()).size(), 3);
    for (int i = 0; i < ports.size(); ++i) {
        const int fd = openRaw(ports.at(i));
        QVERIFY2(fd >= 0, qPrintable(ports.at(i)));
        // Each adapter gets its own client, closed before the next adapter is asked.
        const QString barcode = GroupPayloads::responseText(ask(fd, READBARCODE, true));
        ::close(fd);
        QCOMPARE(barcode, barcodes.at(i));
    }
}

// nacked[i] tells whether adapter i+1 refuses READMODEL. On the command line, an @N suffix limits
// a fault to adapter N and no suffix applies it to every adapter. A console fault with no adapter
// number goes to adapter 1 only.
void TestNuvsimCli::faultStaysOnItsAdapter_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QVector<bool>>("nacked");

    QTest::newRow("command line, adapter 2") << QStringList{"--fault", "nack:cmd=READMODEL@2"}
                                             << QByteArray() << QVector<bool>{false, true, false};
    QTest::newRow("command line, every adapter") << QStringList{"--fault", "nack:cmd=READMODEL"}
                                                 << QByteArray() << QVector<bool>{true, true, true};
    QTest::newRow("console, adapter 3") << QStringList() << QByteArray("fault 3 nack:cmd=READMODEL")
                                        << QVector<bool>{false, false, true};
    QTest::newRow("console, no adapter named")
        << QStringList() << QByteArray("fault nack:cmd=READMODEL")
        << QVector<bool>{true, false, false};
}

void TestNuvsimCli::faultStaysOnItsAdapter()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, command);
    QFETCH(QVector<bool>, nacked);
    SimLauncher sim(QStringList{"--adapters", "3", "--driver", driverFile("mv5_ntc_crc.json")} +
                    args);
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    if (!command.isEmpty())
        QCOMPARE(sim.console(command), QStringLiteral("OK"));
    for (int i = 0; i < nacked.size(); ++i) {
        const int fd = openRaw(sim.ports().at(i));
        QVERIFY(fd >= 0);
        const QByteArray model = ask(fd, READMODEL, true);
        ::close(fd);
        // The failure message names the adapter, counted from 1.
        QVERIFY2(model.size() >= 3, qPrintable(QString::number(i + 1)));
        QCOMPARE(quint8(model[2]) == NACK, nacked.at(i));
    }
}

// each adapter's console log holds what its own line received, and only that
void TestNuvsimCli::eachAdapterLogsItsOwnCommands()
{
    SimLauncher sim({"--adapters", "3", "--pace"});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    const QVector<QVector<quint8>> sent{{READFW}, {READMODEL, READBARCODE}, {READVOLT}};
    for (int i = 0; i < sent.size(); ++i) {
        const int fd = openRaw(sim.ports().at(i));
        QVERIFY(fd >= 0);
        for (quint8 cmd : sent.at(i))
            QVERIFY(!ask(fd, cmd, true).isEmpty());
        ::close(fd);
    }
    // log with no number shows adapter 1's commands. Numbers count from 1, and 4 is out of range
    // with three adapters.
    QCOMPARE(sim.console("log"), QStringLiteral("OK READFW"));
    QCOMPARE(sim.console("log 1"), QStringLiteral("OK READFW"));
    QCOMPARE(sim.console("log 2"), QStringLiteral("OK READMODEL READBARCODE"));
    QCOMPARE(sim.console("log 3"), QStringLiteral("OK READVOLT"));
    QVERIFY(sim.console("log 4").startsWith(QLatin1String("ERR ")));
    // Adapter N's status names its port, ports().at(N-1).
    QVERIFY(sim.console("status 2").contains(sim.ports().at(1)));
}

// With several adapters, whose request and answer a line tells is part of the line.
void TestNuvsimCli::verboseLinesNameTheirAdapter()
{
    QProcess proc;
    const QString first = start(proc, {"--adapters", "2", "--verbose"});
    QVERIFY2(first.startsWith(QLatin1String("PORT ")), qPrintable(first));
    // With two adapters, a second PORT line follows the first on stdout.
    QVERIFY(QTest::qWaitFor([&] { return proc.canReadLine(); }, 10000));
    const QString second = QString::fromLocal8Bit(proc.readLine()).trimmed();
    QVERIFY2(second.startsWith(QLatin1String("PORT ")), qPrintable(second));
    const QVector<QString> ports{first.mid(5), second.mid(5)};
    const QVector<quint8> sent{READFW, READBARCODE};
    for (int i = 0; i < ports.size(); ++i) {
        const int fd = openRaw(ports.at(i));
        QVERIFY(fd >= 0);
        QVERIFY(!ask(fd, sent.at(i), true).isEmpty());
        ::close(fd);
    }
    QByteArray err;
    // Waits until both request lines, marked with <-, have appeared on stderr before stopping the
    // program.
    QVERIFY(QTest::qWaitFor(
        [&] {
            err += proc.readAllStandardError();
            return err.count("<-") >= 2;
        },
        10000));
    proc.terminate();
    QVERIFY(proc.waitForFinished(10000));
    // Lines written during shutdown are collected too, so every line gets checked.
    err += proc.readAllStandardError();
    int requests = 0;
    for (const QByteArray &line : err.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // the signal's own line is the program's, not an adapter's
        if (line.contains("signal") || line.contains("stopping"))
            continue;
        QVERIFY2(line.startsWith("nuvsim: adapter 1: ") || line.startsWith("nuvsim: adapter 2: "),
                 line.constData());
        requests += line.contains("<-") ? 1 : 0;
    }
    // There is exactly one request line per adapter.
    QCOMPARE(requests, 2);
    QVERIFY2(err.contains("nuvsim: adapter 1: <- ") && err.contains("READFW"), err.constData());
    QVERIFY2(err.contains("nuvsim: adapter 2: <- ") && err.contains("READBARCODE"),
             err.constData());
}

void TestNuvsimCli::adapterPulledAndReturned_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("adapters");
    QTest::addColumn<bool>("linked");

    // adapter 1 has moved on to the second driver of its lot before it is pulled
    const QString lot = driverFile("mv5_ntc_crc.json") + "," + driverFile("mv5_cv.json");
    // A very long dwell keeps the lot from advancing on its own, so only the console's next
    // command moves it.
    const QStringList slowLot{"--lot-dwell", "600000", "--lot", lot};
    // Adapter 2 gets a one-driver lot of the plain driver, which the other-adapter check expects.
    const QStringList two = QStringList{"--adapters", "2"} + slowLot +
                            QStringList{"--lot", driverFile("mv1_plain.json")};
    QTest::newRow("one adapter, linked") << slowLot << 1 << true;
    QTest::newRow("two adapters, linked") << two << 2 << true;
    QTest::newRow("two adapters, no link folder") << two << 2 << false;
}

// Pulling adapter 1 out of the station hangs up its open port and takes its
// name away; put back, the same name leads to the same driver.
void TestNuvsimCli::adapterPulledAndReturned()
{
    QFETCH(QStringList, args);
    QFETCH(int, adapters);
    QFETCH(bool, linked);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The link name adapter 1 uses inside the folder.
    const QString link1 = QDir(dir.path()).absoluteFilePath(QStringLiteral("adapter1"));
    if (linked) {
        // left over from a run that was killed: taken over, not an error
        QVERIFY(QFile::link(QStringLiteral("/no/such/pts"), link1));
        // --link-dir makes each adapter's reported port a symlink named adapterN in that folder.
        args << QStringLiteral("--link-dir") << dir.path();
    }
    SimLauncher sim(args);
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    const QStringList ports = sim.ports();
    QCOMPARE(ports.size(), adapters);
    for (int i = 0; i < adapters; ++i) {
        if (linked) {
            const QString link =
                QDir(dir.path()).absoluteFilePath(QStringLiteral("adapter%1").arg(i + 1));
            // The reported port is the link itself, and it points at a /dev/pts device.
            QCOMPARE(ports.at(i), link);
            QVERIFY(QFileInfo(link).symLinkTarget().startsWith(QLatin1String("/dev/pts/")));
        } else {
            QVERIFY2(ports.at(i).startsWith(QLatin1String("/dev/pts/")), qPrintable(ports.at(i)));
        }
    }

    // next 1 moves adapter 1 to the second driver of its lot, and the reply names that driver's
    // barcode.
    QVERIFY(sim.console("next 1").contains(kCv));
    const int fd = openRaw(ports.first());
    QVERIFY(fd >= 0);
    QCOMPARE(GroupPayloads::responseText(ask(fd, READBARCODE, true)), kCv);

    QCOMPARE(sim.console("pull 1"), QStringLiteral("OK pulled"));
    struct pollfd pfd = {fd, POLLIN, 0};
    // Pulling hangs up the open client. poll reports POLLHUP within 5 s, and a read then gives end
    // of file or EIO.
    QCOMPARE(::poll(&pfd, 1, 5000), 1);
    QVERIFY2(pfd.revents & POLLHUP, qPrintable(QString::number(pfd.revents)));
    char byte;
    const ssize_t n = ::read(fd, &byte, 1);
    QVERIFY(n == 0 || (n < 0 && errno == EIO));
    ::close(fd);
    // The link goes away with the adapter, so its name no longer opens.
    if (linked) {
        QVERIFY(!QFileInfo(link1).isSymLink());
        QCOMPARE(openRaw(link1), -1);
        QCOMPARE(errno, ENOENT);
    }
    QVERIFY2(sim.console("status 1").startsWith(QLatin1String("OK pulled ")),
             qPrintable(sim.console("status 1")));
    // Pulling an adapter that is already out is refused.
    QVERIFY(sim.console("pull 1").startsWith(QLatin1String("ERR ")));
    // Another adapter keeps serving its own driver while adapter 1 is out.
    if (adapters > 1) {
        const int other = openRaw(ports.at(1));
        QVERIFY(other >= 0);
        QCOMPARE(GroupPayloads::responseText(ask(other, READBARCODE, true)), kPlain);
        ::close(other);
    }

    const QString returned = sim.console("return 1");
    QVERIFY2(returned.startsWith(QLatin1String("OK returned /")), qPrintable(returned));
    // The port follows the 12-character "OK returned " prefix; with a link folder, it is the same
    // link name as before.
    const QString port = returned.mid(12);
    if (linked)
        QCOMPARE(port, link1);
    const int again = openRaw(port);
    QVERIFY2(again >= 0, qPrintable(port));
    // Once returned, the adapter serves the driver it had moved to, not the first one of its lot.
    QCOMPARE(GroupPayloads::responseText(ask(again, READBARCODE, true)), kCv);
    ::close(again);
    const QString status = sim.console("status 1");
    QVERIFY2(status.contains(kCv) && !status.contains(QLatin1String("pulled")), qPrintable(status));
    // Returning an adapter that is already in place is refused.
    QVERIFY(sim.console("return 1").startsWith(QLatin1String("ERR ")));

    // the links go with the simulator
    QProcess *proc = sim.process();
    proc->terminate();
    QVERIFY(proc->waitForFinished(20000));
    QCOMPARE(proc->exitCode(), 0);
    // After a normal exit, the folder is empty: the adapters' links, including the one taken over,
    // are all removed.
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

NUV_TEST_MAIN(TestNuvsimCli)
#include "tst_nuvsimcli.moc"
