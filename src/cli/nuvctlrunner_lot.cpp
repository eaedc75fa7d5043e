// nuvctl lot: a lot as the window runs it, the operator prompted on the
// progress stream, one result line per driver and one for the lot. Always over
// a gang of fixtures: one controller per port in this one event loop, one lot,
// one log, one records queue, one summary; one port (or none) is a gang of one.
#include "nuvctlrunner.h"

#include "driverparameters.h"
#include "driververdict.h"
#include "fixturegang.h"
#include "nuvctlexit.h"
#include "nuvctloutput.h"
#include "nuvgui.h"
#include "operatornotice.h"
#include "productionlog.h"
#include "programmingcheck.h"
#include "terminalwording.h"
#include "tulprinter.h"

#include <QElapsedTimer>
#include <QJsonArray>

namespace
{
// A label is through once its last prompt ("L:", the eleventh) is answered.
constexpr int LastLabelWaitMs = 5000;
// a write under way ends within its resends; beyond this the port goes anyway
constexpr int GangIdleBoundMs = 15000;
} // namespace

void NuvctlRunner::runLot()
{
    QJsonObject jo;
    bool binary = false;
    if (!chooseConfiguration(&jo, &binary))
        return;
    if (!m_options.printer.isEmpty()) {
        m_printer.reset(new TULPrinter);
        m_printer->setPrinterPort(m_options.printer);
        if (!m_printer->connected()) {
            fail(NuvctlExit::Failure, QStringLiteral("the label printer port %1 cannot be opened")
                                          .arg(m_options.printer));
            return;
        }
    }
    if (m_options.ports.size() > 1) {
        // each fixture on its own port: the lot starts at once, each waits for its driver
        if (existingPorts(m_options.ports).isEmpty()) {
            fail(NuvctlExit::NoAdapter, QStringLiteral("no serial port %1")
                                            .arg(m_options.ports.join(QStringLiteral(", "))));
            return;
        }
        if (refuseUnusablePorts(m_options.ports))
            return;
        // the lead is the first fixture's: no search of the machine's ports either
        m_gui.reset(new NUVGUI(m_options.ports.constFirst(), nullptr));
        m_gang.reset(new FixtureGang(m_gui.data(), m_options.ports));
        startLot(jo, binary);
        return;
    }
    whenDriverRead([this, jo, binary] {
        if (m_options.dryRun) {
            showDryRun(jo, binary);
            return;
        }
        // one fixture: a gang of one, the controller that read the driver as it is
        m_gang.reset(new FixtureGang(m_gui.data(), QStringList()));
        startLot(jo, binary);
    });
}

void NuvctlRunner::startLot(const QJsonObject &jo, bool binary)
{
    FixtureGang *gang = m_gang.data();
    m_fixturePrompts.fill(QString(), gang->count());
    m_fixtureDrivers.fill(0, gang->count());
    for (int i = 0; i < gang->count(); ++i) {
        if (binary)
            gang->controller(i)->setAllowedToEditEngParams(false);
    }
    followGang();
    startLotIdle();
    QString started =
        QStringLiteral("lot %1 of %2 drivers started").arg(m_options.lot).arg(m_options.qty);
    if (gang->count() > 1)
        started += QStringLiteral(" on %1 fixtures").arg(gang->count());
    m_out->progress(started);
    NUVGUI *lead = m_gui.data();
    lead->configLot(jo, m_options.lot, short(m_options.qty), 0);
    m_lotStarted = lead->lotRunning() || m_lotStarted;
    if (!m_finished && !lead->lotRunning())
        fail(NuvctlExit::Failure, lead->reportFile().isEmpty()
                                      ? QStringLiteral("the lot did not start")
                                      : lead->reportFile().simplified());
}

