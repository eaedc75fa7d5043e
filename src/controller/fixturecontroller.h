#pragma once

#include "configrecord.h"
#include "driverfamily.h"
#include "fixturechannel.h"
#include "lotrun.h"
#include "noticerule.h"
#include "notificationbox.h"
#include "operatornotice.h"
#include "readcycle.h"
#include "stationrecords.h"
#include "writeplan.h"
#include "writerun.h"
#include "writevalues.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class DriverMessage;
class DriverParameters;
class QTimer;
class TULSerial;
class UpdateFirmware;
class tulNUVSettings;

// One fixture's controller: its channel (the link, the watch, the driver's
// read and write run) and what the channel's reads and runs mean for the
// operator and the lot: the lot driver's verdict, its log line and record,
// the operator's run and its verification, the unit's firmware upgrade, and
// the fixture's notification box. It has no QML properties: the window sees
// it through NUVGUI; a gang holds one per fixture and one lot run.
class FixtureController : public QObject
{
    Q_OBJECT

public:
    // `settings` and `dataFolder` are the station's; `fixturePort` the
    // fixture's one port (none: the machine's ports are searched).
    FixtureController(const QString &fixturePort, tulNUVSettings *settings,
                      const QString &dataFolder, QObject *parent);
    ~FixtureController() override;

    // The watch looks at the driver from now on.
    void start() { m_channel->startProbes(); }
    // The station's data folder changed: the lot's next log and the records go there.
    void setDataFolder(const QString &folder);

    FixtureChannel *channel() const { return m_channel; }
    short constatus() const { return m_channel->status(); }
    QString portConnected() const { return m_channel->portConnected(); }
    QString readingProgramming() const { return m_channel->readingProgramming(); }
    short notification() const { return m_box.level(); }
    QString notificationColor() const { return m_box.color(); }
    // What the box asks of the operator, whatever lines stand beside it.
    OperatorNotice::Kind notice() const { return m_box.notice(); }
    // The box holds a failure or a warning, by the kinds of what it says.
    bool noticeStands() const { return m_box.stands(); }
    QString reportFile() const { return m_box.text(); }
    const DriverFamily &family() const { return m_family; }
    DriverFamily &family() { return m_family; }
    bool wideCurrentRange() const { return m_wideCurrentRange; }
    ushort diodeDrop() const { return m_channel->diodeDrop(); }
    bool allowedToEditEngParams() const { return m_allowedToEditEngParams; }
    const ConfigRecord &configRecord() const { return m_configRecord; }
    ConfigRecord &configRecord() { return m_configRecord; }
    QVariantMap lineMetrics() const { return m_stationRecords->metrics(); }
    QString lotID() const { return lot().id(); }
    short lotQty() const { return lot().quantity(); }
    short lotQtyDone() const { return lot().done(); }
    short paused() const { return lot().paused(); }
    bool lotRunning() const { return lot().running(); }
    QString logName() const { return lot().logName(); }
    QString logFilePath() const;
    QStringList lotBarcodes() const { return lot().barcodes(); }
    // The last lot driver's verdict as its log row and record carry it.
    QString lastVerdict() const { return m_lastVerdict; }
    DriverVerdict::Kind lastVerdictKind() const { return m_lastVerdictKind; }
    // The last lot driver's record is durable (or the records are off): only
    // then is its verdict told as done.
    bool lastRecordKept() const { return m_lastRecordKept; }
    // The last lot driver could not be checked for a duplicate and was not
    // let through; why the check could not be made.
    bool duplicateCheckDeclined() const { return m_duplicateCheckDeclined; }
    QString duplicateCheckWhy() const { return m_stationRecords->lookupWhy(); }
    // Records of this run kept neither in the store nor in the spool, after
    // one more try; the reason in recordsLostWhy().
    int recordsNotKept() { return m_stationRecords->notKept(); }
    QString recordsLostWhy() const { return m_stationRecords->lastFailure(); }
    bool duplicateBarcodeFlag() const { return m_duplicateBarcodeFlag; }

