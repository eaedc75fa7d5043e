#include "simbootloader.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
// Waits shorter than this are slept through; longer ones go to the timer.
constexpr qint64 SleepLimitNs = 2000000;
constexpr qint64 RetryMs = 1;
// A sleep may end this much late: the last of a wait is watched instead.
constexpr qint64 SpinNs = 150000;
// How long the line is watched for the station's next block after an answer.
constexpr qint64 ListenNs = 400000;
// The event loop gets its turn at least this often while blocks follow
// answers back to back.
constexpr qint64 ChainNs = 100000000;
} // namespace

SimBootloader::SimBootloader(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_clock.start();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &SimBootloader::pump);
}

SimBootloader::~SimBootloader()
{
    stop();
}

bool SimBootloader::start(QString *error)
{
    stop();
    // the line's bytes are timed by short sleeps in this thread: the default
    // 50 us of slack on each would pass for the station's own delay
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    if (!m_terminal.open()) {
        if (error)
            *error = m_terminal.errorString();
        return false;
    }
    return attach(m_terminal.masterFd());
}

void SimBootloader::stop()
{
    detach();
    m_terminal.close();
}

bool SimBootloader::attach(int masterFd)
{
    if (m_fd >= 0 || masterFd < 0)
        return false;
    m_fd = masterFd;
    m_rxFreeNs = m_txFreeNs = 0;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimBootloader::readInput);
    return true;
}

void SimBootloader::detach()
{
    delete m_notifier;
    m_notifier = nullptr;
    m_timer->stop();
    m_out.clear();
    m_fd = -1;
}

void SimBootloader::resetChip()
{
    m_chip = SimBootloaderChip();
    m_lastState = m_chip.state();
    m_out.clear();
    m_timer->stop();
    m_rxFreeNs = m_txFreeNs = 0;
    resetCounters();
}

void SimBootloader::restartChip()
{
    m_chip.restart();
    m_lastState = m_chip.state();
    schedule(nowNs());
    pump();
}

void SimBootloader::powerCycle()
{
    m_chip.powerCycle();
    m_lastState = m_chip.state();
    schedule(nowNs());
    pump();
}

void SimBootloader::resetCounters()
{
    m_received = 0;
    m_sent = 0;
}

QByteArray SimBootloader::readLine()
{
    QByteArray in;
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0) {
            in.append(buf, int(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    return in;
}

void SimBootloader::readInput()
{
    if (m_fd < 0)
        return;
    const QByteArray in = readLine();
    if (!in.isEmpty())
        receive(in);
}

void SimBootloader::receive(const QByteArray &bytes)
{
    const bool started = take(bytes);
    pump();
    if (started)
        emit applicationStarted(m_chip.startAddress());
}

bool SimBootloader::take(const QByteArray &bytes)
{
    const qint64 now = nowNs();
    for (const char c : bytes) {
        ++m_received;
        // the chip has the byte once its last bit is through
        const qint64 done = m_paced ? qMax(now, m_rxFreeNs) + byteTimeNs() : now;
        m_rxFreeNs = done;
        m_chip.receive(quint8(c));
        schedule(done);
    }
    const SimBootloaderChip::State state = m_chip.state();
    const bool started = state == SimBootloaderChip::State::Running &&
                         m_lastState != SimBootloaderChip::State::Running;
    m_lastState = state;
    return started;
}

void SimBootloader::schedule(qint64 readyNs)
{
    const QVector<SimBootloaderChip::Piece> pieces = m_chip.takeOutput();
    qint64 t = readyNs;
    for (const SimBootloaderChip::Piece &piece : pieces) {
        qint64 start = t + piece.delayUs * 1000;
        if (m_paced)
            start = qMax(start, m_txFreeNs + piece.delayUs * 1000);
        for (int k = 0; k < piece.bytes.size(); ++k) {
            const qint64 due = m_paced ? start + (k + 1) * byteTimeNs() : start;
            m_out.push_back({due, piece.bytes.at(k)});
        }
        t = m_paced ? start + piece.bytes.size() * byteTimeNs() : start;
        m_txFreeNs = qMax(m_txFreeNs, t);
    }
}

void SimBootloader::pump()
{
    const qint64 entered = nowNs();
    while (sendDue()) {
        // the station's next block normally follows an answer at once:
        // watch for it a moment rather than leave it to the event loop,
        // whose wake-up would pass for the station's delay
        if (!m_paced || !m_answered || nowNs() - entered > ChainNs)
            return;
        m_answered = false;
        const QByteArray in = listen();
        if (in.isEmpty())
            return;
        if (take(in)) {
            sendDue();
            emit applicationStarted(m_chip.startAddress());
            return;
        }
    }
}

bool SimBootloader::sendDue()
{
    while (!m_out.empty() && m_fd >= 0) {
        const qint64 now = nowNs();
        const qint64 wait = m_out.front().dueNs - now;
        if (wait > 0) {
            if (wait > SleepLimitNs) {
                // wake a little early and sleep the rest precisely
                m_timer->start(int((wait - SleepLimitNs / 2) / 1000000));
                return false;
            }
            // a sleep may end late: the last moments before the answer is
            // whole are watched instead (earlier bytes may go out together)
            if (m_out.size() > 1)
                QThread::usleep(quint64(wait / 1000));
            else if (wait > SpinNs)
                QThread::usleep(quint64((wait - SpinNs) / 1000));
            else
                QThread::yieldCurrentThread();
            continue;
        }
        QByteArray batch;
        while (!m_out.empty() && m_out.front().dueNs <= now) {
            batch.append(m_out.front().byte);
            m_out.pop_front();
        }
        const ssize_t n = ::write(m_fd, batch.constData(), size_t(batch.size()));
        const int written = n > 0 ? int(n) : 0;
        m_sent += written;
        m_answered = m_answered || written > 0;
        if (written < batch.size()) {
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                m_out.clear(); // the line is gone
                return false;
            }
            // the terminal is full: keep the rest for a moment later
            for (int k = batch.size() - 1; k >= written; --k)
                m_out.push_front({now, batch.at(k)});
            m_timer->start(RetryMs);
            return false;
        }
    }
    return m_fd >= 0;
}

QByteArray SimBootloader::listen()
{
    const qint64 until = nowNs() + ListenNs;
    while (nowNs() < until) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0)
            return readLine();
        QThread::yieldCurrentThread();
    }
    return QByteArray();
}
