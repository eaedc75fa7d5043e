// Firmware upgrade of the connected driver through its bootloader.
#include "nuvgui.h"

#include "driverparameters.h"
#include "logcategories.h"
#include "tulnuvsettings.h"
#include "tulserial.h"
#include "updatefirmware.h"
#include "userdialogs.h"

#include <QThread>
#include <QTimer>

namespace
{
constexpr int UpgradeWatchIntervalMs = 30000;
const char kJumpRequest[] = {char(0x7B), char(0xD8), char(0xCE), char(0x34),
                             char(0x12), char(0x12), char(0xBC)};
} // namespace

void NUVGUI::setUpgradeFile(QUrl u)
{
    m_upgradeFile = u;
    emit upgradeFileChanged();
}

QString NUVGUI::upgradeFailureText(const QUrl &fileName) const
{
    // what to do with the unit, after the result's own words
    QString text;
    const QString port = m_updater->portName();
    switch (m_updater->unitLeft()) {
    case UpdateFirmware::UnitLeft::InBootloader:
        text +=
            QStringLiteral(" The unit stays in its bootloader, its firmware not started: keep it "
                           "powered and recover it with: nuvctl upgrade %1 --port %2 "
                           "--bootloader")
                .arg(UpdateFirmware::localPath(fileName), port);
        break;
    case UpdateFirmware::UnitLeft::AfterPowerCycle:
        text += QStringLiteral(" Cycle the unit's power and upgrade it again: its flash is erased, "
                               "so only its bootloader answers: nuvctl upgrade %1 --port %2 "
                               "--bootloader")
                    .arg(UpdateFirmware::localPath(fileName), port);
        break;
    case UpdateFirmware::UnitLeft::Untouched:
    case UpdateFirmware::UnitLeft::Started:
        if (!m_updater->portError().isEmpty())
            text += QStringLiteral(" Port %1 not opened: %2.").arg(port, m_updater->portError());
        else if (!m_updater->bootloaderAnswered())
            text += QStringLiteral(" No bootloader answered on %1.").arg(port);
        break;
    }
    return text;
}

int NUVGUI::updateUnitFirmware(QUrl fileName)
{
    // the whole file is judged before the driver is sent to its bootloader:
    // a refused file leaves it running and connected
    // the verdict on an earlier upgrade is not this one's
    noticeEvent(NoticeRule::Event::UpgradeStarts);
    QString why;
    const int checked = m_updater->checkFile(fileName, &why);
    if (checked != UpdateFirmware::Programmed) {
        m_upgradeResult = checked;
        // the file's own reason; the code's general text only when there is none
        tellOperator(OperatorNotice::Kind::UpgradeRefused,
                     {UpdateFirmware::localPath(fileName),
                      why.isEmpty() ? UpdateFirmware::resultText(checked) : why});
        markNotice(NoticeRule::Kind::UpgradeVerdict, driverIdentity());
        emit firmwareUpgradeEnded(m_upgradeResult);
        return 0;
    }

    const short wasConnected = constatus();
    setConstatus(1);
    m_run.upgrading(true);
    m_cycle.cancelCorrection();
    m_pingTimer->stop();

    if (wasConnected == 2) {
        // the running firmware starts its bootloader on this request
        m_serial->writeRaw(QByteArray(kJumpRequest, sizeof kJumpRequest));
        m_serial->flushOut();
        QThread::msleep(1000);
    }
    m_pingTimer->stop();
    m_pingTimer->setInterval(UpgradeWatchIntervalMs);
    m_serial->closePort();
    // a fixture's unit is on the fixture's own port, whatever the settings name
    if (!m_lastKnownPort.isEmpty())
        m_lastKnownPort = m_fixture.isEmpty() ? m_settings->serialPort() : m_fixture;
    m_display->clear();

    int outcome = 1;
    m_upgradeResult = -1;
    if (UpdateFirmware::readyToProgram()) {
        m_serial->closePort();
        emit firmwareUpgradeRunning(true);
        const int code = m_updater->upgradeFirmware(fileName, m_lastKnownPort);
        m_upgradeResult = code;
        qCDebug(lcController) << "firmware upgrade result" << code;
        // a stop held back meanwhile may end the program now: the box need not wait
        emit firmwareUpgradeRunning(false);
        if (code != UpdateFirmware::Programmed)
            tellOperator(OperatorNotice::Kind::UpgradeFailed,
                         {UpdateFirmware::resultText(code), upgradeFailureText(fileName)});
        UserDialogs::instance()->messageBox(
            QMessageBox::NoIcon, QStringLiteral("Programming Results"),
            UpdateFirmware::resultBoxText(code), UpdateFirmware::resultText(code), QMessageBox::Ok);
        outcome = code == UpdateFirmware::Programmed ? 1 : 0;
    }

    // a fixture watches its own port again
    m_lastKnownPort = m_fixture;
    m_run.upgrading(false);
    m_pingTimer->setInterval(m_pingTimerValue);
    m_pingTimer->start();
    emit firmwareUpgradeEnded(m_upgradeResult);
    return outcome;
}

bool NUVGUI::sendToBootloader()
{
    if (constatus() != 2)
        return false;
    setConstatus(1);
    m_run.upgrading(true);
    m_cycle.cancelCorrection();
    m_pingTimer->stop();
    // the running firmware starts its bootloader on this request
    m_serial->writeRaw(QByteArray(kJumpRequest, sizeof kJumpRequest));
    m_serial->flushOut();
    m_serial->closePort();
    return true;
}

void NUVGUI::bootloaderReleased()
{
    m_run.upgrading(false);
    m_pingTimer->setInterval(m_pingTimerValue);
    m_pingTimer->start();
}
