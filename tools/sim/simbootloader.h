#pragma once

#include "pseudoterminal.h"
#include "simbootloaderchip.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <deque>

class QSocketNotifier;
class QTimer;

// The STM32 bootloader on a serial line: a SimBootloaderChip behind a
// pseudo-terminal (its own, or a master end taken over from another
// simulator). When paced, the line runs at 115200 baud both ways: the chip
// sees each byte when its last bit would have arrived, and its answers go out
// one byte at a time, each when its last bit would have been sent. Lives in
// one thread and never blocks it for more than a byte's time or two.
class SimBootloader : public QObject
{
    Q_OBJECT

public:
    static constexpr int BaudRate = 115200;
    static constexpr int BitsEvenParity = 11; // start, 8 data, parity, stop
    static constexpr int BitsNoParity = 10;

    explicit SimBootloader(QObject *parent = nullptr);
    ~SimBootloader() override;

    // Opens a pseudo-terminal of its own; the configurator opens devicePath().
    bool start(QString *error = nullptr);
    // Lets go of the line (and closes its own pseudo-terminal).
    void stop();
    bool isRunning() const { return m_fd >= 0; }
    QString devicePath() const { return m_terminal.devicePath(); }

    // Serves the line on a master end owned elsewhere (whoever read it before
    // must stop reading until detach()); false when already serving a line.
    bool attach(int masterFd);
    void detach();

    SimBootloaderChip &chip() { return m_chip; }
    const SimBootloaderChip &chip() const { return m_chip; }
    // A new chip in place of the old one (fresh flash, no faults), with the
    // line idle and the counters at 0.
    void resetChip();
    // The chip's restart and power cycle, with what they send on the line.
    void restartChip();
    void powerCycle();

    void setPaced(bool paced) { m_paced = paced; }
    bool isPaced() const { return m_paced; }
    // 11 for 8E1 (the bootloader's format), 10 for 8N1.
    void setBitsPerByte(int bits) { m_bits = qBound(7, bits, 12); }
    int bitsPerByte() const { return m_bits; }
    qint64 byteTimeNs() const { return qint64(m_bits) * 1000000000 / BaudRate; }
    qint64 wireTimeNs(qint64 bytes) const { return bytes * byteTimeNs(); }

    // Bytes through the line since start or the last reset, each way.
    qint64 bytesReceived() const { return m_received; }
    qint64 bytesSent() const { return m_sent; }
    void resetCounters();
    // Nothing left to send.
    bool isIdle() const { return m_out.empty(); }

    // Bytes off the line, as if they had just arrived (the front end for a
    // simulator that reads the line itself).
    void receive(const QByteArray &bytes);

signals:
    // Go started the firmware: the line belongs to the firmware again.
    void applicationStarted(quint32 address);

private:
    struct OutByte {
        qint64 dueNs;
        char byte;
    };

    void readInput();
    QByteArray readLine();
    // Feeds bytes off the line to the chip; true when they started the firmware.
    bool take(const QByteArray &bytes);
    // Sends what is due; true when nothing is left to send.
    bool sendDue();
    // The station's next bytes, when they come within a moment.
    QByteArray listen();
    void schedule(qint64 readyNs);
    void pump();
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }

    PseudoTerminal m_terminal;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_timer;
    QElapsedTimer m_clock;
    SimBootloaderChip m_chip;
    SimBootloaderChip::State m_lastState = SimBootloaderChip::State::AwaitingSync;

    bool m_paced = false;
    bool m_answered = false; // bytes went out since the line was last watched
    int m_bits = BitsEvenParity;
    qint64 m_rxFreeNs = 0; // when the line into the chip is next free
    qint64 m_txFreeNs = 0; // when the line out of it is next free
    std::deque<OutByte> m_out;
    qint64 m_received = 0;
    qint64 m_sent = 0;
};
