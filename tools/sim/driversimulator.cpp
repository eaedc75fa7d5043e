/*
 * Turns the bytes the configurator writes to the pseudo-terminal into requests and answers from
 * the simulated driver, with injected faults shaping or suppressing those answers. Bytes flow from
 * the socket notifier through readAvailable and take into the request parser; each complete frame
 * goes to handleRequest, which logs it, then to answer, which builds the frame with responseFrame
 * and queues it on the paced writer. A single-shot inter-byte timer resolves a partial frame after
 * silence through flushPartial. Unframed bytes are scanned for the jump request, which hands the
 * line's descriptor to the bootloader until it reports the application started. The request log
 * and counters are guarded by m_logMutex so other threads can read them.
 */
#include "driversimulator.h"

#include "simbootloader.h"

#include "crc16.h"
#include "drivercommand.h"
#include "pacedwriter.h"

#include <QMutexLocker>
#include <QSocketNotifier>
#include <QTimer>

#include <ctime>
#include <functional>

// quiet in tests; nuvsim switches the info level on
Q_LOGGING_CATEGORY(lcNuvSim, "nuv.sim", QtWarningMsg)

namespace
{
// Start and end markers around every response frame; the end marker is also searched for inside
// answers.
const char kStart[] = {char(0x5A), char(0xA5)};
const char kEnd[] = {char(0x55), char(0xAA)};
const QByteArray kStartMarker(kStart, 2);
const QByteArray kEndMarker(kEnd, 2);
// Noise is queued this many milliseconds before its answer so the writer emits it as a separate
// chunk.
constexpr int kNoiseLeadMs = 3; // noise arrives as a chunk of its own
} // namespace

DriverSimulator::DriverSimulator(QObject *parent)
    : QObject(parent), m_interByteTimer(new QTimer(this)), m_writer(new PacedWriter(this)),
      m_bootloader(new SimBootloader(this)), m_driver(DriverProfile::defaultProfile())
{
    // take restarts the timer on every chunk, so it fires only after InterByteTimeoutMs of silence
    // with part of a frame still pending.
    m_interByteTimer->setSingleShot(true);
    connect(m_interByteTimer, &QTimer::timeout, this, &DriverSimulator::flushPartial);
    m_writer->setTerminal(&m_terminal);
    connect(m_bootloader, &SimBootloader::applicationStarted, this,
            &DriverSimulator::leaveBootloader);
    connect(m_writer, &PacedWriter::writeFailed, this, [](int lost) {
        qCWarning(lcNuvSim) << "answer bytes lost, nobody reads the port:" << lost;
    });
}

DriverSimulator::~DriverSimulator()
{
    stop();
}

