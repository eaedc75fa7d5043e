/*
 * Tests that SettingsFileCheck::run examines an INI settings file before QSettings reads it. Each
 * test builds a file in a temporary or config folder, then calls run directly or starts the
 * station program as a child process. It checks the returned notes or the program's stderr, the
 * file left at the path and the ".refused" file beside it. Values written through QSettings reach
 * 64 or 65 levels; deeper ones are built by hand with deepListLine. The link, folder and FIFO
 * cases check that nothing behind the path is rewritten and that the program exits with code 2.
 */
#include "settingsfilecheck.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace
{
// Wraps the int 42 in depth single-element lists: depth 0 gives 42, depth 2 gives [[42]], so the
// result has depth list levels above its leaf.
QVariant nestedList(int depth)
{
    QVariant v = 42;
    for (int i = 0; i < depth; ++i)
        v = QVariantList{v};
    return v;
}

// Works as nestedList does, but each level is a one-key map under "k" around the string "end";
// depth 1 gives {k: "end"}.
QVariant nestedMap(int depth)
{
    QVariant v = QStringLiteral("end");
    for (int i = 0; i < depth; ++i)
        v = QVariantMap{{QStringLiteral("k"), v}};
    return v;
}

// An INI line of a list nested `depth` deep, escaped as Qt writes it. Qt
// itself cannot write one this deep: its writer recurses as its reader does.
QByteArray deepListLine(const QByteArray &key, int depth)
{
    QByteArray stream;
    const QByteArray level = QByteArray::fromHex("0000000900000001"); // a list of one
    // Each level adds 8 bytes and the int adds 8 more, so 300,000 levels reserve 2.4 MB before
    // escaping.
    stream.reserve(depth * level.size() + 8);
    for (int i = 0; i < depth; ++i)
        stream += level;
    stream += QByteArray::fromHex("0000000200000007"); // the int 7
    QByteArray line = key + "=@Variant(";
    // Zero bytes become \0 and other bytes below 0x20 become \x with lowercase hex, so byte 9
    // becomes "\x9"; all other bytes pass through unchanged.
    for (const char c : stream) {
        if (c == 0)
            line += "\\0";
        else if (quint8(c) < 0x20)
            line += "\\x" + QByteArray::number(quint8(c), 16);
        else
            line += c;
    }
    // The trailing newline lets callers append further lines after this one.
    return line + ")\n";
}
} // namespace

// The settings file is judged before Qt loads it: a value nested so deep that
// loading it would end the process is taken out and kept aside, the rest stays.
class TestSettingsFileCheck : public QObject
{
    Q_OBJECT

private slots:
    void valuesNestedTooDeep_data();
    void valuesNestedTooDeep();
    void hugeFileIsSetAside();
    void stationStartsOnSuchAFile();
    void linkedFileIsNeverRewritten();
    void stationRefusesSettingsItCannotOwn_data();
    void stationRefusesSettingsItCannotOwn();
};

// Each row gives a value to write through QSettings (invalid means none), a raw line to append
// instead, and whether run must refuse the result.
void TestSettingsFileCheck::valuesNestedTooDeep_data()
{
    QTest::addColumn<QVariant>("value"); // written by Qt; invalid: the raw line below
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("refused");

    QTest::newRow("300,000 nested lists") << QVariant() << deepListLine("value", 300000) << true;
    QTest::newRow("65 nested lists") << nestedList(65) << QByteArray() << true;
    QTest::newRow("65 nested maps") << nestedMap(65) << QByteArray() << true;
    // The 64 and 65 rows pin the limit from both sides: 64 levels load, 65 are refused.
    QTest::newRow("64 nested lists") << nestedList(64) << QByteArray() << false;
    // a list is written as a list of values, each stored on its own
    QTest::newRow("65 nested lists in a list")
        << QVariant(QVariantList{1, nestedList(65)}) << QByteArray() << true;
    // the walk passes every kind of value on its way down
    const QVariantList mixed{1,
                             QStringLiteral("a,b=c;\"d\"\\"),
                             true,
                             2.5,
                             qlonglong(-3),
                             QByteArray("\0\x01\x7f\xff 0", 7),
                             QStringList{QStringLiteral("x"), QString()},
                             QVariantMap{{QStringLiteral("m"), nestedList(3)}},
                             QVariant(),
                             QChar(0x263A)};
    // The outer map adds one level, so nestedList(63) under "z" reaches 64 and nestedList(64)
    // reaches 65, while mixed travels alongside at a shallower depth.
    QTest::newRow("values of every kind, 64 deep")
        << QVariant(
               QVariantMap{{QStringLiteral("a"), mixed}, {QStringLiteral("z"), nestedList(63)}})
        << QByteArray() << false;
    QTest::newRow("values of every kind, 65 deep")
        << QVariant(
               QVariantMap{{QStringLiteral("a"), mixed}, {QStringLiteral("z"), nestedList(64)}})
        << QByteArray() << true;
}

