/*
 * Drives the label printer over one serial port. print starts a label or queues it; start sends
 * the start bytes and arms the answer timer; updateStatus answers each read's prompts through
 * repliesFor and send. finishIfTaken ends a label once "L:" was seen and every counted byte was
 * written, then the next queued one starts NextLabelGapMs later. A silent printer, a port error
 * during work or a short write go to fail, which drops the whole queue, closes the port and clears
 * connected.
 */
#include "tulprinter.h"

#include "logcategories.h"
#include "serialportcatalog.h"

#include <QFileInfo>
#include <QTimer>

TULPrinter::TULPrinter(QObject *parent)
    : QObject(parent), m_port(new QSerialPort), m_answerTimer(new QTimer(this)),
      m_nextLabelTimer(new QTimer(this))
{
    m_answerTimer->setSingleShot(true);
    // Restarted by updateStatus on every chunk while a label is under way, so it bounds the gap
    // between prompts, not the whole label.
    m_answerTimer->setInterval(AnswerTimeoutMs);
    m_nextLabelTimer->setSingleShot(true);
    m_nextLabelTimer->setInterval(NextLabelGapMs);
    connect(m_nextLabelTimer, &QTimer::timeout, this, &TULPrinter::startWaitingLabel);
    connect(m_port, &QSerialPort::readyRead, this, &TULPrinter::updateStatus);
    connect(m_port, &QSerialPort::bytesWritten, this, &TULPrinter::written);
    connect(m_port, &QSerialPort::errorOccurred, this, &TULPrinter::portError);
    connect(m_answerTimer, &QTimer::timeout, this, &TULPrinter::answerOverdue);
}

TULPrinter::~TULPrinter()
{
    // m_port was made without a parent and is deleted here; both timers are children and go with
    // the object.
    delete m_port;
}

QString TULPrinter::openPortName() const
{
    return m_port->isOpen() ? m_port->portName() : QString();
}

void TULPrinter::setSelectPorts(bool)
{
    // names only: the printer is chosen by the operator, not probed
    const QStringList names = SerialPortCatalog::availablePorts();
    if (names.isEmpty())
        return;
    m_sports = names;
    emit sportsChanged(m_sports);
}

void TULPrinter::setPrinterPort(QString printerPort)
{
    // an open port stays in use: a second choice changes nothing
    if (m_port->isOpen())
        return;
    m_port->setPortName(printerPort);
    // a directory or a plain file opens as a path but is no printer
    const QFileInfo info(printerPort);
    if (info.isFile()) {
        const QString why = QStringLiteral("it is a file, not a serial port");
        qCWarning(lcPrinter).noquote()
            << "label printer port" << printerPort << "not opened:" << why;
        emit portNotOpened(printerPort, why);
        return;
    }
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QString why = m_port->errorString();
        qCWarning(lcPrinter).noquote()
            << "label printer port" << printerPort << "not opened:" << why;
        emit portNotOpened(printerPort, why);
        return;
    }
    if (!m_port->setBaudRate(QSerialPort::Baud9600, QSerialPort::AllDirections) ||
        !m_port->setDataBits(QSerialPort::Data8) || !m_port->setParity(QSerialPort::NoParity) ||
        !m_port->setStopBits(QSerialPort::OneStop) ||
        !m_port->setFlowControl(QSerialPort::NoFlowControl)) {
        // never leave the port half open
        const QString why =
            QStringLiteral("it refused its line settings: ") + m_port->errorString();
        qCWarning(lcPrinter).noquote() << "label printer port" << printerPort << why;
        m_port->close();
        emit portNotOpened(printerPort, why);
        return;
    }
    // m_everConnected never goes back to false, so after the first successful open a closed port
    // makes start report labelNotPrinted.
    m_everConnected = true;
    setConnected(true);
}

void TULPrinter::setSports(QStringList sports)
{
    m_sports = sports;
    emit sportsChanged(sports);
}

