/*
 * Converts parameter groups to and from payloads made of consecutive 16-bit fields, in the fixed
 * field order of each group, using the GroupPayloads helpers. Each encode() appends every field of
 * a group in turn. Each decode() reads them back through a Reader that keeps the position, and
 * reports whether the data held all of them. Fields that are signed are stored as their 16-bit
 * two's-complement pattern.
 */
#include "simgroups.h"

namespace SimGroups
{

using GroupPayloads::appendU16;
using GroupPayloads::readU16;

namespace
{
// Reads consecutive 16-bit fields; missing bytes read as 0.
class Reader
{
public:
    explicit Reader(const QByteArray &d) : m_data(d) {}
    quint16 u16()
    {
        const quint16 v = readU16(m_data, m_pos);
        m_pos += 2;
        return v;
    }
    qint16 i16() { return qint16(u16()); }
    // The position counts bytes requested, so reading five fields asks for 10 bytes: data of 9
    // bytes fails, while 12 bytes pass and the extra bytes are ignored.
    bool complete() const { return m_pos <= m_data.size(); }

private:
    // Only a reference is held, so a Reader must not outlive the array it was given.
    const QByteArray &m_data;
    int m_pos = 0;
};
} // namespace

QByteArray encode(const Voltage &g)
{
    QByteArray o;
    for (quint16 v : {g.lowmaxVolt, g.oprVolt, g.himaxVolt, g.openCktVolt, g.range})
        appendU16(o, v);
    return o;
}

QByteArray encode(const Current &g)
{
    QByteArray o;
    for (quint16 v : {g.lowmaxCurr, g.oprCurr, g.himaxCurr, g.range})
        appendU16(o, v);
    return o;
}

QByteArray encode(const SoftStart &g)
{
    QByteArray o;
    // The signed offsets are cast to quint16, e.g. -5 is written as 0xFFFB; decode() turns them
    // back with i16().
    for (quint16 v : {g.softStartCurr, g.softStartVolt, g.rstDlyCurr, g.rstDlyVolt,
                      quint16(g.offsCurr), quint16(g.offsVolt), g.thermalStbyDly, g.dimmerStbyDly,
                      g.range, g.dimSlewRate, g.xferAnalogOutputMin})
        appendU16(o, v);
    return o;
}

QByteArray encode(const Ntc &g)
{
    QByteArray o;
    for (quint16 v : {g.ntcRel, g.ntcTop, g.ntcBot, g.ntcMin, g.ntcFunc})
        appendU16(o, v);
    return o;
}

QByteArray encode(const Transfer &g)
{
    QByteArray o;
    for (quint16 v : {g.xferAnalogFunctionNum, g.xferTriacFunctionNum, g.xferAnalogOutputMin,
                      g.xferTriacOutputMin, g.xferAnalogSetpointMin, g.xferTriacSetpointMin,
                      g.xferAnalogSetpointMax, g.xferTriacSetpointMax, g.xferAnalogShutdownOff,
                      g.xferTriacShutdownOff, g.xferAnalogShutdownOn, g.xferTriacShutdownOn})
        appendU16(o, v);
    return o;
}

bool decode(const QByteArray &data, Voltage *g)
{
    Reader r(data);
    g->lowmaxVolt = r.u16();
    g->oprVolt = r.u16();
    g->himaxVolt = r.u16();
    g->openCktVolt = r.u16();
    g->range = r.u16();
    // Every field is assigned even when data run short, so after a false result the missing fields
    // hold 0, not their earlier values.
    return r.complete();
}

bool decode(const QByteArray &data, Current *g)
{
    Reader r(data);
    g->lowmaxCurr = r.u16();
    g->oprCurr = r.u16();
    g->himaxCurr = r.u16();
    g->range = r.u16();
    return r.complete();
}

bool decode(const QByteArray &data, SoftStart *g)
{
    Reader r(data);
    g->softStartCurr = r.u16();
    g->softStartVolt = r.u16();
    g->rstDlyCurr = r.u16();
    g->rstDlyVolt = r.u16();
    g->offsCurr = r.i16();
    g->offsVolt = r.i16();
    g->thermalStbyDly = r.u16();
    g->dimmerStbyDly = r.u16();
    g->range = r.u16();
    g->dimSlewRate = r.u16();
    g->xferAnalogOutputMin = r.u16();
    return r.complete();
}

bool decode(const QByteArray &data, Ntc *g)
{
    Reader r(data);
    g->ntcRel = r.u16();
    g->ntcTop = r.u16();
    g->ntcBot = r.u16();
    g->ntcMin = r.u16();
    g->ntcFunc = r.u16();
    return r.complete();
}

bool decode(const QByteArray &data, Transfer *g)
{
    Reader r(data);
    g->xferAnalogFunctionNum = r.u16();
    g->xferTriacFunctionNum = r.u16();
    g->xferAnalogOutputMin = r.u16();
    g->xferTriacOutputMin = r.u16();
    g->xferAnalogSetpointMin = r.u16();
    g->xferTriacSetpointMin = r.u16();
    g->xferAnalogSetpointMax = r.u16();
    g->xferTriacSetpointMax = r.u16();
    g->xferAnalogShutdownOff = r.u16();
    g->xferTriacShutdownOff = r.u16();
    g->xferAnalogShutdownOn = r.u16();
    g->xferTriacShutdownOn = r.u16();
    return r.complete();
}

} // namespace SimGroups
