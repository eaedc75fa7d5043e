/*
 * Streams an Intel HEX file through a per-line state machine and gathers its data records into one
 * contiguous image. read feeds each character into m_line, where addByte pairs hexadecimal digits
 * into bytes. A newline hands the finished line to endLine, which checks its checksum and length
 * and passes the stored head to applyRecord. There, address records move the base and data records
 * are appended to the image. fault keeps only the first message, so most faults let the read go
 * on. Only a checksum error or an image that grows too large stops it.
 */
#include "hexreader.h"

#include "logcategories.h"

#include <QFile>
#include <QFileInfo>

namespace
{
// Record header (length, address, type), the longest data and the checksum.
constexpr int HeaderSize = 4;
// Room for the four header bytes, a full 255-byte data field and the checksum. Bytes beyond this
// still count toward sum and count but are not stored.
constexpr int MaxHeadSize = HeaderSize + 255 + 1;
// Bytes read per pass. The line state survives from one chunk to the next, so a record split
// across two reads is put together as if it were read whole.
constexpr qint64 ChunkSize = 64 * 1024;

// Returns -1 for anything that is not a hexadecimal digit; read then treats it as a blank or a
// stray character.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

void HexReader::setAllowedRange(quint64 first, quint64 end)
{
    m_rangeSet = true;
    m_rangeFirst = first;
    m_rangeEnd = end;
}

// Image, error and the outside record are reset before any check, so a refused file never leaves
// an earlier image behind. The load address is not reset here.
int HexReader::readFile(const QString &path)
{
    m_image.clear();
    m_error.clear();
    m_outside = Outside();
    // judged by the file system first: a sparse file of gigabytes is not read
    const QFileInfo info(path);
    // A path that does not exist passes both checks with size 0; the open below then refuses it
    // and gives the system's reason.
    if (info.exists() && !info.isFile()) {
        m_error = QStringLiteral("not a regular file");
        return 0;
    }
    if (info.size() > MaxFileSize) {
        m_error = QStringLiteral("%1 bytes, more than a firmware HEX file can hold (%2 bytes)")
                      .arg(info.size())
                      .arg(MaxFileSize);
        return 0;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcFirmware) << "Couldn't open the upgrade file.";
        m_error = QStringLiteral("cannot be read: ") + file.errorString();
        return 0;
    }
    const int size = read(&file);
    file.close();
    return size;
}

// Every parse state is reset except m_loadAddress. A value set beforehand is kept, and a read
// fills it only while it is still LoadAddressNotSet.
int HexReader::read(QIODevice *device)
{
    m_image.clear();
    m_segmentBase = 0;
    m_linearBase = 0;
    m_segmentMode = false;
    m_overflow = false;
    m_line = Line();
    m_lineNumber = 0;
    m_records = 0;
    m_endOfFile = false;
    m_anyData = false;
    m_nextAddress = 0;
    m_error.clear();
    m_outside = Outside();
    if (!device || !device->isReadable()) {
        m_error = QStringLiteral("cannot be read");
        return 0;
    }

    // streamed in chunks: a line of any length costs no more than its head
    while (!device->atEnd()) {
        const QByteArray chunk = device->read(ChunkSize);
        if (chunk.isEmpty())
            break;
        for (const char c : chunk) {
            // length counts every character, the newline included, so it is 1 exactly at the first
            // character of a line.
            ++m_line.length;
            if (c == '\n') {
                if (!endLine())
                    return 0;
                continue;
            }
            if (m_line.length == 1) {
                // A line that does not start with ':' is skipped whole, but it is still counted in
                // the line numbers that messages give.
                m_line.record = c == ':';
                continue;
            }
            if (!m_line.record)
                continue;
            const int digit = hexDigit(c);
            if (digit < 0) {
                // Blanks and CR may appear anywhere in a record. Any other character is only noted
                // as a fault; it neither splits nor ends the record.
                if (c != '\r' && c != ' ' && c != '\t')
                    m_line.strayCharacter = true;
                continue;
            }
            if (m_line.pendingDigit < 0) {
                m_line.pendingDigit = digit;
            } else {
                // Two digits make one byte, high nibble first: 'A' then '5' give 0xA5.
                addByte(quint8((m_line.pendingDigit << 4) | digit));
                m_line.pendingDigit = -1;
            }
        }
    }
    // A last line with no newline is ended here, so a file need not end in one.
    if (m_line.length > 0 && !endLine())
        return 0;
    // These lines only record a fault and the image size is still returned, so callers must check
    // error() as well as the size.
    if (m_records == 0)
        fault(QStringLiteral("no Intel HEX record in it"));
    else if (!m_endOfFile)
        fault(QStringLiteral("no end-of-file record: the file is cut short"));
    if (m_image.isEmpty())
        fault(QStringLiteral("no data records"));
    return m_image.size();
}

void HexReader::fault(const QString &what)
{
    if (m_error.isEmpty())
        m_error = what;
}

void HexReader::addByte(quint8 byte)
{
    // sum wraps freely and only its low byte matters. Over a valid record, checksum included, that
    // low byte is 0.
    m_line.sum += byte;
    ++m_line.count;
    if (m_line.head.size() < MaxHeadSize)
        m_line.head.append(char(byte));
}