void TULPrinter::setConnected(bool connected)
{
    m_connected = connected;
    emit connectedChanged(connected);
}

bool TULPrinter::print(QString lotID, QString drType, QString ver, ushort volt, ushort curr)
{
    // Queued only while the port is open; with no port, start fails at once instead. The gap timer
    // counts as busy so that a new label cannot jump the queue.
    if ((m_labelUnderWay || m_nextLabelTimer->isActive()) && m_port->isOpen()) {
        // one label at a time: the next waits for the printer
        m_waiting.append({lotID, drType, ver, volt, curr});
        return true;
    }
    return start({lotID, drType, ver, volt, curr});
}

bool TULPrinter::start(const Label &label)
{
    const QString &lotID = label.lotID;
    const QString &drType = label.drType;
    m_lotID = lotID;
    m_drType = drType;
    m_ver = label.ver;
    m_volt = label.volt;
    m_curr = short(label.curr);
    m_promptCount = 0;
    m_date = QDate::currentDate();
    // Only the exact text "MV1" picks the first set of H, W and G answers; any other type, an
    // empty one included, gets the second.
    const bool mv1 = drType == QLatin1String("MV1");
    m_h = mv1 ? QStringLiteral("12.85") : QStringLiteral("7.3");
    m_w = mv1 ? QStringLiteral("50.95") : QStringLiteral("20.2");
    m_g = mv1 ? QStringLiteral("2.78") : QStringLiteral("8.62");
    if (!m_port->isOpen()) {
        qCDebug(lcPrinter) << "no printer port open: label for" << lotID << "not printed";
        // a station without a printer prints no labels; one whose printer went is told
        if (m_everConnected)
            emit labelNotPrinted(QStringLiteral("no printer port is open"));
        return false;
    }
    // Reset before the first send, since send counts bytes into m_unwritten only while
    // m_labelUnderWay is set.
    m_labelUnderWay = true;
    m_lastFieldAsked = false;
    m_unwritten = 0;
    // A failed write has already gone through fail, which emitted labelNotPrinted and closed the
    // port, so the answer timer is armed only on success.
    if (!send(QByteArray("\x02\r\n", 3)))
        return false;
    m_answerTimer->start();
    return true;
}

bool TULPrinter::send(const QByteArray &bytes)
{
    const qint64 n = m_port->write(bytes);
    // A short write counts as a failure just like -1; no part of the buffer is retried.
    if (n != bytes.size()) {
        fail(QStringLiteral("the printer port took no data: ") + m_port->errorString());
        return false;
    }
    if (m_labelUnderWay)
        m_unwritten += n;
    return true;
}

void TULPrinter::written(qint64 bytes)
{
    if (!m_labelUnderWay)
        return;
    // Clamped at zero: bytes written for data not counted in m_unwritten, such as replies sent
    // with no label under way, still arrive here.
    m_unwritten = qMax<qint64>(0, m_unwritten - bytes);
    finishIfTaken();
}

bool TULPrinter::busy() const
{
    return m_labelUnderWay || !m_waiting.isEmpty() || m_nextLabelTimer->isActive();
}

void TULPrinter::finishIfTaken()
{
    // Example: "L:" seen and a last reply of 12 bytes sent gives m_unwritten 12; the label ends
    // only once bytesWritten has brought that to 0 and the port's own buffer is empty too.
    if (!m_labelUnderWay || !m_lastFieldAsked || m_unwritten > 0 || m_port->bytesToWrite() > 0)
        return;
    m_labelUnderWay = false;
    m_answerTimer->stop();
    qCDebug(lcPrinter) << "label for" << m_lotID << "taken by the printer";
    emit labelPrinted();
    // the printer takes the last answer line before it hears the next start
    if (!m_waiting.isEmpty())
        m_nextLabelTimer->start();
}

