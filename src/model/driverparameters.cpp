/*
 * Holds what is read from a connected driver: identity texts (firmware version, barcode, model
 * number) and its numeric settings, checked as they arrive. Each numeric setter stores the raw
 * value, then runs applyRule() with its Check; rule() gives that check's row: a firmware
 * precondition, a validity test, a firmware gate, a correction, the signal to raise and how to
 * announce it. Announced corrections go through tell(), which raises the signal and ORs the
 * setting group's bit into m_corrections until takeCorrections() collects it. Call order matters:
 * setFrmVersion() and setBarcode() feed setModelNumber(), whose separators and revision flag the
 * later checks read.
 */
#include "driverparameters.h"

#include "settinggroup.h"

#include "logcategories.h"

#include <initializer_list>

namespace
{

// Boards whose 0-10 V input needs the diode drop, by the first 14 characters of
// the model number, with the two board revisions that carry the diode.
struct DiodeDropBoard {
    // Compared with the first 14 characters of the model number; rev1 and rev2 are looked for
    // anywhere in the PCB revision text.
    const char *model;
    const char *rev1;
    const char *rev2;
};
// Scanned in order by setModelNumber(); the first row whose model matches ends the scan.
const DiodeDropBoard kDiodeDropBoards[] = {
    {"VQD50W-1200-42", "B6", "B7"}, {"VQD50W-0850-56", "B6", "B7"}, {"VQD30W-0700-42", "B6", "B7"},
    {"VQD50W-0550-85", "B5", "B6"}, {"VQD30W-1050-27", "B5", "B6"}, {"VQD40W-1400-27", "B5", "B6"},
    {"VQD50W-1400-34", "B6", "B7"}, {"VQD40W-0700-34", "B4", "B5"},
};

// Plain substring search, case-sensitive. Example: "MV5HP_2.0" contains "MV5HP_", so true. An
// empty list gives false.
bool containsAny(const QString &text, std::initializer_list<const char *> parts)
{
    for (const char *p : parts) {
        if (text.contains(QLatin1String(p)))
            return true;
    }
    return false;
}

} // namespace

DriverParameters::DriverParameters(QObject *parent) : QObject(parent)
{
    // Start cleared: empty texts rather than null ones, as after clear().
    m_frmVersion = m_barcode = m_modelNumber = m_displayModel = QLatin1String("");
    m_pcbRev = m_mfgCode = m_mfgCodeWeek = m_mfgCodeYear = m_factory = QLatin1String("");
}

// Resets identity texts and settings, then emits parametersChanged once. m_displayModel,
// m_openCktVolt, the separators and the firmware-derived flags keep their values until the next
// setters run.
void DriverParameters::clear()
{
    m_frmVersion = m_barcode = m_modelNumber = m_factory = QLatin1String("");
    m_mfgCode = m_mfgCodeYear = m_mfgCodeWeek = m_pcbRev = QLatin1String("");
    m_strRT = QString();
    m_thermalFault = m_transientFault = m_powerFail = 0;
    m_himaxVolt = m_lowmaxVolt = m_oprVolt = 0;
    m_himaxCurr = m_lowmaxCurr = m_oprCurr = 0;
    m_range = 0;
    m_offsCurr = m_offsVolt = 0;
    m_softStartCurr = m_softStartVolt = m_rstDlyCurr = m_rstDlyVolt = 0;
    m_thermalStbyDly = m_dimmerStbyDly = m_dimSlewRate = 0;
    m_ntcFunc = m_ntcRel = m_ntcTop = m_ntcBot = m_ntcMin = 0;
    m_xferAnalogFunctionNum = m_xferAnalogOutputMin = 0;
    m_xferAnalogSetpointMin = m_xferAnalogSetpointMax = 0;
    m_xferAnalogShutdownOff = m_xferAnalogShutdownOn = 0;
    m_xferTriacFunctionNum = m_xferTriacOutputMin = 0;
    m_xferTriacSetpointMin = m_xferTriacSetpointMax = 0;
    m_xferTriacShutdownOff = m_xferTriacShutdownOn = 0;
    m_runTimeCounter = 0;
    emit parametersChanged();
}

// ---- identity ------------------------------------------------------------

