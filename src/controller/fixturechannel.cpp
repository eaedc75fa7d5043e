#include "fixturechannel.h"

#include "drivercommand.h"
#include "drivermessage.h"
#include "driverparameters.h"
#include "firmwarefamily.h"
#include "grouppayloads.h"
#include "logcategories.h"
#include "modelrules.h"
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

    // the record too: the window may still show it while it closes
    m_record = new DriverParameters(nullptr);
    m_nfcWaitTimer = new QTimer(this);
    m_nfcWaitTimer->setSingleShot(false);
    m_nfcWaitTimer->setInterval(2000);
    connect(m_nfcWaitTimer, &QTimer::timeout, this, &FixtureChannel::endWritePause);
    // the record's setters tell the family's traits as they are read
    const auto direct = Qt::DirectConnection;
    connect(
        m_record, &DriverParameters::revBDiodeDrop, this, [this] { m_diodeDrop = 600; }, direct);
    connect(
        m_record, &DriverParameters::noRevBDiodeDrop, this, [this] { m_diodeDrop = 0; }, direct);
    connect(m_serial, &TULSerial::crcAwareDetected, this, [this] { m_family.crcAware = true; });
    connect(m_serial, &TULSerial::crcUnawareDetected, this, [this] { m_family.crcAware = false; });
}

FixtureChannel::~FixtureChannel()
{
    // stop what would otherwise fire into a destroyed channel, and release
    // the port (its lock file and exclusive mode) for the next program
    m_probeTimer->stop();
    m_nfcWaitTimer->stop();
    m_msg->cancel();
    disconnect(m_msg, nullptr, this, nullptr);
    disconnect(m_record, nullptr, this, nullptr);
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
    holdCorrectionsForJudged(false);
    m_cycle.start();
    m_run.doubt();
    qCDebug(lcController) << "update status m_whatshappening";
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
    // told once, not on every probe: each telling redraws the window's record
    if (status() == 1 && m_readingProgramming != QLatin1String("LOOKING")) {
        m_readingProgramming = QStringLiteral("LOOKING");
        emit m_record->parametersChanged();
    }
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
    const bool running = !m_run.idle();
    m_run.giveUp();
    m_nfcWaitTimer->stop();
    if (running)
        emit runEnded(RunEnd::LinkBroken, QStringLiteral("the adapter's port was lost"));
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
        m_record->clear();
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
        m_record->clear();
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
        // a read or a verification cut short by the lost driver is over: the
        // next driver starts afresh and is never judged against this one
        m_run.driverLost();
        // the driver judged here is remembered: only its barcode read again tells
        m_cycle.start();
        m_cycle.cancelCorrection();
        m_record->clear();
        emit driverForgotten();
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
    const ConnectionWatch::Action a =
        m_watch.answered(answerOf(m_msg->response), m_run.confirming());
    if (a.next != ConnectionWatch::Next::Unwatched) {
        follow(a);
        return;
    }
    takeAnswer();
}

void FixtureChannel::failed()
{
    const ConnectionWatch::Action a = m_watch.failed();
    if (a.next != ConnectionWatch::Next::Unwatched) {
        follow(a);
        return;
    }
    takeFailure();
}

bool FixtureChannel::settled() const
{
    // the watch's probes of a read driver count as settled: they run between reads
    return m_watch.settled() && m_readingProgramming == QLatin1String("READDONE") && m_run.idle();
}

void FixtureChannel::takeAnswer()
{
    // an answer that needed a resend may come from another driver
    const bool afterTimeout = m_msg->attempts() > 1;
    if (m_run.confirming()) {
        carryOut(m_run.confirmAnswer(m_msg->response, afterTimeout));
        return;
    }
    if (m_watch.phase() == ConnectionWatch::Reading) {
        if (afterTimeout) {
            qCInfo(lcController) << "an answer came only after a resend: the read starts again";
            restartRead();
            return;
        }
        readAnswer();
    } else if (m_watch.phase() == ConnectionWatch::Programming) {
        const WriteRun::Action a = m_run.acknowledged(m_msg->response, afterTimeout);
        if (a.group && a.group->group == SettingGroup::SoftStart)
            qCDebug(lcController) << "m_confOffsetCurr is: " << m_run.values().offsCurr;
        carryOut(a);
        if (a.group && a.group->group == SettingGroup::SoftStart)
            m_cycle.softStartWritten();
    }
}

