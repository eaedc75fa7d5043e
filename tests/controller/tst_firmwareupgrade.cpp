/*
 * Runs firmware upgrades end to end against a simulated driver reached through a serial device
 * path. Each test gets a fresh SimulatorHost, ScriptedDialogs and NUVGUI from init, waits for the
 * GUI to settle on the driver, then calls updateUnitFirmware with a generated Intel HEX file.
 * ScriptedDialogs records the message boxes and answers them from its script. The simulator's
 * flash, bootloader state and request counts are read through lambdas passed to
 * SimulatorHost::run. The cases are a passed upgrade, a cancel, failed erase or verify, files
 * refused before anything is sent, a refusal followed by a pass, and the upgrade record kept in
 * the store or its spool.
 */
#include "driverparameters.h"
#include "driversimulator.h"
#include "hexwriter.h"
#include "nuvgui.h"
#include "recordsconfig.h"
#include "recordsstore.h"
#include "scripteddialogs.h"
#include "serialportcatalog.h"
#include "simbootloader.h"
#include "simulatorhost.h"
#include "stationrecords.h"
#include "storelock.h"
#include "testenvironment.h"
#include "tulnuvsettings.h"
#include "updatefirmware.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QtTest>

// The upgrade blocks the controller's thread, so the driver (and the
// bootloader it jumps to) runs in a thread of its own here.
class TestFirmwareUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void upgradeOfAConnectedDriver();
    void cancelLeavesTheDriverInItsBootloader();
    void failedUpgradeIsReported_data();
    void failedUpgradeIsReported();
    void refusedFileLeavesTheDriverRunning_data();
    void refusedFileLeavesTheDriverRunning();
    void laterUpgradeReplacesTheRefusal();
    void upgradeIsKeptInTheRecords_data();
    void upgradeIsKeptInTheRecords();

private:
    bool readDriver();
    QString hexFile(int size);
    // Recreated for every test in init, so no simulator, dialog script or GUI state carries over
    // between tests.
    QScopedPointer<SimulatorHost> m_host;
    QScopedPointer<ScriptedDialogs> m_dialogs;
    QScopedPointer<NUVGUI> m_gui;
};

void TestFirmwareUpgrade::init()
{
    // The simulator starts from a driver profile on disk before the port catalog is set, so its
    // device path is known when it is added below.
    m_host.reset(new SimulatorHost);
    DriverProfile p;
    QString error;
    QVERIFY(
        DriverProfile::load(QStringLiteral(NUV_SIM_DRIVERS_DIR "/mv5_ntc_crc.json"), &p, &error));
    QVERIFY2(m_host->start(p, &error), qPrintable(error));
    // System ports are left out and only the simulator's device path is added, so the GUI can find
    // only the simulated driver.
    SerialPortCatalog::setSystemPortsIncluded(false);
    SerialPortCatalog::setExtraPorts({m_host->devicePath()});
    // The dialogs are created before the GUI and dropped after it in cleanup, so the script is in
    // place for the GUI's whole life.
    m_dialogs.reset(new ScriptedDialogs);
    m_gui.reset(new NUVGUI);
}

void TestFirmwareUpgrade::cleanup()
{
    // Teardown runs in the reverse order of init; m_gui may already be empty when a test closed
    // the station early, and resetting an empty QScopedPointer does nothing.
    m_gui.reset();
    m_dialogs.reset();
    m_host.reset();
    SerialPortCatalog::setExtraPorts({});
}

bool TestFirmwareUpgrade::readDriver()
{
    // Polls driverSettled until it is true or 15 s pass; callers verify the returned result.
    return QTest::qWaitFor([&] { return m_gui->driverSettled(); }, 15000);
}

QString TestFirmwareUpgrade::hexFile(int size)
{
    // Named fw-<size>.hex in the working directory; the records test expects the upgrade record to
    // keep exactly that file name.
    const QString path = QDir::currentPath() + QStringLiteral("/fw-%1.hex").arg(size);
    // Seed 7 fixes the contents, so tests can regenerate the same bytes with sampleImage(size, 7)
    // to compare flash or hash; 0x08000000 is also the address the flash is read back from.
    HexWriter::writeFile(path, HexWriter::sampleImage(size, 7), 0x08000000);
    return path;
}