void DriverParameters::setFrmVersion(const QString &t)
{
    // A new firmware text starts with no silent correction pending, so nfcWrong from an earlier
    // read is not repeated.
    m_fixNFC = false;
    m_frmVersion = t;
    // CV firmware makes gateHolds() false, so invalid values under a gated rule are left as read.
    m_cvFirmware = t.contains(QLatin1String("CV"));
    // Example: "MV5_1.3.0" contains "MV5_" and is listed, so its corrections are signalled. Text
    // with none of these markers is unlisted, and announceCorrection() then corrects it silently.
    m_unlistedFirmware = !containsAny(t, {"MV1", "MV5HP_", "MV5_", "MV5DMF_"});
    // "MV5_Bla" also contains "MV5_", so the list alone would call it listed. applyRule() returns
    // Blank for it before any rule runs.
    if (t.contains(QLatin1String("MV5_Bla"))) {
        m_unlistedFirmware = true;
        m_cvFirmware = true;
    }
}

void DriverParameters::setBarcode(const QString &t)
{
    // The digit test looks at the barcode as it came, before the cut to 20.
    const QString givenTail = t.right(12);
    // An empty barcode gives false.
    const bool digitRev = !givenTail.isEmpty() && givenTail.at(0) >= QLatin1Char('0') &&
                          givenTail.at(0) <= QLatin1Char('9');

    // With an empty barcode nothing below runs, so revision, codes and factory keep their earlier
    // values.
    m_barcode = t.left(20);
    if (m_barcode.isEmpty())
        return;

    const QString tail = m_barcode.right(12);
    // With 13 or more characters, right(13).mid(1, 2) is the first two characters of the
    // 12-character tail. A tail "12..." then gives "X12", while a letter tail "B6..." gives "B6".
    m_pcbRev = digitRev ? QLatin1String("X") + m_barcode.right(13).mid(1, 2) : tail.left(2);
    // Example: tail "B62319xxxxxx" gives code "2319", week "23", year "19".
    m_mfgCode = tail.mid(2, 4);
    m_mfgCodeWeek = tail.mid(2, 2);
    m_mfgCodeYear = tail.mid(4, 2);

    // The sixth character from the end. A barcode shorter than six characters uses its first
    // character. Letters other than A and D leave m_factory unchanged.
    const QChar k = m_barcode.right(6).at(0);
    qCDebug(lcProtocol).nospace() << "k is: " << k.unicode();
    if (k == QLatin1Char('A'))
        m_factory = QStringLiteral("NUV, Zhuhai");
    else if (k == QLatin1Char('D'))
        m_factory = QStringLiteral("Brenlow");
}

