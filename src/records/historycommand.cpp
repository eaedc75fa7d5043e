/*
 * Looks up one barcode in the records store for the history command. It loads the records
 * settings, opens the store without creating one, reads its production and upgrade records, and
 * writes them as JSON Lines or as two aligned text tables. The exit code is StoreUnreadable when
 * the store cannot be found, opened or read, NotFound when both queries come back empty, and Found
 * otherwise; the text tables pass the free-text fields through printable first.
 */
#include "historycommand.h"

#include "drivervalues.h"
#include "productionrecord.h"
#include "recordsconfig.h"
#include "recordsstore.h"
#include "upgraderecord.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTextStream>

namespace
{
// The log's text of a value as the number a read's settings give it; text
// that is no number (a store written by hand) stays text.
QJsonValue valueOf(const DriverValues::Value &v, const QString &text)
{
    // Example: for a Range value "High" becomes 2 and "Low" 1; "42" becomes 42 for any value,
    // while "4.5" or "" fail toLongLong and stay text.
    if (v.conversion == DriverValues::Conversion::Range &&
        (text == QLatin1String("High") || text == QLatin1String("Low")))
        return text == QLatin1String("High") ? 2 : 1;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // QJsonValue holds numbers as double, so integers beyond 2^53 lose precision.
    return ok ? QJsonValue(double(n)) : QJsonValue(text);
}

// One line of `--json`: the record, its values by the names a read's
// settings use, and what every nuvctl line carries.
QJsonObject toJson(const ProductionRecord &r)
{
    QJsonObject o;
    o.insert(QStringLiteral("recordedAt"), r.recordedAt);
    o.insert(QStringLiteral("station"), r.station);
    o.insert(QStringLiteral("lot"), r.lotName);
    o.insert(QStringLiteral("lotStart"), r.lotStart);
    o.insert(QStringLiteral("barcode"), r.barcode);
    o.insert(QStringLiteral("model"), r.model);
    o.insert(QStringLiteral("firmware"), r.firmware);
    QJsonObject settings;
    // Values are matched by position: the i-th value in log order takes r.values at i, and a
    // record with fewer values gives an empty string, which stays text.
    const QVector<const DriverValues::Value *> &rows = DriverValues::inLogOrder();
    for (int i = 0; i < rows.size(); ++i)
        settings.insert(QLatin1String(rows.at(i)->name), valueOf(*rows.at(i), r.values.value(i)));
    o.insert(QStringLiteral("settings"), settings);
    o.insert(QStringLiteral("verdict"), r.verdict);
    o.insert(QStringLiteral("failureCode"), double(r.failureCode));
    return o;
}

// One line of `--json` for a firmware upgrade of the unit.
QJsonObject toJson(const UpgradeRecord &u)
{
    // The "kind" key marks upgrade lines; production lines carry none.
    return QJsonObject{{"kind", "upgrade"},
                       {"recordedAt", u.recordedAt},
                       {"station", u.station},
                       {"barcode", u.barcode},
                       {"port", u.port},
                       {"firmwareBefore", u.firmwareBefore},
                       {"firmwareAfter", u.firmwareAfter},
                       {"image", u.image},
                       {"imageSha256", u.imageSha256},
                       {"upgradeResult", u.result},
                       {"verdict", u.verdict}};
}

// JSON Lines, as nuvctl writes them: the version of the keys, the command and
// the exit code on every line.
void writeLine(QJsonObject o, int exitCode, QTextStream &out)
{
    // Inserted last, so these keys replace any of the same name in `o`.
    o.insert(QStringLiteral("schema"), 1);
    o.insert(QStringLiteral("command"), QStringLiteral("history"));
    o.insert(QStringLiteral("exit"), exitCode);
    out << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
}

// control characters (a NUL among them) would garble the terminal
QString printable(const QString &s)
{
    // Example: a tab between "A" and "B" becomes "A\x09B"; the code is zero-padded to two hex
    // digits, and one above 0xff takes more.
    QString out;
    for (const QChar c : s)
        out += c.isPrint() || c == QLatin1Char(' ')
                   ? QString(c)
                   : QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return out;
}

void printCells(const QStringList &head, const QVector<QStringList> &cells, QTextStream &out)
{
    // Each column is as wide as its header or its widest cell.
    QVector<int> width;
    for (const QString &h : head)
        width.append(h.size());
    for (const QStringList &row : cells)
        for (int i = 0; i < row.size(); ++i)
            width[i] = qMax(width[i], row.at(i).size());
    // Every cell but the last is padded, so lines end without trailing spaces.
    auto line = [&](const QStringList &row) {
        QString text;
        for (int i = 0; i < row.size(); ++i)
            text += (i ? QStringLiteral("  ") : QString()) +
                    (i + 1 < row.size() ? row.at(i).leftJustified(width[i]) : row.at(i));
        out << text << '\n';
    };
    line(head);
    for (const QStringList &row : cells)
        line(row);
}

void printTable(const QVector<ProductionRecord> &rows, QTextStream &out)
{
    QVector<QStringList> cells;
    for (const ProductionRecord &r : rows)
        cells.append({r.recordedAt, printable(r.station), printable(r.lotName), printable(r.model),
                      printable(r.firmware), printable(r.verdict)});
    printCells({QStringLiteral("Date (UTC)"), QStringLiteral("Station"), QStringLiteral("Lot"),
                QStringLiteral("Model"), QStringLiteral("Firmware"), QStringLiteral("Verdict")},
               cells, out);
}

void printUpgrades(const QVector<UpgradeRecord> &rows, QTextStream &out)
{
    QVector<QStringList> cells;
    // Only the first 12 characters of the image hash go into the table.
    for (const UpgradeRecord &u : rows)
        cells.append({u.recordedAt, printable(u.station), printable(u.port),
                      printable(u.firmwareBefore), printable(u.firmwareAfter),
                      printable(u.imageSha256.left(12)), printable(u.verdict)});
    out << "Firmware upgrades\n";
    printCells({QStringLiteral("Date (UTC)"), QStringLiteral("Station"), QStringLiteral("Port"),
                QStringLiteral("Before"), QStringLiteral("After"), QStringLiteral("Image SHA-256"),
                QStringLiteral("Result")},
               cells, out);
}
} // namespace

