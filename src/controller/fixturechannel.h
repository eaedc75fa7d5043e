#pragma once

#include "connectionwatch.h"
#include "driverfamily.h"
#include "readcycle.h"
#include "writerun.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class DriverMessage;
class DriverParameters;
class QTimer;
class TULSerial;

// One fixture's link to its driver: the serial port, the protocol over it,
// the connection watch and the timer of its probes, and the driver there: its
// record, its family, the read cycle that fills them and the write run that
// programs and verifies it. It carries out what the watch, the read and the
// run ask and tells what happened as events; what a driver's arrival, its
// read or its verification means for a lot is decided by its owner.
class FixtureChannel : public QObject
{
    Q_OBJECT

public:
    // What the workflows above say when the watch would act; each unset is false.
    struct Conditions {
        // a verified driver waits for its verdict: no tick touches it
        std::function<bool()> verdictWaits;
        // the operator is asked whether to abort: the probes stay still
        std::function<bool()> abortAsked;
        // a fall to no driver leaves the watch's phase: the lot asks for the next driver
        std::function<bool()> lotPrompts;
        // a lot runs: its drivers are written, and one judged here is only read
        std::function<bool()> lotRuns;
    };

    // Why a run ended before its verification read.
    enum class RunEnd {
        IdentityLost, // another driver answers than the one read
        WriteFailed,  // a write went unanswered for good
        LinkBroken,   // the port failed under the run
    };
    Q_ENUM(RunEnd)

    // `fixturePort`: the port this channel is fixed on; empty: the machine's
    // ports are searched now and scanned.
    explicit FixtureChannel(const QString &fixturePort, QObject *parent = nullptr);
    ~FixtureChannel() override;

    void setConditions(const Conditions &c) { m_conditions = c; }

    // The driver at this fixture: its record as read, its family, the read
    // cycle and the write run.
    DriverParameters *record() const { return m_record; }
    DriverFamily &family() { return m_family; }
    const DriverFamily &family() const { return m_family; }
    ReadCycle &cycle() { return m_cycle; }
    WriteRun &run() { return m_run; }
    ushort diodeDrop() const { return m_diodeDrop; }
    void setDiodeDrop(ushort mv) { m_diodeDrop = mv; }
    // What the fixture does, as the window shows it: "LOOKING", "READING",
    // "READDONE", "PROGRAMMING", "PROGRAMMING DONE".
    QString readingProgramming() const { return m_readingProgramming; }
    // A driver read whole and nothing under way: the watch is only probing it.
    bool settled() const;

    // A programming run begins: the probes stop, a correction of the read
    // and a pause of an earlier run are given up.
    void beginProgramming();
    // The run's writes, of the values in run().values().
    void startWriting(bool withSoftStart);
    // The family's pause after the writes is over: the verification read begins.
    void endWritePause();
    // An answer, or a command's failure, the watch left to the read or the run.
    void takeAnswer();
    void takeFailure();

    TULSerial *link() const { return m_serial; }
    DriverMessage *protocol() const { return m_msg; }
    ConnectionWatch &watch() { return m_watch; }
    const ConnectionWatch &watch() const { return m_watch; }

    // Fixed on `port` alone, never a scan of the others' (empty: scans again).
    void fixOn(const QString &port);
    QString fixture() const { return m_fixture; }
    // The port probed as known (found, chosen or fixed); empty: scanned for.
    QString knownPort() const { return m_knownPort; }
    void setKnownPort(const QString &port) { m_knownPort = port; }
    // The operator picks the port: the watch never scans.
    bool manualPort() const { return m_manualPort; }
    void setManualPort(bool on);
    // The port the lamp names, or that another program holds it.
    QString portConnected() const { return m_portConnected; }
    void setPortConnected(const QString &text);
    void setPorts(const QStringList &ports) { m_watch.setPorts(ports); }

    short status() const { return m_watch.status(); }
    // The connection status set from outside the watch: 0 no adapter, 1 no
    // driver, 2 a driver answers.
    void setStatus(short status) { changeStatus(status, true); }
    // A read begins with the firmware probe (readBegins first).
    void beginRead();
    // The firmware probe, the first command of a read.
    void sendProbe();

