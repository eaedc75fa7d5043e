#include "crc16.h"
#include "drivercommand.h"
#include "grouppayloads.h"
#include "testenvironment.h"

#include <QApplication>
#include <QtTest>

using namespace GroupPayloads;

namespace
{
QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

QByteArray crcPacket(const QByteArray &codeAndData)
{
    const quint16 c = Crc16::compute(codeAndData);
    QByteArray p = hex("0fff") + codeAndData;
    p.append(char(c >> 8)).append(char(c & 0xFF));
    return p;
}
} // namespace

class TestGroupPayloads : public QObject
{
    Q_OBJECT

private slots:
    void goldenBytesBothWays();
    void layoutsAreBigEndianInFieldOrder();
    void groupsRoundTrip();
    void shortDataDecodesMissingFieldsAsZero();
    void counters();
    void responseText_data();
    void responseText();
    void modelNumberPayload_data();
    void modelNumberPayload();
    void commandTable();
};

// Every field of every group gets a value of its own (high byte = group,
// low byte = position), so a swapped or shifted field shows in the bytes, in
// the encoder and in the decoder alike.
void TestGroupPayloads::goldenBytesBothWays()
{
    Voltage v;
    v.lowmaxVolt = 0x1100;
    v.oprVolt = 0x1101;
    v.himaxVolt = 0x1102;
    v.openCktVolt = 0x1103;
    v.range = 0x1104;
    const QByteArray voltage = hex("11001101110211031104");
    QCOMPARE(encode(v).toHex(), voltage.toHex());
    Voltage v2;
    QVERIFY(decode(voltage, &v2));
    QCOMPARE(v2.lowmaxVolt, quint16(0x1100));
    QCOMPARE(v2.oprVolt, quint16(0x1101));
    QCOMPARE(v2.himaxVolt, quint16(0x1102));
    QCOMPARE(v2.openCktVolt, quint16(0x1103));
    QCOMPARE(v2.range, quint16(0x1104));

    Current c;
    c.lowmaxCurr = 0x2200;
    c.oprCurr = 0x2201;
    c.himaxCurr = 0x2202;
    c.range = 0x2203;
    const QByteArray current = hex("2200220122022203");
    QCOMPARE(encode(c).toHex(), current.toHex());
    Current c2;
    QVERIFY(decode(current, &c2));
    QCOMPARE(c2.lowmaxCurr, quint16(0x2200));
    QCOMPARE(c2.oprCurr, quint16(0x2201));
    QCOMPARE(c2.himaxCurr, quint16(0x2202));
    QCOMPARE(c2.range, quint16(0x2203));

    SoftStart s;
    s.softStartCurr = 0x3300;
    s.softStartVolt = 0x3301;
    s.rstDlyCurr = 0x3302;
    s.rstDlyVolt = 0x3303;
    s.offsCurr = -2;
    s.offsVolt = -3;
    s.thermalStbyDly = 0x3306;
    s.dimmerStbyDly = 0x3307;
    s.range = 0x3308;
    s.dimSlewRate = 0x3309;
    s.xferAnalogOutputMin = 0x330A;
    const QByteArray softStart = hex("3300330133023303fffefffd3306330733083309330a");
    QCOMPARE(encode(s).toHex(), softStart.toHex());
    SoftStart s2;
    QVERIFY(decode(softStart, &s2));
    QCOMPARE(s2.softStartCurr, quint16(0x3300));
    QCOMPARE(s2.softStartVolt, quint16(0x3301));
    QCOMPARE(s2.rstDlyCurr, quint16(0x3302));
    QCOMPARE(s2.rstDlyVolt, quint16(0x3303));
    QCOMPARE(s2.offsCurr, qint16(-2));
    QCOMPARE(s2.offsVolt, qint16(-3));
    QCOMPARE(s2.thermalStbyDly, quint16(0x3306));
    QCOMPARE(s2.dimmerStbyDly, quint16(0x3307));
    QCOMPARE(s2.range, quint16(0x3308));
    QCOMPARE(s2.dimSlewRate, quint16(0x3309));
    QCOMPARE(s2.xferAnalogOutputMin, quint16(0x330A));

    Ntc n;
    n.ntcRel = 0x4400;
    n.ntcTop = 0x4401;
    n.ntcBot = 0x4402;
    n.ntcMin = 0x4403;
    n.ntcFunc = 0x4404;
    const QByteArray ntc = hex("44004401440244034404");
    QCOMPARE(encode(n).toHex(), ntc.toHex());
    Ntc n2;
    QVERIFY(decode(ntc, &n2));
    QCOMPARE(n2.ntcRel, quint16(0x4400));
    QCOMPARE(n2.ntcTop, quint16(0x4401));
    QCOMPARE(n2.ntcBot, quint16(0x4402));
    QCOMPARE(n2.ntcMin, quint16(0x4403));
    QCOMPARE(n2.ntcFunc, quint16(0x4404));

    Transfer t;
    t.xferAnalogFunctionNum = 0x5500;
    t.xferTriacFunctionNum = 0x5501;
    t.xferAnalogOutputMin = 0x5502;
    t.xferTriacOutputMin = 0x5503;
    t.xferAnalogSetpointMin = 0x5504;
    t.xferTriacSetpointMin = 0x5505;
    t.xferAnalogSetpointMax = 0x5506;
    t.xferTriacSetpointMax = 0x5507;
    t.xferAnalogShutdownOff = 0x5508;
    t.xferTriacShutdownOff = 0x5509;
    t.xferAnalogShutdownOn = 0x550A;
    t.xferTriacShutdownOn = 0x550B;
    const QByteArray transfer = hex("5500550155025503550455055506550755085509550a550b");
    QCOMPARE(encode(t).toHex(), transfer.toHex());
    Transfer t2;
    QVERIFY(decode(transfer, &t2));
    QCOMPARE(t2.xferAnalogFunctionNum, quint16(0x5500));
    QCOMPARE(t2.xferTriacFunctionNum, quint16(0x5501));
    QCOMPARE(t2.xferAnalogOutputMin, quint16(0x5502));
    QCOMPARE(t2.xferTriacOutputMin, quint16(0x5503));
    QCOMPARE(t2.xferAnalogSetpointMin, quint16(0x5504));
    QCOMPARE(t2.xferTriacSetpointMin, quint16(0x5505));
    QCOMPARE(t2.xferAnalogSetpointMax, quint16(0x5506));
    QCOMPARE(t2.xferTriacSetpointMax, quint16(0x5507));
    QCOMPARE(t2.xferAnalogShutdownOff, quint16(0x5508));
    QCOMPARE(t2.xferTriacShutdownOff, quint16(0x5509));
    QCOMPARE(t2.xferAnalogShutdownOn, quint16(0x550A));
    QCOMPARE(t2.xferTriacShutdownOn, quint16(0x550B));
}

