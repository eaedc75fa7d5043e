#pragma once

#include "simrequest.h"

#include <QByteArray>
#include <QVector>

// Cuts request frames (5A A5, length, flag, command, payload, [CRC], 55 AA) out
// of the byte stream the adapter receives. Commands with a fixed payload length
// are cut at that length, so payload bytes that look like an end marker do not
// end the frame; texts and unknown commands end at the first end marker.
class RequestParser
{
public:
    // Appends received bytes; returns every frame now complete.
    QVector<SimRequest> feed(const QByteArray &bytes);
    // After a pause in the stream: a frame still waiting for its fixed length
    // is cut at its first end marker, and what cannot become a frame is dropped.
    QVector<SimRequest> flush();

    bool hasPending() const { return !m_buffer.isEmpty(); }
    QByteArray pending() const { return m_buffer; }
    // Bytes dropped as not belonging to any frame since the last call.
    QByteArray takeDiscarded();
    void reset();

private:
    QVector<SimRequest> cutAll(bool final);
    bool cutOne(bool final, SimRequest *out);
    void discard(int count);

    QByteArray m_buffer;
    QByteArray m_discarded;
};
