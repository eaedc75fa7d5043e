/*
 * Tests StationRecords against a real SQLite store and spool kept in a fresh temporary folder per
 * test, with settings in an INI file of their own. init creates the data and other folders, sets
 * the station name bench-1 and lists the three store files a record may reach; cleanup drops the
 * settings before the folder that holds them. keep records one verdict and then polls each listed
 * store until the barcode appears, so a test states where a record went as one string. The slots
 * check that settings are read only on reload, that verdicts carry the lot and feed the figures,
 * and how barcode look-ups answer, including a locked store and a look-up given up.
 */
#include "driverparameters.h"
#include "productionrecord.h"
#include "recordfixtures.h"
#include "recordsconfig.h"
#include "recordsqueue.h"
#include "recordsstore.h"
#include "stationrecords.h"
#include "storelock.h"
#include "testenvironment.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <QtTest>

namespace
{
// Milliseconds allowed for the asynchronous writer to reach a store; look-up waits allow three
// times this.
constexpr int StoreTimeout = 15000;

// The record of `barcode` in the store at `path`, once the writer has put it there.
bool storedRecord(const QString &path, const QString &barcode, ProductionRecord *found)
{
    // A missing file means nothing has been written there yet, so the poll returns false without
    // opening it.
    if (!QFileInfo::exists(path))
        return false;
    RecordsStore store;
    if (!store.open(RecordsTarget::sqlite(path)))
        return false;
    // Only the oldest 100 rows are scanned; each test writes at most three records plus one
    // earlier fixture.
    for (const auto &row : store.oldest(100)) {
        if (row.second.barcode == barcode) {
            *found = row.second;
            return true;
        }
    }
    return false;
}
} // namespace

// The station's records on their own: a real SQLite store and spool in a
// temporary folder, the settings in an INI file of their own.
class TestStationRecords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void settingsReadOnceAndAgainOnReload_data();
    void settingsReadOnceAndAgainOnReload();
    void verdictReachesTheStoreAndTheFigures_data();
    void verdictReachesTheStoreAndTheFigures();
    void lookUpOfTheBarcode_data();
    void lookUpOfTheBarcode();
    void lookupGivenUpIsNotMade();

private:
    // Records a verdict for `barcode`; where it was kept as "<file> <station>",
    // "off: <why>" when it was not, or "" when no store received it in time.
    QString keep(StationRecords &records, const QString &barcode, quint64 code = 0);

    QScopedPointer<QTemporaryDir> m_data;
    QScopedPointer<QSettings> m_settings;
    // Order matters: keep reports the first store in this list that holds the barcode.
    QStringList m_stores; // the store files a record may reach
};

void TestStationRecords::init()
{
    m_data.reset(new QTemporaryDir);
    QVERIFY(m_data->isValid());
    QVERIFY(QDir(m_data->path()).mkpath(QStringLiteral("data")));
    QVERIFY(QDir(m_data->path()).mkpath(QStringLiteral("other")));
    // The INI file lives in the temporary folder, so each test starts from settings holding only
    // the station name.
    m_settings.reset(
        new QSettings(m_data->filePath(QStringLiteral("station.ini")), QSettings::IniFormat));
    m_settings->setValue(QStringLiteral("Records/station"), QStringLiteral("bench-1"));
    // The first two are the default stores of the data and other folders (records.sqlite in each,
    // as the test rows expect); the third is where the "another store" row points the connection.
    m_stores = QStringList{RecordsConfig::defaultFile(m_data->filePath(QStringLiteral("data"))),
                           RecordsConfig::defaultFile(m_data->filePath(QStringLiteral("other"))),
                           m_data->filePath(QStringLiteral("shared.sqlite"))};
}

void TestStationRecords::cleanup()
{
    // The settings go first because their file lives inside the temporary folder.
    m_settings.reset();
    m_data.reset();
}

QString TestStationRecords::keep(StationRecords &records, const QString &barcode, quint64 code)
{
    DriverParameters driver;
    driver.setBarcode(barcode);
    QString why;
    // A false return means the verdict was refused up front, with the reason such as "the records
    // are off"; an accepted record is written asynchronously, hence the poll below.
    if (!records.recordVerdict(driver, code, QDateTime::currentDateTime(), QString(), &why))
        return QStringLiteral("off: ") + why;
    QString where;
    // none in time leaves `where` empty, which the comparison shows
    (void)QTest::qWaitFor(
        [&] {
            // A hit is reported as the path relative to the temporary folder plus the station the
            // record carries, e.g. "data/records.sqlite bench-1".
            for (const QString &path : qAsConst(m_stores)) {
                ProductionRecord r;
                if (storedRecord(path, barcode, &r)) {
                    where =
                        QDir(m_data->path()).relativeFilePath(path) + QLatin1Char(' ') + r.station;
                    return true;
                }
            }
            return false;
        },
        StoreTimeout);
    return where;
}

