/*
 * Checks, row by row with QtTest, how a DriverParameters record checks and corrects each setting
 * against its firmware family and model, how model numbers are normalised and signalled, how
 * FirmwareFamily::classify reads a firmware name, and how ModelRules::apply adjusts two flags from
 * the model. Each data function fills a table and its paired test function runs once per row. The
 * setter tests share one order of calls: clear the family, preset values, set firmware, barcode
 * and model, then connect recorders and call the setter under test. Signals are caught by lambdas
 * that append names to a list, and "name=value" strings both preset and verify properties.
 */
#include "testenvironment.h"

#include "driverparameters.h"
#include "firmwarefamily.h"
#include "modelrules.h"

#include <QtTest>

namespace
{

// Default model for the setter rows; most corrected values below come from its two numbers, e.g. a
// wrong lowmaxCurr becomes 1000 and the operating current is reset to half of it, 500.
const QString M = QStringLiteral("VQD50W-1000-42"); // model current 1000, voltage 42

// Firmware versions by what the rules see in them.
const QString STD = QStringLiteral("MV5_1.4.0");     // listed, gates "MV5_" and "MV5" hold
// Setters with no CV test (oprCurr, range, xferAnalogSetpointMin, xferTriacFunctionNum) still
// correct under this name, so its rows show which checks respect the CV gate.
const QString CVF = QStringLiteral("MV5_CV_1.4.0");  // constant voltage: every gate fails
// Passes the "MV5" gate, so "MV5"-gated checks correct it silently and set fixNFC instead of
// emitting their signal; "MV5_"-gated checks leave its values as written.
const QString DCO = QStringLiteral("MV5DCO_1.0");    // unlisted: "MV5" but not "MV5_"
const QString MV1 = QStringLiteral("MV1_DIM_2.0");   // listed, no "MV5"
// Lacks "MV5_", so rows with an "MV5_" precondition keep whatever is written under it.
const QString HPL = QStringLiteral("MV5HP_1.0");     // listed, "HP", no "MV5_"
const QString HPU = QStringLiteral("MV5DCOHP_1.0");  // unlisted, "HP"
const QString HPCV = QStringLiteral("MV5HP_CV_1.0"); // "HP" on constant voltage
const QString HPX = QStringLiteral("MV1_HP_2.0");    // "HP" without "MV5"
// Lower-case "hp" passes only the triac shutdown gates; the upper-case "HP" gates treat it as
// having no HP.
const QString hpl = QStringLiteral("MV5_hp_1.0");    // listed, lower-case "hp"
const QString hpu = QStringLiteral("MV5DCO_hp_1.0"); // unlisted, lower-case "hp"
const QString hpx = QStringLiteral("MV1_hp_2.0");    // "hp" without "MV5"
const QString HP5 = QStringLiteral("MV5_HP_1.0");    // listed, "MV5_" and "HP"
// Although it contains "MV5", rows under this name expect every checked value to be kept and no
// signal, including nfcWrong.
const QString BLA = QStringLiteral("MV5_Bla_1.0");   // blank driver
// With a B6 barcode this version counts as a revision A/B board; STD, version 1.4.0, does not.
const QString REV = QStringLiteral("MV5_1.3.0");     // firmware of the revision A/B boards

// Barcode whose last 12 characters start with board revision B6, made in Zhuhai.
const QString VQW_B6 = QStringLiteral("VQWB62524A12345");
// Same shape as VQW_B6 but a D1 revision, which the rows treat as not revision A/B: curve 1 stays
// allowed and 160 keeps its value.
const QString VQW_D1 = QStringLiteral("VQWD12524A12345");

// Every no-argument signal of the record paired with its name; the name is what the "emitted"
// columns list, so a new signal must be added here or its emissions go unrecorded. The
// member-pointer type only fits signals without parameters.
const QList<QPair<void (DriverParameters::*)(), QString>> &allSignals()
{
    using D = DriverParameters;
    // Built once on first call and returned by reference, so each connection reads the same
    // lasting list.
    static const QList<QPair<void (D::*)(), QString>> list = {
        {&D::parametersChanged, "parametersChanged"},
        {&D::takeSoftStartWrong, "takeSoftStartWrong"},
        {&D::takeXFRWrong, "takeXFRWrong"},
        {&D::takeNTCWrong, "takeNTCWrong"},
        {&D::takeProgramVoltageWrong, "takeProgramVoltageWrong"},
        {&D::takeProgramCurrentWrong, "takeProgramCurrentWrong"},
        {&D::nfcWrong, "nfcWrong"},
        {&D::specialORBIRange, "specialORBIRange"},
        {&D::normalCurrentRange, "normalCurrentRange"},
        {&D::modelNumberWrong, "modelNumberWrong"},
        {&D::revBDiodeDrop, "revBDiodeDrop"},
        {&D::noRevBDiodeDrop, "noRevBDiodeDrop"},
        {&D::foundRevAorB, "foundRevAorB"},
        {&D::notFoundRevAorB, "notFoundRevAorB"},
    };
    // Fourteen entries; order here does not matter, since the recorded order is the order of
    // emission.
    return list;
}

// Every signal of the record appends its name to `seen`, in the receiver's
// handler, the way the controller's slots raise their flags.
void recordSignals(DriverParameters &rec, QObject *receiver, QStringList &seen)
{
    // One connection per signal, so a test sees every emission, including ones it did not expect.
    for (const auto &s : allSignals()) {
        // Copied so the lambda owns the name it appends.
        const QString name = s.second;
        // Same-thread auto connection runs the lambda directly inside the emit; the receiver ends
        // the connection when it is destroyed, and seen is captured by reference, so it must
        // outlive every emission.
        QObject::connect(&rec, s.first, receiver, [&seen, name] { seen << name; });
    }
}

// "name=value;name=value" property writes (or checks).
QList<QPair<QByteArray, qlonglong>> assignments(const QString &text)
{
    // Pairs of property name and value, in text order, so checks and presets run in the order
    // written.
    QList<QPair<QByteArray, qlonglong>> out;
    // Empty parts are skipped, so an empty string gives no assignments and a trailing ";" is
    // harmless.
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // A part without "=" yields an empty second field, which toLongLong turns into 0.
        const QStringList kv = part.split(QLatin1Char('='));
        // Example: "lowmaxCurr=1000;oprCurr=0" gives ("lowmaxCurr", 1000) then ("oprCurr", 0);
        // only the name is trimmed.
        out << qMakePair(kv.value(0).trimmed().toLatin1(), kv.value(1).toLongLong());
    }
    return out;
}

// Turns a comma list of signal names into the list compared against the recorded emissions.
QStringList names(const QString &commaList)
{
    // An empty list string gives an empty list, which is how a row says no signal may be emitted.
    return commaList.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

// Values a driver's family allows: settings checked and corrected against the
// family and the model's rules, and how firmware and model names tell them.
class TestValuesTheFamilyAllows : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs each test slot once per row added by the slot of the same name with "_data".
    void validatingSetters_data();
    void validatingSetters();
    void unlistedCorrectionsToldBySlewRate();
    void modelNumber_data();
    void modelNumber();
    void classifyFirmware_data();
    void classifyFirmware();
    void modelRules_data();
    void modelRules();
};

