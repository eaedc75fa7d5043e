/*
 * Queues outgoing bytes as timed pieces and lets one single-shot timer release them. enqueue()
 * appends pieces with due times chained after m_tailUs. pump() writes whatever is due, in paced
 * mode only as many bytes as the line could have carried so far. schedule() re-arms the timer for
 * the front piece's next byte.
 */
#include "pacedwriter.h"

#include "pseudoterminal.h"

#include <QTimer>

PacedWriter::PacedWriter(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_clock.start();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &PacedWriter::pump);
}

qint64 PacedWriter::lineTimeUs(int bytes)
{
    // Example: one byte takes 10 × 1000000 / 19200 = 520 µs after integer division; 16 bytes take
    // 8333 µs.
    return qint64(bytes) * BitsPerByte * 1000000 / BaudRate;
}

void PacedWriter::enqueue(const QByteArray &data, int delayMs, int chunkSize, int gapMs,
                          std::function<void()> done)
{
    const qint64 now = nowUs();
    // Never earlier than m_tailUs, so a new item cannot overtake one still queued.
    qint64 due = qMax(now + qint64(delayMs) * 1000, m_tailUs);
    // Without chunking the whole item is one piece. qMax keeps the step positive for empty data.
    const int step = chunkSize > 0 ? chunkSize : qMax(1, data.size());
    for (int pos = 0; pos < data.size(); pos += step) {
        Piece piece;
        piece.bytes = data.mid(pos, step);
        piece.dueUs = due;
        if (pos + step >= data.size())
            piece.done = std::move(done);
        due += (m_paced ? lineTimeUs(piece.bytes.size()) : 0) + qint64(gapMs) * 1000;
        m_pieces.append(piece);
    }
    // Empty data adds no piece, so its callback runs at once, inside enqueue.
    if (data.isEmpty() && done)
        done();
    // No gap follows the last chunk. Example: three unpaced chunks with a 10 ms gap are due at
    // now, +10 and +20 ms, and the tail is +20 ms.
    m_tailUs = due - qint64(gapMs) * 1000;
    schedule();
}

void PacedWriter::clear()
{
    m_pieces.clear();
    m_tailUs = 0;
    m_timer->stop();
}

void PacedWriter::pump()
{
    const qint64 byteUs = lineTimeUs(1);
    while (!m_pieces.isEmpty()) {
        Piece &piece = m_pieces.first();
        const qint64 now = nowUs();
        if (now < piece.dueUs)
            break;
        int upTo = piece.bytes.size();
        if (m_paced)
            upTo = int(qMin<qint64>(upTo, (now - piece.dueUs) / byteUs + 1));
        if (upTo > piece.sent) {
            const QByteArray out = piece.bytes.mid(piece.sent, upTo - piece.sent);
            const qint64 n = m_terminal ? m_terminal->write(out) : -1;
            if (n < out.size())
                emit writeFailed(out.size() - int(qMax<qint64>(n, 0)));
            // Bytes the terminal refused are reported through writeFailed and still counted as
            // sent, so the queue moves on.
            piece.sent = upTo;
        }
        if (piece.sent < piece.bytes.size())
            break;
        // Taken out before removeFirst because the callback may enqueue, which changes m_pieces
        // and would invalidate `piece`.
        const std::function<void()> done = std::move(piece.done);
        m_pieces.removeFirst();
        if (done)
            done(); // may enqueue more
    }
    schedule();
}

void PacedWriter::schedule()
{
    if (m_pieces.isEmpty()) {
        m_timer->stop();
        return;
    }
    const Piece &piece = m_pieces.first();
    const qint64 nextUs = piece.dueUs + (m_paced ? lineTimeUs(piece.sent) : 0);
    const qint64 waitUs = nextUs - nowUs();
    // Rounds up to whole milliseconds: 1500 µs waits 2 ms.
    m_timer->start(waitUs <= 0 ? 0 : int((waitUs + 999) / 1000));
}
