/*
 * Tests the binary configuration file: the exact bytes written for one record, reading those bytes
 * back, round trips through real files, and the error text for each kind of malformed input. They
 * also cover the URL and path forms the reader and writer accept, replacing a file whole, full
 * disks, the JSON fallback of KnownConfigs::importConfigFile, and ConfigRecord::copyFromDriver.
 * Most tests rely on fixtureRecord(), which matches the one-record.ecfg fixture field for field,
 * and on header(), which builds the 31 bytes that come before the first record. Some tests write
 * into the working directory.
 */
#include "configfile.h"
#include "configrecord.h"
#include "driverparameters.h"
#include "fulldisk.h"
#include "knownconfigs.h"
#include "testenvironment.h"
#include "testfiles.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

// Needed so that QList<ConfigRecord> can be a QTest data column, used with addColumn and QFETCH.
Q_DECLARE_METATYPE(QList<ConfigRecord>)

namespace
{
using TestFiles::readAll;
using TestFiles::writeAll;

// NUV_FIXTURES_DIR is joined to the literal at compile time, so the macro has to expand to a
// string literal.
QString fixture(const QString &name)
{
    return QStringLiteral(NUV_FIXTURES_DIR "/storage/") + name;
}

// The record stored in one-record.ecfg.
ConfigRecord fixtureRecord()
{
    // Several values sit at the edge of their type: -32768 and -5 are signed, 65535 is the largest
    // 16-bit value and 0xFFFFFFFF the largest 32-bit value. A wrong width or sign in the file
    // format would therefore change the bytes.
    ConfigRecord r;
    r.setModel(QStringLiteral("VQD50W-1200-42"));
    r.setOprVolt(42);
    r.setOprCurr(1050);
    r.setLowMaxVolt(42);
    r.setNtcFunc(1);
    r.setNtcRel(1000);
    r.setNtcTop(2000);
    r.setNtcBot(3000);
    r.setNtcMin(40);
    r.setOffsCurr(-5);
    r.setOffsVolt(-32768);
    r.setSoftStartCurr(30);
    r.setSoftStartVolt(65535);
    r.setRstDlyCurr(50);
    r.setRstDlyVolt(7);
    r.setThermalStbyDly(5000);
    r.setDimmerStbyDly(30);
    r.setDimSlewRate(500);
    r.setRange(2);
    r.setXferAnalogFunctionNum(5);
    r.setXferAnalogOutputMin(50);
    r.setXferAnalogSetpointMin(1500);
    r.setXferAnalogSetpointMax(9000);
    r.setXferAnalogShutdownOff(600);
    r.setXferAnalogShutdownOn(800);
    r.setXferTriacFunctionNum(65535);
    r.setXferTriacOutputMin(50);
    r.setXferTriacSetpointMin(1500);
    r.setXferTriacSetpointMax(9000);
    r.setXferTriacShutdownOff(0);
    r.setXferTriacShutdownOn(0xFFFFFFFFu);
    return r;
}

// Appends the version and the count to the magic in QDataStream's default big-endian order. The
// magic is 25 bytes long, so version 0 with count 1 adds "0000" and "00000001", 31 bytes in all,
// and records start at offset 31.
QByteArray header(qint16 version, quint32 count)
{
    QByteArray h = ConfigFile::magic();
    QDataStream s(&h, QIODevice::Append);
    s << version << count;
    return h;
}

// Hidden and system files are listed too, so any temporary file left behind by a save shows up.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// Each private slot is a test function, and each *_data slot supplies the rows for the slot of the
// same name.
class TestConfigFile : public QObject
{
    Q_OBJECT

private slots:
    void writesTheDocumentedBytes();
    void readsTheFixture();
    void roundTrip_data();
    void roundTrip();
    void refused_data();
    void refused();
    void urlForms_data();
    void urlForms();
    void missingFileAndFolder();
    void replacingIsAtomic();
    void fullDiskIsReported();
    void jsonFileFallsBackToImport();
    void copyFromDriver();
};

void TestConfigFile::writesTheDocumentedBytes()
{
    QBuffer buf;
    // Starts with a non-empty error, to show that a successful write clears it.
    QString error = QStringLiteral("stale");
    QVERIFY(ConfigFile::writeConfigFile(error, &buf, {fixtureRecord()}));
    QVERIFY(error.isEmpty());
    const QByteArray bytes = buf.data();
    // 31 header bytes plus 116 bytes for the one record, the same record size that
    // replacingIsAtomic uses.
    QCOMPARE(bytes.size(), 147);
    QVERIFY(bytes.startsWith(QByteArray("TUL_NUV_Config File\n\x5E\x1F\xCA\x11\x55", 25)));
    // Version 0 as a 16-bit value, then a record count of 1 as a 32-bit value.
    QCOMPARE(bytes.mid(25, 6).toHex(), QByteArray("000000000001"));
    // the current offset -5, after the model and eight 16-bit values
    QCOMPARE(bytes.mid(31 + 4 + 28 + 16, 2).toHex(), QByteArray("fffb"));
    // The written bytes must equal the fixture file exactly, and the fixture is what
    // readsTheFixture parses.
    QCOMPARE(bytes, readAll(fixture(QStringLiteral("one-record.ecfg"))));
}

void TestConfigFile::readsTheFixture()
{
    // The file is passed in unopened. The reader opens it itself, and the final check shows that
    // it closes it again.
    QFile f(fixture(QStringLiteral("one-record.ecfg")));
    QString error;
    QList<ConfigRecord> out;
    QVERIFY(ConfigFile::readConfigFile(error, &f, out));
    QVERIFY(error.isEmpty());
    QCOMPARE(out.size(), 1);
    // Equality covers every field. The three checks after it also pin the types the extreme values
    // come back in.
    QVERIFY(out.first() == fixtureRecord());
    QCOMPARE(out.first().offsCurr(), qint16(-5));
    QCOMPARE(out.first().softStartVolt(), quint16(65535));
    QCOMPARE(out.first().xferTriacShutdownOn(), 0xFFFFFFFFu);
    QVERIFY(!f.isOpen());
}

void TestConfigFile::roundTrip_data()
{
    QTest::addColumn<QList<ConfigRecord>>("records");
    ConfigRecord described = fixtureRecord();
    // The description is set only to show that it is dropped: roundTrip clears it in the expected
    // record.
    described.setDescription(QStringLiteral("not kept in the file"));
    // Its model is left null, so the test sees whether a null model and an empty one stay
    // different after a round trip.
    ConfigRecord nullModel;
    nullModel.setOffsVolt(32767);
    ConfigRecord emptyModel;
    emptyModel.setModel(QLatin1String(""));
    ConfigRecord wide = fixtureRecord();
    // Needs UTF-16 surrogate pairs, so the model length counts code units rather than characters.
    wide.setModel(QStringLiteral("VQD-\u00e9\u03a9-\U0001D11E")); // outside Latin-1 and the BMP
    QTest::newRow("no records") << QList<ConfigRecord>();
    QTest::newRow("description") << QList<ConfigRecord>{described};
    QTest::newRow("null model") << QList<ConfigRecord>{nullModel};
    QTest::newRow("empty model") << QList<ConfigRecord>{emptyModel};
    // The order has to survive, and the mixed models give records of different lengths.
    QTest::newRow("three in order") << QList<ConfigRecord>{wide, nullModel, fixtureRecord()};
}

void TestConfigFile::roundTrip()
{
    QFETCH(QList<ConfigRecord>, records);
    // Every row writes the same rt.ecfg in the working directory, replacing the one before.
    const QUrl url = QUrl::fromLocalFile(QDir::currentPath() + QStringLiteral("/rt.ecfg"));
    QString error;
    QVERIFY(ConfigFile::writeConfigFile(error, url, records));
    // Filled beforehand so that a read which appended instead of replacing would fail the size
    // check.
    QList<ConfigRecord> out{fixtureRecord()};
    QVERIFY2(ConfigFile::readConfigFile(error, url, out), qPrintable(error));
    QCOMPARE(out.size(), records.size());
    for (int i = 0; i < records.size(); ++i) {
        ConfigRecord expected = records.at(i);
        // The file has no field for the description, so the record read back always has none.
        expected.setDescription(QString());
        QVERIFY(out.at(i) == expected);
        // operator== may treat a null model and an empty one as equal, so the null state is
        // compared on its own.
        QCOMPARE(out.at(i).model().isNull(), records.at(i).model().isNull());
    }
}

void TestConfigFile::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    // The fixture bytes, which the rows below cut short or patch.
    const QByteArray good = readAll(fixture(QStringLiteral("one-record.ecfg")));
    const QString magic = ConfigFile::magicMissingText();
    const QString corrupt = QStringLiteral(" Possible data corruption or Unrecognizable data "
                                           "encountered!");

