#pragma once

#include <QString>

// Classifies a driver's firmware version into the capability flags that steer
// the views and the read and write sequences. The controller stores the result.
class FirmwareFamily
{
public:
    struct Classification {
        QString morvaType; // family code, the first three characters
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
        bool clearNtcFunc = false; // the record's ntcFunc is to be set to 0
        QString version;           // the text to hand to setFrmVersion
    };

    // crcAware and longModelField are the controller's current values: a
    // version whose first "_" comes late keeps them.
    static Classification classify(const QString &fw, bool crcAware, bool longModelField);
};
