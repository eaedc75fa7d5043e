// The read cycle class on its own, case by case from tables: a simulated
// driver answers each command the cycle hands back, with no port and no event
// loop in between. The controller on the simulator end to end is in
// tst_readcycleendtoend.
#include "drivercommand.h"
#include "driverparameters.h"
#include "firmwarefamily.h"
#include "readcycle.h"
#include "settinggroup.h"
#include "simstation.h"
#include "simulateddriver.h"
#include "testframes.h"

#include <QtTest>

using namespace DriverCommand;

namespace
{
using Commands = QVector<quint8>;

// What a conversation between the cycle and the driver came to.
struct Conversation {
    Commands sent;
    ReadCycle::Next last = ReadCycle::Next::Nothing;
    QString why;
};

QByteArray packet(bool crc, quint8 code, const QByteArray &data)
{
    const QByteArray codeAndData = QByteArray(1, char(code)) + data;
    return crc ? TestFrames::crcPacket(codeAndData) : TestFrames::hex("0000") + codeAndData;
}

// Plays the controller: sends what the cycle asks, hands back the driver's
// answer, and classifies the firmware as the controller does.
Conversation converse(SimulatedDriver &driver, ReadCycle &cycle, DriverParameters &d,
                      const QStringList &keep = {}, SimulatedDriver *swapTo = nullptr,
                      quint8 swapAt = 0)
{
    SimulatedDriver *answering = &driver;
    Conversation c;
    ReadCycle::Family f;
    f.crcAware = driver.profile().crc;
    quint8 cmd = READFW;
    QByteArray payload;
    cycle.start();
    for (int i = 0; i < 64; ++i) {
        c.sent << cmd;
        if (swapTo && cmd == swapAt)
            answering = swapTo; // swapped between two answers
        QByteArray data;
        const quint8 code = answering->execute(cmd, payload, keep, &data);
        const ReadCycle::Action a = cycle.take(packet(driver.profile().crc, code, data), d, f);
        if (code == FWRESPONSE) {
            const FirmwareFamily::Classification k =
                FirmwareFamily::classify(cycle.firmware(), f.crcAware, f.longModelField);
            f = k;
            d.setFrmVersion(k.version);
        }
        c.last = a.next;
        c.why = a.why;
        if (a.next != ReadCycle::Next::Read && a.next != ReadCycle::Next::Correct)
            return c;
        cmd = a.command;
        payload = a.payload;
    }
    return c;
}

const Commands NtcRead{READFW,  READBARCODE, READMODEL,   READFAULTS, READPOWERFAIL, READRUNTIME,
                       READNTC, READVOLT,    READCURRENT, READXFER,   READSOFTSTART, READBARCODE};
} // namespace

class TestReadCycleUnit : public QObject
{
    Q_OBJECT

private slots:
    void readOrderFollowsTheFamily_data();
    void readOrderFollowsTheFamily();
    void correctedGroupIsWrittenOnceAndReadAgain_data();
    void correctedGroupIsWrittenOnceAndReadAgain();
    void heldCorrectionIsReadAgainNotWritten_data()
    {
        correctedGroupIsWrittenOnceAndReadAgain_data();
    }
    void heldCorrectionIsReadAgainNotWritten();
    void restartedReadMayCorrectAgain();
    void verificationReadStopsAtAnotherBarcode();
    void anotherBarcodeAtTheEndStartsOver_data();
    void anotherBarcodeAtTheEndStartsOver();
    void answersOutsideTheReadAreIgnored();
};

void TestReadCycleUnit::readOrderFollowsTheFamily_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Commands>("commands");

    QTest::newRow("CRC-aware with NTC and transfer") << "mv5_ntc_crc.json" << NtcRead;
    QTest::newRow("plain MV1") << "mv1_plain.json"
                               << Commands{READFW,        READBARCODE,   READMODEL,  READFAULTS,
                                           READPOWERFAIL, READRUNTIME,   READVOLT,   READCURRENT,
                                           READXFER,      READSOFTSTART, READBARCODE};
}

