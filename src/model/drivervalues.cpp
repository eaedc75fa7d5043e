/*
 * Builds, at compile time, the table that describes each programmable driver value: how to read
 * and store it on DriverParameters and on WriteValues, its configuration key, conversion and
 * origin, its log header and column, its mismatch bit, and the groups and word positions that
 * carry it. kRows is written with a chaining constexpr Row builder, and numbered() turns it into
 * kValues, assigning log column and verify bit from row order and the write step from the group.
 * at, byName, inLogOrder and layout look rows up in kValues; words() encodes a group's payload
 * from either source, and decode() stores a received payload back into the record, taking off the
 * diode drop on the rows marked raisedByDrop.
 */
#include "drivervalues.h"

#include "driverparameters.h"
#include "writevalues.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace DriverValues
{

namespace
{
// Adapts a typed getter to one quint32 reader type shared by ushort, short and uint rows; a short
// -5 becomes 0xFFFFFFFB, whose low 16 bits are 0xFFFB.
template <typename T, T (DriverParameters::*Get)() const>
quint32 fromRecord(const DriverParameters &r)
{
    return quint32((r.*Get)());
}

// Goes through the record's setter, not its field, so whatever the setter does on a store also
// happens on decode.
template <typename T, void (DriverParameters::*Set)(T)>
void toRecord(DriverParameters &r, quint32 v)
{
    (r.*Set)(T(v));
}

// Reads the WriteValues member directly; no setter is involved on this side.
template <typename T, T WriteValues::*Member> quint32 fromWritten(const WriteValues &w)
{
    return quint32(w.*Member);
}

template <typename T, T WriteValues::*Member> void toWritten(WriteValues &w, quint32 v)
{
    w.*Member = T(v);
}

// A row as it reads: what the value is, then how a configuration names it,
// how the log heads it and where its groups carry it.
struct Row {
    // Each builder call copies this Value, changes one part and returns the copy, so the calls
    // chain inside a constant expression.
    Value v;

    constexpr Row config(const char *key, Conversion c, Origin o) const
    {
        Row r = *this;
        r.v.configKey = key;
        r.v.conversion = c;
        r.v.origin = o;
        return r;
    }
    constexpr Row log(const char *header) const
    {
        Row r = *this;
        r.v.csvHeader = header;
        return r;
    }
    // Its own group, whose write step writes it, and its place in the payload.
    constexpr Row in(Group g, int position) const
    {
        // Records the position first, then makes g the row's own group, the one whose write step
        // writes it.
        Row r = alsoIn(g, position);
        r.v.group = g;
        return r;
    }
    // Another group that carries a copy of it.
    constexpr Row alsoIn(Group g, int position) const
    {
        Row r = *this;
        // layout() treats a negative position as absent; positions must fit in qint8.
        r.v.field[int(g)] = qint8(position);
        return r;
    }
    constexpr Row raisedByDrop() const
    {
        Row r = *this;
        r.v.diodeDrop = true;
        return r;
    }
};

// Starts a row with its name, type and four accessors; every other part keeps Value's defaults
// until a builder call sets it.
constexpr Row value(const char *name, Type type, quint32 (*read)(const DriverParameters &),
                    void (*store)(DriverParameters &, quint32),
                    quint32 (*written)(const WriteValues &),
                    void (*setWritten)(WriteValues &, quint32))
{
    Row r;
    r.v.name = name;
    r.v.type = type;
    r.v.read = read;
    r.v.store = store;
    r.v.written = written;
    r.v.setWritten = setWritten;
    return r;
}

// The log column and the mismatch bit follow from the row's place, the write
// step from its group.
template <std::size_t N> constexpr std::array<Value, N> numbered(const Row (&rows)[N])
{
    std::array<Value, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = rows[i].v;
        // Columns follow row order: row 0 gets FirstCsvColumn, row 2 (lowmaxCurr) gets
        // FirstCsvColumn + 2.
        out[i].csvColumn = FirstCsvColumn + int(i);
        // Bits run the other way: the first row takes bit N - 1 and the last row bit 0.
        out[i].verifyBit = int(N) - 1 - int(i);
        // numbered() runs in a constant expression, so SettingGroups::info must be usable at
        // compile time.
        out[i].writeStep = SettingGroups::info(out[i].group).writeStep;
    }
    return out;
}

// clang-format off
#define RECORD(T, get, set) &fromRecord<T, &DriverParameters::get>, &toRecord<T, &DriverParameters::set>
// Each macro supplies two arguments, reader then storer; T must be the exact type of the getter,
// setter or member, since the template's pointer argument is typed by it.
#define WRITTEN(T, member) &fromWritten<T, &WriteValues::member>, &toWritten<T, &WriteValues::member>

using C = Conversion;
using G = Group;
using O = Origin;
using T = Type;

// Rows in verification order, which is also the log's column order.
constexpr Row kRows[Count] = {
    value("oprCurr", T::U16, RECORD(ushort, oprCurr, setOprCurr), WRITTEN(ushort, confOprCurr))
        .config("oprCurr", C::Integer, O::Setting).log("Operating Current").in(G::Current, 1),
    value("himaxCurr", T::U16, RECORD(ushort, himaxCurr, setHimaxCurr), WRITTEN(ushort, himaxCurr))
        .config("maxCurrHi", C::Integer, O::Engineering).log("HiRange Max Current").in(G::Current, 2),
    value("lowmaxCurr", T::U16, RECORD(ushort, lowmaxCurr, setLowmaxCurr), WRITTEN(ushort, lowmaxCurr))
        .config("maxCurr", C::Integer, O::Engineering).log("LowRange Max Current").in(G::Current, 0),
    value("offsCurr", T::I16, RECORD(short, offsCurr, setOffsCurr), WRITTEN(short, offsCurr))
        .config("offsCurr", C::Integer, O::Engineering).log("HiCurrent Offset").in(G::SoftStart, 4),
    value("rstDlyCurr", T::U16, RECORD(ushort, rstDlyCurr, setRstDlyCurr), WRITTEN(ushort, rstDlyCurr))
        .config("rdCurr", C::Integer, O::Engineering).log("Current Start Delay").in(G::SoftStart, 2),
    value("softStartCurr", T::U16, RECORD(ushort, softStartCurr, setSoftStartCurr), WRITTEN(ushort, softStartCurr))
        .config("ssCurr", C::Integer, O::Engineering).log("Current Soft Start").in(G::SoftStart, 0),
    value("oprVolt", T::U16, RECORD(ushort, oprVolt, setOprVolt), WRITTEN(ushort, confOprVolt))
        .config("oprVolt", C::Integer, O::Voltage).log("Operating Voltage").in(G::Voltage, 1),
    value("himaxVolt", T::U16, RECORD(ushort, himaxVolt, setHimaxVolt), WRITTEN(ushort, himaxVolt))
        .config("maxVoltHi", C::Integer, O::Engineering).log("HiRange Max Voltage").in(G::Voltage, 2),
    value("lowmaxVolt", T::U16, RECORD(ushort, lowmaxVolt, setLowmaxVolt), WRITTEN(ushort, confLowMaxVolt))
        .config("maxVolt", C::Integer, O::Voltage).log("LowRange Max Voltage").in(G::Voltage, 0),
    value("offsVolt", T::I16, RECORD(short, offsVolt, setOffsVolt), WRITTEN(short, offsVolt))
        .config("offsVolt", C::Integer, O::Engineering).log("Voltage Offset").in(G::SoftStart, 5),
    value("rstDlyVolt", T::U16, RECORD(ushort, rstDlyVolt, setRstDlyVolt), WRITTEN(ushort, rstDlyVolt))
        .config("rdVolt", C::Integer, O::Engineering).log("Voltage Start Delay").in(G::SoftStart, 3),
    value("softStartVolt", T::U16, RECORD(ushort, softStartVolt, setSoftStartVolt), WRITTEN(ushort, softStartVolt))
        .config("ssVolt", C::Integer, O::Engineering).log("Voltage Soft Start").in(G::SoftStart, 1),
    value("range", T::U16, RECORD(ushort, range, setRange), WRITTEN(ushort, confRange))
        .config("range", C::Range, O::Setting).log("Range").in(G::Current, 3).alsoIn(G::Voltage, 4).alsoIn(G::SoftStart, 8),
    value("openCktVolt", T::U16, RECORD(ushort, openCktVolt, setOpenCktVolt), WRITTEN(ushort, openCktVolt))
        .config("ocVolt", C::Integer, O::Engineering).log("Open Circuit Volt").in(G::Voltage, 3),
    value("thermalStbyDly", T::U16, RECORD(ushort, thermalStbyDly, setThermalStbyDly), WRITTEN(ushort, thermalStbyDly))
        .config("tsStbDly", C::Integer, O::Engineering).log("Thermal Reboot").in(G::SoftStart, 6),
    value("dimmerStbyDly", T::U16, RECORD(ushort, dimmerStbyDly, setDimmerStbyDly), WRITTEN(ushort, dimmerStbyDly))
        .config("dimStbDly", C::Integer, O::Engineering).log("Triac Dim Slew-Rate").in(G::SoftStart, 7),
    value("dimSlewRate", T::U16, RECORD(ushort, dimSlewRate, setDimSlewRate), WRITTEN(ushort, dimSlewRate))
        .config("dimSlewRate", C::Integer, O::Engineering).log("0-10V Dim Slew-Rate").in(G::SoftStart, 9),
    value("xferAnalogFunctionNum", T::U32, RECORD(uint, xferAnalogFunctionNum, setXferAnalogFunctionNum), WRITTEN(uint, confXferAnalogFunctionNum))
        .config("aFuncNum", C::Integer, O::Setting).log("0-10V Xfer Function").in(G::Transfer, 0),
    value("xferAnalogSetpointMin", T::U32, RECORD(uint, xferAnalogSetpointMin, setXferAnalogSetpointMin), WRITTEN(uint, confXferAnalogSetpointMin))
        .config("aSpMin", C::Millivolts, O::Setting).log("0-10V Min Point").in(G::Transfer, 4).raisedByDrop(),
    value("xferAnalogSetpointMax", T::U32, RECORD(uint, xferAnalogSetpointMax, setXferAnalogSetpointMax), WRITTEN(uint, confXferAnalogSetpointMax))
        .config("aSpMax", C::Millivolts, O::Setting).log("0-10V Max Point").in(G::Transfer, 6).raisedByDrop(),
    value("xferAnalogOutputMin", T::U32, RECORD(uint, xferAnalogOutputMin, setXferAnalogOutputMin), WRITTEN(uint, confXferAnalogOutputMin))
        .config("aOutMin", C::Integer, O::Setting).log("0-10V Out Min").in(G::Transfer, 2).alsoIn(G::SoftStart, 10),
    value("xferAnalogShutdownOff", T::U32, RECORD(uint, xferAnalogShutdownOff, setXferAnalogShutdownOff), WRITTEN(uint, confXferAnalogShutdownOff))
        .config("aShOff", C::Millivolts, O::Setting).log("0-10V Off Point").in(G::Transfer, 8).raisedByDrop(),
    value("xferAnalogShutdownOn", T::U32, RECORD(uint, xferAnalogShutdownOn, setXferAnalogShutdownOn), WRITTEN(uint, confXferAnalogShutdownOn))
        .config("aShOn", C::Millivolts, O::Setting).log("0-10V On Point").in(G::Transfer, 10).raisedByDrop(),
    value("xferTriacFunctionNum", T::U32, RECORD(uint, xferTriacFunctionNum, setXferTriacFunctionNum), WRITTEN(uint, confXferTriacFunctionNum))
        .config("tFuncNum", C::Integer, O::Setting).log("TRIAC Xfer Function").in(G::Transfer, 1),
    value("xferTriacSetpointMin", T::U32, RECORD(uint, xferTriacSetpointMin, setXferTriacSetpointMin), WRITTEN(uint, confXferTriacSetpointMin))
        .config("tSpMin", C::Angle, O::Setting).log("TRIAC Min Point").in(G::Transfer, 5),
    value("xferTriacSetpointMax", T::U32, RECORD(uint, xferTriacSetpointMax, setXferTriacSetpointMax), WRITTEN(uint, confXferTriacSetpointMax))
        .config("tSpMax", C::Angle, O::Setting).log("TRIAC Max Point").in(G::Transfer, 7),
    value("xferTriacOutputMin", T::U32, RECORD(uint, xferTriacOutputMin, setXferTriacOutputMin), WRITTEN(uint, confXferTriacOutputMin))
        .config("tOutMin", C::Integer, O::Setting).log("TRIAC Out Min").in(G::Transfer, 3),
    value("xferTriacShutdownOff", T::U32, RECORD(uint, xferTriacShutdownOff, setXferTriacShutdownOff), WRITTEN(uint, confXferTriacShutdownOff))
        .config("tShOff", C::Angle, O::Setting).log("TRIAC Off Point").in(G::Transfer, 9),
    value("xferTriacShutdownOn", T::U32, RECORD(uint, xferTriacShutdownOn, setXferTriacShutdownOn), WRITTEN(uint, confXferTriacShutdownOn))
        .config("tShOn", C::Angle, O::Setting).log("TRIAC On Point").in(G::Transfer, 11),
    value("ntcFunc", T::U16, RECORD(ushort, ntcFunc, setNtcFunc), WRITTEN(ushort, confNtcFunc))
        .config("ntcFunc", C::Integer, O::Setting).log("NTC Functionality").in(G::Ntc, 4),
    value("ntcRel", T::U16, RECORD(ushort, ntcRel, setNtcRel), WRITTEN(ushort, confNtcRel))
        .config("ntcRel", C::Integer, O::Setting).log("NTC Recovery").in(G::Ntc, 0),
    value("ntcTop", T::U16, RECORD(ushort, ntcTop, setNtcTop), WRITTEN(ushort, confNtcTop))
        .config("ntcTop", C::Integer, O::Setting).log("NTC Top Trigger").in(G::Ntc, 1),
    value("ntcBot", T::U16, RECORD(ushort, ntcBot, setNtcBot), WRITTEN(ushort, confNtcBot))
        .config("ntcBot", C::Integer, O::Setting).log("NTC Bot Trigger").in(G::Ntc, 2),
    value("ntcMin", T::U16, RECORD(ushort, ntcMin, setNtcMin), WRITTEN(ushort, confNtcMin))
        .config("ntcMin", C::Integer, O::Setting).log("Min Throttle").in(G::Ntc, 3),
};
#undef RECORD
#undef WRITTEN
// clang-format on

constexpr std::array<Value, Count> kValues = numbered(kRows);
// Fails the build if numbering stops giving the first row the first column and the top bit.
static_assert(kValues[0].csvColumn == FirstCsvColumn && kValues[0].verifyBit == Count - 1,
              "oprCurr leads the log and the mismatch mask");

// The value as a 16-bit word of a payload (32-bit values give their low 16
// bits), raised by `drop` where the row says so.
quint16 word(const Value &v, quint32 value, ushort drop)
{
    // the sum is taken in 32 bits and travels as its low 16 bits
    return quint16(v.diodeDrop ? value + drop : value);
}

// One word per layout position, in position order; for Current that is lowmaxCurr, oprCurr,
// himaxCurr, range. Only Transfer rows are raised by the drop, so drop has no effect on the other
// groups.
template <typename Source> QVector<quint16> wordsOf(Group g, const Source &source, ushort drop)
{
    QVector<quint16> out;
    for (const Value *v : layout(g))
        out.append(word(*v, source(*v), drop));
    return out;
}
// A level as the driver reports it, less the diode drop (never below 0).
quint32 lessDrop(quint16 raw, ushort drop)
{
    // Clamps instead of wrapping: raw 1200 with drop 700 gives 500, raw 300 gives 0.
    return raw < drop ? 0u : quint32(raw - drop);
}
} // namespace