// Each row writes one property through the meta-object and states the stored values and the
// ordered signals expected afterwards, plus fixNFC.
void TestValuesTheFamilyAllows::validatingSetters_data()
{
    QTest::addColumn<QString>("fw");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("setup");  // values stored before, with no family set
    QTest::addColumn<QString>("setter"); // property written
    QTest::addColumn<qlonglong>("value");
    QTest::addColumn<QString>("expect");  // values stored afterwards
    QTest::addColumn<QString>("emitted"); // signals, in order
    // Expected fixNFC after the write; true in rows where an unlisted family had a value corrected
    // silently.
    QTest::addColumn<bool>("fixNFC");

    // Values are streamed in addColumn order, which must stay in step with the columns above;
    // setup, model and barcode default to none, M and no barcode.
    auto row = [](const char *name, const QString &fw, const char *setter, qlonglong value,
                  const char *expect, const char *emitted, bool nfc, const char *setup = "",
                  const QString &model = M, const QString &barcode = QString()) {
        QTest::newRow(name) << fw << model << barcode << QString::fromLatin1(setup)
                            << QString::fromLatin1(setter) << value << QString::fromLatin1(expect)
                            << QString::fromLatin1(emitted) << nfc;
    };
    // Short names for the signal each group of setters emits when it corrects a value.
    const char *I = "takeProgramCurrentWrong";
    const char *V = "takeProgramVoltageWrong";
    const char *S = "takeSoftStartWrong";
    const char *X = "takeXFRWrong";

    // lowmaxCurr: equals model current; gate "MV5_"
    row("lowmaxCurr valid", STD, "lowmaxCurr", 1000, "lowmaxCurr=1000;oprCurr=0", "", false);
    // 1001 differs from the model current 1000, so it is stored as 1000 and oprCurr reset to 500;
    // in the valid row oprCurr keeps its default 0.
    row("lowmaxCurr wrong", STD, "lowmaxCurr", 1001, "lowmaxCurr=1000;oprCurr=500", I, false);
    // The CV gate fails, so neither the value nor oprCurr is touched.
    row("lowmaxCurr CV gate", CVF, "lowmaxCurr", 1001, "lowmaxCurr=1001;oprCurr=0", "", false);
    // Only lowmaxCurr is checked here, since an unlisted family does not reach this correction.
    row("lowmaxCurr unlisted", DCO, "lowmaxCurr", 1001, "lowmaxCurr=1001", "", false);
    row("lowmaxCurr blank", BLA, "lowmaxCurr", 1001, "lowmaxCurr=1001", "", false);
    // The current field "ABCD" is not a number, so the model current is 0; 1000 no longer matches
    // and is corrected to 0, with oprCurr to half of 0.
    row("lowmaxCurr model not a number", STD, "lowmaxCurr", 1000, "lowmaxCurr=0;oprCurr=0", I,
        false, "", QStringLiteral("VQD50W-ABCD-42"));

    // oprCurr: lowmaxCurr/5 <= v <= lowmaxCurr; precondition "MV5_", no CV test
    row("oprCurr low edge", STD, "oprCurr", 200, "oprCurr=200", "", false, "lowmaxCurr=1000");
    row("oprCurr high edge", STD, "oprCurr", 1000, "oprCurr=1000", "", false, "lowmaxCurr=1000");
    // A value out of range is reset to half of lowmaxCurr, 500.
    row("oprCurr below", STD, "oprCurr", 199, "oprCurr=500", I, false, "lowmaxCurr=1000");
    row("oprCurr above", STD, "oprCurr", 1001, "oprCurr=500", I, false, "lowmaxCurr=1000");
    // Corrected even under the CV firmware, since this setter has no CV test.
    row("oprCurr CV no test", CVF, "oprCurr", 199, "oprCurr=500", I, false, "lowmaxCurr=1000");
    // HPL lacks "MV5_", so the check is skipped and 199 is kept.
    row("oprCurr precondition", HPL, "oprCurr", 199, "oprCurr=199", "", false, "lowmaxCurr=1000");
    row("oprCurr unlisted", DCO, "oprCurr", 199, "oprCurr=199", "", false, "lowmaxCurr=1000");
    row("oprCurr blank", BLA, "oprCurr", 199, "oprCurr=199", "", false, "lowmaxCurr=1000");

    // himaxCurr: equals model current; gate "MV5_"; oprCurr from lowmaxCurr
    row("himaxCurr valid", STD, "himaxCurr", 1000, "himaxCurr=1000;oprCurr=0", "", false,
        "lowmaxCurr=800");
    // 999 is corrected to the model current 1000, but oprCurr comes from lowmaxCurr: 800 / 2 =
    // 400.
    row("himaxCurr wrong", STD, "himaxCurr", 999, "himaxCurr=1000;oprCurr=400", I, false,
        "lowmaxCurr=800");
    // CV gate fails: value kept and oprCurr left alone.
    row("himaxCurr CV gate", CVF, "himaxCurr", 999, "himaxCurr=999", "", false, "lowmaxCurr=800");
    // Unlisted family: no correction and no signal.
    row("himaxCurr unlisted", DCO, "himaxCurr", 999, "himaxCurr=999", "", false);

    // range: 1 or 2; precondition "MV5_", no CV test
    row("range 1", STD, "range", 1, "range=1", "", false);
    row("range 2", STD, "range", 2, "range=2", "", false);
    // 0 falls below the allowed pair and is reset to 1.
    row("range 0", STD, "range", 0, "range=1", I, false);
    row("range 3", STD, "range", 3, "range=1", I, false);
    // Corrected under CV firmware too: no CV test for range.
    row("range CV no test", CVF, "range", 3, "range=1", I, false);
    // MV1 fails the "MV5_" precondition, so 3 is kept.
    row("range precondition", MV1, "range", 3, "range=3", "", false);
    row("range unlisted", DCO, "range", 3, "range=3", "", false);

    // lowmaxVolt: equals model voltage; gate "MV5_"; oprVolt follows
    row("lowmaxVolt valid", STD, "lowmaxVolt", 42, "lowmaxVolt=42;oprVolt=0", "", false);
    // Unlike the current setters, oprVolt is reset to the full voltage: 43 becomes 42 and oprVolt
    // 42.
    row("lowmaxVolt wrong", STD, "lowmaxVolt", 43, "lowmaxVolt=42;oprVolt=42", V, false);
    // CV gate fails: 43 kept and oprVolt untouched.
    row("lowmaxVolt CV gate", CVF, "lowmaxVolt", 43, "lowmaxVolt=43;oprVolt=0", "", false);
    row("lowmaxVolt unlisted", DCO, "lowmaxVolt", 43, "lowmaxVolt=43", "", false);
    // The voltage field "4x2" is not a number, so the model voltage is 0 and 42 is corrected to 0.
    row("lowmaxVolt model not a number", STD, "lowmaxVolt", 42, "lowmaxVolt=0;oprVolt=0", V, false,
        "", QStringLiteral("VQD50W-1000-4x2"));

    // oprVolt: lowmaxVolt/2 <= v <= lowmaxVolt; precondition "MV5_"; gate "MV5"
    row("oprVolt low edge", STD, "oprVolt", 21, "oprVolt=21", "", false, "lowmaxVolt=42");
    row("oprVolt high edge", STD, "oprVolt", 42, "oprVolt=42", "", false, "lowmaxVolt=42");
    // Out of range resets to lowmaxVolt itself, 42.
    row("oprVolt below", STD, "oprVolt", 20, "oprVolt=42", V, false, "lowmaxVolt=42");
    row("oprVolt above", STD, "oprVolt", 43, "oprVolt=42", V, false, "lowmaxVolt=42");
    // This setter does respect the CV gate, unlike oprCurr.
    row("oprVolt CV gate", CVF, "oprVolt", 20, "oprVolt=20", "", false, "lowmaxVolt=42");
    // DCO lacks "MV5_", so the precondition stops the check.
    row("oprVolt precondition", DCO, "oprVolt", 20, "oprVolt=20", "", false, "lowmaxVolt=42");

    // himaxVolt: equals model voltage; gate "MV5_"; oprVolt from lowmaxVolt
    row("himaxVolt valid", STD, "himaxVolt", 42, "himaxVolt=42;oprVolt=0", "", false,
        "lowmaxVolt=40");
    // 41 becomes the model voltage 42, while oprVolt is taken from the preset lowmaxVolt 40.
    row("himaxVolt wrong", STD, "himaxVolt", 41, "himaxVolt=42;oprVolt=40", V, false,
        "lowmaxVolt=40");
    row("himaxVolt CV gate", CVF, "himaxVolt", 41, "himaxVolt=41;oprVolt=0", "", false,
        "lowmaxVolt=40");
    row("himaxVolt unlisted", DCO, "himaxVolt", 41, "himaxVolt=41", "", false);

    // openCktVolt: 42 <= v <= 58.8; gate "MV5_"; corrected to 42 * 1.15 truncated
    row("openCktVolt low edge", STD, "openCktVolt", 42, "openCktVolt=42", "", false);
    // 58 is still within 58.8; 59 is not.
    row("openCktVolt high edge", STD, "openCktVolt", 58, "openCktVolt=58", "", false);
    row("openCktVolt below", STD, "openCktVolt", 41, "openCktVolt=48", V, false);
    row("openCktVolt above", STD, "openCktVolt", 59, "openCktVolt=48", V, false);
    row("openCktVolt 60", STD, "openCktVolt", 60, "openCktVolt=48", V, false);
    // CV gate fails: even 60 is kept.
    row("openCktVolt CV gate", CVF, "openCktVolt", 60, "openCktVolt=60", "", false);
    // No correction for the unlisted family here.
    row("openCktVolt unlisted", DCO, "openCktVolt", 60, "openCktVolt=60", "", false);
    // the exact product: 100 V gives 115, not the 114 of a rounded-down double
    row("openCktVolt 100 V model", STD, "openCktVolt", 99, "openCktVolt=115", V, false, "",
        QStringLiteral("VQD50W-1000-100"));
    // a model field beyond 16 bits saturates instead of wrapping
    row("lowmaxCurr model too large", STD, "lowmaxCurr", 1000, "lowmaxCurr=65535;oprCurr=32767", I,
        false, "", QStringLiteral("VQD50W-99999-42"));

    // soft start and delays: gate "MV5_"
    row("softStartCurr edge", STD, "softStartCurr", 500, "softStartCurr=500", "", false);
    // Each soft start and delay setting has its own replacement when too large: 30, 0, 50, 0 for
    // the soft start and reset delays, 5000 thermal, 30 dimmer, all with the soft start signal.
    row("softStartCurr wrong", STD, "softStartCurr", 501, "softStartCurr=30", S, false);
    row("softStartCurr CV gate", CVF, "softStartCurr", 501, "softStartCurr=501", "", false);
    row("softStartCurr unlisted", DCO, "softStartCurr", 501, "softStartCurr=501", "", false);
    row("softStartVolt edge", STD, "softStartVolt", 500, "softStartVolt=500", "", false);
    // Voltage soft start falls back to 0 rather than the 30 used for current.
    row("softStartVolt wrong", STD, "softStartVolt", 501, "softStartVolt=0", S, false);
    row("softStartVolt CV gate", CVF, "softStartVolt", 501, "softStartVolt=501", "", false);
    row("softStartVolt unlisted", DCO, "softStartVolt", 501, "softStartVolt=501", "", false);
    row("rstDlyCurr edge", STD, "rstDlyCurr", 3000, "rstDlyCurr=3000", "", false);
    // 3000 is the inclusive upper bound for both reset delays.
    row("rstDlyCurr wrong", STD, "rstDlyCurr", 3001, "rstDlyCurr=50", S, false);
    row("rstDlyCurr CV gate", CVF, "rstDlyCurr", 3001, "rstDlyCurr=3001", "", false);
    row("rstDlyCurr unlisted", DCO, "rstDlyCurr", 3001, "rstDlyCurr=3001", "", false);
    row("rstDlyVolt edge", STD, "rstDlyVolt", 3000, "rstDlyVolt=3000", "", false);
    row("rstDlyVolt wrong", STD, "rstDlyVolt", 3001, "rstDlyVolt=0", S, false);
    row("rstDlyVolt CV gate", CVF, "rstDlyVolt", 3001, "rstDlyVolt=3001", "", false);
    row("rstDlyVolt unlisted", DCO, "rstDlyVolt", 3001, "rstDlyVolt=3001", "", false);
    // Current offset accepts -50 through 50 inclusive; either side out of range resets it to 0.
    row("offsCurr low edge", STD, "offsCurr", -50, "offsCurr=-50", "", false);
    row("offsCurr high edge", STD, "offsCurr", 50, "offsCurr=50", "", false);
    row("offsCurr below", STD, "offsCurr", -51, "offsCurr=0", S, false);
    row("offsCurr above", STD, "offsCurr", 51, "offsCurr=0", S, false);
    row("offsCurr CV gate", CVF, "offsCurr", 51, "offsCurr=51", "", false);
    row("offsCurr unlisted", DCO, "offsCurr", 51, "offsCurr=51", "", false);
    // Voltage offset has no lower bound among these rows: -1000 passes, only values above 10 are
    // corrected.
    row("offsVolt negative", STD, "offsVolt", -1000, "offsVolt=-1000", "", false);
    row("offsVolt edge", STD, "offsVolt", 10, "offsVolt=10", "", false);
    row("offsVolt wrong", STD, "offsVolt", 11, "offsVolt=0", S, false);
    row("offsVolt CV gate", CVF, "offsVolt", 11, "offsVolt=11", "", false);
    row("offsVolt unlisted", DCO, "offsVolt", 11, "offsVolt=11", "", false);
    row("thermalStbyDly edge", STD, "thermalStbyDly", 6000, "thermalStbyDly=6000", "", false);
    // 6001 exceeds the 6000 bound and becomes 5000.
    row("thermalStbyDly wrong", STD, "thermalStbyDly", 6001, "thermalStbyDly=5000", S, false);
    row("thermalStbyDly CV gate", CVF, "thermalStbyDly", 6001, "thermalStbyDly=6001", "", false);
    row("thermalStbyDly unlisted", DCO, "thermalStbyDly", 6001, "thermalStbyDly=6001", "", false);
    row("dimmerStbyDly edge", STD, "dimmerStbyDly", 5000, "dimmerStbyDly=5000", "", false);
    row("dimmerStbyDly wrong", STD, "dimmerStbyDly", 5001, "dimmerStbyDly=30", S, false);
    // With "MV5_" and "HP" together the dimmer delay becomes 500 instead of 30, and no signal is
    // emitted.
    row("dimmerStbyDly HP quiet", HP5, "dimmerStbyDly", 5001, "dimmerStbyDly=500", "", false);
    row("dimmerStbyDly CV gate", CVF, "dimmerStbyDly", 5001, "dimmerStbyDly=5001", "", false);
    row("dimmerStbyDly unlisted", DCO, "dimmerStbyDly", 5001, "dimmerStbyDly=5001", "", false);

    // dimSlewRate: 10 <= v <= 2000; gate "MV5_"
    row("dimSlewRate low edge", STD, "dimSlewRate", 10, "dimSlewRate=10", "", false);
    row("dimSlewRate high edge", STD, "dimSlewRate", 2000, "dimSlewRate=2000", "", false);
    row("dimSlewRate below", STD, "dimSlewRate", 9, "dimSlewRate=500", S, false);
    row("dimSlewRate above", STD, "dimSlewRate", 2001, "dimSlewRate=500", S, false);
    row("dimSlewRate CV gate", CVF, "dimSlewRate", 9, "dimSlewRate=9", "", false);
    row("dimSlewRate unlisted", DCO, "dimSlewRate", 9, "dimSlewRate=9", "", false);
    // The blank driver keeps even an out-of-range slew rate.
    row("dimSlewRate blank", BLA, "dimSlewRate", 9, "dimSlewRate=9", "", false);

    // xferAnalogFunctionNum: <= 5; gate "MV5"; revision A/B boards lose curves 1 and 2
    row("analogFn edge", STD, "xferAnalogFunctionNum", 5, "xferAnalogFunctionNum=5", "", false);
    // Values above 5 are clamped to 5 with the transfer signal.
    row("analogFn wrong", STD, "xferAnalogFunctionNum", 6, "xferAnalogFunctionNum=5", X, false);
    row("analogFn CV gate", CVF, "xferAnalogFunctionNum", 6, "xferAnalogFunctionNum=6", "", false);
    // MV1 fails the "MV5" gate: value kept.
    row("analogFn no MV5", MV1, "xferAnalogFunctionNum", 6, "xferAnalogFunctionNum=6", "", false);
    // The unlisted family is corrected to 5 without a signal, leaving fixNFC set.
    row("analogFn unlisted", DCO, "xferAnalogFunctionNum", 6, "xferAnalogFunctionNum=5", "", true);
    // The blank driver passes "MV5" by name yet keeps 6.
    row("analogFn blank", BLA, "xferAnalogFunctionNum", 6, "xferAnalogFunctionNum=6", "", false);
    // On revision A/B boards curve 1 is replaced by 5 and signalled.
    row("analogFn revAB 1", REV, "xferAnalogFunctionNum", 1, "xferAnalogFunctionNum=5", X, false,
        "", M, VQW_B6);
    row("analogFn revAB 2", REV, "xferAnalogFunctionNum", 2, "xferAnalogFunctionNum=5", X, false,
        "", M, VQW_B6);
    // Curve 3 is allowed on the same boards.
    row("analogFn revAB 3", REV, "xferAnalogFunctionNum", 3, "xferAnalogFunctionNum=3", "", false,
        "", M, VQW_B6);
    // Appending "CV" to the name does not stop the revision A/B correction.
    row("analogFn revAB CV", REV + "CV", "xferAnalogFunctionNum", 1, "xferAnalogFunctionNum=5", X,
        false, "", M, VQW_B6);
    // A revision D barcode leaves curve 1 allowed.
    row("analogFn not revAB", REV, "xferAnalogFunctionNum", 1, "xferAnalogFunctionNum=1", "", false,
        "", M, VQW_D1);

    // xferAnalogOutputMin: 1 <= v <= 10000; gate "MV5"; 160 on boards A-C means 1 %
    row("analogMin low edge", STD, "xferAnalogOutputMin", 1, "xferAnalogOutputMin=1", "", false);
    row("analogMin high edge", STD, "xferAnalogOutputMin", 10000, "xferAnalogOutputMin=10000", "",
        false);
    // 0 is below the inclusive minimum 1 and becomes 50.
    row("analogMin 0", STD, "xferAnalogOutputMin", 0, "xferAnalogOutputMin=50", X, false);
    row("analogMin above", STD, "xferAnalogOutputMin", 10001, "xferAnalogOutputMin=50", X, false);
    row("analogMin CV gate", CVF, "xferAnalogOutputMin", 0, "xferAnalogOutputMin=0", "", false);
    // Corrected silently for the unlisted family, with fixNFC set.
    row("analogMin unlisted", DCO, "xferAnalogOutputMin", 0, "xferAnalogOutputMin=50", "", true);
    // Exactly 160 on a revision B board is replaced by a value derived from the preset currents:
    // with lowmaxCurr 1000 and oprCurr 700 it becomes 70.
    row("analogMin 160 rev B", STD, "xferAnalogOutputMin", 160, "xferAnalogOutputMin=70", X, false,
        "lowmaxCurr=1000;oprCurr=700", M, VQW_B6);
    // This replacement still happens under the CV firmware.
    row("analogMin 160 rev B on CV", CVF, "xferAnalogOutputMin", 160, "xferAnalogOutputMin=70", X,
        false, "lowmaxCurr=1000;oprCurr=700", M, VQW_B6);
    // On a revision D board 160 is kept.
    row("analogMin 160 rev D", STD, "xferAnalogOutputMin", 160, "xferAnalogOutputMin=160", "",
        false, "lowmaxCurr=1000;oprCurr=700", M, VQW_D1);
    // With lowmaxCurr 0 the replacement is skipped and 160 stays.
    row("analogMin 160 no lowmaxCurr", STD, "xferAnalogOutputMin", 160, "xferAnalogOutputMin=160",
        "", false, "lowmaxCurr=0;oprCurr=700", M, VQW_B6);
    // HPL lacks "MV5_", so 160 stays.
    row("analogMin 160 no MV5_", HPL, "xferAnalogOutputMin", 160, "xferAnalogOutputMin=160", "",
        false, "lowmaxCurr=1000;oprCurr=700", M, VQW_B6);
    // Only 160 itself is replaced; 161 is kept.
    row("analogMin 161 rev B", STD, "xferAnalogOutputMin", 161, "xferAnalogOutputMin=161", "",
        false, "lowmaxCurr=1000;oprCurr=700", M, VQW_B6);

    // xferAnalogSetpointMin: <= 10000; precondition "MV5_", no CV test
    row("analogSpMin edge", STD, "xferAnalogSetpointMin", 10000, "xferAnalogSetpointMin=10000", "",
        false);
    // Above 10000 resets to 1500.
    row("analogSpMin wrong", STD, "xferAnalogSetpointMin", 10001, "xferAnalogSetpointMin=1500", X,
        false);
    // Corrected under CV firmware too: no CV test here.
    row("analogSpMin CV no test", CVF, "xferAnalogSetpointMin", 10001, "xferAnalogSetpointMin=1500",
        X, false);
    // DCO fails the "MV5_" precondition, so 10001 is kept and fixNFC stays false.
    row("analogSpMin precondition", DCO, "xferAnalogSetpointMin", 10001,
        "xferAnalogSetpointMin=10001", "", false);

    // xferAnalogSetpointMax: setpointMin < v <= 10000; gate "MV5"
    row("analogSpMax low edge", STD, "xferAnalogSetpointMax", 2001,
        "xferAnalogSetpointMax=2001;xferAnalogSetpointMin=2000", "", false,
        "xferAnalogSetpointMin=2000");
    // 10000 is the inclusive upper bound.
    row("analogSpMax high edge", STD, "xferAnalogSetpointMax", 10000, "xferAnalogSetpointMax=10000",
        "", false, "xferAnalogSetpointMin=2000");
    // The maximum must be strictly above the minimum; on failure both are reset, max to 9000 and
    // min to 1500.
    row("analogSpMax equal to min", STD, "xferAnalogSetpointMax", 2000,
        "xferAnalogSetpointMax=9000;xferAnalogSetpointMin=1500", X, false,
        "xferAnalogSetpointMin=2000");
    row("analogSpMax above", STD, "xferAnalogSetpointMax", 10001,
        "xferAnalogSetpointMax=9000;xferAnalogSetpointMin=1500", X, false,
        "xferAnalogSetpointMin=2000");
    // CV gate fails: 10001 kept and the minimum untouched.
    row("analogSpMax CV gate", CVF, "xferAnalogSetpointMax", 10001, "xferAnalogSetpointMax=10001",
        "", false, "xferAnalogSetpointMin=2000");
    // Unlisted: both reset silently, fixNFC set.
    row("analogSpMax unlisted", DCO, "xferAnalogSetpointMax", 10001,
        "xferAnalogSetpointMax=9000;xferAnalogSetpointMin=1500", "", true,
        "xferAnalogSetpointMin=2000");

    // xferAnalogShutdownOff: <= 5000; gate "MV5"
    row("analogOff edge", STD, "xferAnalogShutdownOff", 5000, "xferAnalogShutdownOff=5000", "",
        false);
    // A wrong off level resets both shutdown levels: off 600, on 800.
    row("analogOff wrong", STD, "xferAnalogShutdownOff", 5001,
        "xferAnalogShutdownOff=600;xferAnalogShutdownOn=800", X, false);
    row("analogOff CV gate", CVF, "xferAnalogShutdownOff", 5001, "xferAnalogShutdownOff=5001", "",
        false);
    // Same pair reset for the unlisted family, silently.
    row("analogOff unlisted", DCO, "xferAnalogShutdownOff", 5001,
        "xferAnalogShutdownOff=600;xferAnalogShutdownOn=800", "", true);

    // xferAnalogShutdownOn: shutdownOff <= v <= 5000; gate "MV5"; none without dim-to-off
    row("analogOn low edge", STD, "xferAnalogShutdownOn", 1000, "xferAnalogShutdownOn=1000", "",
        false, "xferAnalogShutdownOff=1000");
    // The on level may equal the off level; 5000 is its upper bound.
    row("analogOn high edge", STD, "xferAnalogShutdownOn", 5000, "xferAnalogShutdownOn=5000", "",
        false, "xferAnalogShutdownOff=1000");
    // Below the off level resets the pair to 800 and 600.
    row("analogOn below off", STD, "xferAnalogShutdownOn", 999,
        "xferAnalogShutdownOn=800;xferAnalogShutdownOff=600", X, false,
        "xferAnalogShutdownOff=1000");
    row("analogOn above", STD, "xferAnalogShutdownOn", 5001,
        "xferAnalogShutdownOn=800;xferAnalogShutdownOff=600", X, false,
        "xferAnalogShutdownOff=1000");
    row("analogOn CV gate", CVF, "xferAnalogShutdownOn", 999, "xferAnalogShutdownOn=999", "", false,
        "xferAnalogShutdownOff=1000");
    row("analogOn unlisted", DCO, "xferAnalogShutdownOn", 999,
        "xferAnalogShutdownOn=800;xferAnalogShutdownOff=600", "", true,
        "xferAnalogShutdownOff=1000");
    // An off level of 0 means no dim-to-off, so any non-zero on level is wrong and both become 0.
    row("analogOn without off", STD, "xferAnalogShutdownOn", 700,
        "xferAnalogShutdownOn=0;xferAnalogShutdownOff=0", X, false, "xferAnalogShutdownOff=0");
    // With no dim-to-off, 0 is the accepted on level.
    row("analogOn 0 without off", STD, "xferAnalogShutdownOn", 0, "xferAnalogShutdownOn=0", "",
        false, "xferAnalogShutdownOff=0");
    row("analogOn without off CV gate", CVF, "xferAnalogShutdownOn", 700,
        "xferAnalogShutdownOn=700", "", false, "xferAnalogShutdownOff=0");
    // Unlisted: the same reset to 0, silent, with fixNFC set.
    row("analogOn without off unlisted", DCO, "xferAnalogShutdownOn", 700, "xferAnalogShutdownOn=0",
        "", true, "xferAnalogShutdownOff=0");
    // The blank driver keeps 700.
    row("analogOn without off blank", BLA, "xferAnalogShutdownOn", 700, "xferAnalogShutdownOn=700",
        "", false, "xferAnalogShutdownOff=0");

    // xferTriacFunctionNum: 2..99 are wrong; precondition "MV5_", no CV test
    row("triacFn 0", STD, "xferTriacFunctionNum", 0, "xferTriacFunctionNum=0", "", false);
    row("triacFn 1", STD, "xferTriacFunctionNum", 1, "xferTriacFunctionNum=1", "", false);
    row("triacFn 100", STD, "xferTriacFunctionNum", 100, "xferTriacFunctionNum=100", "", false);
    // A wrong function number becomes 65535, the largest 16-bit unsigned value.
    row("triacFn 2", STD, "xferTriacFunctionNum", 2, "xferTriacFunctionNum=65535", X, false);
    row("triacFn 99", STD, "xferTriacFunctionNum", 99, "xferTriacFunctionNum=65535", X, false);
    // Corrected under CV firmware too.
    row("triacFn CV no test", CVF, "xferTriacFunctionNum", 2, "xferTriacFunctionNum=65535", X,
        false);
    // HPL lacks "MV5_", so 2 is kept.
    row("triacFn precondition", HPL, "xferTriacFunctionNum", 2, "xferTriacFunctionNum=2", "",
        false);
    row("triacFn unlisted", DCO, "xferTriacFunctionNum", 2, "xferTriacFunctionNum=2", "", false);

    // xferTriacOutputMin: 1 <= v <= 10000; precondition "MV5"; gate "HP"; always the signal
    row("triacMin low edge", HPL, "xferTriacOutputMin", 1, "xferTriacOutputMin=1", "", false);
    // 1 to 10000 inclusive; outside becomes 50.
    row("triacMin high edge", HPL, "xferTriacOutputMin", 10000, "xferTriacOutputMin=10000", "",
        false);
    row("triacMin 0", HPL, "xferTriacOutputMin", 0, "xferTriacOutputMin=50", X, false);
    row("triacMin above", HPL, "xferTriacOutputMin", 10001, "xferTriacOutputMin=50", X, false);
    // Without "HP" the gate fails and 0 is kept.
    row("triacMin no HP", STD, "xferTriacOutputMin", 0, "xferTriacOutputMin=0", "", false);
    // The "HP" test is case-sensitive: lower-case "hp" does not pass it.
    row("triacMin lower-case hp", hpl, "xferTriacOutputMin", 0, "xferTriacOutputMin=0", "", false);
    // The CV gate still applies to this setter.
    row("triacMin CV gate", HPCV, "xferTriacOutputMin", 0, "xferTriacOutputMin=0", "", false);
    // HPX lacks "MV5", so the precondition keeps 0.
    row("triacMin precondition", HPX, "xferTriacOutputMin", 0, "xferTriacOutputMin=0", "", false);
    // Unlike the other unlisted rows, this one still emits the signal and leaves fixNFC false.
    row("triacMin unlisted signals", HPU, "xferTriacOutputMin", 0, "xferTriacOutputMin=50", X,
        false);

    // xferTriacSetpointMin / Max: <= 10000; precondition "MV5"; gate "HP"
    row("triacSpMin edge", HPL, "xferTriacSetpointMin", 10000, "xferTriacSetpointMin=10000", "",
        false);
    // A wrong minimum resets both triac setpoints, min 1500 and max 9000.
    row("triacSpMin wrong", HPL, "xferTriacSetpointMin", 10001,
        "xferTriacSetpointMin=1500;xferTriacSetpointMax=9000", X, false);
    // Without "HP" no check is made.
    row("triacSpMin no HP", STD, "xferTriacSetpointMin", 10001, "xferTriacSetpointMin=10001", "",
        false);
    row("triacSpMin CV gate", HPCV, "xferTriacSetpointMin", 10001, "xferTriacSetpointMin=10001", "",
        false);
    row("triacSpMin precondition", HPX, "xferTriacSetpointMin", 10001, "xferTriacSetpointMin=10001",
        "", false);
    // Unlisted: both setpoints reset silently and fixNFC set.
    row("triacSpMin unlisted", HPU, "xferTriacSetpointMin", 10001,
        "xferTriacSetpointMin=1500;xferTriacSetpointMax=9000", "", true);
    row("triacSpMax edge", HPL, "xferTriacSetpointMax", 10000, "xferTriacSetpointMax=10000", "",
        false);
    // A wrong maximum also resets both setpoints.
    row("triacSpMax wrong", HPL, "xferTriacSetpointMax", 10001,
        "xferTriacSetpointMin=1500;xferTriacSetpointMax=9000", X, false);
    row("triacSpMax no HP", STD, "xferTriacSetpointMax", 10001, "xferTriacSetpointMax=10001", "",
        false);
    row("triacSpMax CV gate", HPCV, "xferTriacSetpointMax", 10001, "xferTriacSetpointMax=10001", "",
        false);
    row("triacSpMax precondition", HPX, "xferTriacSetpointMax", 10001, "xferTriacSetpointMax=10001",
        "", false);
    // Unlisted: silent reset of both, fixNFC set.
    row("triacSpMax unlisted", HPU, "xferTriacSetpointMax", 10001,
        "xferTriacSetpointMin=1500;xferTriacSetpointMax=9000", "", true);

    // xferTriacShutdownOff / On: precondition "MV5"; gate lower-case "hp"
    row("triacOff edge", hpl, "xferTriacShutdownOff", 5000, "xferTriacShutdownOff=5000", "", false);
    // 5001 exceeds 5000 and becomes 0, not the 600 used by the analog shutdown.
    row("triacOff wrong", hpl, "xferTriacShutdownOff", 5001, "xferTriacShutdownOff=0", X, false);
    // Upper-case "HP" does not pass this lower-case gate.
    row("triacOff upper-case HP", HPL, "xferTriacShutdownOff", 5001, "xferTriacShutdownOff=5001",
        "", false);
    // hpx lacks "MV5": value kept.
    row("triacOff precondition", hpx, "xferTriacShutdownOff", 5001, "xferTriacShutdownOff=5001", "",
        false);
    // Unlisted: reset to 0 silently, fixNFC set.
    row("triacOff unlisted", hpu, "xferTriacShutdownOff", 5001, "xferTriacShutdownOff=0", "", true);
    // An on level equal to the off level is accepted and both stay.
    row("triacOn edge", hpl, "xferTriacShutdownOn", 1000,
        "xferTriacShutdownOn=1000;xferTriacShutdownOff=1000", "", false,
        "xferTriacShutdownOff=1000");
    // Here the on level is kept at 999 and the off level is cleared to 0 instead.
    row("triacOn below off", hpl, "xferTriacShutdownOn", 999,
        "xferTriacShutdownOn=999;xferTriacShutdownOff=0", X, false, "xferTriacShutdownOff=1000");
    // Upper-case HP: neither level changes.
    row("triacOn upper-case HP", HPL, "xferTriacShutdownOn", 999,
        "xferTriacShutdownOn=999;xferTriacShutdownOff=1000", "", false,
        "xferTriacShutdownOff=1000");
    row("triacOn precondition", hpx, "xferTriacShutdownOn", 999,
        "xferTriacShutdownOn=999;xferTriacShutdownOff=1000", "", false,
        "xferTriacShutdownOff=1000");
    // Unlisted: off cleared silently, fixNFC set.
    row("triacOn unlisted", hpu, "xferTriacShutdownOn", 999,
        "xferTriacShutdownOn=999;xferTriacShutdownOff=0", "", true, "xferTriacShutdownOff=1000");
    // Even with "hp" appended, the blank driver keeps both levels.
    row("triacOn blank", BLA + "hp", "xferTriacShutdownOn", 999,
        "xferTriacShutdownOn=999;xferTriacShutdownOff=1000", "", false,
        "xferTriacShutdownOff=1000");
}

