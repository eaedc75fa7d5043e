#pragma once

#include "judgeddriver.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The watch over a fixture's connection, input by input: the ticks of its
// timer, the answers and the failures of its probes, the adapter seen or
// lost. Each input hands back what to do; the controller owns the port and
// the timer and only carries out what it is told. The driver read here is
// remembered by its firmware answer and barcode, the driver judged here by
// its barcode: answering the idle probe with the barcode read, it is the same
// driver, whatever its probe's answer looked like before.
class ConnectionWatch
{
public:
    enum Phase { Idle = 0, Scanning = 1, Probing = 2, Programming = 3, Reading = 4 };

    enum class Next {
        Nothing,     // nothing to do
        Wait,        // a read or a write runs: the tick leaves it alone, the timer runs on
        Search,      // list the machine's ports, then say what was found (searched)
        Probe,       // probe the known port
        Lost,        // too many probes unanswered: the driver is gone (status 1); the
                     // port is closed, the ports listed again and the known port probed anew
        Scan,        // status 1, the record cleared, `port` probed as the scan's next
        NoPort,      // no programmer port: status 0
        PortTaken,   // the only ports are another program's: status 1, `port` named
        Found,       // a scan's answer: `port` is the known port from now on (status 1)
        Connect,     // a driver answers: status 2, its read begins
        AskIdentity, // the firmware answered: its barcode is asked, status 2 again
        StillThere,  // the driver read answers: status 2 again
        ReadAgain,   // the barcode read answers after a doubted answer: read again in place
        NewDriver,   // another barcode answers: status 1, then 2 (the one there now is read)
        ProbeAgain,  // a scan's probe went unanswered: `port` probed again
        Unwatched,   // not the watch's: the read's or the write's under way; a failure
                     // with neither says no driver answers (status 1)
    };

    struct Action {
        Next next = Next::Nothing;
        QString port;         // Scan, PortTaken, Found (empty: none), ProbeAgain
        QString why;          // NewDriver: who answers instead of whom
        bool doubted = false; // AskIdentity: the firmware answered otherwise than at the read
        bool judged = false;  // ReadAgain, StillThere: the driver judged here answers
    };

    // An answer, as the protocol took it whole.
    struct Answer {
        enum Kind { Firmware, Barcode, Other };
        Kind kind = Other;
        QByteArray firmware; // Firmware: data and check bytes as they came
        QString barcode;     // Barcode
    };

    // How the adapter's port changed when it was looked on.
    enum class Adapter { Unchanged, Gone, Back };

    // One tick; `knownPort`: the port is known (found, chosen or fixed), no scan.
    Action tick(bool knownPort);
    // The machine's ports after a search: `found` could be opened; `taken`
    // names the first one another program holds, if any.
    Action searched(int found, const QStringList &ports, const QString &taken);
    // A command was answered; `forRun`: a write run waits for this answer.
    Action answered(const Answer &a, bool forRun = false);
    // A command went unanswered: silence, a refusal, a damaged or late
    // answer all end so at the protocol.
    Action failed();

    // The adapter's port looked on, or failed under a command (not
    // present): told once when it goes and once when it comes back.
    Adapter adapterSeen(bool present);
    bool adapterPresent() const { return m_adapterPresent; }

    // The connection status as the controller set it: below 2 no driver, and
    // no read under way any more.
    void setStatus(short status);
    short status() const { return m_status; }
    // A status fall from outside the watch ended: it watches again.
    void settle() { m_phase = Idle; }

    // A read begins from the firmware probe: nothing is doubted yet.
    void readBegins();
    // The driver is read whole: it is the one whose probes are compared.
    void driverRead(const QByteArray &firmwareAnswer, const QString &barcode);
    void readEnds() { m_phase = Idle; }
    void programmingBegins() { m_phase = Programming; }
    // The verification read after programming.
    void verificationBegins() { m_phase = Reading; }
    // A write run ended without its verdict: the watch takes over again.
    void runEnds() { m_phase = Idle; }

    // The machine's ports: the list a scan goes through; `left` of them are
    // still to be probed, from the end of the list.
    void setPorts(const QStringList &ports) { m_ports = ports; }
    void setPortsLeft(int left) { m_portsLeft = left; }
    QStringList ports() const { return m_ports; }
    int portsLeft() const { return m_portsLeft; }

    // Unanswered probes tolerated on a known port before the driver is lost.
    void setExhaustion(int probes) { m_exhaustion = probes; }
    int exhaustion() const { return m_exhaustion; }
    int pingCount() const { return m_pingCount; }

    Phase phase() const { return m_phase; }
    bool readStarted() const { return m_readStarted; }
    // A driver read and between reads and writes: only its probes run.
    bool watching() const { return m_phase == Idle || m_phase == Probing; }
    bool settled() const { return m_status == 2 && watching(); }
    bool identityAsked() const { return m_identityProbe; }
    bool firmwareDoubted() const { return m_firmwareDoubted; }

    // The driver this fixture gave its verdict last.
    JudgedDriver &judged() { return m_judged; }
    const JudgedDriver &judged() const { return m_judged; }

private:
    Action probe(Next next, const QString &port);
    Action probeAnswered(const Answer &a);

    Phase m_phase = Idle;
    short m_status = 0;
    bool m_readStarted = false;
    int m_pingCount = 0;
    int m_exhaustion = 2;
    QStringList m_ports;
    int m_portsLeft = 0;
    bool m_adapterPresent = true;
    bool m_identityProbe = false;   // the idle probe asks the read driver's barcode
    bool m_firmwareDoubted = false; // the barcode asked decides
    QByteArray m_readFirmware;
    QString m_readBarcode;
    JudgedDriver m_judged;
};
