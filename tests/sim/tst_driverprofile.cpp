/*
 * Qt Test cases that fix how DriverProfile reads, checks and writes driver description files.
 * Profiles come either from ready files found through TestFiles::driverFile or from small JSON
 * snippets passed to fromJson by the local parse helper. Each case then checks the parsed flags,
 * the byte fields built from the profile, or the error text. Each data-driven slot pairs a *_data
 * method with a body that fetches the same columns by name, so the names and types must match.
 * Round trips through toJson and fromJson check that saving loses nothing.
 */
#include "testenvironment.h"

#include "driverprofile.h"
#include "testfiles.h"

#include <QJsonDocument>
#include <QtTest>

// Qt Test runs each private slot as a case, and a slot named X_data supplies the rows for X.
class TestDriverProfile : public QObject
{
    Q_OBJECT

private slots:
    void readyDriverFiles_data();
    void readyDriverFiles();
    void familyChecksumRule_data();
    void familyChecksumRule();
    void crcKeyDecidesChecksumWhereFamilyDoesNot();
    void firmwareField_data();
    void firmwareField();
    void modelFieldPadding();
    void leftOutKeysKeepDefaults();
    void rejectsBadFiles_data();
    void rejectsBadFiles();
    void fieldAccessByName();
    void copiesOfSharedValues();
};

namespace
{
using TestFiles::driverFile;

// Malformed JSON gives a null QJsonDocument whose object() is empty, so a typo in a test snippet
// parses as an empty object rather than failing here.
bool parse(const QByteArray &json, DriverProfile *out, QString *error)
{
    return DriverProfile::fromJson(QJsonDocument::fromJson(json).object(), out, error);
}
} // namespace

void TestDriverProfile::readyDriverFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("crc");
    QTest::addColumn<bool>("checksumAware");
    QTest::addColumn<bool>("ntcSupported");

    QTest::newRow("modern CRC family with NTC") << "mv5_ntc_crc.json"
                                                << "MV5_NTC_2.1.0" << true << true << true;
    // Here crc and checksumAware are true although familyChecksumRule expects this firmware not to
    // append by family, so they come from the file's crc key.
    QTest::newRow("HP family, CRC from the link") << "mv5hp_triac_crc.json"
                                                  << "MV5HP_NTC_1.1.3" << true << true << true;
    QTest::newRow("older plain family") << "mv1_plain.json"
                                        << "MV1_DIM_0.9.4" << false << false << false;
    QTest::newRow("constant voltage") << "mv5_cv.json"
                                      << "MV5_CV_1.2.7" << true << true << false;
    QTest::newRow("unlisted family") << "unlisted_plain.json"
                                     << "NVX200_3.0.4" << false << false << true;
}

void TestDriverProfile::readyDriverFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, firmware);
    QFETCH(bool, crc);
    QFETCH(bool, checksumAware);
    QFETCH(bool, ntcSupported);

    DriverProfile p;
    QString error;
    QVERIFY2(DriverProfile::load(driverFile(file), &p, &error), qPrintable(error));
    QCOMPARE(p.firmware, firmware);
    QCOMPARE(p.crc, crc);
    QCOMPARE(p.checksumAware, checksumAware);
    // ntcSupported holds exactly when the unsupported list is empty, so listing any unsupported
    // command counts as lacking it.
    QCOMPARE(p.unsupported.isEmpty(), ntcSupported);
    QVERIFY(!p.barcode.isEmpty());
    QVERIFY(!p.model.isEmpty());

    // saving and loading again gives the same driver
    DriverProfile again;
    // The round trip compares JSON objects, so it only covers what toJson writes.
    QVERIFY2(DriverProfile::fromJson(p.toJson(), &again, &error), qPrintable(error));
    QCOMPARE(again.toJson(), p.toJson());
}