// Runs one setter row: builds a record in a fixed order, writes one property, then compares
// signals, fixNFC and stored values.
void TestValuesTheFamilyAllows::validatingSetters()
{
    QFETCH(QString, fw);
    QFETCH(QString, model);
    QFETCH(QString, barcode);
    QFETCH(QString, setup);
    QFETCH(QString, setter);
    QFETCH(qlonglong, value);
    QFETCH(QString, expect);
    QFETCH(QString, emitted);
    QFETCH(bool, fixNFC);

    DriverParameters rec;
    // With no firmware, the preset writes below are stored as given rather than checked.
    rec.setFrmVersion(QString()); // no family: the setup values stay as given
    // setProperty returns false for a name that is not a declared property, so a misspelled name
    // fails here instead of silently creating a dynamic property.
    for (const auto &a : assignments(setup))
        QVERIFY(rec.setProperty(a.first.constData(), a.second));
    // Firmware before model and barcode before model, because setting the model already emits the
    // revision signals, which read both.
    rec.setFrmVersion(fw);
    rec.setBarcode(barcode);
    rec.setModelNumber(model);

    QObject receiver;
    QStringList seen;
    // Connected only now, so signals from the setup calls above are not counted.
    recordSignals(rec, &receiver, seen);
    // The qlonglong goes in through a QVariant and is converted to the property's own type;
    // negative offsets rely on that.
    QVERIFY(rec.setProperty(setter.toLatin1().constData(), value));

    // The handlers ran before the setter returned.
    QCOMPARE(seen, names(emitted));
    // Checked after the signals: silent corrections of unlisted families show only here.
    QCOMPARE(rec.fixNFC(), fixNFC);
    // Only the properties named in expect are checked; values are widened to qlonglong for
    // comparison.
    for (const auto &a : assignments(expect))
        QCOMPARE(rec.property(a.first.constData()).toLongLong(), a.second);
}

