/*
 * Checks the table of 34 driver values against its CSV column, configuration key, verify bit,
 * write step and group, then follows values along the paths they take. A DriverParameters record
 * or a WriteValues set becomes per-group word lists, which are encoded and compared as hex.
 * Configuration JSON is taken into WriteValues by origin, and words coming back are decoded into a
 * record with the transfer drop removed. fillDistinct gives every value its own number, so a value
 * in the wrong slot or group shows in the hex. A last table test pins each setting group's
 * commands and steps and checks that the groups' bits never overlap.
 */
#include "configtext.h"
#include "driverparameters.h"
#include "drivervalues.h"
#include "grouppayloads.h"
#include "testenvironment.h"
#include "writevalues.h"

#include <QApplication>
#include <QJsonObject>
#include <QtTest>

namespace
{
// A blank driver (never corrected) whose 34 values all differ: 0x0A00 plus
// the value's place in the verification order, the offsets negative, one
// transfer value wider than 16 bits.
void fillDistinct(DriverParameters &r)
{
    r.setFrmVersion(QStringLiteral("MV5_Blank"));
    // Each value is 0x0A00 plus its place counted from verify bit 33: oprCurr (bit 33) gets 0x0A00
    // and ntcMin (bit 0) gets 0x0A21, so every word in the hex below can be traced to its value.
    r.setOprCurr(0x0A00);
    r.setHimaxCurr(0x0A01);
    r.setLowmaxCurr(0x0A02);
    // The offsets in places 3 and 9 are given negative, so as 16-bit words they travel as fffd and
    // fff7.
    r.setOffsCurr(-3);
    r.setRstDlyCurr(0x0A04);
    r.setSoftStartCurr(0x0A05);
    r.setOprVolt(0x0A06);
    r.setHimaxVolt(0x0A07);
    r.setLowmaxVolt(0x0A08);
    r.setOffsVolt(-9);
    r.setRstDlyVolt(0x0A0A);
    r.setSoftStartVolt(0x0A0B);
    r.setRange(0x0A0C);
    r.setOpenCktVolt(0x0A0D);
    r.setThermalStbyDly(0x0A0E);
    r.setDimmerStbyDly(0x0A0F);
    r.setDimSlewRate(0x0A10);
    r.setXferAnalogFunctionNum(0x0A11);
    r.setXferAnalogSetpointMin(0x0A12);
    r.setXferAnalogSetpointMax(0x0A13);
    r.setXferAnalogOutputMin(0x0A14);
    r.setXferAnalogShutdownOff(0x0A15);
    r.setXferAnalogShutdownOn(0x0A16);
    r.setXferTriacFunctionNum(0x0A17);
    r.setXferTriacSetpointMin(0x0A18);
    r.setXferTriacSetpointMax(0x0A19);
    // 0x10A1A needs 17 bits, so the payload tests can see that only its low 16 bits, 0a1a, are
    // sent.
    r.setXferTriacOutputMin(0x10A1A);
    r.setXferTriacShutdownOff(0x0A1B);
    r.setXferTriacShutdownOn(0x0A1C);
    r.setNtcFunc(0x0A1D);
    r.setNtcRel(0x0A1E);
    r.setNtcTop(0x0A1F);
    r.setNtcBot(0x0A20);
    r.setNtcMin(0x0A21);
}

// Encodes a group's words to bytes and returns them as lowercase hex, four digits per word with
// the high byte first: 0x0A02 gives 0a02 and -3 gives fffd.
QByteArray hexOf(const GroupPayloads::Words &g)
{
    return GroupPayloads::encode(g).toHex();
}
} // namespace

// Tests that have a _data partner run once per row; groupPayloadsOfTheRecordAndOfTheValuesToWrite,
// configurationKeys and decodeLowersByTheDropNeverBelowZero run once.
class TestDriverValues : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void groupPayloadsOfTheRecordAndOfTheValuesToWrite();
    void configurationKeys();
    void decodeGivesBackTheRecordsGroup_data();
    void decodeGivesBackTheRecordsGroup();
    void decodeLowersByTheDropNeverBelowZero();
    void groupTable_data();
    void groupTable();
};

