/*
 * Holds everything known about the connected driver in one QObject: identity texts, fault and
 * run-time counters, and the programmable current, voltage, soft-start, transfer and NTC settings,
 * each exposed as a Qt property. Simple fields take their value through inline setters that only
 * store it. Each out-of-line setter whose name matches a Check value belongs to the correction
 * table: rule() finds its Rule row, applyRule() runs it and reports an Outcome, and tell() emits
 * the row's signal and marks a bit in m_corrections. The family flags and separator positions have
 * no setters, so only the class's own code changes them.
 */
#pragma once

#include <QObject>
#include <QString>

// The record of the connected driver: identity, counters and every programmable
// setting. The setters of the output settings correct values that the driver's
// family does not allow and announce each correction by a signal.
class DriverParameters : public QObject
{
    Q_OBJECT

    // Views re-read everything on the controller's displayChanged, so no notify signals.
    Q_PROPERTY(QString frmVersion READ frmVersion WRITE setFrmVersion)
    Q_PROPERTY(QString barcode READ barcode WRITE setBarcode)
    Q_PROPERTY(QString modelNumber READ modelNumber WRITE setModelNumber)
    Q_PROPERTY(QString displayModel READ displayModel)
    Q_PROPERTY(QString pcbRev READ pcbRev WRITE setPcbRev)
    Q_PROPERTY(QString mfgCode READ mfgCode WRITE setMfgCode)
    Q_PROPERTY(QString mfgCodeWeek READ mfgCodeWeek WRITE setMfgCodeWeek)
    Q_PROPERTY(QString mfgCodeYear READ mfgCodeYear WRITE setMfgCodeYear)
    Q_PROPERTY(QString factory READ factory WRITE setFactory)
    Q_PROPERTY(ushort thermalFault READ thermalFault WRITE setThermalFault)
    Q_PROPERTY(ushort transientFault READ transientFault WRITE setTransientFault)
    Q_PROPERTY(ushort powerFail READ powerFail WRITE setPowerFail)
    Q_PROPERTY(uint runTimeCounter READ runTimeCounter WRITE setRunTimeCounter)
    Q_PROPERTY(QString strRT READ strRT WRITE setStrRT)
    Q_PROPERTY(ushort himaxVolt READ himaxVolt WRITE setHimaxVolt)
    Q_PROPERTY(ushort lowmaxVolt READ lowmaxVolt WRITE setLowmaxVolt)
    Q_PROPERTY(ushort oprVolt READ oprVolt WRITE setOprVolt)
    Q_PROPERTY(ushort openCktVolt READ openCktVolt WRITE setOpenCktVolt)
    Q_PROPERTY(ushort himaxCurr READ himaxCurr WRITE setHimaxCurr)
    Q_PROPERTY(ushort lowmaxCurr READ lowmaxCurr WRITE setLowmaxCurr)
    Q_PROPERTY(ushort oprCurr READ oprCurr WRITE setOprCurr)
    Q_PROPERTY(ushort range READ range WRITE setRange)
    Q_PROPERTY(bool dualRange READ dualRange WRITE setDualRange)
    Q_PROPERTY(short offsCurr READ offsCurr WRITE setOffsCurr)
    Q_PROPERTY(short offsVolt READ offsVolt WRITE setOffsVolt)
    Q_PROPERTY(ushort softStartCurr READ softStartCurr WRITE setSoftStartCurr)
    Q_PROPERTY(ushort softStartVolt READ softStartVolt WRITE setSoftStartVolt)
    Q_PROPERTY(ushort rstDlyCurr READ rstDlyCurr WRITE setRstDlyCurr)
    Q_PROPERTY(ushort rstDlyVolt READ rstDlyVolt WRITE setRstDlyVolt)
    Q_PROPERTY(ushort thermalStbyDly READ thermalStbyDly WRITE setThermalStbyDly)
    Q_PROPERTY(ushort dimmerStbyDly READ dimmerStbyDly WRITE setDimmerStbyDly)
    Q_PROPERTY(ushort dimSlewRate READ dimSlewRate WRITE setDimSlewRate)
    Q_PROPERTY(ushort ntcFunc READ ntcFunc WRITE setNtcFunc)
    Q_PROPERTY(ushort ntcRel READ ntcRel WRITE setNtcRel)
    Q_PROPERTY(ushort ntcTop READ ntcTop WRITE setNtcTop)
    Q_PROPERTY(ushort ntcBot READ ntcBot WRITE setNtcBot)
    Q_PROPERTY(ushort ntcMin READ ntcMin WRITE setNtcMin)
    Q_PROPERTY(uint xferAnalogFunctionNum READ xferAnalogFunctionNum WRITE setXferAnalogFunctionNum)
    Q_PROPERTY(uint xferAnalogOutputMin READ xferAnalogOutputMin WRITE setXferAnalogOutputMin)
    Q_PROPERTY(uint xferAnalogSetpointMin READ xferAnalogSetpointMin WRITE setXferAnalogSetpointMin)
    Q_PROPERTY(uint xferAnalogSetpointMax READ xferAnalogSetpointMax WRITE setXferAnalogSetpointMax)
    Q_PROPERTY(uint xferAnalogShutdownOff READ xferAnalogShutdownOff WRITE setXferAnalogShutdownOff)
    Q_PROPERTY(uint xferAnalogShutdownOn READ xferAnalogShutdownOn WRITE setXferAnalogShutdownOn)
    Q_PROPERTY(uint xferTriacFunctionNum READ xferTriacFunctionNum WRITE setXferTriacFunctionNum)
    Q_PROPERTY(uint xferTriacOutputMin READ xferTriacOutputMin WRITE setXferTriacOutputMin)
    Q_PROPERTY(uint xferTriacSetpointMin READ xferTriacSetpointMin WRITE setXferTriacSetpointMin)
    Q_PROPERTY(uint xferTriacSetpointMax READ xferTriacSetpointMax WRITE setXferTriacSetpointMax)
    Q_PROPERTY(uint xferTriacShutdownOff READ xferTriacShutdownOff WRITE setXferTriacShutdownOff)
    Q_PROPERTY(uint xferTriacShutdownOn READ xferTriacShutdownOn WRITE setXferTriacShutdownOn)
    Q_PROPERTY(bool fixNFC READ fixNFC)

public:
    explicit DriverParameters(QObject *parent = nullptr);

