/*
 * Exercises RecordsStore and RecordsWriter on two backends: initTestCase_data makes every test run
 * once on SQLite and once on PostgreSQL, and postgres() reads that global column. init gives each
 * test its own numbered directory under one temporary directory and, on PostgreSQL, a freshly
 * started PgServer, so no test sees another's rows. target() points a store at whichever backend
 * is current. Tests that reshape or inspect the schema open a second, plain Qt SQL connection
 * through rawConnection and must remove it themselves. ConnectionsInUse collects Qt SQL's "still
 * in use" warnings so tests can require that a refused open leaves no live queries behind.
 */
#include "pgserver.h"
#include "productionrecord.h"
#include "recordsstore.h"
#include "recordswriter.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>

namespace
{
// Qt SQL's complaints about a connection removed while a query of it lives.
class ConnectionsInUse
{
public:
    // Installs the handler for the object's lifetime, keeping the previous handler so it can
    // forward to it and restore it.
    ConnectionsInUse() { s_previous = qInstallMessageHandler(&ConnectionsInUse::handle); }
    ~ConnectionsInUse() { qInstallMessageHandler(s_previous); }
    // The list is static and never cleared, so callers note its size first and compare only what
    // came after.
    static QStringList caught() { return s_caught; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Only "still in use" messages are swallowed; every other message goes to the previous
        // handler when there is one.
        if (text.contains(QLatin1String("still in use")))
            s_caught << text;
        else if (s_previous)
            s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_caught;
};

ProductionRecord record(const QString &barcode, const QString &station = QStringLiteral("S1"),
                        const QString &lot = QStringLiteral("L-1"), int minute = 0)
{
    ProductionRecord r;
    // The static counter gives each record built in the run a distinct uid, so two inserts clash
    // only when a test reuses a record.
    static int serial = 0;
    r.uid = QStringLiteral("uid-%1").arg(++serial);
    r.station = station;
    r.lotName = lot;
    // An empty lot name gets no lot start.
    r.lotStart = lot.isEmpty() ? QString() : QStringLiteral("2026-01-01T06:00:00.000Z");
    // minute must be 0 to 59 to form a valid time; tests use it to order records by recordedAt.
    r.recordedAt =
        QDateTime(QDate(2026, 1, 1), QTime(7, minute), Qt::UTC).toString(Qt::ISODateWithMs);
    r.barcode = barcode;
    r.model = QStringLiteral("VQD50W-1200-42");
    r.firmware = QStringLiteral("5.3");
    // One value per value column, each different, so a record has the count the store expects and
    // a shifted column would show.
    for (int i = 0; i < ProductionRecord::valueColumns().size(); ++i)
        r.values << QString::number(1000 + i);
    r.verdict = QStringLiteral("Pass");
    return r;
}

void compare(const ProductionRecord &a, const ProductionRecord &b)
{
    QCOMPARE(a.uid, b.uid);
    QCOMPARE(a.station, b.station);
    QCOMPARE(a.lotName, b.lotName);
    QCOMPARE(a.lotStart, b.lotStart);
    QCOMPARE(a.recordedAt, b.recordedAt);
    QCOMPARE(a.barcode, b.barcode);
    QCOMPARE(a.model, b.model);
    QCOMPARE(a.firmware, b.firmware);
    QCOMPARE(a.values, b.values);
    QCOMPARE(a.verdict, b.verdict);
    QCOMPARE(a.failureCode, b.failureCode);
}
} // namespace

// Every test runs on SQLite and on a PostgreSQL server of its own.
class TestRecordsStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void hostileTextsRoundTrip_data();
    void hostileTextsRoundTrip();
    void newestFirstAndProgrammedBefore();
    void lotRecordsInWrittenOrder();
    void schemaIsMadeOnceAndKept();
    void firstSchemaGetsTheLotIndex();
    void upgradesKeptBesideOldRecords();
    void newerSchemaIsRefusedAndKept();
    void notADatabaseIsRefusedAndKept_data();
    void notADatabaseIsRefusedAndKept();
    void spoolDrainsInOrderNoneTwice();
    void serverStoppedMidRunLosesNothing();
    void twoWritersAtOnce();

private:
    bool postgres() const;
    RecordsTarget target() const;
    QString rawConnection(); // a plain Qt SQL connection to the current store

