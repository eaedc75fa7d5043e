#pragma once

#include "driverfamily.h"
#include "settinggroup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class DriverParameters;

// The read of a connected driver, answer by answer: each answer is decoded
// into the record and the next thing to do is handed back. A group the
// family rules corrected is written back once per read and read again; the
// controller only carries out what it is told.
class ReadCycle
{
public:
    // What the cycle must know of the driver's family at each answer.
    using Family = DriverFamily;

    enum class Next {
        Nothing,      // not an answer of the read: wait for the next one
        Read,         // send the read command
        Correct,      // write the corrected group, then expect its acknowledge
        Done,         // the whole driver is read
        IdentityLost, // another driver answers than the one being verified
        Restart,      // another driver answers at the end: read it from the firmware probe
    };

    struct Action {
        Next next = Next::Nothing;
        uchar command = 0;  // Read, Correct
        QByteArray payload; // Correct: the group as corrected
        QString why;        // IdentityLost, Restart
    };

    // The last step: the barcode asked once more, so a read never mixes two drivers.
    static constexpr int FinalBarcodeStep = 12;

    // The firmware text of a firmware answer.
    static QString firmwareText(const QByteArray &response, bool crcAware);

    // A read from the firmware probe on; corrections of an earlier attempt
    // still count until the firmware answers.
    void start();
    // A read begun again from scratch: no correction pending or counted.
    void restart();
    // A correction in flight is forgotten (the driver went away).
    void cancelCorrection();

    // A verification read expects the driver programmed; any other read
    // takes whichever driver answers.
    void verifyAgainst(const QString &barcode)
    {
        m_verifying = true;
        m_expectedBarcode = barcode;
    }
    void noVerification() { m_verifying = false; }

    // Decodes one answer (packet data, code at its index) into the record;
    // the transfer levels travel raised by `diodeDrop`.
    Action take(const QByteArray &response, DriverParameters &d, const Family &f,
                ushort diodeDrop = 0);

    int step() const { return m_step; }
    bool correctionPending() const { return m_pending != 0; }
    // The groups this read wrote back: "current", "softStart", "voltage",
    // "transfer", "model".
    QStringList correctedGroups() const;
    // A dry run: what the family rules correct is noted, not written; the
    // group is read again as if it had been.
    void holdCorrections(bool on) { m_holdCorrections = on; }
    bool correctionsHeld() const { return m_holdCorrections; }
    // The firmware text of the last firmware answer.
    QString firmware() const { return m_firmware; }
    // The last firmware answer as it came (data and check bytes).
    QByteArray firmwareAnswer() const { return m_firmwareAnswer; }
    QString barcode() const { return m_barcode; }
    QString model() const { return m_model; }
    // The soft start group came back corrected in its last read: a
    // programming run writes it too.
    bool softStartWrong() const { return m_softStartWrong; }
    void softStartWritten() { m_softStartWrong = false; }

private:
    Action read(int step, uchar command);
    Action read(SettingGroup g);
    // The group as the answer carries it, into the record; true when the
    // family rules corrected it.
    bool takeGroup(SettingGroup g, const QByteArray &response, DriverParameters &d, const Family &f,
                   ushort diodeDrop);
    // A corrected group is written back once per read.
    bool toWriteBack(SettingGroup g, bool corrected) const;
    Action correct(SettingGroup g, const QByteArray &payload);
    Action correctGroup(SettingGroup g, const DriverParameters &d, ushort diodeDrop);
    Action afterAcknowledge();
    Action finalBarcode(const QString &barcode);

    int m_step = 0;
    uchar m_pending = 0; // the correction written, by its write command
    int m_corrected = 0; // groups already written back in this read (SettingGroups::bit)
    bool m_softStartWrong = false;
    bool m_verifying = false;
    bool m_holdCorrections = false;
    QString m_expectedBarcode;
    QString m_firmware;
    QByteArray m_firmwareAnswer;
    QString m_barcode;
    QString m_model;
};
