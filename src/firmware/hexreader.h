#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// Turns an Intel HEX file into one contiguous image and the flash address of
// its first byte. The data of all data records are laid end to end in file
// order: record addresses after the first play no part, so the file must hold
// one unbroken, ascending block as a linker writes it for one flash region.
class HexReader
{
public:
    static constexpr quint32 LoadAddressNotSet = 0xF0F0F0F0u;
    // No flash of the target family comes near this; a bigger image is garbage.
    static constexpr int MaxImageSize = 16 * 1024 * 1024;
    // The text of the biggest image in 16-byte records, with room for comments.
    static constexpr qint64 MaxFileSize = 4LL * MaxImageSize;

    HexReader() = default;

    // The load address is only set by a read while it is LoadAddressNotSet.
    void setLoadAddress(quint32 address) { m_loadAddress = address; }
    quint32 loadAddress() const { return m_loadAddress; }
    const QByteArray &image() const { return m_image; }

    // Reads the file at `path`; returns the image size, 0 when the file cannot
    // be opened, is not a regular file, is larger than MaxFileSize, has a
    // checksum error or gives no data.
    int readFile(const QString &path);
    // The same over an open device (read to its end).
    int read(QIODevice *device);

    // The first fault of the last read that makes its image unfit to program,
    // naming the line; empty when the file is a whole, well-formed image: every
    // record line of hexadecimal digits, its length byte matching its data, a
    // known record type, the data in one unbroken ascending block and an
    // end-of-file record after it. A read that returns 0 always has one.
    QString error() const { return m_error; }

    // A data record that does not lie wholly in the range set: its line and
    // its first and one-past-last address. Line 0: every record lies in it.
    struct Outside {
        qint64 line = 0;
        quint64 start = 0;
        quint64 end = 0;
    };
    // Data records outside [first, end) are noted, the first of them kept;
    // they are read all the same. No range set: none is outside.
    void setAllowedRange(quint64 first, quint64 end);
    Outside firstOutside() const { return m_outside; }

private:
    // One line as it streams in, kept small however long the line is.
    struct Line {
        qint64 length = 0;
        bool record = false;         // begins with ':'
        int pendingDigit = -1;       // a high nibble waiting for its low one
        bool strayCharacter = false; // neither a hexadecimal digit nor a blank
        quint32 sum = 0;
        qint64 count = 0; // bytes decoded
        QByteArray head;  // the first bytes: length, address, type, data, checksum
    };

    void addByte(quint8 byte);
    // False on a checksum error or an image grown too large.
    bool endLine();
    void applyRecord(const QByteArray &bytes, int dataBytes);
    // Keeps the first fault only: it is the one to fix first.
    void fault(const QString &what);

    QByteArray m_image;
    quint32 m_loadAddress = LoadAddressNotSet;
    quint32 m_segmentBase = 0;
    quint32 m_linearBase = 0;
    bool m_segmentMode = false;
    bool m_overflow = false;
    Line m_line;
    qint64 m_lineNumber = 0;
    qint64 m_records = 0;
    bool m_endOfFile = false;
    bool m_anyData = false;
    quint64 m_nextAddress = 0; // where the next data record must begin
    QString m_error;
    bool m_rangeSet = false;
    quint64 m_rangeFirst = 0;
    quint64 m_rangeEnd = 0;
    Outside m_outside;
};
