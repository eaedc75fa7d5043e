/*
 * Maps each notice kind and each lot driver's verdict to what the box shows by finding its row in
 * one of two constant tables: the text, the colour, whether it stands, and the script name.
 * Lookups scan the table for the enum value; a value with no row gets the table's first row (None,
 * or Pass). text() fills the %n placeholders in a single left-to-right pass, and verdictText()
 * puts a verdict's line before the shared removal prompt. name() and fromName() map between kinds
 * and their script names in both directions.
 */
#include "operatornotice.h"

namespace
{
using Kind = OperatorNotice::Kind;
using Verdict = DriverVerdict::Kind;

// One row per Kind; name is what name() returns and what fromName() matches, so if two rows shared
// a name, fromName() would give the earlier row's kind.
struct Row {
    Kind kind;
    const char *name;
    const char *color;
    bool stands; // a failure or warning: stays until the next event at its fixture
    const char *text;
};

// The prompt is used both by the RemoveDriver row and by verdictText(), so the prompt after a
// verdict reads word for word like a plain RemoveDriver notice.
const char kRemove[] = "Please remove driver and wait for prompt to connect the next driver.";

// every text the box shows for a notice of a run; the operators' scripts and
// the texts' readers rely on them word for word
const Row kRows[] = {
    {Kind::None, "", "transparent", false, ""},
    {Kind::ConnectNext, "connect-next", "orange", false,
     "Please connect the next driver in lot to be Programmed..."},
    {Kind::Programming, "programming", "blue", false, "Programming Connected Driver"},
    {Kind::RemoveDriver, "remove-driver", "green", false, kRemove},
    {Kind::WrongModel, "wrong-model", "red", true,
     "Incompatible driver or No driver found!\nRequested to configure %1\nActual connected "
     "Driver is %2"},
    {Kind::LotNotStarted, "lot-not-started", "red", true,
     "Lot - %1 not started: its production log could not be written: %2\n%3"},
    {Kind::WaitsForResume, "waits-for-resume", "red", true,
     "Lot - %1 is paused: the last driver's record could not be kept. This driver is "
     "programmed once the lot goes on."},
    {Kind::LotFilled, "lot-filled", "orange", false,
     "Lot - %1 is filled by the drivers on the other fixtures: this driver is not "
     "programmed.\nPlease remove driver."},
    {Kind::PauseQuestion, "pause-question", "orange", false,
     "Do you really want to Abort Lot programming??\nTo Abort, press Abort Lot Programming.\nTo "
     "Continue, press Start Lot Programming."},
    {Kind::LotHeldRecord, "lot-held-record", "red", true,
     "Lot paused!! The record of driver %1 cannot be kept, neither in the store nor in the spool "
     "(%2).\nFree space in the data folder, then press Start Lot Programming."},
    {Kind::LotHeldLine, "lot-held-line", "red", true,
     "Lot paused!! Neither the log line nor the record of driver %1 can be written (%2).\nFree "
     "space in the data folder, then press Start Lot Programming."},
    {Kind::LotComplete, "complete", "transparent", false,
     "Programming of lot - %1 of quantity %2 is complete!!\n See log - %3"},
    {Kind::LotCompleteFailing, "complete-failing", "red", true,
     "Programming error!! Lot completed with warnings or failures, see log - %1"},
    {Kind::LotLogNotWritten, "log-not-written", "red", true,
     "Programming error!! The production log could not be written, see log - %1"},
    {Kind::LotAborted, "aborted", "transparent", false,
     "Lot programming for Lot - %1 of %2 drivers Aborted!!"},
    {Kind::ReadCheckFailed, "read-check-failed", "red", true,
     "Programming Error, read check failed!! \nThe driver did not take: %1"},
    {Kind::NotVerified, "not-verified", "red", true,
     "Programming Error, program not verified!! \nThe driver was lost before its verification "
     "read: program it again."},
    {Kind::SaveFailed, "save-failed", "red", true, "%1 NOT written: %2"},
    {Kind::LabelNotPrinted, "label-not-printed", "red", true, "Label NOT printed: %1"},
    {Kind::PrinterPortNotOpened, "printer-port-not-opened", "red", true,
     "Label printer port NOT opened: %1: %2"},
    {Kind::LookupNotMade, "lookup-not-made", "red", true,
     "Duplicate check NOT made for barcode %1: %2"},
    // its words are the record's own
    {Kind::ProgrammedBefore, "programmed-before", "orange", false, "%1"},
    {Kind::UpgradeRefused, "upgrade-refused", "red", true, "Firmware NOT upgraded: %1 refused, %2"},
    {Kind::UpgradeFailed, "upgrade-failed", "red", true, "Firmware NOT upgraded: %1%2"},
    {Kind::LogoNotShown, "logo-not-shown", "red", true, "Customer logo NOT shown: %1 %2"},
    {Kind::DesignLocked, "design-locked", "red", true,
     "Design mode locked: the password file %1 cannot be read (%2)"},
    {Kind::ConfigNotChanged, "config-not-changed", "red", true,
     "Configuration NOT changed: the network database is in use and is not written from this "
     "station"},
    {Kind::ImportUnreadable, "import-unreadable", "red", true,
     "Nothing imported: %1 cannot be read as a configuration list"},
    {Kind::ConfigNotAdded, "config-not-added", "red", true,
     "Driver Config NOT added: the network database is in use and is not written from this "
     "station"},
    {Kind::PausedWaits, "paused-waits", "orange", false,
     "Lot - %1 is paused: this driver is programmed once the lot goes on."},
    {Kind::LotClosing, "lot-closing", "orange", false,
     "Lot - %1 is being aborted: this driver is not programmed.\nPlease remove driver."},
};

// The same role for a lot driver's verdict; each line ends in a newline so the prompt that
// verdictText() appends starts on a line of its own.
struct VerdictRow {
    Verdict verdict;
    const char *color;
    bool stands; // a warning or a failure
    const char *line;
};

// Pass comes first because verdictRow() falls back to the first row.
const VerdictRow kVerdictRows[] = {
    {Verdict::Pass, "green", false, "Programming Complete. \n"},
    {Verdict::NoBarcode, "yellow", true,
     "Warning, driver was programmed but no barcode was found.  \n"},
    {Verdict::Duplicate, "yellow", true,
     "Warning, driver was programmed but a duplicate barcode was found. \n"},
    {Verdict::DuplicateNotChecked, "red", true,
     "Driver was programmed but NOT passed: the duplicate check could not be made. \n"},
    {Verdict::Mismatch, "red", true, "Programming Error, read check failed!! \n"},
};

// A linear scan over the small table, matching on the kind.
const Row &row(Kind kind)
{
    for (const Row &r : kRows)
        if (r.kind == kind)
            return r;
    // A kind without a row reads as None: empty name, transparent colour, empty text, not
    // standing.
    return kRows[0];
}

const VerdictRow &verdictRow(Verdict verdict)
{
    for (const VerdictRow &r : kVerdictRows)
        if (r.verdict == verdict)
            return r;
    // A verdict without a row reads as Pass: green and not standing.
    return kVerdictRows[0];
}
} // namespace

