#pragma once

#include <QString>

// What the connected driver's firmware family takes and shows: held once by
// the controller and handed whole to the read and the programming run.
struct DriverFamily {
    QString morvaType = QStringLiteral("MV5"); // family code, the first three characters
    bool crcAware = true;
    bool longModelField = false;
    bool cvAware = false;
    bool ntcAware = false;
    bool xferAware = false;
    bool triacAware = false;
    bool isolatedDriver = false;
    bool hideNTC = true;
    bool hideDimmer = false;
    bool unlistedFamily = false;

    // The first family keeps no minimum output in its soft-start group.
    bool mv1() const { return morvaType == QLatin1String("MV1"); }
};
