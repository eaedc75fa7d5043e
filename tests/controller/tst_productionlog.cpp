/*
 * Checks the production log's fixed CSV header, the row written for one driver, and the verdict
 * words built from a 64-bit result code. In that code, bit 0 marks a test barcode, bit 1 a
 * duplicate, and higher bits values read back differently. DriverVerdict is checked as well; it
 * combines that code with how the duplicate check went into a logged word and a kind name. The
 * last tests create a lot's log in a temporary folder. There, createLog changes the name it was
 * given when that file name is taken, and reports through an out string why it could not write.
 * Every check compares exact strings, so column order and punctuation are fixed by these tests.
 */
#include "driverparameters.h"
#include "driververdict.h"
#include "productionlog.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// A blank driver (its setters store every value as given) whose 34 values are
// all different: each number carries its column, so a swapped or dropped
// column shows in the row.
void fillDistinct(DriverParameters &r)
{
    // Each numeric value is 1000 plus its 1-based column in the header: Operating Current is
    // column 6 and gets 1006, so a value that lands in another column reads as that column's
    // number. The offsets are negative (-9, -15) so their sign is printed too.
    r.setFrmVersion(QStringLiteral("MV5_Blank"));
    r.setBarcode(QStringLiteral("VQWB82405A00417"));
    r.setModelNumber(QStringLiteral("VQD50W-1200-42"));
    r.setOprCurr(1006);
    r.setHimaxCurr(1007);
    r.setLowmaxCurr(1008);
    r.setOffsCurr(-9);
    r.setRstDlyCurr(1010);
    r.setSoftStartCurr(1011);
    r.setOprVolt(1012);
    r.setHimaxVolt(1013);
    r.setLowmaxVolt(1014);
    r.setOffsVolt(-15);
    r.setRstDlyVolt(1016);
    r.setSoftStartVolt(1017);
    // Range is stored as 2 here and logged as "High", while 0 is logged as "Low". The value is not
    // printed as a number, so column 18 breaks the 1000-plus pattern.
    r.setRange(2);
    r.setOpenCktVolt(1019);
    r.setThermalStbyDly(1020);
    r.setDimmerStbyDly(1021);
    r.setDimSlewRate(1022);
    r.setXferAnalogFunctionNum(1023);
    r.setXferAnalogSetpointMin(1024);
    r.setXferAnalogSetpointMax(1025);
    r.setXferAnalogOutputMin(1026);
    r.setXferAnalogShutdownOff(1027);
    r.setXferAnalogShutdownOn(1028);
    r.setXferTriacFunctionNum(1029);
    r.setXferTriacSetpointMin(1030);
    r.setXferTriacSetpointMax(1031);
    r.setXferTriacOutputMin(70032); // above 16 bits: logged whole
    r.setXferTriacShutdownOff(1033);
    r.setXferTriacShutdownOn(1034);
    r.setNtcFunc(1035);
    r.setNtcRel(1036);
    r.setNtcTop(1037);
    r.setNtcBot(1038);
    r.setNtcMin(1039);
}
} // namespace

class TestProductionLog : public QObject
{
    Q_OBJECT

private slots:
    void header();
    void rowOfADriverWithAllValuesDifferent();
    void verdicts_data();
    void verdicts();
    void verdictsOfALotDriver_data();
    void verdictsOfALotDriver();
    void aLogNameTakenGivesTheNewLotItsOwnFile_data();
    void aLogNameTakenGivesTheNewLotItsOwnFile();
    void aLogThatCannotBeCreatedIsSaid();
};

void TestProductionLog::header()
{
    // Compared whole: 40 names, from Date and Time through the 34 value columns to the verdict, in
    // the order buildRow writes them.
    QCOMPARE(ProductionLog::header(),
             QStringLiteral(
                 "Date,Time,Barcode,Model,Firmware,Operating Current,HiRange Max Current,"
                 "LowRange Max Current,HiCurrent Offset,Current Start Delay,Current Soft Start,"
                 "Operating Voltage,HiRange Max Voltage,LowRange Max Voltage,Voltage Offset,"
                 "Voltage Start Delay,Voltage Soft Start,Range,Open Circuit Volt,Thermal Reboot,"
                 "Triac Dim Slew-Rate,0-10V Dim Slew-Rate,0-10V Xfer Function,0-10V Min Point,"
                 "0-10V Max Point,0-10V Out Min,0-10V Off Point,0-10V On Point,"
                 "TRIAC Xfer Function,TRIAC Min Point,TRIAC Max Point,TRIAC Out Min,"
                 "TRIAC Off Point,TRIAC On Point,NTC Functionality,NTC Recovery,NTC Top Trigger,"
                 "NTC Bot Trigger,Min Throttle,Pass/Fail (Checksum"));
}

