/*
 * Tests the command-line history lookup of nuvconfig in two ways. The argument parser is called
 * directly through AppStartup::parseArguments. The built executable is run with no display against
 * a SQLite records store that initTestCase fills once. The store holds three records of one
 * barcode from different stations, stored out of time order, and one record of another barcode.
 * The tests check the text table and the JSON output of one object a line, newest first. They also
 * check the exit codes: 0 when found, 1 when none, 2 for a usage error, 3 when the store can't be
 * used. One test points the persisted settings at the store, and one fills a tmpfs to get the
 * full-disk message; that one runs only as root.
 */
#include "appstartup.h"
#include "productionrecord.h"
#include "recordsconfig.h"
#include "recordsstore.h"
#include "testenvironment.h"
#include "tulnuvsettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace
{
// Builds a record whose time and lot name both come from minute, so tests can tell records apart:
// minute 30 gives 07:30, lot L-30, and the only failing verdict, with failure code 4.
ProductionRecord record(const QString &barcode, const QString &station, int minute)
{
    ProductionRecord r;
    // The counter lasts across calls, so every record gets its own uid even when barcode and
    // station repeat.
    static int serial = 0;
    r.uid = QStringLiteral("h-%1").arg(++serial);
    r.station = station;
    r.lotName = QStringLiteral("L-%1").arg(minute);
    r.lotStart = QStringLiteral("2026-05-01T06:00:00.000Z");
    r.recordedAt =
        QDateTime(QDate(2026, 5, 1), QTime(7, minute), Qt::UTC).toString(Qt::ISODateWithMs);
    r.barcode = barcode;
    r.model = QStringLiteral("VQD50W-1200-42");
    r.firmware = QStringLiteral("MV5_NTC_2.1.0");
    // One value per value column, each the string of its index; the JSON test expects oprCurr, the
    // first, back as the number 0.
    for (int i = 0; i < ProductionRecord::valueColumns().size(); ++i)
        r.values << QString::number(i);
    r.verdict = minute == 30 ? QStringLiteral("Fail: (100)") : QStringLiteral("Pass");
    r.failureCode = minute == 30 ? 4 : 0;
    return r;
}

// A barcode holding a comma, double quotes and a semicolon, characters with meaning in CSV, shell
// and SQL text, so the lookups show it is matched and printed as given.
const QString Hostile = QStringLiteral("VQ,\"41\";7");
} // namespace

// `nuvconfig --history BARCODE [--json]`, as quality runs it on a machine
// without a display.
class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void arguments_data();
    void arguments();
    void history_data();
    void history();
    void jsonHasTheWholeRecordNewestFirst();
    void storeNamedInTheSettings();
    void unusableStores_data();
    void unusableStores();
    void fullDiskIsSaidSo();
    void usageErrorNeedsNoDisplay_data();
    void usageErrorNeedsNoDisplay();

private:
    static QString program() { return QCoreApplication::applicationDirPath() + "/nuvconfig"; }
    int run(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr);

    QTemporaryDir m_dir;
    QString m_store;
};

void TestHistory::initTestCase()
{
    // Skipping in initTestCase skips every test of the class.
    if (!QFile::exists(program()))
        QSKIP("nuvconfig is not built in this tree");
    QVERIFY(m_dir.isValid());
    m_store = m_dir.filePath(QStringLiteral("line.sqlite"));
    // The store is filled in-process through RecordsStore, and each insert must report Stored.
    RecordsStore store;
    QVERIFY2(store.open(RecordsTarget::sqlite(m_store)), qPrintable(store.lastError()));
    // stored out of time order: the listing sorts
    for (const ProductionRecord &r :
         {record(Hostile, QStringLiteral("bench-2"), 10),
          record(Hostile, QStringLiteral("bench-9"), 30),
          record(Hostile, QStringLiteral("bench-1"), 20),
          record(QStringLiteral("OTHER"), QStringLiteral("bench-1"), 40)})
        QCOMPARE(store.insert(r), RecordsStore::Insert::Stored);
}

