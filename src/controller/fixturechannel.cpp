#include "fixturechannel.h"

#include "drivercommand.h"
#include "drivermessage.h"
#include "grouppayloads.h"
#include "logcategories.h"
#include "tulserial.h"

#include <QSerialPort>
#include <QTimer>

namespace
{
// What the connection lamp names when another program holds the port.
QString takenPortText(const QString &port)
{
    return port + QStringLiteral(" in use by another program");
}

ConnectionWatch::Answer answerOf(const QByteArray &r)
{
    ConnectionWatch::Answer a;
    const quint8 code =
        r.size() > DriverCommand::CODEINDEX ? quint8(r.at(DriverCommand::CODEINDEX)) : 0;
    if (code == DriverCommand::FWRESPONSE) {
        a.kind = ConnectionWatch::Answer::Firmware;
        a.firmware = r.mid(DriverCommand::DATAINDEX);
    } else if (code == DriverCommand::BARCODERESPONSE) {
        a.kind = ConnectionWatch::Answer::Barcode;
        a.barcode = GroupPayloads::responseText(r);
    }
    return a;
}
} // namespace

FixtureChannel::FixtureChannel(const QString &fixturePort, QObject *parent) : QObject(parent)
{
    // the link lives as long as the process: what was handed its pointers may outlive the channel
    m_serial = new TULSerial(nullptr);
    if (fixturePort.isEmpty()) {
        m_watch.setPortsLeft(m_serial->searchSerialPort());
        m_watch.setPorts(m_serial->getPorts());
    }
    m_probeTimer = new QTimer(nullptr);
    m_msg = new DriverMessage(m_serial, nullptr);
    m_probeTimer->setInterval(m_probePeriod);
    connect(m_probeTimer, &QTimer::timeout, this, &FixtureChannel::tick);
    connect(m_msg, &DriverMessage::messageSucceeded, this, &FixtureChannel::answered);
    connect(m_msg, &DriverMessage::messageFailed, this, &FixtureChannel::failed);
}

FixtureChannel::~FixtureChannel()
{
    // stop what would otherwise fire into a destroyed channel, and release
    // the port (its lock file and exclusive mode) for the next program
    m_probeTimer->stop();
    m_msg->cancel();
    disconnect(m_msg, nullptr, this, nullptr);
    disconnect(m_serial, nullptr, this, nullptr);
    disconnect(m_probeTimer, nullptr, this, nullptr);
    m_serial->closePort();
}

void FixtureChannel::fixOn(const QString &port)
{
    m_fixture = port;
    m_manualPort = !port.isEmpty();
    m_knownPort = port;
    if (!port.isEmpty())
        connect(m_serial, &TULSerial::serialError, this, &FixtureChannel::portError,
                Qt::UniqueConnection);
}

void FixtureChannel::setManualPort(bool on)
{
    m_probeTimer->stop();
    if (on) {
        m_serial->closePort();
        m_watch.setPorts(m_serial->getPorts());
        m_manualPort = true;
    } else {
        m_manualPort = false;
        m_knownPort.clear();
    }
    m_probeTimer->start();
}

void FixtureChannel::setPortConnected(const QString &text)
{
    m_portConnected = text;
    emit portConnectedChanged(text);
}

void FixtureChannel::setProbePeriod(int ms)
{
    m_probePeriod = ms;
    m_probeTimer->setInterval(ms);
}

void FixtureChannel::setProbeInterval(int ms)
{
    m_probeTimer->setInterval(ms);
}

void FixtureChannel::startProbes()
{
    m_probeTimer->start();
}

void FixtureChannel::stopProbes()
{
    m_probeTimer->stop();
}

bool FixtureChannel::probesRunning() const
{
    return m_probeTimer->isActive();
}

void FixtureChannel::restartProbes()
{
    // while the operator is asked whether to abort the lot, no driver is watched
    if (holds(m_conditions.abortAsked))
        return;
    m_probeTimer->setInterval(m_probePeriod);
    m_probeTimer->start();
}

void FixtureChannel::sendProbe()
{
    m_msg->sendMessage(DriverCommand::READFW, DriverCommand::FWRESPONSE, QByteArray(),
                       DriverCommand::CODEINDEX, DriverCommand::PROBERETRIES,
                       DriverCommand::PROBETIMEOUTSECONDS);
}

void FixtureChannel::beginRead()
{
    m_watch.readBegins();
    emit readBegins();
    sendProbe();
}

void FixtureChannel::lookOnPort(const QString &port)
{
    m_serial->openPort(port);
    if (!m_fixture.isEmpty())
        noteAdapter(port);
    if (m_serial->isTaken(port)) {
        // another program holds the port: no probe into it
        setPortConnected(takenPortText(port));
        return;
    }
    setPortConnected(port);
    sendProbe();
    emit portProbed();
}

void FixtureChannel::noteAdapter(const QString &port)
{
    const bool present = m_serial->isOpen() && !m_serial->isTaken(port);
    if (m_watch.adapterSeen(present) == ConnectionWatch::Adapter::Unchanged)
        return;
    QString why;
    if (!present) {
        why = m_serial->isTaken(port) ? QStringLiteral("in use by another program")
                                      : m_serial->openFailure(port);
        if (why.isEmpty())
            why = QStringLiteral("cannot be opened");
        qCWarning(lcController).noquote() << "fixture" << port << "gone:" << why;
        emit adapterMissing(why);
    } else {
        qCInfo(lcController).noquote() << "fixture" << port << "back";
    }
    emit adapterPresenceChanged(present, why);
}

