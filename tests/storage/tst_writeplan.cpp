/*
 * Tests WritePlan::plan, which turns either a stored JSON configuration or a set of standing
 * written values into the values to write to a driver. It works from a DriverParameters record as
 * read, a DriverFamily classified from a firmware string, and a Choice of flags. The
 * anonymous-namespace helpers parse "name=value;" strings and look each name up with
 * DriverValues::byName. Results go into the record through store() or into WriteValues through
 * setWritten(), and are read back through written(), with I16 values sign-extended.
 * storedConfiguration checks the expected values, which engineering group is written, the values
 * the configuration always sets, the corrected list, withSoftStart, and that a second plan
 * reproduces the first. valuesAsTheyStand plans from standing values instead.
 */
#include "driverparameters.h"
#include "drivervalues.h"
#include "firmwarefamily.h"
#include "testenvironment.h"
#include "writeplan.h"

#include <QJsonObject>
#include <QtTest>

namespace
{
// Firmware versions of the families, by what the plan sees in them.
const QString MV5 = QStringLiteral("MV5_1.4.0");
const QString MV1 = QStringLiteral("MV1_DIM_2.0");
const QString HP = QStringLiteral("MV5HP_1.0");
const QString DCO = QStringLiteral("MV5DCO_1.0"); // unlisted
const QString CV = QStringLiteral("MV5_CV_1.4.0");
const QString HPCV = QStringLiteral("MV5HP_CV_1.0");
const QString BLANK = QStringLiteral("MV5_Bla_1.0"); // counts as constant voltage

// A constant-current driver as read, its engineering values unlike the configuration's.
const char *const kDriver = "oprCurr=1050;lowmaxCurr=1200;himaxCurr=1400;range=1;"
                            "lowmaxVolt=42;oprVolt=40;himaxVolt=56;openCktVolt=48;"
                            "softStartCurr=30;softStartVolt=5;rstDlyCurr=50;rstDlyVolt=7;"
                            "offsCurr=-3;offsVolt=-2;thermalStbyDly=5000;dimmerStbyDly=30;"
                            "dimSlewRate=500;ntcFunc=0;ntcRel=9000;ntcTop=4000;ntcBot=2000;"
                            "ntcMin=10;xferAnalogFunctionNum=1;xferTriacSetpointMax=8000";
// The same driver on constant-voltage firmware: millivolts.
const char *const kCvVolts = "lowmaxVolt=36000;oprVolt=30000;himaxVolt=48000";

// The engineering values (high-range maximum voltage apart) of the driver and
// of the configuration below.
const char *const kDriverEngineering = "himaxCurr=1400;lowmaxCurr=1200;offsCurr=-3;"
                                       "rstDlyCurr=50;softStartCurr=30;offsVolt=-2;"
                                       "rstDlyVolt=7;softStartVolt=5;openCktVolt=48;"
                                       "thermalStbyDly=5000;dimmerStbyDly=30;dimSlewRate=500";
// Mirrors configuration()'s fields: maxCurrHi 1450 becomes himaxCurr, maxCurr 1250 becomes
// lowmaxCurr, ssCurr 31 becomes softStartCurr, rdVolt 8 becomes rstDlyVolt, ocVolt 50 becomes
// openCktVolt, tsStbDly 4000 becomes thermalStbyDly, and so on.
const char *const kConfigEngineering = "himaxCurr=1450;lowmaxCurr=1250;offsCurr=5;"
                                       "rstDlyCurr=51;softStartCurr=31;offsVolt=4;"
                                       "rstDlyVolt=8;softStartVolt=6;openCktVolt=50;"
                                       "thermalStbyDly=4000;dimmerStbyDly=40;dimSlewRate=400";

// Every value is a JSON string, as a stored configuration holds them, so the plan must convert
// text. For example, "oprCurr=eight hundred" reaches the plan as non-numeric text.
QJsonObject configuration(const QString &overrides)
{
    QJsonObject jo{
        {"type", "VQD50W-1200-42"},
        {"engineering", "Factory"},
        {"oprCurr", "800"},
        {"maxCurr", "1250"},
        {"maxCurrHi", "1450"},
        {"range", "Low"},
        {"oprVolt", "38"},
        {"maxVolt", "44"},
        {"maxVoltHi", "58"},
        {"ocVolt", "50"},
        {"ssCurr", "31"},
        {"ssVolt", "6"},
        {"rdCurr", "51"},
        {"rdVolt", "8"},
        {"offsCurr", "5"},
        {"offsVolt", "4"},
        {"dimSlewRate", "400"},
        {"tsStbDly", "4000"},
        {"dimStbDly", "40"},
        {"ntcFunc", "1"},
        {"ntcRel", "10000"},
        {"ntcTop", "4700"},
        {"ntcBot", "2200"},
        {"ntcMin", "20"},
        {"aFuncNum", "3"},
        {"aOutMin", "100"},
        {"aSpMin", "1.5"},
        {"aSpMax", "9"},
        {"aShOff", "0.6"},
        {"aShOn", "0.8"},
        {"tFuncNum", "65535"},
        {"tOutMin", "100"},
        {"tSpMin", "27"},
        {"tSpMax", "162"},
        {"tShOff", "0"},
        {"tShOn", "0"},
    };
    // Each override is split at its first '=' and replaces the default. For example,
    // "range=High;oprVolt=40000" sets range to "High" and oprVolt to "40000".
    for (const QString &part : overrides.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        jo.insert(part.left(eq), part.mid(eq + 1));
    }
    return jo;
}

// "name=value;…" by the values' record names.
QList<QPair<QByteArray, qlonglong>> assignments(const QString &text)
{
    QList<QPair<QByteArray, qlonglong>> out;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList kv = part.split(QLatin1Char('='));
        // toLongLong() gives 0 for text that is not a number, so a malformed expected entry turns
        // into a check against 0.
        out << qMakePair(kv.value(0).toLatin1(), kv.value(1).toLongLong());
    }
    return out;
}