    ConnectionWatch::Phase whatsHappening() const { return m_channel->watch().phase(); }
    int readStep() const { return m_cycle.step(); }
    int writeStep() const { return m_run.step(); }
    bool readStarted() const { return m_channel->watch().readStarted(); }
    bool verifyPending() const { return m_run.verifyPending(); }
    bool nfcFixPending() const { return m_run.nfcFixPending(); }
    // A verified lot driver whose verdict waits for the duplicate look-up or
    // the operator's answer; the other fixtures go on meanwhile.
    bool verdictWaiting() const { return m_verdictWaits != VerdictWaits::No; }
    // A driver read whole and nothing under way: the watch is only probing it.
    bool driverSettled() const { return m_channel->settled(); }
    bool probesRunning() const { return m_channel->probesRunning(); }
    const WriteValues &writeValues() const { return m_run.values(); }
    WriteValues &runValues() { return m_run.values(); }
    // What configDriver would write into the driver read, with the choices as they stand.
    WritePlan::Plan writePlan(const QJsonObject &jo) const;
    QString mismatchText() const { return m_run.mismatchText(); }
    QStringList correctedGroups() const { return m_cycle.correctedGroups(); }
    void holdCorrections(bool on) { m_cycle.holdCorrections(on); }
    int upgradeResult() const { return m_upgradeResult; }
    const UpdateFirmware *firmwareUpdater() const { return m_updater; }
    int upgradeRecordKept(QString *why) const;
    DriverParameters *displayRecord() const { return m_display; }
    StationRecords *stationRecords() const { return m_stationRecords; }

    // Several fixtures, one lot: this fixture watches `port` alone and
    // programs into `run`'s lot, which outlives it; none, a lot of its own.
    void joinLotRun(LotRun *run, const QString &port);
    LotRun *lotRun() const { return m_lotRun; }
    QString fixture() const { return m_channel->fixture(); }
    bool adapterPresent() const { return m_channel->watch().adapterPresent(); }
    // The lot another fixture started: a driver read here is programmed, or
    // the operator is asked for one.
    void joinLot();
    // The lot held on any fixture goes on: a driver that waited here is programmed.
    void lotResumedElsewhere();
    // The lot is over, on whichever fixture it ended: this fixture's watch goes
    // on, whatever stood it still while the lot ran (the abort question).
    void watchAfterLot();
    // The driver in flight here ends without its verdict: its place is freed
    // and lotDriverUnfinished says why. Nothing when it holds no place.
    void leavePlace(const QString &why);
    // The verdict waiting here settles now, the lot ending or the driver gone
    // (`why`): a check not made and not waived fails it. Nothing when none waits.
    void settleWaitingVerdict(const QString &why);
    // Another fixture's controller ended the lot: this one says so too.
    void lotEndedElsewhere(bool completed, OperatorNotice::Kind kind, const QString &text,
                           const QString &color);

    // A lot is being configured here: no driver of an earlier one holds a place.
    void readyForLot();
    // A lot of `qty` drivers of configuration `jo` starts here (its log
    // created in the data folder); the other fixtures join it.
    void startLot(const QJsonObject &jo, const QString &id, short qty);
    void configDriver(QJsonObject jo);
    // The editor's program: the values as they stand, the soft-start group too.
    void configureFromEditor() { configure(true); }
    void fixNFCWrong();
    void nfcWaitTimerExpired();
    void removeDriver();
    void setPaused(short t);
    void setLotID(const QString &t);
    void setLotQty(short q);
    void setLotQtyDone(short q);
    void setAllowedToEditEngParams(bool t);
    void setWideCurrentRange(bool on);
    // 1 when the upgrade passed or was cancelled, 0 when it failed.
    int updateUnitFirmware(const QUrl &fileName);
    // Sends the connected driver to its bootloader and lets go of its port,
    // for an upgrade run elsewhere; false when no driver is connected.
    bool sendToBootloader();
    // Takes the port up again after such an upgrade: the unit is read anew.
    void bootloaderReleased();
    // The 40-field CSV row of the record after its verification read.
    QString buildLogRow();
    // Appends one line to the lot's log; false when it could not be written,
    // which the operator is then shown.
    bool writeLogLine(const QString &line, QString *why = nullptr);
    // 64-bit mismatch code of the last programming run; names in mismatchText().
    quint64 verifyProgramming();
    void updateDisplay();

