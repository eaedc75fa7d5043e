/*
 * Programs a firmware image into a microcontroller through its serial bootloader. upgradeFirmware
 * checks the HEX file with HexReader and against the flash bounds; programImage then runs the
 * session in order. initiateBootloader synchronises, identifies the chip and settles its
 * protection; eraseSTMchip erases, programSTMchip writes block by block and verifySTMchip reads
 * the blocks back. startApplication runs only when all of it went in. Every exchange goes through
 * sendCommand: it leaves the reply in m_answer and, when the reply holds an acknowledge, in
 * m_lastResponse, which later steps parse. m_unitLeft records the state the unit is left in, and
 * closePort releases the port and its device lock.
 */
#include "updatefirmware.h"

#include "linetiming.h"
#include "logcategories.h"
#include "userdialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSerialPort>
#include <QThread>

namespace
{
// Bootloader command codes. Each goes out followed by its bitwise complement, as command() builds
// it.
constexpr quint8 CmdGet = 0x00;
constexpr quint8 CmdGetVersion = 0x01;
constexpr quint8 CmdGetId = 0x02;
constexpr quint8 CmdReadMemory = 0x11;
constexpr quint8 CmdGo = 0x21;
constexpr quint8 CmdWriteMemory = 0x31;
constexpr quint8 CmdExtendedErase = 0x44;
constexpr quint8 CmdWriteUnprotect = 0x73;
constexpr quint8 CmdReadoutUnprotect = 0x92;
constexpr char Sync = 0x7F;
constexpr quint8 Nack = 0x1F;
// Waits for the answer to one synchronisation byte.
constexpr int SyncPolls = 500;

// Bytes pass at most this long after a send before the first answer byte.
constexpr int FirstAnswerMs = 200;
// How long sendCommand waits for the output buffer to drain; running over is only logged.
constexpr int WrittenMs = 30;
// A sleep may end this much late; the answer is watched for from then on.
constexpr qint64 WakeEarlyNs = 150000;
// How long past its earliest time an answer is watched for before the
// wait blocks: a simulated line answers within this, a USB adapter later.
constexpr qint64 WatchNs = 500000;
// The chip restarts after removing write protection.
constexpr int RestartMs = 100;
// Reading back: a block's answer takes 25 ms on the line; room for a busy PC.
constexpr int ReadPolls = 300;
// Times the read of one block is tried before verification fails.
constexpr int ReadAttempts = 3;

// Written to the flag word before readout unprotection. ClearedFlag is written there before the
// jump to the application.
const char ProtectedFlag[] = {0x67, 0x16, 0x19, char(0x82)};
const char ClearedFlag[] = {0, 0, 0, 0};

const QString EraseLabel = QStringLiteral("    Erasing STM chip...                 ");
const QString ProgramLabel = QStringLiteral("    Programming STM chip...             ");
const QString VerifyLabel = QStringLiteral("    Verifying STM chip...               ");

// Names the step at which the connection gave up, and passes its outcome on.
int failedAt(const char *step, int outcome)
{
    qCDebug(lcFirmware) << "initiateBootloader() failed at" << step << "outcome" << outcome;
    return outcome;
}

// Time one byte takes on the line: start bit, data, parity, stop bits.
qint64 byteTimeNs(const QSerialPort &port)
{
    // An unset baud rate gives 0. sendCommand then skips its sleep and only watches the port
    // briefly before its blocking wait.
    const qint64 baud = port.baudRate();
    if (baud <= 0)
        return 0;
    // Example: 8 data bits, even parity and one stop bit make 11 bits, so at 115200 baud a byte
    // takes 11e9 / 115200, about 95486 ns.
    const int bits = 1 + int(port.dataBits()) + (port.parity() == QSerialPort::NoParity ? 0 : 1) +
                     (port.stopBits() == QSerialPort::OneStop ? 1 : 2);
    return bits * 1000000000LL / baud;
}

// Example: 0x11 goes out as 0x11 0xEE.
QByteArray command(quint8 code)
{
    QByteArray c;
    c.append(char(code));
    c.append(char(~code));
    return c;
}
} // namespace