void TestDriverProfile::familyChecksumRule_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("appends");
    // The rows cover the family prefix, text with no underscore, empty text and a CRC token, which
    // turns appending on for families that otherwise do not append.
    QTest::newRow("MV5_ standard") << "MV5_NTC_2.1.0" << true;
    QTest::newRow("no underscore") << "QZX401" << true;
    QTest::newRow("blank text") << "" << true;
    QTest::newRow("MV5HP_ late underscore") << "MV5HP_NTC_1.1.3" << false;
    QTest::newRow("MV5DMF_") << "MV5DMF_1.0.2" << false;
    QTest::newRow("MV1") << "MV1_DIM_0.9.4" << false;
    QTest::newRow("MV1 with CRC token") << "MV1_CRC_1.0.0" << true;
    QTest::newRow("CRC token, late underscore") << "MV5HP_CRC_1.0" << true;
}

void TestDriverProfile::familyChecksumRule()
{
    QFETCH(QString, firmware);
    QFETCH(bool, appends);
    QCOMPARE(DriverProfile::familyAppendsChecksum(firmware), appends);

    DriverProfile p;
    QString error;
    // Only firmware is given, so crc and checksumAware follow the family rule alone, and the
    // checksum falls back to a two-character default.
    QVERIFY(parse("{\"firmware\": \"" + firmware.toLatin1() + "\"}", &p, &error));
    QCOMPARE(p.crc, appends);
    QCOMPARE(p.checksumAware, appends);
    QCOMPARE(p.checksum.size(), 2);
}

void TestDriverProfile::crcKeyDecidesChecksumWhereFamilyDoesNot()
{
    // the configurator strips the checksum of such a family only when the link reports CRC
    DriverProfile p;
    QString error;
    // The firmware stays the same and only the crc key changes, so the flip of checksumAware comes
    // from that key.
    QVERIFY(parse(R"({"firmware": "MV5HP_NTC_1.1.3", "crc": true})", &p, &error));
    QVERIFY(p.checksumAware);
    QVERIFY(parse(R"({"firmware": "MV5HP_NTC_1.1.3", "crc": false})", &p, &error));
    QVERIFY(!p.checksumAware);
    // a family that always carries it keeps it on a plain link
    QVERIFY(parse(R"({"firmware": "MV5_NTC_2.1.0", "crc": false})", &p, &error));
    QVERIFY(p.checksumAware);
}

void TestDriverProfile::firmwareField_data()
{
    QTest::addColumn<bool>("checksumAware");
    QTest::addColumn<bool>("terminator");
    QTest::addColumn<QByteArray>("field");
    // With firmware MV5_1.3.0 and checksum X7, the first row is 9 + 2 + 1 = 12 bytes. The explicit
    // length keeps the trailing zero, which the plain char-pointer constructor would stop at.
    QTest::newRow("checksum, terminator") << true << true << QByteArray("MV5_1.3.0X7\0", 12);
    QTest::newRow("checksum only") << true << false << QByteArray("MV5_1.3.0X7");
    QTest::newRow("terminator only") << false << true << QByteArray("MV5_1.3.0\0", 10);
    QTest::newRow("bare") << false << false << QByteArray("MV5_1.3.0");
}

void TestDriverProfile::firmwareField()
{
    QFETCH(bool, checksumAware);
    QFETCH(bool, terminator);
    QFETCH(QByteArray, field);
    DriverProfile p;
    p.firmware = QStringLiteral("MV5_1.3.0");
    p.checksum = QStringLiteral("X7");
    p.checksumAware = checksumAware;
    p.terminator = terminator;
    QCOMPARE(p.firmwareField(), field);
    // The terminator flag also decides whether the barcode field ends in a zero byte.
    QCOMPARE(p.barcodeField().endsWith('\0'), terminator);
}

void TestDriverProfile::modelFieldPadding()
{
    DriverProfile p;
    p.model = QStringLiteral("VQD50W-1200-42");
    p.modelFieldLength = 32;
    p.terminator = false; // the padding ends the text anyway
    // The 14-character model is padded with zero bytes to the 32-byte field, so 32 - 14 = 18
    // zeros.
    QCOMPARE(p.modelNumberField(), QByteArray("VQD50W-1200-42") + QByteArray(18, '\0'));
    // A length of zero means no padding, and with terminator off the result is the bare text.
    p.modelFieldLength = 0;
    QCOMPARE(p.modelNumberField(), QByteArray("VQD50W-1200-42"));
}