// Follows one unlisted read in order: silent corrections set fixNFC, and a later dimSlewRate write
// is where nfcWrong is emitted.
void TestValuesTheFamilyAllows::unlistedCorrectionsToldBySlewRate()
{
    // An MV5DCO_ read: the setpoint maximum is corrected silently, the setpoint
    // minimum is not checked, and only the slew rate (last in the read) tells.
    DriverParameters rec;
    rec.setFrmVersion(DCO);
    rec.setModelNumber(M);
    QObject receiver;
    QStringList seen;
    recordSignals(rec, &receiver, seen);

    // Not checked for DCO, so 20000 is stored until the maximum check below resets it.
    rec.setXferAnalogSetpointMin(20000);
    // 30000 is wrong and resets both setpoints, without any signal.
    rec.setXferAnalogSetpointMax(30000);
    QCOMPARE(seen, QStringList());
    QVERIFY(rec.fixNFC());
    // Compared as unsigned to match the getter's type.
    QCOMPARE(rec.xferAnalogSetpointMax(), 9000u);
    QCOMPARE(rec.xferAnalogSetpointMin(), 1500u);

    rec.setDimSlewRate(9); // the "MV5_" gate fails: kept, but the earlier fix is told
    QCOMPARE(rec.dimSlewRate(), ushort(9));
    // nfcWrong is the only signal, even though two values were corrected earlier.
    QCOMPARE(seen, QStringList{"nfcWrong"});

    // A new read starts clean.
    seen.clear();
    // Setting the firmware again clears the pending fix.
    rec.setFrmVersion(DCO);
    QVERIFY(!rec.fixNFC());
    // With nothing pending, a slew rate write emits nothing.
    rec.setDimSlewRate(100);
    QCOMPARE(seen, QStringList());

    // A blank driver says nothing even with a pending fix.
    rec.setXferAnalogShutdownOff(6000);
    QVERIFY(rec.fixNFC());
    seen.clear();
    // Switching to the blank driver; nothing after this point may emit.
    rec.setFrmVersion(BLA);
    rec.setXferAnalogShutdownOff(6000);
    // A slew rate out of range, which under DCO with a pending fix would have emitted nfcWrong.
    rec.setDimSlewRate(9);
    QCOMPARE(seen, QStringList());
}

