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

// These getters read back from m_configRecord, which configure() fills with the values last
// planned for writing. They do not read the driver.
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

// The setters only change the pending write values in m_run, and nothing is sent here. configure()
// later passes these values through the family's rules, so a value set here may change before it
// is written.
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

// Unlike the other setters, a range change starts programming at once, as an editor program.
void NUVGUI::setConfRange(ushort v)
{
    m_run.values().confRange = v;
    configure(true);
}

void NUVGUI::configNextDriver()
{
    // Configures with the lot's configuration object, going through the same checks as a chosen
    // configuration.
    configDriver(lot().config());
}

namespace
{
// A missing key or a non-string value gives an empty string.
QString text(const QJsonObject &jo, const char *key)
{
    return jo.value(QLatin1String(key)).toString();
}
} // namespace

// Checks run in this order: model match, Factory engineering, lot held, lot paused, lot closing
// and a fixture place. Each refusal returns before any value is planned, and only the non-Factory
// case returns without telling the operator.
void NUVGUI::configDriver(QJsonObject jo)
{
    const QString type = ConfigText::normaliseModel(text(jo, "type"));
    // Cleared for each driver, so the flag from verifyProgramming belongs to the current one.
    m_duplicateBarcodeFlag = false;
    if (lot().running())
        checkPriorRecord();

    if (m_display->modelNumber() != type) {
        tellOperator(OperatorNotice::Kind::WrongModel, {type, m_display->modelNumber()});
        markNotice(NoticeRule::Kind::DriverVerdict, driverIdentity());
        // If the model is wrong and the lot quantity is zero, the lot ends and the run is refused.
        // Otherwise the views are told the stock values are invalid, and the lot goes on.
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
        tellOperator(OperatorNotice::Kind::WaitsForResume, {lot().id()});
        return;
    }
    if (lot().running() && lot().paused() == 1 && !fixture().isEmpty()) {
        // the lead asks whether to abort: no fixture writes a driver meanwhile
        m_waitsForResume = true;
        tellOperator(OperatorNotice::Kind::PausedWaits, {lot().id()});
        return;
    }
    // Cleared only once neither wait applies, so a call made after resuming goes on past this
    // point.
    m_waitsForResume = false;
    if (lot().running() && m_lotRun->places().closing()) {
        // aborted: it ends once the drivers being written have their verdicts
        tellOperator(OperatorNotice::Kind::LotClosing, {lot().id()});
        return;
    }
    // The claim is the last check, so a place is taken only when every earlier check has passed. A
    // refused claim is also announced through lotPlaceRefused.
    if (lot().running() && !m_lotRun->places().claim(fixture())) {
        // the passes and the drivers on the other fixtures fill the lot already
        tellOperator(OperatorNotice::Kind::LotFilled, {lot().id()});
        emit lotPlaceRefused();
        return;
    }

    qCDebug(lcController) << "m_allowedToEditEngParams is: "
                          << (m_allowedToEditEngParams ? "true" : "false");
    // The planned values replace every pending write value. configure() then plans them again as a
    // non-editor write.
    m_run.values() = writePlan(jo).values;
    if (m_allowedToEditEngParams)
        qCDebug(lcController) << "m_confOffsetCurr is: " << m_run.values().offsCurr;
    configure();
}

WritePlan::Plan NUVGUI::writePlan(const QJsonObject &jo) const
{
    // Plans from a configuration object with the shown driver and the family. runChoice(false)
    // marks the write as not started from the editor.
    return WritePlan::plan(jo, *m_display, m_family, runChoice(false));
}

// Bundles the flags that shape a plan: whether engineering values may be edited, whether the soft
// start was found wrong, and whether an editor started the write.
WritePlan::Choice NUVGUI::runChoice(bool editorProgram) const
{
    WritePlan::Choice c;
    c.engineeringValues = m_allowedToEditEngParams;
    c.softStartWrong = m_cycle.softStartWrong();
    c.editorProgram = editorProgram;
    return c;
}

void NUVGUI::configure(bool editorProgram)
{
    qCDebug(lcController) << "configure started";
    // Returns before programming begins when the shown driver reports zero operating current. In
    // that case no values are planned and the record keeps its old values.
    if (m_display->oprCurr() == 0)
        return;
    m_channel->beginProgramming();
    // While an NFC fix is pending, the driver identity, the start event and the Programming notice
    // from the first pass are kept.
    if (!m_run.nfcFixPending()) {
        m_programmedDriver = driverIdentity();
        noticeEvent(NoticeRule::Event::ProgramStarts);
        tellOperator(OperatorNotice::Kind::Programming);
    }
    emit m_display->parametersChanged();

    // the values as they stand (configuration, editor or NFC fix), with the family's rules
    WriteValues &w = m_run.values();
    // Plans again from the pending values rather than from JSON, so editor changes and NFC-fix
    // values also pass the family's rules. The plan also decides whether the soft start is
    // written.
    const WritePlan::Plan plan = WritePlan::plan(w, *m_display, m_family, runChoice(editorProgram));
    w = plan.values;
    m_channel->startWriting(plan.withSoftStart);

    // The record mirrors every planned value. It feeds the conf getters above and is announced
    // through stockConfigValuesChanged.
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
    // Runs before configure(), whose programming-start steps depend on nfcFixPending. Every
    // pending value is then taken from the shown driver.
    m_run.beginNfcFix();
    qCDebug(lcController) << "fixNFC wrong emitted";
    m_run.values().takeAll(*m_display);
    // Not reset here, so plans made after the fix also allow engineering values.
    m_allowedToEditEngParams = true;
    configure();
}

quint64 NUVGUI::verifyProgramming()
{
    // Checks the verification read against the pending values and may set m_duplicateBarcodeFlag.
    // configDriver clears that flag for the next driver.
    return m_run.verify(*m_display, &m_duplicateBarcodeFlag);
}