void TestDriverProfile::leftOutKeysKeepDefaults()
{
    DriverProfile p;
    QString error;
    // Only oprCurr is given in current. The rest of that group and every other key must keep the
    // defaultProfile values, and the checksum must match the one derived from the firmware.
    QVERIFY(parse(R"({"firmware": "MV5_1.3.0", "current": {"oprCurr": 700}})", &p, &error));
    const DriverProfile d = DriverProfile::defaultProfile();
    QCOMPARE(p.current.oprCurr, quint16(700));
    QCOMPARE(p.current.lowmaxCurr, d.current.lowmaxCurr);
    QCOMPARE(p.barcode, d.barcode);
    QCOMPARE(p.checksum, DriverProfile::defaultChecksum(QStringLiteral("MV5_1.3.0")));
}

void TestDriverProfile::rejectsBadFiles_data()
{
    // Each row gives text the error must contain, tying the message to the offending key. The
    // numeric rows sit one past the 16-bit or 32-bit limits (65536, -32769, 4294967296), or are
    // negative for an unsigned member, fractional, or given as text.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("unknown key") << QByteArray(R"({"firmwear": "MV5_1.0"})") << "firmwear";
    QTest::newRow("unknown field")
        << QByteArray(R"({"voltage": {"oprVoltage": 3}})") << "voltage.oprVoltage";
    QTest::newRow("u16 too big") << QByteArray(R"({"current": {"oprCurr": 65536}})") << "oprCurr";
    QTest::newRow("negative unsigned") << QByteArray(R"({"ntc": {"ntcMin": -1}})") << "ntcMin";
    QTest::newRow("signed too small")
        << QByteArray(R"({"softStart": {"offsCurr": -32769}})") << "offsCurr";
    QTest::newRow("fraction") << QByteArray(R"({"transfer": {"xferTriacOutputMin": 1.5}})")
                              << "xferTriacOutputMin";
    QTest::newRow("text as number") << QByteArray(R"({"voltage": {"range": "1"}})") << "range";
    QTest::newRow("run time too big")
        << QByteArray(R"({"counters": {"runTime": 4294967296}})") << "runTime";
    QTest::newRow("unknown counter") << QByteArray(R"({"counters": {"faults": 1}})") << "faults";
    QTest::newRow("checksum length") << QByteArray(R"({"checksum": "ABC"})") << "checksum";
    QTest::newRow("crc not bool") << QByteArray(R"({"crc": 1})") << "crc";
    QTest::newRow("unknown unsupported")
        << QByteArray(R"({"unsupported": ["READALL"]})") << "unsupported";
    // The escaped character lies outside the 8-bit range, so the model cannot be kept as 8-bit
    // text.
    QTest::newRow("not 8-bit text") << QByteArray(R"({"model": "VQD\u20ac"})") << "8-bit";
    QTest::newRow("unknown copies") << QByteArray(R"({"copies": "some"})") << "copies";
    QTest::newRow("copies not text") << QByteArray(R"({"copies": true})") << "copies";
}

void TestDriverProfile::rejectsBadFiles()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, mentions);
    DriverProfile p;
    // The marker name shows that a failed parse leaves the whole target as it was, not partly
    // filled.
    p.name = QStringLiteral("untouched");
    QString error;
    QVERIFY(!parse(json, &p, &error));
    QVERIFY2(error.contains(mentions), qPrintable(error));
    QCOMPARE(p.name, QStringLiteral("untouched"));
}

