#include "grouppayloads.h"

#include "drivercommand.h"

namespace GroupPayloads
{

void appendU16(QByteArray &out, quint16 v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

void appendU32(QByteArray &out, quint32 v)
{
    appendU16(out, quint16(v >> 16));
    appendU16(out, quint16(v & 0xFFFF));
}

quint16 readU16(const QByteArray &data, int offset)
{
    if (offset < 0 || offset + 2 > data.size())
        return 0;
    return quint16((quint8(data[offset]) << 8) | quint8(data[offset + 1]));
}

quint32 readU32(const QByteArray &data, int offset)
{
    if (offset < 0 || offset + 4 > data.size())
        return 0;
    return (quint32(readU16(data, offset)) << 16) | readU16(data, offset + 2);
}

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
    bool complete() const { return m_pos <= m_data.size(); }

private:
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

QByteArray encode(const Faults &g)
{
    QByteArray o;
    appendU16(o, g.thermalFault);
    appendU16(o, g.transientFault);
    return o;
}

QByteArray encodePowerFail(quint16 powerFail)
{
    QByteArray o;
    appendU16(o, powerFail);
    return o;
}

QByteArray encodeRunTime(quint32 runTime)
{
    QByteArray o;
    appendU32(o, runTime);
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

bool decode(const QByteArray &data, Faults *g)
{
    Reader r(data);
    g->thermalFault = r.u16();
    g->transientFault = r.u16();
    return r.complete();
}

bool decodePowerFail(const QByteArray &data, quint16 *powerFail)
{
    *powerFail = readU16(data, 0);
    return data.size() >= 2;
}

bool decodeRunTime(const QByteArray &data, quint32 *runTime)
{
    *runTime = readU32(data, 0);
    return data.size() >= 4;
}

bool isCrcProtected(const QByteArray &packet)
{
    return packet.size() >= 2 && quint8(packet[0]) == 0x0F && quint8(packet[1]) == 0xFF;
}

QByteArray responseData(const QByteArray &packet)
{
    int end = packet.size();
    if (isCrcProtected(packet))
        end -= 2;
    if (end <= DriverCommand::DATAINDEX)
        return QByteArray();
    return packet.mid(DriverCommand::DATAINDEX, end - DriverCommand::DATAINDEX);
}

QString responseText(const QByteArray &packet)
{
    QByteArray data = responseData(packet);
    const int zero = data.indexOf('\0');
    if (zero >= 0)
        data.truncate(zero);
    return QString::fromLatin1(data);
}

QByteArray encodeModelNumber(const QString &model, bool longModelField)
{
    QByteArray out = model.toLocal8Bit();
    if (longModelField && out.size() < DriverCommand::LONGMODELFIELD)
        out.append(QByteArray(DriverCommand::LONGMODELFIELD - out.size(), '\0'));
    return out;
}

} // namespace GroupPayloads
