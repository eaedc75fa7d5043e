#pragma once

#include "fixturecontroller.h"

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

class KnownConfigs;
class QUdpSocket;

// The controller the main window instantiates: the property surface QML needs
// over the station (its settings, configuration list, data folder, branding
// and access) and over the fixture's controller, which holds the channel and
// decides what its reads and runs mean for the operator and the lot. One .cpp
// per workflow; rules that need no event loop live in plain classes.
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
    // With several fixtures, the one whose driver the operator looks at: the
    // driver's properties, the editor, the upgrade and "Add Connected Driver"
    // are that fixture's; the lot and the notification box stay the station's.
    Q_PROPERTY(int shownFixture READ shownFixture WRITE setShownFixture NOTIFY shownFixtureChanged)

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

    // The station's own fixture: the first of a gang, its lot and its box.
    FixtureController *fixtureController() const { return m_fixture; }
    // The fixtures of a gang the operator may look at, the own one first;
    // none: the own one alone.
    void showAmong(const QVector<FixtureController *> &fixtures);
    int shownFixture() const { return m_shownIndex; }
    void setShownFixture(int index);
    FixtureController *shownController() const { return m_shown; }

    short constatus() const { return m_shown->constatus(); }
    QStringList ports() const { return channel()->watch().ports(); }
    QString lastKnownPort() const { return channel()->knownPort(); }
    bool manPortSelection() const { return channel()->manualPort(); }
    QString portConnected() const { return m_shown->portConnected(); }
    QString readingProgramming() const { return m_shown->readingProgramming(); }
    short notification() const { return m_fixture->notification(); }
    QString notificationColor() const { return m_fixture->notificationColor(); }
    // What the box asks of the operator, whatever lines stand beside it.
    OperatorNotice::Kind notice() const { return m_fixture->notice(); }
    QString reportFile() const { return m_fixture->reportFile(); }
    QUrl customerLogo() const { return m_customerLogo; }
    QString customerColor() const { return m_customerColor; }

    QString morvaType() const { return family().morvaType; }
    bool crcAware() const { return family().crcAware; }
    bool longModelField() const { return family().longModelField; }
    bool cvAware() const { return family().cvAware; }
    bool ntcAware() const { return family().ntcAware; }
    bool xferAware() const { return family().xferAware; }
    bool triacAware() const { return family().triacAware; }
    bool isolatedDriver() const { return family().isolatedDriver; }
    bool hideNTC() const { return family().hideNTC; }
    bool hideDimmer() const { return family().hideDimmer; }
    bool unlistedFamily() const { return family().unlistedFamily; }
    bool wideCurrentRange() const { return m_shown->wideCurrentRange(); }
    ushort diodeDrop() const { return m_shown->diodeDrop(); }

    QString designPassword() const { return m_designPassword; }
    bool allowedToEditEngParams() const { return m_shown->allowedToEditEngParams(); }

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
    const ConfigRecord &configRecord() const { return m_shown->configRecord(); }

    QUrl upgradeFile() const { return m_upgradeFile; }
    QString lotID() const { return m_fixture->lotID(); }
    short lotQty() const { return m_fixture->lotQty(); }
    short lotQtyDone() const { return m_fixture->lotQtyDone(); }
    QVariantMap lineMetrics() const { return m_fixture->lineMetrics(); }
    bool lineMetricsShown() const { return stationRecords()->metricsShown(); }
    void setLineMetricsShown(bool shown) { stationRecords()->setMetricsShown(shown); }
    // Records of this run kept neither in the store nor in the spool, after
    // one more try; the reason in recordsLostWhy().
    int recordsNotKept() { return m_fixture->recordsNotKept(); }
    QString recordsLostWhy() const { return m_fixture->recordsLostWhy(); }
    short paused() const { return m_fixture->paused(); }
    QString dataFolder() const { return m_dataFolder; }
    QString remoteConfigFile() const { return m_remoteConfigFile; }
    bool useRemoteConfig() const { return m_useRemoteConfig; }
    // Where the lot's log lines go.
    QString logFilePath() const { return m_fixture->logFilePath(); }

    // The state machine, for the views' diagnostics and for tests.
    WhatsHappening whatsHappening() const { return WhatsHappening(m_fixture->whatsHappening()); }
    bool driverSettled() const { return m_fixture->driverSettled(); }
    int pingTimerValue() const { return channel()->probePeriod(); }
    bool pingerRunning() const { return m_fixture->probesRunning(); }
    const WriteValues &writeValues() const { return m_shown->writeValues(); }
    // What configDriver would write into the driver read, with the choices as they stand.
    WritePlan::Plan writePlan(const QJsonObject &jo) const { return m_shown->writePlan(jo); }
    const DriverFamily &family() const { return m_shown->family(); }
    bool lotRunning() const { return m_fixture->lotRunning(); }
    // Groups the last read wrote back corrected by the family rules.
    QStringList correctedGroups() const { return m_fixture->correctedGroups(); }
    // nuvctl's dry run: a read writes no correction back
    void holdCorrections(bool on) { m_fixture->holdCorrections(on); }
    // Result code of the last firmware upgrade; -1 when none ran (cancelled).
    int upgradeResult() const { return m_shown->upgradeResult(); }
    // The bootloader side of the last upgrade: what became of the unit.
    const UpdateFirmware *firmwareUpdater() const { return m_shown->firmwareUpdater(); }

    LotRun *lotRun() const { return m_fixture->lotRun(); }

    DriverParameters *displayRecord() const { return m_shown->displayRecord(); }
    TULSerial *serialLink() const { return channel()->link(); }
    DriverMessage *protocol() const { return channel()->protocol(); }
    tulNUVSettings *settings() const { return m_settings; }
    KnownConfigs *configs() const { return m_configs; }

    // The ports as a person picks them: name, maker, USB ids, serial number.
    Q_INVOKABLE QStringList portLabels(const QStringList &names) const;
    Q_INVOKABLE QByteArray makeHash(QString pwd);
    Q_INVOKABLE QString passWord(QString pword, bool createPword);
    Q_INVOKABLE void configDriver(QJsonObject jo) { m_shown->configDriver(jo); }
    // 1 when the upgrade passed or was cancelled, 0 when it failed.
    Q_INVOKABLE int updateUnitFirmware(QUrl fileName)
    {
        return m_shown->updateUnitFirmware(fileName);
    }
    // Sends the connected driver to its bootloader and lets go of its port,
    // for an upgrade run elsewhere; false when no driver is connected.
    bool sendToBootloader() { return m_shown->sendToBootloader(); }
    // The last upgrade's record: 1 kept, 0 not kept (`why`), -1 none was due
    // (nothing touched).
    int upgradeRecordKept(QString *why) const { return m_shown->upgradeRecordKept(why); }
    // Takes the port up again after such an upgrade: the unit is read anew.
    void bootloaderReleased() { m_shown->bootloaderReleased(); }
    // What became of a label, for the notification box: a label not printed
    // or a printer port not opened stands in red until a label is printed.
    Q_INVOKABLE void labelNotPrinted(const QString &why) { m_fixture->labelNotPrinted(why); }
    Q_INVOKABLE void printerPortNotOpened(const QString &port, const QString &why)
    {
        m_fixture->printerPortNotOpened(port, why);
    }
    Q_INVOKABLE void labelPrinted() { m_fixture->labelPrinted(); }
    Q_INVOKABLE void updateJSON(int t);
    Q_INVOKABLE void updateJSON(QString t, QJsonArray ja);
    Q_INVOKABLE QString exportSelConfig(QJsonObject jo, QUrl filePath);
    // Adds the connected driver's program to the local configuration list and
    // saves the list; writes no other file. The text says what was done.
    Q_INVOKABLE QString addConnectedDriver(const QString &description);
    Q_INVOKABLE void configLot(QJsonObject jo, QString id, short qty, short sl);
    // 64-bit mismatch code of the last programming run; names in mismatchText().
    quint64 verifyProgramming() { return m_fixture->verifyProgramming(); }
    // The production records of this station and the lot's line figures; its
    // settings are read again by reload() after a change.
    StationRecords *stationRecords() const { return m_fixture->stationRecords(); }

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
    void shownFixtureChanged();
    void lotQtyChanged();
    void lotQtyDoneChanged();
    void lotConfigurationDone(bool t);
    // The lot stands before its next driver, on every fixture: the last
    // one's record, or its line and record, could not be kept.
    void lotHeld(const QString &why);
    void lineMetricsChanged();
    void dataFolderChanged();
    void remoteConfigFileChanged();
    void useRemoteConfigChanged();

