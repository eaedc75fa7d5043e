#include "nuvgui.h"

#include "crc16.h"
#include "drivermessage.h"
#include "driverparameters.h"
#include "knownconfigs.h"
#include "logcategories.h"
#include "serialportcatalog.h"
#include "tulnuvsettings.h"
#include "tulserial.h"
#include "updatefirmware.h"

#include <QDir>
#include <QTimer>
#include <QUdpSocket>

namespace
{
bool brandingRead = true;
} // namespace

void NUVGUI::setBrandingRead(bool read)
{
    brandingRead = read;
}

NUVGUI::NUVGUI(QObject *parent) : NUVGUI(QString(), parent) {}

NUVGUI::NUVGUI(const QString &fixturePort, QObject *parent)
    : QObject(parent), m_channel(new FixtureChannel(fixturePort, this)),
      m_family(m_channel->family()), m_cycle(m_channel->cycle()), m_run(m_channel->run())
{
    qRegisterMetaType<DriverParameters *>();
    // 1. members are initialised in the declaration, the channel first
    m_ownRun = new LotRun(this);
    m_lotRun = m_ownRun;

    // 2. settings, with the access-control entries written at every start
    m_settings = new tulNUVSettings(nullptr);
    m_settings->writeSettingData(QStringLiteral("accessControl/username"), QStringLiteral("redir"));
    m_settings->writeSettingData(QStringLiteral("accessControl/password"), QStringLiteral("redir"));

    m_configs = new KnownConfigs;

    // 3. data folder
    m_dataFolder = QDir::toNativeSeparators(resolveUserDataFolder());
    qCDebug(lcController) << "m_dataFolder is line 34: " << m_dataFolder;

    // the records settings are read here, and again when they change
    m_stationRecords = new StationRecords(m_settings, m_dataFolder, this);
    m_stationRecords->setLotSource([this] {
        return StationRecords::Lot{lot().running(), lot().id(), lot().started()};
    });
    connect(m_stationRecords, &StationRecords::metricsChanged, this, &NUVGUI::lineMetricsChanged);
    connect(m_stationRecords, &StationRecords::attention, this,
            [this](const QString &note, const QString &, OperatorNotice::Kind kind) {
                showAttention(kind, note);
            });
    connect(m_stationRecords, &StationRecords::lookupAnswered, this, &NUVGUI::priorCheckAnswered);
    connect(m_stationRecords, &StationRecords::failed, this,
            [this](const QString &store, const QString &why) {
                reportSaveFailure(QStringLiteral("Production records"), store, why);
            });
    m_ownRun->shareRecords(m_stationRecords);
    followLotRun();

    // 4. customer logo
    if (brandingRead)
        readBranding();

    // 5. remote configuration and the configuration list
    m_remoteConfigFile = QDir::toNativeSeparators(loadRemoteConfigSetting());
    m_models = m_configs->models(); // the list loaded itself when it was made
    qCDebug(lcController) << "m_models is:" << m_models;

    // 6. sounds and the satellite socket
    m_udpSocket = new QUdpSocket(this);

    // 7. the watch's tuning, forced back to its defaults on every start
    m_channel->watch().setExhaustion(
        m_settings
            ->readSettingData(QStringLiteral("/Misc/pingerExhaustion"), QStringLiteral("2"), true)
            .toInt());
    m_channel->setProbePeriod(
        m_settings
            ->readSettingData(QStringLiteral("/Misc/pingTimerValue"), QStringLiteral("250"), true)
            .toInt());

    // 8. firmware updater
    m_updater = new UpdateFirmware(nullptr);

    // 9. record, and the channel's events, which the status below already gives
    m_display = m_channel->record();
    connectChannel();

    // 10. start-up self-check of the CRC
    const char check[] = {char(0x1A), char(0xB2), char(0x83), char(0x12)};
    qCDebug(lcController).noquote()
        << "crc16 is:" << QString::number(Crc16::compute(QByteArray(check, 4)), 16);

    // 11.-13.
    setConstatus(0);
    m_channel->watch().settle();
    m_cycle.restart();
    emit lotIDChanged();
    emit lotQtyChanged();
    emit lotQtyDoneChanged();

    // 14. connections; the record's are direct, so a flag is set when its setter returns
    const auto direct = Qt::DirectConnection;
    connect(m_display, &DriverParameters::parametersChanged, this, &NUVGUI::updateDisplay, direct);
    connect(m_display, &DriverParameters::specialORBIRange, this, &NUVGUI::widerCurrentRange,
            direct);
    connect(m_display, &DriverParameters::normalCurrentRange, this, &NUVGUI::standardCurrentRange,
            direct);
    connect(m_display, &DriverParameters::foundRevAorB, this, &NUVGUI::revAorBFound, direct);
    connect(m_display, &DriverParameters::notFoundRevAorB, this, &NUVGUI::revAorBNotFound, direct);
    connect(this, &NUVGUI::paramFileChanged, this, &NUVGUI::readWriteParameters);
    connect(this, &NUVGUI::configDBStrChanged, this, &NUVGUI::exportConfig);
    connect(this, &NUVGUI::configDone, this, &NUVGUI::removeDriver);
    connect(this, &NUVGUI::readyToConfig, this, &NUVGUI::configNextDriver);
    connect(this, &NUVGUI::dataFolderChanged, this, &NUVGUI::fixDatafolderSeparators);
    // after the separators: the records follow the folder as it is stored
    connect(this, &NUVGUI::dataFolderChanged, this,
            [this] { m_stationRecords->reload(m_dataFolder); });
    connect(this, &NUVGUI::remoteConfigFileChanged, this, &NUVGUI::fixConfigFolderSeparators);
    connect(this, &NUVGUI::useRemoteConfigChanged, this, &NUVGUI::useRemoteConfigSetting);
    connect(this, &NUVGUI::duplicateBarcodeFound, this, &NUVGUI::duplicateBarcode);

    // 15. customer colour
    if (brandingRead)
        readCustomerColor();

    // 16.
    m_channel->startProbes();
}

