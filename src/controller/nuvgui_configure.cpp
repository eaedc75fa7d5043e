// Configuring a driver: the values to write, the entries that fill them and
// the check of the verification read.
#include "nuvgui.h"

#include "configconversion.h"
#include "drivercommand.h"
#include "drivermessage.h"
#include "driverparameters.h"
#include "programmingcheck.h"

#include <QDebug>
#include <QTimer>

ushort NUVGUI::confOprCurr() const
{
    return m_configRecord.oprCurr();
}
ushort NUVGUI::confOprVolt() const
{
    return m_configRecord.oprVolt();
}
ushort NUVGUI::confLowMaxVolt() const
{
    return m_configRecord.lowMaxVolt();
}
ushort NUVGUI::confRange() const
{
    return m_configRecord.range();
}
ushort NUVGUI::confNtcFunc() const
{
    return m_configRecord.ntcFunc();
}
ushort NUVGUI::confNtcRel() const
{
    return m_configRecord.ntcRel();
}
ushort NUVGUI::confNtcTop() const
{
    return m_configRecord.ntcTop();
}
ushort NUVGUI::confNtcBot() const
{
    return m_configRecord.ntcBot();
}
ushort NUVGUI::confNtcMin() const
{
    return m_configRecord.ntcMin();
}
uint NUVGUI::confXferAnalogFunctionNum() const
{
    return m_configRecord.xferAnalogFunctionNum();
}
uint NUVGUI::confXferAnalogOutputMin() const
{
    return m_configRecord.xferAnalogOutputMin();
}
uint NUVGUI::confXferAnalogSetpointMin() const
{
    return m_configRecord.xferAnalogSetpointMin();
}
uint NUVGUI::confXferAnalogSetpointMax() const
{
    return m_configRecord.xferAnalogSetpointMax();
}
uint NUVGUI::confXferAnalogShutdownOff() const
{
    return m_configRecord.xferAnalogShutdownOff();
}
uint NUVGUI::confXferAnalogShutdownOn() const
{
    return m_configRecord.xferAnalogShutdownOn();
}
uint NUVGUI::confXferTriacFunctionNum() const
{
    return m_configRecord.xferTriacFunctionNum();
}
uint NUVGUI::confXferTriacOutputMin() const
{
    return m_configRecord.xferTriacOutputMin();
}
uint NUVGUI::confXferTriacSetpointMin() const
{
    return m_configRecord.xferTriacSetpointMin();
}
uint NUVGUI::confXferTriacSetpointMax() const
{
    return m_configRecord.xferTriacSetpointMax();
}
uint NUVGUI::confXferTriacShutdownOff() const
{
    return m_configRecord.xferTriacShutdownOff();
}
uint NUVGUI::confXferTriacShutdownOn() const
{
    return m_configRecord.xferTriacShutdownOn();
}

void NUVGUI::setConfOprCurr(ushort v)
{
    m_writeValues.confOprCurr = v;
}
void NUVGUI::setConfOprVolt(ushort v)
{
    m_writeValues.confOprVolt = v;
}
void NUVGUI::setConfLowMaxVolt(ushort v)
{
    m_writeValues.confLowMaxVolt = v;
}
void NUVGUI::setConfNtcFunc(ushort v)
{
    m_writeValues.confNtcFunc = v;
}
void NUVGUI::setConfNtcRel(ushort v)
{
    m_writeValues.confNtcRel = v;
}
void NUVGUI::setConfNtcTop(ushort v)
{
    m_writeValues.confNtcTop = v;
}
void NUVGUI::setConfNtcBot(ushort v)
{
    m_writeValues.confNtcBot = v;
}
void NUVGUI::setConfNtcMin(ushort v)
{
    m_writeValues.confNtcMin = v;
}
void NUVGUI::setConfXferAnalogFunctionNum(uint v)
{
    m_writeValues.confXferAnalogFunctionNum = v;
}
void NUVGUI::setConfXferAnalogOutputMin(uint v)
{
    m_writeValues.confXferAnalogOutputMin = v;
}
void NUVGUI::setConfXferAnalogSetpointMin(uint v)
{
    m_writeValues.confXferAnalogSetpointMin = v;
}
void NUVGUI::setConfXferAnalogSetpointMax(uint v)
{
    m_writeValues.confXferAnalogSetpointMax = v;
}
void NUVGUI::setConfXferAnalogShutdownOff(uint v)
{
    m_writeValues.confXferAnalogShutdownOff = v;
}
void NUVGUI::setConfXferAnalogShutdownOn(uint v)
{
    m_writeValues.confXferAnalogShutdownOn = v;
}
void NUVGUI::setConfXferTriacFunctionNum(uint v)
{
    m_writeValues.confXferTriacFunctionNum = v;
}
void NUVGUI::setConfXferTriacOutputMin(uint v)
{
    m_writeValues.confXferTriacOutputMin = v;
}
void NUVGUI::setConfXferTriacSetpointMin(uint v)
{
    m_writeValues.confXferTriacSetpointMin = v;
}
void NUVGUI::setConfXferTriacSetpointMax(uint v)
{
    m_writeValues.confXferTriacSetpointMax = v;
}
void NUVGUI::setConfXferTriacShutdownOff(uint v)
{
    m_writeValues.confXferTriacShutdownOff = v;
}
void NUVGUI::setConfXferTriacShutdownOn(uint v)
{
    m_writeValues.confXferTriacShutdownOn = v;
}

