// Configuring a driver: the values to write, the entries that fill them and
// the check of the verification read.
#include "fixturecontroller.h"

#include "configtext.h"
#include "drivercommand.h"
#include "drivermessage.h"
#include "driverparameters.h"
#include "grouppayloads.h"
#include "logcategories.h"

#include <QTimer>

// Runs the lot's stored configuration through the same checks as the first driver of the lot, so
// each following driver is checked against the model, the engineering mode and the lot's places
// again.
void FixtureController::configNextDriver()
{
    configDriver(lot().config());
}

namespace
{
// A key that is missing or does not hold a string gives an empty QString, which the callers treat
// as not matching.
QString text(const QJsonObject &jo, const char *key)
{
    return jo.value(QLatin1String(key)).toString();
}
} // namespace

void FixtureController::configDriver(QJsonObject jo)
{
    const QString type = ConfigText::normaliseModel(text(jo, "type"));
    // Cleared before the prior record check so that a duplicate flag raised for an earlier driver
    // does not stand for this one.
    m_duplicateBarcodeFlag = false;
    if (lot().running())
        checkPriorRecord();

    // A wrong model writes nothing. A lot of quantity 0 is ended and the run refused, while a lot
    // with a quantity only signals invalid values and stays open.
    if (m_display->modelNumber() != type) {
        tellOperator(OperatorNotice::Kind::WrongModel, {type, m_display->modelNumber()});
        markNotice(NoticeRule::Kind::DriverVerdict, driverIdentity());
        if (lot().quantity() == 0) {
            lot().end();
            m_run.refuse();
        } else {
            emit invalidStockConfigValues();
        }
        return;
    }
    // Only a configuration whose engineering value is exactly "Factory" goes on. Any other value,
    // a missing key included, returns here without telling the operator.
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
    // Cleared only once both waiting gates have passed. The closing and filled refusals below
    // leave it false, so a later resume does not write this driver.
    m_waitsForResume = false;
    if (lot().running() && m_lotRun->places().closing()) {
        // aborted: it ends once the drivers being written have their verdicts
        tellOperator(OperatorNotice::Kind::LotClosing, {lot().id()});
        return;
    }
    // The place is claimed only after the closing check, so an aborting lot never takes a new
    // place.
    if (lot().running() && !m_lotRun->places().claim(fixture())) {
        // the passes and the drivers on the other fixtures fill the lot already
        tellOperator(OperatorNotice::Kind::LotFilled, {lot().id()});
        emit lotPlaceRefused();
        return;
    }

    qCDebug(lcController) << "m_allowedToEditEngParams is: "
                          << (m_allowedToEditEngParams ? "true" : "false");
    // These values are planned from the JSON. configure() plans them once more from the stored
    // values before writing them.
    m_run.values() = writePlan(jo).values;
    if (m_allowedToEditEngParams)
        qCDebug(lcController) << "m_confOffsetCurr is: " << m_run.values().offsCurr;
    configure();
}

WritePlan::Plan FixtureController::writePlan(const QJsonObject &jo) const
{
    return WritePlan::plan(jo, *m_display, m_family, runChoice(false));
}

// Gathers the three switches the plan obeys. The engineering choice comes from
// m_allowedToEditEngParams, which fixNFCWrong sets and other fixtures copy from the lot's starter.
WritePlan::Choice FixtureController::runChoice(bool editorProgram) const
{
    WritePlan::Choice c;
    c.engineeringValues = m_allowedToEditEngParams;
    c.softStartWrong = m_cycle.softStartWrong();
    c.editorProgram = editorProgram;
    return c;
}

void FixtureController::configure(bool editorProgram)
{
    qCDebug(lcController) << "configure started";
    // With an operating current of 0 on the display, nothing is started: no programming begins, no
    // notice is given and no signal is emitted.
    if (m_display->oprCurr() == 0)
        return;
    m_channel->beginProgramming();
    // During an NFC fix the driver identity and the start notice from the first write are kept, so
    // the fix is not counted as a new programming.
    if (!m_run.nfcFixPending()) {
        m_programmedDriver = driverIdentity();
        noticeEvent(NoticeRule::Event::ProgramStarts);
        tellOperator(OperatorNotice::Kind::Programming);
    }
    emit m_display->parametersChanged();

    // the values as they stand (configuration, editor or NFC fix), with the family's rules
    WriteValues &w = m_run.values();
    // The values are planned again here because they may come from the editor or an NFC fix rather
    // than the JSON. The family's rules then apply to every path before anything is written.
    const WritePlan::Plan plan = WritePlan::plan(w, *m_display, m_family, runChoice(editorProgram));
    w = plan.values;
    m_channel->startWriting(plan.withSoftStart);

    // The record is filled from the values after the plan has adjusted them, so it matches what
    // startWriting sends.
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

void FixtureController::fixNFCWrong()
{
    m_run.beginNfcFix();
    qCDebug(lcController) << "fixNFC wrong emitted";
    // All values are taken from the display, and engineering values are allowed so the plan keeps
    // them. The flag stays true after this call.
    m_run.values().takeAll(*m_display);
    m_allowedToEditEngParams = true;
    configure();
}

quint64 FixtureController::verifyProgramming()
{
    // The result is the verdict code used by the log rows, and it may set m_duplicateBarcodeFlag
    // through the pointer.
    return m_run.verify(*m_display, &m_duplicateBarcodeFlag);
}