NUVGUI::~NUVGUI()
{
    // the objects made without a parent live as long as the process; stop what
    // would otherwise fire into a destroyed controller
    m_channel->stopProbes();
    m_channel->protocol()->cancel();
    // the records still on their way go to the store or the spool
    delete m_stationRecords;
    m_stationRecords = nullptr;
    disconnect(m_channel, nullptr, this, nullptr);
    disconnect(m_display, nullptr, this, nullptr);
    disconnect(m_channel->link(), nullptr, this, nullptr);
    // the operator's configurations survive the session; a remote list shown
    // meanwhile is held apart and never reaches the local file
    if (!m_listShared)
        m_configs->saveList();
    // the store is never destroyed: hand its last changes to the file now
    m_settings->sync();
    // nor is the link: release the ports (their lock files and exclusive mode)
    // so the next program can open them
    m_channel->link()->closePort();
    m_updater->closePort();
}

bool NUVGUI::pingerRunning() const
{
    return m_channel->probesRunning();
}

void NUVGUI::updateDisplay()
{
    emit displayChanged(m_display);
}

QStringList NUVGUI::portLabels(const QStringList &names) const
{
    QStringList out;
    for (const QString &name : names)
        out << SerialPortCatalog::shownName(name);
    return out;
}

void NUVGUI::setLastKnownPort(QString p)
{
    if (p == m_channel->knownPort())
        return;
    m_channel->setKnownPort(p);
    emit lastKnownPortChanged(p);
}

void NUVGUI::setPortConnected(QString t)
{
    m_channel->setPortConnected(t);
}

void NUVGUI::setReportFile(QString t)
{
    notify(OperatorNotice::Kind::None, t);
}

void NUVGUI::notify(OperatorNotice::Kind kind, const QString &text)
{
    announce(m_box.notify(kind, text));
}

void NUVGUI::announce(const NotificationBox::Changes &changes)
{
    // the values this verb set, whatever a listener does to the box meanwhile
    const QString text = m_box.text();
    const OperatorNotice::Kind notice = m_box.notice();
    const QString color = m_box.color();
    const short level = m_box.level();
    for (const NotificationBox::Change c : changes) {
        switch (c) {
        case NotificationBox::Change::Text:
            emit reportFileChanged(text);
            break;
        case NotificationBox::Change::Notice:
            emit noticeGiven(notice);
            break;
        case NotificationBox::Change::Color:
            emit notificationColorChanged(color);
            break;
        case NotificationBox::Change::Level:
            emit notificationChanged(level);
            break;
        }
    }
}

void NUVGUI::setNotificationColor(QString t)
{
    announce(m_box.setColor(t));
}

void NUVGUI::setNotification(short t)
{
    announce(m_box.setLevel(t));
}

void NUVGUI::setPorts(QStringList p)
{
    if (p == m_channel->watch().ports())
        return;
    m_channel->setPorts(p);
    emit portsChanged(p);
}

void NUVGUI::setCustomerColor(QString t)
{
    m_customerColor = t;
    emit customerColorChanged();
}

void NUVGUI::setCustomerLogo(QUrl u)
{
    m_customerLogo = u;
}

void NUVGUI::setWideCurrentRange(bool on)
{
    m_wideCurrentRange = on;
    emit wideCurrentRangeChanged();
}

void NUVGUI::setDesignPassword(QString t)
{
    m_designPassword = t;
}

void NUVGUI::setAllowedToEditEngParams(bool t)
{
    m_allowedToEditEngParams = t;
    emit allowedToEditEngParamsChanged(t);
}

void NUVGUI::setLotID(QString t)
{
    lot().setId(t);
    emit lotIDChanged();
}

void NUVGUI::setLotQty(short q)
{
    lot().setQuantity(q);
    emit lotQtyChanged();
}

void NUVGUI::setLotQtyDone(short q)
{
    lot().setDone(q);
    emit lotQtyDoneChanged();
}

void NUVGUI::widerCurrentRange()
{
    m_wideCurrentRange = true;
    emit wideCurrentRangeChanged();
}

void NUVGUI::standardCurrentRange()
{
    m_wideCurrentRange = false;
    emit wideCurrentRangeChanged();
}

void NUVGUI::addDiodeDrop()
{
    m_channel->setDiodeDrop(600);
}

void NUVGUI::noDiodeDrop()
{
    m_channel->setDiodeDrop(0);
}

void NUVGUI::revAorBFound()
{
    emit badRevAorBFound();
}

void NUVGUI::revAorBNotFound()
{
    emit noBadRevAorBFound();
}

void NUVGUI::crcAwareDriver()
{
    m_family.crcAware = true;
}

void NUVGUI::crcUnawareDriver()
{
    m_family.crcAware = false;
}

void NUVGUI::duplicateBarcode()
{
    m_duplicateBarcodeFlag = true;
}