void NUVGUI::setConfRange(ushort v)
{
    m_writeValues.confRange = v;
    configure();
}

void NUVGUI::configNextDriver()
{
    configDriver(m_lotConfig);
}

namespace
{
QString text(const QJsonObject &jo, const char *key)
{
    return jo.value(QLatin1String(key)).toString();
}

ushort integer(const QJsonObject &jo, const char *key)
{
    return ushort(ConfigConversion::toInteger(text(jo, key)));
}

void takeTransfer(WriteValues &w, const QJsonObject &jo)
{
    w.confXferAnalogFunctionNum = uint(ConfigConversion::toInteger(text(jo, "aFuncNum")));
    w.confXferAnalogOutputMin = uint(ConfigConversion::toInteger(text(jo, "aOutMin")));
    w.confXferAnalogSetpointMin = ConfigConversion::voltsToMillivolts(text(jo, "aSpMin"));
    w.confXferAnalogSetpointMax = ConfigConversion::voltsToMillivolts(text(jo, "aSpMax"));
    w.confXferAnalogShutdownOff = ConfigConversion::voltsToMillivolts(text(jo, "aShOff"));
    w.confXferAnalogShutdownOn = ConfigConversion::voltsToMillivolts(text(jo, "aShOn"));
    w.confXferTriacFunctionNum = uint(ConfigConversion::toInteger(text(jo, "tFuncNum")));
    w.confXferTriacOutputMin = uint(ConfigConversion::toInteger(text(jo, "tOutMin")));
    w.confXferTriacSetpointMin = ConfigConversion::degreesToAngle(text(jo, "tSpMin"));
    w.confXferTriacSetpointMax = ConfigConversion::degreesToAngle(text(jo, "tSpMax"));
    w.confXferTriacShutdownOff = ConfigConversion::degreesToAngle(text(jo, "tShOff"));
    w.confXferTriacShutdownOn = ConfigConversion::degreesToAngle(text(jo, "tShOn"));
}

void takeNtc(WriteValues &w, const QJsonObject &jo)
{
    w.confNtcFunc = integer(jo, "ntcFunc");
    w.confNtcBot = integer(jo, "ntcBot");
    w.confNtcTop = integer(jo, "ntcTop");
    w.confNtcMin = integer(jo, "ntcMin");
    w.confNtcRel = integer(jo, "ntcRel");
}
} // namespace

void NUVGUI::configDriver(QJsonObject jo)
{
    const QString type = ConfigConversion::normaliseModel(text(jo, "type"));
    m_duplicateBarcodeFlag = false;

    if (m_display->modelNumber() != type) {
        m_reportFile = QStringLiteral("Incompatible driver or No driver found!\nRequested to "
                                      "configure %1\nActual connected Driver is %2")
                           .arg(type, m_display->modelNumber());
        emit reportFileChanged(m_reportFile);
        setNotificationColor(QStringLiteral("red"));
        emit notificationChanged(20);
        if (m_lotQty == 0) {
            m_lotRunning = false;
            m_writeStep = 0;
            m_verifyPending = false;
        } else {
            emit invalidStockConfigValues();
        }
        return;
    }
    if (text(jo, "engineering") != QLatin1String("Factory"))
        return;

    qDebug() << "m_allowedToEditEngParams is: " << (m_allowedToEditEngParams ? "true" : "false");
    WriteValues &w = m_writeValues;
    const bool high = text(jo, "range") == QLatin1String("High");
    if (!m_allowedToEditEngParams) {
        w.confOprCurr = integer(jo, "oprCurr");
        w.confRange = high ? 2 : 1;
        w.confOprVolt = high ? m_display->himaxVolt() : m_display->lowmaxVolt();
        takeNtc(w, jo);
        takeTransfer(w, jo);
        w.takeEngineeringValues(*m_display);
        w.confLowMaxVolt = m_display->lowmaxVolt();
        if (m_cvAware) {
            w.confOprVolt = integer(jo, "oprVolt");
            w.confLowMaxVolt = integer(jo, "maxVolt");
        }
    } else {
        w.confOprCurr = integer(jo, "oprCurr");
        w.confRange = high ? 2 : 1;
        w.confOprVolt = integer(jo, "oprVolt");
        takeNtc(w, jo);
        takeTransfer(w, jo);
        w.himaxVolt = integer(jo, "maxVoltHi");
        w.confLowMaxVolt = integer(jo, "maxVolt");
        w.openCktVolt = integer(jo, "ocVolt");
        w.softStartVolt = integer(jo, "ssVolt");
        w.rstDlyVolt = integer(jo, "rdVolt");
        w.offsVolt = short(ConfigConversion::toInteger(text(jo, "offsVolt")));
        w.himaxCurr = integer(jo, "maxCurrHi");
        w.lowmaxCurr = integer(jo, "maxCurr");
        w.softStartCurr = integer(jo, "ssCurr");
        w.rstDlyCurr = integer(jo, "rdCurr");
        w.offsCurr = short(ConfigConversion::toInteger(text(jo, "offsCurr")));
        qDebug() << "m_confOffsetCurr is: " << w.offsCurr;
        w.dimSlewRate = integer(jo, "dimSlewRate");
        w.thermalStbyDly = integer(jo, "tsStbDly");
        w.dimmerStbyDly = integer(jo, "dimStbDly");
    }
    configure();
}