    // Empties the identity texts and zeroes the counters and settings, then
    // announces the record. openCktVolt, dualRange, displayModel, fixNFC and
    // the family state survive.
    void clear();

    // Getters return the stored member as it stands and never recompute or check it, so a read
    // right after a setter shows the value that setter left.
    QString frmVersion() const { return m_frmVersion; }
    QString barcode() const { return m_barcode; }
    QString modelNumber() const { return m_modelNumber; }
    // No setter and no WRITE in its property, so only code inside the class can fill
    // m_displayModel.
    QString displayModel() const { return m_displayModel; }
    QString pcbRev() const { return m_pcbRev; }
    QString mfgCode() const { return m_mfgCode; }
    QString mfgCodeWeek() const { return m_mfgCodeWeek; }
    QString mfgCodeYear() const { return m_mfgCodeYear; }
    QString factory() const { return m_factory; }
    ushort thermalFault() const { return m_thermalFault; }
    ushort transientFault() const { return m_transientFault; }
    ushort powerFail() const { return m_powerFail; }
    uint runTimeCounter() const { return m_runTimeCounter; }
    QString strRT() const { return m_strRT; }
    ushort himaxVolt() const { return m_himaxVolt; }
    ushort lowmaxVolt() const { return m_lowmaxVolt; }
    ushort oprVolt() const { return m_oprVolt; }
    ushort openCktVolt() const { return m_openCktVolt; }
    ushort himaxCurr() const { return m_himaxCurr; }
    ushort lowmaxCurr() const { return m_lowmaxCurr; }
    ushort oprCurr() const { return m_oprCurr; }
    // The value table's logText writes 2 or more as High and 0 or 1 as Low; the same value travels
    // in the current, voltage and soft-start payloads.
    ushort range() const { return m_range; }
    bool dualRange() const { return m_dualRange; }
    // Signed: the value table carries it as I16, so -5 leaves as the word 0xFFFB and logText turns
    // it back into -5 through qint16.
    short offsCurr() const { return m_offsCurr; }
    short offsVolt() const { return m_offsVolt; }
    ushort softStartCurr() const { return m_softStartCurr; }
    ushort softStartVolt() const { return m_softStartVolt; }
    ushort rstDlyCurr() const { return m_rstDlyCurr; }
    ushort rstDlyVolt() const { return m_rstDlyVolt; }
    ushort thermalStbyDly() const { return m_thermalStbyDly; }
    ushort dimmerStbyDly() const { return m_dimmerStbyDly; }
    ushort dimSlewRate() const { return m_dimSlewRate; }
    ushort ntcFunc() const { return m_ntcFunc; }
    ushort ntcRel() const { return m_ntcRel; }
    ushort ntcTop() const { return m_ntcTop; }
    ushort ntcBot() const { return m_ntcBot; }
    ushort ntcMin() const { return m_ntcMin; }
    // 32-bit here, but a payload word keeps only the low 16 bits; comparable() masks only the
    // 16-bit types, so 70000 stays 70000 while its word is 70000 - 65536 = 4464.
    uint xferAnalogFunctionNum() const { return m_xferAnalogFunctionNum; }
    uint xferAnalogOutputMin() const { return m_xferAnalogOutputMin; }
    uint xferAnalogSetpointMin() const { return m_xferAnalogSetpointMin; }
    uint xferAnalogSetpointMax() const { return m_xferAnalogSetpointMax; }
    uint xferAnalogShutdownOff() const { return m_xferAnalogShutdownOff; }
    uint xferAnalogShutdownOn() const { return m_xferAnalogShutdownOn; }
    uint xferTriacFunctionNum() const { return m_xferTriacFunctionNum; }
    uint xferTriacOutputMin() const { return m_xferTriacOutputMin; }
    uint xferTriacSetpointMin() const { return m_xferTriacSetpointMin; }
    uint xferTriacSetpointMax() const { return m_xferTriacSetpointMax; }
    uint xferTriacShutdownOff() const { return m_xferTriacShutdownOff; }
    uint xferTriacShutdownOn() const { return m_xferTriacShutdownOn; }
    // No setter exists, so only the class's own code changes m_fixNFC.
    bool fixNFC() const { return m_fixNFC; }