const Value &at(int i)
{
    // Q_ASSERT is active only in debug builds, so callers must keep i within 0 to Count - 1.
    Q_ASSERT(i >= 0 && i < Count);
    return kValues[i];
}

const Value *byName(const char *name)
{
    // Matches the internal name (himaxCurr), not the configuration key (maxCurrHi); name must not
    // be null for strcmp, and an unknown name gives nullptr.
    for (const Value &v : kValues)
        if (std::strcmp(v.name, name) == 0)
            return &v;
    return nullptr;
}

const QVector<const Value *> &inLogOrder()
{
    // Built once on first call; the pointers aim into kValues and stay valid for the program's
    // life.
    static const QVector<const Value *> rows = [] {
        QVector<const Value *> out;
        for (const Value &v : kValues)
            out.append(&v);
        // numbered() already gives columns in row order, so this keeps kValues order; the sort
        // keeps the list right if columns are assigned otherwise.
        std::sort(out.begin(), out.end(),
                  [](const Value *a, const Value *b) { return a->csvColumn < b->csvColumn; });
        return out;
    }();
    return rows;
}

QString logText(const Value &v, quint32 value)
{
    // Only the range row uses this conversion: 0 or 1 prints Low, 2 or more High.
    if (v.conversion == Conversion::Range)
        return value >= 2 ? QStringLiteral("High") : QStringLiteral("Low");
    // 65531 and 0xFFFFFFFB both print as -5 through qint16.
    if (v.type == Type::I16)
        return QString::number(qint16(value));
    return QString::number(value);
}

