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
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QVector>

#include <functional>

class DriverMessage;
class DriverParameters;
class KnownConfigs;
class QTimer;
class QUdpSocket;
class TULSerial;
class UpdateFirmware;
class tulNUVSettings;

// The controller the main window instantiates. It holds the fixture's channel
// (the driver link, the protocol, the watch over the connection, the driver's
// record and its read and write run) and the settings, and decides what the
// channel's reads and runs mean for the operator and the lot. One
// .cpp per workflow; rules that need no event loop live in plain classes.
class NUVGUI : public QObject
{
    Q_OBJECT

    // connection watch and status
    Q_PROPERTY(short constatus READ constatus WRITE setConstatus NOTIFY constatusChanged)
    Q_PROPERTY(QStringList ports READ ports WRITE setPorts NOTIFY portsChanged)
    Q_PROPERTY(
        QString lastKnownPort READ lastKnownPort WRITE setLastKnownPort NOTIFY lastKnownPortChanged)
    Q_PROPERTY(bool manPortSelection READ manPortSelection WRITE setManPortSelection)
    Q_PROPERTY(
        QString portConnected READ portConnected WRITE setPortConnected NOTIFY portConnectedChanged)
    Q_PROPERTY(QString readingProgramming READ readingProgramming)
    Q_PROPERTY(
        short notification READ notification WRITE setNotification NOTIFY notificationChanged)
    Q_PROPERTY(QString notificationColor READ notificationColor WRITE setNotificationColor NOTIFY
                   notificationColorChanged)
    Q_PROPERTY(QString reportFile READ reportFile WRITE setReportFile NOTIFY reportFileChanged)
    Q_PROPERTY(QUrl customerLogo READ customerLogo WRITE setCustomerLogo)
    Q_PROPERTY(
        QString customerColor READ customerColor WRITE setCustomerColor NOTIFY customerColorChanged)

    // family of the connected driver
    Q_PROPERTY(QString morvaType READ morvaType)
    Q_PROPERTY(bool crcAware READ crcAware)
    Q_PROPERTY(bool longModelField READ longModelField)
    Q_PROPERTY(bool cvAware READ cvAware)
    Q_PROPERTY(bool ntcAware READ ntcAware)
    Q_PROPERTY(bool xferAware READ xferAware)
    Q_PROPERTY(bool triacAware READ triacAware)
    Q_PROPERTY(bool isolatedDriver READ isolatedDriver)
    Q_PROPERTY(bool hideNTC READ hideNTC)
    Q_PROPERTY(bool hideDimmer READ hideDimmer)
    Q_PROPERTY(bool unlistedFamily READ unlistedFamily)
    Q_PROPERTY(bool wideCurrentRange READ wideCurrentRange WRITE setWideCurrentRange NOTIFY
                   wideCurrentRangeChanged)
    Q_PROPERTY(ushort diodeDrop READ diodeDrop)

    // access control
    Q_PROPERTY(QString designPassword READ designPassword WRITE setDesignPassword NOTIFY
                   designPasswordChanged)
    Q_PROPERTY(bool allowedToEditEngParams READ allowedToEditEngParams WRITE
                   setAllowedToEditEngParams NOTIFY allowedToEditEngParamsChanged)

