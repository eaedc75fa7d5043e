// nuvctl program: one stored configuration through the controller's
// configure path and its verification read.
#include "nuvctlrunner.h"

#include "configselection.h"
#include "configtext.h"
#include "driverparameters.h"
#include "drivervalues.h"
#include "nuvctlexit.h"
#include "nuvctloutput.h"
#include "nuvgui.h"
#include "productionlog.h"
#include "programmingcheck.h"
#include "writeplan.h"
#include "writevalues.h"

#include <QJsonArray>

namespace
{
// Programming and its verification read take a few seconds on a real line.
constexpr int ProgrammingBudgetMs = 60000;

} // namespace

// Loads the options' file, then picks one configuration from it by model, index and description.
// On success it fills *jo and *binary and returns true. A load that does not end in Chosen fails
// the run with FileUnreadable, and a choice that does not fails it with Usage; in both cases the
// outputs are left as they were.
bool NuvctlRunner::chooseConfiguration(QJsonObject *jo, bool *binary)
{
    ConfigSelection selection;
    QString why;
    if (selection.load(m_options.file, &why) != ConfigSelection::Outcome::Chosen) {
        fail(NuvctlExit::FileUnreadable, why);
        return false;
    }
    if (selection.choose(m_options.model, m_options.index, m_options.description, jo, &why) !=
        ConfigSelection::Outcome::Chosen) {
        fail(NuvctlExit::Usage, why);
        return false;
    }
    *binary = selection.binary();
    return true;
}

// The configuration is chosen before any driver is awaited, so a bad file or selection ends the
// run without waiting for a unit. The callback runs later, once a driver has been read, and gets
// copies of jo and binary through its capture list.
void NuvctlRunner::runProgram()
{
    QJsonObject jo;
    bool binary = false;
    if (!chooseConfiguration(&jo, &binary))
        return;
    whenDriverRead([this, jo, binary] {
        // The dry-run option decides here, after the read, between the report and the real
        // programming.
        if (m_options.dryRun)
            showDryRun(jo, binary);
        else
            programDriver(jo, binary);
    });
}

// Returns true only when the configuration's normalised "type" equals the read driver's model
// number and its "engineering" field is exactly "Factory". A wrong model fails the run with
// BarcodeRejected, and the message names the wanted model, the driver's barcode and its model. A
// non-factory configuration fails it with Failure.
bool NuvctlRunner::configurationFits(const QJsonObject &jo)
{
    NUVGUI *g = m_gui.data();
    const QString wanted = ConfigText::normaliseModel(jo.value(QLatin1String("type")).toString());
    const QString model = g->displayRecord()->modelNumber();
    if (model != wanted) {
        fail(NuvctlExit::BarcodeRejected,
             QStringLiteral("wrong model: the configuration is for %1, the driver %2 is a %3")
                 .arg(wanted, g->displayRecord()->barcode(), model));
        return false;
    }
    // A missing "engineering" key reads as an empty string and is refused like any other value.
    if (jo.value(QLatin1String("engineering")).toString() != QLatin1String("Factory")) {
        fail(NuvctlExit::Failure, QStringLiteral("the configuration is not a factory one"));
        return false;
    }
    return true;
}

// Checks the configuration, stores it in m_config and sets m_sawProgramming so programmingVerified
// takes the coming verification read. It then hands the configuration to the controller and arms
// the programming budget.
void NuvctlRunner::programDriver(const QJsonObject &jo, bool binary)
{
    NUVGUI *g = m_gui.data();
    if (!configurationFits(jo))
        return;
    const QString model = g->displayRecord()->modelNumber();
    // a binary file holds no maximum values: the driver keeps its own
    if (binary)
        g->setAllowedToEditEngParams(false);
    // programmingVerified compares what was written against this copy.
    m_config = jo;
    // programmingVerified ignores every verification read until this is set.
    m_sawProgramming = true;
    m_out->progress(
        QStringLiteral("programming %1 (%2)...").arg(g->displayRecord()->barcode(), model));
    g->configDriver(jo);
    // Any state but Programming right after configDriver means programming did not start; the
    // controller's report, folded to one line, is the reason when it has one.
    if (g->whatsHappening() != NUVGUI::Programming) {
        fail(NuvctlExit::Failure, g->reportFile().isEmpty()
                                      ? QStringLiteral("the driver was not programmed")
                                      : g->reportFile().simplified());
        return;
    }
    // Every earlier connection from the budget timer to this runner is dropped, so a timeout calls
    // only the fail below.
    disconnect(&m_budget, nullptr, this, nullptr);
    connect(&m_budget, &QTimer::timeout, this,
            [this] { fail(NuvctlExit::NoDriver, QStringLiteral("no verification read in time")); });
    // When no verification read arrives within 60000 ms, the run fails with NoDriver.
    m_budget.start(ProgrammingBudgetMs);
}