void TestDriverValues::rows_data()
{
    using G = DriverValues::Group;
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("step");
    // The group is added as an int so that the column needs no metatype for the enum; rows() casts
    // it back.
    QTest::addColumn<int>("group");

    // clang-format off
    const struct {
        const char *name, *key, *header;
        int column, bit, step;
        G group;
    } rows[] = {
        {"oprCurr", "oprCurr", "Operating Current", 5, 33, 1, G::Current},
        {"himaxCurr", "maxCurrHi", "HiRange Max Current", 6, 32, 1, G::Current},
        {"lowmaxCurr", "maxCurr", "LowRange Max Current", 7, 31, 1, G::Current},
        {"offsCurr", "offsCurr", "HiCurrent Offset", 8, 30, 8, G::SoftStart},
        {"rstDlyCurr", "rdCurr", "Current Start Delay", 9, 29, 8, G::SoftStart},
        {"softStartCurr", "ssCurr", "Current Soft Start", 10, 28, 8, G::SoftStart},
        {"oprVolt", "oprVolt", "Operating Voltage", 11, 27, 3, G::Voltage},
        {"himaxVolt", "maxVoltHi", "HiRange Max Voltage", 12, 26, 3, G::Voltage},
        {"lowmaxVolt", "maxVolt", "LowRange Max Voltage", 13, 25, 3, G::Voltage},
        {"offsVolt", "offsVolt", "Voltage Offset", 14, 24, 8, G::SoftStart},
        {"rstDlyVolt", "rdVolt", "Voltage Start Delay", 15, 23, 8, G::SoftStart},
        {"softStartVolt", "ssVolt", "Voltage Soft Start", 16, 22, 8, G::SoftStart},
        {"range", "range", "Range", 17, 21, 1, G::Current},
        {"openCktVolt", "ocVolt", "Open Circuit Volt", 18, 20, 3, G::Voltage},
        {"thermalStbyDly", "tsStbDly", "Thermal Reboot", 19, 19, 8, G::SoftStart},
        {"dimmerStbyDly", "dimStbDly", "Triac Dim Slew-Rate", 20, 18, 8, G::SoftStart},
        {"dimSlewRate", "dimSlewRate", "0-10V Dim Slew-Rate", 21, 17, 8, G::SoftStart},
        {"xferAnalogFunctionNum", "aFuncNum", "0-10V Xfer Function", 22, 16, 4, G::Transfer},
        {"xferAnalogSetpointMin", "aSpMin", "0-10V Min Point", 23, 15, 4, G::Transfer},
        {"xferAnalogSetpointMax", "aSpMax", "0-10V Max Point", 24, 14, 4, G::Transfer},
        {"xferAnalogOutputMin", "aOutMin", "0-10V Out Min", 25, 13, 4, G::Transfer},
        {"xferAnalogShutdownOff", "aShOff", "0-10V Off Point", 26, 12, 4, G::Transfer},
        {"xferAnalogShutdownOn", "aShOn", "0-10V On Point", 27, 11, 4, G::Transfer},
        {"xferTriacFunctionNum", "tFuncNum", "TRIAC Xfer Function", 28, 10, 4, G::Transfer},
        {"xferTriacSetpointMin", "tSpMin", "TRIAC Min Point", 29, 9, 4, G::Transfer},
        {"xferTriacSetpointMax", "tSpMax", "TRIAC Max Point", 30, 8, 4, G::Transfer},
        {"xferTriacOutputMin", "tOutMin", "TRIAC Out Min", 31, 7, 4, G::Transfer},
        {"xferTriacShutdownOff", "tShOff", "TRIAC Off Point", 32, 6, 4, G::Transfer},
        {"xferTriacShutdownOn", "tShOn", "TRIAC On Point", 33, 5, 4, G::Transfer},
        {"ntcFunc", "ntcFunc", "NTC Functionality", 34, 4, 2, G::Ntc},
        {"ntcRel", "ntcRel", "NTC Recovery", 35, 3, 2, G::Ntc},
        {"ntcTop", "ntcTop", "NTC Top Trigger", 36, 2, 2, G::Ntc},
        {"ntcBot", "ntcBot", "NTC Bot Trigger", 37, 1, 2, G::Ntc},
        {"ntcMin", "ntcMin", "Min Throttle", 38, 0, 2, G::Ntc},
    };
    // clang-format on
    QCOMPARE(int(sizeof rows / sizeof rows[0]), DriverValues::Count);
    // The count check above fails the data function before any row runs if DriverValues gains or
    // loses a value without a matching row here.
    for (const auto &r : rows)
        QTest::newRow(r.name) << r.name << r.key << r.header << r.column << r.bit << r.step
                              << int(r.group);
}