UpdateFirmware::UpdateFirmware(QObject *parent) : QObject(parent), m_port(new QSerialPort(this)) {}

UpdateFirmware::~UpdateFirmware()
{
    closePort();
}

bool UpdateFirmware::isPortOpen() const
{
    return m_port->isOpen();
}

// The device is unlocked even when the port is not open, so a lock taken before a failed open is
// not kept.
void UpdateFirmware::closePort()
{
    if (m_port->isOpen())
        m_port->close();
    m_deviceLock.unlock();
}

void UpdateFirmware::setImage(const QByteArray &image, quint32 loadAddress)
{
    m_image = image;
    m_loadAddress = loadAddress;
    m_outside = HexReader::Outside();
}

// A file URL for C:/x gives the path /C:/x; the slash before the drive letter is dropped so the
// path can be opened. Other paths pass unchanged.
QString UpdateFirmware::localPath(const QUrl &fileName)
{
    QString path = fileName.path(QUrl::FullyDecoded);
    // "/C:/..." from a Windows file URL: drop the slash before the drive letter
    static const QRegularExpression drive(QStringLiteral("^/[A-Za-z]:"));
    if (drive.match(path).hasMatch())
        path.remove(0, 1);
    return path;
}

QString UpdateFirmware::resultText(int code)
{
    switch (code) {
    case Programmed:
        return QStringLiteral("Programming completed without error.");
    case FileMissing:
        return QStringLiteral("HEX file does not exist.");
    case InvalidHexFile:
        return QStringLiteral("Invalid HEX file.");
    case InvalidImage:
        return QStringLiteral("Invalid binary image size, or load address.");
    case NoBootloader:
        return QStringLiteral("Target device failed to jump to Bootloader.");
    case EraseFailed:
        return QStringLiteral("Target device failed to erase the Flash.");
    case VerifyFailed:
        return QStringLiteral("Target device flash verification failed.");
    default:
        return QStringLiteral("Unknown error occurred in programming.");
    }
}

