/*
 * Checks the application's startup layer through the AppStartup helpers. It covers QML type
 * registration and which import versions load, the identity and the settings file written on a
 * first start, command-line parsing, the embedded resources, and how fixture and printer ports are
 * chosen from given ports and the settings file. initTestCase registers the QML types once, and
 * both the import rows and the main QML load depend on that. The port slots call setIdentity(),
 * overwrite the file at settingsFilePath(), read it back through tulNUVSettings and delete it, so
 * each data row starts from its own content.
 */
#include "appstartup.h"
#include "testenvironment.h"
#include "tulnuvsettings.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

// A data-driven Qt Test case: each X_data slot fills a table, and QtTest runs slot X once per row,
// fetching the columns by name with QFETCH.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void imports_data();
    void imports();
    void settingsFileAppearsOnFirstStart();
    void arguments_data();
    void arguments();
    void resources_data();
    void resources();
    void fixturePorts_data();
    void fixturePorts();
    void printerBesideFixtures_data();
    void printerBesideFixtures();
};

void TestStartup::initTestCase()
{
    // Done once before any slot, since imports() and the main window load both resolve these
    // registered types through their engines.
    AppStartup::registerQmlTypes();
}

void TestStartup::imports_data()
{
    QTest::addColumn<QByteArray>("qml");
    QTest::addColumn<bool>("loads");
    QTest::newRow("NUVGUI 1.0") << QByteArray("import NUVGUI 1.0\nNUVGUI {}") << true;
    QTest::newRow("DataSource 1.0") << QByteArray("import DataSource 1.0\nDataSource {}") << true;
    QTest::newRow("TULPrinter 1.0") << QByteArray("import TULPrinter 1.0\nTULPrinter {}") << true;
    // The rows that expect false pin the registered versions: for example, NUVGUI 2.0 must give no
    // object and a component error, not fall back to 1.0.
    QTest::newRow("NUVGUI 2.0") << QByteArray("import NUVGUI 2.0\nNUVGUI {}") << false;
    QTest::newRow("TULPrinter 1.1") << QByteArray("import TULPrinter 1.1\nTULPrinter {}") << false;
}

void TestStartup::imports()
{
    QFETCH(QByteArray, qml);
    QFETCH(bool, loads);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The URL only names the in-memory source for messages and relative lookups; the QML text
    // comes from qml, so no file is read.
    component.setData(qml, QUrl(QStringLiteral("file:///imports.qml")));
    QScopedPointer<QObject> object(component.create());
    // Both checks are needed: a refused import must give no object and also report an error, while
    // a good one must do neither.
    QCOMPARE(!object.isNull(), loads);
    QCOMPARE(component.isError(), !loads);
}

void TestStartup::settingsFileAppearsOnFirstStart()
{
    // Clearing both names first shows that setIdentity() sets them itself, rather than an earlier
    // slot.
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QString());
    AppStartup::setIdentity();
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Nuvanta Industries, LLC"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("NUV LED Driver Configurator"));

    // The expected path assumes the environment provides XDG_CONFIG_HOME and that settings are
    // kept as an INI file in a folder named after the organization, with the application's name as
    // the file name.
    const QString file = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) +
                         QStringLiteral("/Nuvanta Industries, LLC/NUV LED Driver Configurator.ini");
    // a first start: whatever an earlier test left is gone
    QFile::remove(file);
    QVERIFY(!QFileInfo::exists(file));
    QQmlApplicationEngine engine;
    engine.load(QUrl(QString::fromLatin1(AppStartup::mainQml())));
    // A single root object means the main QML compiled and created its window; the size checks
    // then pin its initial 1024 by 720 geometry.
    QCOMPARE(engine.rootObjects().size(), 1);
    QObject *window = engine.rootObjects().first();
    QCOMPARE(window->property("width").toInt(), 1024);
    QCOMPARE(window->property("height").toInt(), 720);
    // the settings reach the file on the event loop's next pass
    QTRY_VERIFY(QFileInfo::exists(file));
}