void TestStationRecords::settingsReadOnceAndAgainOnReload_data()
{
    // An empty key changes the data folder through reload's argument instead of a setting.
    QTest::addColumn<QString>("key"); // under Records/; empty: the data folder changes
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("before"); // where a record goes once the setting changed
    QTest::addColumn<QString>("after");  // and once the settings are read again
    QTest::addColumn<bool>("duplicatesFail");

    // Every row starts out writing to the data folder's default store under station bench-1.
    const QString dataStore = QStringLiteral("data/records.sqlite bench-1");
    QTest::newRow("station") << "station" << QVariant(QStringLiteral("bench-2")) << dataStore
                             << QStringLiteral("data/records.sqlite bench-2") << false;
    QTest::newRow("records turned off") << "enabled" << QVariant(false) << dataStore
                                        << QStringLiteral("off: the records are off") << false;
    // "%1" is replaced with the temporary folder's path before the value is stored.
    QTest::newRow("another store") << "connection" << QVariant(QStringLiteral("%1/shared.sqlite"))
                                   << dataStore << QStringLiteral("shared.sqlite bench-1") << false;
    // The destination never changes in this row; only duplicateIsFailure turns true after the
    // reload.
    QTest::newRow("duplicates fail")
        << "duplicateIsFailure" << QVariant(true) << dataStore << dataStore << true;
    QTest::newRow("another data folder")
        << QString() << QVariant(QStringLiteral("%1/other")) << dataStore
        << QStringLiteral("other/records.sqlite bench-1") << false;
}

void TestStationRecords::settingsReadOnceAndAgainOnReload()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, duplicatesFail);

    StationRecords records(m_settings.data(), m_data->filePath(QStringLiteral("data")));
    // Each call uses a new barcode, so every poll finds only the record just written.
    QCOMPARE(keep(records, QStringLiteral("VQWB82405A00001")), before);

    // Only string values carry "%1"; "%1/other", for example, becomes the other folder inside the
    // temporary folder.
    if (value.type() == QVariant::String)
        value = value.toString().replace(QLatin1String("%1"), m_data->path());
    if (!key.isEmpty())
        m_settings->setValue(QStringLiteral("Records/") + key, value);
    // not read again behind the station's back
    QCOMPARE(keep(records, QStringLiteral("VQWB82405A00002")), before);
    // duplicateIsFailure also keeps its old value until reload, even in the row that set it.
    QCOMPARE(records.duplicateIsFailure(), false);

    // A changed data folder comes in as reload's argument; the other rows reload with the folder
    // unchanged.
    if (key.isEmpty())
        records.reload(value.toString());
    else
        records.reload();
    QCOMPARE(keep(records, QStringLiteral("VQWB82405A00003")), after);
    QCOMPARE(records.duplicateIsFailure(), duplicatesFail);
}

void TestStationRecords::verdictReachesTheStoreAndTheFigures_data()
{
    QTest::addColumn<bool>("lotRunning");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("lotName");     // the records carry
    QTest::addColumn<int>("firstPassPassed"); // -1: no figures
    // With failure codes 0, 0 and 4, two of the three drivers pass on the first try, so
    // firstPassPassed is 2.
    QTest::newRow("lot, figures shown") << true << true << "L-42" << 2;
    QTest::newRow("lot, nothing shows the figures") << true << false << "L-42" << -1;
    // Without a running lot the records carry no lot name, and no figures are kept.
    QTest::newRow("no lot") << false << true << "" << -1;
}