void DriverParameters::setModelNumber(const QString &t)
{
    // The display text drops only "-ISO". The S/T segment and "-CR" removals below change
    // m_modelNumber alone.
    m_displayModel = t;
    m_modelNumber = t;
    m_revAorB = false;
    // Positions are taken on the text as given. "-ISO" sits at the end, and the S/T removal starts
    // at m_sep3, so all three positions still fit m_modelNumber for modelField().
    m_sep1 = t.indexOf(QLatin1Char('-'));
    m_sep2 = m_sep1 < 0 ? -1 : t.indexOf(QLatin1Char('-'), m_sep1 + 1);
    m_sep3 = m_sep2 < 0 ? -1 : t.indexOf(QLatin1Char('-'), m_sep2 + 1);
    const int sep4 = m_sep3 < 0 ? -1 : t.indexOf(QLatin1Char('-'), m_sep3 + 1);

    if (m_modelNumber.endsWith(QLatin1String("-ISO"))) {
        m_modelNumber.chop(4);
        m_displayModel = m_modelNumber;
    }

    // A one-letter "S"/"T" segment marks a variant of the same board; without
    // a third separator there is no segment to drop.
    if (m_sep3 >= 0 && m_sep3 + 1 < m_modelNumber.size()) {
        const QChar c = m_modelNumber.at(m_sep3 + 1);
        const bool segmentEnds = m_modelNumber.endsWith(QLatin1String("-S")) ||
                                 m_modelNumber.endsWith(QLatin1String("-T")) ||
                                 (sep4 >= 0 && sep4 == m_sep3 + 2);
        // Example: "VQD50W-1200-42-S" has m_sep3 = 14 and ends in "-S", so "-S" is removed,
        // leaving "VQD50W-1200-42".
        if ((c == QLatin1Char('S') || c == QLatin1Char('T')) && segmentEnds)
            m_modelNumber.remove(m_sep3, 2);
    }

    // 1. Special current range.
    if (m_modelNumber.contains(QLatin1String("ORBI15W")))
        emit specialORBIRange();
    else
        emit normalCurrentRange();

    // 2. MV5 drivers must not carry the "-CR" suffix.
    if (m_modelNumber.contains(QLatin1String("-CR")) &&
        m_frmVersion.contains(QLatin1String("MV5"))) {
        // Drops the last three characters, then records the Model group and raises
        // modelNumberWrong through tell().
        m_modelNumber.chop(3);
        tell(&DriverParameters::modelNumberWrong);
    }

    // 3. Diode drop.
    if (m_pcbRev.contains(QLatin1Char('B')) && m_barcode.left(3) == QLatin1String("VQW") &&
        m_frmVersion.contains(QLatin1String("MV5_1.3.0"))) {
        // The check runs only for a "B" revision, a "VQW" barcode and firmware 1.3.0. If no table
        // row matches the board, neither diode signal is emitted. Example: board "VQD50W-1200-42"
        // with revision "B6" matches rev1, so revBDiodeDrop is emitted.
        const QString board = m_modelNumber.left(14);
        for (const DiodeDropBoard &b : kDiodeDropBoards) {
            if (board != QLatin1String(b.model))
                continue;
            if (m_pcbRev.contains(QLatin1String(b.rev1)) ||
                m_pcbRev.contains(QLatin1String(b.rev2)))
                emit revBDiodeDrop();
            else
                emit noRevBDiodeDrop();
            break;
        }
    } else {
        emit noRevBDiodeDrop();
    }

    // 4. Revision A/B boards.
    const bool revAB =
        (m_pcbRev.startsWith(QLatin1Char('B')) || m_pcbRev.startsWith(QLatin1Char('A'))) &&
        m_barcode.left(3) == QLatin1String("VQW") &&
        containsAny(m_frmVersion, {"MV5_1.2.", "MV5_1.3.0", "MV5_1.3.3"});
    // setXferAnalogFunctionNum() reads this later, so the model number must be set before the
    // transfer settings.
    m_revAorB = revAB;
    if (revAB)
        emit foundRevAorB();
    else
        emit notFoundRevAorB();
}

void DriverParameters::setRunTimeCounter(uint v)
{
    m_runTimeCounter = v;
    // Example: v = 125 gives "20 : 50" (125 / 6 = 20, and 125 % 6 = 5, times 10).
    m_strRT = QString::number(v / 6) + QLatin1String(" : ") + QString::number((v % 6) * 10);
}

QString DriverParameters::modelField(int from, int to) const
{
    // A missing start separator gives an empty field, which toInt() reads as 0. A missing end
    // separator takes the rest. Example: "VQD50W-1200-42" with from 6 and to 11 gives mid(7, 4) =
    // "1200".
    if (from < 0)
        return QString();
    return m_modelNumber.mid(from + 1, to < 0 ? -1 : to - from - 1);
}

// With no first separator this is 0, since modelField() returns an empty text.
int DriverParameters::modelCurrent() const
{
    // Up to the second separator, or to the end when there is none.
    return modelField(m_sep1, m_sep2).toInt();
}

int DriverParameters::modelVoltage() const
{
    // Without a second separator the voltage is 0, instead of reading whatever follows the first
    // separator.
    if (m_sep2 < 0)
        return 0;
    return modelField(m_sep2, m_sep3).toInt();
}

// ---- correction rules ----------------------------------------------------

namespace
{
// A model field too large for the driver's 16-bit value saturates rather than wraps.
ushort clamp16(qint64 v)
{
    // Example: 70000 becomes 65535, and -5 becomes 0.
    return ushort(qBound<qint64>(0, v, 65535));
}
} // namespace

