/*
 * Drives a scripted printer dialogue over a pseudo-terminal. Bytes read via the socket notifier go
 * to take(), which either restarts the dialogue on STX CR LF or arms the wait timer. tick() counts
 * the ticks down and hands over to takeAnswer(), which stores the collected text under the current
 * prompt and calls sendNext(). m_step ties these together: -1 means idle, and only a non-negative
 * step lets incoming bytes arm the timer.
 */
#include "simlabelprinter.h"

#include <QSocketNotifier>
#include <QTimer>

SimLabelPrinter::SimLabelPrinter(QObject *parent)
    : QObject(parent), m_wait(new QTimer(this)), m_script(defaultScript())
{
    connect(m_wait, &QTimer::timeout, this, &SimLabelPrinter::tick);
}

SimLabelPrinter::~SimLabelPrinter()
{
    delete m_notifier;
}

QList<QByteArray> SimLabelPrinter::defaultScript()
{
    return {"T:", "I:", "V:", "Y:", "D:", "M:", "R:", "H:", "W:", "G:", "L:"};
}

bool SimLabelPrinter::start(QString *error)
{
    if (!m_terminal.open()) {
        if (error)
            *error = m_terminal.errorString();
        return false;
    }
    m_notifier = new QSocketNotifier(m_terminal.masterFd(), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &SimLabelPrinter::readAvailable);
    return true;
}

void SimLabelPrinter::hangUp()
{
    delete m_notifier;
    m_notifier = nullptr;
    m_wait->stop();
    m_step = -1;
    m_terminal.close();
}

void SimLabelPrinter::readAvailable()
{
    take(m_terminal.readAvailable());
}

void SimLabelPrinter::take(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_received += bytes;
    m_pending += bytes;
    // Only the first start sequence in the buffer counts. Everything up to and including it is
    // dropped, so bytes before it never become part of an answer.
    const int start = m_pending.indexOf(QByteArray("\x02\r\n", 3));
    if (start >= 0) {
        // a new label restarts the dialogue
        m_pending.remove(0, start + 3);
        ++m_starts;
        m_labels.append(QMap<QByteArray, QString>());
        m_step = -1;
        m_wait->stop();
        sendNext();
        return;
    }
    // answers may come in pieces: settle briefly once a line is complete
    if (m_step >= 0)
        waitFor(m_pending.endsWith("\r\n") ? LineSettleMs : AnswerWaitMs);
}

void SimLabelPrinter::waitFor(int ms)
{
    // a repeating timer that missed several intervals fires once
    m_wait->setInterval(qMin(ms, int(TickMs)));
    // Example: AnswerWaitMs 1000 gives a 50 ms interval and 20 ticks, while LineSettleMs 20 gives
    // a 20 ms interval and one tick, since 20/50 is 0 and the minimum is 1.
    m_ticksLeft = qMax(1, ms / TickMs);
    m_wait->start();
}

void SimLabelPrinter::tick()
{
    if (--m_ticksLeft > 0)
        return;
    m_wait->stop();
    takeAnswer();
}

void SimLabelPrinter::takeAnswer()
{
    if (m_step < 0 || m_labels.isEmpty())
        return;
    // an answer already in the line belongs to this prompt
    const QByteArray late = m_terminal.readAvailable();
    if (!late.isEmpty()) {
        take(late);
        return;
    }
    QString answer = QString::fromLocal8Bit(m_pending);
    m_pending.clear();
    // Each nonempty line becomes one part. A prompt answered with nothing leaves no entry in the
    // label's map.
    QStringList parts = answer.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (!parts.isEmpty())
        m_labels.last().insert(m_script.at(m_step), parts.join(QLatin1Char('|')));
    sendNext();
}

void SimLabelPrinter::sendNext()
{
    ++m_step;
    if (m_step >= m_script.size()) {
        m_step = -1;
        // This is the index of the label just completed, which was appended when its start
        // sequence arrived.
        emit labelFinished(m_labels.size() - 1);
        return;
    }
    m_terminal.write(m_script.at(m_step));
    waitFor(AnswerWaitMs);
}