    // Empty input, other leading bytes and JSON text all fail at the magic check with the same
    // text.
    QTest::newRow("empty file") << QByteArray() << magic;
    QTest::newRow("other magic") << QByteArray(good).replace(0, 3, "NUL") << magic;
    QTest::newRow("JSON text") << readAll(fixture(QStringLiteral("import-two.json"))) << magic;
    // A version-1 header followed by a valid record. The error names the version found and the
    // only one accepted, 0.
    QTest::newRow("version 1") << header(1, 1) + good.mid(31)
                               << QStringLiteral(
                                      "Failed to read data due to File format version mismatch\n"
                                      "actualFileVersion = 1 and fileVersion = 0");
    // The version is signed, so -1 is reported as -1 and not as 65535.
    QTest::newRow("version -1") << header(-1, 0)
                                << QStringLiteral("Failed to read data due to File format "
                                                  "version mismatch\nactualFileVersion = -1 and "
                                                  "fileVersion = 0");
    // 27 bytes are the 25-byte magic plus the version, so the count is missing.
    QTest::newRow("no count") << good.left(27) << corrupt;
    QTest::newRow("truncated record") << good.left(100) << corrupt;
    // 146 bytes is one byte short of a complete file, which is 147 bytes.
    QTest::newRow("one byte short") << good.left(146) << corrupt;
    QTest::newRow("count 2, one record") << header(0, 2) + good.mid(31) << corrupt;
    // A count far beyond the data present must end in the corruption text, just as a count of 2
    // with one record does.
    QTest::newRow("count 0xFFFFFFFF") << header(0, 0xFFFFFFFFu) + good.mid(31) << corrupt;
    QTest::newRow("count 0x7FFFFFFF, no data") << header(0, 0x7FFFFFFF) << corrupt;
    // Byte 34 is the low byte of the model length (28, 0x1c). Making it 0x1d gives 29, an odd
    // number of bytes that no UTF-16 string can have.
    QTest::newRow("odd model length") << QByteArray(good).replace(34, 1, "\x1d", 1) << corrupt;
    // Offsets 31 to 34 are the model length, here set far beyond the 147 bytes in the buffer.
    QTest::newRow("model longer than file")
        << QByteArray(good).replace(31, 4, "\x7f\xff\xff\xfe", 4) << corrupt;
}

