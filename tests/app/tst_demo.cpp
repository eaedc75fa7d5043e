/*
 * Runs the built nuvconfig executable as a child process and checks it only from outside: its exit
 * status and code, its merged or separate output, and, through /proc, the single child the demo
 * starts as its simulator. Each test skips when the executable is not beside the test binary. The
 * demo tests wait up to 20 seconds for the verbose log's "firmware is:" line, which shows the
 * simulated driver was read. Then they end the program by a signal or a kill and look at what it
 * leaves behind. The argument tests instead wait for the program to finish by itself, and expect
 * exit code 2 with the usage text, or 0 with printed help or version and no display at all.
 */
#include "simstation.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The program as an engineer starts it: `nuvconfig --demo` runs on a
// simulated driver and takes its simulator down with it, however it is ended.
class TestDemo : public QObject
{
    Q_OBJECT

private slots:
    void demoEndsWithItsSavesAndItsSimulator_data();
    void demoEndsWithItsSavesAndItsSimulator();
    void simulatorGoesWhenTheStationIsKilled();
    void demoDriverInEitherForm_data();
    void demoDriverInEitherForm();
    void usageErrorsAreRefused_data();
    void usageErrorsAreRefused();
    void demoOffersSamplesWithoutWritingThem();
    void printsAndExits_data();
    void printsAndExits();
    void startsWithoutOpenGL();

private:
    // The program is looked for in the test binary's own directory; every test checks it exists
    // there and skips otherwise.
    static QString program() { return QCoreApplication::applicationDirPath() + "/nuvconfig"; }
    static QList<qint64> childrenOf(qint64 pid);
};

// Lists the processes whose parent is pid by reading the stat file of every numeric entry under
// /proc, which makes it Linux only; a process that ends during the scan is skipped because its
// stat file no longer opens.
QList<qint64> TestDemo::childrenOf(qint64 pid)
{
    QList<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &e : entries) {
        bool ok = false;
        // Only numeric names are processes; entries such as self or sys fail the conversion and
        // are passed over.
        const qint64 p = e.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the parent follows the closing parenthesis
        const QByteArray s = stat.readAll();
        // The command name may itself hold spaces or parentheses, so splitting starts two bytes
        // after the last ')': for "42 (a b) S 7 ..." rest is S, 7, ..., and rest[1] is the parent,
        // 7.
        const QList<QByteArray> rest = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(1).toLongLong() == pid)
            out << p;
    }
    return out;
}

// Each of these signals must end the demo the same orderly way, with the saved list untouched and
// the simulator gone.
void TestDemo::demoEndsWithItsSavesAndItsSimulator_data()
{
    QTest::addColumn<int>("signum");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP, the terminal closed") << int(SIGHUP);
}

void TestDemo::demoEndsWithItsSavesAndItsSimulator()
{
    QFETCH(int, signum);
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The list goes into a fresh folder that becomes the program's working directory, one
    // configuration for the demo model, so the end of the test can compare the file byte for byte.
    const QString list = work.filePath(QStringLiteral("ConfigurationList.json"));
    const QByteArray listText =
        QJsonDocument(QJsonObject{{QStringLiteral("VQD50W-1200-42"),
                                   QJsonArray{SimStation::standardConfig()}}})
            .toJson();
    {
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(listText);
    }
    QProcess app;
    app.setWorkingDirectory(work.path());
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program(), {QStringLiteral("--demo"), QStringLiteral("--verbose")});
    QVERIFY(app.waitForStarted(5000));
    QByteArray out;
    // Polls, appending whatever output has arrived each round, until the log names the driver's
    // firmware; only once the driver was read is the child count meaningful.
    QTRY_VERIFY_WITH_TIMEOUT((out += app.readAll()).contains("firmware is:"), 20000);
    // Taken while the app still runs, so the simulator's pid is known for the check after the app
    // has gone.
    const QList<qint64> children = childrenOf(app.processId());
    QCOMPARE(children.size(), 1); // the simulator

    // with nobody left to read the log, as when the terminal is gone
    app.closeReadChannel(QProcess::StandardOutput);
    ::kill(pid_t(app.processId()), signum);
    // A normal exit with code 0 means the signal was caught and turned into an orderly quit; an
    // uncaught signal would give a crash exit instead.
    QVERIFY(app.waitForFinished(10000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    // the controller ended in order: its list, unchanged, is left as it was
    QFile saved(list);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), listText);
    // Polled rather than checked once, because the simulator may end a moment after the app has
    // finished.
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(children.first())),
                             5000);
}