void TestStationRecords::verdictReachesTheStoreAndTheFigures()
{
    QFETCH(bool, lotRunning);
    QFETCH(bool, shown);
    QFETCH(QString, lotName);
    QFETCH(int, firstPassPassed);

    StationRecords records(m_settings.data(), m_data->filePath(QStringLiteral("data")));
    // The lot started a minute ago; its name is always L-42, but the records carry it only while
    // the lot runs.
    const StationRecords::Lot lot{lotRunning, QStringLiteral("L-42"),
                                  QDateTime::currentDateTime().addSecs(-60)};
    records.setLotSource([&] { return lot; });
    records.setMetricsShown(shown);
    QSignalSpy changed(&records, &StationRecords::metricsChanged);
    // Each refresh emits metricsChanged once, even when no figures are kept.
    records.refreshMetrics();
    QCOMPARE(changed.count(), 1);
    // a lot shown starts with its empty figures
    QCOMPARE(records.metrics().value(QStringLiteral("drivers"), -1).toInt(),
             firstPassPassed < 0 ? -1 : 0);

    // Code 0 counts as a pass, as the expected figures show: drivers 3, firstPassPassed 2,
    // firstPassDrivers 3.
    const QList<quint64> codes{0, 0, 4};
    for (int i = 0; i < codes.size(); ++i) {
        const QString barcode = QStringLiteral("VQWB8240500%1").arg(100 + i);
        QCOMPARE(keep(records, barcode, codes.at(i)),
                 QStringLiteral("data/records.sqlite bench-1"));
        ProductionRecord r;
        QVERIFY(storedRecord(m_stores.at(0), barcode, &r));
        QCOMPARE(r.lotName, lotName);
        // lotStart is filled only while a lot runs.
        QCOMPARE(r.lotStart.isEmpty(), !lotRunning);
        QCOMPARE(r.failureCode, qint64(codes.at(i)));
    }
    if (firstPassPassed < 0) {
        // With the figures hidden or no lot running, the metrics stay empty even after three
        // records.
        QVERIFY(records.metrics().isEmpty());
        return;
    }
    // each record read back once, however the reads overlapped
    QTRY_COMPARE_WITH_TIMEOUT(records.metrics().value(QStringLiteral("drivers")).toInt(),
                              codes.size(), StoreTimeout);
    QCOMPARE(records.metrics().value(QStringLiteral("firstPassPassed")).toInt(), firstPassPassed);
    QCOMPARE(records.metrics().value(QStringLiteral("firstPassDrivers")).toInt(), codes.size());
}

void TestStationRecords::lookUpOfTheBarcode_data()
{
    QTest::addColumn<bool>("lotRunning");
    QTest::addColumn<bool>("duplicatesFail");
    QTest::addColumn<bool>("earlier");      // the barcode is in the store already
    QTest::addColumn<bool>("locked");       // another process holds the store
    // The int value of RecordsWriter::Lookup, or -1 when no look-up is expected.
    QTest::addColumn<int>("result");        // RecordsWriter::Lookup; -1: nothing asked
    QTest::addColumn<bool>("counts");       // a duplicate barcode
    QTest::addColumn<QString>("attention"); // the colour of the note at once, if any

    // The enum is stored as int so that it fits a data column.
    const int found = int(RecordsWriter::Lookup::Found);
    const int notFound = int(RecordsWriter::Lookup::NotFound);
    const int unavailable = int(RecordsWriter::Lookup::Unavailable);
    // Found while duplicates are only a notice: the barcode does not count as a duplicate.
    QTest::newRow("programmed before, a notice")
        << true << false << true << false << found << false << "";
    QTest::newRow("programmed before, a duplicate")
        << true << true << true << false << found << true << "";
    QTest::newRow("new driver") << true << true << false << false << notFound << false << "";
    // With no lot running nothing is looked up, even though the barcode is stored already.
    QTest::newRow("no lot") << false << true << true << false << -1 << false << "";
    // the controller asks the operator when duplicates fail; else the note is red at once
    QTest::newRow("store locked, duplicates fail")
        << true << true << false << true << unavailable << false << "";
    QTest::newRow("store locked, duplicates a notice")
        << true << false << false << true << unavailable << false << "red";
}