void TestConfigFile::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    QBuffer buf(&bytes);
    // Filled beforehand, to show that a refused file leaves the output empty rather than as it
    // was.
    QList<ConfigRecord> out{fixtureRecord()};
    QString got;
    QVERIFY(!ConfigFile::readConfigFile(got, &buf, out));
    QCOMPARE(got, error);
    QVERIFY(out.isEmpty());
    // Even on failure the reader closes the device it opened.
    QVERIFY(!buf.isOpen());
}

void TestConfigFile::urlForms_data()
{
    QTest::addColumn<QUrl>("url");
    // Each row writes this file into the working directory, and the test removes it afterwards.
    QTest::addColumn<QString>("path"); // relative to the working directory
    const QString cwd = QDir::currentPath();
    QTest::newRow("file URL") << QUrl::fromLocalFile(cwd + QStringLiteral("/a.ecfg"))
                              << QStringLiteral("a.ecfg");
    // fromLocalFile percent-encodes the blank and the '#', so the file name must come back
    // decoded.
    QTest::newRow("file URL, blank and hash")
        << QUrl::fromLocalFile(cwd + QStringLiteral("/my lot #2.ecfg"))
        << QStringLiteral("my lot #2.ecfg");
    QTest::newRow("encoded file URL")
        << QUrl(QStringLiteral("file://") + cwd + QStringLiteral("/b%20c.ecfg"))
        << QStringLiteral("b c.ecfg");
    QTest::newRow("plain absolute path")
        << QUrl(cwd + QStringLiteral("/d.ecfg")) << QStringLiteral("d.ecfg");
    // QUrl reads the text after '#' as a fragment, yet the file must still be named e#1.ecfg.
    QTest::newRow("plain path with hash")
        << QUrl(cwd + QStringLiteral("/e#1.ecfg")) << QStringLiteral("e#1.ecfg");
    QTest::newRow("relative path") << QUrl(QStringLiteral("f.ecfg")) << QStringLiteral("f.ecfg");
    // A file URL with no slashes must still resolve against the working directory.
    QTest::newRow("relative file URL")
        << QUrl(QStringLiteral("file:g.ecfg")) << QStringLiteral("g.ecfg");
}

