// The read cycle, the write steps of programming and the verification read.
#include "nuvgui.h"

#include "drivercommand.h"
#include "drivermessage.h"
#include "driverparameters.h"
#include "firmwarefamily.h"
#include "grouppayloads.h"
#include "logcategories.h"
#include "modelrules.h"
#include "tulserial.h"
#include "userdialogs.h"

#include <QTimer>

using namespace DriverCommand;
using GroupPayloads::readU16;
using GroupPayloads::readU32;

namespace
{
// A transfer level as the driver reports it, less the diode drop (never below 0).
uint lessDrop(quint16 raw, ushort drop)
{
    return raw < drop ? 0u : uint(raw - drop);
}
} // namespace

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
        if (barcode != m_readBarcode) {
            identityLost(
                QStringLiteral("barcode %1 answers instead of %2").arg(barcode, m_readBarcode));
            return;
        }
        m_confirmStep = 2;
        send(READMODEL);
        return;
    }
    if (m_confirmStep == 2 && code == MODELRESPONSE) {
        const QString model = GroupPayloads::responseText(r);
        if (model != m_readModel) {
            identityLost(QStringLiteral("model %1 answers instead of %2").arg(model, m_readModel));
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
    m_nfcFixPending = false;
    m_nfcWaitTimer->stop();
    // as if the driver had been unplugged: the watch finds and reads the one there now
    setConstatus(1);
    if (!m_lotRunning || !wasProgramming)
        m_whatshappening = Idle;
    restartPinger();
}

void NUVGUI::restartRead()
{
    m_readStep = 0;
    m_writeStep = 0;
    m_correctedGroups = 0;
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

    switch (code) {
    case FWRESPONSE: {
        qCDebug(lcController) << "b length is:" << r.size() - DATAINDEX;
        m_correctedGroups = 0;
        QString fw;
        if (m_crcAware) {
            QByteArray bytes = r.mid(DATAINDEX);
            bytes.chop(2);
            qCDebug(lcController) << "frmWareArray  is:" << bytes;
            const int zero = bytes.indexOf('\0');
            if (zero >= 0)
                bytes.truncate(zero);
            fw = QString::fromUtf8(bytes);
        } else {
            fw = GroupPayloads::responseText(r);
        }
        classifyFirmware(fw);
        setReadingProgramming(QStringLiteral("READING"));
        emit d->parametersChanged();
        m_readStep = 2;
        send(READBARCODE);
        break;
    }
    case BARCODERESPONSE:
        m_readBarcode = GroupPayloads::responseText(r);
        if (m_verifyPending && m_readBarcode != m_programmedBarcode) {
            // the driver programmed is gone before its check: this one is new
            identityLost(QStringLiteral("%1 answers before %2 was verified")
                             .arg(m_readBarcode, m_programmedBarcode));
            return;
        }
        d->setBarcode(m_readBarcode);
        m_readStep = 3;
        send(READMODEL);
        break;
    case MODELRESPONSE: {
        m_modelWrong = false;
        m_readModel = GroupPayloads::responseText(r);
        d->setModelNumber(m_readModel);
        const ModelRules::Flags f =
            ModelRules::apply(m_morvaType, d->modelNumber(), {m_hideNTC, m_isolatedDriver});
        m_hideNTC = f.hideNTC;
        m_isolatedDriver = f.isolatedDriver;
        if (m_modelWrong && !(m_correctedGroups & (1 << 13))) {
            m_correctedGroups |= 1 << 13;
            sendWrite(WRITEMODEL,
                      GroupPayloads::encodeModelNumber(d->modelNumber(), m_longModelField));
            m_writeStep = 13;
        } else {
            m_readStep = 4;
            send(READFAULTS);
        }
        break;
    }
    case FAULTSRESPONSE:
        d->setThermalFault(readU16(r, 3));
        d->setTransientFault(readU16(r, 5));
        m_readStep = 5;
        send(READPOWERFAIL);
        break;
    case POWERFAILRESPONSE:
        d->setPowerFail(readU16(r, 3));
        m_readStep = 6;
        send(READRUNTIME);
        break;
    case RUNTIMERESPONSE:
        d->setRunTimeCounter(readU32(r, 3));
        if (m_ntcAware) {
            m_readStep = 7;
            send(READNTC);
        } else {
            m_readStep = 8;
            send(READVOLT);
        }
        break;
    case NTCRESPONSE:
        d->setNtcRel(readU16(r, 3));
        d->setNtcTop(readU16(r, 5));
        d->setNtcBot(readU16(r, 7));
        d->setNtcMin(readU16(r, 9));
        d->setNtcFunc(readU16(r, 11));
        m_readStep = 8;
        send(READVOLT);
        break;
    case VOLTRESPONSE:
        m_voltageWrong = false;
        d->setLowmaxVolt(readU16(r, 3));
        d->setOprVolt(readU16(r, 5));
        d->setHimaxVolt(readU16(r, 7));
        d->setOpenCktVolt(readU16(r, 9));
        d->setRange(readU16(r, 11));
        if (m_voltageWrong && !(m_correctedGroups & (1 << 11))) {
            m_correctedGroups |= 1 << 11;
            sendWrite(WRITEVOLT, GroupPayloads::encode(RecordGroups::voltage(*d)));
            m_writeStep = 11;
        } else {
            m_readStep = 9;
            send(READCURRENT);
        }
        break;
    case CURRENTRESPONSE:
        m_currentWrong = false;
        d->setLowmaxCurr(readU16(r, 3));
        d->setOprCurr(readU16(r, 5));
        d->setHimaxCurr(readU16(r, 7));
        d->setRange(readU16(r, 9));
        if (m_currentWrong && !(m_correctedGroups & (1 << 9))) {
            m_correctedGroups |= 1 << 9;
            sendWrite(WRITECURRENT, GroupPayloads::encode(RecordGroups::current(*d)));
            m_writeStep = 9;
        } else if (m_xferAware) {
            m_readStep = 10;
            send(READXFER);
        } else {
            m_readStep = 11;
            send(READSOFTSTART);
        }
        break;
    case XFERRESPONSE:
        m_xfrWrong = false;
        d->setXferAnalogFunctionNum(readU16(r, 3));
        d->setXferTriacFunctionNum(readU16(r, 5));
        d->setXferAnalogOutputMin(readU16(r, 7));
        d->setXferTriacOutputMin(readU16(r, 9));
        d->setXferAnalogSetpointMin(lessDrop(readU16(r, 11), m_diodeDrop));
        d->setXferTriacSetpointMin(readU16(r, 13));
        d->setXferAnalogSetpointMax(lessDrop(readU16(r, 15), m_diodeDrop));
        d->setXferTriacSetpointMax(readU16(r, 17));
        d->setXferAnalogShutdownOff(lessDrop(readU16(r, 19), m_diodeDrop));
        d->setXferTriacShutdownOff(readU16(r, 21));
        d->setXferAnalogShutdownOn(lessDrop(readU16(r, 23), m_diodeDrop));
        d->setXferTriacShutdownOn(readU16(r, 25));
        if (m_xfrWrong && !(m_correctedGroups & (1 << 12))) {
            m_correctedGroups |= 1 << 12;
            sendWrite(WRITEXFER, GroupPayloads::encode(RecordGroups::transfer(*d, m_diodeDrop)));
            m_writeStep = 12;
        } else {
            m_readStep = 11;
            send(READSOFTSTART);
        }
        break;
    case SOFTSTARTRESPONSE:
        m_softStartWrong = false;
        d->setSoftStartCurr(readU16(r, 3));
        d->setSoftStartVolt(readU16(r, 5));
        d->setRstDlyCurr(readU16(r, 7));
        d->setRstDlyVolt(readU16(r, 9));
        d->setOffsCurr(qint16(readU16(r, 11)));
        d->setOffsVolt(qint16(readU16(r, 13)));
        d->setThermalStbyDly(readU16(r, 15));
        d->setDimmerStbyDly(readU16(r, 17));
        d->setRange(readU16(r, 19));
        d->setDimSlewRate(readU16(r, 21));
        d->setXferAnalogOutputMin(m_morvaType == QLatin1String("MV1") ? 0u : readU16(r, 23));
        setReadingProgramming(QStringLiteral("READDONE"));
        emit d->parametersChanged();
        if (m_softStartWrong && !(m_correctedGroups & (1 << 10))) {
            m_correctedGroups |= 1 << 10;
            sendWrite(WRITESOFTSTART, GroupPayloads::encode(RecordGroups::softStart(*d)));
            m_writeStep = 10;
        } else {
            endOfRead();
        }
        break;
    case ACK:
        // a correction written during the read was taken: re-read that group
        handleCorrectionAck();
        break;
    default:
        break;
    }
}

bool NUVGUI::handleCorrectionAck()
{
    const int step = m_writeStep;
    m_writeStep = 0;
    switch (step) {
    case 9:
        m_currentWrong = false;
        m_readStep = 9;
        send(READCURRENT);
        return true;
    case 10:
        m_softStartWrong = false;
        m_readStep = 11;
        send(READSOFTSTART);
        return true;
    case 11:
        m_voltageWrong = false;
        m_readStep = 8;
        send(READVOLT);
        return true;
    case 12:
        m_xfrWrong = false;
        m_readStep = 10;
        send(READXFER);
        return true;
    case 13:
        m_modelWrong = false;
        m_readStep = 3;
        send(READMODEL);
        return true;
    default:
        m_writeStep = step;
        return false;
    }
}

void NUVGUI::endOfRead()
{
    m_readStep = 0;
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

    if (!verification) {
        if (fixNow)
            fixNFCWrong();
        if (m_lotRunning) {
            emit readyToConfig();
            m_nextDriverPrompted = false;
        }
        return;
    }
    if (m_lotRunning && !afterNfcFix) {
        const QString barcode = m_display->barcode();
        if (m_lotBarcodes.contains(barcode))
            emit duplicateBarcodeFound();
        m_lotBarcodes.append(barcode);
        emit printLabel(m_morvaType, m_display->frmVersion(), short(m_display->oprVolt()),
                        short(m_display->oprCurr()));
        emit configDone();
    }
    if (fixNow)
        fixNFCWrong();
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
        m_softStartWrong = false;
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
    if (!m_lotRunning && !m_nfcFixPending) {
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
    m_nfcFixVerifying = m_nfcFixPending;
    m_nfcFixPending = false;
    restartPinger();
    m_whatshappening = Reading;
    m_readStep = 0;
    sendProbe();
    setReadingProgramming(QStringLiteral("READING"));
    emit m_display->parametersChanged();
}
