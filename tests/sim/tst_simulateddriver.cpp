/*
 * Tests SimulatedDriver, which answers commands out of a DriverProfile. execute(cmd, payload,
 * keep, &data) returns a response code and, for reads, fills data from the profile. A write stores
 * its payload so that a later read returns it, unless a field is named in keep, in which case that
 * field keeps its value. A request that is refused gets NACK, no data and no change to the
 * profile. The profile's copies setting decides whether values that appear in several groups are
 * stored separately or shared.
 */
#include "testenvironment.h"

#include "drivercommand.h"
#include "simulateddriver.h"

#include <QtTest>

using namespace DriverCommand;

// Lets DriverProfile::Copies serve as a QTest data column.
Q_DECLARE_METATYPE(DriverProfile::Copies)

class TestSimulatedDriver : public QObject
{
    Q_OBJECT

private slots:
    void answersEveryReadCommand_data();
    void answersEveryReadCommand();
    void writesAreStoredAndReadBack_data();
    void writesAreStoredAndReadBack();
    void keptFieldIsNotStored_data();
    void keptFieldIsNotStored();
    void refusals_data();
    void refusals();
    void groupsKeepSeparateOrSharedCopies_data();
    void groupsKeepSeparateOrSharedCopies();
};

namespace
{
// The default profile with READNTC marked unsupported, so that the refusals can include an
// unsupported read; tests that need NTC clear the list again.
DriverProfile profile()
{
    DriverProfile p = DriverProfile::defaultProfile();
    p.unsupported = {READNTC};
    return p;
}
} // namespace

void TestSimulatedDriver::answersEveryReadCommand_data()
{
    QTest::addColumn<quint8>("cmd");
    QTest::addColumn<quint8>("code");
    QTest::addColumn<QByteArray>("data");

    DriverProfile p = profile();
    // The list is cleared here too, so that the READNTC row gets an answer; p also supplies the
    // expected firmware, soft-start and transfer bytes.
    p.unsupported.clear();
    QTest::newRow("READFW") << READFW << FWRESPONSE << p.firmwareField();
    QTest::newRow("READBARCODE") << READBARCODE << BARCODERESPONSE
                                 << QByteArray("VQWB82405A00417\0", 16);
    QTest::newRow("READMODEL") << READMODEL << MODELRESPONSE << QByteArray("VQD50W-1200-42\0", 15);
    // The literal hex pins the default profile's values, so any change to those defaults shows up
    // here.
    QTest::newRow("READFAULTS") << READFAULTS << FAULTSRESPONSE << QByteArray::fromHex("000c0004");
    QTest::newRow("READPOWERFAIL")
        << READPOWERFAIL << POWERFAILRESPONSE << QByteArray::fromHex("0003");
    QTest::newRow("READRUNTIME") << READRUNTIME << RUNTIMERESPONSE
                                 << QByteArray::fromHex("000010e1");
    QTest::newRow("READVOLT") << READVOLT << VOLTRESPONSE
                              << QByteArray::fromHex("002a002a002a00300001");
    QTest::newRow("READCURRENT") << READCURRENT << CURRENTRESPONSE
                                 << QByteArray::fromHex("04b0041a04b00001");
    QTest::newRow("READSOFTSTART")
        << READSOFTSTART << SOFTSTARTRESPONSE << SimGroups::encode(p.softStart);
    QTest::newRow("READNTC") << READNTC << NTCRESPONSE
                             << QByteArray::fromHex("2710125c089800140001");
    QTest::newRow("READXFER") << READXFER << XFERRESPONSE << SimGroups::encode(p.transfer);
}

void TestSimulatedDriver::answersEveryReadCommand()
{
    QFETCH(quint8, cmd);
    QFETCH(quint8, code);
    QFETCH(QByteArray, data);

    DriverProfile p = profile();
    p.unsupported.clear();
    SimulatedDriver driver(p);
    QByteArray got;
    QCOMPARE(driver.execute(cmd, {}, {}, &got), code);
    QCOMPARE(got, data);
    const Entry *entry = find(cmd);
    QVERIFY(entry);
    // A negative responseLength skips the size check; otherwise the answer must have exactly the
    // length listed in the command table.
    if (entry->responseLength >= 0)
        QCOMPARE(got.size(), entry->responseLength);
}