void TestFirmwareUpgrade::upgradeOfAConnectedDriver()
{
    QVERIFY(readDriver());
    const QByteArray image = HexWriter::sampleImage(4096, 7);
    // 1 means the upgrade went through; the failing and refused cases below expect 0.
    const int result = m_gui->updateUnitFirmware(QUrl::fromLocalFile(hexFile(4096)));
    QCOMPARE(result, 1);

    // Exactly two boxes appear: the ready prompt and the results.
    QCOMPARE(m_dialogs->boxes.size(), 2);
    const ScriptedDialogs::Box ready = m_dialogs->boxes.at(0);
    QCOMPARE(ready.title, QStringLiteral("Ready to Program"));
    QCOMPARE(ready.text,
             QStringLiteral("Do not power down the unit until programming is complete!  "));
    QCOMPARE(ready.informativeText,
             QStringLiteral("Note:  You can plug in an unprogrammed unit NOW to recover it.  "));
    QCOMPARE(ready.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    const ScriptedDialogs::Box results = m_dialogs->boxes.at(1);
    QCOMPARE(results.title, QStringLiteral("Programming Results"));
    // The results text is 36 characters but reads "Passed!" once trimmed, so its padding is part
    // of what is checked.
    QCOMPARE(results.text.size(), 36);
    QCOMPARE(results.text.trimmed(), QStringLiteral("Passed!"));
    QCOMPARE(results.informativeText, QStringLiteral("Programming completed without error."));

    QByteArray flash;
    // The flash is read over the image's 4096 bytes from the address hexFile wrote it at, and must
    // match the regenerated image exactly.
    m_host->run(
        [&](DriverSimulator *s) { flash = s->bootloader()->chip().flash(0x08000000, 4096); });
    QCOMPARE(flash, image);
    // After a passed upgrade the write step is back at 0, the pinger runs again at 250 and no last
    // known port remains.
    QCOMPARE(m_gui->fixtureController()->writeStep(), 0);
    QVERIFY(m_gui->pingerRunning());
    QCOMPARE(m_gui->pingTimerValue(), 250);
    QVERIFY(m_gui->lastKnownPort().isEmpty());
    // the new firmware runs: the watch finds the driver and reads it anew
    QVERIFY(m_gui->displayRecord()->barcode().isEmpty());
    // The barcode was cleared by the upgrade and comes back only once the restarted driver has
    // been read, within 15 s.
    QTRY_COMPARE_WITH_TIMEOUT(m_gui->displayRecord()->barcode(), QStringLiteral("VQWB82405A00417"),
                              15000);
    QVERIFY(readDriver());
}

void TestFirmwareUpgrade::cancelLeavesTheDriverInItsBootloader()
{
    QVERIFY(readDriver());
    // The one scripted answer cancels the ready prompt, so no results box follows.
    m_dialogs->boxAnswers << QMessageBox::Cancel;
    // Cancel still returns 1, and afterwards the driver is found waiting in its bootloader.
    QCOMPARE(m_gui->updateUnitFirmware(QUrl::fromLocalFile(hexFile(4096))), 1);
    QCOMPARE(m_dialogs->boxes.size(), 1);
    bool inBootloader = false;
    m_host->run([&](DriverSimulator *s) { inBootloader = s->inBootloader(); });
    QVERIFY(inBootloader);
    QVERIFY(m_gui->pingerRunning());
    QCOMPARE(m_gui->fixtureController()->writeStep(), 0);
}

void TestFirmwareUpgrade::failedUpgradeIsReported_data()
{
    QTest::addColumn<bool>("badPage"); // else a write not acknowledged
    QTest::addColumn<QString>("text");
    // Each row pairs the fault set in the simulated chip with the informative text the results box
    // must show: a bad page gives the erase failure, the other row the verification failure.
    QTest::newRow("write not acknowledged") << false << "Target device flash verification failed.";
    QTest::newRow("a page that no longer erases")
        << true << "Target device failed to erase the Flash.";
}

void TestFirmwareUpgrade::failedUpgradeIsReported()
{
    QFETCH(bool, badPage);
    QFETCH(QString, text);
    QVERIFY(readDriver());
    const QString port = m_host->devicePath();
    m_host->run([badPage](DriverSimulator *s) {
        if (badPage)
            s->bootloader()->chip().setBadPage(50);
        else
            s->bootloader()->chip().setLostWriteAck(2);
    });
    const QString file = hexFile(4096);
    // A failed upgrade returns 0 but still shows both boxes, the second reading Failed!.
    QCOMPARE(m_gui->updateUnitFirmware(QUrl::fromLocalFile(file)), 0);
    QCOMPARE(m_dialogs->boxes.size(), 2);
    QCOMPARE(m_dialogs->boxes.at(1).text.trimmed(), QStringLiteral("Failed!"));
    QCOMPARE(m_dialogs->boxes.at(1).informativeText, text);
    QVERIFY(m_gui->pingerRunning());
    // the unit is not started on a half-done flash: it waits in its
    // bootloader, and the operator is told so in red, with the way back
    int goes = -1;
    bool inBootloader = false;
    m_host->run([&](DriverSimulator *s) {
        goes = s->bootloader()->chip().countOf(0x21);
        inBootloader = s->inBootloader();
    });
    // The chip counted no 0x21 requests, and the unit is still in its bootloader.
    QCOMPARE(goes, 0);
    QVERIFY(inBootloader);
    QCOMPARE(m_gui->notificationColor(), QStringLiteral("red"));
    const QString notice = m_gui->reportFile();
    // The notice starts with the reason, then gives the command line that retries the same file on
    // the same port in bootloader mode.
    QVERIFY2(notice.startsWith(QStringLiteral("Firmware NOT upgraded: ") + text) &&
                 notice.contains(QStringLiteral("The unit stays in its bootloader")) &&
                 notice.contains(
                     QStringLiteral("nuvctl upgrade %1 --port %2 --bootloader").arg(file, port)),
             qPrintable(notice));
}

// The red refusal of one file is the verdict on that upgrade: the next
// upgrade, passed, leaves no earlier verdict in the box.
void TestFirmwareUpgrade::laterUpgradeReplacesTheRefusal()
{
    QVERIFY(readDriver());
    // The junk file is removed right after the call, so it only has to exist while
    // updateUnitFirmware reads it.
    const QString junk = QDir::currentPath() + QStringLiteral("/junk.hex");
    QFile file(junk);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a firmware\n");
    file.close();
    QCOMPARE(m_gui->updateUnitFirmware(QUrl::fromLocalFile(junk)), 0);
    QFile::remove(junk);
    QVERIFY2(m_gui->reportFile().startsWith(QLatin1String("Firmware NOT upgraded")),
             qPrintable(m_gui->reportFile()));
    QCOMPARE(m_gui->notificationColor(), QStringLiteral("red"));
    // the same driver read again keeps the verdict on it
    QTest::qWait(1000);
    QVERIFY(m_gui->reportFile().startsWith(QLatin1String("Firmware NOT upgraded")));

    // The passed upgrade must clear both the red colour and the refusal text; the later check,
    // made after the restarted driver is read, shows that the refusal does not come back.
    QCOMPARE(m_gui->updateUnitFirmware(QUrl::fromLocalFile(hexFile(4096))), 1);
    QCOMPARE(m_dialogs->boxes.last().text.trimmed(), QStringLiteral("Passed!"));
    QVERIFY2(!m_gui->reportFile().contains(QLatin1String("NOT upgraded")),
             qPrintable(m_gui->reportFile()));
    QVERIFY(m_gui->notificationColor() != QLatin1String("red"));
    QTRY_COMPARE_WITH_TIMEOUT(m_gui->displayRecord()->barcode(), QStringLiteral("VQWB82405A00417"),
                              15000);
    QVERIFY(!m_gui->reportFile().contains(QLatin1String("NOT upgraded")));
}

void TestFirmwareUpgrade::upgradeIsKeptInTheRecords_data()
{
    QTest::addColumn<QString>("records"); // answers, locked, off, nowhere (store and spool folders)
    QTest::addColumn<bool>("fails");      // a page that no longer erases
    QTest::addColumn<bool>("closedEarly"); // the station closed before the unit answers again
    QTest::newRow("passed, the store answers") << "answers" << false << false;
    QTest::newRow("failed, the store answers") << "answers" << true << false;
    QTest::newRow("passed, the station closed at once") << "answers" << false << true;
    QTest::newRow("passed, the store locked") << "locked" << false << false;
    QTest::newRow("the records off") << "off" << false << false;
    QTest::newRow("neither store nor spool can keep it") << "nowhere" << false << false;
}

// Every unit upgraded from the window is traceable: its barcode, firmware
// before and after, the image's SHA-256, the result, kept as durably as a
// production record (the spool first when the store cannot take it), or said
// in red.
void TestFirmwareUpgrade::upgradeIsKeptInTheRecords()
{
    QFETCH(QString, records);
    QFETCH(bool, fails);
    QFETCH(bool, closedEarly);
    // The store file and its spool live in the GUI's data folder and are deleted first, so only
    // this test's upgrade can be found there.
    const QString folder = m_gui->dataFolder();
    const RecordsTarget target = RecordsTarget::sqlite(RecordsConfig::defaultFile(folder));
    const QString spoolPath = RecordsConfig::spoolFile(folder, target);
    QFile::remove(target.path);
    QFile::remove(spoolPath);
    QScopedPointer<StoreLock> lock;
    {
        tulNUVSettings settings;
        // Records stay enabled for every mode except off; the setting is synced before the GUI
        // reloads its records configuration.
        settings.setValue(QStringLiteral("Records/enabled"), records != QLatin1String("off"));
        settings.sync();
    }
    if (records == QLatin1String("locked")) {
        // The store is created and closed before the lock is taken, so the file exists and only
        // the lock keeps the upgrade out of it.
        RecordsStore made;
        QVERIFY(made.open(target));
        made.close();
        lock.reset(new StoreLock(target));
        QVERIFY2(lock->held(), qPrintable(lock->error()));
    } else if (records == QLatin1String("nowhere")) {
        // Directories at both file paths leave no file to create, so neither the store nor the
        // spool can keep the record.
        QVERIFY(QDir().mkpath(target.path));
        QVERIFY(QDir().mkpath(spoolPath));
    }
    // reload picks up the Records/enabled value written above.
    m_gui->stationRecords()->reload();
    QVERIFY(readDriver());
    // After a passed upgrade the simulator reports this same version again, which is what
    // firmwareAfter is checked against.
    const QString before = m_gui->displayRecord()->frmVersion();
    QVERIFY(!before.isEmpty());
    if (fails)
        m_host->run([](DriverSimulator *s) { s->bootloader()->chip().setBadPage(50); });
    const QString file = hexFile(4096);
    QCOMPARE(m_gui->updateUnitFirmware(QUrl::fromLocalFile(file)), fails ? 0 : 1);
    if (closedEarly)
        m_gui.reset(); // before the unit is read again: kept, without its new firmware
    else if (!fails)
        QTRY_COMPARE_WITH_TIMEOUT(m_gui->displayRecord()->barcode(),
                                  QStringLiteral("VQWB82405A00417"), 15000);

    if (records == QLatin1String("off") || records == QLatin1String("nowhere")) {
        // Half a second gives any write time to happen before the test checks that none did.
        QTest::qWait(500);
        QVERIFY(!QFileInfo(target.path).isFile());
        if (records == QLatin1String("off")) {
            QVERIFY(!QFileInfo::exists(spoolPath));
            QVERIFY(!m_gui->reportFile().contains(QLatin1String("record")));
        } else {
            QCOMPARE(m_gui->notificationColor(), QStringLiteral("red"));
            QVERIFY2(m_gui->reportFile().contains(QLatin1String("Upgrade record NOT written: ")),
                     qPrintable(m_gui->reportFile()));
        }
        return;
    }
    // With the store locked, the record must first appear in the spool within 5 s; releasing the
    // lock then lets it move to the store.
    if (lock) {
        // on the disk in the spool while the store is held; sent once it lets go
        RecordsStore spool;
        QTRY_VERIFY_WITH_TIMEOUT(spool.open(RecordsTarget::sqlite(spoolPath)) &&
                                     spool.oldestUpgrades(10).size() == 1,
                                 5000);
        spool.close();
        lock.reset();
    }
    RecordsStore store;
    QVERIFY(store.open(target));
    // read back from the started unit; never when it failed or was not waited for
    const QString after = fails || closedEarly ? QString() : before;
    QVector<UpgradeRecord> kept;
    // The wait ends only when the single record also carries the expected firmwareAfter, so a
    // record whose after value is still unset keeps it waiting.
    QTRY_VERIFY_WITH_TIMEOUT(
        (kept = store.upgradesByBarcode(QStringLiteral("VQWB82405A00417"))).size() == 1 &&
            kept.first().firmwareAfter == after,
        15000);
    QTest::qWait(300); // nothing more comes
    kept = store.upgradesByBarcode(QStringLiteral("VQWB82405A00417"));
    // Still one record after the pause, so the upgrade is kept once, not once per step.
    QCOMPARE(kept.size(), 1);
    const UpgradeRecord &u = kept.first();
    QCOMPARE(u.firmwareBefore, before);
    QCOMPARE(u.firmwareAfter, after);
    // result holds the UpdateFirmware code and verdict its text, or "verified" when programmed.
    QCOMPARE(u.result, fails ? int(UpdateFirmware::EraseFailed) : int(UpdateFirmware::Programmed));
    QCOMPARE(u.verdict, fails ? UpdateFirmware::resultText(UpdateFirmware::EraseFailed)
                              : QStringLiteral("verified"));
    QCOMPARE(u.image, QStringLiteral("fw-4096.hex"));
    // The hash is taken over the image bytes, not over the HEX file's text.
    QCOMPARE(u.imageSha256,
             QString::fromLatin1(QCryptographicHash::hash(HexWriter::sampleImage(4096, 7),
                                                          QCryptographicHash::Sha256)
                                     .toHex()));
    QCOMPARE(u.port, m_host->devicePath());
    QVERIFY(!u.station.isEmpty());
    QVERIFY(!u.recordedAt.isEmpty());
    // The spool must drain at the end: within 10 s it either was never made or holds no upgrades.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            RecordsStore spool;
            return !QFileInfo::exists(spoolPath) || (spool.open(RecordsTarget::sqlite(spoolPath)) &&
                                                     spool.oldestUpgrades(10).isEmpty());
        }(),
        10000);
}

