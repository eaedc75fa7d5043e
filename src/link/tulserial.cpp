#include "tulserial.h"

#include "crc16.h"
#include "drivercommand.h"
#include "logcategories.h"
#include "serialportcatalog.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const char kStart[] = {char(0x5A), char(0xA5)};
const char kEnd[] = {char(0x55), char(0xAA)};
const QByteArray kStartMarker(kStart, 2);
const QByteArray kEndMarker(kEnd, 2);
constexpr uchar kCrcFlag = 0xF0;

// Data length the protocol gives a response code: -1 for a text, -2 for a
// code no command answers with.
int responseDataLength(quint8 code)
{
    if (code == DriverCommand::ACK || code == DriverCommand::NACK)
        return 0;
    int count = 0;
    const DriverCommand::Entry *table = DriverCommand::table(&count);
    for (int i = 0; i < count; ++i)
        if (table[i].expectedCode == code)
            return table[i].responseLength;
    return -2;
}

bool isCrcHeader(const QByteArray &packet)
{
    return packet.size() >= 2 && quint8(packet[0]) == 0x0F && quint8(packet[1]) == 0xFF;
}

bool crcMatches(const QByteArray &packet)
{
    const int n = packet.size();
    if (n < 4)
        return false;
    const quint16 computed = Crc16::compute(packet.constData() + 2, n - 4);
    const quint16 carried = quint16((quint8(packet[n - 2]) << 8) | quint8(packet[n - 1]));
    return computed == carried;
}

QString devicePath(const QString &name)
{
    return name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
}

// A port that refuses us although we may read and write it is held by
// another program: its lock file, or its exclusive mode.
bool heldByAnother(const QString &name, QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::PermissionError)
        return false;
    return ::access(QFile::encodeName(devicePath(name)).constData(), R_OK | W_OK) == 0;
}

const char kNoAccess[] = "this user may not read and write it (is the user in the dialout group?)";

// A character device that opens but is no terminal (/dev/null): no line to
// set, never a serial port. Only asked once the port's own open failed.
bool openableButNoTerminal(const QString &name)
{
    const int fd = ::open(QFile::encodeName(devicePath(name)).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool tty = ::isatty(fd);
    ::close(fd);
    return !tty;
}

// The serial port library puts a port's lock file in the system's lock
// directory, but where this user may not write there it falls back to /tmp:
// a lock no other program looks at, so two programs could share the port.
// Such a port is not opened; the reason, or empty when the lock is sound.
QString lockRefusal(const QString &name)
{
    static const char kLockDir[] = "/var/lock"; // /run/lock on Debian
    if (::access(kLockDir, W_OK | X_OK) == 0)
        return QString();
    QString file = name.startsWith(QLatin1String("/dev/")) ? name.mid(5) : name;
    file.replace(QLatin1Char('/'), QLatin1Char('_'));
    // a lock already there is found and honoured by the library
    if (QFile::exists(QStringLiteral("%1/LCK..%2").arg(QLatin1String(kLockDir), file)))
        return QString();
    const QString shown = QFileInfo(QLatin1String(kLockDir)).canonicalFilePath();
    return QStringLiteral("its lock file cannot be made in %1, which this user may not write")
        .arg(shown.isEmpty() ? QLatin1String(kLockDir) : shown);
}
} // namespace

QString TULSerial::neverOpensWhy(const QString &name)
{
    struct stat st;
    const QByteArray path = QFile::encodeName(devicePath(name));
    if (::stat(path.constData(), &st) != 0)
        return QString();
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("it is a folder, not a serial port");
    if (S_ISREG(st.st_mode))
        return QStringLiteral("it is a plain file, not a serial port");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("it is a FIFO, not a serial port");
    if (!S_ISCHR(st.st_mode))
        return QStringLiteral("it is not a character device, not a serial port");
    if (::access(path.constData(), R_OK | W_OK) != 0)
        return QLatin1String(kNoAccess);
    return QString();
}