    // The fixture's box, as the station's own work tells the operator.
    void tellOperator(const QString &color, const QString &text);
    void tellOperator(OperatorNotice::Kind kind, const QStringList &args = QStringList());
    void notify(OperatorNotice::Kind kind, const QString &text);
    void setNotificationColor(const QString &t);
    void setNotification(short t);
    void showExportNote(const QString &text);
    // "<what> NOT written: <path>" in red in the attention line, and the reason in the log
    void reportSaveFailure(const QString &what, const QString &path, const QString &why);
    void clearSaveFailure(const QString &what);
    void labelNotPrinted(const QString &why);
    void printerPortNotOpened(const QString &port, const QString &why);
    void labelPrinted();

signals:
    void constatusChanged(short t);
    void portConnectedChanged(QString t);
    void notificationChanged(short t);
    void notificationColorChanged(QString t);
    void noticeGiven(OperatorNotice::Kind kind);
    void reportFileChanged(QString t);
    void wideCurrentRangeChanged();
    void allowedToEditEngParamsChanged(bool t);
    void displayChanged(DriverParameters *record);
    void badRevAorBFound();
    void noBadRevAorBFound();
    void readyToConfig();
    void duplicateBarcodeFound();
    void configDone();
    void lotDriverJudged();
    void stockConfigValuesChanged();
    void invalidStockConfigValues();
    void firmwareUpgradeRunning(bool running);
    void firmwareUpgradeEnded(int result);
    void driverReadDone();
    void programmingVerified(quint64 code);
    void driverIdentityLost(const QString &why);
    void lotIDChanged();
    void lotRunChanged();
    void lotQtyChanged();
    void lotQtyDoneChanged();
    void lotConfigurationDone(bool t);
    void lotHeld(const QString &why);
    void lotDriverSettled(quint64 check, const QString &verdict, quint64 sequence, bool counted);
    void lotDriverVerdict(const DriverVerdict &verdict);
    void lotDriverUnfinished(const QString &barcode, const QString &why);
    void lotPlaceRefused();
    void adapterPresenceChanged(bool present, const QString &why);
    void lineMetricsChanged();

private:
    LotState &lot() { return m_lotRun->lot(); }
    const LotState &lot() const { return m_lotRun->lot(); }
    // what the lot run tells of other fixtures
    void followLotRun();
    void promptNextDriver();
    // the channel's events: what the driver's coming and going means here
    void connectChannel();
    void channelDriverGone();
    void channelDriverForgotten();
    void restartPinger() { m_channel->restartProbes(); }
    void playSound(const QString &file);
    // what a read the channel ended means here: the lot's next step or the
    // operator's verdict
    void endOfRead(const WriteRun::ReadEnd &end);
    // Outside a lot the operator's run ends with the verdict of its
    // verification read: the completion box when the driver holds every value
    // written, else the values that differ in red.
    void reportVerdict(quint64 code);
    // The run's driver was lost before its verification read ended.
    void reportUnverified();
    // The judged driver read again in a lot: told to be taken out, nothing written.
    bool judgedDriverStillThere();
    // configuring; the editor's program also writes the soft-start group,
    // which carries the range and the minimum output too
    void configure(bool editorProgram = false);
    WritePlan::Choice runChoice(bool editorProgram) const;
    void configNextDriver();
    void reportLogFailure(const QString &path, const QString &why);
    // True when the record is durable (in the spool or the store); `why` says why not.
    bool queueRecord(quint64 code, const QDateTime &when, const QString &verdict = QString(),
                     QString *why = nullptr);
    // The driver's record (and maybe its CSV line) could not be kept: the
    // lot, holding what it owes, stands before the next driver until they can.
    void holdLot(const QString &logWhy, const QString &recordWhy);
    // The lot's last driver is kept: its log ends, the operator is told.
    void completeLot(const QString &priorNote);
    // Log rows of drivers whose record could not be kept, marked so.
    static QString notKeptRow(const QString &rows);
    void checkPriorRecord();
    // Before a lot driver's verdict: the look-up of its barcode in the
    // records answered; when it could not be made and the settings fail
    // duplicates, the operator asked whether to go on without it. The mark
    // for the verdict: "" when the check was made, "skipped", "declined" (by
    // the operator) or "unchecked" (the lot ended before either answered).
    // Waits in no loop: the verdict settles from priorCheckAnswered or the operator's answer.
    void settlePriorCheck();
    void priorCheckAnswered();
    void operatorAnswered(bool goOn);
    void endPriorWait();
    // The rest of the lot driver's verdict, `priorCheck` its mark.
    void judgeDriver(const QString &priorCheck);
    void showAttention(OperatorNotice::Kind kind, const QString &note);
    void resumeLot();
    // What to do with the unit after a failed upgrade, put after the result in its notice.
    QString upgradeFailureText(const QUrl &fileName) const;
    // The upgrade's record, kept at once (a record not kept is said in red) and
    // completed with the new firmware once the unit tells it (`readBack`).
    void keepUpgradeRecord(UpgradeRecord record, bool readBack);
    // A line that stays in the box, red, until mended; one per prefix.
    void standNote(const QString &prefix, OperatorNotice::Kind kind, const QStringList &args);
    void mendNote(const QString &prefix);
    // What a verb of the box changed, told to the window and the gang in its order.
    void announce(const NotificationBox::Changes &changes);
    // What the notice shown is about; set after it was shown.
    void markNotice(NoticeRule::Kind kind, const QString &driver);
    // Something happened: an earlier verdict leaves the box.
    void noticeEvent(NoticeRule::Event event, const QString &driver = QString());
    QString driverIdentity() const;