void TestDriverValues::rows()
{
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, header);
    QFETCH(int, column);
    QFETCH(int, bit);
    QFETCH(int, step);
    QFETCH(int, group);

    // byName is looked up by the record's property name, not by the configuration key; a null
    // result means the name is not in the table.
    const DriverValues::Value *v = DriverValues::byName(qPrintable(name));
    QVERIFY(v);
    QCOMPARE(QString::fromLatin1(v->configKey), key);
    QCOMPARE(QString::fromLatin1(v->csvHeader), header);
    QCOMPARE(v->csvColumn, column);
    QCOMPARE(v->verifyBit, bit);
    QCOMPARE(v->writeStep, step);
    QCOMPARE(int(v->group), group);
    QVERIFY(v->field[group] >= 0); // its own group carries it
    // the name is the record's property, and the row reads and stores that property
    DriverParameters r;
    r.setFrmVersion(QStringLiteral("MV5_Blank"));
    v->store(r, 7);
    QCOMPARE(r.property(qPrintable(name)).toInt(), 7);
    // read returns quint32 for every value, so the 7 read back is compared as unsigned.
    QCOMPARE(v->read(r), quint32(7));
}

void TestDriverValues::groupPayloadsOfTheRecordAndOfTheValuesToWrite()
{
    DriverParameters r;
    fillDistinct(r);
    WriteValues w;
    w.takeAll(r);
    // 0x100 adds one to the high byte of each raised analog level, so aSpMin 0x0A12 travels as
    // 0x0B12 and raised words are easy to spot in the hex.
    const ushort drop = 0x100;
    // the analog levels of the transfer group travel raised by the drop; the
    // 32-bit triac output minimum as its low 16 bits
    const QByteArray current = "0a020a000a010a0c";
    const QByteArray voltage = "0a080a060a070a0d0a0c";
    // The soft-start group also carries range (0a0c) and the analog output minimum (0a14), and its
    // two offsets appear as fffd and fff7.
    const QByteArray softStart = "0a050a0b0a040a0afffdfff70a0e0a0f0a0c0a100a14";
    const QByteArray ntc = "0a1e0a1f0a200a210a1d";
    // Transfer interleaves analog and triac values pair by pair; only the analog setpoints and
    // shutdown levels carry the drop (0a12 becomes 0b12), while aOutMin stays 0a14 and tOutMin
    // 0x10A1A is cut to 0a1a.
    const QByteArray transfer = "0a110a170a140a1a0b120a180b130a190b150a1b0b160a1c";

    // Four record-side groups are compared here; the ntc payload is checked only from the
    // WriteValues side below.
    QCOMPARE(hexOf(RecordGroups::current(r)), current);
    QCOMPARE(hexOf(RecordGroups::voltage(r)), voltage);
    QCOMPARE(hexOf(RecordGroups::softStart(r)), softStart);
    QCOMPARE(hexOf(RecordGroups::transfer(r, drop)), transfer);

    // takeAll copied every value from the record, so the values to write must encode byte for byte
    // like the record they came from.
    QCOMPARE(hexOf(w.currentGroup()), current);
    QCOMPARE(hexOf(w.voltageGroup()), voltage);
    QCOMPARE(hexOf(w.softStartGroup()), softStart);
    QCOMPARE(hexOf(w.ntcGroup()), ntc);
    QCOMPARE(hexOf(w.transferGroup(drop)), transfer);
    // With a zero drop every transfer level goes out as stored, so the analog 0a12 stays 0a12.
    QCOMPARE(hexOf(w.transferGroup(0)),
             QByteArray("0a110a170a140a1a0a120a180a130a190a150a1b0a160a1c"));
}