void TestProductionLog::rowOfADriverWithAllValuesDifferent()
{
    DriverParameters r;
    fillDistinct(r);
    // The expected row shows the date as weekday, month name, day without a leading zero and year,
    // and the time as hh:mm:ss.
    const QDateTime when(QDate(2026, 12, 5), QTime(12, 4, 20));
    // "oprCurr" read back differently: bit 35 of the code
    const quint64 code = quint64(1) << 35;
    // The verdict column writes the code in binary, highest set bit first: 1 << 35 gives a 1
    // followed by 35 zeros, 36 digits. A code holding only mismatch bits gets no reason after the
    // parentheses.
    QCOMPARE(ProductionLog::buildRow(r, code, when),
             QStringLiteral("Sat Dec 5 2026,12:04:20,VQWB82405A00417,VQD50W-1200-42,MV5_Blank,"
                            "1006,1007,1008,-9,1010,1011,1012,1013,1014,-15,1016,1017,High,"
                            "1019,1020,1021,1022,1023,1024,1025,1026,1027,1028,1029,1030,1031,"
                            "70032,1033,1034,1035,1036,1037,1038,1039,"
                            "Fail: (100000000000000000000000000000000000)"));

    // a single-range driver is logged as "Low"
    r.setRange(0);
    // Only the range column is checked here, together with its neighbours on both sides, so the
    // match cannot come from another column.
    QVERIFY(
        ProductionLog::buildRow(r, 0, when).contains(QLatin1String(",-15,1016,1017,Low,1019,")));
}

void TestProductionLog::verdicts_data()
{
    QTest::addColumn<quint64>("code");
    QTest::addColumn<QString>("verdict");
    // Expected words by code: 0 is "Pass" and 1 adds "Invalid Barcode". For 3 only bit 0 shows, so
    // a test barcode hides its duplicate bit. 2 adds "Duplicate Barcode". Once bit 2 or above is
    // set, as in 4 and 6, the binary is written alone.
    QTest::newRow("clean") << quint64(0) << "Pass";
    QTest::newRow("test barcode") << quint64(1) << "Fail: (1), Invalid Barcode";
    QTest::newRow("test and duplicate") << quint64(3) << "Fail: (1), Invalid Barcode";
    QTest::newRow("duplicate") << quint64(2) << "Fail: (10), Duplicate Barcode";
    QTest::newRow("ntcMin read back differently") << quint64(4) << "Fail: (100)";
    QTest::newRow("mismatch and duplicate") << quint64(6) << "Fail: (110)";
}

void TestProductionLog::verdicts()
{
    QFETCH(quint64, code);
    QFETCH(QString, verdict);
    QCOMPARE(ProductionLog::verdict(code), verdict);
}

void TestProductionLog::verdictsOfALotDriver_data()
{
    using C = DriverVerdict::DuplicateCheck;
    // The check is carried as int in the table; verdictsOfALotDriver turns it back with
    // DriverVerdict::DuplicateCheck(check).
    QTest::addColumn<quint64>("code");
    QTest::addColumn<int>("check");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("kind");
    QTest::newRow("pass") << quint64(0) << int(C::Made) << "Pass"
                          << "pass";
    // A skipped look-up is added in parentheses after the word, on a pass and on a failure alike.
    QTest::newRow("pass, look-up skipped")
        << quint64(0) << int(C::Skipped) << "Pass (duplicate check skipped)"
        << "pass";
    QTest::newRow("test barcode") << quint64(1) << int(C::Made) << "Fail: (1), Invalid Barcode"
                                  << "no-barcode";
    QTest::newRow("duplicate") << quint64(2) << int(C::Made) << "Fail: (10), Duplicate Barcode"
                               << "duplicate";
    // the operator did not let it through without the look-up
    QTest::newRow("duplicate check declined")
        << quint64(2) << int(C::Declined) << "Fail: (10), Duplicate check not made"
        << "duplicate-not-checked";
    QTest::newRow("mismatch, look-up skipped")
        << quint64(4) << int(C::Skipped) << "Fail: (100) (duplicate check skipped)"
        << "mismatch";
    // Code 3 gives the invalid-barcode word but the kind "mismatch", as 6 does: the kind is
    // no-barcode or duplicate only when that bit is the only one set.
    QTest::newRow("test and duplicate")
        << quint64(3) << int(C::Made) << "Fail: (1), Invalid Barcode"
        << "mismatch";
    QTest::newRow("mismatch and duplicate") << quint64(6) << int(C::Made) << "Fail: (110)"
                                            << "mismatch";
}