bool UpdateFirmware::readyToProgram()
{
    return UserDialogs::instance()->messageBox(
               QMessageBox::Warning, QStringLiteral("Ready to Program"),
               QStringLiteral("Do not power down the unit until programming is complete!  "),
               QStringLiteral("Note:  You can plug in an unprogrammed unit NOW to recover it.  "),
               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Padded with spaces to 36 characters, so "Passed!" and "Failed!" take the same width.
QString UpdateFirmware::resultBoxText(int code)
{
    return QString(code == Programmed ? QStringLiteral("Passed!") : QStringLiteral("Failed!"))
        .leftJustified(36, QLatin1Char(' '));
}

// XOR of every byte; the bootloader's data and address blocks end with it. Example: 01 02 03 gives
// 00.
quint8 UpdateFirmware::xorChecksum(const QByteArray &block)
{
    quint8 x = 0;
    for (const char c : block)
        x ^= quint8(c);
    return x;
}

// Four address bytes, most significant first, then their XOR. Example: 0x08000000 gives 08 00 00
// 00 08.
QByteArray UpdateFirmware::addressBlock(quint32 address)
{
    QByteArray a;
    a.append(char(address >> 24));
    a.append(char(address >> 16));
    a.append(char(address >> 8));
    a.append(char(address));
    a.append(char(xorChecksum(a)));
    return a;
}

// Session state is reset before the file check, so a refused file reports the unit as Untouched
// and carries no port error from an earlier run.
int UpdateFirmware::upgradeFirmware(const QUrl &fileName, const QString &portName)
{
    const QString path = localPath(fileName);
    qCDebug(lcFirmware) << "Upgrade file name is - " << path;
    m_portName = portName;
    m_unitLeft = UnitLeft::Untouched;
    m_bootloaderAnswered = false;
    m_portError.clear();

    const int checked = checkFile(fileName);
    if (checked != Programmed)
        return checked;
    return programImage(portName);
}

UserDialogs *UpdateFirmware::dialogs() const
{
    return m_dialogs ? m_dialogs : UserDialogs::instance();
}

int UpdateFirmware::programImage(const QString &portName)
{
    qCDebug(lcFirmware) << "Programming port is - " << portName;
    m_portName = portName;
    m_unitLeft = UnitLeft::Untouched;
    m_bootloaderAnswered = false;
    m_portError.clear();
    int result = Programmed;
    const int outcome = initiateBootloader();
    // Only these two outcomes go on. Every other result of initiateBootloader is reported as
    // NoBootloader, and the unit stays Untouched.
    if (outcome != ReadProtectionRemoved && outcome != ReadyToErase) {
        // never identified, or no verdict on its protection: leave it alone
        closePort();
        return NoBootloader;
    }
    // Once read protection has been removed the unit has to be power-cycled before it can be
    // erased. The run therefore ends as EraseFailed, and the message asks the operator to start
    // again.
    if (outcome == ReadProtectionRemoved) {
        dialogs()->messageBox(
            QMessageBox::Warning, QStringLiteral("Flash-protect disabled"),
            QStringLiteral("Flash protection has been disabled.    "),
            QStringLiteral("Cycle unit's power, and press the Upgrade-Firmware button again."),
            QMessageBox::Ok | QMessageBox::Cancel);
        result = EraseFailed;
        m_unitLeft = UnitLeft::AfterPowerCycle;
    } else if (!eraseSTMchip()) {
        result = EraseFailed;
        m_unitLeft = UnitLeft::InBootloader;
    } else if (programSTMchip() < m_image.size() || !verifySTMchip()) {
        result = VerifyFailed;
        m_unitLeft = UnitLeft::InBootloader;
    }
    // only an image that went in whole is started: after a failed erase or
    // write the unit stays in its bootloader, ready for another attempt
    if (result == Programmed) {
        startApplication();
        m_unitLeft = UnitLeft::Started;
    } else {
        qCWarning(lcFirmware) << "firmware not started: the unit stays in its bootloader";
    }
    closePort();
    return result;
}

// The load address is cleared first, so the reader's first record sets it afresh. The order of
// checks decides the code: a read that gives no image is InvalidImage, a flash misfit wins over a
// HEX fault, and a HEX fault wins over a small image.
int UpdateFirmware::checkFile(const QUrl &fileName, QString *why)
{
    const QString path = localPath(fileName);
    QString reason;
    const int code = [&] {
        m_loadAddress = LoadAddressNotSet;
        if (!QFile::exists(path)) {
            qCDebug(lcFirmware) << "File does not exist.";
            reason = QStringLiteral("does not exist");
            return int(FileMissing);
        }
        const int size = readHexFile(path);
        if (!checkImage())
            return int(InvalidHexFile);
        if (size == 0) {
            reason = m_hexError;
            return int(InvalidImage);
        }
        // the bootloader would erase and write wherever the image says
        reason = flashMisfit();
        if (!reason.isEmpty())
            return int(InvalidImage);
        if (!m_hexError.isEmpty()) {
            reason = m_hexError;
            return int(InvalidHexFile);
        }
        if (size < MinImageSize) {
            reason = QStringLiteral("an image of %1 bytes, too small for a firmware").arg(size);
            return int(InvalidImage);
        }
        if (m_loadAddress == LoadAddressNotSet) {
            reason = QStringLiteral("no load address");
            return int(InvalidImage);
        }
        return int(Programmed);
    }();
    if (code != Programmed)
        qCWarning(lcFirmware).noquote() << "firmware file refused:" << path << reason;
    if (why)
        *why = reason;
    return code;
}

int UpdateFirmware::readHexFile(const QString &path)
{
    HexReader reader;
    reader.setLoadAddress(m_loadAddress);
    // The reader notes records outside [FlashStart, FlashStart + FlashSize). flashMisfit turns the
    // first of them into the reason for refusal.
    reader.setAllowedRange(FlashStart, quint64(FlashStart) + FlashSize);
    const int size = reader.readFile(path);
    m_image = reader.image();
    m_loadAddress = reader.loadAddress();
    m_hexError = reader.error();
    m_outside = reader.firstOutside();
    return size;
}

QString UpdateFirmware::flashMisfit() const
{
    const quint64 first = FlashStart;
    const quint64 end = first + FlashSize;
    const auto hex = [](quint64 v) {
        return QStringLiteral("0x") +
               QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
    };
    const QString flash = QStringLiteral("the flash (%1 to %2, %3 KiB)")
                              .arg(hex(first), hex(end - 1))
                              .arg(FlashSize / 1024);
    QString image;
    bool fits = true;
    if (!m_image.isEmpty() && m_loadAddress != LoadAddressNotSet) {
        const quint64 start = m_loadAddress;
        // the last block goes out padded to whole words
        const quint64 stop = start + ((quint64(m_image.size()) + 3) & ~quint64(3));
        fits = start >= first && stop <= end;
        image = QStringLiteral("an image of %1 bytes at %2 to %3")
                    .arg(m_image.size())
                    .arg(hex(start), hex(start + quint64(m_image.size()) - 1));
    }
    // With no image or no load address, fits stays true, so only an outside record can refuse
    // here. checkFile has already refused an empty image.
    if (fits && m_outside.line == 0)
        return QString();
    QString why = (image.isEmpty() ? QStringLiteral("the image") : image) +
                  QStringLiteral(" does not fit ") + flash;
    if (m_outside.line > 0)
        why += QStringLiteral(": line %1 puts data at %2 to %3")
                   .arg(m_outside.line)
                   .arg(hex(m_outside.start), hex(m_outside.end - 1));
    return why;
}

bool UpdateFirmware::checkImage()
{
    qCDebug(lcFirmware) << "Image size" << m_image.size();
    const int size = m_image.size();
    for (int i = 0; i < size; ++i) {
        if (m_image.at(i) != 'z')
            continue;
        qCDebug(lcFirmware) << "found header ptr";
        if (i + 10 < size && m_image.at(i + 9) == 'A') {
            qCDebug(lcFirmware) << "found footer ptr";
            const QByteArray key = m_image.mid(i, 10);
            qCDebug(lcFirmware) << key.toHex(' ');
            int sum = 0;
            for (const char c : key)
                sum += quint8(c);
            if (sum != 0x4F7)
                qCDebug(lcFirmware) << "Pointer at" << i << " <- Key was invalid." << sum;
        }
    }
    return true;
}

bool UpdateFirmware::openPort()
{
    closePort();
    m_port->setPortName(m_portName);
    // set before opening: a pseudo-terminal refuses parity on an open port
    m_port->setBaudRate(QSerialPort::Baud115200);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::EvenParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    QString why;
    // The lock is taken before the port is opened. Taken and NotPossible refuse; any other outcome
    // goes ahead.
    const DeviceLock::Outcome device = m_deviceLock.lock(m_portName, &why);
    if (device == DeviceLock::Taken || device == DeviceLock::NotPossible) {
        m_portError =
            device == DeviceLock::Taken ? QStringLiteral("in use by another program") : why;
        qCWarning(lcFirmware).noquote()
            << "bootloader port" << m_portName << "not opened:" << m_portError;
        return false;
    }
    // A failed open releases the lock at once, so a later attempt can take it.
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_deviceLock.unlock();
        m_portError = m_port->errorString();
        qCDebug(lcFirmware) << "bootloader port" << m_portName << "not opened:" << m_portError;
        return false;
    }
    // Stale bytes in both directions are dropped before the first command.
    m_port->clear(QSerialPort::AllDirections);
    return true;
}

// Sends one block and collects up to `expected` reply bytes. It returns true only when that many
// arrived and one of them is an acknowledge. `polls` is a budget in milliseconds after the
// first-answer wait: polls of 20 allow about 19 ms more.
bool UpdateFirmware::sendCommand(const QByteArray &block, int expected, int polls)
{
    // Cleared before anything can fail, so a caller that reads m_answer after a false return never
    // sees the previous reply.
    m_answer.clear();
    if (block.isEmpty() || polls < 1 || !m_port->isOpen())
        return false;
    // whatever is left of an earlier answer must not pass for this one
    m_port->clear(QSerialPort::Input);
    m_port->clearError();

    if (m_port->write(block) != block.size()) {
        qCDebug(lcFirmware) << "bootloader port: write failed:" << m_port->errorString();
        return false;
    }
    m_port->flush();
    QElapsedTimer sent;
    sent.start();
    ++m_transactions;
    // the answer wait decides; a slow line is only noted
    if (m_port->bytesToWrite() > 0 && !m_port->waitForBytesWritten(WrittenMs))
        qCDebug(lcFirmware) << "bootloader port: block not written within" << WrittenMs << "ms";

    const LineTiming precise;
    const qint64 byteNs = byteTimeNs(*m_port);
    QByteArray answer;
    answer.reserve(expected);
    // The answer cannot be whole before this block and the answer itself
    // have passed the line. Sleep till shortly before, then watch the port
    // closely for a moment: a blocked wait would add a wake-up to every
    // transaction, and there are thousands of them.
    const qint64 wholeNs = (block.size() + expected) * byteNs;
    const qint64 sleepNs = wholeNs - WakeEarlyNs - sent.nsecsElapsed();
    if (sleepNs > 0)
        QThread::usleep(quint64(sleepNs / 1000));
    while (answer.size() < expected && sent.nsecsElapsed() < wholeNs + WatchNs) {
        // LineTiming::readable is checked first, so the zero-timeout wait runs only when data may
        // be there; otherwise the thread yields and checks again.
        if (m_port->bytesAvailable() > 0 ||
            (LineTiming::readable(m_port->handle()) && m_port->waitForReadyRead(0)))
            answer += m_port->readAll();
        else
            QThread::yieldCurrentThread();
    }
    // Only a reply with no byte by this point gets the longer first-answer wait of up to 200 ms.
    if (answer.isEmpty() &&
        (m_port->bytesAvailable() > 0 || m_port->waitForReadyRead(FirstAnswerMs)))
        answer += m_port->readAll();
    // the polls: up to a millisecond each, over as soon as the answer is whole
    QElapsedTimer clock;
    clock.start();
    const qint64 pollMs = polls - 1;
    while (answer.size() < expected) {
        const qint64 left = pollMs - clock.elapsed();
        if (left <= 0)
            break;
        // the rest cannot be whole before its bytes have passed the line:
        // one wake for them all rather than one for each byte
        const qint64 missing = expected - answer.size() - m_port->bytesAvailable();
        if (missing > 1)
            QThread::usleep(quint64(qMin((missing - 1) * byteNs / 1000, left * 1000)));
        // a failed wait (a spurious read error included) just polls again
        if (m_port->bytesAvailable() > 0 || m_port->waitForReadyRead(int(left)))
            answer += m_port->readAll();
    }
    m_answer = answer;
    // An acknowledge anywhere in the reply counts, not only at its first byte. m_lastResponse
    // takes only successful replies, so after a failure it still holds the one before.
    if (answer.size() < expected || !answer.contains(char(Ack)))
        return false;
    m_lastResponse = answer;
    // The chip restarts once write unprotect is acknowledged, so the next command waits RestartMs.
    if (quint8(block.at(0)) == CmdWriteUnprotect && quint8(answer.at(0)) == Ack)
        QThread::msleep(RestartMs);
    return true;
}

// Up to three synchronisation bytes. An acknowledge, or a refusal as the first reply byte, both
// count as a bootloader present and set m_bootloaderAnswered. From the second try on, a set
// m_syncLimitMs can end the round early.
bool UpdateFirmware::syncRound(const QElapsedTimer &clock)
{
    for (int i = 0; i < 3; ++i) {
        if (i > 0 && m_syncLimitMs > 0 && clock.elapsed() >= m_syncLimitMs)
            return false;
        if (sendCommand(QByteArray(1, Sync), 1, SyncPolls)) {
            m_bootloaderAnswered = true;
            return true;
        }
        // a bootloader synchronised already (an upgrade cut short, no power
        // cycle since) takes the byte for a command and refuses it
        if (!m_answer.isEmpty() && quint8(m_answer.at(0)) == Nack) {
            qCDebug(lcFirmware) << "the bootloader is synchronised already";
            m_bootloaderAnswered = true;
            return true;
        }
    }
    return false;
}

// budget is one pool shared by every step. Each failed try costs one, and some steps take two
// outright, so failures early on leave fewer tries for later steps. The outcome is returned as a
// code; programImage goes on only after ReadyToErase or ReadProtectionRemoved.
int UpdateFirmware::initiateBootloader()
{
    qCDebug(lcFirmware) << "initiateBootloader() Port" << m_portName;
    if (m_portName.isEmpty())
        m_portName = QStringLiteral("COM7");
    m_bootloaderAnswered = false;
    m_portError.clear();
    if (!openPort())
        return failedAt("open port", NotConnected);
    int budget = ConnectBudget;

    QElapsedTimer syncClock;
    syncClock.start();
    // A failed round costs one from the budget, and the time limit is measured across all rounds.
    while (!syncRound(syncClock)) {
        if (--budget <= 0 || (m_syncLimitMs > 0 && syncClock.elapsed() >= m_syncLimitMs))
            return failedAt("sync", NotConnected);
    }

    bool answered = false;
    while (budget > 0 && !answered) {
        answered = sendCommand(command(CmdGetVersion), 5, 20);
        if (!answered)
            --budget;
    }
    if (!answered)
        return failedAt("Get Version", NoVersion);
    // A first reply byte below 0x30 is treated as not connected.
    if (qint8(m_lastResponse.at(0)) < 0x30)
        return failedAt("Get Version", NotConnected);
    budget -= 2;

    for (;;) {
        if (budget <= 0)
            return failedAt("Get ID", NoIdentity);
        if (sendCommand(command(CmdGetId), 5, 20))
            break;
        --budget;
    }
    // The identity reply must hold the sequence 01 04; eraseSTMchip looks for the same sequence to
    // find the product id.
    if (!m_lastResponse.contains(QByteArray::fromHex("0104")))
        return failedAt("Get ID", NotConnected);
    // The steps after this need at least two more units of budget; with less the run stops here.
    if (budget <= 1)
        return failedAt("Get ID", IdentityLastStep);

    if (!sendCommand(command(CmdGet), 15, 20))
        return failedAt("Get", NotConnected);
    budget -= 2;

    bool readProtected = false;
    for (;;) {
        if (budget <= 0)
            return failedAt("option bytes", NoOptionBytes);
        // A refused read command is taken as read protection, not as a fault.
        if (!sendCommand(command(CmdReadMemory), 1, 100)) {
            readProtected = true;
            break;
        }
        if (readOptionBytes())
            break;
        --budget;
    }
    if (!readProtected) {
        // the acknowledge, then the option bytes: RDP first, the first WRP byte at 8
        if (quint8(m_lastResponse.at(1)) != 0xAA) {
            readProtected = true;
        } else if (m_lastResponse.at(9) == 0) {
            return ReadyToErase;
        } else {
            --budget;
        }
    }
    // Removing read protection still falls through to the write-unprotect loop below.
    if (readProtected) {
        if (budget <= 1)
            return failedAt("unprotect", UnprotectLastStep);
        removeReadProtection();
        budget -= 2;
    }

    // Write unprotect restarts the chip, so a fresh synchronisation byte must be answered before
    // the chip counts as ready.
    while (budget > 0) {
        if (sendCommand(command(CmdWriteUnprotect), 2, 200) &&
            sendCommand(QByteArray(1, Sync), 1, 200))
            return ReadyToErase;
        --budget;
    }
    // Budget spent: reported as ReadProtectionRemoved, which programImage answers with the
    // power-cycle message.
    return failedAt("unprotect", ReadProtectionRemoved);
}

bool UpdateFirmware::readOptionBytes()
{
    // The read count byte followed by its complement, the same form readBlock builds.
    // readOptionBytes must follow an acknowledged read command.
    const QByteArray length = QByteArray::fromHex("0ff0");
    // the whole answer: a partial one would spill into the next transaction
    return sendCommand(addressBlock(OptionBytesAddress), 1, 100) &&
           sendCommand(length, 1 + OptionBytesSize, 100) && quint8(m_lastResponse.at(0)) == Ack;
}

bool UpdateFirmware::writeFlagWord(const QByteArray &word)
{
    QByteArray data;
    // The data block is the byte count minus one, the bytes, then their XOR: a 4-byte word goes
    // out as 03, the word and the checksum.
    data.append(char(word.size() - 1));
    data.append(word);
    data.append(char(xorChecksum(data)));
    return sendCommand(command(CmdWriteMemory), 1, 20) &&
           sendCommand(addressBlock(FlagWordAddress), 1, 20) && sendCommand(data, 1, 100);
}

void UpdateFirmware::removeReadProtection()
{
    writeFlagWord(QByteArray(ProtectedFlag, 4));
    // the chip erases its flash and restarts
    if (sendCommand(command(CmdReadoutUnprotect), 2, 200))
        sendCommand(QByteArray(1, Sync), 1, 200);
}

// Product ids not listed get DefaultPageSize. An identity reply that could not be parsed gives 0,
// which falls there too.
int UpdateFirmware::pageSizeOf(quint16 productId)
{
    switch (productId) {
    case 0x417:
    case 0x425:
    case 0x447:
    case 0x457:
        return 128;
    case 0x416:
    case 0x427:
    case 0x429:
    case 0x436:
    case 0x437:
        return 256;
    default:
        return DefaultPageSize;
    }
}

int UpdateFirmware::pagesToErase(int pageSize) const
{
    // Pages are counted from FlashStart up to the image's end, rounded up to whole erase groups,
    // and never fewer than FlashPages. Example: 128-byte pages with the load address 0x1000 past
    // FlashStart and a 10000-byte image give an end of 14096, so 111 pages before that rounding.
    const qint64 offset = m_loadAddress == LoadAddressNotSet
                              ? 0
                              : qMax<qint64>(0, qint64(m_loadAddress) - FlashStart);
    const qint64 end = offset + m_image.size();
    const qint64 pages = (end + pageSize - 1) / pageSize;
    const qint64 groups = (pages + PagesPerErase - 1) / PagesPerErase;
    return int(qMax<qint64>(FlashPages, groups * PagesPerErase));
}

bool UpdateFirmware::eraseSTMchip()
{
    qCDebug(lcFirmware) << "eraseSTMchip()";
    UserDialogs *dialogs = this->dialogs();
    // One budget covers both the identity reads and the erase passes. A failed pass starts the
    // whole erase again from page 0.
    int budget = EraseBudget;
    while (!sendCommand(command(CmdGetId), 5, 50)) {
        if (--budget <= 0)
            return false;
    }
    // the answer: acknowledge, 0x01, the product id high byte first
    const int at = m_lastResponse.indexOf(QByteArray::fromHex("0104"));
    // Example: a reply holding 01 04 17 gives product id 0x417 and so 128-byte pages. With the
    // sequence missing or cut short the id is 0.
    const quint16 productId = at >= 0 && at + 2 < m_lastResponse.size()
                                  ? quint16(0x400 | quint8(m_lastResponse.at(at + 2)))
                                  : 0;
    const int pageSize = pageSizeOf(productId);
    const int pageCount = pagesToErase(pageSize);
    qCDebug(lcFirmware) << "product id" << Qt::hex << productId << Qt::dec << "pages of" << pageSize
                        << "bytes, erasing" << pageCount;
    dialogs->progressStarted(EraseLabel, 0, pageCount - 1);
    for (;;) {
        if (--budget <= 0) {
            dialogs->progressFinished();
            return false;
        }
        bool answered = true;
        // Each erase command names PagesPerErase consecutive pages, each as two bytes with the
        // high byte first. They follow a zero byte and a count byte of PagesPerErase - 1, and the
        // XOR ends the block.
        for (int first = 0; first < pageCount && answered; first += PagesPerErase) {
            QByteArray pages;
            pages.append(char(0x00));
            pages.append(char(PagesPerErase - 1));
            for (int page = first; page < first + PagesPerErase; ++page) {
                pages.append(char(page >> 8));
                pages.append(char(page & 0xFF));
            }
            pages.append(char(xorChecksum(pages)));
            answered = sendCommand(command(CmdExtendedErase), 1, 20) && sendCommand(pages, 1, 100);
            if (answered)
                dialogs->progressChanged(first + PagesPerErase);
        }
        if (answered) {
            dialogs->progressFinished();
            return true;
        }
    }
}

// Returns how many image bytes went in. programImage compares this with the image size, so any
// refused block ends the write short and fails the run.
int UpdateFirmware::programSTMchip()
{
    qCDebug(lcFirmware) << "programSTMchip()";
    UserDialogs *dialogs = this->dialogs();
    dialogs->progressStarted(ProgramLabel, 0, m_image.size());
    int offset = 0;
    while (offset < m_image.size()) {
        const int length = qMin(BlockSize, m_image.size() - offset);
        QByteArray block = m_image.mid(offset, length);
        // the bootloader takes whole words only: pad with erased flash
        if (block.size() % 4)
            block.append(QByteArray(4 - block.size() % 4, char(0xFF)));
        QByteArray data;
        data.append(char(block.size() - 1));
        data.append(block);
        data.append(char(xorChecksum(data)));
        if (!sendCommand(command(CmdWriteMemory), 1, 20) ||
            !sendCommand(addressBlock(m_loadAddress + quint32(offset)), 1, 20) ||
            !sendCommand(data, 1, 100))
            break;
        offset += length;
        dialogs->progressChanged(offset);
    }
    dialogs->progressFinished();
    return offset;
}

bool UpdateFirmware::readBlock(quint32 address, int length)
{
    QByteArray count;
    // The count byte and its complement: a 256-byte read goes out as FF 00.
    count.append(char(length - 1));
    count.append(char(~(length - 1)));
    return sendCommand(command(CmdReadMemory), 1, 20) &&
           sendCommand(addressBlock(address), 1, 20) && sendCommand(count, 1 + length, ReadPolls) &&
           quint8(m_lastResponse.at(0)) == Ack;
}

bool UpdateFirmware::verifySTMchip()
{
    qCDebug(lcFirmware) << "verifySTMchip()";
    UserDialogs *dialogs = this->dialogs();
    dialogs->progressStarted(VerifyLabel, 0, m_image.size());
    int offset = 0;
    bool same = true;
    while (same && offset < m_image.size()) {
        const int length = qMin(BlockSize, m_image.size() - offset);
        const quint32 address = m_loadAddress + quint32(offset);
        // a block that does not come back is asked again; one that differs fails
        bool answered = false;
        for (int attempt = 0; attempt < ReadAttempts && !answered; ++attempt)
            answered = readBlock(address, length);
        // Only the image's own bytes are compared, so the 0xFF padding written into the last block
        // is not checked.
        same = answered && m_lastResponse.mid(1, length) == m_image.mid(offset, length);
        if (!same) {
            qCDebug(lcFirmware) << "flash differs from the image in the block at" << offset;
            break;
        }
        offset += length;
        dialogs->progressChanged(offset);
    }
    dialogs->progressFinished();
    return same;
}

void UpdateFirmware::startApplication()
{
    // The flag word is cleared, then Go jumps to FlashStart rather than to the load address.
    // Neither result is used.
    writeFlagWord(QByteArray(ClearedFlag, 4));
    if (sendCommand(command(CmdGo), 1, 20))
        sendCommand(addressBlock(FlashStart), 1, 20);
}
