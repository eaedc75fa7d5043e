// nuvctl upgrade: the controller's firmware upgrade, its boxes answered by
// the options and its progress on the progress stream.
#include "nuvctlrunner.h"

#include "devicelock.h"
#include "driverparameters.h"
#include "fixturedialogs.h"
#include "headlessdialogs.h"
#include "nuvctlexit.h"
#include "nuvctloutput.h"
#include "nuvgui.h"
#include "recordsconfig.h"
#include "stationrecords.h"
#include "tulnuvsettings.h"
#include "updatefirmware.h"
#include "userdialogs.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <csignal>
#include <memory>
#include <vector>

namespace
{
// A unit in its bootloader answers at once: one that does not runs its firmware.
constexpr int BootloaderSyncLimitMs = 3000;
// A driver sent to its bootloader is there after this long.
constexpr int JumpSettleMs = 1000;
// The unit started after its upgrade answers within this, or its new firmware is not read.
constexpr int ReadBackMs = 10000;

// Names the three stop signals the runner defers; any other number becomes "signal N".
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
// How bad a fixture's exit code is, for the gang's own: a unit touched and
// left unprogrammed first, then a fixture that could not be reached.
int gangRank(int code)
{
    // Success ranks 0 and UpgradeFailed 100, and every other code ranks as its own value. An
    // upgrade failure therefore outranks any code below 100 in the gang's summary.
    switch (code) {
    case NuvctlExit::Success:
        return 0;
    case NuvctlExit::UpgradeFailed:
        return 100;
    default:
        return code;
    }
}

// One fixture of a gang upgrade: its thread fills the upgrade's outcome, the
// event loop the rest.
struct GangFixture {
    // A fixture moves from Reading through Upgrading and ReadingBack to Done. Each handler checks
    // the phase, so a late read or timer acts only in its own phase.
    enum class Phase { Reading, Upgrading, ReadingBack, Done };
    // A fixture started in its bootloader is never read first, but it goes straight to Upgrading.
    Phase phase = Phase::Reading;
    QString port;
    // Set only for fixtures read before their upgrade or given a reader for the read-back.
    FixtureController *gui = nullptr; // reads the unit before and after, never during the upgrade
    QString barcode;
    QString firmwareBefore;
    QString firmwareAfter;
    // Only a touched fixture gets an upgrade record.
    bool touched = false; // the bootloader was spoken to
    // Set by the result line when the store refused the record, and counted in the summary.
    bool notRecorded = false;
    bool otherAfter = false; // another driver answered after the upgrade
    // Stays -1 until programImage returns; while it is negative the line shows no result text.
    int upgrade = -1;
    int code = NuvctlExit::Success;
    QString why;
    // Tells the line which recovery hint to add.
    UpdateFirmware::UnitLeft left = UpdateFirmware::UnitLeft::Untouched;
    QStringList boxes;
    // Measured in the fixture's thread, including the wait after the jump.
    qint64 ms = 0;
};

// Shared through a shared_ptr by every callback and thread of the gang, so it lives until the last
// of them is gone.
struct GangUpgrade {
    std::vector<GangFixture> fixtures;
    // QThreads, not bare threads: a serial port needs an event dispatcher of a QThread
    std::vector<std::unique_ptr<QThread>> threads;
    // Number of fixtures in Done; the summary is made when it reaches the fixture count.
    int ended = 0;
    QByteArray image;
    quint32 loadAddress = 0;
    // Hex SHA-256 of the exact bytes programmed, put in every line and record.
    QString sha256;
    // the upgrade records go through the spool, as on one port: a store that
    // cannot take them now gets them later
    QScopedPointer<tulNUVSettings> settings;
    QScopedPointer<StationRecords> records;
};

// Runs in the fixture's own thread: its own updater, port and dialogs.
void upgradeFixture(GangFixture &f, const QByteArray &image, quint32 loadAddress, bool jumped)
{
    QElapsedTimer clock;
    clock.start();
    // the firmware restarts into its bootloader after the jump request
    if (jumped)
        QThread::msleep(JumpSettleMs);
    FixtureDialogs dialogs;
    UpdateFirmware updater;
    updater.setDialogs(&dialogs);
    updater.setSyncLimitMs(BootloaderSyncLimitMs);
    updater.setImage(image, loadAddress);
    f.upgrade = updater.programImage(f.port);
    f.left = updater.unitLeft();
    // A jumped unit counts as touched even when programming never reached its bootloader, because
    // its firmware was already sent there.
    f.touched =
        jumped || updater.bootloaderAnswered() || f.left != UpdateFirmware::UnitLeft::Untouched;
    // A reason is kept only for NoBootloader, naming the port error first; other results leave it
    // empty and the line uses the result text.
    if (f.upgrade == UpdateFirmware::NoBootloader && !updater.portError().isEmpty())
        f.why = QStringLiteral("%1 not opened: %2").arg(f.port, updater.portError());
    else if (f.upgrade == UpdateFirmware::NoBootloader && !updater.bootloaderAnswered())
        f.why = QStringLiteral("no bootloader answered");
    f.code = f.upgrade == UpdateFirmware::Programmed ? int(NuvctlExit::Success)
                                                     : int(NuvctlExit::UpgradeFailed);
    f.boxes = dialogs.shown();
    f.ms = clock.elapsed();
}
} // namespace