void TULPrinter::startWaitingLabel()
{
    if (m_labelUnderWay || m_waiting.isEmpty())
        return;
    start(m_waiting.takeFirst());
}

void TULPrinter::answerOverdue()
{
    if (!m_labelUnderWay)
        return;
    // The message follows how far the label got: no prompt at all, prompts but no "L:", or "L:"
    // seen while bytes were still unwritten.
    if (m_promptCount == 0)
        fail(QStringLiteral("the printer did not answer"));
    else if (!m_lastFieldAsked)
        fail(QStringLiteral("the printer stopped asking before the label was complete"));
    else
        fail(QStringLiteral("the answers could not be written to the printer port"));
}

void TULPrinter::portError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError ||
        error == QSerialPort::NotOpenError || !m_port->isOpen())
        return;
    const QString why = m_port->errorString();
    qCWarning(lcPrinter).noquote()
        << "label printer port" << m_port->portName() << "failed:" << why;
    if (m_labelUnderWay || !m_waiting.isEmpty()) {
        fail(QStringLiteral("the printer port failed: ") + why);
        return;
    }
    // gone between labels: the port is let go at once (a hung-up terminal
    // would report itself without end) and the mark goes off now
    m_port->close();
    if (m_connected)
        setConnected(false);
}

void TULPrinter::fail(const QString &why)
{
    // the labels waiting for this one are not printed either
    const int lost = (m_labelUnderWay ? 1 : 0) + int(m_waiting.size());
    m_labelUnderWay = false;
    m_answerTimer->stop();
    qCWarning(lcPrinter).noquote() << "label for" << m_lotID << "not printed:" << why;
    m_waiting.clear();
    m_nextLabelTimer->stop();
    for (int i = 0; i < lost; ++i)
        emit labelNotPrinted(why);
    // the operator chooses the printer again once it is back
    if (m_port->isOpen())
        m_port->close();
    if (m_connected)
        setConnected(false);
}

QByteArray TULPrinter::repliesFor(const QByteArray &chunk)
{
    QByteArray out;
    auto reply = [&out](const QString &text) {
        out += (text + QStringLiteral("\r\n")).toLocal8Bit();
    };

    // "T:" is answered once per label; a repeated "T:" sets the count back to 1 and gets no reply.
    if (chunk.contains("T:")) {
        const bool first = m_promptCount == 0;
        m_promptCount = 1;
        if (first)
            reply(m_drType);
    }
    if (chunk.contains("I:")) {
        ++m_promptCount;
        // A current of 0 is counted but sends no reply.
        if (m_curr != 0)
            reply(QString::number(m_curr));
    }
    const struct {
        const char *prompt;
        QString value;
    } rows[] = {
        {"V:", QString::number(m_volt)},
        {"Y:", QString::number(m_date.year())},
        {"D:", QString::number(m_date.day())},
        {"M:", QString::number(m_date.month())},
        {"R:", m_ver},
        {"H:", m_h},
        {"W:", m_w},
        {"G:", m_g},
        {"L:", m_lotID},
    };
    // Replies follow this table's order, not the order in the chunk, and a prompt that appears
    // twice in one chunk is answered once: a chunk "L: ... V:" yields the V line before the L
    // line.
    for (const auto &row : rows) {
        if (chunk.contains(row.prompt)) {
            ++m_promptCount;
            reply(row.value);
        }
    }
    return out;
}

void TULPrinter::updateStatus()
{
    const QByteArray chunk = m_port->readAll();
    const QByteArray replies = repliesFor(chunk);
    if (m_labelUnderWay) {
        m_answerTimer->start();
        if (chunk.contains("L:"))
            m_lastFieldAsked = true;
    }
    if (!replies.isEmpty()) {
        if (!send(replies))
            return;
        emit promptsAnswered(m_promptCount);
    }
    // Checked here as well as on bytesWritten, for a chunk that arrives after every counted byte
    // was already written.
    finishIfTaken();
}