    // values a programming run writes
    Q_PROPERTY(ushort confOprCurr READ confOprCurr WRITE setConfOprCurr)
    Q_PROPERTY(ushort confOprVolt READ confOprVolt WRITE setConfOprVolt)
    Q_PROPERTY(ushort confLowMaxVolt READ confLowMaxVolt WRITE setConfLowMaxVolt)
    Q_PROPERTY(ushort confRange READ confRange WRITE setConfRange)
    Q_PROPERTY(ushort confNtcFunc READ confNtcFunc WRITE setConfNtcFunc)
    Q_PROPERTY(ushort confNtcRel READ confNtcRel WRITE setConfNtcRel)
    Q_PROPERTY(ushort confNtcTop READ confNtcTop WRITE setConfNtcTop)
    Q_PROPERTY(ushort confNtcBot READ confNtcBot WRITE setConfNtcBot)
    Q_PROPERTY(ushort confNtcMin READ confNtcMin WRITE setConfNtcMin)
    Q_PROPERTY(uint confXferAnalogFunctionNum READ confXferAnalogFunctionNum WRITE
                   setConfXferAnalogFunctionNum)
    Q_PROPERTY(
        uint confXferAnalogOutputMin READ confXferAnalogOutputMin WRITE setConfXferAnalogOutputMin)
    Q_PROPERTY(uint confXferAnalogSetpointMin READ confXferAnalogSetpointMin WRITE
                   setConfXferAnalogSetpointMin)
    Q_PROPERTY(uint confXferAnalogSetpointMax READ confXferAnalogSetpointMax WRITE
                   setConfXferAnalogSetpointMax)
    Q_PROPERTY(uint confXferAnalogShutdownOff READ confXferAnalogShutdownOff WRITE
                   setConfXferAnalogShutdownOff)
    Q_PROPERTY(uint confXferAnalogShutdownOn READ confXferAnalogShutdownOn WRITE
                   setConfXferAnalogShutdownOn)
    Q_PROPERTY(uint confXferTriacFunctionNum READ confXferTriacFunctionNum WRITE
                   setConfXferTriacFunctionNum)
    Q_PROPERTY(
        uint confXferTriacOutputMin READ confXferTriacOutputMin WRITE setConfXferTriacOutputMin)
    Q_PROPERTY(uint confXferTriacSetpointMin READ confXferTriacSetpointMin WRITE
                   setConfXferTriacSetpointMin)
    Q_PROPERTY(uint confXferTriacSetpointMax READ confXferTriacSetpointMax WRITE
                   setConfXferTriacSetpointMax)
    Q_PROPERTY(uint confXferTriacShutdownOff READ confXferTriacShutdownOff WRITE
                   setConfXferTriacShutdownOff)
    Q_PROPERTY(
        uint confXferTriacShutdownOn READ confXferTriacShutdownOn WRITE setConfXferTriacShutdownOn)

    // configuration list and files
    Q_PROPERTY(QStringList models READ models)
    Q_PROPERTY(QJsonArray jsonstring READ jsonstring WRITE setJsonstring NOTIFY jsonstringChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription)
    Q_PROPERTY(bool importingConfig READ importingConfig WRITE setImportingConfig)
    Q_PROPERTY(bool towrite READ towrite WRITE setTowrite)
    Q_PROPERTY(QUrl paramFile READ paramFile WRITE setParamFile NOTIFY paramFileChanged)
    Q_PROPERTY(QUrl configDBStr READ configDBStr WRITE setConfigDBStr NOTIFY configDBStrChanged)
    Q_PROPERTY(QString curfileName READ curfileName NOTIFY stockConfigValuesChanged)

    // firmware file chosen in the sidebar
    Q_PROPERTY(QUrl upgradeFile READ upgradeFile WRITE setUpgradeFile NOTIFY upgradeFileChanged)

    // lot
    Q_PROPERTY(QString lotID READ lotID WRITE setLotID NOTIFY lotIDChanged)
    Q_PROPERTY(short lotQty READ lotQty WRITE setLotQty NOTIFY lotQtyChanged)
    Q_PROPERTY(short lotQtyDone READ lotQtyDone WRITE setLotQtyDone NOTIFY lotQtyDoneChanged)
    Q_PROPERTY(short paused READ paused WRITE setPaused)
    // the lot's line figures from the records store (LineMetrics::toVariant)
    Q_PROPERTY(QVariantMap lineMetrics READ lineMetrics NOTIFY lineMetricsChanged)
    // whether anything shows the figures: without it the lot is not read back
    Q_PROPERTY(bool lineMetricsShown READ lineMetricsShown WRITE setLineMetricsShown)