void NuvctlRunner::followGang()
{
    FixtureGang *gang = m_gang.data();
    if (gang->count() > 1) {
        connect(gang, &FixtureGang::driverSettled, this,
                [this](int i, quint64 check, const QString &verdict, quint64 sequence, bool) {
                    lotDriverSettled(i, check, verdict, sequence);
                });
    } else {
        // alone, a driver is told once the controller's own handler has logged,
        // counted and prompted for it, as one fixture always told it
        FixtureController *g = gang->controller(0);
        // once counted and logged, its duplicate check answered
        connect(g, &FixtureController::lotDriverJudged, this, [this, g] {
            const quint64 check = g->verifyProgramming();
            lotDriverSettled(
                0, check,
                g->lastVerdict().isEmpty() ? ProductionLog::verdict(check) : g->lastVerdict(), 0);
        });
    }
    connect(gang, &FixtureGang::driverUnfinished, this,
            [this](int i, const QString &barcode, const QString &why) {
                const QString fixture = m_gang->port(i);
                // one fixture tells its verdicts only, as it always has
                if (fixture.isEmpty())
                    return;
                m_out->result(
                    QJsonObject{{"command", "lot"},
                                {"event", "unfinished"},
                                {"fixture", fixture},
                                {"barcode", barcode},
                                {"message", why}},
                    QStringLiteral("%1\t%2\tnot finished: %3").arg(fixture, barcode, why));
            });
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
        // the operator's prompts, each once at each fixture; nuvctl answers
        // the abort question itself
        const QString prompt = TerminalWording::of(text);
        const OperatorNotice::Kind notice = m_gang->controller(i)->notice();
        if (notice == OperatorNotice::Kind::PauseQuestion || prompt.isEmpty() ||
            prompt == m_fixturePrompts.at(i))
            return;
        m_fixturePrompts[i] = prompt;
        m_out->prompt(prompt, m_gang->port(i), OperatorNotice::name(notice));
    });
    // the lot ends inside the last driver's verdict: its line comes first
    connect(gang, &FixtureGang::lotEnded, this, &NuvctlRunner::lotFinished, Qt::QueuedConnection);
    for (int i = 0; i < gang->count(); ++i) {
        FixtureController *g = gang->controller(i);
        connect(g, &FixtureController::invalidStockConfigValues, this,
                [this, i] { lotWrongModel(i); });
        // no one here frees the space: a lot that can keep nothing of its drivers ends
        connect(
            g, &FixtureController::lotHeld, this,
            [this](const QString &why) { abortLot(NuvctlExit::Failure, TerminalWording::of(why)); },
            Qt::QueuedConnection);
    }
    if (m_printer) {
        // one printer for the station, whichever fixture's driver it labels
        TULPrinter *printer = m_printer.data();
        connect(gang->lotRun(), &LotRun::labelDue, printer,
                [printer](const QString &lotID, const QString &type, const QString &version,
                          short volts, short current) {
                    printer->print(lotID, type, version, ushort(volts), ushort(current));
                });
        connect(printer, &TULPrinter::labelNotPrinted, this, [this](const QString &why) {
            ++m_labelsNotPrinted;
            m_labelWhy = why;
            m_out->progress(QStringLiteral("label NOT printed: %1").arg(why));
        });
    }
}

void NuvctlRunner::startLotIdle()
{
    const int idle = m_options.driverTimeoutMs();
    if (idle <= 0)
        return;
    m_lotIdle.setInterval(idle);
    connect(&m_lotIdle, &QTimer::timeout, this, [this, idle] {
        abortLot(NuvctlExit::NoDriver,
                 QStringLiteral("no driver programmed within %1 s").arg(idle / 1000));
    });
    m_lotIdle.start();
}

