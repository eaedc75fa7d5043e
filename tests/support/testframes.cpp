/*
 * Builds driver responses byte by byte. A CRC packet is 0F FF, then code and data, then the CRC
 * high byte first; frames wrap the packet in 5A A5 … 55 AA.
 */
#include "testframes.h"

#include "crc16.h"

namespace TestFrames
{

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

QByteArray crcPacket(const QByteArray &codeAndData)
{
    // The CRC covers the code and data only, not the 0F FF header.
    const quint16 c = Crc16::compute(codeAndData);
    QByteArray p = hex("0fff") + codeAndData;
    p.append(char(c >> 8));
    p.append(char(c & 0xFF));
    return p;
}

QByteArray crcFrame(const QByteArray &codeAndData)
{
    return hex("5aa5") + crcPacket(codeAndData) + hex("55aa");
}

QByteArray plainFrame(const QByteArray &codeAndData)
{
    // In place of the CRC packet this frame has the header 00 00 and no CRC.
    return hex("5aa50000") + codeAndData + hex("55aa");
}

} // namespace TestFrames