// Placeholders are a percent sign and one digit, so "%12" is %1 followed by "2". Arguments are
// appended and never rescanned. For example, SaveFailed's "%1 NOT written: %2" with {"Config",
// "disk full"} gives "Config NOT written: disk full". With only {"Config"}, the "%2" is copied as
// it is.
QString OperatorNotice::text(Kind kind, const QStringList &args)
{
    const QString pattern = QString::fromUtf8(row(kind).text);
    QString out;
    out.reserve(pattern.size());
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // The bounds check lets a trailing '%' fall through and be copied.
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            const int n = pattern.at(i + 1).digitValue();
            // %0 and numbers past the argument count are not placeholders and stay in the text
            // literally.
            if (n >= 1 && n <= args.size()) {
                out += args.at(n - 1);
                // Skips the digit that was just replaced.
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

QString OperatorNotice::verdictText(DriverVerdict::Kind verdict)
{
    // For example, Duplicate gives its warning line, then "\n", then "Please remove driver and
    // wait for prompt to connect the next driver."
    return QLatin1String(verdictRow(verdict).line) + QLatin1String(kRemove);
}

QString OperatorNotice::color(Kind kind)
{
    return QLatin1String(row(kind).color);
}

QString OperatorNotice::verdictColor(DriverVerdict::Kind verdict)
{
    return QLatin1String(verdictRow(verdict).color);
}

bool OperatorNotice::stands(Kind kind)
{
    return row(kind).stands;
}

bool OperatorNotice::verdictStands(DriverVerdict::Kind verdict)
{
    return verdictRow(verdict).stands;
}

QString OperatorNotice::name(Kind kind)
{
    return QLatin1String(row(kind).name);
}

OperatorNotice::Kind OperatorNotice::fromName(const QString &name)
{
    // The empty name is None's own name, so this gives the same result the scan would. Unknown
    // names also give None, and matching is case-sensitive.
    if (name.isEmpty())
        return Kind::None;
    for (const Row &r : kRows)
        if (name == QLatin1String(r.name))
            return r.kind;
    return Kind::None;
}