// Runs the program to its end with standard output and standard error kept apart, and returns its
// exit code. It returns -1 after a crash or after 30 seconds, and in that case the process is
// killed and reaped first.
int TestHistory::run(const QStringList &args, QByteArray *out, QByteArray *err)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // no display at all: a window, or even a GUI application, would fail
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    p.setProcessEnvironment(env);
    p.start(program(), args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Rows give argv as the parser gets it, program name first. A non-empty error column means the
// parse must fail with that text in its message; the other expected columns are then unused.
void TestHistory::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("history");
    QTest::addColumn<QString>("records");
    QTest::addColumn<QString>("error");
    const QString none;
    QTest::newRow("history and json")
        << QStringList{"nuvconfig", "--history", "B1", "--json"} << "B1" << none << none;
    // In the joined form a barcode starting with '-' is still taken as the value.
    QTest::newRow("a barcode that looks like an option")
        << QStringList{"nuvconfig", "--history=-B1"} << "-B1" << none << none;
    QTest::newRow("records text") << QStringList{"nuvconfig", "--records",
                                                 "postgresql://qa@db/line", "--history", "B1"}
                                  << "B1"
                                  << "postgresql://qa@db/line" << none;
    QTest::newRow("history without barcode")
        << QStringList{"nuvconfig", "--history"} << none << none << "--history";
    // An empty barcode is refused like a missing one.
    QTest::newRow("empty barcode")
        << QStringList{"nuvconfig", "--history="} << none << none << "--history";
    QTest::newRow("json alone") << QStringList{"nuvconfig", "--json"} << none << none << "--json";
    QTest::newRow("records without text")
        << QStringList{"nuvconfig", "--records", "--demo"} << none << none << "--records";
    // --history can't go with --demo; the error names --demo.
    QTest::newRow("history with the demo")
        << QStringList{"nuvconfig", "--demo", "--history", "B1"} << none << none << "--demo";
}

void TestHistory::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QString, history);
    QFETCH(QString, records);
    QFETCH(QString, error);
    const AppStartup::Options o = AppStartup::parseArguments(args);
    // An expected error must appear in the parse error; with none expected the parse error must be
    // empty.
    QVERIFY2(error.isEmpty() ? o.error.isEmpty() : o.error.contains(error), qPrintable(o.error));
    if (!error.isEmpty())
        return;
    QCOMPARE(o.history, history);
    QCOMPARE(o.records, records);
    // json is set exactly when --json was given.
    QCOMPARE(o.json, args.contains(QStringLiteral("--json")));
}

// stations lists the expected station column from top to bottom: minute 30 (bench-9), then 20,
// then 10, the reverse of neither the insert order 10, 30, 20 nor any store order.
void TestHistory::history_data()
{
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("stations"); // newest first
    QTest::newRow("three records") << Hostile << 0 << QStringList{"bench-9", "bench-1", "bench-2"};
    QTest::newRow("one record") << "OTHER" << 0 << QStringList{"bench-1"};
    // A prefix of Hostile is not found, so the whole barcode is matched.
    QTest::newRow("unknown") << "VQ,\"41\"" << 1 << QStringList();
    // Lower-case other doesn't find OTHER.
    QTest::newRow("case matters") << "other" << 1 << QStringList();
}

void TestHistory::history()
{
    QFETCH(QString, barcode);
    QFETCH(int, exitCode);
    QFETCH(QStringList, stations);
    QByteArray out, err;
    QCOMPARE(run({"--records", m_store, "--history", barcode}, &out, &err), exitCode);
    // SkipEmptyParts drops the empty piece after the final newline.
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (stations.isEmpty()) {
        QVERIFY(lines.isEmpty());
        // No match gives nothing on standard output and "no records" on standard error, with exit
        // code 1.
        QVERIFY2(err.contains("no records"), err.constData());
        return;
    }
    // One header line starting with "Date (UTC)", then one line per record.
    QCOMPARE(lines.size(), stations.size() + 1);
    QVERIFY(lines.at(0).startsWith(QLatin1String("Date (UTC)")));
    // The station must stand between two spaces on each side, as a whole cell of the padded table.
    for (int i = 0; i < stations.size(); ++i)
        QVERIFY2(
            lines.at(i + 1).contains(QLatin1String("  ") + stations.at(i) + QLatin1String("  ")),
            qPrintable(lines.at(i + 1)));
    // For Hostile the newest row is the minute-30 record, the failing one, and the verdict is its
    // last column.
    if (stations.size() == 3)
        QVERIFY(lines.at(1).endsWith(QLatin1String("Fail: (100)")));
}