    // data folder and remote configuration
    Q_PROPERTY(QString dataFolder READ dataFolder WRITE setDataFolder NOTIFY dataFolderChanged)
    Q_PROPERTY(QString remoteConfigFile READ remoteConfigFile WRITE setRemoteConfigFile NOTIFY
                   remoteConfigFileChanged)
    Q_PROPERTY(bool useRemoteConfig READ useRemoteConfig WRITE setUseRemoteConfig NOTIFY
                   useRemoteConfigChanged)
    // The station's lot this fixture programs: its labels come from here, for
    // every fixture, once.
    Q_PROPERTY(LotRun *lotRun READ lotRun NOTIFY lotRunChanged)

public:
    enum WhatsHappening {
        Idle = ConnectionWatch::Idle,
        Scanning = ConnectionWatch::Scanning,
        Probing = ConnectionWatch::Probing,
        Programming = ConnectionWatch::Programming,
        Reading = ConnectionWatch::Reading
    };
    Q_ENUM(WhatsHappening)

    explicit NUVGUI(QObject *parent = nullptr);
    // A fixture's controller: the port it will join a gang on is its only
    // one, so the machine's ports are not searched at start (each search
    // opens and locks every port; a gang of K fixtures would search K times).
    NUVGUI(const QString &fixturePort, QObject *parent);
    ~NUVGUI() override;

    // Whether controllers made from now on read the window's branding files
    // (making them when missing); a station without a window does not.
    static void setBrandingRead(bool read);

    short constatus() const { return m_channel->status(); }
    QStringList ports() const { return m_channel->watch().ports(); }
    QString lastKnownPort() const { return m_channel->knownPort(); }
    bool manPortSelection() const { return m_channel->manualPort(); }
    QString portConnected() const { return m_channel->portConnected(); }
    QString readingProgramming() const { return m_channel->readingProgramming(); }
    short notification() const { return m_box.level(); }
    QString notificationColor() const { return m_box.color(); }
    // What the box asks of the operator, whatever lines stand beside it.
    OperatorNotice::Kind notice() const { return m_box.notice(); }
    // The box holds a failure or a warning, by the kinds of what it says.
    bool noticeStands() const { return m_box.stands(); }
    QString reportFile() const { return m_box.text(); }
    QUrl customerLogo() const { return m_customerLogo; }
    QString customerColor() const { return m_customerColor; }

    QString morvaType() const { return m_family.morvaType; }
    bool crcAware() const { return m_family.crcAware; }
    bool longModelField() const { return m_family.longModelField; }
    bool cvAware() const { return m_family.cvAware; }
    bool ntcAware() const { return m_family.ntcAware; }
    bool xferAware() const { return m_family.xferAware; }
    bool triacAware() const { return m_family.triacAware; }
    bool isolatedDriver() const { return m_family.isolatedDriver; }
    bool hideNTC() const { return m_family.hideNTC; }
    bool hideDimmer() const { return m_family.hideDimmer; }
    bool unlistedFamily() const { return m_family.unlistedFamily; }
    bool wideCurrentRange() const { return m_wideCurrentRange; }
    ushort diodeDrop() const { return m_channel->diodeDrop(); }

    QString designPassword() const { return m_designPassword; }
    bool allowedToEditEngParams() const { return m_allowedToEditEngParams; }

    ushort confOprCurr() const;
    ushort confOprVolt() const;
    ushort confLowMaxVolt() const;
    ushort confRange() const;
    ushort confNtcFunc() const;
    ushort confNtcRel() const;
    ushort confNtcTop() const;
    ushort confNtcBot() const;
    ushort confNtcMin() const;
    uint confXferAnalogFunctionNum() const;
    uint confXferAnalogOutputMin() const;
    uint confXferAnalogSetpointMin() const;
    uint confXferAnalogSetpointMax() const;
    uint confXferAnalogShutdownOff() const;
    uint confXferAnalogShutdownOn() const;
    uint confXferTriacFunctionNum() const;
    uint confXferTriacOutputMin() const;
    uint confXferTriacSetpointMin() const;
    uint confXferTriacSetpointMax() const;
    uint confXferTriacShutdownOff() const;
    uint confXferTriacShutdownOn() const;

    QStringList models();
    QJsonArray jsonstring() const { return m_jsonstring; }
    QString description() const { return m_description; }
    bool importingConfig() const { return m_importingConfig; }
    bool towrite() const { return m_towrite; }
    QUrl paramFile() const { return m_paramFile; }
    QUrl configDBStr() const { return m_configDBStr; }
    QString curfileName() const { return m_curfileName; }
    const ConfigRecord &configRecord() const { return m_configRecord; }