// Rows are indexed by the Check value. The static_assert keeps one row per check, and the
// Q_ASSERT, in debug builds only, checks that each row sits at its own index. A precondition
// missing from the firmware text skips the rule. A gate must be in the firmware text, with non-CV
// firmware, before a correction is made. Matching is case-sensitive, so "HP" and "hp" gates match
// different texts.
const DriverParameters::Rule &DriverParameters::rule(Check c)
{
    using D = DriverParameters;
    using A = Announce;
    // One row per validating setter, in the order of the Check enum.
    // clang-format off
    static const Rule rules[] = {
        // setter, precondition, gate,
        //   valid when,
        //   correction,
        //   signal, announcement
        {Check::LowmaxCurr, nullptr, "MV5_",
            [](const D &d) { return d.m_lowmaxCurr == d.modelCurrent(); },
            [](D &d) { d.m_lowmaxCurr = clamp16(d.modelCurrent()); d.m_oprCurr = d.m_lowmaxCurr / 2; },
            &D::takeProgramCurrentWrong, A::Signal},
        {Check::OprCurr, "MV5_", nullptr,
            [](const D &d) { return d.m_lowmaxCurr / 5 <= d.m_oprCurr && d.m_oprCurr <= d.m_lowmaxCurr; },
            [](D &d) { d.m_oprCurr = d.m_lowmaxCurr / 2; },
            &D::takeProgramCurrentWrong, A::Signal},
        {Check::HimaxCurr, nullptr, "MV5_",
            [](const D &d) { return d.m_himaxCurr == d.modelCurrent(); },
            [](D &d) { d.m_himaxCurr = clamp16(d.modelCurrent()); d.m_oprCurr = d.m_lowmaxCurr / 2; },
            &D::takeProgramCurrentWrong, A::Signal},
        {Check::Range, "MV5_", nullptr,
            [](const D &d) { return d.m_range == 1 || d.m_range == 2; },
            [](D &d) { d.m_range = 1; },
            &D::takeProgramCurrentWrong, A::Signal},
        {Check::LowmaxVolt, nullptr, "MV5_",
            [](const D &d) { return d.m_lowmaxVolt == d.modelVoltage(); },
            [](D &d) { d.m_lowmaxVolt = clamp16(d.modelVoltage()); d.m_oprVolt = clamp16(d.modelVoltage()); },
            &D::takeProgramVoltageWrong, A::Signal},
        {Check::OprVolt, "MV5_", "MV5",
            [](const D &d) { return d.m_lowmaxVolt / 2 <= d.m_oprVolt && d.m_oprVolt <= d.m_lowmaxVolt; },
            [](D &d) { d.m_oprVolt = d.m_lowmaxVolt; },
            &D::takeProgramVoltageWrong, A::Signal},
        {Check::HimaxVolt, nullptr, "MV5_",
            [](const D &d) { return d.m_himaxVolt == d.modelVoltage(); },
            [](D &d) { d.m_himaxVolt = clamp16(d.modelVoltage()); d.m_oprVolt = d.m_lowmaxVolt; },
            &D::takeProgramVoltageWrong, A::Signal},
        {Check::OpenCktVolt, nullptr, "MV5_",
            [](const D &d) { return double(d.m_openCktVolt) >= double(d.modelVoltage())
                                    && double(d.m_openCktVolt) <= d.modelVoltage() * 1.4; },
            [](D &d) { d.m_openCktVolt = clamp16(qint64(d.modelVoltage()) * 115 / 100); },
            &D::takeProgramVoltageWrong, A::Signal},
        {Check::SoftStartCurr, nullptr, "MV5_",
            [](const D &d) { return d.m_softStartCurr <= 500; },
            [](D &d) { d.m_softStartCurr = 30; },
            &D::takeSoftStartWrong, A::SignalAndNfc},
        {Check::SoftStartVolt, nullptr, "MV5_",
            [](const D &d) { return d.m_softStartVolt <= 500; },
            [](D &d) { d.m_softStartVolt = 0; },
            &D::takeSoftStartWrong, A::Signal},
        {Check::RstDlyCurr, nullptr, "MV5_",
            [](const D &d) { return d.m_rstDlyCurr <= 3000; },
            [](D &d) { d.m_rstDlyCurr = 50; },
            &D::takeSoftStartWrong, A::Signal},
        {Check::RstDlyVolt, nullptr, "MV5_",
            [](const D &d) { return d.m_rstDlyVolt <= 3000; },
            [](D &d) { d.m_rstDlyVolt = 0; },
            &D::takeSoftStartWrong, A::Signal},
        {Check::OffsCurr, nullptr, "MV5_",
            [](const D &d) { return -50 <= d.m_offsCurr && d.m_offsCurr <= 50; },
            [](D &d) { d.m_offsCurr = 0; },
            &D::takeSoftStartWrong, A::Signal},
        {Check::OffsVolt, nullptr, "MV5_",
            [](const D &d) { return d.m_offsVolt <= 10; },
            [](D &d) { d.m_offsVolt = 0; },
            &D::takeSoftStartWrong, A::Signal},
        {Check::ThermalStbyDly, nullptr, "MV5_",
            [](const D &d) { return d.m_thermalStbyDly <= 6000; },
            [](D &d) { d.m_thermalStbyDly = 5000; },
            &D::takeSoftStartWrong, A::Signal},
        {Check::DimmerStbyDly, nullptr, "MV5_",
            [](const D &d) { return d.m_dimmerStbyDly <= 5000; },
            [](D &d) { d.m_dimmerStbyDly = d.m_frmVersion.contains(QLatin1String("HP")) ? 500 : 30; },
            &D::takeSoftStartWrong, A::QuietOnHP},
        {Check::DimSlewRate, nullptr, "MV5_",
            [](const D &d) { return 10 <= d.m_dimSlewRate && d.m_dimSlewRate <= 2000; },
            [](D &d) { d.m_dimSlewRate = 500; },
            &D::takeSoftStartWrong, A::NfcWrongOrSignal},
        {Check::XferAnalogFunctionNum, nullptr, "MV5",
            [](const D &d) { return d.m_xferAnalogFunctionNum <= 5; },
            [](D &d) { d.m_xferAnalogFunctionNum = 5; },
            &D::takeXFRWrong, A::Signal},
        {Check::XferAnalogOutputMin, nullptr, "MV5",
            [](const D &d) { return 1 <= d.m_xferAnalogOutputMin && d.m_xferAnalogOutputMin <= 10000; },
            [](D &d) { d.m_xferAnalogOutputMin = 50; },
            &D::takeXFRWrong, A::Signal},
        {Check::XferAnalogSetpointMin, "MV5_", nullptr,
            [](const D &d) { return d.m_xferAnalogSetpointMin <= 10000; },
            [](D &d) { d.m_xferAnalogSetpointMin = 1500; },
            &D::takeXFRWrong, A::Signal},
        {Check::XferAnalogSetpointMax, nullptr, "MV5",
            [](const D &d) { return d.m_xferAnalogSetpointMin < d.m_xferAnalogSetpointMax
                                    && d.m_xferAnalogSetpointMax <= 10000; },
            [](D &d) { d.m_xferAnalogSetpointMax = 9000; d.m_xferAnalogSetpointMin = 1500; },
            &D::takeXFRWrong, A::Signal},
        {Check::XferAnalogShutdownOff, nullptr, "MV5",
            [](const D &d) { return d.m_xferAnalogShutdownOff <= 5000; },
            [](D &d) { d.m_xferAnalogShutdownOn = 800; d.m_xferAnalogShutdownOff = 600; },
            &D::takeXFRWrong, A::Signal},
        {Check::XferAnalogShutdownOn, nullptr, "MV5",
            [](const D &d) { return d.m_xferAnalogShutdownOff <= d.m_xferAnalogShutdownOn
                                    && d.m_xferAnalogShutdownOn <= 5000; },
            [](D &d) { d.m_xferAnalogShutdownOn = 800; d.m_xferAnalogShutdownOff = 600; },
            &D::takeXFRWrong, A::Signal},
        {Check::XferTriacFunctionNum, "MV5_", nullptr,
            [](const D &d) { return !(2 <= d.m_xferTriacFunctionNum && d.m_xferTriacFunctionNum <= 99); },
            [](D &d) { d.m_xferTriacFunctionNum = 65535; },
            &D::takeXFRWrong, A::Signal},
        {Check::XferTriacOutputMin, "MV5", "HP",
            [](const D &d) { return 1 <= d.m_xferTriacOutputMin && d.m_xferTriacOutputMin <= 10000; },
            [](D &d) { d.m_xferTriacOutputMin = 50; },
            &D::takeXFRWrong, A::AlwaysSignal},
        {Check::XferTriacSetpointMin, "MV5", "HP",
            [](const D &d) { return d.m_xferTriacSetpointMin <= 10000; },
            [](D &d) { d.m_xferTriacSetpointMin = 1500; d.m_xferTriacSetpointMax = 9000; },
            &D::takeXFRWrong, A::Signal},
        {Check::XferTriacSetpointMax, "MV5", "HP",
            [](const D &d) { return d.m_xferTriacSetpointMax <= 10000; },
            [](D &d) { d.m_xferTriacSetpointMin = 1500; d.m_xferTriacSetpointMax = 9000; },
            &D::takeXFRWrong, A::Signal},
        {Check::XferTriacShutdownOff, "MV5", "hp",
            [](const D &d) { return d.m_xferTriacShutdownOff <= 5000; },
            [](D &d) { d.m_xferTriacShutdownOff = 0; },
            &D::takeXFRWrong, A::Signal},
        {Check::XferTriacShutdownOn, "MV5", "hp",
            [](const D &d) { return d.m_xferTriacShutdownOn >= d.m_xferTriacShutdownOff; },
            [](D &d) { d.m_xferTriacShutdownOff = 0; },
            &D::takeXFRWrong, A::Signal},
    };
    // clang-format on
    static_assert(sizeof(rules) / sizeof(rules[0]) == int(Check::XferTriacShutdownOn) + 1,
                  "one row per validating setter");
    Q_ASSERT(rules[int(c)].check == c);
    return rules[int(c)];
}

