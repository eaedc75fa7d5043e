// Configuring a driver: the values to write, the entries that fill them and
// the check of the verification read.
#include "nuvgui.h"

#include "configtext.h"
#include "drivercommand.h"
#include "drivermessage.h"
#include "driverparameters.h"
#include "grouppayloads.h"
#include "logcategories.h"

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
    m_run.values().confOprCurr = v;
}
void NUVGUI::setConfOprVolt(ushort v)
{
    m_run.values().confOprVolt = v;
}
void NUVGUI::setConfLowMaxVolt(ushort v)
{
    m_run.values().confLowMaxVolt = v;
}
void NUVGUI::setConfNtcFunc(ushort v)
{
    m_run.values().confNtcFunc = v;
}
void NUVGUI::setConfNtcRel(ushort v)
{
    m_run.values().confNtcRel = v;
}
void NUVGUI::setConfNtcTop(ushort v)
{
    m_run.values().confNtcTop = v;
}
void NUVGUI::setConfNtcBot(ushort v)
{
    m_run.values().confNtcBot = v;
}
void NUVGUI::setConfNtcMin(ushort v)
{
    m_run.values().confNtcMin = v;
}
void NUVGUI::setConfXferAnalogFunctionNum(uint v)
{
    m_run.values().confXferAnalogFunctionNum = v;
}
void NUVGUI::setConfXferAnalogOutputMin(uint v)
{
    m_run.values().confXferAnalogOutputMin = v;
}
void NUVGUI::setConfXferAnalogSetpointMin(uint v)
{
    m_run.values().confXferAnalogSetpointMin = v;
}
void NUVGUI::setConfXferAnalogSetpointMax(uint v)
{
    m_run.values().confXferAnalogSetpointMax = v;
}
void NUVGUI::setConfXferAnalogShutdownOff(uint v)
{
    m_run.values().confXferAnalogShutdownOff = v;
}
void NUVGUI::setConfXferAnalogShutdownOn(uint v)
{
    m_run.values().confXferAnalogShutdownOn = v;
}
void NUVGUI::setConfXferTriacFunctionNum(uint v)
{
    m_run.values().confXferTriacFunctionNum = v;
}
void NUVGUI::setConfXferTriacOutputMin(uint v)
{
    m_run.values().confXferTriacOutputMin = v;
}
void NUVGUI::setConfXferTriacSetpointMin(uint v)
{
    m_run.values().confXferTriacSetpointMin = v;
}
void NUVGUI::setConfXferTriacSetpointMax(uint v)
{
    m_run.values().confXferTriacSetpointMax = v;
}
void NUVGUI::setConfXferTriacShutdownOff(uint v)
{
    m_run.values().confXferTriacShutdownOff = v;
}
void NUVGUI::setConfXferTriacShutdownOn(uint v)
{
    m_run.values().confXferTriacShutdownOn = v;
}

void NUVGUI::setConfRange(ushort v)
{
    m_run.values().confRange = v;
    configure(true);
}

void NUVGUI::configNextDriver()
{
    configDriver(lot().config());
}

namespace
{
QString text(const QJsonObject &jo, const char *key)
{
    return jo.value(QLatin1String(key)).toString();
}
} // namespace

