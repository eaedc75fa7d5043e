/*
 * Accumulates received bytes in a buffer and cuts request frames from its front. Bytes that cannot
 * start a frame move to a separate buffer, which the caller drains with takeDiscarded. feed only
 * cuts frames that are certainly complete and leaves partial ones waiting. flush passes final, so
 * a fixed-length frame still short of its length falls back to the end-marker search, and
 * leftovers are dropped. cutOne takes the frame end from the command's fixed payload length when
 * the marker sits there, searches otherwise, and checks the CRC over command and payload.
 */
#include "requestparser.h"

#include "crc16.h"
#include "drivercommand.h"

namespace
{
const char kStart[] = {char(0x5A), char(0xA5)};
const char kEnd[] = {char(0x55), char(0xAA)};
const QByteArray kStartMarker(kStart, 2);
const QByteArray kEndMarker(kEnd, 2);
// The length byte at offset 2 is only recorded in the request; it is never used to find the
// frame's end.
constexpr int kHeaderSize = 5; // start marker, length, flag, command
} // namespace

QVector<SimRequest> RequestParser::feed(const QByteArray &bytes)
{
    m_buffer.append(bytes);
    return cutAll(false);
}

QVector<SimRequest> RequestParser::flush()
{
    return cutAll(true);
}

QByteArray RequestParser::takeDiscarded()
{
    QByteArray out;
    out.swap(m_discarded);
    return out;
}

void RequestParser::reset()
{
    m_buffer.clear();
    m_discarded.clear();
}

QVector<SimRequest> RequestParser::cutAll(bool final)
{
    QVector<SimRequest> frames;
    SimRequest req;
    while (cutOne(final, &req))
        frames.append(req);
    return frames;
}

void RequestParser::discard(int count)
{
    m_discarded.append(m_buffer.left(count));
    m_buffer.remove(0, count);
}

bool RequestParser::cutOne(bool final, SimRequest *out)
{
    for (;;) {
        const int start = m_buffer.indexOf(kStartMarker);
        if (start < 0) {
            // a lone 0x5A at the end may be the first half of a start marker
            const bool half = !final && !m_buffer.isEmpty() && quint8(m_buffer.back()) == 0x5A;
            // With final set, the trailing 0x5A is dropped too, since no more bytes will complete
            // it.
            discard(half ? m_buffer.size() - 1 : m_buffer.size());
            return false;
        }
        // Bytes before the marker belong to no frame; from here on the marker sits at offset 0.
        discard(start);
        if (m_buffer.size() < kHeaderSize) {
            if (final)
                discard(m_buffer.size());
            return false;
        }

        const quint8 flag = quint8(m_buffer[3]);
        // Dropping only the two marker bytes, not the whole header, lets a start marker inside
        // this false header still be found.
        if (flag != SimRequest::CrcFlag && flag != 0x00) {
            discard(2); // not a request header: look for the next start marker
            continue;
        }
        const bool crc = flag == SimRequest::CrcFlag;
        const int crcSize = crc ? 2 : 0;
        const quint8 cmd = quint8(m_buffer[4]);
        const int searchFrom = kHeaderSize + crcSize;

        int end = -1;
        bool bySearch = true;
        const DriverCommand::Entry *entry = DriverCommand::find(cmd);
        if (entry && entry->payloadLength >= 0) {
            // Example: payloadLength 3 with CRC gives total 5+3+2+2 = 12, so the end marker must
            // be at offsets 10 and 11, and end becomes 10.
            const int total = kHeaderSize + entry->payloadLength + crcSize + 2;
            // A full-length frame whose end bytes are not a marker, or a short one under final,
            // falls through to the search below.
            if (m_buffer.size() >= total && m_buffer.mid(total - 2, 2) == kEndMarker) {
                end = total - 2;
                bySearch = false;
            } else if (m_buffer.size() < total && !final) {
                return false; // wait for the rest of the fixed-length frame
            }
        }
        if (bySearch) {
            end = m_buffer.indexOf(kEndMarker, searchFrom);
            if (end < 0 && !final)
                return false;
            // a later start marker before the end: this frame was cut short
            const int restart = m_buffer.indexOf(kStartMarker, 2);
            if (end < 0 || (restart > 0 && restart < end)) {
                discard(restart > 0 ? restart : m_buffer.size());
                continue;
            }
        }

        // Example: end 10 with CRC gives mid(4, 4), the command byte and three payload bytes,
        // leaving out the CRC.
        const QByteArray body = m_buffer.mid(4, end - 4 - crcSize); // command and payload
        SimRequest req;
        req.lengthByte = quint8(m_buffer[2]);
        req.flag = flag;
        req.command = cmd;
        req.payload = body.mid(1);
        req.raw = m_buffer.left(end + 2);
        if (crc) {
            // The CRC is big-endian in the two bytes just before the end marker.
            const quint16 carried =
                quint16((quint8(m_buffer[end - 2]) << 8) | quint8(m_buffer[end - 1]));
            req.crcValid = Crc16::compute(body) == carried;
        }
        m_buffer.remove(0, end + 2);
        *out = req;
        return true;
    }
}