void FixtureChannel::takeFailure()
{
    const bool reading = m_watch.phase() == ConnectionWatch::Reading;
    const bool programming = m_watch.phase() == ConnectionWatch::Programming;
    const bool writeFailed = m_run.writeUnanswered(m_msg->command());
    if (writeFailed && reading && m_watch.readStarted()) {
        // a correction went unanswered: whoever is there is read from the start
        qCInfo(lcController) << "a correction went unanswered: the read starts again";
        restartRead();
        return;
    }
    if (writeFailed && programming) {
        // sent again once the driver there proves to be the one read
        const WriteRun::Action again = m_run.resend();
        if (again.next == WriteRun::Next::Send) {
            carryOut(again);
            return;
        }
    }
    setStatus(1);
    if (programming) {
        // a write failed for good: give up the run and let the watch find the
        // driver again instead of staying deaf
        qCDebug(lcController) << "write failed, connection watch resumes";
        m_run.giveUp();
        m_nfcWaitTimer->stop();
        if (!holds(m_conditions.lotRuns))
            m_watch.runEnds();
        restartProbes();
        emit runEnded(RunEnd::WriteFailed, QStringLiteral("a write went unanswered"));
    }
}

void FixtureChannel::send(uchar cmd, const QByteArray &payload)
{
    using namespace DriverCommand;
    // A write is never resent blindly: after a time-out another driver may
    // be there, so the channel asks who it is before writing again.
    const bool write = expectedCodeFor(cmd) == ACK;
    m_msg->sendMessage(cmd, expectedCodeFor(cmd), payload, CODEINDEX, write ? 0 : COMMANDRETRIES,
                       COMMANDTIMEOUTSECONDS);
}

WriteRun::Identity FixtureChannel::readDriver() const
{
    return {m_cycle.barcode(), m_cycle.model()};
}

void FixtureChannel::carryOut(const WriteRun::Action &a)
{
    switch (a.next) {
    case WriteRun::Next::Nothing:
    case WriteRun::Next::GiveUp:
        break;
    case WriteRun::Next::Send:
        send(a.command, a.payload);
        break;
    case WriteRun::Next::Written:
        m_readingProgramming = QStringLiteral("PROGRAMMING DONE");
        emit programmed();
        if (a.pause) {
            qCDebug(lcController) << "nfcWaitTimer Started";
            m_nfcWaitTimer->start();
        } else {
            emit m_record->parametersChanged();
            beginVerification();
        }
        break;
    case WriteRun::Next::IdentityLost:
        identityLost(a.why);
        break;
    }
}

void FixtureChannel::identityLost(const QString &why)
{
    qCWarning(lcController).noquote()
        << "driver not written:" << why << "- it is read again from the start";
    const bool wasProgramming = m_watch.phase() == ConnectionWatch::Programming;
    m_run.abandon();
    m_cycle.cancelCorrection();
    m_nfcWaitTimer->stop();
    emit runEnded(RunEnd::IdentityLost, why);
    // as if the driver had been unplugged: the watch finds and reads the one there now
    setStatus(1);
    if (!holds(m_conditions.lotRuns) || !wasProgramming)
        m_watch.runEnds();
    restartProbes();
}

void FixtureChannel::holdCorrectionsForJudged(bool on)
{
    // a dry run's own hold is left as it is
    if (on == m_correctionsHeldForJudged || (on && m_cycle.correctionsHeld()))
        return;
    m_correctionsHeldForJudged = on;
    m_cycle.holdCorrections(on);
}

void FixtureChannel::restartRead()
{
    holdCorrectionsForJudged(false);
    m_cycle.restart();
    m_run.stop();
    m_run.doubt();
    sendProbe();
}

void FixtureChannel::classifyFirmware(const QString &fw)
{
    const FirmwareFamily::Classification c =
        FirmwareFamily::classify(fw, m_family.crcAware, m_family.longModelField);
    m_family = c;
    if (c.clearNtcFunc)
        m_record->setNtcFunc(0);
    m_record->setFrmVersion(c.version);
}