    QTemporaryDir m_tmp;
    PgServer *m_pg = nullptr;
    QString m_pgSkip;
    int m_case = 0;
    QString m_sqlitePath;
};

void TestRecordsStore::initTestCase_data()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgresql") << QStringLiteral("postgresql");
}

void TestRecordsStore::initTestCase()
{
    QVERIFY(m_tmp.isValid());
}

bool TestRecordsStore::postgres() const
{
    QFETCH_GLOBAL(QString, backend);
    return backend == QLatin1String("postgresql");
}

void TestRecordsStore::init()
{
    // m_case numbers this test's files and its raw connection name.
    ++m_case;
    m_sqlitePath = m_tmp.filePath(QStringLiteral("case%1/records.sqlite").arg(m_case));
    QDir().mkpath(QFileInfo(m_sqlitePath).absolutePath());
    if (!postgres())
        return;
    // Once a reason to skip is known, such as missing PostgreSQL binaries, every later PostgreSQL
    // test skips without trying again.
    if (!m_pgSkip.isEmpty())
        QSKIP(qPrintable(m_pgSkip));
    // a fresh server per test: each starts from an empty database
    delete m_pg;
    m_pg = new PgServer;
    // binDir writes into m_pgSkip why it found nothing.
    if (PgServer::binDir(&m_pgSkip).isEmpty())
        QSKIP(qPrintable(m_pgSkip));
    m_pgSkip.clear();
    QVERIFY2(m_pg->start(), qPrintable(m_pg->error()));
}

void TestRecordsStore::cleanup()
{
    // The server lives for one test only; init starts the next one.
    delete m_pg;
    m_pg = nullptr;
}

void TestRecordsStore::cleanupTestCase()
{
    delete m_pg;
    m_pg = nullptr;
}

RecordsTarget TestRecordsStore::target() const
{
    // The PostgreSQL target comes from the running server's connection text, with an empty second
    // argument.
    if (postgres())
        return RecordsTarget::parse(m_pg->connectionText(), QString());
    return RecordsTarget::sqlite(m_sqlitePath);
}

QString TestRecordsStore::rawConnection()
{
    // Named per case so it never clashes with a store's own connection or an earlier test's. Every
    // QSqlQuery on it must be gone before removeDatabase, which is why tests wrap their queries in
    // braces.
    const QString name = QStringLiteral("raw%1").arg(m_case);
    const RecordsTarget t = target();
    QSqlDatabase d = QSqlDatabase::addDatabase(
        postgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
    if (postgres()) {
        d.setHostName(t.host);
        d.setPort(t.port);
        d.setUserName(t.user);
        d.setDatabaseName(t.database);
    } else {
        d.setDatabaseName(t.path);
    }
    d.open();
    return name;
}

void TestRecordsStore::hostileTextsRoundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("quotes") << QStringLiteral("it's \"quoted\" ''");
    QTest::newRow("commas") << QStringLiteral("a,b,,c,");
    QTest::newRow("injection") << QStringLiteral("x'; DROP TABLE records; --");
    // Nine UTF-16 units with two embedded NULs, one of them at the end.
    QTest::newRow("nul") << QString::fromUtf16(u"bar\0code\0", 9);
    QTest::newRow("backslashes") << QStringLiteral("\\0 \\\\ \\");
    // 300 non-ASCII characters.
    QTest::newRow("300 chars") << QString(300, QChar(0x00e9));
    // A null string, which through record() also leaves the lot start empty.
    QTest::newRow("empty") << QString();
    QTest::newRow("unicode") << QStringLiteral("Ωμέγα 光 🙂");
}