void TestSimulatedDriver::writesAreStoredAndReadBack_data()
{
    QTest::addColumn<quint8>("write");
    QTest::addColumn<quint8>("read");
    QTest::addColumn<QByteArray>("payload");

    SimGroups::Voltage v{36, 30, 36, 41, 2};
    SimGroups::Current c{700, 500, 700, 2};
    SimGroups::SoftStart s{100, 20, 60, 10, -12, 5, 4000, 300, 2, 800, 250};
    SimGroups::Ntc n{9000, 5000, 1000, 40, 2};
    SimGroups::Transfer x{2, 100, 200, 300, 1600, 1700, 8000, 8100, 650, 10, 900, 20};
    QTest::newRow("voltage") << WRITEVOLT << READVOLT << SimGroups::encode(v);
    QTest::newRow("current") << WRITECURRENT << READCURRENT << SimGroups::encode(c);
    QTest::newRow("soft start") << WRITESOFTSTART << READSOFTSTART << SimGroups::encode(s);
    QTest::newRow("ntc") << WRITENTC << READNTC << SimGroups::encode(n);
    QTest::newRow("transfer") << WRITEXFER << READXFER << SimGroups::encode(x);
    QTest::newRow("model, long field")
        << WRITEMODEL << READMODEL
        << GroupPayloads::encodeModelNumber(QStringLiteral("VQD50W-1050-42"), true);
}

void TestSimulatedDriver::writesAreStoredAndReadBack()
{
    QFETCH(quint8, write);
    QFETCH(quint8, read);
    QFETCH(QByteArray, payload);

    DriverProfile p = profile();
    p.unsupported.clear();
    SimulatedDriver driver(p);
    QByteArray data;
    // A write is answered with ACK and no data.
    QCOMPARE(driver.execute(write, payload, {}, &data), ACK);
    QVERIFY(data.isEmpty());
    // Only NACK is ruled out, since each read answers with its own response code.
    QVERIFY(driver.execute(read, {}, {}, &data) != NACK);
    if (write == WRITEMODEL)
        QCOMPARE(data, QByteArray("VQD50W-1050-42\0", 15));
    else
        QCOMPARE(data, payload);
}

void TestSimulatedDriver::keptFieldIsNotStored_data()
{
    QTest::addColumn<quint8>("write");
    QTest::addColumn<QString>("keep");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("kept");

    // A plain field name matches that field in any group, while group.field matches only in the
    // named group.
    QTest::newRow("oprCurr kept") << WRITECURRENT << "oprCurr"
                                  << "current.oprCurr" << true;
    QTest::newRow("neighbour stored") << WRITECURRENT << "oprCurr"
                                      << "current.himaxCurr" << false;
    QTest::newRow("qualified range, own group") << WRITECURRENT << "current.range"
                                                << "current.range" << true;
    QTest::newRow("qualified range, other group") << WRITESOFTSTART << "current.range"
                                                  << "softStart.range" << false;
    QTest::newRow("plain range, any group") << WRITESOFTSTART << "range"
                                            << "softStart.range" << true;
    QTest::newRow("signed offset") << WRITESOFTSTART << "offsCurr"
                                   << "softStart.offsCurr" << true;
}

void TestSimulatedDriver::keptFieldIsNotStored()
{
    QFETCH(quint8, write);
    QFETCH(QString, keep);
    QFETCH(QString, field);
    QFETCH(bool, kept);

    // profile() keeps READNTC unsupported, which no row here reads.
    SimulatedDriver driver(profile());
    int before = 0;
    QVERIFY(driver.profile().fieldValue(field, &before));
    const QString group = DriverProfile::groupOfCommand(write);
    // a payload where every field differs from the stored one
    QByteArray payload = driver.profile().groupBytes(group);
    // Flipping the low bit of the second byte of each two-byte field changes every field by one,
    // for example range 1 becomes 0.
    for (int i = 1; i < payload.size(); i += 2)
        payload[i] = char(quint8(payload[i]) ^ 0x01);
    QByteArray data;
    QCOMPARE(driver.execute(write, payload, {keep}, &data), ACK);
    int after = 0;
    QVERIFY(driver.profile().fieldValue(field, &after));
    // The value must stay the same exactly when the row says the field is kept.
    QCOMPARE(after == before, kept);
    // Whenever a field is kept, writeTouches must report that this write reaches it.
    QVERIFY(SimulatedDriver::writeTouches(write, keep) || !kept);
}

