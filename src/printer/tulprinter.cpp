#include "tulprinter.h"

#include "logcategories.h"
#include "serialportcatalog.h"

#include <QSerialPort>

TULPrinter::TULPrinter(QObject *parent) : QObject(parent), m_port(new QSerialPort)
{
    connect(m_port, &QSerialPort::readyRead, this, &TULPrinter::updateStatus);
}

TULPrinter::~TULPrinter()
{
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
    if (!m_port->open(QIODevice::ReadWrite)) {
        qCWarning(lcPrinter).noquote()
            << "label printer port" << printerPort << "not opened:" << m_port->errorString();
        return;
    }
    if (!m_port->setBaudRate(QSerialPort::Baud9600, QSerialPort::AllDirections) ||
        !m_port->setDataBits(QSerialPort::Data8) || !m_port->setParity(QSerialPort::NoParity) ||
        !m_port->setStopBits(QSerialPort::OneStop) ||
        !m_port->setFlowControl(QSerialPort::NoFlowControl)) {
        // never leave the port half open
        qCWarning(lcPrinter).noquote() << "label printer port" << printerPort
                                       << "refused its line settings:" << m_port->errorString();
        m_port->close();
        return;
    }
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
    m_lotID = lotID;
    m_drType = drType;
    m_ver = ver;
    m_volt = volt;
    m_curr = short(curr);
    m_promptCount = 0;
    m_date = QDate::currentDate();
    const bool mv1 = drType == QLatin1String("MV1");
    m_h = mv1 ? QStringLiteral("12.85") : QStringLiteral("7.3");
    m_w = mv1 ? QStringLiteral("50.95") : QStringLiteral("20.2");
    m_g = mv1 ? QStringLiteral("2.78") : QStringLiteral("8.62");
    if (!m_port->isOpen()) {
        qCDebug(lcPrinter) << "no printer port open: label for" << lotID << "not printed";
        return false;
    }
    return m_port->write(QByteArray("\x02\r\n", 3)) == 3;
}

QByteArray TULPrinter::repliesFor(const QByteArray &chunk)
{
    QByteArray out;
    auto reply = [&out](const QString &text) {
        out += (text + QStringLiteral("\r\n")).toLocal8Bit();
    };

    if (chunk.contains("T:")) {
        const bool first = m_promptCount == 0;
        m_promptCount = 1;
        if (first)
            reply(m_drType);
    }
    if (chunk.contains("I:")) {
        ++m_promptCount;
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
    const QByteArray replies = repliesFor(m_port->readAll());
    if (!replies.isEmpty()) {
        m_port->write(replies);
        emit promptsAnswered(m_promptCount);
    }
}