// Both conditions are needed: the gate text appears in the firmware version, and the firmware is
// not CV.
bool DriverParameters::gateHolds(const char *gate) const
{
    return m_frmVersion.contains(QLatin1String(gate)) && !m_cvFirmware;
}

// Returns the group bits gathered since the last call and clears them, so each batch of
// corrections is handed over once.
int DriverParameters::takeCorrections()
{
    const int c = m_corrections;
    m_corrections = 0;
    return c;
}

// Signals not in the table are still emitted but set no group bit.
void DriverParameters::tell(void (DriverParameters::*signal)())
{
    static const struct {
        void (DriverParameters::*signal)();
        SettingGroup group;
    } told[] = {{&DriverParameters::takeSoftStartWrong, SettingGroup::SoftStart},
                {&DriverParameters::takeXFRWrong, SettingGroup::Transfer},
                {&DriverParameters::takeProgramCurrentWrong, SettingGroup::Current},
                {&DriverParameters::takeProgramVoltageWrong, SettingGroup::Voltage},
                {&DriverParameters::takeNTCWrong, SettingGroup::Ntc},
                {&DriverParameters::modelNumberWrong, SettingGroup::Model}};
    for (const auto &t : told)
        if (t.signal == signal)
            m_corrections |= SettingGroups::bit(t.group);
    emit(this->*signal)();
}