public slots:
    void pinger() { channel()->tick(); }
    void setConstatus(short t) { m_shown->channel()->setStatus(t); }
    void setManPortSelection(bool on) { channel()->setManualPort(on); }
    void setLastKnownPort(QString p);
    void setPortConnected(QString t) { channel()->setPortConnected(t); }
    void setReportFile(QString t) { m_fixture->notify(OperatorNotice::Kind::None, t); }
    void setNotificationColor(QString t) { m_fixture->setNotificationColor(t); }
    void setNotification(short t) { m_fixture->setNotification(t); }
    void setPorts(QStringList p);
    void setCustomerColor(QString t);
    void setCustomerLogo(QUrl u);
    void setWideCurrentRange(bool on) { m_shown->setWideCurrentRange(on); }
    void setDesignPassword(QString t);
    void setAllowedToEditEngParams(bool t) { m_shown->setAllowedToEditEngParams(t); }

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
    void setLotID(QString t) { m_fixture->setLotID(t); }
    void setLotQty(short q) { m_fixture->setLotQty(q); }
    void setLotQtyDone(short q) { m_fixture->setLotQtyDone(q); }
    void setPaused(short t) { m_fixture->setPaused(t); }

    void setDataFolder(QString t);
    void setRemoteConfigFile(QString t);
    void setUseRemoteConfig(bool on);
    void fixDatafolderSeparators();
    void fixConfigFolderSeparators();
    void useRemoteConfigSetting();

