// nuvctl lot over several fixtures: one controller per port in this one event
// loop, one lot, one log, one records queue, one summary.
#include "nuvctlrunner.h"

#include "driverparameters.h"
#include "fixturegang.h"
#include "nuvctlexit.h"
#include "nuvctloutput.h"
#include "nuvgui.h"
#include "operatornotice.h"
#include "terminalwording.h"
#include "tulprinter.h"

#include <QElapsedTimer>

namespace
{
// a write under way ends within its resends; beyond this the port goes anyway
constexpr int GangIdleBoundMs = 15000;
} // namespace

// Starts a lot over the ports the options name. It checks that they exist and can open, makes the
// first port's controller the lead with the gang around it, wires the gang's signals and arms the
// idle timeout. It then hands the configuration to the lead, and ends the run as a failure when
// the lead reports no running lot.
void NuvctlRunner::runGangLot(const QJsonObject &jo, bool binary)
{
    // This is empty only when none of the named ports exists, so one existing port out of several
    // lets the run go on to the usability check.
    if (existingPorts(m_options.ports).isEmpty()) {
        fail(NuvctlExit::NoAdapter,
             QStringLiteral("no serial port %1").arg(m_options.ports.join(QStringLiteral(", "))));
        return;
    }
    // When this returns true, refuseUnusablePorts has already ended the run with port-unusable.
    if (refuseUnusablePorts(m_options.ports))
        return;
    // the lead is the first fixture's: no search of the machine's ports either
    m_gui.reset(new NUVGUI(m_options.ports.constFirst(), nullptr));
    // The gang gets the lead and every named port, so controller(i) and port(i) name the same
    // fixture, and count() sizes both per-fixture vectors below.
    m_gang.reset(new FixtureGang(m_gui.data(), m_options.ports));
    // Prompts start empty, so each fixture's first non-empty prompt always differs from the stored
    // one and is shown.
    m_fixturePrompts.fill(QString(), m_gang->count());
    m_fixtureDrivers.fill(0, m_gang->count());
    for (int i = 0; i < m_gang->count(); ++i) {
        // With a binary configuration, no fixture may edit engineering parameters.
        if (binary)
            m_gang->controller(i)->setAllowedToEditEngParams(false);
    }
    // Signals are connected before configLot, so nothing the lot emits while starting goes
    // unheard.
    followGang();
    startLotIdle();
    m_out->progress(QStringLiteral("lot %1 of %2 drivers started on %3 fixtures")
                        .arg(m_options.lot)
                        .arg(m_options.qty)
                        .arg(m_gang->count()));
    NUVGUI *lead = m_gui.data();
    lead->configLot(jo, m_options.lot, short(m_options.qty), 0);
    // Once true, m_lotStarted stays true, even if a later call finds no lot running.
    m_lotStarted = lead->lotRunning() || m_lotStarted;
    // m_finished stops a second finish when the lot's own signals already ended the run. Otherwise
    // the reason is the lead's report flattened to one line, or a fixed message when the report is
    // empty.
    if (!m_finished && !lead->lotRunning())
        fail(NuvctlExit::Failure, lead->reportFile().isEmpty()
                                      ? QStringLiteral("the lot did not start")
                                      : lead->reportFile().simplified());
}

