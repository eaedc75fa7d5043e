/*
 * Checks ProgrammingCheck::verify, which compares the values meant to be written (a WriteValues
 * filled from a record by takeAll) with a record and returns a 64-bit code. Each test fills a
 * record, copies it into WriteValues, and may change one written field. It then checks three
 * things: the code, the names of the differing values that verify puts in an out string, and the
 * duplicate flag passed in and out. Bit 0 marks a test barcode and bit 1 a duplicate. Bits 35 down
 * to 2 stand for the 34 values in a fixed order, the same layout the production log prints.
 */
#include "driverparameters.h"
#include "programmingcheck.h"
#include "testenvironment.h"
#include "writevalues.h"

#include <QApplication>
#include <QtTest>

namespace
{
// A record of a blank driver: its setters store every value as given.
void fill(DriverParameters &r, const QString &barcode)
{
    r.setFrmVersion(QStringLiteral("MV5_Blank"));
    r.setBarcode(barcode);
    r.setModelNumber(QStringLiteral("VQD50W-1200-42"));
    r.setLowmaxCurr(1200);
    r.setOprCurr(900);
    r.setHimaxCurr(1200);
    r.setRange(1);
    r.setLowmaxVolt(42);
    r.setOprVolt(42);
    r.setHimaxVolt(42);
    r.setOpenCktVolt(48);
    r.setSoftStartCurr(30);
    r.setSoftStartVolt(1);
    r.setRstDlyCurr(50);
    r.setRstDlyVolt(2);
    r.setOffsCurr(-3);
    r.setOffsVolt(-4);
    r.setThermalStbyDly(5000);
    r.setDimmerStbyDly(30);
    r.setDimSlewRate(500);
    r.setNtcFunc(1);
    r.setNtcRel(10000);
    r.setNtcTop(4700);
    r.setNtcBot(2200);
    r.setNtcMin(20);
    // The twelve transfer values get 10 to 21 in the order listed, through pointers to their
    // setters. The braced list deduces one pointer type, so every setter in it must share one
    // signature.
    uint v = 10;
    for (auto set :
         {&DriverParameters::setXferAnalogFunctionNum, &DriverParameters::setXferAnalogOutputMin,
          &DriverParameters::setXferAnalogSetpointMin, &DriverParameters::setXferAnalogSetpointMax,
          &DriverParameters::setXferAnalogShutdownOff, &DriverParameters::setXferAnalogShutdownOn,
          &DriverParameters::setXferTriacFunctionNum, &DriverParameters::setXferTriacOutputMin,
          &DriverParameters::setXferTriacSetpointMin, &DriverParameters::setXferTriacSetpointMax,
          &DriverParameters::setXferTriacShutdownOff, &DriverParameters::setXferTriacShutdownOn})
        (r.*set)(v++);
}

// Changes the written value compared under `name`; transfer values differ only
// above their low 16 bits, which must still count.
void change(WriteValues &w, const QString &name)
{
    // 0x10000 is 1 << 16. Adding it leaves the low 16 bits equal, so a comparison cut down to 16
    // bits would see no change and the row would get a zero code.
    const quint32 high = 0x10000;
    // Every other field gets +1. The name maps to the written field even where their names differ:
    // "oprCurr" changes confOprCurr and "lowmaxVolt" changes confLowMaxVolt.
    if (name == "oprCurr")
        w.confOprCurr += 1;
    else if (name == "himaxCurr")
        w.himaxCurr += 1;
    else if (name == "lowmaxCurr")
        w.lowmaxCurr += 1;
    else if (name == "offsCurr")
        w.offsCurr += 1;
    else if (name == "rstDlyCurr")
        w.rstDlyCurr += 1;
    else if (name == "softStartCurr")
        w.softStartCurr += 1;
    else if (name == "oprVolt")
        w.confOprVolt += 1;
    else if (name == "himaxVolt")
        w.himaxVolt += 1;
    else if (name == "lowmaxVolt")
        w.confLowMaxVolt += 1;
    else if (name == "offsVolt")
        w.offsVolt += 1;
    else if (name == "rstDlyVolt")
        w.rstDlyVolt += 1;
    else if (name == "softStartVolt")
        w.softStartVolt += 1;
    else if (name == "range")
        w.confRange += 1;
    else if (name == "openCktVolt")
        w.openCktVolt += 1;
    else if (name == "thermalStbyDly")
        w.thermalStbyDly += 1;
    else if (name == "dimmerStbyDly")
        w.dimmerStbyDly += 1;
    else if (name == "dimSlewRate")
        w.dimSlewRate += 1;
    else if (name == "xferAnalogFunctionNum")
        w.confXferAnalogFunctionNum += high;
    else if (name == "xferAnalogSetpointMin")
        w.confXferAnalogSetpointMin += high;
    else if (name == "xferAnalogSetpointMax")
        w.confXferAnalogSetpointMax += high;
    else if (name == "xferAnalogOutputMin")
        w.confXferAnalogOutputMin += high;
    else if (name == "xferAnalogShutdownOff")
        w.confXferAnalogShutdownOff += high;
    else if (name == "xferAnalogShutdownOn")
        w.confXferAnalogShutdownOn += high;
    else if (name == "xferTriacFunctionNum")
        w.confXferTriacFunctionNum += high;
    else if (name == "xferTriacSetpointMin")
        w.confXferTriacSetpointMin += high;
    else if (name == "xferTriacSetpointMax")
        w.confXferTriacSetpointMax += high;
    else if (name == "xferTriacOutputMin")
        w.confXferTriacOutputMin += high;
    else if (name == "xferTriacShutdownOff")
        w.confXferTriacShutdownOff += high;
    else if (name == "xferTriacShutdownOn")
        w.confXferTriacShutdownOn += high;
    else if (name == "ntcFunc")
        w.confNtcFunc += 1;
    else if (name == "ntcRel")
        w.confNtcRel += 1;
    else if (name == "ntcTop")
        w.confNtcTop += 1;
    else if (name == "ntcBot")
        w.confNtcBot += 1;
    else if (name == "ntcMin")
        w.confNtcMin += 1;
    else
        QFAIL("unknown value name");
}
} // namespace