    QUrl upgradeFile() const { return m_upgradeFile; }
    QString lotID() const { return lot().id(); }
    short lotQty() const { return lot().quantity(); }
    short lotQtyDone() const { return lot().done(); }
    QVariantMap lineMetrics() const { return m_stationRecords->metrics(); }
    bool lineMetricsShown() const { return m_stationRecords->metricsShown(); }
    void setLineMetricsShown(bool shown) { m_stationRecords->setMetricsShown(shown); }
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
    int recordsNotKept();
    QString recordsLostWhy() const { return m_stationRecords->lastFailure(); }
    short paused() const { return lot().paused(); }
    QString dataFolder() const { return m_dataFolder; }
    QString remoteConfigFile() const { return m_remoteConfigFile; }
    bool useRemoteConfig() const { return m_useRemoteConfig; }
    QString logName() const { return lot().logName(); }
    // Where the lot's log lines go.
    QString logFilePath() const;

    // The state machine, for the views' diagnostics and for tests.
    WhatsHappening whatsHappening() const { return WhatsHappening(m_channel->watch().phase()); }
    int readStep() const { return m_cycle.step(); }
    int writeStep() const { return m_run.step(); }
    bool readStarted() const { return m_channel->watch().readStarted(); }
    bool verifyPending() const { return m_run.verifyPending(); }
    bool nfcFixPending() const { return m_run.nfcFixPending(); }
    // A verified lot driver whose verdict waits for the duplicate look-up or
    // the operator's answer; the other fixtures go on meanwhile.
    bool verdictWaiting() const { return m_verdictWaits != VerdictWaits::No; }
    // A driver read whole and nothing under way: the watch is only probing it.
    bool driverSettled() const;
    int pingCount() const { return m_channel->watch().pingCount(); }
    int pingerExhaustion() const { return m_channel->watch().exhaustion(); }
    int pingTimerValue() const { return m_channel->probePeriod(); }
    bool pingerRunning() const;
    const WriteValues &writeValues() const { return m_run.values(); }
    // What configDriver would write into the driver read, with the choices as they stand.
    WritePlan::Plan writePlan(const QJsonObject &jo) const;
    const DriverFamily &family() const { return m_family; }
    QString mismatchText() const { return m_run.mismatchText(); }
    bool lotRunning() const { return lot().running(); }
    // Groups the last read wrote back corrected by the family rules.
    QStringList correctedGroups() const { return m_cycle.correctedGroups(); }
    // nuvctl's dry run: a read writes no correction back
    void holdCorrections(bool on) { m_cycle.holdCorrections(on); }
    // Result code of the last firmware upgrade; -1 when none ran (cancelled).
    int upgradeResult() const { return m_upgradeResult; }
    // The bootloader side of the last upgrade: what became of the unit.
    const UpdateFirmware *firmwareUpdater() const { return m_updater; }
    bool duplicateBarcodeFlag() const { return m_duplicateBarcodeFlag; }
    QStringList lotBarcodes() const { return lot().barcodes(); }

    // Several fixtures, one lot: this controller watches `port` alone and
    // programs into `run`'s lot, which outlives it; none, a lot of its own.
    void joinLotRun(LotRun *run, const QString &port);
    LotRun *lotRun() const { return m_lotRun; }
    QString fixture() const { return m_channel->fixture(); }
    // The lot another fixture started: a driver read here is programmed, or
    // the operator is asked for one.
    void joinLot();
    // Whether the fixture's adapter port could be opened when last looked on.
    bool adapterPresent() const { return m_channel->watch().adapterPresent(); }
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

    DriverParameters *displayRecord() const { return m_display; }
    TULSerial *serialLink() const { return m_channel->link(); }
    DriverMessage *protocol() const { return m_channel->protocol(); }
    tulNUVSettings *settings() const { return m_settings; }
    KnownConfigs *configs() const { return m_configs; }
    KnownConfigs *configList() const { return m_configs; }

