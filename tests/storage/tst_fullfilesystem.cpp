// Saves on a real file system that is full: a small tmpfs mounted in a mount
// namespace of the test's own, so nothing outside the test sees it.
#include "configfile.h"
#include "configrecord.h"
#include "designpassword.h"
#include "knownconfigs.h"
#include "nuvgui.h"
#include "productionlog.h"
#include "simstation.h"
#include "testenvironment.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace
{
using TestFiles::readAll;
using TestFiles::writeAll;

// The local list file, always in the working directory, which inside the child is the tmpfs mount.
const QString kList = QStringLiteral("ConfigurationList.json");
const QString kModel = QStringLiteral("VQD50W-1200-42");
// Name of the environment variable that tells a process it is the child started in the private
// mount. Its value is the mount point.
const char *kInside = "NUV_IN_FULL_FS";

// A full standard configuration for the model in which only the description differs, so each
// description gives a distinct entry.
QJsonObject config(const QString &description)
{
    QJsonObject c = SimStation::standardConfig(kModel);
    c.insert(QStringLiteral("desCription"), description);
    return c;
}

// Takes every free block of the file system the working directory is on.
void fillDisk()
{
    // Lives in the working directory. cleanup removes it, and a test removes it earlier when it
    // needs the space back.
    QFile filler(QStringLiteral(".filler"));
    // Unbuffered, so each write reaches the file system at once and the first one that finds no
    // room fails at that very call.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    // Up to 100000 blocks of 4 KiB, about 400 MB, as an upper bound. On the 256 KiB tmpfs the loop
    // stops much sooner, when the single byte or a whole block no longer fits.
    for (int i = 0; i < 100000; ++i) {
        if (filler.write(block.constData(), 1) != 1)
            break;
        if (filler.write(block) != block.size())
            break;
    }
    // and the last bytes of the last block
    while (filler.write("x", 1) == 1) {
    }
}
} // namespace

// In the parent process only runsInsideItsOwnMount runs. It reruns this same binary in a private
// mount namespace, where every other test runs against a full tmpfs.
class TestFullFileSystem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void runsInsideItsOwnMount();
    void listAtExit_data();
    void listAtExit();
    void listAfterAnEdit();
    void password();
    void configurationFileAndExport();
    void logLineIsWholeOrAbsent();

private:
    // True only in the child that runsInsideItsOwnMount starts.
    bool inside() const { return qEnvironmentVariableIsSet(kInside); }
};

void TestFullFileSystem::initTestCase()
{
    // In the child, every file the tests write lands on the small tmpfs.
    if (inside())
        QVERIFY(QDir::setCurrent(qEnvironmentVariable(kInside)));
}

void TestFullFileSystem::init()
{
    // Outside the child, every test except the launcher is skipped.
    if (!inside() && QString::fromLatin1(QTest::currentTestFunction()) != "runsInsideItsOwnMount")
        QSKIP("runs inside the test's own mount namespace");
    // Removes each file, hidden ones included, so each test starts from an empty folder.
    for (const QString &f : QDir::current().entryList(QDir::Files | QDir::Hidden))
        QFile::remove(f);
}

void TestFullFileSystem::cleanup()
{
    // Gives the space back, so the next test can write its own starting files.
    if (inside())
        QFile::remove(QStringLiteral(".filler"));
}

void TestFullFileSystem::runsInsideItsOwnMount()
{
    // Keeps the child from starting another child.
    if (inside())
        QSKIP("already inside");
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        QSKIP("unshare is missing: no private mount namespace");
    QTemporaryDir mountPoint;
    QVERIFY(mountPoint.isValid());
    // as root a mount namespace; otherwise a user namespace that maps us to root
    const QStringList nsArgs = geteuid() == 0
                                   ? QStringList{QStringLiteral("-m")}
                                   : QStringList{QStringLiteral("-r"), QStringLiteral("-m")};
    // After the script, sh takes the next two arguments as $0, the test binary, and $1, the mount
    // point. exec replaces the shell, so the exit code is the child test run's own, and offscreen
    // needs no display.
    const QString script = QStringLiteral("mount -t tmpfs -o size=256k nuvfull \"$1\" && "
                                          "exec \"$0\" -platform offscreen");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The variable makes the child see itself as inside() and names the folder it switches to.
    env.insert(QString::fromLatin1(kInside), mountPoint.path());
    child.setProcessEnvironment(env);
    // Output and errors come back as one text, shown if the child fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(unshare,
                nsArgs + QStringList{QStringLiteral("sh"), QStringLiteral("-c"), script,
                                     QCoreApplication::applicationFilePath(), mountPoint.path()});
    QVERIFY(child.waitForStarted(5000));
    // The child runs every test in the file, so it is given up to two minutes.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished(2000);
        QFAIL("the full file system test did not finish");
    }
    const QByteArray out = child.readAll();
    // The skip applies only when the output shows that namespaces or mounting are not allowed
    // here. Any other failure fails the test.
    if (child.exitCode() != 0 && (out.contains("Operation not permitted") ||
                                  out.contains("unshare failed") || out.contains("mount:")))
        QSKIP("mount namespaces are not available here");
    // A zero exit means every test in the child passed.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
}

void TestFullFileSystem::listAtExit_data()
{
    QTest::addColumn<bool>("changed");
    QTest::newRow("nothing changed") << false;
    QTest::newRow("a configuration added") << true;
}