void TestReadCycleUnit::readOrderFollowsTheFamily()
{
    QFETCH(QString, file);
    QFETCH(Commands, commands);

    const DriverProfile p = SimStation::profile(file);
    SimulatedDriver driver(p);
    ReadCycle cycle;
    DriverParameters d;
    const Conversation c = converse(driver, cycle, d);
    QCOMPARE(c.sent, commands);
    QCOMPARE(c.last, ReadCycle::Next::Done);
    QCOMPARE(cycle.step(), 0);
    QVERIFY(cycle.correctedGroups().isEmpty());
    // the record holds what the driver holds
    QCOMPARE(d.barcode(), p.barcode);
    QCOMPARE(d.modelNumber(), p.model);
    QCOMPARE(int(d.oprCurr()), int(p.current.oprCurr));
    QCOMPARE(int(d.oprVolt()), int(p.voltage.oprVolt));
    QCOMPARE(int(d.softStartCurr()), int(p.softStart.softStartCurr));
    QVERIFY(!cycle.softStartWrong());
}

void TestReadCycleUnit::correctedGroupIsWrittenOnceAndReadAgain_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("wrong");
    QTest::addColumn<int>("corrected");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<Commands>("commands");

    struct Row {
        const char *group;
        const char *field;
        int wrong, corrected;
        Commands commands;
    };
    const Row rows[] = {
        {"voltage",
         "oprVolt",
         10,
         42,
         {READFW, READBARCODE, READMODEL, READFAULTS, READPOWERFAIL, READRUNTIME, READNTC, READVOLT,
          WRITEVOLT, READVOLT, READCURRENT, READXFER, READSOFTSTART, READBARCODE}},
        {"current",
         "oprCurr",
         100,
         600,
         {READFW, READBARCODE, READMODEL, READFAULTS, READPOWERFAIL, READRUNTIME, READNTC, READVOLT,
          READCURRENT, WRITECURRENT, READCURRENT, READXFER, READSOFTSTART, READBARCODE}},
        {"transfer",
         "xferAnalogFunctionNum",
         9,
         5,
         {READFW, READBARCODE, READMODEL, READFAULTS, READPOWERFAIL, READRUNTIME, READNTC, READVOLT,
          READCURRENT, READXFER, WRITEXFER, READXFER, READSOFTSTART, READBARCODE}},
        {"softStart",
         "softStartCurr",
         600,
         30,
         {READFW, READBARCODE, READMODEL, READFAULTS, READPOWERFAIL, READRUNTIME, READNTC, READVOLT,
          READCURRENT, READXFER, READSOFTSTART, WRITESOFTSTART, READSOFTSTART, READBARCODE}},
        // "-CR" does not belong on MV5 firmware (wrong 1: the suffix, corrected 0: without)
        {"model",
         "model",
         1,
         0,
         {READFW, READBARCODE, READMODEL, WRITEMODEL, READMODEL, READFAULTS, READPOWERFAIL,
          READRUNTIME, READNTC, READVOLT, READCURRENT, READXFER, READSOFTSTART, READBARCODE}},
    };
    for (const Row &r : rows) {
        QTest::addRow("%s corrected", r.group)
            << r.field << r.wrong << r.corrected << false << r.commands;
        // a driver that keeps the wrong value is written once, not in a loop
        QTest::addRow("%s kept by the driver", r.group)
            << r.field << r.wrong << r.corrected << true << r.commands;
    }
}

