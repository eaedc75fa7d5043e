// Firmware upgrade of the connected driver through its bootloader.
#include "fixturecontroller.h"

#include "driverparameters.h"
#include "logcategories.h"
#include "tulnuvsettings.h"
#include "tulserial.h"
#include "updatefirmware.h"
#include "userdialogs.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <memory>

namespace
{
constexpr int UpgradeWatchIntervalMs = 30000;
// how long the upgraded unit is waited for to tell its new firmware
constexpr int UpgradeReadBackMs = 20000;
const char kJumpRequest[] = {char(0x7B), char(0xD8), char(0xCE), char(0x34),
                             char(0x12), char(0x12), char(0xBC)};
} // namespace

QString FixtureController::upgradeFailureText(const QUrl &fileName) const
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

int FixtureController::updateUnitFirmware(const QUrl &fileName)
{
    // the whole file is judged before the driver is sent to its bootloader:
    // a refused file leaves it running and connected
    // the verdict on an earlier upgrade is not this one's
    noticeEvent(NoticeRule::Event::UpgradeStarts);
    m_upgradeRecorded = -1; // an earlier upgrade's record is not this one's
    m_upgradeRecordWhy.clear();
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
    // the unit as it was, for its upgrade record, before the fall clears it
    UpgradeRecord record;
    if (wasConnected == 2) {
        record.barcode = m_display->barcode();
        record.firmwareBefore = m_display->frmVersion();
    }
    m_channel->setStatus(1);
    m_run.upgrading(true);
    m_cycle.cancelCorrection();
    m_channel->stopProbes();

    if (wasConnected == 2) {
        // the running firmware starts its bootloader on this request
        m_channel->link()->writeRaw(QByteArray(kJumpRequest, sizeof kJumpRequest));
        m_channel->link()->flushOut();
        QThread::msleep(1000);
    }
    m_channel->stopProbes();
    m_channel->setProbeInterval(UpgradeWatchIntervalMs);
    m_channel->link()->closePort();
    // a fixture's unit is on the fixture's own port, whatever the settings name
    if (!m_channel->knownPort().isEmpty())
        m_channel->setKnownPort(fixture().isEmpty() ? m_settings->serialPort() : fixture());
    m_display->clear();

    int outcome = 1;
    m_upgradeResult = -1;
    if (UpdateFirmware::readyToProgram()) {
        m_channel->link()->closePort();
        emit firmwareUpgradeRunning(true);
        const int code = m_updater->upgradeFirmware(fileName, m_channel->knownPort());
        m_upgradeResult = code;
        qCDebug(lcController) << "firmware upgrade result" << code;
        // a stop held back meanwhile may end the program now: the box need not wait
        emit firmwareUpgradeRunning(false);
        if (code != UpdateFirmware::Programmed)
            tellOperator(OperatorNotice::Kind::UpgradeFailed,
                         {UpdateFirmware::resultText(code), upgradeFailureText(fileName)});
        if (wasConnected == 2 || m_updater->bootloaderAnswered() ||
            m_updater->unitLeft() != UpdateFirmware::UnitLeft::Untouched) {
            record.port = m_channel->knownPort();
            record.image = QFileInfo(UpdateFirmware::localPath(fileName)).fileName();
            record.imageSha256 = QString::fromLatin1(
                QCryptographicHash::hash(m_updater->image(), QCryptographicHash::Sha256).toHex());
            record.result = code;
            record.verdict = code == UpdateFirmware::Programmed ? QStringLiteral("verified")
                                                                : UpdateFirmware::resultText(code);
            keepUpgradeRecord(record, code == UpdateFirmware::Programmed);
        }
        UserDialogs::instance()->messageBox(
            QMessageBox::NoIcon, QStringLiteral("Programming Results"),
            UpdateFirmware::resultBoxText(code), UpdateFirmware::resultText(code), QMessageBox::Ok);
        outcome = code == UpdateFirmware::Programmed ? 1 : 0;
    }

    // a fixture watches its own port again
    m_channel->setKnownPort(fixture());
    m_run.upgrading(false);
    m_channel->setProbeInterval(m_channel->probePeriod());
    m_channel->startProbes();
    emit firmwareUpgradeEnded(m_upgradeResult);
    return outcome;
}

void FixtureController::keepUpgradeRecord(UpgradeRecord record, bool readBack)
{
    record.recordedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // durable before the result is told; what the started unit says comes after
    QString why;
    const bool stored = m_stationRecords->recordUpgrade(record, &why);
    m_upgradeRecorded = stored ? 1 : 0;
    m_upgradeRecordWhy = why;
    if (!stored) {
        tellOperator(OperatorNotice::Kind::SaveFailed, {QStringLiteral("Upgrade record"), why});
        return;
    }
    if (!readBack)
        return;
    // the new firmware as the unit tells it once started, read like any driver;
    // a unit that never answers again keeps its record without it
    auto afterRead = std::make_shared<QMetaObject::Connection>();
    *afterRead = connect(
        this, &FixtureController::driverReadDone, this, [this, record, afterRead]() mutable {
            disconnect(*afterRead);
            const QString barcode = m_display->barcode();
            if (record.barcode.isEmpty())
                record.barcode = barcode;
            if (barcode == record.barcode)
                record.firmwareAfter = m_display->frmVersion();
            else
                record.verdict += QStringLiteral("; another driver answered after the upgrade: "
                                                 "the new firmware was not read");
            m_stationRecords->completeUpgrade(record);
        });
    QTimer::singleShot(UpgradeReadBackMs, this, [this, afterRead] { disconnect(*afterRead); });
}

int FixtureController::upgradeRecordKept(QString *why) const
{
    if (why)
        *why = m_upgradeRecordWhy;
    return m_upgradeRecorded;
}

bool FixtureController::sendToBootloader()
{
    if (constatus() != 2)
        return false;
    m_channel->setStatus(1);
    m_run.upgrading(true);
    m_cycle.cancelCorrection();
    m_channel->stopProbes();
    // the running firmware starts its bootloader on this request
    m_channel->link()->writeRaw(QByteArray(kJumpRequest, sizeof kJumpRequest));
    m_channel->link()->flushOut();
    m_channel->link()->closePort();
    return true;
}

void FixtureController::bootloaderReleased()
{
    m_run.upgrading(false);
    m_channel->setProbeInterval(m_channel->probePeriod());
    m_channel->startProbes();
}
