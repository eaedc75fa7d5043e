#pragma once

#include "driverprofile.h"
#include "pseudoterminal.h"
#include "requestparser.h"
#include "simfault.h"
#include "simrequest.h"
#include "simulateddriver.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QObject>
#include <QVector>

Q_DECLARE_LOGGING_CATEGORY(lcNuvSim)

class PacedWriter;
class SimBootloader;
class QSocketNotifier;
class QTimer;

// The programming adapter with an LED driver behind it, on a pseudo-terminal:
// the configurator opens devicePath() as its serial port. Requests are parsed
// as they arrive (socket notifier on the master end), answered by the driver
// after the think time, paced at 19200 baud when asked, and disturbed by the
// faults injected. Lives in one thread; only the logs may be read from others.
class DriverSimulator : public QObject
{
    Q_OBJECT

public:
    // Header of a response from a driver without CRC.
    static constexpr quint8 PlainHeader0 = 0x00;
    static constexpr quint8 PlainHeader1 = 0x00;
    // A partial request is resolved after this much silence.
    static constexpr int InterByteTimeoutMs = 50;

    explicit DriverSimulator(QObject *parent = nullptr);
    ~DriverSimulator() override;

    // Opens the pseudo-terminal pair; the driver set before (default: the
    // built-in profile) is plugged in.
    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const { return m_terminal.isOpen(); }
    QString devicePath() const { return m_terminal.devicePath(); }

    // The driver: plugging another one replaces the one present.
    void setDriver(const DriverProfile &profile);
    DriverProfile driver() const { return m_driver.profile(); }
    bool isPlugged() const { return m_plugged; }
    void unplug();
    void replug();
    void replug(const DriverProfile &profile);

    // Lot mode: drivers plugged one after another. setLot plugs the first;
    // plugNextLotDriver plugs the next (removing the present one); false
    // when the lot is used up, which leaves the adapter without a driver.
    void setLot(const QVector<DriverProfile> &lot);
    bool plugNextLotDriver();
    int lotIndex() const { return m_lotIndex; }
    int lotSize() const { return m_lot.size(); }

    // Timing: pacing at the link's line speed, and a pause before each answer.
    void setPaced(bool paced);
    bool isPaced() const;
    void setThinkTime(int ms) { m_thinkMs = qMax(0, ms); }
    int thinkTime() const { return m_thinkMs; }
    // Texts without their zero byte (for drivers plugged from now on too).
    void setTerminatorOmitted(bool omitted);
    // How the drivers keep the values several groups carry, whatever their
    // files say (the driver plugged now and those plugged from now on).
    void setCopies(DriverProfile::Copies copies);

    // Faults. inject() loads a replug's driver file at once (error if it cannot).
    bool inject(const SimFault &fault, QString *error = nullptr);
    bool inject(const QString &spec, QString *error = nullptr);
    void clearFaults();
    QVector<SimFault> faults() const { return m_faults; }

    // What arrived: well-formed requests in order, also while no driver is
    // plugged. Thread-safe.
    QVector<quint8> commandLog() const;
    // When the first request came, on the system's monotonic clock (ms, as
    // CLOCK_MONOTONIC counts); -1 before any.
    qint64 firstRequestMs() const;
    QVector<SimRequest> requestLog() const;
    int countOf(quint8 cmd) const;
    // Jump requests received by a running driver (they are not frames).
    int jumpRequests() const;
    void clearLog();
    int answersSent() const;

    // The driver's microcontroller bootloader: entered when the running
    // driver receives the jump request, or directly (an unprogrammed unit);
    // Go hands the line back to the driver.
    static QByteArray jumpRequest();
    SimBootloader *bootloader() const { return m_bootloader; }
    void enterBootloader();
    bool inBootloader() const { return m_inBootloader; }

    // A response frame: 5A A5, header, code, data, [CRC-16 of code+data], 55 AA.
    static QByteArray responseFrame(quint8 code, const QByteArray &data, bool crc,
                                    bool corruptCrc = false);

signals:
    void commandReceived(quint8 cmd, QByteArray payload);
    // The last byte of an answer has been written.
    void answerSent(quint8 cmd, quint8 code);
    void requestRejected(QString reason);
    void unframedBytesReceived(QByteArray bytes);
    void driverPlugged(QString identity);
    void driverUnplugged();
    void bootloaderEntered();
    void bootloaderLeft();
    void faultInjected(QString fault);

private:
    void readAvailable();
    void take(const QByteArray &bytes);
    void flushPartial();
    void handleRequest(const SimRequest &req);
    void answer(const SimRequest &req);
    void leaveBootloader();

    PseudoTerminal m_terminal;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_interByteTimer;
    PacedWriter *m_writer;
    RequestParser m_parser;
    SimBootloader *m_bootloader;
    bool m_inBootloader = false;
    QByteArray m_unframedTail; // the jump request may arrive in pieces

    SimulatedDriver m_driver;
    bool m_plugged = true;
    bool m_omitTerminator = false;
    bool m_copiesSet = false;
    DriverProfile::Copies m_copies = DriverProfile::Copies::Separate;
    int m_thinkMs = 0;
    QVector<DriverProfile> m_lot;
    int m_lotIndex = -1;
    QVector<SimFault> m_faults;

    mutable QMutex m_logMutex;
    qint64 m_firstRequestMs = -1;
    QVector<SimRequest> m_log;
    int m_answers = 0;
    int m_jumps = 0;
};