void TestReadCycleUnit::correctedGroupIsWrittenOnceAndReadAgain()
{
    QFETCH(QString, field);
    QFETCH(int, wrong);
    QFETCH(int, corrected);
    QFETCH(bool, kept);
    QFETCH(Commands, commands);

    const bool model = field == QLatin1String("model");
    const QString goodModel = QStringLiteral("VQD50W-1200-42");
    DriverProfile p = SimStation::profile("mv5_ntc_crc.json");
    if (model)
        p.model = goodModel + QStringLiteral("-CR");
    else
        QVERIFY(p.setFieldValue(field, wrong));
    SimulatedDriver driver(p);
    ReadCycle cycle;
    DriverParameters d;
    const Conversation c = converse(driver, cycle, d, kept ? QStringList{field} : QStringList());

    QCOMPARE(c.sent, commands);
    QCOMPARE(c.last, ReadCycle::Next::Done);
    QVERIFY(!cycle.correctionPending());
    // the group written back is named after the row's group
    QCOMPARE(cycle.correctedGroups(),
             QStringList{QString::fromLatin1(QTest::currentDataTag()).section(' ', 0, 0)});
    if (model) {
        QCOMPARE(d.modelNumber(), goodModel);
        QCOMPARE(driver.profile().model, kept ? p.model : goodModel);
        return;
    }
    QCOMPARE(d.property(qPrintable(field)).toInt(), corrected);
    int stored = 0;
    QVERIFY(driver.profile().fieldValue(field, &stored));
    QCOMPARE(stored, kept ? wrong : corrected);
    // a soft start still wrong after its correction is written by the next programming run
    QCOMPARE(cycle.softStartWrong(), field == QLatin1String("softStartCurr") && kept);
}

void TestReadCycleUnit::heldCorrectionIsReadAgainNotWritten()
{
    QFETCH(QString, field);
    QFETCH(int, wrong);

    DriverProfile p = SimStation::profile("mv5_ntc_crc.json");
    const bool model = field == QLatin1String("model");
    if (model)
        p.model += QStringLiteral("-CR");
    else
        QVERIFY(p.setFieldValue(field, wrong));
    SimulatedDriver driver(p);
    ReadCycle cycle;
    cycle.holdCorrections(true);
    DriverParameters d;
    const Conversation c = converse(driver, cycle, d, {});

    QCOMPARE(c.last, ReadCycle::Next::Done);
    for (const quint8 cmd : c.sent)
        QVERIFY2(!SettingGroups::byWriteCommand(cmd), qPrintable(QString::number(cmd)));
    // named as a real read would have written it, and the driver keeps its own
    QCOMPARE(cycle.correctedGroups(),
             QStringList{QString::fromLatin1(QTest::currentDataTag()).section(' ', 0, 0)});
    if (model) {
        QCOMPARE(driver.profile().model, p.model);
        return;
    }
    int stored = 0;
    QVERIFY(driver.profile().fieldValue(field, &stored));
    QCOMPARE(stored, wrong);
}

void TestReadCycleUnit::restartedReadMayCorrectAgain()
{
    DriverProfile p = SimStation::profile("mv5_ntc_crc.json");
    QVERIFY(p.setFieldValue(QStringLiteral("oprVolt"), 10));
    SimulatedDriver driver(p);
    ReadCycle cycle;
    DriverParameters d;
    const QStringList keep{QStringLiteral("oprVolt")};
    QCOMPARE(converse(driver, cycle, d, keep).sent.count(WRITEVOLT), 1);
    // the next read (a new firmware answer) is a read of its own
    QCOMPARE(converse(driver, cycle, d, keep).sent.count(WRITEVOLT), 1);

    // a correction in flight when the driver went away is not followed by a re-read
    cycle.restart();
    QByteArray data;
    driver.execute(READVOLT, {}, keep, &data);
    ReadCycle::Family f;
    f.ntcAware = true;
    const ReadCycle::Action a = cycle.take(packet(true, VOLTRESPONSE, data), d, f);
    QCOMPARE(a.next, ReadCycle::Next::Correct);
    cycle.cancelCorrection();
    QCOMPARE(cycle.take(packet(true, ACK, {}), d, f).next, ReadCycle::Next::Nothing);
}

