/*
 * Maps nuvctl's exit codes to names and meanings through one table, kRows, which both name() and
 * table() walk. forCheck turns a verification's check value into a code. A code with no row is
 * named "unknown" and is left out of the help table, so each code needs a row here to appear in
 * JSON output and in --help.
 */
#include "nuvctlexit.h"

#include "programmingcheck.h"

namespace
{
// One row of the table: the numeric code, the short name used in JSON output, and the meaning
// printed by table().
struct Row {
    int code;
    const char *name;
    const char *meaning;
};

const Row kRows[] = {
    {NuvctlExit::Success, "success", "done; a lot: every driver passed"},
    {NuvctlExit::Failure, "failure",
     "another failure (a log not written, records kept nowhere, a configuration not usable)"},
    {NuvctlExit::Usage, "usage", "bad command line, or a configuration not found in the file"},
    {NuvctlExit::NoAdapter, "no-adapter", "no serial port to look on"},
    {NuvctlExit::NoDriver, "no-driver", "no driver answered in time, or it went away"},
    {NuvctlExit::Corrected, "corrected", "the family rules corrected values"},
    {NuvctlExit::Mismatch, "mismatch", "the verification read differs from what was written"},
    {NuvctlExit::BarcodeRejected, "barcode-rejected",
     "test barcode, duplicate barcode or a driver of another model"},
    {NuvctlExit::UpgradeFailed, "upgrade-failed",
     "the firmware upgrade failed (its result code in \"upgradeResult\")"},
    {NuvctlExit::FileUnreadable, "file-unreadable",
     "the configuration or firmware file is unreadable"},
    {NuvctlExit::NeedsYes, "needs-yes", "the station asked a question: answer it with --yes"},
    {NuvctlExit::NoDuplicateCheck, "no-duplicate-check",
     "the records store could not tell whether a barcode is a duplicate; --yes goes on "
     "without the check"},
    {NuvctlExit::PortTaken, "port-taken",
     "the port is held by another program (its names in \"takenPorts\")"},
    {NuvctlExit::PortUnusable, "port-unusable",
     "the port can never be opened: not a serial port, or no access for this user"},
    {NuvctlExit::HangUp, "hangup",
     "the terminal went away (SIGHUP): a lot is aborted and logged so"},
    {NuvctlExit::Interrupted, "interrupted",
     "stopped by SIGINT (Ctrl+C): a lot is aborted and logged so, an upgrade ends safely first"},
    {NuvctlExit::Terminated, "terminated",
     "stopped by SIGTERM: a lot is aborted and logged so, an upgrade ends safely first"},
};
} // namespace

// The order matters. A check that does not agree gives Mismatch even when its barcode is also a
// test or duplicate one. Only a check that agrees can give BarcodeRejected, and that happens when
// either barcode flag is set.
NuvctlExit::Code NuvctlExit::forCheck(quint64 check)
{
    if (!ProgrammingCheck::agrees(check))
        return Mismatch;
    if (ProgrammingCheck::testBarcode(check) || ProgrammingCheck::duplicateBarcode(check))
        return BarcodeRejected;
    return Success;
}

// A linear search over kRows; the first row with a matching code wins.
QString NuvctlExit::name(int code)
{
    for (const Row &r : kRows)
        if (r.code == code)
            return QString::fromLatin1(r.name);
    return QStringLiteral("unknown");
}

QString NuvctlExit::table()
{
    // the names' column as wide as the longest: two spaces always part name and meaning
    int width = 0;
    for (const Row &r : kRows)
        width = qMax(width, int(qstrlen(r.name)));
    QString out;
    // arg(r.code, 3) right-aligns the code in three columns, and the negative field width
    // left-aligns the name, padding it to width. Example: the longest name, "no-duplicate-check",
    // sets width to 18, so "usage" is followed by 13 spaces and then the two-space gap.
    for (const Row &r : kRows)
        out += QStringLiteral("  %1  %2  %3\n")
                   .arg(r.code, 3)
                   .arg(QString::fromLatin1(r.name), -width)
                   .arg(QString::fromLatin1(r.meaning));
    return out;
}
