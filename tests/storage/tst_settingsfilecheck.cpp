#include "settingsfilecheck.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
QVariant nestedList(int depth)
{
    QVariant v = 42;
    for (int i = 0; i < depth; ++i)
        v = QVariantList{v};
    return v;
}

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
    stream.reserve(depth * level.size() + 8);
    for (int i = 0; i < depth; ++i)
        stream += level;
    stream += QByteArray::fromHex("0000000200000007"); // the int 7
    QByteArray line = key + "=@Variant(";
    for (const char c : stream) {
        if (c == 0)
            line += "\\0";
        else if (quint8(c) < 0x20)
            line += "\\x" + QByteArray::number(quint8(c), 16);
        else
            line += c;
    }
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
};

void TestSettingsFileCheck::valuesNestedTooDeep_data()
{
    QTest::addColumn<QVariant>("value"); // written by Qt; invalid: the raw line below
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("refused");

    QTest::newRow("300,000 nested lists") << QVariant() << deepListLine("value", 300000) << true;
    QTest::newRow("65 nested lists") << nestedList(65) << QByteArray() << true;
    QTest::newRow("65 nested maps") << nestedMap(65) << QByteArray() << true;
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
        QSettings s(path, QSettings::IniFormat);
        s.setValue(QStringLiteral("Misc/before"), 5);
        if (value.isValid())
            s.setValue(QStringLiteral("deep/value"), value);
        s.setValue(QStringLiteral("serialParameter/serialPort"), QStringLiteral("/dev/ttyUSB0"));
    }
    if (!raw.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write("[deep]\n" + raw);
    }

    const QStringList notes = SettingsFileCheck::run(path);
    QCOMPARE(notes.size(), refused ? 1 : 0);
    if (refused) {
        QVERIFY2(notes.first().startsWith(
                     QStringLiteral("settings value deep/value nests deeper than 64 levels")),
                 qPrintable(notes.first()));
        // kept aside, not lost
        QFile aside(path + QStringLiteral(".refused"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        const QByteArray kept = aside.readAll();
        QVERIFY(kept.startsWith("[deep]\nvalue=") && kept.contains("@Variant("));
    }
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
    f.write(QByteArray(int(SettingsFileCheck::MaxFileSize), 'x'));
    f.close();
    const QStringList notes = SettingsFileCheck::run(path);
    QCOMPARE(notes.size(), 1);
    QVERIFY2(notes.first().contains(QStringLiteral("set aside as")), qPrintable(notes.first()));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QFileInfo(path + QStringLiteral(".refused")).size(),
             SettingsFileCheck::MaxFileSize + 11);
}

void TestSettingsFileCheck::stationStartsOnSuchAFile()
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/nuvconfig");
    if (!QFile::exists(program))
        QSKIP("nuvconfig is not built in this tree");
    const QString dir = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) +
                        QStringLiteral("/Nuvanta Industries, LLC");
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/NUV LED Driver Configurator.ini");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Records]\n" + deepListLine("station", 300000) + "enabled=false\n");
    f.close();

    // the history reads the settings as the window does, without a display
    QProcess station;
    station.start(program, {QStringLiteral("--history"), QStringLiteral("VQWB00000000001")});
    QVERIFY(station.waitForFinished(60000));
    const QByteArray err = station.readAllStandardError();
    QCOMPARE(station.exitStatus(), QProcess::NormalExit);
    QVERIFY2(err.contains("settings value Records/station nests deeper than 64 levels"),
             err.constData());
    QSettings after(path, QSettings::IniFormat);
    QVERIFY(!after.contains(QStringLiteral("Records/station")));
    QCOMPARE(after.value(QStringLiteral("Records/enabled")).toString(), QStringLiteral("false"));
    QFile::remove(path);
    QFile::remove(path + QStringLiteral(".refused"));
}

NUV_TEST_MAIN(TestSettingsFileCheck)
#include "tst_settingsfilecheck.moc"