// Keeps the first deferred signal only; 0 means none came, and later signals do not replace it.
void NuvctlRunner::noteDeferredStop(int signum)
{
    if (m_deferredStop == 0)
        m_deferredStop = signum;
}

// Checks the file before any unit is touched. It must be a readable regular file and hold an image
// checkFile accepts; a failure of either ends the run with FileUnreadable. More than one port goes
// to the gang upgrade, --bootloader goes to the direct bootloader upgrade, and otherwise the
// driver is read first.
void NuvctlRunner::runUpgrade()
{
    // an unreadable file is found before the driver is sent to its bootloader
    const QFileInfo info(m_options.file);
    QFile file(m_options.file);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        // The reason is the first that holds: it does not exist, it is not a regular file, or the
        // open error.
        fail(NuvctlExit::FileUnreadable,
             QStringLiteral("%1: %2").arg(m_options.file,
                                          !info.exists()   ? QStringLiteral("does not exist")
                                          : !info.isFile() ? QStringLiteral("is not a regular file")
                                                           : file.errorString()));
        return;
    }
    // The file was opened only to prove it can be read.
    file.close();
    // so is a file that holds no image fit to program
    UpdateFirmware check;
    QString why;
    if (check.checkFile(QUrl::fromLocalFile(info.absoluteFilePath()), &why) !=
        UpdateFirmware::Programmed) {
        fail(NuvctlExit::FileUnreadable, QStringLiteral("%1: %2").arg(m_options.file, why));
        return;
    }
    // With several ports the gang upgrade handles --bootloader itself.
    if (m_options.ports.size() > 1) {
        runGangUpgrade();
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

// Upgrades a unit already in its bootloader, without reading it first. The port must exist, pass
// the usability check and not be locked by another station. The operator's go-ahead is asked once;
// without it the run ends NeedsYes with the declined boxes' texts.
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
    // Marks the start and the end of the blocking upgrade for listeners.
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
    // The result box goes through the dialogs like the real program's, showing the specific reason
    // when there is one.
    UserDialogs::instance()->messageBox(QMessageBox::NoIcon, QStringLiteral("Programming Results"),
                                        UpdateFirmware::resultBoxText(upgrade),
                                        why.isEmpty() ? UpdateFirmware::resultText(upgrade) : why,
                                        QMessageBox::Ok);
    finishUpgrade(result, upgrade, QStringLiteral("unit on %1").arg(m_options.port), updater,
                  m_options.port, why);
}