// For unlisted firmware no signal is raised here. m_fixNFC stays set, so setDimSlewRate() emits
// nfcWrong once at the end of the read.
DriverParameters::Outcome DriverParameters::announceCorrection(void (DriverParameters::*signal)())
{
    // Families that correct silently are fixed after the read instead.
    if (m_unlistedFirmware) {
        m_fixNFC = true;
        return Outcome::CorrectedSilently;
    }
    tell(signal);
    return Outcome::Corrected;
}

// Tests run in this order: blank firmware, precondition, validity, gate. A valid value is reported
// Valid even on CV firmware, while an invalid one there is GateFailed and kept. Example for
// OprCurr: lowmax 1000 and opr 100 fail 200..1000, there is no gate, so opr becomes 500 and is
// announced.
DriverParameters::Outcome DriverParameters::applyRule(Check c)
{
    const Rule &r = rule(c);
    // Blank drivers are never corrected.
    if (m_frmVersion.contains(QLatin1String("MV5_Bla")))
        return Outcome::Blank;
    if (r.precondition && !m_frmVersion.contains(QLatin1String(r.precondition)))
        return Outcome::NotApplicable;
    if (r.valid(*this))
        return Outcome::Valid;
    if (r.gate && !gateHolds(r.gate))
        return Outcome::GateFailed;

    // The correction is made before any announcement. Each Announce case either returns here or
    // falls through to announceCorrection().
    r.correct(*this);
    switch (r.announce) {
    case Announce::Signal:
        break;
    // This is told even on unlisted firmware, and m_fixNFC is still set there so the closing
    // nfcWrong follows.
    case Announce::SignalAndNfc:
        // The soft start is told even when the family corrects silently.
        if (m_unlistedFirmware) {
            m_fixNFC = true;
        }
        tell(r.signal);
        return Outcome::Corrected;
    // This is told on any firmware and leaves m_fixNFC alone.
    case Announce::AlwaysSignal:
        tell(r.signal);
        return Outcome::Corrected;
    // HP firmware is corrected with no signal and no group bit.
    case Announce::QuietOnHP:
        if (m_frmVersion.contains(QLatin1String("HP")))
            return Outcome::Corrected;
        break;
    // On unlisted firmware nfcWrong is emitted at once. That CorrectedSilently result keeps
    // setDimSlewRate() from emitting it a second time.
    case Announce::NfcWrongOrSignal:
        if (m_unlistedFirmware) {
            m_fixNFC = true;
            emit nfcWrong();
            return Outcome::CorrectedSilently;
        }
        break;
    }
    return announceCorrection(r.signal);
}