void TestRecordsStore::hostileTextsRoundTrip()
{
    QFETCH(QString, text);
    RecordsStore store;
    QVERIFY2(store.open(target()), qPrintable(store.lastError()));
    // The same text serves as barcode, station and lot name, and values[3] puts it in a value
    // column too.
    ProductionRecord r = record(text, text, text);
    r.values[3] = text;
    // Bit 35 is set, so the code does not fit in 32 bits and must survive whole.
    r.failureCode = (quint64(1) << 35) | 2;
    QCOMPARE(store.insert(r), RecordsStore::Insert::Stored);
    // A barcode differing only by a trailing x, so byBarcode must match exactly rather than by
    // prefix.
    QCOMPARE(store.insert(record(text + QLatin1Char('x'))), RecordsStore::Insert::Stored);
    // The same uid a second time is reported AlreadyThere and not stored, so the count stays at 2.
    QCOMPARE(store.insert(r), RecordsStore::Insert::AlreadyThere);

    bool ok = false;
    const auto found = store.byBarcode(text, &ok);
    QVERIFY2(ok, qPrintable(store.lastError()));
    QCOMPARE(found.size(), 1);
    compare(found.at(0), r);
    QCOMPARE(store.count(), 2);
}

void TestRecordsStore::newestFirstAndProgrammedBefore()
{
    RecordsStore store;
    QVERIFY2(store.open(target()), qPrintable(store.lastError()));
    // Records are made at minutes 1, 5 and 3 and inserted in that order; byBarcode must return
    // them by recordedAt, newest first (5, 3, 1), not in insertion order.
    const ProductionRecord first =
        record(QStringLiteral("B1"), QStringLiteral("S1"), QStringLiteral("L-1"), 1);
    const ProductionRecord second =
        record(QStringLiteral("B1"), QStringLiteral("S2"), QStringLiteral("L-2"), 5);
    const ProductionRecord third =
        record(QStringLiteral("B1"), QStringLiteral("S2"), QStringLiteral("L-2"), 3);
    for (const auto &r : {first, second, third})
        QCOMPARE(store.insert(r), RecordsStore::Insert::Stored);
    QCOMPARE(store.insert(record(QStringLiteral("B2"))), RecordsStore::Insert::Stored);

    const auto found = store.byBarcode(QStringLiteral("B1"));
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.at(0).uid, second.uid);
    QCOMPARE(found.at(1).uid, third.uid);
    QCOMPARE(found.at(2).uid, first.uid);
    // The barcode lookup is case-sensitive.
    QVERIFY(store.byBarcode(QStringLiteral("b1")).isEmpty());

    ProductionRecord earlier;
    bool ok = false;
    // again in lot L-2 at S2: only the other lot counts
    ProductionRecord again =
        record(QStringLiteral("B1"), QStringLiteral("S2"), QStringLiteral("L-2"), 9);
    // At S2 in lot L-2, second and third share the lot, so first is the only earlier record that
    // counts.
    QVERIFY(store.programmedBefore(again, &earlier, &ok));
    QCOMPARE(earlier.uid, first.uid);
    // lot L-1 at another station: the newest of the others
    again = record(QStringLiteral("B1"), QStringLiteral("S3"), QStringLiteral("L-1"), 9);
    // The row expects second, at minute 5, the newer of the L-2 records; first shares lot L-1 and
    // its start with the new record and is passed over even though it was at S1.
    QVERIFY(store.programmedBefore(again, &earlier, &ok));
    QCOMPARE(earlier.uid, second.uid);
    // the same lot at the same station is the lot's own duplicate check
    QVERIFY(!store.programmedBefore(record(QStringLiteral("B2")), &earlier, &ok));
    QVERIFY(ok);
    // B3 was never stored at any station.
    QVERIFY(
        !store.programmedBefore(record(QStringLiteral("B3"), QStringLiteral("S9")), &earlier, &ok));
}

