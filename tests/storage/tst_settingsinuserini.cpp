/*
 * Tests tulNUVSettings, a QSettings store kept in one INI file, by reading the file back after
 * sync() or after the store object is destroyed. Qt Test calls init() before every test function,
 * and init() deletes that file, so each test starts with no stored keys. The tests check the
 * file's location and format, that reading an absent key stores its default, that the forcing flag
 * overwrites a stored value, the readSettingData overloads, and that a leading slash reaches the
 * same key. They also check that the four properties write through to the file and emit on every
 * write, and that the class declares exactly the expected methods.
 */
#include "testenvironment.h"

#include "tulnuvsettings.h"

#include <QFile>
#include <QMetaMethod>
#include <QtTest>

// The station's settings in the user's private INI file: defaults written
// when absent, kept once there, and every property stored and announced.
class TestSettingsInUserIni : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void locationIsPrivateUserIni();
    void absentKeyIsCreated();
    void writeDefValForcesDefault();
    void overloads();
    void leadingSlashAddressesSameKey();
    void propertiesAlwaysStoreAndEmit_data();
    void propertiesAlwaysStoreAndEmit();
    void unsuitableValuesConvertQuietly();
    void invokableFromMetaObject();

private:
    QString fileText();
};

void TestSettingsInUserIni::init()
{
    // A temporary store is built only to get the file name. Removing the file makes
    // default-storing visible, because any key found later was written by the test itself.
    QFile::remove(tulNUVSettings().fileName());
}

// Returns an empty string when the file cannot be opened, so a missing file makes the later
// contains() checks fail and print nothing.
QString TestSettingsInUserIni::fileText()
{
    QFile f(tulNUVSettings().fileName());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

void TestSettingsInUserIni::locationIsPrivateUserIni()
{
    tulNUVSettings s;
    QCOMPARE(s.parent(), nullptr);
    QCOMPARE(s.format(), QSettings::IniFormat);
    QCOMPARE(s.scope(), QSettings::UserScope);
    // The expected path is built from XDG_CONFIG_HOME. The "nuvtest-" check fails first when that
    // variable lacks the marker, before the full path is compared.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY2(configHome.contains(QLatin1String("nuvtest-")), qPrintable(configHome));
    QCOMPARE(s.fileName(),
             configHome +
                 QLatin1String("/Nuvanta Industries, LLC/NUV LED Driver Configurator.ini"));
}

void TestSettingsInUserIni::absentKeyIsCreated()
{
    {
        tulNUVSettings s;
        // Reading the absent key returns an empty string and also stores it, which contains() then
        // confirms.
        QCOMPARE(s.serialPort(), QString());
        QVERIFY(s.contains(QStringLiteral("serialParameter/serialPort")));
    }
    // Written out when the store goes away; nothing else syncs.
    const QString text = fileText();
    QVERIFY2(text.contains(QLatin1String("[serialParameter]")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("serialPort=")), qPrintable(text));

    // A fresh object finds the stored empty serialPort, and a baud rate read as 0.
    tulNUVSettings again;
    QCOMPARE(again.serialPort(), QString());
    QCOMPARE(again.baudRate(), 0);
}

void TestSettingsInUserIni::writeDefValForcesDefault()
{
    tulNUVSettings s;
    s.writeSettingData(QStringLiteral("k"), 7);
    QCOMPARE(s.readSettingData(QStringLiteral("k"), 5, false).toInt(), 7);
    // With the flag true, the default 5 replaces the stored 7 and is written back, as value()
    // shows on the next line.
    QCOMPARE(s.readSettingData(QStringLiteral("k"), 5, true).toInt(), 5);
    QCOMPARE(s.value(QStringLiteral("k")).toInt(), 5);

    // What a restart sees: the forced values come back whatever the file held.
    s.writeSettingData(QStringLiteral("/Misc/pingTimerValue"), QStringLiteral("999"));
    // sync() puts "999" on disk, so the forced "250" below must win over a value the new object
    // really loaded.
    s.sync();
    tulNUVSettings restarted;
    QCOMPARE(
        restarted
            .readSettingData(QStringLiteral("/Misc/pingTimerValue"), QStringLiteral("250"), true)
            .toString(),
        QStringLiteral("250"));
    QCOMPARE(restarted.value(QStringLiteral("Misc/pingTimerValue")).toString(),
             QStringLiteral("250"));
}

void TestSettingsInUserIni::overloads()
{
    tulNUVSettings s;
    // One argument: an invalid default is stored and reads as empty.
    const QVariant none = s.readSettingData(QStringLiteral("accessControl/username"));
    QVERIFY(!none.isValid());
    QVERIFY(s.contains(QStringLiteral("accessControl/username")));
    QCOMPARE(s.userName(), QString());

    // Two arguments: the default is stored once and then kept.
    QCOMPARE(s.readSettingData(QStringLiteral("dataFolder"), QStringLiteral("/a")).toString(),
             QStringLiteral("/a"));
    QCOMPARE(s.readSettingData(QStringLiteral("dataFolder"), QStringLiteral("/b")).toString(),
             QStringLiteral("/a"));
    QCOMPARE(s.readSettingData(QStringLiteral("useRemoteConfig")).toBool(), false);

    s.sync();
    const QString text = fileText();
    QVERIFY2(text.contains(QLatin1String("dataFolder=/a")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String("useRemoteConfig=")), qPrintable(text));
}

void TestSettingsInUserIni::leadingSlashAddressesSameKey()
{
    {
        tulNUVSettings s;
        QCOMPARE(
            s.readSettingData(QStringLiteral("/Misc/pingerExhaustion"), QStringLiteral("2"), true)
                .toString(),
            QStringLiteral("2"));
        QCOMPARE(s.readSettingData(QStringLiteral("Misc/pingerExhaustion")).toString(),
                 QStringLiteral("2"));
        s.writeSettingData(QStringLiteral("Misc/pingerExhaustion"), QStringLiteral("4"));
        QCOMPARE(s.readSettingData(QStringLiteral("/Misc/pingerExhaustion"), QStringLiteral("2"))
                     .toInt(),
                 4);
    }
    const QString text = fileText();
    // Requires the section header to be followed directly by the key. This shows the slashed and
    // unslashed names landed in one [Misc] group with one entry.
    QVERIFY2(text.contains(QLatin1String("[Misc]\npingerExhaustion=4")), qPrintable(text));
}

void TestSettingsInUserIni::propertiesAlwaysStoreAndEmit_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // Each row gives a property name, the INI key it must store under, and a value to write.
    QTest::newRow("serialPort") << QByteArray("serialPort") << "serialParameter/serialPort"
                                << QVariant(QStringLiteral("COM7"));
    QTest::newRow("baudRate") << QByteArray("baudRate") << "serialParameter/baudrate"
                              << QVariant(19200);
    QTest::newRow("userName") << QByteArray("userName") << "accessControl/username"
                              << QVariant(QStringLiteral("redir"));
    QTest::newRow("password") << QByteArray("password") << "accessControl/password"
                              << QVariant(QStringLiteral("redir"));
}