// ---- validating setters --------------------------------------------------

void DriverParameters::setLowmaxCurr(ushort v)
{
    // Every setter stores the raw value first, so after the call the field may hold a corrected
    // value instead. This correction also sets the operating current to half of lowmax.
    m_lowmaxCurr = v;
    applyRule(Check::LowmaxCurr);
}

void DriverParameters::setOprCurr(ushort v)
{
    m_oprCurr = v;
    applyRule(Check::OprCurr);
}

// The correction takes the operating current from m_lowmaxCurr, so set the low maximum before the
// high one.
void DriverParameters::setHimaxCurr(ushort v)
{
    m_himaxCurr = v;
    applyRule(Check::HimaxCurr);
}

void DriverParameters::setRange(ushort v)
{
    m_range = v;
    applyRule(Check::Range);
}

void DriverParameters::setLowmaxVolt(ushort v)
{
    m_lowmaxVolt = v;
    applyRule(Check::LowmaxVolt);
}

// The range test uses m_lowmaxVolt, so set it first.
void DriverParameters::setOprVolt(ushort v)
{
    m_oprVolt = v;
    applyRule(Check::OprVolt);
}

void DriverParameters::setHimaxVolt(ushort v)
{
    m_himaxVolt = v;
    applyRule(Check::HimaxVolt);
}

// Example: a model voltage of 42 is valid from 42 to 58.8. An invalid value becomes 42 * 115 / 100
// = 48.
void DriverParameters::setOpenCktVolt(ushort v)
{
    m_openCktVolt = v;
    applyRule(Check::OpenCktVolt);
}

void DriverParameters::setSoftStartCurr(ushort v)
{
    m_softStartCurr = v;
    applyRule(Check::SoftStartCurr);
}

void DriverParameters::setSoftStartVolt(ushort v)
{
    m_softStartVolt = v;
    applyRule(Check::SoftStartVolt);
}

void DriverParameters::setRstDlyCurr(ushort v)
{
    m_rstDlyCurr = v;
    applyRule(Check::RstDlyCurr);
}

void DriverParameters::setRstDlyVolt(ushort v)
{
    m_rstDlyVolt = v;
    applyRule(Check::RstDlyVolt);
}

void DriverParameters::setOffsCurr(short v)
{
    m_offsCurr = v;
    applyRule(Check::OffsCurr);
}

void DriverParameters::setOffsVolt(short v)
{
    m_offsVolt = v;
    applyRule(Check::OffsVolt);
}

void DriverParameters::setThermalStbyDly(ushort v)
{
    m_thermalStbyDly = v;
    applyRule(Check::ThermalStbyDly);
}

void DriverParameters::setDimmerStbyDly(ushort v)
{
    m_dimmerStbyDly = v;
    applyRule(Check::DimmerStbyDly);
}

void DriverParameters::setDimSlewRate(ushort v)
{
    m_dimSlewRate = v;
    // Blank and silently corrected outcomes return early. A silent correction has already emitted
    // nfcWrong through applyRule(), and blank firmware never emits it.
    const Outcome o = applyRule(Check::DimSlewRate);
    if (o == Outcome::Blank || o == Outcome::CorrectedSilently)
        return;
    // The slew rate comes last in a read: tell the silent corrections once.
    if (m_fixNFC)
        emit nfcWrong();
}

