// The production records: what one driver costs the records writer (the
// "programmed before" look-up and the insert) on a SQLite file and on a
// PostgreSQL server of its own with durable commits, and the look-up of
// `--history` in a store of 100,000 records from 20 stations, plus the whole
// `nuvconfig --history` run when the program is built beside it; then what
// the lot panel's line metrics cost after a driver (the lot's records read
// and the figures computed) as a lot grows in that store. Prints figures;
// not a test.
#include "benchfigures.h"
#include "linemetrics.h"
#include "pgserver.h"
#include "productionrecord.h"
#include "recordsstore.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace
{
// Look-up and insert pairs timed per target.
constexpr int Inserts = 1000;
constexpr int Stations = 20;
constexpr int StoreSize = 100000;
// Each barcode gets exactly this many records in the history store, and every look-up must return
// exactly this many rows.
constexpr int PerBarcode = 4; // each driver seen at 4 stations or lots
constexpr int Lookups = 1000;

// Builds a record whose fields all follow from the three numbers: the uid is unique per serial,
// the lot changes every 500 serials (serial 1234 gives LOT-2), recordedAt is 20 s per serial after
// a fixed start, and the barcode is zero-padded to 8 digits (barcode 42 gives VQWB82400000042).
ProductionRecord record(int serial, int station, int barcode)
{
    ProductionRecord r;
    r.uid = QStringLiteral("bench-%1").arg(serial);
    r.station = QStringLiteral("station-%1").arg(station);
    r.lotName = QStringLiteral("LOT-%1").arg(serial / 500);
    r.lotStart = QStringLiteral("2026-04-01T06:00:00.000Z");
    r.recordedAt = QDateTime(QDate(2026, 4, 1), QTime(6, 0), Qt::UTC)
                       .addSecs(serial * 20)
                       .toString(Qt::ISODateWithMs);
    r.barcode = QStringLiteral("VQWB824%1").arg(barcode, 8, 10, QLatin1Char('0'));
    r.model = QStringLiteral("VQD50W-1200-42");
    r.firmware = QStringLiteral("MV5_NTC_2.1.0");
    // One value per value column, 900 upwards, so the record has as many values as the store
    // expects columns.
    for (int i = 0; i < ProductionRecord::valueColumns().size(); ++i)
        r.values << QString::number(900 + i);
    r.verdict = QStringLiteral("Pass");
    return r;
}

struct Figures {
    double mean = 0, median = 0, p99 = 0, max = 0;
};

// Takes the list by value so the sort leaves the caller's list untouched; an empty list gives all
// zeros.
Figures figures(QVector<double> ms)
{
    Figures f;
    if (ms.isEmpty())
        return f;
    std::sort(ms.begin(), ms.end());
    for (double v : ms)
        f.mean += v;
    f.mean /= ms.size();
    f.median = ms.at(ms.size() / 2);
    // The p99 index is int(n * 0.99) capped at n - 1: for 1000 samples it is 990, and for 20
    // samples int(19.8) = 19, the maximum itself.
    f.p99 = ms.at(qMin(ms.size() - 1, int(ms.size() * 0.99)));
    f.max = ms.last();
    return f;
}

// A positive target adds an under/OVER verdict on the mean; 0 prints the figures alone.
void print(const char *what, const Figures &f, double target)
{
    std::printf("%-52s %8.3f %8.3f %8.3f %8.3f", what, f.mean, f.median, f.p99, f.max);
    if (target > 0)
        std::printf("   mean %s %.0f ms", f.mean < target ? "under" : "OVER", target);
    std::printf("\n");
}

// The writer's work per driver: look up, then insert.
bool insertCost(const RecordsTarget &target, const char *what)
{
    RecordsStore store;
    if (!store.open(target)) {
        std::fprintf(stderr, "%s: %s\n", what, qPrintable(store.lastError()));
        return false;
    }
    QVector<double> ms;
    QElapsedTimer t;
    for (int i = 0; i < Inserts; ++i) {
        // Serial and barcode are both i, so each record is new to the store; the programmedBefore
        // result is ignored, as only its cost is timed together with the insert.
        const ProductionRecord r = record(i, 1, i);
        t.start();
        store.programmedBefore(r, nullptr);
        // Any insert result other than Stored stops this target's run without printing figures.
        if (store.insert(r) != RecordsStore::Insert::Stored) {
            std::fprintf(stderr, "%s: %s\n", what, qPrintable(store.lastError()));
            return false;
        }
        ms.append(t.nsecsElapsed() / 1e6);
    }
    print(what, figures(ms), 5);
    return true;
}

bool historyCost(const RecordsTarget &target, const char *what)
{
    RecordsStore store;
    if (!store.open(target)) {
        std::fprintf(stderr, "%s: %s\n", what, qPrintable(store.lastError()));
        return false;
    }
    // 100000 / 4 = 25000 distinct barcodes.
    const int barcodes = StoreSize / PerBarcode;
    QVector<ProductionRecord> batch;
    QElapsedTimer fill;
    fill.start();
    for (int i = 0; i < StoreSize; ++i) {
        // each barcode comes back at other stations across the whole run
        batch.append(record(i, i % Stations, i % barcodes));
        // Records go in batches of 5000 and only full batches are written, so StoreSize has to
        // stay a multiple of 5000 or the tail is never stored.
        if (batch.size() == 5000) {
            if (!store.insertAll(batch)) {
                std::fprintf(stderr, "%s: %s\n", what, qPrintable(store.lastError()));
                return false;
            }
            batch.clear();
        }
    }
    std::printf("  (%d records filled in %.1f s)\n", StoreSize, fill.elapsed() / 1000.0);
    QVector<double> ms;
    QElapsedTimer t;
    // A fixed seed, so every run and both targets look up the same sequence of barcodes.
    QRandomGenerator rng(14);
    for (int i = 0; i < Lookups; ++i) {
        const QString code =
            QStringLiteral("VQWB824%1").arg(rng.bounded(barcodes), 8, 10, QLatin1Char('0'));
        t.start();
        bool ok = false;
        const auto rows = store.byBarcode(code, &ok);
        ms.append(t.nsecsElapsed() / 1e6);
        if (!ok || rows.size() != PerBarcode) {
            std::fprintf(stderr, "%s: %d rows for %s\n", what, int(rows.size()), qPrintable(code));
            return false;
        }
    }
    print(what, figures(ms), 20);
    return true;
}

// The lot read and the figures after each driver, at lot sizes up to the
// largest a lot counter holds, in a store that already holds the history.
bool lotCost(const RecordsTarget &target, const char *what)
{
    RecordsStore store;
    if (!store.open(target)) {
        std::fprintf(stderr, "%s: %s\n", what, qPrintable(store.lastError()));
        return false;
    }
    const QDateTime start(QDate(2026, 5, 1), QTime(6, 0), Qt::UTC);
    int done = 0;
    // Sizes are cumulative: done carries over between passes, so the passes insert 100, 900, 9000
    // and 22767 more records, and each lot read then sees the whole lot so far.
    for (const int size : {100, 1000, 10000, 32767}) {
        QVector<ProductionRecord> batch;
        for (; done < size; ++done) {
            // The serial offset keeps these uids away from the history's, and barcodes from 900000
            // upwards stay clear of the 25000 history barcodes.
            ProductionRecord r = record(StoreSize + 10000000 + done, 0, 900000 + done);
            r.station = QStringLiteral("line-metrics");
            r.lotName = QStringLiteral("BIG");
            r.lotStart = ProductionRecord::isoUtc(start);
            // Drivers 12 s apart, so a lot of size n spans start to start + n × 12 s, which is the
            // window given to compute below.
            r.recordedAt = ProductionRecord::isoUtc(start.addSecs(done * 12));
            // Every 37th driver (0, 37, 74, …) carries failure code 4, so the figures include some
            // failures.
            r.failureCode = done % 37 == 0 ? 4 : 0;
            batch.append(r);
        }
        if (!store.insertAll(batch)) {
            std::fprintf(stderr, "%s: %s\n", what, qPrintable(store.lastError()));
            return false;
        }
        QVector<double> ms;
        QElapsedTimer t;
        for (int i = 0; i < 20; ++i) {
            t.start();
            bool ok = false;
            const auto rows =
                store.lotRecords(QStringLiteral("line-metrics"), QStringLiteral("BIG"),
                                 ProductionRecord::isoUtc(start), &ok);
            const LineMetrics m = LineMetrics::compute(rows, start, start.addSecs(size * 12));
            ms.append(t.nsecsElapsed() / 1e6);
            // The figures must count every driver in the lot; a short read fails this target.
            if (!ok || m.drivers != size) {
                std::fprintf(stderr, "%s: %d of %d records\n", what, int(rows.size()), size);
                return false;
            }
        }
        const QByteArray label = QByteArray(what) + ", lot of " + QByteArray::number(size);
        print(label.constData(), figures(ms), 0);
        // the part on the window's thread: the figures and their QML values
        const auto rows = store.lotRecords(QStringLiteral("line-metrics"), QStringLiteral("BIG"),
                                           ProductionRecord::isoUtc(start));
        QVector<double> gui;
        for (int i = 0; i < 20; ++i) {
            t.start();
            const QVariantMap v =
                LineMetrics::compute(rows, start, start.addSecs(size * 12)).toVariant();
            gui.append(t.nsecsElapsed() / 1e6);
            if (v.isEmpty())
                return false;
        }
        print((label + ", figures alone").constData(), figures(gui), 0);
    }
    return true;
}

// Times the whole command-line run, process start included; when nuvconfig is not in this
// program's folder the section is silently skipped.
void wholeRun(const QString &records, const char *what)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/nuvconfig");
    if (!QFile::exists(program))
        return;
    QVector<double> ms;
    for (int i = 0; i < 20; ++i) {
        QProcess p;
        QElapsedTimer t;
        t.start();
        // Barcode VQWB82400000042 is record barcode 42, which the history store holds 4 times.
        p.start(program, {QStringLiteral("--records"), records, QStringLiteral("--history"),
                          QStringLiteral("VQWB82400000042"), QStringLiteral("--json")});
        p.waitForFinished(30000);
        ms.append(t.nsecsElapsed() / 1e6);
        // A non-zero exit stops the runs and prints no figures for this target.
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "%s: exit %d\n", what, p.exitCode());
            return;
        }
    }
    print(what, figures(ms), 0);
}
} // namespace