void TestStationRecords::lookUpOfTheBarcode()
{
    QFETCH(bool, lotRunning);
    QFETCH(bool, duplicatesFail);
    QFETCH(bool, earlier);
    QFETCH(bool, locked);
    QFETCH(int, result);
    QFETCH(bool, counts);
    QFETCH(QString, attention);

    const QString barcode = QStringLiteral("VQWB82405A00417");
    const QString path = m_stores.at(0);
    // The earlier pass is inserted directly, before StationRecords exists, so the look-up has
    // something to find.
    if (earlier) {
        RecordsStore store;
        QVERIFY(store.open(RecordsTarget::sqlite(path)));
        QCOMPARE(store.insert(RecordFixtures::earlierPass(barcode)), RecordsStore::Insert::Stored);
    }
    QScopedPointer<StoreLock> lock;
    if (locked) {
        // Holding the lock here keeps the store busy for as long as lock lives, which is the rest
        // of the slot.
        lock.reset(new StoreLock(RecordsTarget::sqlite(path)));
        QVERIFY2(lock->held(), qPrintable(lock->error()));
    }
    // Written before construction, because StationRecords reads its settings only when built or
    // reloaded.
    m_settings->setValue(QStringLiteral("Records/duplicateIsFailure"), duplicatesFail);
    StationRecords records(m_settings.data(), m_data->filePath(QStringLiteral("data")));
    const StationRecords::Lot lot{lotRunning, QStringLiteral("L-42"), QDateTime::currentDateTime()};
    records.setLotSource([&] { return lot; });
    QSignalSpy notes(&records, &StationRecords::attention);

    QSignalSpy answered(&records, &StationRecords::lookupAnswered);
    records.lookUp(barcode);
    // lookupPending is true right after lookUp only when a look-up was actually started; its
    // answer arrives asynchronously.
    QCOMPARE(records.lookupPending(), result >= 0);
    if (result >= 0)
        QVERIFY(answered.wait(3 * StoreTimeout));
    QCOMPARE(answered.count(), result >= 0 ? 1 : 0);
    QVERIFY(!records.lookupPending());
    // nothing asked is nothing found
    QCOMPARE(int(records.lookupResult()),
             result >= 0 ? result : int(RecordsWriter::Lookup::NotFound));
    // Only the looked-up barcode can count, and only when it was Found while duplicates fail; any
    // other barcode never counts.
    QCOMPARE(records.countsAsDuplicate(barcode), counts);
    QVERIFY(!records.countsAsDuplicate(QStringLiteral("VQWB82405A00418")));
    if (locked)
        QVERIFY2(records.lookupWhy().contains(QLatin1String("locked")),
                 qPrintable(records.lookupWhy()));
    if (attention.isEmpty()) {
        QCOMPARE(notes.count(), 0);
        QVERIFY(records.lookupNote().isEmpty());
    } else {
        QCOMPARE(notes.count(), 1);
        // The attention signal carries the note's text first and its colour second.
        QCOMPARE(notes.at(0).at(1).toString(), attention);
        QVERIFY(notes.at(0).at(0).toString().startsWith(
            QStringLiteral("Duplicate check NOT made for barcode ") + barcode + ": "));
        // lookupNote keeps the same text the signal carried.
        QCOMPARE(records.lookupNote(), notes.at(0).at(0).toString());
    }
}

// A look-up given up (its bound passed, the lot ended) is one not made,
// never "not found", and the store's answer that comes later changes nothing.
void TestStationRecords::lookupGivenUpIsNotMade()
{
    const QString barcode = QStringLiteral("VQWB82405A00417");
    // The lock keeps the look-up unanswered long enough for it to be given up first.
    StoreLock lock(RecordsTarget::sqlite(m_stores.at(0)));
    QVERIFY2(lock.held(), qPrintable(lock.error()));
    m_settings->setValue(QStringLiteral("Records/duplicateIsFailure"), true);
    StationRecords records(m_settings.data(), m_data->filePath(QStringLiteral("data")));
    const StationRecords::Lot lot{true, QStringLiteral("L-42"), QDateTime::currentDateTime()};
    records.setLotSource([&] { return lot; });
    QSignalSpy answered(&records, &StationRecords::lookupAnswered);
    records.lookUp(barcode);
    QVERIFY(records.lookupPending());
    // Watches the queue's own answer, which comes after the look-up has been given up.
    QSignalSpy storeAnswered(records.queue(), &RecordsQueue::checked);
    // Giving up answers at once: lookupAnswered is emitted synchronously, with Unavailable and the
    // given reason.
    records.giveUpLookup(QStringLiteral("the lot was aborted before it was answered"));
    QCOMPARE(answered.count(), 1);
    QVERIFY(!records.lookupPending());
    QCOMPARE(records.lookupResult(), RecordsWriter::Lookup::Unavailable);
    QCOMPARE(records.lookupWhy(), QStringLiteral("the lot was aborted before it was answered"));
    // the locked store's own answer, later: taken by no one
    QVERIFY(storeAnswered.wait(3 * StoreTimeout));
    // The late answer neither emits again, nor replaces the reason, nor makes the barcode count.
    QCOMPARE(answered.count(), 1);
    QCOMPARE(records.lookupWhy(), QStringLiteral("the lot was aborted before it was answered"));
    QVERIFY(!records.countsAsDuplicate(barcode));
}

NUV_TEST_MAIN(TestStationRecords)
#include "tst_stationrecords.moc"
