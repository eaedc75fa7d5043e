#include "fixturegang.h"

#include "driverparameters.h"
#include "driververdict.h"
#include "fixturecontroller.h"
#include "nuvgui.h"

#include <QTimer>
#include <QVariantMap>

namespace
{
// beyond this a write under way at the abort is left unfinished
constexpr qint64 CloseBoundMs = 12000;
} // namespace

FixtureGang::FixtureGang(NUVGUI *lead, const QStringList &ports, QObject *parent)
    : QObject(parent), m_lead(lead), m_run(new LotRun(this))
{
    // no port: the lead alone, as it is, on its own lot and its own look at the ports
    const QStringList places = ports.isEmpty() ? QStringList{QString()} : ports;
    QVector<FixtureController *> made;
    for (int i = 0; i < places.size(); ++i) {
        Fixture f;
        f.port = places.at(i);
        // the station's settings and data folder for every fixture
        f.gui = i == 0 ? lead->fixtureController()
                       : new FixtureController(f.port, lead->settings(), lead->dataFolder(), this);
        // the lead first: its records queue keeps every fixture's
        if (!f.port.isEmpty())
            f.gui->joinLotRun(m_run, f.port);
        if (i > 0)
            f.gui->start();
        m_fixtures.append(f);
        made.append(f.gui);
    }
    // the data folder chosen at the station is every fixture's
    connect(lead, &NUVGUI::dataFolderChanged, this, [this] {
        for (int i = 1; i < m_fixtures.size(); ++i)
            m_fixtures.at(i).gui->setDataFolder(m_lead->dataFolder());
    });
    lead->showAmong(made);
    for (int i = 0; i < m_fixtures.size(); ++i)
        follow(i);
}

FixtureGang::~FixtureGang()
{
    // the lead shows its own fixture alone again
    if (m_lead)
        m_lead->showAmong({});
    for (int i = m_fixtures.size() - 1; i > 0; --i)
        delete m_fixtures[i].gui;
    // the lead lives on with a lot of its own again
    if (m_lead && !m_fixtures.isEmpty() && !m_fixtures.first().port.isEmpty())
        m_fixtures.first().gui->joinLotRun(nullptr, QString());
}

FixtureController *FixtureGang::controller(int index) const
{
    return index >= 0 && index < m_fixtures.size() ? m_fixtures.at(index).gui : nullptr;
}

QVariantList FixtureGang::controllers() const
{
    QVariantList out;
    for (const Fixture &f : m_fixtures)
        out << QVariant::fromValue<QObject *>(f.gui);
    return out;
}

QVariantList FixtureGang::records() const
{
    QVariantList out;
    for (const Fixture &f : m_fixtures)
        out << QVariant::fromValue<QObject *>(f.gui->displayRecord());
    return out;
}

LotRun *FixtureGang::lotRun() const
{
    return m_fixtures.isEmpty() ? m_run : m_fixtures.first().gui->lotRun();
}

QString FixtureGang::port(int index) const
{
    return index >= 0 && index < m_fixtures.size() ? m_fixtures.at(index).port : QString();
}

int FixtureGang::indexOf(const QObject *controller) const
{
    for (int i = 0; i < m_fixtures.size(); ++i)
        if (m_fixtures.at(i).gui == controller)
            return i;
    return -1;
}

QVariantList FixtureGang::fixtures() const
{
    QVariantList out;
    for (const Fixture &f : m_fixtures)
        out << QVariantMap{{QStringLiteral("port"), f.port},
                           {QStringLiteral("lamp"), lampName(f.lamp)},
                           {QStringLiteral("barcode"), f.barcode},
                           {QStringLiteral("verdict"), f.verdict},
                           {QStringLiteral("present"), f.present}};
    return out;
}

bool FixtureGang::writing(int index) const
{
    const FixtureController *g = m_fixtures.at(index).gui;
    return g->whatsHappening() == ConnectionWatch::Programming || g->verifyPending() ||
           g->nfcFixPending();
}

bool FixtureGang::busy() const
{
    if (m_closing && m_closing->isActive())
        return true;
    for (int i = 0; i < m_fixtures.size(); ++i)
        if (writing(i) || m_fixtures.at(i).gui->verdictWaiting())
            return true;
    return false;
}