void TestFirmwareUpgrade::refusedFileLeavesTheDriverRunning_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("code");
    // Each row gives how the file is made, the reason the report must contain, and the
    // upgradeResult code: 2 for the cut file, 4 for the others.
    QTest::newRow("junk") << "junk"
                          << "no Intel HEX record in it" << 4;
    // 3 GiB is 3221225472 bytes, the size the reason quotes.
    QTest::newRow("3 GB sparse file") << "sparse"
                                      << "3221225472 bytes, more than" << 4;
    QTest::newRow("cut short") << "cut"
                               << "no end-of-file record" << 2;
    // 204800 bytes are 0x32000, so from 0x08000000 they end at 0x08031FFF.
    QTest::newRow("200 KiB into a 128 KiB flash")
        << "too big"
        << "an image of 204800 bytes at 0x08000000 to 0x08031FFF does not fit the flash" << 4;
    // 4096 bytes at 0x20000000 end at 0x20000FFF, outside the flash range.
    QTest::newRow("4 KiB at 0x20000000")
        << "in RAM"
        << "an image of 4096 bytes at 0x20000000 to 0x20000FFF does not fit the flash" << 4;
}

void TestFirmwareUpgrade::refusedFileLeavesTheDriverRunning()
{
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QFETCH(int, code);
    QVERIFY(readDriver());
    const QString path = QDir::currentPath() + QStringLiteral("/refused.hex");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (kind == QLatin1String("sparse")) {
        // resize sets the file to 3 GiB without the test writing those bytes.
        QVERIFY(file.resize(3LL * 1024 * 1024 * 1024));
    } else if (kind == QLatin1String("too big")) {
        file.write(HexWriter::toHex(HexWriter::sampleImage(200 * 1024, 7), 0x08000000));
    } else if (kind == QLatin1String("in RAM")) {
        file.write(HexWriter::toHex(HexWriter::sampleImage(4096, 7), 0x20000000));
    } else if (kind == QLatin1String("cut")) {
        const QByteArray text = HexWriter::toHex(HexWriter::sampleImage(4096, 7), 0x08000000);
        // Cutting at the last ':' drops the final Intel HEX record, the end-of-file record, and
        // keeps everything before it.
        file.write(text.left(text.lastIndexOf(':')));
    } else {
        // These bytes form no Intel HEX record.
        file.write("MZ\x90\x03 not a firmware\n");
    }
    file.close();

    QCOMPARE(m_gui->updateUnitFirmware(QUrl::fromLocalFile(path)), 0);
    QFile::remove(path);
    // upgradeResult keeps the code of this refusal.
    QCOMPARE(m_gui->upgradeResult(), code);
    // nothing asked, nothing sent: the driver keeps running its firmware
    QVERIFY(m_dialogs->boxes.isEmpty());
    // jumps starts at -1 and inBootloader at true, so a lambda that never ran fails both checks.
    int jumps = -1;
    bool inBootloader = true;
    m_host->run([&](DriverSimulator *s) {
        jumps = s->jumpRequests();
        inBootloader = s->inBootloader();
    });
    QCOMPARE(jumps, 0);
    QVERIFY(!inBootloader);
    QCOMPARE(m_gui->notificationColor(), QStringLiteral("red"));
    QVERIFY2(m_gui->reportFile().contains(QStringLiteral("Firmware NOT upgraded")) &&
                 m_gui->reportFile().contains(why),
             qPrintable(m_gui->reportFile()));
    // its own reason only, not the general text of its code beside it
    QVERIFY2(!m_gui->reportFile().contains(UpdateFirmware::resultText(code)),
             qPrintable(m_gui->reportFile()));
    // The GUI is checked as left watching the driver: constatus 2, write step 0 and the pinger
    // running at 250.
    QCOMPARE(m_gui->constatus(), short(2));
    QCOMPARE(m_gui->fixtureController()->writeStep(), 0);
    QVERIFY(m_gui->pingerRunning());
    QCOMPARE(m_gui->pingTimerValue(), 250);
}

NUV_TEST_MAIN(TestFirmwareUpgrade)
#include "tst_firmwareupgrade.moc"
