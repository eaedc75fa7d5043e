// nuvctl upgrade: the controller's firmware upgrade, its boxes answered by
// the options and its progress on the progress stream.
#include "nuvctlrunner.h"

#include "devicelock.h"
#include "headlessdialogs.h"
#include "nuvctlexit.h"
#include "nuvctloutput.h"
#include "nuvgui.h"
#include "updatefirmware.h"
#include "userdialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <csignal>

namespace
{
// A unit in its bootloader answers at once: one that does not runs its firmware.
constexpr int BootloaderSyncLimitMs = 3000;

QString signalName(int signum)
{
    switch (signum) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signum);
    }
}
} // namespace

void NuvctlRunner::noteDeferredStop(int signum)
{
    if (m_deferredStop == 0)
        m_deferredStop = signum;
}

void NuvctlRunner::runUpgrade()
{
    // an unreadable file is found before the driver is sent to its bootloader
    const QFileInfo info(m_options.file);
    QFile file(m_options.file);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        fail(NuvctlExit::FileUnreadable,
             QStringLiteral("%1: %2").arg(m_options.file,
                                          !info.exists()   ? QStringLiteral("does not exist")
                                          : !info.isFile() ? QStringLiteral("is not a regular file")
                                                           : file.errorString()));
        return;
    }
    file.close();
    // so is a file that holds no image fit to program
    UpdateFirmware check;
    QString why;
    if (check.checkFile(QUrl::fromLocalFile(info.absoluteFilePath()), &why) !=
        UpdateFirmware::Programmed) {
        fail(NuvctlExit::FileUnreadable, QStringLiteral("%1: %2").arg(m_options.file, why));
        return;
    }
    if (m_options.bootloader) {
        upgradeInBootloader();
        return;
    }
    whenDriverRead([this] {
        // the upgrade blocks: let the read's last signals settle first
        QTimer::singleShot(0, this, &NuvctlRunner::upgradeDriver);
    });
}

void NuvctlRunner::upgradeInBootloader()
{
    QJsonObject result{{"port", m_options.port}};
    if (existingPorts({m_options.port}).isEmpty()) {
        fail(NuvctlExit::NoAdapter, QStringLiteral("no serial port %1").arg(m_options.port));
        return;
    }
    if (refuseUnusablePorts({m_options.port}))
        return;
    {
        // the bootloader's line held by another station is not touched
        DeviceLock probe;
        if (probe.lock(m_options.port) == DeviceLock::Taken) {
            portTaken({m_options.port});
            return;
        }
    }
    m_out->progress(QStringLiteral("upgrading the unit in its bootloader on %1 from %2...")
                        .arg(m_options.port, m_options.file));
    m_dialogs->clearDeclined();
    if (!UpdateFirmware::readyToProgram()) {
        result.insert(QStringLiteral("upgradeResult"), -1);
        result.insert(QStringLiteral("message"), m_dialogs->declined().join(QLatin1Char('\n')));
        finish(NuvctlExit::NeedsYes, result, QString());
        return;
    }
    emit firmwareUpgradeRunning(true);
    UpdateFirmware updater;
    updater.setSyncLimitMs(BootloaderSyncLimitMs);
    const int upgrade = updater.upgradeFirmware(
        QUrl::fromLocalFile(QFileInfo(m_options.file).absoluteFilePath()), m_options.port);
    emit firmwareUpgradeRunning(false);
    // no jump was asked for: "failed to jump" would mislead
    QString why;
    if (upgrade == UpdateFirmware::NoBootloader && !updater.portError().isEmpty())
        why = QStringLiteral("%1 not opened: %2").arg(m_options.port, updater.portError());
    else if (upgrade == UpdateFirmware::NoBootloader && !updater.bootloaderAnswered())
        why = QStringLiteral("no bootloader answered; is the unit running its firmware? try "
                             "without --bootloader");
    UserDialogs::instance()->messageBox(QMessageBox::NoIcon, QStringLiteral("Programming Results"),
                                        UpdateFirmware::resultBoxText(upgrade),
                                        why.isEmpty() ? UpdateFirmware::resultText(upgrade) : why,
                                        QMessageBox::Ok);
    finishUpgrade(result, upgrade, QStringLiteral("unit on %1").arg(m_options.port), updater,
                  m_options.port, why);
}