void TestRecordsStore::lotRecordsInWrittenOrder()
{
    RecordsStore store;
    bool ok = true;
    QVERIFY(
        store.lotRecords(QStringLiteral("S1"), QStringLiteral("L-1"), QString(), &ok).isEmpty());
    // On a store that is not open, lotRecords returns empty and sets ok false, which tells a
    // failure apart from an empty lot.
    QVERIFY(!ok); // not open
    QVERIFY2(store.open(target()), qPrintable(store.lastError()));
    // Quotes, a backslash and SQL in the lot name must reach the query as plain data.
    const QString hostile = QStringLiteral("L'1\\\"; DROP TABLE records; --");
    ProductionRecord late = record(QStringLiteral("B1"), QStringLiteral("S1"), hostile, 9);
    // the clock went back: written second, recorded earlier
    ProductionRecord early = record(QStringLiteral("B2"), QStringLiteral("S1"), hostile, 2);
    ProductionRecord otherStation = record(QStringLiteral("B3"), QStringLiteral("S2"), hostile, 4);
    // the same name started again later is another lot
    ProductionRecord restarted = record(QStringLiteral("B4"), QStringLiteral("S1"), hostile, 5);
    // A different lot start of 06:30 makes this another lot, even though its name and station
    // match.
    restarted.lotStart = QStringLiteral("2026-01-01T06:30:00.000Z");
    for (const auto &r : {late, early, otherStation, restarted, record(QStringLiteral("B5"))})
        QCOMPARE(store.insert(r), RecordsStore::Insert::Stored);

    // The row expects late and then early, the order they were inserted in, although early's time
    // is earlier.
    const auto lot = store.lotRecords(QStringLiteral("S1"), hostile, late.lotStart, &ok);
    QVERIFY2(ok, qPrintable(store.lastError()));
    QCOMPARE(lot.size(), 2);
    compare(lot.at(0), late);
    compare(lot.at(1), early);
    QCOMPARE(store.lotRecords(QStringLiteral("S2"), hostile, late.lotStart, &ok).size(), 1);
    // A lot with no records gives an empty result with ok still true.
    QVERIFY(store.lotRecords(QStringLiteral("S1"), QStringLiteral("L-2"), late.lotStart, &ok)
                .isEmpty());
    QVERIFY(ok);
    QCOMPARE(store.count(), qint64(5));
}

void TestRecordsStore::schemaIsMadeOnceAndKept()
{
    {
        RecordsStore store;
        QVERIFY2(store.open(target()), qPrintable(store.lastError()));
        QCOMPARE(store.insert(record(QStringLiteral("K1"))), RecordsStore::Insert::Stored);
    }
    RecordsStore again;
    QVERIFY2(again.open(target()), qPrintable(again.lastError()));
    QCOMPARE(again.count(), 1);
    const QString raw = rawConnection();
    {
        // schema_version must hold one row for each version from 1 to SchemaVersion, none
        // repeated, even after a second open.
        QSqlQuery q(QSqlDatabase::database(raw));
        // each version's step once, in order
        QVERIFY(q.exec(QStringLiteral("SELECT version FROM schema_version ORDER BY version")));
        for (int v = 1; v <= RecordsStore::SchemaVersion; ++v) {
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), v);
        }
        QVERIFY(!q.next());
    }
    // Removed only after the query's scope has closed.
    QSqlDatabase::removeDatabase(raw);
}