TULSerial::TULSerial(QObject *parent) : QObject(parent), m_port(new QSerialPort(this))
{
    connect(m_port, &QSerialPort::readyRead, this, &TULSerial::readData);
    connect(m_port, &QSerialPort::errorOccurred, this, &TULSerial::handleError);
    connect(m_port, &QSerialPort::baudRateChanged, this,
            [this](qint32 baud, QSerialPort::Directions) { baudChanged(baud); });
    connect(this, &TULSerial::rawData, this, &TULSerial::assemblePacketData);
    connect(m_port, &QIODevice::aboutToClose, this, [this] { m_deviceLock.unlock(); });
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

int TULSerial::searchSerialPort()
{
    QStringList found;
    const QStringList candidates = SerialPortCatalog::availablePorts();
    for (const QString &name : candidates) {
        // the port this link holds is there: not closed and opened again to
        // find out, which lets its lock go and costs a lock file a time
        if (holds(name)) {
            found << name;
            noteOpenResult(name, false);
            continue;
        }
        // a usb: name's adapter where it is now; none plugged in: not there
        const QString device = SerialPortCatalog::devicePath(name);
        if (device.isEmpty())
            continue;
        m_port->setPortName(device);
        m_port->close();
        if (openChecked(device)) {
            m_port->close();
            m_port->setPortName(QString());
            found << name;
        }
    }
    // a port that left the catalogue is no longer reported as taken
    for (const QString &name : QStringList(m_takenPorts))
        if (!candidates.contains(name))
            m_takenPorts.removeAll(name);
    if (found.isEmpty())
        return 0;
    m_ports = found;
    emit portsChanged();
    return found.size();
}

bool TULSerial::holds(const QString &name) const
{
    if (!m_port->isOpen())
        return false;
    // a usb: name holds the port only while its adapter is still there
    const QString device = SerialPortCatalog::devicePath(name);
    if (device.isEmpty())
        return false;
    // the port names itself without "/dev/": a port given by its path is the
    // same port
    const QString shortName = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    return m_port->portName() == device || m_port->portName() == shortName;
}

void TULSerial::noteOpenResult(const QString &name, bool taken, const QString &why)
{
    if (taken == m_takenPorts.contains(name))
        return;
    if (taken) {
        m_takenPorts << name;
        qCWarning(lcLink).noquote()
            << "serial port" << name
            << "is in use by another program:" << (why.isEmpty() ? m_port->errorString() : why)
            << "- left alone";
    } else {
        m_takenPorts.removeAll(name);
        qCDebug(lcLink).noquote() << "serial port" << name
                                  << "is no longer held by another program";
    }
}

bool TULSerial::openChecked(const QString &name)
{
    // nothing to lock or open in what is no serial port at all
    const QString never = neverOpensWhy(name);
    if (!never.isEmpty()) {
        m_port->clearError();
        noteOpenResult(name, false);
        m_neverOpens.insert(name);
        noteOpenFailure(name, never);
        return false;
    }
    m_neverOpens.remove(name);
    const QString refusal = lockRefusal(name);
    if (!refusal.isEmpty()) {
        m_port->clearError();
        noteOpenResult(name, false);
        noteOpenFailure(name, refusal);
        return false;
    }
    // the device's own lock first: every other name of a held adapter is refused
    QString lockWhy;
    const DeviceLock::Outcome device = m_deviceLock.lock(name, &lockWhy);
    if (device == DeviceLock::Taken) {
        m_port->clearError();
        noteOpenResult(
            name, true,
            lockWhy.isEmpty()
                ? QStringLiteral("its device is locked in %1").arg(DeviceLock::lockFilePath(name))
                : lockWhy);
        noteOpenFailure(name, QString());
        return false;
    }
    if (device == DeviceLock::NotPossible) {
        m_port->clearError();
        noteOpenResult(name, false);
        noteOpenFailure(name, lockWhy);
        return false;
    }
    if (m_port->open(QIODevice::ReadWrite)) {
        noteOpenResult(name, false);
        noteOpenFailure(name, QString());
        return true;
    }
    m_deviceLock.unlock();
    const QSerialPort::SerialPortError err = m_port->error();
    const bool taken = heldByAnother(name, err);
    noteOpenResult(name, taken);
    if (taken) {
        noteOpenFailure(name, QString());
    } else if (err == QSerialPort::PermissionError) {
        noteOpenFailure(name, QLatin1String(kNoAccess));
    } else if (openableButNoTerminal(name)) {
        m_neverOpens.insert(name);
        noteOpenFailure(name, QStringLiteral("it is not a terminal, not a serial port"));
    } else {
        noteOpenFailure(name, m_port->errorString());
    }
    return false;
}

void TULSerial::noteOpenFailure(const QString &name, const QString &why)
{
    if (why == m_openFailures.value(name))
        return;
    if (why.isEmpty()) {
        m_openFailures.remove(name);
        return;
    }
    m_openFailures.insert(name, why);
    qCWarning(lcLink).noquote() << "serial port" << name << "not opened:" << why;
}

void TULSerial::openPort(const QString &name)
{
    // the port names itself without "/dev/": a port given by its path is the
    // same port, and is not closed and opened again (which would also let its
    // lock go for a moment)
    if (holds(name))
        return;
    // a usb: fixture is looked up by its serial number at every open: the
    // adapter it names may have come back under another path
    QString why;
    const QString device = SerialPortCatalog::devicePath(name, &why);
    m_port->setPortName(device);
    m_port->close();
    resetAssembly();
    m_rxBuffer.clear();
    if (device.isEmpty()) {
        noteOpenFailure(name, why);
        emit serialError(QSerialPort::DeviceNotFoundError);
        return;
    }
    const bool opened = openChecked(device);
    if (device != name) {
        // what became of the device is what became of the name
        noteOpenFailure(name, openFailure(device));
        m_takenPorts.removeAll(name);
        if (isTaken(device))
            m_takenPorts << name;
    }
    if (!opened) {
        const QSerialPort::SerialPortError err = m_port->error() == QSerialPort::NoError
                                                     ? QSerialPort::PermissionError
                                                     : m_port->error();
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
    if (configured && device != SerialPortCatalog::devicePath(name)) {
        // the adapter moved while it was opened: this port is another's, never written
        m_port->close();
        m_port->setPortName(QString());
        noteOpenFailure(name, QStringLiteral("its adapter moved while it was opened"));
        emit serialError(QSerialPort::DeviceNotFoundError);
        return;
    }
    if (!configured) {
        // a port we cannot set up is of no use; never leave it half open
        const QSerialPort::SerialPortError err = m_port->error();
        qCDebug(lcLink) << "line setting refused on" << name << m_port->errorString();
        m_port->close();
        m_port->setPortName(QString());
        emit serialError(err);
        return;
    }
    noteOpenResult(name, false);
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
    if (error == QSerialPort::NoError)
        return;
    if (error == QSerialPort::ResourceError) {
        // the adapter went away under an open port: closed, never left half
        // open, so the next look opens it afresh once it is back
        qCWarning(lcLink).noquote()
            << "serial port" << m_port->portName() << "lost:" << m_port->errorString();
        QTimer::singleShot(0, this, [this] {
            if (m_port->error() == QSerialPort::ResourceError && m_port->isOpen())
                m_port->close();
        });
    }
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

    int start = m_startIndex;
    int end = m_endIndex;
    // the data may hold a marker's bytes (a count of 23205 is 5A A5): when the
    // cut at the last start marker is no answer, another framing may be
    if (!isSoundPacket(m_rxBuffer.mid(start + 2, end - start - 2)))
        findSoundFraming(&start, &end);
    m_packetData = m_rxBuffer.mid(start + 2, end - start - 2);

    if (isCrcHeader(m_packetData)) {
        m_crcMode = true;
        emit crcAwareDetected();
    } else {
        m_crcMode = false;
        emit crcUnawareDetected();
    }

    if (m_crcMode && !crcMatches(m_packetData))
        emit crcErrorDetected();

    // reset before delivery: a receiver may send the next command from inside the signal
    m_rxBuffer.clear();
    resetAssembly();
    emit packetDataChanged();
}

bool TULSerial::findSoundFraming(int *start, int *end) const
{
    // end markers from the one found onwards, each with the start markers
    // before it, nearest first; the first sound packet wins
    int tries = 0;
    for (int e = m_endIndex; e >= 0; e = m_rxBuffer.indexOf(kEndMarker, e + 1)) {
        for (int s = m_rxBuffer.lastIndexOf(kStartMarker, e - 2); s >= 0;
             s = s > 0 ? m_rxBuffer.lastIndexOf(kStartMarker, s - 1) : -1) {
            if (s == m_startIndex && e == m_endIndex)
                continue; // the cut already judged
            if (++tries > MaxFramingTries)
                return false;
            if (isSoundPacket(m_rxBuffer.mid(s + 2, e - s - 2))) {
                *start = s;
                *end = e;
                return true;
            }
        }
    }
    return false;
}

bool TULSerial::isSoundPacket(const QByteArray &packet)
{
    if (packet.size() < 3)
        return false;
    int dataLength = packet.size() - 3;
    if (isCrcHeader(packet)) {
        if (packet.size() < 5 || !crcMatches(packet))
            return false;
        dataLength -= 2;
    }
    const int expected = responseDataLength(quint8(packet[DriverCommand::CODEINDEX]));
    if (expected == -2)
        return false;
    return expected < 0 || dataLength == expected;
}