void NuvctlRunner::lotDriverSettled(int index, quint64 check, const QString &verdict,
                                    quint64 sequence)
{
    FixtureController *g = m_gang->controller(index);
    // named only when the lot runs over several fixtures
    const QString fixture = m_gang->port(index);
    ++m_fixtureDrivers[index];
    const DriverParameters *r = g->displayRecord();
    if (!g->lastRecordKept()) {
        // a verdict is told only once its record is durable: this one is not
        ++m_lotDrivers;
        m_worstDriver = NuvctlExit::Failure;
        const QString why =
            QStringLiteral("%1 not reported: its record could not be kept, neither in the store "
                           "nor in the spool")
                .arg(verdict);
        QJsonObject line{{"command", "lot"},
                         {"event", "notKept"},
                         {"lot", g->lotID()},
                         {"barcode", r->barcode()},
                         {"message", why}};
        if (!fixture.isEmpty())
            line.insert(QStringLiteral("fixture"), fixture);
        const QString text = QStringLiteral("%1\tNOT KEPT: %2").arg(r->barcode(), why);
        m_out->result(line, fixture.isEmpty() ? text : fixture + QLatin1Char('\t') + text);
        return;
    }
    const int code = NuvctlExit::forCheck(check);
    // a value wrong is worse than a driver set aside for its barcode
    if (code == NuvctlExit::Mismatch || m_worstDriver == NuvctlExit::Success)
        m_worstDriver = code == NuvctlExit::Success ? m_worstDriver : code;
    ++m_lotDrivers;
    QJsonObject line{{"command", "lot"},
                     {"event", "driver"},
                     {"lot", g->lotID()},
                     {"barcode", r->barcode()},
                     {"model", r->modelNumber()},
                     {"verdict", verdict},
                     {"verdictKind", DriverVerdict::name(g->lastVerdictKind())},
                     {"exit", code},
                     {"exitName", NuvctlExit::name(code)},
                     {"done", g->lotQtyDone()},
                     {"qty", g->lotQty()}};
    if (!fixture.isEmpty()) {
        line.insert(QStringLiteral("fixture"), fixture);
        line.insert(QStringLiteral("sequence"), double(sequence));
    }
    if (code == NuvctlExit::Mismatch)
        line.insert(QStringLiteral("mismatch"),
                    QJsonArray::fromStringList(ProgrammingCheck::differingNames(check)));
    const QString text = QStringLiteral("%1\t%2\t%3/%4")
                             .arg(r->barcode(), verdict)
                             .arg(g->lotQtyDone())
                             .arg(g->lotQty());
    m_out->result(line, fixture.isEmpty() ? text : fixture + QLatin1Char('\t') + text);
    if (m_lotIdle.interval() > 0 && m_lotIdle.isActive())
        m_lotIdle.start();
    if (g->duplicateCheckDeclined())
        abortLot(NuvctlExit::NoDuplicateCheck,
                 QStringLiteral("the duplicate check of %1 cannot be made: %2 (--yes goes on "
                                "without it)")
                     .arg(r->barcode(), g->duplicateCheckWhy().simplified()));
}

void NuvctlRunner::lotWrongModel(int fixture)
{
    FixtureController *g = m_gang->controller(fixture);
    if (!g->lotRunning())
        return;
    const QString port = m_gang->port(fixture);
    const QString message = g->reportFile().simplified();
    if (m_options.yes) {
        m_out->progress((port.isEmpty() ? QString() : port + QStringLiteral(": ")) + message +
                        QStringLiteral(" - waiting for a driver of the lot's model"));
        return;
    }
    abortLot(NuvctlExit::BarcodeRejected,
             (port.isEmpty() ? QStringLiteral("wrong model: %1")
                             : QStringLiteral("wrong model on %1: %2").arg(port))
                     .arg(message) +
                 QStringLiteral(" (--yes waits for the next driver instead)"));
}

void NuvctlRunner::lotFinished(bool)
{
    NUVGUI *g = m_gui.data();
    const QString report = g->reportFile().simplified();
    int code = m_worstDriver;
    // never a success when the lot's record is incomplete
    if (g->notice() == OperatorNotice::Kind::LotLogNotWritten)
        code = NuvctlExit::Failure;
    const int lost = g->recordsNotKept();
    if (lost > 0) {
        code = NuvctlExit::Failure;
        m_out->progress(QStringLiteral("%1 production records could not be kept, neither in the "
                                       "store nor in the spool: %2")
                            .arg(lost)
                            .arg(g->recordsLostWhy()));
    }
    QJsonObject summary = lotSummary();
    summary.insert(QStringLiteral("report"), report);
    if (lost > 0)
        summary.insert(QStringLiteral("recordsNotKept"), lost);
    const QString text = QStringLiteral("lot %1: %2 of %3 done, %4 drivers, log %5")
                             .arg(g->lotID())
                             .arg(g->lotQtyDone())
                             .arg(g->lotQty())
                             .arg(m_lotDrivers)
                             .arg(g->logFilePath());
    // a label still being printed or waiting its turn: the program stays until they are through
    if (!m_printer || !m_printer->busy()) {
        endLot(code, summary, text);
        return;
    }
    // the wait is for the printer's silence: each label through starts it again
    const auto through = [this, code, summary, text] {
        if (!m_printer->busy())
            endLot(code, summary, text);
        else
            m_budget.start(LastLabelWaitMs);
    };
    connect(m_printer.data(), &TULPrinter::labelPrinted, this, through);
    connect(m_printer.data(), &TULPrinter::labelNotPrinted, this, through);
    disconnect(&m_budget, nullptr, this, nullptr);
    connect(&m_budget, &QTimer::timeout, this, [this, code, summary, text] {
        m_out->progress(QStringLiteral("the label printer did not finish the last label"));
        m_labelsNotPrinted += qMax(1, m_printer->pending());
        m_labelWhy = QStringLiteral("the label printer did not finish the last label");
        endLot(code, summary, text);
    });
    m_budget.start(LastLabelWaitMs);
}