void NUVGUI::configDriver(QJsonObject jo)
{
    const QString type = ConfigText::normaliseModel(text(jo, "type"));
    m_duplicateBarcodeFlag = false;
    if (lot().running())
        checkPriorRecord();

    if (m_display->modelNumber() != type) {
        setReportFile(QStringLiteral("Incompatible driver or No driver found!\nRequested to "
                                     "configure %1\nActual connected Driver is %2")
                          .arg(type, m_display->modelNumber()));
        markNotice(NoticeRule::Kind::DriverVerdict, driverIdentity());
        setNotificationColor(QStringLiteral("red"));
        emit notificationChanged(20);
        if (lot().quantity() == 0) {
            lot().end();
            m_run.refuse();
        } else {
            emit invalidStockConfigValues();
        }
        return;
    }
    if (text(jo, "engineering") != QLatin1String("Factory"))
        return;
    if (lot().running() && lot().held()) {
        // what the lot owes is not kept yet: no fixture writes another driver
        m_waitsForResume = true;
        tellOperator(QStringLiteral("red"),
                     QStringLiteral("Lot - %1 is paused: the last driver's record could not be "
                                    "kept. This driver is programmed once the lot goes on.")
                         .arg(lot().id()));
        return;
    }
    if (lot().running() && lot().paused() == 1 && !m_fixture.isEmpty()) {
        // the lead asks whether to abort: no fixture writes a driver meanwhile
        m_waitsForResume = true;
        tellOperator(QStringLiteral("orange"),
                     QStringLiteral("Lot - %1 is paused: this driver is programmed once the lot "
                                    "goes on.")
                         .arg(lot().id()));
        return;
    }
    m_waitsForResume = false;
    if (lot().running() && !m_gang->claim(m_fixture)) {
        // the passes and the drivers on the other fixtures fill the lot already
        tellOperator(QStringLiteral("orange"),
                     QStringLiteral("Lot - %1 is filled by the drivers on the other fixtures: "
                                    "this driver is not programmed.\nPlease remove driver.")
                         .arg(lot().id()));
        emit lotPlaceRefused();
        return;
    }

    qCDebug(lcController) << "m_allowedToEditEngParams is: "
                          << (m_allowedToEditEngParams ? "true" : "false");
    using DriverValues::Origin;
    WriteValues &w = m_run.values();
    // operating current, range, NTC and transfer values always come from the configuration
    ConfigText::takeValues(jo, w, Origin::Setting);
    if (!m_allowedToEditEngParams) {
        // the driver keeps its engineering values and its voltage for the range
        w.confOprVolt = w.confRange == 2 ? m_display->himaxVolt() : m_display->lowmaxVolt();
        w.takeEngineeringValues(*m_display);
        w.confLowMaxVolt = m_display->lowmaxVolt();
        if (m_family.cvAware)
            ConfigText::takeValues(jo, w, Origin::Voltage);
    } else {
        ConfigText::takeValues(jo, w, Origin::Voltage);
        ConfigText::takeValues(jo, w, Origin::Engineering);
        qCDebug(lcController) << "m_confOffsetCurr is: " << w.offsCurr;
    }
    configure();
}

void NUVGUI::configure(bool editorProgram)
{
    qCDebug(lcController) << "configure started";
    if (m_display->oprCurr() == 0)
        return;
    m_pingTimer->stop();
    // a new run replaces one waiting out its family's pause
    m_nfcWaitTimer->stop();
    WriteValues &w = m_run.values();
    if (!m_allowedToEditEngParams) {
        w.takeEngineeringValues(*m_display);
        if (!m_family.cvAware)
            w.confLowMaxVolt = m_display->lowmaxVolt();
    }
    m_whatshappening = Programming;
    m_cycle.cancelCorrection(); // a programming run replaces any correction of the read
    setReadingProgramming(QStringLiteral("PROGRAMMING"));
    if (!m_run.nfcFixPending()) {
        m_programmedDriver = driverIdentity();
        noticeEvent(NoticeRule::Event::ProgramStarts);
        setReportFile(QStringLiteral("Programming Connected Driver"));
        setNotificationColor(QStringLiteral("blue"));
        m_notification = 0;
        emit notificationChanged(0);
    }
    emit m_display->parametersChanged();

    if (m_family.cvAware) {
        if (w.confOprVolt > w.himaxVolt)
            w.confOprVolt = w.himaxVolt;
        if (w.confLowMaxVolt > w.confOprVolt)
            w.confLowMaxVolt = w.confOprVolt;
    } else {
        w.confOprVolt = w.confRange < 2 ? w.confLowMaxVolt : w.himaxVolt;
    }
    // The soft-start group carries the range and the minimum output as well,
    // and a driver may keep its own copy of them there: the editor's program
    // writes it too, with the driver's engineering values as read.
    const bool softStart = m_cycle.softStartWrong() || m_allowedToEditEngParams || editorProgram;
    carryOut(m_run.start(m_family, m_diodeDrop, softStart, lot().running(), readDriver()));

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
    m_run.beginNfcFix();
    qCDebug(lcController) << "fixNFC wrong emitted";
    m_run.values().takeAll(*m_display);
    m_allowedToEditEngParams = true;
    configure();
}

quint64 NUVGUI::verifyProgramming()
{
    return m_run.verify(*m_display, &m_duplicateBarcodeFlag);
}