int main(int argc, char **argv)
{
    TestEnvironment environment;
    TestEnvironment::useOffscreen();
    QCoreApplication app(argc, argv);
    // Every SQLite file lives in this temporary folder and is removed with it when main returns.
    QTemporaryDir dir;
    std::printf("%-52s %8s %8s %8s %8s   (ms)\n", "", "mean", "median", "p99", "max");

    std::printf("per driver: look-up and insert, %d drivers\n", Inserts);
    insertCost(RecordsTarget::sqlite(dir.filePath(QStringLiteral("insert.sqlite"))),
               "SQLite file (WAL, synchronous=NORMAL)");
    QString why;
    PgServer pg;
    pg.setDurable(true);
    // PostgreSQL runs only when its programs are found and the server starts; why is filled by
    // binDir, otherwise pg.error() explains the skip.
    const bool havePg = !PgServer::binDir(&why).isEmpty() && pg.start();
    if (havePg)
        insertCost(RecordsTarget::parse(pg.connectionText(), QString()),
                   "PostgreSQL 127.0.0.1 (fsync on)");
    else
        std::printf("PostgreSQL skipped: %s\n", qPrintable(why.isEmpty() ? pg.error() : why));

    std::printf("history look-up, %d records from %d stations, %d barcodes\n", StoreSize, Stations,
                Lookups);
    // One file serves the history, lot and whole-run sections, so the lot costs and the nuvconfig
    // runs are measured in a store already holding 100,000 records.
    const QString big = dir.filePath(QStringLiteral("history.sqlite"));
    historyCost(RecordsTarget::sqlite(big), "SQLite file");
    if (havePg) {
        // the insert run's records stay; none share these barcodes' look-ups
        historyCost(RecordsTarget::parse(pg.connectionText(), QString()), "PostgreSQL");
    }
    std::printf("line metrics after a driver: lot read and figures, 20 times per size\n");
    lotCost(RecordsTarget::sqlite(big), "SQLite file");
    if (havePg)
        lotCost(RecordsTarget::parse(pg.connectionText(), QString()), "PostgreSQL");
    std::printf("whole process, 20 runs\n");
    wholeRun(big, "nuvconfig --history --json, SQLite");
    if (havePg)
        wholeRun(pg.connectionText(), "nuvconfig --history --json, PostgreSQL");
    return 0;
}
