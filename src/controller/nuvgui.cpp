#include "nuvgui.h"

#include "driverparameters.h"
#include "knownconfigs.h"
#include "logcategories.h"
#include "serialportcatalog.h"
#include "tulnuvsettings.h"

#include <QDir>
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

NUVGUI::NUVGUI(const QString &fixturePort, QObject *parent) : QObject(parent)
{
    // 1. settings, with the access-control entries written at every start
    m_settings = new tulNUVSettings(nullptr);
    m_settings->writeSettingData(QStringLiteral("accessControl/username"), QStringLiteral("redir"));
    m_settings->writeSettingData(QStringLiteral("accessControl/password"), QStringLiteral("redir"));

    m_configs = new KnownConfigs;

    // 2. data folder
    m_dataFolder = QDir::toNativeSeparators(resolveUserDataFolder());
    qCDebug(lcController) << "m_dataFolder is line 34: " << m_dataFolder;

    // 3. the fixture: its channel, its records, its lot; its events are this surface's
    m_fixture = new FixtureController(fixturePort, m_settings, m_dataFolder, this);
    m_shown = m_fixture;
    relayFixture();

    // 4. customer logo
    if (brandingRead)
        readBranding();

    // 5. remote configuration and the configuration list
    m_remoteConfigFile = QDir::toNativeSeparators(loadRemoteConfigSetting());
    m_models = m_configs->models(); // the list loaded itself when it was made
    qCDebug(lcController) << "m_models is:" << m_models;

    // 6. the satellite socket
    m_udpSocket = new QUdpSocket(this);

    emit lotIDChanged();
    emit lotQtyChanged();
    emit lotQtyDoneChanged();

    // 7. connections
    connect(this, &NUVGUI::paramFileChanged, this, &NUVGUI::readWriteParameters);
    connect(this, &NUVGUI::configDBStrChanged, this, &NUVGUI::exportConfig);
    connect(this, &NUVGUI::dataFolderChanged, this, &NUVGUI::fixDatafolderSeparators);
    // after the separators: the records follow the folder as it is stored
    connect(this, &NUVGUI::dataFolderChanged, this,
            [this] { m_fixture->setDataFolder(m_dataFolder); });
    connect(this, &NUVGUI::remoteConfigFileChanged, this, &NUVGUI::fixConfigFolderSeparators);
    connect(this, &NUVGUI::useRemoteConfigChanged, this, &NUVGUI::useRemoteConfigSetting);

    // 8. customer colour
    if (brandingRead)
        readCustomerColor();

    // 9. the watch begins
    m_fixture->start();
}

NUVGUI::~NUVGUI()
{
    // the fixture first: its records still on their way go to the store or the spool
    delete m_fixture;
    m_fixture = nullptr;
    // the operator's configurations survive the session; a remote list shown
    // meanwhile is held apart and never reaches the local file
    m_configs->saveList();
    // the store is never destroyed: hand its last changes to the file now
    m_settings->sync();
}

void NUVGUI::relayFixture()
{
    // the lot and the box are the station's, whichever fixture is shown
    FixtureController *f = m_fixture;
    connect(f, &FixtureController::notificationChanged, this, &NUVGUI::notificationChanged);
    connect(f, &FixtureController::notificationColorChanged, this,
            &NUVGUI::notificationColorChanged);
    connect(f, &FixtureController::noticeGiven, this, &NUVGUI::noticeGiven);
    connect(f, &FixtureController::reportFileChanged, this, &NUVGUI::reportFileChanged);
    connect(f, &FixtureController::invalidStockConfigValues, this,
            &NUVGUI::invalidStockConfigValues);
    connect(f, &FixtureController::lotIDChanged, this, &NUVGUI::lotIDChanged);
    connect(f, &FixtureController::lotRunChanged, this, &NUVGUI::lotRunChanged);
    connect(f, &FixtureController::lotQtyChanged, this, &NUVGUI::lotQtyChanged);
    connect(f, &FixtureController::lotQtyDoneChanged, this, &NUVGUI::lotQtyDoneChanged);
    connect(f, &FixtureController::lotConfigurationDone, this, &NUVGUI::lotConfigurationDone);
    connect(f, &FixtureController::lotHeld, this, &NUVGUI::lotHeld);
    connect(f, &FixtureController::lineMetricsChanged, this, &NUVGUI::lineMetricsChanged);
    // the first relay of the shown fixture's driver comes in the same order as the rest
    relayShown();
}