const DriverValues::Value &valueNamed(const QByteArray &name)
{
    // Every name used in the rows must be a known record name, and the Q_ASSERT checks this in
    // debug builds.
    const DriverValues::Value *v = DriverValues::byName(name.constData());
    Q_ASSERT(v);
    return *v;
}

// The record as read: no firmware version, so no setter corrects what is stored.
void fill(DriverParameters &d, const QString &values)
{
    // A negative value wraps when cast: offsCurr=-3 is stored as quint32 4294967293. written()
    // recovers -3 through its I16 branch.
    for (const auto &a : assignments(values))
        valueNamed(a.first).store(d, quint32(a.second));
}

WriteValues standingValues(const QString &values)
{
    WriteValues w;
    for (const auto &a : assignments(values))
        valueNamed(a.first).setWritten(w, quint32(a.second));
    return w;
}

// A written value as a number (offsets signed).
qlonglong written(const WriteValues &w, const QByteArray &name)
{
    const DriverValues::Value &v = valueNamed(name);
    const quint32 raw = v.written(w);
    // Keeps the low 16 bits and reads them as signed. For example, raw 0xFFFFFFFD becomes quint16
    // 0xFFFD, which becomes qint16 -3.
    return v.type == DriverValues::Type::I16 ? qlonglong(qint16(quint16(raw))) : qlonglong(raw);
}

DriverFamily familyOf(const QString &firmware)
{
    return FirmwareFamily::classify(firmware, true, true);
}

// The 34 values, compared as the driver compares them.
bool sameValues(const WriteValues &a, const WriteValues &b, QString *first)
{
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        // Compares raw written values and stops at the first mismatch, naming it in *first for the
        // failure message.
        if (v.written(a) != v.written(b)) {
            *first = QLatin1String(v.name);
            return false;
        }
    }
    return true;
}
} // namespace

class TestWritePlan : public QObject
{
    Q_OBJECT

private slots:
    void storedConfiguration_data();
    void storedConfiguration();
    void valuesAsTheyStand_data();
    void valuesAsTheyStand();
};