void TestHistory::jsonHasTheWholeRecordNewestFirst()
{
    QByteArray out;
    QCOMPARE(run({"--records", m_store, "--history", Hostile, "--json"}, &out), 0);
    // one object a line, newest first
    QList<QJsonObject> rows;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError e;
        rows << QJsonDocument::fromJson(line, &e).object();
        // Every non-empty line must be a complete JSON document by itself.
        QCOMPARE(e.error, QJsonParseError::NoError);
    }
    QCOMPARE(rows.size(), 3);
    const QJsonObject newest = rows.at(0);
    // Each row carries schema, command and exit beside the record's own fields.
    QCOMPARE(newest.value("schema").toInt(), 1);
    QCOMPARE(newest.value("command").toString(), QStringLiteral("history"));
    QCOMPARE(newest.value("exit").toInt(), 0);
    QCOMPARE(newest.value("barcode").toString(), Hostile);
    QCOMPARE(newest.value("station").toString(), QStringLiteral("bench-9"));
    QCOMPARE(newest.value("lot").toString(), QStringLiteral("L-30"));
    QCOMPARE(newest.value("recordedAt").toString(), QStringLiteral("2026-05-01T07:30:00.000Z"));
    // failureCode is compared as a JSON number, 4 from the failing record.
    QCOMPARE(newest.value("failureCode"), QJsonValue(4));
    // the values by the names a read's settings use, as numbers
    const QJsonObject values = newest.value("settings").toObject();
    // settings has one key for each value header.
    QCOMPARE(values.size(), ProductionRecord::valueHeaders().size());
    QCOMPARE(values.value("oprCurr"), QJsonValue(0));
    QCOMPARE(rows.at(2).value("station").toString(), QStringLiteral("bench-2"));

    // nothing found: one line that says so, with the exit code
    QCOMPARE(run({"--records", m_store, "--history", "NONE", "--json"}, &out), 1);
    // Exactly one line, a single object carrying exit 1 and the message.
    QCOMPARE(out.count('\n'), 1);
    const QJsonObject none = QJsonDocument::fromJson(out).object();
    QCOMPARE(none.value("exit").toInt(), 1);
    QVERIFY(none.value("message").toString().startsWith("no records of barcode"));
}

// Changes the persisted settings of the user running the test, and removes both keys again at the
// end.
void TestHistory::storeNamedInTheSettings()
{
    // the data folder's own file, by default
    QTemporaryDir data;
    {
        // Each settings object lives only inside its block, which ends before the program is
        // started.
        tulNUVSettings settings;
        settings.setValue(QStringLiteral("userDataFolder"), data.path());
        settings.remove(QStringLiteral("Records"));
    }
    // With no Records group the program reads the default file inside userDataFolder; a copy of
    // the test store there is found, exit 0.
    QVERIFY(QFile::copy(m_store, RecordsConfig::defaultFile(data.path())));
    QByteArray out;
    QCOMPARE(run({"--history", "OTHER"}, &out), 0);
    QVERIFY(out.contains("bench-1"));
    // or the file the settings name
    QVERIFY(QFile::remove(RecordsConfig::defaultFile(data.path())));
    // no store there: nothing could be looked at
    QCOMPARE(run({"--history", "OTHER"}), 3);
    {
        // Records/connection naming the test store is used instead of the missing default file,
        // and the lookup succeeds again.
        tulNUVSettings settings;
        settings.setValue(QStringLiteral("Records/connection"), m_store);
    }
    QCOMPARE(run({"--history", "OTHER"}), 0);
    tulNUVSettings settings;
    settings.remove(QStringLiteral("Records"));
    settings.remove(QStringLiteral("userDataFolder"));
}