void TestStartup::arguments_data()
{
    // as the application object leaves them: Qt's own options are gone
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("ports");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("demoDriver");
    QTest::addColumn<QString>("error"); // part of the error text; empty: accepted
    const QString none;
    // The program name sits at index 0 and must be skipped: a bare list parses clean, while a
    // stray word after it is refused.
    QTest::newRow("none") << QStringList{"nuvconfig"} << QStringList() << false << none << none;
    // --port may repeat, in either the separate or the = form, and the ports keep their
    // command-line order.
    QTest::newRow("repeated --port, both forms")
        << QStringList{"nuvconfig", "--port", "/dev/pts/3", "--port=/dev/pts/4"}
        << QStringList{"/dev/pts/3", "/dev/pts/4"} << false << none << none;
    // noSystemPorts has no column of its own; arguments() derives it from whether the flag appears
    // in args.
    QTest::newRow("only the ports given")
        << QStringList{"nuvconfig", "--no-system-ports", "--port", "/dev/pts/3"}
        << QStringList{"/dev/pts/3"} << false << none << none;
    QTest::newRow("--demo") << QStringList{"nuvconfig", "--demo"} << QStringList() << true << none
                            << none;
    QTest::newRow("--demo-driver FILE") << QStringList{"nuvconfig", "--demo-driver", "mv1.json"}
                                        << QStringList() << true << "mv1.json" << none;
    QTest::newRow("--demo-driver=FILE") << QStringList{"nuvconfig", "--demo-driver=mv1.json"}
                                        << QStringList() << true << "mv1.json" << none;
    // --demo and --demo-driver together still give demo true, and a name with a space stays one
    // file, since each list item is one argv entry.
    QTest::newRow("--demo-driver with --demo and a port")
        << QStringList{"nuvconfig", "--demo", "--demo-driver", "a b.json", "--port", "/dev/pts/9"}
        << QStringList{"/dev/pts/9"} << true << "a b.json" << none;

    // From here on every row must be refused. An unknown option spoils the start even after a
    // valid --demo, and the error column holds just the option name the message must contain.
    QTest::newRow("unknown option") << QStringList{"nuvconfig", "--demo", "--bogus"}
                                    << QStringList() << false << none << "bogus";
    QTest::newRow("unknown short option")
        << QStringList{"nuvconfig", "-x"} << QStringList() << false << none << "x";
    QTest::newRow("misspelt option, value form")
        << QStringList{"nuvconfig", "--demo_driver=mv1.json"} << QStringList() << false << none
        << "demo_driver";
    QTest::newRow("stray argument")
        << QStringList{"nuvconfig", "mv1.json"} << QStringList() << false << none << "mv1.json";
    // A switch given a value is refused rather than having the value ignored.
    QTest::newRow("value for a switch")
        << QStringList{"nuvconfig", "--demo=yes"} << QStringList() << false << none << "demo";
    // These rows expect the message to quote the option in full; --port followed by --demo shows a
    // following option is never taken as a port name.
    QTest::newRow("--port without name")
        << QStringList{"nuvconfig", "--port"} << QStringList() << false << none << "--port";
    QTest::newRow("--port with empty name")
        << QStringList{"nuvconfig", "--port="} << QStringList() << false << none << "--port";
    QTest::newRow("--port followed by an option") << QStringList{"nuvconfig", "--port", "--demo"}
                                                  << QStringList() << false << none << "--port";
    QTest::newRow("--demo-driver without file")
        << QStringList{"nuvconfig", "--demo-driver"} << QStringList() << false << none
        << "--demo-driver";
    // --demo-driver takes one file; a second one, in either form, is an error rather than
    // replacing the first.
    QTest::newRow("--demo-driver twice")
        << QStringList{"nuvconfig", "--demo-driver=a.json", "--demo-driver", "b.json"}
        << QStringList() << false << none << "--demo-driver";
}