    // The ports as a person picks them: name, maker, USB ids, serial number.
    Q_INVOKABLE QStringList portLabels(const QStringList &names) const;
    Q_INVOKABLE QByteArray makeHash(QString pwd);
    Q_INVOKABLE QString passWord(QString pword, bool createPword);
    Q_INVOKABLE void configDriver(QJsonObject jo);
    // 1 when the upgrade passed or was cancelled, 0 when it failed.
    Q_INVOKABLE int updateUnitFirmware(QUrl fileName);
    // Sends the connected driver to its bootloader and lets go of its port,
    // for an upgrade run elsewhere; false when no driver is connected.
    bool sendToBootloader();
    // The last upgrade's record: 1 kept, 0 not kept (`why`), -1 none was due
    // (nothing touched).
    int upgradeRecordKept(QString *why) const;
    // Takes the port up again after such an upgrade: the unit is read anew.
    void bootloaderReleased();
    // What became of a label, for the notification box: a label not printed
    // or a printer port not opened stands in red until a label is printed.
    Q_INVOKABLE void labelNotPrinted(const QString &why);
    Q_INVOKABLE void printerPortNotOpened(const QString &port, const QString &why);
    Q_INVOKABLE void labelPrinted();
    Q_INVOKABLE void updateJSON(int t);
    Q_INVOKABLE void updateJSON(QString t, QJsonArray ja);
    Q_INVOKABLE QString exportSelConfig(QJsonObject jo, QUrl filePath);
    // Adds the connected driver's program to the local configuration list and
    // saves the list; writes no other file. The text says what was done.
    Q_INVOKABLE QString addConnectedDriver(const QString &description);
    // Another fixture's controller keeps the station's configuration list:
    // a driver added here goes into that one, which is the one saved.
    void shareConfigListOf(NUVGUI *owner);
    Q_INVOKABLE void configLot(QJsonObject jo, QString id, short qty, short sl);
    // The 40-field CSV row of the record after its verification read.
    QString buildLogRow();
    // Appends one line to the lot's log; false when it could not be written,
    // which the operator is then shown.
    bool writeLogLine(const QString &line, QString *why = nullptr);
    // 64-bit mismatch code of the last programming run; names in mismatchText().
    quint64 verifyProgramming();
    // The production records of this station and the lot's line figures; its
    // settings are read again by reload() after a change.
    StationRecords *stationRecords() const { return m_stationRecords; }

signals:
    void constatusChanged(short t);
    void portsChanged(QStringList ports);
    void lastKnownPortChanged(QString lastKnownPort);
    void portConnectedChanged(QString t);
    void notificationChanged(short t);
    void notificationColorChanged(QString t);
    // A notice was put in the box (its text already there): the operator is
    // asked or told this.
    void noticeGiven(OperatorNotice::Kind kind);
    void reportFileChanged(QString t);
    void customerColorChanged();
    void wideCurrentRangeChanged();
    void designPasswordChanged();
    void allowedToEditEngParamsChanged(bool t);
    void displayChanged(DriverParameters *record);
    void badRevAorBFound();
    void noBadRevAorBFound();
    void readyToConfig();
    void duplicateBarcodeFound();
    void printLabel(QString dT, QString v, short t, short c);
    void configDone();
    // The lot driver's verdict after configDone is given (logged, recorded and
    // told), at once or once the duplicate look-up and the operator answered.
    void lotDriverJudged();
    void stockConfigValuesChanged();
    void invalidStockConfigValues();
    void jsonstringChanged(QJsonArray jsonstring);
    void paramFileChanged(QUrl t);
    void configDBStrChanged(QUrl t);
    void upgradeFileChanged();
    // While the image goes into the driver: a stop now would strand it half programmed.
    void firmwareUpgradeRunning(bool running);
    // A firmware upgrade ended: its result code, -1 when it was not started.
    void firmwareUpgradeEnded(int result);
    // A driver read whole, nothing under way on it.
    void driverReadDone();
    // An operator's programming run outside a lot was judged by its
    // verification read: the check's code (ProgrammingCheck).
    void programmingVerified(quint64 code);
    // The driver answering is not the one read: nothing more is written to it.
    void driverIdentityLost(const QString &why);
    void lotIDChanged();
    void lotRunChanged();
    void lotQtyChanged();
    void lotQtyDoneChanged();
    void lotConfigurationDone(bool t);
    // The lot stands before its next driver, on every fixture: the last
    // one's record, or its line and record, could not be kept.
    void lotHeld(const QString &why);
    // A lot driver's verdict, once logged and recorded: its place in the
    // lot's verdict order and whether it counted.
    void lotDriverSettled(quint64 check, const QString &verdict, quint64 sequence, bool counted);
    // The same verdict by kind, just before.
    void lotDriverVerdict(const DriverVerdict &verdict);
    // A lot driver in flight ended without a verdict: gone, or not the one read.
    void lotDriverUnfinished(const QString &barcode, const QString &why);
    // This fixture could not take a place in the lot: the others fill it.
    void lotPlaceRefused();
    // The fixture's adapter port could not be opened (gone), or opens again.
    void adapterPresenceChanged(bool present, const QString &why);
    void lineMetricsChanged();
    void dataFolderChanged();
    void remoteConfigFileChanged();
    void useRemoteConfigChanged();

public slots:
    void pinger();
    void setConstatus(short t);
    void messageSuccess();
    void messageFailure();
    void setManPortSelection(bool on);
    void updateDisplay();
    void setLastKnownPort(QString p);
    void setPortConnected(QString t);
    void setReportFile(QString t);
    void setNotificationColor(QString t);
    void setNotification(short t);
    void setPorts(QStringList p);
    void setCustomerColor(QString t);
    void setCustomerLogo(QUrl u);
    void setWideCurrentRange(bool on);
    void setDesignPassword(QString t);
    void setAllowedToEditEngParams(bool t);

