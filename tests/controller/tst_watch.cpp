#include "driverparameters.h"
#include "nuvgui.h"
#include "serialportcatalog.h"
#include "simstation.h"
#include "testenvironment.h"
#include "tulnuvsettings.h"
#include "tulserial.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
void writeFile(const QString &name, const QByteArray &content)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}
} // namespace

class TestWatch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void branding_data();
    void branding();
    void unopenableBrandingFileShowsErrorBox();
    void settingsWrittenAtStart();
    void noPortMeansNoProgrammerUntilOneAppears();
    void manualPortSelection();
    void lotPromptIsGivenOnce();
    void morePortsThanAByteCounts();
};

void TestWatch::cleanup()
{
    QFile::remove(QStringLiteral("CustomerLogo.txt"));
    QFile::remove(QStringLiteral("CustomerColors.txt"));
    QDir().rmdir(QStringLiteral("CustomerLogo.txt"));
}

void TestWatch::branding_data()
{
    QTest::addColumn<QByteArray>("logo");
    QTest::addColumn<QByteArray>("colors");
    QTest::addColumn<QUrl>("expectedLogo");
    QTest::addColumn<QString>("expectedColor");
    QTest::newRow("files missing")
        << QByteArray() << QByteArray() << QUrl("NUVLogoNew.png") << "#af1e23";
    QTest::newRow("colour without hash")
        << QByteArray() << QByteArray("af1e23\n") << QUrl("NUVLogoNew.png") << "#af1e23";
    QTest::newRow("colour with hash")
        << QByteArray() << QByteArray("#123456\nignored\n") << QUrl("NUVLogoNew.png") << "#123456";
    QTest::newRow("PNG logo kept") << QByteArray("file:///opt/brand/logo.png\n") << QByteArray()
                                   << QUrl("file:///opt/brand/logo.png") << "#af1e23";
    QTest::newRow("JPEG logo ignored") << QByteArray("file:///opt/brand/logo.jpg\n") << QByteArray()
                                       << QUrl("NUVLogoNew.png") << "#af1e23";
    QTest::newRow("upper-case PNG is not .png")
        << QByteArray("logo.PNG") << QByteArray() << QUrl("NUVLogoNew.png") << "#af1e23";
}

void TestWatch::branding()
{
    QFETCH(QByteArray, logo);
    QFETCH(QByteArray, colors);
    QFETCH(QUrl, expectedLogo);
    QFETCH(QString, expectedColor);
    if (!logo.isEmpty())
        writeFile(QStringLiteral("CustomerLogo.txt"), logo);
    if (!colors.isEmpty())
        writeFile(QStringLiteral("CustomerColors.txt"), colors);
    SimStation st({});
    NUVGUI *gui = st.createController();
    QCOMPARE(gui->customerLogo(), expectedLogo);
    QCOMPARE(gui->customerColor(), expectedColor);
    // missing files are created empty
    QVERIFY(QFile::exists(QStringLiteral("CustomerLogo.txt")));
    QVERIFY(QFile::exists(QStringLiteral("CustomerColors.txt")));
    QVERIFY(st.dialogs().boxes.isEmpty());
}

void TestWatch::unopenableBrandingFileShowsErrorBox()
{
    QVERIFY(
        QDir().mkdir(QStringLiteral("CustomerLogo.txt"))); // a folder cannot be opened as a file
    SimStation st({});
    NUVGUI *gui = st.createController();
    QCOMPARE(st.dialogs().boxes.size(), 1);
    QCOMPARE(st.dialogs().boxes.at(0).title, QStringLiteral("error"));
    QVERIFY(!st.dialogs().boxes.at(0).text.isEmpty());
    QCOMPARE(gui->customerLogo(), QUrl("NUVLogoNew.png"));
}