void TestGroupPayloads::layoutsAreBigEndianInFieldOrder()
{
    Voltage v{0x0102, 0x0304, 0x0506, 0x0708, 0x090A};
    QCOMPARE(encode(v).toHex(), QByteArray("0102030405060708090a"));
    Current c{1000, 700, 1050, 2};
    QCOMPARE(encode(c).toHex(), QByteArray("03e802bc041a0002"));
    SoftStart s;
    s.offsCurr = -2;
    s.offsVolt = 300;
    s.xferAnalogOutputMin = 0xBEEF;
    const QByteArray ss = encode(s);
    QCOMPARE(ss.size(), DriverCommand::SOFTSTARTLENGTH);
    QCOMPARE(ss.mid(8, 4).toHex(), QByteArray("fffe012c"));
    QCOMPARE(ss.right(2).toHex(), QByteArray("beef"));
    QCOMPARE(encode(Ntc{}).size(), DriverCommand::NTCLENGTH);
    QCOMPARE(encode(Transfer{}).size(), DriverCommand::XFERLENGTH);
    QCOMPARE(encode(Voltage{}).size(), DriverCommand::VOLTLENGTH);
    QCOMPARE(encode(Current{}).size(), DriverCommand::CURRENTLENGTH);
}

void TestGroupPayloads::groupsRoundTrip()
{
    SoftStart s{1, 2, 3, 4, -32768, 32767, 7, 8, 9, 10, 65535};
    SoftStart s2;
    QVERIFY(decode(encode(s), &s2));
    QCOMPARE(encode(s2), encode(s));
    QCOMPARE(s2.offsCurr, qint16(-32768));
    QCOMPARE(s2.offsVolt, qint16(32767));

    Transfer t;
    quint16 v = 100;
    for (quint16 *f : {&t.xferAnalogFunctionNum, &t.xferTriacFunctionNum, &t.xferAnalogOutputMin,
                       &t.xferTriacOutputMin, &t.xferAnalogSetpointMin, &t.xferTriacSetpointMin,
                       &t.xferAnalogSetpointMax, &t.xferTriacSetpointMax, &t.xferAnalogShutdownOff,
                       &t.xferTriacShutdownOff, &t.xferAnalogShutdownOn, &t.xferTriacShutdownOn})
        *f = v++;
    Transfer t2;
    QVERIFY(decode(encode(t), &t2));
    QCOMPARE(t2.xferTriacShutdownOn, quint16(111));
    QCOMPARE(t2.xferAnalogSetpointMin, quint16(104));

    Ntc n{1, 2, 3, 4, 5};
    Ntc n2;
    QVERIFY(decode(encode(n), &n2));
    QCOMPARE(encode(n2), encode(n));
}

void TestGroupPayloads::shortDataDecodesMissingFieldsAsZero()
{
    Current c{9, 9, 9, 9};
    QVERIFY(!decode(hex("03e802"), &c));
    QCOMPARE(c.lowmaxCurr, quint16(1000));
    QCOMPARE(c.oprCurr, quint16(0));
    QCOMPARE(c.range, quint16(0));
    Voltage v;
    QVERIFY(!decode(QByteArray(), &v));
    quint32 rt = 7;
    QVERIFY(!decodeRunTime(hex("0102"), &rt));
    QCOMPARE(rt, quint32(0));
}

void TestGroupPayloads::counters()
{
    quint32 rt = 0;
    QVERIFY(decodeRunTime(encodeRunTime(0x01020304), &rt));
    QCOMPARE(encodeRunTime(0x01020304).toHex(), QByteArray("01020304"));
    QCOMPARE(rt, quint32(0x01020304));
    quint16 pf = 0;
    QVERIFY(decodePowerFail(encodePowerFail(513), &pf));
    QCOMPARE(pf, quint16(513));
    Faults f;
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
    QTest::newRow("long field pads to 32")
        << "VQD50W" << true << (QByteArray("VQD50W") + QByteArray(26, '\0'));
    const QString exact(32, QLatin1Char('X'));
    QTest::newRow("long field, 32 already") << exact << true << exact.toLatin1();
    const QString longer(40, QLatin1Char('Y'));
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
    DriverCommand::table(&count);
    QCOMPARE(count, int(sizeof rows / sizeof rows[0]));
    for (const Row &r : rows)
        QCOMPARE(int(DriverCommand::expectedCodeFor(r.code)), int(r.expected));
    QCOMPARE(int(DriverCommand::expectedCodeFor(2)), 0);
}

NUV_TEST_MAIN(TestGroupPayloads)
#include "tst_grouppayloads.moc"