void TestSettingsInUserIni::propertiesAlwaysStoreAndEmit()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    tulNUVSettings s;
    // Looking the property up by name lets one test body drive all four properties through
    // QMetaProperty and their notify signals.
    const QMetaProperty p = s.metaObject()->property(s.metaObject()->indexOfProperty(property));
    QVERIFY(p.hasNotifySignal());
    QSignalSpy spy(&s, p.notifySignal());

    QVERIFY(p.write(&s, value));
    QVERIFY(p.write(&s, value)); // unchanged, still announced
    QCOMPARE(spy.count(), 2);
    // The second emission's first argument carries the written value.
    QCOMPARE(spy.at(1).at(0), value);
    QCOMPARE(s.value(key), value);

    // The value lives in the file, not in the object.
    s.sync();
    tulNUVSettings other;
    // After sync(), a separate object reads the value through the property, so the property reads
    // the file rather than a member field.
    QCOMPARE(p.read(&other), value);
}

void TestSettingsInUserIni::unsuitableValuesConvertQuietly()
{
    tulNUVSettings s;
    // Unconvertible values, a word and a string list, both read back as a baud rate of 0, with no
    // error raised.
    s.writeSettingData(QStringLiteral("serialParameter/baudrate"), QStringLiteral("fast"));
    QCOMPARE(s.baudRate(), 0);
    s.writeSettingData(QStringLiteral("serialParameter/baudrate"), QStringList{"1", "2"});
    QCOMPARE(s.baudRate(), 0);
}

void TestSettingsInUserIni::invokableFromMetaObject()
{
    const QMetaObject &mo = tulNUVSettings::staticMetaObject;
    QStringList methods;
    // Starting at methodOffset() skips methods inherited from QSettings and QObject, so the list
    // holds only tulNUVSettings' own methods, in declaration order.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        methods << QString::fromLatin1(mo.method(i).methodSignature());
    const QStringList expected = {
        "settingDataChanged(QString,QVariant)",
        "serialPortChanged(QString)",
        "baudRateChanged(int)",
        "userNameChanged(QString)",
        "passwordChanged(QString)",
        "writeSettingData(QString,QVariant)",
        "readSettingData(QString,QVariant,bool)",
        "readSettingData(QString,QVariant)",
        "readSettingData(QString)",
    };
    QCOMPARE(methods, expected);

    tulNUVSettings s;
    // Calls by name succeed only because the meta-object lists these signatures. The read uses the
    // one-argument form and returns its value through Q_RETURN_ARG.
    QVERIFY(QMetaObject::invokeMethod(&s, "writeSettingData",
                                      Q_ARG(QString, QStringLiteral("remoteConfigFile")),
                                      Q_ARG(QVariant, QStringLiteral("/r.json"))));
    QVariant result;
    QVERIFY(QMetaObject::invokeMethod(&s, "readSettingData", Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QString, QStringLiteral("remoteConfigFile"))));
    QCOMPARE(result.toString(), QStringLiteral("/r.json"));
}

NUV_TEST_MAIN(TestSettingsInUserIni)
#include "tst_settingsinuserini.moc"
