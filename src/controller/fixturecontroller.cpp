#include "fixturecontroller.h"

#include "crc16.h"
#include "drivermessage.h"
#include "driverparameters.h"
#include "logcategories.h"
#include "tulnuvsettings.h"
#include "tulserial.h"
#include "updatefirmware.h"

FixtureController::FixtureController(const QString &fixturePort, tulNUVSettings *settings,
                                     const QString &dataFolder, QObject *parent)
    : QObject(parent), m_channel(new FixtureChannel(fixturePort, this)), m_settings(settings),
      m_family(m_channel->family()), m_cycle(m_channel->cycle()), m_run(m_channel->run()),
      m_dataFolder(dataFolder)
{
    qRegisterMetaType<DriverParameters *>();
    m_ownRun = new LotRun(this);
    m_lotRun = m_ownRun;

    // the records settings are read here, and again when they change
    m_stationRecords = new StationRecords(m_settings, m_dataFolder, this);
    m_stationRecords->setLotSource([this] {
        return StationRecords::Lot{lot().running(), lot().id(), lot().started()};
    });
    connect(m_stationRecords, &StationRecords::metricsChanged, this,
            &FixtureController::lineMetricsChanged);
    connect(m_stationRecords, &StationRecords::attention, this,
            [this](const QString &note, const QString &, OperatorNotice::Kind kind) {
                showAttention(kind, note);
            });
    connect(m_stationRecords, &StationRecords::lookupAnswered, this,
            &FixtureController::priorCheckAnswered);
    connect(m_stationRecords, &StationRecords::failed, this,
            [this](const QString &store, const QString &why) {
                reportSaveFailure(QStringLiteral("Production records"), store, why);
            });
    m_ownRun->shareRecords(m_stationRecords);
    followLotRun();

    // the watch's tuning, forced back to its defaults on every start
    m_channel->watch().setExhaustion(
        m_settings
            ->readSettingData(QStringLiteral("/Misc/pingerExhaustion"), QStringLiteral("2"), true)
            .toInt());
    m_channel->setProbePeriod(
        m_settings
            ->readSettingData(QStringLiteral("/Misc/pingTimerValue"), QStringLiteral("250"), true)
            .toInt());

    m_updater = new UpdateFirmware(nullptr);

    // the record, and the channel's events, which the status below already gives
    m_display = m_channel->record();
    connectChannel();

    // start-up self-check of the CRC
    const char check[] = {char(0x1A), char(0xB2), char(0x83), char(0x12)};
    qCDebug(lcController).noquote()
        << "crc16 is:" << QString::number(Crc16::compute(QByteArray(check, 4)), 16);

    m_channel->setStatus(0);
    m_channel->watch().settle();
    m_cycle.restart();

    // the record's connections are direct, so a flag is set when its setter returns
    const auto direct = Qt::DirectConnection;
    connect(m_display, &DriverParameters::parametersChanged, this,
            &FixtureController::updateDisplay, direct);
    connect(
        m_display, &DriverParameters::specialORBIRange, this, [this] { setWideCurrentRange(true); },
        direct);
    connect(
        m_display, &DriverParameters::normalCurrentRange, this,
        [this] { setWideCurrentRange(false); }, direct);
    connect(m_display, &DriverParameters::foundRevAorB, this, &FixtureController::badRevAorBFound,
            direct);
    connect(m_display, &DriverParameters::notFoundRevAorB, this,
            &FixtureController::noBadRevAorBFound, direct);
    connect(this, &FixtureController::configDone, this, &FixtureController::removeDriver);
    connect(this, &FixtureController::readyToConfig, this, &FixtureController::configNextDriver);
    connect(this, &FixtureController::duplicateBarcodeFound, this,
            [this] { m_duplicateBarcodeFlag = true; });
}

FixtureController::~FixtureController()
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
    // nor is the link: release the ports (their lock files and exclusive mode)
    // so the next program can open them
    m_channel->link()->closePort();
    m_updater->closePort();
}

void FixtureController::setDataFolder(const QString &folder)
{
    m_dataFolder = folder;
    m_stationRecords->reload(m_dataFolder);
}

void FixtureController::updateDisplay()
{
    emit displayChanged(m_display);
}

void FixtureController::notify(OperatorNotice::Kind kind, const QString &text)
{
    announce(m_box.notify(kind, text));
}

void FixtureController::announce(const NotificationBox::Changes &changes)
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

void FixtureController::setNotificationColor(const QString &t)
{
    announce(m_box.setColor(t));
}

void FixtureController::setNotification(short t)
{
    announce(m_box.setLevel(t));
}

void FixtureController::showExportNote(const QString &text)
{
    announce(m_box.confirmExport(text));
}

void FixtureController::setWideCurrentRange(bool on)
{
    m_wideCurrentRange = on;
    emit wideCurrentRangeChanged();
}

void FixtureController::setAllowedToEditEngParams(bool t)
{
    m_allowedToEditEngParams = t;
    emit allowedToEditEngParamsChanged(t);
}

void FixtureController::setLotID(const QString &t)
{
    lot().setId(t);
    emit lotIDChanged();
}

void FixtureController::setLotQty(short q)
{
    lot().setQuantity(q);
    emit lotQtyChanged();
}

void FixtureController::setLotQtyDone(short q)
{
    lot().setDone(q);
    emit lotQtyDoneChanged();
}

void FixtureController::readyForLot()
{
    m_lotRun->places().clear();
    m_duplicateBarcodeFlag = false;
}