void TestProductionLog::verdictsOfALotDriver()
{
    QFETCH(quint64, code);
    QFETCH(int, check);
    QFETCH(QString, word);
    QFETCH(QString, kind);
    // The verdict is built from the code and the check alone. Its word and kind are then read from
    // it, and name maps the kind to the hyphenated string compared here.
    const DriverVerdict v(code, DriverVerdict::DuplicateCheck(check));
    QCOMPARE(v.word(), word);
    QCOMPARE(DriverVerdict::name(v.kind()), kind);
}

NUV_TEST_MAIN(TestProductionLog)
#include "tst_productionlog.moc"

void TestProductionLog::aLogNameTakenGivesTheNewLotItsOwnFile_data()
{
    // An entry ending in '/' is made as a folder rather than a file, so a folder holding the log's
    // file name must also count as taken.
    QTest::addColumn<QStringList>("taken"); // what the folder holds already
    QTest::addColumn<QString>("expected");
    // name goes in and out. createLog leaves it as given when the file is free; otherwise, per
    // these rows, it appends " (2)" or " (3)", the next number past those taken.
    QTest::newRow("free") << QStringList() << QStringLiteral("L-1-Mon");
    QTest::newRow("another station's log")
        << QStringList{QStringLiteral("L-1-Mon.csv")} << QStringLiteral("L-1-Mon (2)");
    QTest::newRow("two taken") << QStringList{QStringLiteral("L-1-Mon.csv"),
                                              QStringLiteral("L-1-Mon (2).csv")}
                               << QStringLiteral("L-1-Mon (3)");
    QTest::newRow("a folder of that name")
        << QStringList{QStringLiteral("L-1-Mon.csv/")} << QStringLiteral("L-1-Mon (2)");
}

void TestProductionLog::aLogNameTakenGivesTheNewLotItsOwnFile()
{
    QFETCH(QStringList, taken);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QMap<QString, QByteArray> before;
    for (const QString &t : taken) {
        if (t.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(dir.path()).mkdir(t));
            continue;
        }
        QFile f(dir.filePath(t));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Every existing file gets the same content, which is kept so the test can show createLog
        // neither overwrote nor appended to it.
        const QByteArray other = "Lot configuration for Lot - L-1 of 3 drivers started.\n";
        f.write(other);
        before.insert(t, other);
    }
    QString name = QStringLiteral("L-1-Mon");
    QString why;
    // why explains a failure, so it serves as the message when createLog returns false.
    QVERIFY2(ProductionLog::createLog(dir.path(), name, QStringLiteral("first"), &why),
             qPrintable(why));
    QCOMPARE(name, expected);
    QFile mine(ProductionLog::filePath(dir.path(), name));
    QVERIFY(mine.open(QIODevice::ReadOnly));
    // The new log holds exactly the given first line plus a newline.
    QCOMPARE(mine.readAll(), QByteArray("first\n"));
    // the other lots' logs are as they were
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        QFile f(dir.filePath(it.key()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), it.value());
    }
}

void TestProductionLog::aLogThatCannotBeCreatedIsSaid()
{
    QTemporaryDir dir;
    QString name = QStringLiteral("L-2-Mon");
    QString why;
    // the data folder is not there: nothing to take another name in
    QVERIFY(!ProductionLog::createLog(dir.filePath(QStringLiteral("gone")), name,
                                      QStringLiteral("first"), &why));
    // A failure must say why and must leave name untouched, so the caller still holds the lot's
    // original name.
    QVERIFY(!why.isEmpty());
    QCOMPARE(name, QStringLiteral("L-2-Mon"));
}