void TestDriverValues::configurationKeys()
{
    // Keys are the configuration keys from the rows table; range is given as text and the transfer
    // points as decimals, so the scaling below can be checked.
    const QJsonObject jo{
        {"oprCurr", "1001"},     {"maxCurrHi", "1002"}, {"maxCurr", "1003"},  {"offsCurr", "-4"},
        {"rdCurr", "1005"},      {"ssCurr", "1006"},    {"oprVolt", "1007"},  {"maxVoltHi", "1008"},
        {"maxVolt", "1009"},     {"offsVolt", "-10"},   {"rdVolt", "1011"},   {"ssVolt", "1012"},
        {"range", "High"},       {"ocVolt", "1014"},    {"tsStbDly", "1015"}, {"dimStbDly", "1016"},
        {"dimSlewRate", "1017"}, {"aFuncNum", "3"},     {"aSpMin", "1.5"},    {"aSpMax", "9.25"},
        {"aOutMin", "1021"},     {"aShOff", "0.6"},     {"aShOn", "0.8"},     {"tFuncNum", "7"},
        {"tSpMin", "27"},        {"tSpMax", "162"},     {"tOutMin", "1027"},  {"tShOff", "9"},
        {"tShOn", "18"},         {"ntcFunc", "2"},      {"ntcRel", "1031"},   {"ntcTop", "1032"},
        {"ntcBot", "1033"},      {"ntcMin", "1034"},
    };
    WriteValues w;
    // The Setting origin takes only the operating current, range, transfer and ntc values into the
    // conf fields; every other key in the same object is left alone.
    ConfigText::takeValues(jo, w, DriverValues::Origin::Setting);
    QCOMPARE(int(w.confOprCurr), 1001);
    // The range text "High" is taken as 2.
    QCOMPARE(int(w.confRange), 2);
    QCOMPARE(w.confXferAnalogFunctionNum, 3u);
    // Analog points are scaled by 1000: 1.5 becomes 1500, 9.25 becomes 9250 and 0.6 becomes 600.
    QCOMPARE(w.confXferAnalogSetpointMin, 1500u);
    QCOMPARE(w.confXferAnalogSetpointMax, 9250u);
    // Function numbers and output minima are taken unscaled.
    QCOMPARE(w.confXferAnalogOutputMin, 1021u);
    QCOMPARE(w.confXferAnalogShutdownOff, 600u);
    QCOMPARE(w.confXferAnalogShutdownOn, 800u);
    QCOMPARE(w.confXferTriacFunctionNum, 7u);
    // Triac points use a different scale, 18 to 1000: 27 gives 1500, 162 gives 9000 and 9 gives
    // 500.
    QCOMPARE(w.confXferTriacSetpointMin, 1500u);
    QCOMPARE(w.confXferTriacSetpointMax, 9000u);
    QCOMPARE(w.confXferTriacOutputMin, 1027u);
    QCOMPARE(w.confXferTriacShutdownOff, 500u);
    QCOMPARE(w.confXferTriacShutdownOn, 1000u);
    QCOMPARE(int(w.confNtcFunc), 2);
    QCOMPARE(int(w.confNtcRel), 1031);
    QCOMPARE(int(w.confNtcTop), 1032);
    QCOMPARE(int(w.confNtcBot), 1033);
    QCOMPARE(int(w.confNtcMin), 1034);
    // nothing else is taken with them
    QCOMPARE(int(w.confOprVolt), 0);
    QCOMPARE(int(w.himaxCurr), 0);

    // The same WriteValues is reused, so what earlier calls took stays; Voltage adds the operating
    // and low-range maximum voltage but still not himaxVolt.
    ConfigText::takeValues(jo, w, DriverValues::Origin::Voltage);
    QCOMPARE(int(w.confOprVolt), 1007);
    QCOMPARE(int(w.confLowMaxVolt), 1009);
    QCOMPARE(int(w.himaxVolt), 0);

    // Engineering fills the plain fields, not the conf ones, and takes both negative offsets
    // unchanged.
    ConfigText::takeValues(jo, w, DriverValues::Origin::Engineering);
    QCOMPARE(int(w.himaxCurr), 1002);
    QCOMPARE(int(w.lowmaxCurr), 1003);
    QCOMPARE(int(w.offsCurr), -4);
    QCOMPARE(int(w.rstDlyCurr), 1005);
    QCOMPARE(int(w.softStartCurr), 1006);
    QCOMPARE(int(w.himaxVolt), 1008);
    QCOMPARE(int(w.offsVolt), -10);
    QCOMPARE(int(w.rstDlyVolt), 1011);
    QCOMPARE(int(w.softStartVolt), 1012);
    QCOMPARE(int(w.openCktVolt), 1014);
    QCOMPARE(int(w.thermalStbyDly), 1015);
    QCOMPARE(int(w.dimmerStbyDly), 1016);
    QCOMPARE(int(w.dimSlewRate), 1017);
}

void TestDriverValues::decodeGivesBackTheRecordsGroup_data()
{
    QTest::addColumn<int>("group");
    QTest::newRow("current") << int(DriverValues::Group::Current);
    QTest::newRow("voltage") << int(DriverValues::Group::Voltage);
    QTest::newRow("softStart") << int(DriverValues::Group::SoftStart);
    QTest::newRow("ntc") << int(DriverValues::Group::Ntc);
    QTest::newRow("transfer") << int(DriverValues::Group::Transfer);
}