    // Family state behind the checks (not properties).
    bool cvFirmware() const { return m_cvFirmware; }
    bool unlistedFirmware() const { return m_unlistedFirmware; }
    bool revAorB() const { return m_revAorB; }
    // The model's current (mA) and voltage fields; 0 when absent or not a number.
    int modelCurrent() const;
    // As with modelCurrent, 0 stands for a missing field, for text that is not a number and for a
    // real zero alike.
    int modelVoltage() const;

    // The corrections told since the last call, one bit per group a read
    // writes back (SettingGroups::bit), so a reader learns what a setter
    // changed without a signal.
    int takeCorrections();

public slots:
    void setFrmVersion(const QString &t);
    void setBarcode(const QString &t);
    void setModelNumber(const QString &t);
    // Fault counters, NTC values and plain texts store as given: none of them has a Check value,
    // so no rule corrects or announces them.
    void setThermalFault(ushort v) { m_thermalFault = v; }
    void setTransientFault(ushort v) { m_transientFault = v; }
    void setPowerFail(ushort v) { m_powerFail = v; }
    void setRunTimeCounter(uint v);
    void setNtcRel(ushort v) { m_ntcRel = v; }
    void setNtcTop(ushort v) { m_ntcTop = v; }
    void setNtcBot(ushort v) { m_ntcBot = v; }
    void setNtcMin(ushort v) { m_ntcMin = v; }
    void setNtcFunc(ushort v) { m_ntcFunc = v; }
    // Each of these has a Check value of the same name, so the value left stored may differ from
    // the one passed and a correction signal may follow.
    void setLowmaxVolt(ushort v);
    void setOprVolt(ushort v);
    void setHimaxVolt(ushort v);
    void setOpenCktVolt(ushort v);
    void setRange(ushort v);
    void setLowmaxCurr(ushort v);
    void setOprCurr(ushort v);
    void setHimaxCurr(ushort v);
    // These are the U32 rows of the value table; decode() hands them a received 16-bit word, less
    // the diode drop on the four 0-10V setpoint and shutdown rows.
    void setXferAnalogFunctionNum(uint v);
    void setXferAnalogOutputMin(uint v);
    void setXferAnalogSetpointMin(uint v);
    void setXferAnalogSetpointMax(uint v);
    void setXferAnalogShutdownOff(uint v);
    void setXferAnalogShutdownOn(uint v);
    void setXferTriacFunctionNum(uint v);
    void setXferTriacOutputMin(uint v);
    void setXferTriacSetpointMin(uint v);
    void setXferTriacSetpointMax(uint v);
    void setXferTriacShutdownOff(uint v);
    void setXferTriacShutdownOn(uint v);
    void setSoftStartCurr(ushort v);
    void setSoftStartVolt(ushort v);
    void setRstDlyCurr(ushort v);
    void setRstDlyVolt(ushort v);
    // toRecord narrows the table's 32-bit value with short(v), so 0xFFFB arrives here as -5.
    void setOffsCurr(short v);
    void setOffsVolt(short v);
    void setThermalStbyDly(ushort v);
    void setDimmerStbyDly(ushort v);
    void setDimSlewRate(ushort v);
    void setFactory(const QString &t) { m_factory = t; }
    void setMfgCode(const QString &t) { m_mfgCode = t; }
    void setPcbRev(const QString &t) { m_pcbRev = t; }
    void setMfgCodeWeek(const QString &t) { m_mfgCodeWeek = t; }
    void setMfgCodeYear(const QString &t) { m_mfgCodeYear = t; }
    // Stores only; no Check value exists for dualRange.
    void setDualRange(bool v) { m_dualRange = v; }
    void setStrRT(const QString &t) { m_strRT = t; }

signals:
    void parametersChanged();
    void takeSoftStartWrong();
    void takeXFRWrong();
    void takeNTCWrong();
    void takeProgramVoltageWrong();
    void takeProgramCurrentWrong();
    void nfcWrong();
    // Like the diode-drop and rev A or B signals below, this comes as a pair of opposite signals
    // rather than one signal with a bool.
    void specialORBIRange();
    void normalCurrentRange();
    void modelNumberWrong();
    void revBDiodeDrop();
    void noRevBDiodeDrop();
    void foundRevAorB();
    void notFoundRevAorB();

private:
    // One row of the correction table: which setter, when its value is legal,
    // how it is corrected, on which families, and how the correction is told.
    enum class Check {
        // Current limits and range first, then voltage limits, soft start, delays, offsets,
        // standby delays and slew rate, then the analog and triac transfer values; there is no NTC
        // entry.
        LowmaxCurr,
        OprCurr,
        HimaxCurr,
        Range,
        LowmaxVolt,
        OprVolt,
        HimaxVolt,
        OpenCktVolt,
        SoftStartCurr,
        SoftStartVolt,
        RstDlyCurr,
        RstDlyVolt,
        OffsCurr,
        OffsVolt,
        ThermalStbyDly,
        DimmerStbyDly,
        DimSlewRate,
        XferAnalogFunctionNum,
        XferAnalogOutputMin,
        XferAnalogSetpointMin,
        XferAnalogSetpointMax,
        XferAnalogShutdownOff,
        XferAnalogShutdownOn,
        XferTriacFunctionNum,
        XferTriacOutputMin,
        XferTriacSetpointMin,
        XferTriacSetpointMax,
        XferTriacShutdownOff,
        XferTriacShutdownOn,
    };
    // How a correction is announced.
    enum class Announce {
        Signal,           // the signal, or only fixNFC on unlisted firmware
        SignalAndNfc,     // the signal always, plus fixNFC on unlisted firmware
        AlwaysSignal,     // the signal always, never fixNFC
        QuietOnHP,        // as Signal, but nothing at all on "HP" firmware
        NfcWrongOrSignal, // nfcWrong (with fixNFC) on unlisted firmware, else the signal
    };
    enum class Outcome { Blank, NotApplicable, Valid, GateFailed, CorrectedSilently, Corrected };
    // Rows hold only plain function pointers, member pointers and C strings, so the whole table
    // can be a constant that rule() hands out by reference.
    struct Rule {
        Check check;
        const char *precondition; // family text the version must contain; nullptr: none
        const char *gate;         // family text plus "not CV"; nullptr: no CV test
        // valid sees the whole record, so a row may weigh the new value against other fields or
        // the family flags; correct writes the record in place and returns nothing, so its effect
        // is read back from the fields.
        bool (*valid)(const DriverParameters &);
        void (*correct)(DriverParameters &);
        // Points at one of the parameterless signals above; tell() and announceCorrection() take
        // the same pointer type.
        void (DriverParameters::*signal)();
        Announce announce;
    };
    // Returns a reference, so the row must live in storage that outlasts the call.
    static const Rule &rule(Check c);
    // Takes only the Check and no value, so the value under test must already be stored in its
    // member before this runs.
    Outcome applyRule(Check c);
    // const: testing a gate only reads the record.
    bool gateHolds(const char *gate) const;
    // Tells a correction made outside the table row (step 5 of the shape).
    Outcome announceCorrection(void (DriverParameters::*signal)());
    // Notes a correction for takeCorrections() and emits its signal.
    void tell(void (DriverParameters::*signal)());
    // Starts at 0; tell() adds bits and takeCorrections() hands them out, so bits not taken
    // accumulate until the next call.
    int m_corrections = 0;
    QString modelField(int from, int to) const;