    FixtureChannel *m_channel = nullptr;   // the link, its watch, the driver's read and run
    DriverParameters *m_display = nullptr; // the channel's record
    tulNUVSettings *m_settings = nullptr;  // the station's
    UpdateFirmware *m_updater = nullptr;

    NotificationBox m_box;
    QString m_programmedDriver; // the driver the last program run was written to

    DriverFamily &m_family; // the channel's driver: its family, read and write run
    bool m_wideCurrentRange = false;

    ReadCycle &m_cycle;
    WriteRun &m_run;
    ConfigRecord m_configRecord; // what the conf properties read

    bool m_allowedToEditEngParams = true;

    int m_upgradeResult = -1;
    int m_upgradeRecorded = -1; // the last upgrade's record: -1 none due, 0 not kept, 1 kept
    QString m_upgradeRecordWhy;
    // the lot this fixture programs: its own, or one shared with other fixtures
    LotRun *m_ownRun = nullptr;
    LotRun *m_lotRun = nullptr;
    QString m_dataFolder;
    bool m_nextDriverPrompted = false; // this adapter's prompt, said once
    bool m_duplicateBarcodeFlag = false;
    StationRecords *m_stationRecords = nullptr;
    bool m_duplicateCheckDeclined = false;
    enum class VerdictWaits { No, Lookup, Operator };
    VerdictWaits m_verdictWaits = VerdictWaits::No;
    bool m_watchingBeforeVerdict = false; // the watch stood still while the verdict waited
    QTimer *m_priorCheckBound = nullptr;
    QString m_lastVerdict;
    DriverVerdict::Kind m_lastVerdictKind = DriverVerdict::Kind::Pass;
    bool m_lastRecordKept = true;
    bool m_waitsForResume = false; // a driver read while the lot was held, not programmed
};
