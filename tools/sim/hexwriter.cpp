/*
 * Builds Intel HEX text. record() frames one line with its length, big-endian 16-bit address,
 * type, data and checksum. toHex() cuts an image into data records, puts an extended linear
 * address record before each 64 KiB window, and ends with an end-of-file record. writeFile()
 * stores that text, and sampleImage() makes repeatable pseudo-random test images.
 */
#include "hexwriter.h"

#include <QFile>

QByteArray HexWriter::record(quint8 type, quint16 address, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    quint8 sum = 0;
    for (const char c : bytes)
        sum += quint8(c);
    // The checksum makes all bytes of the record sum to zero mod 256. For the end-of-file record,
    // 00 00 00 01 sums to 1, giving FF and the line :00000001FF. A sum of 0 gives 0x100, which
    // wraps to 0.
    bytes.append(char(quint8(0x100 - sum)));
    return ':' + bytes.toHex().toUpper() + '\n';
}

QByteArray HexWriter::toHex(const QByteArray &image, quint32 address, int recordSize)
{
    QByteArray text;
    // No real upper half (at most 0xFFFF) equals this, so the first pass always emits an address
    // record. An empty image yields only the end-of-file record.
    quint32 upper = 0xFFFFFFFFu;
    for (int offset = 0; offset < image.size();) {
        const quint32 at = address + quint32(offset);
        if (at >> 16 != upper) {
            upper = at >> 16;
            QByteArray value;
            value.append(char(upper >> 8));
            value.append(char(upper & 0xFF));
            text += record(4, 0, value);
        }
        // a record never crosses a 64 KiB boundary
        const int room = int(0x10000 - (at & 0xFFFF));
        // Example: address 0x0800FFF8 with 32 bytes gives room 8, so the first data record holds 8
        // bytes at FFF8. Then comes an address record for 0x0801, followed by records of 16 and 8
        // bytes.
        const int length = qMin(qMin(recordSize, image.size() - offset), room);
        text += record(0, quint16(at & 0xFFFF), image.mid(offset, length));
        offset += length;
    }
    text += record(1, 0, QByteArray());
    return text;
}

bool HexWriter::writeFile(const QString &path, const QByteArray &image, quint32 address,
                          int recordSize)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(toHex(image, address, recordSize)) >= 0;
}

QByteArray HexWriter::sampleImage(int size, quint32 seed)
{
    QByteArray image(size, char(0));
    // A zero xorshift state stays zero forever, so seed 0 is treated as 1. The same seed always
    // yields the same bytes.
    quint32 x = seed ? seed : 1;
    for (int i = 0; i < size; ++i) {
        // xorshift: every value turns up, acknowledge bytes and 0xFF included
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        image[i] = char(x & 0xFF);
    }
    return image;
}