void NuvctlRunner::followGang()
{
    FixtureGang *gang = m_gang.data();
    connect(gang, &FixtureGang::driverSettled, this,
            [this](int i, quint64 check, const QString &verdict, quint64 sequence, bool) {
                // Each settled driver raises its fixture's count for the summary and is reported
                // under its port. The idle timer restarts only when a timeout was set and is still
                // running, so the timeout measures time since the last driver.
                NUVGUI *g = m_gang->controller(i);
                ++m_fixtureDrivers[i];
                reportLotDriver(g, check, verdict, m_gang->port(i), sequence);
                if (m_lotIdle.interval() > 0 && m_lotIdle.isActive())
                    m_lotIdle.start();
                // A declined duplicate check aborts the whole lot, not just this fixture.
                if (g->duplicateCheckDeclined())
                    abortLot(NuvctlExit::NoDuplicateCheck,
                             QStringLiteral("the duplicate check of %1 cannot be made: %2 (--yes "
                                            "goes on without it)")
                                 .arg(g->displayRecord()->barcode(),
                                      g->duplicateCheckWhy().simplified()));
            });
    connect(gang, &FixtureGang::driverUnfinished, this,
            [this](int i, const QString &barcode, const QString &why) {
                // A driver that left a fixture before its verdict gets its own line, which in text
                // form is port, barcode and reason, separated by tabs.
                m_out->result(
                    QJsonObject{{"command", "lot"},
                                {"event", "unfinished"},
                                {"fixture", m_gang->port(i)},
                                {"barcode", barcode},
                                {"message", why}},
                    QStringLiteral("%1\t%2\tnot finished: %3").arg(m_gang->port(i), barcode, why));
            });
    // Lost and back lines report the fixture's state change without ending the lot.
    connect(gang, &FixtureGang::fixtureLost, this, [this](int i, const QString &why) {
        m_out->result(QJsonObject{{"command", "lot"},
                                  {"event", "fixture"},
                                  {"fixture", m_gang->port(i)},
                                  {"state", "lost"},
                                  {"message", why}},
                      QStringLiteral("%1\tfixture lost: %2").arg(m_gang->port(i), why));
    });
    connect(gang, &FixtureGang::fixtureBack, this, [this](int i) {
        m_out->result(QJsonObject{{"command", "lot"},
                                  {"event", "fixture"},
                                  {"fixture", m_gang->port(i)},
                                  {"state", "back"}},
                      QStringLiteral("%1\tfixture back").arg(m_gang->port(i)));
    });
    connect(gang, &FixtureGang::prompt, this, [this](int i, const QString &text) {
        const QString prompt = TerminalWording::of(text);
        // The notice is read from the fixture's controller at prompt time. The pause question is
        // never shown, and an unchanged prompt at the same fixture is dropped: "Scan" twice at
        // fixture 0 prints once, while "Scan" at fixture 1 still prints.
        const OperatorNotice::Kind notice = m_gang->controller(i)->notice();
        // nuvctl answers the abort question itself
        if (notice == OperatorNotice::Kind::PauseQuestion || prompt.isEmpty() ||
            prompt == m_fixturePrompts.at(i))
            return;
        m_fixturePrompts[i] = prompt;
        m_out->prompt(prompt, m_gang->port(i), OperatorNotice::name(notice));
    });
    // the lot ends inside the last driver's verdict: its line comes first
    connect(gang, &FixtureGang::lotEnded, this, &NuvctlRunner::lotFinished, Qt::QueuedConnection);
    for (int i = 0; i < gang->count(); ++i) {
        NUVGUI *g = gang->controller(i);
        // g is captured per fixture, so each wrong-model signal names its own fixture; a signal
        // arriving while no lot runs is ignored.
        connect(g, &NUVGUI::invalidStockConfigValues, this, [this, g] {
            if (!g->lotRunning())
                return;
            const QString message = g->reportFile().simplified();
            // With --yes, the fixture keeps waiting for a driver of the right model instead of
            // aborting.
            if (m_options.yes) {
                m_out->progress(g->fixture() + QStringLiteral(": ") + message +
                                QStringLiteral(" - waiting for a driver of the lot's model"));
                return;
            }
            abortLot(NuvctlExit::BarcodeRejected,
                     QStringLiteral("wrong model on %1: %2 (--yes waits for the next driver "
                                    "instead)")
                         .arg(g->fixture(), message));
        });
        // no one here frees the space: a lot that can keep nothing of its drivers ends
        connect(
            g, &NUVGUI::lotHeld, this,
            [this](const QString &why) { abortLot(NuvctlExit::Failure, TerminalWording::of(why)); },
            Qt::QueuedConnection);
        // This applies only when a printer port was given; each label carries the lot ID of the
        // fixture that asked for it.
        if (m_printer) {
            TULPrinter *printer = m_printer.data();
            connect(g, &NUVGUI::printLabel, printer,
                    [g, printer](QString type, QString version, short volts, short current) {
                        printer->print(g->lotID(), type, version, ushort(volts), ushort(current));
                    });
        }
    }
}

// Polls every 20 ms until no fixture is busy or 15 s have passed, then calls `then` once. Each
// call makes its own poll timer, which deletes itself afterwards.
void NuvctlRunner::whenGangIdle(const std::function<void()> &then)
{
    auto *poll = new QTimer(this);
    QElapsedTimer clock;
    clock.start();
    poll->setInterval(20);
    // The clock is captured by value, and its copy still measures from the original start().
    connect(poll, &QTimer::timeout, this, [this, poll, clock, then] {
        const bool over = clock.elapsed() > GangIdleBoundMs;
        // A gang that no longer exists counts as idle.
        if (m_gang && m_gang->busy() && !over)
            return;
        if (over)
            m_out->progress(QStringLiteral("a fixture did not end its write within %1 s")
                                .arg(GangIdleBoundMs / 1000));
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start();
}
