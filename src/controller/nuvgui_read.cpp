// The read cycle, the write steps of programming and the verification read.
#include "nuvgui.h"

#include "drivercommand.h"
#include "drivermessage.h"
#include "driverparameters.h"
#include "firmwarefamily.h"
#include "grouppayloads.h"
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
    m_msg->sendMessage(cmd, expectedCodeFor(cmd), payload, CODEINDEX, write ? 0 : COMMANDRETRIES,
                       COMMANDTIMEOUTSECONDS);
}

void NUVGUI::sendWrite(uchar cmd, const QByteArray &payload)
{
    m_writeAttempts = 1;
    sendWriteAgain(cmd, payload);
}

void NUVGUI::sendWriteAgain(uchar cmd, const QByteArray &payload)
{
    m_lastWriteCmd = cmd;
    m_lastWritePayload = payload;
    if (m_identityConfirmed) {
        send(cmd, payload);
        return;
    }
    m_pendingWriteCmd = cmd;
    m_pendingWritePayload = payload;
    m_confirmStep = 1;
    send(READBARCODE);
}

void NUVGUI::handleConfirmAnswer(bool afterTimeout)
{
    const QByteArray r = m_msg->response;
    const quint8 code = r.size() > CODEINDEX ? quint8(r.at(CODEINDEX)) : 0;
    if (afterTimeout) {
        // the driver was silent for a moment: whoever answers now proves nothing
        identityLost(QStringLiteral("no answer for a moment while its identity was checked"));
        return;
    }
    if (m_confirmStep == 1 && code == BARCODERESPONSE) {
        const QString barcode = GroupPayloads::responseText(r);
        if (barcode != m_cycle.barcode()) {
            identityLost(
                QStringLiteral("barcode %1 answers instead of %2").arg(barcode, m_cycle.barcode()));
            return;
        }
        m_confirmStep = 2;
        send(READMODEL);
        return;
    }
    if (m_confirmStep == 2 && code == MODELRESPONSE) {
        const QString model = GroupPayloads::responseText(r);
        if (model != m_cycle.model()) {
            identityLost(
                QStringLiteral("model %1 answers instead of %2").arg(model, m_cycle.model()));
            return;
        }
        m_confirmStep = 0;
        m_identityConfirmed = true;
        send(m_pendingWriteCmd, m_pendingWritePayload);
        m_pendingWritePayload.clear();
    }
}

void NUVGUI::identityLost(const QString &why)
{
    qCWarning(lcController).noquote()
        << "driver not written:" << why << "- it is read again from the start";
    m_confirmStep = 0;
    m_pendingWritePayload.clear();
    m_identityConfirmed = false;
    const bool wasProgramming = m_whatshappening == Programming;
    m_writeStep = 0;
    m_cycle.cancelCorrection();
    m_nfcFixPending = false;
    m_nfcWaitTimer->stop();
    emit driverIdentityLost(why);
    // as if the driver had been unplugged: the watch finds and reads the one there now
    setConstatus(1);
    if (!m_lotRunning || !wasProgramming)
        m_whatshappening = Idle;
    restartPinger();
}

void NUVGUI::restartRead()
{
    m_cycle.restart();
    m_writeStep = 0;
    m_identityConfirmed = false;
    sendProbe();
}

void NUVGUI::setReadingProgramming(const QString &t)
{
    m_readingProgramming = t;
}

void NUVGUI::classifyFirmware(const QString &fw)
{
    const FirmwareFamily::Classification c =
        FirmwareFamily::classify(fw, m_crcAware, m_longModelField);
    m_morvaType = c.morvaType;
    m_crcAware = c.crcAware;
    m_longModelField = c.longModelField;
    m_cvAware = c.cvAware;
    m_ntcAware = c.ntcAware;
    m_xferAware = c.xferAware;
    m_triacAware = c.triacAware;
    m_isolatedDriver = c.isolatedDriver;
    m_hideNTC = c.hideNTC;
    m_hideDimmer = c.hideDimmer;
    m_unlistedFamily = c.unlistedFamily;
    if (c.clearNtcFunc)
        m_display->setNtcFunc(0);
    m_display->setFrmVersion(c.version);
}

