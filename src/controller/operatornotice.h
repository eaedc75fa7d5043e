#pragma once

#include "driververdict.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

// What the controller tells the operator in the notification box, by kind,
// and the one table of the texts and colours the operator reads for each.
// Parts that act on a notice (the demo operator, nuvctl, the gang, the
// benches) switch on the kind, never on its words.
class OperatorNotice
{
public:
    enum class Kind {
        None,               // a text that is no notice of a run (an import, a save)
        ConnectNext,        // the lot waits for the next driver
        Programming,        // a program goes into the driver
        RemoveDriver,       // the driver has its verdict: take it out
        WrongModel,         // the driver is not of the configuration's model
        LotNotStarted,      // the lot's log could not be created
        WaitsForResume,     // a driver read while the lot stands: programmed once it goes on
        LotFilled,          // the other fixtures' drivers fill the lot: take this one out
        PauseQuestion,      // abort, or go on?
        LotHeldRecord,      // a driver's record could not be kept: the lot stands
        LotHeldLine,        // neither a driver's log line nor its record: the lot stands
        LotComplete,        // every driver passed and logged
        LotCompleteFailing, // completed with warnings or failures
        LotLogNotWritten,   // completed, but its log lacks lines
        LotAborted,
        ReadCheckFailed,      // outside a lot: the verification read differs
        NotVerified,          // outside a lot: the driver went before its verification read
        SaveFailed,           // a file or the records store NOT written: what, where
        LabelNotPrinted,      // why
        PrinterPortNotOpened, // port, why
        LookupNotMade,        // the duplicate check could not be made: barcode, why
        ProgrammedBefore,     // the barcode has a record from before, in the record's words
        UpgradeRefused,       // the firmware file refused before the unit was touched
        UpgradeFailed,        // the upgrade failed: result and what to do with the unit
        LogoNotShown,         // the customer logo refused: file, why
        DesignLocked,         // the design password file unreadable: file, why
        ConfigNotChanged,     // the network database is in use: not written
        ImportUnreadable,     // a list to import cannot be read: file
        ConfigNotAdded,       // the network database is in use: the driver's config not added
        PausedWaits,          // the abort question is up: this driver waits for the answer
        LotClosing,           // the lot is being aborted: this driver is not programmed
    };

    // The box's text, the arguments put in place of %1, %2, ... in one pass
    // (an argument's own "%2" stays as it is).
    static QString text(Kind kind, const QStringList &args = QStringList());
    // RemoveDriver after a lot driver's verdict: the verdict's line, then the prompt.
    static QString verdictText(DriverVerdict::Kind verdict);
    static QString color(Kind kind);
    static QString verdictColor(DriverVerdict::Kind verdict);
    // A failure or a warning that stands at its fixture until that fixture's
    // next event: never covered by another fixture's news.
    static bool stands(Kind kind);
    static bool verdictStands(DriverVerdict::Kind verdict);
    // A stable name for scripts ("connect-next", "remove-driver", ...);
    // empty for None.
    static QString name(Kind kind);
    // None for a name no kind has.
    static Kind fromName(const QString &name);
    // The operator is asked to take the driver out.
    static bool asksRemoval(Kind kind)
    {
        return kind == Kind::RemoveDriver || kind == Kind::LotFilled || kind == Kind::LotClosing;
    }
    static bool asksForDriver(Kind kind) { return kind == Kind::ConnectNext; }
};

Q_DECLARE_METATYPE(OperatorNotice::Kind)
