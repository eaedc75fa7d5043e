/*
 * Exercises the controller's start-up and its port watch through SimStation: branding files read
 * at start, logo images checked before they are shown, settings forced at start, port scanning and
 * the lot prompt. Helpers write files, build a PNG of any size while holding only one row of
 * pixels, and count "device not open" warnings through a chained message handler. The tests work
 * in the current directory, where CustomerLogo.txt, CustomerColors.txt and logo.png are placed.
 * cleanup removes each of these as a file and as an empty folder, so the folder, FIFO and link
 * cases do not carry over to the next test. Many checks poll with QTRY_ because the watch works on
 * timer ticks.
 */
#include "appstartup.h"
#include "driverparameters.h"
#include "nuvgui.h"
#include "serialportcatalog.h"
#include "simstation.h"
#include "testenvironment.h"
#include "tulnuvsettings.h"
#include "tulserial.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <zlib.h>

namespace
{
// A failed open records a test failure and returns from this helper only, leaving the file
// unwritten.
void writeFile(const QString &name, const QByteArray &content)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A PNG of one colour (8-bit RGB): about a megabyte on disk, width x height
// x 4 bytes when decoded in full.
QByteArray hugePng(quint32 width, quint32 height)
{
    // Each PNG chunk is the data's length (big-endian, the QDataStream default), the four-byte
    // type, the data, then a CRC-32 over type and data.
    auto chunk = [](const char *type, const QByteArray &data) {
        QByteArray c;
        QDataStream(&c, QIODevice::WriteOnly) << quint32(data.size());
        const QByteArray body = QByteArray(type, 4) + data;
        const uLong crc =
            ::crc32(0L, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()));
        QByteArray tail;
        QDataStream(&tail, QIODevice::WriteOnly) << quint32(crc);
        return c + body + tail;
    };
    QByteArray header;
    // IHDR fields: width, height, bit depth 8, colour type 2 (RGB), then compression, filter and
    // interlace all 0.
    QDataStream(&header, QIODevice::WriteOnly)
        << width << height << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    // each row: filter byte 0, then the pixels; compressed a row at a time
    QByteArray row(int(1 + 3 * width), char(0x80));
    row[0] = 0;
    z_stream z = {};
    deflateInit(&z, Z_BEST_SPEED);
    QByteArray idat;
    QByteArray buf(1 << 16, Qt::Uninitialized);
    // The loop runs height + 1 times; the final pass feeds no input and uses Z_FINISH to flush the
    // stream. The inner loop repeats while deflate filled the whole 64 KiB buffer, because more
    // output may still be waiting.
    for (quint32 y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef *>(last ? nullptr : row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(buf.data());
            z.avail_out = uInt(buf.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            idat.append(buf.constData(), buf.size() - int(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // The PNG signature, then IHDR, one IDAT holding the whole stream, and an empty IEND.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat) +
           chunk("IEND", QByteArray());
}
// Counts the warnings of a write to a port that is not open while it lives.
class ClosedPortWrites
{
public:
    // The constructor installs the counter and keeps the previous handler, which every message is
    // still passed to and which the destructor restores. The count is static and never reset, so
    // callers compare it before and after.
    ClosedPortWrites() { s_previous = qInstallMessageHandler(&ClosedPortWrites::handle); }
    ~ClosedPortWrites() { qInstallMessageHandler(s_previous); }
    static int count() { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &msg)
    {
        if (msg.contains(QLatin1String("device not open")))
            ++s_count;
        s_previous(type, context, msg);
    }
    static QtMessageHandler s_previous;
    static int s_count;
};
QtMessageHandler ClosedPortWrites::s_previous = nullptr;
int ClosedPortWrites::s_count = 0;
} // namespace

class TestWatch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void branding_data();
    void branding();
    void unreadableBrandingFileShowsErrorBox_data();
    void unreadableBrandingFileShowsErrorBox();
    void logoImageThatIsAFifoIsNotLoaded();
    void largeLogo_data();
    void largeLogo();
    void settingsWrittenAtStart();
    void noPortMeansNoProgrammerUntilOneAppears();
    void manualPortSelection();
    void lotPromptIsGivenOnce();
    void morePortsThanAByteCounts();
    void pulledAdapterIsNotWritten();
};

void TestWatch::cleanup()
{
    // The tests create folders, FIFOs and links at these names, so each name is removed both as a
    // file and as an empty folder.
    for (const QString &f : {QStringLiteral("CustomerLogo.txt"),
                             QStringLiteral("CustomerColors.txt"), QStringLiteral("logo.png")}) {
        QFile::remove(f);
        QDir().rmdir(f);
    }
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
    const QString png = QDir::current().absoluteFilePath(QStringLiteral("brand.png"));
    QImage(40, 20, QImage::Format_RGB32).save(png);
    const QByteArray pngUrl = QUrl::fromLocalFile(png).toEncoded();
    QTest::newRow("PNG logo kept") << pngUrl + "\n"
                                   << QByteArray() << QUrl::fromLocalFile(png) << "#af1e23";
    QTest::newRow("JPEG logo ignored") << QByteArray("file:///opt/brand/logo.jpg\n") << QByteArray()
                                       << QUrl("NUVLogoNew.png") << "#af1e23";
    // The .png check is case-sensitive.
    QTest::newRow("upper-case PNG is not .png")
        << QByteArray("logo.PNG") << QByteArray() << QUrl("NUVLogoNew.png") << "#af1e23";
    // A relative name ending in .png is kept as given.
    QTest::newRow("PNG among the resources") << QByteArray("Vant-Mesh-Logo.png") << QByteArray()
                                             << QUrl("Vant-Mesh-Logo.png") << "#af1e23";
    // only local images: a network address is never fetched
    QTest::newRow("remote logo") << QByteArray("http://192.0.2.1/logo.png") << QByteArray()
                                 << QUrl("NUVLogoNew.png") << "#af1e23";
    QTest::newRow("remote logo, https") << QByteArray("https://192.0.2.1/logo.png") << QByteArray()
                                        << QUrl("NUVLogoNew.png") << "#af1e23";
    QTest::newRow("local PNG missing") << QByteArray("file:///nonexistent/logo.png") << QByteArray()
                                       << QUrl("NUVLogoNew.png") << "#af1e23";
    const QString wide = QDir::current().absoluteFilePath(QStringLiteral("wide.png"));
    // 5000 pixels wide, 10 high: this local PNG is turned down.
    QImage(5000, 10, QImage::Format_Mono).save(wide);
    QTest::newRow("local PNG too wide for the header")
        << QUrl::fromLocalFile(wide).toEncoded() << QByteArray() << QUrl("NUVLogoNew.png")
        << "#af1e23";
    const QString notImage = QDir::current().absoluteFilePath(QStringLiteral("text.png"));
    writeFile(notImage, "not an image");
    QTest::newRow("local PNG that is no image")
        << QUrl::fromLocalFile(notImage).toEncoded() << QByteArray() << QUrl("NUVLogoNew.png")
        << "#af1e23";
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
    // A station with no driver profiles.
    SimStation st({});
    NUVGUI *gui = st.createController();
    QCOMPARE(gui->customerLogo(), expectedLogo);
    QCOMPARE(gui->customerColor(), expectedColor);
    // missing files are created empty
    QVERIFY(QFile::exists(QStringLiteral("CustomerLogo.txt")));
    QVERIFY(QFile::exists(QStringLiteral("CustomerColors.txt")));
    // None of these rows shows a message box.
    QVERIFY(st.dialogs().boxes.isEmpty());
}

void TestWatch::unreadableBrandingFileShowsErrorBox_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    for (const char *file : {"CustomerLogo.txt", "CustomerColors.txt"})
        for (const char *kind : {"folder", "FIFO", "link to /dev/zero", "5 kB file"})
            QTest::addRow("%s, %s", file, kind) << file << kind;
}

void TestWatch::unreadableBrandingFileShowsErrorBox()
{
    // never read: no hang on a FIFO, no endless read, no huge line
    QFETCH(QString, file);
    QFETCH(QString, kind);
    const QByteArray path = QFile::encodeName(file);
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(file));
    else if (kind == QLatin1String("FIFO"))
        QCOMPARE(::mkfifo(path.constData(), 0644), 0);
    else if (kind == QLatin1String("link to /dev/zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
    else
        writeFile(file, "#123456\n" + QByteArray(5000, 'x'));
    SimStation st({});
    NUVGUI *gui = st.createController();
    // Exactly one error box appears, and the built-in logo and colour stay.
    QCOMPARE(st.dialogs().boxes.size(), 1);
    QCOMPARE(st.dialogs().boxes.at(0).title, QStringLiteral("error"));
    QVERIFY(!st.dialogs().boxes.at(0).text.isEmpty());
    QCOMPARE(gui->customerLogo(), QUrl("NUVLogoNew.png"));
    QCOMPARE(gui->customerColor(), QStringLiteral("#af1e23"));
}

void TestWatch::logoImageThatIsAFifoIsNotLoaded()
{
    QCOMPARE(::mkfifo("logo.png", 0644), 0);
    writeFile(QStringLiteral("CustomerLogo.txt"),
              QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("logo.png")))
                  .toEncoded());
    SimStation st({});
    NUVGUI *gui = st.createController();
    // the window would wait on it for ever
    QCOMPARE(gui->customerLogo(), QUrl("NUVLogoNew.png"));
}

void TestWatch::largeLogo_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("shown");
    // a PNG is decoded whole, 4 bytes a pixel, before it is scaled to the header
    QTest::newRow("20000 x 20000, 1.6 GB decoded") << 20000 << 20000 << false;
    // One column beyond the largest size that is still shown.
    QTest::newRow("1025 x 1024") << 1025 << 1024 << false;
    QTest::newRow("1024 x 1024, 4 MB decoded") << 1024 << 1024 << true;
}