void DriverParameters::setXferAnalogFunctionNum(uint v)
{
    m_xferAnalogFunctionNum = v;
    // A function number of 1 or 2 on revision A/B boards becomes 5. This goes through tell()
    // directly, so it is signalled even on unlisted firmware.
    if (applyRule(Check::XferAnalogFunctionNum) == Outcome::Blank)
        return;
    // Revision A/B boards do not offer the first two curves.
    if (m_revAorB && (m_xferAnalogFunctionNum == 1 || m_xferAnalogFunctionNum == 2)) {
        m_xferAnalogFunctionNum = 5;
        tell(&DriverParameters::takeXFRWrong);
    }
}

void DriverParameters::setXferAnalogOutputMin(uint v)
{
    m_xferAnalogOutputMin = v;
    const Outcome o = applyRule(Check::XferAnalogOutputMin);
    if (o == Outcome::Blank || o == Outcome::CorrectedSilently)
        return;
    // 160 on early boards means 1 % of the operating current.
    if (m_xferAnalogOutputMin == 160 && m_frmVersion.contains(QLatin1String("MV5_")) &&
        (m_pcbRev.startsWith(QLatin1Char('A')) || m_pcbRev.startsWith(QLatin1Char('B')) ||
         m_pcbRev.startsWith(QLatin1Char('C'))) &&
        m_lowmaxCurr != 0) {
        // Example: opr 500 and lowmax 1000 give (500 * 1000 / 1000) * 100 / 1000 = 50. The lowmax
        // != 0 test above keeps this from dividing by zero.
        m_xferAnalogOutputMin = (uint(m_oprCurr) * 1000 / m_lowmaxCurr) * 100 / 1000;
        tell(&DriverParameters::takeXFRWrong);
    }
}

void DriverParameters::setXferAnalogSetpointMin(uint v)
{
    m_xferAnalogSetpointMin = v;
    applyRule(Check::XferAnalogSetpointMin);
}

void DriverParameters::setXferAnalogSetpointMax(uint v)
{
    m_xferAnalogSetpointMax = v;
    // Validity compares against m_xferAnalogSetpointMin, so the minimum must be set first. The
    // correction resets both setpoints.
    applyRule(Check::XferAnalogSetpointMax);
}

void DriverParameters::setXferAnalogShutdownOff(uint v)
{
    m_xferAnalogShutdownOff = v;
    applyRule(Check::XferAnalogShutdownOff);
}

void DriverParameters::setXferAnalogShutdownOn(uint v)
{
    m_xferAnalogShutdownOn = v;
    // Validity needs m_xferAnalogShutdownOff, so set the off level before this one.
    const Outcome o = applyRule(Check::XferAnalogShutdownOn);
    if (o == Outcome::Blank || o == Outcome::CorrectedSilently)
        return;
    // Without dim-to-off there is no level to switch on again.
    if (m_xferAnalogShutdownOff == 0 && m_xferAnalogShutdownOn != 0 && gateHolds("MV5")) {
        m_xferAnalogShutdownOn = 0;
        announceCorrection(&DriverParameters::takeXFRWrong);
    }
}

void DriverParameters::setXferTriacFunctionNum(uint v)
{
    // Valid only outside 2..99. An invalid number is replaced with 65535.
    m_xferTriacFunctionNum = v;
    applyRule(Check::XferTriacFunctionNum);
}

void DriverParameters::setXferTriacOutputMin(uint v)
{
    m_xferTriacOutputMin = v;
    // The "HP" gate means only firmware whose text contains "HP" gets this correction.
    applyRule(Check::XferTriacOutputMin);
}

void DriverParameters::setXferTriacSetpointMin(uint v)
{
    m_xferTriacSetpointMin = v;
    applyRule(Check::XferTriacSetpointMin);
}

void DriverParameters::setXferTriacSetpointMax(uint v)
{
    m_xferTriacSetpointMax = v;
    applyRule(Check::XferTriacSetpointMax);
}

void DriverParameters::setXferTriacShutdownOff(uint v)
{
    m_xferTriacShutdownOff = v;
    applyRule(Check::XferTriacShutdownOff);
}

void DriverParameters::setXferTriacShutdownOn(uint v)
{
    m_xferTriacShutdownOn = v;
    applyRule(Check::XferTriacShutdownOn);
}