void TestReadCycleUnit::verificationReadStopsAtAnotherBarcode()
{
    const DriverProfile p = SimStation::profile("mv5_ntc_crc.json");
    SimulatedDriver driver(p);
    ReadCycle cycle;
    DriverParameters d;
    cycle.verifyAgainst(QStringLiteral("VQWB00000A00001"));
    const Conversation c = converse(driver, cycle, d);
    QCOMPARE(c.sent, (Commands{READFW, READBARCODE}));
    QCOMPARE(c.last, ReadCycle::Next::IdentityLost);
    QVERIFY2(c.why.contains(p.barcode), qPrintable(c.why));
    QVERIFY2(d.barcode().isEmpty(), "the other driver's barcode never reaches the record");

    // the driver programmed answers: the read goes on to its end
    cycle.verifyAgainst(p.barcode);
    QCOMPARE(converse(driver, cycle, d).last, ReadCycle::Next::Done);
    // an empty barcode is a barcode too
    cycle.verifyAgainst(QString());
    QCOMPARE(converse(driver, cycle, d).last, ReadCycle::Next::IdentityLost);
}

void TestReadCycleUnit::anotherBarcodeAtTheEndStartsOver_data()
{
    QTest::addColumn<int>("swapAt"); // the first command the other driver answers
    QTest::addColumn<bool>("verifying");
    QTest::newRow("before the transfer") << int(READXFER) << false;
    QTest::newRow("before the soft start") << int(READSOFTSTART) << false;
    QTest::newRow("before the model") << int(READMODEL) << false;
    QTest::newRow("verification, before the transfer") << int(READXFER) << true;
}

void TestReadCycleUnit::anotherBarcodeAtTheEndStartsOver()
{
    QFETCH(int, swapAt);
    QFETCH(bool, verifying);
    const DriverProfile a = SimStation::profile("mv5_ntc_crc.json");
    DriverProfile b = a;
    b.barcode = QStringLiteral("VQWB82405A99999");
    // out of the family: a read of b alone would correct it
    QVERIFY(b.setFieldValue(QStringLiteral("oprVolt"), 10));
    SimulatedDriver first(a);
    SimulatedDriver second(b);
    ReadCycle cycle;
    DriverParameters d;
    if (verifying)
        cycle.verifyAgainst(a.barcode);
    Conversation c = converse(first, cycle, d, {}, &second, quint8(swapAt));
    QCOMPARE(c.sent.last(), READBARCODE);
    QCOMPARE(c.last, verifying ? ReadCycle::Next::IdentityLost : ReadCycle::Next::Restart);
    QVERIFY2(c.why.contains(b.barcode) && c.why.contains(a.barcode), qPrintable(c.why));
    QCOMPARE(cycle.step(), 0);
    if (verifying)
        return;
    // nothing of the mixed read counts: the new driver is read and corrected whole
    QVERIFY(!cycle.correctionPending());
    c = converse(second, cycle, d);
    QCOMPARE(c.last, ReadCycle::Next::Done);
    QCOMPARE(c.sent.first(), READFW);
    QCOMPARE(d.barcode(), b.barcode);
    QCOMPARE(int(d.oprVolt()), 42);
}

void TestReadCycleUnit::answersOutsideTheReadAreIgnored()
{
    ReadCycle cycle;
    DriverParameters d;
    const ReadCycle::Family f;
    // an acknowledge without a correction written, a NACK, a short packet
    QCOMPARE(cycle.take(packet(true, ACK, {}), d, f).next, ReadCycle::Next::Nothing);
    QCOMPARE(cycle.take(packet(true, NACK, {}), d, f).next, ReadCycle::Next::Nothing);
    QCOMPARE(cycle.take(TestFrames::hex("0f"), d, f).next, ReadCycle::Next::Nothing);
    QCOMPARE(cycle.step(), 0);
}

QTEST_GUILESS_MAIN(TestReadCycleUnit)
#include "tst_readcycleunit.moc"
