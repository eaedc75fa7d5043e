/*
 * Holds the configuration values a programming run writes and shapes them into the payload groups
 * that GroupPayloads encodes, one group per write. takeAll fills every field from a read driver
 * record and ends with takeEngineeringValues, so the engineering values come from the same record.
 * The group builders then pick from those fields, and confRange goes into the current, voltage and
 * soft-start groups alike. RecordGroups builds the same groups straight from a read record. Both
 * paths share transferOf, so a group built from stored values and one built from a record are laid
 * out field for field alike.
 */
#include "writevalues.h"

#include "driverparameters.h"

// Copies only the engineering values and leaves every conf field as it was. takeAll calls it last,
// after the configuration fields.
void WriteValues::takeEngineeringValues(const DriverParameters &r)
{
    himaxVolt = r.himaxVolt();
    openCktVolt = r.openCktVolt();
    softStartVolt = r.softStartVolt();
    rstDlyVolt = r.rstDlyVolt();
    offsVolt = r.offsVolt();
    himaxCurr = r.himaxCurr();
    lowmaxCurr = r.lowmaxCurr();
    softStartCurr = r.softStartCurr();
    rstDlyCurr = r.rstDlyCurr();
    offsCurr = r.offsCurr();
    dimSlewRate = r.dimSlewRate();
    thermalStbyDly = r.thermalStbyDly();
    dimmerStbyDly = r.dimmerStbyDly();
}

void WriteValues::takeAll(const DriverParameters &r)
{
    confOprCurr = r.oprCurr();
    confRange = r.range();
    confOprVolt = r.oprVolt();
    confLowMaxVolt = r.lowmaxVolt();
    confNtcFunc = r.ntcFunc();
    confNtcRel = r.ntcRel();
    confNtcTop = r.ntcTop();
    confNtcBot = r.ntcBot();
    confNtcMin = r.ntcMin();
    confXferAnalogFunctionNum = r.xferAnalogFunctionNum();
    confXferAnalogOutputMin = r.xferAnalogOutputMin();
    confXferAnalogSetpointMin = r.xferAnalogSetpointMin();
    confXferAnalogSetpointMax = r.xferAnalogSetpointMax();
    confXferAnalogShutdownOff = r.xferAnalogShutdownOff();
    confXferAnalogShutdownOn = r.xferAnalogShutdownOn();
    confXferTriacFunctionNum = r.xferTriacFunctionNum();
    confXferTriacOutputMin = r.xferTriacOutputMin();
    confXferTriacSetpointMin = r.xferTriacSetpointMin();
    confXferTriacSetpointMax = r.xferTriacSetpointMax();
    confXferTriacShutdownOff = r.xferTriacShutdownOff();
    confXferTriacShutdownOn = r.xferTriacShutdownOn();
    takeEngineeringValues(r);
}

// The braces give the values by position, so their order has to match GroupPayloads::Current.
// RecordGroups::current uses the same order, so both paths must change together.
GroupPayloads::Current WriteValues::currentGroup() const
{
    return {lowmaxCurr, confOprCurr, himaxCurr, confRange};
}

// Same positional rule as currentGroup: lowmax, operating and himax voltage, open-circuit voltage,
// then range. RecordGroups::voltage must keep this order too.
GroupPayloads::Voltage WriteValues::voltageGroup() const
{
    return {confLowMaxVolt, confOprVolt, himaxVolt, openCktVolt, confRange};
}

GroupPayloads::Ntc WriteValues::ntcGroup() const
{
    return {confNtcRel, confNtcTop, confNtcBot, confNtcMin, confNtcFunc};
}

GroupPayloads::SoftStart WriteValues::softStartGroup() const
{
    GroupPayloads::SoftStart g;
    g.softStartCurr = softStartCurr;
    g.softStartVolt = softStartVolt;
    g.rstDlyCurr = rstDlyCurr;
    g.rstDlyVolt = rstDlyVolt;
    g.offsCurr = offsCurr;
    g.offsVolt = offsVolt;
    g.thermalStbyDly = thermalStbyDly;
    g.dimmerStbyDly = dimmerStbyDly;
    g.range = confRange;
    g.dimSlewRate = dimSlewRate;
    // The analog transfer output minimum travels in the soft-start group as well as in the
    // transfer group, cut to its low 16 bits.
    g.xferAnalogOutputMin = quint16(confXferAnalogOutputMin);
    return g;
}

