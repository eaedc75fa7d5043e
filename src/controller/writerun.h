#pragma once

#include "driverfamily.h"
#include "settinggroup.h"
#include "writevalues.h"

#include <QByteArray>
#include <QString>

class DriverParameters;

// The writes to a driver, answer by answer, as the read cycle takes its
// reads: a programming run writes the groups in the group table's write
// order, a read writes back its corrections through the same door. Before a
// write the driver answering is shown to be the one read (its barcode and
// model are asked again, first in every run and after every time-out); an
// unanswered write is sent again that way. A run ends in a verification read,
// and an NFC fix runs once more, with its own verification. The controller
// only carries out what it is told.
class WriteRun
{
public:
    enum class Next {
        Nothing,      // not an answer of the run: wait for the next one
        Send,         // send the command: a write, or a read of the identity check
        Written,      // every group is written: pause (`pause`), then the verification read
        IdentityLost, // another driver answers than the one read
        GiveUp,       // a write went unanswered for good
    };

    struct Action {
        Next next = Next::Nothing;
        uchar command = 0;  // Send
        QByteArray payload; // Send: a write's group
        QString why;        // IdentityLost
        bool pause = false; // Written: the family takes a moment before it is read
        // Send: the group of the programming run whose turn has come
        const SettingGroups::Info *group = nullptr;
    };

    // The driver the writes are meant for: the one the read found.
    struct Identity {
        QString barcode;
        QString model;
    };

    // How a read that follows writes ends.
    struct ReadEnd {
        bool verification = false; // it was the verification read of a run
        bool afterNfcFix = false;  // of an NFC fix's run
        bool fixNow = false;       // the driver wants its NFC fix, run now
    };

    // The step shown while the firmware is upgraded: no run may start then.
    static constexpr int UpgradeStep = 7;

    // The values a programming run writes.
    WriteValues &values() { return m_values; }
    const WriteValues &values() const { return m_values; }

    // A programming run: the first group's write. `withSoftStart`: the
    // soft-start group is written too; `lotRunning`: the verdict goes to the lot.
    Action start(const DriverFamily &family, ushort diodeDrop, bool withSoftStart, bool lotRunning,
                 const Identity &driver);
    // A read's correction, written once the driver is known to be the one read.
    Action correct(uchar command, const QByteArray &payload, const Identity &driver);

    // Barcode or model asked again before a write: every answer goes here.
    bool confirming() const { return m_confirmStep != 0; }
    Action confirmAnswer(const QByteArray &response, bool afterTimeout);
    // An answer to a write of the programming run: the next group, or the end.
    Action acknowledged(const QByteArray &response, bool afterTimeout);
    // A write, not an identity check, went unanswered.
    bool writeUnanswered(uchar command) const;
    // The write sent again after a new identity check, or given up.
    Action resend();

    // The driver went away or another one answers: the run is over, and
    // whoever answers next proves nothing.
    void driverLost();
    void abandon();
    void giveUp();
    // The next write asks who is there first.
    void doubt() { m_identityConfirmed = false; }
    // No group is in flight (the read begins again, a run is refused).
    void stop() { m_at = -1, m_step = 0; }
    void upgrading(bool on) { stop(), m_step = on ? UpgradeStep : 0; }
    // A run refused before it began: nothing is verified either.
    void refuse() { stop(), m_verifyPending = false; }
    // Nothing written, verified or fixed is under way.
    bool idle() const { return m_step == 0 && !m_verifyPending && !m_nfcFixPending; }

    // The run written: the read that follows verifies it.
    void beginVerification();
    // That read ended; `driverWantsFix`: the record asks for an NFC fix.
    ReadEnd readEnded(bool driverWantsFix, bool lotRunning);
    // What the verification read found against the values written (see
    // ProgrammingCheck); `duplicate` as ProgrammingCheck::verify leaves it.
    quint64 verify(const DriverParameters &read, bool *duplicate);
    // The names of the values the last verification found different.
    QString mismatchText() const { return m_mismatch; }
    // An NFC fix: the next run writes the driver's own values back.
    void beginNfcFix() { m_nfcFixPending = true; }

    // 0 when no group is written, else the write step of the group in flight.
    int step() const { return m_step; }
    bool verifyPending() const { return m_verifyPending; }
    bool nfcFixPending() const { return m_nfcFixPending; }
    // The operator's run outside a lot still owes its verdict.
    bool verdictDue() const { return m_verdictDue; }
    void verdictGiven() { m_verdictDue = false; }
    // The driver the last programming run wrote.
    QString programmedBarcode() const { return m_programmedBarcode; }

private:
    Action write(uchar command, const QByteArray &payload);
    Action writeAgain(uchar command, const QByteArray &payload);
    Action send(uchar command, const QByteArray &payload = QByteArray());
    Action writeGroup(int at);
    // The next group the run takes after place `at`, or the end.
    Action writeAfter(int at);
    bool takes(SettingGroup g) const;

    WriteValues m_values;
    DriverFamily m_family;
    ushort m_diodeDrop = 0;
    bool m_withSoftStart = false;
    Identity m_driver;
    int m_at = -1; // place in the write order of the group in flight
    int m_step = 0;
    int m_confirmStep = 0; // 1 barcode, 2 model asked again before a write
    bool m_identityConfirmed = false;
    uchar m_pendingCommand = 0; // the write waiting for the identity check
    QByteArray m_pendingPayload;
    uchar m_lastCommand = 0; // the write in progress, to be sent again after a time-out
    QByteArray m_lastPayload;
    int m_attempts = 0;
    bool m_verifyPending = false;
    bool m_nfcFixPending = false;
    bool m_nfcFixVerifying = false;
    bool m_verdictDue = false;
    QString m_programmedBarcode;
    QString m_mismatch;
};
