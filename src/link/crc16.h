#pragma once

#include <QByteArray>
#include <QtGlobal>

// CRC-16/CCITT-FALSE: polynomial 0x1021, MSB first, initial 0xFFFF, no final XOR.
class Crc16
{
public:
    // CRC of the first `length` bytes of `data` (clamped to its size); 0xFFFF for none.
    static quint16 compute(const QByteArray &data, int length);
    static quint16 compute(const QByteArray &data) { return compute(data, data.size()); }
    static quint16 compute(const char *data, int length);
};
