#include "writerun.h"

#include "drivercommand.h"
#include "drivervalues.h"
#include "grouppayloads.h"
#include "programmingcheck.h"

using namespace DriverCommand;

namespace
{
quint8 codeOf(const QByteArray &r)
{
    return r.size() > CODEINDEX ? quint8(r.at(CODEINDEX)) : 0;
}
} // namespace

WriteRun::Action WriteRun::send(uchar command, const QByteArray &payload)
{
    Action a;
    a.next = Next::Send;
    a.command = command;
    a.payload = payload;
    return a;
}

WriteRun::Action WriteRun::write(uchar command, const QByteArray &payload)
{
    m_attempts = 1;
    return writeAgain(command, payload);
}

WriteRun::Action WriteRun::writeAgain(uchar command, const QByteArray &payload)
{
    m_lastCommand = command;
    m_lastPayload = payload;
    if (m_identityConfirmed)
        return send(command, payload);
    m_pendingCommand = command;
    m_pendingPayload = payload;
    m_confirmStep = 1;
    return send(READBARCODE);
}

bool WriteRun::takes(SettingGroup g) const
{
    switch (g) {
    case SettingGroup::SoftStart:
        return m_withSoftStart;
    case SettingGroup::Ntc:
        return m_family.ntcAware;
    case SettingGroup::Transfer:
        return m_family.xferAware;
    default:
        return true;
    }
}

WriteRun::Action WriteRun::writeGroup(int at)
{
    const SettingGroups::Info &g = SettingGroups::info(SettingGroups::WriteOrder[at]);
    m_at = at;
    m_step = g.writeStep;
    Action a = write(g.writeCommand,
                     GroupPayloads::encode(DriverValues::words(g.group, m_values, m_diodeDrop)));
    a.group = &g;
    return a;
}

WriteRun::Action WriteRun::start(const DriverFamily &family, ushort diodeDrop, bool withSoftStart,
                                 bool lotRunning, const Identity &driver)
{
    // an NFC fix goes on with the run it follows, whose verdict is still due
    if (!m_nfcFixPending)
        m_verdictDue = !lotRunning;
    m_family = family;
    m_diodeDrop = diodeDrop;
    m_withSoftStart = withSoftStart;
    m_driver = driver;
    // every run starts by making sure the driver there is the one read
    m_identityConfirmed = false;
    m_programmedBarcode = driver.barcode;
    return writeAfter(-1);
}

WriteRun::Action WriteRun::correct(uchar command, const QByteArray &payload, const Identity &driver)
{
    m_driver = driver;
    return write(command, payload);
}

WriteRun::Action WriteRun::confirmAnswer(const QByteArray &r, bool afterTimeout)
{
    Action a;
    if (afterTimeout) {
        // the driver was silent for a moment: whoever answers now proves nothing
        a.next = Next::IdentityLost;
        a.why = QStringLiteral("no answer for a moment while its identity was checked");
        return a;
    }
    const quint8 code = codeOf(r);
    if (m_confirmStep == 1 && code == BARCODERESPONSE) {
        const QString barcode = GroupPayloads::responseText(r);
        if (barcode != m_driver.barcode) {
            a.next = Next::IdentityLost;
            a.why =
                QStringLiteral("barcode %1 answers instead of %2").arg(barcode, m_driver.barcode);
            return a;
        }
        m_confirmStep = 2;
        return send(READMODEL);
    }
    if (m_confirmStep == 2 && code == MODELRESPONSE) {
        const QString model = GroupPayloads::responseText(r);
        if (model != m_driver.model) {
            a.next = Next::IdentityLost;
            a.why = QStringLiteral("model %1 answers instead of %2").arg(model, m_driver.model);
            return a;
        }
        m_confirmStep = 0;
        m_identityConfirmed = true;
        a = send(m_pendingCommand, m_pendingPayload);
        m_pendingPayload.clear();
        return a;
    }
    return a;
}

WriteRun::Action WriteRun::acknowledged(const QByteArray &r, bool afterTimeout)
{
    if (afterTimeout)
        m_identityConfirmed = false; // the next write asks who is there first
    const quint8 code = codeOf(r);
    if ((code != ACK && code != NACK) || m_at < 0)
        return Action();
    return writeAfter(m_at);
}

WriteRun::Action WriteRun::writeAfter(int at)
{
    while (++at < SettingGroups::WriteOrderCount)
        if (takes(SettingGroups::WriteOrder[at]))
            return writeGroup(at);
    Action a;
    a.next = Next::Written;
    a.pause = m_family.unlistedFamily;
    return a;
}

bool WriteRun::writeUnanswered(uchar command) const
{
    return m_confirmStep == 0 && expectedCodeFor(command) == ACK;
}

WriteRun::Action WriteRun::resend()
{
    if (m_attempts > COMMANDRETRIES) {
        Action a;
        a.next = Next::GiveUp;
        return a;
    }
    ++m_attempts;
    m_identityConfirmed = false;
    return writeAgain(m_lastCommand, m_lastPayload);
}

void WriteRun::driverLost()
{
    m_identityConfirmed = false;
    m_confirmStep = 0;
    // a verification cut short by the lost driver is over: the next driver
    // starts afresh and is never judged against this one
    m_verifyPending = false;
    m_nfcFixVerifying = false;
}

void WriteRun::abandon()
{
    m_confirmStep = 0;
    m_pendingPayload.clear();
    m_identityConfirmed = false;
    stop();
    m_nfcFixPending = false;
}

void WriteRun::giveUp()
{
    stop();
    m_verifyPending = false;
    m_nfcFixPending = false;
}

void WriteRun::beginVerification()
{
    stop();
    m_verifyPending = true;
    m_nfcFixVerifying = m_nfcFixPending;
    m_nfcFixPending = false;
}

WriteRun::ReadEnd WriteRun::readEnded(bool driverWantsFix, bool lotRunning)
{
    ReadEnd e;
    e.verification = m_verifyPending;
    // a fix that did not hold after its own verification is not retried endlessly
    e.afterNfcFix = e.verification && m_nfcFixVerifying;
    m_nfcFixVerifying = false;
    m_verifyPending = false;
    // In a lot the lot's configuration is written anyway, and a verification
    // read is judged on what was read back: a silent fix there would overwrite
    // the values being checked and start a second run on a driver being removed.
    e.fixNow = driverWantsFix && !e.afterNfcFix && !lotRunning;
    return e;
}

quint64 WriteRun::verify(const DriverParameters &read, bool *duplicate)
{
    return ProgrammingCheck::verify(m_values, read, duplicate, &m_mismatch);
}