void TestWritePlan::storedConfiguration_data()
{
    QTest::addColumn<QString>("firmware");
    // The columns hold the firmware, the Choice flags, overrides for the record and the
    // configuration, expected values, the expected corrected names in order, and withSoftStart.
    QTest::addColumn<bool>("engineering");    // the configuration's engineering values are written
    QTest::addColumn<bool>("softStartWrong"); // the read found the soft-start group corrected
    QTest::addColumn<QString>("driver");      // over kDriver
    QTest::addColumn<QString>("config");      // over the configuration
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("corrected");
    QTest::addColumn<bool>("withSoftStart");

    // kDriver holds lowmaxVolt 42 and himaxVolt 56, so the low range writes oprVolt 42 and the
    // high range writes 56. oprCurr 800 comes from the configuration, not the driver's 1050.
    const QString lowCC = "oprCurr=800;range=1;oprVolt=42;lowmaxVolt=42;himaxVolt=56";
    const QString highCC = "oprCurr=800;range=2;oprVolt=56;lowmaxVolt=42;himaxVolt=56";
    // constant current: the voltage is the maximum of the range, whatever the configuration says
    QTest::newRow("MV5 keeps its own, low range") << MV5 << false << false << ""
                                                  << "" << lowCC << QStringList() << false;
    QTest::newRow("MV5 keeps its own, high range")
        << MV5 << false << false << ""
        << "range=High" << highCC << QStringList() << false;
    QTest::newRow("single range is the low one")
        << MV5 << false << false << ""
        << "range=Single" << lowCC << QStringList() << false;
    QTest::newRow("range text other than High is the low one")
        << MV5 << false << false << ""
        << "range=high" << lowCC << QStringList() << false;
    // With engineering values chosen, the configuration's maxVolt 44 and maxVoltHi 58 become the
    // maxima and the operating voltage, and withSoftStart turns true.
    QTest::newRow("MV5 factory values, low range")
        << MV5 << true << false << ""
        << ""
        << "oprCurr=800;range=1;oprVolt=44;lowmaxVolt=44;himaxVolt=58" << QStringList() << true;
    QTest::newRow("MV5 factory values, high range")
        << MV5 << true << false << ""
        << "range=High"
        << "oprCurr=800;range=2;oprVolt=58;lowmaxVolt=44;himaxVolt=58" << QStringList() << true;
    QTest::newRow("MV1 keeps its own, high range")
        << MV1 << false << false << ""
        << "range=High" << highCC << QStringList() << false;
    QTest::newRow("HP factory values, low range")
        << HP << true << false << ""
        << ""
        << "oprCurr=800;range=1;oprVolt=44;lowmaxVolt=44;himaxVolt=58" << QStringList() << true;
    QTest::newRow("unlisted family keeps its own") << DCO << false << false << ""
                                                   << "" << lowCC << QStringList() << false;
    // Even without engineering values, a soft-start group corrected at the read makes
    // withSoftStart true.
    QTest::newRow("soft start corrected at the read is written")
        << MV5 << false << true << ""
        << "" << lowCC << QStringList() << true;
    QTest::newRow("operating current that is not a number")
        << MV5 << false << false << ""
        << "oprCurr=eight hundred"
        << "oprCurr=0;range=1;oprVolt=42" << QStringList() << false;

    // constant voltage: the configuration's voltages, never above the maxima
    QTest::newRow("CV keeps its own, voltages from the configuration")
        << CV << false << false << kCvVolts << "oprVolt=40000;maxVolt=30000"
        << "oprVolt=40000;lowmaxVolt=30000;himaxVolt=48000" << QStringList() << false;
    QTest::newRow("CV output at the high-range maximum")
        << CV << false << false << kCvVolts << "oprVolt=48000;maxVolt=48000"
        << "oprVolt=48000;lowmaxVolt=48000" << QStringList() << false;
    // kCvVolts sets himaxVolt to 48000. An output of 48001 is cut to 48000 and reported, while
    // 48000 exactly passes on the row above.
    QTest::newRow("CV output one above the high-range maximum")
        << CV << false << false << kCvVolts << "oprVolt=48001;maxVolt=20000"
        << "oprVolt=48000;lowmaxVolt=20000" << QStringList{"oprVolt"} << false;
    QTest::newRow("CV both above the high-range maximum")
        << CV << false << false << kCvVolts << "oprVolt=50000;maxVolt=52000"
        << "oprVolt=48000;lowmaxVolt=48000" << QStringList{"oprVolt", "lowmaxVolt"} << false;
    QTest::newRow("CV low-range maximum at the output")
        << CV << false << false << kCvVolts << "oprVolt=40000;maxVolt=40000"
        << "oprVolt=40000;lowmaxVolt=40000" << QStringList() << false;
    // The low-range maximum is also limited by the output. 40001 above an output of 40000 becomes
    // 40000 and is reported.
    QTest::newRow("CV low-range maximum one above the output")
        << CV << false << false << kCvVolts << "oprVolt=40000;maxVolt=40001"
        << "oprVolt=40000;lowmaxVolt=40000" << QStringList{"lowmaxVolt"} << false;
    QTest::newRow("CV high range keeps the configuration's output")
        << CV << false << false << kCvVolts << "oprVolt=40000;maxVolt=30000;range=High"
        << "range=2;oprVolt=40000;lowmaxVolt=30000" << QStringList() << false;
    // Without engineering values, the driver's own 48000 is the limit, and the configuration's
    // maxVoltHi 60000 is ignored.
    QTest::newRow("CV keeping its own is limited by its own maximum")
        << CV << false << false << kCvVolts << "oprVolt=50000;maxVolt=30000;maxVoltHi=60000"
        << "oprVolt=48000;lowmaxVolt=30000;himaxVolt=48000" << QStringList{"oprVolt"} << false;
    // With engineering values, the configuration's maxVoltHi 45000 becomes the limit, so 46000 is
    // cut to 45000.
    QTest::newRow("CV factory values are limited by the configuration's maximum")
        << CV << true << false << kCvVolts << "oprVolt=46000;maxVolt=30000;maxVoltHi=45000"
        << "oprVolt=45000;lowmaxVolt=30000;himaxVolt=45000" << QStringList{"oprVolt"} << true;
    QTest::newRow("HP CV above the maximum")
        << HPCV << false << false << kCvVolts << "oprVolt=50000;maxVolt=30000"
        << "oprVolt=48000;lowmaxVolt=30000" << QStringList{"oprVolt"} << false;
    QTest::newRow("blank driver is limited as constant voltage")
        << BLANK << false << false << kCvVolts << "oprVolt=50000;maxVolt=30000"
        << "oprVolt=48000;lowmaxVolt=30000" << QStringList{"oprVolt"} << false;
    // The output is limited to 48000 instead of wrapping to 70000 - 65536 = 4464.
    QTest::newRow("CV output beyond 16 bits is limited, not wrapped")
        << CV << false << false << kCvVolts << "oprVolt=70000;maxVolt=30000"
        << "oprVolt=48000;lowmaxVolt=30000" << QStringList{"oprVolt"} << false;
    QTest::newRow("CV low-range maximum below zero is none")
        << CV << false << false << kCvVolts << "oprVolt=40000;maxVolt=-1"
        << "oprVolt=40000;lowmaxVolt=0" << QStringList() << false;
    QTest::newRow("operating current beyond 16 bits is the most it can be")
        << MV5 << false << false << ""
        << "oprCurr=70000"
        << "oprCurr=65535" << QStringList() << false;
    // Non-numeric text converts to an output of 0. The low-range maximum 30000 then sits above it,
    // so it is cut to 0 and reported.
    QTest::newRow("CV output that is not a number takes the low-range maximum down")
        << CV << false << false << kCvVolts << "oprVolt=fifty;maxVolt=30000"
        << "oprVolt=0;lowmaxVolt=0" << QStringList{"lowmaxVolt"} << false;
}