void TestConfigFile::urlForms()
{
    QFETCH(QUrl, url);
    QFETCH(QString, path);
    QString error;
    QVERIFY2(ConfigFile::writeConfigFile(error, url, {fixtureRecord()}), qPrintable(error));
    // Whatever form the URL takes, the file written is the one fixture's bytes.
    QCOMPARE(readAll(path), readAll(fixture(QStringLiteral("one-record.ecfg"))));
    QList<ConfigRecord> out;
    QVERIFY(ConfigFile::readConfigFile(error, url, out));
    QCOMPARE(out.size(), 1);
    // The remove only succeeds if the file landed at the expected relative path, and it leaves the
    // folder clean for the next row.
    QVERIFY(QFile::remove(path));

    // names that only matter on Windows and in resources
    QCOMPARE(ConfigFile::localPath(QUrl(QStringLiteral("C:/Lots/x.ecfg"))).toLower(),
             QStringLiteral("c:/lots/x.ecfg"));
    // A qrc URL maps to a Qt resource path beginning with ":/".
    QCOMPARE(ConfigFile::localPath(QUrl(QStringLiteral("qrc:/cfg/x.ecfg"))),
             QStringLiteral(":/cfg/x.ecfg"));
}

void TestConfigFile::missingFileAndFolder()
{
    QTemporaryDir dir;
    QString error;
    QList<ConfigRecord> out{fixtureRecord()};
    // Reading a file that does not exist fails and empties the output.
    QVERIFY(
        !ConfigFile::readConfigFile(error, QUrl::fromLocalFile(dir.filePath("none.ecfg")), out));
    QVERIFY(out.isEmpty());

    const QString inMissing = dir.filePath(QStringLiteral("missing/x.ecfg"));
    // Writing into a missing folder fails with an error, creates neither the folder nor any other
    // file, and leaves the temporary folder empty.
    QVERIFY(!ConfigFile::writeConfigFile(error, QUrl::fromLocalFile(inMissing), {fixtureRecord()}));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
    QVERIFY(entries(dir.path()).isEmpty());
}

void TestConfigFile::replacingIsAtomic()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lot.ecfg"));
    const QUrl url = QUrl::fromLocalFile(path);
    QString error;
    QVERIFY(ConfigFile::writeConfigFile(error, url, {fixtureRecord()}));
    const QByteArray first = readAll(path);

    // A reader of the old file keeps reading the whole old file: the new one
    // is a different file put in its place, not the old one rewritten.
    QFile reader(path);
    // Opened before the second write so that it holds the old file.
    QVERIFY(reader.open(QIODevice::ReadOnly));
    QList<ConfigRecord> three{fixtureRecord(), fixtureRecord(), fixtureRecord()};
    QVERIFY(ConfigFile::writeConfigFile(error, url, three));
    QCOMPARE(reader.readAll(), first);
    // 31 header bytes plus 3 × 116 for the records.
    QCOMPARE(readAll(path).size(), 31 + 3 * 116);
    // No temporary file from the replacement is left beside the list.
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("lot.ecfg")});

#ifdef Q_OS_UNIX
    // A disk that fills up in the middle leaves the previous file whole.
    const QByteArray before = readAll(path);
    QList<ConfigRecord> many;
    for (int i = 0; i < 200; ++i)
        many.append(fixtureRecord());
    // 200 records need 31 + 200 × 116 = 23231 bytes, far more than the 1024 given to onFullDisk,
    // so the write cannot finish.
    QVERIFY(!onFullDisk(1024, [&] { return ConfigFile::writeConfigFile(error, url, many); }));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readAll(path), before);
    QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("lot.ecfg")});
#endif
}

void TestConfigFile::fullDiskIsReported()
{
    // On systems that have it, /dev/full accepts an open, but every write to it fails for lack of
    // space.
    QFile full(QStringLiteral("/dev/full"));
    if (!full.exists())
        QSKIP("no /dev/full here");
    QString error;
    QVERIFY(!ConfigFile::writeConfigFile(error, &full, {fixtureRecord()}));
    QVERIFY(!error.isEmpty());
    // The writer closes the device again after the failed write.
    QVERIFY(!full.isOpen());
}

