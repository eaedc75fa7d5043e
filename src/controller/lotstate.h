#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// What one lot is and where it stands: its quantity and count, the barcodes
// programmed in it, its log and whether a line of it failed, the line a held
// lot still owes its log. It decides; the controller carries out (signals,
// log lines, sounds). Nothing of one port or one driver in flight lives here:
// the fixtures of one lot share it.
class LotState
{
public:
    // A lot is configured again: nothing of the last one's drivers or hold
    // carries over.
    void clear();
    // The lot's log is named from its id and start; a new log has no failed line.
    void open(const QString &id, const QDateTime &start);
    // The log is created: the lot runs, every driver from `config`.
    void start(const QJsonObject &config);
    // Completed, aborted or refused: no driver counts any more.
    void end() { m_running = false; }

    // A programmed driver's barcode joins the lot; true when the lot already
    // held it (a duplicate).
    bool enter(const QString &barcode);
    // A lot driver's verdict (0 passed, 2 duplicate): a pass counts once,
    // anything but a pass or a duplicate marks the lot with warnings. Once
    // the count reaches the quantity nothing counts. True when counted.
    bool judge(quint64 code);
    bool complete() const { return m_done >= m_qty; }
    // A driver whose log line and record were both lost stands the lot,
    // unless it completed the lot.
    bool holds(bool logged, bool kept) const { return !logged && !kept && !complete(); }

    // The log line could not be written: the lot's log is incomplete.
    void lineNotWritten() { m_logFailed = true; }
    // The lot stands, paused, owing `line` to its log and, with
    // `recordOwed`, a record to the records; the barcode
    // is the first held driver's. `logFailedBefore`: the log as it stood
    // before the line. Lines of later holds join the first's.
    void hold(const QString &line, const QString &barcode, bool logFailedBefore,
              bool recordOwed = false);
    // The held line still cannot be written: the lot stays paused.
    void holdAgain() { m_paused = 1; }
    // The held line is let go; once written, the log is as before it failed.
    void release(bool written);

    QString id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    short quantity() const { return m_qty; }
    void setQuantity(short qty) { m_qty = qty; }
    short done() const { return m_done; }
    void setDone(short done) { m_done = done; }
    bool running() const { return m_running; }
    // 1 paused (the abort question, or held), 2 aborting, 0 going on
    short paused() const { return m_paused; }
    void setPaused(short p) { m_paused = p; }
    bool warnings() const { return m_warnings; }
    bool logFailed() const { return m_logFailed; }
    QString logName() const { return m_logName; }
    // The name the log was created under, when its own was taken.
    void setLogName(const QString &name) { m_logName = name; }
    QDateTime started() const { return m_start; }
    QJsonObject config() const { return m_config; }
    QStringList barcodes() const { return m_barcodes; }
    bool held() const { return m_held; }
    QString heldLine() const { return m_heldLine; }
    QString heldBarcode() const { return m_heldBarcode; }
    bool recordOwed() const { return m_recordOwed; }

private:
    QString m_id;
    short m_qty = 0;
    short m_done = 0;
    bool m_running = false;
    short m_paused = 0;
    bool m_warnings = false;
    bool m_logFailed = false;
    QString m_logName;
    QDateTime m_start;
    QJsonObject m_config;
    QStringList m_barcodes;
    bool m_held = false;
    QString m_heldLine;
    QString m_heldBarcode;
    bool m_logFailedBeforeHold = false;
    bool m_recordOwed = false;
};