// Rows give the model as written, the expected normalised and display forms, the parsed current
// and voltage, the ordered signals and revAorB.
void TestValuesTheFamilyAllows::modelNumber_data()
{
    QTest::addColumn<QString>("fw");
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("modelNumber");
    QTest::addColumn<QString>("displayModel");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("voltage");
    QTest::addColumn<QString>("emitted");
    QTest::addColumn<bool>("revAorB");

    // The three signals an ordinary model emits with no barcode match, in this order.
    const char *plain = "normalCurrentRange,noRevBDiodeDrop,notFoundRevAorB";
    auto row = [](const char *name, const QString &fw, const QString &barcode, const char *model,
                  const char *modelNumber, const char *displayModel, int current, int voltage,
                  const char *emitted, bool revAorB) {
        QTest::newRow(name) << fw << barcode << QString::fromLatin1(model)
                            << QString::fromLatin1(modelNumber) << QString::fromLatin1(displayModel)
                            << current << voltage << QString::fromLatin1(emitted) << revAorB;
    };

    // Normalisation.
    row("plain", STD, "", "VQD50W-1200-42", "VQD50W-1200-42", "VQD50W-1200-42", 1200, 42, plain,
        false);
    // A trailing "-ISO" is dropped from both the stored and the displayed model.
    row("ISO", STD, "", "VQD50W-1200-42-ISO", "VQD50W-1200-42", "VQD50W-1200-42", 1200, 42, plain,
        false);
    // "-ISO" is dropped from both, "-S" only from the stored model.
    row("S and ISO", STD, "", "VQD50W-1200-42-S-ISO", "VQD50W-1200-42", "VQD50W-1200-42-S", 1200,
        42, plain, false);
    // "-T" is removed from inside the stored model but kept for display.
    row("T inside", STD, "", "VQD50W-1200-42-T-XY", "VQD50W-1200-42-XY", "VQD50W-1200-42-T-XY",
        1200, 42, plain, false);
    // A leading zero in a field still parses: "0850" gives 850.
    row("S at end", STD, "", "VQD50W-0850-56-S", "VQD50W-0850-56", "VQD50W-0850-56-S", 850, 56,
        plain, false);
    // Only a whole "-S" word is removed; "-SX" stays.
    row("S word kept", STD, "", "VQD50W-1200-42-SX", "VQD50W-1200-42-SX", "VQD50W-1200-42-SX", 1200,
        42, plain, false);
    // With only two fields "-S" is kept, the current comes from the second field and the voltage,
    // having no third field, is 0.
    row("S without third separator", STD, "", "SQD-1200-S", "SQD-1200-S", "SQD-1200-S", 1200, 0,
        plain, false);
    // A trailing separator is kept as written.
    row("separator at end", STD, "", "VQD50W-1200-42-", "VQD50W-1200-42-", "VQD50W-1200-42-", 1200,
        42, plain, false);
    // With no separator there are no fields, so both numbers are 0.
    row("no separator", STD, "", "VQD50W", "VQD50W", "VQD50W", 0, 0, plain, false);
    row("one separator", STD, "", "VQD50W-1200", "VQD50W-1200", "VQD50W-1200", 1200, 0, plain,
        false);
    // Fields that fail to parse give 0, not partial digits.
    row("fields not numbers", STD, "", "VQD-12A0-4V2", "VQD-12A0-4V2", "VQD-12A0-4V2", 0, 0, plain,
        false);
    row("only separators", STD, "", "---", "---", "---", 0, 0, plain, false);
    row("empty", STD, "", "", "", "", 0, 0, plain, false);
    // Removing "-ISO" can leave an empty model.
    row("ISO only", STD, "", "-ISO", "", "", 0, 0, plain, false);

    // 1. special range
    row("ORBI", STD, "", "ORBI15W-0350-42", "ORBI15W-0350-42", "ORBI15W-0350-42", 350, 42,
        "specialORBIRange,noRevBDiodeDrop,notFoundRevAorB", false);
    // 2. "-CR" on MV5
    row("CR on MV5", STD, "", "VQD50W-1200-42-CR", "VQD50W-1200-42", "VQD50W-1200-42-CR", 1200, 42,
        "normalCurrentRange,modelNumberWrong,noRevBDiodeDrop,notFoundRevAorB", false);
    // "-CR" is removed and flagged only for MV5 firmware; under MV1 it stays.
    row("CR on MV1", MV1, "", "VQD50W-1200-42-CR", "VQD50W-1200-42-CR", "VQD50W-1200-42-CR", 1200,
        42, plain, false);
    // "CR" inside the last field cuts it there, leaving "VQD50W-1200-42-", and is flagged under
    // HPL, which has "MV5" but not "MV5_".
    row("CR inside on MV5", HPL, "", "VQD50W-1200-42-CRX", "VQD50W-1200-42-", "VQD50W-1200-42-CRX",
        1200, 42, "normalCurrentRange,modelNumberWrong,noRevBDiodeDrop,notFoundRevAorB", false);
    // 3. diode drop (and 4. revision A/B, which the same boards meet)
    row("diode B6", REV, VQW_B6, "VQD50W-1200-42", "VQD50W-1200-42", "VQD50W-1200-42", 1200, 42,
        "normalCurrentRange,revBDiodeDrop,foundRevAorB", true);
    // modelNumberWrong comes before the diode signals, and the diode check sees the model after
    // "-CR" is removed.
    row("diode after CR", REV, VQW_B6, "VQD50W-1200-42-CR", "VQD50W-1200-42", "VQD50W-1200-42-CR",
        1200, 42, "normalCurrentRange,modelNumberWrong,revBDiodeDrop,foundRevAorB", true);
    // Revision B5 with this model: revision A/B found, but no diode drop.
    row("diode B5 not listed rev", REV, "VQWB52524A12345", "VQD50W-1200-42", "VQD50W-1200-42",
        "VQD50W-1200-42", 1200, 42, "normalCurrentRange,noRevBDiodeDrop,foundRevAorB", true);
    // The same B5 board with a different model does get the diode drop, so the result depends on
    // model and revision together.
    row("diode B5 listed rev", REV, "VQWB52524A12345", "VQD40W-1400-27", "VQD40W-1400-27",
        "VQD40W-1400-27", 1400, 27, "normalCurrentRange,revBDiodeDrop,foundRevAorB", true);
    row("diode B4 last board", REV, "VQWB42524A12345", "VQD40W-0700-34", "VQD40W-0700-34",
        "VQD40W-0700-34", 700, 34, "normalCurrentRange,revBDiodeDrop,foundRevAorB", true);
    // For a model outside the checked set neither diode signal is emitted.
    row("diode model not listed", REV, VQW_B6, "VQD50W-1000-42", "VQD50W-1000-42", "VQD50W-1000-42",
        1000, 42, "normalCurrentRange,foundRevAorB", true);
    // Another 1.3 firmware still finds revision A/B but not the diode drop.
    row("diode other firmware", QStringLiteral("MV5_1.3.3"), VQW_B6, "VQD50W-1200-42",
        "VQD50W-1200-42", "VQD50W-1200-42", 1200, 42,
        "normalCurrentRange,noRevBDiodeDrop,foundRevAorB", true);
    // A barcode differing in its first character matches nothing.
    row("diode other barcode", REV, "XQWB62524A12345", "VQD50W-1200-42", "VQD50W-1200-42",
        "VQD50W-1200-42", 1200, 42, plain, false);
    // 4. revision A/B
    row("rev A on 1.2.", QStringLiteral("MV5_1.2.7"), "VQWA32524A12345", "VQD50W-1200-42",
        "VQD50W-1200-42", "VQD50W-1200-42", 1200, 42,
        "normalCurrentRange,noRevBDiodeDrop,foundRevAorB", true);
    // Revision C is not A/B.
    row("rev C", REV, "VQWC12524A12345", "VQD50W-1200-42", "VQD50W-1200-42", "VQD50W-1200-42", 1200,
        42, plain, false);
    // A revision made of digits is not A/B.
    row("rev digits", REV, "VQW072524A12345", "VQD50W-1200-42", "VQD50W-1200-42", "VQD50W-1200-42",
        1200, 42, plain, false);
    // The same B6 board under firmware 1.4.0 is not treated as revision A/B.
    row("rev B on 1.4.0", STD, VQW_B6, "VQD50W-1200-42", "VQD50W-1200-42", "VQD50W-1200-42", 1200,
        42, plain, false);
}