// Builds the final result from the upgrade's code. A failed upgrade gives UpgradeFailed with the
// declined boxes and a recovery command when the unit was left in its bootloader. A record error
// turns a success into Failure, and a deferred stop overrides every code with 128 plus the signal
// number. As an example, SIGINT (2) gives 130.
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
        // PORT stands in the command when the updater knows no port name.
        const QString again =
            QStringLiteral("nuvctl upgrade %1 --port %2 --bootloader")
                .arg(m_options.file, port.isEmpty() ? QStringLiteral("PORT") : port);
        // A unit left in its bootloader, or erased and waiting for a power cycle, needs the
        // bootloader upgrade to recover.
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
    // upgraded, but not traceable: the run is not a success
    if (result.contains(QLatin1String("recordError"))) {
        if (code == NuvctlExit::Success)
            code = NuvctlExit::Failure;
        const QString notKept = QStringLiteral("the upgrade record was NOT stored: ") +
                                result.value(QLatin1String("recordError")).toString();
        message = message.isEmpty() ? notKept : message + QLatin1Char('\n') + notKept;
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
        // The stop message comes first and any earlier message follows it.
        message = message.isEmpty() ? stop : stop + QLatin1Char('\n') + message;
    }
    if (!message.isEmpty())
        result.insert(QStringLiteral("message"), message);
    // Text is given only for a programmed unit; a failure carries its message in the result.
    finish(code, result,
           upgrade == UpdateFirmware::Programmed
               ? QStringLiteral("%1 upgraded: %2").arg(unit, UpdateFirmware::resultText(upgrade))
               : QString());
}

// Upgrades the driver that was read, through the controller. The end signal's code is caught in a
// local while updateUnitFirmware runs. Then the upgrade record's outcome is added, and the run is
// finished through finishUpgrade.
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
    // the run ends before the unit is read again: its record holds no new firmware
    QString recordWhy;
    // A result of 1 means the record was stored and 0 means it was refused with a reason; a
    // negative result adds neither key.
    const int recorded = g->upgradeRecordKept(&recordWhy);
    if (recorded >= 0)
        result.insert(QStringLiteral("recorded"), recorded == 1);
    if (recorded == 0)
        result.insert(QStringLiteral("recordError"), recordWhy);
    result.insert(QStringLiteral("upgradeResult"), upgrade);
    // The code stays -1 when no end signal came during the call, and that is read as the go-ahead
    // not being given.
    if (upgrade < 0) {
        // the operator's go-ahead was not given
        result.insert(QStringLiteral("message"), m_dialogs->declined().join(QLatin1Char('\n')));
        finish(NuvctlExit::NeedsYes, result, QString());
        return;
    }
    finishUpgrade(result, upgrade, result.value(QLatin1String("barcode")).toString(),
                  *g->firmwareUpdater(), g->firmwareUpdater()->portName(), QString());
}