bool HexReader::endLine()
{
    // Copied and reset first, so every return path leaves a fresh line for the next character.
    Line line = m_line;
    m_line = Line();
    ++m_lineNumber;
    if (line.length < 2 || !line.record)
        return true;
    ++m_records;
    const auto where = [this] { return QStringLiteral("line %1: ").arg(m_lineNumber); };
    if (line.strayCharacter)
        fault(where() + QStringLiteral("characters that are not hexadecimal digits"));
    if (line.pendingDigit >= 0) {
        fault(where() + QStringLiteral("an odd number of hexadecimal digits"));
        // an odd digit count: the lone last digit is a byte of its own
        line.sum += quint32(line.pendingDigit);
        ++line.count;
        if (line.head.size() < MaxHeadSize)
            line.head.append(char(line.pendingDigit));
    }
    // Example: the bytes 02 00 00 04 00 80 7A sum to 0x100, whose low byte is 0, so the record
    // passes.
    if ((line.sum & 0xFF) != 0) {
        fault(where() + QStringLiteral("checksum error"));
        return false;
    }
    // a record cut short gives what lies between its header and its checksum
    const qint64 dataBytes = qMax<qint64>(0, line.count - HeaderSize - 1);
    if (line.count < HeaderSize + 1 || dataBytes != quint8(line.head.at(0)))
        fault(where() + QStringLiteral("the record's length does not match its data"));
    else if (quint8(line.head.at(3)) > 5)
        fault(where() + QStringLiteral("unknown record type %1").arg(quint8(line.head.at(3))));
    else if (m_endOfFile)
        fault(where() + QStringLiteral("a record after the end-of-file record"));
    // The record is applied even after a length, type or order fault, so the image is still built;
    // the recorded fault alone marks it unfit.
    applyRecord(line.head, int(qMin<qint64>(dataBytes, 255)));
    return !m_overflow;
}

void HexReader::applyRecord(const QByteArray &bytes, int dataBytes)
{
    // a record cut short reads its missing header bytes as 0
    auto at = [&bytes](int i) { return i < bytes.size() ? quint8(bytes.at(i)) : quint8(0); };
    const int length = at(0);
    const quint32 address = (quint32(at(1)) << 8) | at(2);
    const int type = at(3);
    // The data is the shorter of what the length byte claims and what was decoded, so a length
    // byte larger than the line never reads past the stored bytes.
    const QByteArray data = bytes.mid(HeaderSize, qMin(length, dataBytes));
    auto value16 = [&data]() { return (quint32(quint8(data.at(0))) << 8) | quint8(data.at(1)); };

    switch (type) {
    case 0: // data
    case 1: // end of file: an empty data record as far as the load address goes
        // The first data or end-of-file record fixes the load address with the base then in force.
        // Later addresses serve only the check that data follows on.
        if (m_loadAddress == LoadAddressNotSet)
            m_loadAddress = address + (m_segmentMode ? m_segmentBase : m_linearBase);
        if (type == 1)
            m_endOfFile = true;
        if (type == 0) {
            // the image is laid end to end: data elsewhere would land at the wrong address
            const quint64 at = quint64(address) + (m_segmentMode ? m_segmentBase : m_linearBase);
            // Example: 16 bytes at 0x08000000 set the next address to 0x08000010. A record at
            // 0x08000020 is then flagged, yet its bytes still land straight after the earlier
            // ones.
            if (m_anyData && at != m_nextAddress)
                fault(QStringLiteral("line %1: data at 0x%2, not right after the data before "
                                     "(0x%3)")
                          .arg(m_lineNumber)
                          .arg(at, 8, 16, QLatin1Char('0'))
                          .arg(m_nextAddress, 8, 16, QLatin1Char('0')));
            m_anyData = true;
            m_nextAddress = at + quint64(data.size());
            // Only the first record outside the range is kept, because the line number stays
            // nonzero once it is set.
            if (m_rangeSet && m_outside.line == 0 && !data.isEmpty() &&
                (at < m_rangeFirst || m_nextAddress > m_rangeEnd))
                m_outside = Outside{m_lineNumber, at, m_nextAddress};
            // The record that would pass the limit is dropped, and m_overflow makes endLine stop
            // the read.
            if (m_image.size() + data.size() > MaxImageSize) {
                qCDebug(lcFirmware) << "HEX image too large, size" << m_image.size();
                fault(QStringLiteral("line %1: the image grows beyond %2 bytes")
                          .arg(m_lineNumber)
                          .arg(MaxImageSize));
                m_overflow = true;
            } else {
                m_image.append(data);
            }
        }
        break;
    case 2: // extended segment address
        if (length == 2 && data.size() == 2) {
            // Example: 0x1000 gives a segment base of 0x10000. A type-2 or type-4 record of the
            // wrong length is ignored without a fault.
            m_segmentBase = value16() * 16;
            m_segmentMode = true;
        }
        break;
    case 4: // extended linear address
        if (length == 2 && data.size() == 2) {
            // Example: 0x0800 gives a linear base of 0x08000000. This record also leaves segment
            // mode.
            m_linearBase = value16() << 16;
            m_segmentMode = false;
        }
        break;
    default: // start addresses (3, 5) are not used; other types are ignored
        break;
    }
}
