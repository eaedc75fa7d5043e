#pragma once

#include "connectionwatch.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class DriverMessage;
class QTimer;
class TULSerial;

// One fixture's link to its driver: the serial port, the protocol over it,
// the connection watch and the timer of its probes. It carries out what the
// watch asks (probe, scan, open and close the port, begin a read) and tells
// what happened as events; what a driver's arrival or departure means for a
// read, a write or a lot is decided by its owner.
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
        // an answer is for the write run, which confirms who answers
        std::function<bool()> runConfirms;
    };

    // `fixturePort`: the port this channel is fixed on; empty: the machine's
    // ports are searched now and scanned.
    explicit FixtureChannel(const QString &fixturePort, QObject *parent = nullptr);
    ~FixtureChannel() override;

    void setConditions(const Conditions &c) { m_conditions = c; }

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
    // The port failed under a command: the run under way ends (the status falls next).
    void linkBroken();
    // A command's answer or failure the watch leaves to the read or the write
    // under way; `afterResend`: the answer needed a resend.
    void commandAnswered(bool afterResend);
    void commandFailed();

private:
    void follow(const ConnectionWatch::Action &a);
    // `watchSettles`: a fall the watch did not order leaves it idle (outside a lot's prompt).
    void changeStatus(short status, bool watchSettles);
    void lookOnPort(const QString &port);
    void noteAdapter(const QString &port);
    void portError(int error);
    void answered();
    void failed();
    static bool holds(const std::function<bool()> &condition) { return condition && condition(); }

    TULSerial *m_serial = nullptr;
    DriverMessage *m_msg = nullptr;
    QTimer *m_probeTimer = nullptr;
    ConnectionWatch m_watch;
    Conditions m_conditions;
    int m_probePeriod = 250;
    QString m_fixture;
    QString m_knownPort;
    bool m_manualPort = false;
    QString m_portConnected;
};