// Ignores reads after the run finished and reads before programming began. It builds the result
// from the driver's JSON and text plus the verdict for the check word, and takes the exit code
// from forCheck. BarcodeRejected adds a message with the barcode, and Mismatch lists the differing
// value names. Every other code is compared against the asked configuration, and a non-empty list
// of corrected values replaces that code with Corrected.
void NuvctlRunner::programmingVerified(quint64 check)
{
    if (m_finished || !m_sawProgramming)
        return;
    NUVGUI *g = m_gui.data();
    QJsonObject result = driverJson();
    result.insert(QStringLiteral("verdict"), ProductionLog::verdict(check));
    // JSON numbers are doubles, so the check word goes in converted.
    result.insert(QStringLiteral("verification"), double(check));
    QString text =
        driverText() + QStringLiteral("verdict   %1\n").arg(ProductionLog::verdict(check));
    int code = NuvctlExit::forCheck(check);
    if (code == NuvctlExit::BarcodeRejected) {
        result.insert(QStringLiteral("message"),
                      QStringLiteral("the driver has a test barcode (%1)")
                          .arg(g->displayRecord()->barcode()));
    } else if (code == NuvctlExit::Mismatch) {
        const QStringList differing = ProgrammingCheck::differingNames(check);
        result.insert(QStringLiteral("mismatch"), QJsonArray::fromStringList(differing));
        result.insert(QStringLiteral("message"), QStringLiteral("the verification read differs: %1")
                                                     .arg(differing.join(QStringLiteral(", "))));
    } else {
        // what was written against what was asked (an NFC fix's run counts as written)
        const QStringList changed = WritePlan::corrected(m_config, g->writeValues(), g->family());
        if (!changed.isEmpty()) {
            code = NuvctlExit::Corrected;
            result.insert(QStringLiteral("corrected"), QJsonArray::fromStringList(changed));
            text += QStringLiteral("corrected by the family rules: %1\n")
                        .arg(changed.join(QStringLiteral(", ")));
        }
    }
    finish(code, result, text);
}

// Reports what a real run would write without writing anything. It applies the same fit check and
// the same engineering-parameter choice as programDriver, so the plan matches that run. Each
// driver value is compared in turn: every name goes into "write" and "verify", and only values
// whose planned form differs from the one now read go into "changes" and the text. Corrections
// from the read or from the plan turn the code into Corrected.
void NuvctlRunner::showDryRun(const QJsonObject &jo, bool binary)
{
    if (!configurationFits(jo))
        return;
    NUVGUI *g = m_gui.data();
    const DriverParameters &r = *g->displayRecord();
    // the real run's choice: a binary file holds no maximum values, the driver keeps its own
    if (binary)
        g->setAllowedToEditEngParams(false);
    const WritePlan::Plan plan = g->writePlan(jo);
    const WriteValues &w = plan.values;

    QJsonObject result = driverJson();
    QString text = driverText() + QStringLiteral("dry run: nothing written\n");
    QJsonObject write;
    QStringList changes;
    QStringList verify;
    for (int i = 0; i < DriverValues::Count; ++i) {
        const DriverValues::Value &v = DriverValues::at(i);
        const quint32 next = v.written(w);
        const quint32 now = v.read(r);
        // I16 values are shown signed: a raw 65535 becomes quint16 65535, then qint16 -1, then
        // -1.0. Every other type is shown unsigned.
        const auto number = [&v](quint32 raw) {
            return v.type == DriverValues::Type::I16 ? double(qint16(quint16(raw))) : double(raw);
        };
        const QString name = QLatin1String(v.name);
        write.insert(name, number(next));
        verify << name;
        // The values are compared in their comparable form, not raw, so two raw values that map to
        // the same comparable form count as unchanged.
        if (DriverValues::comparable(v, next) == DriverValues::comparable(v, now))
            continue;
        changes << name;
        // A field width of -21 left-aligns the name, padding it on the right to 21 columns.
        text += QStringLiteral("would write %1 %2 (now %3)\n")
                    .arg(name, -21)
                    .arg(number(next))
                    .arg(number(now));
    }
    text += QStringLiteral("the verification read would compare %1 values: %2\n")
                .arg(verify.size())
                .arg(verify.join(QStringLiteral(", ")));
    result.insert(QStringLiteral("dryRun"), true);
    result.insert(QStringLiteral("write"), write);
    result.insert(QStringLiteral("changes"), QJsonArray::fromStringList(changes));
    result.insert(QStringLiteral("verify"), QJsonArray::fromStringList(verify));
    // Lot and quantity are added only for the Lot command.
    if (m_options.command == NuvctlOptions::Command::Lot) {
        result.insert(QStringLiteral("lot"), m_options.lot);
        result.insert(QStringLiteral("qty"), m_options.qty);
    }
    int code = NuvctlExit::Success;
    // a real read writes back what the family rules correct; this one held it
    const QStringList readWouldCorrect = g->correctedGroups();
    if (!readWouldCorrect.isEmpty()) {
        code = NuvctlExit::Corrected;
        result.insert(QStringLiteral("readWouldCorrect"),
                      QJsonArray::fromStringList(readWouldCorrect));
        text += QStringLiteral("a real read would correct in the driver: %1\n")
                    .arg(readWouldCorrect.join(QStringLiteral(", ")));
    }
    // Corrections from the read and from the plan each set Corrected, and both can appear in one
    // result.
    const QStringList &changed = plan.corrected;
    if (!changed.isEmpty()) {
        code = NuvctlExit::Corrected;
        result.insert(QStringLiteral("corrected"), QJsonArray::fromStringList(changed));
        text += QStringLiteral("corrected by the family rules: %1\n")
                    .arg(changed.join(QStringLiteral(", ")));
    }
    finish(code, result, text);
}
