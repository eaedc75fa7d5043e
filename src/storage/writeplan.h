#pragma once

#include "driverfamily.h"
#include "writevalues.h"

#include <QStringList>

class DriverParameters;
class QJsonObject;

// What a programming run writes into the driver read: the values kept from
// the driver or taken from the configuration, the voltages the family allows,
// and whether the soft-start group goes with them. The station's run, the
// dry run and the report of what the rules changed all ask here, so they
// never disagree.
class WritePlan
{
public:
    // What the station chose for this run.
    struct Choice {
        // The configuration's (or the editor's) engineering values are
        // written; otherwise the driver keeps its own.
        bool engineeringValues = true;
        // The last read found the driver's soft-start group corrected.
        bool softStartWrong = false;
        // The program editor's run.
        bool editorProgram = false;
    };

    struct Plan {
        WriteValues values;
        // The soft-start group is written too.
        bool withSoftStart = false;
        // The configuration's values the rules changed (see `corrected`).
        QStringList corrected;
    };

    // A stored configuration (keys as its list holds them) on the driver read.
    static Plan plan(const QJsonObject &configuration, const DriverParameters &driver,
                     const DriverFamily &family, const Choice &choice);
    // The values as they stand (the editor's, or an NFC fix's copy of the
    // driver), with the same rules.
    static Plan plan(const WriteValues &standing, const DriverParameters &driver,
                     const DriverFamily &family, const Choice &choice);

    // The names of the configuration's values that `written` does not hold as
    // asked: those it always sets, and its voltages on a constant-voltage
    // driver (a constant-current driver's voltages are never its to set).
    static QStringList corrected(const QJsonObject &configuration, const WriteValues &written,
                                 const DriverFamily &family);
};
