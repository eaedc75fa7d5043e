#pragma once

#include "driverfamily.h"

#include <QString>

// Classifies a driver's firmware version into the capability flags that steer
// the views and the read and write sequences. The controller stores the result.
class FirmwareFamily
{
public:
    struct Classification : DriverFamily {
        bool clearNtcFunc = false; // the record's ntcFunc is to be set to 0
        QString version;           // the text to hand to setFrmVersion
    };

    // crcAware and longModelField are the controller's current values: a
    // version whose first "_" comes late keeps them.
    static Classification classify(const QString &fw, bool crcAware, bool longModelField);
};