    // The probes' timer.
    void setProbePeriod(int ms);
    int probePeriod() const { return m_probePeriod; }
    void setProbeInterval(int ms);
    void startProbes();
    void stopProbes();
    bool probesRunning() const;
    // The probes go on at their period, unless the operator is asked whether to abort.
    void restartProbes();

    // One tick of the watch.
    void tick();

signals:
    void statusChanged(short status);
    // After a fall to no driver (told after statusChanged): the read, the run
    // and the record of the driver gone are cleared.
    void driverForgotten();
    // The status falls to no driver (told before statusChanged): the driver
    // in flight, if any, is gone.
    void driverGone();
    // A read begins from the firmware probe: the read cycle starts afresh.
    void readBegins();
    // The driver's record shown holds no more: a scan goes on, or the same
    // driver is read again in place.
    void recordStale();
    // A port was opened and probed.
    void portProbed();
    // A scan found a driver's port: it is the known port from now on.
    void portFound(const QString &port);
    void portConnectedChanged(const QString &text);
    // The read driver's firmware answers otherwise (`answer` as it came): its barcode is asked.
    void firmwareDoubted(const QByteArray &answer);
    // Looked on, the fixture's port is missing (told before adapterPresenceChanged).
    void adapterMissing(const QString &why);
    // The fixture's adapter port could not be opened (gone), or opens again.
    void adapterPresenceChanged(bool present, const QString &why);
    // A driver's read came whole: its record holds it (told before readEnded).
    void driverRead();
    // What the read just ended means for the run: a plain read, a run's
    // verification read, or one that wants its NFC fix now.
    void readEnded(const WriteRun::ReadEnd &end);
    // Every group of a run is written; its verification read follows.
    void programmed();
    // A run's verification read ended: `check` holds the values found
    // different and the test-barcode bit (ProgrammingCheck); a duplicate is
    // the lot's to tell.
    void verified(quint64 check);
    // A run ended before its verification: nothing more is written.
    void runEnded(FixtureChannel::RunEnd reason, const QString &why);

private:
    void follow(const ConnectionWatch::Action &a);
    // `watchSettles`: a fall the watch did not order leaves it idle (outside a lot's prompt).
    void changeStatus(short status, bool watchSettles);
    void lookOnPort(const QString &port);
    void noteAdapter(const QString &port);
    void portError(int error);
    void answered();
    void failed();
    void send(uchar cmd, const QByteArray &payload = QByteArray());
    // What the write run asks for, carried out.
    void carryOut(const WriteRun::Action &a);
    // The driver the read found, whom every write is for.
    WriteRun::Identity readDriver() const;
    // The driver answering is not the one read: nothing more is written and
    // the watch reads it afresh.
    void identityLost(const QString &why);
    // The read begins again with the firmware probe.
    void restartRead();
    // The read found the driver judged here: what the read corrects is not written.
    void holdCorrectionsForJudged(bool on);
    void classifyFirmware(const QString &fw);
    void readAnswer();
    void endOfRead();
    void beginVerification();
    static bool holds(const std::function<bool()> &condition) { return condition && condition(); }

    TULSerial *m_serial = nullptr;
    DriverMessage *m_msg = nullptr;
    QTimer *m_probeTimer = nullptr;
    QTimer *m_nfcWaitTimer = nullptr; // the family's pause between the writes and the read
    DriverParameters *m_record = nullptr;
    DriverFamily m_family; // classified from the firmware, the model refines it
    ushort m_diodeDrop = 0;
    ReadCycle m_cycle;
    WriteRun m_run;
    QString m_readingProgramming;
    bool m_correctionsHeldForJudged = false; // the judged driver's read writes nothing back
    ConnectionWatch m_watch;
    Conditions m_conditions;
    int m_probePeriod = 250;
    QString m_fixture;
    QString m_knownPort;
    bool m_manualPort = false;
    QString m_portConnected;
};
