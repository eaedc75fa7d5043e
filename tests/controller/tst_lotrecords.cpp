#include "fixturegang.h"
#include "nuvgui.h"
#include "pgserver.h"
#include "productionrecord.h"
#include "recordfixtures.h"
#include "recordsconfig.h"
#include "recordsstore.h"
#include "scripteddialogs.h"
#include "serialportcatalog.h"
#include "simlauncher.h"
#include "simstation.h"
#include "smalldisk.h"
#include "storelock.h"
#include "testenvironment.h"
#include "tulnuvsettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QtTest>

#include <algorithm>

namespace
{
constexpr int StepTimeout = 15000;
} // namespace

// The records of a lot, through the controller on simulated drivers.
class TestLotRecords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lotRecordsFollowTheCsv();
    void programmedBeforeIsANotice();
    void programmedBeforeCanBeADuplicate();
    void unreachableStoreIsShownInRedAndTheLotGoesOn();
    void duplicateCheckThatCannotBeMade_data();
    void duplicateCheckThatCannotBeMade();
    void serverStoppedMidLotLosesNothing();
    void turnedOffLeavesTheCsvAlone();
    void fullDataFolderStandsEveryFixtureUntilTheRecordIsKept();
    void gangOfOneLeavesItsLeadAsItIs();
    void lotOverFixturesWithTheStoreSlowOrLocked_data();
    void lotOverFixturesWithTheStoreSlowOrLocked();
    void spoolOfAnEarlierRunIsSentAtStart_data();
    void spoolOfAnEarlierRunIsSentAtStart();

private:
    bool startLot(SimStation &st, const QVector<DriverProfile> &lot, short qty);
    void setRecords(const QString &key, const QVariant &value);
    // The spool of a store, the data folder's own store unless one is named.
    QString spoolOf(const QString &store = QString()) const;
    // Fourteen driver files for the simulator's lot, barcodes from `first` on;
    // empty when one could not be written.
    QStringList lotDriverFiles(int first) const;

    QScopedPointer<QTemporaryDir> m_data;
};

void TestLotRecords::init()
{
    m_data.reset(new QTemporaryDir);
    QVERIFY(m_data->isValid());
    tulNUVSettings settings;
    settings.remove(QStringLiteral("Records"));
    settings.setValue(QStringLiteral("userDataFolder"), m_data->path());
    settings.setValue(QStringLiteral("Records/station"), QStringLiteral("bench-1"));
    settings.sync();
}

void TestLotRecords::cleanup()
{
    tulNUVSettings settings;
    settings.remove(QStringLiteral("Records"));
    settings.sync();
    SerialPortCatalog::setExtraPorts({});
}

void TestLotRecords::setRecords(const QString &key, const QVariant &value)
{
    tulNUVSettings settings;
    settings.setValue(QStringLiteral("Records/") + key, value);
    settings.sync();
}

QString TestLotRecords::spoolOf(const QString &store) const
{
    return RecordsConfig::spoolFile(
        m_data->path(), RecordsTarget::sqlite(
                            store.isEmpty() ? RecordsConfig::defaultFile(m_data->path()) : store));
}

QStringList TestLotRecords::lotDriverFiles(int first) const
{
    QStringList files;
    for (int i = 0; i < 14; ++i) {
        const QString file = m_data->filePath(QStringLiteral("d%1.json").arg(i));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(QJsonDocument(
                    SimStation::driverWithBarcode(
                        QStringLiteral("VQWB82405A%1").arg(first + i, 5, 10, QLatin1Char('0')))
                        .toJson())
                    .toJson());
        files << file;
    }
    return files;
}

bool TestLotRecords::startLot(SimStation &st, const QVector<DriverProfile> &lot, short qty)
{
    st.sim()->setLot(lot);
    NUVGUI *gui = st.createController();
    if (!QTest::qWaitFor([&] { return gui->readingProgramming() == QLatin1String("READDONE"); },
                         StepTimeout))
        return false;
    gui->setAllowedToEditEngParams(true);
    gui->setLineMetricsShown(true); // as the lot panel does
    gui->configLot(SimStation::standardConfig(), QStringLiteral("L-42"), qty, 0);
    return gui->lotRunning();
}