// Upgrades one unit per port at the same time. The image is read and hashed once, and the go-ahead
// is asked once for all fixtures. Each present, unlocked fixture is read, sent to its bootloader,
// programmed in its own thread and read back on the event loop. A fixture started in its
// bootloader skips the first read. Each fixture prints its own line when it ends, and the last one
// prints the summary and finishes the run.
void NuvctlRunner::runGangUpgrade()
{
    // the image judged once, before any unit is touched
    auto gang = std::make_shared<GangUpgrade>();
    {
        UpdateFirmware reader;
        // runUpgrade has already accepted this file, so the result is not checked again.
        reader.checkFile(QUrl::fromLocalFile(QFileInfo(m_options.file).absoluteFilePath()));
        gang->image = reader.image();
        gang->loadAddress = reader.loadAddress();
    }
    gang->sha256 = QString::fromLatin1(
        QCryptographicHash::hash(gang->image, QCryptographicHash::Sha256).toHex());
    m_out->progress(QStringLiteral("upgrading the units on %1 fixtures from %2...")
                        .arg(m_options.ports.size())
                        .arg(m_options.file));
    m_dialogs->clearDeclined();
    if (!UpdateFirmware::readyToProgram()) {
        finish(NuvctlExit::NeedsYes,
               QJsonObject{{"upgradeResult", -1},
                           {"message", m_dialogs->declined().join(QLatin1Char('\n'))}},
               QString());
        return;
    }
    // The entries are made before any callback indexes them, and they are not resized afterwards.
    gang->fixtures.resize(size_t(m_options.ports.size()));
    const QStringList present = existingPorts(m_options.ports);
    const bool bootloader = m_options.bootloader;
    // each unit read before and after by a fixture's controller on its port
    // alone, with the station's settings, which outlive them
    auto *station = new tulNUVSettings(this);
    // Makes a controller that reads the driver on one port only.
    const auto reader = [this, station](const QString &port) {
        auto *c = new FixtureController(port, station, RecordsConfig::dataFolder(*station), this);
        c->joinLotRun(nullptr, port);
        c->start();
        return c;
    };

    // the fixture's upgrade record; false with why when the store did not take it
    const QString imageName = QFileInfo(m_options.file).fileName();
    // Makes the store the first time a record is written, with an empty lot, then stores one
    // upgrade record and returns whether the store or the spool took it.
    const auto record = [gang, imageName](const GangFixture &f, QString *why) {
        if (!gang->records) {
            gang->settings.reset(new tulNUVSettings);
            gang->records.reset(new StationRecords(gang->settings.data(),
                                                   RecordsConfig::dataFolder(*gang->settings)));
            gang->records->setLotSource([] { return StationRecords::Lot(); });
        }
        UpgradeRecord u;
        u.recordedAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        u.barcode = f.barcode;
        u.port = f.port;
        u.firmwareBefore = f.firmwareBefore;
        u.firmwareAfter = f.firmwareAfter;
        u.imageSha256 = gang->sha256;
        u.image = imageName;
        u.result = f.upgrade;
        // The verdict is "verified" on success, else the reason, else the result text.
        u.verdict = f.code == NuvctlExit::Success
                        ? QStringLiteral("verified")
                        : (f.why.isEmpty() ? UpdateFirmware::resultText(f.upgrade) : f.why);
        // kept in the spool or the store, or said why not
        return gang->records->recordUpgrade(u, why);
    };

    // Prints one fixture's result line and writes its record when the unit was touched. A refused
    // record sets notRecorded and adds its reason to the line.
    const auto line = [this, gang, record](GangFixture &f) {
        const bool ok = f.code == NuvctlExit::Success;
        QString text = f.why.isEmpty()
                           ? (f.upgrade >= 0 ? UpdateFirmware::resultText(f.upgrade) : QString())
                           : f.why;
        if (f.left == UpdateFirmware::UnitLeft::InBootloader ||
            f.left == UpdateFirmware::UnitLeft::AfterPowerCycle)
            text += QStringLiteral(" The unit stays in its bootloader; recover it with: nuvctl "
                                   "upgrade %1 --port %2 --bootloader")
                        .arg(m_options.file, f.port);
        QJsonObject o{{"command", "upgrade"},
                      {"fixture", f.port},
                      {"barcode", f.barcode},
                      {"firmwareBefore", f.firmwareBefore},
                      {"firmwareAfter", f.firmwareAfter},
                      {"imageSha256", gang->sha256},
                      {"upgradeResult", f.upgrade},
                      {"upgradeText", text},
                      {"verified", ok},
                      {"ms", f.ms}};
        // The notes are given only for a verified upgrade whose new firmware was not read.
        if (ok && f.otherAfter)
            o.insert(QStringLiteral("note"),
                     QStringLiteral("another driver answered after the upgrade: the new "
                                    "firmware was not read"));
        else if (ok && f.firmwareAfter.isEmpty())
            o.insert(QStringLiteral("note"),
                     QStringLiteral("the unit did not answer after it was started: its new "
                                    "firmware was not read"));
        QString recordWhy;
        if (f.touched) {
            const bool stored = record(f, &recordWhy);
            o.insert(QStringLiteral("recorded"), stored);
            if (!stored) {
                f.notRecorded = true;
                o.insert(QStringLiteral("recordError"), recordWhy);
                text += QStringLiteral(" The upgrade record was NOT stored: ") + recordWhy;
            }
        }
        o.insert(QStringLiteral("exit"), f.code);
        o.insert(QStringLiteral("exitName"), NuvctlExit::name(f.code));
        // A message is added for a failure or a refused record.
        if (!ok || !recordWhy.isEmpty())
            o.insert(QStringLiteral("message"), text);
        m_out->result(o, QStringLiteral("%1\t%2\t%3\t%4")
                             .arg(f.port, f.barcode.isEmpty() ? QStringLiteral("-") : f.barcode,
                                  ok ? QStringLiteral("upgraded and verified")
                                     : QStringLiteral("NOT upgraded"),
                                  text));
    };

    // a fixture ends once: its line, and the summary after the last one
    const auto done = [this, gang, line](size_t i) {
        // Repeated calls for a fixture return at once, so the read-back timer and the read handler
        // can both call it.
        GangFixture &f = gang->fixtures[i];
        if (f.phase == GangFixture::Phase::Done)
            return;
        f.phase = GangFixture::Phase::Done;
        line(f);
        if (++gang->ended < int(gang->fixtures.size()))
            return;
        // A fixture with a thread ends only after its thread has posted back, so by now each
        // thread has only to return.
        for (const std::unique_ptr<QThread> &t : gang->threads)
            t->wait();
        emit firmwareUpgradeRunning(false);
        // the records still on their way go to the store or stay in the spool
        gang->records.reset();
        int code = NuvctlExit::Success;
        int verified = 0;
        int notRecorded = 0;
        for (const GangFixture &g : gang->fixtures) {
            verified += g.code == NuvctlExit::Success ? 1 : 0;
            notRecorded += g.notRecorded ? 1 : 0;
            // The summary takes the worst code by gangRank.
            if (gangRank(g.code) > gangRank(code))
                code = g.code;
        }
        QJsonObject summary{{"fixtures", int(gang->fixtures.size())},
                            {"upgraded", verified},
                            {"failed", int(gang->fixtures.size()) - verified},
                            {"imageSha256", gang->sha256}};
        if (notRecorded > 0) {
            // upgraded, but not traceable: the run is not a success
            summary.insert(QStringLiteral("notRecorded"), notRecorded);
            summary.insert(QStringLiteral("message"),
                           QStringLiteral("%1 upgrade records were not stored").arg(notRecorded));
            // Refused records turn only a success into Failure.
            if (code == NuvctlExit::Success)
                code = NuvctlExit::Failure;
        }
        if (m_deferredStop > 0) {
            // As with one port, a deferred stop overrides every code with 128 plus the signal
            // number.
            code = 128 + m_deferredStop;
            summary.insert(QStringLiteral("deferredSignal"), signalName(m_deferredStop));
            const QString stop = QStringLiteral("%1 came during the upgrade and was deferred "
                                                "until every unit was safe")
                                     .arg(signalName(m_deferredStop));
            const QString earlier = summary.value(QLatin1String("message")).toString();
            summary.insert(QStringLiteral("message"),
                           earlier.isEmpty() ? stop : stop + QLatin1Char('\n') + earlier);
        }
        finish(code, summary,
               QStringLiteral("%1 of %2 units upgraded and verified")
                   .arg(verified)
                   .arg(gang->fixtures.size()));
    };

    // Starts the fixture's upgrade thread, which runs upgradeFixture and then posts back to the
    // runner's thread. A failed upgrade ends the fixture there. Otherwise the fixture moves to
    // ReadingBack and its controller is reused or made, and ReadBackMs later the fixture ends
    // whether or not it was read.
    const auto upgrade = [this, gang, done, reader](size_t i, bool jumped) {
        GangFixture &f = gang->fixtures[i];
        f.phase = GangFixture::Phase::Upgrading;
        // The thread list grows only on the runner's thread.
        gang->threads.emplace_back(QThread::create([this, gang, i, jumped, done, reader] {
            GangFixture &g = gang->fixtures[i];
            upgradeFixture(g, gang->image, gang->loadAddress, jumped);
            QMetaObject::invokeMethod(
                this,
                [this, gang, i, done, reader] {
                    GangFixture &h = gang->fixtures[i];
                    if (h.code != NuvctlExit::Success) {
                        done(i);
                        return;
                    }
                    h.phase = GangFixture::Phase::ReadingBack;
                    // A fixture read before the upgrade already has a controller and a read
                    // handler for the read-back. A fixture started in its bootloader gets a new
                    // controller here.
                    if (h.gui) {
                        h.gui->bootloaderReleased();
                    } else {
                        h.gui = reader(h.port);
                        // With no earlier read to compare against, whatever driver answers is
                        // recorded.
                        connect(h.gui, &FixtureController::driverReadDone, this, [gang, i, done] {
                            GangFixture &k = gang->fixtures[i];
                            if (k.phase != GangFixture::Phase::ReadingBack)
                                return;
                            k.firmwareAfter = k.gui->displayRecord()->frmVersion();
                            k.barcode = k.gui->displayRecord()->barcode();
                            done(i);
                        });
                    }
                    // When no read came in time, firmwareAfter stays empty and the line notes that
                    // the new firmware was not read.
                    QTimer::singleShot(ReadBackMs, this, [done, i] { done(i); });
                },
                Qt::QueuedConnection);
        }));
        gang->threads.back()->start();
    };

    emit firmwareUpgradeRunning(true);
    for (int n = 0; n < m_options.ports.size(); ++n) {
        const size_t i = size_t(n);
        GangFixture &f = gang->fixtures[i];
        f.port = m_options.ports.at(n);
        // a fixture that cannot be reached ends at once; the others go on
        if (!present.contains(f.port)) {
            f.code = NuvctlExit::NoAdapter;
            f.why = QStringLiteral("no serial port %1").arg(f.port);
        } else {
            DeviceLock probe;
            if (probe.lock(f.port) == DeviceLock::Taken) {
                f.code = NuvctlExit::PortTaken;
                f.why = QStringLiteral("%1 is held by another program").arg(f.port);
            }
        }
        if (f.code != NuvctlExit::Success) {
            // The fixture is ended from the event loop, after this loop has set up every fixture.
            QTimer::singleShot(0, this, [done, i] { done(i); });
            continue;
        }
        // Without a read, barcode and firmwareBefore stay empty and the thread skips the settle
        // wait.
        if (bootloader) {
            upgrade(i, false);
            continue;
        }
        f.gui = reader(f.port);
        // One handler serves both reads: the first read in Reading and the read-back in
        // ReadingBack.
        connect(f.gui, &FixtureController::driverReadDone, this, [this, gang, i, done, upgrade] {
            GangFixture &g = gang->fixtures[i];
            const DriverParameters *r = g.gui->displayRecord();
            if (g.phase == GangFixture::Phase::ReadingBack) {
                // a driver swapped meanwhile says nothing of the one upgraded
                if (r->barcode() == g.barcode)
                    g.firmwareAfter = r->frmVersion();
                else
                    g.otherAfter = true;
                done(i);
                return;
            }
            // Reads while Upgrading or after Done are ignored.
            if (g.phase != GangFixture::Phase::Reading)
                return;
            g.barcode = r->barcode();
            g.firmwareBefore = r->frmVersion();
            m_out->progress(QStringLiteral("%1: %2 read, firmware %3; to its bootloader")
                                .arg(g.port, g.barcode, g.firmwareBefore));
            // A driver that can no longer be sent to its bootloader ends its fixture with
            // NoDriver, untouched.
            if (!g.gui->sendToBootloader()) {
                g.code = NuvctlExit::NoDriver;
                g.why = QStringLiteral("the driver went before it was sent to its bootloader");
                done(i);
                return;
            }
            upgrade(i, true);
        });
        // A timeout of zero or less waits for the first read without limit.
        const int timeout = m_options.driverTimeoutMs();
        if (timeout > 0)
            QTimer::singleShot(timeout, this, [gang, i, done] {
                GangFixture &g = gang->fixtures[i];
                // The timer acts only while the fixture is still waiting for its first read.
                if (g.phase != GangFixture::Phase::Reading)
                    return;
                g.code = NuvctlExit::NoDriver;
                g.why = QStringLiteral("no driver answered on %1").arg(g.port);
                done(i);
            });
    }
}