// Calling stop first lets start be repeated: the old notifier, queued answers and parser state are
// discarded before the terminal is reopened.
bool DriverSimulator::start(QString *error)
{
    stop();
    if (!m_terminal.open()) {
        if (error)
            *error = m_terminal.errorString();
        return false;
    }
    m_notifier = new QSocketNotifier(m_terminal.masterFd(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &DriverSimulator::readAvailable);
    qCInfo(lcNuvSim).noquote() << "adapter on" << m_terminal.devicePath() << "driver"
                               << (m_plugged ? m_driver.profile().identity()
                                             : QStringLiteral("(none)"));
    return true;
}

// The bootloader is detached before the terminal closes, because it reads the same master
// descriptor; repeated calls do nothing more, since the notifier pointer is reset.
void DriverSimulator::stop()
{
    if (m_inBootloader) {
        m_bootloader->detach();
        m_inBootloader = false;
    }
    delete m_notifier;
    m_notifier = nullptr;
    m_interByteTimer->stop();
    m_writer->clear();
    m_parser.reset();
    m_terminal.close();
}

void DriverSimulator::setDriver(const DriverProfile &profile)
{
    // The simulator-wide overrides go onto a copy, so the caller's profile is left unchanged; the
    // previous driver's state is replaced entirely.
    DriverProfile p = profile;
    if (m_omitTerminator)
        p.terminator = false;
    if (m_copiesSet)
        p.copies = m_copies;
    m_driver = SimulatedDriver(p);
    m_writer->clear(); // answers of a driver that is gone are lost
    m_plugged = true;
    qCInfo(lcNuvSim).noquote() << "driver plugged:" << p.identity();
    emit driverPlugged(p.identity());
}

void DriverSimulator::unplug()
{
    if (!m_plugged)
        return;
    m_plugged = false;
    m_writer->clear();
    qCInfo(lcNuvSim) << "driver unplugged";
    emit driverUnplugged();
}

// Keeps the same SimulatedDriver, so values written before the unplug are still there, and leaves
// queued answers in place.
void DriverSimulator::replug()
{
    m_plugged = true;
    qCInfo(lcNuvSim).noquote() << "driver plugged:" << m_driver.profile().identity();
    emit driverPlugged(m_driver.profile().identity());
}

void DriverSimulator::replug(const DriverProfile &profile)
{
    setDriver(profile);
}

// An empty lot leaves the adapter unplugged with index 0.
void DriverSimulator::setLot(const QVector<DriverProfile> &lot)
{
    m_lot = lot;
    m_lotIndex = 0;
    if (m_lot.isEmpty())
        unplug();
    else
        setDriver(m_lot.first());
}

bool DriverSimulator::plugNextLotDriver()
{
    unplug();
    // With three drivers at index 2, 2 + 1 >= 3 sets the index to 3 and returns false, leaving the
    // adapter unplugged after the unplug above.
    if (m_lotIndex + 1 >= m_lot.size()) {
        m_lotIndex = m_lot.size();
        qCInfo(lcNuvSim) << "lot finished";
        return false;
    }
    ++m_lotIndex;
    setDriver(m_lot.at(m_lotIndex));
    return true;
}

void DriverSimulator::setPaced(bool paced)
{
    m_writer->setPaced(paced);
    m_bootloader->setPaced(paced);
}

QByteArray DriverSimulator::jumpRequest()
{
    // Compared against the unframed bytes collected in take.
    return QByteArray::fromHex("7bd8ce341212bc");
}

void DriverSimulator::enterBootloader()
{
    // Ignored while already in the bootloader or while the terminal is closed.
    if (m_inBootloader || !m_terminal.isOpen())
        return;
    // the bootloader owns the line until Go starts the firmware again
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_interByteTimer->stop();
    m_writer->clear();
    m_parser.reset();
    // Parser state and the unframed tail are cleared so bytes sent before the jump are not parsed
    // after the firmware starts again.
    m_unframedTail.clear();
    m_bootloader->attach(m_terminal.masterFd());
    m_bootloader->restartChip();
    m_inBootloader = true;
    qCInfo(lcNuvSim) << "bootloader entered";
    emit bootloaderEntered();
}

// Reached through the bootloader's applicationStarted signal; it re-enables the notifier so
// requests are read again.
void DriverSimulator::leaveBootloader()
{
    if (!m_inBootloader)
        return;
    m_bootloader->detach();
    m_inBootloader = false;
    if (m_notifier)
        m_notifier->setEnabled(true);
    qCInfo(lcNuvSim) << "firmware started";
    emit bootloaderLeft();
}

bool DriverSimulator::isPaced() const
{
    return m_writer->isPaced();
}

void DriverSimulator::setTerminatorOmitted(bool omitted)
{
    // Turning it off does not give the present driver its terminator back; only drivers plugged
    // later keep their file's setting.
    m_omitTerminator = omitted;
    if (omitted)
        m_driver.profile().terminator = false;
}

void DriverSimulator::setCopies(DriverProfile::Copies copies)
{
    // Once set, the flag stays set, so every later setDriver overrides the profile's copies.
    m_copiesSet = true;
    m_copies = copies;
    m_driver.profile().copies = copies;
}

bool DriverSimulator::inject(const QString &spec, QString *error)
{
    SimFault fault;
    if (!SimFault::parse(spec, &fault, error))
        return false;
    return inject(fault, error);
}

bool DriverSimulator::inject(const SimFault &fault, QString *error)
{
    // Each kind becomes an action run now or after atMs; driver files are loaded here so a load
    // error reaches the caller and not the timer.
    std::function<void()> act;
    switch (fault.kind) {
    case SimFault::Unplug:
        act = [this] { unplug(); };
        break;
    case SimFault::Replug:
        if (fault.driverFile.isEmpty()) {
            act = [this] { replug(); };
        } else {
            DriverProfile profile;
            if (!DriverProfile::load(fault.driverFile, &profile, error))
                return false;
            act = [this, profile] { replug(profile); };
        }
        break;
    case SimFault::Swap: {
        DriverProfile profile;
        if (!fault.driverFile.isEmpty() && !DriverProfile::load(fault.driverFile, &profile, error))
            return false;
        const QString file = fault.driverFile;
        // Swap unplugs at once and, after delayMs, plugs the given file, else the next lot driver,
        // else the same driver again.
        act = [this, profile, file, gapMs = fault.delayMs] {
            unplug();
            QTimer::singleShot(gapMs, this, [this, profile, file] {
                if (!file.isEmpty())
                    replug(profile);
                else if (!m_lot.isEmpty())
                    plugNextLotDriver();
                else
                    replug();
            });
        };
        break;
    }
    default:
        // Only kinds that go to the fault list reach this check.
        if ((fault.kind == SimFault::Split && fault.chunkSize < 1) ||
            (fault.kind == SimFault::KeepValue && !DriverProfile::isKnownField(fault.field)) ||
            fault.delayMs < 0 || fault.count < 0 || fault.skip < 0) {
            if (error)
                *error = QStringLiteral("invalid fault ") + fault.toString();
            return false;
        }
        act = [this, fault] {
            SimFault now = fault;
            // The start delay has already elapsed when the fault is stored, so it acts on the next
            // matching request.
            now.atMs = 0;
            m_faults.append(now);
        };
        break;
    }
    qCInfo(lcNuvSim).noquote() << "fault:" << fault.toString();
    emit faultInjected(fault.toString());
    // An atMs of zero or less applies the fault immediately.
    if (fault.atMs > 0)
        QTimer::singleShot(fault.atMs, this, act);
    else
        act();
    return true;
}

void DriverSimulator::clearFaults()
{
    m_faults.clear();
}

qint64 DriverSimulator::firstRequestMs() const
{
    QMutexLocker lock(&m_logMutex);
    return m_firstRequestMs;
}

QVector<quint8> DriverSimulator::commandLog() const
{
    QMutexLocker lock(&m_logMutex);
    QVector<quint8> out;
    out.reserve(m_log.size());
    for (const SimRequest &r : m_log)
        out.append(r.command);
    return out;
}

QVector<SimRequest> DriverSimulator::requestLog() const
{
    QMutexLocker lock(&m_logMutex);
    return m_log;
}

int DriverSimulator::countOf(quint8 cmd) const
{
    QMutexLocker lock(&m_logMutex);
    int n = 0;
    for (const SimRequest &r : m_log)
        n += r.command == cmd ? 1 : 0;
    return n;
}

int DriverSimulator::jumpRequests() const
{
    QMutexLocker lock(&m_logMutex);
    return m_jumps;
}

// m_firstRequestMs is kept, but the next request restamps it because the log is then empty.
void DriverSimulator::clearLog()
{
    QMutexLocker lock(&m_logMutex);
    m_log.clear();
    m_answers = 0;
    m_jumps = 0;
}

int DriverSimulator::answersSent() const
{
    QMutexLocker lock(&m_logMutex);
    return m_answers;
}

// The CRC covers code and data only and is sent high byte first; corruption flips bit 0 of both
// bytes, and a result equal to a marker is flipped again, e.g. 0x54AB gives 0x55AA, then 0x57A8.
QByteArray DriverSimulator::responseFrame(quint8 code, const QByteArray &data, bool crc,
                                          bool corruptCrc)
{
    QByteArray body;
    body.append(char(code));
    body.append(data);
    QByteArray frame = kStartMarker;
    if (crc) {
        frame.append(char(0x0F));
        frame.append(char(0xFF));
    } else {
        frame.append(char(PlainHeader0));
        frame.append(char(PlainHeader1));
    }
    frame.append(body);
    if (crc) {
        quint16 c = Crc16::compute(body);
        if (corruptCrc) {
            c ^= 0x0101;
            if (c == 0x55AA || c == 0x5AA5)
                c ^= 0x0202; // must still look like a CRC, not a marker
        }
        frame.append(char(c >> 8));
        frame.append(char(c & 0xFF));
    }
    frame.append(kEndMarker);
    return frame;
}

void DriverSimulator::readAvailable()
{
    take(m_terminal.readAvailable());
}

void DriverSimulator::take(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    const QVector<SimRequest> frames = m_parser.feed(bytes);
    const QByteArray dropped = m_parser.takeDiscarded();
    if (!dropped.isEmpty()) {
        qCDebug(lcNuvSim).noquote() << "unframed bytes:" << dropped.toHex(' ');
        emit unframedBytesReceived(dropped);
        // a running driver answers the jump request by starting its bootloader
        m_unframedTail = (m_unframedTail + dropped).right(64);
        // Frames parsed from the same chunk are dropped once the bootloader takes the line.
        if (m_plugged && m_unframedTail.contains(jumpRequest())) {
            {
                QMutexLocker lock(&m_logMutex);
                ++m_jumps;
            }
            enterBootloader();
            return;
        }
    }
    for (const SimRequest &req : frames)
        handleRequest(req);
    if (m_parser.hasPending())
        m_interByteTimer->start(InterByteTimeoutMs);
    else
        m_interByteTimer->stop();
}

void DriverSimulator::flushPartial()
{
    // the rest already in the line: a held-up event loop is not the host's silence
    const QByteArray late = m_terminal.readAvailable();
    if (!late.isEmpty()) {
        take(late);
        return;
    }
    const QVector<SimRequest> frames = m_parser.flush();
    const QByteArray dropped = m_parser.takeDiscarded();
    if (!dropped.isEmpty()) {
        qCDebug(lcNuvSim).noquote() << "incomplete frame dropped:" << dropped.toHex(' ');
        emit unframedBytesReceived(dropped);
    }
    for (const SimRequest &req : frames)
        handleRequest(req);
}

void DriverSimulator::handleRequest(const SimRequest &req)
{
    // Requests with a bad CRC are neither logged nor answered.
    if (req.hasCrc() && !req.crcValid) {
        // a frame the adapter cannot trust is not passed on to the driver
        qCInfo(lcNuvSim).noquote() << "request with wrong CRC dropped:" << req.raw.toHex(' ');
        emit requestRejected(QStringLiteral("wrong CRC in ") + req.describe());
        return;
    }
    {
        QMutexLocker lock(&m_logMutex);
        // The first logged request stamps the monotonic clock in milliseconds; requests are logged
        // even with no driver plugged.
        if (m_log.isEmpty()) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            m_firstRequestMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
        }
        m_log.append(req);
    }
    qCDebug(lcNuvSim).noquote() << "<-"
                                << req.describe() +
                                       (m_plugged ? QString() : QStringLiteral(" (no driver)"));
    emit commandReceived(req.command, req.payload);
    if (m_plugged) // a receiver of commandReceived may have unplugged it
        answer(req);
}