void TestHistory::unusableStores_data()
{
    // An empty content means no file is created at all.
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray() << 3 << "no records store";
    // A text file in place of SQLite must be reported as not a database, exit 3.
    QTest::newRow("a CSV log") << QByteArray("Date,Time,Barcode\n") << 3 << "is not a database";
}

void TestHistory::unusableStores()
{
    QFETCH(QByteArray, content);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // Each row uses its own file, named after its data tag.
    const QString path = m_dir.filePath(QStringLiteral("%1.sqlite").arg(QTest::currentDataTag()));
    if (!content.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray err;
    QCOMPARE(run({"--records", path, "--history", "B1"}, nullptr, &err), exitCode);
    QVERIFY2(QString::fromUtf8(err).contains(message), err.constData());
    // looking leaves the file as it was, or absent
    if (content.isEmpty()) {
        // Looking up a missing store must not create it.
        QVERIFY(!QFile::exists(path));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }
}

// A store on a full disk is said to be on a full disk, not to be something
// other than a database: a real tmpfs, filled, in a mount namespace of its own.
void TestHistory::fullDiskIsSaidSo()
{
    // Mounting a tmpfs in a namespace of its own needs root and the unshare tool.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        QSKIP("needs root and unshare for a file system of its own");
    const QString mnt = m_dir.filePath(QStringLiteral("full"));
    QVERIFY(QDir().mkpath(mnt));
    // Mounts a 256k tmpfs on $1, copies the store onto it, then fills the rest with zeros until dd
    // fails. Then it runs the lookup and prints its exit code. set -e stops the script at a failed
    // mount or copy, and set +e lets the lookup's nonzero code be printed.
    const QString script =
        QStringLiteral("set -e; mount -t tmpfs -o size=256k tmpfs \"$1\"; "
                       "cp \"$2\" \"$1/r.sqlite\"; "
                       "dd if=/dev/zero of=\"$1/fill\" bs=4k 2>/dev/null || true; "
                       "set +e; \"$3\" --history B1 --records \"$1/r.sqlite\"; "
                       "echo \"rc=$?\"");
    QProcess p;
    // The word sh after the script becomes $0, so mnt, the store and the program are $1, $2 and
    // $3.
    p.start(QStringLiteral("unshare"),
            {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
             QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), mnt, m_store,
             program()});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    // A mount error means no tmpfs can be mounted here, so the test skips rather than fails.
    if (err.contains(QLatin1String("mount:")))
        QSKIP(qPrintable(QStringLiteral("no tmpfs here: ") + err));
    // Exit code 3 as for any unusable store, but the message must say disk full, never "is not a
    // database".
    QVERIFY2(out.contains(QLatin1String("rc=3")), qPrintable(out + err));
    QVERIFY2(err.contains(QLatin1String("disk full")), qPrintable(err));
    QVERIFY2(!err.contains(QLatin1String("is not a database")), qPrintable(err));
}

void TestHistory::usageErrorNeedsNoDisplay_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'";
    QTest::newRow("port without its name") << QStringList{"--port"} << "--port";
    // Qt's own -platform and -reverse must not be taken as errors; the only complaint is --json
    // without --history.
    QTest::newRow("beside Qt's own options")
        << QStringList{"-platform", "xcb", "-reverse", "--json"} << "--json goes with --history";
}

void TestHistory::usageErrorNeedsNoDisplay()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QByteArray out;
    QByteArray err;
    // refused with the usage text, not aborted by the missing display
    QCOMPARE(run(args, &out, &err), 2);
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
    QVERIFY2(err.contains("--history <BARCODE>"), err.constData());
    // A usage error writes nothing to standard output.
    QVERIFY(out.isEmpty());
}

NUV_TEST_MAIN(TestHistory)
#include "tst_history.moc"