void TestWritePlan::storedConfiguration()
{
    QFETCH(QString, firmware);
    QFETCH(bool, engineering);
    QFETCH(bool, softStartWrong);
    QFETCH(QString, driver);
    QFETCH(QString, config);
    QFETCH(QString, expected);
    QFETCH(QStringList, corrected);
    QFETCH(bool, withSoftStart);

    DriverParameters d;
    // The row's driver overrides are applied over kDriver, and for constant-voltage rows they
    // replace the voltages with millivolts.
    fill(d, QLatin1String(kDriver));
    fill(d, driver);
    const DriverFamily family = familyOf(firmware);
    WritePlan::Choice choice;
    choice.engineeringValues = engineering;
    choice.softStartWrong = softStartWrong;
    const QJsonObject jo = configuration(config);
    const WritePlan::Plan p = WritePlan::plan(jo, d, family, choice);

    // Only the named values are checked, each with a message giving the actual and expected
    // numbers.
    for (const auto &e : assignments(expected))
        QVERIFY2(written(p.values, e.first) == e.second,
                 qPrintable(QStringLiteral("%1 is %2, not %3")
                                .arg(QLatin1String(e.first))
                                .arg(written(p.values, e.first))
                                .arg(e.second)));
    // the engineering values are the driver's own or the configuration's, all of them
    for (const auto &e :
         assignments(QLatin1String(engineering ? kConfigEngineering : kDriverEngineering)))
        QVERIFY2(written(p.values, e.first) == e.second, e.first.constData());
    // what the configuration always sets reaches the driver as it asked
    QCOMPARE(written(p.values, "ntcRel"), 10000);
    QCOMPARE(written(p.values, "xferAnalogFunctionNum"), 3);
    QCOMPARE(written(p.values, "xferTriacSetpointMax"), 9000);
    QCOMPARE(p.corrected, corrected);
    // WritePlan::corrected recomputes the list from the configuration and the planned values
    // alone, and must agree with what plan() reported.
    QCOMPARE(WritePlan::corrected(jo, p.values, family), corrected);
    QCOMPARE(p.withSoftStart, withSoftStart);

    // a run planned from these values writes them again: configure plans what configDriver planned
    QString differs;
    // Feeding the planned values back through the WriteValues overload, with the same record,
    // family and choice, must give identical values.
    QVERIFY2(sameValues(WritePlan::plan(p.values, d, family, choice).values, p.values, &differs),
             qPrintable(differs));
}