void TestRecordsStore::firstSchemaGetsTheLotIndex()
{
    const ProductionRecord kept = record(QStringLiteral("K1"));
    {
        RecordsStore store;
        QVERIFY2(store.open(target()), qPrintable(store.lastError()));
        QCOMPARE(store.insert(kept), RecordsStore::Insert::Stored);
    }
    // Where the index is listed differs with each backend's catalog.
    const QString indexCount =
        postgres()
            ? QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'records_lot'")
            : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'records_lot'");
    const QString raw = rawConnection();
    {
        // a store as the first schema left it
        QSqlQuery q(QSqlDatabase::database(raw));
        QVERIFY(q.exec(QStringLiteral("DROP INDEX records_lot")));
        QVERIFY(q.exec(QStringLiteral("DROP TABLE upgrades")));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM schema_version WHERE version > 1")));
    }
    RecordsStore again;
    // Reopening must run every later step: the record stays readable through lotRecords, the index
    // exists exactly once and the highest version is current.
    QVERIFY2(again.open(target()), qPrintable(again.lastError()));
    bool ok = false;
    const auto lot = again.lotRecords(kept.station, kept.lotName, kept.lotStart, &ok);
    QVERIFY(ok);
    QCOMPARE(lot.size(), 1);
    compare(lot.at(0), kept);
    {
        QSqlQuery q(QSqlDatabase::database(raw));
        QVERIFY(q.exec(indexCount) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QVERIFY(q.exec(QStringLiteral("SELECT max(version) FROM schema_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), RecordsStore::SchemaVersion);
    }
    QSqlDatabase::removeDatabase(raw);
}

void TestRecordsStore::upgradesKeptBesideOldRecords()
{
    const ProductionRecord kept = record(QStringLiteral("U1"));
    {
        RecordsStore store;
        QVERIFY2(store.open(target()), qPrintable(store.lastError()));
        QCOMPARE(store.insert(kept), RecordsStore::Insert::Stored);
    }
    const QString raw = rawConnection();
    {
        // a store as the second schema left it, with a record in it
        QSqlQuery q(QSqlDatabase::database(raw));
        // Rolls the store back to version 2 while keeping its production record.
        QVERIFY(q.exec(QStringLiteral("DROP TABLE upgrades")));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM schema_version WHERE version > 2")));
    }
    RecordsStore store;
    QVERIFY2(store.open(target()), qPrintable(store.lastError()));
    bool ok = false;
    const QVector<ProductionRecord> old = store.byBarcode(kept.barcode, &ok);
    QVERIFY(ok);
    QCOMPARE(old.size(), 1);
    compare(old.at(0), kept);
    UpgradeRecord first;
    first.station = QStringLiteral("S1");
    first.recordedAt = QStringLiteral("2026-01-02T03:04:05.006Z");
    first.barcode = kept.barcode;
    first.port = QStringLiteral("/dev/ttyUSB0");
    first.firmwareBefore = QStringLiteral("2.1");
    first.firmwareAfter = QStringLiteral("2.2");
    first.imageSha256 = QString(64, QLatin1Char('a'));
    // The image name holds a backslash and an embedded NUL, which must round-trip.
    first.image = QStringLiteral("fw\\new\0.hex");
    first.result = 0;
    first.verdict = QStringLiteral("verified");
    UpgradeRecord second = first;
    second.recordedAt = QStringLiteral("2026-01-02T03:05:00.000Z");
    second.firmwareBefore = QStringLiteral("2.2");
    second.firmwareAfter.clear();
    // Second is a failed upgrade with result 32 and no firmware after, one minute later.
    second.result = 32;
    second.verdict = QStringLiteral("Target device flash verification failed.");
    QVERIFY2(store.insertUpgrade(first), qPrintable(store.lastError()));
    QVERIFY2(store.insertUpgrade(second), qPrintable(store.lastError()));
    // sent again from a spool after a cut: kept once
    QVERIFY2(store.insertUpgrade(first), qPrintable(store.lastError()));
    const QVector<UpgradeRecord> ups = store.upgradesByBarcode(kept.barcode, &ok);
    QVERIFY(ok);
    // upgradesByBarcode lists newest first: second at 03:05, then first at 03:04.
    QCOMPARE(ups.size(), 2);
    QCOMPARE(ups.at(0).result, 32);
    QCOMPARE(ups.at(0).firmwareAfter, QString());
    QCOMPARE(ups.at(1).image, first.image);
    QCOMPARE(ups.at(1).firmwareBefore, first.firmwareBefore);
    QCOMPARE(ups.at(1).firmwareAfter, first.firmwareAfter);
    QCOMPARE(ups.at(1).imageSha256, first.imageSha256);
    QCOMPARE(ups.at(1).port, first.port);
    QVERIFY(store.upgradesByBarcode(QStringLiteral("none"), &ok).isEmpty() && ok);
    // sent on in the order they came, each taken out once sent
    const auto oldest = store.oldestUpgrades(10, &ok);
    QVERIFY(ok);
    QCOMPARE(oldest.size(), 2);
    // oldestUpgrades returns pairs in which first is the key that removeUpgrade takes, ordered by
    // oldest recordedAt.
    QCOMPARE(oldest.at(0).second.recordedAt, first.recordedAt);
    QCOMPARE(oldest.at(0).second.image, first.image);
    QCOMPARE(oldest.at(1).second.verdict, second.verdict);
    QVERIFY(store.removeUpgrade(oldest.at(0).first));
    // After the removal only second is left for this barcode.
    QCOMPARE(store.upgradesByBarcode(kept.barcode, &ok).size(), 1);
    // completed with what the unit told once started: that upgrade alone
    UpgradeRecord told = second;
    told.firmwareAfter = QStringLiteral("2.3");
    // completeUpgrade returns how many rows it changed: 1 while recordedAt matches second's, and 0
    // once it matches none.
    QCOMPARE(store.completeUpgrade(told), 1);
    told.recordedAt = QStringLiteral("2026-01-02T03:06:00.000Z");
    QCOMPARE(store.completeUpgrade(told), 0);
    QCOMPARE(store.upgradesByBarcode(kept.barcode, &ok).first().firmwareAfter,
             QStringLiteral("2.3"));
    // the production records stay as they were
    QCOMPARE(store.count(), qint64(1));
    QSqlDatabase::removeDatabase(raw);
}

void TestRecordsStore::newerSchemaIsRefusedAndKept()
{
    {
        RecordsStore store;
        QVERIFY2(store.open(target()), qPrintable(store.lastError()));
        QCOMPARE(store.insert(record(QStringLiteral("N1"))), RecordsStore::Insert::Stored);
    }
    const QString raw = rawConnection();
    {
        QSqlQuery q(QSqlDatabase::database(raw));
        // A version row beyond SchemaVersion, as a newer program would leave it.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (99)")));
    }
    RecordsStore store;
    {
        const int before = ConnectionsInUse::caught().size();
        ConnectionsInUse watch;
        // The open is refused, and no "still in use" warning may appear during it.
        QVERIFY(!store.open(target()));
        QCOMPARE(ConnectionsInUse::caught().mid(before), QStringList());
    }
    // The error must mention a newer schema and the version 99 it found.
    QVERIFY2(store.lastError().contains(QLatin1String("newer")), qPrintable(store.lastError()));
    QVERIFY(store.lastError().contains(QLatin1String("99")));
    // A refused store does not insert anything.
    QCOMPARE(store.insert(record(QStringLiteral("N2"))), RecordsStore::Insert::Failed);
    {
        QSqlQuery q(QSqlDatabase::database(raw));
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM records")));
        QVERIFY(q.next());
        // The existing record is left as it was, still one row.
        QCOMPARE(q.value(0).toInt(), 1);
    }
    QSqlDatabase::removeDatabase(raw);
}

void TestRecordsStore::notADatabaseIsRefusedAndKept_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << QStringLiteral("text");
    QTest::newRow("damaged after the header") << QStringLiteral("damaged");
    QTest::newRow("another program's database") << QStringLiteral("foreign");
    QTest::newRow("directory") << QStringLiteral("dir");
    QTest::newRow("fifo") << QStringLiteral("fifo");
}

void TestRecordsStore::notADatabaseIsRefusedAndKept()
{
    if (postgres())
        QSKIP("a file of the station's own");
    QFETCH(QString, kind);
    const QString path = m_sqlitePath;
    QByteArray content;
    if (kind == QLatin1String("text")) {
        content = "Date,Time,Barcode\n2026,07:00,B1\n";
    } else if (kind == QLatin1String("damaged")) {
        // A real 16-byte SQLite header followed by 4080 filler bytes, 4096 in all, so the damage
        // lies past the header.
        content = QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x5a');
    } else if (kind == QLatin1String("dir")) {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == QLatin1String("fifo")) {
        // mkfifo returns 0 on success.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // A valid SQLite database that holds only a "parts" table.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("f"));
        d.setDatabaseName(path);
        QVERIFY(d.open());
        QSqlQuery(d).exec(QStringLiteral("CREATE TABLE parts (name TEXT)"));
        d.close();
        // The handle is released before removeDatabase so the removal finds no copy still in use.
        d = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("f"));
    }
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QFile before(path);
    // Bytes are kept only for a regular file: a directory has none, and reading a fifo could
    // block.
    const QByteArray was = QFileInfo(path).isFile() && before.open(QIODevice::ReadOnly)
                               ? before.readAll()
                               : QByteArray();
    before.close();

    RecordsStore store;
    {
        const int before = ConnectionsInUse::caught().size();
        ConnectionsInUse watch;
        QVERIFY(!store.open(RecordsTarget::sqlite(path)));
        // every query of the connection gone before the connection is
        QCOMPARE(ConnectionsInUse::caught().mid(before), QStringList());
    }
    // The error must name the path and say the file was left untouched.
    QVERIFY2(store.lastError().contains(path), qPrintable(store.lastError()));
    QVERIFY2(store.lastError().contains(QLatin1String("left untouched")),
             qPrintable(store.lastError()));
    QCOMPARE(store.insert(record(QStringLiteral("X"))), RecordsStore::Insert::Failed);
    QFile after(path);
    // For a regular file, the bytes after the refused open must match those from before it.
    if (QFileInfo(path).isFile()) {
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), was);
    }
}

