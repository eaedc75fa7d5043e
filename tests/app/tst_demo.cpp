#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

// The program as an engineer starts it: `nuvconfig --demo` runs on a
// simulated driver and takes its simulator down with it.
class TestDemo : public QObject
{
    Q_OBJECT

private slots:
    void demoReadsTheSimulatedDriverAndEndsCleanly();
    void missingPortNameIsAUsageError();
    void demoOffersSamplesWithoutWritingThem();

private:
    static QString program() { return QCoreApplication::applicationDirPath() + "/nuvconfig"; }
    static QList<qint64> childrenOf(qint64 pid);
};

QList<qint64> TestDemo::childrenOf(qint64 pid)
{
    QList<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 p = e.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(p));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the parent follows the closing parenthesis
        const QByteArray s = stat.readAll();
        const QList<QByteArray> rest = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest.at(1).toLongLong() == pid)
            out << p;
    }
    return out;
}

void TestDemo::demoReadsTheSimulatedDriverAndEndsCleanly()
{
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    QProcess app;
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program(), {QStringLiteral("--demo")});
    QVERIFY(app.waitForStarted(5000));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += app.readAll()).contains("firmware is:"), 20000);
    const QList<qint64> children = childrenOf(app.processId());
    QCOMPARE(children.size(), 1); // the simulator

    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(10000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(QStringLiteral("/proc/%1").arg(children.first())),
                             5000);
}

void TestDemo::missingPortNameIsAUsageError()
{
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    QProcess app;
    app.start(program(), {QStringLiteral("--port")});
    QVERIFY(app.waitForFinished(10000));
    QCOMPARE(app.exitCode(), 2);
    QVERIFY(app.readAllStandardError().contains("--port needs a port name"));
}

// Without a configuration list in the working folder the demo lists sample
// configurations for the simulated model, runs its simulator in lot mode and
// leaves no list behind.
void TestDemo::demoOffersSamplesWithoutWritingThem()
{
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    const QString list = QDir::current().filePath(QStringLiteral("ConfigurationList.json"));
    QFile::remove(list);
    QProcess app;
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(program(), {QStringLiteral("--demo")});
    QVERIFY(app.waitForStarted(5000));
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += app.readAll()).contains("firmware is:"), 20000);
    QVERIFY2(out.contains("m_models is: (\"VQD50W-1200-42\")"), out.right(2000).constData());
    const QList<qint64> children = childrenOf(app.processId());
    QCOMPARE(children.size(), 1);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(children.first()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QList<QByteArray> args = cmdline.readAll().split('\0');
    QVERIFY(args.contains("--lot"));
    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(10000));
    QCOMPARE(app.exitCode(), 0);
    QVERIFY(!QFile::exists(list));
}

NUV_TEST_MAIN(TestDemo)
#include "tst_demo.moc"