void DriverSimulator::answer(const SimRequest &req)
{
    // a silent driver wins over every other fault, which then stay untouched
    for (int i = 0; i < m_faults.size(); ++i) {
        SimFault &f = m_faults[i];
        if (f.kind != SimFault::NoAnswer || !f.matches(req.command))
            continue;
        if (f.skip > 0) {
            --f.skip;
            continue;
        }
        if (f.count > 0 && --f.count == 0)
            m_faults.remove(i);
        qCDebug(lcNuvSim).noquote() << "   (no answer)";
        return;
    }

    QStringList keep;
    bool nack = false;
    bool wrongCrc = false;
    int lateMs = 0;
    QByteArray noise;
    int chunkSize = 0;
    int chunkGapMs = 0;
    // Other matching faults combine: late delays add up, noise is concatenated, the last Split
    // wins and KeepValue applies only to writes that touch its field.
    for (int i = 0; i < m_faults.size(); ++i) {
        SimFault &f = m_faults[i];
        if (f.kind == SimFault::NoAnswer || !f.matches(req.command))
            continue;
        if (f.kind == SimFault::KeepValue && !SimulatedDriver::writeTouches(req.command, f.field))
            continue;
        if (f.skip > 0) {
            --f.skip;
            continue;
        }
        switch (f.kind) {
        case SimFault::LateAnswer:
            lateMs += f.delayMs;
            break;
        case SimFault::Nack:
            nack = true;
            break;
        case SimFault::WrongCrc:
            wrongCrc = true;
            break;
        case SimFault::Noise:
            noise += f.noise;
            break;
        case SimFault::Split:
            chunkSize = f.chunkSize;
            chunkGapMs = f.delayMs;
            break;
        case SimFault::KeepValue:
            keep << f.field;
            break;
        default:
            break;
        }
        if (f.count > 0 && --f.count == 0)
            m_faults.remove(i--);
    }

    QByteArray data;
    const quint8 code =
        nack ? DriverCommand::NACK : m_driver.execute(req.command, req.payload, keep, &data);
    // A WrongCrc fault forces CRC framing even on a driver without CRC, so there is a CRC to
    // corrupt.
    const bool crc = m_driver.profile().crc || wrongCrc;
    const QByteArray frame = responseFrame(code, data, crc, wrongCrc);
    const QByteArray inner = frame.mid(2, frame.size() - 4);
    // start marker bytes in the data are framed correctly by the link; end
    // marker bytes cut an answer short when it arrives in pieces
    if (inner.contains(kEndMarker))
        qCWarning(lcNuvSim).noquote()
            << "answer to" << req.describe() << "holds the end marker; the link may misread it";

    // If the line time of the request were 5200 µs, the rounding up would add 6 ms to the think
    // and late times.
    int delayMs = m_thinkMs + lateMs;
    if (m_writer->isPaced()) // the request itself took time on the line
        delayMs += int((PacedWriter::lineTimeUs(req.raw.size()) + 999) / 1000);
    if (!noise.isEmpty()) {
        m_writer->enqueue(noise, delayMs);
        delayMs += kNoiseLeadMs;
    }
    const quint8 cmd = req.command;
    qCDebug(lcNuvSim).noquote() << "->" << SimRequest::commandName(code) << frame.toHex(' ');
    // The callback runs after the last byte is written, so answersSent counts answers fully
    // delivered.
    m_writer->enqueue(frame, delayMs, chunkSize, chunkGapMs, [this, cmd, code] {
        {
            QMutexLocker lock(&m_logMutex);
            ++m_answers;
        }
        emit answerSent(cmd, code);
    });
}