void TestFullFileSystem::listAtExit()
{
    QFETCH(bool, changed);
    // Written before the station starts, so that it loads this one configuration.
    writeAll(kList, QJsonDocument(QJsonObject{{kModel, QJsonArray{config("kept")}}}).toJson());
    const QByteArray before = readAll(kList);
    {
        SimStation st({});
        NUVGUI *gui = st.createController();
        if (changed) // the operator adds a configuration; it is saved at exit
            QVERIFY(gui->configs()->addJsonConfig(config("added")));
        // Filled only after the station has loaded the list.
        fillDisk();
        // The warning is expected only for the row with a change. With nothing changed, the exit
        // save must not even try to write.
        if (changed)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be written"));
    } // the station ends
    QCOMPARE(readAll(kList), before);
    // The pattern also catches names with a suffix after .json, so no temporary file is left
    // either.
    QCOMPARE(QDir::current().entryList({QStringLiteral("*.json*")}, QDir::Files),
             QStringList{kList});
}

void TestFullFileSystem::listAfterAnEdit()
{
    writeAll(
        kList,
        QJsonDocument(QJsonObject{{kModel, QJsonArray{config("one"), config("two")}}}).toJson());
    const QByteArray before = readAll(kList);
    SimStation st({});
    NUVGUI *gui = st.createController();
    fillDisk();
    // A failed edit is expected to give two warnings: one from the write and one from the list.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be written"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Configuration list not written"));
    // The edit is saved at once, and that save fails on the full disk.
    gui->updateJSON(kModel, QJsonArray{config("one renamed"), config("two")});
    QCOMPARE(readAll(kList), before);
    QVERIFY(gui->reportFile().contains(QStringLiteral("Configuration list NOT written: ")));
    QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
    // the edit is still shown and held, and reaches the file once there is room
    QCOMPARE(gui->jsonstring().first().toObject().value("desCription").toString(),
             QStringLiteral("one renamed"));
    // With the filler gone there is room again, and the held edit is written.
    QFile::remove(QStringLiteral(".filler"));
    QVERIFY(gui->configs()->saveList());
    QVERIFY(readAll(kList).contains("one renamed"));
}

void TestFullFileSystem::password()
{
    const QByteArray old = DesignPassword::makeHash(QStringLiteral("old secret"));
    writeAll(QStringLiteral("hashlist.txt"), old);
    SimStation st({});
    NUVGUI *gui = st.createController();
    fillDisk();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Design password not written"));
    // A rejected write returns the old hash, so the caller does not take the new password as
    // stored.
    QCOMPARE(gui->passWord(QStringLiteral("new secret"), true), QString::fromLatin1(old));
    QCOMPARE(readAll(QStringLiteral("hashlist.txt")), old);
    QVERIFY(gui->reportFile().contains(QStringLiteral("Design password NOT written: ")));
    QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
    // The password held in memory is still the old one, not only the file.
    QCOMPARE(gui->passWord(QString(), false), QString::fromLatin1(old));
}

void TestFullFileSystem::configurationFileAndExport()
{
    ConfigRecord r;
    // The description is not stored in .ecfg files, so changing it later leaves the bytes to write
    // the same.
    r.setDescription(QStringLiteral("before"));
    QString error;
    QVERIFY(ConfigFile::writeConfigFile(
        error, QUrl::fromLocalFile(QDir::current().filePath("a.ecfg")), {r}));
    const QByteArray ecfg = readAll(QStringLiteral("a.ecfg"));
    writeAll(QStringLiteral("export.json"), "[]");
    fillDisk();

    r.setDescription(QStringLiteral("after, a longer description"));
    // Fails although the bytes are the same: the old file is replaced by a new one, and the full
    // disk has no room for it.
    QVERIFY(!ConfigFile::writeConfigFile(
        error, QUrl::fromLocalFile(QDir::current().filePath("a.ecfg")), {r}));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(QStringLiteral("a.ecfg")), ecfg);

    QVERIFY(!KnownConfigs::exportSelConfig(
        config("x"), QUrl::fromLocalFile(QDir::current().filePath("export.json")), &error));
    QCOMPARE(readAll(QStringLiteral("export.json")), QByteArray("[]"));
    // Only the two original files remain; no partly written replacement is left.
    QCOMPARE(QDir::current().entryList(QDir::Files),
             (QStringList{QStringLiteral("a.ecfg"), QStringLiteral("export.json")}));
}

void TestFullFileSystem::logLineIsWholeOrAbsent()
{
    // a log whose last block is almost full: the next line does not fit
    const QString log = QStringLiteral("lot.csv");
    // 4086 bytes leave 10 bytes free in the file's last 4096-byte block, which fillDisk cannot
    // take.
    writeAll(log, QByteArray(4096 - 10, 'h'));
    const QByteArray before = readAll(log);
    fillDisk();
    QString why;
    // 300 characters plus a newline need far more than those 10 bytes, so the append fails.
    QVERIFY(!ProductionLog::appendLine(log, QString(300, QLatin1Char('v')), &why));
    QVERIFY(!why.isEmpty());
    // No part of the line is written.
    QCOMPARE(readAll(log), before);
    QFile::remove(QStringLiteral(".filler"));
    QVERIFY(ProductionLog::appendLine(log, QStringLiteral("next"), &why));
    // The appended line gets a trailing newline.
    QCOMPARE(readAll(log), before + "next\n");
}

NUV_TEST_MAIN(TestFullFileSystem)
#include "tst_fullfilesystem.moc"