void NuvctlRunner::endLot(int code, QJsonObject summary, QString text)
{
    if (m_finishing)
        return;
    m_finishing = true;
    if (m_labelsNotPrinted > 0) {
        summary.insert(QStringLiteral("labelsNotPrinted"), m_labelsNotPrinted);
        text +=
            QStringLiteral("; %1 labels NOT printed: %2").arg(m_labelsNotPrinted).arg(m_labelWhy);
        if (code == NuvctlExit::Success)
            code = NuvctlExit::Failure;
    }
    finish(code, summary, text);
}

QJsonObject NuvctlRunner::lotSummary() const
{
    const NUVGUI *g = m_gui.data();
    QJsonObject summary{{"event", "summary"},      {"lot", g->lotID()},
                        {"qty", g->lotQty()},      {"done", g->lotQtyDone()},
                        {"drivers", m_lotDrivers}, {"log", g->logFilePath()}};
    if (m_gang && m_gang->count() > 1) {
        QJsonArray fixtures;
        for (int i = 0; i < m_gang->count(); ++i)
            fixtures.append(
                QJsonObject{{"fixture", m_gang->port(i)}, {"drivers", m_fixtureDrivers.value(i)}});
        summary.insert(QStringLiteral("fixtures"), fixtures);
    }
    return summary;
}

void NuvctlRunner::abortLot(int code, const QString &message)
{
    // the first reason ends the lot; a later one while the fixtures settle changes nothing
    if (m_aborting)
        return;
    NUVGUI *g = m_gui.data();
    if (!g || !g->lotRunning() || m_finished || !m_gang) {
        fail(code, message);
        return;
    }
    // the lot ends as the window's two-step abort ends it, logged as aborted
    disconnect(m_gang.data(), &FixtureGang::lotEnded, this, nullptr);
    // what could not be kept is counted once the last write has ended
    const auto endAborted = [this, code, message] {
        QJsonObject result{{"message", message}};
        NUVGUI *lead = m_gui.data();
        const int lost = lead ? lead->recordsNotKept() : 0;
        if (lost > 0) {
            result.insert(QStringLiteral("recordsNotKept"), lost);
            m_out->progress(QStringLiteral("%1 production records could not be kept, neither in "
                                           "the store nor in the spool: %2")
                                .arg(lost)
                                .arg(lead->recordsLostWhy()));
        }
        finish(code, result, QString());
    };
    if (m_gang->count() == 1) {
        // alone, no other fixture writes on: the lot ends at once
        g->setPaused(1);
        g->setPaused(2);
        endAborted();
        return;
    }
    m_aborting = true;
    m_gang->abortLot();
    // each fixture ends the write it is in, then lets its port go; the
    // summary counts what they finished meanwhile
    whenGangIdle(endAborted);
}

void NuvctlRunner::whenGangIdle(const std::function<void()> &then)
{
    auto *poll = new QTimer(this);
    QElapsedTimer clock;
    clock.start();
    poll->setInterval(20);
    connect(poll, &QTimer::timeout, this, [this, poll, clock, then] {
        const bool over = clock.elapsed() > GangIdleBoundMs;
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