void TestDriverValues::decodeGivesBackTheRecordsGroup()
{
    QFETCH(int, group);
    // got starts blank apart from its firmware version, so a value that decode writes outside the
    // group shows up as a nonzero mismatch.
    const auto g = DriverValues::Group(group);
    DriverParameters sent;
    fillDistinct(sent);
    const ushort drop = 0x100;
    DriverParameters got;
    got.setFrmVersion(QStringLiteral("MV5_Blank"));
    // The same drop is used both ways, so the analog transfer levels are raised by words and
    // lowered again by decode.
    DriverValues::decode(g, DriverValues::words(g, sent, drop), got, drop);
    // every value of the group arrives where the record keeps it, the 32-bit
    // value as the 16 bits that travel; the other values stay untouched
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        // field[group] is nonnegative only for values this group carries; any other value is
        // expected to read 0.
        const quint32 expected = v.field[group] >= 0 ? (v.read(sent) & 0xFFFFu) : 0u;
        // Both sides go through comparable, so the check uses the table's own idea of equal values
        // rather than raw quint32 bits.
        QCOMPARE(DriverValues::comparable(v, v.read(got)), DriverValues::comparable(v, expected));
    }
}

void TestDriverValues::decodeLowersByTheDropNeverBelowZero()
{
    const auto g = DriverValues::Group::Transfer;
    DriverParameters got;
    got.setFrmVersion(QStringLiteral("MV5_Blank"));
    // words as the driver sends them; the answer stops after the sixth word
    DriverValues::decode(g, {3, 7, 20, 21, 0x0300, 0x0400}, got, 0x0380);
    QCOMPARE(got.xferAnalogFunctionNum(), 3u);
    QCOMPARE(got.xferTriacFunctionNum(), 7u);
    QCOMPARE(got.xferAnalogOutputMin(), 20u);  // not raised on its way
    QCOMPARE(got.xferAnalogSetpointMin(), 0u); // below the drop
    QCOMPARE(got.xferTriacSetpointMin(), 0x0400u);
    QCOMPARE(got.xferAnalogSetpointMax(), 0u); // missing: 0, and not below 0
}

void TestDriverValues::groupTable_data()
{
    using G = SettingGroup;
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("readCommand");
    QTest::addColumn<int>("writeCommand");
    QTest::addColumn<int>("readStep");
    QTest::addColumn<int>("writeStep");
    // the read's re-read steps and the programming run's steps as the station knows them
    QTest::newRow("current") << int(G::Current) << "current" << 19 << 18 << 9 << 1;
    QTest::newRow("voltage") << int(G::Voltage) << "voltage" << 16 << 15 << 8 << 3;
    QTest::newRow("softStart") << int(G::SoftStart) << "softStart" << 30 << 32 << 11 << 8;
    QTest::newRow("ntc") << int(G::Ntc) << "ntc" << 38 << 40 << 7 << 2;
    QTest::newRow("transfer") << int(G::Transfer) << "transfer" << 48 << 49 << 10 << 4;
    // Model has read and write commands but write step 0; the other groups' write steps match the
    // writeStep of their values in the rows table, such as 8 for softStart.
    QTest::newRow("model") << int(G::Model) << "model" << 6 << 8 << 3 << 0;
}

void TestDriverValues::groupTable()
{
    QFETCH(int, group);
    QFETCH(QString, name);
    QFETCH(int, readCommand);
    QFETCH(int, writeCommand);
    QFETCH(int, readStep);
    QFETCH(int, writeStep);
    // info returns a reference into the table, so byWriteCommand must return that same entry's
    // address, not an equal copy.
    const SettingGroups::Info &g = SettingGroups::info(SettingGroup(group));
    QCOMPARE(QString::fromLatin1(g.name), name);
    QCOMPARE(int(g.readCommand), readCommand);
    QCOMPARE(int(g.writeCommand), writeCommand);
    QCOMPARE(g.readStep, readStep);
    QCOMPARE(g.writeStep, writeStep);
    QCOMPARE(SettingGroups::byWriteCommand(quint8(writeCommand)), &g);
    // one bit per group, shared by the record's corrections and the read
    for (const SettingGroups::Info &other : SettingGroups::Table)
        QCOMPARE(bool(SettingGroups::bit(other.group) & SettingGroups::bit(g.group)),
                 other.group == g.group);
}

NUV_TEST_MAIN(TestDriverValues)
#include "tst_drivervalues.moc"