void TestRecordsStore::spoolDrainsInOrderNoneTwice()
{
    if (postgres())
        QSKIP("the server's own cut is serverStoppedMidRunLosesNothing");
    // the store's path is a directory for a while: nothing can be written there
    QVERIFY(QDir().mkpath(m_sqlitePath));
    const QString spool = m_tmp.filePath(QStringLiteral("case%1/spool.sqlite").arg(m_case));
    QVector<ProductionRecord> sent;
    {
        RecordsWriter writer(RecordsTarget::sqlite(m_sqlitePath), spool);
        // The writer retries every 50 ms.
        writer.setRetryInterval(50);
        QSignalSpy failed(&writer, &RecordsWriter::failed);
        QSignalSpy recovered(&writer, &RecordsWriter::recovered);
        for (int i = 0; i < 5; ++i) {
            sent.append(record(QStringLiteral("D%1").arg(i)));
            writer.write(sent.last());
        }
        // All five records are held in the spool.
        QCOMPARE(writer.waiting(), 5);
        // each record held back is reported, the retries in between are not
        QTest::qWait(300);
        // Over 300 ms, about six retry intervals, failed must fire exactly once per record, with a
        // message mentioning "not a file".
        QCOMPARE(failed.count(), 5);
        QVERIFY(failed.at(0).at(0).toString().contains(QLatin1String("not a file")));
        QVERIFY(QFileInfo(spool).isFile());

        // Removing the directory lets the store file be created.
        QVERIFY(QDir(m_sqlitePath).removeRecursively());
        // a cut after a record was stored but before it left the spool
        {
            RecordsStore direct;
            QVERIFY(direct.open(RecordsTarget::sqlite(m_sqlitePath)));
            // D0 is stored directly while it is still in the spool, so when the spool drains its
            // second insert must be AlreadyThere and not a duplicate.
            QCOMPARE(direct.insert(sent.at(0)), RecordsStore::Insert::Stored);
        }
        sent.append(record(QStringLiteral("D5")));
        // A new write sets off the drain; recovered must fire exactly once and the spool must end
        // up empty.
        writer.write(sent.last());
        QTRY_COMPARE(recovered.count(), 1);
        QCOMPARE(writer.waiting(), 0);
    }
    RecordsStore store;
    QVERIFY(store.open(RecordsTarget::sqlite(m_sqlitePath)));
    // oldest returns rows oldest first as pairs, with the record in second.
    const auto rows = store.oldest(100);
    QCOMPARE(rows.size(), sent.size());
    // D0 arrived first by hand, the rest in the order they were written
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows.at(i).second.uid, sent.at(i).uid);
    RecordsStore spooled;
    QVERIFY(spooled.open(RecordsTarget::sqlite(spool)));
    // The spool file itself has no rows left.
    QCOMPARE(spooled.count(), 0);
}