void TestStartup::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, ports);
    QFETCH(bool, demo);
    QFETCH(QString, demoDriver);
    QFETCH(QString, error);
    const AppStartup::Options o = AppStartup::parseArguments(args);
    // An empty expected error demands an empty o.error; otherwise a substring match is enough. The
    // parser's own message is printed when the check fails.
    QVERIFY2(error.isEmpty() ? o.error.isEmpty() : o.error.contains(error), qPrintable(o.error));
    // Once a start is refused, the other fields are not checked.
    if (!error.isEmpty())
        return; // a refused start: nothing else counts
    QCOMPARE(o.ports, ports);
    QCOMPARE(o.demo, demo);
    QCOMPARE(o.demoDriver, demoDriver);
    QCOMPARE(o.noSystemPorts, args.contains(QStringLiteral("--no-system-ports")));
    // No row asks for help, so the help flag must stay false.
    QVERIFY(!o.help);
}

void TestStartup::resources_data()
{
    QTest::addColumn<QString>("path");
    // Each path, which is also the row name, is opened from the embedded resources; opening it and
    // finding a nonzero size show it is bundled and not empty.
    for (const char *p : {":/QML/main.qml", ":/QML/configured.wav", ":/QML/chord.wav",
                          ":/QML/ringout.wav", ":/QML/tada.wav", ":/QML/NUVLogoNew.png",
                          ":/QML/Vant-Mesh-Logo.png", ":/UserDisconnect.wav", ":/LotFinished.wav"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void TestStartup::resources()
{
    QFETCH(QString, path);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.size() > 0);
}

void TestStartup::fixturePorts_data()
{
    QTest::addColumn<QStringList>("given");
    // the settings file's line, as a technician writes it; empty: no line
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("ports");

    const QStringList none;
    const QStringList three{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"};
    // The expected rule: fewer than two distinct ports means a single fixture, shown as an empty
    // list, whether the ports are given or stored.
    QTest::newRow("one fixture, nothing stored") << none << QByteArray() << none;
    QTest::newRow("one port given") << QStringList{"/dev/pts/3"} << QByteArray() << none;
    QTest::newRow("three ports given") << three << QByteArray() << three;
    // Duplicates are folded before counting, so the same port twice is one port and again gives no
    // list.
    QTest::newRow("a port given twice is one fixture")
        << QStringList{"/dev/pts/3", "/dev/pts/3"} << QByteArray() << none;
    QTest::newRow("the settings' ports")
        << none << QByteArray("fixturePorts=/dev/ttyUSB0, /dev/ttyUSB1, /dev/ttyUSB2") << three;
    QTest::newRow("one port in the settings")
        << none << QByteArray("fixturePorts=/dev/ttyUSB0") << none;
    // Given ports replace the settings' list entirely; they are not merged with it.
    QTest::newRow("ports given stand before the settings'")
        << QStringList{"/dev/pts/3", "/dev/pts/4"}
        << QByteArray("fixturePorts=/dev/ttyUSB0, /dev/ttyUSB1")
        << QStringList{"/dev/pts/3", "/dev/pts/4"};
    // Even one given port wins over two stored ones, and being one port it gives no fixture list.
    QTest::newRow("one port given is the one fixture")
        << QStringList{"/dev/pts/3"} << QByteArray("fixturePorts=/dev/ttyUSB0, /dev/ttyUSB1")
        << none;
    // Empty names between commas are dropped, and the spaces after each comma are trimmed.
    QTest::newRow("blank names in the settings")
        << none << QByteArray("fixturePorts=/dev/ttyUSB0, , /dev/ttyUSB1")
        << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"};
}

void TestStartup::fixturePorts()
{
    QFETCH(QStringList, given);
    QFETCH(QByteArray, line);
    QFETCH(QStringList, ports);
    // Set before the path is asked for, since the settings file's location follows the
    // organization and application names, as in settingsFileAppearsOnFirstStart.
    AppStartup::setIdentity();
    QFile file(AppStartup::settingsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Truncate gives each row a fresh file. The row's line follows serialPort, so its key lands in
    // the [serialParameter] group; an empty line adds only a blank line.
    file.write("[serialParameter]\nserialPort=/dev/ttyS0\n" + line + "\n");
    file.close();
    // The settings object is built after the file is closed, so it reads this row's content.
    QCOMPARE(AppStartup::fixturePorts(given, tulNUVSettings().fixturePorts()), ports);
    QFile::remove(file.fileName());
}

void TestStartup::printerBesideFixtures_data()
{
    QTest::addColumn<QStringList>("arguments");
    // the settings file's lines; empty: none
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QStringList>("fixtures");
    QTest::addColumn<QString>("error");

    const QStringList two{"/dev/pts/3", "/dev/pts/4"};
    QTest::newRow("--printer beside two ports")
        << QStringList{"nuvconfig",  "--port",    "/dev/pts/3", "--port",
                       "/dev/pts/4", "--printer", "/dev/pts/9"}
        << QByteArray() << "/dev/pts/9" << two << QString();
    // The printer's port is taken out of the fixtures wherever it sits, here between two others,
    // which keep their order.
    QTest::newRow("the printer's port given as a port too is no fixture")
        << QStringList{"nuvconfig",  "--port", "/dev/pts/3", "--port",
                       "/dev/pts/9", "--port", "/dev/pts/4", "--printer=/dev/pts/9"}
        << QByteArray() << "/dev/pts/9" << two << QString();
    // Removing the printer leaves one port, which by the fixture rule gives no list.
    QTest::newRow("the printer and one fixture: one fixture")
        << QStringList{"nuvconfig",  "--port",    "/dev/pts/3", "--port",
                       "/dev/pts/9", "--printer", "/dev/pts/9"}
        << QByteArray() << "/dev/pts/9" << QStringList() << QString();
    // The stored printer is taken out of the stored fixtures, just as a given printer is taken out
    // of given ports.
    QTest::newRow("the settings' printer among the settings' fixtures")
        << QStringList{"nuvconfig"}
        << QByteArray("fixturePorts=/dev/ttyUSB0, /dev/ttyUSB1, /dev/ttyUSB2\n"
                      "printerPort=/dev/ttyUSB2")
        << "/dev/ttyUSB2" << QStringList{"/dev/ttyUSB0", "/dev/ttyUSB1"} << QString();
    // --printer replaces the stored printer; with no ports given or stored, the fixture list is
    // empty.
    QTest::newRow("--printer stands before the settings'")
        << QStringList{"nuvconfig", "--printer", "/dev/pts/9"}
        << QByteArray("printerPort=/dev/ttyUSB2") << "/dev/pts/9" << QStringList() << QString();
    // A following option is not taken as the printer's port; this row's whole message is compared.
    QTest::newRow("--printer without a port")
        << QStringList{"nuvconfig", "--printer", "--demo"} << QByteArray() << QString()
        << QStringList() << "--printer needs one port name";
}

void TestStartup::printerBesideFixtures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, lines);
    QFETCH(QString, printer);
    QFETCH(QStringList, fixtures);
    QFETCH(QString, error);
    const AppStartup::Options o = AppStartup::parseArguments(arguments);
    // Compared exactly, unlike arguments(): empty for every good row, and the full text for the
    // refused one.
    QCOMPARE(o.error, error);
    if (!error.isEmpty())
        return;
    AppStartup::setIdentity();
    QFile file(AppStartup::settingsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[serialParameter]\nserialPort=/dev/ttyS0\n" + lines + "\n");
    file.close();
    const tulNUVSettings settings;
    // The chosen printer is then passed to fixturePorts, which is how it gets excluded from the
    // fixtures.
    const QString port = AppStartup::printerPort(o.printer, settings.printerPort());
    QCOMPARE(port, printer);
    QCOMPARE(AppStartup::fixturePorts(o.ports, settings.fixturePorts(), port), fixtures);
    QFile::remove(file.fileName());
}

NUV_TEST_MAIN(TestStartup)
#include "tst_startup.moc"