void TestDriverProfile::fieldAccessByName()
{
    DriverProfile p = DriverProfile::defaultProfile();
    // A name qualified by its group sets only that group, and a bare name sets every group that
    // has the member.
    QVERIFY(p.setFieldValue(QStringLiteral("current.range"), 2));
    QCOMPARE(p.current.range, quint16(2));
    QCOMPARE(p.voltage.range, quint16(1));
    QVERIFY(p.setFieldValue(QStringLiteral("range"), 2)); // every group with a range
    QCOMPARE(p.voltage.range, quint16(2));
    QCOMPARE(p.softStart.range, quint16(2));

    QVERIFY(p.setFieldValue(QStringLiteral("offsVolt"), -7));
    int v = 0;
    QVERIFY(p.fieldValue(QStringLiteral("softStart.offsVolt"), &v));
    QCOMPARE(v, -7);
    QVERIFY(p.setFieldValue(QStringLiteral("xferAnalogOutputMin"), 160)); // in two groups
    QCOMPARE(p.transfer.xferAnalogOutputMin, quint16(160));
    QCOMPARE(p.softStart.xferAnalogOutputMin, quint16(160));

    // These are refused because 70000 exceeds 16 bits, 40000 is above the signed 16-bit maximum,
    // and voltage has no oprCurr.
    QVERIFY(!p.setFieldValue(QStringLiteral("oprCurr"), 70000));
    QVERIFY(!p.setFieldValue(QStringLiteral("offsCurr"), 40000));
    QVERIFY(!p.setFieldValue(QStringLiteral("voltage.oprCurr"), 1));
    QVERIFY(!p.fieldValue(QStringLiteral("nonsense"), &v));
    // The refused set leaves oprCurr at its default.
    QCOMPARE(p.current.oprCurr, DriverProfile::defaultProfile().current.oprCurr);
}

void TestDriverProfile::copiesOfSharedValues()
{
    // each group its own copy unless the file says otherwise
    DriverProfile p;
    QString error;
    QVERIFY2(parse(R"({"firmware": "MV1_DIM_0.9.4"})", &p, &error), qPrintable(error));
    // A file without a copies key gives Separate.
    QCOMPARE(p.copies, DriverProfile::Copies::Separate);
    // The same profile is parsed again, and the only key given is copies.
    QVERIFY2(parse(R"({"copies": "shared"})", &p, &error), qPrintable(error));
    QCOMPARE(p.copies, DriverProfile::Copies::Shared);
    QCOMPARE(p.toJson().value(QStringLiteral("copies")).toString(), QStringLiteral("shared"));
    DriverProfile again;
    QVERIFY2(DriverProfile::fromJson(p.toJson(), &again, &error), qPrintable(error));
    QCOMPARE(again.copies, DriverProfile::Copies::Shared);

    // shared: what one group holds, the others that carry it hold too
    QVERIFY(p.setFieldValue(QStringLiteral("current.range"), 2));
    QVERIFY(p.setFieldValue(QStringLiteral("transfer.xferAnalogOutputMin"), 417));
    // In Shared mode, sharing a group copies its values into the other groups that carry the same
    // members. The line checking current.oprCurr shows that sharing transfer afterwards left
    // current's own oprCurr as it was.
    p.shareCopiesOf(QStringLiteral("current"));
    p.shareCopiesOf(QStringLiteral("transfer"));
    QCOMPARE(p.voltage.range, quint16(2));
    QCOMPARE(p.softStart.range, quint16(2));
    QCOMPARE(p.softStart.xferAnalogOutputMin, quint16(417));
    QCOMPARE(p.current.oprCurr, DriverProfile::defaultProfile().current.oprCurr);

    // separate: nothing moves
    DriverProfile s = DriverProfile::defaultProfile();
    QVERIFY(s.setFieldValue(QStringLiteral("current.range"), 2));
    // In Separate mode, shareCopiesOf moves nothing, and the other groups keep their default range
    // of 1.
    s.shareCopiesOf(QStringLiteral("current"));
    QCOMPARE(s.voltage.range, quint16(1));
    QCOMPARE(s.softStart.range, quint16(1));
}

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included after it.
NUV_TEST_MAIN(TestDriverProfile)
#include "tst_driverprofile.moc"
