// The fixture channel's events: what a driver coming and going means for the
// read, the write and the lot, and the answers the watch leaves to them.
#include "fixturecontroller.h"

#include "drivermessage.h"
#include "driverparameters.h"
#include "logcategories.h"
#include "soundcues.h"
#include "soundplayer.h"
#include "tulnuvsettings.h"

#include <QTimer>

void FixtureController::playSound(const QString &file)
{
    SoundPlayer::instance()->play(file);
}

// Hands the channel its conditions as callbacks, so each is judged from the lot's state when the
// channel asks, then routes the channel's signals to this controller.
void FixtureController::connectChannel()
{
    FixtureChannel::Conditions c;
    c.verdictWaits = [this] { return verdictWaiting(); };
    // An abort counts as asked only while a running lot has paused() equal to 1; prompting needs 0
    // or below, so a paused() of 2 gives neither.
    c.abortAsked = [this] { return lot().running() && lot().paused() == 1; };
    c.lotPrompts = [this] { return lot().running() && lot().paused() <= 0; };
    c.lotRuns = [this] { return lot().running(); };
    m_channel->setConditions(c);
    connect(m_channel, &FixtureChannel::driverGone, this, &FixtureController::channelDriverGone);
    connect(m_channel, &FixtureChannel::statusChanged, this, &FixtureController::constatusChanged);
    connect(m_channel, &FixtureChannel::driverForgotten, this,
            &FixtureController::channelDriverForgotten);
    connect(m_channel, &FixtureChannel::portFound, this,
            [this](const QString &port) { m_settings->setSerialPort(port); });
    connect(m_channel, &FixtureChannel::portConnectedChanged, this,
            &FixtureController::portConnectedChanged);
    connect(m_channel, &FixtureChannel::firmwareDoubted, this, [this](const QByteArray &answer) {
        // Only logged: the answer is turned into text with the family's CRC flag and set beside
        // the firmware the cycle expects.
        qCInfo(lcController).noquote()
            << "firmware" << ReadCycle::firmwareText(answer, m_family.crcAware)
            << "answers instead of" << m_cycle.firmware() << "- its barcode is asked";
    });
    connect(m_channel, &FixtureChannel::adapterMissing, this, [this](const QString &why) {
        // Nothing happens unless this fixture holds a lot place.
        if (m_lotRun->places().holds(fixture()))
            leavePlace(QStringLiteral("the adapter is gone: ") + why);
    });
    connect(m_channel, &FixtureChannel::adapterPresenceChanged, this,
            &FixtureController::adapterPresenceChanged);
    connect(m_channel, &FixtureChannel::runEnded, this,
            [this](FixtureChannel::RunEnd reason, const QString &why) {
                // Of the run's endings only a lost identity is passed on.
                if (reason == FixtureChannel::RunEnd::IdentityLost)
                    emit driverIdentityLost(why);
            });
    // a verdict on another driver is not this one's
    connect(m_channel, &FixtureChannel::driverRead, this,
            [this] { noticeEvent(NoticeRule::Event::DriverRead, driverIdentity()); });
    connect(m_channel, &FixtureChannel::readEnded, this, [this](const WriteRun::ReadEnd &end) {
        // The read is settled first, so driverReadDone follows endOfRead and only when
        // driverSettled() holds.
        endOfRead(end);
        if (driverSettled())
            emit driverReadDone();
    });
}

void FixtureController::channelDriverGone()
{
    // A present adapter means the driver itself went silent or was swapped; otherwise the adapter
    // is named as the cause.
    if (m_lotRun->places().holds(fixture()))
        leavePlace(adapterPresent() ? QStringLiteral("the driver stopped answering or was "
                                                     "swapped before its verdict")
                                    : QStringLiteral("the adapter is gone"));
}

void FixtureController::channelDriverForgotten()
{
    // reportUnverified marks the verdict given, so this reports at most once per verdict due.
    if (m_run.verdictDue() && !lot().running())
        reportUnverified(); // never left saying "Programming Connected Driver"
    // the channel leaves its watch as it is: the lot asks for the next driver
    if (lot().running() && lot().paused() <= 0 && !m_nextDriverPrompted) {
        // Skipped once m_nextDriverPrompted is set; judgedDriverStillThere and endOfRead clear it
        // so the next driver is asked for again.
        promptNextDriver();
        playSound(SoundCue::Chord);
    }
}
