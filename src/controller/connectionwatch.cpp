#include "connectionwatch.h"

ConnectionWatch::Action ConnectionWatch::probe(Next next, const QString &port)
{
    // every probe counts until any command is answered
    ++m_pingCount;
    m_identityProbe = false;
    Action a;
    a.next = next;
    a.port = port;
    return a;
}

ConnectionWatch::Action ConnectionWatch::tick(bool knownPort)
{
    if ((m_phase == Programming || m_phase == Reading) && m_readStarted) {
        Action a;
        a.next = Next::Wait;
        return a;
    }
    if (knownPort) {
        // not reset when lost: every later tick reopens the port until an answer comes
        if (m_pingCount > m_exhaustion) {
            m_phase = Idle;
            return probe(Next::Lost, QString());
        }
        m_phase = Probing;
        return probe(Next::Probe, QString());
    }
    if (m_portsLeft <= 0) {
        Action a;
        a.next = Next::Search;
        return a;
    }
    return searched(m_portsLeft, m_ports, QString());
}

ConnectionWatch::Action ConnectionWatch::searched(int found, const QStringList &ports,
                                                  const QString &taken)
{
    if (found <= 0) {
        m_portsLeft = found;
        m_ports = ports;
        // "no programmer" only when none is found: a port another program
        // holds is named instead
        Action a;
        a.next = taken.isEmpty() ? Next::NoPort : Next::PortTaken;
        a.port = taken;
        return a;
    }
    m_portsLeft = found;
    m_ports = ports;
    if (m_portsLeft > m_ports.size()) {
        // the list shrank under us: search again on the next tick
        m_portsLeft = 0;
        return Action();
    }
    // from the end of the list towards its start, one port a tick
    m_phase = Scanning;
    --m_portsLeft;
    return probe(Next::Scan, m_ports.at(m_portsLeft));
}

ConnectionWatch::Action ConnectionWatch::answered(const Answer &a, bool forRun)
{
    m_pingCount = 0;
    Action out;
    if (forRun) {
        out.next = Next::Unwatched;
        return out;
    }
    switch (m_phase) {
    case Idle:
    case Probing:
        return probeAnswered(a);
    case Scanning:
        if (m_portsLeft >= 0 && m_portsLeft < m_ports.size())
            out.port = m_ports.at(m_portsLeft);
        m_phase = Idle;
        out.next = Next::Found;
        return out;
    case Programming:
    case Reading:
        break;
    }
    out.next = Next::Unwatched;
    return out;
}

ConnectionWatch::Action ConnectionWatch::probeAnswered(const Answer &a)
{
    Action out;
    if (m_status != 2 || !m_readStarted) {
        out.next = Next::Connect;
        return out;
    }
    // A driver read and still answering: a swap faster than the watch gives
    // up on it, or a probe lost on the way, shows only in who answers now.
    bool changed = false;
    if (a.kind == Answer::Firmware) {
        // as it came: whatever the framing, another firmware answers otherwise; or
        // the answer was damaged on the way, which only the barcode tells apart
        if (a.firmware != m_readFirmware && !m_firmwareDoubted) {
            m_firmwareDoubted = true;
            out.doubted = true;
        }
    } else if (a.kind == Answer::Barcode && m_identityProbe) {
        out.judged = m_judged.identify(a.barcode, true) == JudgedDriver::Identity::Same;
        if (a.barcode != m_readBarcode) {
            changed = true;
            out.why =
                QStringLiteral("barcode %1 answers instead of %2").arg(a.barcode, m_readBarcode);
        } else if (m_firmwareDoubted) {
            // the same driver after a damaged answer: read again in place, and
            // never written again if it has its verdict here
            m_identityProbe = false;
            out.next = Next::ReadAgain;
            return out;
        }
    }
    m_identityProbe = false;
    if (changed) {
        m_firmwareDoubted = false;
        out.judged = false;
        out.next = Next::NewDriver;
        return out;
    }
    if (a.kind == Answer::Firmware) {
        // the same firmware says little in a lot of one model: the barcode decides
        m_identityProbe = true;
        out.next = Next::AskIdentity;
        return out;
    }
    out.next = Next::StillThere;
    return out;
}

ConnectionWatch::Action ConnectionWatch::failed()
{
    if (m_phase == Scanning && m_portsLeft >= 0 && m_portsLeft < m_ports.size())
        return probe(Next::ProbeAgain, m_ports.at(m_portsLeft));
    if (watching() && m_status == 2 && m_readStarted) {
        // one probe lost is no driver lost: the count of unanswered probes
        // decides, or a good driver would be read and written again
        m_identityProbe = false;
        return Action();
    }
    Action out;
    out.next = Next::Unwatched;
    return out;
}

ConnectionWatch::Adapter ConnectionWatch::adapterSeen(bool present)
{
    if (present == m_adapterPresent)
        return Adapter::Unchanged;
    m_adapterPresent = present;
    return present ? Adapter::Back : Adapter::Gone;
}

void ConnectionWatch::setStatus(short status)
{
    m_status = status;
    if (status < 2)
        m_readStarted = false;
}

void ConnectionWatch::readBegins()
{
    m_phase = Reading;
    m_readStarted = true;
    m_firmwareDoubted = false;
}

void ConnectionWatch::driverRead(const QByteArray &firmwareAnswer, const QString &barcode)
{
    m_readFirmware = firmwareAnswer;
    m_readBarcode = barcode;
}