int HistoryCommand::run(const QSettings &settings, const QString &barcode, bool json,
                        QTextStream &out, QTextStream &err)
{
    // the program that asked, nuvconfig or nuvctl
    const QString me = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // "could not look" is said as such, on both streams with --json
    const auto unreadable = [&](const QString &why) {
        // The reason always goes to err; with --json a line on out also carries it and the
        // StoreUnreadable exit code, so a JSON reader sees the failure too.
        err << me << ": " << why << '\n';
        if (json)
            writeLine(QJsonObject{{"barcode", barcode}, {"message", why}}, StoreUnreadable, out);
        out.flush();
        return int(StoreUnreadable);
    };
    const RecordsConfig config = RecordsConfig::load(settings, RecordsConfig::dataFolder(settings));
    const RecordsTarget &target = config.target;
    // A None target's own error text is what gets reported.
    if (target.kind == RecordsTarget::Kind::None)
        return unreadable(target.error);
    // looking never makes a store; one that is not there cannot be read
    if (target.kind == RecordsTarget::Kind::Sqlite && !QFileInfo::exists(target.path))
        return unreadable(QStringLiteral("no records store at ") + target.path);
    // Only an SQLite target is checked for existence first; other kinds go straight to open.
    RecordsStore store;
    if (!store.open(target))
        return unreadable(store.lastError());
    bool ok = false;
    const QVector<ProductionRecord> rows = store.byBarcode(barcode, &ok);
    if (!ok)
        return unreadable(store.lastError());
    const QVector<UpgradeRecord> upgrades = store.upgradesByBarcode(barcode, &ok);
    if (!ok)
        return unreadable(store.lastError());
    // NotFound needs both queries empty; upgrades alone still count as found.
    const bool none = rows.isEmpty() && upgrades.isEmpty();
    const QString noneText = QStringLiteral("no records of barcode ") + printable(barcode);
    if (json) {
        // Production lines come first, then upgrade lines, each marked Found; with nothing found a
        // single NotFound line carries the message.
        for (const ProductionRecord &r : rows)
            writeLine(toJson(r), Found, out);
        for (const UpgradeRecord &u : upgrades)
            writeLine(toJson(u), Found, out);
        if (none)
            writeLine(QJsonObject{{"barcode", barcode}, {"message", noneText}}, NotFound, out);
    } else if (none) {
        // In text mode an empty result writes only to err, leaving out empty.
        err << me << ": " << noneText << '\n';
    } else {
        if (!rows.isEmpty())
            printTable(rows, out);
        if (!upgrades.isEmpty()) {
            // The blank line only separates two tables; it is not printed before a lone upgrades
            // table.
            if (!rows.isEmpty())
                out << '\n';
            printUpgrades(upgrades, out);
        }
    }
    out.flush();
    return none ? NotFound : Found;
}
