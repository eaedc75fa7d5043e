/*
 * Computes the 16-bit CRC one byte at a time without a lookup table; the QByteArray overload
 * clamps the length and passes the bytes to the pointer overload.
 */
#include "crc16.h"

quint16 Crc16::compute(const char *data, int length)
{
    quint16 crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        // table-free byte step of the CCITT polynomial
        quint8 x = quint8((crc >> 8) ^ quint8(data[i]));
        x ^= quint8(x >> 4);
        crc = quint16((crc << 8) ^ (quint16(x) << 12) ^ (quint16(x) << 5) ^ quint16(x));
    }
    return crc;
}

quint16 Crc16::compute(const QByteArray &data, int length)
{
    if (length > data.size())
        length = data.size();
    // A negative length reads no bytes, so the result stays 0xFFFF.
    if (length < 0)
        length = 0;
    return compute(data.constData(), length);
}