void NUVGUI::relayShown()
{
    for (const QMetaObject::Connection &c : qAsConst(m_shownRelays))
        disconnect(c);
    m_shownRelays.clear();
    FixtureController *f = m_shown;
    m_shownRelays << connect(f, &FixtureController::constatusChanged, this,
                             &NUVGUI::constatusChanged);
    m_shownRelays << connect(f, &FixtureController::portConnectedChanged, this,
                             &NUVGUI::portConnectedChanged);
    m_shownRelays << connect(f, &FixtureController::wideCurrentRangeChanged, this,
                             &NUVGUI::wideCurrentRangeChanged);
    m_shownRelays << connect(f, &FixtureController::allowedToEditEngParamsChanged, this,
                             &NUVGUI::allowedToEditEngParamsChanged);
    m_shownRelays << connect(f, &FixtureController::displayChanged, this, &NUVGUI::displayChanged);
    m_shownRelays << connect(f, &FixtureController::badRevAorBFound, this,
                             &NUVGUI::badRevAorBFound);
    m_shownRelays << connect(f, &FixtureController::noBadRevAorBFound, this,
                             &NUVGUI::noBadRevAorBFound);
    m_shownRelays << connect(f, &FixtureController::stockConfigValuesChanged, this,
                             &NUVGUI::stockConfigValuesChanged);
    m_shownRelays << connect(f, &FixtureController::firmwareUpgradeRunning, this,
                             &NUVGUI::firmwareUpgradeRunning);
    m_shownRelays << connect(f, &FixtureController::firmwareUpgradeEnded, this,
                             &NUVGUI::firmwareUpgradeEnded);
    m_shownRelays << connect(f, &FixtureController::programmingVerified, this,
                             &NUVGUI::programmingVerified);
    m_shownRelays << connect(f, &FixtureController::driverIdentityLost, this,
                             &NUVGUI::driverIdentityLost);
    m_shownRelays << connect(f, &FixtureController::driverReadDone, this, &NUVGUI::driverReadDone);
}

void NUVGUI::showAmong(const QVector<FixtureController *> &fixtures)
{
    m_fixtures = fixtures;
    setShownFixture(0);
}

void NUVGUI::setShownFixture(int index)
{
    FixtureController *next =
        index > 0 && index < m_fixtures.size() ? m_fixtures.at(index) : m_fixture;
    const int nextIndex = next == m_fixture ? 0 : index;
    if (next == m_shown && nextIndex == m_shownIndex)
        return;
    m_shown = next;
    m_shownIndex = nextIndex;
    relayShown();
    // what the window shows of the driver is the other fixture's now
    emit shownFixtureChanged();
    emit wideCurrentRangeChanged();
    emit allowedToEditEngParamsChanged(m_shown->allowedToEditEngParams());
    emit portConnectedChanged(m_shown->portConnected());
    emit constatusChanged(m_shown->constatus());
    emit stockConfigValuesChanged();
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
    if (p == channel()->knownPort())
        return;
    channel()->setKnownPort(p);
    emit lastKnownPortChanged(p);
}

void NUVGUI::setPorts(QStringList p)
{
    if (p == channel()->watch().ports())
        return;
    channel()->setPorts(p);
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

void NUVGUI::setDesignPassword(QString t)
{
    m_designPassword = t;
}

void NUVGUI::setUpgradeFile(QUrl u)
{
    m_upgradeFile = u;
    emit upgradeFileChanged();
}