void TestWatch::settingsWrittenAtStart()
{
    {
        QSettings s(QSettings::IniFormat, QSettings::UserScope,
                    QCoreApplication::organizationName(), QCoreApplication::applicationName());
        s.setValue(QStringLiteral("Misc/pingerExhaustion"), QStringLiteral("9"));
        s.setValue(QStringLiteral("Misc/pingTimerValue"), QStringLiteral("1000"));
        s.setValue(QStringLiteral("accessControl/username"), QStringLiteral("someone"));
    }
    SimStation st({});
    NUVGUI *gui = st.createController();
    QCOMPARE(gui->pingerExhaustion(), 2);
    QCOMPARE(gui->pingTimerValue(), 250);
    tulNUVSettings *s = gui->settings();
    QCOMPARE(s->readSettingData(QStringLiteral("/Misc/pingerExhaustion")).toString(),
             QStringLiteral("2"));
    QCOMPARE(s->userName(), QStringLiteral("redir"));
    QCOMPARE(s->password(), QStringLiteral("redir"));
    // the default data folder exists and is recorded; the operator's choice stays absent
    QVERIFY(QFileInfo(gui->dataFolder()).isDir());
    QVERIFY(gui->dataFolder().endsWith(QLatin1String("/NUVConfiguratorData")));
    QCOMPARE(s->value(QStringLiteral("dataFolder")).toString(), gui->dataFolder());
    QVERIFY(!s->contains(QStringLiteral("userDataFolder")));
}

void TestWatch::noPortMeansNoProgrammerUntilOneAppears()
{
    SimStation st({});
    NUVGUI *gui = st.createController();
    QSignalSpy status(gui, &NUVGUI::constatusChanged);
    QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 2, 3000);
    QCOMPARE(gui->constatus(), short(0));
    QVERIFY(gui->ports().isEmpty());

    // an adapter is plugged in: found on a following tick
    DriverSimulator adapter;
    adapter.setDriver(SimStation::profile("mv5_ntc_crc.json"));
    adapter.unplug();
    QVERIFY(adapter.start());
    SerialPortCatalog::setExtraPorts({adapter.devicePath()});
    QTRY_COMPARE_WITH_TIMEOUT(gui->constatus(), short(1), 3000);
    QCOMPARE(gui->ports(), QStringList{adapter.devicePath()});
    adapter.replug();
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), 10000);
    SerialPortCatalog::setExtraPorts({});
}

void TestWatch::manualPortSelection()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = st.createController();
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), 10000);
    QVERIFY(!gui->lastKnownPort().isEmpty());
    gui->setManPortSelection(true);
    QVERIFY(gui->manPortSelection());
    QVERIFY(!gui->serialLink()->isOpen());
    gui->setManPortSelection(false);
    QVERIFY(gui->lastKnownPort().isEmpty());
    QVERIFY(gui->pingerRunning());
    // the next ticks scan again and find the driver anew
    QTRY_COMPARE_WITH_TIMEOUT(gui->lastKnownPort(), st.sim()->devicePath(), 5000);
}

void TestWatch::lotPromptIsGivenOnce()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    NUVGUI *gui = st.createController();
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), 10000);
    gui->configLot(SimStation::standardConfig(), QStringLiteral("ONCE"), 2, 0);
    QTRY_VERIFY_WITH_TIMEOUT(gui->reportFile().contains(QLatin1String("Please remove driver")),
                             10000);
    int prompts = 0;
    connect(gui, &NUVGUI::reportFileChanged, this, [&](const QString &t) {
        if (t == QLatin1String("Please connect the next driver in lot to be Programmed..."))
            ++prompts;
    });
    st.sim()->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(prompts, 1, 5000);
    QCOMPARE(gui->notificationColor(), QStringLiteral("orange"));
    QCOMPARE(gui->notification(), short(20));
    QTest::qWait(1500); // six more unanswered ticks
    QCOMPARE(prompts, 1);
}

void TestWatch::morePortsThanAByteCounts()
{
    // 300 ports: more than a signed and an unsigned byte count; the driver is
    // on the last one, which the scan probes first
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    DriverSimulator spare; // an adapter without a driver behind 299 names
    spare.unplug();
    QVERIFY(spare.start());
    QTemporaryDir dir;
    QStringList ports;
    for (int i = 0; i < 299; ++i) {
        ports << dir.filePath(QStringLiteral("ttyNUV%1").arg(i));
        QVERIFY(QFile::link(spare.devicePath(), ports.last()));
    }
    ports << st.sim()->devicePath();
    SerialPortCatalog::setExtraPorts(ports);
    NUVGUI *gui = st.createController();
    QCOMPARE(gui->ports().size(), 300);
    QTRY_COMPARE_WITH_TIMEOUT(gui->lastKnownPort(), st.sim()->devicePath(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), 10000);
}

NUV_TEST_MAIN(TestWatch)
#include "tst_watch.moc"