void TestWritePlan::valuesAsTheyStand_data()
{
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<bool>("engineering"); // the standing engineering values are written
    QTest::addColumn<bool>("editorProgram");
    QTest::addColumn<QString>("standing");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("withSoftStart");

    // the program editor's values; its engineering values unlike the driver's
    const QString editor = "oprCurr=700;oprVolt=10;lowmaxVolt=30;himaxVolt=99;softStartCurr=77;"
                           "offsCurr=-9;dimSlewRate=1000;";
    // Only oprCurr 700 comes from the editor. oprVolt follows the driver's low-range maximum of
    // 42, and the engineering values stay the driver's.
    QTest::newRow("editor on a CC driver keeps the driver's engineering values")
        << MV5 << false << true << editor + "range=1"
        << "oprCurr=700;oprVolt=42;lowmaxVolt=42;himaxVolt=56;softStartCurr=30;offsCurr=-3;"
           "dimSlewRate=500"
        << true;
    // Range 0 takes the low-range maximum of 42, and range 3 on the next row takes the high-range
    // maximum of 56.
    QTest::newRow("range 0 is below the high range") << MV5 << false << true << editor + "range=0"
                                                     << "range=0;oprVolt=42" << true;
    QTest::newRow("range 3 takes the high-range maximum")
        << MV5 << false << true << editor + "range=3"
        << "range=3;oprVolt=56" << true;
    // With engineering values chosen and no editor program, the held himaxVolt 99 sets the
    // high-range output, and the held offsets and soft start are written.
    QTest::newRow("NFC fix writes the engineering values it holds")
        << MV5 << true << false << editor + "range=2"
        << "oprVolt=99;lowmaxVolt=30;himaxVolt=99;softStartCurr=77;offsCurr=-9" << true;
    QTest::newRow("NFC fix, low range") << MV1 << true << false << editor + "range=1"
                                        << "oprVolt=30;lowmaxVolt=30" << true;
    // The output of 40000 caps lowmaxVolt at 40000 (from 45000), and the driver's himaxVolt of
    // 48000 replaces the requested 60000.
    QTest::newRow("CV editor keeps its voltages under the driver's maximum")
        << CV << false << true << "oprVolt=40000;lowmaxVolt=45000;himaxVolt=60000;range=1"
        << "oprVolt=40000;lowmaxVolt=40000;himaxVolt=48000" << true;
    QTest::newRow("CV editor above the driver's maximum")
        << CV << false << true << "oprVolt=60000;lowmaxVolt=30000;range=2"
        << "oprVolt=48000;lowmaxVolt=30000;himaxVolt=48000" << true;
    // The held himaxVolt of 46000 is the limit here, so both 47000 values are cut to 46000.
    QTest::newRow("CV NFC fix limited by the maximum it holds")
        << CV << true << false << "oprVolt=47000;lowmaxVolt=47000;himaxVolt=46000;range=1"
        << "oprVolt=46000;lowmaxVolt=46000;himaxVolt=46000" << true;
}

void TestWritePlan::valuesAsTheyStand()
{
    QFETCH(QString, firmware);
    QFETCH(bool, engineering);
    QFETCH(bool, editorProgram);
    QFETCH(QString, standing);
    QFETCH(QString, expected);
    QFETCH(bool, withSoftStart);

    DriverParameters d;
    fill(d, QLatin1String(kDriver));
    const DriverFamily family = familyOf(firmware);
    // Millivolt maxima are loaded only for constant-voltage families, matching what such firmware
    // would report.
    if (family.cvAware)
        fill(d, QLatin1String(kCvVolts));
    WritePlan::Choice choice;
    choice.engineeringValues = engineering;
    choice.editorProgram = editorProgram;
    // Plans from the standing values, the same overload the replanning check in
    // storedConfiguration uses.
    const WritePlan::Plan p = WritePlan::plan(standingValues(standing), d, family, choice);
    for (const auto &e : assignments(expected))
        QVERIFY2(written(p.values, e.first) == e.second,
                 qPrintable(QStringLiteral("%1 is %2, not %3")
                                .arg(QLatin1String(e.first))
                                .arg(written(p.values, e.first))
                                .arg(e.second)));
    QCOMPARE(p.withSoftStart, withSoftStart);
    QVERIFY(p.corrected.isEmpty()); // no configuration to correct
}

NUV_TEST_MAIN(TestWritePlan)
#include "tst_writeplan.moc"