void TestWatch::largeLogo()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, shown);
    writeFile(QStringLiteral("logo.png"), hugePng(quint32(width), quint32(height)));
    const QUrl url =
        QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("logo.png")));
    writeFile(QStringLiteral("CustomerLogo.txt"), url.toEncoded());
    SimStation st({});
    // The QML types are registered and the application's main QML is loaded, as at start-up, so
    // the real logo items are checked.
    AppStartup::registerQmlTypes();
    QQmlApplicationEngine engine;
    engine.load(QUrl(QString::fromLatin1(AppStartup::mainQml())));
    QVERIFY(!engine.rootObjects().isEmpty());
    QObject *window = engine.rootObjects().first();
    auto *gui = window->findChild<NUVGUI *>();
    QVERIFY(gui);
    // Both image items, logoProbe and logo, must end up Ready, whichever source they were given.
    for (const char *name : {"logoProbe", "logo"}) {
        QObject *image = window->findChild<QObject *>(name);
        QVERIFY2(image, name);
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1, 10000); // Image.Ready
        const QUrl source = image->property("source").toUrl();
        QVERIFY2(shown ? source == url
                       : source.toString().endsWith(QLatin1String("/NUVLogoNew.png")),
                 qPrintable(source.toString()));
        // decoded at most at the header's height
        QVERIFY(image->property("implicitHeight").toReal() <= 95.0);
    }
    if (shown) {
        // The accepted 1024 x 1024 logo is shown at 95 x 95.
        QCOMPARE(window->property("logoHeight").toReal(), 95.0);
        QCOMPARE(window->property("logoWidth").toReal(), 95.0);
        return;
    }
    QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
    // A refused logo is named in the report with its URL and its width and height in pixels.
    const QString said = QStringLiteral("Customer logo NOT shown: %1 is %2 x %3 pixels")
                             .arg(url.toString())
                             .arg(width)
                             .arg(height);
    QVERIFY2(gui->reportFile().contains(said), qPrintable(gui->reportFile()));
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
    // Start-up replaces the stored values: exhaustion 9 becomes 2, the ping timer 1000 becomes
    // 250, and the user name and password become redir.
    QCOMPARE(gui->fixtureController()->channel()->watch().exhaustion(), 2);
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
    // At least two status changes within 3 seconds show the watch ticking while no port exists;
    // the status stays 0.
    QTRY_VERIFY_WITH_TIMEOUT(status.count() >= 2, 3000);
    QCOMPARE(gui->constatus(), short(0));
    QVERIFY(gui->ports().isEmpty());

    // an adapter is plugged in: found on a following tick
    DriverSimulator adapter;
    adapter.setDriver(SimStation::profile("mv5_ntc_crc.json"));
    // Unplugged before start, so the adapter's port exists with no driver behind it; replug later
    // brings the driver.
    adapter.unplug();
    QVERIFY(adapter.start());
    // Adds the adapter to the ports the catalog reports; cleared at the end so later tests do not
    // see it.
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
    // Manual selection closes the serial link; switching it off clears the last known port while
    // the pinger keeps running.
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
    // Connected only after the first driver's removal prompt, so it counts only prompts that
    // follow the unplug.
    connect(gui, &NUVGUI::reportFileChanged, this, [&](const QString &t) {
        if (t == QLatin1String("Please connect the next driver in lot to be Programmed..."))
            ++prompts;
    });
    st.sim()->unplug();
    QTRY_COMPARE_WITH_TIMEOUT(prompts, 1, 5000);
    QCOMPARE(gui->notificationColor(), QStringLiteral("orange"));
    QCOMPARE(gui->notification(), short(20));
    QVERIFY(st.waitForProbes(6)); // six more unanswered ticks
    // The prompt is not repeated during the further unanswered ticks.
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
    // 299 links to the spare, plus the simulator's port: 300 ports, more than 127 and 255.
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

void TestWatch::pulledAdapterIsNotWritten()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    NUVGUI *gui = st.createController();
    QTRY_COMPARE_WITH_TIMEOUT(gui->readingProgramming(), QStringLiteral("READDONE"), 10000);
    // Installed after READDONE, so only warnings after the stop are counted.
    const ClosedPortWrites writes;
    const int before = ClosedPortWrites::count();
    // the adapter's port goes away under the watch's probes
    const QString path = st.sim()->devicePath();
    st.sim()->stop();
    // the probes' time-outs run out first, slowly on a loaded machine
    QTRY_VERIFY_WITH_TIMEOUT(gui->constatus() < 2, 30000);
    // unless another program's terminal took the freed name meanwhile, which
    // the watch rightly opens again
    if (!QFile::exists(path))
        QVERIFY(!gui->serialLink()->isOpen());
    // the driver is missed, and nothing was written into the closed port
    QCOMPARE(ClosedPortWrites::count(), before);
}

NUV_TEST_MAIN(TestWatch)
#include "tst_watch.moc"
