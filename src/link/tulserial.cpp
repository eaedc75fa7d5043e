#include "tulserial.h"

#include "crc16.h"
#include "serialportcatalog.h"

#include <QDebug>

namespace
{
const char kStart[] = {char(0x5A), char(0xA5)};
const char kEnd[] = {char(0x55), char(0xAA)};
const QByteArray kStartMarker(kStart, 2);
const QByteArray kEndMarker(kEnd, 2);
constexpr uchar kCrcFlag = 0xF0;
} // namespace

TULSerial::TULSerial(QObject *parent) : QObject(parent), m_port(new QSerialPort(this))
{
    connect(m_port, &QSerialPort::readyRead, this, &TULSerial::readData);
    connect(m_port, &QSerialPort::errorOccurred, this, &TULSerial::handleError);
    connect(m_port, &QSerialPort::baudRateChanged, this,
            [this](qint32 baud, QSerialPort::Directions) { baudChanged(baud); });
    connect(this, &TULSerial::rawData, this, &TULSerial::assemblePacketData);
}

TULSerial::~TULSerial()
{
    if (m_opened)
        m_port->close();
}

bool TULSerial::isOpen() const
{
    return m_port->isOpen();
}

QString TULSerial::portName() const
{
    return m_port->portName();
}

uchar TULSerial::searchSerialPort()
{
    QStringList found;
    const QStringList candidates = SerialPortCatalog::availablePorts();
    for (const QString &name : candidates) {
        m_port->setPortName(name);
        m_port->close();
        if (m_port->open(QIODevice::ReadWrite)) {
            m_port->close();
            m_port->setPortName(QString());
            found << name;
        }
    }
    if (found.isEmpty())
        return 0;
    m_ports = found;
    emit portsChanged();
    return uchar(found.size());
}

void TULSerial::openPort(const QString &name)
{
    if (m_port->portName() == name && m_port->isOpen())
        return;
    m_port->setPortName(name);
    m_port->close();
    resetAssembly();
    m_rxBuffer.clear();
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError err = m_port->error();
        m_port->setPortName(QString());
        m_port->close();
        emit serialError(err);
        return;
    }
    const bool configured =
        m_port->setBaudRate(QSerialPort::Baud19200, QSerialPort::AllDirections) &&
        m_port->setDataBits(QSerialPort::Data8) && m_port->setParity(QSerialPort::NoParity) &&
        m_port->setStopBits(QSerialPort::OneStop) &&
        m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        // a port we cannot set up is of no use; never leave it half open
        const QSerialPort::SerialPortError err = m_port->error();
        qDebug() << "line setting refused on" << name << m_port->errorString();
        m_port->close();
        m_port->setPortName(QString());
        emit serialError(err);
        return;
    }
    emit connected();
    m_opened = true;
}

void TULSerial::openSerial()
{
    if (!m_selectedPort.isEmpty())
        openPort(m_selectedPort);
}

void TULSerial::closePort()
{
    m_port->close();
}

void TULSerial::writeRaw(const QByteArray &data)
{
    if (m_port->write(data) < 0) {
        emit serialError(m_port->error());
        return;
    }
    // hand the bytes to the port now rather than on a later pass of the event
    // loop: a command sent from inside a response handler otherwise waits there
    m_port->flush();
}

bool TULSerial::flushOut()
{
    m_port->flush();
    if (m_port->bytesToWrite() == 0)
        return true;
    return m_port->waitForBytesWritten(100);
}

QByteArray TULSerial::buildFrame(uchar cmd, const QByteArray &payload, bool crc, uchar lengthByte)
{
    QByteArray frame;
    frame.reserve(payload.size() + 9);
    frame.append(kStartMarker);
    frame.append(char(lengthByte));
    frame.append(char(crc ? kCrcFlag : 0x00));
    QByteArray body;
    body.append(char(cmd));
    body.append(payload);
    frame.append(body);
    if (crc) {
        const quint16 c = Crc16::compute(body);
        frame.append(char(c >> 8));
        frame.append(char(c & 0xFF));
    }
    frame.append(kEndMarker);
    return frame;
}

void TULSerial::sendPacket(uchar cmd, const QByteArray &payload, bool withCrc, uchar lengthByte)
{
    if (withCrc)
        m_crcMode = true;
    writeRaw(buildFrame(cmd, payload, m_crcMode, lengthByte));
}

void TULSerial::readData()
{
    receiveChunk(m_port->readAll());
}

void TULSerial::receiveChunk(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    m_rxBuffer.append(chunk);
    emit rawData(chunk);
}

void TULSerial::handleError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::NoError)
        emit serialError(error);
}

void TULSerial::setPorts(QStringList p)
{
    m_ports = p;
    emit portsChanged();
}

void TULSerial::setSelectedPort(QString s)
{
    m_selectedPort = s;
    emit selectedPortChanged();
}

void TULSerial::setPacketData(QByteArray)
{
    // packetData is only ever set by packet assembly
}

void TULSerial::baudChanged(int baud)
{
    emit chngdBaud(baud);
}

void TULSerial::resetAssembly()
{
    m_startFound = false;
    m_endFound = false;
    m_startIndex = 0;
    m_endIndex = 0;
}

void TULSerial::keepTailAfterNoise()
{
    // an adapter may cut the stream between 0x5A and 0xA5: keep a trailing 0x5A
    const bool halfMarker = !m_rxBuffer.isEmpty() && quint8(m_rxBuffer.back()) == 0x5A;
    m_rxBuffer = halfMarker ? QByteArray(1, char(0x5A)) : QByteArray();
    resetAssembly();
}

void TULSerial::assemblePacketData()
{
    m_packetData.clear();

    if (!m_startFound) {
        const int idx = m_rxBuffer.lastIndexOf(kStartMarker);
        if (idx < 0) {
            keepTailAfterNoise();
            return;
        }
        m_startFound = true;
        m_startIndex = idx;
    }

    if (!m_endFound) {
        const int idx = m_rxBuffer.indexOf(kEndMarker, m_startIndex + 2);
        if (idx < 0) {
            if (m_rxBuffer.size() - m_startIndex > MaxPendingBytes) {
                // no end marker in sight: resynchronise on a later start marker, if any
                const int next = m_rxBuffer.lastIndexOf(kStartMarker);
                if (next > m_startIndex) {
                    m_rxBuffer.remove(0, next);
                    m_startIndex = 0;
                } else {
                    keepTailAfterNoise();
                }
                if (m_rxBuffer.size() > MaxPendingBytes)
                    keepTailAfterNoise();
            }
            return;
        }
        m_endFound = true;
        m_endIndex = idx;
    }

    m_packetData = m_rxBuffer.mid(m_startIndex + 2, m_endIndex - m_startIndex - 2);

    if (m_packetData.size() >= 2 && quint8(m_packetData[0]) == 0x0F &&
        quint8(m_packetData[1]) == 0xFF) {
        m_crcMode = true;
        emit crcAwareDetected();
    } else {
        m_crcMode = false;
        emit crcUnawareDetected();
    }

    if (m_crcMode) {
        const int n = m_packetData.size();
        bool ok = n >= 4;
        if (ok) {
            const quint16 computed = Crc16::compute(m_packetData.constData() + 2, n - 4);
            const quint16 carried =
                quint16((quint8(m_packetData[n - 2]) << 8) | quint8(m_packetData[n - 1]));
            ok = computed == carried;
        }
        if (!ok)
            emit crcErrorDetected();
    }

    // reset before delivery: a receiver may send the next command from inside the signal
    m_rxBuffer.clear();
    resetAssembly();
    emit packetDataChanged();
}