private:
    FixtureChannel *channel() const { return m_fixture->channel(); }
    // the own fixture's lot and box, and the shown fixture's driver, are this surface's
    void relayFixture();
    void relayShown();
    void readBranding();
    void readCustomerColor();
    // First line of a branding file, created empty when missing; an "error"
    // box when it cannot be opened.
    QString brandingLine(const QString &fileName);
    void satelliteHandover(const QJsonObject &jo, const QString &id, short qty, short sl);
    void tellOperator(const QString &color, const QString &text)
    {
        m_fixture->tellOperator(color, text);
    }
    void tellOperator(OperatorNotice::Kind kind, const QStringList &args = QStringList())
    {
        m_fixture->tellOperator(kind, args);
    }
    void reportSaveFailure(const QString &what, const QString &path, const QString &why)
    {
        m_fixture->reportSaveFailure(what, path, why);
    }
    void clearSaveFailure(const QString &what) { m_fixture->clearSaveFailure(what); }
    // Saves the local list (a remote one is not written); a failure is red.
    bool saveConfigList();
    void importInto(const QUrl &t);
    // folders
    QString resolveUserDataFolder();
    QString loadRemoteConfigSetting();
    void reloadConfigList(bool remote);

    tulNUVSettings *m_settings = nullptr;
    KnownConfigs *m_configs = nullptr;
    FixtureController *m_fixture = nullptr; // the own one
    FixtureController *m_shown = nullptr;   // the one the operator looks at
    int m_shownIndex = 0;
    QVector<FixtureController *> m_fixtures;
    QVector<QMetaObject::Connection> m_shownRelays;
    QUdpSocket *m_udpSocket = nullptr;

    QUrl m_customerLogo;
    QString m_customerColor;

    QString m_designPassword;
    QString m_passwordFileProblem; // why the password file cannot be read, once said

    QStringList m_models;
    QJsonArray m_jsonstring;
    QString m_description;
    bool m_importingConfig = false;
    bool m_towrite = false;
    QUrl m_paramFile;
    QUrl m_configDBStr;
    QString m_curfileName;

    QUrl m_upgradeFile;
    QString m_dataFolder;
    QString m_remoteConfigFile;
    bool m_useRemoteConfig = false;
};
