#pragma once

#include <QByteArray>
#include <QString>

// Writes firmware images as Intel HEX files, the way a linker does: an
// extended linear address record for each 64 KiB, data records in ascending
// order, and an end-of-file record.
class HexWriter
{
public:
    // One record line with its checksum and line end.
    static QByteArray record(quint8 type, quint16 address, const QByteArray &data);
    static QByteArray toHex(const QByteArray &image, quint32 address, int recordSize = 16);
    static bool writeFile(const QString &path, const QByteArray &image, quint32 address,
                          int recordSize = 16);
    // Bytes that look like firmware and differ from block to block.
    static QByteArray sampleImage(int size, quint32 seed = 1);
};