void TestDemo::simulatorGoesWhenTheStationIsKilled()
{
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    QProcess app;
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program(), {QStringLiteral("--demo"), QStringLiteral("--verbose")});
    QVERIFY(app.waitForStarted(5000));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += app.readAll()).contains("firmware is:"), 20000);
    const QList<qint64> children = childrenOf(app.processId());
    QCOMPARE(children.size(), 1);
    // The guard runs however the test ends, and kills the simulator only if that pid still belongs
    // to a process whose command line contains nuvsim, so a reused pid of another process is left
    // alone.
    const auto reap = qScopeGuard([sim = children.first()] {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(sim));
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains("nuvsim"))
            ::kill(pid_t(sim), SIGKILL); // left behind: not by this test
    });
    // SIGKILL can't be caught, so none of the app's shutdown code runs; the simulator must still
    // be gone within five seconds.
    app.kill(); // no way out in order
    QVERIFY(app.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(children.first())),
                             5000);
}

void TestDemo::demoDriverInEitherForm_data()
{
    QTest::addColumn<QStringList>("args");
    // NUV_SIM_DRIVERS_DIR is a path fixed at build time; both rows pass the same file, once as a
    // separate argument and once joined by '='.
    const QString file = QStringLiteral(NUV_SIM_DRIVERS_DIR "/mv1_plain.json");
    QTest::newRow("--demo-driver FILE") << QStringList{QStringLiteral("--demo-driver"), file};
    QTest::newRow("--demo-driver=FILE") << QStringList{QStringLiteral("--demo-driver=") + file};
}

void TestDemo::demoDriverInEitherForm()
{
    QFETCH(QStringList, args);
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    QProcess app;
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program(), args + QStringList{QStringLiteral("--verbose")});
    QVERIFY(app.waitForStarted(5000));
    QByteArray out;
    // the driver of the file, on the demo's simulator
    QTRY_VERIFY_WITH_TIMEOUT((out += app.readAll()).contains("firmware is: MV1_DIM_0.9.4"), 20000);
    // The file's driver still runs on one simulator child, as in the plain demo.
    QCOMPARE(childrenOf(app.processId()).size(), 1);
    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(10000));
    QCOMPARE(app.exitCode(), 0);
}

// Each row pairs a command line the program must refuse with text its error output must contain,
// the option or argument at fault as given.
void TestDemo::usageErrorsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("why");
    QTest::newRow("unknown option") << QStringList{"--demo", "--bogus"} << QByteArray("bogus");
    QTest::newRow("misspelt option")
        << QStringList{"--demo-drivers", "x.json"} << QByteArray("demo-drivers");
    QTest::newRow("stray argument") << QStringList{"x.json"} << QByteArray("x.json");
    QTest::newRow("--port without name") << QStringList{"--port"} << QByteArray("--port");
    QTest::newRow("--demo-driver without file")
        << QStringList{"--demo-driver"} << QByteArray("--demo-driver");
    // --log takes a rule with a value after '=', as nuv.protocol.debug=true below; a category name
    // alone is refused.
    QTest::newRow("--log without a level's value")
        << QStringList{"--log", "nuv.link.debug"} << QByteArray("nuv.link.debug");
}