bool FixtureGang::abortLot()
{
    if (m_fixtures.isEmpty() || !m_fixtures.first().gui->lotRunning())
        return false;
    if (m_fixtures.size() == 1 && m_fixtures.first().port.isEmpty()) {
        // the lead alone on its own lot: no other fixture writes on, it ends at once
        m_fixtures.first().gui->setPaused(1);
        m_fixtures.first().gui->setPaused(2);
        return true;
    }
    if (m_run->places().closing())
        return true; // already ending
    m_run->places().close();
    // a driver being written is verified and judged before the lot ends: its
    // row comes before the abort's; the others in flight get no verdict in
    // this lot, said one by one
    for (int i = 0; i < m_fixtures.size(); ++i)
        if (!writing(i))
            m_fixtures.at(i).gui->leavePlace(
                QStringLiteral("the lot was aborted before its verdict"));
    if (!m_closing) {
        m_closing = new QTimer(this);
        m_closing->setInterval(20);
        connect(m_closing, &QTimer::timeout, this, &FixtureGang::closeWhenWritten);
    }
    m_closingFor.start();
    m_closing->start();
    closeWhenWritten();
    return true;
}

void FixtureGang::closeWhenWritten()
{
    // a verified driver waits for no check or question any more
    for (const Fixture &f : qAsConst(m_fixtures))
        f.gui->settleWaitingVerdict(QStringLiteral("the lot was aborted before it was answered"));
    if (!m_run->lot().running()) {
        m_closing->stop(); // one of those verdicts completed it
        return;
    }
    bool stillWriting = false;
    for (int i = 0; i < m_fixtures.size(); ++i)
        stillWriting = stillWriting || writing(i);
    // a write ends within its resends; one that does not is left unfinished
    if (stillWriting && m_closingFor.elapsed() < CloseBoundMs)
        return;
    m_closing->stop();
    for (const Fixture &f : qAsConst(m_fixtures))
        f.gui->leavePlace(QStringLiteral("the lot was aborted before its verdict"));
    // the lead logs the abort, once for the lot
    FixtureController *lead = m_fixtures.first().gui;
    lead->setPaused(1);
    lead->setPaused(2);
}

void FixtureGang::follow(int index)
{
    FixtureController *g = m_fixtures.at(index).gui;
    FixtureController *lead = m_fixtures.first().gui;
    const auto update = [this, index] { refresh(index); };
    connect(g, &FixtureController::constatusChanged, this, [this, index](short status) {
        Fixture &f = m_fixtures[index];
        // the lead's driver came or went: what it says next is no longer the lot's end
        if (index == 0 && m_lotEndStands && status != m_leadStatusAtEnd)
            m_lotEndStands = false;
        if ((status >= 2 && f.lamp == Lamp::Empty) || status < 2) {
            // a driver gone, or a new one: the last one's barcode and verdict go with it
            f.barcode.clear();
            f.verdict.clear();
        }
        refresh(index);
    });
    connect(g, &FixtureController::driverReadDone, this, [this, index, g] {
        Fixture &f = m_fixtures[index];
        const QString barcode = g->displayRecord()->barcode();
        const bool shownAnew = f.barcode != barcode;
        const Lamp before = f.lamp;
        f.barcode = barcode;
        refresh(index);
        // the lamp may have turned already as the read ended: the barcode is told all the same
        if (shownAnew && f.lamp == before)
            emit fixturesChanged();
    });
    connect(g, &FixtureController::stockConfigValuesChanged, this, update);
    connect(
        g, &FixtureController::lotDriverSettled, this,
        [this, index, g](quint64 check, const QString &verdict, quint64 sequence, bool counted) {
            Fixture &f = m_fixtures[index];
            f.barcode = g->displayRecord()->barcode();
            f.verdict = verdict;
            const DriverVerdict::Kind kind = DriverVerdict::kindOf(check);
            f.lamp = kind == DriverVerdict::Kind::Pass       ? Lamp::Pass
                     : kind == DriverVerdict::Kind::Mismatch ? Lamp::Fail
                                                             : Lamp::Warning;
            if (!g->lastRecordKept()) {
                // not told as done while its record is nowhere on the disk
                f.verdict = QStringLiteral("Record NOT kept: ") + verdict;
                f.lamp = Lamp::Fail;
            }
            emit fixturesChanged();
            emit driverSettled(index, check, verdict, sequence, counted);
        });
    connect(g, &FixtureController::lotDriverUnfinished, this,
            [this, index](const QString &barcode, const QString &why) {
                Fixture &f = m_fixtures[index];
                f.barcode = barcode;
                f.verdict = QStringLiteral("Not finished: ") + why;
                f.lamp = Lamp::Fail;
                emit fixturesChanged();
                emit driverUnfinished(index, barcode, why);
            });
    connect(g, &FixtureController::lotPlaceRefused, this, [this, index, g] {
        emit driverUnfinished(index, g->displayRecord()->barcode(),
                              QStringLiteral("not programmed: the lot is filled by the drivers "
                                             "on the other fixtures"));
    });
    connect(g, &FixtureController::adapterPresenceChanged, this,
            [this, index](bool present, const QString &why) {
                m_fixtures[index].present = present;
                refresh(index);
                if (present)
                    emit fixtureBack(index);
                else
                    emit fixtureLost(index, why);
            });
    connect(g, &FixtureController::reportFileChanged, this, [this, index, g](const QString &text) {
        emit prompt(index, text, g->notificationColor());
    });
    connect(g, &FixtureController::notificationChanged, this, [this, index, g](short kind) {
        emit notice(index, noticeScope(index), kind, g->reportFile(), g->notificationColor(),
                    g->noticeStands());
    });
    connect(g, &FixtureController::lotConfigurationDone, this,
            [this, index, g, lead](bool completed) {
                if (index > 0) {
                    lead->lotEndedElsewhere(completed, g->notice(), g->reportFile(),
                                            g->notificationColor());
                    return;
                }
                m_lotOpen = false;
                m_lotCompleted = completed;
                // the lead says the lot's end again (a label printed, a note mended)
                m_lotEndStands = true;
                m_leadStatusAtEnd = g->constatus();
                for (int i = 0; i < m_fixtures.size(); ++i) {
                    // a fixture that finished its driver while the abort was asked stood still
                    if (!m_fixtures.at(i).port.isEmpty())
                        m_fixtures.at(i).gui->watchAfterLot();
                    refresh(i);
                }
                emit lotEnded(completed);
            });
    if (index == 0) {
        // the fixtures joined the lot run first: they hear the start before the rows do
        connect(m_run, &LotRun::started, this, [this] {
            m_lotOpen = true;
            m_lotCompleted = false;
            m_lotEndStands = false;
            for (int i = 0; i < m_fixtures.size(); ++i)
                refresh(i);
        });
    }
}