void TestRecordsStore::serverStoppedMidRunLosesNothing()
{
    if (!postgres())
        QSKIP("a server of its own");
    const QString spool = m_tmp.filePath(QStringLiteral("case%1/spool.sqlite").arg(m_case));
    QVector<ProductionRecord> sent;
    {
        RecordsWriter writer(target(), spool);
        writer.setRetryInterval(100);
        QSignalSpy failed(&writer, &RecordsWriter::failed);
        QSignalSpy recovered(&writer, &RecordsWriter::recovered);
        for (int i = 0; i < 10; ++i) {
            // The server is stopped before P4 and restarted before P7, so P4 to P6 are written
            // while it is down.
            if (i == 4)
                QVERIFY2(m_pg->stop(), qPrintable(m_pg->error()));
            if (i == 7)
                QVERIFY2(m_pg->restart(), qPrintable(m_pg->error()));
            sent.append(record(QStringLiteral("P%1").arg(i)));
            writer.write(sent.last());
        }
        // At least one failure is reported; the exact count depends on timing.
        QVERIFY(failed.count() >= 1);
        // The spool gets up to 20 s to drain after the restart.
        QTRY_VERIFY_WITH_TIMEOUT(writer.waiting() == 0, 20000);
        QCOMPARE(recovered.count(), 1);
    }
    RecordsStore store;
    QVERIFY2(store.open(target()), qPrintable(store.lastError()));
    const auto rows = store.oldest(100);
    // All ten records arrive exactly once, in the order they were written.
    QCOMPARE(rows.size(), 10);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(rows.at(i).second.uid, sent.at(i).uid);
}