    void widerCurrentRange();
    void standardCurrentRange();
    void addDiodeDrop();
    void noDiodeDrop();
    void revAorBFound();
    void revAorBNotFound();
    void crcAwareDriver();
    void crcUnawareDriver();
    void duplicateBarcode();

    void nfcWaitTimerExpired();
    void fixNFCWrong();
    void configNextDriver();

    void setConfOprCurr(ushort v);
    void setConfOprVolt(ushort v);
    void setConfLowMaxVolt(ushort v);
    void setConfRange(ushort v);
    void setConfNtcFunc(ushort v);
    void setConfNtcRel(ushort v);
    void setConfNtcTop(ushort v);
    void setConfNtcBot(ushort v);
    void setConfNtcMin(ushort v);
    void setConfXferAnalogFunctionNum(uint v);
    void setConfXferAnalogOutputMin(uint v);
    void setConfXferAnalogSetpointMin(uint v);
    void setConfXferAnalogSetpointMax(uint v);
    void setConfXferAnalogShutdownOff(uint v);
    void setConfXferAnalogShutdownOn(uint v);
    void setConfXferTriacFunctionNum(uint v);
    void setConfXferTriacOutputMin(uint v);
    void setConfXferTriacSetpointMin(uint v);
    void setConfXferTriacSetpointMax(uint v);
    void setConfXferTriacShutdownOff(uint v);
    void setConfXferTriacShutdownOn(uint v);

    void setJsonstring(QJsonArray a);
    void setDescription(QString t);
    void setImportingConfig(bool on);
    void setTowrite(bool on);
    void setParamFile(QUrl t);
    void setConfigDBStr(QUrl t);
    void readWriteParameters(QUrl t);
    void exportConfig(QUrl t);

    void setUpgradeFile(QUrl u);
    void setLotID(QString t);
    void setLotQty(short q);
    void setLotQtyDone(short q);
    void setPaused(short t);
    void removeDriver();

    void setDataFolder(QString t);
    void setRemoteConfigFile(QString t);
    void setUseRemoteConfig(bool on);
    void fixDatafolderSeparators();
    void fixConfigFolderSeparators();
    void useRemoteConfigSetting();
    void fixUserDataFolder();

private:
    LotState &lot() { return m_lotRun->lot(); }
    const LotState &lot() const { return m_lotRun->lot(); }
    // what the lot run tells of other fixtures
    void followLotRun();