void NUVGUI::handleReadAnswer()
{
    const QByteArray r = m_msg->response;
    if (r.size() <= CODEINDEX)
        return;
    const quint8 code = quint8(r.at(CODEINDEX));
    DriverParameters *d = m_display;

    if (m_verifyPending)
        m_cycle.verifyAgainst(m_programmedBarcode);
    else
        m_cycle.noVerification();
    ReadCycle::Family family;
    family.crcAware = m_crcAware;
    family.ntcAware = m_ntcAware;
    family.xferAware = m_xferAware;
    family.longModelField = m_longModelField;
    family.mv1 = m_morvaType == QLatin1String("MV1");
    family.diodeDrop = m_diodeDrop;
    const ReadCycle::Action a = m_cycle.take(r, *d, family);

    // what the answer means for the rest of the station
    if (code == FWRESPONSE) {
        classifyFirmware(m_cycle.firmware());
        setReadingProgramming(QStringLiteral("READING"));
        emit d->parametersChanged();
    } else if (code == MODELRESPONSE) {
        const ModelRules::Flags f =
            ModelRules::apply(m_morvaType, d->modelNumber(), {m_hideNTC, m_isolatedDriver});
        m_hideNTC = f.hideNTC;
        m_isolatedDriver = f.isolatedDriver;
    }

    switch (a.next) {
    case ReadCycle::Next::Nothing:
        break;
    case ReadCycle::Next::Read:
        send(a.command);
        break;
    case ReadCycle::Next::Correct:
        sendWrite(a.command, a.payload);
        break;
    case ReadCycle::Next::Done:
        // shown only once the barcode at the end proved it one driver
        setReadingProgramming(QStringLiteral("READDONE"));
        emit d->parametersChanged();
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
    m_whatshappening = Idle;

    const bool verification = m_verifyPending;
    // a fix that did not hold after its own verification is not retried endlessly
    const bool afterNfcFix = verification && m_nfcFixVerifying;
    m_nfcFixVerifying = false;
    m_verifyPending = false;
    // In a lot the lot's configuration is written anyway, and a verification
    // read is judged on what was read back: a silent fix there would overwrite
    // the values being checked and start a second run on a driver being removed.
    const bool fixNow = m_display->fixNFC() && !afterNfcFix && !m_lotRunning;

    quint64 verdict = 0;
    if (verification && !m_lotRunning && !fixNow) {
        verdict = verifyProgramming();
        queueRecord(verdict, QDateTime::currentDateTime());
        emit programmingVerified(verdict);
    }
    if (!verification) {
        if (fixNow)
            fixNFCWrong();
        const QString passed = m_passedStillThere;
        m_passedStillThere.clear();
        if (m_lotRunning && !passed.isEmpty() && m_display->barcode() == passed) {
            // the driver that passed before the pause, never taken out
            setReportFile(QStringLiteral("Please remove driver and wait for prompt to connect "
                                         "the next driver."));
            setNotificationColor(QStringLiteral("green"));
            setNotification(0);
            return;
        }
        if (m_lotRunning) {
            emit readyToConfig();
            m_nextDriverPrompted = false;
        }
        return;
    }
    if (m_lotRunning && !afterNfcFix) {
        const QString barcode = m_display->barcode();
        // programmed in another lot or at another station counts only when the settings say so
        if (m_lotBarcodes.contains(barcode) ||
            (m_recordsDuplicateIsFailure && !barcode.isEmpty() && barcode == m_priorBarcode))
            emit duplicateBarcodeFound();
        m_lotBarcodes.append(barcode);
        emit printLabel(m_morvaType, m_display->frmVersion(), short(m_display->oprVolt()),
                        short(m_display->oprCurr()));
        emit configDone();
    }
    if (fixNow)
        fixNFCWrong(); // the verdict waits for the fix's own verification read
    else if (!m_lotRunning && m_verdictDue)
        reportVerdict(verdict);
}

void NUVGUI::reportVerdict(quint64 code)
{
    m_verdictDue = false;
    if (!ProgrammingCheck::agrees(code)) {
        const QString names = ProgrammingCheck::differingNames(code).join(QStringLiteral(", "));
        qCWarning(lcController).noquote()
            << "the verification read differs from the program written:" << names;
        m_reportFile = QStringLiteral("Programming Error, read check failed!! \nThe driver did "
                                      "not take: ") +
                       names;
        emit reportFileChanged(m_reportFile);
        setNotificationColor(QStringLiteral("red"));
        emit notificationChanged(20);
        return;
    }
    UserDialogs::instance()->messageBox(
        QMessageBox::Information, QString(),
        QStringLiteral("Driver Programmed with new output values... \nClick the Add Connected "
                       "Driver Program to Database\nbutton to add the new output values to "
                       "your database."),
        QString(), QMessageBox::Ok);
    m_reportFile.clear();
    emit reportFileChanged(m_reportFile);
    setNotificationColor(QStringLiteral("transparent"));
    emit notificationChanged(20);
}

void NUVGUI::reportUnverified()
{
    m_verdictDue = false;
    qCWarning(lcController) << "the driver was lost before its program was verified";
    m_reportFile = QStringLiteral("Programming Error, program not verified!! \nThe driver was "
                                  "lost before its verification read: program it again.");
    emit reportFileChanged(m_reportFile);
    setNotificationColor(QStringLiteral("red"));
    emit notificationChanged(20);
}

void NUVGUI::handleWriteAnswer()
{
    const QByteArray r = m_msg->response;
    if (r.size() <= CODEINDEX)
        return;
    const quint8 code = quint8(r.at(CODEINDEX));
    if (code != ACK && code != NACK)
        return;

    switch (m_writeStep) {
    case 2:
        sendWrite(WRITENTC, GroupPayloads::encode(m_writeValues.ntcGroup()));
        m_writeStep = 3;
        break;
    case 3:
        sendWrite(WRITEVOLT, GroupPayloads::encode(m_writeValues.voltageGroup()));
        m_writeStep = m_xferAware ? 4 : 5;
        break;
    case 4:
        sendWrite(WRITEXFER, GroupPayloads::encode(m_writeValues.transferGroup(m_diodeDrop)));
        m_writeStep = 5;
        break;
    case 5:
        setReadingProgramming(QStringLiteral("PROGRAMMING DONE"));
        if (m_unlistedFamily) {
            qCDebug(lcController) << "nfcWaitTimer Started";
            m_nfcWaitTimer->start();
        } else {
            emit m_display->parametersChanged();
            configComplete();
        }
        break;
    case 8:
        qCDebug(lcController) << "m_confOffsetCurr is: " << m_writeValues.offsCurr;
        sendWrite(WRITESOFTSTART, GroupPayloads::encode(m_writeValues.softStartGroup()));
        m_cycle.softStartWritten();
        m_writeStep = m_ntcAware ? 2 : 3;
        break;
    default:
        break;
    }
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
    m_writeStep = 0;
    m_verifyPending = true;
    // outside a lot the operator is told only once the verification read is judged
    m_nfcFixVerifying = m_nfcFixPending;
    m_nfcFixPending = false;
    restartPinger();
    m_whatshappening = Reading;
    m_cycle.start();
    sendProbe();
    setReadingProgramming(QStringLiteral("READING"));
    emit m_display->parametersChanged();
}