void FixtureChannel::readAnswer()
{
    using namespace DriverCommand;
    const QByteArray r = m_msg->response;
    if (r.size() <= CODEINDEX)
        return;
    const quint8 code = quint8(r.at(CODEINDEX));
    DriverParameters *d = m_record;

    if (m_run.verifyPending())
        m_cycle.verifyAgainst(m_run.programmedBarcode());
    else
        m_cycle.noVerification();
    const ReadCycle::Action a = m_cycle.take(r, *d, m_family, m_diodeDrop);

    // what the answer means for the rest of the fixture
    if (code == FWRESPONSE) {
        classifyFirmware(m_cycle.firmware());
        m_readingProgramming = QStringLiteral("READING");
        emit d->parametersChanged();
    } else if (code == MODELRESPONSE) {
        const ModelRules::Flags f = ModelRules::apply(m_family.morvaType, d->modelNumber(),
                                                      {m_family.hideNTC, m_family.isolatedDriver});
        m_family.hideNTC = f.hideNTC;
        m_family.isolatedDriver = f.isolatedDriver;
    } else if (code == BARCODERESPONSE && !m_run.verifyPending() && holds(m_conditions.lotRuns) &&
               m_watch.judged().identify(m_cycle.barcode(), true) == JudgedDriver::Identity::Same) {
        // the driver judged here is read again: nothing of the read is written to it
        holdCorrectionsForJudged(true);
    }

    switch (a.next) {
    case ReadCycle::Next::Nothing:
        break;
    case ReadCycle::Next::Read:
        send(a.command);
        break;
    case ReadCycle::Next::Correct:
        carryOut(m_run.correct(a.command, a.payload, readDriver()));
        break;
    case ReadCycle::Next::Done:
        // the watch's probes are told against this read from now on
        m_watch.driverRead(m_cycle.firmwareAnswer(), m_cycle.barcode());
        // shown only once the barcode at the end proved it one driver
        m_readingProgramming = QStringLiteral("READDONE");
        emit d->parametersChanged();
        emit driverRead();
        endOfRead();
        break;
    case ReadCycle::Next::IdentityLost:
        identityLost(a.why);
        break;
    case ReadCycle::Next::Restart:
        qCInfo(lcController).noquote() << a.why << "- the read starts again";
        d->clear();
        restartRead();
        break;
    }
}

void FixtureChannel::endOfRead()
{
    m_cycle.start();
    m_watch.readEnds();
    holdCorrectionsForJudged(false);
    const WriteRun::ReadEnd end = m_run.readEnded(m_record->fixNFC(), holds(m_conditions.lotRuns));
    if (end.verification && !end.fixNow)
        emit verified(m_run.verify(*m_record, nullptr));
    // what it means for a lot or the operator's run is the owner's
    emit readEnded(end);
}

void FixtureChannel::beginProgramming()
{
    m_probeTimer->stop();
    // a new run replaces one waiting out its family's pause
    m_nfcWaitTimer->stop();
    m_watch.programmingBegins();
    m_cycle.cancelCorrection(); // a programming run replaces any correction of the read
    m_readingProgramming = QStringLiteral("PROGRAMMING");
}

void FixtureChannel::startWriting(bool withSoftStart)
{
    carryOut(m_run.start(m_family, m_diodeDrop, withSoftStart, holds(m_conditions.lotRuns),
                         readDriver()));
}

void FixtureChannel::endWritePause()
{
    qCDebug(lcController) << "waitTimer Done";
    m_nfcWaitTimer->stop();
    emit m_record->parametersChanged();
    beginVerification();
}

void FixtureChannel::beginVerification()
{
    qCDebug(lcController) << "configComplete";
    // outside a lot the operator is told only once the verification read is judged
    m_run.beginVerification();
    restartProbes();
    m_watch.verificationBegins();
    m_cycle.start();
    sendProbe();
    m_readingProgramming = QStringLiteral("READING");
    emit m_record->parametersChanged();
}