    void promptNextDriver();
    // the channel's events: what the driver's coming and going means here
    void connectChannel();
    void channelStatusChanged(short t);
    void channelDriverGone();
    void channelDriverForgotten();
    void restartPinger() { m_channel->restartProbes(); }
    void readBranding();
    void readCustomerColor();
    // First line of a branding file, created empty when missing; an "error"
    // box when it cannot be opened.
    QString brandingLine(const QString &fileName);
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
    // lot
    void satelliteHandover(const QJsonObject &jo, const QString &id, short qty, short sl);
    void reportLogFailure(const QString &path, const QString &why);
    // records
    // `verdict`: the row's verdict text when it says more than the code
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
    // "<what> NOT written: <path>" in red in the attention line, and the reason in the log
    void reportSaveFailure(const QString &what, const QString &path, const QString &why);
    void resumeLot();
    void clearSaveFailure(const QString &what);
    // The lot panel's box: red and orange as attention, others as success.
    void tellOperator(const QString &color, const QString &text);
    // A notice from the table, in its colour.
    void tellOperator(OperatorNotice::Kind kind, const QStringList &args = QStringList());
    // What to do with the unit after a failed upgrade, put after the result in its notice.
    QString upgradeFailureText(const QUrl &fileName) const;
    // The upgrade's record, kept at once (a record not kept is said in red) and
    // completed with the new firmware once the unit tells it (`readBack`).
    void keepUpgradeRecord(UpgradeRecord record, bool readBack);
    // A line that stays in the box, red, until mended; one per prefix.
    void standNote(const QString &prefix, OperatorNotice::Kind kind, const QStringList &args);
    void mendNote(const QString &prefix);
    // A notice replaces the box's text.
    void notify(OperatorNotice::Kind kind, const QString &text);
    // What a verb of the box changed, told to the window and the gang in its order.
    void announce(const NotificationBox::Changes &changes);
    // What the notice shown is about; set after it was shown.
    void markNotice(NoticeRule::Kind kind, const QString &driver);
    // Something happened: an earlier verdict leaves the box.
    void noticeEvent(NoticeRule::Event event, const QString &driver = QString());
    QString driverIdentity() const;
    // Saves the local list (a remote one is not written); a failure is red.
    bool saveConfigList();
    void importInto(const QUrl &t);
    // folders
    QString resolveUserDataFolder();
    QString loadRemoteConfigSetting();
    void reloadConfigList(bool remote);

    FixtureChannel *m_channel = nullptr;   // the link, its watch, the driver's read and run
    DriverParameters *m_display = nullptr; // the channel's record
    tulNUVSettings *m_settings = nullptr;
    KnownConfigs *m_configs = nullptr;
    UpdateFirmware *m_updater = nullptr;
    QUdpSocket *m_udpSocket = nullptr;

    NotificationBox m_box;
    QString m_programmedDriver; // the driver the last program run was written to
    QUrl m_customerLogo;
    QString m_customerColor;

    DriverFamily &m_family; // the channel's driver: its family, read and write run
    bool m_wideCurrentRange = false;

    ReadCycle &m_cycle;
    WriteRun &m_run;
    ConfigRecord m_configRecord; // what the conf properties read

    QString m_designPassword;
    QString m_passwordFileProblem; // why the password file cannot be read, once said
    bool m_allowedToEditEngParams = true;

    QStringList m_models;
    QJsonArray m_jsonstring;
    QString m_description;
    bool m_importingConfig = false;
    bool m_towrite = false;
    QUrl m_paramFile;
    QUrl m_configDBStr;
    QString m_curfileName;

    QUrl m_upgradeFile;
    int m_upgradeResult = -1;
    int m_upgradeRecorded = -1; // the last upgrade's record: -1 none due, 0 not kept, 1 kept
    QString m_upgradeRecordWhy;
    // the lot this fixture programs: its own, or one shared with other fixtures
    LotRun *m_ownRun = nullptr;
    LotRun *m_lotRun = nullptr;
    QPointer<NUVGUI> m_listOwner; // whose configuration list this fixture adds to
    bool m_listShared = false;
    QString m_dataFolder;
    QString m_remoteConfigFile;
    bool m_useRemoteConfig = false;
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
