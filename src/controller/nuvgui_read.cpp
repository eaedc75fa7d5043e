// The read cycle, the write steps of programming and the verification read.
#include "nuvgui.h"

#include "drivercommand.h"
#include "drivermessage.h"
#include "driverparameters.h"
#include "firmwarefamily.h"
#include "modelrules.h"
#include "programmingcheck.h"
#include "tulserial.h"
#include "userdialogs.h"

#include "logcategories.h"
#include <QTimer>

using namespace DriverCommand;

void NUVGUI::send(uchar cmd, const QByteArray &payload)
{
    // A write is never resent blindly: after a time-out another driver may
    // be there, so the controller asks who it is before writing again.
    const bool write = expectedCodeFor(cmd) == ACK;
    m_channel->protocol()->sendMessage(cmd, expectedCodeFor(cmd), payload, CODEINDEX,
                                       write ? 0 : COMMANDRETRIES, COMMANDTIMEOUTSECONDS);
}

WriteRun::Identity NUVGUI::readDriver() const
{
    return {m_cycle.barcode(), m_cycle.model()};
}

void NUVGUI::carryOut(const WriteRun::Action &a)
{
    switch (a.next) {
    case WriteRun::Next::Nothing:
    case WriteRun::Next::GiveUp:
        break;
    case WriteRun::Next::Send:
        send(a.command, a.payload);
        break;
    case WriteRun::Next::Written:
        setReadingProgramming(QStringLiteral("PROGRAMMING DONE"));
        if (a.pause) {
            qCDebug(lcController) << "nfcWaitTimer Started";
            m_nfcWaitTimer->start();
        } else {
            emit m_display->parametersChanged();
            configComplete();
        }
        break;
    case WriteRun::Next::IdentityLost:
        identityLost(a.why);
        break;
    }
}

void NUVGUI::identityLost(const QString &why)
{
    qCWarning(lcController).noquote()
        << "driver not written:" << why << "- it is read again from the start";
    const bool wasProgramming = m_channel->watch().phase() == ConnectionWatch::Programming;
    m_run.abandon();
    m_cycle.cancelCorrection();
    m_nfcWaitTimer->stop();
    emit driverIdentityLost(why);
    // as if the driver had been unplugged: the watch finds and reads the one there now
    setConstatus(1);
    if (!lot().running() || !wasProgramming)
        m_channel->watch().runEnds();
    restartPinger();
}

void NUVGUI::holdCorrectionsForJudged(bool on)
{
    // a dry run's own hold is left as it is
    if (on == m_correctionsHeldForJudged || (on && m_cycle.correctionsHeld()))
        return;
    m_correctionsHeldForJudged = on;
    m_cycle.holdCorrections(on);
}

bool NUVGUI::judgedDriverStillThere()
{
    if (!lot().running() || m_channel->watch().judged().identify(m_display->barcode(), true) !=
                                JudgedDriver::Identity::Same)
        return false;
    // a lost or damaged answer, or the adapter gone and back, took nothing out
    qCInfo(lcController).noquote()
        << "driver" << m_channel->watch().judged().barcode()
        << "has its verdict and is still in the adapter: not written or logged again";
    notify(OperatorNotice::Kind::RemoveDriver,
           OperatorNotice::text(OperatorNotice::Kind::RemoveDriver));
    setNotificationColor(OperatorNotice::color(OperatorNotice::Kind::RemoveDriver));
    setNotification(0);
    // once it is taken out, the next one is asked for again
    m_nextDriverPrompted = false;
    return true;
}

void NUVGUI::restartRead()
{
    holdCorrectionsForJudged(false);
    m_cycle.restart();
    m_run.stop();
    m_run.doubt();
    m_channel->sendProbe();
}

void NUVGUI::setReadingProgramming(const QString &t)
{
    m_readingProgramming = t;
}

void NUVGUI::classifyFirmware(const QString &fw)
{
    const FirmwareFamily::Classification c =
        FirmwareFamily::classify(fw, m_family.crcAware, m_family.longModelField);
    m_family = c;
    if (c.clearNtcFunc)
        m_display->setNtcFunc(0);
    m_display->setFrmVersion(c.version);
}