void FixtureChannel::portError(int error)
{
    if (error != QSerialPort::ResourceError || m_fixture.isEmpty())
        return;
    // the adapter went with its driver: said at once, not after the run's resends
    if (m_watch.adapterSeen(false) == ConnectionWatch::Adapter::Gone) {
        const QString why = QStringLiteral("the adapter's port was lost");
        qCWarning(lcController).noquote() << "fixture" << m_fixture << "gone:" << why;
        emit adapterPresenceChanged(false, why);
    }
    m_msg->cancel();
    emit linkBroken();
    m_watch.runEnds();
    setStatus(0);
    restartProbes();
}

void FixtureChannel::tick()
{
    if (holds(m_conditions.verdictWaits))
        return; // the verified driver stays as it is until its verdict is given
    ConnectionWatch::Action a = m_watch.tick(!m_knownPort.isEmpty() || m_manualPort);
    if (a.next == ConnectionWatch::Next::Wait)
        return;
    m_probeTimer->stop();
    if (a.next == ConnectionWatch::Next::Search) {
        const int found = m_serial->searchSerialPort();
        const QStringList ports = m_serial->getPorts();
        const QStringList taken = m_serial->takenPorts();
        a = m_watch.searched(found, ports, taken.isEmpty() ? QString() : taken.constFirst());
    }
    follow(a);
    m_probeTimer->start();
}

void FixtureChannel::follow(const ConnectionWatch::Action &a)
{
    using Next = ConnectionWatch::Next;
    switch (a.next) {
    case Next::Nothing:
    case Next::Wait:
    case Next::Search:
    case Next::Unwatched:
        break;
    case Next::Probe:
        lookOnPort(m_knownPort);
        break;
    case Next::Lost:
        setStatus(1);
        m_serial->closePort();
        m_watch.setPorts(m_serial->getPorts());
        lookOnPort(m_knownPort); // which opens the port again
        break;
    case Next::Scan:
        // the watch is already scanning: the fall leaves it so
        changeStatus(1, false);
        emit recordStale();
        lookOnPort(a.port);
        break;
    case Next::NoPort:
        setStatus(0);
        break;
    case Next::PortTaken:
        // a port is there, but another program holds it: say so
        setPortConnected(takenPortText(a.port));
        setStatus(1);
        break;
    case Next::ProbeAgain:
        lookOnPort(a.port);
        break;
    case Next::Found:
        if (!a.port.isEmpty()) {
            m_knownPort = a.port;
            emit portFound(a.port);
        }
        setStatus(1);
        // the next tick probes the port found as a known port: let it come now
        // rather than a whole period later, so a new driver is read sooner
        if (m_probeTimer->isActive()) {
            m_probeTimer->stop();
            QTimer::singleShot(0, this, [this] {
                // unless something else has taken charge of the watch meanwhile
                if (!m_probeTimer->isActive() && m_watch.phase() == ConnectionWatch::Idle &&
                    !holds(m_conditions.abortAsked))
                    tick();
            });
        }
        break;
    case Next::Connect:
    case Next::StillThere:
        setStatus(2);
        break;
    case Next::AskIdentity:
        if (a.doubted)
            emit firmwareDoubted(m_msg->response);
        m_msg->sendMessage(DriverCommand::READBARCODE, DriverCommand::BARCODERESPONSE, QByteArray(),
                           DriverCommand::CODEINDEX, DriverCommand::PROBERETRIES,
                           DriverCommand::PROBETIMEOUTSECONDS);
        setStatus(2);
        break;
    case Next::ReadAgain:
        // its record is read again in place, and never written again if it
        // has its verdict here
        qCInfo(lcController).noquote() << "barcode" << GroupPayloads::responseText(m_msg->response)
                                       << "still answers - the driver is read again";
        emit recordStale();
        beginRead();
        break;
    case Next::NewDriver:
        qCInfo(lcController).noquote() << a.why << "- the driver there now is read";
        setStatus(1);
        setStatus(2);
        break;
    }
}

void FixtureChannel::changeStatus(short status, bool watchSettles)
{
    if (status == 0 || status == 1)
        emit driverGone();
    // below 2 no read is under way any more
    m_watch.setStatus(status);
    emit statusChanged(status);
    if (status == 0 || status == 1) {
        if (holds(m_conditions.lotPrompts))
            return;
        if (watchSettles)
            m_watch.settle();
    }
    if (status >= 2 && !m_watch.readStarted())
        beginRead();
}

void FixtureChannel::answered()
{
    // an answer that needed a resend may come from another driver
    const bool afterResend = m_msg->attempts() > 1;
    const ConnectionWatch::Action a =
        m_watch.answered(answerOf(m_msg->response), holds(m_conditions.runConfirms));
    if (a.next != ConnectionWatch::Next::Unwatched) {
        follow(a);
        return;
    }
    emit commandAnswered(afterResend);
}

void FixtureChannel::failed()
{
    const ConnectionWatch::Action a = m_watch.failed();
    if (a.next != ConnectionWatch::Next::Unwatched) {
        follow(a);
        return;
    }
    emit commandFailed();
}