void TestSimulatedDriver::refusals_data()
{
    QTest::addColumn<quint8>("cmd");
    QTest::addColumn<QByteArray>("payload");

    // A voltage write needs 10 bytes and a current write 8, so 8 and 9 bytes are both refused.
    QTest::newRow("write too short") << WRITEVOLT << QByteArray::fromHex("002a002a002a0030");
    QTest::newRow("write too long") << WRITECURRENT << QByteArray::fromHex("04b0041a04b0000100");
    // A model field of zero bytes only carries an empty name, which is refused.
    QTest::newRow("empty model") << WRITEMODEL << QByteArray(32, '\0');
    QTest::newRow("unsupported read") << READNTC << QByteArray();
    QTest::newRow("unknown command") << quint8(77) << QByteArray();
    QTest::newRow("bootloader jump") << JUMPTOBOOTLOADER << QByteArray();
}

void TestSimulatedDriver::refusals()
{
    QFETCH(quint8, cmd);
    QFETCH(QByteArray, payload);
    SimulatedDriver driver(profile());
    // The JSON snapshot shows that a refusal leaves every stored value as it was.
    const QJsonObject before = driver.profile().toJson();
    QByteArray data;
    QCOMPARE(driver.execute(cmd, payload, {}, &data), NACK);
    QVERIFY(data.isEmpty());
    QCOMPARE(driver.profile().toJson(), before);
}

void TestSimulatedDriver::groupsKeepSeparateOrSharedCopies_data()
{
    QTest::addColumn<DriverProfile::Copies>("copies");
    QTest::addColumn<QStringList>("keep");
    QTest::addColumn<int>("softStartRange");
    QTest::addColumn<int>("softStartOutMin");
    // In the separate case the soft-start group keeps its defaults of range 1 and minimum output
    // 100. When shared, it reads 2 and 417. When range is kept, range stays 1 everywhere while 417
    // still arrives.
    QTest::newRow("separate: the soft-start group keeps its own")
        << DriverProfile::Copies::Separate << QStringList() << 1 << 100;
    QTest::newRow("shared: every group reads the value written")
        << DriverProfile::Copies::Shared << QStringList() << 2 << 417;
    QTest::newRow("shared, range kept: kept everywhere")
        << DriverProfile::Copies::Shared << QStringList{"range"} << 1 << 417;
}

// The range travels in the voltage, current and soft-start groups, the
// minimum output in the transfer and soft-start groups: writes of the other
// groups reach the soft-start group's copy only when the copies are shared.
void TestSimulatedDriver::groupsKeepSeparateOrSharedCopies()
{
    QFETCH(DriverProfile::Copies, copies);
    QFETCH(QStringList, keep);
    QFETCH(int, softStartRange);
    QFETCH(int, softStartOutMin);
    DriverProfile p = DriverProfile::defaultProfile();
    p.copies = copies;
    SimulatedDriver driver(p);
    // Starting from the profile's own groups means each write changes just one value: range in
    // current and xferAnalogOutputMin in transfer.
    SimGroups::Current c = p.current;
    c.range = 2;
    SimGroups::Transfer x = p.transfer;
    x.xferAnalogOutputMin = 417;
    QByteArray data;
    QCOMPARE(driver.execute(WRITECURRENT, SimGroups::encode(c), keep, &data), ACK);
    QCOMPARE(driver.execute(WRITEXFER, SimGroups::encode(x), keep, &data), ACK);
    QCOMPARE(driver.execute(READSOFTSTART, {}, {}, &data), SOFTSTARTRESPONSE);
    SimGroups::SoftStart s;
    QVERIFY(SimGroups::decode(data, &s));
    QCOMPARE(int(s.range), softStartRange);
    QCOMPARE(int(s.xferAnalogOutputMin), softStartOutMin);
    // The current group's range becomes 2 unless keep names range, the only keep value any row
    // uses.
    QCOMPARE(int(driver.profile().current.range), keep.isEmpty() ? 2 : 1);
    // The voltage group takes the new range only when the copies are shared; when they are
    // separate it keeps its default of 1.
    QCOMPARE(int(driver.profile().voltage.range),
             copies == DriverProfile::Copies::Shared ? softStartRange : 1);
    // the soft-start group's other values are never touched by another group's write
    QCOMPARE(SimGroups::encode(s).left(16), SimGroups::encode(p.softStart).left(16));
}

NUV_TEST_MAIN(TestSimulatedDriver)
#include "tst_simulateddriver.moc"