namespace
{
// Shared by transferGroup and RecordGroups::transfer. Only the four analog setpoint and shutdown
// thresholds get diodeDrop added; function numbers, output minimums and every triac value pass
// unchanged. Example: an analog setpoint minimum of 1000 with a diode drop of 700 goes out as
// 1700. The sum is taken in uint before the cut, so 65000 + 700 wraps to 164.
GroupPayloads::Transfer transferOf(uint aFunc, uint tFunc, uint aOutMin, uint tOutMin, uint aSpMin,
                                   uint tSpMin, uint aSpMax, uint tSpMax, uint aShOff, uint tShOff,
                                   uint aShOn, uint tShOn, ushort diodeDrop)
{
    // 32-bit values travel as their low 16 bits
    GroupPayloads::Transfer g;
    g.xferAnalogFunctionNum = quint16(aFunc);
    g.xferTriacFunctionNum = quint16(tFunc);
    g.xferAnalogOutputMin = quint16(aOutMin);
    g.xferTriacOutputMin = quint16(tOutMin);
    g.xferAnalogSetpointMin = quint16(aSpMin + diodeDrop);
    g.xferTriacSetpointMin = quint16(tSpMin);
    g.xferAnalogSetpointMax = quint16(aSpMax + diodeDrop);
    g.xferTriacSetpointMax = quint16(tSpMax);
    g.xferAnalogShutdownOff = quint16(aShOff + diodeDrop);
    g.xferTriacShutdownOff = quint16(tShOff);
    g.xferAnalogShutdownOn = quint16(aShOn + diodeDrop);
    g.xferTriacShutdownOn = quint16(tShOn);
    return g;
}
} // namespace

// The diode drop is not stored here; the caller supplies it on every call, so the same stored
// values can yield different transfer groups.
GroupPayloads::Transfer WriteValues::transferGroup(ushort diodeDrop) const
{
    return transferOf(confXferAnalogFunctionNum, confXferTriacFunctionNum, confXferAnalogOutputMin,
                      confXferTriacOutputMin, confXferAnalogSetpointMin, confXferTriacSetpointMin,
                      confXferAnalogSetpointMax, confXferTriacSetpointMax,
                      confXferAnalogShutdownOff, confXferTriacShutdownOff, confXferAnalogShutdownOn,
                      confXferTriacShutdownOn, diodeDrop);
}

namespace RecordGroups
{

// Built from the driver's own record rather than from stored values; the range comes from the
// record too.
GroupPayloads::Current current(const DriverParameters &r)
{
    return {r.lowmaxCurr(), r.oprCurr(), r.himaxCurr(), r.range()};
}

GroupPayloads::Voltage voltage(const DriverParameters &r)
{
    return {r.lowmaxVolt(), r.oprVolt(), r.himaxVolt(), r.openCktVolt(), r.range()};
}

// Mirrors softStartGroup field for field, including the cut of the analog output minimum to 16
// bits. A group built from a record and one built from WriteValues therefore differ only where
// their values do.
GroupPayloads::SoftStart softStart(const DriverParameters &r)
{
    GroupPayloads::SoftStart g;
    g.softStartCurr = r.softStartCurr();
    g.softStartVolt = r.softStartVolt();
    g.rstDlyCurr = r.rstDlyCurr();
    g.rstDlyVolt = r.rstDlyVolt();
    g.offsCurr = r.offsCurr();
    g.offsVolt = r.offsVolt();
    g.thermalStbyDly = r.thermalStbyDly();
    g.dimmerStbyDly = r.dimmerStbyDly();
    g.range = r.range();
    g.dimSlewRate = r.dimSlewRate();
    g.xferAnalogOutputMin = quint16(r.xferAnalogOutputMin());
    return g;
}

GroupPayloads::Transfer transfer(const DriverParameters &r, ushort diodeDrop)
{
    return transferOf(r.xferAnalogFunctionNum(), r.xferTriacFunctionNum(), r.xferAnalogOutputMin(),
                      r.xferTriacOutputMin(), r.xferAnalogSetpointMin(), r.xferTriacSetpointMin(),
                      r.xferAnalogSetpointMax(), r.xferTriacSetpointMax(),
                      r.xferAnalogShutdownOff(), r.xferTriacShutdownOff(), r.xferAnalogShutdownOn(),
                      r.xferTriacShutdownOn(), diodeDrop);
}

} // namespace RecordGroups
