#include "operatornotice.h"

namespace
{
using Kind = OperatorNotice::Kind;
using Verdict = DriverVerdict::Kind;

struct Row {
    Kind kind;
    const char *name;
    const char *color;
    const char *text;
};

const char kRemove[] = "Please remove driver and wait for prompt to connect the next driver.";

// every text the box shows for a notice of a run; the operators' scripts and
// the texts' readers rely on them word for word
const Row kRows[] = {
    {Kind::None, "", "transparent", ""},
    {Kind::ConnectNext, "connect-next", "orange",
     "Please connect the next driver in lot to be Programmed..."},
    {Kind::Programming, "programming", "blue", "Programming Connected Driver"},
    {Kind::RemoveDriver, "remove-driver", "green", kRemove},
    {Kind::WrongModel, "wrong-model", "red",
     "Incompatible driver or No driver found!\nRequested to configure %1\nActual connected "
     "Driver is %2"},
    {Kind::LotNotStarted, "lot-not-started", "red",
     "Lot - %1 not started: its production log could not be written: %2\n%3"},
    {Kind::WaitsForResume, "waits-for-resume", "red",
     "Lot - %1 is paused: the last driver's record could not be kept. This driver is "
     "programmed once the lot goes on."},
    {Kind::LotFilled, "lot-filled", "orange",
     "Lot - %1 is filled by the drivers on the other fixtures: this driver is not "
     "programmed.\nPlease remove driver."},
    {Kind::PauseQuestion, "pause-question", "orange",
     "Do you really want to Abort Lot programming??\nTo Abort, press Abort Lot Programming.\nTo "
     "Continue, press Start Lot Programming."},
    {Kind::LotHeldRecord, "lot-held-record", "red",
     "Lot paused!! The record of driver %1 cannot be kept, neither in the store nor in the spool "
     "(%2).\nFree space in the data folder, then press Start Lot Programming."},
    {Kind::LotHeldLine, "lot-held-line", "red",
     "Lot paused!! Neither the log line nor the record of driver %1 can be written (%2).\nFree "
     "space in the data folder, then press Start Lot Programming."},
    {Kind::LotComplete, "complete", "transparent",
     "Programming of lot - %1 of quantity %2 is complete!!\n See log - %3"},
    {Kind::LotCompleteFailing, "complete-failing", "red",
     "Programming error!! Lot completed with warnings or failures, see log - %1"},
    {Kind::LotLogNotWritten, "log-not-written", "red",
     "Programming error!! The production log could not be written, see log - %1"},
    {Kind::LotAborted, "aborted", "transparent",
     "Lot programming for Lot - %1 of %2 drivers Aborted!!"},
    {Kind::ReadCheckFailed, "read-check-failed", "red",
     "Programming Error, read check failed!! \nThe driver did not take: %1"},
    {Kind::NotVerified, "not-verified", "red",
     "Programming Error, program not verified!! \nThe driver was lost before its verification "
     "read: program it again."},
};

struct VerdictRow {
    Verdict verdict;
    const char *color;
    const char *line;
};

const VerdictRow kVerdictRows[] = {
    {Verdict::Pass, "green", "Programming Complete. \n"},
    {Verdict::NoBarcode, "yellow", "Warning, driver was programmed but no barcode was found.  \n"},
    {Verdict::Duplicate, "yellow",
     "Warning, driver was programmed but a duplicate barcode was found. \n"},
    {Verdict::DuplicateNotChecked, "red",
     "Driver was programmed but NOT passed: the duplicate check could not be made. \n"},
    {Verdict::Mismatch, "red", "Programming Error, read check failed!! \n"},
};

const Row &row(Kind kind)
{
    for (const Row &r : kRows)
        if (r.kind == kind)
            return r;
    return kRows[0];
}

const VerdictRow &verdictRow(Verdict verdict)
{
    for (const VerdictRow &r : kVerdictRows)
        if (r.verdict == verdict)
            return r;
    return kVerdictRows[0];
}
} // namespace

QString OperatorNotice::text(Kind kind, const QStringList &args)
{
    const QString pattern = QString::fromUtf8(row(kind).text);
    QString out;
    out.reserve(pattern.size());
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size() && pattern.at(i + 1).isDigit()) {
            const int n = pattern.at(i + 1).digitValue();
            if (n >= 1 && n <= args.size()) {
                out += args.at(n - 1);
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

QString OperatorNotice::name(Kind kind)
{
    return QLatin1String(row(kind).name);
}

OperatorNotice::Kind OperatorNotice::fromName(const QString &name)
{
    if (name.isEmpty())
        return Kind::None;
    for (const Row &r : kRows)
        if (name == QLatin1String(r.name))
            return r.kind;
    return Kind::None;
}