void NUVGUI::configure()
{
    qDebug() << "configure started";
    if (m_display->oprCurr() == 0)
        return;
    m_pingTimer->stop();
    // a new run replaces one waiting out its family's pause
    m_nfcWaitTimer->stop();
    WriteValues &w = m_writeValues;
    if (!m_allowedToEditEngParams) {
        w.takeEngineeringValues(*m_display);
        if (!m_cvAware)
            w.confLowMaxVolt = m_display->lowmaxVolt();
    }
    m_whatshappening = Programming;
    m_writeStep = 1;
    setReadingProgramming(QStringLiteral("PROGRAMMING"));
    if (!m_nfcFixPending) {
        m_reportFile = QStringLiteral("Programming Connected Driver");
        emit reportFileChanged(m_reportFile);
        setNotificationColor(QStringLiteral("blue"));
        m_notification = 0;
        emit notificationChanged(0);
    }
    emit m_display->parametersChanged();

    const GroupPayloads::Current current = w.currentGroup();
    if (m_cvAware) {
        if (w.confOprVolt > w.himaxVolt)
            w.confOprVolt = w.himaxVolt;
        if (w.confLowMaxVolt > w.confOprVolt)
            w.confLowMaxVolt = w.confOprVolt;
    } else {
        w.confOprVolt = w.confRange < 2 ? w.confLowMaxVolt : w.himaxVolt;
    }
    // every run starts by making sure the driver there is the one read
    m_identityConfirmed = false;
    m_programmedBarcode = m_readBarcode;
    sendWrite(DriverCommand::WRITECURRENT, GroupPayloads::encode(current));
    if (m_softStartWrong || m_allowedToEditEngParams)
        m_writeStep = 8;
    else
        m_writeStep = m_ntcAware ? 2 : 3;

    ConfigRecord &rec = m_configRecord;
    rec.setOprCurr(w.confOprCurr);
    rec.setOprVolt(w.confOprVolt);
    rec.setRange(w.confRange);
    rec.setNtcFunc(w.confNtcFunc);
    rec.setNtcRel(w.confNtcRel);
    rec.setNtcTop(w.confNtcTop);
    rec.setNtcBot(w.confNtcBot);
    rec.setNtcMin(w.confNtcMin);
    rec.setXferAnalogFunctionNum(w.confXferAnalogFunctionNum);
    rec.setXferAnalogOutputMin(w.confXferAnalogOutputMin);
    rec.setXferAnalogSetpointMin(w.confXferAnalogSetpointMin);
    rec.setXferAnalogSetpointMax(w.confXferAnalogSetpointMax);
    rec.setXferAnalogShutdownOff(w.confXferAnalogShutdownOff);
    rec.setXferAnalogShutdownOn(w.confXferAnalogShutdownOn);
    rec.setXferTriacFunctionNum(w.confXferTriacFunctionNum);
    rec.setXferTriacOutputMin(w.confXferTriacOutputMin);
    rec.setXferTriacSetpointMin(w.confXferTriacSetpointMin);
    rec.setXferTriacSetpointMax(w.confXferTriacSetpointMax);
    rec.setXferTriacShutdownOff(w.confXferTriacShutdownOff);
    rec.setXferTriacShutdownOn(w.confXferTriacShutdownOn);
    emit stockConfigValuesChanged();
}

void NUVGUI::fixNFCWrong()
{
    m_nfcFixPending = true;
    qDebug() << "fixNFC wrong emitted";
    m_writeValues.takeAll(*m_display);
    m_allowedToEditEngParams = true;
    configure();
}

quint64 NUVGUI::verifyProgramming()
{
    return ProgrammingCheck::verify(m_writeValues, *m_display, &m_duplicateBarcodeFlag,
                                    &m_mismatch);
}