    // The rules' precondition and gate texts are looked for in this version string.
    QString m_frmVersion;
    QString m_barcode;
    QString m_modelNumber;
    QString m_displayModel;
    QString m_pcbRev;
    QString m_mfgCode;
    QString m_mfgCodeWeek;
    QString m_mfgCodeYear;
    QString m_factory;
    // In-class defaults: a new record starts with zero counters and settings, empty texts and
    // false flags.
    ushort m_thermalFault = 0;
    ushort m_transientFault = 0;
    ushort m_powerFail = 0;
    uint m_runTimeCounter = 0;
    QString m_strRT;
    ushort m_himaxVolt = 0;
    ushort m_lowmaxVolt = 0;
    ushort m_oprVolt = 0;
    ushort m_openCktVolt = 0;
    ushort m_himaxCurr = 0;
    ushort m_lowmaxCurr = 0;
    ushort m_oprCurr = 0;
    ushort m_range = 0;
    bool m_dualRange = false;
    // The two offsets are the only signed settings.
    short m_offsCurr = 0;
    short m_offsVolt = 0;
    ushort m_softStartCurr = 0;
    ushort m_softStartVolt = 0;
    ushort m_rstDlyCurr = 0;
    ushort m_rstDlyVolt = 0;
    ushort m_thermalStbyDly = 0;
    ushort m_dimmerStbyDly = 0;
    ushort m_dimSlewRate = 0;
    ushort m_ntcFunc = 0;
    ushort m_ntcRel = 0;
    ushort m_ntcTop = 0;
    ushort m_ntcBot = 0;
    ushort m_ntcMin = 0;
    // The twelve transfer values are the only 32-bit settings.
    uint m_xferAnalogFunctionNum = 0;
    uint m_xferAnalogOutputMin = 0;
    uint m_xferAnalogSetpointMin = 0;
    uint m_xferAnalogSetpointMax = 0;
    uint m_xferAnalogShutdownOff = 0;
    uint m_xferAnalogShutdownOn = 0;
    uint m_xferTriacFunctionNum = 0;
    uint m_xferTriacOutputMin = 0;
    uint m_xferTriacSetpointMin = 0;
    uint m_xferTriacSetpointMax = 0;
    uint m_xferTriacShutdownOff = 0;
    uint m_xferTriacShutdownOn = 0;
    bool m_fixNFC = false;

    // Positions of the first three "-" of the model number (-1 when absent).
    int m_sep1 = -1;
    // -1 means absent, so any slice of the model number taken at these positions must test for it
    // first.
    int m_sep2 = -1;
    int m_sep3 = -1;
    // Getters but no setters or properties, so views can read these flags and never write them.
    bool m_cvFirmware = false;
    bool m_unlistedFirmware = false;
    bool m_revAorB = false;
};