void NUVGUI::handleReadAnswer()
{
    const QByteArray r = m_channel->protocol()->response;
    if (r.size() <= CODEINDEX)
        return;
    const quint8 code = quint8(r.at(CODEINDEX));
    DriverParameters *d = m_display;

    if (m_run.verifyPending())
        m_cycle.verifyAgainst(m_run.programmedBarcode());
    else
        m_cycle.noVerification();
    const ReadCycle::Action a = m_cycle.take(r, *d, m_family, m_diodeDrop);

    // what the answer means for the rest of the station
    if (code == FWRESPONSE) {
        classifyFirmware(m_cycle.firmware());
        setReadingProgramming(QStringLiteral("READING"));
        emit d->parametersChanged();
    } else if (code == MODELRESPONSE) {
        const ModelRules::Flags f = ModelRules::apply(m_family.morvaType, d->modelNumber(),
                                                      {m_family.hideNTC, m_family.isolatedDriver});
        m_family.hideNTC = f.hideNTC;
        m_family.isolatedDriver = f.isolatedDriver;
    } else if (code == BARCODERESPONSE && !m_run.verifyPending() && lot().running() &&
               m_channel->watch().judged().identify(m_cycle.barcode(), true) ==
                   JudgedDriver::Identity::Same) {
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
        m_channel->watch().driverRead(m_cycle.firmwareAnswer(), m_cycle.barcode());
        // shown only once the barcode at the end proved it one driver
        setReadingProgramming(QStringLiteral("READDONE"));
        emit d->parametersChanged();
        // a verdict on another driver is not this one's
        noticeEvent(NoticeRule::Event::DriverRead, driverIdentity());
        endOfRead();
        if (driverSettled())
            emit driverReadDone();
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

void NUVGUI::endOfRead()
{
    m_cycle.start();
    m_channel->watch().readEnds();
    holdCorrectionsForJudged(false);

    const WriteRun::ReadEnd end = m_run.readEnded(m_display->fixNFC(), lot().running());
    const bool verification = end.verification;
    const bool afterNfcFix = end.afterNfcFix;
    const bool fixNow = end.fixNow;

    quint64 verdict = 0;
    if (verification && !lot().running() && !fixNow) {
        verdict = verifyProgramming();
        queueRecord(verdict, QDateTime::currentDateTime());
        emit programmingVerified(verdict);
    }
    if (!verification) {
        // not even the NFC fix: it is a write
        if (judgedDriverStillThere())
            return;
        if (fixNow)
            fixNFCWrong();
        if (lot().running()) {
            emit readyToConfig();
            m_nextDriverPrompted = false;
        }
        return;
    }
    if (lot().running() && !afterNfcFix) {
        const QString barcode = m_display->barcode();
        // programmed in another lot or at another station counts only when the settings say so
        if (m_gang->enter(fixture(), barcode) || m_stationRecords->countsAsDuplicate(barcode))
            emit duplicateBarcodeFound();
        emit printLabel(m_family.morvaType, m_display->frmVersion(), short(m_display->oprVolt()),
                        short(m_display->oprCurr()));
        emit configDone();
    }
    if (fixNow)
        fixNFCWrong(); // the verdict waits for the fix's own verification read
    else if (!lot().running() && m_run.verdictDue())
        reportVerdict(verdict);
}

void NUVGUI::reportVerdict(quint64 code)
{
    m_run.verdictGiven();
    if (!ProgrammingCheck::agrees(code)) {
        const QString names = ProgrammingCheck::differingNames(code).join(QStringLiteral(", "));
        qCWarning(lcController).noquote()
            << "the verification read differs from the program written:" << names;
        notify(OperatorNotice::Kind::ReadCheckFailed,
               OperatorNotice::text(OperatorNotice::Kind::ReadCheckFailed, {names}));
        markNotice(NoticeRule::Kind::DriverVerdict, m_programmedDriver);
        setNotificationColor(OperatorNotice::color(OperatorNotice::Kind::ReadCheckFailed));
        emit notificationChanged(20);
        return;
    }
    setReportFile(QString());
    setNotificationColor(QStringLiteral("transparent"));
    emit notificationChanged(20);
    // the box comes after the read's handler has returned: behind it the
    // notice is already cleared and the watch keeps the driver shown
    QTimer::singleShot(0, this, [] {
        UserDialogs::instance()->messageBox(
            QMessageBox::Information, QString(),
            QStringLiteral("Driver Programmed with new output values... \nClick the Add "
                           "Connected Driver Program to Database\nbutton to add the new output "
                           "values to your database."),
            QString(), QMessageBox::Ok);
    });
}

void NUVGUI::reportUnverified()
{
    m_run.verdictGiven();
    qCWarning(lcController) << "the driver was lost before its program was verified";
    notify(OperatorNotice::Kind::NotVerified,
           OperatorNotice::text(OperatorNotice::Kind::NotVerified));
    // the display is empty once the driver was lost: the verdict is on the one written
    markNotice(NoticeRule::Kind::DriverVerdict, m_programmedDriver);
    setNotificationColor(OperatorNotice::color(OperatorNotice::Kind::NotVerified));
    emit notificationChanged(20);
}

void NUVGUI::nfcWaitTimerExpired()
{
    qCDebug(lcController) << "waitTimer Done";
    m_nfcWaitTimer->stop();
    emit m_display->parametersChanged();
    configComplete();
}

void NUVGUI::configComplete()
{
    qCDebug(lcController) << "configComplete";
    // outside a lot the operator is told only once the verification read is judged
    m_run.beginVerification();
    restartPinger();
    m_channel->watch().verificationBegins();
    m_cycle.start();
    m_channel->sendProbe();
    setReadingProgramming(QStringLiteral("READING"));
    emit m_display->parametersChanged();
}