void TestConfigFile::jsonFileFallsBackToImport()
{
    KnownConfigs list;
    QString error;
    const QUrl json = QUrl::fromLocalFile(fixture(QStringLiteral("import-two.json")));
    // The JSON file has no magic, so the binary read fails with that text, yet the import still
    // goes through as JSON.
    QCOMPARE(list.importConfigFile(json, &error), KnownConfigs::ImportKind::JsonFile);
    QCOMPARE(error, ConfigFile::magicMissingText());
    const QJsonArray got = list.configsForModel(QStringLiteral("VQD40W-1400-27"));
    QCOMPARE(got.size(), 2);
    // added in file order, each in front: the file's last comes first
    QCOMPARE(got.at(0).toObject().value("desCription").toString(),
             QStringLiteral("Corridor 1200 mA"));

    // A binary file is read as such and adds nothing to the list.
    KnownConfigs other;
    // A valid binary file is recognised as one but adds nothing to the JSON list.
    QCOMPARE(other.importConfigFile(QUrl::fromLocalFile(fixture("one-record.ecfg"))),
             KnownConfigs::ImportKind::BinaryFile);
    QVERIFY(other.models().isEmpty());

    // Written to the working directory and opened through a relative URL. Its leading bytes are
    // neither the magic nor JSON.
    writeAll(QStringLiteral("garbage.ecfg"), QByteArray("\x00\x01garbage", 9));
    QCOMPARE(other.importConfigFile(QUrl(QStringLiteral("garbage.ecfg")), &error),
             KnownConfigs::ImportKind::Unreadable);
    QCOMPARE(error, ConfigFile::magicMissingText());
    QVERIFY(other.models().isEmpty());
}

void TestConfigFile::copyFromDriver()
{
    DriverParameters p; // no firmware version: the setters keep what they are given
    p.setModelNumber(QStringLiteral("VQD50W-1200-42"));
    p.setOprVolt(40);
    p.setOprCurr(1000);
    p.setLowmaxVolt(41);
    p.setRange(2);
    p.setNtcFunc(2);
    p.setNtcRel(11);
    p.setNtcTop(12);
    p.setNtcBot(13);
    p.setNtcMin(14);
    p.setOffsCurr(-3);
    p.setOffsVolt(4);
    p.setSoftStartCurr(21);
    p.setSoftStartVolt(22);
    p.setRstDlyCurr(23);
    p.setRstDlyVolt(24);
    p.setThermalStbyDly(25);
    p.setDimmerStbyDly(26);
    p.setDimSlewRate(27);
    p.setXferAnalogFunctionNum(1);
    p.setXferAnalogOutputMin(2);
    p.setXferAnalogSetpointMin(3);
    p.setXferAnalogSetpointMax(4);
    p.setXferAnalogShutdownOff(5);
    p.setXferAnalogShutdownOn(6);
    p.setXferTriacFunctionNum(7);
    p.setXferTriacOutputMin(8);
    p.setXferTriacSetpointMin(9);
    p.setXferTriacSetpointMax(10);
    p.setXferTriacShutdownOff(11);
    p.setXferTriacShutdownOn(12);

    // The record's low maximum voltage and its description are set before copying.
    ConfigRecord r;
    r.setLowMaxVolt(33);
    r.setDescription(QStringLiteral("the operator's"));
    r.copyFromDriver(p);

    ConfigRecord expected;
    expected.setModel(QStringLiteral("VQD50W-1200-42"));
    expected.setOprVolt(40);
    expected.setOprCurr(1000);
    // The copy keeps the record's own 33 and does not take 41 from the driver. The description is
    // also left as the operator set it.
    expected.setLowMaxVolt(33);
    expected.setRange(2);
    expected.setNtcFunc(2);
    expected.setNtcRel(11);
    expected.setNtcTop(12);
    expected.setNtcBot(13);
    expected.setNtcMin(14);
    expected.setOffsCurr(-3);
    expected.setOffsVolt(4);
    expected.setSoftStartCurr(21);
    expected.setSoftStartVolt(22);
    expected.setRstDlyCurr(23);
    expected.setRstDlyVolt(24);
    expected.setThermalStbyDly(25);
    expected.setDimmerStbyDly(26);
    expected.setDimSlewRate(27);
    expected.setXferAnalogFunctionNum(1);
    expected.setXferAnalogOutputMin(2);
    expected.setXferAnalogSetpointMin(3);
    expected.setXferAnalogSetpointMax(4);
    expected.setXferAnalogShutdownOff(5);
    expected.setXferAnalogShutdownOn(6);
    expected.setXferTriacFunctionNum(7);
    expected.setXferTriacOutputMin(8);
    expected.setXferTriacSetpointMin(9);
    expected.setXferTriacSetpointMax(10);
    expected.setXferTriacShutdownOff(11);
    expected.setXferTriacShutdownOn(12);
    expected.setDescription(QStringLiteral("the operator's"));
    QVERIFY(r == expected);
}

NUV_TEST_MAIN(TestConfigFile)
#include "tst_configfile.moc"
