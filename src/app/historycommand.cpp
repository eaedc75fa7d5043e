/*
 * Looks up every production record of one barcode in the configured records store and prints them,
 * either as an indented JSON array or as a plain column table. run resolves the store target from
 * the settings, refuses a missing or unopenable store, queries by barcode and picks the output
 * form, while the helpers turn one record into JSON and lay out the table. The exit code tells
 * apart an unreadable store, no records and found records.
 */
#include "historycommand.h"

#include "productionrecord.h"
#include "recordsconfig.h"
#include "recordsstore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTextStream>

namespace
{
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
    QJsonObject values;
    const QStringList &headers = ProductionRecord::valueHeaders();
    // Values are keyed by their header names, so each value's meaning travels with it in the JSON.
    for (int i = 0; i < headers.size(); ++i)
        values.insert(headers.at(i), r.values.value(i));
    o.insert(QStringLiteral("values"), values);
    o.insert(QStringLiteral("verdict"), r.verdict);
    o.insert(QStringLiteral("failureCode"), double(r.failureCode));
    return o;
}

// control characters (a NUL among them) would garble the terminal
QString printable(const QString &s)
{
    QString out;
    // Every character that is neither printable nor a space becomes a hex escape: a NUL gives
    // "\x00", a tab "\x09". The width 2 is only a minimum, so characters above 0xFF give more
    // digits.
    for (const QChar c : s)
        out += c.isPrint() || c == QLatin1Char(' ')
                   ? QString(c)
                   : QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return out;
}

void printTable(const QVector<ProductionRecord> &rows, QTextStream &out)
{
    const QStringList head = {QStringLiteral("Date (UTC)"), QStringLiteral("Station"),
                              QStringLiteral("Lot"),        QStringLiteral("Model"),
                              QStringLiteral("Firmware"),   QStringLiteral("Verdict")};
    QVector<QStringList> cells;
    for (const ProductionRecord &r : rows)
        cells.append({r.recordedAt, printable(r.station), printable(r.lotName), printable(r.model),
                      printable(r.firmware), printable(r.verdict)});
    QVector<int> width;
    // Each column is as wide as its longest cell or its header, whichever is longer.
    for (const QString &h : head)
        width.append(h.size());
    for (const QStringList &row : cells)
        for (int i = 0; i < row.size(); ++i)
            width[i] = qMax(width[i], row.at(i).size());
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
} // namespace

int HistoryCommand::run(const QSettings &settings, const QString &barcode, bool json,
                        QTextStream &out, QTextStream &err)
{
    // the program that asked, nuvconfig or nuvctl
    const QString me = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const RecordsConfig config = RecordsConfig::load(settings, RecordsConfig::dataFolder(settings));
    const RecordsTarget &target = config.target;
    if (target.kind == RecordsTarget::Kind::None) {
        err << me << ": " << target.error << '\n';
        return StoreUnreadable;
    }
    // looking never makes a store; one that is not there cannot be read
    if (target.kind == RecordsTarget::Kind::Sqlite && !QFileInfo::exists(target.path)) {
        err << me << ": no records store at " << target.path << '\n';
        return StoreUnreadable;
    }
    RecordsStore store;
    if (!store.open(target)) {
        err << me << ": " << store.lastError() << '\n';
        return StoreUnreadable;
    }
    bool ok = false;
    // ok tells a failed query apart from a barcode with no records; both give an empty list.
    const QVector<ProductionRecord> rows = store.byBarcode(barcode, &ok);
    if (!ok) {
        err << me << ": " << store.lastError() << '\n';
        return StoreUnreadable;
    }
    if (json) {
        QJsonArray list;
        for (const ProductionRecord &r : rows)
            list.append(toJson(r));
        out << QJsonDocument(list).toJson(QJsonDocument::Indented);
    } else if (rows.isEmpty()) {
        err << me << ": no records of barcode " << printable(barcode) << '\n';
    } else {
        printTable(rows, out);
    }
    out.flush();
    // An empty result gives NotFound in both output forms.
    return rows.isEmpty() ? NotFound : Found;
}
