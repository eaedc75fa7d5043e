// nuvctl lot: a lot as the window runs it, the operator prompted on the
// progress stream, one result line per driver and one for the lot.
#include "nuvctlrunner.h"

#include "driverparameters.h"
#include "fixturegang.h"
#include "nuvctlexit.h"
#include "nuvctloutput.h"
#include "nuvgui.h"
#include "productionlog.h"
#include "programmingcheck.h"
#include "terminalwording.h"
#include "tulprinter.h"

#include <QJsonArray>

namespace
{
// A label is through once its last prompt ("L:", the eleventh) is answered.
constexpr int LabelPrompts = 11;
constexpr int LastLabelWaitMs = 5000;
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
        runGangLot(jo, binary);
        return;
    }
    whenDriverRead([this, jo, binary] {
        if (m_options.dryRun)
            showDryRun(jo, binary);
        else
            startLot(jo, binary);
    });
}

void NuvctlRunner::startLot(const QJsonObject &jo, bool binary)
{
    NUVGUI *g = m_gui.data();
    if (binary)
        g->setAllowedToEditEngParams(false);
    // once the driver is counted and logged, its duplicate check answered
    connect(g, &NUVGUI::lotDriverJudged, this, &NuvctlRunner::lotDriverDone);
    connect(g, &NUVGUI::invalidStockConfigValues, this, &NuvctlRunner::lotWrongModel);
    // no one here frees the space: a lot that can keep nothing of its drivers ends
    connect(
        g, &NUVGUI::lotHeld, this,
        [this](const QString &why) { abortLot(NuvctlExit::Failure, TerminalWording::of(why)); },
        Qt::QueuedConnection);
    // the lot ends inside the last driver's configDone: its line comes first
    connect(g, &NUVGUI::lotConfigurationDone, this, &NuvctlRunner::lotFinished,
            Qt::QueuedConnection);
    connect(g, &NUVGUI::reportFileChanged, this, [this](const QString &text) {
        // the operator's prompts, each once
        const QString prompt = TerminalWording::of(text);
        if (prompt.isEmpty() || prompt == m_lastPrompt)
            return;
        m_lastPrompt = prompt;
        m_out->prompt(prompt);
    });
    if (m_printer) {
        TULPrinter *printer = m_printer.data();
        connect(g, &NUVGUI::printLabel, printer,
                [g, printer](QString type, QString version, short volts, short current) {
                    printer->print(g->lotID(), type, version, ushort(volts), ushort(current));
                });
    }
    startLotIdle();
    m_out->progress(
        QStringLiteral("lot %1 of %2 drivers started").arg(m_options.lot).arg(m_options.qty));
    g->configLot(jo, m_options.lot, short(m_options.qty), 0);
    m_lotStarted = g->lotRunning() || m_lotStarted;
    if (!m_finished && !g->lotRunning())
        fail(NuvctlExit::Failure, g->reportFile().isEmpty()
                                      ? QStringLiteral("the lot did not start")
                                      : g->reportFile().simplified());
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

void NuvctlRunner::lotDriverDone()
{
    NUVGUI *g = m_gui.data();
    const quint64 check = g->verifyProgramming();
    reportLotDriver(g, check,
                    g->lastVerdict().isEmpty() ? ProductionLog::verdict(check) : g->lastVerdict());
}

void NuvctlRunner::reportLotDriver(NUVGUI *g, quint64 check, const QString &verdict,
                                   const QString &fixture, quint64 sequence)
{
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

void NuvctlRunner::lotWrongModel()
{
    NUVGUI *g = m_gui.data();
    if (!g->lotRunning())
        return;
    const QString message = g->reportFile().simplified();
    if (m_options.yes) {
        m_out->progress(message + QStringLiteral(" - waiting for a driver of the lot's model"));
        return;
    }
    abortLot(
        NuvctlExit::BarcodeRejected,
        QStringLiteral("wrong model: %1 (--yes waits for the next driver instead)").arg(message));
}

void NuvctlRunner::lotFinished(bool)
{
    NUVGUI *g = m_gui.data();
    const QString report = g->reportFile().simplified();
    int code = m_worstDriver;
    // never a success when the lot's record is incomplete
    if (report.contains(QLatin1String("production log could not be written")))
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
    if (!m_printer || m_lotDrivers == 0) {
        finish(code, summary, text);
        return;
    }
    // the last driver's label is still being asked for: the program stays until it is through
    if (m_printer->promptCount() >= LabelPrompts) {
        finish(code, summary, text);
        return;
    }
    connect(m_printer.data(), &TULPrinter::promptsAnswered, this,
            [this, code, summary, text](int count) {
                if (count >= LabelPrompts)
                    finish(code, summary, text);
            });
    disconnect(&m_budget, nullptr, this, nullptr);
    connect(&m_budget, &QTimer::timeout, this, [this, code, summary, text] {
        m_out->progress(QStringLiteral("the label printer did not finish the last label"));
        finish(code, summary, text);
    });
    m_budget.start(LastLabelWaitMs);
}

QJsonObject NuvctlRunner::lotSummary() const
{
    const NUVGUI *g = m_gui.data();
    QJsonObject summary{{"event", "summary"},      {"lot", g->lotID()},
                        {"qty", g->lotQty()},      {"done", g->lotQtyDone()},
                        {"drivers", m_lotDrivers}, {"log", g->logFilePath()}};
    if (m_gang) {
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
    if (!g || !g->lotRunning() || m_finished) {
        fail(code, message);
        return;
    }
    // the lot ends as the window's two-step abort ends it, logged as aborted
    disconnect(g, &NUVGUI::lotConfigurationDone, this, &NuvctlRunner::lotFinished);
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
    if (!m_gang) {
        g->setPaused(1);
        g->setPaused(2);
        endAborted();
        return;
    }
    m_aborting = true;
    disconnect(m_gang.data(), &FixtureGang::lotEnded, this, nullptr);
    m_gang->abortLot();
    // each fixture ends the write it is in, then lets its port go; the
    // summary counts what they finished meanwhile
    whenGangIdle(endAborted);
}
