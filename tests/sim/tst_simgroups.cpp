/*
 * Tests the SimGroups encoders and decoders for the five parameter groups used here. Each field is
 * a 16-bit big-endian value, written in declaration order. Signed offsets are two's complement.
 * Each encoded size equals the matching DriverCommand length constant. decode returns false on
 * data that is too short and sets the missing fields to zero, and GroupPayloads::decodeRunTime
 * does the same. The expected bytes are literal hex converted by TestFrames::hex.
 */
#include "drivercommand.h"
#include "simgroups.h"
#include "testenvironment.h"
#include "testframes.h"

#include <QApplication>
#include <QtTest>

using namespace SimGroups;
using TestFrames::hex;

// The simulated driver's description of the wire, which every test on the
// simulator relies on.
class TestSimGroups : public QObject
{
    Q_OBJECT

private slots:
    void goldenBytesBothWays();
    void layoutsAreBigEndianInFieldOrder();
    void groupsRoundTrip();
    void shortDataDecodesMissingFieldsAsZero();
};

// Every field of every group gets a value of its own (high byte = group,
// low byte = position), so a swapped or shifted field shows in the bytes, in
// the encoder and in the decoder alike.
void TestSimGroups::goldenBytesBothWays()
{
    Voltage v;
    v.lowmaxVolt = 0x1100;
    v.oprVolt = 0x1101;
    v.himaxVolt = 0x1102;
    v.openCktVolt = 0x1103;
    v.range = 0x1104;
    // Five fields at two bytes each, high byte first, so 0x1100 becomes 11 00 at the start.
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
    // The signed offsets encode as 16-bit two's complement: -2 becomes fffe and -3 becomes fffd.
    s.offsCurr = -2;
    s.offsVolt = -3;
    s.thermalStbyDly = 0x3306;
    s.dimmerStbyDly = 0x3307;
    s.range = 0x3308;
    s.dimSlewRate = 0x3309;
    s.xferAnalogOutputMin = 0x330A;
    // Eleven fields give 22 bytes, with the offsets as the fifth and sixth fields.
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
    // Twelve fields give 24 bytes.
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

void TestSimGroups::layoutsAreBigEndianInFieldOrder()
{
    // Aggregate initialisation follows field order: lowmaxVolt, oprVolt, himaxVolt, openCktVolt,
    // range.
    Voltage v{0x0102, 0x0304, 0x0506, 0x0708, 0x090A};
    QCOMPARE(encode(v).toHex(), QByteArray("0102030405060708090a"));
    Current c{1000, 700, 1050, 2};
    // 1000 is 0x03e8, 700 is 0x02bc, 1050 is 0x041a and 2 is 0x0002, each written high byte first.
    QCOMPARE(encode(c).toHex(), QByteArray("03e802bc041a0002"));
    SoftStart s;
    s.offsCurr = -2;
    s.offsVolt = 300;
    s.xferAnalogOutputMin = 0xBEEF;
    const QByteArray ss = encode(s);
    QCOMPARE(ss.size(), DriverCommand::SOFTSTARTLENGTH);
    // Bytes 8 to 11 hold offsCurr and offsVolt: -2 is fffe and 300 is 012c.
    QCOMPARE(ss.mid(8, 4).toHex(), QByteArray("fffe012c"));
    // xferAnalogOutputMin is the last field, so it fills the last two bytes.
    QCOMPARE(ss.right(2).toHex(), QByteArray("beef"));
    // The sizes hold even for default-constructed groups, so they depend only on the layout and
    // never on the values.
    QCOMPARE(encode(Ntc{}).size(), DriverCommand::NTCLENGTH);
    QCOMPARE(encode(Transfer{}).size(), DriverCommand::XFERLENGTH);
    QCOMPARE(encode(Voltage{}).size(), DriverCommand::VOLTLENGTH);
    QCOMPARE(encode(Current{}).size(), DriverCommand::CURRENTLENGTH);
}

void TestSimGroups::groupsRoundTrip()
{
    // The extremes of qint16 (-32768, 32767) and of quint16 (65535) must survive encode and decode
    // unchanged.
    SoftStart s{1, 2, 3, 4, -32768, 32767, 7, 8, 9, 10, 65535};
    SoftStart s2;
    QVERIFY(decode(encode(s), &s2));
    QCOMPARE(encode(s2), encode(s));
    QCOMPARE(s2.offsCurr, qint16(-32768));
    QCOMPARE(s2.offsVolt, qint16(32767));

    Transfer t;
    // Gives the Transfer fields 100 to 111 in declaration order, so the twelfth field is 111 and
    // the fifth, xferAnalogSetpointMin, is 104.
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
    // Comparing the re-encoded bytes checks all five Ntc fields at once.
    QCOMPARE(encode(n2), encode(n));
}

void TestSimGroups::shortDataDecodesMissingFieldsAsZero()
{
    Current c{9, 9, 9, 9};
    // Three bytes fill lowmaxCurr (0x03e8 = 1000). The half-present oprCurr and everything after
    // it become 0, overwriting the earlier 9s, and decode reports failure.
    QVERIFY(!decode(hex("03e802"), &c));
    QCOMPARE(c.lowmaxCurr, quint16(1000));
    QCOMPARE(c.oprCurr, quint16(0));
    QCOMPARE(c.range, quint16(0));
    Voltage v;
    QVERIFY(!decode(QByteArray(), &v));
    quint32 rt = 7;
    // Two bytes are too few for a 32-bit run time, so rt is zeroed rather than left at 7.
    QVERIFY(!GroupPayloads::decodeRunTime(hex("0102"), &rt));
    QCOMPARE(rt, quint32(0));
}

NUV_TEST_MAIN(TestSimGroups)
#include "tst_simgroups.moc"