QVector<const Value *> layout(Group g)
{
    // Rebuilt on each call; for SoftStart the positions 0 to 10 give eleven rows, from
    // softStartCurr to xferAnalogOutputMin.
    QVector<const Value *> out;
    const int gi = int(g);
    for (const Value &v : kValues) {
        const int pos = v.field[gi];
        if (pos < 0)
            continue;
        if (out.size() <= pos)
            out.resize(pos + 1);
        // Should two rows claim one position, the later row in kValues takes it.
        out[pos] = &v;
    }
    // A position no row claims would stay nullptr; this catches it in debug builds only.
    Q_ASSERT(!out.contains(nullptr));
    return out;
}

quint32 comparable(const Value &v, quint32 value)
{
    // Compares 16-bit rows on their low 16 bits only, so a record's -5 (0xFFFFFFFB) equals the
    // word 0xFFFB read back.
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

void decode(Group g, const QVector<quint16> &words, DriverParameters &r, ushort drop)
{
    // Rows come in payload position order, so setters run in that order during a decode.
    const QVector<const Value *> rows = layout(g);
    for (int i = 0; i < rows.size(); ++i) {
        // A short payload stores 0 into the trailing rows; words past the layout are ignored.
        const quint16 w = i < words.size() ? words.at(i) : 0;
        // The drop is taken off only on rows raisedByDrop, reversing what word() added on the way
        // out.
        rows.at(i)->store(r, rows.at(i)->diodeDrop ? lessDrop(w, drop) : w);
    }
}

} // namespace DriverValues