void TestSettingsFileCheck::valuesNestedTooDeep()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, raw);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        // Writing happens in its own scope so the QSettings object is destroyed and the file
        // written before run reads it.
        QSettings s(path, QSettings::IniFormat);
        s.setValue(QStringLiteral("Misc/before"), 5);
        if (value.isValid())
            s.setValue(QStringLiteral("deep/value"), value);
        // A key written after the deep value shows that entries following a refused value survive.
        s.setValue(QStringLiteral("serialParameter/serialPort"), QStringLiteral("/dev/ttyUSB0"));
    }
    if (!raw.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        // The raw line goes under its own [deep] section at the end of the file, so its key is
        // deep/value, as in the rows written by Qt.
        f.write("[deep]\n" + raw);
    }

    const QStringList notes = SettingsFileCheck::run(path);
    // A refused value yields exactly one note; an accepted file yields none.
    QCOMPARE(notes.size(), refused ? 1 : 0);
    if (refused) {
        QVERIFY2(notes.first().startsWith(
                     QStringLiteral("settings value deep/value nests deeper than 64 levels")),
                 qPrintable(notes.first()));
        // kept aside, not lost
        QFile aside(path + QStringLiteral(".refused"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        const QByteArray kept = aside.readAll();
        // The kept text begins with the section header and the key, so the refused line is kept
        // together with its section.
        QVERIFY(kept.startsWith("[deep]\nvalue=") && kept.contains("@Variant("));
    }
    // Reopening after run and finding NoError plus both neighbour keys shows that only the deep
    // value was removed.
    QSettings s(path, QSettings::IniFormat);
    QCOMPARE(s.status(), QSettings::NoError);
    QCOMPARE(s.contains(QStringLiteral("deep/value")), !refused);
    if (!refused)
        QCOMPARE(s.value(QStringLiteral("deep/value")), value);
    QCOMPARE(s.value(QStringLiteral("Misc/before")).toInt(), 5);
    QCOMPARE(s.value(QStringLiteral("serialParameter/serialPort")).toString(),
             QStringLiteral("/dev/ttyUSB0"));
}

void TestSettingsFileCheck::hugeFileIsSetAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Misc]\nbig=");
    // The 11 header bytes "[Misc]\nbig=" plus MaxFileSize bytes of 'x' put the file 11 bytes over
    // the limit, so the size check below shows the whole file was moved aside intact.
    f.write(QByteArray(int(SettingsFileCheck::MaxFileSize), 'x'));
    f.close();
    const QStringList notes = SettingsFileCheck::run(path);
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().contains(QStringLiteral("set aside as")), qPrintable(notes.first()));
    // The original path no longer exists; the file was moved, not emptied.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QFileInfo(path + QStringLiteral(".refused")).size(),
             SettingsFileCheck::MaxFileSize + 11);
}

void TestSettingsFileCheck::stationStartsOnSuchAFile()
{
    // The program is expected beside the test binary; without it the test is skipped, not failed.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/nuvconfig");
    if (!QFile::exists(program))
        QSKIP("nuvconfig is not built in this tree");
    // The file is placed under XDG_CONFIG_HOME, where the program is expected to read its own
    // settings.
    const QString dir = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) +
                        QStringLiteral("/Nuvanta Industries, LLC");
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/NUV LED Driver Configurator.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // enabled=false follows the deep line so the test can check that a neighbour after the refused
    // value survives.
    f.write("[Records]\n" + deepListLine("station", 300000) + "enabled=false\n");
    f.close();

    // the history reads the settings as the window does, without a display
    QProcess station;
    station.start(program, {QStringLiteral("--history"), QStringLiteral("VQWB00000000001")});
    // A crash while loading would fail the NormalExit check; the stderr note shows the check ran
    // before Qt loaded the value.
    QVERIFY(station.waitForFinished(60000));
    const QByteArray err = station.readAllStandardError();
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    QVERIFY2(err.contains("settings value Records/station nests deeper than 64 levels"),
             err.constData());
    QSettings after(path, QSettings::IniFormat);
    QVERIFY(!after.contains(QStringLiteral("Records/station")));
    QCOMPARE(after.value(QStringLiteral("Records/enabled")).toString(), QStringLiteral("false"));
    // The config folder is not temporary, so both files are removed by hand.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".refused"));
}

