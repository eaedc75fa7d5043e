#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QVector>

#include <functional>

class PseudoTerminal;
class QTimer;

// Sends the adapter's answers into the pseudo-terminal, in order, each after
// its delay, optionally in chunks, and optionally paced at the link's line
// speed. Timer driven; never blocks.
class PacedWriter : public QObject
{
    Q_OBJECT

public:
    static constexpr int BaudRate = 19200;
    static constexpr int BitsPerByte = 10; // start bit, 8 data bits, stop bit

    explicit PacedWriter(QObject *parent = nullptr);

    void setTerminal(PseudoTerminal *terminal) { m_terminal = terminal; }
    void setPaced(bool paced) { m_paced = paced; }
    bool isPaced() const { return m_paced; }

    // Time the line needs for `bytes` bytes.
    static qint64 lineTimeUs(int bytes);

    // Queues `data` to start `delayMs` from now, but not before what is queued
    // already has gone out; `chunkSize` > 0 cuts it into chunks `gapMs` apart.
    // `done` runs when the last byte has been written.
    void enqueue(const QByteArray &data, int delayMs, int chunkSize = 0, int gapMs = 0,
                 std::function<void()> done = {});
    // Drops everything not yet written.
    void clear();
    bool isIdle() const { return m_pieces.isEmpty(); }

signals:
    void writeFailed(int lostBytes);

private:
    struct Piece {
        QByteArray bytes;
        qint64 dueUs = 0;
        int sent = 0;
        std::function<void()> done; // set on the last piece of an item
    };

    void pump();
    void schedule();
    qint64 nowUs() const { return m_clock.nsecsElapsed() / 1000; }

    PseudoTerminal *m_terminal = nullptr;
    bool m_paced = false;
    QVector<Piece> m_pieces;
    qint64 m_tailUs = 0; // when the last queued byte will have gone out
    QElapsedTimer m_clock;
    QTimer *m_timer;
};