void TestRecordsStore::twoWritersAtOnce()
{
    // two stations, each on its own thread and connection
    struct Station : QThread {
        RecordsTarget target;
        QString name;
        QString prefix; // the barcodes it programs
        int before = 0;
        int stored = 0;
        // run opens its own RecordsStore inside the thread, so each connection belongs to the
        // thread that uses it.
        void run() override
        {
            RecordsStore store;
            // A failed open leaves stored at 0, and the comparison after wait fails.
            if (!store.open(target))
                return;
            for (int i = 0; i < 50; ++i) {
                // Station and lot are both named after the station.
                ProductionRecord r = record(prefix + QString::number(i), name, name);
                // The uid is built from the station, the prefix and the index, so it is distinct
                // across all 200 inserts.
                r.uid = name + prefix + QString::number(i);
                // No earlier record is asked for, and no ok flag is passed.
                if (store.programmedBefore(r, nullptr))
                    ++before;
                if (store.insert(r) == RecordsStore::Insert::Stored)
                    ++stored;
            }
        }
    };
    Station a, b;
    a.target = b.target = target();
    a.name = QStringLiteral("A");
    b.name = QStringLiteral("B");
    // first each its own barcodes, then each the other's, both at once
    for (int round = 0; round < 2; ++round) {
        a.prefix = round == 0 ? QStringLiteral("a") : QStringLiteral("b");
        b.prefix = round == 0 ? QStringLiteral("b") : QStringLiteral("a");
        a.before = b.before = a.stored = b.stored = 0;
        // A QThread may be started again once it has finished.
        a.start();
        b.start();
        QVERIFY(a.wait(60000));
        QVERIFY(b.wait(60000));
        QCOMPARE(a.stored, 50);
        QCOMPARE(b.stored, 50);
        QCOMPARE(a.before, round == 0 ? 0 : 50);
        QCOMPARE(b.before, round == 0 ? 0 : 50);
    }
    RecordsStore store;
    QVERIFY(store.open(target()));
    // Two rounds times two stations times 50 records make 200.
    QCOMPARE(store.count(), 200);
    for (const QString &prefix : {QStringLiteral("a"), QStringLiteral("b")}) {
        for (int i = 0; i < 50; ++i) {
            const auto rows = store.byBarcode(prefix + QString::number(i));
            QCOMPARE(rows.size(), 2);
            // Each barcode must be stored once by each station.
            QVERIFY(rows.at(0).station != rows.at(1).station);
        }
    }
}

NUV_TEST_MAIN(TestRecordsStore)
#include "tst_recordsstore.moc"