void FixtureGang::refresh(int index)
{
    Fixture &f = m_fixtures[index];
    const FixtureController *g = f.gui;
    Lamp lamp;
    if (!f.present)
        lamp = Lamp::Absent;
    else if (g->constatus() < 2)
        lamp = Lamp::Empty;
    else if (g->whatsHappening() == ConnectionWatch::Programming || g->verifyPending())
        lamp = Lamp::Programming;
    else if (g->whatsHappening() == ConnectionWatch::Reading)
        lamp = Lamp::Reading;
    else if (!f.verdict.isEmpty() && f.lamp != Lamp::Reading && f.lamp != Lamp::Programming)
        lamp = f.lamp; // the verdict stands until the driver goes
    else if (m_lotCompleted && !m_run->lot().running())
        lamp = Lamp::Done;
    else if (!m_run->lot().running())
        lamp = Lamp::Ready; // nothing waits while no lot runs
    else
        lamp = Lamp::Waiting;
    if (lamp == f.lamp)
        return;
    f.lamp = lamp;
    emit fixturesChanged();
}

QString FixtureGang::lampName(Lamp lamp)
{
    switch (lamp) {
    case Lamp::Absent:
        return QStringLiteral("absent");
    case Lamp::Empty:
        return QStringLiteral("empty");
    case Lamp::Reading:
        return QStringLiteral("reading");
    case Lamp::Programming:
        return QStringLiteral("programming");
    case Lamp::Pass:
        return QStringLiteral("pass");
    case Lamp::Warning:
        return QStringLiteral("warning");
    case Lamp::Fail:
        return QStringLiteral("fail");
    case Lamp::Ready:
        return QStringLiteral("ready");
    case Lamp::Done:
        return QStringLiteral("done");
    case Lamp::Waiting:
        break;
    }
    return QStringLiteral("waiting");
}

QString FixtureGang::noticeScope(int index) const
{
    const LotState &lot = m_run->lot();
    // the lead asks whether to abort; the others stand still meanwhile
    if (index == 0 && lot.running() && lot.paused() == 1)
        return QStringLiteral("lot");
    if (!lot.running() && (m_lotOpen || (index == 0 && m_lotEndStands)))
        return QStringLiteral("lotEnd");
    return QStringLiteral("fixture");
}
