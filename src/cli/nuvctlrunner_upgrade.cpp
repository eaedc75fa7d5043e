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
    const int upgrade = updater.upgradeFirmware(
        QUrl::fromLocalFile(QFileInfo(m_options.file).absoluteFilePath()), m_options.port);
    emit firmwareUpgradeRunning(false);
    UserDialogs::instance()->messageBox(QMessageBox::NoIcon, QStringLiteral("Programming Results"),
                                        UpdateFirmware::resultBoxText(upgrade),
                                        UpdateFirmware::resultText(upgrade), QMessageBox::Ok);
    finishUpgrade(result, upgrade, QStringLiteral("unit on %1").arg(m_options.port));
}

void NuvctlRunner::finishUpgrade(QJsonObject result, int upgrade, const QString &unit)
{
    result.insert(QStringLiteral("upgradeResult"), upgrade);
    result.insert(QStringLiteral("upgradeText"), UpdateFirmware::resultText(upgrade));
    if (upgrade != UpdateFirmware::Programmed) {
        QString message = QStringLiteral("upgrade failed (%1): %2")
                              .arg(upgrade)
                              .arg(UpdateFirmware::resultText(upgrade));
        // a box on the way (a write-protected chip) says what to do next
        if (!m_dialogs->declined().isEmpty())
            message += QLatin1Char('\n') + m_dialogs->declined().join(QLatin1Char('\n'));
        result.insert(QStringLiteral("message"), message);
        finish(NuvctlExit::UpgradeFailed, result, QString());
        return;
    }
    finish(NuvctlExit::Success, result,
           QStringLiteral("%1 upgraded: %2").arg(unit, UpdateFirmware::resultText(upgrade)));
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
    finishUpgrade(result, upgrade, result.value(QLatin1String("barcode")).toString());
}