void TestDemo::usageErrorsAreRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, why);
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    QProcess app;
    // No waitForStarted check: a refused command line only has to finish within ten seconds.
    app.start(program(), args);
    QVERIFY(app.waitForFinished(10000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    // Exit code 2 marks a usage error, apart from the 0 of a normal end.
    QCOMPARE(app.exitCode(), 2);
    const QByteArray err = app.readAllStandardError();
    QVERIFY2(err.contains(why), err.constData());
    // The usage text, with its --demo-driver line, must go to standard error beside the reason.
    QVERIFY2(err.contains("Usage:") && err.contains("--demo-driver <FILE>"), err.constData());
}

// Without a configuration list in the working folder the demo lists sample
// configurations for the simulated model, runs its simulator with one driver
// that the demo's operator changes (never a timer) and leaves no list behind.
void TestDemo::demoOffersSamplesWithoutWritingThem()
{
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    // This test runs in the test's own working folder; any list there is removed first so the demo
    // has to fall back to its samples.
    const QString list = QDir::current().filePath(QStringLiteral("ConfigurationList.json"));
    QFile::remove(list);
    QProcess app;
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program(), {QStringLiteral("--demo"), QStringLiteral("--verbose")});
    QVERIFY(app.waitForStarted(5000));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += app.readAll()).contains("firmware is:"), 20000);
    // The controller's model list, logged under --verbose, must hold just the demo model; on
    // failure the last 2000 bytes of output are shown.
    QVERIFY2(out.contains("m_models is: (\"VQD50W-1200-42\")"), out.right(2000).constData());
    const QList<qint64> children = childrenOf(app.processId());
    QCOMPARE(children.size(), 1);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(children.first()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    // The cmdline file separates arguments with NUL bytes; the simulator must have been given
    // --driver and must not have been given --lot.
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    QVERIFY(args.contains("--driver"));
    QVERIFY(!args.contains("--lot"));
    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(10000));
    QCOMPARE(app.exitCode(), 0);
    // After an orderly end no list file was written: the samples were offered but never saved.
    QVERIFY(!QFile::exists(list));
}

void TestDemo::printsAndExits_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("shows");
    // The -h and -v rows also pass --demo, and the program must still print and exit with code 0.
    QTest::newRow("--help") << QStringList{"--help"} << QByteArray("--demo-driver <FILE>");
    QTest::newRow("-h with --demo") << QStringList{"-h", "--demo"} << QByteArray("Usage:");
    QTest::newRow("--version") << QStringList{"--version"} << QByteArray("nuvconfig 1.0\n");
    QTest::newRow("-v with --demo") << QStringList{"--demo", "-v"} << QByteArray("nuvconfig 1.0\n");
}

// Neither starts the window, a port probe nor the demo's simulator, and no
// display is needed: a window on X without one would abort.
void TestDemo::printsAndExits()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, shows);
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // With DISPLAY and WAYLAND_DISPLAY removed, xcb has no server to reach, so an exit code of 0
    // shows no window was tried.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(program(), args);
    QVERIFY(app.waitForFinished(10000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    const QByteArray out = app.readAllStandardOutput();
    QVERIFY2(out.contains(shows), out.constData());
    // Standard error must stay empty: no warning from a platform plugin or anything else.
    QCOMPARE(app.readAllStandardError(), QByteArray());
}

// A machine without OpenGL (a virtual machine, a remote desktop) still gets
// the window, drawn in software, and is told so once.
void TestDemo::startsWithoutOpenGL()
{
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With these removed the renderer is left to the program's own choice, so its fallback is what
    // the output shows.
    for (const char *name : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    // The offscreen platform is used so no display server is needed, and the output must show the
    // software renderer.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    // only the driver's identity among the debug lines
    app.start(program(),
              {QStringLiteral("--demo"), QStringLiteral("--log=nuv.protocol.debug=true")});
    QVERIFY(app.waitForStarted(5000));
    QByteArray out;
    // the window is up and reading the simulated driver
    QTRY_VERIFY_WITH_TIMEOUT((out += app.readAll()).contains("firmware is:"), 20000);
    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(10000));
    // Picks up what arrived between the last poll and the exit, so the shutdown output is counted
    // too.
    out += app.readAll();
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    // Exactly one mention of the software renderer, and none of an OpenGL context.
    QCOMPARE(out.count("software renderer"), 1);
    QVERIFY2(!out.contains("OpenGL context"), out.constData());
    QVERIFY2(!out.contains("m_models is"), out.constData()); // a controller line: not chosen
    QCOMPARE(out.count("PulseAudioService"), 0);
}

NUV_TEST_MAIN(TestDemo)
#include "tst_demo.moc"
