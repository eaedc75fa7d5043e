/*
 * Encodes and decodes the big-endian values carried in driver packets. Encoders append each word
 * high byte first. Decoders read at an offset, yield 0 for bytes past the end, and return a flag
 * telling whether the data was long enough. responseData and responseText strip what a received
 * packet still carries around its data: the bytes up to the response code and, when the packet
 * begins with the 0F FF header, its two trailing CRC bytes.
 */
#include "grouppayloads.h"

#include "drivercommand.h"

namespace GroupPayloads
{

void appendU16(QByteArray &out, quint16 v)
{
    // High byte first: 0x1234 becomes 12 34.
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
    // A field that would run past the data reads as 0 instead of failing; offset 3 in 4 bytes
    // gives 0.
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
    // True while every read so far lay inside the data: after two reads of 3 bytes, m_pos is 4, so
    // this is false.
    bool complete() const { return m_pos <= m_data.size(); }

private:
    // Holds a reference, so a Reader must not outlive the array it reads.
    const QByteArray &m_data;
    int m_pos = 0;
};
} // namespace

QByteArray encode(const Words &g)
{
    QByteArray o;
    for (quint16 v : g)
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
    // The length is checked after the read, so short data leaves *powerFail at 0 and returns
    // false.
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
    // In a packet with the CRC header, the last two bytes are the CRC, not data.
    if (isCrcProtected(packet))
        end -= 2;
    // Nothing after the response code gives an empty array; for example, 0F FF 11 d0 d1 c0 c1
    // gives mid(3, 2), which is d0 d1.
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
    // Padding only lengthens the text: one of 32 bytes or more is sent as it is.
    QByteArray out = model.toLocal8Bit();
    if (longModelField && out.size() < DriverCommand::LONGMODELFIELD)
        out.append(QByteArray(DriverCommand::LONGMODELFIELD - out.size(), '\0'));
    return out;
}

} // namespace GroupPayloads