// Sets a first model, then the row's model, and checks parsing, signals and revAorB after the
// second.
void TestValuesTheFamilyAllows::modelNumber()
{
    QFETCH(QString, fw);
    QFETCH(QString, barcode);
    QFETCH(QString, model);
    QFETCH(QString, modelNumber);
    QFETCH(QString, displayModel);
    QFETCH(int, current);
    QFETCH(int, voltage);
    QFETCH(QString, emitted);
    QFETCH(bool, revAorB);

    DriverParameters rec;
    // Firmware and barcode come first because the model setter reads both.
    rec.setFrmVersion(fw);
    rec.setBarcode(barcode);
    // A previous model must not leave its revision state behind.
    rec.setModelNumber(QStringLiteral("VQD50W-1200-42"));

    QObject receiver;
    QStringList seen;
    // Connected after the first model so only the second model's signals are compared.
    recordSignals(rec, &receiver, seen);
    rec.setModelNumber(model);

    QCOMPARE(rec.modelNumber(), modelNumber);
    QCOMPARE(rec.displayModel(), displayModel);
    // Ints from the two numeric fields; 0 where a field is missing or not a number.
    QCOMPARE(rec.modelCurrent(), current);
    QCOMPARE(rec.modelVoltage(), voltage);
    QCOMPARE(seen, names(emitted));
    QCOMPARE(rec.revAorB(), revAorB);
}

