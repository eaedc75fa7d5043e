/*
 * Checks the payload helpers of GroupPayloads and the command table of DriverCommand as plain
 * functions, with no link. It round-trips the counter encodings, extracts response text from plain
 * and CRC packets, pads model-number payloads, and checks that every command code maps to its
 * expected response code.
 */
#include "drivercommand.h"
#include "grouppayloads.h"
#include "testenvironment.h"
#include "testframes.h"

#include <QApplication>
#include <QtTest>

using namespace GroupPayloads;

using namespace TestFrames;

class TestGroupPayloads : public QObject
{
    Q_OBJECT

private slots:
    void counters();
    void responseText_data();
    void responseText();
    void modelNumberPayload_data();
    void modelNumberPayload();
    void commandTable();
};

void TestGroupPayloads::counters()
{
    quint32 rt = 0;
    // The run time is encoded big-endian, most significant byte first, as the hex comparison on
    // the next line shows.
    QVERIFY(decodeRunTime(encodeRunTime(0x01020304), &rt));
    QCOMPARE(encodeRunTime(0x01020304).toHex(), QByteArray("01020304"));
    QCOMPARE(rt, quint32(0x01020304));
    quint16 pf = 0;
    QVERIFY(decodePowerFail(encodePowerFail(513), &pf));
    QCOMPARE(pf, quint16(513));
    Faults f;
    // Four bytes decode into two 16-bit fields, big-endian: 00 07 gives thermalFault 7, and 00 09
    // gives transientFault 9.
    QVERIFY(decode(hex("00070009"), &f));
    QCOMPARE(f.thermalFault, quint16(7));
    QCOMPARE(f.transientFault, quint16(9));
}

void TestGroupPayloads::responseText_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain, zero terminated")
        << (hex("000002") + QByteArray("NUV5_1.2\0junk", 13)) << "NUV5_1.2";
    QTest::newRow("plain, no terminator") << (hex("000004") + QByteArray("AB12")) << "AB12";
    QTest::newRow("CRC firmware, terminated") << crcPacket(QByteArray("\x02NUV5\0", 6)) << "NUV5";
    // without a terminator the CRC bytes must not become part of the text
    QTest::newRow("CRC barcode, no terminator") << crcPacket(QByteArray("\x04"
                                                                        "1234567890",
                                                                        11))
                                                << "1234567890";
    QTest::newRow("CRC model, no terminator")
        << crcPacket(QByteArray("\x07VQD50W-1200-42", 15)) << "VQD50W-1200-42";
    // With nothing after the code, or fewer bytes than a code needs, or no bytes at all, the text
    // is empty.
    QTest::newRow("code only") << hex("000004") << "";
    QTest::newRow("header only") << hex("0fff") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestGroupPayloads::responseText()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, text);
    QCOMPARE(GroupPayloads::responseText(packet), text);
}

void TestGroupPayloads::modelNumberPayload_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("longField");
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("short field") << "VQD50W" << false << QByteArray("VQD50W");
    // The six model characters plus 26 zero bytes make exactly 32.
    QTest::newRow("long field pads to 32")
        << "VQD50W" << true << (QByteArray("VQD50W") + QByteArray(26, '\0'));
    const QString exact(32, QLatin1Char('X'));
    QTest::newRow("long field, 32 already") << exact << true << exact.toLatin1();
    const QString longer(40, QLatin1Char('Y'));
    // A longer model is not truncated to 32; all 40 bytes are kept.
    QTest::newRow("long field, longer kept") << longer << true << longer.toLatin1();
}

void TestGroupPayloads::modelNumberPayload()
{
    QFETCH(QString, model);
    QFETCH(bool, longField);
    QFETCH(QByteArray, payload);
    QCOMPARE(encodeModelNumber(model, longField).toHex(), payload.toHex());
}

void TestGroupPayloads::commandTable()
{
    struct Row {
        quint8 code, expected;
    };
    const Row rows[] = {{1, 2},   {3, 4},   {6, 7},   {8, 34},  {9, 10},  {11, 12},
                        {13, 14}, {15, 34}, {16, 17}, {18, 34}, {19, 20}, {30, 31},
                        {32, 34}, {38, 39}, {40, 34}, {48, 50}, {49, 34}};
    int count = 0;
    // table() reports its row count through the pointer. The count must equal the 17 rows listed
    // here, so a command added to the table without a row here fails.
    DriverCommand::table(&count);
    QCOMPARE(count, int(sizeof rows / sizeof rows[0]));
    for (const Row &r : rows)
        QCOMPARE(int(DriverCommand::expectedCodeFor(r.code)), int(r.expected));
    // Code 2 is not a command in the table, so expectedCodeFor returns 0.
    QCOMPARE(int(DriverCommand::expectedCodeFor(2)), 0);
}

NUV_TEST_MAIN(TestGroupPayloads)
#include "tst_grouppayloads.moc"
