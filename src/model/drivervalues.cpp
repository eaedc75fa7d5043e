#include "drivervalues.h"

#include "driverparameters.h"
#include "writevalues.h"

#include <algorithm>
#include <cstring>

namespace DriverValues
{

namespace
{
template <typename T, T (DriverParameters::*Get)() const>
quint32 fromRecord(const DriverParameters &r)
{
    return quint32((r.*Get)());
}

template <typename T, void (DriverParameters::*Set)(T)>
void toRecord(DriverParameters &r, quint32 v)
{
    (r.*Set)(T(v));
}

template <typename T, T WriteValues::*Member> quint32 fromWritten(const WriteValues &w)
{
    return quint32(w.*Member);
}

template <typename T, T WriteValues::*Member> void toWritten(WriteValues &w, quint32 v)
{
    w.*Member = T(v);
}

// clang-format off
#define RECORD(T, get, set) &fromRecord<T, &DriverParameters::get>, &toRecord<T, &DriverParameters::set>
#define WRITTEN(T, member) &fromWritten<T, &WriteValues::member>, &toWritten<T, &WriteValues::member>

using C = Conversion;
using G = Group;
using O = Origin;
using T = Type;

// Payload positions, in the order Current, Voltage, SoftStart, Ntc, Transfer.
const Value kValues[Count] = {
    {"oprCurr", T::U16, RECORD(ushort, oprCurr, setOprCurr), WRITTEN(ushort, confOprCurr),
        "oprCurr", C::Integer, O::Setting, "Operating Current", 5, 33, 1, G::Current, {1, -1, -1, -1, -1}, false},
    {"himaxCurr", T::U16, RECORD(ushort, himaxCurr, setHimaxCurr), WRITTEN(ushort, himaxCurr),
        "maxCurrHi", C::Integer, O::Engineering, "HiRange Max Current", 6, 32, 1, G::Current, {2, -1, -1, -1, -1}, false},
    {"lowmaxCurr", T::U16, RECORD(ushort, lowmaxCurr, setLowmaxCurr), WRITTEN(ushort, lowmaxCurr),
        "maxCurr", C::Integer, O::Engineering, "LowRange Max Current", 7, 31, 1, G::Current, {0, -1, -1, -1, -1}, false},
    {"offsCurr", T::I16, RECORD(short, offsCurr, setOffsCurr), WRITTEN(short, offsCurr),
        "offsCurr", C::Integer, O::Engineering, "HiCurrent Offset", 8, 30, 8, G::SoftStart, {-1, -1, 4, -1, -1}, false},
    {"rstDlyCurr", T::U16, RECORD(ushort, rstDlyCurr, setRstDlyCurr), WRITTEN(ushort, rstDlyCurr),
        "rdCurr", C::Integer, O::Engineering, "Current Start Delay", 9, 29, 8, G::SoftStart, {-1, -1, 2, -1, -1}, false},
    {"softStartCurr", T::U16, RECORD(ushort, softStartCurr, setSoftStartCurr), WRITTEN(ushort, softStartCurr),
        "ssCurr", C::Integer, O::Engineering, "Current Soft Start", 10, 28, 8, G::SoftStart, {-1, -1, 0, -1, -1}, false},
    {"oprVolt", T::U16, RECORD(ushort, oprVolt, setOprVolt), WRITTEN(ushort, confOprVolt),
        "oprVolt", C::Integer, O::Voltage, "Operating Voltage", 11, 27, 3, G::Voltage, {-1, 1, -1, -1, -1}, false},
    {"himaxVolt", T::U16, RECORD(ushort, himaxVolt, setHimaxVolt), WRITTEN(ushort, himaxVolt),
        "maxVoltHi", C::Integer, O::Engineering, "HiRange Max Voltage", 12, 26, 3, G::Voltage, {-1, 2, -1, -1, -1}, false},
    {"lowmaxVolt", T::U16, RECORD(ushort, lowmaxVolt, setLowmaxVolt), WRITTEN(ushort, confLowMaxVolt),
        "maxVolt", C::Integer, O::Voltage, "LowRange Max Voltage", 13, 25, 3, G::Voltage, {-1, 0, -1, -1, -1}, false},
    {"offsVolt", T::I16, RECORD(short, offsVolt, setOffsVolt), WRITTEN(short, offsVolt),
        "offsVolt", C::Integer, O::Engineering, "Voltage Offset", 14, 24, 8, G::SoftStart, {-1, -1, 5, -1, -1}, false},
    {"rstDlyVolt", T::U16, RECORD(ushort, rstDlyVolt, setRstDlyVolt), WRITTEN(ushort, rstDlyVolt),
        "rdVolt", C::Integer, O::Engineering, "Voltage Start Delay", 15, 23, 8, G::SoftStart, {-1, -1, 3, -1, -1}, false},
    {"softStartVolt", T::U16, RECORD(ushort, softStartVolt, setSoftStartVolt), WRITTEN(ushort, softStartVolt),
        "ssVolt", C::Integer, O::Engineering, "Voltage Soft Start", 16, 22, 8, G::SoftStart, {-1, -1, 1, -1, -1}, false},
    {"range", T::U16, RECORD(ushort, range, setRange), WRITTEN(ushort, confRange),
        "range", C::Range, O::Setting, "Range", 17, 21, 1, G::Current, {3, 4, 8, -1, -1}, false},
    {"openCktVolt", T::U16, RECORD(ushort, openCktVolt, setOpenCktVolt), WRITTEN(ushort, openCktVolt),
        "ocVolt", C::Integer, O::Engineering, "Open Circuit Volt", 18, 20, 3, G::Voltage, {-1, 3, -1, -1, -1}, false},
    {"thermalStbyDly", T::U16, RECORD(ushort, thermalStbyDly, setThermalStbyDly), WRITTEN(ushort, thermalStbyDly),
        "tsStbDly", C::Integer, O::Engineering, "Thermal Reboot", 19, 19, 8, G::SoftStart, {-1, -1, 6, -1, -1}, false},
    {"dimmerStbyDly", T::U16, RECORD(ushort, dimmerStbyDly, setDimmerStbyDly), WRITTEN(ushort, dimmerStbyDly),
        "dimStbDly", C::Integer, O::Engineering, "Triac Dim Slew-Rate", 20, 18, 8, G::SoftStart, {-1, -1, 7, -1, -1}, false},
    {"dimSlewRate", T::U16, RECORD(ushort, dimSlewRate, setDimSlewRate), WRITTEN(ushort, dimSlewRate),
        "dimSlewRate", C::Integer, O::Engineering, "0-10V Dim Slew-Rate", 21, 17, 8, G::SoftStart, {-1, -1, 9, -1, -1}, false},
    {"xferAnalogFunctionNum", T::U32, RECORD(uint, xferAnalogFunctionNum, setXferAnalogFunctionNum), WRITTEN(uint, confXferAnalogFunctionNum),
        "aFuncNum", C::Integer, O::Setting, "0-10V Xfer Function", 22, 16, 4, G::Transfer, {-1, -1, -1, -1, 0}, false},
    {"xferAnalogSetpointMin", T::U32, RECORD(uint, xferAnalogSetpointMin, setXferAnalogSetpointMin), WRITTEN(uint, confXferAnalogSetpointMin),
        "aSpMin", C::Millivolts, O::Setting, "0-10V Min Point", 23, 15, 4, G::Transfer, {-1, -1, -1, -1, 4}, true},
    {"xferAnalogSetpointMax", T::U32, RECORD(uint, xferAnalogSetpointMax, setXferAnalogSetpointMax), WRITTEN(uint, confXferAnalogSetpointMax),
        "aSpMax", C::Millivolts, O::Setting, "0-10V Max Point", 24, 14, 4, G::Transfer, {-1, -1, -1, -1, 6}, true},
    {"xferAnalogOutputMin", T::U32, RECORD(uint, xferAnalogOutputMin, setXferAnalogOutputMin), WRITTEN(uint, confXferAnalogOutputMin),
        "aOutMin", C::Integer, O::Setting, "0-10V Out Min", 25, 13, 4, G::Transfer, {-1, -1, 10, -1, 2}, false},
    {"xferAnalogShutdownOff", T::U32, RECORD(uint, xferAnalogShutdownOff, setXferAnalogShutdownOff), WRITTEN(uint, confXferAnalogShutdownOff),
        "aShOff", C::Millivolts, O::Setting, "0-10V Off Point", 26, 12, 4, G::Transfer, {-1, -1, -1, -1, 8}, true},
    {"xferAnalogShutdownOn", T::U32, RECORD(uint, xferAnalogShutdownOn, setXferAnalogShutdownOn), WRITTEN(uint, confXferAnalogShutdownOn),
        "aShOn", C::Millivolts, O::Setting, "0-10V On Point", 27, 11, 4, G::Transfer, {-1, -1, -1, -1, 10}, true},
    {"xferTriacFunctionNum", T::U32, RECORD(uint, xferTriacFunctionNum, setXferTriacFunctionNum), WRITTEN(uint, confXferTriacFunctionNum),
        "tFuncNum", C::Integer, O::Setting, "TRIAC Xfer Function", 28, 10, 4, G::Transfer, {-1, -1, -1, -1, 1}, false},
    {"xferTriacSetpointMin", T::U32, RECORD(uint, xferTriacSetpointMin, setXferTriacSetpointMin), WRITTEN(uint, confXferTriacSetpointMin),
        "tSpMin", C::Angle, O::Setting, "TRIAC Min Point", 29, 9, 4, G::Transfer, {-1, -1, -1, -1, 5}, false},
    {"xferTriacSetpointMax", T::U32, RECORD(uint, xferTriacSetpointMax, setXferTriacSetpointMax), WRITTEN(uint, confXferTriacSetpointMax),
        "tSpMax", C::Angle, O::Setting, "TRIAC Max Point", 30, 8, 4, G::Transfer, {-1, -1, -1, -1, 7}, false},
    {"xferTriacOutputMin", T::U32, RECORD(uint, xferTriacOutputMin, setXferTriacOutputMin), WRITTEN(uint, confXferTriacOutputMin),
        "tOutMin", C::Integer, O::Setting, "TRIAC Out Min", 31, 7, 4, G::Transfer, {-1, -1, -1, -1, 3}, false},
    {"xferTriacShutdownOff", T::U32, RECORD(uint, xferTriacShutdownOff, setXferTriacShutdownOff), WRITTEN(uint, confXferTriacShutdownOff),
        "tShOff", C::Angle, O::Setting, "TRIAC Off Point", 32, 6, 4, G::Transfer, {-1, -1, -1, -1, 9}, false},
    {"xferTriacShutdownOn", T::U32, RECORD(uint, xferTriacShutdownOn, setXferTriacShutdownOn), WRITTEN(uint, confXferTriacShutdownOn),
        "tShOn", C::Angle, O::Setting, "TRIAC On Point", 33, 5, 4, G::Transfer, {-1, -1, -1, -1, 11}, false},
    {"ntcFunc", T::U16, RECORD(ushort, ntcFunc, setNtcFunc), WRITTEN(ushort, confNtcFunc),
        "ntcFunc", C::Integer, O::Setting, "NTC Functionality", 34, 4, 2, G::Ntc, {-1, -1, -1, 4, -1}, false},
    {"ntcRel", T::U16, RECORD(ushort, ntcRel, setNtcRel), WRITTEN(ushort, confNtcRel),
        "ntcRel", C::Integer, O::Setting, "NTC Recovery", 35, 3, 2, G::Ntc, {-1, -1, -1, 0, -1}, false},
    {"ntcTop", T::U16, RECORD(ushort, ntcTop, setNtcTop), WRITTEN(ushort, confNtcTop),
        "ntcTop", C::Integer, O::Setting, "NTC Top Trigger", 36, 2, 2, G::Ntc, {-1, -1, -1, 1, -1}, false},
    {"ntcBot", T::U16, RECORD(ushort, ntcBot, setNtcBot), WRITTEN(ushort, confNtcBot),
        "ntcBot", C::Integer, O::Setting, "NTC Bot Trigger", 37, 1, 2, G::Ntc, {-1, -1, -1, 2, -1}, false},
    {"ntcMin", T::U16, RECORD(ushort, ntcMin, setNtcMin), WRITTEN(ushort, confNtcMin),
        "ntcMin", C::Integer, O::Setting, "Min Throttle", 38, 0, 2, G::Ntc, {-1, -1, -1, 3, -1}, false},
};
#undef RECORD
#undef WRITTEN
// clang-format on

// The value as a 16-bit word of a payload (32-bit values give their low 16
// bits), raised by `drop` where the row says so.
quint16 word(const Value &v, quint32 value, ushort drop)
{
    // the sum is taken in 32 bits and travels as its low 16 bits
    return quint16(v.diodeDrop ? value + drop : value);
}

template <typename Source> QVector<quint16> wordsOf(Group g, const Source &source, ushort drop)
{
    QVector<quint16> out;
    for (const Value *v : layout(g))
        out.append(word(*v, source(*v), drop));
    return out;
}
} // namespace

const Value &at(int i)
{
    Q_ASSERT(i >= 0 && i < Count);
    return kValues[i];
}

const Value *byName(const char *name)
{
    for (const Value &v : kValues)
        if (std::strcmp(v.name, name) == 0)
            return &v;
    return nullptr;
}

const QVector<const Value *> &inLogOrder()
{
    static const QVector<const Value *> rows = [] {
        QVector<const Value *> out;
        for (const Value &v : kValues)
            out.append(&v);
        std::sort(out.begin(), out.end(),
                  [](const Value *a, const Value *b) { return a->csvColumn < b->csvColumn; });
        return out;
    }();
    return rows;
}

QString logText(const Value &v, quint32 value)
{
    if (v.conversion == Conversion::Range)
        return value >= 2 ? QStringLiteral("High") : QStringLiteral("Low");
    if (v.type == Type::I16)
        return QString::number(qint16(value));
    return QString::number(value);
}

QVector<const Value *> layout(Group g)
{
    QVector<const Value *> out;
    const int gi = int(g);
    for (const Value &v : kValues) {
        const int pos = v.field[gi];
        if (pos < 0)
            continue;
        if (out.size() <= pos)
            out.resize(pos + 1);
        out[pos] = &v;
    }
    Q_ASSERT(!out.contains(nullptr));
    return out;
}

quint32 comparable(const Value &v, quint32 value)
{
    return v.type == Type::U32 ? value : (value & 0xFFFFu);
}

QVector<quint16> words(Group g, const DriverParameters &r, ushort drop)
{
    return wordsOf(
        g, [&r](const Value &v) { return v.read(r); }, drop);
}

QVector<quint16> words(Group g, const WriteValues &w, ushort drop)
{
    return wordsOf(
        g, [&w](const Value &v) { return v.written(w); }, drop);
}

} // namespace DriverValues