// A settings file that is a link: whatever it leads to is not this program's to rewrite.
void TestSettingsFileCheck::linkedFileIsNeverRewritten()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("other.ini"));
    // 300 levels exceed the limit, so a regular file with this text would be refused; through a
    // link run must return no notes.
    const QByteArray text = "[Records]\n" + deepListLine("station", 300) + "enabled=false\n";
    QFile f(target);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    const QString link = dir.filePath(QStringLiteral("station.ini"));
    QVERIFY(QFile::link(target, link));
    QVERIFY(SettingsFileCheck::run(link).isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Reading the target again shows its bytes are unchanged.
    QCOMPARE(f.readAll(), text);
    // The path must still be a link, not replaced by a regular file.
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(link + QStringLiteral(".refused")));
}

void TestSettingsFileCheck::stationRefusesSettingsItCannotOwn_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("words");
    // Each kind is paired with the words the program must print on stderr when it refuses.
    QTest::newRow("link to another file") << "link"
                                          << "is a symbolic link";
    QTest::newRow("link to no file yet") << "dangling"
                                         << "is a symbolic link";
    QTest::newRow("folder") << "folder"
                            << "is not a regular file (a folder)";
    QTest::newRow("fifo") << "fifo"
                          << "is not a regular file (a FIFO)";
}

// The window's own settings file that is a link or no file: the station
// says so and does not start, and writes nothing anywhere.
void TestSettingsFileCheck::stationRefusesSettingsItCannotOwn()
{
    QFETCH(QString, kind);
    QFETCH(QString, words);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/nuvconfig");
    if (!QFile::exists(program))
        QSKIP("nuvconfig is not built in this tree");
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString dir = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) +
                        QStringLiteral("/Nuvanta Industries, LLC");
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/NUV LED Driver Configurator.ini");
    // A leftover from an earlier run is removed first; the guard removes the path on every exit,
    // recursively when it is a folder.
    QFile::remove(path);
    const auto removeIt = qScopeGuard([&] {
        if (QFileInfo(path).isDir())
            QDir(path).removeRecursively();
        else
            QFile::remove(path);
    });
    const QString target = elsewhere.filePath(QStringLiteral("passwd"));
    // The target sits in a separate temporary folder, so any write through the link would show up
    // as changed text there.
    const QByteArray targetText = "root:x:0:0:root:/root:/bin/bash\n";
    if (kind == QLatin1String("link") || kind == QLatin1String("dangling")) {
        if (kind == QLatin1String("link")) {
            QFile t(target);
            QVERIFY(t.open(QIODevice::WriteOnly));
            t.write(targetText);
        }
        QVERIFY(QFile::link(target, path));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        // A program that opened the FIFO for reading could wait for a writer; the timeout below
        // kills it instead of hanging the test.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    QProcess station;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With the offscreen platform the window can start without a display, so a program that failed
    // to refuse would keep running until the timeout.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    station.setProcessEnvironment(env);
    station.start(program, {QStringLiteral("--no-system-ports")});
    if (!station.waitForFinished(60000)) {
        station.kill();
        station.waitForFinished(5000);
        QFAIL("the station started on settings it cannot own");
    }
    const QByteArray err = station.readAllStandardError();
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 2 is how the program refuses; stderr is printed if the code differs.
    QVERIFY2(station.exitCode() == 2, err.constData());
    QVERIFY2(err.contains(words.toUtf8()), err.constData());
    if (kind == QLatin1String("link")) {
        QFile t(target);
        QVERIFY(t.open(QIODevice::ReadOnly));
        QCOMPARE(t.readAll(), targetText);
    }
    // For the dangling link the target must still not exist, so nothing was created through the
    // link.
    if (kind == QLatin1String("dangling"))
        QVERIFY(!QFileInfo::exists(target));
}

NUV_TEST_MAIN(TestSettingsFileCheck)
#include "tst_settingsfilecheck.moc"