// Classifies firmware names given the previous crc and long-field state, checking the version
// text, the three-character family and eleven flags.
void TestValuesTheFamilyAllows::classifyFirmware_data()
{
    QTest::addColumn<QString>("fw");
    QTest::addColumn<bool>("crcBefore");
    QTest::addColumn<bool>("longBefore");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("morvaType");
    // One digit per flag: crcAware, longModelField, cvAware, ntcAware, xferAware, triacAware,
    // isolatedDriver, hideNTC, hideDimmer, unlistedFamily, clearNtcFunc.
    QTest::addColumn<QString>("flags");

    auto row = [](const char *name, const char *fw, bool crc, bool lng, const char *version,
                  const char *morva, const char *flags) {
        QTest::newRow(name) << QString::fromUtf8(fw) << crc << lng << QString::fromUtf8(version)
                            << QString::fromUtf8(morva) << QString::fromLatin1(flags);
    };
    // The version is kept whole and longModelField ends false though it was true before.
    row("MV1 dimming NTC", "MV1_DIM_NTC_2.0", false, true, "MV1_DIM_NTC_2.0", "MV1", "00011000000");
    // Because crc awareness carries over, two trailing characters are dropped: "MV1_2.0" becomes
    // "MV1_2".
    row("MV1 keeps crc", "MV1_2.0", true, true, "MV1_2", "MV1", "10000001001");
    // "MV5_" makes the name crc aware even without the earlier state, so "xy" is removed.
    row("MV5 standard", "MV5_1.3.0xy", false, false, "MV5_1.3.0", "MV5", "11001001001");
    row("MV5 no underscore", "MV51.2.0ab", false, false, "MV51.2.0", "MV5", "11001011011");
    row("MV5 NTC CV", "MV5_NTC_CV_1.4ab", false, false, "MV5_NTC_CV_1.4", "MV5", "11111000000");
    // Without prior crc state this name is not crc aware and keeps all its text.
    row("HP late underscore keeps", "MV5HP_1.0xy", false, false, "MV5HP_1.0xy", "MV5",
        "00001101001");
    // The same name with prior crc state drops its last two characters.
    row("HP late underscore keeps crc", "MV5HP_1.0xy", true, false, "MV5HP_1.0", "MV5",
        "10001101001");
    // A "CRC" token makes the name crc aware on its own.
    row("HP CRC token", "MV5HP_CRC_1.0xy", false, false, "MV5HP_CRC_1.0", "MV5", "11001101001");
    // Unlisted family: version kept whole and the unlisted flag set.
    row("DCO unlisted", "MV5DCO_1.0xy", false, false, "MV5DCO_1.0xy", "MV5", "00001001011");
    row("DMF listed", "MV5DMF_1.0", false, false, "MV5DMF_1.0", "MV5", "00001001001");
    // The family is the first three characters, here "QZN".
    row("QZNPWB listed isolated", "QZNPWB_1.0", false, false, "QZNPWB_1.0", "QZN", "00001011001");
    row("SIL hides dimmer", "MV5_SIL_1.0xy", false, false, "MV5_SIL_1.0", "MV5", "11001001101");
    row("DAL hides dimmer", "MV5_DAL_NTC_1.0xy", false, false, "MV5_DAL_NTC_1.0", "MV5",
        "11011000100");
    // The blank token sets cvAware and unlistedFamily alongside crc awareness.
    row("blank driver", "MV5_Bla_0.1xy", false, false, "MV5_Bla_0.1", "MV5", "11101001011");
    row("blank driver NTC", "MV5_Bla_NTC_0.1xy", false, false, "MV5_Bla_NTC_0.1", "MV5",
        "11101000010");
    // the blank and isolated tests read the version as stored, checksum removed
    row("blank name inside the checksum", "MV5_Bla", false, false, "MV5_B", "MV5", "11001001001");
    // With prior crc state "MV5HP_" becomes "MV5H", and the isolated flag is set from that
    // shortened text.
    row("isolated by the stored text", "MV5HP_", true, false, "MV5H", "MV5", "10001111001");
    // Empty text gives empty version and family and a fixed set of default flags.
    row("empty", "", false, false, "", "", "11001011011");
    // Dropping two characters from one leaves an empty version, while the family keeps "M".
    row("one character", "M", false, false, "", "M", "11001011011");
    // Non-ASCII text goes through the same cuts, counted in QString units.
    row("non-ASCII", "\xC3\x84\xE2\x82\xAC_\xF0\x9D\x84\x9E", false, false, "\xC3\x84\xE2\x82\xAC_",
        "\xC3\x84\xE2\x82\xAC_", "11001011011");
}