class TestProgrammingCheck : public QObject
{
    Q_OBJECT

private slots:
    void allEqual_data();
    void allEqual();
    void oneMismatch_data();
    void oneMismatch();
};

void TestProgrammingCheck::allEqual_data()
{
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<bool>("duplicate");
    QTest::addColumn<quint64>("result");
    // A clean barcode gives 0 and a duplicate 2. "TEST" or "test" anywhere, or an empty barcode,
    // gives 1 even with the duplicate flag set, since a test barcode drops the duplicate bit.
    // "Test" in mixed case counts as a real barcode.
    QTest::newRow("clean") << "VQWB82405A00417" << false << quint64(0);
    QTest::newRow("duplicate") << "VQWB82405A00417" << true << quint64(2);
    QTest::newRow("test barcode") << "EWXXXXXXXXXXXXATEST1" << false << quint64(1);
    QTest::newRow("TEST inside, never duplicate") << "VQWTEST5A00417" << true << quint64(1);
    QTest::newRow("test in lower case") << "VQWtest5A00417" << true << quint64(1);
    QTest::newRow("empty barcode") << "" << true << quint64(1);
    QTest::newRow("Test in mixed case is a real barcode")
        << "VQWTest5A00417" << false << quint64(0);
}

void TestProgrammingCheck::allEqual()
{
    QFETCH(QString, barcode);
    QFETCH(bool, duplicate);
    QFETCH(quint64, result);
    DriverParameters r;
    fill(r, barcode);
    WriteValues w;
    // takeAll copies every value from the record, so before any change the written and read values
    // agree field for field.
    w.takeAll(r);
    // names starts non-empty, so the test shows that verify clears it when nothing differs rather
    // than leaving it unwritten.
    QString names = QStringLiteral("stale");
    // dup goes in as the row's flag and comes out changed: verify must clear it whenever bit 0 is
    // set.
    bool dup = duplicate;
    QCOMPARE(ProgrammingCheck::verify(w, r, &dup, &names), result);
    QVERIFY(names.isEmpty());
    if (result & 1)
        QVERIFY(!dup);
}

void TestProgrammingCheck::oneMismatch_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bit");
    const QStringList order = {"oprCurr",
                               "himaxCurr",
                               "lowmaxCurr",
                               "offsCurr",
                               "rstDlyCurr",
                               "softStartCurr",
                               "oprVolt",
                               "himaxVolt",
                               "lowmaxVolt",
                               "offsVolt",
                               "rstDlyVolt",
                               "softStartVolt",
                               "range",
                               "openCktVolt",
                               "thermalStbyDly",
                               "dimmerStbyDly",
                               "dimSlewRate",
                               "xferAnalogFunctionNum",
                               "xferAnalogSetpointMin",
                               "xferAnalogSetpointMax",
                               "xferAnalogOutputMin",
                               "xferAnalogShutdownOff",
                               "xferAnalogShutdownOn",
                               "xferTriacFunctionNum",
                               "xferTriacSetpointMin",
                               "xferTriacSetpointMax",
                               "xferTriacOutputMin",
                               "xferTriacShutdownOff",
                               "xferTriacShutdownOn",
                               "ntcFunc",
                               "ntcRel",
                               "ntcTop",
                               "ntcBot",
                               "ntcMin"};
    // Row i expects bit 35 - i: oprCurr, first, is bit 35 and ntcMin, the 34th, is bit 2, leaving
    // bits 0 and 1 for the barcode.
    for (int i = 0; i < order.size(); ++i)
        QTest::newRow(qPrintable(order.at(i))) << order.at(i) << 35 - i;
}

void TestProgrammingCheck::oneMismatch()
{
    QFETCH(QString, name);
    QFETCH(int, bit);
    DriverParameters r;
    fill(r, QStringLiteral("VQWB82405A00417"));
    WriteValues w;
    w.takeAll(r);
    // Only the named field differs, so the code must be that one bit and names exactly that one
    // name.
    change(w, name);
    bool dup = false;
    QString names;
    QCOMPARE(ProgrammingCheck::verify(w, r, &dup, &names), quint64(1) << bit);
    QCOMPARE(names, name);
    // with a test barcode the finding stays and bit 0 joins it
    r.setBarcode(QStringLiteral("EWXXXXXXXXXXXXATEST1"));
    // The duplicate flag is set again so the result shows bit 1 stays clear under a test barcode
    // while the mismatch bit is kept.
    dup = true;
    QCOMPARE(ProgrammingCheck::verify(w, r, &dup, &names), (quint64(1) << bit) | 1u);
}

NUV_TEST_MAIN(TestProgrammingCheck)
#include "tst_programmingcheck.moc"