void TestLotRecords::lotRecordsFollowTheCsv()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    const QStringList barcodes = {"VQWB82405A00417", "VQWB82405A00418", "VQWB82405A00419"};
    QVERIFY(startLot(st,
                     {SimStation::driverWithBarcode(barcodes[0]),
                      SimStation::driverWithBarcode(barcodes[1]),
                      SimStation::driverWithBarcode(barcodes[2])},
                     3));
    NUVGUI *gui = st.gui();
    QCOMPARE(gui->dataFolder(), m_data->path());
    QVERIFY(st.nextLotDriver(StepTimeout));
    QVERIFY(st.nextLotDriver(StepTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    QVERIFY(gui->reportFile().startsWith(QLatin1String("Programming of lot - L-42")));
    QCOMPARE(gui->notificationColor(), QStringLiteral("transparent"));

    const QStringList lines = SimStation::logLines(gui);
    QCOMPARE(lines.size(), 6);
    RecordsStore store;
    QVERIFY(store.open(RecordsTarget::sqlite(RecordsConfig::defaultFile(m_data->path()))));
    QTRY_COMPARE(store.count(), 3);
    const auto rows = store.oldest(10);
    for (int i = 0; i < 3; ++i) {
        const ProductionRecord &r = rows.at(i).second;
        const QStringList csv = lines.at(2 + i).split(QLatin1Char(','));
        QCOMPARE(r.barcode, barcodes.at(i));
        QCOMPARE(r.station, QStringLiteral("bench-1"));
        QCOMPARE(r.lotName, QStringLiteral("L-42"));
        QVERIFY(!r.lotStart.isEmpty());
        QCOMPARE(r.lotStart, rows.at(0).second.lotStart);
        QVERIFY(r.recordedAt > r.lotStart);
        QVERIFY(r.recordedAt.endsWith(QLatin1Char('Z')));
        // the same values as the log row, from the same driver
        QCOMPARE(r.model, csv.at(3));
        QCOMPARE(r.firmware, csv.at(4));
        QCOMPARE(r.values, csv.mid(5, 34));
        QCOMPARE(r.verdict, csv.at(39));
        QCOMPARE(r.failureCode, qint64(0));
    }
    // the figures read each record once, however many reads overlapped
    QTRY_COMPARE(gui->lineMetrics().value(QStringLiteral("drivers")).toInt(), 3);
    QCOMPARE(gui->lineMetrics().value(QStringLiteral("firstPassPassed")).toInt(), 3);
    // each went through the spool and left it once stored
    RecordsStore spool;
    QVERIFY(spool.open(RecordsTarget::sqlite(spoolOf())));
    QTRY_COMPARE(spool.count(), 0);
}

void TestLotRecords::programmedBeforeIsANotice()
{
    {
        RecordsStore store;
        QVERIFY(store.open(RecordsTarget::sqlite(RecordsConfig::defaultFile(m_data->path()))));
        QCOMPARE(store.insert(RecordFixtures::earlierPass("VQWB82405A00417")),
                 RecordsStore::Insert::Stored);
    }
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QVERIFY(startLot(st,
                     {SimStation::driverWithBarcode("VQWB82405A00417"),
                      SimStation::driverWithBarcode("VQWB82405A00418")},
                     2));
    NUVGUI *gui = st.gui();
    QVERIFY(st.waitForRemovalPrompt(StepTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(gui->reportFile().contains(QLatin1String("programmed before")),
                             StepTimeout);
    QVERIFY(gui->reportFile().startsWith(QLatin1String("Programming Complete.")));
    QVERIFY2(gui->reportFile().endsWith(
                 QLatin1String("Barcode VQWB82405A00417 was programmed before: lot L-7, station "
                               "bench-7, 2026-03-02 08:15 UTC")),
             qPrintable(gui->reportFile()));
    QCOMPARE(gui->notificationColor(), QStringLiteral("orange"));
    // rework is legitimate: it counts
    QCOMPARE(gui->lotQtyDone(), short(1));
    QVERIFY(st.nextLotDriver(StepTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    QCOMPARE(gui->lotQtyDone(), short(2));
    const QStringList lines = SimStation::logLines(gui);
    QVERIFY(lines.at(2).endsWith(QLatin1String(",Pass")));
}

void TestLotRecords::programmedBeforeCanBeADuplicate()
{
    setRecords(QStringLiteral("duplicateIsFailure"), true);
    {
        RecordsStore store;
        QVERIFY(store.open(RecordsTarget::sqlite(RecordsConfig::defaultFile(m_data->path()))));
        QCOMPARE(store.insert(RecordFixtures::earlierPass("VQWB82405A00417")),
                 RecordsStore::Insert::Stored);
    }
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QVERIFY(startLot(st,
                     {SimStation::driverWithBarcode("VQWB82405A00417"),
                      SimStation::driverWithBarcode("VQWB82405A00418")},
                     1));
    NUVGUI *gui = st.gui();
    QVERIFY(st.waitForRemovalPrompt(StepTimeout));
    QVERIFY2(gui->reportFile().startsWith(QLatin1String(
                 "Warning, driver was programmed but a duplicate barcode was found.")),
             qPrintable(gui->reportFile()));
    QCOMPARE(gui->lotQtyDone(), short(0));
    QVERIFY(st.nextLotDriver(StepTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    const QStringList lines = SimStation::logLines(gui);
    QVERIFY(lines.at(2).endsWith(QLatin1String(",Fail: (10), Duplicate Barcode")));
    QVERIFY(lines.at(3).endsWith(QLatin1String(",Pass")));
}

void TestLotRecords::unreachableStoreIsShownInRedAndTheLotGoesOn()
{
    // a store that cannot be written: its path is a directory
    const QString blocked = m_data->filePath(QStringLiteral("shared.sqlite"));
    QVERIFY(QDir().mkpath(blocked));
    setRecords(QStringLiteral("connection"), blocked);
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QVERIFY(startLot(st,
                     {SimStation::driverWithBarcode("VQWB82405A00417"),
                      SimStation::driverWithBarcode("VQWB82405A00418")},
                     2));
    NUVGUI *gui = st.gui();
    QVERIFY(st.waitForRemovalPrompt(StepTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(
        gui->reportFile().contains(QStringLiteral("Production records NOT written: ") + blocked),
        StepTimeout);
    QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
    QVERIFY(st.nextLotDriver(StepTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    QCOMPARE(gui->lotQtyDone(), short(2));
    QCOMPARE(SimStation::logLines(gui).size(), 5);

    // the records waited in the spool and arrive once the store can be made
    const QString spool = spoolOf(blocked);
    QVERIFY(QFile::exists(spool));
    QVERIFY(QDir(blocked).removeRecursively());
    RecordsStore store;
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(blocked) && store.open(RecordsTarget::sqlite(blocked)) &&
                                 store.count() == 2,
                             StepTimeout);
    const auto rows = store.oldest(10);
    QCOMPARE(rows.at(0).second.barcode, QStringLiteral("VQWB82405A00417"));
    QCOMPARE(rows.at(1).second.barcode, QStringLiteral("VQWB82405A00418"));
    RecordsStore spooled;
    QVERIFY(spooled.open(RecordsTarget::sqlite(spool)));
    QTRY_COMPARE(spooled.count(), 0);
}

void TestLotRecords::duplicateCheckThatCannotBeMade_data()
{
    QTest::addColumn<bool>("duplicateIsFailure");
    QTest::addColumn<QList<int>>("answers");
    QTest::addColumn<QStringList>("verdicts"); // the rows' verdicts, in order
    QTest::newRow("failing duplicates, go on without it")
        << true << QList<int>{QMessageBox::Yes} << QStringList{"Pass (duplicate check skipped)"};
    QTest::newRow("failing duplicates, do not")
        << true << QList<int>{QMessageBox::No, QMessageBox::Yes}
        << QStringList{"Fail: (10), Duplicate check not made", "Pass (duplicate check skipped)"};
    QTest::newRow("duplicates only a notice") << false << QList<int>{} << QStringList{"Pass"};
}

void TestLotRecords::duplicateCheckThatCannotBeMade()
{
    QFETCH(bool, duplicateIsFailure);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, verdicts);
    setRecords(QStringLiteral("duplicateIsFailure"), duplicateIsFailure);
    // another process holds a write transaction on the store for the whole lot
    StoreLock lock(RecordsTarget::sqlite(RecordsConfig::defaultFile(m_data->path())));
    QVERIFY2(lock.held(), qPrintable(lock.error()));
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    for (int a : answers)
        st.dialogs().boxAnswers << QMessageBox::StandardButton(a);
    QVERIFY(startLot(st,
                     {SimStation::driverWithBarcode("VQWB82405A00417"),
                      SimStation::driverWithBarcode("VQWB82405A00418")},
                     1));
    NUVGUI *gui = st.gui();
    if (verdicts.size() > 1)
        QVERIFY(st.nextLotDriver(3 * StepTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), 3 * StepTimeout);
    // the operator was told, in red, why
    QTRY_VERIFY_WITH_TIMEOUT(gui->reportFile().contains(QLatin1String(
                                 "Duplicate check NOT made for barcode VQWB82405A0041")),
                             3 * StepTimeout);
    QVERIFY2(gui->reportFile().contains(QLatin1String("locked")), qPrintable(gui->reportFile()));
    QCOMPARE(gui->notificationColor(), QStringLiteral("red"));
    QCOMPARE(st.dialogs().boxes.size(), answers.size());
    for (const ScriptedDialogs::Box &b : st.dialogs().boxes)
        QVERIFY2(b.text.startsWith(QLatin1String("The duplicate check of barcode")),
                 qPrintable(b.text));
    QCOMPARE(gui->lotQtyDone(), short(1));
    const QStringList lines = SimStation::logLines(gui);
    QCOMPARE(lines.size(), 3 + verdicts.size());
    for (int i = 0; i < verdicts.size(); ++i) {
        // the verdict field carries the mark: the columns before it stay as they are
        const QString row = lines.at(2 + i);
        QVERIFY2(row.endsWith(QLatin1Char(',') + verdicts.at(i)), qPrintable(row));
        QCOMPARE(row.left(row.size() - verdicts.at(i).size()).count(QLatin1Char(',')), 39);
    }
    // the records say so too: in the spool, the store being locked
    RecordsStore spool;
    QVERIFY(spool.open(RecordsTarget::sqlite(spoolOf())));
    const auto spooled = spool.oldest(10);
    QCOMPARE(spooled.size(), verdicts.size());
    for (int i = 0; i < verdicts.size(); ++i)
        QCOMPARE(spooled.at(i).second.verdict, verdicts.at(i));
}

void TestLotRecords::serverStoppedMidLotLosesNothing()
{
    QString why;
    if (PgServer::binDir(&why).isEmpty())
        QSKIP(qPrintable(why));
    PgServer pg;
    QVERIFY2(pg.start(), qPrintable(pg.error()));
    setRecords(QStringLiteral("connection"), pg.connectionText());
    QVector<DriverProfile> lot;
    QStringList barcodes;
    for (int i = 0; i < 10; ++i) {
        barcodes << QStringLiteral("VQWB8240500%1").arg(500 + i);
        lot << SimStation::driverWithBarcode(barcodes.last());
    }
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QVERIFY(startLot(st, lot, 10));
    NUVGUI *gui = st.gui();
    for (int i = 1; i < 10; ++i) {
        if (i == 3)
            QVERIFY2(pg.stop(), qPrintable(pg.error()));
        if (i == 7)
            QVERIFY2(pg.restart(), qPrintable(pg.error()));
        QVERIFY(st.nextLotDriver(StepTimeout));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    QCOMPARE(gui->lotQtyDone(), short(10));
    QCOMPARE(SimStation::logLines(gui).size(), 13);

    RecordsStore store;
    QVERIFY2(store.open(RecordsTarget::parse(pg.connectionText(), QString())),
             qPrintable(store.lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(store.count() == 10, 20000);
    const auto rows = store.oldest(20);
    QCOMPARE(rows.size(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(rows.at(i).second.barcode, barcodes.at(i));
}

void TestLotRecords::turnedOffLeavesTheCsvAlone()
{
    setRecords(QStringLiteral("enabled"), false);
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    QVERIFY(startLot(st, {SimStation::driverWithBarcode("VQWB82405A00417")}, 1));
    NUVGUI *gui = st.gui();
    QTRY_VERIFY_WITH_TIMEOUT(!gui->lotRunning(), StepTimeout);
    QCOMPARE(SimStation::logLines(gui).size(), 4);
    QTest::qWait(200);
    QVERIFY(!QFile::exists(RecordsConfig::defaultFile(m_data->path())));
    QVERIFY(!QFile::exists(spoolOf()));
}

// Two fixtures on a data folder that fills up after the first verdict: the
// driver whose record cannot be kept stops the lot on both fixtures before
// their next write; freed and resumed, the lot ends with every record kept.
void TestLotRecords::fullDataFolderStandsEveryFixtureUntilTheRecordIsKept()
{
    SmallDisk disk(m_data->filePath(QStringLiteral("small")), "4m");
    if (disk.path.isEmpty())
        QSKIP("a small file system of its own cannot be mounted here");
    {
        tulNUVSettings settings;
        settings.setValue(QStringLiteral("userDataFolder"), disk.path);
        settings.sync();
    }
    const QStringList files = lotDriverFiles(700);
    QVERIFY(!files.isEmpty());
    SimLauncher sim({"--adapters", "2", "--lot", files.join(','), "--lot-dwell", "3600000",
                     "--exit-with-parent"});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    SerialPortCatalog::setSystemPortsIncluded(false);
    SerialPortCatalog::setExtraPorts(sim.ports());
    NUVGUI lead;
    FixtureGang gang(&lead, sim.ports());
    QSignalSpy settled(&gang, &FixtureGang::driverSettled);
    bool held = false;
    for (int i = 0; i < gang.count(); ++i) {
        gang.controller(i)->setAllowedToEditEngParams(true);
        connect(gang.controller(i), &FixtureController::lotHeld, this, [&held] { held = true; });
    }
    // the operator at each fixture: a driver out when asked, the next one in when asked
    connect(&gang, &FixtureGang::prompt, this, [this, &sim, &gang](int i) {
        const OperatorNotice::Kind notice = gang.controller(i)->notice();
        QByteArray command;
        if (OperatorNotice::asksRemoval(notice))
            command = "unplug ";
        else if (OperatorNotice::asksForDriver(notice))
            command = "next ";
        if (!command.isEmpty())
            QTimer::singleShot(
                0, this, [&sim, command, i] { sim.console(command + QByteArray::number(i + 1)); });
    });
    lead.configLot(SimStation::standardConfig(), QStringLiteral("L-H"), 6, 0);
    QVERIFY(lead.lotRunning());
    QTRY_VERIFY_WITH_TIMEOUT(settled.count() >= 1, 3 * StepTimeout);
    // whatever the station frees on the disk is taken again at once
    QTimer filler;
    connect(&filler, &QTimer::timeout, this, [&disk] { disk.fill(); });
    disk.fill();
    filler.start(20);
    QTRY_VERIFY_WITH_TIMEOUT(held, 3 * StepTimeout);
    // what was being written when the lot stopped ends; then no fixture writes
    QTRY_VERIFY_WITH_TIMEOUT(!gang.busy(), StepTimeout);
    const int verdicts = settled.count();
    // the station has one records queue: whichever fixture lost a record,
    // every fixture tells the same count
    QVERIFY(lead.recordsNotKept() >= 1);
    for (int i = 1; i < gang.count(); ++i)
        QCOMPARE(gang.controller(i)->recordsNotKept(), lead.recordsNotKept());
    // an operator who does not wait for the prompt puts the next drivers in: none is written
    sim.console("next 1");
    sim.console("next 2");
    QTest::qWait(4000);
    QVERIFY(!gang.busy());
    QCOMPARE(settled.count(), verdicts);
    QVERIFY2(lead.lotRunning(), qPrintable(lead.reportFile()));
    // freed and resumed: the record is kept, the lot goes on on both fixtures
    filler.stop();
    QVERIFY(disk.free());
    lead.setPaused(0);
    QTRY_VERIFY_WITH_TIMEOUT(!lead.lotRunning(), 6 * StepTimeout);
    QCOMPARE(lead.lotQtyDone(), short(6));
    QCOMPARE(lead.recordsNotKept(), 0);
    QSet<QString> kept;
    const RecordsTarget store = RecordsTarget::sqlite(RecordsConfig::defaultFile(disk.path));
    // the spool before the store: a record sent on meanwhile is in the store
    // before it leaves the spool, so it is found in one of them
    for (const QString &path : {RecordsConfig::spoolFile(disk.path, store), store.path}) {
        RecordsStore s;
        if (QFile::exists(path) && s.open(RecordsTarget::sqlite(path)))
            for (const auto &row : s.oldest(1000))
                kept.insert(row.second.barcode);
    }
    // every driver the log has is kept, none of them marked lost
    int rows = 0;
    for (const QString &line : SimStation::logLines(&lead)) {
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() < 30 || fields.at(2) == QLatin1String("Barcode"))
            continue;
        ++rows;
        QVERIFY2(kept.contains(fields.at(2)), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("NOT kept")), qPrintable(line));
    }
    QCOMPARE(rows, settled.count());
}

void TestLotRecords::gangOfOneLeavesItsLeadAsItIs()
{
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    st.sim()->setLot({SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00417")),
                      SimStation::driverWithBarcode(QStringLiteral("VQWB82405A00418"))});
    NUVGUI *gui = st.createController();
    QVERIFY(QTest::qWaitFor([&] { return gui->readingProgramming() == QLatin1String("READDONE"); },
                            StepTimeout));
    {
        // no port: the lead alone, on its own lot and its own look at the ports
        FixtureGang gang(gui, QStringList());
        QCOMPARE(gang.count(), 1);
        QCOMPARE(gang.controller(0), gui->fixtureController());
        QVERIFY(gang.port(0).isEmpty());
        QVERIFY(gui->fixtureController()->fixture().isEmpty());
        QSignalSpy settled(&gang, &FixtureGang::driverSettled);
        gui->setAllowedToEditEngParams(true);
        gui->configLot(SimStation::standardConfig(), QStringLiteral("L-1"), 3, 0);
        QVERIFY(gui->lotRunning());
        QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, StepTimeout);
        QCOMPARE(settled.at(0).at(0).toInt(), 0);
        QCOMPARE(settled.at(0).at(2).toString(), QStringLiteral("Pass"));
        QCOMPARE(gui->lotQtyDone(), short(1));
        // the abort ends the lead's own lot, once
        QVERIFY(gang.abortLot());
        QVERIFY(!gui->lotRunning());
        QVERIFY(!gang.abortLot());
    }
    QVERIFY(gui->fixtureController()->fixture().isEmpty());
    const QStringList lines = SimStation::logLines(gui);
    QVERIFY2(lines.last().endsWith(QLatin1String("Aborted!!")), qPrintable(lines.join('\n')));
    RecordsStore store;
    QVERIFY(store.open(RecordsTarget::sqlite(RecordsConfig::defaultFile(m_data->path()))));
    QTRY_COMPARE(store.count(), 1);
}

void TestLotRecords::lotOverFixturesWithTheStoreSlowOrLocked_data()
{
    QTest::addColumn<bool>("duplicateIsFailure");
    QTest::addColumn<QString>("store");   // "slow": locked for 900 ms of each second; "locked"
    QTest::addColumn<bool>("abort");      // once a verdict waits
    QTest::addColumn<QString>("verdict"); // of every driver judged, but at the abort
    QTest::newRow("slow store, duplicates fail") << true << "slow" << false << "Pass";
    QTest::newRow("slow store, duplicates a notice") << false << "slow" << false << "Pass";
    QTest::newRow("locked store, duplicates fail, the operator goes on")
        << true << "locked" << false << "Pass (duplicate check skipped)";
    QTest::newRow("locked store, duplicates a notice") << false << "locked" << false << "Pass";
    QTest::newRow("locked store, duplicates fail, aborted while verdicts wait")
        << true << "locked" << true << "Fail: (10), Duplicate check not made";
}

// Three fixtures, one records store that answers slowly or not at all: a
// verdict waiting for its duplicate check holds no other fixture, each
// driver's row, record and verdict are right and in their order, and an abort
// gives every verified driver its verdict, never "unfinished".
void TestLotRecords::lotOverFixturesWithTheStoreSlowOrLocked()
{
    QFETCH(bool, duplicateIsFailure);
    QFETCH(QString, store);
    QFETCH(bool, abort);
    QFETCH(QString, verdict);
    constexpr int Fixtures = 3;
    constexpr short Qty = 6;
    setRecords(QStringLiteral("duplicateIsFailure"), duplicateIsFailure);
    const RecordsTarget target = RecordsTarget::sqlite(RecordsConfig::defaultFile(m_data->path()));
    {
        RecordsStore made; // the store exists before anyone locks it
        QVERIFY(made.open(target));
    }
    QScopedPointer<StoreLock> lock(new StoreLock(target));
    QVERIFY2(lock->held(), qPrintable(lock->error()));
    // slow: another connection writes for 900 ms, lets go for 100 ms
    QTimer slow;
    connect(&slow, &QTimer::timeout, this, [&lock, &target, &slow] {
        if (lock) {
            lock.reset();
            slow.start(100);
        } else {
            lock.reset(new StoreLock(target));
            slow.start(900);
        }
    });
    if (store == QLatin1String("slow"))
        slow.start(900);

    const QStringList files = lotDriverFiles(800);
    QVERIFY(!files.isEmpty());
    SimLauncher sim({"--adapters", QString::number(Fixtures), "--lot", files.join(','),
                     "--lot-dwell", "3600000", "--exit-with-parent"});
    QVERIFY2(sim.ok(), qPrintable(sim.error()));
    SerialPortCatalog::setSystemPortsIncluded(false);
    SerialPortCatalog::setExtraPorts(sim.ports());
    ScriptedDialogs dialogs; // every question answered "go on"
    NUVGUI lead;
    FixtureGang gang(&lead, sim.ports());
    QSignalSpy settled(&gang, &FixtureGang::driverSettled);
    QSignalSpy unfinished(&gang, &FixtureGang::driverUnfinished);
    // what the other fixtures did while a verdict waited, and the longest wait
    int readsDuringWait = 0;
    int verdictsDuringWait = 0;
    QVector<QElapsedTimer> waiting(Fixtures);
    qint64 longestWait = 0;
    // the fixtures whose waiting verdict had its answer, and was judged, in order
    QList<int> answeredOrder;
    QList<int> judgedOrder;
    QVector<bool> waited(Fixtures, false);
    QVector<bool> answerSeen(Fixtures, false);
    const auto othersWaiting = [&gang](int i) {
        for (int j = 0; j < gang.count(); ++j)
            if (j != i && gang.controller(j)->verdictWaiting())
                return true;
        return false;
    };
    for (int i = 0; i < gang.count(); ++i) {
        FixtureController *g = gang.controller(i);
        g->setAllowedToEditEngParams(true);
        connect(g, &FixtureController::driverReadDone, this, [&, i] {
            if (othersWaiting(i))
                ++readsDuringWait;
        });
        connect(g, &FixtureController::configDone, this, [&, i, g] {
            waited[i] = g->verdictWaiting();
            answerSeen[i] = false;
            if (waited[i])
                waiting[i].start();
        });
        // after the controller's own handler, which may have judged it already
        connect(g->stationRecords(), &StationRecords::lookupAnswered, this, [&, i] {
            if (waited[i] && !answerSeen[i])
                answeredOrder << i;
            answerSeen[i] = true;
        });
        connect(g, &FixtureController::lotDriverJudged, this, [&, i] {
            if (waiting[i].isValid()) {
                longestWait = std::max(longestWait, waiting[i].elapsed());
                judgedOrder << i;
            }
            waiting[i].invalidate();
            if (othersWaiting(i))
                ++verdictsDuringWait;
        });
    }
    // the hands go with the gang: nothing of theirs is left for the next test
    connect(&gang, &FixtureGang::prompt, &gang, [&gang, &sim](int i, const QString &text) {
        QByteArray command;
        if (text.contains(QLatin1String("Please remove driver")))
            command = "unplug ";
        else if (text.contains(QLatin1String("Please connect the next driver")))
            command = "next ";
        if (!command.isEmpty())
            QTimer::singleShot(
                0, &gang, [&sim, command, i] { sim.console(command + QByteArray::number(i + 1)); });
    });
    QList<int> waitingAtAbort;
    int settledBefore = 0;
    lead.configLot(SimStation::standardConfig(), QStringLiteral("L-W"), Qty, 0);
    QVERIFY(lead.lotRunning());
    if (abort) {
        // as soon as two verified drivers wait for their check
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                int n = 0;
                for (int i = 0; i < gang.count(); ++i)
                    n += gang.controller(i)->verdictWaiting() ? 1 : 0;
                return n >= 2;
            }(),
            6 * StepTimeout);
        settledBefore = settled.count();
        for (int i = 0; i < gang.count(); ++i)
            if (gang.controller(i)->verdictWaiting())
                waitingAtAbort << i;
        QVERIFY(gang.abortLot());
        QTRY_VERIFY_WITH_TIMEOUT(!gang.busy(), StepTimeout);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!lead.lotRunning(), 12 * StepTimeout);
    slow.stop();
    lock.reset();
    qInfo("fixtures read %d drivers and gave %d verdicts while another's verdict waited; the "
          "longest wait %lld ms",
          readsDuringWait, verdictsDuringWait, longestWait);

    // the log's rows, in the order the verdicts settled, each with its verdict
    QStringList rowBarcodes;
    QStringList rowVerdicts;
    const QStringList lines = SimStation::logLines(&lead);
    for (const QString &line : lines) {
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() < 30 || fields.at(2) == QLatin1String("Barcode"))
            continue;
        rowBarcodes << fields.at(2);
        rowVerdicts << fields.mid(39).join(QLatin1Char(',')); // a verdict may hold a comma
    }
    QCOMPARE(rowBarcodes.size(), settled.count());
    for (int k = 0; k < settled.count(); ++k) {
        const QList<QVariant> s = settled.at(k);
        QCOMPARE(s.at(3).toULongLong(), quint64(k + 1));
        QCOMPARE(s.at(2).toString(), rowVerdicts.at(k));
    }
    if (abort) {
        // the drivers verified before the abort have their verdict, row and record
        // those waiting first, then those still being written once verified: each
        // without its check made, none unfinished
        QVERIFY(settled.count() >= settledBefore + waitingAtAbort.size());
        for (int k = 0; k < waitingAtAbort.size(); ++k)
            QCOMPARE(settled.at(settledBefore + k).at(0).toInt(), waitingAtAbort.at(k));
        for (int k = settledBefore; k < settled.count(); ++k)
            QCOMPARE(rowVerdicts.at(k), verdict);
        QCOMPARE(unfinished.count(), 0);
        QCOMPARE(lines.last(),
                 QStringLiteral("Lot programming for Lot - L-W of 6 drivers Aborted!!"));
        QCOMPARE(lead.lotQtyDone(), short(settledBefore));
    } else {
        QCOMPARE(unfinished.count(), 0);
        QCOMPARE(lead.lotQtyDone(), Qty);
        QCOMPARE(settled.count(), int(Qty));
        for (const QString &v : rowVerdicts)
            QCOMPARE(v, verdict);
        QVERIFY(lines.last().endsWith(QLatin1String("Completed.")));
    }
    QCOMPARE(QSet<QString>(rowBarcodes.begin(), rowBarcodes.end()).size(), rowBarcodes.size());
    // a question for each check not made, none when the store answers or only informs
    if (store == QLatin1String("locked") && duplicateIsFailure && !abort)
        QCOMPARE(dialogs.boxes.size(), int(Qty));
    else if (!duplicateIsFailure)
        QCOMPARE(dialogs.boxes.size(), 0);
    for (const ScriptedDialogs::Box &b : dialogs.boxes)
        QVERIFY2(b.text.startsWith(QLatin1String("The duplicate check of barcode")),
                 qPrintable(b.text));
    // the others went on while a verdict waited for a store that cannot answer,
    // and each waiting verdict was given as its own answer came, not inside another's wait
    if (store == QLatin1String("locked") && duplicateIsFailure && !abort)
        QVERIFY(readsDuringWait + verdictsDuringWait > 0);
    if (!abort)
        QCOMPARE(judgedOrder, answeredOrder);
    // every row's record, with the same verdict, in the store or the spool
    QMap<QString, QString> kept;
    // the spool before the store: a record sent on meanwhile is in the store
    // before it leaves the spool, so it is found in one of them
    for (const QString &path : {RecordsConfig::spoolFile(m_data->path(), target), target.path}) {
        RecordsStore s;
        if (QFile::exists(path) && s.open(RecordsTarget::sqlite(path)))
            for (const auto &row : s.oldest(1000))
                kept.insert(row.second.barcode, row.second.verdict);
    }
    for (int k = 0; k < rowBarcodes.size(); ++k)
        QCOMPARE(kept.value(rowBarcodes.at(k)), rowVerdicts.at(k));
    QCOMPARE(kept.size(), rowBarcodes.size());
}

void TestLotRecords::spoolOfAnEarlierRunIsSentAtStart_data()
{
    QTest::addColumn<bool>("shared");          // the one spool of earlier versions
    QTest::addColumn<QStringList>("stations"); // whose each spooled record is
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("this store's spool") << false << QStringList{"bench-7", "bench-7"}
                                        << QStringList{"VQWB82405A00501", "VQWB82405A00502"};
    // its rows say no store: only this station's are taken, the others wait for theirs
    QTest::newRow("an earlier version's shared spool")
        << true << QStringList{"bench-7", "bench-1"} << QStringList{"VQWB82405A00502"};
}

void TestLotRecords::spoolOfAnEarlierRunIsSentAtStart()
{
    QFETCH(bool, shared);
    QFETCH(QStringList, stations);
    QFETCH(QStringList, sent);
    // a station killed while its store was down left two records behind
    const QString spoolPath = shared ? RecordsConfig::spoolFile(m_data->path()) : spoolOf();
    {
        RecordsStore spool;
        QVERIFY(spool.open(RecordsTarget::sqlite(spoolPath)));
        for (int i = 0; i < stations.size(); ++i) {
            ProductionRecord r =
                RecordFixtures::earlierPass(QStringLiteral("VQWB82405A0050%1").arg(i + 1));
            r.station = stations.at(i);
            QCOMPARE(spool.insert(r), RecordsStore::Insert::Stored);
        }
    }
    SimStation st({SimStation::profile("mv5_ntc_crc.json")});
    QVERIFY2(st.ok(), qPrintable(st.error()));
    st.createController();
    RecordsStore store;
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(RecordsConfig::defaultFile(m_data->path())) &&
            store.open(RecordsTarget::sqlite(RecordsConfig::defaultFile(m_data->path()))) &&
            store.count() == sent.size(),
        StepTimeout);
    QTest::qWait(300); // nothing more comes
    const auto rows = store.oldest(10);
    QCOMPARE(rows.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(rows.at(i).second.barcode, sent.at(i));
    // what is not this station's stays where it was
    RecordsStore left;
    QVERIFY(left.open(RecordsTarget::sqlite(spoolPath)));
    QCOMPARE(left.count(), qint64(stations.size() - sent.size()));
}

NUV_TEST_MAIN(TestLotRecords)
#include "tst_lotrecords.moc"