// Compares every classification field, naming the first flag that differs, then checks the
// record's stored version.
void TestValuesTheFamilyAllows::classifyFirmware()
{
    QFETCH(QString, fw);
    QFETCH(bool, crcBefore);
    QFETCH(bool, longBefore);
    QFETCH(QString, version);
    QFETCH(QString, morvaType);
    QFETCH(QString, flags);

    const FirmwareFamily::Classification c = FirmwareFamily::classify(fw, crcBefore, longBefore);
    QCOMPARE(c.version, version);
    QCOMPARE(c.morvaType, morvaType);
    // Order must match the digit order in the flags column and the names in what below.
    const bool got[] = {c.crcAware,   c.longModelField, c.cvAware,        c.ntcAware,
                        c.xferAware,  c.triacAware,     c.isolatedDriver, c.hideNTC,
                        c.hideDimmer, c.unlistedFamily, c.clearNtcFunc};
    const char *what[] = {"crcAware",   "longModelField", "cvAware",        "ntcAware",
                          "xferAware",  "triacAware",     "isolatedDriver", "hideNTC",
                          "hideDimmer", "unlistedFamily", "clearNtcFunc"};
    // Guards against a short flags string before at(i) is read.
    QCOMPARE(flags.size(), 11);
    for (int i = 0; i < 11; ++i) {
        // Reports which flag differs and its actual value, instead of a bare mismatch.
        if (got[i] != (flags.at(i) == QLatin1Char('1')))
            QFAIL(qPrintable(QStringLiteral("%1 is %2").arg(what[i]).arg(got[i])));
    }

    // The record stores the text and derives its own family state from it.
    DriverParameters rec;
    // Fed the classified version, the record must return that same text.
    rec.setFrmVersion(c.version);
    QCOMPARE(rec.frmVersion(), version);
}

// Each row gives the family, a model and the two flags before and after ModelRules::apply.
void TestValuesTheFamilyAllows::modelRules_data()
{
    QTest::addColumn<QString>("morvaType");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("hideBefore");
    QTest::addColumn<bool>("isolatedBefore");
    QTest::addColumn<bool>("hideNTC");
    QTest::addColumn<bool>("isolatedDriver");

    // ZEL8 under MV1 clears hideNTC and keeps the driver isolated.
    QTest::newRow("MV1 ZEL8") << "MV1"
                              << "ZEL8-0700-42" << true << true << false << true;
    // A "PNTC" model under MV1 clears hideNTC.
    QTest::newRow("MV1 PNTC") << "MV1"
                              << "VQD-0700-42-PNTC" << true << false << false << false;
    // Any other MV1 model sets both flags.
    QTest::newRow("MV1 other") << "MV1"
                               << "VQD-0700-42" << false << true << true << true;
    // KVR under MV5 clears isolatedDriver and keeps hideNTC.
    QTest::newRow("MV5 KVR") << "MV5"
                             << "KVR40W-0700-42" << true << true << true << false;
    // Other MV5 models keep both flags as passed in.
    QTest::newRow("MV5 other") << "MV5"
                               << "VQD-0700-42" << false << true << false << true;
    // ZEL8 has no effect under MV5.
    QTest::newRow("MV5 ZEL8 keeps hideNTC") << "MV5"
                                            << "ZEL8-0700-42" << true << true << true << true;
    // Other families leave both flags alone.
    QTest::newRow("other family KVR") << "QZN"
                                      << "KVR-0700-42" << true << true << true << true;
}

// Calls ModelRules::apply with the row's starting flags and compares the two it returns.
void TestValuesTheFamilyAllows::modelRules()
{
    QFETCH(QString, morvaType);
    QFETCH(QString, model);
    QFETCH(bool, hideBefore);
    QFETCH(bool, isolatedBefore);
    QFETCH(bool, hideNTC);
    QFETCH(bool, isolatedDriver);

    // Default flags, with only the two under test set from the row.
    ModelRules::Flags before;
    before.hideNTC = hideBefore;
    before.isolatedDriver = isolatedBefore;
    const ModelRules::Flags f = ModelRules::apply(morvaType, model, before);
    QCOMPARE(f.hideNTC, hideNTC);
    QCOMPARE(f.isolatedDriver, isolatedDriver);
}

// The .moc include that follows is needed because the Q_OBJECT test class is declared in this
// source file.
NUV_TEST_MAIN(TestValuesTheFamilyAllows)
#include "tst_valuesthefamilyallows.moc"