void NuvctlRunner::finishUpgrade(QJsonObject result, int upgrade, const QString &unit,
                                 const UpdateFirmware &updater, const QString &port,
                                 const QString &why)
{
    const QString text = why.isEmpty() ? UpdateFirmware::resultText(upgrade) : why;
    result.insert(QStringLiteral("upgradeResult"), upgrade);
    result.insert(QStringLiteral("upgradeText"), text);
    QString message;
    int code = NuvctlExit::Success;
    if (upgrade != UpdateFirmware::Programmed) {
        code = NuvctlExit::UpgradeFailed;
        message = QStringLiteral("upgrade failed (%1): %2").arg(upgrade).arg(text);
        // a box on the way (a write-protected chip) says what to do next
        if (!m_dialogs->declined().isEmpty())
            message += QLatin1Char('\n') + m_dialogs->declined().join(QLatin1Char('\n'));
        const QString again =
            QStringLiteral("nuvctl upgrade %1 --port %2 --bootloader")
                .arg(m_options.file, port.isEmpty() ? QStringLiteral("PORT") : port);
        switch (updater.unitLeft()) {
        case UpdateFirmware::UnitLeft::InBootloader:
            message += QStringLiteral("\nthe unit stays in its bootloader, its firmware not "
                                      "started; keep it powered and recover it with: ") +
                       again;
            break;
        case UpdateFirmware::UnitLeft::AfterPowerCycle:
            message += QStringLiteral("\nits flash is erased: after the power cycle only its "
                                      "bootloader answers; upgrade it with: ") +
                       again;
            break;
        case UpdateFirmware::UnitLeft::Untouched:
        case UpdateFirmware::UnitLeft::Started:
            break;
        }
    }
    // a stop that came during the upgrade waited for the unit to be safe: said, and it ends the run
    if (m_deferredStop > 0) {
        code = 128 + m_deferredStop;
        const QString stop =
            QStringLiteral("%1 came during the upgrade and was deferred until "
                           "the unit was safe (%2)")
                .arg(signalName(m_deferredStop), upgrade == UpdateFirmware::Programmed
                                                     ? QStringLiteral("upgraded and verified")
                                                     : QStringLiteral("upgrade failed"));
        result.insert(QStringLiteral("deferredSignal"), signalName(m_deferredStop));
        message = message.isEmpty() ? stop : stop + QLatin1Char('\n') + message;
    }
    if (!message.isEmpty())
        result.insert(QStringLiteral("message"), message);
    finish(code, result,
           upgrade == UpdateFirmware::Programmed
               ? QStringLiteral("%1 upgraded: %2").arg(unit, UpdateFirmware::resultText(upgrade))
               : QString());
}

void NuvctlRunner::upgradeDriver()
{
    NUVGUI *g = m_gui.data();
    QJsonObject result = driverJson();
    m_out->progress(QStringLiteral("upgrading %1 from %2...")
                        .arg(result.value(QLatin1String("barcode")).toString(), m_options.file));
    m_dialogs->clearDeclined();
    int upgrade = -1;
    const QMetaObject::Connection ended =
        connect(g, &NUVGUI::firmwareUpgradeEnded, this, [&upgrade](int code) { upgrade = code; });
    g->updateUnitFirmware(QUrl::fromLocalFile(QFileInfo(m_options.file).absoluteFilePath()));
    disconnect(ended);
    result.insert(QStringLiteral("upgradeResult"), upgrade);
    if (upgrade < 0) {
        // the operator's go-ahead was not given
        result.insert(QStringLiteral("message"), m_dialogs->declined().join(QLatin1Char('\n')));
        finish(NuvctlExit::NeedsYes, result, QString());
        return;
    }
    finishUpgrade(result, upgrade, result.value(QLatin1String("barcode")).toString(),
                  *g->firmwareUpdater(), g->firmwareUpdater()->portName(), QString());
}
